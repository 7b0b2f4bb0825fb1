// The loading sequence and the two letterbox bars.
#include "app/loading.h"

#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "app/lifecycle.h"
#include "device/device.h"
#include "device/screen_geometry.h"
#include "platform/interrupt.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

constexpr float kFadeInEnd = 2.0f;    // the picture is fully up at 1 s and held to 2 s
constexpr float kFadeOutEnd = -0.5f;  // black at 0, held half a second more

enum class LoadingPhase { Idle, FadeIn, Prepare, FadeOut };

// The loading picture and the two bars (their pictures are set when loading
// begins, their colours at every draw), and how far loading has got.
struct LoadingRun {
    ScreenQuad picture = MakeScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    ScreenQuad topBar = MakeScreenQuad(0.0f, 0.0f, kScreenWidth, kLetterboxTop);
    ScreenQuad bottomBar = MakeScreenQuad(0.0f, kLetterboxBottom, kScreenWidth, kScreenHeight);
    bool inProgress = false;
    LoadingPhase phase = LoadingPhase::Idle;
    int nextSlot = 0;  // without the fades: the next picture to prepare
    bool operator==(const LoadingRun&) const = default;
};

LoadingRun gLoading;

void LoadingFrame(float barFade, float pictureFade) {
    gDevice->Clear(kClearTarget | kClearZBuffer, 0x00000000u, 1.0f, 0);
    gDevice->BeginScene();
    DrawBars(barFade);
    DrawLoadingScreen(pictureFade);
    gDevice->EndScene();
    gDevice->Present();
}

// The end of the sequence: demo time 0, the loading picture released.
void LoadingEnd() {
    SetDemoTime(0.0f);
    ReleaseTexture(kSlotLoadingScreen);
    gLoading.inProgress = false;
    gLoading.phase = LoadingPhase::Idle;
}

}  // namespace

const StateRecord kLoadingRecord = DescribeRecord<&gLoading>("gLoading", RecordKind::Run);

void DrawLoadingScreen(float fade) {
    DrawPlainFadedQuad(&gLoading.picture, kSlotLoadingScreen, ClampedFadeColour(fade));
}

void DrawBars(float fade) {
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
    const uint32_t colour = ClampedFadeColour(fade);
    SetQuadColour(&gLoading.topBar, colour);
    SetQuadColour(&gLoading.bottomBar, colour);
    SetPlainQuadStates();
    gDevice->SetTexture(0, SlotTexture(kSlotTopBar));
    DrawQuad(gLoading.topBar);
    gDevice->SetTexture(0, SlotTexture(kSlotBottomBar));
    DrawQuad(gLoading.bottomBar);
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
}

bool LoadingInProgress() { return gLoading.inProgress; }

void LoadingBegin(const CounterSource& counter, bool fades) {
    gLoading.inProgress = true;
    PrepareScreenTextures();
    // Ctrl-C or SIGTERM stops the three pictures too, and ends the program.
    if (InterruptSignal() != 0) ShutDown(nullptr);
    SetQuadPicture(&gLoading.picture, kSlotLoadingScreen);
    SetQuadPicture(&gLoading.topBar, kSlotTopBar);
    SetQuadPicture(&gLoading.bottomBar, kSlotBottomBar);

    // Fade in: bars and picture brighten together over the first second.
    FrameClockStart(counter);
    gLoading.phase = fades ? LoadingPhase::FadeIn : LoadingPhase::Prepare;
    gLoading.nextSlot = 0;
}

bool LoadingStep(const CounterSource& counter) {
    // Ctrl-C or SIGTERM ends the program between loading frames too.
    if (InterruptSignal() != 0) ShutDown(nullptr);
    switch (gLoading.phase) {
    case LoadingPhase::FadeIn:
        if (DemoTime() < kFadeInEnd) {
            SetDemoTime(DemoTime() + FrameClockTick(counter));
            LoadingFrame(DemoTime(), DemoTime());
            return true;
        }
        // Nothing is presented while pictures are prepared and scenes set
        // up, so the last fade-in frame stays on screen.
        // Picture by picture, so that Ctrl-C ends a long loading promptly.
        for (int slot = 0; slot < kSlotLoadingScreen; ++slot) {
            PreloadTexture(slot);
            if (InterruptSignal() != 0) ShutDown(nullptr);
        }
        InitAllScenes();
        // Fade out: the bars stay up, the picture darkens over one second.
        SetDemoTime(1.0f);
        FrameClockStart(counter);
        gLoading.phase = LoadingPhase::FadeOut;
        return true;
    case LoadingPhase::Prepare:
        if (gLoading.nextSlot < kSlotLoadingScreen) {
            PreloadTexture(gLoading.nextSlot++);
            return true;
        }
        InitAllScenes();
        LoadingEnd();
        return false;
    case LoadingPhase::FadeOut:
        if (DemoTime() >= kFadeOutEnd) {
            SetDemoTime(DemoTime() - FrameClockTick(counter));
            LoadingFrame(1.0f, DemoTime());
            return true;
        }
        LoadingEnd();
        return false;
    case LoadingPhase::Idle: break;
    }
    return false;
}

void RunLoadingSequence(const CounterSource& counter) {
    LoadingBegin(counter);
    while (LoadingStep(counter)) {
    }
}

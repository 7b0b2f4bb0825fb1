// The loading sequence.
#include "app/loading.h"

#include "app/bars.h"
#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "app/timeline.h"
#include "device/screen_geometry.h"
#include "platform/interrupt.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

constexpr float kFadeInEnd = 2.0f;    // the picture is fully up at 1 s and held to 2 s
constexpr float kFadeOutEnd = -0.5f;  // black at 0, held half a second more

enum class LoadingPhase { Idle, FadeIn, Prepare, FadeOut };

// The loading picture (set when loading begins, its colour at every draw)
// and how far loading has got.
struct LoadingControl {
    ScreenQuad picture = MakeScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    LoadingPhase phase = LoadingPhase::Idle;
    int nextSlot = 0;  // without the fades: the next picture to prepare
    bool operator==(const LoadingControl&) const = default;
};

LoadingControl gLoading;

void LoadingFrame(float barFade, float pictureFade, SceneDraws draws) {
    const bool drawn = draws == kSceneDrawn;
    if (drawn) gDevice->Clear(kClearTarget | kClearZBuffer, 0x00000000u, 1.0f, 0);
    gDevice->BeginScene(draws);
    DrawBars(barFade);
    DrawLoadingScreen(pictureFade);
    gDevice->EndScene();
    if (drawn) gDevice->Present();
}

// Prepares one picture and uploads it when the timeline has it resident
// from loading on; false when a signal stopped it (the slot unprepared).
bool PreloadSlot(int slot) {
    PrepareTexture(slot);
    if (InterruptSignal() != 0) return false;
    if (UploadedDuringLoading(slot)) UploadTexture(slot);
    return true;
}

// The end of the sequence: demo time 0, the loading picture released.
LoadingStep LoadingEnd() {
    SetDemoTime(0.0f);
    ReleaseTexture(kSlotLoadingScreen);
    gLoading.phase = LoadingPhase::Idle;
    return LoadingStep::Done;
}

}  // namespace

const StateRecord kLoadingRecord = DescribeRecord<&gLoading>("gLoading", RecordKind::Control);

void DrawLoadingScreen(float fade) {
    DrawPlainFadedQuad(&gLoading.picture, kSlotLoadingScreen, ClampedFadeColour(fade));
}

bool PreloadTextures() {
    for (int slot = 0; slot < kSlotLoadingScreen; ++slot)
        if (!PreloadSlot(slot)) return false;
    return true;
}

bool LoadingBegin(const CounterSource& counter, LoadingFades fades) {
    PrepareScreenTextures();
    // Ctrl-C or SIGTERM stops the three pictures too.
    if (InterruptSignal() != 0) return false;
    SetQuadPicture(&gLoading.picture, kSlotLoadingScreen);
    PrepareBars();

    // Fade in: bars and picture brighten together over the first second.
    FrameClockStart(counter);
    gLoading.phase = fades == LoadingFades::Shown ? LoadingPhase::FadeIn : LoadingPhase::Prepare;
    gLoading.nextSlot = 0;
    return true;
}

LoadingStep RunLoadingStep(const CounterSource& counter, SceneDraws draws) {
    if (InterruptSignal() != 0) return LoadingStep::Interrupted;
    switch (gLoading.phase) {
    case LoadingPhase::FadeIn:
        if (DemoTime() < kFadeInEnd) {
            SetDemoTime(DemoTime() + FrameClockTick(counter));
            LoadingFrame(DemoTime(), DemoTime(), draws);
            return LoadingStep::Frame;
        }
        // Nothing is presented while pictures are prepared and scenes set
        // up, so the last fade-in frame stays on screen.
        if (!PreloadTextures()) return LoadingStep::Interrupted;
        InitAllScenes();
        // Fade out: the bars stay up, the picture darkens over one second.
        SetDemoTime(1.0f);
        FrameClockStart(counter);
        gLoading.phase = LoadingPhase::FadeOut;
        return LoadingStep::Prepared;
    case LoadingPhase::Prepare:
        if (gLoading.nextSlot < kSlotLoadingScreen) {
            if (!PreloadSlot(gLoading.nextSlot++)) return LoadingStep::Interrupted;
            return LoadingStep::Prepared;
        }
        InitAllScenes();
        return LoadingEnd();
    case LoadingPhase::FadeOut:
        if (DemoTime() >= kFadeOutEnd) {
            SetDemoTime(DemoTime() - FrameClockTick(counter));
            LoadingFrame(1.0f, DemoTime(), draws);
            return LoadingStep::Frame;
        }
        return LoadingEnd();
    case LoadingPhase::Idle: break;
    }
    return LoadingStep::Done;
}

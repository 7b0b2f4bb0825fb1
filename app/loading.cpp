// The loading sequence and the two letterbox bars.
#include "app/loading.h"

#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "device/device.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

constexpr float kFadeInEnd = 2.0f;    // the picture is fully up at 1 s and held to 2 s
constexpr float kFadeOutEnd = -0.5f;  // black at 0, held half a second more

ScreenQuad gLoadingQuad = MakeScreenQuad(0.0f, 60.0f, 640.0f, 420.0f);
ScreenQuad gTopBar = MakeScreenQuad(0.0f, 0.0f, 640.0f, 60.0f);
ScreenQuad gBottomBar = MakeScreenQuad(0.0f, 420.0f, 640.0f, 480.0f);
bool gInProgress = false;

void LoadingFrame(float barFade, float pictureFade) {
    gDevice->Clear(kClearTarget | kClearZBuffer, 0x00000000u, 1.0f, 0);
    gDevice->BeginScene();
    DrawBars(barFade);
    DrawLoadingScreen(pictureFade);
    gDevice->EndScene();
    gDevice->Present();
}

}  // namespace

void DrawLoadingScreen(float fade) {
    DrawPlainFadedQuad(&gLoadingQuad, kSlotLoadingScreen, ClampedFadeColour(fade));
}

void DrawBars(float fade) {
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
    const uint32_t colour = ClampedFadeColour(fade);
    SetQuadColour(&gTopBar, colour);
    SetQuadColour(&gBottomBar, colour);
    SetPlainQuadStates();
    gDevice->SetTexture(0, SlotTexture(kSlotTopBar));
    DrawQuad(gTopBar);
    gDevice->SetTexture(0, SlotTexture(kSlotBottomBar));
    DrawQuad(gBottomBar);
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
}

bool LoadingInProgress() { return gInProgress; }

void RunLoadingSequence(const CounterSource& counter) {
    gInProgress = true;
    PrepareScreenTextures();
    SetQuadPicture(&gLoadingQuad, kSlotLoadingScreen);
    SetQuadPicture(&gTopBar, kSlotTopBar);
    SetQuadPicture(&gBottomBar, kSlotBottomBar);

    // Fade in: bars and picture brighten together over the first second.
    FrameClockStart(counter);
    while (gDemoTime < kFadeInEnd) {
        gDemoTime = gDemoTime + FrameClockTick(counter);
        LoadingFrame(gDemoTime, gDemoTime);
    }

    // Nothing is presented while pictures are prepared and scenes set up,
    // so the last fade-in frame stays on screen.
    PreloadTextures();
    InitAllScenes();

    // Fade out: the bars stay up, the picture darkens over one second.
    gDemoTime = 1.0f;
    FrameClockStart(counter);
    while (gDemoTime >= kFadeOutEnd) {
        gDemoTime = gDemoTime - FrameClockTick(counter);
        LoadingFrame(1.0f, gDemoTime);
    }

    gDemoTime = 0.0f;
    ReleaseTexture(kSlotLoadingScreen);
    gInProgress = false;
}

#include "app/lifecycle.h"

#include <cstdint>
#include <cstdio>

#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "app/loading.h"
#include "app/messages.h"
#include "app/timeline.h"
#include "device/device.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "render/display_device.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {
uint32_t gMusicStream = 0;
LifecycleHooks gHooks{nullptr, nullptr, nullptr};
float gEarlyEnd = -1.0f;

// After each frame of the loop: the early end, once its time is reached.
void CheckEarlyEnd(bool* posted) {
    if (*posted || gEarlyEnd < 0.0f || gDemoTime < gEarlyEnd) return;
    *posted = true;
    std::printf("velloran: ended early at demo time %.3f s, scene window %d of %d\n",
                static_cast<double>(gDemoTime), TimelineLastWindow() + 1, kTimelineWindows);
    std::fflush(stdout);
    PostQuitMessage();
}
}  // namespace

void SetEarlyEnd(float seconds) { gEarlyEnd = seconds; }

void SetLifecycleHooks(const LifecycleHooks& hooks) { gHooks = hooks; }
uint32_t MusicStream() { return gMusicStream; }

void ShutDown(const char* message) {
    if (gDevice) {
        CleanupAllScenes();
        ReleaseAllTextures();
    }
    // The audio calls run on every path, also before the output was opened.
    AudioStop();
    AudioStreamFree(gMusicStream);
    AudioFree();
    gMusicStream = 0;
    ReleaseDisplayDevice();
    PlatformShowCursor(true);
    // The full-screen window goes first, so that the message box is not
    // hidden behind it.
    PlatformDestroyWindow();
    if (message) ShowFatalMessage(message);
    ExitProcess(0);
}

void RunFrame() {
    FrameClockTick();
    gDevice->Clear(kClearTarget | kClearZBuffer, 0x00000000u, 1.0f, 0);
    gDevice->BeginScene();
    RunTimeline();
    gDevice->EndScene();
    gDevice->Present();
}

void RunDemo() {
    ResetMessages();
    PlatformCreateWindow();   // a missing window shows up as no graphics layer

    if (gHooks.createDevice) {
        gHooks.createDevice();
    } else {
        CreateDisplayDevice();
    }

    if (gHooks.loading) {
        gHooks.loading();
    } else {
        RunLoadingSequence();
    }

    if (AudioGetVersion() != kAudioVersion) ShutDown(kMsgBadAudioVersion);
    if (!AudioInit(-1, 44100, 0x30)) ShutDown(kMsgNoSound);
    AudioStart();
    gMusicStream = AudioStreamCreateFile(ResolveDataPath(kMusicFile).c_str());

    // Linear sampling on stage 0 for the rest of the run.
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
    gDevice->SetTextureStageState(0, kTssMinFilter, kTexfLinear);
    gDevice->SetTextureStageState(0, kTssMipFilter, kTexfLinear);

    AudioMusicSetPositionScaler(gMusicStream, 256);
    if (gMusicStream != 0) {
        AudioStreamPreBuf(gMusicStream);
        AudioStreamPlay(gMusicStream, false, 0);
    }

    Message msg{MessageKind::None, 0};
    bool earlyEndPosted = false;
    FrameClockStart();
    while (msg.kind != MessageKind::Quit) {
        if (PeekMessage(&msg)) {
            DispatchMessage(msg);
        } else {
            RunFrame();
            if (gHooks.afterFrame) gHooks.afterFrame();
            CheckEarlyEnd(&earlyEndPosted);
        }
    }
    ShutDown(nullptr);
}

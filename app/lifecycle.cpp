#include "app/lifecycle.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "app/loading.h"
#include "app/messages.h"
#include "app/player.h"
#include "app/run_state.h"
#include "app/seek.h"
#include "app/timeline.h"
#include "device/device.h"
#include "device/display_device.h"
#include "device/gl_device.h"
#include "platform/audio.h"
#include "platform/fatal_error.h"
#include "platform/platform.h"
#include "render/math.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

// What a run holds from its start to its shutdown: the environment it was
// given and the music stream (0 = silent run).
struct LifecycleHeld {
    DemoEnvironment environment;
    uint32_t musicStream = 0;
    GlDeviceControl* control = nullptr;
    bool operator==(const LifecycleHeld&) const = default;
};

// Whether the early end has been posted.
struct LifecycleRun {
    bool earlyEndPosted = false;
    bool operator==(const LifecycleRun&) const = default;
};

LifecycleHeld gLifecycle;
LifecycleRun gLifecycleRun;

}  // namespace

const StateRecord kLifecycleRecord = DescribeRecord<&gLifecycle>("gLifecycle", RecordKind::Held);
const StateRecord kLifecycleRunRecord =
    DescribeRecord<&gLifecycleRun>("gLifecycleRun", RecordKind::Run);

namespace {

// The fatal-error handler of a run; the one before it comes back when the
// run is left (the capture tool and tests leave it by an exception).
class FatalHandlerScope {
public:
    explicit FatalHandlerScope(FatalHandler handler) : previous_(CurrentFatalHandler()) {
        SetFatalHandler(handler);
    }
    ~FatalHandlerScope() { SetFatalHandler(previous_); }
    FatalHandlerScope(const FatalHandlerScope&) = delete;
    FatalHandlerScope& operator=(const FatalHandlerScope&) = delete;

private:
    FatalHandler previous_;
};

// After each frame of the loop: the early end, once its time is reached.
void CheckEarlyEnd() {
    const float endAt = gLifecycle.environment.endAt;
    if (gLifecycleRun.earlyEndPosted || endAt < 0.0f || DemoTime() < endAt) return;
    gLifecycleRun.earlyEndPosted = true;
    std::printf("velloran: ended early at demo time %.3f s, scene window %d of %d\n",
                static_cast<double>(DemoTime()), TimelineLastWindow() + 1, kTimelineWindows);
    std::fflush(stdout);
    PostQuitMessage();
}

}  // namespace

uint32_t MusicStream() { return gLifecycle.musicStream; }
const DemoEnvironment& RunEnvironment() { return gLifecycle.environment; }
GlDeviceControl* DisplayControl() { return gLifecycle.control; }

void ShutDown(const char* message) {
    if (gDevice) {
        CleanupAllScenes();
        ReleaseAllTextures();
    }
    // The audio calls run on every path, also before the output was opened.
    AudioStop();
    AudioStreamFree(gLifecycle.musicStream);
    AudioFree();
    gLifecycle.musicStream = 0;
    ReleaseDisplayDevice();
    PlatformShowCursor(true);
    // The full-screen window goes first, so that the message box is not
    // hidden behind it.
    PlatformDestroyWindow();
    // The run holds nothing from here on.
    kSeekRecord.reset();
    kPlayerRecord.reset();
    const DemoEnvironment environment = gLifecycle.environment;
    gLifecycle = LifecycleHeld{};
    if (message) environment.showMessage(message);
    // A stop with a message is a failure: exit code 1, not 0.
    const int code = message ? kExitFailure : 0;
    environment.exitProcess(code);
    ExitProcess(code);  // an exit that returned against its contract
}

void AdvanceFrame(const CounterSource& counter) {
    const float frameTime = FrameClockTick(counter);
    gDevice->Clear(kClearTarget | kClearZBuffer, 0x00000000u, 1.0f, 0);
    gDevice->BeginScene();
    RunTimeline(frameTime);
    gDevice->EndScene();
}

void RunFrame(const CounterSource& counter) {
    AdvanceFrame(counter);
    gDevice->Present();
}

void StartDemo(const DemoEnvironment& environment) {
    // Nothing of an earlier run in the same process carries over.
    ResetRunState();
    gLifecycle.environment = environment;
    SetDataRoot(gLifecycle.environment.dataRoot);
    PlatformSetWindowMode(gLifecycle.environment.window);
    AudioUse(gLifecycle.environment.audio);

    PlatformCreateWindow();  // a missing window shows up as no graphics layer
    DisplaySettings display = gLifecycle.environment.display;
    display.control = &gLifecycle.control;
    CreateDisplayDevice(display);
    if (gLifecycle.environment.display.control)
        *gLifecycle.environment.display.control = gLifecycle.control;
}

void StartShow() {
    if (AudioGetVersion() != kAudioVersion) ShutDown(kMsgBadAudioVersion);
    if (!AudioInit(-1, 44100, 0x30)) {
        // The demo's own words, then the sound system's reason and the way
        // to play without a sound device.
        const std::string why = AudioLastError();
        ShutDown((std::string(kMsgNoSound) + ": " + (why.empty() ? "no sound device" : why) +
                  "; play with --mute")
                     .c_str());
    }
    AudioStart();
    gLifecycle.musicStream = AudioStreamCreateFile(ResolveDataPath(kMusicFile).c_str());

    // Linear sampling on stage 0 for the rest of the run.
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
    gDevice->SetTextureStageState(0, kTssMinFilter, kTexfLinear);
    gDevice->SetTextureStageState(0, kTssMipFilter, kTexfLinear);

    AudioMusicSetPositionScaler(gLifecycle.musicStream, 256);
    if (gLifecycle.musicStream != 0) {
        AudioStreamPreBuf(gLifecycle.musicStream);
        AudioStreamPlay(gLifecycle.musicStream, false, 0);
    }

    FrameClockStart(gLifecycle.environment.counter);
    PlayerBegin(gLifecycle.environment.player);
    if (gLifecycle.environment.onShowStart) gLifecycle.environment.onShowStart();
}

LoopPass RunLoopPass() {
    Message msg{MessageKind::None, 0};
    if (PeekMessage(&msg, gLifecycle.environment.pollEvent)) {
        if (msg.kind == MessageKind::Quit) return LoopPass::Quit;
        DispatchMessage(msg);
        return LoopPass::Message;
    }
    if (PlayerPaused()) {
        PlayerHoldPass();
        return LoopPass::Frame;
    }
    RunFrame(gLifecycle.environment.counter);
    PlayerFrameShown();
    CheckEarlyEnd();
    return LoopPass::Frame;
}

void RunDemo(const DemoEnvironment& environment) {
    const FatalHandlerScope fatal(ShutDown);
    StartDemo(environment);
    RunLoadingSequence(gLifecycle.environment.counter);
    StartShow();
    while (RunLoopPass() != LoopPass::Quit) {
    }
    ShutDown(nullptr);
}

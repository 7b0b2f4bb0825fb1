#include "app/lifecycle.h"

#include <cstdint>
#include <cstdio>

#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "app/loading.h"
#include "app/messages.h"
#include "app/timeline.h"
#include "device/device.h"
#include "device/display_device.h"
#include "platform/audio.h"
#include "platform/fatal_error.h"
#include "platform/platform.h"
#include "render/math.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

uint32_t gMusicStream = 0;
DemoEnvironment gEnvironment;  // the run's environment, copied by StartDemo
bool gEarlyEndPosted = false;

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

// What a run must not inherit from an earlier one in the same process.
void StartClean() {
    ResetMessages();
    gDemoTime = 0.0f;
    ResetTimeline();
    ResetRandom();
    ResetTextureTable();
    gMusicStream = 0;
}

// After each frame of the loop: the early end, once its time is reached.
void CheckEarlyEnd(bool* posted) {
    const float endAt = gEnvironment.endAt;
    if (*posted || endAt < 0.0f || gDemoTime < endAt) return;
    *posted = true;
    std::printf("velloran: ended early at demo time %.3f s, scene window %d of %d\n",
                static_cast<double>(gDemoTime), TimelineLastWindow() + 1, kTimelineWindows);
    std::fflush(stdout);
    PostQuitMessage();
}

}  // namespace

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
    if (message) gEnvironment.showMessage(message);
    // A stop with a message is a failure: exit code 1, not 0.
    const int code = message ? kExitFailure : 0;
    gEnvironment.exitProcess(code);
    ExitProcess(code);  // an exit that returned against its contract
}

void RunFrame(const CounterSource& counter) {
    const float frameTime = FrameClockTick(counter);
    gDevice->Clear(kClearTarget | kClearZBuffer, 0x00000000u, 1.0f, 0);
    gDevice->BeginScene();
    RunTimeline(frameTime);
    gDevice->EndScene();
    gDevice->Present();
}

void StartDemo(const DemoEnvironment& environment) {
    gEnvironment = environment;
    StartClean();
    SetDataRoot(gEnvironment.dataRoot);
    PlatformSetWindowMode(gEnvironment.window);
    AudioUse(gEnvironment.audio);

    PlatformCreateWindow();  // a missing window shows up as no graphics layer
    CreateDisplayDevice(gEnvironment.display);
}

void StartShow() {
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

    gEarlyEndPosted = false;
    FrameClockStart(gEnvironment.counter);
}

LoopPass RunLoopPass() {
    Message msg{MessageKind::None, 0};
    if (PeekMessage(&msg, gEnvironment.pollEvent)) {
        if (msg.kind == MessageKind::Quit) return LoopPass::Quit;
        DispatchMessage(msg);
        return LoopPass::Message;
    }
    RunFrame(gEnvironment.counter);
    CheckEarlyEnd(&gEarlyEndPosted);
    return LoopPass::Frame;
}

void RunDemo(const DemoEnvironment& environment) {
    const FatalHandlerScope fatal(ShutDown);
    StartDemo(environment);
    RunLoadingSequence(gEnvironment.counter);
    StartShow();
    while (RunLoopPass() != LoopPass::Quit) {
    }
    ShutDown(nullptr);
}

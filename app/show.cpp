#include "app/show.h"

#include <cstdint>
#include <string>

#include "app/demo_state.h"
#include "app/frame.h"
#include "app/frame_clock.h"
#include "app/run_state.h"
#include "app/seek.h"
#include "app/virtual_clock.h"
#include "assets/data_files.h"
#include "device/display_device.h"
#include "platform/audio.h"
#include "platform/fatal_error.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

// The run as the show interface drives it, from ShowOpen to ShowClose.
struct ShowControl {
    DemoEnvironment environment;
    uint32_t musicStream = 0;  // 0: a silent run
    GlDeviceControl* control = nullptr;
    FatalHandler previousFatal = nullptr;  // put back by ShowClose
    bool loadingBegun = false;
    // The environment's counter is the virtual clock: every frame is on the
    // seek engine's path.
    bool virtualClock = false;
    // The next frame is timed on the virtual clock (after a seek, until the
    // show plays on on the machine's counter).
    bool onPath = false;
    bool seeked = false;  // a seek came since the last frame
    bool paused = false;
    uint64_t presents = 0;
    bool operator==(const ShowControl&) const = default;
};

ShowControl gShow;

// The music put at the demo time, playing or not as the show is.
void MusicFollows() {
    const uint32_t music = gShow.musicStream;
    if (music == 0) return;
    AudioStreamSeek(music, DemoTime());
    if (gShow.paused) {
        AudioStreamPause(music);
    } else {
        AudioStreamPlay(music, false, 0);
    }
}

// The show goes on on the machine's counter from now, off the seek
// engine's path.
void PlayOnTheCounter() {
    gShow.onPath = false;
    SeekOffPath();
    FrameClockStart(gShow.environment.counter);
}

}  // namespace

const StateRecord kShowRecord = DescribeRecord<&gShow>("gShow", RecordKind::Control);

std::span<const StateRecord* const> ShowControlRecords() {
    static constexpr const StateRecord* kRecords[] = {&kShowRecord, &kLoadingRecord, &kSeekRecord};
    return kRecords;
}

GlDeviceControl* ShowOpen(const DemoEnvironment& environment) {
    const FatalHandler previous = CurrentFatalHandler();
    // Nothing of an earlier run in the same process carries over.
    ResetRunState();
    for (const StateRecord* r : ShowControlRecords()) r->reset();
    gShow.previousFatal = previous;
    SetFatalHandler(ShutDown);
    gShow.environment = environment;
    gShow.virtualClock = IsVirtualClock(environment.counter);
    gShow.onPath = gShow.virtualClock;

    SetDataRoot(gShow.environment.dataRoot);
    PlatformSetWindowMode(gShow.environment.window);
    AudioUse(gShow.environment.audio);
    PlatformCreateWindow();  // a missing window shows up as no graphics layer
    DisplaySettings display = gShow.environment.display;
    display.control = &gShow.control;
    CreateDisplayDevice(display);
    return gShow.control;
}

LoadingStep ShowLoadingStep(SceneDraws draws, LoadingFades fades) {
    if (!gShow.loadingBegun) {
        gShow.loadingBegun = true;
        if (!LoadingBegin(gShow.environment.counter, fades)) return LoadingStep::Interrupted;
    }
    return RunLoadingStep(gShow.environment.counter, draws);
}

void ShowStart() {
    if (AudioGetVersion() != kAudioVersion) FatalError(kMsgBadAudioVersion);
    if (!AudioInit(-1, 44100, 0x30)) {
        // The demo's own words, then the sound system's reason and the way
        // to play without a sound device.
        const std::string why = AudioLastError();
        FatalError((std::string(kMsgNoSound) + ": " + (why.empty() ? "no sound device" : why) +
                    "; play with --mute")
                       .c_str());
    }
    gShow.musicStream = AudioStreamCreateFile(ResolveDataPath(DataFileName(kFileMusic)).c_str());

    // Linear sampling on stage 0 for the rest of the run.
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
    gDevice->SetTextureStageState(0, kTssMinFilter, kTexfLinear);
    gDevice->SetTextureStageState(0, kTssMipFilter, kTexfLinear);

    if (gShow.musicStream != 0) AudioStreamPlay(gShow.musicStream, false, 0);

    FrameClockStart(gShow.environment.counter);
    // The seek engine's first snapshot is the show's start on the virtual
    // clock; on the machine's counter, the show itself goes on on it.
    if (gShow.virtualClock) {
        SeekBegin();
        return;
    }
    VirtualClockStart(kShowFrameRate);
    FrameClockStart(VirtualClock());
    SeekBegin();
    PlayOnTheCounter();
}

bool ShowFrame(SceneDraws draws) {
    const bool afterSeek = gShow.seeked;
    gShow.seeked = false;
    const bool goesOn = RunFrame(gShow.onPath ? VirtualClock() : gShow.environment.counter, draws);
    if (afterSeek) {
        // The frame of the seek is drawn: playing, the show goes on from it.
        if (!gShow.paused && !gShow.virtualClock) PlayOnTheCounter();
        MusicFollows();
    }
    return goesOn;
}

void ShowPresent() {
    gDevice->Present();
    ++gShow.presents;
}

uint64_t ShowPresentCount() { return gShow.presents; }

void ShowSeek(float t) {
    SeekTo(t);
    gShow.onPath = true;
    gShow.seeked = true;
}

void ShowSetPaused(bool paused) {
    if (paused == gShow.paused) return;
    gShow.paused = paused;
    // On the virtual clock, a paused show has simply not ticked it: it plays
    // on from where it is.
    if (!paused && !gShow.virtualClock) PlayOnTheCounter();
    MusicFollows();
}

bool ShowPaused() { return gShow.paused; }

int ShowClose(const char* message) {
    if (gDevice) {
        CleanupAllScenes();
        ReleaseAllTextures();
    }
    // The audio calls run on every path, also before the output was opened.
    AudioStop();
    AudioStreamFree(gShow.musicStream);
    AudioFree();
    gShow.musicStream = 0;
    ReleaseDisplayDevice();
    PlatformShowCursor(true);
    // The full-screen window goes first, so that the message box is not
    // hidden behind it.
    PlatformDestroyWindow();
    // The run holds nothing from here on.
    const DemoEnvironment environment = gShow.environment;
    const FatalHandler previous = gShow.previousFatal;
    for (const StateRecord* r : ShowControlRecords()) r->reset();
    SetFatalHandler(previous);
    if (message) environment.showMessage(message);
    // A stop with a message is a failure: exit code 1, not 0.
    return message ? kExitFailure : 0;
}

void ShutDown(const char* message) {
    void (*const exitProcess)(int) = gShow.environment.exitProcess;
    const int code = ShowClose(message);
    exitProcess(code);
    ExitProcess(code);  // an exit that returned against its contract
}

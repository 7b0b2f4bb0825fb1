// Whole runs of the demo in a test environment: a recorder for a device, a
// counter that moves one frame at every present, scripted window events,
// silent audio and a data folder of tiny pictures without music.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "app/loading.h"
#include "app/play_loop.h"
#include "app/show.h"
#include "app/timeline.h"
#include "platform/audio.h"
#include "test_support.h"
#include "texture_fixtures.h"

using namespace testing_support;
using texture_fixtures::TempDir;

namespace {

RecordingDevice* gRecorder = nullptr;
std::deque<std::pair<int, PlatformEvent>> gScript;  // (frame number, event)
int gFrames = 0;                                    // frames of the frame loop presented so far
bool gLooping = false;                              // the frame loop has begun
size_t gLoopCalls = 0;                              // log length at the last loading frame
uint64_t gFrameCounts = 16667;                      // counter counts per frame at 1 MHz

bool ScriptedEvents(PlatformEvent* e) {
    gLooping = true;  // loading polls no events: the loop's first pass has begun
    if (!gScript.empty() && gScript.front().first <= gFrames) {
        *e = gScript.front().second;
        gScript.pop_front();
        return true;
    }
    return false;
}

// Every presented frame moves the counter on by one frame; the log keeps
// only the frame being drawn.
void OnPresent() {
    if (!gLooping) {
        gLoopCalls = gRecorder->calls.size();
    } else {
        ++gFrames;
    }
    gCounter += gFrameCounts;
}

void ClearLogAtPresent() {
    OnPresent();
    gRecorder->ClearLog();
}

Device* MakeRecorder() {
    gRecorder = new RecordingDevice();
    gRecorder->keepAfterRelease = true;
    gRecorder->onPresent = ClearLogAtPresent;
    return gRecorder;
}

struct RunResult {
    int exitCode = -1;
    int frames = 0;
    float demoTime = 0.0f;
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestPlatform();
        gScript.clear();
        gFrames = 0;
        gLooping = false;
        gFrameCounts = 16667;
        texture_fixtures::WriteTinyDataPack(data.path);  // no music
        environment.counter = kFakeCounter;
        environment.pollEvent = ScriptedEvents;
        environment.showMessage = RecordMessage;
        environment.exitProcess = ThrowExit;
        environment.audio.enabled = false;
        environment.display.createDevice = MakeRecorder;
        environment.dataRoot = data.path.string();
        settings = PlaySettings{};
    }
    void TearDown() override {
        SetDataRoot("");
        SetFatalHandler(nullptr);
        delete gRecorder;
        gRecorder = nullptr;
        gDevice = nullptr;
    }

    // The desktop program's run; a start-up failure leaves it through the
    // environment's exit, which throws here.
    RunResult Run() {
        RunResult r;
        try {
            r.exitCode = RunDemo(environment, settings);
        } catch (const ProcessExit& e) {
            r.exitCode = e.code;
        }
        r.frames = gFrames;
        r.demoTime = DemoTime();
        return r;
    }

    TempDir data;
    DemoEnvironment environment;
    PlaySettings settings;
};

}  // namespace

TEST_F(LifecycleTest, MissingMusicStillRunsTheWholeShowSilently) {
    gFrameCounts = 100000;  // 10 frames a second keeps the test short
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(gFatalMessages.empty());
    EXPECT_GE(r.demoTime, 287.0f);
    EXPECT_LT(r.demoTime, 287.2f);
    // The first frame comes at demo time 0 (the counter moves after each
    // frame here); the last is the first whose demo time reaches 287 s.
    EXPECT_GE(r.frames, 2871);
    EXPECT_LE(r.frames, 2872);
    EXPECT_EQ(AudioPlayingStream(), 0u);
    EXPECT_TRUE(gRecorder->released);
}

TEST_F(LifecycleTest, WindowEventsEndTheRunOrNot) {
    struct Case {
        PlatformEvent event;
        bool ends;
    };
    const Case cases[] = {
        {{EventKind::KeyDown, kKeyEscape}, true},
        {{EventKind::Activate, 0}, true},
        {{EventKind::Close, 0}, true},
        {{EventKind::KeyDown, 'a' | 0x10000u}, false},
        {{EventKind::Activate, 1}, false},
        {{EventKind::Activate, kActivateMinimised}, false},
        {{EventKind::Paint, 0}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        gFrameCounts = 1000000;  // one frame a second
        gScript.push_back({5, c.event});
        testing::internal::CaptureStderr();
        const RunResult r = Run();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(gFatalMessages.empty());
        // Only an end by switching away says why the show ended, and that a
        // window pauses instead.
        const bool switchedAway = c.ends && c.event.kind == EventKind::Activate;
        EXPECT_EQ(
            said.find("velloran: the show ended: switching away from it in full screen"
                      " ends it (in a window, --window, it pauses instead)\n") != std::string::npos,
            switchedAway)
            << said;
        if (c.ends) {
            // The event takes the place of frame 6; the quit follows it.
            EXPECT_EQ(r.frames, 5) << static_cast<int>(c.event.kind) << " " << c.event.param;
        } else {
            EXPECT_EQ(r.frames, 288) << static_cast<int>(c.event.kind) << " " << c.event.param;
        }
        TearDown();
    }
}

TEST_F(LifecycleTest, EscapeDuringLoadingTakesEffectAtTheFirstLoopPass) {
    gScript.push_back({0, {EventKind::KeyDown, kKeyEscape}});
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.frames, 0);
}

// A start-up failure is not a show that ended: its exit code is not 0.
TEST_F(LifecycleTest, FatalAudioPathsShowTheirMessageAndExitWithFailure) {
    struct Case {
        AudioSettings audio;
        const char* message;
    };
    // The demo's own words first; for the sound system, what they mean here.
    const Case cases[] = {
        {{false, true, kAudioVersion},
         "Can't initialize digital sound system: no sound device; play with --mute"},
        {{false, false, 0x10001}, "Incorrect BASS version (1.2 needed)"},
    };
    for (const Case& c : cases) {
        SetUp();
        environment.audio = c.audio;
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, kExitFailure);
        ASSERT_EQ(gFatalMessages.size(), 1u);
        EXPECT_EQ(gFatalMessages[0], c.message);
        EXPECT_EQ(r.frames, 0);
        EXPECT_TRUE(gRecorder->released);
        TearDown();
    }
}

TEST_F(LifecycleTest, AMissingPictureEndsTheRunThroughTheShutdownSequence) {
    std::filesystem::remove(data.path / "pr0n" / "grid.png");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, kExitFailure);
    ASSERT_EQ(gFatalMessages.size(), 1u);
    EXPECT_EQ(gFatalMessages[0], "Opening pr0n\\grid.png failed: the file does not exist");
    EXPECT_TRUE(gRecorder->released);
    EXPECT_EQ(gRecorder->liveTextures, 0);
    EXPECT_EQ(gRecorder->liveVertexBuffers, 0);
    EXPECT_EQ(gRecorder->liveIndexBuffers, 0);
}

// Through the show interface: a frame run for its state alone neither
// clears nor presents, begins its scene state-only and tells the scene so
// (the smoke warp writes no grid); the next drawn frame clears, writes the
// grid and, presented, shows.
TEST_F(LifecycleTest, AStateOnlyFrameClearsAndPresentsNothingAndTellsItsScene) {
    MakeRecorder();
    RecordingDevice* recorder = gRecorder;
    recorder->onPresent = nullptr;
    environment.display.createDevice = [] { return static_cast<Device*>(gRecorder); };
    ShowOpen(environment);
    while (ShowLoadingStep(kSceneDrawn) != LoadingStep::Done) gCounter += gFrameCounts;
    ShowStart();
    gFrameCounts = 1000000;  // a second a frame: into the smoke warp at 20 s
    for (int frame = 0; frame < 20; ++frame) {
        gCounter += gFrameCounts;
        recorder->ClearLog();
        ASSERT_TRUE(ShowFrame(kSceneStateOnly));
    }
    ASSERT_EQ(TimelineLastWindow(), 1);
    EXPECT_TRUE(recorder->CallsOf(CallKind::Clear).empty());
    EXPECT_TRUE(recorder->CallsOf(CallKind::Present).empty());
    ASSERT_EQ(recorder->CallsOf(CallKind::BeginScene).size(), 1u);
    EXPECT_EQ(recorder->CallsOf(CallKind::BeginScene)[0]->args[0], kSceneStateOnly);
    EXPECT_EQ(recorder->CallsOf(CallKind::EndScene).size(), 1u);
    EXPECT_TRUE(recorder->CallsOf(CallKind::LockVertexBuffer).empty()) << "no grid written";
    EXPECT_FALSE(recorder->Draws().empty()) << "its states and draws go to the device all the same";

    gCounter += gFrameCounts;
    recorder->ClearLog();
    ASSERT_TRUE(ShowFrame(kSceneDrawn));
    ShowPresent();
    EXPECT_EQ(recorder->CallsOf(CallKind::Clear).size(), 1u);
    ASSERT_EQ(recorder->CallsOf(CallKind::BeginScene).size(), 1u);
    EXPECT_EQ(recorder->CallsOf(CallKind::BeginScene)[0]->args[0], kSceneDrawn);
    EXPECT_FALSE(recorder->CallsOf(CallKind::LockVertexBuffer).empty()) << "the grid written";
    EXPECT_EQ(recorder->CallsOf(CallKind::Present).size(), 1u);
    EXPECT_EQ(ShowClose(), 0);
    EXPECT_TRUE(recorder->released);
}

TEST_F(LifecycleTest, FrameBodyClearsDrawsAndPresentsInOrder) {
    gScript.push_back({1, {EventKind::KeyDown, kKeyEscape}});
    MakeRecorder();
    RecordingDevice* recorder = gRecorder;
    environment.display.createDevice = [] { return static_cast<Device*>(gRecorder); };
    recorder->onPresent = OnPresent;  // the log is kept
    Run();
    // The calls of the one loop frame: after the last loading Present.
    const size_t first = gLoopCalls;
    ASSERT_GT(first, 0u);
    std::vector<CallKind> frame;
    for (size_t i = first; i < recorder->calls.size(); ++i) {
        const CallKind k = recorder->calls[i].kind;
        if (k == CallKind::Clear || k == CallKind::BeginScene || k == CallKind::EndScene ||
            k == CallKind::Present || k == CallKind::SetViewport)
            frame.push_back(k);
    }
    const std::vector<CallKind> expected = {CallKind::Clear,       CallKind::BeginScene,
                                            CallKind::SetViewport, CallKind::SetViewport,
                                            CallKind::EndScene,    CallKind::Present};
    EXPECT_EQ(frame, expected);
    const RecordedCall* clear = &recorder->calls[first];
    while (clear->kind != CallKind::Clear) ++clear;
    EXPECT_EQ(clear->args[0], kClearTarget | kClearZBuffer);
    EXPECT_EQ(clear->args[1], 0u);
    EXPECT_EQ(clear->z, 1.0f);
    // Stage 0 samples linearly from the end of loading on.
    EXPECT_EQ(recorder->State().Stage(0, kTssMinFilter), kTexfLinear);
    EXPECT_EQ(recorder->State().Stage(0, kTssMipFilter), kTexfLinear);
}

TEST_F(LifecycleTest, EarlyEndStopsAtTheFirstFrameReachingItsTimeAndSaysSo) {
    struct Case {
        float endAt;
        int frames;  // frames drawn at 10 frames a second, the first at demo time 0
        int window;  // scene window reached, from 1
    };
    const Case cases[] = {
        {0.0f, 1, 1},
        {5.0f, 51, 1},
        {30.0f, 301, 3},  // past the first two windows (14 s, 28.5 s)
        {286.85f, 2870, 15},
    };
    for (const Case& c : cases) {
        SetUp();
        gFrameCounts = 100000;
        settings.endAt = c.endAt;
        testing::internal::CaptureStdout();
        const RunResult r = Run();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(gFatalMessages.empty());
        // The first frame whose demo time reaches the end, and no later one.
        EXPECT_GE(r.demoTime, c.endAt);
        if (r.frames > 1) {
            EXPECT_LT(r.demoTime - FrameClockStep(gFrameCounts, gFrequency).seconds, c.endAt);
        }
        EXPECT_GE(r.frames, c.frames) << c.endAt;
        EXPECT_LE(r.frames, c.frames + 1) << c.endAt;
        EXPECT_TRUE(gRecorder->released);
        char expected[96];
        std::snprintf(expected, sizeof expected,
                      "velloran: ended early at demo time %.3f s, scene window %d of 15\n",
                      static_cast<double>(r.demoTime), c.window);
        EXPECT_EQ(out, expected);
        TearDown();
    }
}

TEST_F(LifecycleTest, WithoutEarlyEndNothingIsPrintedAndTheShowRunsOut) {
    gFrameCounts = 1000000;  // one frame a second
    testing::internal::CaptureStdout();
    const RunResult r = Run();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(r.frames, 288);
    EXPECT_GE(r.demoTime, 287.0f);
}

namespace {
// Points SDL at an audio driver that does not exist: no sound device at all.
struct NoSoundDevice {
    std::string saved;
    bool had = false;
    NoSoundDevice() {
        if (const char* v = std::getenv("SDL_AUDIODRIVER")) {
            saved = v;
            had = true;
        }
        ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    }
    ~NoSoundDevice() {
        if (had) {
            ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
        } else {
            ::unsetenv("SDL_AUDIODRIVER");
        }
    }
};
}  // namespace

TEST_F(LifecycleTest, MutedAudioPlaysWhereTheOutputWouldFail) {
    // The real output, with no device to open, and mute on (the output not
    // enabled): nothing is opened and the run goes on.
    environment.audio = AudioSettings{};
    environment.audio.enabled = false;
    gFrameCounts = 1000000;
    gScript.push_back({3, {EventKind::KeyDown, kKeyEscape}});
    RunResult r;
    {
        NoSoundDevice none;
        r = Run();
    }
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(gFatalMessages.empty());
    EXPECT_EQ(r.frames, 3);
    // The same run without mute ends at the audio check.
    TearDown();
    SetUp();
    environment.audio = AudioSettings{};
    RunResult loud;
    {
        NoSoundDevice none;
        loud = Run();
    }
    EXPECT_EQ(loud.exitCode, kExitFailure);
    ASSERT_EQ(gFatalMessages.size(), 1u);
    // The device's own reason between the demo's words and the way out.
    const std::string& m = gFatalMessages[0];
    EXPECT_EQ(m.rfind("Can't initialize digital sound system: ", 0), 0u) << m;
    EXPECT_NE(m.find("no-such-driver"), std::string::npos) << m;
    EXPECT_TRUE(m.ends_with("; play with --mute")) << m;
    EXPECT_EQ(loud.frames, 0);
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "app/demo_state.h"
#include "app/lifecycle.h"
#include "app/messages.h"
#include "app/timeline.h"
#include "platform/audio.h"
#include "test_support.h"

using namespace testing_support;

namespace {

RecordingDevice* gRecorder = nullptr;
std::deque<std::pair<int, PlatformEvent>> gScript;   // (frame number, event)
int gFrames = 0;
uint64_t gFrameCounts = 16667;   // counter counts per frame at 1 MHz

bool ScriptedEvents(PlatformEvent* e) {
    if (!gScript.empty() && gScript.front().first <= gFrames) {
        *e = gScript.front().second;
        gScript.pop_front();
        return true;
    }
    return false;
}

void MakeRecorder() {
    gRecorder = new RecordingDevice();
    gRecorder->keepAfterRelease = true;
    gDevice = gRecorder;
}

void NoLoading() { gDemoTime = 0.0f; }

void AdvanceCounter() {
    ++gFrames;
    gCounter += gFrameCounts;
    gRecorder->ClearLog();
}

struct RunResult {
    int exitCode = -1;
    int frames = 0;
    float demoTime = 0.0f;
};

RunResult RunWholeDemo() {
    RunResult r;
    try {
        RunDemo();
    } catch (const ProcessExit& e) {
        r.exitCode = e.code;
    }
    r.frames = gFrames;
    r.demoTime = gDemoTime;
    return r;
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestPlatform(ScriptedEvents);
        gScript.clear();
        gFrames = 0;
        gFrameCounts = 16667;
        ResetTimeline();
        gDemoTime = 0.0f;
        SetLifecycleHooks(LifecycleHooks{MakeRecorder, AdvanceCounter, NoLoading});
        SetAudioHooks(AudioHooks{true, false, kAudioVersion});
        SetDataRoot(VELLORAN_SOURCE_DIR "/tests");   // no pr0n folder: no music
    }
    void TearDown() override {
        SetLifecycleHooks(LifecycleHooks{});
        SetEarlyEnd(-1.0f);
        AudioSetMuted(false);
        SetAudioHooks(DefaultAudioHooks());
        SetPlatformHooks(DefaultPlatformHooks());
        SetDataRoot("");
        delete gRecorder;
        gRecorder = nullptr;
        gDevice = nullptr;
    }
};

}  // namespace

TEST_F(LifecycleTest, MissingMusicStillRunsTheWholeShowSilently) {
    gFrameCounts = 100000;   // 10 frames a second keeps the test short
    const RunResult r = RunWholeDemo();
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
        gFrameCounts = 1000000;   // one frame a second
        gScript.push_back({5, c.event});
        const RunResult r = RunWholeDemo();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(gFatalMessages.empty());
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
    const RunResult r = RunWholeDemo();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.frames, 0);
}

TEST_F(LifecycleTest, FatalAudioPathsShowTheirMessageAndExitZero) {
    struct Case {
        AudioHooks audio;
        const char* message;
    };
    const Case cases[] = {
        {{true, true, kAudioVersion}, "Can't initialize digital sound system"},
        {{true, false, 0x10001}, "Incorrect BASS version (1.2 needed)"},
    };
    for (const Case& c : cases) {
        SetUp();
        SetAudioHooks(c.audio);
        const RunResult r = RunWholeDemo();
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(gFatalMessages.size(), 1u);
        EXPECT_EQ(gFatalMessages[0], c.message);
        EXPECT_EQ(r.frames, 0);
        EXPECT_TRUE(gRecorder->released);
        TearDown();
    }
}

TEST_F(LifecycleTest, FrameBodyClearsDrawsAndPresentsInOrder) {
    gScript.push_back({1, {EventKind::KeyDown, kKeyEscape}});
    SetLifecycleHooks(LifecycleHooks{MakeRecorder, [] { ++gFrames; gCounter += gFrameCounts; },
                                     NoLoading});
    RunWholeDemo();
    std::vector<CallKind> frame;
    for (const RecordedCall& c : gRecorder->calls) {
        if (c.kind == CallKind::Clear || c.kind == CallKind::BeginScene ||
            c.kind == CallKind::EndScene || c.kind == CallKind::Present ||
            c.kind == CallKind::SetViewport)
            frame.push_back(c.kind);
    }
    const std::vector<CallKind> expected = {CallKind::Clear, CallKind::BeginScene,
                                            CallKind::SetViewport, CallKind::SetViewport,
                                            CallKind::EndScene, CallKind::Present};
    EXPECT_EQ(frame, expected);
    const RecordedCall* clear = gRecorder->CallsOf(CallKind::Clear)[0];
    EXPECT_EQ(clear->args[0], kClearTarget | kClearZBuffer);
    EXPECT_EQ(clear->args[1], 0u);
    EXPECT_EQ(clear->z, 1.0f);
    // Stage 0 samples linearly from the end of loading on.
    EXPECT_EQ(gRecorder->StageStateValue(0, kTssMinFilter), kTexfLinear);
    EXPECT_EQ(gRecorder->StageStateValue(0, kTssMipFilter), kTexfLinear);
}

TEST_F(LifecycleTest, EarlyEndStopsAtTheFirstFrameReachingItsTimeAndSaysSo) {
    struct Case {
        float endAt;
        int frames;       // frames drawn at 10 frames a second, the first at demo time 0
        int window;       // scene window reached, from 1
    };
    const Case cases[] = {
        {0.0f, 1, 1},
        {5.0f, 51, 1},
        {30.0f, 301, 3},     // past the first two windows (14 s, 28.5 s)
        {286.85f, 2870, 15},
    };
    for (const Case& c : cases) {
        SetUp();
        gFrameCounts = 100000;
        SetEarlyEnd(c.endAt);
        testing::internal::CaptureStdout();
        const RunResult r = RunWholeDemo();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(gFatalMessages.empty());
        // The first frame whose demo time reaches the end, and no later one.
        EXPECT_GE(r.demoTime, c.endAt);
        if (r.frames > 1) {
            EXPECT_LT(r.demoTime - gFrameTime, c.endAt);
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
    gFrameCounts = 1000000;   // one frame a second
    testing::internal::CaptureStdout();
    const RunResult r = RunWholeDemo();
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
    // The real output, with no device to open, and mute on: nothing is
    // opened and the run goes on.
    SetAudioHooks(DefaultAudioHooks());
    AudioSetMuted(true);
    gFrameCounts = 1000000;
    gScript.push_back({3, {EventKind::KeyDown, kKeyEscape}});
    RunResult r;
    {
        NoSoundDevice none;
        r = RunWholeDemo();
    }
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(gFatalMessages.empty());
    EXPECT_EQ(r.frames, 3);
    // The same run without mute ends at the audio check.
    TearDown();
    SetUp();
    SetAudioHooks(DefaultAudioHooks());
    RunResult loud;
    {
        NoSoundDevice none;
        loud = RunWholeDemo();
    }
    EXPECT_EQ(loud.exitCode, 0);
    ASSERT_EQ(gFatalMessages.size(), 1u);
    EXPECT_EQ(gFatalMessages[0], "Can't initialize digital sound system");
    EXPECT_EQ(loud.frames, 0);
}

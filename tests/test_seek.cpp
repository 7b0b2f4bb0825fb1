// The seek engine: after SeekTo(t) the next frame is the one a straight play
// on the virtual clock shows at t, byte for byte, wherever the run was
// before (ahead, behind, in another window, at the start or the end).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/demo_state.h"
#include "app/environment.h"
#include "app/seek.h"
#include "app/show.h"
#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "device/gl_device.h"
#include "tools/capture/capture_session.h"

namespace {

// What a seek run saw: the frame drawn after each seek.
struct SeekRun {
    std::vector<std::vector<uint8_t>> frames;  // the frame drawn after each
    std::vector<float> frameTimes;             // its demo time
    size_t snapshots = 0;
};

// The demo on the virtual clock at 60 frames a second through the show
// interface, loading undrawn; then, from the show's start, each seek of
// `targets` in turn and one frame drawn and read back after it.
SeekRun RunSeeks(const std::vector<float>& targets) {
    SeekRun run;
    DemoEnvironment environment = VirtualClockEnvironment(60);
    environment.dataRoot = VELLORAN_TEST_DATA_DIR;
    GlDeviceControl* control = ShowOpen(environment);
    while (ShowLoadingStep(kSceneStateOnly) != LoadingStep::Done) {
    }
    ShowStart();
    for (float t : targets) {
        ShowSeek(t);
        ShowFrame(kSceneDrawn);
        ShowPresent();
        run.frameTimes.push_back(DemoTime());
        run.frames.emplace_back();
        EXPECT_TRUE(control && control->ReadBack(&run.frames.back()));
    }
    run.snapshots = SnapshotCount();
    EXPECT_EQ(ShowClose(), 0);
    return run;
}

// The first frame reaching each of `times` in a straight play at 60 fps,
// the frames before it run undrawn, without the seek engine.
std::vector<std::vector<uint8_t>> StraightFrames(std::vector<float> times) {
    std::sort(times.begin(), times.end());
    std::vector<std::vector<uint8_t>> frames(times.size());
    CaptureSettings settings{.fps = 60, .dataRoot = VELLORAN_TEST_DATA_DIR};
    settings.drawLoading = false;
    settings.drawFrame = [&](float t) {
        for (float w : times)
            if (t >= w && t < w + 1.5f / 60.0f) return true;
        return false;
    };
    size_t next = 0;
    RunCapture(settings, [&](const PresentedFrame& f) {
        if (f.loading || f.demoTime < times[next]) return SinkAnswer::Continue;
        EXPECT_TRUE(f.read(&frames[next]));
        return ++next < times.size() ? SinkAnswer::Continue : SinkAnswer::Stop;
    });
    EXPECT_EQ(next, times.size());
    return frames;
}

size_t DifferingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

TEST(Seek, FrameAfterASeekIsTheStraightPlaysFrameWhereverTheRunWas) {
    // In every window, forward and backward, across windows, onto window
    // starts (where a snapshot is), to the start and to the last frame.
    const std::vector<float> targets = {
        5.0f,     // logo intro, from the start
        160.0f,   // far ahead: the comet trails, whose trails are state
        40.0f,    // back, onto a window start: metaballs I
        41.3f,    // a little ahead in the same window
        20.7f,    // back across two windows: smoke warp
        33.3f,    // panorama, whose icons draw random numbers
        60.1f,    // metaballs II
        75.0f,    // star and torus
        96.5f,    // the first picture
        125.2f,   // fusion, on the wide lens
        150.0f,   // tunnel and stars
        165.0f,   // comet trails again, from behind
        190.4f,   // credits
        156.0f,   // back onto the comet window's start
        220.0f,   // the scrolled picture
        232.6f,   // greets
        250.0f,   // comet echoes
        0.0f,     // the show's start
        280.0f,   // the last picture
        286.99f,  // the last frame
        230.0f,   // back from the end
    };
    const SeekRun run = RunSeeks(targets);
    ASSERT_EQ(run.frames.size(), targets.size());
    const auto straight = StraightFrames(targets);
    std::vector<float> sorted = targets;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < targets.size(); ++i) {
        const size_t k = static_cast<size_t>(std::find(sorted.begin(), sorted.end(), targets[i]) -
                                             sorted.begin());
        SCOPED_TRACE(testing::Message() << "seek " << i << " to " << targets[i] << " s");
        ASSERT_EQ(run.frames[i].size(), 640u * 480u * 3u);
        EXPECT_GE(run.frameTimes[i], targets[i]);
        EXPECT_LT(run.frameTimes[i], targets[i] + 1.5f / 60.0f);
        EXPECT_EQ(DifferingBytes(run.frames[i], straight[k]), 0u);
    }
    // The frames differ from one another: the comparison is not of empty pictures.
    EXPECT_GT(DifferingBytes(run.frames[0], run.frames[1]), 100000u);
    EXPECT_GT(run.snapshots, 15u);
}

// Seeking to the same time twice, from different places, gives the same frame.
TEST(Seek, SameTargetFromAheadAndFromBehindGivesTheSameFrame) {
    const SeekRun run = RunSeeks({158.0f, 163.5f, 200.0f, 163.5f, 100.0f, 163.5f});
    ASSERT_EQ(run.frames.size(), 6u);
    EXPECT_EQ(DifferingBytes(run.frames[1], run.frames[3]), 0u);
    EXPECT_EQ(DifferingBytes(run.frames[1], run.frames[5]), 0u);
    EXPECT_GT(DifferingBytes(run.frames[0], run.frames[1]), 10000u);
}

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/run_state.h"
#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "app/bars.h"
#include "app/loading.h"
#include "asset_files.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "test_support.h"
#include "texture_fixtures.h"
#include "textures/texture_table.h"

using namespace testing_support;
using namespace texture_fixtures;

namespace {

uint64_t gStep = 16667;  // counts the counter moves at every read (1 MHz)
uint64_t SteppingCounter() { return gCounter += gStep; }
constexpr CounterSource kSteppingCounter{SteppingCounter, FakeFrequency};

struct LoadingFrameSeen {
    uint32_t bars;     // colour of the bar vertices
    uint32_t picture;  // colour of the loading picture
};

// Frames of the loading sequence as the recorder saw them: each frame is
// a Present after a bar pair and a picture quad.
std::vector<LoadingFrameSeen> Frames(const RecordingDevice& d) {
    std::vector<LoadingFrameSeen> frames;
    std::vector<const RecordedCall*> draws;
    for (const RecordedCall& c : d.calls) {
        if (c.kind == CallKind::DrawPrimitiveUP) draws.push_back(&c);
        if (c.kind == CallKind::Present) {
            EXPECT_EQ(draws.size(), 3u);
            if (draws.size() == 3) {
                EXPECT_EQ(VertexColour(*draws[0], 0, 16), VertexColour(*draws[1], 3, 16));
                frames.push_back({VertexColour(*draws[0], 0, 16), VertexColour(*draws[2], 2, 16)});
            }
            draws.clear();
        }
    }
    return frames;
}

// The whole sequence, every frame drawn, as a front end runs it: begun,
// then a step at a time until it is done.
LoadingStep RunLoadingSequence(const CounterSource& counter) {
    if (!LoadingBegin(counter, LoadingFades::Shown)) return LoadingStep::Interrupted;
    for (;;) {
        const LoadingStep step = RunLoadingStep(counter, kSceneDrawn);
        if (step == LoadingStep::Done || step == LoadingStep::Interrupted) return step;
    }
}

}  // namespace

// Small pictures for every slot, and small meshes and tracks, under a
// temporary data root.
class LoadingSequence : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestPlatform();
        ResetRunState();
        WriteTinyDataPack(data.path);
        SetDataRoot(data.path.string());
        d.reset(InstallRecorder());
    }
    void TearDown() override {
        // The sequence initialised every scene on the recorder: their
        // engines let go of its buffers before it goes.
        CleanupAllScenes();
        ReleaseAllTextures();
        SetDataRoot("");
        SetFatalHandler(nullptr);
        gDevice = nullptr;
        gStep = 16667;
    }
    TempDir data;
    std::unique_ptr<RecordingDevice> d;
};

TEST_F(LoadingSequence, FadesInHoldsAndFadesOutOnTheFrameClock) {
    ASSERT_EQ(RunLoadingSequence(kSteppingCounter), LoadingStep::Done);
    EXPECT_EQ(DemoTime(), 0.0f);
    // The loading picture's texture is gone; the bars stay. Every prepared
    // picture is kept for the run.
    EXPECT_EQ(gTextures[31].texture, nullptr);
    EXPECT_NE(gTextures[31].pixels, nullptr);
    for (int slot : {32, 33}) {
        EXPECT_NE(gTextures[slot].texture, nullptr);
        EXPECT_NE(gTextures[slot].pixels, nullptr);
    }

    const std::vector<LoadingFrameSeen> frames = Frames(*d);
    // The frame times the clock gives for 16667 counts a frame at 1 MHz,
    // remainders carried: fade-in ends at the first frame reaching 2 s,
    // fade-out at the first below -0.5 s.
    uint64_t carry = 0;
    auto nextFrame = [&carry] {
        const ClockStep s = FrameClockStep(carry + 16667, 1000000);
        carry = carry + 16667 - s.accounted;
        return s.seconds;
    };
    const float step = FrameClockStep(16667, 1000000).seconds;
    int fadeIn = 0;
    for (float t = 0.0f; t < 2.0f;) {
        t += nextFrame();
        ++fadeIn;
    }
    carry = 0;
    int fadeOut = 0;
    for (float t = 1.0f; t >= -0.5f;) {
        t -= nextFrame();
        ++fadeOut;
    }
    ASSERT_EQ(frames.size(), static_cast<size_t>(fadeIn + fadeOut));
    // First frame: very dark, at the first frame time; both quads alike.
    EXPECT_EQ(frames[0].bars, frames[0].picture);
    EXPECT_EQ(frames[0].picture & 0xFF, static_cast<uint32_t>(FadeByte(step)));
    // Fully bright from t = 1 on and at the end of the fade-in.
    EXPECT_EQ(frames[fadeIn - 1].picture, 0xFFFFFFFFu);
    EXPECT_EQ(frames[fadeIn - 1].bars, 0xFFFFFFFFu);
    // Fade-out: bars stay full; the picture starts just under full and ends black.
    for (int i = fadeIn; i < fadeIn + fadeOut; ++i) EXPECT_EQ(frames[i].bars, 0xFFFFFFFFu);
    EXPECT_LT(frames[fadeIn].picture & 0xFF, 255u);
    EXPECT_GT(frames[fadeIn].picture & 0xFF, 250u);
    EXPECT_EQ(frames.back().picture, 0u);
}

// Without the fades (a show that starts at a link's moment): nothing is
// presented, one picture is prepared a step, and the sequence ends where
// the faded one does.
TEST_F(LoadingSequence, WithoutTheFadesPreparesTheSameAndPresentsNothing) {
    ASSERT_TRUE(LoadingBegin(kSteppingCounter, LoadingFades::Skipped));
    int steps = 1;
    LoadingStep step;
    while ((step = RunLoadingStep(kSteppingCounter, kSceneDrawn)) == LoadingStep::Prepared) ++steps;
    EXPECT_EQ(steps, 32) << "31 pictures, then the scenes";
    EXPECT_EQ(step, LoadingStep::Done);
    EXPECT_EQ(DemoTime(), 0.0f);
    for (const RecordedCall& c : d->calls) EXPECT_NE(c.kind, CallKind::Present);
    EXPECT_EQ(gTextures[31].texture, nullptr);
    for (int slot = 0; slot < 34; ++slot) EXPECT_NE(gTextures[slot].pixels, nullptr) << slot;
    for (int slot : {32, 33}) EXPECT_NE(gTextures[slot].texture, nullptr);
}

TEST_F(LoadingSequence, OneLongFrameEndsTheFadeIn) {
    gStep = 2500000;  // 2.5 s between counter reads
    RunLoadingSequence(kSteppingCounter);
    const std::vector<LoadingFrameSeen> frames = Frames(*d);
    // One fade-in frame (t = 2.5, clamped to full) and one fade-out frame (t = -1.5).
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].picture, 0xFFFFFFFFu);
    EXPECT_EQ(frames[1].picture, 0u);
    EXPECT_EQ(frames[1].bars, 0xFFFFFFFFu);
}

TEST(Bars, ClampedFadeAndPointMagnificationWhileDrawing) {
    InstallTestPlatform();
    std::unique_ptr<RecordingDevice> d(InstallRecorder());
    const std::pair<float, uint32_t> cases[] = {
        {1.0f, 0xFFFFFFFFu}, {0.5f, 0x80808080u}, {-0.25f, 0u}, {3.0f, 0xFFFFFFFFu}};
    for (auto [fade, colour] : cases) {
        d->ClearLog();
        DrawBars(fade);
        auto draws = d->Draws();
        ASSERT_EQ(draws.size(), 2u);
        for (const RecordedCall* draw : draws) {
            EXPECT_EQ(draw->state.fvf, kFvfScreen);
            for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(VertexColour(*draw, i, 16), colour);
        }
        EXPECT_EQ(VertexFloat(*draws[0], 3, 4), 60.0f);   // top bar 0-60
        EXPECT_EQ(VertexFloat(*draws[1], 0, 4), 420.0f);  // bottom bar 420-480
        EXPECT_EQ(VertexFloat(*draws[1], 3, 4), 480.0f);
        EXPECT_EQ(d->calls.front().args[2], kTexfPoint);
        EXPECT_EQ(d->State().Stage(0, kTssMagFilter), kTexfLinear);
    }
    gDevice = nullptr;
}

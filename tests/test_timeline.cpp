#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/run_state.h"
#include "app/demo_state.h"
#include "app/messages.h"
#include "app/timeline.h"
#include "render/math.h"
#include "scenes/scenes.h"
#include "test_support.h"
#include "texture_fixtures.h"
#include "textures/texture_table.h"

using namespace testing_support;

namespace {

std::vector<std::pair<char, int>> gTransitions;  // ('R' or 'U', slot)
std::vector<float> gBarFades;

void RecordUpload(int slot) { gTransitions.emplace_back('U', slot); }
void RecordRelease(int slot) { gTransitions.emplace_back('R', slot); }
void RecordBars(float fade) { gBarFades.push_back(fade); }

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestPlatform();
        device.reset(InstallRecorder());
        ResetRunState();
        gTransitions.clear();
        gBarFades.clear();
        SetTimelineHooks(TimelineHooks{RecordUpload, RecordRelease, RecordBars});
    }
    void TearDown() override { SetTimelineHooks(TimelineHooks{}); }

    // One timeline frame that brings demo time to `t` exactly.
    void FrameTo(float t) {
        SetDemoTime(0.0f);
        RunTimeline(t);
    }
    bool QuitPosted() {
        Message m;
        return PeekMessage(&m, NoEvents) && m.kind == MessageKind::Quit;
    }
    std::unique_ptr<RecordingDevice> device;
};

}  // namespace

TEST_F(TimelineTest, WindowsAreHalfOpen) {
    const std::pair<float, int> cases[] = {
        {0.001f, 0},  {13.99f, 0},  {14.0f, 1},    {28.49f, 1},  {28.5f, 2},
        {40.0f, 3},   {56.0f, 4},   {67.0f, 5},    {94.0f, 6},   {99.0f, 7},
        {139.0f, 8},  {156.0f, 9},  {170.0f, 10},  {215.0f, 11}, {225.0f, 12},
        {241.0f, 13}, {269.0f, 14}, {286.99f, 14}, {287.0f, -1},
    };
    for (const auto& [t, window] : cases) {
        SetDemoTime(0.0f);
        RunTimeline(t);
        EXPECT_EQ(TimelineLastWindow(), window) << t;
        EXPECT_EQ(QuitPosted(), window < 0) << t;
    }
}

TEST_F(TimelineTest, FirstFrameAdvancesByTheFrameTime) {
    RunTimeline(0.016f);
    EXPECT_EQ(DemoTime(), 0.016f);
    EXPECT_EQ(TimelineLastWindow(), 0);
}

TEST_F(TimelineTest, TransitionsRunOnceReleasesBeforeUploads) {
    FrameTo(28.5f);
    FrameTo(30.0f);
    FrameTo(40.0f);
    FrameTo(41.0f);
    const std::vector<std::pair<char, int>> expected = {
        {'R', 1}, {'U', 3},  {'U', 4},  {'U', 5},  {'U', 6},  {'U', 7}, {'U', 8},
        {'U', 9}, {'R', 3},  {'R', 4},  {'R', 5},  {'R', 6},  {'R', 7}, {'R', 8},
        {'R', 9}, {'U', 10}, {'U', 11}, {'U', 12}, {'U', 13},
    };
    EXPECT_EQ(gTransitions, expected);
}

TEST_F(TimelineTest, WalkThroughTheWholeShowTouchesEverySlotAsScheduled) {
    for (float t = 0.5f; t < 287.5f; t += 0.5f) FrameTo(t);
    // Every slot uploaded by the timeline is uploaded exactly once, and the
    // three that stay resident to the end (30 and the two bars) are never released.
    std::vector<int> uploads(34), releases(34);
    for (auto [kind, slot] : gTransitions) (kind == 'U' ? uploads : releases)[slot]++;
    for (int s : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 22, 23, 24, 25, 26, 27, 28, 29, 30})
        EXPECT_EQ(uploads[s], 1) << s;
    for (int s : {0, 1, 2, 14, 16, 17, 18, 19, 20, 21, 31, 32, 33}) EXPECT_EQ(uploads[s], 0) << s;
    for (int s = 0; s < 30; ++s) EXPECT_EQ(releases[s], 1) << s;
    for (int s : {30, 31, 32, 33}) EXPECT_EQ(releases[s], 0) << s;
}

TEST_F(TimelineTest, LongFrameSkipsAWindowAndItsTransitions) {
    FrameTo(20.0f);
    gTransitions.clear();
    FrameTo(45.0f);  // straight past 28.5-40
    EXPECT_EQ(TimelineLastWindow(), 3);
    for (auto [kind, slot] : gTransitions) {
        EXPECT_FALSE(kind == 'U' && slot >= 3 && slot <= 9) << "skipped window uploaded " << slot;
        EXPECT_FALSE(kind == 'R' && slot == 1);
    }
    // Time never goes back, so the skipped window's transitions never run.
    FrameTo(60.0f);
    for (auto [kind, slot] : gTransitions) EXPECT_FALSE(kind == 'R' && slot == 1);
}

TEST_F(TimelineTest, BarsFadeOverTheLastSecondUnclamped) {
    FrameTo(285.5f);
    FrameTo(286.0f);
    FrameTo(286.5f);
    FrameTo(287.25f);
    ASSERT_EQ(gBarFades.size(), 4u);
    EXPECT_EQ(gBarFades[0], 1.0f);
    EXPECT_EQ(gBarFades[1], 1.0f);
    EXPECT_EQ(gBarFades[2], 0.5f);
    EXPECT_EQ(gBarFades[3], -0.25f);  // DrawBars clamps it to black
}

TEST_F(TimelineTest, LetterboxDuringTheSceneAndFullViewportAfterwardsEvenOnQuit) {
    for (float t : {10.0f, 287.5f}) {
        device->ClearLog();
        FrameTo(t);
        auto sets = device->CallsOf(CallKind::SetViewport);
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[0]->viewport.y, 60u);
        EXPECT_EQ(sets[0]->viewport.height, 360u);
        EXPECT_EQ(sets[0]->viewport.x, 0u);
        EXPECT_EQ(sets[0]->viewport.width, 640u);
        EXPECT_EQ(sets[1]->viewport.y, 0u);
        EXPECT_EQ(sets[1]->viewport.height, 480u);
        EXPECT_EQ(device->State().viewport.height, 480u);
    }
}

// ---------------------------------------------------------------- what every scene leaves

namespace {

// A state every scene may change while it draws but must put back, so the
// next scene finds it as the lifecycle left it.
struct Restored {
    const char* what;
    uint32_t stage;
    TextureStageState state;
    uint32_t value;
};

const Restored kRestored[] = {
    {"stage 0 alpha from the texture", 0, kTssAlphaOp, kTopSelectArg1},
    {"stage 0 alpha argument", 0, kTssAlphaArg1, kTaTexture},
    {"linear magnification", 0, kTssMagFilter, kTexfLinear},
    {"linear minification", 0, kTssMinFilter, kTexfLinear},
    {"linear mip filter", 0, kTssMipFilter, kTexfLinear},
    {"wrapping in u", 0, kTssAddressU, kTaddressWrap},
    {"wrapping in v", 0, kTssAddressV, kTaddressWrap},
    {"texture coordinates from the vertices", 0, kTssTexCoordIndex, 0},
    {"no texture transform", 0, kTssTextureTransformFlags, kTtffDisable},
    {"stage 1 off", 1, kTssColorOp, kTopDisable},
};

}  // namespace

TEST(SceneWindows, EveryWindowLeavesTheSharedStatesAsItFoundThem) {
    InstallTestPlatform();
    std::unique_ptr<RecordingDevice> device(InstallRecorder());
    ResetRunState();
    texture_fixtures::TempDir data;
    texture_fixtures::WriteTinyDataPack(data.path);
    SetDataRoot(data.path.string());
    // What loading and the lifecycle leave before the first frame.
    PrepareScreenTextures();
    PreloadTextures();
    InitAllScenes();
    for (TextureStageState s : {kTssMagFilter, kTssMinFilter, kTssMipFilter})
        device->SetTextureStageState(0, s, kTexfLinear);

    for (int w = 0; w < kTimelineWindows; ++w) {
        const float start = TimelineWindowStart(w), end = TimelineWindowEnd(w);
        // Early, in the middle and at the last moment of the window, where
        // the fades and slides are.
        for (float t : {start + 0.05f, 0.5f * (start + end), end - 0.01f}) {
            SCOPED_TRACE(testing::Message() << "window " << w << " at " << t << " s");
            device->ClearLog();
            RunTimeline(t - DemoTime());
            ASSERT_EQ(TimelineLastWindow(), w);
            ASSERT_FALSE(device->Draws().empty());
            for (const Restored& r : kRestored)
                EXPECT_EQ(device->State().Stage(r.stage, r.state), r.value) << r.what;
            EXPECT_EQ(device->State().textures[1], nullptr) << "stage 1 texture";
            const Viewport& v = device->State().viewport;
            EXPECT_EQ(v.x, 0u);
            EXPECT_EQ(v.y, 0u);
            EXPECT_EQ(v.width, 640u);
            EXPECT_EQ(v.height, 480u);
            // The letterbox was in force for every draw but the bars.
            const auto draws = device->Draws();
            for (size_t n = 2; n < draws.size(); ++n) {
                EXPECT_EQ(draws[n]->state.viewport.y, 60u);
                EXPECT_EQ(draws[n]->state.viewport.height, 360u);
            }
        }
    }
    CleanupAllScenes();
    ReleaseAllTextures();
    SetDataRoot("");
    SetFatalHandler(nullptr);
    gDevice = nullptr;
}

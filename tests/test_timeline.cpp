#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/demo_state.h"
#include "app/bars.h"
#include "app/loading.h"
#include "app/run_state.h"
#include "app/timeline.h"
#include "render/math.h"
#include "scenes/scenes.h"
#include "test_support.h"
#include "texture_fixtures.h"
#include "textures/texture_table.h"

using namespace testing_support;

namespace {

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestPlatform();
        device.reset(InstallRecorder());
        ResetRunState();
    }
    void TearDown() override {
        ReleaseAllTextures();
        SetDataRoot("");
        SetFatalHandler(nullptr);
        gDevice = nullptr;
    }

    // One timeline frame that brings demo time to `t` exactly; whether the
    // show goes on.
    bool FrameTo(float t) {
        SetDemoTime(0.0f);
        return RunTimeline(t, true);
    }
    // Every slot prepared from a folder of tiny pictures (none uploaded), so
    // that uploads and releases show in the recorder's log.
    void PrepareEverySlot() {
        texture_fixtures::WriteAllSlotPictures(data.path);
        SetDataRoot(data.path.string());
        for (int slot = 0; slot < kTextureSlots; ++slot) PrepareTexture(slot);
    }
    // The uploads ('U') and releases ('R') of the frames since the log was
    // cleared, in order, by slot.
    std::vector<std::pair<char, int>> Transitions(const std::vector<const Texture*>& before) {
        std::vector<std::pair<char, int>> seen;
        for (const RecordedCall& c : device->calls) {
            for (int slot = 0; slot < kTextureSlots; ++slot) {
                if (c.kind == CallKind::CreateTexture && c.object == gTextures[slot].texture)
                    seen.emplace_back('U', slot);
                if (c.kind == CallKind::ReleaseTexture && c.object == before[slot])
                    seen.emplace_back('R', slot);
            }
        }
        return seen;
    }
    std::vector<const Texture*> Textures() const {
        std::vector<const Texture*> t;
        for (const TextureRecord& r : gTextures) t.push_back(r.texture);
        return t;
    }
    std::unique_ptr<RecordingDevice> device;
    texture_fixtures::TempDir data;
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
        EXPECT_EQ(FrameTo(t), window >= 0) << "the show is over only at its end: " << t;
        EXPECT_EQ(TimelineLastWindow(), window) << t;
    }
}

TEST_F(TimelineTest, FirstFrameAdvancesByTheFrameTime) {
    RunTimeline(0.016f, true);
    EXPECT_EQ(DemoTime(), 0.016f);
    EXPECT_EQ(TimelineLastWindow(), 0);
}

// The releases and uploads that follow from each slot's residency are the
// score's: these lists, in the order the score names them, and no transitions (no flag) in
// the logo intro and Metaballs II.
TEST_F(TimelineTest, EachWindowsTransitionsFollowFromTheSlotsResidency) {
    struct Case {
        std::vector<int> releases, uploads;
    };
    const Case score[kTimelineWindows] = {
        {{}, {}},
        {{0}, {}},
        {{1}, {3, 4, 5, 6, 7, 8, 9}},
        {{3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13}},
        {{}, {}},
        {{11, 12, 14}, {15}},
        {{10, 15}, {24}},
        {{24}, {}},
        {{16, 17, 18, 19, 20, 21}, {22, 23}},
        {{23}, {29}},
        {{}, {25, 26}},
        {{25, 26}, {27}},
        {{2, 22, 27}, {28}},
        {{28, 13}, {}},
        {{29}, {30}},
    };
    // Loading's slots resident, then each window's first frame in turn.
    PrepareEverySlot();
    for (int slot = 0; slot < kSlotLoadingScreen; ++slot)
        if (UploadedDuringLoading(slot)) UploadTexture(slot);
    for (int w = 0; w < kTimelineWindows; ++w) {
        const std::vector<const Texture*> before = Textures();
        device->ClearLog();
        FrameTo(TimelineWindowStart(w) + 0.25f);
        std::vector<int> releases, uploads;
        for (auto [kind, slot] : Transitions(before))
            (kind == 'R' ? releases : uploads).push_back(slot);
        EXPECT_EQ(releases, score[w].releases) << "window " << w;
        EXPECT_EQ(uploads, score[w].uploads) << "window " << w;
    }
    for (int slot = 0; slot < kSlotLoadingScreen; ++slot)
        EXPECT_EQ(UploadedDuringLoading(slot),
                  (slot <= 2 || slot == 14 || (slot >= 16 && slot <= 21)))
            << slot;
}

TEST_F(TimelineTest, TransitionsRunOnceReleasesBeforeUploads) {
    PrepareEverySlot();
    for (int slot : {0, 1, 2, 14, 16, 17, 18, 19, 20, 21}) UploadTexture(slot);
    const std::vector<const Texture*> before = Textures();
    device->ClearLog();
    FrameTo(28.5f);
    FrameTo(30.0f);
    const std::vector<const Texture*> mid = Textures();
    const auto first = Transitions(before);
    device->ClearLog();
    FrameTo(40.0f);
    FrameTo(41.0f);
    const std::vector<std::pair<char, int>> panorama = {
        {'R', 1}, {'U', 3}, {'U', 4}, {'U', 5}, {'U', 6}, {'U', 7}, {'U', 8}, {'U', 9},
    };
    const std::vector<std::pair<char, int>> metaballs = {
        {'R', 3}, {'R', 4},  {'R', 5},  {'R', 6},  {'R', 7},  {'R', 8},
        {'R', 9}, {'U', 10}, {'U', 11}, {'U', 12}, {'U', 13},
    };
    EXPECT_EQ(first, panorama);
    EXPECT_EQ(Transitions(mid), metaballs);
}

TEST_F(TimelineTest, WalkThroughTheWholeShowTouchesEverySlotAsScheduled) {
    PrepareEverySlot();
    for (int slot : {0, 1, 2, 14, 16, 17, 18, 19, 20, 21}) UploadTexture(slot);
    std::vector<int> uploads(kTextureSlots), releases(kTextureSlots);
    for (float t = 0.5f; t < 287.5f; t += 0.5f) {
        const std::vector<const Texture*> before = Textures();
        device->ClearLog();
        FrameTo(t);
        for (auto [kind, slot] : Transitions(before)) (kind == 'U' ? uploads : releases)[slot]++;
    }
    // Every slot uploaded by the timeline is uploaded exactly once, and the
    // three that stay resident to the end (30 and the two bars) are never
    // released.
    for (int s : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 22, 23, 24, 25, 26, 27, 28, 29, 30})
        EXPECT_EQ(uploads[s], 1) << s;
    for (int s : {0, 1, 2, 14, 16, 17, 18, 19, 20, 21, 31, 32, 33}) EXPECT_EQ(uploads[s], 0) << s;
    for (int s = 0; s < 30; ++s) EXPECT_EQ(releases[s], 1) << s;
    for (int s : {30, 31, 32, 33}) EXPECT_EQ(releases[s], 0) << s;
}

TEST_F(TimelineTest, LongFrameSkipsAWindowAndItsTransitions) {
    PrepareEverySlot();
    for (int slot : {0, 1, 2, 14, 16, 17, 18, 19, 20, 21}) UploadTexture(slot);
    FrameTo(20.0f);
    std::vector<const Texture*> before = Textures();
    device->ClearLog();
    FrameTo(45.0f);  // straight past 28.5-40
    EXPECT_EQ(TimelineLastWindow(), 3);
    for (auto [kind, slot] : Transitions(before)) {
        EXPECT_FALSE(kind == 'U' && slot >= 3 && slot <= 9) << "skipped window uploaded " << slot;
        EXPECT_FALSE(kind == 'R' && slot == 1);
    }
    EXPECT_NE(gTextures[1].texture, nullptr);
    // Time never goes back, so the skipped window's transitions never run.
    FrameTo(60.0f);
    EXPECT_NE(gTextures[1].texture, nullptr);
}

// The bars darken over the last second: the fade reaches them unclamped
// and DrawBars clamps it, black at the end.
TEST_F(TimelineTest, BarsFadeOverTheLastSecond) {
    const std::pair<float, uint32_t> cases[] = {
        {285.5f, 0xFFFFFFFFu}, {286.0f, 0xFFFFFFFFu}, {286.5f, 0x80808080u}, {287.25f, 0u}};
    for (auto [t, colour] : cases) {
        device->ClearLog();
        FrameTo(t);
        const auto draws = device->Draws();
        ASSERT_GE(draws.size(), 2u) << t;
        for (size_t bar = 0; bar < 2; ++bar)
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(VertexColour(*draws[bar], i, 16), colour) << t;
    }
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
    PrepareBars();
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
            RunTimeline(t - DemoTime(), true);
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

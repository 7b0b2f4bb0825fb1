// Credits through the recorder: buffers and their release order, the
// rippling background grid, the pillar's rings, transforms and stage-1
// states, the label chosen with its fade, the opening and closing fades;
// and one headless frame showing background, pillar and label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "gl_fixture.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

using namespace scene_testing;

namespace {

struct PillarPoint {
    float x, y, z, u, v, u1, v1;
};

class Credits : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        background_ = Slot(25, 512, 256, 512, 256);
        wall_ = Slot(22, 256, 256, 256, 256);
        smoke_ = Slot(2, 256, 256, 256, 256);
        labels_ = Slot(26, 500, 250, 512, 256);  // extent 500/512 x 250/256
        kCredits.init();
    }
    void TearDown() override {
        kCredits.cleanup();
        SceneTest::TearDown();
    }
    std::vector<const RecordedCall*> Frame(float t, float frameTime = 0.0f) {
        Device().ClearLog();
        kCredits.draw(SceneAt(kCredits, t, frameTime));
        return Device().Draws();
    }
    static std::vector<const RecordedCall*> Of(const std::vector<const RecordedCall*>& draws,
                                               uint32_t fvf) {
        std::vector<const RecordedCall*> out;
        for (const RecordedCall* d : draws)
            if (d->state.fvf == fvf) out.push_back(d);
        return out;
    }
    Texture* background_ = nullptr;
    Texture* wall_ = nullptr;
    Texture* smoke_ = nullptr;
    Texture* labels_ = nullptr;
};

}  // namespace

TEST_F(Credits, CleanupReleasesEveryBufferAndIsSafeTwice) {
    std::vector<const void*> objects;
    for (const RecordedCall& c : Device().calls)
        if (c.kind == CallKind::CreateVertexBuffer || c.kind == CallKind::CreateIndexBuffer)
            objects.push_back(c.object);
    ASSERT_EQ(objects.size(), 4u);  // the pillar's and the background's

    Device().ClearLog();
    kCredits.cleanup();
    std::vector<const void*> released;
    for (const RecordedCall& c : Device().calls)
        if (c.kind == CallKind::ReleaseVertexBuffer || c.kind == CallKind::ReleaseIndexBuffer)
            released.push_back(c.object);
    std::sort(released.begin(), released.end());
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(released, objects);
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    EXPECT_EQ(Device().liveIndexBuffers, 0);
    // Safe again, and nothing is drawn without buffers.
    kCredits.cleanup();
    EXPECT_TRUE(Frame(190.0f).empty());
}

// The background picture on the 65 x 37 grid, 2.5 texture widths across
// and 1.40625 down (square texels), each point rippled by at most 0.2
// texture units either way, the ripple moving with time.
TEST_F(Credits, BackgroundGridRipplesWithTime) {
    std::vector<float> previous;
    for (float t : {170.0f, 190.3f, 214.9f}) {
        SCOPED_TRACE(t);
        const auto draws = Frame(t);
        const auto grid = Of(draws, kFvfScreenTex);
        ASSERT_EQ(grid.size(), 36u);
        std::vector<float> ripple;
        for (uint32_t s = 0; s < 36; ++s) {
            const RecordedCall& d = *grid[s];
            ASSERT_EQ(d.state.textures[0], background_);
            ASSERT_EQ(d.stride, 24u);
            ASSERT_FALSE(d.outOfRange);
            for (uint32_t k = 0; k < 130; ++k) {
                const int i = static_cast<int>(s + k % 2), j = static_cast<int>(k / 2);
                ASSERT_EQ(d.indices[k], static_cast<uint32_t>(65 * i + j));
                ASSERT_EQ(VertexFloat(d, k, 0), 10.0f * static_cast<float>(j));
                ASSERT_EQ(VertexFloat(d, k, 4), 10.0f * static_cast<float>(i) + 60.0f);
                ASSERT_EQ(VertexFloat(d, k, 8), 1.0f);
                ASSERT_EQ(VertexFloat(d, k, 12), 1.0f);
                const float du = VertexFloat(d, k, 16) - static_cast<float>(j) * 2.5f / 64.0f;
                const float dv = VertexFloat(d, k, 20) - static_cast<float>(i) * 1.40625f / 36.0f;
                ASSERT_LE(std::fabs(du), 0.2f + 1e-5f) << "point " << i << "," << j;
                ASSERT_LE(std::fabs(dv), 0.2f + 1e-5f) << "point " << i << "," << j;
                if (k % 2 == 0) {  // each point once, from the strip below it
                    ripple.push_back(du);
                    ripple.push_back(dv);
                }
            }
        }
        // The ripple varies over the grid and moves from one time to the next.
        const auto [lowest, highest] = std::minmax_element(ripple.begin(), ripple.end());
        EXPECT_GT(*highest - *lowest, 0.1f);
        if (!previous.empty()) {
            int moved = 0;
            for (size_t n = 0; n < ripple.size(); ++n)
                moved += std::fabs(ripple[n] - previous[n]) > 1e-3f;
            EXPECT_GT(moved, static_cast<int>(ripple.size()) * 9 / 10);
        }
        previous = ripple;
        const DeviceState& st = grid[0]->state;
        EXPECT_EQ(st.Render(kRsZEnable), 1u);
        EXPECT_EQ(st.Render(kRsZWriteEnable), 1u);
        EXPECT_EQ(st.Render(kRsZFunc), kCmpAlways);
        EXPECT_EQ(st.Render(kRsAlphaBlendEnable), 0u);
        EXPECT_EQ(st.Render(kRsCullMode), kCullNone);
        EXPECT_EQ(st.Render(kRsLighting), 0u);
        EXPECT_EQ(grid[35]->state.Render(kRsZFunc), kCmpAlways);
    }
}

// The 33 rings of a frame's pillar draws, point i of ring r at [r][i].
std::vector<std::vector<PillarPoint>> Rings(const std::vector<const RecordedCall*>& strips) {
    std::vector<std::vector<PillarPoint>> rings(33, std::vector<PillarPoint>(64));
    for (uint32_t s = 0; s < strips.size(); ++s) {
        const RecordedCall& d = *strips[s];
        for (uint32_t k = 0; k < 128; ++k) {
            const uint32_t ring = s + k % 2, i = k / 2;
            rings[ring][i] =
                PillarPoint{VertexFloat(d, k, 0),  VertexFloat(d, k, 4),  VertexFloat(d, k, 8),
                            VertexFloat(d, k, 12), VertexFloat(d, k, 16), VertexFloat(d, k, 20),
                            VertexFloat(d, k, 24)};
        }
    }
    return rings;
}

// 33 rings of 64 points drawn as 32 strips from one buffer, each ring a
// closed seven-lobed outline (radius 50 +- 10 around the ring's sway),
// stacked from z = 128 down to -128, both textures running once
// around the ring and down the pillar.
TEST_F(Credits, PillarIsAStackOfClosedFlowerOutlines) {
    const auto strips = Of(Frame(175.0f, 0.0f), kFvfPosTex2);
    ASSERT_EQ(strips.size(), 32u);
    for (uint32_t r = 1; r < 33; ++r) {
        const RecordedCall& d = *strips[r - 1];
        ASSERT_EQ(d.args[1], 64 * (r - 1));
        ASSERT_EQ(d.args[2], 128u);
        ASSERT_EQ(d.args[3], 128 * (r - 1));
        ASSERT_EQ(d.args[4], 126u);
        ASSERT_EQ(d.stride, 28u);
        ASSERT_EQ(d.state.textures[0], wall_);
        ASSERT_EQ(d.state.textures[1], smoke_);
        for (uint32_t k = 0; k < 128; ++k)
            ASSERT_EQ(d.indices[k], 64 * (r - 1 + k % 2) + k / 2)
                << "strip " << r << " index " << k;
    }
    const auto rings = Rings(strips);
    for (int r = 0; r < 33; ++r) {
        SCOPED_TRACE(testing::Message() << "ring " << r);
        const std::vector<PillarPoint>& ring = rings[static_cast<size_t>(r)];
        EXPECT_EQ(ring[0].z, 128.0f - 8.0f * static_cast<float>(r));
        // Closed: the last point is the first again.
        EXPECT_NEAR(ring[63].x, ring[0].x, 1e-3f);
        EXPECT_NEAR(ring[63].y, ring[0].y, 1e-3f);
        // The sway (40 times a cosine times a sine) moves the whole ring
        // sideways: the outline's centre is the mean of its 63 distinct
        // points, within 40 of the axis.
        float cx = 0.0f, cy = 0.0f;
        for (int i = 0; i < 63; ++i) {
            cx += ring[static_cast<size_t>(i)].x / 63.0f;
            cy += ring[static_cast<size_t>(i)].y / 63.0f;
        }
        EXPECT_LE(std::fabs(cx), 40.5f);
        EXPECT_NEAR(cy, 0.0f, 0.5f);
        // Seven lobes: the distance from the centre rises and falls seven times.
        int peaks = 0;
        auto radius = [&](int i) {
            const PillarPoint& p = ring[static_cast<size_t>((i + 63) % 63)];
            return std::hypot(p.x - cx, p.y - cy);
        };
        for (int i = 0; i < 63; ++i) {
            const float rho = radius(i);
            EXPECT_GT(rho, 39.0f);
            EXPECT_LT(rho, 61.0f);
            if (rho > radius(i - 1) && rho >= radius(i + 1)) ++peaks;
        }
        EXPECT_EQ(peaks, 7);
        // Both textures go once round the ring, a 63rd a point, and 1/32
        // down the pillar per ring, each with its own drift.
        for (int i = 1; i < 64; ++i) {
            const PillarPoint& p = ring[static_cast<size_t>(i)];
            EXPECT_NEAR(p.u - ring[0].u, static_cast<float>(i) / 63.0f, 1e-5f);
            EXPECT_NEAR(p.u1 - ring[0].u1, static_cast<float>(i) / 63.0f, 1e-5f);
            EXPECT_EQ(p.v, ring[0].v);
            EXPECT_EQ(p.v1, ring[0].v1);
        }
        if (r > 0) {
            EXPECT_NEAR(ring[0].v - rings[0][0].v, static_cast<float>(r) / 32.0f, 1e-5f);
            EXPECT_NEAR(ring[0].v1 - rings[0][0].v1, static_cast<float>(r) / 32.0f, 1e-5f);
        }
    }
}

// The pillar's shape and texture drift follow the scene clock (200 per
// second of frame time, from 0), not the demo time; its sideways position
// follows the demo time alone.
TEST_F(Credits, PillarShapeFollowsTheClockAndItsPositionTheDemoTime) {
    // Clock 0: no drift yet; the wall's u starts five repeats back.
    auto first = Rings(Of(Frame(171.0f, 0.0f), kFvfPosTex2));
    EXPECT_EQ(first[0][0].u, -5.0f);
    EXPECT_EQ(first[0][0].v, 0.0f);
    EXPECT_EQ(first[0][0].u1, 0.0f);
    EXPECT_EQ(first[0][0].v1, 0.0f);
    // Another demo time with the clock still at 0: the same pillar.
    auto same = Rings(Of(Frame(176.0f, 0.25f), kFvfPosTex2));
    for (int r = 0; r < 33; ++r)
        for (int i = 0; i < 64; ++i) {
            const PillarPoint& a = first[static_cast<size_t>(r)][static_cast<size_t>(i)];
            const PillarPoint& b = same[static_cast<size_t>(r)][static_cast<size_t>(i)];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.u == b.u && a.v1 == b.v1)
                << "ring " << r << " point " << i;
        }
    // The last frame took 0.25 s: the clock is at 50, the outline has turned
    // and the textures drifted.
    auto later = Rings(Of(Frame(176.0f, 0.0f), kFvfPosTex2));
    float moved = 0.0f;
    for (int i = 0; i < 64; ++i)
        moved = std::max(moved, std::fabs(later[16][static_cast<size_t>(i)].x -
                                          first[16][static_cast<size_t>(i)].x));
    EXPECT_GT(moved, 1.0f);
    EXPECT_NE(later[0][0].u, first[0][0].u);
    EXPECT_NE(later[0][0].u1, first[0][0].u1);
}

// The pillar stands right (x 100) until 182 s, left (-100) from 185 s to
// 197 s and right again from 200 s; each move starts slowly and stops
// abruptly, always in the one direction.
TEST_F(Credits, PillarSlidesLeftAndBackStartingSlowlyAndStoppingAbruptly) {
    auto shift = [&](float t) {
        Frame(t);
        const auto transforms = Device().CallsOf(CallKind::SetTransform);
        EXPECT_EQ(transforms[0]->args[0], kTsWorld);
        Matrix world = IdentityMatrix();
        world.m[3][0] = transforms[0]->matrix.m[3][0];
        EXPECT_TRUE(transforms[0]->matrix == world) << "only x is moved, at " << t;
        return world.m[3][0];
    };
    for (float t : {170.0f, 181.9f, 182.0f, 200.0f, 214.9f}) EXPECT_EQ(shift(t), 100.0f) << t;
    for (float t : {185.0f, 190.0f, 197.0f}) EXPECT_EQ(shift(t), -100.0f) << t;
    for (float from : {182.0f, 197.0f}) {
        const float sign = from == 182.0f ? -1.0f : 1.0f;
        float previous = shift(from);
        for (float d = 0.25f; d <= 3.0f; d += 0.25f) {
            const float x = shift(from + d);
            EXPECT_GT(sign * (x - previous), 0.0f) << from + d;
            previous = x;
        }
        // Slow start, abrupt stop: the first half second moves less than a
        // tenth of the last half second.
        const float start = std::fabs(shift(from + 0.5f) - shift(from));
        const float stop = std::fabs(shift(from + 3.0f) - shift(from + 2.5f));
        EXPECT_LT(start, stop / 10.0f) << from;
    }
}

TEST_F(Credits, PillarMoveIsContinuous) {
    for (float t : {182.0f, 185.0f, 197.0f, 200.0f}) {
        Frame(t);
        const float x = Device().CallsOf(CallKind::SetTransform)[0]->matrix.m[3][0];
        EXPECT_EQ(x, (t == 182.0f || t == 200.0f) ? 100.0f : -100.0f) << t;
        for (float beside : {std::nextafter(t, 0.0f), std::nextafter(t, 1000.0f)}) {
            Frame(beside);
            EXPECT_NEAR(Device().CallsOf(CallKind::SetTransform)[0]->matrix.m[3][0], x, 0.01f)
                << beside;
        }
    }
}

TEST_F(Credits, PillarCameraAndTwoStageStates) {
    const auto draws = Frame(190.0f);
    const auto rings = Of(draws, kFvfPosTex2);
    const auto transforms = Device().CallsOf(CallKind::SetTransform);
    ASSERT_EQ(transforms.size(), 3u);
    const Matrix view{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 500, 1}}};
    const Matrix projection{{{2.4142926f, 0, 0, 0},
                             {0, 4.2920756f, 0, 0},
                             {0, 0, 1.001001f, 1},
                             {0, 0, -1.001001f, 0}}};
    EXPECT_EQ(transforms[1]->args[0], kTsView);
    EXPECT_EQ(transforms[2]->args[0], kTsProjection);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(transforms[1]->matrix.m[r][c], view.m[r][c]);
            EXPECT_EQ(transforms[2]->matrix.m[r][c], projection.m[r][c]);
        }
    }
    const DeviceState& s = rings[0]->state;
    EXPECT_EQ(s.Stage(1, kTssTexCoordIndex), 1u);
    EXPECT_EQ(s.Stage(1, kTssMagFilter), kTexfLinear);
    EXPECT_EQ(s.Stage(1, kTssColorOp), kTopModulate4x);
    EXPECT_EQ(s.Render(kRsZEnable), 1u);
    EXPECT_EQ(s.Render(kRsZWriteEnable), 1u);
    EXPECT_EQ(s.Render(kRsZFunc), kCmpLessEqual);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
    EXPECT_EQ(s.Render(kRsCullMode), kCullCCW);
    EXPECT_EQ(s.Render(kRsLighting), 0u);
    // After the pillar stage 1 is off again, for the label and every later scene.
    const auto label = Of(draws, kFvfScreen);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0]->state.textures[1], nullptr);
    EXPECT_EQ(label[0]->state.Stage(1, kTssColorOp), kTopDisable);
    EXPECT_EQ(Device().State().Stage(1, kTssColorOp), kTopDisable);
}

TEST_F(Credits, OneLabelAtATimeFadedInHeldAndOut) {
    struct Case {
        float t;
        int label;
        uint32_t alpha;
    };
    const Case cases[] = {
        {170.5f, 0, 0},   {172.0f, 0, 0},    {172.5f, 0, 128}, {173.0f, 0, 255},
        {174.0f, 0, 255}, {174.25f, 0, 191}, {175.0f, 0, 0},   {177.0f, 0, 0},
        {177.5f, 1, 128}, {179.5f, 1, 128},  {188.0f, 2, 255}, {193.9f, 3, 255},
        {194.99f, 3, 3},  {202.2f, 4, 51},   {209.0f, 5, 255}, {211.0f, 0, 0},
    };
    struct Rect {
        float x0, x1, y0, y1, c0, c1, r0, r1;
    };
    const Rect rects[6] = {
        {40, 226, 205, 275, 0, 186, 0, 70},
        {40, 276, 203, 277, 200, 436, 144, 218},
        {432, 600, 201.5f, 278.5f, 200, 368, 66, 143},
        {408, 600, 205.5f, 274.5f, 0, 192, 70, 139},
        {40, 247, 207.5f, 272.5f, 200, 407, 0, 65},
        {40, 225, 204.5f, 275.5f, 0, 185, 140, 211},
    };
    for (const Case& c : cases) {
        const auto label = Of(Frame(c.t), kFvfScreen);
        ASSERT_EQ(label.size(), 1u) << c.t;
        const RecordedCall& d = *label[0];
        const Rect& r = rects[c.label];
        const float u0 = 500.0f * (r.c0 / 512.0f) / 512.0f, u1 = 500.0f * (r.c1 / 512.0f) / 512.0f;
        const float v0 = 250.0f * (r.r0 / 256.0f) / 256.0f, v1 = 250.0f * (r.r1 / 256.0f) / 256.0f;
        const float xs[4] = {r.x0, r.x1, r.x0, r.x1}, ys[4] = {r.y0, r.y0, r.y1, r.y1};
        const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
        for (uint32_t n = 0; n < 4; ++n) {
            const Fields f = ScreenFields(d, n);
            EXPECT_EQ(f.x, xs[n]) << c.t;
            EXPECT_EQ(f.y, ys[n]) << c.t;
            EXPECT_EQ(f.u, us[n]) << c.t;
            EXPECT_EQ(f.v, vs[n]) << c.t;
            EXPECT_EQ(f.colour, c.alpha << 24 | 0xFFFFFFu) << c.t;
        }
        EXPECT_EQ(d.state.textures[0], labels_);
        const DeviceState& s = d.state;
        EXPECT_EQ(s.Stage(0, kTssAlphaOp), kTopModulate);
        EXPECT_EQ(s.Render(kRsZEnable), 0u);
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
        EXPECT_EQ(s.Render(kRsSrcBlend), kBlendSrcAlpha);
        EXPECT_EQ(s.Render(kRsDestBlend), kBlendInvSrcAlpha);
        EXPECT_EQ(Device().State().Stage(0, kTssAlphaOp), kTopSelectArg1);
    }
}

TEST_F(Credits, FadesFromBlackAndToBlack) {
    struct Case {
        float t;
        int alpha;  // -1: no fade quad
    };
    const Case cases[] = {{170.0f, 255}, {171.0f, 128}, {171.9f, 13},  {172.0f, -1},
                          {190.0f, -1},  {212.0f, -1},  {213.5f, 128}, {214.99f, 254}};
    for (const Case& c : cases) {
        const auto fade = Of(Frame(c.t), kFvfScreenColour);
        if (c.alpha < 0) {
            EXPECT_TRUE(fade.empty()) << c.t;
            continue;
        }
        ASSERT_EQ(fade.size(), 1u) << c.t;
        ASSERT_EQ(fade[0], Device().Draws().back());
        EXPECT_EQ(fade[0]->state.textures[0], nullptr);
        for (uint32_t n = 0; n < 4; ++n)
            EXPECT_EQ(VertexColour(*fade[0], n, 16), static_cast<uint32_t>(c.alpha) << 24) << c.t;
        const DeviceState& s = fade[0]->state;
        EXPECT_EQ(s.Render(kRsSrcBlend), kBlendSrcAlpha);
        EXPECT_EQ(s.Render(kRsDestBlend), kBlendInvSrcAlpha);
    }
}

class CreditsFrame : public SceneFrameTest {};

TEST_F(CreditsFrame, BackgroundPillarAndLabel) {
    SolidSlot(kSlotCreditsBackground, 256, 256, 256, 256, 0xFF2850A0u);  // (40, 80, 160)
    SolidSlot(kSlotWall, 64, 64, 64, 64, 0xFF643214u);                   // (100, 50, 20)
    SolidSlot(kSlotSmoke, 64, 64, 64, 64, 0xFF808080u);                  // half grey
    SolidSlot(kSlotCreditsLabels, 512, 256, 512, 256, 0xFF00C800u);      // (0, 200, 0), opaque
    kCredits.init();
    auto frameAt = [&](float t) {
        return LetterboxFrame([&] { kCredits.draw(SceneAt(kCredits, t, 0.0f)); });
    };
    using gl_fixture::Pixel;
    using gl_fixture::Rgb;
    // 178.5 s: the pillar on the right around x 474, label 1 held on the left.
    const auto frame = frameAt(178.5f);
    EXPECT_EQ(Pixel(frame, 20, 100), (Rgb{40, 80, 160}));
    EXPECT_EQ(Pixel(frame, 630, 410), (Rgb{40, 80, 160}));
    // Wall times smoke times four: 100 * 128 / 255 * 4 / 255 of white.
    EXPECT_TRUE(gl_fixture::Near(Pixel(frame, 474, 240), Rgb{201, 100, 40}, 3))
        << ::testing::PrintToString(Pixel(frame, 474, 240));
    EXPECT_TRUE(gl_fixture::Near(Pixel(frame, 474, 70), Rgb{201, 100, 40}, 3));
    EXPECT_EQ(Pixel(frame, 150, 240), (Rgb{0, 200, 0}));
    EXPECT_EQ(Pixel(frame, 30, 240), (Rgb{40, 80, 160}));
    EXPECT_EQ(Pixel(frame, 320, 59), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(frame, 320, 420), (Rgb{0, 0, 0}));

    // 190 s: the pillar stands on the left around x 166; no label pixels
    // at the old place.
    const auto left = frameAt(190.0f);
    EXPECT_TRUE(gl_fixture::Near(Pixel(left, 166, 240), Rgb{201, 100, 40}, 3));
    EXPECT_EQ(Pixel(left, 474, 120), (Rgb{40, 80, 160}));

    // 170 s: the opening fade is fully black.
    const auto black = frameAt(170.0f);
    for (uint32_t y = 60; y < 420; y += 9)
        for (uint32_t x = 0; x < 640; x += 9) ASSERT_EQ(Pixel(black, x, y), (Rgb{0, 0, 0}));

    kCredits.cleanup();
}

TEST_F(Credits, UnpreparedLabelSheetGivesFiniteCoordinates) {
    // A sheet that was never prepared has no sizes: the labels keep
    // texture coordinates 0 instead of dividing by zero.
    kCredits.cleanup();
    gTextures[26].width = gTextures[26].height = 0;
    gTextures[26].p2Width = gTextures[26].p2Height = 0;
    kCredits.init();
    const auto label = Of(Frame(178.5f), kFvfScreen);
    ASSERT_EQ(label.size(), 1u);
    for (uint32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(ScreenFields(*label[0], n).u, 0.0f);
        EXPECT_EQ(ScreenFields(*label[0], n).v, 0.0f);
    }
    EXPECT_EQ(ScreenFields(*label[0], 3).x, 276.0f);
}

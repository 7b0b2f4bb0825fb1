// Tunnel and drifting stars: the fixed grid and strip buffers, the 2400
// random draws, the wall hit of each grid ray (u, v, brightness), the seam
// patches and where they fall, the strips drawn as soon as both rows are
// written, the star sprites from their random records (turning, drifting,
// restarting at the right edge), the closing fade; and real frames through
// OpenGL: a bright wall at the edges, black far away, the seam patched, a
// star at its place, the fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gl_fixture.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

using namespace scene_testing;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A star record as the scene makes it from eight numbers of the generator.
struct StarModel {
    float travel, y, size, angle, spin, progress, rate;
};

std::vector<StarModel> ModelStars() {
    kRandomRecord.reset();
    std::vector<StarModel> stars(300);
    for (StarModel& s : stars) {
        int r[8];
        for (int& x : r) x = RandomNext();
        s.size = static_cast<float>(r[0]) / 32767.0f * 24.0f + 12.0f;
        s.y = static_cast<float>(r[1]) / 32767.0f * 360.0f + 60.0f;
        s.angle = static_cast<float>(r[2]) / 32767.0f * 2047.0f;
        s.spin = (static_cast<float>(r[3]) / 32767.0f + 0.5f) * 325.9494f;
        if (r[4] % 2 == 1) s.spin = -s.spin;
        s.progress = static_cast<float>(r[5]) / 32767.0f;
        s.rate = (static_cast<float>(r[6]) / 32767.0f + 0.25f) * 0.1f;
        s.travel = (static_cast<float>(r[7]) * 0.5f / 32767.0f + 0.5f) * 1024.0f;
    }
    return stars;
}

// Corner k of a star, from the record before this frame's update.
void StarCorner(const StarModel& s, int k, float* x, float* y) {
    const long step = std::lrint(s.angle) & 2047;
    const double turn = 6.283184f / 2048.0;
    const float cx = 640.0f + s.size - s.travel * s.progress;
    *x = cx + s.size * static_cast<float>(std::cos((step + 512.0 * k) * turn));
    *y = s.y + s.size * static_cast<float>(std::cos((step + 512.0 * (k + 1)) * turn));
}

void Advance(StarModel* s, float ft) {
    s->angle += ft * s->spin;
    s->progress += ft * s->rate;
    if (s->progress > 1.0f) s->progress = 0.0f;
}

// The wall hit of grid vertex (g, d) with the camera at height cy and the
// rotation clock at s, worked out in double precision.
struct WallHit {
    double x, z, u, v, light;
};

WallHit ModelHit(int g, int d, double cy, double s) {
    const double b = 2.7 * s, c = 3.3 * s;
    const double r0[3] = {std::cos(c) * std::cos(b), std::sin(c) * std::cos(b), -std::sin(b)};
    const double r1[3] = {-std::sin(c), std::cos(c), 0.0};
    const double r2[3] = {std::cos(c) * std::sin(b), std::sin(c) * std::sin(b), std::cos(b)};
    const double fx = d / 33.0 - 0.5, fy = g / 25.0 - 0.5;
    double dir[3];
    for (int i = 0; i < 3; ++i) dir[i] = r1[i] + fx * r0[i] + fy * r2[i];
    const double h = 0.5 / std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
    WallHit w{};
    w.x = h * dir[0];
    w.z = h * dir[2];
    w.u = std::atan2(w.z, w.x) / 3.141592;
    w.v = cy + h * dir[1];
    const double dy = h * dir[1];
    w.light = 1024.0 / (std::pow(w.x, 4) + std::pow(dy, 4) + std::pow(w.z, 4));
    return w;
}

class TunnelStars : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        wall_ = Slot(22, 256, 256, 256, 256);
        star_ = Slot(23, 64, 64, 64, 64);
        kTunnelStars.init();
        for (const RecordedCall* c : Device().CallsOf(CallKind::CreateVertexBuffer))
            vb_ = static_cast<const RecordedVertexBuffer*>(c->object);
        for (const RecordedCall* c : Device().CallsOf(CallKind::CreateIndexBuffer))
            ib_ = static_cast<const RecordedIndexBuffer*>(c->object);
    }
    void TearDown() override {
        kTunnelStars.cleanup();
        SceneTest::TearDown();
    }
    void Frame(float t, float ft) {
        Device().ClearLog();
        kTunnelStars.draw(SceneAt(kTunnelStars, t, ft));
    }
    std::vector<const RecordedCall*> Strips() {
        return Device().CallsOf(CallKind::DrawIndexedPrimitive);
    }
    std::vector<const RecordedCall*> Patches() { return Device().CallsOf(CallKind::DrawPrimitive); }
    std::vector<const RecordedCall*> StarDraws() {
        std::vector<const RecordedCall*> out;
        for (const RecordedCall* c : Device().CallsOf(CallKind::DrawPrimitiveUP))
            if (c->args[0] == kPtTriangleFan) out.push_back(c);
        return out;
    }
    // Grid vertex (g, d) as strip g - 1 (or strip 0 for row 0) drew it.
    Fields GridVertex(int g, int d) {
        const auto strips = Strips();
        if (g == 0) return ScreenFields(*strips[0], static_cast<uint32_t>(2 * d));
        return ScreenFields(*strips[g - 1], static_cast<uint32_t>(2 * d + 1));
    }

    Texture* wall_ = nullptr;
    Texture* star_ = nullptr;
    const RecordedVertexBuffer* vb_ = nullptr;
    const RecordedIndexBuffer* ib_ = nullptr;
};

}  // namespace

TEST_F(TunnelStars, InitialiserPlacesTheGridAndTakes2400RandomNumbers) {
    ASSERT_NE(vb_, nullptr);
    ASSERT_NE(ib_, nullptr);
    // 24 strips: the pairs (33g + d, 33(g + 1) + d).
    ASSERT_EQ(ib_->data.size(), 3168u);
    const auto* idx = reinterpret_cast<const uint16_t*>(ib_->data.data());
    for (int g = 0; g < 24; ++g)
        for (int c = 0; c < 33; ++c) {
            ASSERT_EQ(idx[66 * g + 2 * c], 33 * g + c) << g << "," << c;
            ASSERT_EQ(idx[66 * g + 2 * c + 1], 33 * (g + 1) + c) << g << "," << c;
        }
    // 49 rows of 33 at 20-pixel columns and 15-pixel rows from y = 60, all
    // with z = rhw = 1 (rows past the grid lend z and rhw to the seam quads).
    ASSERT_EQ(vb_->data.size(), 46200u);
    for (int g = 0; g < 49; ++g)
        for (int c = 0; c < 33; ++c) {
            ScreenVertex v;
            std::memcpy(&v, vb_->data.data() + 28 * (33 * g + c), 28);
            ASSERT_EQ(v.x, 20.0f * c);
            ASSERT_EQ(v.y, 15.0f * g + 60.0f);
            ASSERT_EQ(v.z, 1.0f);
            ASSERT_EQ(v.rhw, 1.0f);
        }

    // Exactly 2400 numbers were drawn.
    const int next = RandomNext();
    kRandomRecord.reset();
    for (int i = 0; i < 2400; ++i) RandomNext();
    EXPECT_EQ(RandomNext(), next);
}

TEST_F(TunnelStars, GridRaysMeetTheWallAndStripsFollowEachRow) {
    Frame(139.0f + kFrame, kFrame);
    const RecordingDevice& d = Device();
    const auto strips = Strips();
    ASSERT_EQ(strips.size(), 24u);
    for (uint32_t g = 0; g < 24; ++g) {
        EXPECT_EQ(strips[g]->args[0], static_cast<uint32_t>(kPtTriangleStrip));
        EXPECT_EQ(strips[g]->args[1], 33 * g);
        EXPECT_EQ(strips[g]->args[2], 66u);
        EXPECT_EQ(strips[g]->args[3], 66 * g);
        EXPECT_EQ(strips[g]->args[4], 64u);
        EXPECT_FALSE(strips[g]->outOfRange);
        EXPECT_EQ(strips[g]->state.textures[0], wall_);
        EXPECT_EQ(strips[g]->state.fvf, 324u);
        const DeviceState& s = strips[g]->state;
        EXPECT_EQ(s.Render(kRsZEnable), 0u);
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
        EXPECT_EQ(s.Render(kRsCullMode), static_cast<uint32_t>(kCullNone));
    }
    // Each row is written under its own no-overwrite lock, and strip g - 1
    // is drawn between the unlock of row g and the lock of row g + 1.
    std::vector<const RecordedCall*> rowLocks;
    for (const RecordedCall* c : d.CallsOf(CallKind::LockVertexBuffer))
        if (c->args[1] == 924u) rowLocks.push_back(c);
    ASSERT_EQ(rowLocks.size(), 25u);
    for (uint32_t g = 0; g < 25; ++g) {
        EXPECT_EQ(rowLocks[g]->args[0], 924 * g);
        EXPECT_EQ(rowLocks[g]->args[2], static_cast<uint32_t>(kLockNoOverwrite));
        if (g >= 1) {
            EXPECT_LT(rowLocks[g], strips[g - 1]);
        }
        if (g >= 1 && g + 1 < 25) {
            EXPECT_LT(strips[g - 1], rowLocks[g + 1]);
        }
    }

    // First frame: cy = 0.5 ft, s = 0.1 ft; the camera looks almost exactly
    // along +y. Corners of the view meet the near wall (white); the middle
    // of the view looks far down the tunnel (black); in between, grey.
    const double cy = 0.5f * kFrame, s = 0.1f * kFrame;
    const int probes[][2] = {{0, 0},  {0, 32},  {24, 0},  {24, 32}, {6, 8},
                             {9, 12}, {18, 25}, {12, 16}, {20, 3}};
    for (const auto& p : probes) {
        const WallHit w = ModelHit(p[0], p[1], cy, s);
        const Fields f = GridVertex(p[0], p[1]);
        EXPECT_EQ(f.x, 20.0f * p[1]);
        EXPECT_EQ(f.y, 15.0f * p[0] + 60.0f);
        EXPECT_NEAR(f.u, w.u, 1e-4) << p[0] << "," << p[1];
        EXPECT_NEAR(f.v, w.v, 1e-4 * std::fabs(w.v) + 1e-5) << p[0] << "," << p[1];
        if (w.light > 256.0) {
            EXPECT_EQ(f.colour, 0x00FFFFFFu) << p[0] << "," << p[1];
        } else {
            const long grey = std::lrint(w.light);
            EXPECT_EQ(f.colour & 0xFF000000u, 0u);
            EXPECT_EQ(f.colour & 0xFFu, (f.colour >> 8) & 0xFFu);
            EXPECT_EQ(f.colour & 0xFFu, (f.colour >> 16) & 0xFFu);
            EXPECT_NEAR(static_cast<double>(f.colour & 0xFFu), static_cast<double>(grey), 1.0)
                << p[0] << "," << p[1];
        }
    }
    EXPECT_EQ(GridVertex(0, 0).colour, 0x00FFFFFFu);
    EXPECT_EQ(GridVertex(12, 16).colour, 0u);
    EXPECT_GT(GridVertex(9, 12).colour & 0xFF, 10u);
    EXPECT_LT(GridVertex(9, 12).colour & 0xFF, 40u);
}

TEST_F(TunnelStars, SeamCellsArePatchedWithTheirUCarriedPastTheJump) {
    // Looking along +y with the view barely turned, the wall's seam (the
    // negative x axis) runs between rows 12 and 13 of the grid, on the left
    // half where the rays point towards -x: cells (13, 1) to (13, 16).
    Frame(139.0f + kFrame, kFrame);
    const auto patches = Patches();
    ASSERT_EQ(patches.size(), 16u);
    for (uint32_t n = 0; n < 16; ++n) {
        const RecordedCall& p = *patches[n];
        EXPECT_EQ(p.args[0], static_cast<uint32_t>(kPtTriangleStrip));
        EXPECT_EQ(p.args[1], 825 + 4 * n);
        EXPECT_EQ(p.args[2], 2u);
        EXPECT_EQ(p.state.textures[0], wall_);
        const int d = static_cast<int>(n) + 1;
        const int corner[4][2] = {{12, d - 1}, {12, d}, {13, d - 1}, {13, d}};
        for (uint32_t k = 0; k < 4; ++k) {
            const Fields f = ScreenFields(p, k);
            const Fields grid = GridVertex(corner[k][0], corner[k][1]);
            EXPECT_EQ(f.x, grid.x);
            EXPECT_EQ(f.y, grid.y);
            EXPECT_EQ(f.z, 1.0f);
            EXPECT_EQ(f.rhw, 1.0f);
            EXPECT_EQ(f.colour, grid.colour);
            EXPECT_EQ(f.v, grid.v);
            // Above the seam u is near -1 and moves on by 2; below it u is near +1.
            EXPECT_EQ(f.u, grid.u < 0.0f ? grid.u + 2.0f : grid.u)
                << "patch " << n << " corner " << k;
            EXPECT_GT(f.u, 0.5f);
            EXPECT_LT(f.u, 1.5f);
        }
    }
    // Each frame starts its patches again at vertex 825.
    Frame(139.0f + 2 * kFrame, kFrame);
    ASSERT_FALSE(Patches().empty());
    EXPECT_EQ(Patches()[0]->args[1], 825u);
}

TEST_F(TunnelStars, SeamNeverNeedsMorePatchesThanTheBufferHolds) {
    // The whole window at 60 frames a second: the seam crosses the grid
    // along a line, so at most 55 of the cells are patched in any frame.
    size_t most = 0;
    int framesWithPatches = 0;
    for (int n = 1; 139.0f + n * kFrame < 156.0f; ++n) {
        Frame(139.0f + n * kFrame, kFrame);
        const auto patches = Patches();
        most = std::max(most, patches.size());
        if (!patches.empty()) ++framesWithPatches;
        for (size_t i = 0; i < patches.size(); ++i) ASSERT_EQ(patches[i]->args[1], 825 + 4 * i);
    }
    EXPECT_LE(most, 55u);
    EXPECT_GE(most, 16u);
    EXPECT_GT(framesWithPatches, 0);
}

TEST_F(TunnelStars, StarsDrawFromTheirRecordsThenTurnDriftAndRestart) {
    std::vector<StarModel> model = ModelStars();
    // Frame 1 with a 60th of a second, frame 2 a 40-second frame that ends
    // every life (a life lasts at most 40 s), frame 3 shows them all back
    // at the right edge at full brightness, turned by 40 s of spin (negative
    // angles included).
    const float steps[3] = {kFrame, 40.0f, kFrame};
    for (int f = 0; f < 3; ++f) {
        Frame(140.0f, steps[f]);
        const RecordingDevice& d = Device();
        const auto stars = StarDraws();
        ASSERT_EQ(stars.size(), 300u);
        for (size_t n = 0; n < 300; ++n) {
            const RecordedCall& draw = *stars[n];
            const StarModel& s = model[n];
            ASSERT_EQ(draw.args[1], 2u);
            ASSERT_EQ(draw.stride, 28u);
            ASSERT_EQ(draw.state.textures[0], star_);
            const uint32_t colour =
                (255u - static_cast<uint32_t>(std::lrint(s.progress * 255.0f))) * 0x01010101u;
            const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
            for (uint32_t k = 0; k < 4; ++k) {
                float x, y;
                StarCorner(s, static_cast<int>(k), &x, &y);
                const Fields v = ScreenFields(draw, k);
                ASSERT_NEAR(v.x, x, 1e-3) << "frame " << f << " star " << n << " corner " << k;
                ASSERT_NEAR(v.y, y, 1e-3) << "frame " << f << " star " << n << " corner " << k;
                ASSERT_EQ(v.z, 0.0f);
                ASSERT_EQ(v.rhw, 1.0f);
                ASSERT_EQ(v.u, us[k]);
                ASSERT_EQ(v.v, vs[k]);
                ASSERT_EQ(v.colour, colour) << "frame " << f << " star " << n;
            }
            if (f == 2) {
                EXPECT_EQ(s.progress, 0.0f);
                EXPECT_EQ(colour, 0xFFFFFFFFu);
            }
        }
        // Added on, clamped; wrapping addressing back for the next frame.
        const DeviceState& st = stars[0]->state;
        EXPECT_EQ(st.Stage(0, kTssAddressU), static_cast<uint32_t>(kTaddressClamp));
        EXPECT_EQ(st.Stage(0, kTssAddressV), static_cast<uint32_t>(kTaddressClamp));
        EXPECT_EQ(st.Render(kRsAlphaBlendEnable), 1u);
        EXPECT_EQ(st.Render(kRsSrcBlend), static_cast<uint32_t>(kBlendOne));
        EXPECT_EQ(st.Render(kRsDestBlend), static_cast<uint32_t>(kBlendOne));
        EXPECT_EQ(d.State().Stage(0, kTssAddressU), static_cast<uint32_t>(kTaddressWrap));
        EXPECT_EQ(d.State().Stage(0, kTssAddressV), static_cast<uint32_t>(kTaddressWrap));
        for (StarModel& s : model) Advance(&s, steps[f]);
    }
    int negative = 0;
    for (const StarModel& s : model) negative += s.angle < 0.0f;
    EXPECT_GT(negative, 0) << "some stars turn the other way";
}

TEST_F(TunnelStars, LastTwoSecondsFadeToBlack) {
    struct Case {
        float t;
        int alpha;  // -1: no fade quad
    };
    const Case cases[] = {
        {150.0f, -1}, {154.0f, -1}, {155.0f, 128}, {155.5f, 191}, {155.999f, 255}};
    for (const Case& c : cases) {
        Frame(c.t, kFrame);
        const auto ups = Device().CallsOf(CallKind::DrawPrimitiveUP);
        const RecordedCall& last = *ups.back();
        if (c.alpha < 0) {
            EXPECT_EQ(last.args[0], static_cast<uint32_t>(kPtTriangleFan)) << c.t;
            EXPECT_EQ(ups.size(), 300u) << c.t;
            continue;
        }
        ASSERT_EQ(ups.size(), 301u) << c.t;
        EXPECT_EQ(last.args[0], static_cast<uint32_t>(kPtTriangleStrip));
        EXPECT_EQ(last.state.fvf, 68u);
        EXPECT_EQ(last.state.textures[0], nullptr);
        const DeviceState& s = last.state;
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
        EXPECT_EQ(s.Render(kRsSrcBlend), static_cast<uint32_t>(kBlendSrcAlpha));
        EXPECT_EQ(s.Render(kRsDestBlend), static_cast<uint32_t>(kBlendInvSrcAlpha));
        const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(VertexFloat(last, k, 0), xs[k]);
            EXPECT_EQ(VertexFloat(last, k, 4), ys[k]);
            EXPECT_EQ(VertexColour(last, k, 16), static_cast<uint32_t>(c.alpha) << 24) << c.t;
        }
    }
}

TEST_F(TunnelStars, CleanupReleasesVertexThenIndexBuffer) {
    Device().ClearLog();
    kTunnelStars.cleanup();
    const auto& calls = Device().calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, CallKind::ReleaseVertexBuffer);
    EXPECT_EQ(calls[1].kind, CallKind::ReleaseIndexBuffer);
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    EXPECT_EQ(Device().liveIndexBuffers, 0);
    kTunnelStars.cleanup();  // again (and in TearDown): nothing left to release
    EXPECT_EQ(calls.size(), 2u);
}

TEST(TunnelStarsLifecycle, CleanupBeforeTheInitialiserDoesNothing) {
    testing_support::InstallTestPlatform();
    RecordingDevice* d = testing_support::InstallRecorder();
    kTunnelStars.cleanup();
    EXPECT_TRUE(d->calls.empty());
    delete d;
    gDevice = nullptr;
}

// ---------------------------------------------------------------- real frames

namespace {

// Slot `slot` as a 64 x 64 texture whose column x has colour `column(x)`.
void ColumnSlot(int slot, uint32_t (*column)(uint32_t)) {
    MakeSlot(slot, 64, 64, 64, 64, [column](uint32_t x, uint32_t) { return column(x); });
}

// Green within an eighth of the texture's left and right edges (u near a
// whole number, where the seam lies), red elsewhere.
uint32_t EdgeGreen(uint32_t x) { return x < 8 || x >= 56 ? 0xFF00C800u : 0xFFC80000u; }
uint32_t Transparent(uint32_t) { return 0x00000000u; }
uint32_t White(uint32_t) { return 0xFFFFFFFFu; }

class TunnelFrames : public SceneFrameTest {
protected:
    void TearDown() override {
        kTunnelStars.cleanup();
        SceneFrameTest::TearDown();
    }
    std::vector<uint8_t> Frame(float t, float ft) {
        return LetterboxFrame([&] { kTunnelStars.draw(SceneAt(kTunnelStars, t, ft)); });
    }
};

using gl_fixture::Pixel;
using gl_fixture::Rgb;

}  // namespace

TEST_F(TunnelFrames, BrightWallAtTheEdgesDarkFarAwaySeamPatchedThenFaded) {
    ColumnSlot(22, EdgeGreen);
    ColumnSlot(23, Transparent);  // stars add nothing here
    kTunnelStars.init();

    const auto first = Frame(139.0f + kFrame, kFrame);
    // Near the corners the rays meet the wall close by: full brightness,
    // u near +-0.75 (red).
    for (const auto& p :
         {std::pair{2u, 62u}, std::pair{637u, 62u}, std::pair{2u, 417u}, std::pair{637u, 417u}})
        EXPECT_TRUE(gl_fixture::Near(Pixel(first, p.first, p.second), Rgb{200, 0, 0}, 2))
            << p.first << "," << p.second << ": "
            << ::testing::PrintToString(Pixel(first, p.first, p.second));
    // Straight ahead the wall is far: black.
    EXPECT_TRUE(gl_fixture::Near(Pixel(first, 320, 240), Rgb{0, 0, 0}, 1));
    // Seam cells on row 13 (y 240..255) left of the middle: patched, their u
    // stays near 1 (green) instead of sweeping back through the red.
    for (uint32_t x : {50u, 70u, 90u, 110u})
        for (uint32_t y : {242u, 247u, 253u}) {
            const Rgb c = Pixel(first, x, y);
            EXPECT_LE(c.r, 3) << x << "," << y << ": " << ::testing::PrintToString(c);
            EXPECT_GE(c.g, 150) << x << "," << y << ": " << ::testing::PrintToString(c);
        }
    // The bars stay black.
    EXPECT_EQ(Pixel(first, 10, 59), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(first, 10, 420), (Rgb{0, 0, 0}));

    // At 155 s the fade's alpha is 128: 127/255 of the picture is left.
    const auto faded = Frame(155.0f, kFrame);
    EXPECT_TRUE(gl_fixture::Near(Pixel(faded, 2, 62), Rgb{100, 0, 0}, 2))
        << ::testing::PrintToString(Pixel(faded, 2, 62));
}

TEST_F(TunnelFrames, StarsAppearAtTheirPlacesAddedOnTheWall) {
    ColumnSlot(22, Transparent);  // a black wall
    ColumnSlot(23, White);
    kTunnelStars.init();
    const std::vector<StarModel> model = ModelStars();
    const auto frame = Frame(139.0f + kFrame, kFrame);

    // Stars whose centre no other star reaches show their own fade grey there.
    int checked = 0;
    for (size_t n = 0; n < model.size(); ++n) {
        const StarModel& s = model[n];
        const float cx = 640.0f + s.size - s.travel * s.progress;
        if (cx < 4.0f || cx > 636.0f || s.y < 64.0f || s.y > 416.0f) continue;
        bool alone = true;
        for (size_t m = 0; m < model.size() && alone; ++m) {
            if (m == n) continue;
            const float ox = 640.0f + model[m].size - model[m].travel * model[m].progress;
            alone = std::hypot(ox - cx, model[m].y - s.y) > model[m].size + 3.0f;
        }
        if (!alone) continue;
        const int grey = 255 - static_cast<int>(std::lrint(s.progress * 255.0f));
        const Rgb c = Pixel(frame, static_cast<uint32_t>(std::lrint(cx)),
                            static_cast<uint32_t>(std::lrint(s.y)));
        EXPECT_TRUE(gl_fixture::Near(c, Rgb{grey, grey, grey}, 2))
            << "star " << n << " at " << cx << "," << s.y << ": " << ::testing::PrintToString(c);
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

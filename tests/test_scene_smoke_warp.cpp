#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/lifecycle.h"
#include "render/screen_quad.h"
#include "scene_recording.h"
#include "scenes/scenes.h"

using namespace scene_testing;

namespace {

constexpr int kColumns = 65;
constexpr int kRows = 37;

struct GridExpectation {
    uint32_t colour;
    float u, v;
};

// The grid point (i, j) at time t, evaluated from the warp's definition:
// polar position in a [-20, 20] square, grey level rising with the distance
// from the centre, texture coordinates swirled by angle and distance.
GridExpectation Expected(int i, int j, float t) {
    const float px = static_cast<float>(j) * 40.0f / 64.0f - 20.0f;
    const float py = static_cast<float>(i) * 40.0f / 36.0f - 20.0f;
    const float rho = static_cast<float>(std::sqrt(static_cast<double>(px * px + py * py)));
    const float theta = static_cast<float>(std::atan2(static_cast<double>(py), static_cast<double>(px)));
    const float cx = rho > 0.0f ? px / rho : 0.0f;
    const float cy = rho > 0.0f ? py / rho : 0.0f;
    const float fade = t >= 15.0f ? 255.0f : (t - 14.0f) * 255.0f;
    const float span = static_cast<float>(std::sqrt(800.0));
    const float grey = rho * (1.0f / span) * fade;
    const uint32_t b = static_cast<uint32_t>(std::llrint(grey)) & 0xFFu;
    const float a = 0.47f * t, bb = 0.51f * t;
    auto cosf_ = [](float x) { return static_cast<float>(std::cos(static_cast<double>(x))); };
    auto sinf_ = [](float x) { return static_cast<float>(std::sin(static_cast<double>(x))); };
    const float u = static_cast<float>(j) / 64.0f +
                    (cosf_(a + theta) + 0.25f * cosf_(0.5f * rho + bb) + cx);
    const float v = static_cast<float>(i) / 36.0f +
                    (sinf_(a + theta) + 0.25f * sinf_(0.5f * rho + bb) + cy);
    return GridExpectation{b * 0x01010101u, u, v};
}

class SmokeWarp : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        logo_ = Slot(1, 415, 109, 512, 128);
        smoke_ = Slot(2, 256, 256, 256, 256);
        InitSmokeWarp();
    }
    void TearDown() override {
        CleanupSmokeWarp();
        SceneTest::TearDown();
    }
    // Every grid vertex drawn by the 36 strips, indexed [row][column]; each
    // row is seen by one or two strips and must be the same in both.
    void CheckGrid(float t) {
        const auto draws = Device().CallsOf(CallKind::DrawIndexedPrimitive);
        ASSERT_EQ(draws.size(), 36u);
        for (uint32_t s = 0; s < 36; ++s) {
            const RecordedCall& d = *draws[s];
            ASSERT_FALSE(d.outOfRange);
            ASSERT_EQ(d.indices.size(), 130u);
            for (uint32_t k = 0; k < 130; ++k) {
                const int i = static_cast<int>(s + k % 2), j = static_cast<int>(k / 2);
                ASSERT_EQ(d.indices[k], static_cast<uint32_t>(kColumns * i + j));
                const Fields f = ScreenFields(d, k);
                const GridExpectation e = Expected(i, j, t);
                ASSERT_EQ(f.x, 10.0f * j) << i << "," << j;
                ASSERT_EQ(f.y, 10.0f * i + 60.0f);
                ASSERT_EQ(f.z, 1.0f);
                ASSERT_EQ(f.rhw, 1.0f);
                ASSERT_EQ(f.colour, e.colour) << "t " << t << " point " << i << "," << j;
                ASSERT_EQ(f.u, e.u) << "t " << t << " point " << i << "," << j;
                ASSERT_EQ(f.v, e.v) << "t " << t << " point " << i << "," << j;
                ASSERT_TRUE(std::isfinite(f.u) && std::isfinite(f.v));
            }
        }
    }
    uint32_t ColourAt(int i, int j) {
        // Rows 0..35 are the upper rows of strips 0..35; row 36 the lower of strip 35.
        const auto draws = Device().CallsOf(CallKind::DrawIndexedPrimitive);
        const int strip = i < 36 ? i : 35;
        const uint32_t k = static_cast<uint32_t>(2 * j + (i < 36 ? 0 : 1));
        return ScreenFields(*draws[strip], k).colour;
    }
    const RecordedCall& LogoDraw() { return *Device().CallsOf(CallKind::DrawPrimitiveUP).at(0); }

    Texture* logo_ = nullptr;
    Texture* smoke_ = nullptr;
};

}  // namespace

TEST_F(SmokeWarp, InitBuildsBuffersAndStripIndices) {
    const auto vbs = Device().CallsOf(CallKind::CreateVertexBuffer);
    const auto ibs = Device().CallsOf(CallKind::CreateIndexBuffer);
    ASSERT_EQ(vbs.size(), 1u);
    ASSERT_EQ(ibs.size(), 1u);
    EXPECT_EQ(vbs[0]->args[0], 67340u);
    EXPECT_EQ(vbs[0]->args[1], kUsageDynamic);
    EXPECT_EQ(vbs[0]->args[2], kFvfScreen);
    EXPECT_EQ(vbs[0]->args[3], kPoolSystemMem);
    EXPECT_EQ(ibs[0]->args[0], 9360u);
    EXPECT_EQ(ibs[0]->args[1], kUsageWriteOnly);
    EXPECT_EQ(ibs[0]->args[2], kFmtIndex16);
    EXPECT_EQ(ibs[0]->args[3], kPoolManaged);
    const auto ibLocks = Device().CallsOf(CallKind::LockIndexBuffer);
    const auto vbLocks = Device().CallsOf(CallKind::LockVertexBuffer);
    ASSERT_EQ(ibLocks.size(), 1u);
    ASSERT_EQ(vbLocks.size(), 1u);
    EXPECT_EQ(ibLocks[0]->args[2], kLockNone);
    EXPECT_EQ(vbLocks[0]->args[2], kLockDiscard);
}

TEST_F(SmokeWarp, RowsAreRewrittenUnderNoOverwriteLocksAndDrawnStripByStrip) {
    Device().ClearLog();
    DrawSmokeWarp(20.0f);
    std::vector<std::vector<uint32_t>> seen;
    for (const RecordedCall& c : Device().calls) {
        if (c.kind == CallKind::LockVertexBuffer) seen.push_back({0, c.args[0], c.args[1], c.args[2]});
        if (c.kind == CallKind::UnlockVertexBuffer) seen.push_back({1});
        if (c.kind == CallKind::DrawIndexedPrimitive)
            seen.push_back({2, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]});
    }
    std::vector<std::vector<uint32_t>> expected;
    for (uint32_t r = 0; r < 37; ++r) {
        expected.push_back({0, r * 1820, 1820, kLockNoOverwrite});
        expected.push_back({1});
        if (r > 0) expected.push_back({2, kPtTriangleStrip, 65 * (r - 1), 130, 130 * (r - 1), 128});
    }
    EXPECT_EQ(seen, expected);

    const auto draws = Device().CallsOf(CallKind::DrawIndexedPrimitive);
    const RecordedState& s = draws[0]->state;
    EXPECT_EQ(draws[0]->state.fvf, kFvfScreen);
    EXPECT_EQ(draws[0]->stride, 28u);
    EXPECT_EQ(draws[0]->state.textures[0], smoke_);
    EXPECT_EQ(s.Render(kRsZEnable), 0u);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
    EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
    EXPECT_EQ(s.Render(kRsLighting), 0u);
    // The texture coordinates rely on wrapping, left at the device default.
    EXPECT_EQ(Device().StageStateValue(0, kTssAddressU), kTaddressWrap);
}

TEST_F(SmokeWarp, GridColoursAndCoordinatesFollowTheWarp) {
    for (float t : {14.0f, 14.5f, 15.0f, 21.3f, 28.4f}) {
        Device().ClearLog();
        DrawSmokeWarp(t);
        CheckGrid(t);
        if (HasFatalFailure()) return;
    }
}

TEST_F(SmokeWarp, BlackCentreFadeInAndWhiteCorners) {
    struct Case {
        float t;
        uint32_t corner;   // all four corners
        uint32_t axis;     // row 18, column 64: 20 units from the centre
    };
    // 20 / sqrt(800) of the fade: 180.3 at full, 90.2 at half.
    const Case cases[] = {
        {14.0f, 0u, 0u},
        {14.5f, 0x80808080u, 0x5A5A5A5Au},   // 127.5 rounds to 128
        {15.0f, 0xFFFFFFFFu, 0xB4B4B4B4u},
        {27.0f, 0xFFFFFFFFu, 0xB4B4B4B4u},
    };
    for (const Case& c : cases) {
        Device().ClearLog();
        DrawSmokeWarp(c.t);
        EXPECT_EQ(ColourAt(18, 32), 0u) << c.t;
        EXPECT_EQ(ColourAt(0, 0), c.corner) << c.t;
        EXPECT_EQ(ColourAt(0, 64), c.corner) << c.t;
        EXPECT_EQ(ColourAt(36, 0), c.corner) << c.t;
        EXPECT_EQ(ColourAt(36, 64), c.corner) << c.t;
        EXPECT_EQ(ColourAt(18, 64), c.axis) << c.t;
    }
}

TEST_F(SmokeWarp, LogoFadesInHoldsAndFadesOut) {
    const std::pair<float, uint32_t> cases[] = {
        {16.9f, 0u},           {17.0f, 0x00FFFFFFu}, {18.5f, 0x80FFFFFFu},
        {20.0f, 0xFFFFFFFFu},  {22.0f, 0xFFFFFFFFu}, {25.0f, 0xFFFFFFFFu},
        {26.0f, 0x80FFFFFFu},  {27.0f, 0u},          {28.4f, 0u},
    };
    for (auto [t, colour] : cases) {
        Device().ClearLog();
        DrawSmokeWarp(t);
        const RecordedCall& d = LogoDraw();
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ScreenFields(d, i).colour, colour) << t;
    }
}

TEST_F(SmokeWarp, LogoQuadStatesAndRestore) {
    Device().ClearLog();
    DrawSmokeWarp(22.0f);
    const RecordedCall& d = LogoDraw();
    ASSERT_EQ(&d, Device().Draws().back());
    EXPECT_EQ(d.state.textures[0], logo_);
    EXPECT_EQ(d.state.fvf, kFvfScreen);
    EXPECT_EQ(d.args[0], kPtTriangleStrip);
    EXPECT_EQ(d.args[1], 2u);
    const float xs[4] = {112, 527, 112, 527}, ys[4] = {186, 186, 295, 295};
    const float eu = 415.0f / 512.0f, ev = 109.0f / 128.0f;
    const float us[4] = {0, eu, 0, eu}, vs[4] = {0, 0, ev, ev};
    for (uint32_t i = 0; i < 4; ++i) {
        const Fields f = ScreenFields(d, i);
        EXPECT_EQ(f.x, xs[i]);
        EXPECT_EQ(f.y, ys[i]);
        EXPECT_EQ(f.u, us[i]);
        EXPECT_EQ(f.v, vs[i]);
        EXPECT_EQ(f.z, 1.0f);
        EXPECT_EQ(f.rhw, 1.0f);
    }
    const RecordedState& s = d.state;
    EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfPoint);
    EXPECT_EQ(s.Stage(0, kTssAlphaOp), kTopModulate);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(s.Render(kRsSrcBlend), kBlendSrcAlpha);
    EXPECT_EQ(s.Render(kRsDestBlend), kBlendInvSrcAlpha);
    EXPECT_EQ(s.Render(kRsZEnable), 0u);
    // Afterwards the defaults the other scenes expect.
    EXPECT_EQ(Device().StageStateValue(0, kTssAlphaOp), kTopSelectArg1);
    EXPECT_EQ(Device().StageStateValue(0, kTssMagFilter), kTexfLinear);
}

TEST_F(SmokeWarp, CleanupReleasesBothBuffersAndIsSafeTwice) {
    EXPECT_EQ(Device().liveVertexBuffers, 1);
    EXPECT_EQ(Device().liveIndexBuffers, 1);
    CleanupSmokeWarp();
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    EXPECT_EQ(Device().liveIndexBuffers, 0);
    CleanupSmokeWarp();   // the fixture's own cleanup runs once more
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    // Nothing left to draw with: the grid is skipped rather than locked.
    Device().ClearLog();
    DrawSmokeWarp(20.0f);
    EXPECT_TRUE(Device().CallsOf(CallKind::LockVertexBuffer).empty());
}

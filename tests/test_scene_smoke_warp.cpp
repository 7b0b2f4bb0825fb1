#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"

using namespace scene_testing;

namespace {

constexpr int kColumns = 65;
constexpr int kRows = 37;

// Where grid point (i, j) sits in the [-20, 20] square around the screen
// centre, as a unit direction from the centre (0, 0 at the centre itself).
struct Direction {
    double x, y;
};
Direction DirectionOf(int i, int j) {
    const double px = j * 40.0 / 64.0 - 20.0, py = i * 40.0 / 36.0 - 20.0;
    const double r = std::sqrt(px * px + py * py);
    return r > 0.0 ? Direction{px / r, py / r} : Direction{0.0, 0.0};
}

class SmokeWarp : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        logo_ = Slot(1, 415, 109, 512, 128);
        smoke_ = Slot(2, 256, 256, 256, 256);
        kSmokeWarp.init();
    }
    void TearDown() override {
        kSmokeWarp.cleanup();
        SceneTest::TearDown();
    }
    // Every grid vertex drawn by the 36 strips: on its grid point, with
    // texture coordinates that swirl. Beyond the picture's own mapping
    // (j / 64, i / 36) and the point's direction from the centre, each
    // vertex is pushed by a turning unit vector plus a quarter-length
    // ripple: between 0.75 and 1.25 texture units. Returns the pushes,
    // indexed [row][column], to compare frames.
    std::vector<std::vector<Direction>> CheckGrid() {
        std::vector<std::vector<Direction>> push(kRows, std::vector<Direction>(kColumns));
        const auto draws = Device().CallsOf(CallKind::DrawIndexedPrimitive);
        EXPECT_EQ(draws.size(), 36u);
        for (uint32_t s = 0; s < 36 && s < draws.size(); ++s) {
            const RecordedCall& d = *draws[s];
            EXPECT_FALSE(d.outOfRange);
            if (d.indices.size() != 130u) {
                ADD_FAILURE() << "strip " << s << " has " << d.indices.size() << " indices";
                continue;
            }
            for (uint32_t k = 0; k < 130; ++k) {
                const int i = static_cast<int>(s + k % 2), j = static_cast<int>(k / 2);
                EXPECT_EQ(d.indices[k], static_cast<uint32_t>(kColumns * i + j));
                const Fields f = ScreenFields(d, k);
                EXPECT_EQ(f.x, 10.0f * j) << i << "," << j;
                EXPECT_EQ(f.y, 10.0f * i + 60.0f);
                EXPECT_EQ(f.z, 1.0f);
                EXPECT_EQ(f.rhw, 1.0f);
                EXPECT_TRUE(std::isfinite(f.u) && std::isfinite(f.v));
                const Direction c = DirectionOf(i, j);
                const Direction p{f.u - j / 64.0 - c.x, f.v - i / 36.0 - c.y};
                const double length = std::sqrt(p.x * p.x + p.y * p.y);
                EXPECT_GE(length, 0.75 - 1e-5) << "point " << i << "," << j;
                EXPECT_LE(length, 1.25 + 1e-5) << "point " << i << "," << j;
                push[static_cast<size_t>(i)][static_cast<size_t>(j)] = p;
            }
        }
        return push;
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

TEST_F(SmokeWarp, GridStripsDrawnOpaqueWithTheSmokePicture) {
    Device().ClearLog();
    kSmokeWarp.draw(SceneAt(kSmokeWarp, 20.0f));
    const auto draws = Device().CallsOf(CallKind::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 36u);
    const DeviceState& s = draws[0]->state;
    EXPECT_EQ(draws[0]->state.fvf, kFvfScreen);
    EXPECT_EQ(draws[0]->stride, 28u);
    EXPECT_EQ(draws[0]->state.textures[0], smoke_);
    EXPECT_EQ(s.Render(kRsZEnable), 0u);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
    EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
    EXPECT_EQ(s.Render(kRsLighting), 0u);
    // The texture coordinates rely on wrapping, left at the device default.
    EXPECT_EQ(Device().State().Stage(0, kTssAddressU), kTaddressWrap);
}

TEST_F(SmokeWarp, GridCoordinatesSwirlFromFrameToFrame) {
    std::vector<std::vector<Direction>> previous;
    for (float t : {14.0f, 14.5f, 15.0f, 21.3f, 28.4f}) {
        SCOPED_TRACE(t);
        Device().ClearLog();
        kSmokeWarp.draw(SceneAt(kSmokeWarp, t));
        const auto push = CheckGrid();
        if (HasFailure()) return;
        // The pushes turn with time: none stays where the last frame had it.
        for (size_t i = 0; i < previous.size(); ++i)
            for (size_t j = 0; j < previous[i].size(); ++j)
                EXPECT_GT(
                    std::hypot(push[i][j].x - previous[i][j].x, push[i][j].y - previous[i][j].y),
                    1e-3)
                    << "point " << i << "," << j;
        previous = push;
    }
}

TEST_F(SmokeWarp, BlackCentreFadeInAndWhiteCorners) {
    struct Case {
        float t;
        uint32_t corner;  // all four corners
        uint32_t axis;    // row 18, column 64: 20 units from the centre
    };
    // 20 / sqrt(800) of the fade: 180.3 at full, 90.2 at half.
    const Case cases[] = {
        {14.0f, 0u, 0u},
        {14.5f, 0x80808080u, 0x5A5A5A5Au},  // 127.5 rounds to 128
        {15.0f, 0xFFFFFFFFu, 0xB4B4B4B4u},
        {27.0f, 0xFFFFFFFFu, 0xB4B4B4B4u},
    };
    for (const Case& c : cases) {
        Device().ClearLog();
        kSmokeWarp.draw(SceneAt(kSmokeWarp, c.t));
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
        {16.9f, 0u},          {17.0f, 0x00FFFFFFu}, {18.5f, 0x80FFFFFFu},
        {20.0f, 0xFFFFFFFFu}, {22.0f, 0xFFFFFFFFu}, {25.0f, 0xFFFFFFFFu},
        {26.0f, 0x80FFFFFFu}, {27.0f, 0u},          {28.4f, 0u},
    };
    for (auto [t, colour] : cases) {
        Device().ClearLog();
        kSmokeWarp.draw(SceneAt(kSmokeWarp, t));
        const RecordedCall& d = LogoDraw();
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ScreenFields(d, i).colour, colour) << t;
    }
}

TEST_F(SmokeWarp, LogoQuadStatesAndRestore) {
    Device().ClearLog();
    kSmokeWarp.draw(SceneAt(kSmokeWarp, 22.0f));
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
    const DeviceState& s = d.state;
    EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfPoint);
    EXPECT_EQ(s.Stage(0, kTssAlphaOp), kTopModulate);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(s.Render(kRsSrcBlend), kBlendSrcAlpha);
    EXPECT_EQ(s.Render(kRsDestBlend), kBlendInvSrcAlpha);
    EXPECT_EQ(s.Render(kRsZEnable), 0u);
    // Afterwards the defaults the other scenes expect.
    EXPECT_EQ(Device().State().Stage(0, kTssAlphaOp), kTopSelectArg1);
    EXPECT_EQ(Device().State().Stage(0, kTssMagFilter), kTexfLinear);
}

TEST_F(SmokeWarp, CleanupReleasesBothBuffersAndIsSafeTwice) {
    EXPECT_EQ(Device().liveVertexBuffers, 1);
    EXPECT_EQ(Device().liveIndexBuffers, 1);
    kSmokeWarp.cleanup();
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    EXPECT_EQ(Device().liveIndexBuffers, 0);
    kSmokeWarp.cleanup();  // the fixture's own cleanup runs once more
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    // Nothing left to draw with: the grid is skipped rather than locked.
    Device().ClearLog();
    kSmokeWarp.draw(SceneAt(kSmokeWarp, 20.0f));
    EXPECT_TRUE(Device().CallsOf(CallKind::LockVertexBuffer).empty());
}

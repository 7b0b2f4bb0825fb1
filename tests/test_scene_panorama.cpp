/*
 * Checks the panorama scene through the draw calls a recording device logs: a strip of five
 * pictures that slides left, a drifting grid added over it and, after 35 s, three changing icons.
 * Frame clears the log, draws the scene at a given time and frame time, and returns that frame's
 * draws. The tests read them by position: 0 to 4 are the strip, 5 is the grid, 6 to 8 are the
 * icons. Most floats are compared exactly, so the expected values must round just as the scene's
 * do.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/math.h"
#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"

using namespace scene_testing;

namespace {

// Plain screen vertex fields (24-byte layout).
struct PlainFields {
    float x, y, z, rhw, u, v;
};
// The last argument of VertexFloat is a byte offset, so the steps of 4 must follow the field order
// of the 24-byte vertex.
PlainFields Plain(const RecordedCall& d, uint32_t i) {
    return PlainFields{VertexFloat(d, i, 0),  VertexFloat(d, i, 4),  VertexFloat(d, i, 8),
                       VertexFloat(d, i, 12), VertexFloat(d, i, 16), VertexFloat(d, i, 20)};
}

class Panorama : public SceneTest {
protected:
    // Slot takes the picture size, then the texture size. The icon picture fills 200 x 240 of its
    // 256 x 256 texture, which is where the factors eu and ev in CheckIcon come from.
    void SetUp() override {
        SceneTest::SetUp();
        // Slot 5's picture is narrower than its texture: its v range shrinks with it.
        for (int k = 0; k < 5; ++k) strip_[k] = Slot(3 + k, k == 2 ? 400 : 512, 360, 512, 512);
        grid_ = Slot(8, 64, 64, 64, 64);
        icons_ = Slot(9, 200, 240, 256, 256);
        kPanorama.init();
    }
    // Use the returned pointers before calling Frame again, since each call clears the log they
    // were taken from.
    std::vector<const RecordedCall*> Frame(float t, float frameTime) {
        Device().ClearLog();
        kPanorama.draw(SceneAt(kPanorama, t, frameTime));
        return Device().Draws();
    }
    Texture* strip_[5] = {};
    Texture* grid_ = nullptr;
    Texture* icons_ = nullptr;
};

// Icon sheet records used by the checks below (pixels of the 256 x 256 sheet).
struct Icon {
    // The order is x, width, y, height, so kRecord7 is a cell 16 wide and 41 high at (85, 49).
    float x, w, y, h;
};
const Icon kRecord0{0, 32, 0, 48};
const Icon kRecord7{85, 16, 49, 41};
const Icon kRecord8{102, 39, 49, 41};
const Icon kRecord12{76, 40, 91, 50};
// A cell that has no icon yet: with zero size its four corners collapse onto the cell's centre,
// but it still counts as a draw.
const Icon kBlank{255, 0, 255, 0};

// The quad is centred on (cx, 240) at one sheet pixel per screen pixel. kRecord8 at 320 spans x
// 300.5 to 339.5 and y 219.5 to 260.5. Right and bottom texture edges are built by adding the size
// to uL and vT, because computing them another way could round differently and fail the exact
// comparison.
void CheckIcon(const RecordedCall& d, float cx, const Icon& r, Texture* sheet) {
    ASSERT_EQ(d.state.textures[0], sheet);
    ASSERT_EQ(d.state.fvf, kFvfScreenTex);
    const float eu = 200.0f / 256.0f, ev = 240.0f / 256.0f;
    const float left = cx - r.w * 0.5f, right = cx + r.w * 0.5f;
    const float top = 240.0f - r.h * 0.5f, bottom = 240.0f + r.h * 0.5f;
    const float uL = r.x / 256.0f * eu, vT = r.y / 256.0f * ev;
    const float uR = uL + r.w / 256.0f * eu, vB = vT + r.h / 256.0f * ev;
    const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    const float us[4] = {uL, uR, uL, uR}, vs[4] = {vT, vT, vB, vB};
    for (uint32_t i = 0; i < 4; ++i) {
        const PlainFields f = Plain(d, i);
        EXPECT_EQ(f.x, xs[i]) << "cell at " << cx << " vertex " << i;
        EXPECT_EQ(f.y, ys[i]) << "cell at " << cx;
        EXPECT_EQ(f.u, us[i]) << "cell at " << cx;
        EXPECT_EQ(f.v, vs[i]) << "cell at " << cx;
        EXPECT_EQ(f.z, 1.0f);
        EXPECT_EQ(f.rhw, 1.0f);
    }
}

void CheckCells(const std::vector<const RecordedCall*>& draws, const Icon& a, const Icon& b,
                const Icon& c, Texture* sheet) {
    // Guards the indexing below. All three cells are drawn once icons start, blank or not, so the
    // count is 9 from the first such frame.
    ASSERT_EQ(draws.size(), 9u);
    CheckIcon(*draws[6], 198.0f, a, sheet);
    CheckIcon(*draws[7], 320.0f, b, sheet);
    CheckIcon(*draws[8], 420.0f, c, sheet);
}

}  // namespace

TEST_F(Panorama, StripSlidesAndStops) {
    struct Case {
        float t;
        float left;  // strip's left edge
    };
    // Two times during the slide, the moment it ends, and a late one showing that the strip stays
    // put.
    const Case cases[] = {
        {28.5f, (28.5f - 28.0f) * -1920.0f / 7.0f},  // -137.142857
        {31.0f, (31.0f - 28.0f) * -1920.0f / 7.0f},
        {35.0f, -1920.0f},
        {39.9f, -1920.0f},
    };
    EXPECT_NEAR(cases[0].left, -137.142857f, 1e-4f);
    // The v extent is 360 / 512 = 0.703125. The third picture's is scaled again by 400 / 512,
    // giving about 0.5493, while its u still runs from 0 to 1.
    const float ek[5] = {0.703125f, 0.703125f, 0.703125f * (400.0f / 512.0f), 0.703125f, 0.703125f};
    for (const Case& c : cases) {
        const auto draws = Frame(c.t, 0.02f);
        // At least 6 rather than exactly 6, because at 39.9 s the icons are drawn too.
        ASSERT_GE(draws.size(), 6u);
        float left = c.left;
        for (uint32_t k = 0; k < 5; ++k) {
            const RecordedCall& d = *draws[k];
            EXPECT_EQ(d.kind, CallKind::DrawPrimitiveUP);
            EXPECT_EQ(d.state.textures[0], strip_[k]);
            EXPECT_EQ(d.state.fvf, kFvfScreenTex);
            EXPECT_EQ(d.stride, 24u);
            // Accumulated quad by quad, so each left edge equals the previous right edge exactly;
            // left + k * 512 might round differently.
            if (k > 0) left = left + 512.0f;
            const float xs[4] = {left, left + 512.0f, left, left + 512.0f};
            const float ys[4] = {60, 60, 420, 420};
            const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, ek[k], ek[k]};
            for (uint32_t i = 0; i < 4; ++i) {
                const PlainFields f = Plain(d, i);
                EXPECT_EQ(f.x, xs[i]) << "t " << c.t << " quad " << k;
                EXPECT_EQ(f.y, ys[i]);
                EXPECT_EQ(f.u, us[i]);
                EXPECT_EQ(f.v, vs[i]) << "quad " << k;
            }
            const DeviceState& s = d.state;
            // With wrapping, a filtered sample at u 0 or 1 would mix in the opposite edge and
            // could show a line at the joins.
            EXPECT_EQ(s.Stage(0, kTssAddressU), kTaddressClamp);
            EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
            EXPECT_EQ(s.Render(kRsZEnable), 0u);
            EXPECT_EQ(s.Render(kRsZWriteEnable), 0u);
            EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
            EXPECT_EQ(s.Render(kRsLighting), 0u);
        }
    }
    // Stopped: the last picture's right edge is the right border, the first
    // picture's left edge 1920 pixels off screen.
    const auto draws = Frame(35.0f, 0.02f);
    EXPECT_EQ(Plain(*draws[0], 0).x, -1920.0f);
    EXPECT_EQ(Plain(*draws[4], 0).x, 128.0f);
    EXPECT_EQ(Plain(*draws[4], 1).x, 640.0f);
}

TEST_F(Panorama, GridDriftsOnItsCircleAndIsAdded) {
    for (float t : {28.5f, 33.0f, 39.9f}) {
        const auto draws = Frame(t, 0.02f);
        const RecordedCall& d = *draws[5];
        EXPECT_EQ(d.state.textures[0], grid_);
        // The angle is a float product, the sine is taken in double and narrowed before scaling;
        // the exact comparison of u and v depends on these steps.
        const float a = 10.0f * static_cast<float>(std::sin(static_cast<double>(0.1f * t)));
        const float b = 10.0f * static_cast<float>(std::cos(static_cast<double>(0.1f * t)));
        // On a circle of radius 10 around the texture origin.
        EXPECT_NEAR(a * a + b * b, 100.0f, 1e-3f);
        const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
        const float us[4] = {a, a + 10.0f, a, a + 10.0f}, vs[4] = {b, b, b + 7.5f, b + 7.5f};
        for (uint32_t i = 0; i < 4; ++i) {
            const PlainFields f = Plain(d, i);
            EXPECT_EQ(f.x, xs[i]);
            EXPECT_EQ(f.y, ys[i]);
            EXPECT_EQ(f.u, us[i]) << t;
            EXPECT_EQ(f.v, vs[i]) << t;
        }
        const DeviceState& s = d.state;
        EXPECT_EQ(s.Stage(0, kTssAddressU), kTaddressWrap);
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
        EXPECT_EQ(s.Render(kRsSrcBlend), kBlendOne);
        EXPECT_EQ(s.Render(kRsDestBlend), kBlendOne);
    }
}

// The frames form one continuous run: each expectation rests on the timer, cursor and cells left
// by the frames before it, so none can be moved or dropped alone.
TEST_F(Panorama, IconCellsFollowFrameTimeAndTheSharedSequence) {
    // The shared sequence begins 2805, 29826, 5515, 9226, 3002: icons
    // 2805 % 17 = 0, 29826 % 17 = 8, 5515 % 17 = 7, 9226 % 17 = 12.
    EXPECT_EQ(Frame(34.9f, 0.1f).size(), 6u);  // strip and grid only
    // Exactly 35 s: still no icons, and the frame time is not banked.
    EXPECT_EQ(Frame(35.0f, 0.3f).size(), 6u);
    // The timer starts full: the first frame after 35 s changes cell 0.
    CheckCells(Frame(35.01f, 0.01f), kRecord0, kBlank, kBlank, icons_);
    // A long frame changes the next two cells and carries the rest over.
    CheckCells(Frame(35.51f, 0.5f), kRecord0, kRecord8, kRecord7, icons_);
    // The first change left 0.01; adding 0.5 gives 0.51, and two steps of 0.2 leave 0.11. Now 0.11
    // + 0.05 = 0.16 is still short of 0.2, so nothing changes.
    CheckCells(Frame(35.56f, 0.05f), kRecord0, kRecord8, kRecord7, icons_);
    // 0.11 carried + 0.05 + 0.05 passes 0.2: the cursor is back at cell 0.
    CheckCells(Frame(35.61f, 0.05f), kRecord12, kRecord8, kRecord7, icons_);
    // Exactly four numbers were drawn from the shared sequence.
    EXPECT_EQ(RandomNext(), 3002);
}

TEST_F(Panorama, IconsAreDrawnAdditively) {
    const auto draws = Frame(36.0f, 0.25f);
    ASSERT_EQ(draws.size(), 9u);
    const DeviceState& s = draws[6]->state;
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(s.Render(kRsSrcBlend), kBlendOne);
    EXPECT_EQ(s.Render(kRsDestBlend), kBlendOne);
    EXPECT_EQ(s.Render(kRsZEnable), 0u);
}

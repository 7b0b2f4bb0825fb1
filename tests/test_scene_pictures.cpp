/*
 * Checks three full-width picture scenes, two stills and one that scrolls, each of which draws a
 * single quad. Draw clears the device log, draws one scene at a given time and returns the
 * recorded call, from which the tests read vertex colours, texture coordinates and the render
 * state in force. All three scenes are initialised for every test, so one test can draw them in
 * turn and check that they do not affect each other.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"

using namespace scene_testing;

namespace {

class Pictures : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // 640 x 360 stills in 1024 x 512 textures; the scrolled picture is
        // 640 x 800 in 1024 x 1024.
        textures_[0] = Slot(24, 640, 360, 1024, 512);
        textures_[1] = Slot(27, 640, 800, 1024, 1024);
        textures_[2] = Slot(30, 640, 360, 1024, 512);
        for (int i = 0; i < kPictureCount; ++i) PictureScene(i).init();
    }
    // The reference stays valid after the local vector is gone, because the vector holds only
    // pointers to the recorded calls. If nothing was drawn, at(0) throws instead of reading past
    // the end.
    const RecordedCall& Draw(int which, float t) {
        Device().ClearLog();
        PictureScene(which).draw(SceneAt(PictureScene(which), t));
        const auto draws = Device().Draws();
        EXPECT_EQ(draws.size(), 1u);
        return *draws.at(0);
    }
    Texture* textures_[kPictureCount] = {};
};

}  // namespace

// The level ramps linearly from 0 to 255 and back, and fills all four colour bytes. The first two
// pictures take 1 s each way, the third 4 s. Halfway is 127.5, which rounds to 128 (0x80); the
// third at 286 s has a quarter left, 63.75, which rounds to 64 (0x40).
TEST_F(Pictures, FadeRampsOfTheThreeInterludes) {
    struct Case {
        int which;
        float t;
        uint32_t colour;
    };
    const Case cases[] = {
        {0, 94.0f, 0u},           {0, 94.5f, 0x80808080u},  {0, 95.0f, 0xFFFFFFFFu},
        {0, 96.0f, 0xFFFFFFFFu},  {0, 98.0f, 0xFFFFFFFFu},  {0, 98.5f, 0x80808080u},
        {0, 99.0f, 0u},           {1, 215.0f, 0u},          {1, 215.5f, 0x80808080u},
        {1, 216.0f, 0xFFFFFFFFu}, {1, 220.0f, 0xFFFFFFFFu}, {1, 224.0f, 0xFFFFFFFFu},
        {1, 224.5f, 0x80808080u}, {1, 225.0f, 0u},          {2, 269.0f, 0u},
        {2, 271.0f, 0x80808080u}, {2, 273.0f, 0xFFFFFFFFu}, {2, 280.0f, 0xFFFFFFFFu},
        {2, 283.0f, 0xFFFFFFFFu}, {2, 285.0f, 0x80808080u}, {2, 286.0f, 0x40404040u},  // 63.75
        {2, 287.0f, 0u},
    };
    for (const Case& c : cases) {
        const RecordedCall& d = Draw(c.which, c.t);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(ScreenFields(d, i).colour, c.colour)
                << "interlude " << c.which << " t " << c.t;
    }
}

// Both times fall in the hold between the fades. The picture covers 640 x 360 screen pixels, one
// texel to a pixel, and its texture edges are 640 / 1024 = 0.625 and 360 / 512 = 0.703125.
TEST_F(Pictures, StillsArePointSampledWholePictures) {
    const struct {
        int which;
        float t;
    } stills[] = {{0, 96.0f}, {2, 280.0f}};
    for (const auto& s : stills) {
        const RecordedCall& d = Draw(s.which, s.t);
        EXPECT_EQ(d.state.textures[0], textures_[s.which]);
        EXPECT_EQ(d.state.fvf, kFvfScreen);
        const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
        const float us[4] = {0, 0.625f, 0, 0.625f}, vs[4] = {0, 0, 0.703125f, 0.703125f};
        for (uint32_t i = 0; i < 4; ++i) {
            const Fields f = ScreenFields(d, i);
            EXPECT_EQ(f.x, xs[i]);
            EXPECT_EQ(f.y, ys[i]);
            EXPECT_EQ(f.z, 1.0f);
            EXPECT_EQ(f.rhw, 1.0f);
            EXPECT_EQ(f.u, us[i]);
            EXPECT_EQ(f.v, vs[i]);
        }
        const DeviceState& at = d.state;
        EXPECT_EQ(at.Stage(0, kTssMagFilter), kTexfPoint);
        EXPECT_EQ(at.Render(kRsAlphaBlendEnable), 0u);
        EXPECT_EQ(at.Render(kRsZEnable), 0u);
        // d.state holds the states at the time of the draw, while Device().State() is what remains
        // afterwards: the scene must put linear filtering back.
        EXPECT_EQ(Device().State().Stage(0, kTssMagFilter), kTexfLinear);
    }
}

TEST_F(Pictures, SecondPictureScrollsDownWithLinearFiltering) {
    // The picture fills 800 of the texture's 1024 rows, so fractions of the picture are scaled by
    // this to become v.
    const float ev = 800.0f / 1024.0f;
    struct Case {
        float t;
        float top, bottom;  // v of the top and bottom edges
    };
    // 44 picture rows a second, 360 of 800 rows shown.
    const Case cases[] = {
        {215.0f, 0.0f, 0.45f * ev},
        {220.0f, 0.275f * ev, 0.725f * ev},
        {225.0f, 0.55f * ev, ev},
    };
    // At 220 s the scroll has run 5 s, or 220 rows: top is 220 / 800 = 0.275 and bottom 0.275 +
    // 360 / 800 = 0.725, both times ev. At 225 s the bottom edge reaches the picture's last row.
    for (const Case& c : cases) {
        const RecordedCall& d = Draw(1, c.t);
        EXPECT_EQ(d.state.textures[0], textures_[1]);
        const float vs[4] = {c.top, c.top, c.bottom, c.bottom};
        const float us[4] = {0, 0.625f, 0, 0.625f};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(ScreenFields(d, i).v, vs[i]) << "t " << c.t << " vertex " << i;
            EXPECT_EQ(ScreenFields(d, i).u, us[i]);
        }
        // Drawn with the magnification already in force: no filter changes.
        EXPECT_TRUE(Device().CallsOf(CallKind::SetTextureStageState).empty());
        const DeviceState& at = d.state;
        EXPECT_EQ(at.Render(kRsAlphaBlendEnable), 0u);
        EXPECT_EQ(at.Render(kRsZEnable), 0u);
        EXPECT_EQ(at.Render(kRsCullMode), kCullNone);
    }
}

TEST_F(Pictures, ScrollDoesNotDisturbTheStills) {
    // Drawn only for what it might leave behind. At 222 s the scroll is 308 rows down, a top v of
    // about 0.30, so coordinates carried over into the still would fail the checks below.
    Draw(1, 222.0f);
    const RecordedCall& d = Draw(0, 96.0f);
    EXPECT_EQ(ScreenFields(d, 0).v, 0.0f);
    EXPECT_EQ(ScreenFields(d, 3).v, 0.703125f);
}

/*
 * Draws single frames of the logo intro into a recording device, then reads back the vertices of
 * each draw and the render state left behind. The fixture fills the two texture slots, then calls
 * init(). Draw 0 is the logo and draws 1 to 3 are the caption strips. Strip positions carry over
 * from one draw to the next, so the order of draws and their frame times matter. A frame time of 0
 * shows the strips without moving them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

using namespace scene_testing;

namespace {

class LogoIntroTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        device = &Device();
        // The title picture in a 1024 x 512 texture, the caption sheet exact.
        Slot(kSlotIntroLogo, 640, 360, 1024, 512);
        Slot(kSlotCaptionSheet, 1024, 512, 1024, 512);
        kLogoIntro.init();
    }
    RecordingDevice* device = nullptr;
};

}  // namespace

TEST_F(LogoIntroTest, LogoAndCaptionRamps) {
    struct Case {
        float t;
        uint32_t logo;
        int captions;  // strips drawn
        uint32_t captionColour;
    };
    // Grey levels round to nearest: half of 255 is 127.5 and gives 0x80, a quarter is 63.75 and
    // gives 0x40. At level 0 the logo is still drawn, while the strips are left out altogether.
    const Case cases[] = {
        {1.0f, 0u, 0, 0},
        {3.0f, 0x80808080u, 0, 0},
        {4.0f, 0xFFFFFFFFu, 0, 0},
        {6.5f, 0xFFFFFFFFu, 3, 0x80808080u},
        {8.0f, 0xFFFFFFFFu, 3, 0xFFFFFFFFu},
        {10.0f, 0xFFFFFFFFu, 3, 0xFFFFFFFFu},
        {10.75f, 0xFFFFFFFFu, 3, 0x40404040u},
        {11.0f, 0xFFFFFFFFu, 0, 0},
        {12.0f, 0x80808080u, 0, 0},
        {13.0f, 0u, 0, 0},
        {13.5f, 0u, 0, 0},
    };
    for (const Case& c : cases) {
        device->ClearLog();
        kLogoIntro.draw(SceneAt(kLogoIntro, c.t, 0.0f));
        auto draws = device->Draws();
        ASSERT_EQ(draws.size(), 1u + c.captions) << c.t;
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(VertexColour(*draws[0], i, 16), c.logo) << c.t;
        for (int s = 1; s <= c.captions; ++s)
            EXPECT_EQ(VertexColour(*draws[s], 0, 16), c.captionColour) << c.t;
        EXPECT_EQ(device->State().Stage(0, kTssMagFilter), kTexfLinear);
        EXPECT_EQ(device->State().Stage(0, kTssAlphaOp), kTopSelectArg1);
    }
}

TEST_F(LogoIntroTest, CaptionsBlendAdditivelyWithTheirSheetRectangles) {
    kLogoIntro.draw(SceneAt(kLogoIntro, 8.0f, 0.0f));
    auto draws = device->Draws();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(device->State().Render(kRsSrcBlend), kBlendOne);
    EXPECT_EQ(device->State().Render(kRsDestBlend), kBlendOne);
    // Strip 1 cuts columns 1-499, rows 253-307 of the 1024 x 512 sheet.
    EXPECT_EQ(VertexFloat(*draws[1], 0, 20), 1.0f / 1024.0f);
    // Vertex 0 is the top-left corner and vertex 3 the bottom-right. Dividing by powers of two is
    // exact in float, so equality can be tested.
    EXPECT_EQ(VertexFloat(*draws[1], 3, 20), 499.0f / 1024.0f);
    EXPECT_EQ(VertexFloat(*draws[1], 0, 24), 253.0f / 512.0f);
    EXPECT_EQ(VertexFloat(*draws[1], 3, 24), 307.0f / 512.0f);
    // Logo covers the letterbox with the picture's extent.
    EXPECT_EQ(VertexFloat(*draws[0], 3, 20), 0.625f);
    EXPECT_EQ(VertexFloat(*draws[0], 3, 24), 0.703125f);
}

TEST_F(LogoIntroTest, StripsDriftOnlyWhileShownBySummedFrameTimes) {
    kLogoIntro.draw(SceneAt(kLogoIntro, 5.0f, 0.5f));  // before 6 s: nothing moves
    float l1 = 298.5f, r1 = 548.5f, l2 = 400.0f, r2 = 607.0f, l3 = 320.0f, r3 = 527.0f;
    const float frames[] = {6.0f, 6.5f, 7.0f, 8.0f, 10.9f};
    for (float t : frames) {
        device->ClearLog();
        // The 0.25 s frame time alone sets the step, even where t jumps by 1 s or more. Strip 1's
        // left edge moves 8 pixels a second, so 2 a frame, and ends at 288.5.
        kLogoIntro.draw(SceneAt(kLogoIntro, t, 0.25f));
        l1 -= 2.0f;
        r1 += 4.0f;
        l2 -= 2.0f;
        r2 -= 2.0f;
        l3 += 0.5f;
        r3 += 0.5f;
        auto draws = device->Draws();
        ASSERT_EQ(draws.size(), 4u);
        const float expected[3][2] = {{l1, r1}, {l2, r2}, {l3, r3}};
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(VertexFloat(*draws[s + 1], 0, 0), expected[s][0]) << t;
            EXPECT_EQ(VertexFloat(*draws[s + 1], 2, 0), expected[s][0]) << t;
            EXPECT_EQ(VertexFloat(*draws[s + 1], 1, 0), expected[s][1]) << t;
            EXPECT_EQ(VertexFloat(*draws[s + 1], 3, 0), expected[s][1]) << t;
        }
    }
    kLogoIntro.draw(SceneAt(kLogoIntro, 11.5f, 0.5f));  // after 11 s: not drawn and not moved
    device->ClearLog();
    // Going back to 9 s with frame time 0 shows the stored edge. Had the 11.5 s draw moved it, it
    // would be 4 pixels off.
    kLogoIntro.draw(SceneAt(kLogoIntro, 9.0f, 0.0f));
    EXPECT_EQ(VertexFloat(*device->Draws()[1], 0, 0), l1);
}

/*
 * Checks the fade arithmetic and the full-screen quads drawn with it. The fade tests call plain
 * functions and compare colours. The quad tests install a recording device, draw once and read
 * state and vertices back from the recorded call. gTextures and gDevice are globals shared between
 * tests, so each test sets the entries it needs, and the quad tests clear the pointers they leave
 * behind.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/run_state.h"
#include "render/screen_quad.h"
#include "test_support.h"
#include "textures/texture_table.h"

using namespace testing_support;

TEST(Fades, BytesAndClampedColours) {
    EXPECT_EQ(FadeByte(0.5f), 128);  // 127.5 rounds to the even neighbour
    EXPECT_EQ(FadeByte(1.0f), 255);
    EXPECT_EQ(FadeByte(0.0f), 0);
    EXPECT_EQ(ClampedFadeColour(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(ClampedFadeColour(1.7f), 0xFFFFFFFFu);
    EXPECT_EQ(ClampedFadeColour(-0.2f), 0u);
    EXPECT_EQ(ClampedFadeColour(0.5f), 0x80808080u);
    EXPECT_EQ(ByteColour(127.5f), 0x80808080u);
    // 126.5 goes down to 126 (0x7E) and 127.5 up to 128 (0x80): halves go to the even neighbour.
    // Adding a half and truncating would give 0x7F here.
    EXPECT_EQ(ByteColour(126.5f), 0x7E7E7E7Eu);
}

TEST(Fades, RampPiecesAndBounds) {
    // The logo intro's ramp: in over 2-4 s, out over 11-13 s, scale 127.5.
    const FadeRamp logo{2.0f, 4.0f, 11.0f, 13.0f, 127.5f, 1.0f, 127.5f, 1.0f};
    const std::pair<float, uint32_t> cases[] = {
        {1.99f, 0u},          {2.0f, 0u},           {3.0f, 0x80808080u},
        {4.0f, 0xFFFFFFFFu},  {10.5f, 0xFFFFFFFFu}, {11.0f, 0xFFFFFFFFu},
        {12.0f, 0x80808080u}, {13.0f, 0u},          {13.5f, 0u},
    };
    for (auto [t, colour] : cases) EXPECT_EQ(FadeRampColour(logo, t), colour) << t;
    // A divided ramp evaluates (t - a) * 255 / 4, not (t - a) * 63.75 rounded otherwise.
    const FadeRamp closing{269.0f, 273.0f, 283.0f, 287.0f, 255.0f, 4.0f, 255.0f, 4.0f};
    EXPECT_EQ(FadeRampColour(closing, 271.0f), ByteColour(2.0f * 255.0f / 4.0f));
    // The fade out counts back from its end: (287 - 285) * 255 / 4 = 127.5, again 0x80.
    EXPECT_EQ(FadeRampColour(closing, 285.0f), 0x80808080u);
}

TEST(TextureExtent, PictureOverPowerOfTwoSize) {
    ResetRunState();
    gTextures[5].width = 640;
    gTextures[5].height = 360;
    gTextures[5].p2Width = 1024;
    gTextures[5].p2Height = 512;
    gTextures[6].width = gTextures[6].p2Width = 256;
    gTextures[6].height = gTextures[6].p2Height = 256;
    // 640 / 1024 and, below, 360 / 512 = 0.703125 are exact in binary, so comparing floats for
    // equality is sound.
    EXPECT_EQ(TextureExtentOf(5).u, 0.625f);
    EXPECT_EQ(TextureExtentOf(5).v, 0.703125f);
    EXPECT_EQ(TextureExtentOf(6).u, 1.0f);
    EXPECT_EQ(TextureExtentOf(6).v, 1.0f);
}

TEST(ScreenQuads, PlainFadedQuadIsPointSampledOpaqueAndLeavesLinearSampling) {
    InstallTestPlatform();
    std::unique_ptr<RecordingDevice> d(InstallRecorder());
    ResetRunState();
    Texture* picture = nullptr;
    d->CreateTexture(1024, 512, 1, 0, kFmtA8R8G8B8, kPoolManaged, &picture);
    gTextures[7].texture = picture;
    // The arguments are edges, not a size: left, top, right, bottom.
    ScreenQuad q = MakeScreenQuad(0, 60, 640, 420);
    SetQuadTexCoords(&q, 0.0f, 0.0f, 0.625f, 0.703125f);
    DrawPlainFadedQuad(&q, 7, 0x80808080u);

    ASSERT_EQ(d->Draws().size(), 1u);
    const RecordedCall& draw = *d->Draws()[0];
    const DeviceState& s = draw.state;
    EXPECT_EQ(draw.args[0], kPtTriangleStrip);
    EXPECT_EQ(s.textures[0], picture);
    EXPECT_EQ(s.fvf, kFvfScreen);
    EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfPoint);
    EXPECT_EQ(s.Render(kRsZEnable), 0u);
    EXPECT_EQ(s.Render(kRsZWriteEnable), 0u);
    EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
    EXPECT_EQ(s.Render(kRsLighting), 0u);
    // The draw's own record shows point sampling, while the live state afterwards is linear: the
    // filter is switched back once the quad is drawn.
    EXPECT_EQ(d->State().Stage(0, kTssMagFilter), kTexfLinear);
    // 28 bytes a vertex: position in the first 16, colour at 16, texture coordinates at 20 and 24.
    ASSERT_EQ(draw.vertices.size(), 4u * 28u);
    const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
    const float us[4] = {0, 0.625f, 0, 0.625f}, vs[4] = {0, 0, 0.703125f, 0.703125f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(VertexFloat(draw, i, 0), xs[i]);
        EXPECT_EQ(VertexFloat(draw, i, 4), ys[i]);
        EXPECT_EQ(VertexFloat(draw, i, 8), 1.0f);
        EXPECT_EQ(VertexFloat(draw, i, 12), 1.0f);
        EXPECT_EQ(VertexColour(draw, i, 16), 0x80808080u);
        EXPECT_EQ(VertexFloat(draw, i, 20), us[i]);
        EXPECT_EQ(VertexFloat(draw, i, 24), vs[i]);
    }
    picture->Release();
    // The table entry would otherwise keep pointing to the released texture.
    gTextures[7].texture = nullptr;
    gDevice = nullptr;
}

TEST(ScreenQuads, FadeQuadIsBlackWithAlphaAndBlends) {
    InstallTestPlatform();
    std::unique_ptr<RecordingDevice> d(InstallRecorder());
    FadeQuad f = MakeFadeQuad();
    DrawFadeQuad(&f, 0xC0);
    const RecordedCall& draw = *d->Draws()[0];
    EXPECT_EQ(draw.state.fvf, kFvfScreenColour);
    EXPECT_EQ(draw.stride, 20u);
    EXPECT_EQ(draw.state.textures[0], nullptr);
    // The alpha byte 0xC0 lands in the top eight bits and red, green and blue stay zero.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(VertexColour(draw, i, 16), 0xC0000000u);
    EXPECT_EQ(VertexFloat(draw, 3, 0), 640.0f);
    EXPECT_EQ(VertexFloat(draw, 3, 4), 420.0f);
    EXPECT_EQ(VertexFloat(draw, 0, 4), 60.0f);
    // Read from the live state, so blending is still on after the call returns.
    EXPECT_EQ(d->State().Render(kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(d->State().Render(kRsSrcBlend), kBlendSrcAlpha);
    EXPECT_EQ(d->State().Render(kRsDestBlend), kBlendInvSrcAlpha);
    gDevice = nullptr;
}

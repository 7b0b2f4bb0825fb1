// The OpenGL device's draw path, rendered headless: state that does not
// change issues no GL call.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gl_fixture.h"
#include "test_gl_helpers.h"

using namespace gl_test;
using gl_fixture::Pixel;
using gl_fixture::ReadFrame;
using gl_fixture::Rgb;

namespace {

// A soft round 32 x 32 sprite whose corners are black.
Texture* MakeSprite(Device* d) {
    return MakeTexture(d, 32, 32, 0, kFmtA8R8G8B8, [](uint32_t level, uint32_t x, uint32_t y) {
        const int32_t size = 32 >> level;
        const int32_t dx = 2 * static_cast<int32_t>(x) + 1 - size, dy = 2 * static_cast<int32_t>(y) + 1 - size;
        const int32_t r2 = dx * dx + dy * dy, max = size * size;
        const uint32_t v = r2 >= max ? 0u : static_cast<uint32_t>(255 * (max - r2) / max);
        return Argb(v, v, v / 2, 255 - v);
    });
}

}  // namespace

// A draw with the state of the one before issues no state call at all: the
// program, blending, depth, samplers, textures and vertex arrays are already
// what GL holds.
TEST(GlDrawPath, UnchangedStateIssuesNoStateCalls) {
    REQUIRE_HEADLESS_GL(d);
    Texture* sprite = MakeSprite(d);
    d->Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
    Plain2D(d);
    d->SetTexture(0, sprite);
    d->SetVertexShader(kFvfScreen);
    ScreenVertex q[4];
    PictureQuad(q, 10, 10, 42, 42, 1.0f, 1.0f, 0xFFFFFFFFu);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ScreenVertex));
    const GlCallCounts first = GlCallTotals();
    // The same states set again change nothing.
    Plain2D(d);
    d->SetTexture(0, sprite);
    d->SetVertexShader(kFvfScreen);
    PictureQuad(q, 50, 10, 82, 42, 1.0f, 1.0f, 0xFFFFFFFFu);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ScreenVertex));
    const GlCallCounts second = GlCallTotals();
    EXPECT_EQ(second.stateCalls - first.stateCalls, 0u);
    EXPECT_EQ(second.draws - first.draws, 1u);
    // A real change costs only its own calls: blending on and its factors.
    d->SetRenderState(kRsAlphaBlendEnable, 1);
    d->SetRenderState(kRsSrcBlend, kBlendOne);
    d->SetRenderState(kRsDestBlend, kBlendOne);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ScreenVertex));
    const GlCallCounts third = GlCallTotals();
    EXPECT_EQ(third.stateCalls - second.stateCalls, 2u);   // enable, factors
    const auto f = ReadFrame();
    // The sprite's centre texels are (254, 127, 1): once on the first quad,
    // twice (added) on the second.
    EXPECT_EQ(Pixel(f, 26, 26), (Rgb{254, 127, 1}));
    EXPECT_EQ(Pixel(f, 66, 26), (Rgb{255, 254, 2}));
    d->SetRenderState(kRsAlphaBlendEnable, 0);
    sprite->Release();
}

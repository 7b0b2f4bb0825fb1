// The OpenGL device's draw path, rendered headless: draws gathered into one
// GL draw leave the same pixels as the same draws issued one by one; state
// that does not change issues no GL call; while draws are dropped nothing
// reaches the target but uploads still do; the software layer's trimmed
// sprites leave the pixels of whole ones and fill fewer fragments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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
        const int32_t dx = 2 * static_cast<int32_t>(x) + 1 - size,
                      dy = 2 * static_cast<int32_t>(y) + 1 - size;
        const int32_t r2 = dx * dx + dy * dy, max = size * size;
        const uint32_t v = r2 >= max ? 0u : static_cast<uint32_t>(255 * (max - r2) / max);
        return Argb(v, v, v / 2, 255 - v);
    });
}

// A seeded sequence of sprite quads at fractional positions and sizes, with
// varied colours, some of them black or transparent.
std::vector<ScreenVertex> RandomQuads(uint32_t count, uint32_t seed, float smallest = 2.0f,
                                      float spread = 90.0f) {
    std::vector<ScreenVertex> v(count * 4);
    for (uint32_t i = 0; i < count; ++i) {
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        const float x = static_cast<float>(next() % 6400) / 10.0f - 20.0f;
        const float y = static_cast<float>(next() % 4800) / 10.0f - 20.0f;
        const float s =
            static_cast<float>(next() % static_cast<uint32_t>(spread * 10.0f)) / 10.0f + smallest;
        uint32_t colour = next() | 0xFF000000u;
        if (i % 7 == 0) colour = 0xFF000000u;
        if (i % 11 == 0) colour &= 0x00FFFFFFu;
        PictureQuad(&v[i * 4], x, y, x + s, y + s * 0.75f, 1.0f, 1.0f, colour);
    }
    return v;
}

// Background, then 400 sprites additively, then 100 alpha-blended, with a
// texture change and a read-back in the middle, then 100 turned squares
// drawn as fans; returns the final frame.
std::vector<uint8_t> DrawSpriteScene(Device* d, Texture* sprite, Texture* other, bool batching) {
    gl_fixture::gOpenedControl->SetBatching(batching);
    d->Clear(kClearTarget | kClearZBuffer, Argb(255, 30, 60, 90), 1.0f, 0);
    Plain2D(d);
    d->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
    d->SetTextureStageState(0, kTssMinFilter, kTexfLinear);
    d->SetTextureStageState(0, kTssMipFilter, kTexfLinear);
    d->SetTexture(0, sprite);
    d->SetRenderState(kRsAlphaBlendEnable, 1);
    d->SetRenderState(kRsSrcBlend, kBlendOne);
    d->SetRenderState(kRsDestBlend, kBlendOne);
    d->SetVertexShader(kFvfScreen);
    const std::vector<ScreenVertex> quads = RandomQuads(500, 77);
    for (uint32_t i = 0; i < 400; ++i) {
        if (i == 200) d->SetTexture(0, other);
        if (i == 300) {
            d->SetTexture(0, sprite);
            ReadFrame();
        }
        d->DrawPrimitiveUP(kPtTriangleStrip, 2, &quads[i * 4], sizeof(ScreenVertex));
    }
    d->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
    d->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    d->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    for (uint32_t i = 400; i < 500; ++i)
        d->DrawPrimitiveUP(kPtTriangleStrip, 2, &quads[i * 4], sizeof(ScreenVertex));
    d->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
    // Turned squares drawn as fans, additively, many across the target's
    // edges (where the rasterizer clips them).
    d->SetRenderState(kRsSrcBlend, kBlendOne);
    d->SetRenderState(kRsDestBlend, kBlendOne);
    for (uint32_t i = 0; i < 100; ++i) {
        const float cx = static_cast<float>(i * 53 % 760) - 60.0f,
                    cy = static_cast<float>(i * 37 % 560) - 40.0f;
        const float r = 10.0f + static_cast<float>(i % 9) * 7.3f, a = static_cast<float>(i) * 0.37f;
        ScreenVertex fan[4];
        for (int k = 0; k < 4; ++k) {
            const float t = a + static_cast<float>(k) * 1.5707964f;
            fan[k] = ScreenVertex{cx + r * std::cos(t),
                                  cy + r * std::sin(t),
                                  0.5f,
                                  1.0f,
                                  0xFF402010u | (i << 3),
                                  k == 1 || k == 2 ? 1.0f : 0.0f,
                                  k >= 2 ? 1.0f : 0.0f};
        }
        d->DrawPrimitiveUP(kPtTriangleFan, 2, fan, sizeof(ScreenVertex));
    }
    d->SetRenderState(kRsAlphaBlendEnable, 0);
    std::vector<uint8_t> frame = ReadFrame();
    gl_fixture::gOpenedControl->SetBatching(true);
    return frame;
}

}  // namespace

TEST(GlDrawPath, GatheredDrawsLeaveTheSamePixelsAsSingleDraws) {
    REQUIRE_HEADLESS_GL(d);
    Texture* sprite = MakeSprite(d);
    Texture* other = MakeTexture(d, 16, 16, 1, kFmtR5G6B5, [](uint32_t, uint32_t x, uint32_t y) {
        return (x * 2u) << 11 | (y * 4u) << 5 | ((x + y) & 31u);
    });
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(other, nullptr);
    const GlCallCounts before = GlCallTotals();
    const std::vector<uint8_t> batched = DrawSpriteScene(d, sprite, other, true);
    const GlCallCounts middle = GlCallTotals();
    const std::vector<uint8_t> single = DrawSpriteScene(d, sprite, other, false);
    const GlCallCounts after = GlCallTotals();
    ASSERT_EQ(batched.size(), single.size());
    size_t differing = 0;
    for (size_t i = 0; i < batched.size(); ++i) differing += batched[i] != single[i];
    EXPECT_EQ(differing, 0u);
    // Something was drawn: the sprites lit the background somewhere.
    size_t lit = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) lit += !(Pixel(single, x, y) == (Rgb{30, 60, 90}));
    EXPECT_GT(lit, 10000u);
    // Four runs of strips in unchanged state: four GL draws instead of 500;
    // the 100 fans go out one by one either way (the clear is not a draw).
    EXPECT_EQ(middle.draws - before.draws, 4u + 100u);
    EXPECT_EQ(after.draws - middle.draws, 600u);
    sprite->Release();
    other->Release();
}

// A draw with the state of the one before issues no state call at all: the
// program, blending, depth, samplers, textures and vertex arrays are already
// what GL holds.
TEST(GlDrawPath, UnchangedStateIssuesNoStateCalls) {
    REQUIRE_HEADLESS_GL(d);
    gl_fixture::gOpenedControl->SetBatching(false);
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
    EXPECT_EQ(third.stateCalls - second.stateCalls, 2u);  // enable, factors
    const auto f = ReadFrame();
    // The sprite's centre texels are (254, 127, 1): once on the first quad,
    // twice (added) on the second.
    EXPECT_EQ(Pixel(f, 26, 26), (Rgb{254, 127, 1}));
    EXPECT_EQ(Pixel(f, 66, 26), (Rgb{255, 254, 2}));
    gl_fixture::gOpenedControl->SetBatching(true);
    d->SetRenderState(kRsAlphaBlendEnable, 0);
    sprite->Release();
}

// In a state-only scene, clears and draws leave the target alone, but
// textures still take their uploads and states hold: the first frame drawn
// after it sees them.
TEST(GlDrawPath, StateOnlySceneKeepsUploadsAndState) {
    REQUIRE_HEADLESS_GL(d);
    Texture* t = MakeTexture(d, 4, 4, 1, kFmtA8R8G8B8,
                             [](uint32_t, uint32_t, uint32_t) { return Argb(255, 0, 255, 0); });
    ASSERT_NE(t, nullptr);
    d->Clear(kClearTarget | kClearZBuffer, Argb(255, 200, 0, 0), 1.0f, 0);
    d->BeginScene(kSceneStateOnly);
    d->Clear(kClearTarget | kClearZBuffer, Argb(255, 0, 0, 200), 1.0f, 0);
    Plain2D(d);
    d->SetTexture(0, t);
    d->SetVertexShader(kFvfScreen);
    ScreenVertex q[4];
    PictureQuad(q, 0, 0, 64, 64, 1.0f, 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ScreenVertex)), kOk);
    // New texels while dropping.
    LockedRect r{};
    ASSERT_EQ(t->LockRect(0, &r, 0), kOk);
    for (uint32_t i = 0; i < 16; ++i) static_cast<uint32_t*>(r.bits)[i] = Argb(255, 0, 0, 255);
    t->UnlockRect(0);
    d->EndScene();
    auto f = ReadFrame();
    EXPECT_EQ(Pixel(f, 32, 32), (Rgb{200, 0, 0}));
    EXPECT_EQ(Pixel(f, 320, 240), (Rgb{200, 0, 0}));
    // Drawing again: the state set while dropping holds, the new texels show.
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ScreenVertex));
    f = ReadFrame();
    EXPECT_EQ(Pixel(f, 32, 32), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(f, 320, 240), (Rgb{200, 0, 0}));
    t->Release();
}

// Glows in black squares, as the comets draw them, in the state the
// software layer trims (added to the target, clamped, the texture times the
// colour), in the letterbox viewport, some across its edges or the
// target's, some with a texture that is black throughout: with the layer
// and without, at scales 1 and 2, the same pixels; with it, fewer than half
// the fragments filled, and 50 draws not sent at all (the black ones inside
// the target, and those whose glow lies outside the letterbox).
TEST(GlDrawPath, TrimmedSpritesLeaveThePixelsOfWholeOnes) {
    for (uint32_t scale : {1u, 2u}) {
        std::vector<uint8_t> frames[2];
        uint64_t fragments[2] = {0, 0}, leftOut[2] = {0, 0};
        for (int layer = 0; layer < 2; ++layer) {
            Device* d = gl_fixture::OpenHeadlessGL(scale, layer == 1, true);
            ASSERT_NE(d, nullptr) << "no OpenGL context";
            GlDeviceControl* control = gl_fixture::gOpenedControl;
            // A glow of radius 6 texels in the middle of 64 x 64 black ones.
            Texture* glow =
                MakeTexture(d, 64, 64, 0, kFmtA8R8G8B8, [](uint32_t level, uint32_t x, uint32_t y) {
                    const float size = static_cast<float>(64u >> level);
                    const float dx = (static_cast<float>(x) + 0.5f) / size - 0.5f;
                    const float dy = (static_cast<float>(y) + 0.5f) / size - 0.5f;
                    const float f = std::max(0.0f, 1.0f - 10.0f * std::sqrt(dx * dx + dy * dy));
                    const auto v = static_cast<uint32_t>(std::lrintf(f * 255.0f));
                    return Argb(255, v, v, v / 2);
                });
            Texture* black = MakeTexture(d, 16, 16, 0, kFmtR5G6B5,
                                         [](uint32_t, uint32_t, uint32_t) { return 0u; });
            ASSERT_NE(glow, nullptr);
            ASSERT_NE(black, nullptr);
            d->Present();
            d->Clear(kClearTarget | kClearZBuffer, Argb(255, 20, 30, 40), 1.0f, 0);
            Viewport letterbox{0, 60, 640, 360, 0.0f, 1.0f};
            d->SetViewport(&letterbox);
            Plain2D(d);
            d->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
            d->SetTextureStageState(0, kTssMinFilter, kTexfLinear);
            d->SetTextureStageState(0, kTssMipFilter, kTexfLinear);
            d->SetTextureStageState(0, kTssAddressU, kTaddressClamp);
            d->SetTextureStageState(0, kTssAddressV, kTaddressClamp);
            d->SetRenderState(kRsAlphaBlendEnable, 1);
            d->SetRenderState(kRsSrcBlend, kBlendOne);
            d->SetRenderState(kRsDestBlend, kBlendOne);
            d->SetVertexShader(kFvfScreen);
            // Small sprites, then large ones, most of them magnifying the
            // glow over their whole quad, some only nearly.
            std::vector<ScreenVertex> quads = RandomQuads(300, 91);
            const std::vector<ScreenVertex> large = RandomQuads(150, 17, 40.0f, 200.0f);
            quads.insert(quads.end(), large.begin(), large.end());
            const GlCallCounts before = GlCallTotals();
            for (uint32_t i = 0; i < 450; ++i) {
                d->SetTexture(0, i % 50 == 49 ? black : glow);
                d->DrawPrimitiveUP(kPtTriangleStrip, 2, &quads[i * 4], sizeof(ScreenVertex));
            }
            d->Present();
            fragments[layer] = control->LastFrameFragments();
            leftOut[layer] = GlCallTotals().invisibleDraws - before.invisibleDraws;
            frames[layer] = ReadFrame();
            d->SetRenderState(kRsAlphaBlendEnable, 0);
            glow->Release();
            black->Release();
        }
        ASSERT_EQ(frames[0].size(), 640u * 480u * 3u * scale * scale);
        EXPECT_EQ(frames[0], frames[1]) << "scale " << scale;
        size_t lit = 0;
        for (size_t i = 0; i < frames[0].size(); i += 3) lit += frames[0][i] > 20;
        EXPECT_GT(lit, 2000u * scale * scale) << "scale " << scale;
        EXPECT_GT(fragments[0], 0u) << "scale " << scale;
        EXPECT_LT(fragments[1], fragments[0] / 2) << "scale " << scale;
        EXPECT_EQ(leftOut[0], 0u) << "scale " << scale;
        EXPECT_EQ(leftOut[1], 54u) << "scale " << scale;
    }
    gl_fixture::OpenHeadlessGL();
}

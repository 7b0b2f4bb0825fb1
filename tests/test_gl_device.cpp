// Conformance of the OpenGL device, rendered headless. Every expected pixel
// is worked out here from the fixed-function rules, not taken from a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "device/gl_api.h"
#include "device/gl_present.h"
#include "device/screen_geometry.h"
#include "gl_fixture.h"
#include "test_gl_helpers.h"

using namespace gl_test;
using gl_fixture::Pixel;
using gl_fixture::ReadFrame;
using gl_fixture::Rgb;

namespace {

void ClearTo(Device* d, uint32_t colour) {
    d->Clear(kClearTarget | kClearZBuffer, colour, 1.0f, 0);
}

void DrawColourQuad(Device* d, float x0, float y0, float x1, float y1, float z, uint32_t colour) {
    ColourVertex q[4];
    ColourQuad(q, x0, y0, x1, y1, z, colour);
    d->SetVertexShader(kFvfScreenColour);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ColourVertex));
}

Rgb RgbOf(uint32_t argb) {
    return Rgb{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
               static_cast<int>(argb & 0xFF)};
}

}  // namespace

// A picture quad at whole-pixel positions with the texture's own size and
// point magnification shows texel (i, j) at pixel (x0 + i, y0 + j).
TEST(GlDevice, PointSampledPictureQuadIsTexelExact) {
    REQUIRE_HEADLESS_GL(d);
    auto texel = [](uint32_t, uint32_t x, uint32_t y) {
        return Argb(255, x * 4 + 1, y * 8 + 2, (x * 7 + y * 13) & 0xFF);
    };
    Texture* t = MakeTexture(d, 64, 32, 0, kFmtA8R8G8B8, texel);
    ASSERT_NE(t, nullptr);
    ClearTo(d, 0);
    Plain2D(d);
    d->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
    d->SetTextureStageState(0, kTssMinFilter, kTexfLinear);
    d->SetTextureStageState(0, kTssMipFilter, kTexfLinear);
    d->SetTexture(0, t);
    ScreenVertex q[4];
    PictureQuad(q, 100, 50, 164, 82, 1.0f, 1.0f, 0xFFFFFFFFu);
    d->SetVertexShader(kFvfScreen);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ScreenVertex));
    const auto f = ReadFrame();
    for (uint32_t y = 48; y < 84; ++y)
        for (uint32_t x = 98; x < 166; ++x) {
            const bool inside = x >= 100 && x < 164 && y >= 50 && y < 82;
            const Rgb want = inside ? RgbOf(texel(0, x - 100, y - 50)) : Rgb{0, 0, 0};
            ASSERT_EQ(Pixel(f, x, y), want) << "pixel " << x << ", " << y;
        }
    t->Release();
}

// Pixel centres sit on whole coordinates: a 1:1 quad at whole positions
// samples each texel's top-left corner, so linear magnification averages
// the 2 x 2 texels around it.
TEST(GlDevice, LinearOneToOneQuadSamplesTexelCorners) {
    REQUIRE_HEADLESS_GL(d);
    auto texel = [](uint32_t, uint32_t x, uint32_t y) { return Argb(255, x * 4, y * 8, 128); };
    Texture* t = MakeTexture(d, 64, 32, 1, kFmtA8R8G8B8, texel);
    ClearTo(d, 0);
    Plain2D(d);
    d->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
    d->SetTextureStageState(0, kTssMinFilter, kTexfLinear);
    d->SetTextureStageState(0, kTssMipFilter, kTexfNone);
    d->SetTexture(0, t);
    ScreenVertex q[4];
    PictureQuad(q, 100, 50, 164, 82, 1.0f, 1.0f, 0xFFFFFFFFu);
    d->SetVertexShader(kFvfScreen);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ScreenVertex));
    const auto f = ReadFrame();
    for (uint32_t y = 51; y < 82; ++y)
        for (uint32_t x = 101; x < 164; ++x) {
            const float r = (static_cast<float>(x - 100) - 0.5f) * 4.0f;
            const float g = (static_cast<float>(y - 50) - 0.5f) * 8.0f;
            const Rgb want{Byte(r / 255.0f), Byte(g / 255.0f), 128};
            ASSERT_TRUE(gl_fixture::Near(Pixel(f, x, y), want, 1)) << "pixel " << x << ", " << y;
        }
    t->Release();
}

// With no texture on stage 0 the stage is skipped: the fade quad's own
// black with alpha F darkens the picture to (1 - F) of itself.
TEST(GlDevice, FadeQuadWithoutTextureDarkensByAlpha) {
    REQUIRE_HEADLESS_GL(d);
    for (uint32_t alpha : {0u, 64u, 128u, 255u}) {
        ClearTo(d, Argb(255, 200, 100, 50));
        Plain2D(d);
        d->SetTexture(0, nullptr);
        d->SetRenderState(kRsAlphaBlendEnable, 1);
        d->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
        d->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
        DrawColourQuad(d, 0, 60, 640, 420, 1.0f, alpha << 24);
        const auto f = ReadFrame();
        const float keep = 1.0f - static_cast<float>(alpha) / 255.0f;
        const Rgb want{Byte(200.0f / 255.0f * keep), Byte(100.0f / 255.0f * keep),
                       Byte(50.0f / 255.0f * keep)};
        EXPECT_TRUE(gl_fixture::Near(Pixel(f, 320, 240), want, 1)) << "alpha " << alpha;
        EXPECT_TRUE(gl_fixture::Near(Pixel(f, 0, 60), want, 1)) << "alpha " << alpha;
        EXPECT_EQ(Pixel(f, 320, 59), (Rgb{200, 100, 50}));
        EXPECT_EQ(Pixel(f, 320, 420), (Rgb{200, 100, 50}));
    }
}

struct BlendCase {
    const char* name;
    uint32_t src, dst;
    Rgb (*expect)(Rgb source, Rgb target);
};

TEST(GlDevice, BlendFactors) {
    REQUIRE_HEADLESS_GL(d);
    const BlendCase cases[] = {
        {"additive", kBlendOne, kBlendOne,
         [](Rgb s, Rgb t) {
             return Rgb{std::min(255, s.r + t.r), std::min(255, s.g + t.g),
                        std::min(255, s.b + t.b)};
         }},
        {"multiplicative", kBlendZero, kBlendSrcColor,
         [](Rgb s, Rgb t) {
             return Rgb{Byte(s.r * t.r / 65025.0f), Byte(s.g * t.g / 65025.0f),
                        Byte(s.b * t.b / 65025.0f)};
         }},
        {"replace", kBlendOne, kBlendZero, [](Rgb s, Rgb) { return s; }},
    };
    const uint32_t target = Argb(255, 100, 50, 200), source = Argb(255, 80, 90, 250);
    for (const BlendCase& c : cases) {
        ClearTo(d, target);
        Plain2D(d);
        d->SetTexture(0, nullptr);
        d->SetRenderState(kRsAlphaBlendEnable, 1);
        d->SetRenderState(kRsSrcBlend, c.src);
        d->SetRenderState(kRsDestBlend, c.dst);
        DrawColourQuad(d, 10, 10, 50, 50, 1.0f, source);
        const auto f = ReadFrame();
        const Rgb want = c.expect(RgbOf(source), RgbOf(target));
        EXPECT_TRUE(gl_fixture::Near(Pixel(f, 30, 30), want, 1)) << c.name;
        EXPECT_EQ(Pixel(f, 60, 30), RgbOf(target)) << c.name;
    }
}

// A quad at z = 0.5 is drawn first; a quad at z = 1.0 then covers it and
// the area beside it, against the depth buffer cleared to 1.0.
TEST(GlDevice, DepthComparisons) {
    REQUIRE_HEADLESS_GL(d);
    struct Case {
        uint32_t func;
        bool overNear, overFar;  // the z = 1 quad wins over the near quad / the cleared depth
    };
    const Case cases[] = {
        {kCmpAlways, true, true}, {kCmpLessEqual, false, true}, {kCmpGreater, true, false},
        {kCmpLess, false, false}, {kCmpEqual, false, true},     {kCmpNever, false, false},
    };
    const uint32_t red = Argb(255, 255, 0, 0), green = Argb(255, 0, 255, 0);
    for (const Case& c : cases) {
        ClearTo(d, 0);
        Plain2D(d);
        d->SetTexture(0, nullptr);
        d->SetRenderState(kRsZEnable, 1);
        d->SetRenderState(kRsZWriteEnable, 1);
        d->SetRenderState(kRsZFunc, kCmpAlways);
        DrawColourQuad(d, 0, 0, 100, 100, 0.5f, red);
        d->SetRenderState(kRsZFunc, c.func);
        DrawColourQuad(d, 0, 0, 200, 100, 1.0f, green);
        const auto f = ReadFrame();
        EXPECT_EQ(Pixel(f, 50, 50), c.overNear ? RgbOf(green) : RgbOf(red)) << "func " << c.func;
        EXPECT_EQ(Pixel(f, 150, 50), c.overFar ? RgbOf(green) : (Rgb{0, 0, 0}))
            << "func " << c.func;
    }
}

// With depth writes off the near quad leaves the depth at 1.0, so a
// LESSEQUAL quad at 1.0 covers it; with the depth test off nothing is
// tested or written.
TEST(GlDevice, DepthWritesAndTestSwitch) {
    REQUIRE_HEADLESS_GL(d);
    const uint32_t red = Argb(255, 255, 0, 0), green = Argb(255, 0, 255, 0);
    ClearTo(d, 0);
    Plain2D(d);
    d->SetRenderState(kRsZEnable, 1);
    d->SetRenderState(kRsZWriteEnable, 0);
    d->SetRenderState(kRsZFunc, kCmpLessEqual);
    DrawColourQuad(d, 0, 0, 100, 100, 0.5f, red);
    DrawColourQuad(d, 0, 0, 100, 100, 1.0f, green);
    EXPECT_EQ(Pixel(ReadFrame(), 50, 50), RgbOf(green));

    ClearTo(d, 0);
    d->SetRenderState(kRsZEnable, 0);
    d->SetRenderState(kRsZWriteEnable, 1);
    DrawColourQuad(d, 0, 0, 100, 100, 0.5f, red);
    d->SetRenderState(kRsZEnable, 1);
    d->SetRenderState(kRsZFunc, kCmpLessEqual);
    DrawColourQuad(d, 0, 0, 100, 100, 1.0f, green);
    EXPECT_EQ(Pixel(ReadFrame(), 50, 50), RgbOf(green));
}

// A triangle that is clockwise on screen survives the default CCW culling
// and is removed by CW culling; a mirroring view reverses its screen
// winding and nothing compensates for that.
TEST(GlDevice, CullingFollowsScreenWindingUnderMirroringView) {
    REQUIRE_HEADLESS_GL(d);
    struct Case {
        bool mirror;
        uint32_t cull;
        bool visible;
    };
    const Case cases[] = {
        {false, kCullCCW, true}, {false, kCullCW, false}, {false, kCullNone, true},
        {true, kCullCCW, false}, {true, kCullCW, true},   {true, kCullNone, true},
    };
    const uint32_t white = 0xFFFFFFFFu;
    // Bottom-left, top, bottom-right: clockwise on screen.
    const PosDiffuse tri[3] = {
        {-0.5f, -0.5f, 0.5f, white}, {0.0f, 0.5f, 0.5f, white}, {0.5f, -0.5f, 0.5f, white}};
    for (const Case& c : cases) {
        ClearTo(d, 0);
        Plain2D(d);
        Matrix view = IdentityMatrix();
        if (c.mirror) view.m[0][0] = -1.0f;
        const Matrix id = IdentityMatrix();
        d->SetTransform(kTsWorld, &id);
        d->SetTransform(kTsView, &view);
        d->SetTransform(kTsProjection, &id);
        d->SetRenderState(kRsCullMode, c.cull);
        d->SetVertexShader(kFvfPosDiffuse);
        d->DrawPrimitiveUP(kPtTriangleList, 1, tri, sizeof(PosDiffuse));
        const Rgb want = c.visible ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
        EXPECT_EQ(Pixel(ReadFrame(), 320, 290), want)
            << "mirror " << c.mirror << " cull " << c.cull;
    }
}

// Screen quads are culled too: wound counter-clockwise they vanish under
// the default mode.
TEST(GlDevice, ScreenQuadWindingIsCulled) {
    REQUIRE_HEADLESS_GL(d);
    ClearTo(d, 0);
    Plain2D(d);
    d->SetRenderState(kRsCullMode, kCullCCW);
    ColourVertex q[4];
    ColourQuad(q, 10, 10, 50, 50, 1.0f, 0xFFFFFFFFu);
    d->SetVertexShader(kFvfScreenColour);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ColourVertex));
    std::swap(q[1], q[2]);  // top-left, bottom-left, top-right: counter-clockwise
    for (auto& v : q) v.x += 100;
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ColourVertex));
    const auto f = ReadFrame();
    EXPECT_EQ(Pixel(f, 30, 30), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(f, 130, 30), (Rgb{0, 0, 0}));
}

// Camera-space normals, transformed by the inverse transpose of world x
// view (not renormalised unless asked), enter the texture matrix as
// (nx, ny, nz, 1); COUNT2 keeps u and v. With the sphere-map matrix
// u = 0.5 nx + 0.5 and v = -0.5 ny + 0.5 pick a texel of a 4 x 4 texture.
TEST(GlDevice, CameraSpaceNormalTexCoordsThroughTextureMatrix) {
    REQUIRE_HEADLESS_GL(d);
    auto texel = [](uint32_t, uint32_t x, uint32_t y) {
        return Argb(255, x * 60 + 20, y * 60 + 20, 100);
    };
    Texture* t = MakeTexture(d, 4, 4, 1, kFmtA8R8G8B8, texel);
    struct Case {
        float worldScale;
        bool rotateView;
        bool normalize;
    };
    const Case cases[] = {{1, false, false}, {2, false, false}, {2, false, true}, {1, true, false}};
    const float n[3] = {0.6f, 0.48f, -0.64f};
    for (const Case& c : cases) {
        ClearTo(d, 0);
        Plain2D(d);
        Matrix world = IdentityMatrix(), view = IdentityMatrix(), tex{};
        for (int i = 0; i < 3; ++i) world.m[i][i] = c.worldScale;
        if (c.rotateView) {  // 90 degrees about z: x goes to y
            view.m[0][0] = 0;
            view.m[0][1] = 1;
            view.m[1][0] = -1;
            view.m[1][1] = 0;
        }
        tex.m[0][0] = 0.5f;
        tex.m[1][1] = -0.5f;
        tex.m[3][0] = 0.5f;
        tex.m[3][1] = 0.5f;
        tex.m[2][2] = 1.0f;
        tex.m[3][3] = 1.0f;
        const Matrix proj = IdentityMatrix();
        d->SetTransform(kTsWorld, &world);
        d->SetTransform(kTsView, &view);
        d->SetTransform(kTsProjection, &proj);
        d->SetTransform(kTsTexture0, &tex);
        d->SetRenderState(kRsNormalizeNormals, c.normalize ? 1 : 0);
        d->SetTexture(0, t);
        d->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
        d->SetTextureStageState(0, kTssMinFilter, kTexfPoint);
        d->SetTextureStageState(0, kTssMipFilter, kTexfNone);
        d->SetTextureStageState(0, kTssTexCoordIndex, kTciCameraSpaceNormal);
        d->SetTextureStageState(0, kTssTextureTransformFlags, kTtffCount2);
        const float e = 0.4f;  // world half size: covers the centre at any scale
        PosNormalTex q[4] = {{-e, e, 0.25f, n[0], n[1], n[2], 0, 0},
                             {e, e, 0.25f, n[0], n[1], n[2], 0, 0},
                             {-e, -e, 0.25f, n[0], n[1], n[2], 0, 0},
                             {e, -e, 0.25f, n[0], n[1], n[2], 0, 0}};
        d->SetVertexShader(kFvfPosNormalTex);
        d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(PosNormalTex));
        // Expected normal in camera space.
        float cx = n[0] / c.worldScale, cy = n[1] / c.worldScale, cz = n[2] / c.worldScale;
        if (c.rotateView) {
            const float rx = -cy, ry = cx;
            cx = rx;
            cy = ry;
        }
        if (c.normalize) {
            const float l = std::sqrt(cx * cx + cy * cy + cz * cz);
            cx /= l;
            cy /= l;
        }
        const float u = 0.5f * cx + 0.5f, v = -0.5f * cy + 0.5f;
        const auto tx = static_cast<uint32_t>(std::floor(u * 4)),
                   ty = static_cast<uint32_t>(std::floor(v * 4));
        EXPECT_EQ(Pixel(ReadFrame(), 320, 240), RgbOf(texel(0, tx, ty)))
            << "scale " << c.worldScale << " rotate " << c.rotateView << " normalize "
            << c.normalize;
    }
    d->SetTextureStageState(0, kTssTexCoordIndex, 0);
    d->SetTextureStageState(0, kTssTextureTransformFlags, kTtffDisable);
    t->Release();
}

namespace {

struct Colour3 {
    float r, g, b;
};

void SetupLit(Device* d, const Material& m, uint32_t ambient) {
    ClearTo(d, 0);
    Plain2D(d);
    d->SetRenderState(kRsLighting, 1);
    d->SetRenderState(kRsAmbient, ambient);
    d->SetMaterial(&m);
    const Matrix id = IdentityMatrix();
    d->SetTransform(kTsWorld, &id);
    d->SetTransform(kTsView, &id);
    d->SetTransform(kTsProjection, &id);
    d->SetTexture(0, nullptr);
}

}  // namespace

// Diffuse = Ce + Ca (Ga + La) + Cd Ld (N.L), clamped, for a directional
// light shining along +z onto a face tilted towards the viewer.
TEST(GlDevice, DirectionalLightMatchesClosedForm) {
    REQUIRE_HEADLESS_GL(d);
    Material m{};
    m.diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    m.ambient = {0.5f, 0.25f, 1.0f, 1.0f};
    m.emissive = {0.05f, 0.0f, 0.1f, 0.0f};
    SetupLit(d, m, Argb(0, 32, 16, 8));
    Light l{};
    l.type = kLightDirectional;
    l.diffuse = {1.0f, 0.9f, 0.5f, 1.0f};
    l.ambient = {0.1f, 0.2f, 0.05f, 1.0f};
    l.direction = {0.0f, 0.0f, 1.0f};
    l.range = 1000.0f;
    d->SetLight(0, &l);
    d->LightEnable(0, true);
    const float n[3] = {0.0f, 0.6f, -0.8f};
    PosNormal q[4] = {{-1, 1, 0.5f, n[0], n[1], n[2]},
                      {1, 1, 0.5f, n[0], n[1], n[2]},
                      {-1, -1, 0.5f, n[0], n[1], n[2]},
                      {1, -1, 0.5f, n[0], n[1], n[2]}};
    d->SetVertexShader(kFvfPosNormal);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(PosNormal));
    const float nl = 0.8f;  // N . (0, 0, -1)
    const float ga[3] = {32 / 255.0f, 16 / 255.0f, 8 / 255.0f};
    const Rgb want{
        Byte(m.emissive.r + m.ambient.r * (ga[0] + l.ambient.r) + m.diffuse.r * l.diffuse.r * nl),
        Byte(m.emissive.g + m.ambient.g * (ga[1] + l.ambient.g) + m.diffuse.g * l.diffuse.g * nl),
        Byte(m.emissive.b + m.ambient.b * (ga[2] + l.ambient.b) + m.diffuse.b * l.diffuse.b * nl)};
    const auto f = ReadFrame();
    EXPECT_TRUE(gl_fixture::Near(Pixel(f, 320, 240), want, 1));
    EXPECT_TRUE(gl_fixture::Near(Pixel(f, 10, 470), want, 1));
    d->LightEnable(0, false);
}

// A point light equidistant from the four corners of a quad: attenuation
// 1 / (a0 + a1 d + a2 d^2), diffuse by N.L, and specular (with the local
// viewer) Cs Ls (N.H)^P added after the stages when enabled.
TEST(GlDevice, PointLightWithSpecularMatchesClosedForm) {
    REQUIRE_HEADLESS_GL(d);
    Material m{};
    m.diffuse = {0.9f, 0.5f, 0.3f, 1.0f};
    m.specular = {0.5f, 0.5f, 1.0f, 1.0f};
    m.power = 4.0f;
    Light l{};
    l.type = kLightPoint;
    l.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    l.specular = {1.0f, 0.6f, 0.4f, 1.0f};
    l.position = {0.0f, 0.0f, -1.5f};
    l.range = 10.0f;
    l.attenuation0 = 0.2f;
    l.attenuation1 = 0.3f;
    for (bool specular : {false, true}) {
        SetupLit(d, m, 0);
        d->SetRenderState(kRsSpecularEnable, specular ? 1 : 0);
        d->SetLight(1, &l);
        d->LightEnable(1, true);
        PosNormal q[4] = {{-1, 1, 0.5f, 0, 0, -1},
                          {1, 1, 0.5f, 0, 0, -1},
                          {-1, -1, 0.5f, 0, 0, -1},
                          {1, -1, 0.5f, 0, 0, -1}};
        d->SetVertexShader(kFvfPosNormal);
        d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(PosNormal));
        // Corner (1, 1, 0.5): to the light (-1, -1, -2), distance sqrt 6.
        const float dist = std::sqrt(6.0f);
        const float att = 1.0f / (0.2f + 0.3f * dist);
        const float nl = 2.0f / dist;
        float h[3] = {-1 / dist, -1 / dist, -2 / dist};  // L
        const float pl = 1.5f;                           // |P|, V = -P / |P|
        h[0] += -1 / pl;
        h[1] += -1 / pl;
        h[2] += -0.5f / pl;
        const float hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        const float nh = -h[2] / hl;
        const float s = specular ? att * std::pow(nh, 4.0f) : 0.0f;
        const Rgb want{Byte(std::min(1.0f, m.diffuse.r * att * nl) +
                            std::min(1.0f, m.specular.r * l.specular.r * s)),
                       Byte(std::min(1.0f, m.diffuse.g * att * nl) +
                            std::min(1.0f, m.specular.g * l.specular.g * s)),
                       Byte(std::min(1.0f, m.diffuse.b * att * nl) +
                            std::min(1.0f, m.specular.b * l.specular.b * s))};
        EXPECT_TRUE(gl_fixture::Near(Pixel(ReadFrame(), 320, 240), want, 1))
            << "specular " << specular << " want " << want.r << "," << want.g << "," << want.b;
        d->LightEnable(1, false);
    }
    d->SetRenderState(kRsSpecularEnable, 0);
}

// Untextured geometry with lighting left on and no light is black; the
// global ambient alone lights it by the ambient material.
TEST(GlDevice, LightingOnWithoutLightsIsBlack) {
    REQUIRE_HEADLESS_GL(d);
    ClearTo(d, Argb(255, 50, 50, 50));
    d->SetRenderState(kRsZEnable, 0);
    d->SetRenderState(kRsCullMode, kCullNone);
    const Matrix id = IdentityMatrix();
    d->SetTransform(kTsWorld, &id);
    d->SetTransform(kTsView, &id);
    d->SetTransform(kTsProjection, &id);
    const PosDiffuse tri[3] = {
        {-1, -1, 0.5f, 0xFFFFFFFFu}, {-1, 3, 0.5f, 0xFFFFFFFFu}, {3, -1, 0.5f, 0xFFFFFFFFu}};
    d->SetVertexShader(kFvfPosDiffuse);
    d->DrawPrimitiveUP(kPtTriangleList, 1, tri, sizeof(PosDiffuse));
    EXPECT_EQ(Pixel(ReadFrame(), 320, 240), (Rgb{0, 0, 0}));
}

// With lighting off the vertex specular colour is added to the textured
// result when SPECULARENABLE is set, and ignored otherwise.
TEST(GlDevice, VertexSpecularAddedAfterTexturingWithLightingOff) {
    REQUIRE_HEADLESS_GL(d);
    Texture* t = SolidTexture(d, Argb(255, 100, 100, 100));
    for (bool specular : {false, true}) {
        ClearTo(d, 0);
        Plain2D(d);
        const Matrix id = IdentityMatrix();
        d->SetTransform(kTsWorld, &id);
        d->SetTransform(kTsView, &id);
        d->SetTransform(kTsProjection, &id);
        d->SetTexture(0, t);
        d->SetRenderState(kRsSpecularEnable, specular ? 1 : 0);
        const uint32_t dif = Argb(255, 128, 200, 255), spe = Argb(0, 60, 30, 200);
        PosDiffSpecTex q[4] = {{-1, 1, 0.5f, dif, spe, 0, 0},
                               {1, 1, 0.5f, dif, spe, 1, 0},
                               {-1, -1, 0.5f, dif, spe, 0, 1},
                               {1, -1, 0.5f, dif, spe, 1, 1}};
        d->SetVertexShader(kFvfPosDiffuseSpecularTex);
        d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(PosDiffSpecTex));
        const float r = 100 / 255.0f * 128 / 255.0f, g = 100 / 255.0f * 200 / 255.0f,
                    b = 100 / 255.0f * 255 / 255.0f;
        const Rgb want =
            specular ? Rgb{Byte(r + 60 / 255.0f), Byte(g + 30 / 255.0f), Byte(b + 200 / 255.0f)}
                     : Rgb{Byte(r), Byte(g), Byte(b)};
        EXPECT_TRUE(gl_fixture::Near(Pixel(ReadFrame(), 320, 240), want, 1))
            << "specular " << specular;
    }
    d->SetRenderState(kRsSpecularEnable, 0);
    t->Release();
}

// Stage 1 MODULATE4X: the stage-0 result times the stage-1 texture times 4,
// clamped; vertices without colour read as opaque white.
TEST(GlDevice, Modulate4xOnStageOne) {
    REQUIRE_HEADLESS_GL(d);
    Texture* wall = SolidTexture(d, Argb(255, 200, 150, 100));
    Texture* smoke = SolidTexture(d, Argb(255, 40, 80, 20));
    ClearTo(d, 0);
    Plain2D(d);
    const Matrix id = IdentityMatrix();
    d->SetTransform(kTsWorld, &id);
    d->SetTransform(kTsView, &id);
    d->SetTransform(kTsProjection, &id);
    d->SetTexture(0, wall);
    d->SetTexture(1, smoke);
    d->SetTextureStageState(1, kTssTexCoordIndex, 1);
    d->SetTextureStageState(1, kTssColorOp, kTopModulate4x);
    PosTex2 q[4] = {{-1, 1, 0.5f, 0, 0, 0, 0},
                    {1, 1, 0.5f, 1, 0, 1, 0},
                    {-1, -1, 0.5f, 0, 1, 0, 1},
                    {1, -1, 0.5f, 1, 1, 1, 1}};
    d->SetVertexShader(kFvfPosTex2);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(PosTex2));
    const Rgb want{Byte(200 / 255.0f * 40 / 255.0f * 4), Byte(150 / 255.0f * 80 / 255.0f * 4),
                   Byte(100 / 255.0f * 20 / 255.0f * 4)};
    EXPECT_TRUE(gl_fixture::Near(Pixel(ReadFrame(), 320, 240), want, 1));
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(1, kTssColorOp, kTopDisable);
    wall->Release();
    smoke->Release();
}

// 16-bit formats with a full mip chain: each level holds its own colour and
// a quad the size of a level shows that level (point mip selection).
TEST(GlDevice, SixteenBitFormatsWithMipLevels) {
    REQUIRE_HEADLESS_GL(d);
    struct Level {
        uint32_t r, g, b, a;  // in the format's own bit depths
    };
    struct Case {
        Format format;
        Level levels[3];
    };
    const Case cases[] = {
        {kFmtR5G6B5, {{31, 0, 10, 0}, {3, 63, 17, 0}, {12, 40, 31, 0}}},
        {kFmtA4R4G4B4, {{15, 6, 3, 8}, {1, 15, 9, 15}, {7, 2, 15, 4}}},
    };
    for (const Case& c : cases) {
        const bool alpha = c.format == kFmtA4R4G4B4;
        auto texel = [&](uint32_t level, uint32_t, uint32_t) -> uint32_t {
            const Level& l = c.levels[level];
            return alpha ? (l.a << 12) | (l.r << 8) | (l.g << 4) | l.b
                         : (l.r << 11) | (l.g << 5) | l.b;
        };
        Texture* t = MakeTexture(d, 4, 4, 0, c.format, texel);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->GetLevelCount(), 3u);
        ClearTo(d, 0);
        Plain2D(d);
        d->SetTexture(0, t);
        d->SetRenderState(kRsAlphaBlendEnable, alpha ? 1 : 0);
        d->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
        d->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
        d->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
        d->SetTextureStageState(0, kTssMinFilter, kTexfPoint);
        d->SetTextureStageState(0, kTssMipFilter, kTexfPoint);
        const float sizes[3] = {4, 2, 1};
        for (int i = 0; i < 3; ++i) {
            ScreenVertex q[4];
            const float x0 = 20.0f * static_cast<float>(i + 1);
            PictureQuad(q, x0, 20, x0 + sizes[i], 20 + sizes[i], 1, 1, 0xFFFFFFFFu);
            d->SetVertexShader(kFvfScreen);
            d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ScreenVertex));
        }
        const auto f = ReadFrame();
        for (int i = 0; i < 3; ++i) {
            const Level& l = c.levels[i];
            Rgb want;
            if (alpha) {  // drawn over black: colour times alpha
                const float a = static_cast<float>(l.a) / 15.0f;
                want = {Byte(l.r / 15.0f * a), Byte(l.g / 15.0f * a), Byte(l.b / 15.0f * a)};
            } else {
                want = {Byte(l.r / 31.0f), Byte(l.g / 63.0f), Byte(l.b / 31.0f)};
            }
            EXPECT_TRUE(gl_fixture::Near(Pixel(f, 20 * (i + 1), 20), want, 1))
                << "format " << c.format << " level " << i;
        }
        t->Release();
    }
    d->SetRenderState(kRsAlphaBlendEnable, 0);
}

// A two-texel texture (red, blue) across a 64-pixel quad with u from 0 to
// 2: wrap repeats it, clamp holds the edge texel.
TEST(GlDevice, WrapAndClampAddressing) {
    REQUIRE_HEADLESS_GL(d);
    const uint32_t red = Argb(255, 255, 0, 0), blue = Argb(255, 0, 0, 255);
    Texture* t = MakeTexture(d, 2, 2, 1, kFmtA8R8G8B8,
                             [&](uint32_t, uint32_t x, uint32_t) { return x == 0 ? red : blue; });
    for (uint32_t mode : {kTaddressWrap, kTaddressClamp}) {
        ClearTo(d, 0);
        Plain2D(d);
        d->SetTexture(0, t);
        d->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
        d->SetTextureStageState(0, kTssMinFilter, kTexfPoint);
        d->SetTextureStageState(0, kTssMipFilter, kTexfNone);
        d->SetTextureStageState(0, kTssAddressU, mode);
        ScreenVertex q[4];
        PictureQuad(q, 100, 100, 164, 110, 2.0f, 1.0f, 0xFFFFFFFFu);
        d->SetVertexShader(kFvfScreen);
        d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(ScreenVertex));
        const auto f = ReadFrame();
        for (uint32_t i = 0; i < 64; ++i) {
            const float u = 2.0f * static_cast<float>(i) / 64.0f;  // at the pixel's centre
            uint32_t tx;
            if (mode == kTaddressWrap) {
                tx = static_cast<uint32_t>(std::floor((u - std::floor(u)) * 2.0f));
            } else {
                tx = std::min(1u, static_cast<uint32_t>(std::floor(u * 2.0f)));
            }
            ASSERT_EQ(Pixel(f, 100 + i, 105), RgbOf(tx == 0 ? red : blue))
                << "mode " << mode << " x " << i;
        }
    }
    d->SetTextureStageState(0, kTssAddressU, kTaddressWrap);
    t->Release();
}

// DrawIndexedPrimitive fetches vertex base + index for the indices from
// StartIndex on; 16- and 32-bit indices alike.
TEST(GlDevice, IndexedStripRangeWithBaseAndStartIndex) {
    REQUIRE_HEADLESS_GL(d);
    for (Format format : {kFmtIndex16, kFmtIndex32}) {
        ClearTo(d, 0);
        Plain2D(d);
        d->SetTexture(0, nullptr);
        // Vertices 0..3: a decoy quad; 4..7 unused; 8..11: the quad drawn.
        ColourVertex v[12];
        ColourQuad(v, 10, 10, 50, 50, 1.0f, Argb(255, 255, 0, 0));
        ColourQuad(v + 4, 60, 10, 100, 50, 1.0f, Argb(255, 0, 0, 255));
        ColourQuad(v + 8, 200, 100, 300, 150, 1.0f, Argb(255, 0, 255, 0));
        VertexBuffer* vb = nullptr;
        ASSERT_EQ(
            d->CreateVertexBuffer(sizeof v, kUsageWriteOnly, kFvfScreenColour, kPoolManaged, &vb),
            kOk);
        void* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, v, sizeof v);
        vb->Unlock();
        const uint32_t indices[7] = {0, 1, 2, 4, 5, 6, 7};  // start at 3: 4..7 relative to base 4
        const uint32_t size = format == kFmtIndex32 ? 4 : 2;
        IndexBuffer* ib = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(7 * size, kUsageWriteOnly, format, kPoolManaged, &ib), kOk);
        ib->Lock(0, 0, &p, 0);
        for (uint32_t i = 0; i < 7; ++i) {
            if (size == 4) {
                std::memcpy(static_cast<uint8_t*>(p) + 4 * i, &indices[i], 4);
            } else {
                const auto s = static_cast<uint16_t>(indices[i]);
                std::memcpy(static_cast<uint8_t*>(p) + 2 * i, &s, 2);
            }
        }
        ib->Unlock();
        d->SetVertexShader(kFvfScreenColour);
        d->SetStreamSource(0, vb, sizeof(ColourVertex));
        d->SetIndices(ib, 4);
        d->DrawIndexedPrimitive(kPtTriangleStrip, 4, 4, 3, 2);
        const auto f = ReadFrame();
        EXPECT_EQ(Pixel(f, 250, 125), (Rgb{0, 255, 0})) << "format " << format;
        EXPECT_EQ(Pixel(f, 30, 30), (Rgb{0, 0, 0}));
        EXPECT_EQ(Pixel(f, 80, 30), (Rgb{0, 0, 0}));
        // The same buffer through DrawPrimitive from vertex 4.
        d->DrawPrimitive(kPtTriangleStrip, 4, 2);
        EXPECT_EQ(Pixel(ReadFrame(), 80, 30), (Rgb{0, 0, 255}));
        vb->Release();
        ib->Release();
    }
}

// Partial locks with NOOVERWRITE leave earlier data in place; DISCARD
// rewrites from fresh storage.
TEST(GlDevice, BufferLocksPartialNoOverwriteAndDiscard) {
    REQUIRE_HEADLESS_GL(d);
    ClearTo(d, 0);
    Plain2D(d);
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(8 * sizeof(ColourVertex), kUsageDynamic, kFvfScreenColour,
                                    kPoolDefault, &vb),
              kOk);
    ColourVertex q[4];
    void* p = nullptr;
    ColourQuad(q, 0, 0, 20, 20, 1.0f, Argb(255, 255, 0, 0));
    vb->Lock(0, sizeof q, &p, kLockDiscard);
    std::memcpy(p, q, sizeof q);
    vb->Unlock();
    d->SetVertexShader(kFvfScreenColour);
    d->SetStreamSource(0, vb, sizeof(ColourVertex));
    d->DrawPrimitive(kPtTriangleStrip, 0, 2);
    ColourQuad(q, 40, 0, 60, 20, 1.0f, Argb(255, 0, 255, 0));
    vb->Lock(sizeof q, sizeof q, &p, kLockNoOverwrite);
    std::memcpy(p, q, sizeof q);
    vb->Unlock();
    d->DrawPrimitive(kPtTriangleStrip, 4, 2);
    d->DrawPrimitive(kPtTriangleStrip, 0, 2);  // the first quad is still there
    auto f = ReadFrame();
    EXPECT_EQ(Pixel(f, 10, 10), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(f, 50, 10), (Rgb{0, 255, 0}));
    ColourQuad(q, 80, 0, 100, 20, 1.0f, Argb(255, 0, 0, 255));
    vb->Lock(0, sizeof q, &p, kLockDiscard);
    std::memcpy(p, q, sizeof q);
    vb->Unlock();
    d->DrawPrimitive(kPtTriangleStrip, 0, 2);
    f = ReadFrame();
    EXPECT_EQ(Pixel(f, 90, 10), (Rgb{0, 0, 255}));
    vb->Release();
}

// The viewport clips screen vertices without moving them, and Clear only
// touches the viewport rectangle.
TEST(GlDevice, ViewportClipsScreenVerticesAndClear) {
    REQUIRE_HEADLESS_GL(d);
    ClearTo(d, 0);
    const Viewport letterbox{0, 60, 640, 360, 0.0f, 1.0f};
    d->SetViewport(&letterbox);
    d->Clear(kClearTarget, Argb(255, 0, 0, 100), 1.0f, 0);
    Plain2D(d);
    DrawColourQuad(d, 0, 0, 640, 100, 1.0f, Argb(255, 255, 255, 0));
    const Viewport full{0, 0, 640, 480, 0.0f, 1.0f};
    d->SetViewport(&full);
    Viewport back{};
    d->GetViewport(&back);
    EXPECT_EQ(back.height, 480u);
    const auto f = ReadFrame();
    EXPECT_EQ(Pixel(f, 320, 30), (Rgb{0, 0, 0}));      // above the viewport: untouched
    EXPECT_EQ(Pixel(f, 320, 80), (Rgb{255, 255, 0}));  // quad rows 60..99, not moved down
    EXPECT_EQ(Pixel(f, 320, 99), (Rgb{255, 255, 0}));
    EXPECT_EQ(Pixel(f, 320, 100), (Rgb{0, 0, 100}));
    EXPECT_EQ(Pixel(f, 320, 419), (Rgb{0, 0, 100}));
    EXPECT_EQ(Pixel(f, 320, 420), (Rgb{0, 0, 0}));
}

// Transformed geometry maps clip space onto the viewport rectangle.
TEST(GlDevice, TransformedGeometryFillsViewport) {
    REQUIRE_HEADLESS_GL(d);
    ClearTo(d, 0);
    const Viewport letterbox{0, 60, 640, 360, 0.0f, 1.0f};
    d->SetViewport(&letterbox);
    Plain2D(d);
    const Matrix id = IdentityMatrix();
    d->SetTransform(kTsWorld, &id);
    d->SetTransform(kTsView, &id);
    d->SetTransform(kTsProjection, &id);
    // The top half of clip space: viewport rows 60..239.
    const uint32_t white = 0xFFFFFFFFu;
    const PosDiffuse q[4] = {
        {-1, 1, 0.5f, white}, {1, 1, 0.5f, white}, {-1, 0, 0.5f, white}, {1, 0, 0.5f, white}};
    d->SetVertexShader(kFvfPosDiffuse);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(PosDiffuse));
    const auto f = ReadFrame();
    EXPECT_EQ(Pixel(f, 0, 59), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(f, 0, 60), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(f, 639, 239), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(f, 639, 240), (Rgb{0, 0, 0}));
    const Viewport full{0, 0, 640, 480, 0.0f, 1.0f};
    d->SetViewport(&full);
}

// A device made at twice the resolution scales screen positions with it.
TEST(GlDevice, ScaledTargetDoublesScreenCoordinates) {
    Device* d = gl_fixture::OpenHeadlessGL(2);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(gl_fixture::gOpenedControl, nullptr);
    EXPECT_EQ(gl_fixture::gOpenedControl->Width(), 1280u);
    EXPECT_EQ(gl_fixture::gOpenedControl->Height(), 960u);
    ClearTo(d, 0);
    Plain2D(d);
    DrawColourQuad(d, 10, 10, 20, 20, 1.0f, 0xFFFFFFFFu);
    const auto f = ReadFrame();
    ASSERT_EQ(f.size(), 1280u * 960u * 3u);
    EXPECT_EQ(Pixel(f, 20, 20, 1280), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(f, 39, 39, 1280), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(f, 40, 40, 1280), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(f, 19, 19, 1280), (Rgb{0, 0, 0}));
    gl_fixture::OpenHeadlessGL();
}

// A device set to another scale while running draws as one made at it,
// and one larger than the driver can hold is refused with the target kept.
TEST(GlDevice, SetScaleRemakesTheTargetAtTheNewSize) {
    Device* d = gl_fixture::OpenHeadlessGL(1);
    ASSERT_NE(d, nullptr);
    GlDeviceControl* control = gl_fixture::gOpenedControl;
    ASSERT_NE(control, nullptr);
    ClearTo(d, 0);
    Plain2D(d);
    DrawColourQuad(d, 10, 10, 20, 20, 1.0f, 0xFFFFFFFFu);  // a program made at scale 1
    ASSERT_TRUE(control->SetScale(2));
    EXPECT_EQ(control->Scale(), 2u);
    EXPECT_EQ(control->Width(), 1280u);
    EXPECT_EQ(control->Height(), 960u);
    auto f = ReadFrame();
    ASSERT_EQ(f.size(), 1280u * 960u * 3u);
    EXPECT_EQ(Pixel(f, 25, 25, 1280), (Rgb{0, 0, 0})) << "the new target starts black";
    DrawColourQuad(d, 10, 10, 20, 20, 1.0f, 0xFFFFFFFFu);
    f = ReadFrame();
    EXPECT_EQ(Pixel(f, 20, 20, 1280), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(f, 39, 39, 1280), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(f, 40, 40, 1280), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(f, 19, 19, 1280), (Rgb{0, 0, 0}));
    EXPECT_GE(control->MaxScale(), 2u);
    EXPECT_LE(control->MaxScale(), kMaxRenderScale);
    EXPECT_FALSE(control->SetScale(control->MaxScale() + 1));
    EXPECT_FALSE(control->SetScale(0));
    EXPECT_EQ(control->Width(), 1280u);
    EXPECT_FALSE(std::string(control->Renderer()).empty());
    gl_fixture::OpenHeadlessGL();
}

// Present shows the frame and leaves the target readable; capabilities
// and the display mode report what the device offers.
TEST(GlDevice, PresentCapsAndDisplayMode) {
    REQUIRE_HEADLESS_GL(d);
    ClearTo(d, Argb(255, 10, 20, 30));
    d->BeginScene(kSceneDrawn);
    d->EndScene();
    EXPECT_EQ(d->Present(), kOk);
    DeviceCaps caps{};
    d->GetDeviceCaps(&caps);
    EXPECT_TRUE(caps.devCaps & kDevCapsHwTransformAndLight);
    EXPECT_GE(caps.maxTextureWidth, 2048u);
    DisplayMode mode{};
    d->GetDisplayMode(&mode);
    EXPECT_EQ(mode.width, 640u);
    EXPECT_EQ(mode.height, 480u);
    EXPECT_EQ(d->CheckTextureFormat(kFmtX8R8G8B8, kFmtA8R8G8B8), kOk);
    EXPECT_EQ(d->CheckTextureFormat(kFmtX8R8G8B8, kFmtA4R4G4B4), kOk);
    EXPECT_NE(d->CheckTextureFormat(kFmtX8R8G8B8, kFmtP8), kOk);
    Texture* t = nullptr;
    EXPECT_NE(d->CreateTexture(caps.maxTextureWidth * 2, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t),
              kOk);
    EXPECT_EQ(t, nullptr);
}

namespace {

// A framebuffer of its own with an RGBA8 colour texture, for the present to
// read from or copy into; bound for reading and drawing.
struct TestFramebuffer {
    GLuint fbo = 0, texture = 0;
    TestFramebuffer(int32_t w, int32_t h, const std::vector<uint8_t>* rgba) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba ? rgba->data() : nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    ~TestFramebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    }
};

// RGBA bytes of a framebuffer, GL row 0 (the bottom) first.
std::vector<uint8_t> ReadRgba(GLuint fbo, int32_t w, int32_t h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

void PaintRed(GLuint fbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Window pixels that differ from what the picture at `r` should show: a
// target pixel per whole-multiple square, or, stretched, a value within
// one level of the 2 x 2 target pixels around its sample point; black
// outside `r`.
size_t WrongWindowPixels(const std::vector<uint8_t>& window, int32_t dw, int32_t dh,
                         const std::vector<uint8_t>& target, int32_t tw, int32_t th,
                         const DrawableRect& r, bool whole, std::string* first) {
    size_t wrong = 0;
    for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
            // The window's row y from the top is GL row dh - 1 - y.
            const uint8_t* got = &window[(static_cast<size_t>(dh - 1 - y) * dw + x) * 4];
            bool ok = true;
            if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height) {
                ok = got[0] == 0 && got[1] == 0 && got[2] == 0;
            } else if (whole) {
                const int32_t k = r.width / tw;
                const uint8_t* want =
                    &target[(static_cast<size_t>((y - r.y) / k) * tw + (x - r.x) / k) * 4];
                ok = std::memcmp(got, want, 3) == 0;
            } else {
                const float sx = (static_cast<float>(x - r.x) + 0.5f) * static_cast<float>(tw) /
                                     static_cast<float>(r.width) -
                                 0.5f;
                const float sy = (static_cast<float>(y - r.y) + 0.5f) * static_cast<float>(th) /
                                     static_cast<float>(r.height) -
                                 0.5f;
                const int32_t x0 = std::clamp(static_cast<int32_t>(std::floor(sx)), 0, tw - 1);
                const int32_t y0 = std::clamp(static_cast<int32_t>(std::floor(sy)), 0, th - 1);
                for (int c = 0; c < 3 && ok; ++c) {
                    int lo = 255, hi = 0;
                    for (int32_t ty : {y0, std::min(y0 + 1, th - 1)})
                        for (int32_t tx : {x0, std::min(x0 + 1, tw - 1)}) {
                            const int v = target[(static_cast<size_t>(ty) * tw + tx) * 4 + c];
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                        }
                    ok = got[c] + 1 >= lo && got[c] <= hi + 1;
                }
            }
            if (!ok && wrong++ == 0)
                *first = "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                         std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                         std::to_string(got[2]);
        }
    return wrong;
}

}  // namespace

// Present copies the target into the window: at whole multiples of its size
// each target pixel becomes an exact square, stretched it is filtered, and
// everything around the picture is black however the window's buffer
// started out. The borders are cleared again only once the layout changes.
TEST(GlDevice, PresentShowsTheTargetInTheWindowBlackAroundIt) {
    REQUIRE_HEADLESS_GL(d);
    struct Case {
        int32_t w, h;
        uint32_t scale;
        bool wholeMultiples;
        bool whole;  // a whole multiple of the target
    };
    const Case cases[] = {
        {1024, 768, 1, true, true},  {1920, 1080, 1, true, true},  {1280, 960, 1, true, true},
        {1000, 500, 1, true, true},  {500, 700, 1, true, false},   {1024, 768, 2, true, false},
        {1920, 1080, 2, true, true}, {1024, 768, 1, false, false}, {1280, 960, 1, false, true},
    };
    for (const Case& c : cases) {
        const auto tw = static_cast<int32_t>(640 * c.scale),
                   th = static_cast<int32_t>(480 * c.scale);
        // A target of noise, alpha 1 as the device keeps it.
        std::vector<uint8_t> target(static_cast<size_t>(tw) * th * 4);
        uint32_t seed = 12345u + c.scale;
        for (size_t i = 0; i < target.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            target[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(seed >> 24);
        }
        TestFramebuffer source(tw, th, &target);
        TestFramebuffer window(c.w, c.h, nullptr);
        PaintRed(window.fbo);
        GlStateCache cache;
        GlWindowLayout layout;
        const DrawableRect r = PictureInDrawable(c.w, c.h, c.scale, c.wholeMultiples);
        const auto present = [&](bool bordersDrawn) {
            cache.Invalidate();  // the test's own calls went past it
            BlitTargetToWindow(&cache, &layout, source.fbo, static_cast<uint32_t>(tw),
                               static_cast<uint32_t>(th), c.scale, window.fbo, c.w, c.h,
                               c.wholeMultiples, bordersDrawn);
        };
        present(false);
        std::string first;
        EXPECT_EQ(WrongWindowPixels(ReadRgba(window.fbo, c.w, c.h), c.w, c.h, target, tw, th, r,
                                    c.whole, &first),
                  0u)
            << c.w << "x" << c.h << " at scale " << c.scale << ": " << first;
        // Once every buffer of the window has its black borders, they are
        // left alone: paint one red and it stays; an overlay drawn outside
        // the picture has them cleared again.
        for (int i = 1; i < kWindowBuffers; ++i) present(false);
        const bool borders = r.width < c.w || r.height < c.h;
        if (!borders) continue;
        PaintRed(window.fbo);
        present(false);
        const std::vector<uint8_t> kept = ReadRgba(window.fbo, c.w, c.h);
        EXPECT_EQ(kept[0], 255) << c.w << "x" << c.h << ": borders cleared again";
        present(true);
        EXPECT_EQ(WrongWindowPixels(ReadRgba(window.fbo, c.w, c.h), c.w, c.h, target, tw, th, r,
                                    c.whole, &first),
                  0u)
            << c.w << "x" << c.h << " after an overlay: " << first;
    }
    gl_fixture::OpenHeadlessGL();
}

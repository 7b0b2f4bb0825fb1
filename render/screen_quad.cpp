#include "render/screen_quad.h"
#include "device/screen_geometry.h"

#include "render/math.h"
#include "textures/texture_table.h"

TextureExtent TextureExtentOf(int slot) {
    const TextureRecord& r = gTextures[slot];
    if (r.p2Width == 0 || r.p2Height == 0) return TextureExtent{0.0f, 0.0f};
    return TextureExtent{static_cast<float>(r.width) / static_cast<float>(r.p2Width),
                         static_cast<float>(r.height) / static_cast<float>(r.p2Height)};
}

uint8_t FadeByte(float f) { return static_cast<uint8_t>(FloatToInt(f * 255.0f)); }

uint32_t ByteColour(float byteValue) {
    return static_cast<uint32_t>(static_cast<uint8_t>(FloatToInt(byteValue))) * 0x01010101u;
}

uint32_t ClampedFadeColour(float f) {
    if (f > 1.0f) {
        f = 1.0f;
    } else if (f < 0.0f) {
        f = 0.0f;
    }
    return static_cast<uint32_t>(FadeByte(f)) * 0x01010101u;
}

uint32_t FadeRampColour(const FadeRamp& r, float t) {
    if (t < r.start || t > r.end) return 0;
    if (t < r.fullFrom) return ByteColour((t - r.start) * r.inMul / r.inDiv);
    if (t <= r.fullTo) return 0xFFFFFFFFu;
    return ByteColour((r.end - t) * r.outMul / r.outDiv);
}

ScreenQuad MakeScreenQuad(float x0, float y0, float x1, float y1, float z, float rhw) {
    ScreenQuad q{};
    const float xs[4] = {x0, x1, x0, x1};
    const float ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) q.v[i] = ScreenVertex{xs[i], ys[i], z, rhw, 0u, 0.0f, 0.0f};
    return q;
}

PlainScreenQuad MakePlainScreenQuad(float x0, float y0, float x1, float y1, float z, float rhw) {
    PlainScreenQuad q{};
    const float xs[4] = {x0, x1, x0, x1};
    const float ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) q.v[i] = PlainScreenVertex{xs[i], ys[i], z, rhw, 0.0f, 0.0f};
    return q;
}

namespace {
template <typename Quad>
void SetTexCoords(Quad* q, float u0, float v0, float u1, float v1);

template <typename Quad>
void SetSheetRect(Quad* q, int slot, float layoutWidth, float layoutHeight, const SheetRect& r) {
    const TextureExtent e = TextureExtentOf(slot);
    SetTexCoords(q, r.x0 / layoutWidth * e.u, r.y0 / layoutHeight * e.v, r.x1 / layoutWidth * e.u,
                 r.y1 / layoutHeight * e.v);
}

template <typename Quad>
void SetTexCoords(Quad* q, float u0, float v0, float u1, float v1) {
    q->v[0].u = u0;
    q->v[0].v = v0;
    q->v[1].u = u1;
    q->v[1].v = v0;
    q->v[2].u = u0;
    q->v[2].v = v1;
    q->v[3].u = u1;
    q->v[3].v = v1;
}
}  // namespace

void SetQuadTexCoords(ScreenQuad* q, float u0, float v0, float u1, float v1) {
    SetTexCoords(q, u0, v0, u1, v1);
}

void SetQuadTexCoords(PlainScreenQuad* q, float u0, float v0, float u1, float v1) {
    SetTexCoords(q, u0, v0, u1, v1);
}

void SetQuadSheetRect(ScreenQuad* q, int slot, float layoutWidth, float layoutHeight,
                      const SheetRect& r) {
    SetSheetRect(q, slot, layoutWidth, layoutHeight, r);
}

void SetQuadSheetRect(PlainScreenQuad* q, int slot, float layoutWidth, float layoutHeight,
                      const SheetRect& r) {
    SetSheetRect(q, slot, layoutWidth, layoutHeight, r);
}

void SetQuadPicture(ScreenQuad* q, int slot) {
    const TextureExtent e = TextureExtentOf(slot);
    SetQuadTexCoords(q, 0.0f, 0.0f, e.u, e.v);
}

void SetQuadColour(ScreenQuad* q, uint32_t colour) {
    for (ScreenVertex& v : q->v) v.diffuse = colour;
}

FadeQuad MakeFadeQuad() {
    FadeQuad q{};
    const float xs[4] = {0.0f, kScreenWidth, 0.0f, kScreenWidth};
    const float ys[4] = {kLetterboxTop, kLetterboxTop, kLetterboxBottom, kLetterboxBottom};
    for (int i = 0; i < 4; ++i) q.v[i] = ColourScreenVertex{xs[i], ys[i], 1.0f, 1.0f, 0u};
    return q;
}

Texture* SlotTexture(int slot) { return gTextures[slot].texture; }

void SetQuadStates(uint32_t vertexFormat) {
    gDevice->SetRenderState(kRsZEnable, 0);
    gDevice->SetRenderState(kRsZWriteEnable, 0);
    gDevice->SetRenderState(kRsCullMode, kCullNone);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 0);
    gDevice->SetRenderState(kRsLighting, 0);
    gDevice->SetVertexShader(vertexFormat);
}

void SetPlainQuadStates() { SetQuadStates(kFvfScreen); }

void SetAdditiveQuadStates(uint32_t vertexFormat) {
    gDevice->SetRenderState(kRsZEnable, 0);
    gDevice->SetRenderState(kRsZWriteEnable, 0);
    gDevice->SetRenderState(kRsCullMode, kCullNone);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendOne);
    gDevice->SetRenderState(kRsDestBlend, kBlendOne);
    gDevice->SetRenderState(kRsLighting, 0);
    gDevice->SetVertexShader(vertexFormat);
}

void SetFarPlaneQuadStates(uint32_t vertexFormat) {
    gDevice->SetRenderState(kRsZEnable, 1);
    gDevice->SetRenderState(kRsZWriteEnable, 1);
    gDevice->SetRenderState(kRsZFunc, kCmpAlways);
    gDevice->SetRenderState(kRsCullMode, kCullNone);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 0);
    gDevice->SetRenderState(kRsLighting, 0);
    gDevice->SetVertexShader(vertexFormat);
}

void DrawQuad(const ScreenQuad& q) {
    gDevice->DrawPrimitiveUP(kPtTriangleStrip, 2, q.v, sizeof(ScreenVertex));
}

void DrawQuad(const PlainScreenQuad& q) {
    gDevice->DrawPrimitiveUP(kPtTriangleStrip, 2, q.v, sizeof(PlainScreenVertex));
}

namespace {
template <typename Quad>
void DrawFarPlane(const Quad& q, int slot, uint32_t vertexFormat) {
    gDevice->SetTexture(0, SlotTexture(slot));
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
    SetFarPlaneQuadStates(vertexFormat);
    DrawQuad(q);
    gDevice->SetRenderState(kRsZFunc, kCmpLessEqual);
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
}
}  // namespace

void DrawFarPlanePicture(const ScreenQuad& q, int slot) { DrawFarPlane(q, slot, kFvfScreen); }

void DrawFarPlanePicture(const PlainScreenQuad& q, int slot) {
    DrawFarPlane(q, slot, kFvfScreenTex);
}

void DrawPlainFadedQuad(ScreenQuad* q, int slot, uint32_t colour) {
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
    SetQuadColour(q, colour);
    gDevice->SetTexture(0, SlotTexture(slot));
    SetPlainQuadStates();
    DrawQuad(*q);
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
}

void DrawFadeQuad(FadeQuad* q, uint32_t alpha) {
    for (ColourScreenVertex& v : q->v) v.diffuse = (alpha & 0xFFu) << 24;
    gDevice->SetTexture(0, nullptr);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    gDevice->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    gDevice->SetVertexShader(kFvfScreenColour);
    gDevice->DrawPrimitiveUP(kPtTriangleStrip, 2, q->v, sizeof(ColourScreenVertex));
}

// The one way the demo draws in 2D: pre-transformed screen vertices, four at
// a time as a two-triangle strip (top-left, top-right, bottom-left,
// bottom-right), tinted by a fade that becomes a grey level in all four
// colour bytes. Every 2D layer uses these helpers.
#pragma once

#include <cstdint>

#include "device/device.h"

// 28 bytes, vertex format 0x144 (kFvfScreen): screen pixels, colour, uv.
struct ScreenVertex {
    float x, y;        // render-target pixels, 0,0 = top-left of the 640 x 480 target
    float z, rhw;      // depth and reciprocal w; 1 and 1 in the fixed quads
    uint32_t diffuse;  // packed A8R8G8B8
    float u, v;        // 0,0 = top-left of the texture
    bool operator==(const ScreenVertex&) const = default;
};
static_assert(sizeof(ScreenVertex) == 28);

// 24 bytes, vertex format 260 (kFvfScreenTex): no colour, shows the texture unfaded.
struct PlainScreenVertex {
    float x, y, z, rhw;
    float u, v;
    bool operator==(const PlainScreenVertex&) const = default;
};
static_assert(sizeof(PlainScreenVertex) == 24);

// 20 bytes, vertex format 68 (kFvfScreenColour): no texture.
struct ColourScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    bool operator==(const ColourScreenVertex&) const = default;
};
static_assert(sizeof(ColourScreenVertex) == 20);

struct ScreenQuad {
    ScreenVertex v[4];
    bool operator==(const ScreenQuad&) const = default;
};

struct PlainScreenQuad {
    PlainScreenVertex v[4];
    bool operator==(const PlainScreenQuad&) const = default;
};

// Four untextured vertices covering the letterbox; black, alpha = the fade.
struct FadeQuad {
    ColourScreenVertex v[4];
    bool operator==(const FadeQuad&) const = default;
};

// Part of the texture that the picture covers: picture size over the
// power-of-two texture size of a prepared slot. (1, 1) for an exact fit.
struct TextureExtent {
    float u, v;
};
TextureExtent TextureExtentOf(int slot);

// ---------------------------------------------------------------- fades
// Fade byte of a factor nominally 0..1: f * 255 rounded to nearest even.
uint8_t FadeByte(float f);
// A byte value (already scaled to 0..255) rounded and replicated into all
// four colour bytes: the colour of a fade ramp expression.
uint32_t ByteColour(float byteValue);
// The fade factor clamped to 0..1, as a colour with all four bytes equal.
uint32_t ClampedFadeColour(float f);

// A piecewise-linear ramp: 0 before `start`, rising as
// (t - start) * inMul / inDiv until `fullFrom`, 0xFFFFFFFF up to `fullTo`,
// falling as (end - t) * outMul / outDiv until `end`, 0 after it. The
// products are evaluated exactly in that order, in single precision.
struct FadeRamp {
    float start, fullFrom, fullTo, end;
    float inMul, inDiv, outMul, outDiv;
};
uint32_t FadeRampColour(const FadeRamp& ramp, float t);

// ---------------------------------------------------------------- building quads
// A quad from (x0, y0) to (x1, y1) with depth z and rhw, uv 0..(u1, v1)
// from (u0, v0), colour 0.
ScreenQuad MakeScreenQuad(float x0, float y0, float x1, float y1, float z = 1.0f, float rhw = 1.0f);
PlainScreenQuad MakePlainScreenQuad(float x0, float y0, float x1, float y1, float z = 1.0f,
                                    float rhw = 1.0f);
// Left vertices take u0, right ones u1; top vertices v0, bottom ones v1.
void SetQuadTexCoords(ScreenQuad* q, float u0, float v0, float u1, float v1);
void SetQuadTexCoords(PlainScreenQuad* q, float u0, float v0, float u1, float v1);
// The whole picture of a slot: (0, 0) to its extent.
void SetQuadPicture(ScreenQuad* q, int slot);

// A rectangle of a sprite sheet in pixels of the layout the sheet was drawn
// for (for example 1024 x 512), whatever size the picture was prepared at.
struct SheetRect {
    float x0, y0, x1, y1;
};
// Texture coordinates of a sheet rectangle in the slot's prepared picture:
// each coordinate over the layout size, times the slot's extent. A slot
// never prepared gives 0 throughout.
void SetQuadSheetRect(ScreenQuad* q, int slot, float layoutWidth, float layoutHeight,
                      const SheetRect& r);
void SetQuadSheetRect(PlainScreenQuad* q, int slot, float layoutWidth, float layoutHeight,
                      const SheetRect& r);
void SetQuadColour(ScreenQuad* q, uint32_t colour);
// The fade quad over the letterbox (0,60)-(640,420), z 1, rhw 1.
FadeQuad MakeFadeQuad();

// ---------------------------------------------------------------- drawing
// Depth off, depth writes off, no culling, no blending, no lighting; vertex
// format 0x144. The state of an opaque picture quad.
void SetPlainQuadStates();
// The same states with another screen vertex format (260 for quads of
// PlainScreenVertex).
void SetQuadStates(uint32_t vertexFormat);
// A quad that adds its light to what is there (ONE / ONE blending), with
// depth off, no culling and no lighting.
void SetAdditiveQuadStates(uint32_t vertexFormat);
// An opaque quad that writes depth 1.0 wherever it covers, whatever the
// buffer held (depth test on, always passing, writes on), so the 3D pass
// after it starts from a clean far plane. No culling, blending or lighting.
void SetFarPlaneQuadStates(uint32_t vertexFormat);
// A slot's picture as the far plane of a 3D pass: point-sampled, with the
// far-plane states (depth 1.0 written wherever it covers, whatever the
// buffer held); afterwards the depth test is back to less-or-equal and
// magnification to linear. The quad's colour is the caller's.
void DrawFarPlanePicture(const ScreenQuad& q, int slot);
void DrawFarPlanePicture(const PlainScreenQuad& q, int slot);
// The whole sequence of a plain faded picture: point magnification, the
// colour to the four vertices, the slot's texture, the plain states, the
// draw, linear magnification again.
void DrawPlainFadedQuad(ScreenQuad* q, int slot, uint32_t colour);
// Draws a quad with the states already set (one DrawPrimitiveUP strip).
void DrawQuad(const ScreenQuad& q);
void DrawQuad(const PlainScreenQuad& q);
// Darkens the letterbox towards black by `alpha` (0..255): no texture,
// SRCALPHA / INVSRCALPHA blending, vertex format 68. Depth states are the
// caller's.
void DrawFadeQuad(FadeQuad* q, uint32_t alpha);
// The texture of a slot, or null when it is not resident.
Texture* SlotTexture(int slot);

// Sprites drawn over less of the target: a textured screen quad added to
// the target (blend ONE / ONE) whose texture is black around a smaller
// picture is drawn with a scissor rectangle around the part of the quad
// where the filtered texture can be other than black. The triangles stay
// the same, so every pixel drawn gets exactly what it got before; each
// pixel left out would have added exactly nothing, since black times the
// diffuse colour is black.
//
// The part is found from each texture level's box of texels that are not
// black (their colour bits are not all 0), kept with the texture as its
// levels are written. A bilinear sample reaches one texel beyond the box on
// each side; one more texel is added for the rasterizer's fixed-point
// texture coordinates. The levels counted are every level up to one past
// those the quad's texel density can sample. Each of the quad's two
// triangles maps the screen to the texture affinely; the part is the
// bounding box, within the triangle's own, of where that map meets the
// reach of the boxes. Pure; the software layer (gl_software_layer.h) asks
// it for draws from user memory.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"
#include "device/gl_program_key.h"
#include "device/vertex_format.h"

// Texels of one level that are not black: columns x0..x1 and rows y0..y1,
// inclusive; `any` false when every texel is black.
struct TexelBox {
    bool any = false;
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The box of a level of w x h texels in `format` (tightly packed); false
// when the format's colour bits are not known here.
bool NonBlackBox(const uint8_t* texels, uint32_t w, uint32_t h, uint32_t format, TexelBox* box);

// A texture's boxes, one per level (level 0 first), and its level-0 size.
struct TextureFootprint {
    uint32_t width = 0, height = 0;
    std::vector<TexelBox> levels;
    bool known = false;  // every level's box is known
};

// Whether draws in this state are sprites that can be trimmed: screen
// vertices with a diffuse colour and a texture coordinate set, added to the
// target (ONE / ONE) without depth writes, through stage 0 alone with a
// colour that is zero wherever the texture's is (the texture, or the
// texture times anything), the vertices' first set passed through
// unprojected, clamped in u and v.
bool TrimmableSpriteState(const DeviceState& state, const ProgramKey& key,
                          const VertexLayout& layout);

enum class SpriteTrim { Whole, Trimmed, Nothing };

// The part of a quad to draw, in the vertices' units: x0 <= x1, y0 <= y1.
struct SpriteBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// For a two-triangle strip of four vertices drawn in a trimmable state:
// Trimmed sets `part`; Nothing when no sample can be other than black;
// Whole when nothing can be left out, or the quad is not one this can
// answer for (texture coordinates outside 0..1, perspective, a triangle
// without area). `magnified` (when given) tells, for Trimmed, whether
// every pixel of the quad magnifies its texture with room to spare: fewer
// than kMagnifiedTexelsPerPixel level-0 texels per pixel along either
// screen axis, summed over the texture's axes, in both triangles, so the
// level of detail is below 0 however the rasterizer rounds its
// derivatives, at any render scale.
constexpr double kMagnifiedTexelsPerPixel = 0.95;
SpriteTrim TrimSpriteQuad(const VertexLayout& layout, const TextureFootprint& texture,
                          const void* vertices, uint32_t stride, SpriteBox* part,
                          bool* magnified = nullptr);

// Sprites drawn over less of the target: a textured screen rectangle added
// to the target (blend ONE / ONE) whose texture is black around a smaller
// picture is drawn with the scissor narrowed to the part of the rectangle
// where the filtered texture can be other than black. The triangles stay
// the same, so every pixel drawn gets exactly what it got before; each
// pixel left out would have added exactly nothing.
//
// The part is found from each texture level's box of texels that are not
// black (their colour bits are not all 0), kept with the texture as its
// levels are written. A bilinear sample reaches one texel beyond the box on
// each side; one more texel is added for the rasterizer's fixed-point
// texture coordinates. The levels counted are every level up to one past
// those the rectangle's size can sample. Pure; the OpenGL back end asks it
// for draws from user memory.
#pragma once

#include <cstdint>
#include <vector>

#include "device/gl_device_state.h"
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

enum class SpriteTrim { Whole, Trimmed, Nothing };

// The part of a rectangle to draw, in the vertices' units: x0 <= x1, y0 <= y1.
struct SpriteBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// For a two-triangle strip of four vertices: Trimmed sets `part`; Nothing
// when no sample can be other than black; Whole when the draw is not such
// a sprite or nothing can be left out.
SpriteTrim TrimAdditiveSprite(const FixedFunctionState& state, const ProgramKey& key,
                              const VertexLayout& layout, const TextureFootprint& texture,
                              const void* vertices, uint32_t stride, SpriteBox* part);

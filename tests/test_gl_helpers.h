// Small builders shared by the OpenGL conformance tests: vertex records of
// the demo's formats, quads in strip order, solid and patterned textures.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "device/device.h"

namespace gl_test {

struct ScreenVertex {  // 324: xyzrhw, diffuse, uv
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
struct ColourVertex {  // 68: xyzrhw, diffuse
    float x, y, z, rhw;
    uint32_t diffuse;
};
struct PosDiffuse {  // 66: xyz, diffuse
    float x, y, z;
    uint32_t diffuse;
};
struct PosNormal {  // 18: xyz, normal
    float x, y, z, nx, ny, nz;
};
struct PosNormalTex {  // 274: xyz, normal, uv
    float x, y, z, nx, ny, nz, u, v;
};
struct PosDiffSpecTex {  // 450: xyz, diffuse, specular, uv
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};
struct PosTex2 {  // 514: xyz, two uv sets
    float x, y, z, u0, v0, u1, v1;
};

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Top-left, top-right, bottom-left, bottom-right: clockwise on screen.
inline void ColourQuad(ColourVertex q[4], float x0, float y0, float x1, float y1, float z,
                       uint32_t colour) {
    q[0] = {x0, y0, z, 1.0f, colour};
    q[1] = {x1, y0, z, 1.0f, colour};
    q[2] = {x0, y1, z, 1.0f, colour};
    q[3] = {x1, y1, z, 1.0f, colour};
}

inline void PictureQuad(ScreenVertex q[4], float x0, float y0, float x1, float y1, float u1,
                        float v1, uint32_t colour) {
    q[0] = {x0, y0, 1.0f, 1.0f, colour, 0.0f, 0.0f};
    q[1] = {x1, y0, 1.0f, 1.0f, colour, u1, 0.0f};
    q[2] = {x0, y1, 1.0f, 1.0f, colour, 0.0f, v1};
    q[3] = {x1, y1, 1.0f, 1.0f, colour, u1, v1};
}

// States of a plain 2D pass: no depth, no culling, no lighting, no blending.
inline void Plain2D(Device* d) {
    d->SetRenderState(kRsZEnable, 0);
    d->SetRenderState(kRsZWriteEnable, 0);
    d->SetRenderState(kRsCullMode, kCullNone);
    d->SetRenderState(kRsAlphaBlendEnable, 0);
    d->SetRenderState(kRsLighting, 0);
}

// A texture whose every level is filled by texel(level, x, y), a value of
// the texture's own format (16 or 32 bits).
inline Texture* MakeTexture(Device* d, uint32_t w, uint32_t h, uint32_t levels, Format f,
                            const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& texel) {
    Texture* t = nullptr;
    if (d->CreateTexture(w, h, levels, 0, f, kPoolManaged, &t) != kOk) return nullptr;
    const uint32_t bpp = f == kFmtA8R8G8B8 || f == kFmtX8R8G8B8 ? 4 : 2;
    for (uint32_t level = 0; level < t->GetLevelCount(); ++level) {
        LevelDesc desc;
        t->GetLevelDesc(level, &desc);
        LockedRect r;
        t->LockRect(level, &r, 0);
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x) {
                const uint32_t v = texel(level, x, y);
                std::memcpy(
                    static_cast<uint8_t*>(r.bits) + y * static_cast<uint32_t>(r.pitch) + x * bpp,
                    &v, bpp);
            }
        t->UnlockRect(level);
    }
    return t;
}

inline Texture* SolidTexture(Device* d, uint32_t colour) {
    return MakeTexture(d, 1, 1, 1, kFmtA8R8G8B8,
                       [=](uint32_t, uint32_t, uint32_t) { return colour; });
}

// Colour channel c (0..255 as float) to the byte the target stores.
inline int Byte(float v) {
    if (v < 0.0f) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    return static_cast<int>(std::lrintf(v * 255.0f));
}

}  // namespace gl_test

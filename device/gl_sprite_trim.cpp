#include "device/gl_sprite_trim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The stage-0 colour is zero wherever the texture's colour is: the texture
// alone, or the texture times anything.
bool ZeroWithTexture(uint8_t op, const uint8_t args[3]) {
    switch (op) {
    case kTopSelectArg1: return args[1] == kTaTexture;
    case kTopSelectArg2: return args[2] == kTaTexture;
    case kTopModulate: return args[1] == kTaTexture || args[2] == kTaTexture;
    default: return false;
    }
}

struct Corner {
    float x, y, z, rhw, u, v;
    uint32_t diffuse;
};

Corner ReadCorner(const VertexLayout& layout, const uint8_t* v) {
    Corner c;
    std::memcpy(&c.x, v + layout.positionOffset, 4);
    std::memcpy(&c.y, v + layout.positionOffset + 4, 4);
    std::memcpy(&c.z, v + layout.positionOffset + 8, 4);
    std::memcpy(&c.rhw, v + layout.positionOffset + 12, 4);
    std::memcpy(&c.diffuse, v + layout.diffuseOffset, 4);
    std::memcpy(&c.u, v + layout.texCoordOffset[0], 4);
    std::memcpy(&c.v, v + layout.texCoordOffset[0] + 4, 4);
    return c;
}

// The fraction of the rectangle, along one axis of a level `size` texels
// long, where a sample may reach the texels lo..hi: [first, last].
void Reach(uint32_t lo, uint32_t hi, uint32_t size, float* first, float* last) {
    const float n = static_cast<float>(size);
    // Multiples of 1/(2n): exact, as n is a power of two or the fraction
    // is clamped.
    *first = std::max(0.0f, (static_cast<float>(lo) - 1.5f) / n);
    *last = std::min(1.0f, (static_cast<float>(hi) + 2.5f) / n);
}

}  // namespace

bool NonBlackBox(const uint8_t* texels, uint32_t w, uint32_t h, uint32_t format, TexelBox* box) {
    uint32_t bytes = 0, mask = 0;
    switch (format) {
    case kFmtR5G6B5: bytes = 2, mask = 0xFFFFu; break;
    case kFmtA1R5G5B5:
    case kFmtX1R5G5B5: bytes = 2, mask = 0x7FFFu; break;
    case kFmtA4R4G4B4: bytes = 2, mask = 0x0FFFu; break;
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8: bytes = 4, mask = 0x00FFFFFFu; break;
    case kFmtR8G8B8: bytes = 3, mask = 0x00FFFFFFu; break;
    default: return false;
    }
    *box = TexelBox{};
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = texels + static_cast<size_t>(y) * w * bytes;
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t texel = 0;
            std::memcpy(&texel, row + static_cast<size_t>(x) * bytes, bytes);
            if ((texel & mask) == 0) continue;
            if (!box->any) {
                *box = TexelBox{true, x, y, x, y};
            } else {
                box->x0 = std::min(box->x0, x);
                box->x1 = std::max(box->x1, x);
                box->y0 = std::min(box->y0, y);
                box->y1 = std::max(box->y1, y);
            }
        }
    }
    return true;
}

SpriteTrim TrimAdditiveSprite(const FixedFunctionState& state, const ProgramKey& key,
                              const VertexLayout& layout, const TextureFootprint& texture,
                              const void* vertices, uint32_t stride, SpriteBox* part) {
    const uint32_t* rs = state.rs;
    if (!texture.known || texture.levels.empty()) return SpriteTrim::Whole;
    if (!layout.screenSpace || !layout.hasDiffuse || layout.texCoordSets < 1)
        return SpriteTrim::Whole;
    if (!rs[kRsAlphaBlendEnable] || rs[kRsSrcBlend] != kBlendOne || rs[kRsDestBlend] != kBlendOne)
        return SpriteTrim::Whole;
    if (rs[kRsZEnable] && rs[kRsZWriteEnable]) return SpriteTrim::Whole;
    if (key.specular && layout.hasSpecular) return SpriteTrim::Whole;
    if (key.stages != 1) return SpriteTrim::Whole;
    const StageKey& st = key.stage[0];
    if (!st.hasTexture || !ZeroWithTexture(st.colorOp, st.colorArg)) return SpriteTrim::Whole;
    if (st.texGen != kGenPassThru || st.texSet != 0 || st.transformCount != 0 || st.projected)
        return SpriteTrim::Whole;
    // Clamped: no sample reaches round to the other side.
    if (state.tss[0][kTssAddressU] != kTaddressClamp ||
        state.tss[0][kTssAddressV] != kTaddressClamp)
        return SpriteTrim::Whole;

    const auto* bytes = static_cast<const uint8_t*>(vertices);
    Corner c[4];
    for (int n = 0; n < 4; ++n) c[n] = ReadCorner(layout, bytes + n * stride);
    // An upright rectangle in strip order with the whole texture on it,
    // one colour, one depth and one rhw (so no perspective).
    if (!(c[0].x == c[2].x && c[1].x == c[3].x && c[0].y == c[1].y && c[2].y == c[3].y))
        return SpriteTrim::Whole;
    const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int n = 0; n < 4; ++n) {
        if (c[n].u != uvs[n][0] || c[n].v != uvs[n][1]) return SpriteTrim::Whole;
        if (c[n].diffuse != c[0].diffuse || c[n].z != c[0].z || c[n].rhw != c[0].rhw)
            return SpriteTrim::Whole;
    }
    const float x0 = c[0].x, x1 = c[1].x, y0 = c[0].y, y1 = c[2].y;
    const float w = std::fabs(x1 - x0), h = std::fabs(y1 - y0);
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h))
        return SpriteTrim::Whole;

    // Texels per pixel at level 0; its log is the level of detail. A
    // magnified sprite samples level 0 alone, a reduced one the levels
    // floor(lod) and the next; one level more is counted, and every level
    // above them (each level's reach is counted whole, so more are safe).
    const float rho = std::max(static_cast<float>(texture.width) / w,
                               static_cast<float>(texture.height) / h);
    const size_t sampled =
        rho > 1.0f ? static_cast<size_t>(std::min(std::floor(std::log2(rho)), 62.0f)) + 1 : 0;
    const size_t last = std::min(texture.levels.size() - 1, sampled + 1);
    float u0 = 1.0f, u1 = 0.0f, v0 = 1.0f, v1 = 0.0f;
    bool any = false;
    for (size_t level = 0; level <= last; ++level) {
        const TexelBox& b = texture.levels[level];
        if (!b.any) continue;
        const uint32_t lw = std::max(1u, texture.width >> level);
        const uint32_t lh = std::max(1u, texture.height >> level);
        float a, z;
        Reach(b.x0, b.x1, lw, &a, &z);
        u0 = std::min(u0, a);
        u1 = std::max(u1, z);
        Reach(b.y0, b.y1, lh, &a, &z);
        v0 = std::min(v0, a);
        v1 = std::max(v1, z);
        any = true;
    }
    if (!any) return SpriteTrim::Nothing;
    if (u0 == 0.0f && u1 == 1.0f && v0 == 0.0f && v1 == 1.0f) return SpriteTrim::Whole;
    // The part, on the rectangle's own mapping.
    auto along = [](float from, float to, float f) { return from + f * (to - from); };
    const float xa = along(x0, x1, u0), xb = along(x0, x1, u1);
    const float ya = along(y0, y1, v0), yb = along(y0, y1, v1);
    *part = SpriteBox{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
    return SpriteTrim::Trimmed;
}

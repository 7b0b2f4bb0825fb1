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
    float x, y, rhw, u, v;
};

Corner ReadCorner(const VertexLayout& layout, const uint8_t* v) {
    Corner c;
    std::memcpy(&c.x, v + layout.positionOffset, 4);
    std::memcpy(&c.y, v + layout.positionOffset + 4, 4);
    std::memcpy(&c.rhw, v + layout.positionOffset + 12, 4);
    std::memcpy(&c.u, v + layout.texCoordOffset[0], 4);
    std::memcpy(&c.v, v + layout.texCoordOffset[0] + 4, 4);
    return c;
}

// Where along one axis of a level `size` texels long a sample may reach
// the texels lo..hi, in texture coordinates: [first, last]. A linear
// sample at u weighs the two texels whose centres lie within a texel of
// u * size, so it reaches half a texel beyond the box on either side; a
// sixteenth of a texel more covers the rasterizer's sub-texel steps (a
// 256th at most). A reach that gets to an edge goes on past it, where the
// clamped texture repeats the edge texel.
void Reach(uint32_t lo, uint32_t hi, uint32_t size, double* first, double* last) {
    constexpr double kReach = 0.5 + 1.0 / 16.0;
    const double n = size;
    const double a = (static_cast<double>(lo) - kReach) / n;
    const double z = (static_cast<double>(hi) + 1.0 + kReach) / n;
    *first = a <= 0.0 ? -1.0 : a;
    *last = z >= 1.0 ? 2.0 : z;
}

// One triangle's affine map from the screen to the texture:
// (u, v) = (a x + b y + c, d x + e y + f).
struct Affine {
    double a, b, c, d, e, f;
};

bool AffineOf(const Corner& p, const Corner& q, const Corner& r, Affine* m) {
    const double x1 = q.x - p.x, y1 = q.y - p.y, x2 = r.x - p.x, y2 = r.y - p.y;
    const double det = x1 * y2 - x2 * y1;
    // Less than a hundredth of a pixel of area: too thin to answer for.
    if (!(std::fabs(det) > 0.02)) return false;
    const double u1 = q.u - p.u, u2 = r.u - p.u, v1 = q.v - p.v, v2 = r.v - p.v;
    m->a = (u1 * y2 - u2 * y1) / det;
    m->b = (u2 * x1 - u1 * x2) / det;
    m->d = (v1 * y2 - v2 * y1) / det;
    m->e = (v2 * x1 - v1 * x2) / det;
    m->c = p.u - m->a * p.x - m->b * p.y;
    m->f = p.v - m->d * p.x - m->e * p.y;
    return true;
}

// The last level a triangle with this map can sample: texels per pixel
// along the screen's axes, summed over the texture's axes (no less than
// the rasterizer's length, however it takes it), give the level of
// detail; a reduced triangle samples its floor and the next level.
double TexelsPerPixel(const Affine& m, const TextureFootprint& t) {
    const double w = t.width, h = t.height;
    return std::max(std::fabs(m.a) * w + std::fabs(m.d) * h,
                    std::fabs(m.b) * w + std::fabs(m.e) * h);
}

size_t LastSampledLevel(const Affine& m, const TextureFootprint& t) {
    const double rho = TexelsPerPixel(m, t);
    if (!(rho > 1.0)) return 0;
    return static_cast<size_t>(std::min(std::floor(std::log2(rho)), 62.0)) + 1;
}

// The box of points, grown to hold (x, y).
struct Bounds {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void Add(double x, double y) {
        if (!any) {
            *this = Bounds{true, x, y, x, y};
            return;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
};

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
    if (!texels) return true;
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

bool TrimmableSpriteState(const DeviceState& state, const ProgramKey& key,
                          const VertexLayout& layout) {
    const uint32_t* rs = state.render;
    if (!layout.screenSpace || !layout.hasDiffuse || layout.texCoordSets < 1) return false;
    if (!rs[kRsAlphaBlendEnable] || rs[kRsSrcBlend] != kBlendOne || rs[kRsDestBlend] != kBlendOne)
        return false;
    if (rs[kRsZEnable] && rs[kRsZWriteEnable]) return false;
    if (key.specular && layout.hasSpecular) return false;
    if (key.stages != 1) return false;
    const StageKey& st = key.stage[0];
    if (!st.hasTexture || !ZeroWithTexture(st.colorOp, st.colorArg)) return false;
    if (st.texGen != kGenPassThru || st.texSet != 0 || st.transformCount != 0 || st.projected)
        return false;
    // Clamped: no sample reaches round to the other side.
    return state.stage[0][kTssAddressU] == kTaddressClamp &&
           state.stage[0][kTssAddressV] == kTaddressClamp;
}

SpriteTrim TrimSpriteQuad(const VertexLayout& layout, const TextureFootprint& texture,
                          const void* vertices, uint32_t stride, SpriteBox* part, bool* magnified) {
    if (!texture.known || texture.levels.empty() || texture.width == 0 || texture.height == 0)
        return SpriteTrim::Whole;
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    Corner c[4];
    Bounds quad;
    for (int n = 0; n < 4; ++n) {
        c[n] = ReadCorner(layout, bytes + static_cast<size_t>(n) * stride);
        // Every coordinate inside the texture, so that only rounding takes
        // a sample past an edge; one rhw, so no perspective.
        if (!(c[n].u >= 0.0f && c[n].u <= 1.0f && c[n].v >= 0.0f && c[n].v <= 1.0f))
            return SpriteTrim::Whole;
        if (c[n].rhw != c[0].rhw || !std::isfinite(c[n].x) || !std::isfinite(c[n].y))
            return SpriteTrim::Whole;
        quad.Add(c[n].x, c[n].y);
    }
    // The strip's triangles: 0 1 2 and 1 3 2.
    const int tri[2][3] = {{0, 1, 2}, {1, 3, 2}};
    Affine maps[2];
    for (int t = 0; t < 2; ++t)
        if (!AffineOf(c[tri[t][0]], c[tri[t][1]], c[tri[t][2]], &maps[t])) return SpriteTrim::Whole;

    Bounds drawn;
    for (int t = 0; t < 2; ++t) {
        const Affine& m = maps[t];
        // The reach of every counted level's box, one level past those
        // sampled.
        const size_t last = std::min(texture.levels.size() - 1, LastSampledLevel(m, texture) + 1);
        Bounds reach;
        for (size_t level = 0; level <= last; ++level) {
            const TexelBox& b = texture.levels[level];
            if (!b.any) continue;
            double u0, u1, v0, v1;
            Reach(b.x0, b.x1, std::max(1u, texture.width >> level), &u0, &u1);
            Reach(b.y0, b.y1, std::max(1u, texture.height >> level), &v0, &v1);
            reach.Add(u0, v0);
            reach.Add(u1, v1);
        }
        if (!reach.any) continue;
        // The reach's corners back on the screen through the inverse map,
        // within the triangle's own box.
        const double det = m.a * m.e - m.b * m.d;
        if (!(std::fabs(det) > 0.0)) return SpriteTrim::Whole;
        Bounds onScreen;
        for (double u : {reach.x0, reach.x1}) {
            for (double v : {reach.y0, reach.y1}) {
                const double du = u - m.c, dv = v - m.f;
                onScreen.Add((m.e * du - m.b * dv) / det, (m.a * dv - m.d * du) / det);
            }
        }
        Bounds own;
        for (int k = 0; k < 3; ++k) own.Add(c[tri[t][k]].x, c[tri[t][k]].y);
        const double x0 = std::max(onScreen.x0, own.x0), x1 = std::min(onScreen.x1, own.x1);
        const double y0 = std::max(onScreen.y0, own.y0), y1 = std::min(onScreen.y1, own.y1);
        if (!(x0 <= x1) || !(y0 <= y1)) continue;
        drawn.Add(x0, y0);
        drawn.Add(x1, y1);
    }
    if (!drawn.any) return SpriteTrim::Nothing;
    // Nothing left out: the quad's own box.
    if (drawn.x0 <= quad.x0 && drawn.x1 >= quad.x1 && drawn.y0 <= quad.y0 && drawn.y1 >= quad.y1)
        return SpriteTrim::Whole;
    *part = SpriteBox{static_cast<float>(drawn.x0), static_cast<float>(drawn.y0),
                      static_cast<float>(drawn.x1), static_cast<float>(drawn.y1)};
    if (magnified)
        *magnified = TexelsPerPixel(maps[0], texture) < kMagnifiedTexelsPerPixel &&
                     TexelsPerPixel(maps[1], texture) < kMagnifiedTexelsPerPixel;
    return SpriteTrim::Trimmed;
}

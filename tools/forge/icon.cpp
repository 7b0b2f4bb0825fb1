// The program's icon: a glowing metaball cluster between the two letterbox
// bars, on a rounded dark tile with transparent corners. Painted in unit
// coordinates, so every size shows the same picture.

#include <cmath>
#include <stdexcept>
#include <string>

#include "forge.h"

namespace forge {

namespace {

// Colour and coverage of one sample at unit coordinates (u, v), -1..1, y down.
struct Sample {
    Rgb c;
    float alpha;
};

constexpr float kTile = 0.94f;     // half-width of the rounded tile
constexpr float kBarEdge = 0.58f;  // the bars cover |v| beyond this

// The metaball field: three balls, inside where it reaches 1.
float Field(float u, float v) {
    const float balls[3][3] = {
        {-0.17f, -0.06f, 0.30f}, {0.22f, -0.10f, 0.24f}, {0.04f, 0.20f, 0.22f}};
    float f = 0.0f;
    for (const auto& b : balls) {
        const float du = u - b[0], dv = v - b[1];
        f += b[2] * b[2] / (du * du + dv * dv + 1e-6f);
    }
    return f;
}

Sample Paint(float u, float v) {
    // Rounded tile (a superellipse); outside it the icon is transparent.
    const float ru = std::fabs(u) / kTile, rv = std::fabs(v) / kTile;
    if (ru * ru * ru * ru + rv * rv * rv * rv > 1.0f) return {{}, 0.0f};

    // Night-blue backdrop with a faint glow behind the cluster.
    Rgb c = Mix(Hex(0x161c3a), Hex(0x06070e), Clamp01((v + 1.0f) * 0.5f));
    const float f = Field(u, v);
    c = c + Hex(0xff7a20) * (0.35f * Clamp01(f * 0.5f));

    if (f >= 1.0f) {
        // Lit like a sphere-mapped surface: the field's slope gives the
        // normal, a warm ramp its depth, a white key light its shine.
        const float e = 0.002f;
        const float gu = (Field(u + e, v) - Field(u - e, v)) / (2.0f * e);
        const float gv = (Field(u, v + e) - Field(u, v - e)) / (2.0f * e);
        const float len = std::sqrt(gu * gu + gv * gv + 64.0f);
        const float nu = -gu / len, nv = -gv / len, nz = 8.0f / len;
        const float light = Clamp01(-0.45f * nu - 0.55f * nv + 0.70f * nz);
        const float depth = Smooth(1.0f, 4.0f, f);
        Rgb body = Mix(Mix(Hex(0x7a1c00), Hex(0xe8780c), depth), Hex(0xffd060), light * light);
        body = body + Hex(0xffffff) * std::pow(light, 24.0f);
        c = body;
    }

    // The letterbox bars, each with the bright blue line on its inner edge.
    const float av = std::fabs(v);
    if (av > kBarEdge) {
        c = Mix(Hex(0x1a2030), Hex(0x07080c), Clamp01((av - kBarEdge) / (kTile - kBarEdge)));
    }
    const float line = std::exp(-std::pow((av - kBarEdge) * 60.0f, 2.0f));
    const float sweep = 0.3f + 0.7f * std::exp(-u * u * 2.5f);
    c = c + Hex(0x3c8cff) * (line * sweep);
    return {c, 1.0f};
}

}  // namespace

Bytes MakeIcon(int size) {
    if (size < kMinIconSize || size > kMaxIconSize)
        throw std::runtime_error("icon size " + std::to_string(size) + " is outside " +
                                 std::to_string(kMinIconSize) + ".." +
                                 std::to_string(kMaxIconSize));
    Picture p(size, size);
    constexpr int kGrid = 4;  // 4 x 4 samples a pixel
    const float scale = 2.0f / float(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgb sum;
            float cover = 0.0f;
            for (int sy = 0; sy < kGrid; ++sy)
                for (int sx = 0; sx < kGrid; ++sx) {
                    const float u = (float(x) + (float(sx) + 0.5f) / kGrid) * scale - 1.0f;
                    const float v = (float(y) + (float(sy) + 0.5f) / kGrid) * scale - 1.0f;
                    const Sample s = Paint(u, v);
                    sum = sum + s.c * s.alpha;
                    cover += s.alpha;
                }
            float* px = p.At(x, y);
            const float a = cover / float(kGrid * kGrid);
            // Colour not premultiplied: the average of the covered samples.
            const Rgb c = cover > 0.0f ? sum * (1.0f / cover) : Rgb{};
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
            px[3] = a;
        }
    return EncodePng(Quantise(p), true);
}

}  // namespace forge

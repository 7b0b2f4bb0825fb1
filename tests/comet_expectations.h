// What the comet scenes must draw: the paths and colours computed
// independently from the random sequence, the sprites from the comet
// engine; shared by the comet trail and comet echo tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gl_fixture.h"
#include "render/math.h"
#include "scenes/comet_engine.h"

namespace comet_testing {

struct Path {
    float f[24];
    uint32_t colour;
};

// `count` comets as an initialiser draws them from a fresh sequence:
// magnitude r * span / 32767 + 0.2 and a sign per frequency, `skipped`
// unused numbers, then red, green and blue from the low bytes of three.
inline std::vector<Path> ExpectedPaths(int count, float span, int skipped) {
    kRandomRecord.reset();
    std::vector<Path> paths(static_cast<size_t>(count));
    for (Path& p : paths) {
        for (float& f : p.f) {
            f = static_cast<float>(RandomNext()) * span / 32767.0f + 0.2f;
            if (RandomNext() % 2 == 1) f = -f;
        }
        for (int k = 0; k < skipped; ++k) RandomNext();
        const uint32_t r = static_cast<uint32_t>(RandomNext()) % 256;
        const uint32_t g = static_cast<uint32_t>(RandomNext()) % 256;
        const uint32_t b = static_cast<uint32_t>(RandomNext()) % 256;
        p.colour = 0xFF000000u + r * 0x10000u + g * 0x100u + b;
    }
    kRandomRecord.reset();
    return paths;
}

// A comet's sprite as the engine places it at t: the scenes' tests check
// what the scenes make of it (trails, echoes, colours); the engine's own
// tests (test_scene_comets.cpp, CometEngine) check the projection against
// what it must show.
inline CometSprite SpriteAt(const Path& p, float t) {
    return ProjectComet(CometFrameMatrix(CometViewProjection(), t), CometPosition(p.f, t));
}

// Red, green and blue times the float factor `times` times, each product
// in double rounded to nearest.
inline uint32_t Dimmed(uint32_t colour, float factor, int times) {
    for (int k = 0; k < times; ++k) {
        uint32_t out = colour & 0xFF000000u;
        for (int shift : {16, 8, 0}) {
            const double v =
                static_cast<double>((colour >> shift) & 0xFF) * static_cast<double>(factor);
            out |= static_cast<uint32_t>(std::nearbyint(v)) << shift;
        }
        colour = out;
    }
    return colour;
}

}  // namespace comet_testing

namespace comet_testing {

// A sprite quad as drawn: four vertices in strip order, two triangles
// (0, 1, 2) and (1, 3, 2), each adding its colour where it covers.
struct DrawnQuad {
    float x[4], y[4];
    uint32_t colour;
};

struct ExpectedPixelValue {
    int r = 0, g = 0, b = 0;
    bool ambiguous = false;  // within `margin` of an edge: left unchecked
};

// The additive sum, clamped to 255, of every quad triangle covering the
// point (white sprite texture), for points at least `margin` pixels from
// every triangle edge.
inline ExpectedPixelValue ExpectedAdditivePixel(const std::vector<DrawnQuad>& quads, float px,
                                                float py, float margin) {
    ExpectedPixelValue out;
    const int tris[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (const DrawnQuad& q : quads) {
        for (const auto& t : tris) {
            int sign = 0;
            bool inside = true;
            for (int e = 0; e < 3; ++e) {
                const double ax = q.x[t[e]], ay = q.y[t[e]];
                const double bx = q.x[t[(e + 1) % 3]], by = q.y[t[(e + 1) % 3]];
                const double len = std::hypot(bx - ax, by - ay);
                if (len == 0.0) {
                    inside = false;  // degenerate: covers nothing
                    break;
                }
                const double d = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / len;
                const double dist = std::fabs(d);
                // Only an edge near the point within the edge's span matters.
                const double along = ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / (len * len);
                if (dist < margin && along > -margin / len && along < 1.0 + margin / len)
                    out.ambiguous = true;
                const int s = d > 0 ? 1 : -1;
                if (sign == 0)
                    sign = s;
                else if (s != sign)
                    inside = false;
            }
            if (!inside) continue;
            out.r += static_cast<int>((q.colour >> 16) & 255);
            out.g += static_cast<int>((q.colour >> 8) & 255);
            out.b += static_cast<int>(q.colour & 255);
        }
    }
    out.r = out.r > 255 ? 255 : out.r;
    out.g = out.g > 255 ? 255 : out.g;
    out.b = out.b > 255 ? 255 : out.b;
    return out;
}

}  // namespace comet_testing

namespace comet_testing {

// Samples the letterbox of an additive frame every `step` pixels and checks
// each unambiguous sample against the sum of the quads covering it.
// Returns how many lit and how many black samples were checked.
struct FrameCheck {
    int lit = 0, black = 0;
};
inline FrameCheck CheckAdditiveFrame(const std::vector<uint8_t>& frame,
                                     const std::vector<DrawnQuad>& quads, uint32_t step) {
    FrameCheck out;
    for (uint32_t y = 62; y < 418; y += step) {
        for (uint32_t x = 2; x < 638; x += step) {
            const ExpectedPixelValue e = ExpectedAdditivePixel(quads, static_cast<float>(x) + 0.5f,
                                                               static_cast<float>(y) + 0.5f, 1.5f);
            if (e.ambiguous) continue;
            const gl_fixture::Rgb want{e.r, e.g, e.b};
            const gl_fixture::Rgb got = gl_fixture::Pixel(frame, x, y);
            EXPECT_TRUE(gl_fixture::Near(got, want, 2))
                << "pixel " << x << "," << y << " got " << ::testing::PrintToString(got) << " want "
                << ::testing::PrintToString(want);
            if (e.r + e.g + e.b == 0)
                ++out.black;
            else
                ++out.lit;
        }
    }
    return out;
}

}  // namespace comet_testing

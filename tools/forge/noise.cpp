/*
 * Turns integer hashes of lattice points into repeatable noise with no stored state. Noise2 blends
 * the pulls of hashed gradients at the four corners of a cell, and Fbm stacks several Noise2
 * layers. Cells hashes one feature point into each lattice cell and measures the distance to the
 * nearest. Both kinds wrap lattice coordinates before hashing, which is what makes a period tile.
 */
#include "noise.h"

#include <cmath>

namespace forge {

// Three zeros hash to zero, since each step maps zero to itself.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ c * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Dropping the low 8 bits leaves 24, which a float holds exactly, so the largest result is
// 16777215/16777216 and 1.0 is not reached.
float HashUnit(uint32_t a, uint32_t b, uint32_t c) {
    return float(Hash(a, b, c) >> 8) * (1.0f / 16777216.0f);
}

namespace {

// The % operator keeps the sign of v, hence the correction: -1 with period 4 becomes 3. A period
// of 0 or less leaves v alone.
int Wrap(int v, int period) {
    if (period <= 0) return v;
    int r = v % period;
    return r < 0 ? r + period : r;
}

// Gradient at a lattice point: one of 16 directions on the unit circle.
void Gradient(int ix, int iy, uint32_t seed, float* gx, float* gy) {
    static const float kDirs[16][2] = {{1.0f, 0.0f},
                                       {0.9238795f, 0.3826834f},
                                       {0.7071068f, 0.7071068f},
                                       {0.3826834f, 0.9238795f},
                                       {0.0f, 1.0f},
                                       {-0.3826834f, 0.9238795f},
                                       {-0.7071068f, 0.7071068f},
                                       {-0.9238795f, 0.3826834f},
                                       {-1.0f, 0.0f},
                                       {-0.9238795f, -0.3826834f},
                                       {-0.7071068f, -0.7071068f},
                                       {-0.3826834f, -0.9238795f},
                                       {0.0f, -1.0f},
                                       {0.3826834f, -0.9238795f},
                                       {0.7071068f, -0.7071068f},
                                       {0.9238795f, -0.3826834f}};
    // The top four bits of the hash give an index of 0 to 15, matching the table size.
    uint32_t h = Hash(uint32_t(ix), uint32_t(iy), seed) >> 28;
    *gx = kDirs[h][0];
    *gy = kDirs[h][1];
}

// Slope and curvature are zero at 0 and 1, so neighbouring cells join without visible creases.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

}  // namespace

float Noise2(float x, float y, uint32_t seed, int px, int py) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    float corner[4];
    for (int k = 0; k < 4; ++k) {
        int dx = k & 1, dy = k >> 1;
        float gx, gy;
        // Only the hashed coordinates wrap; the offsets below stay relative to the real cell.
        Gradient(Wrap(ix + dx, px), Wrap(iy + dy, py), seed, &gx, &gy);
        corner[k] = gx * (tx - float(dx)) + gy * (ty - float(dy));
    }
    float u = Fade(tx), v = Fade(ty);
    float a = corner[0] + (corner[1] - corner[0]) * u;
    float b = corner[2] + (corner[3] - corner[2]) * u;
    // With unit gradients the blend peaks near 0.707 at a cell centre, and 1.41 brings that to
    // about 1.
    return (a + (b - a) * v) * 1.41f;
}

float Fbm(float x, float y, uint32_t seed, int octaves, float gain, int px, int py) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise2(x, y, seed + uint32_t(o) * 101u, px, py);
        norm += amp;
        amp *= gain;
        x *= 2.0f;
        y *= 2.0f;
        // The period doubles along with the frequency, so a base period of 4 becomes 8, then 16,
        // and still spans the same picture width. Zero stays zero.
        px *= 2;
        py *= 2;
    }
    // At least one octave is needed, or this divides zero by zero.
    return sum / norm;
}

float Cells(float x, float y, uint32_t seed, int px, int py, uint32_t* id) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float best = 1e9f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int cx = Wrap(ix + dx, px), cy = Wrap(iy + dy, py);
            float ox = HashUnit(uint32_t(cx), uint32_t(cy), seed);
            float oy = HashUnit(uint32_t(cx), uint32_t(cy), seed + 7u);
            // The distance uses the unwrapped cell, so it stays continuous across the seam where
            // the hashed cell jumps back to 0.
            float ddx = float(ix + dx) + ox - x, ddy = float(iy + dy) + oy - y;
            float d = std::sqrt(ddx * ddx + ddy * ddy);
            if (d < best) {
                best = d;
                if (id) *id = Hash(uint32_t(cx), uint32_t(cy), seed + 13u);
            }
        }
    return best;
}

}  // namespace forge

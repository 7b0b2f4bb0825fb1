// Deterministic noise: integer hashing on a lattice, smooth interpolation in
// float. The same seed and arguments give the same value on every run; with a
// period the lattice wraps, so a picture painted over one period tiles.
#pragma once

#include <cstdint>

namespace forge {

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c);
// Uniform 0..1 from the hash of three integers.
float HashUnit(uint32_t a, uint32_t b, uint32_t c);

// Gradient noise, about -1..1, lattice period px x py (0 = no wrap).
float Noise2(float x, float y, uint32_t seed, int px = 0, int py = 0);
// Sum of octaves: frequency doubles, amplitude times gain. Normalised to
// about -1..1. With periods, each octave wraps at period << octave.
float Fbm(float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int px = 0, int py = 0);
// Cellular noise: distance to the nearest feature point (lattice cells of
// size 1, period px x py), and the id of its cell.
float Cells(float x, float y, uint32_t seed, int px, int py, uint32_t* id = nullptr);

// A small deterministic generator for scattering shapes.
struct Scatter {
    uint32_t state;
    explicit Scatter(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float Unit() { return float(Next() >> 8) * (1.0f / 16777216.0f); }
    float Range(float a, float b) { return a + (b - a) * Unit(); }
};

}  // namespace forge

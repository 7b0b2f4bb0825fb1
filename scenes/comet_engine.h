// The comet engine shared by the comet trails and the comet
// echoes: random Lissajous paths inside a box, a fixed camera,
// the cloud turning about the world's vertical axis at one radian per
// second, and the projection of each comet to a glowing sprite square drawn
// additively. The two scenes keep their own records; only the arithmetic and
// the render states live here (defined in comet_engine.cpp).
#pragma once

#include <cstdint>

#include "device/device.h"
#include "render/screen_quad.h"

constexpr int kCometFrequencies = 24;  // f1..f24 of the path formulas

// Draws f1..f24 in order from the shared random sequence, two numbers each:
// a magnitude r * span / 32767 + 0.2 and a sign (negative for an odd draw).
void DrawCometFrequencies(float* f, float span);
// Three draws: their low bytes become red, green and blue; alpha 255.
uint32_t DrawCometColour();

// The fixed view (world y is depth, z is up, depth offset 500) times the
// fixed projection, summed element by element.
Matrix CometViewProjection();
// The cloud's turn by t radians about the world z axis, times `viewProjection`.
Matrix CometFrameMatrix(const Matrix& viewProjection, float t);

// Position of a comet with frequencies f at demo time t: X within +-400,
// Y (depth) within +-800, Z (up) within +-200.
Vector3 CometPosition(const float* f, float t);

// A comet projected by the frame matrix: x and y offsets from the screen
// centre in pixels (y pointing up the world's z) and the sprite's half size.
struct CometSprite {
    float ox, oy;  // inv * sx', inv * sy'
    float half;    // 20000 * inv
};
// A comet exactly in the eye plane (depth term 0) would divide by zero; it
// collapses to an empty square at the screen centre instead.
CometSprite ProjectComet(const Matrix& frame, const Vector3& p);

// Red, green and blue bytes times `factor`, each product formed in double
// and rounded to nearest even; alpha kept.
uint32_t DimCometColour(uint32_t colour, float factor);

// Sprite texture on stage 0 clamped in u and v, no depth, no culling,
// additive blending, no lighting, screen vertices with colour and uv.
void SetCometStates();
// Stage-0 addressing back to wrapping, which the other scenes expect.
void RestoreCometAddressing();

// A sprite square before its first frame: position and colour 0, z and rhw
// 1, the whole sprite picture (uv 0..1 from the top-left corner).
void InitCometSquare(ScreenQuad* q);

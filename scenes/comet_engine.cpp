// The comet engine shared by the comet trails and the comet echoes: random
// paths, the fixed camera and the turning cloud, the projection to sprite
// squares, the dimming of their colours and their render states.
#include "scenes/comet_engine.h"

#include <cmath>
#include <cstdint>

#include "device/device.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "textures/texture_table.h"

void DrawCometFrequencies(float* f, float span) {
    for (int n = 0; n < kCometFrequencies; ++n) {
        const float magnitude = static_cast<float>(RandomNext()) * span / 32767.0f + 0.2f;
        f[n] = (RandomNext() & 1) ? -magnitude : magnitude;
    }
}

uint32_t DrawCometColour() {
    const uint32_t r = static_cast<uint32_t>(RandomNext()) & 0xFFu;
    const uint32_t g = static_cast<uint32_t>(RandomNext()) & 0xFFu;
    const uint32_t b = static_cast<uint32_t>(RandomNext()) & 0xFFu;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

Matrix CometViewProjection() {
    // 320 / 0.7 across, 4/3 of that upwards; 1000/999 maps near 1 and far
    // 1000 to depths 0..1.
    const Matrix projection{{{457.142853f, 0.0f, 0.0f, 0.0f},
                             {0.0f, 609.523804f, 0.0f, 0.0f},
                             {0.0f, 0.0f, 1.001001f, 1.0f},
                             {0.0f, 0.0f, -1.001001f, 0.0f}}};
    return MatrixMultiply(kFrontView, projection);
}

Matrix CometFrameMatrix(const Matrix& viewProjection, float t) {
    Matrix turn = IdentityMatrix();
    EulerRotation(&turn, 0.0f, 0.0f, t);
    return MatrixMultiply(turn, viewProjection);
}

Vector3 CometPosition(const float* f, float t) {
    // f[n - 1] is the frequency fn of the path formulas.
    auto at = [&](int a, int b) { return (f[a - 1] + f[b - 1]) * t; };
    const float x =
        (SinF(at(5, 4)) + CosF(at(6, 3)) + SinF(at(7, 2)) + CosF(at(8, 1))) * 400.0f / 4.0f;
    const float y =
        (CosF(at(13, 12)) + SinF(at(14, 11)) + CosF(at(15, 10)) + SinF(at(16, 9))) * 800.0f / 4.0f;
    const float z =
        (SinF(at(24, 20)) + CosF(at(23, 19)) + SinF(at(22, 18)) + CosF(at(21, 17))) * 200.0f / 4.0f;
    return Vector3{x, y, z};
}

CometSprite ProjectComet(const Matrix& m, const Vector3& p) {
    const float sx = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const float sy = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    // The third column: the depth the projection maps, not w.
    const float sz = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    if (sz == 0.0f) return CometSprite{0.0f, 0.0f, 0.0f};
    const float inv = 1.0f / sz;
    return CometSprite{inv * sx, inv * sy, 20000.0f * inv};
}

uint32_t DimCometColour(uint32_t colour, float factor) {
    // The factor is the float nearest to 0.9 or 0.7, slightly below it, so
    // an exact half in decimal (255 * 0.9 = 229.5) rounds down.
    auto dim = [&](int shift) {
        const double product =
            static_cast<double>((colour >> shift) & 0xFFu) * static_cast<double>(factor);
        return (static_cast<uint32_t>(std::nearbyint(product)) & 0xFFu) << shift;
    };
    return (colour & 0xFF000000u) | dim(16) | dim(8) | dim(0);
}

void SetCometStates() {
    gDevice->SetTexture(0, SlotTexture(kSlotCometSprite));
    gDevice->SetTextureStageState(0, kTssAddressU, kTaddressClamp);
    gDevice->SetTextureStageState(0, kTssAddressV, kTaddressClamp);
    SetAdditiveQuadStates(kFvfScreen);
}

void RestoreCometAddressing() {
    gDevice->SetTextureStageState(0, kTssAddressU, kTaddressWrap);
    gDevice->SetTextureStageState(0, kTssAddressV, kTaddressWrap);
}

void InitCometSquare(ScreenQuad* q) {
    for (ScreenVertex& v : q->v) {
        v.z = 1.0f;
        v.rhw = 1.0f;
    }
    SetQuadTexCoords(q, 0.0f, 0.0f, 1.0f, 1.0f);
}

// Smoke warp and logo: a 65 x 37 grid of screen vertices covers the
// letterbox and carries the smoke picture. Every frame its texture
// coordinates swirl around the screen centre and its colours darken towards
// the centre; the grid fades in over the first second of the window. The
// logo fades in over it from 3 s to 6 s into the window, holds until 11 s
// and fades out by 13 s.
//
// The grid is a strip grid (scenes/strip_grid.h) rewritten one row at a
// time. A polar table built once keeps the per-frame work to four sines and
// cosines per vertex.
#include <cmath>
#include <cstdint>
#include <vector>

#include "device/device.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "scenes/strip_grid.h"
#include "textures/texture_table.h"

namespace {

constexpr int kGridColumns = 65;                       // points across, 10 pixels apart
constexpr int kGridRows = 37;                          // points down, 10 pixels apart
constexpr int kGridPoints = kGridColumns * kGridRows;  // 2405

// Polar coordinates of a grid point in a [-20, 20] x [-20, 20] frame
// centred on the screen centre.
struct PolarPoint {
    float rho;     // distance from the centre, 0..sqrt(800)
    float theta;   // angle, radians
    float cx, cy;  // unit direction (0, 0 at the centre itself)
    bool operator==(const PolarPoint&) const = default;
};
static_assert(sizeof(PolarPoint) == 16);

// Nothing here carries from one frame to the next: the grid and the logo's
// colour are rewritten before every draw.
struct SmokeWarpHeld {
    StripGrid grid;
    std::vector<PolarPoint> polar;
    ScreenQuad logo{};
    bool operator==(const SmokeWarpHeld&) const = default;
};

SmokeWarpHeld gSmoke;

void BuildPolarTable() {
    gSmoke.polar.assign(kGridPoints, PolarPoint{});
    for (int i = 0; i < kGridRows; ++i) {
        for (int j = 0; j < kGridColumns; ++j) {
            const float px = static_cast<float>(j) * 40.0f / 64.0f - 20.0f;
            const float py = static_cast<float>(i) * 40.0f / 36.0f - 20.0f;
            PolarPoint& p = gSmoke.polar[kGridColumns * i + j];
            p.rho = static_cast<float>(std::sqrt(static_cast<double>(px * px + py * py)));
            p.theta =
                static_cast<float>(std::atan2(static_cast<double>(py), static_cast<double>(px)));
            // The centre point has no direction; it is drawn black, so any
            // finite value serves.
            if (p.rho > 0.0f) {
                p.cx = px / p.rho;
                p.cy = py / p.rho;
            }
        }
    }
}

// Alpha-blended logo: white with a rising, held, then falling alpha, and
// fully transparent outside 3..13 s into the window.
uint32_t LogoColour(float t, float start) {
    const float in = start + 3.0f, full = start + 6.0f, out = start + 11.0f, gone = start + 13.0f;
    if (t < in || t >= gone) return 0u;
    if (t >= full && t < out) return 0xFFFFFFFFu;
    const float alpha = t < full ? (t - in) * 255.0f / 3.0f : (gone - t) * 255.0f / 2.0f;
    return (static_cast<uint32_t>(FloatToInt(alpha) & 0xFF) << 24) | 0x00FFFFFFu;
}

// Rewrites the colours and texture coordinates of grid row `r`.
void WriteGridRow(int r, float fade, float invSpan, float a, float b) {
    auto* row = static_cast<ScreenVertex*>(LockGridRow(gSmoke.grid, r));
    if (!row) return;
    const float rowV = static_cast<float>(r) / 36.0f;
    for (int j = 0; j < kGridColumns; ++j) {
        const PolarPoint& p = gSmoke.polar[kGridColumns * r + j];
        ScreenVertex& v = row[j];
        v.diffuse = ByteColour(p.rho * invSpan * fade);
        const float swirl = a + p.theta;
        const float ripple = 0.5f * p.rho + b;
        v.u = static_cast<float>(j) / 64.0f + (CosF(swirl) + 0.25f * CosF(ripple) + p.cx);
        v.v = rowV + (SinF(swirl) + 0.25f * SinF(ripple) + p.cy);
    }
    UnlockGridRow(gSmoke.grid);
}

void InitSmokeWarp() {
    gSmoke.grid = CreateStripGrid(kGridColumns, kGridRows, sizeof(ScreenVertex), kFvfScreen,
                                  kGridPoints, "smoke grid");
    PlaceScreenGrid(gSmoke.grid, kGridRows, "smoke grid");
    BuildPolarTable();
    gSmoke.logo = MakeScreenQuad(112.0f, 186.0f, 527.0f, 295.0f);
    SetQuadPicture(&gSmoke.logo, kSlotVelloranLogo);
}

void DrawSmokeWarp(const SceneFrame& f) {
    if (!gSmoke.grid.vertices || !gSmoke.grid.strips) return;
    const float t = f.t;
    const float fade = t >= f.start + 1.0f ? 255.0f : (t - f.start) * 255.0f;

    gDevice->SetTexture(0, SlotTexture(kSlotSmoke));
    gDevice->SetRenderState(kRsZEnable, 0);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 0);
    gDevice->SetRenderState(kRsCullMode, kCullNone);
    gDevice->SetRenderState(kRsLighting, 0);
    gDevice->SetVertexShader(kFvfScreen);
    UseStripGrid(gSmoke.grid);

    // The corners lie sqrt(800) from the centre and take the full colour.
    const float span = static_cast<float>(std::sqrt(800.0));
    const float invSpan = 1.0f / span;
    const float a = 0.47f * t;
    const float b = 0.51f * t;
    // A frame that draws nothing needs no grid: the next one rewrites it all.
    for (int r = 0; r < kGridRows && f.drawn; ++r) {
        WriteGridRow(r, fade, invSpan, a, b);
        // The strip between this row and the one above. The texture
        // coordinates run far outside 0..1 and rely on wrapping.
        if (r > 0) DrawGridStrip(gSmoke.grid, r);
    }

    SetQuadColour(&gSmoke.logo, LogoColour(t, f.start));
    gDevice->SetTexture(0, SlotTexture(kSlotVelloranLogo));
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
    gDevice->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    gDevice->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    DrawQuad(gSmoke.logo);
    gDevice->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
}

void CleanupSmokeWarp() {
    ReleaseStripGrid(&gSmoke.grid);
    gSmoke = SmokeWarpHeld{};
}

const StateRecord kSmokeWarpRecord = DescribeRecord<&gSmoke>("gSmoke", RecordKind::Held);

}  // namespace

const Scene kSmokeWarp{"smoke warp",     InitSmokeWarp, DrawSmokeWarp,
                       CleanupSmokeWarp, nullptr,       &kSmokeWarpRecord};

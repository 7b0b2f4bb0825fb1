// Credits, four layers over the letterbox (times are seconds from the
// window's start):
// 1. the background picture on a 65 x 37 screen grid whose texture
//    coordinates ripple by sums of sines and cosines;
// 2. a twisted pillar in perspective, 33 rings of a seven-lobed flower
//    outline, textured with the wall picture times the smoke picture times
//    four (texture stage 1); it stands on the right, slides to the left
//    between 12 s and 15 s and back between 27 s and 30 s;
// 3. one credit label at a time on the side away from the pillar, cut from
//    one sheet, faded in, held and faded out over three seconds;
// 4. a fade from black over the first two seconds and to black over the
//    last three.
//
// Both grids are strip grids (scenes/strip_grid.h) rewritten one row (ring)
// at a time. The turned flower outlines are computed once into a table, so
// a frame reads one row of it per ring.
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

// ---- background grid: 65 x 37 points 10 pixels apart over the letterbox
constexpr int kGridColumns = 65;
constexpr int kGridRows = 37;

// ---- pillar: 33 rings of 64 outline points
constexpr int kRings = 33;
constexpr int kRingPoints = 64;
constexpr int kFlowerRows = 2048;  // turned outlines

// x, y, z, then a uv set per texture stage (vertex format 514).
struct PillarVertex {
    float x, y, z;
    float u, v;    // stage 0, the wall picture
    float u1, v1;  // stage 1, the smoke picture
};
static_assert(sizeof(PillarVertex) == 28);

struct FlowerPoint {
    float x, y;
    bool operator==(const FlowerPoint&) const = default;
};

// ---- labels: rectangles of a 512 x 256 sheet shown one to one
struct Label {
    float shownFrom;         // seconds from the window's start; visible for the three after
    float x0, x1, y0, y1;    // screen pixels
    float column0, column1;  // sheet columns
    float row0, row1;        // sheet rows
};
constexpr Label kLabels[] = {
    {2.0f, 40.0f, 226.0f, 205.0f, 275.0f, 0.0f, 186.0f, 0.0f, 70.0f},
    {7.0f, 40.0f, 276.0f, 203.0f, 277.0f, 200.0f, 436.0f, 144.0f, 218.0f},
    {17.0f, 432.0f, 600.0f, 201.5f, 278.5f, 200.0f, 368.0f, 66.0f, 143.0f},
    {22.0f, 408.0f, 600.0f, 205.5f, 274.5f, 0.0f, 192.0f, 70.0f, 139.0f},
    {32.0f, 40.0f, 247.0f, 207.5f, 272.5f, 200.0f, 407.0f, 0.0f, 65.0f},
    {37.0f, 40.0f, 225.0f, 204.5f, 275.5f, 0.0f, 185.0f, 140.0f, 211.0f},
};

// The fade from black ends this long after the window's start; the fade to
// black starts this long before its end.
constexpr float kFadeInSeconds = 2.0f;
constexpr float kFadeOutSeconds = 3.0f;
constexpr int kLabelCount = sizeof(kLabels) / sizeof(kLabels[0]);

// Buffers and tables made once; the world matrix and the quads' colours
// are rewritten before every draw.
struct CreditsHeld {
    StripGrid pillar;                  // ring r is row r
    std::vector<FlowerPoint> flowers;  // kFlowerRows x kRingPoints
    StripGrid grid;
    Matrix world{};
    ScreenQuad labels[kLabelCount]{};
    FadeQuad fade = MakeFadeQuad();
    bool operator==(const CreditsHeld&) const = default;
};

struct CreditsRun {
    float clock = 0.0f;  // advances 200 per second of frame time
    bool operator==(const CreditsRun&) const = default;
};

CreditsHeld gCredits;
CreditsRun gCreditsRun;

// Left-handed perspective, about 45 degrees across, 16:9 for the letterbox,
// near plane 1, far plane 1000.
constexpr Matrix kProjection{{{2.4142926f, 0.0f, 0.0f, 0.0f},
                              {0.0f, 4.2920756f, 0.0f, 0.0f},
                              {0.0f, 0.0f, 1.001001f, 1.0f},
                              {0.0f, 0.0f, -1.001001f, 0.0f}}};

// Row a: the seven-lobed outline (radius 50 +- 10) turned by a / 2048 of a
// turn. Point 63 closes the outline onto point 0.
void BuildFlowerTable() {
    gCredits.flowers.assign(static_cast<size_t>(kFlowerRows) * kRingPoints, FlowerPoint{});
    for (int a = 0; a < kFlowerRows; ++a) {
        const float theta = static_cast<float>(a) * 6.283184f / 2048.0f;
        const float ct = CosF(theta), st = SinF(theta);
        for (int i = 0; i < kRingPoints; ++i) {
            const float phi = static_cast<float>(i) * 6.283184f / 63.0f;
            const float rho = 50.0f + 10.0f * SinF(static_cast<float>(i) * 43.98229f / 63.0f);
            const float x0 = rho * CosF(phi);
            const float y0 = rho * SinF(phi);
            gCredits.flowers[static_cast<size_t>(a) * kRingPoints + i] =
                FlowerPoint{ct * x0 + st * y0, st * x0 - ct * y0};
        }
    }
}

void WriteLabelQuads() {
    for (int k = 0; k < kLabelCount; ++k) {
        const Label& l = kLabels[k];
        ScreenQuad& q = gCredits.labels[k];
        q = MakeScreenQuad(l.x0, l.y0, l.x1, l.y1);
        SetQuadSheetRect(&q, kSlotCreditsLabels, 512.0f, 256.0f,
                         {l.column0, l.row0, l.column1, l.row1});
    }
}

// ---- per frame

// The ripple's eight coefficients, slow functions of t.
struct Warp {
    float k[8];
};

Warp WarpAt(float t) {
    const float h = t / 2.0f;
    return Warp{{0.5f * CosF(h), 0.385f * CosF(1.0f - h), 1.15f * CosF(1.1f * h + 0.5f),
                 -0.55f * CosF(0.7f - 0.6f * t), -0.5f * CosF(0.45f * t),
                 -0.485f * CosF(0.385f * t - 1.0f), 0.65f * CosF(0.505f * t + 0.2f),
                 0.6f * CosF(-0.435f * t)}};
}

void DrawBackground(float t, bool drawn) {
    const Warp w = WarpAt(t);
    const float* k = w.k;
    gDevice->SetTexture(0, SlotTexture(kSlotCreditsBackground));
    gDevice->SetRenderState(kRsZEnable, 1);
    gDevice->SetRenderState(kRsZWriteEnable, 1);
    // Depth 1.0 everywhere whatever the buffer held: the pillar, compared
    // less-or-equal, always lands on top.
    gDevice->SetRenderState(kRsZFunc, kCmpAlways);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 0);
    gDevice->SetRenderState(kRsCullMode, kCullNone);
    gDevice->SetRenderState(kRsLighting, 0);
    gDevice->SetVertexShader(kFvfScreenTex);
    UseStripGrid(gCredits.grid);

    float p = 0.0f;  // row phase, 0 .. 10
    // A frame that draws nothing needs no grid: the next one rewrites it all.
    for (int i = 0; i < kGridRows && drawn; ++i) {
        if (auto* row = static_cast<PlainScreenVertex*>(LockGridRow(gCredits.grid, i))) {
            float q = 10.0f;  // column phase, 10 .. 0
            for (int j = 0; j < kGridColumns; ++j) {
                const float du = 0.05f * (CosF(q * k[7] + p * k[0]) + SinF(q * k[6] + p * k[1]) +
                                          CosF(q * k[5] + p * k[2]) + SinF(q * k[4] + p * k[3]));
                const float dv = 0.05f * (SinF(q * k[0] + p * k[7]) + CosF(q * k[1] + p * k[6]) +
                                          SinF(q * k[2] + p * k[5]) + CosF(q * k[3] + p * k[4]));
                // 2.5 texture widths across and 1.40625 heights down keep
                // the texels square; the texture wraps.
                row[j].u = static_cast<float>(j) * 2.5f / 64.0f + du;
                row[j].v = static_cast<float>(i) * 1.40625f / 36.0f + dv;
                q -= 0.15625f;
            }
            UnlockGridRow(gCredits.grid);
        }
        if (i >= 1) DrawGridStrip(gCredits.grid, i);
        p += 0.2777778f;
    }
    gDevice->SetRenderState(kRsZFunc, kCmpLessEqual);
}

// World x of the pillar: right at 100, left at -100, each three-second move
// starting slowly and stopping abruptly.
float PillarShift(float t, float start) {
    const float left = start + 12.0f, back = start + 27.0f;
    if (t <= left) return 100.0f;
    if (t < start + 15.0f) {
        const float d = t - left;
        return 100.0f - d * d * d * 200.0f / 27.0f;
    }
    if (t <= back) return -100.0f;
    if (t < start + 30.0f) {
        const float d = t - back;
        return d * d * d * 200.0f / 27.0f - 100.0f;
    }
    return 100.0f;
}

void DrawPillar(float t, float start, bool drawn) {
    const float clock = gCreditsRun.clock;
    gCredits.world = IdentityMatrix();
    gCredits.world.m[3][0] = PillarShift(t, start);
    gDevice->SetTransform(kTsWorld, &gCredits.world);
    gDevice->SetTransform(kTsView, &kFrontView);
    gDevice->SetTransform(kTsProjection, &kProjection);

    gDevice->SetTexture(0, SlotTexture(kSlotWall));
    gDevice->SetTexture(1, SlotTexture(kSlotSmoke));
    gDevice->SetTextureStageState(1, kTssTexCoordIndex, 1);
    gDevice->SetTextureStageState(1, kTssMagFilter, kTexfLinear);
    gDevice->SetTextureStageState(1, kTssColorOp, kTopModulate4x);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 0);
    gDevice->SetRenderState(kRsCullMode, kCullCCW);
    gDevice->SetVertexShader(kFvfPosTex2);
    UseStripGrid(gCredits.pillar);

    // The two textures drift slowly and independently over the pillar.
    const float wallU = 5.0f * CosF(-0.000077f * clock);
    const float wallV = 5.0f * SinF(0.000067f * clock);
    const float smokeU = 5.0f * SinF(0.0001f * clock);
    const float smokeV = 5.0f * CosF(0.0001f * clock) * SinF(0.000087f * clock);
    const int64_t turn = FloatToInt(clock);
    // A frame that draws nothing needs no pillar: the next one rewrites it all.
    for (int r = 0; r < kRings && drawn; ++r) {
        const float rf = static_cast<float>(r);
        if (auto* ring = static_cast<PillarVertex*>(LockGridRow(gCredits.pillar, r))) {
            const float s1 = SinF(-0.007f * clock - 0.025f * (rf - 13.0f));
            const float c1 = CosF(0.027f * rf + 0.005f * clock);
            // The outline turns with the clock plus a twist of up to 300
            // table steps either way that varies from ring to ring.
            const int64_t a = (turn - FloatToInt(-300.0f * c1 * s1)) & (kFlowerRows - 1);
            const float z = (0.5f - rf / 32.0f) * 256.0f;
            const float sway = 40.0f * CosF(-0.006f * clock - 0.027f * (rf - 7.0f)) *
                               SinF(0.004f * clock + 0.037f * rf);
            const FlowerPoint* outline = &gCredits.flowers[static_cast<size_t>(a) * kRingPoints];
            for (int i = 0; i < kRingPoints; ++i) {
                const float along = static_cast<float>(i) / 63.0f;
                const float up = rf / 32.0f;
                ring[i] =
                    PillarVertex{outline[i].x + sway, outline[i].y,   z,          along - wallU,
                                 up - wallV,          along + smokeU, up + smokeV};
            }
            UnlockGridRow(gCredits.pillar);
        }
        if (r >= 1) DrawGridStrip(gCredits.pillar, r);
    }
    gDevice->SetTexture(1, nullptr);
    gDevice->SetTextureStageState(1, kTssColorOp, kTopDisable);
}

// Label 0 at alpha 0 outside the six periods: the pass still runs and
// leaves the picture unchanged.
struct LabelChoice {
    int label;
    uint32_t alpha;
};

LabelChoice ChooseLabel(float t, float start) {
    for (int k = 0; k < kLabelCount; ++k) {
        const float s0 = start + kLabels[k].shownFrom;
        if (!(s0 < t && t < s0 + 3.0f)) continue;
        if (t < s0 + 1.0f) return {k, static_cast<uint32_t>(FloatToInt((t - s0) * 255.0f)) & 0xFFu};
        if (t < s0 + 2.0f) return {k, 255u};
        return {k, static_cast<uint32_t>(FloatToInt((s0 + 3.0f - t) * 255.0f)) & 0xFFu};
    }
    return {0, 0u};
}

void DrawLabel(float t, float start) {
    const LabelChoice choice = ChooseLabel(t, start);
    ScreenQuad& q = gCredits.labels[choice.label];
    SetQuadColour(&q, choice.alpha << 24 | 0x00FFFFFFu);
    gDevice->SetTexture(0, SlotTexture(kSlotCreditsLabels));
    gDevice->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
    gDevice->SetRenderState(kRsZEnable, 0);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    gDevice->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    gDevice->SetVertexShader(kFvfScreen);
    DrawQuad(q);
    gDevice->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
}

void DrawFade(const SceneFrame& f) {
    const float in = f.start + kFadeInSeconds, out = f.end - kFadeOutSeconds;
    if (f.t < in) {
        DrawFadeQuad(&gCredits.fade, static_cast<uint32_t>(FloatToInt((in - f.t) * 127.5f)));
    } else if (f.t > out) {
        DrawFadeQuad(&gCredits.fade,
                     static_cast<uint32_t>(FloatToInt((f.t - out) * 255.0f / 3.0f)));
    }
}

void InitCredits() {
    gCreditsRun.clock = 0.0f;
    gCredits.pillar = CreateStripGrid(kRingPoints, kRings, sizeof(PillarVertex), kFvfPosTex2,
                                      kRingPoints * kRings, "credits pillar");
    BuildFlowerTable();
    gCredits.grid = CreateStripGrid(kGridColumns, kGridRows, sizeof(PlainScreenVertex),
                                    kFvfScreenTex, kGridColumns * kGridRows, "credits background");
    PlaceScreenGrid(gCredits.grid, kGridRows, "credits background");
    WriteLabelQuads();
    gCredits.fade = MakeFadeQuad();
}

void DrawCredits(const SceneFrame& f) {
    if (!gCredits.grid.vertices || !gCredits.grid.strips || !gCredits.pillar.vertices ||
        !gCredits.pillar.strips)
        return;
    DrawBackground(f.t, f.drawn);
    DrawPillar(f.t, f.start, f.drawn);
    DrawLabel(f.t, f.start);
    DrawFade(f);
    gCreditsRun.clock += 200.0f * f.frameTime;
}

void CleanupCredits() {
    ReleaseStripGrid(&gCredits.pillar);
    gCredits.flowers.clear();
    gCredits.flowers.shrink_to_fit();
    ReleaseStripGrid(&gCredits.grid);
    gCredits = CreditsHeld{};
}

const StateRecord kCreditsHeldRecord = DescribeRecord<&gCredits>("gCredits", RecordKind::Held);
const StateRecord kCreditsRecord = DescribeRecord<&gCreditsRun>("gCreditsRun", RecordKind::Run);

}  // namespace

const Scene kCredits{"credits",      InitCredits,     DrawCredits,
                     CleanupCredits, &kCreditsRecord, &kCreditsHeldRecord};

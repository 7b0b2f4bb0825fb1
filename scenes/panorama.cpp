// Panorama, grid and icons: five 512-pixel panorama pictures side by side
// form one strip that slides left for the first 6.5 s of the window and
// stops with the last picture's right edge at the right border. A grid
// picture, repeated over the letterbox, is added on top and drifts along a
// circle. Once the strip stops, three icon cells in the middle of the screen
// show icons from a sprite sheet; every 0.2 s of frame time the next cell in
// turn takes a random icon.
#include <cmath>
#include <cstdint>

#include "device/device.h"
#include "device/screen_geometry.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

constexpr int kPanoramaQuads = 5;

constexpr float kPanoramaWidth = 512.0f;  // pixels on screen per picture
constexpr float kStripTravel = -1920.0f;  // pixels moved left by the stop
// Seconds from the window's start: the strip would be at 0 half a second
// before it; it stops (and the icons begin) at 6.5 s.
constexpr float kStripFrom = -0.5f;
constexpr float kStripStop = 6.5f;
constexpr float kStripDuration = 7.0f;
// The pictures are 512 pixels wide on screen and 360 high: v reaches 360/512
// of the texture width.
constexpr float kPanoramaAspect = 0.703125f;

constexpr float kIconPeriod = 0.2f;  // seconds of frame time per change
constexpr int kIconCells = 3;
constexpr int kIconKinds = 17;  // records 0..16 are icons
constexpr int kBlankIcon = 17;  // zero-size record
constexpr float kIconCentreY = kScreenCentreY;
constexpr float kIconSheetSize = 256.0f;  // sheet pixels the records are measured in

// A sprite-sheet cell in pixels of the 256 x 256 sheet.
struct IconRecord {
    float x, width, y, height;
};

const IconRecord kIcons[kIconKinds + 1] = {
    {0, 32, 0, 48},   {33, 43, 0, 48},   {76, 23, 0, 48},  {99, 59, 0, 48},   {159, 49, 0, 48},
    {0, 45, 49, 41},  {45, 38, 49, 41},  {85, 16, 49, 41}, {102, 39, 49, 41}, {141, 42, 49, 41},
    {0, 52, 91, 50},  {52, 24, 91, 50},  {76, 40, 91, 50}, {117, 45, 91, 50}, {162, 41, 91, 50},
    {0, 47, 146, 47}, {50, 30, 146, 47}, {255, 0, 255, 0},  // blank
};

const float kIconCentreX[kIconCells] = {198.0f, kScreenCentreX, 420.0f};

struct PanoramaRun {
    PlainScreenQuad strip[kPanoramaQuads]{};
    PlainScreenQuad grid{};
    PlainScreenQuad icon{};
    int cells[kIconCells] = {kBlankIcon, kBlankIcon, kBlankIcon};  // record shown by each cell
    int cursor = 0;                                                // the cell that changes next
    float iconTimer = kIconPeriod;  // seconds of frame time banked for changes
    bool operator==(const PanoramaRun&) const = default;
};

PanoramaRun gPanorama;

void ResetIcons() {
    for (int& c : gPanorama.cells) c = kBlankIcon;
    gPanorama.cursor = 0;
    gPanorama.iconTimer = kIconPeriod;  // the first frame after the stop changes cell 0
}

// Left edge of the strip at demo time t, in the window starting at `start`.
float StripLeft(float t, float start) {
    if (t < start + kStripStop) return (t - (start + kStripFrom)) * kStripTravel / kStripDuration;
    return kStripTravel;
}

void SetQuadX(PlainScreenQuad* q, float left, float right) {
    q->v[0].x = q->v[2].x = left;
    q->v[1].x = q->v[3].x = right;
}

void DrawStrip(float t, float start) {
    float left = StripLeft(t, start);
    for (int k = 0; k < kPanoramaQuads; ++k) {
        if (k > 0) left = left + kPanoramaWidth;
        SetQuadX(&gPanorama.strip[k], left, left + kPanoramaWidth);
        gDevice->SetTexture(0, SlotTexture(kSlotPanorama1 + k));
        DrawQuad(gPanorama.strip[k]);
    }
}

void DrawGrid(float t) {
    const float a = 10.0f * SinF(0.1f * t);
    const float b = 10.0f * CosF(0.1f * t);
    // Ten repeats across and 7.5 down the letterbox.
    SetQuadTexCoords(&gPanorama.grid, a, b, a + 10.0f, b + 7.5f);
    gDevice->SetTexture(0, SlotTexture(kSlotGrid));
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendOne);
    gDevice->SetRenderState(kRsDestBlend, kBlendOne);
    DrawQuad(gPanorama.grid);
}

// Spends the banked frame time on icon changes, one per 0.2 s.
void AdvanceIcons(float frameTime) {
    gPanorama.iconTimer += frameTime;
    while (gPanorama.iconTimer > kIconPeriod) {
        const int r = RandomNext();
        gPanorama.iconTimer -= kIconPeriod;
        gPanorama.cells[gPanorama.cursor] = r % kIconKinds;
        gPanorama.cursor = (gPanorama.cursor + 1) % kIconCells;
    }
}

// Drawn with the additive blend left by the grid.
void DrawIcons() {
    gDevice->SetTexture(0, SlotTexture(kSlotIcons));
    for (int n = 0; n < kIconCells; ++n) {
        const IconRecord& r = kIcons[gPanorama.cells[n]];
        const float cx = kIconCentreX[n];
        PlainScreenQuad& q = gPanorama.icon;
        q = MakePlainScreenQuad(cx - r.width * 0.5f, kIconCentreY - r.height * 0.5f,
                                cx + r.width * 0.5f, kIconCentreY + r.height * 0.5f);
        SetQuadSheetRect(&q, kSlotIcons, kIconSheetSize, kIconSheetSize,
                         {r.x, r.y, r.x + r.width, r.y + r.height});
        DrawQuad(q);
    }
}

void InitPanorama() {
    // Only the extents are read: the textures need not be resident yet.
    for (int k = 0; k < kPanoramaQuads; ++k) {
        const float ek = kPanoramaAspect * TextureExtentOf(kSlotPanorama1 + k).u;
        PlainScreenQuad& q = gPanorama.strip[k];
        q = MakePlainScreenQuad(0.0f, kLetterboxTop, kPanoramaWidth, kLetterboxBottom);
        SetQuadTexCoords(&q, 0.0f, 0.0f, 1.0f, ek);
    }
    gPanorama.grid = MakePlainScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    gPanorama.icon = MakePlainScreenQuad(0.0f, 0.0f, 0.0f, 0.0f);
    ResetIcons();
}

void DrawPanorama(const SceneFrame& f) {
    gDevice->SetTextureStageState(0, kTssAddressU, kTaddressClamp);
    SetQuadStates(kFvfScreenTex);
    DrawStrip(f.t, f.start);
    gDevice->SetTextureStageState(0, kTssAddressU, kTaddressWrap);
    DrawGrid(f.t);
    if (f.t <= f.start + kStripStop) return;
    AdvanceIcons(f.frameTime);
    DrawIcons();
}

void CleanupPanorama() {}

const StateRecord kPanoramaRecord = DescribeRecord<&gPanorama>("gPanorama", RecordKind::Run);

}  // namespace

const Scene kPanorama{"panorama",      InitPanorama,     DrawPanorama,
                      CleanupPanorama, &kPanoramaRecord, nullptr};

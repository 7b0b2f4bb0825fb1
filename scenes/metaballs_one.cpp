// Metaballs I: over a still background picture five metaballs
// drift through the letterbox as one glowing surface, added to the frame
// through a sphere-mapped texture. A caption strip cut from the sprite sheet
// slides and stretches to the left near the bottom. The surface fades in
// over the first two seconds and out over the last two; the caption fades
// in over four and out over two.
#include <cmath>
#include <cstdint>

#include "device/device.h"
#include "device/screen_geometry.h"
#include "metaballs/metaballs.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

// Caption: in over the window's first four seconds, out over its last two.
FadeRamp CaptionRamp(const SceneFrame& f) {
    return {f.start, f.start + 4.0f, f.end - 2.0f, f.end, 255.0f, 4.0f, 255.0f, 2.0f};
}
// Caption drift to the left, pixels a second: the strip widens by the
// difference, 4 pixels a second.
constexpr float kLeftEdgeDrift = 8.0f;
constexpr float kRightEdgeDrift = 4.0f;

struct MetaballsOneHeld {
    MetaballEngine* engine = nullptr;
    bool operator==(const MetaballsOneHeld&) const = default;
};

struct MetaballsOneRun {
    float motionClock = kMotionClockStart;  // moves only in this window's frames
    ScreenQuad background{};
    // The x positions drift from frame to frame.
    ScreenQuad caption{};
    bool operator==(const MetaballsOneRun&) const = default;
};

MetaballsOneHeld gOneHeld;
MetaballsOneRun gOne;

// Surface fade: in over the window's first two seconds, out over its last two.
float SurfaceFade(const SceneFrame& f) {
    if (f.t < f.start + 2.0f) return (f.t - f.start) / 2.0f;
    if (f.t <= f.end - 2.0f) return 1.0f;
    return (f.end - f.t) / 2.0f;
}

void DrawSurface(const SceneFrame& f) {
    MetaballEngine* e = gOneHeld.engine;
    if (!e) return;
    const float t = f.t;
    const float m = SurfaceFade(f);
    e->material.diffuse = ColorValue{m, m, m, m};
    // Driven by the demo time, not the engine's motion clock.
    e->world.m[3][0] = SinF(0.3f * t) * SinF(0.19f * t);
    e->world.m[3][1] = CosF(0.5f * t);
    e->world.m[3][2] = CosF(0.3f * t) * CosF(0.19f * t);
    RunMetaballFrame(e, &gOne.motionClock, f.frameTime, f.drawn);
}

void DrawCaption(const SceneFrame& f) {
    ScreenQuad& q = gOne.caption;
    SetQuadColour(&q, FadeRampColour(CaptionRamp(f), f.t));
    const float ft = f.frameTime;
    q.v[0].x -= kLeftEdgeDrift * ft;
    q.v[2].x -= kLeftEdgeDrift * ft;
    q.v[1].x -= kRightEdgeDrift * ft;
    q.v[3].x -= kRightEdgeDrift * ft;
    gDevice->SetTexture(0, SlotTexture(kSlotCaptionSheet));
    SetAdditiveQuadStates(kFvfScreen);
    DrawQuad(q);
}

void InitMetaballsOne() {
    if (!gOneHeld.engine) gOneHeld.engine = CreateMetaballs(kMetaballsOneParams);
    gOne.background = MakeScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    gOne.caption = MakeScreenQuad(114.0f, 360.0f, 320.0f, 400.0f);
    SetQuadPicture(&gOne.background, kSlotMetaBackground);
    SetQuadColour(&gOne.background, 0xFFFFFFFFu);
    SetQuadSheetRect(&gOne.caption, kSlotCaptionSheet, 1024.0f, 512.0f,
                     {1.0f, 1.0f, 411.0f, 79.0f});
}

void DrawMetaballsOne(const SceneFrame& f) {
    // Every covered pixel's depth becomes 1.0, ready for the surface's depth pass.
    DrawFarPlanePicture(gOne.background, kSlotMetaBackground);
    DrawSurface(f);
    DrawCaption(f);
}

void CleanupMetaballsOne() {
    DestroyMetaballs(gOneHeld.engine);
    gOneHeld.engine = nullptr;
}

const StateRecord kMetaballsOneHeldRecord = DescribeRecord<&gOneHeld>("gOneHeld", RecordKind::Held);
const StateRecord kMetaballsOneRecord = DescribeRecord<&gOne>("gOne", RecordKind::Run);

}  // namespace

const Scene kMetaballsOne{"metaballs I",       InitMetaballsOne,     DrawMetaballsOne,
                          CleanupMetaballsOne, &kMetaballsOneRecord, &kMetaballsOneHeldRecord};

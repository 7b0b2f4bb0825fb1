// Metaballs I (40-56 s): over a still background picture five metaballs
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

constexpr float kStart = 40.0f;
constexpr float kEnd = 56.0f;  // the surface and caption are gone from here on

// Caption: in over 40-44 s, full until 54 s, out by 56 s.
const FadeRamp kCaptionRamp{40.0f, 44.0f, 54.0f, 56.0f, 255.0f, 4.0f, 255.0f, 2.0f};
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

// Surface fade: in over 40-42 s, full until 54 s, out by 56 s.
float SurfaceFade(float t) {
    if (t < 42.0f) return (t - kStart) / 2.0f;
    if (t <= 54.0f) return 1.0f;
    return (kEnd - t) / 2.0f;
}

void DrawSurface(float t, float frameTime) {
    MetaballEngine* e = gOneHeld.engine;
    if (!e) return;
    const float m = SurfaceFade(t);
    e->material.diffuse = ColorValue{m, m, m, m};
    // Driven by the demo time, not the engine's motion clock.
    e->world.m[3][0] = SinF(0.3f * t) * SinF(0.19f * t);
    e->world.m[3][1] = CosF(0.5f * t);
    e->world.m[3][2] = CosF(0.3f * t) * CosF(0.19f * t);
    RunMetaballFrame(e, &gOne.motionClock, frameTime);
}

void DrawCaption(float t, float frameTime) {
    ScreenQuad& q = gOne.caption;
    SetQuadColour(&q, FadeRampColour(kCaptionRamp, t));
    const float ft = frameTime;
    q.v[0].x -= kLeftEdgeDrift * ft;
    q.v[2].x -= kLeftEdgeDrift * ft;
    q.v[1].x -= kRightEdgeDrift * ft;
    q.v[3].x -= kRightEdgeDrift * ft;
    gDevice->SetTexture(0, SlotTexture(kSlotCaptionSheet));
    SetAdditiveQuadStates(kFvfScreen);
    DrawQuad(q);
}

}  // namespace

const StateRecord kMetaballsOneHeldRecord = DescribeRecord<&gOneHeld>("gOneHeld", RecordKind::Held);
const StateRecord kMetaballsOneRecord = DescribeRecord<&gOne>("gOne", RecordKind::Run);

void InitMetaballsOne() {
    if (!gOneHeld.engine) gOneHeld.engine = CreateMetaballs(kMetaballsOneParams);
    gOne.background = MakeScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    gOne.caption = MakeScreenQuad(114.0f, 360.0f, 320.0f, 400.0f);
    SetQuadPicture(&gOne.background, kSlotMetaBackground);
    SetQuadColour(&gOne.background, 0xFFFFFFFFu);
    SetQuadSheetRect(&gOne.caption, kSlotCaptionSheet, 1024.0f, 512.0f,
                     {1.0f, 1.0f, 411.0f, 79.0f});
}

void DrawMetaballsOne(float t, float frameTime) {
    // Every covered pixel's depth becomes 1.0, ready for the surface's depth pass.
    DrawFarPlanePicture(gOne.background, kSlotMetaBackground);
    if (t >= kEnd) return;
    DrawSurface(t, frameTime);
    DrawCaption(t, frameTime);
}

void CleanupMetaballsOne() {
    DestroyMetaballs(gOneHeld.engine);
    gOneHeld.engine = nullptr;
}

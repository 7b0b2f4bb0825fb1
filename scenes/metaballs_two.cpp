// Metaballs II, the sequel to Metaballs I: four blobs shaped like
// rounded cubes tumble over the same background and become opaque over the
// first two seconds, textured with a sphere-mapped picture. A second caption
// from the sprite sheet fades in and slides to the right. Over the last two
// seconds the whole letterbox cross-fades to a closing picture. Nothing here
// is shared with Metaballs I: engine, quads and matrices are this scene's.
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

// Seconds from the window's start, and before its end.
constexpr float kSurfaceFade = 2.0f;    // blobs opaque from here on
constexpr float kCaptionFade = 4.0f;    // caption at full grey from here on
constexpr float kCrossFadeLead = 2.0f;  // the closing picture appears this long before the end

// Caption drift to the right, pixels a second: the strip widens by the
// difference, 4 pixels a second.
constexpr float kLeftEdgeDrift = 4.0f;
constexpr float kRightEdgeDrift = 8.0f;

struct MetaballsTwoHeld {
    MetaballEngine* engine = nullptr;
    bool operator==(const MetaballsTwoHeld&) const = default;
};

struct MetaballsTwoRun {
    float motionClock = kMotionClockStart;  // moves only in this window's frames
    ScreenQuad background{};
    ScreenQuad crossFade{};
    // The x positions drift from frame to frame.
    ScreenQuad caption{};
    bool operator==(const MetaballsTwoRun&) const = default;
};

MetaballsTwoHeld gTwoHeld;
MetaballsTwoRun gTwo;

// Only the diffuse alpha fades: the second pass blends by it, so the blobs
// go from invisible to opaque while still writing depth from the start.
void DrawSurface(const SceneFrame& f) {
    MetaballEngine* e = gTwoHeld.engine;
    if (!e) return;
    const float t = f.t;
    e->material.diffuse.a = t < f.start + kSurfaceFade ? (t - f.start) / 2.0f : 1.0f;
    EulerRotation(&e->world, 0.17f * t, 0.23f * t, 0.37f * t);
    e->world.m[3][0] = 0.0f;
    e->world.m[3][1] = CosF(0.7f * t);
    e->world.m[3][2] = 0.0f;
    RunMetaballFrame(e, &gTwo.motionClock, f.frameTime, f.drawn);
}

// Grey level in red, green and blue with alpha 255; the additive blend
// ignores the alpha.
uint32_t CaptionColour(const SceneFrame& f) {
    if (f.t >= f.start + kCaptionFade) return 0xFFFFFFFFu;
    return ByteColour((f.t - f.start) * 255.0f / 4.0f) | 0xFF000000u;
}

void DrawCaption(const SceneFrame& f) {
    ScreenQuad& q = gTwo.caption;
    SetQuadColour(&q, CaptionColour(f));
    const float ft = f.frameTime;
    q.v[0].x += kLeftEdgeDrift * ft;
    q.v[2].x += kLeftEdgeDrift * ft;
    q.v[1].x += kRightEdgeDrift * ft;
    q.v[3].x += kRightEdgeDrift * ft;
    gDevice->SetTexture(0, SlotTexture(kSlotCaptionSheet));
    SetAdditiveQuadStates(kFvfScreen);
    DrawQuad(q);
}

// The closing picture over the letterbox, its alpha taken from the vertex
// colour, rising from 0 two seconds before the window's end to 255 at it.
void DrawCrossFade(float t, float from) {
    const auto a = static_cast<uint32_t>(FloatToInt((t - from) * 255.0f / 2.0f));
    SetQuadColour(&gTwo.crossFade, (a << 24) | 0x00FFFFFFu);
    gDevice->SetTexture(0, SlotTexture(kSlotVelloranPicture));
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
    gDevice->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
    gDevice->SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
    gDevice->SetRenderState(kRsZEnable, 0);
    gDevice->SetRenderState(kRsZWriteEnable, 0);
    gDevice->SetRenderState(kRsCullMode, kCullNone);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    gDevice->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    gDevice->SetRenderState(kRsLighting, 0);
    gDevice->SetVertexShader(kFvfScreen);
    DrawQuad(gTwo.crossFade);
    gDevice->SetTextureStageState(0, kTssAlphaArg1, kTaTexture);
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
}

void InitMetaballsTwo() {
    if (!gTwoHeld.engine) gTwoHeld.engine = CreateMetaballs(kMetaballsTwoParams);
    gTwo.background = MakeScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    SetQuadPicture(&gTwo.background, kSlotMetaBackground);
    SetQuadColour(&gTwo.background, 0xFFFFFFFFu);
    gTwo.crossFade = MakeScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    SetQuadPicture(&gTwo.crossFade, kSlotVelloranPicture);
    // Its top-right corner sits one pixel lower than the top-left.
    gTwo.caption = MakeScreenQuad(320.0f, 364.0f, 608.0f, 395.0f);
    gTwo.caption.v[1].y = 365.0f;
    SetQuadSheetRect(&gTwo.caption, kSlotCaptionSheet, 1024.0f, 512.0f,
                     {1.0f, 81.0f, 575.0f, 139.0f});
}

void DrawMetaballsTwo(const SceneFrame& f) {
    gDevice->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
    // As in Metaballs I: the depth of every covered pixel becomes 1.0 for
    // the surface's depth pass.
    DrawFarPlanePicture(gTwo.background, kSlotMetaBackground);
    DrawSurface(f);
    DrawCaption(f);
    const float crossFadeFrom = f.end - kCrossFadeLead;
    if (f.t > crossFadeFrom) DrawCrossFade(f.t, crossFadeFrom);
    gDevice->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
}

void CleanupMetaballsTwo() {
    DestroyMetaballs(gTwoHeld.engine);
    gTwoHeld.engine = nullptr;
}

const StateRecord kMetaballsTwoHeldRecord = DescribeRecord<&gTwoHeld>("gTwoHeld", RecordKind::Held);
const StateRecord kMetaballsTwoRecord = DescribeRecord<&gTwo>("gTwo", RecordKind::Run);

}  // namespace

const Scene kMetaballsTwo{"metaballs II",      InitMetaballsTwo,     DrawMetaballsTwo,
                          CleanupMetaballsTwo, &kMetaballsTwoRecord, &kMetaballsTwoHeldRecord};

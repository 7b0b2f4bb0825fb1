// Fusion fly-through: a camera flies through a textured set of objects, each
// with its own world matrix and texture and with diffuse and specular
// colours per vertex (no lights). Three recorded camera paths take turns:
// the first for the window's first 25 s, the second with a wider lens for
// 6 s more, the third to the end. All three are sampled at 30 keys a second
// counted from the window's start, so the second path is entered at key 750
// and the third at 930.
#include <cstdint>

#include "assets/data_files.h"
#include "assets/keyframes.h"
#include "assets/mesh.h"
#include "device/device.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"

namespace {

constexpr float kKeysPerSecond = 30.0f;  // key position 0 at the window's start
// Seconds from the window's start.
constexpr float kSecondTrackFrom = 25.0f;
constexpr float kThirdTrackFrom = 31.0f;

// Left-handed perspective, near 1, far 10000, 16:9 letterbox aspect:
// tan(half-angle across) = 0.7, about 70 degrees, then about 89 degrees
// from the second track on.
constexpr float kNarrowXScale = 1.4285715f;
constexpr float kNarrowYScale = 2.5396826f;
constexpr float kWideXScale = 1.0176046f;
constexpr float kWideYScale = 1.8090748f;
constexpr float kDepthScale = 1.0001f;    // far / (far - near)
constexpr float kDepthOffset = -1.0001f;  // -near * far / (far - near)

struct FusionHeld {
    TexturedObject* objects = nullptr;  // reverse file order
    KeyframeTrack tracks[3];            // camera paths 1, 2, 3
    uint32_t keyCount = 0;              // keys of the last path loaded (path 3)
    bool operator==(const FusionHeld&) const = default;
};

struct FusionRun {
    Matrix projection{};  // widened with the second track, then kept
    bool operator==(const FusionRun&) const = default;
};

FusionHeld gFusion;
FusionRun gFusionRun;

Matrix NarrowProjection() {
    Matrix p{};
    p.m[0][0] = kNarrowXScale;
    p.m[1][1] = kNarrowYScale;
    p.m[2][2] = kDepthScale;
    p.m[2][3] = 1.0f;
    p.m[3][2] = kDepthOffset;
    return p;
}

void SetStates() {
    gDevice->SetRenderState(kRsZEnable, 1);
    gDevice->SetRenderState(kRsZWriteEnable, 1);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 0);
    gDevice->SetRenderState(kRsCullMode, kCullCW);
    gDevice->SetRenderState(kRsLighting, 0);
    gDevice->SetRenderState(kRsSpecularEnable, 1);
    gDevice->SetVertexShader(kTexturedFvf);
}

// The camera path in use at t, in the window starting at `start`. From the
// second track on the projection is the wide one; it is written on every
// such frame, so a frame that jumps straight to the third track still gets
// the wide lens.
const KeyframeTrack& TrackAt(float t, float start) {
    const float second = start + kSecondTrackFrom;
    if (t >= second) {
        gFusionRun.projection.m[0][0] = kWideXScale;
        gFusionRun.projection.m[1][1] = kWideYScale;
    }
    if (t < second) return gFusion.tracks[0];
    if (t < start + kThirdTrackFrom) return gFusion.tracks[1];
    return gFusion.tracks[2];
}

void InitFusion() {
    gFusionRun.projection = NarrowProjection();
    gFusion.objects = LoadTexturedObjectList(DataFileName(kFileFusionObjects));
    gFusion.tracks[0] = LoadKeyframeTrack(DataFileName(kFileCamera1), &gFusion.keyCount);
    gFusion.tracks[1] = LoadKeyframeTrack(DataFileName(kFileCamera2), &gFusion.keyCount);
    gFusion.tracks[2] = LoadKeyframeTrack(DataFileName(kFileCamera3), &gFusion.keyCount);
}

void DrawFusion(const SceneFrame& frame) {
    SetStates();

    const float f = (frame.t - frame.start) * kKeysPerSecond;
    const KeyPosition at = KeyIndex(f, gFusion.keyCount);
    const KeyframeTrack& track = TrackAt(frame.t, frame.start);
    const Matrix view = CameraMatrixFromKey(InterpolateKey(track, at.k, at.m));
    gDevice->SetTransform(kTsView, &view);
    gDevice->SetTransform(kTsProjection, &gFusionRun.projection);

    for (const TexturedObject* o = gFusion.objects; o; o = o->next) {
        gDevice->SetTransform(kTsWorld, &o->world);
        gDevice->SetTexture(0, o->textureSlot >= 0 ? SlotTexture(o->textureSlot) : nullptr);
        DrawRanges(o->vertexBuffer, kTexturedVertexSize, o->drawList);
    }

    gDevice->SetRenderState(kRsSpecularEnable, 0);
}

void CleanupFusion() {
    ReleaseObjectList(gFusion.objects);
    gFusion.objects = nullptr;
    for (KeyframeTrack& track : gFusion.tracks) ReleaseKeyframeTrack(&track);
    gFusion = FusionHeld{};
}

const StateRecord kFusionHeldRecord = DescribeRecord<&gFusion>("gFusion", RecordKind::Held);
const StateRecord kFusionRecord = DescribeRecord<&gFusionRun>("gFusionRun", RecordKind::Run);

}  // namespace

const Scene kFusion{"fusion",      InitFusion,     DrawFusion,
                    CleanupFusion, &kFusionRecord, &kFusionHeldRecord};

// Star and torus: a still picture fills the letterbox and one cartoon-shaded
// object tumbles in front of it, swinging towards and away from the camera.
// Its colour is read from a shading picture addressed by the camera-space
// normal; a second, black mesh of the same object, drawn after it with the
// same culling, leaves a dark rim round its silhouette. The star slides in
// from the right over the window's first three seconds, stays, and leaves to
// the left from 10 s into it; at 13 s the torus takes over and slides in
// from the left until 16 s. Over the last two seconds the letterbox fades to
// black.
#include <cmath>
#include <cstdint>

#include "assets/data_files.h"
#include "assets/mesh.h"
#include "device/device.h"
#include "device/screen_geometry.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

// Seconds from the window's start.
constexpr float kStarArrives = 3.0f;
constexpr float kStarLeaves = 10.0f;  // the star starts sliding out
constexpr float kTorusTakesOver = 13.0f;
constexpr float kTorusArrives = 16.0f;
constexpr float kFadeLead = 2.0f;         // letterbox fades to black over the last 2 s
constexpr float kSlideDistance = 400.0f;  // world units from the centre line
constexpr float kSwing = 100.0f;          // depth swing, world units

enum Pair { kStar = 0, kTorus = 1 };

// The shaded and the outline mesh of one object.
struct MeshPair {
    MeshBuffer shaded;   // coloured layout, 36-byte vertices
    MeshBuffer outline;  // bare layout, 16-byte black vertices
    bool operator==(const MeshPair&) const = default;
};

// Nothing here carries from one frame to the next: the world matrix and
// the fade's colour are rewritten before every draw.
struct StarTorusHeld {
    MeshPair pairs[2];
    PlainScreenQuad background{};
    FadeQuad fade{};
    Matrix world{};
    bool operator==(const StarTorusHeld&) const = default;
};

StarTorusHeld gStarTorus;

// Left-handed perspective, 45 degrees across, 16:9, near 10, far 1000.
const Matrix kProjection = {{
    {2.4142926f, 0.0f, 0.0f, 0.0f},
    {0.0f, 4.2920756f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.010101f, 1.0f},
    {0.0f, 0.0f, -10.10101f, 0.0f},
}};

// Camera-space normal to shading-picture coordinates:
// u = 0.5 nx + 0.5, v = -0.5 ny + 0.5.
const Matrix kNormalToShading = {{
    {0.5f, 0.0f, 0.0f, 0.0f},
    {0.0f, -0.5f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.5f, 0.0f},
    {0.5f, 0.5f, 0.0f, 1.0f},
}};

// Which object is shown at t, and its sideways offset X, in the window
// starting at `start`.
Pair PairAt(float t, float start) { return t < start + kTorusTakesOver ? kStar : kTorus; }

float OffsetAt(float t, float start) {
    const float arrived = start + kStarArrives, leaves = start + kStarLeaves;
    const float torus = start + kTorusTakesOver, torusArrived = start + kTorusArrives;
    if (t < arrived) return (arrived - t) * kSlideDistance / 3.0f;
    if (t < leaves) return 0.0f;
    if (t < torus) return (t - leaves) * -kSlideDistance / 3.0f;
    if (t < torusArrived) return (torusArrived - t) * -kSlideDistance / 3.0f;
    return 0.0f;
}

void DrawObject(const MeshPair& pair) {
    gDevice->SetTransform(kTsWorld, &gStarTorus.world);
    gDevice->SetTransform(kTsView, &kFrontView);
    gDevice->SetTransform(kTsProjection, &kProjection);
    gDevice->SetTransform(kTsTexture0, &kNormalToShading);

    // Shaded: the shading picture by camera-space normal, times the vertex colour.
    gDevice->SetTextureStageState(0, kTssTextureTransformFlags, kTtffCount2);
    gDevice->SetTextureStageState(0, kTssTexCoordIndex, kTciCameraSpaceNormal);
    gDevice->SetTexture(0, SlotTexture(kSlotCartoonShading));
    gDevice->SetRenderState(kRsCullMode, kCullCW);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 0);
    gDevice->SetVertexShader(kColouredFvf);
    DrawRanges(pair.shaded.vertexBuffer, kColouredVertexSize, pair.shaded.drawList);

    // Outline: black, untextured, same transforms and culling.
    gDevice->SetTextureStageState(0, kTssTextureTransformFlags, kTtffDisable);
    gDevice->SetTextureStageState(0, kTssTexCoordIndex, 0);
    gDevice->SetTexture(0, nullptr);
    gDevice->SetVertexShader(kBareFvf);
    DrawRanges(pair.outline.vertexBuffer, kBareVertexSize, pair.outline.drawList);

    gDevice->SetRenderState(kRsCullMode, kCullNone);
}

// Black over the letterbox with alpha rising from 0 two seconds before the
// window's end to 255 at it. Its depth and blend states stay set for the
// next scene.
void DrawFade(float t, float from) {
    int64_t alpha = FloatToInt((t - from) * 255.0f / 2.0f);
    if (alpha > 255) alpha = 255;
    gDevice->SetTexture(0, nullptr);
    gDevice->SetRenderState(kRsZEnable, 0);
    DrawFadeQuad(&gStarTorus.fade, static_cast<uint32_t>(alpha));
}

void InitStarTorus() {
    // In load order: star shaded, star outline, torus shaded, torus outline.
    gStarTorus.pairs[kStar].shaded = LoadColouredMesh(DataFileName(kFileStarShaded));
    gStarTorus.pairs[kStar].outline = LoadBareMesh(DataFileName(kFileStarOutline));
    gStarTorus.pairs[kTorus].shaded = LoadColouredMesh(DataFileName(kFileTorusShaded));
    gStarTorus.pairs[kTorus].outline = LoadBareMesh(DataFileName(kFileTorusOutline));

    // Only the prepared sizes are read: the picture need not be resident yet.
    const TextureExtent e = TextureExtentOf(kSlotVelloranPicture);
    gStarTorus.background =
        MakePlainScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    SetQuadTexCoords(&gStarTorus.background, 0.0f, 0.0f, e.u, e.v);
    gStarTorus.fade = MakeFadeQuad();
    gStarTorus.world = IdentityMatrix();
}

void DrawStarTorus(const SceneFrame& f) {
    const float t = f.t;
    const float y = kSwing * CosF(t);
    const float x = OffsetAt(t, f.start);
    const MeshPair& pair = gStarTorus.pairs[PairAt(t, f.start)];

    // Depth 1.0 over the whole letterbox: the object's depth test starts
    // from a clean far plane.
    DrawFarPlanePicture(gStarTorus.background, kSlotVelloranPicture);

    Matrix& w = gStarTorus.world;
    EulerRotation(&w, 1.7f * (SinF(0.22f * t) + 1.0f), 1.9f * SinF(0.52f * t),
                  2.1f * SinF(0.42f * t));
    w.m[0][3] = w.m[1][3] = w.m[2][3] = 0.0f;
    w.m[3][0] = x;
    w.m[3][1] = y;
    w.m[3][2] = 0.0f;
    w.m[3][3] = 1.0f;

    DrawObject(pair);

    const float fadeFrom = f.end - kFadeLead;
    if (t > fadeFrom) DrawFade(t, fadeFrom);
}

void CleanupStarTorus() {
    // Safe before loading: released buffers are null and their lists empty.
    ReleaseMeshBuffer(&gStarTorus.pairs[kStar].shaded);
    ReleaseMeshBuffer(&gStarTorus.pairs[kStar].outline);
    ReleaseMeshBuffer(&gStarTorus.pairs[kTorus].shaded);
    ReleaseMeshBuffer(&gStarTorus.pairs[kTorus].outline);
    gStarTorus = StarTorusHeld{};
}

const StateRecord kStarTorusRecord = DescribeRecord<&gStarTorus>("gStarTorus", RecordKind::Held);

}  // namespace

const Scene kStarTorus{"star and torus", InitStarTorus, DrawStarTorus,
                       CleanupStarTorus, nullptr,       &kStarTorusRecord};

// Star and torus (67-94 s): a still picture fills the letterbox and one
// cartoon-shaded object tumbles in front of it, swinging towards and away
// from the camera. Its colour is read from a shading picture addressed by
// the camera-space normal; a second, black mesh of the same object, drawn
// after it with the same culling, leaves a dark rim round its silhouette. The
// star slides in from the right, stays, and leaves to the left from 77 s; at
// 80 s the torus takes over and slides in from the left until 83 s. From 92 s
// the letterbox fades to black.
#include <cmath>
#include <cstdint>

#include "assets/mesh.h"
#include "device/device.h"
#include "device/screen_geometry.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

constexpr float kStarLeaves = 77.0f;  // seconds: the star starts sliding out
constexpr float kTorusTakesOver = 80.0f;
constexpr float kFadeStart = 92.0f;       // letterbox fades to black over 2 s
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

// Which object is shown at t, and its sideways offset X.
Pair PairAt(float t) { return t < kTorusTakesOver ? kStar : kTorus; }

float OffsetAt(float t) {
    if (t < 70.0f) return (70.0f - t) * kSlideDistance / 3.0f;
    if (t < kStarLeaves) return 0.0f;
    if (t < kTorusTakesOver) return (t - kStarLeaves) * -kSlideDistance / 3.0f;
    if (t < 83.0f) return (83.0f - t) * -kSlideDistance / 3.0f;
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

// Black over the letterbox with alpha rising from 0 at 92 s to 255 at 94 s.
// Its depth and blend states stay set for the next scene.
void DrawFade(float t) {
    int64_t alpha = FloatToInt((t - kFadeStart) * 255.0f / 2.0f);
    if (alpha > 255) alpha = 255;
    gDevice->SetTexture(0, nullptr);
    gDevice->SetRenderState(kRsZEnable, 0);
    DrawFadeQuad(&gStarTorus.fade, static_cast<uint32_t>(alpha));
}

}  // namespace

const StateRecord kStarTorusRecord = DescribeRecord<&gStarTorus>("gStarTorus", RecordKind::Held);

void InitStarTorus() {
    // In load order: star shaded, star outline, torus shaded, torus outline.
    gStarTorus.pairs[kStar].shaded = LoadColouredMesh("pr0n\\star0.q3d");
    gStarTorus.pairs[kStar].outline = LoadBareMesh("pr0n\\star1.q3d");
    gStarTorus.pairs[kTorus].shaded = LoadColouredMesh("pr0n\\torus0.q3d");
    gStarTorus.pairs[kTorus].outline = LoadBareMesh("pr0n\\torus1.q3d");

    // Only the prepared sizes are read: the picture need not be resident yet.
    const TextureExtent e = TextureExtentOf(kSlotVelloranPicture);
    gStarTorus.background =
        MakePlainScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    SetQuadTexCoords(&gStarTorus.background, 0.0f, 0.0f, e.u, e.v);
    gStarTorus.fade = MakeFadeQuad();
    gStarTorus.world = IdentityMatrix();
}

void DrawStarTorus(float t) {
    const float y = kSwing * CosF(t);
    const float x = OffsetAt(t);
    const MeshPair& pair = gStarTorus.pairs[PairAt(t)];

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

    if (t > kFadeStart) DrawFade(t);
}

void CleanupStarTorus() {
    // Safe before loading: released buffers are null and their lists empty.
    ReleaseMeshBuffer(&gStarTorus.pairs[kStar].shaded);
    ReleaseMeshBuffer(&gStarTorus.pairs[kStar].outline);
    ReleaseMeshBuffer(&gStarTorus.pairs[kTorus].shaded);
    ReleaseMeshBuffer(&gStarTorus.pairs[kTorus].outline);
    gStarTorus = StarTorusHeld{};
}

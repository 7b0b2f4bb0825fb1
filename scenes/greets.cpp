// Greets: three boxes fly along recorded paths in front of a
// recorded camera over the black letterbox, and act as windows onto a
// picture. A depth-only pass marks their silhouettes, the picture is drawn
// only where that pass left something nearer than the far plane, and a lit
// pass multiplies the boxes' lighting into it. Over this, greeting names cut
// from a sprite sheet fade in and out two seconds at a time, each sliding
// slowly sideways.
#include <cstdint>
#include <string>

#include "assets/data_file.h"
#include "assets/data_files.h"
#include "assets/keyframes.h"
#include "assets/mesh.h"
#include "device/device.h"
#include "device/screen_geometry.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

// The boxes, one for each of their paths (kFileBox1 on).
constexpr DataFile kBoxesFile = kFileGreetsBoxes;

constexpr uint32_t kLightCount = 5;

constexpr float kSheetWidth = 512.0f;  // sheet pixels the sprite table is measured in
constexpr float kSheetHeight = 256.0f;
constexpr float kSlideSpeed = 16.0f;  // pixels a second while a name is shown

// Left-handed perspective, about 85 degrees across, 16:9, near 0.01, far 1000.
const Matrix kProjection = {{
    {1.0938525f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.9446268f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.00001f, 1.0f},
    {0.0f, 0.0f, -0.0100001f, 0.0f},
}};

// 150/255 grey diffuse and ambient, 229/255 grey specular, power 0: full
// specular wherever a light reaches.
const Material kBoxMaterial = {
    {0.5882353f, 0.5882353f, 0.5882353f, 1.0f},
    {0.5882353f, 0.5882353f, 0.5882353f, 1.0f},
    {0.8980392f, 0.8980392f, 0.8980392f, 1.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    0.0f,
};

const Vector3 kLightPositions[kLightCount] = {
    {2.51f, 21.94f, 0.0f},     {-64.83f, -86.33f, 0.0f},   {-101.54f, 85.54f, -61.41f},
    {93.73f, 117.76f, 21.35f}, {112.28f, -57.78f, 70.25f},
};

// White point light without attenuation, reaching everything in the scene.
Light PointLight(const Vector3& position) {
    Light l{};
    l.type = kLightPoint;
    l.diffuse = ColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    l.specular = ColorValue{0.0f, 0.0f, 0.0f, 0.0f};
    l.ambient = ColorValue{0.0f, 0.0f, 0.0f, 0.0f};
    l.position = position;
    l.direction = Vector3{0.0f, 0.0f, 0.0f};
    l.range = 100000.0f;
    l.falloff = 0.0f;
    l.attenuation0 = 1.0f;
    l.attenuation1 = 0.0f;
    l.attenuation2 = 0.0f;
    l.theta = 0.0f;
    l.phi = 0.0f;
    return l;
}

// One greeting name: shown while start < t < end (seconds from the window's
// start), sliding `speed` x 16 pixels a second. Screen and sheet rectangles
// are in pixels; the name is drawn one to one.
struct Sprite {
    float start, end;
    float speed;               // +1 right, -1 left
    float x0, x1, y0, y1;      // screen position at load
    float sx0, sx1, sy0, sy1;  // cell of the 512 x 256 sheet
};

constexpr int kSpriteCount = 11;
const Sprite kSprites[kSpriteCount] = {
    {2, 4, +1, 0, 270, 77, 123, 0, 270, 0, 46},
    {6, 8, +1, 0, 163, 80.5f, 119.5f, 0, 163, 47, 86},
    {6, 8, -1, 576, 640, 362.5f, 397.5f, 0, 64, 87, 122},
    {8, 10, +1, 0, 126, 77, 123, 0, 126, 123, 169},
    {8, 10, -1, 502, 640, 359, 401, 0, 138, 170, 212},
    {10, 12, +1, 0, 78, 77, 123, 271, 349, 0, 46},
    {10, 12, -1, 533, 640, 363.5f, 396.5f, 164, 271, 47, 80},
    {12, 14, +1, 0, 130, 80, 120, 139, 269, 170, 210},
    {12, 14, -1, 545, 640, 357, 403, 127, 222, 123, 169},
    {14, 16, +1, 0, 91, 80.5f, 119.5f, 272, 363, 47, 86},
    {14, 16, -1, 243, 640, 360, 400, 0, 397, 213, 253},
};

struct GreetsHeld {
    PlainObject* boxes = nullptr;  // three, in file order, each with its track
    KeyframeTrack camera;
    uint32_t keyCount = 0;  // of the last track loaded
    Light lights[kLightCount]{};
    PlainScreenQuad picture{};
    bool operator==(const GreetsHeld&) const = default;
};

struct GreetsRun {
    ScreenQuad sprites[kSpriteCount]{};  // x moves while each name is shown
    bool operator==(const GreetsRun&) const = default;
};

GreetsHeld gGreets;
GreetsRun gGreetsRun;

void DrawBoxes(const KeyPosition& at) {
    for (PlainObject* box = gGreets.boxes; box; box = box->next) {
        const Matrix world = ObjectMatrixFromKey(InterpolateKey(box->track, at.k, at.m));
        gDevice->SetTransform(kTsWorld, &world);
        DrawRanges(box->vertexBuffer, kPlainVertexSize, box->drawList);
    }
}

// The picture at depth 1.0 passes only where the boxes left a nearer depth.
void DrawPictureThroughBoxes() {
    gDevice->SetTexture(0, SlotTexture(kSlotVelloranPicture));
    gDevice->SetRenderState(kRsCullMode, kCullNone);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 0);
    gDevice->SetRenderState(kRsZFunc, kCmpGreater);
    gDevice->SetVertexShader(kFvfScreenTex);
    DrawQuad(gGreets.picture);
    gDevice->SetRenderState(kRsZFunc, kCmpLessEqual);
}

// Fades a name shown over (start, end) in over the first half of its span
// and out over the second.
uint32_t SpriteColour(float start, float end, float t) {
    const float mid = (start + end) * 0.5f;
    const float inverseHalf = 1.0f / (mid - start);
    const float a = t < mid ? (t - start) * inverseHalf : (end - t) * inverseHalf;
    const uint32_t alpha = static_cast<uint32_t>(FloatToInt(a * 255.0f)) & 0xFFu;
    return alpha * 0x1000000u + 0xFFFFFFu;
}

void DrawNames(float t, float windowStart, float frameTime) {
    gDevice->SetTexture(0, SlotTexture(kSlotGreetsNames));
    gDevice->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
    gDevice->SetRenderState(kRsZEnable, 0);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    gDevice->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    gDevice->SetRenderState(kRsCullMode, kCullNone);
    gDevice->SetVertexShader(kFvfScreen);
    for (int n = 0; n < kSpriteCount; ++n) {
        const Sprite& s = kSprites[n];
        const float start = windowStart + s.start, end = windowStart + s.end;
        if (!(start < t && t < end)) continue;
        ScreenQuad& q = gGreetsRun.sprites[n];
        // Moves only while shown, and keeps its new position.
        const float dx = frameTime * s.speed * kSlideSpeed;
        for (ScreenVertex& v : q.v) v.x += dx;
        SetQuadColour(&q, SpriteColour(start, end, t));
        DrawQuad(q);
    }
    gDevice->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
}

void InitGreets() {
    const DataFileRecord& boxes = DataFileRecordOf(kBoxesFile);
    gGreets.boxes = LoadPlainObjectList(boxes.name);
    int count = 0;
    for (PlainObject* box = gGreets.boxes; box; box = box->next) ++count;
    if (count != boxes.objects) {
        ReleaseObjectList(gGreets.boxes);
        gGreets.boxes = nullptr;
        DataFileFault(boxes.name, "holds " + std::to_string(count) + " objects, expected " +
                                      std::to_string(boxes.objects));
    }
    gGreets.camera = LoadKeyframeTrack(DataFileName(kFileCamera4), &gGreets.keyCount);
    PlainObject* box = gGreets.boxes;
    for (int i = 0; i < boxes.objects; ++i, box = box->next)
        box->track = LoadKeyframeTrack(DataFileName(static_cast<DataFile>(kFileBox1 + i)),
                                       &gGreets.keyCount);

    for (uint32_t i = 0; i < kLightCount; ++i) gGreets.lights[i] = PointLight(kLightPositions[i]);

    // Only the prepared sizes are read: the pictures need not be resident yet.
    const TextureExtent e = TextureExtentOf(kSlotVelloranPicture);
    gGreets.picture = MakePlainScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    SetQuadTexCoords(&gGreets.picture, 0.0f, 0.0f, e.u, e.v);
    for (int n = 0; n < kSpriteCount; ++n) {
        const Sprite& s = kSprites[n];
        ScreenQuad& q = gGreetsRun.sprites[n];
        q = MakeScreenQuad(s.x0, s.y0, s.x1, s.y1);
        SetQuadSheetRect(&q, kSlotGreetsNames, kSheetWidth, kSheetHeight,
                         {s.sx0, s.sy0, s.sx1, s.sy1});
    }
}

void DrawGreets(const SceneFrame& frame) {
    const float t = frame.t;
    gDevice->SetRenderState(kRsZEnable, 1);
    gDevice->SetRenderState(kRsZWriteEnable, 1);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendZero);
    gDevice->SetRenderState(kRsDestBlend, kBlendOne);
    gDevice->SetRenderState(kRsCullMode, kCullCW);
    gDevice->SetRenderState(kRsSpecularEnable, 1);
    gDevice->SetVertexShader(kPlainFvf);
    gDevice->SetTexture(0, nullptr);
    gDevice->SetMaterial(&kBoxMaterial);
    for (uint32_t i = 0; i < kLightCount; ++i) gDevice->SetLight(i, &gGreets.lights[i]);

    // Every track is spread over the window.
    const float f =
        (t - frame.start) * static_cast<float>(gGreets.keyCount) / (frame.end - frame.start);
    const KeyPosition at = KeyIndex(f, gGreets.keyCount);

    const Matrix view = CameraMatrixFromKey(InterpolateKey(gGreets.camera, at.k, at.m));
    gDevice->SetTransform(kTsView, &view);
    gDevice->SetTransform(kTsProjection, &kProjection);

    // Depth only: ZERO / ONE blending leaves the colour untouched.
    DrawBoxes(at);

    DrawPictureThroughBoxes();

    // Lit pass: the boxes' lit colour multiplies the picture behind them.
    for (uint32_t i = 0; i < kLightCount; ++i) gDevice->LightEnable(i, true);
    gDevice->SetRenderState(kRsLighting, 1);
    gDevice->SetRenderState(kRsCullMode, kCullCW);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendZero);
    gDevice->SetRenderState(kRsDestBlend, kBlendSrcColor);
    gDevice->SetVertexShader(kPlainFvf);
    gDevice->SetTexture(0, nullptr);
    DrawBoxes(at);

    for (uint32_t i = 0; i < kLightCount; ++i) gDevice->LightEnable(i, false);
    gDevice->SetRenderState(kRsLighting, 0);
    gDevice->SetRenderState(kRsSpecularEnable, 0);

    DrawNames(t, frame.start, frame.frameTime);
}

void CleanupGreets() {
    ReleaseObjectList(gGreets.boxes);  // frees the box tracks with them
    gGreets.boxes = nullptr;
    ReleaseKeyframeTrack(&gGreets.camera);
    gGreets = GreetsHeld{};
}

const StateRecord kGreetsHeldRecord = DescribeRecord<&gGreets>("gGreets", RecordKind::Held);
const StateRecord kGreetsRecord = DescribeRecord<&gGreetsRun>("gGreetsRun", RecordKind::Run);

}  // namespace

const Scene kGreets{"greets",      InitGreets,     DrawGreets,
                    CleanupGreets, &kGreetsRecord, &kGreetsHeldRecord};

// Star and torus: the object's placement and pair over the window, the
// background, shaded and outline passes with their states and transforms,
// the closing fade, the release of the four meshes; and one real frame of a
// shaded sphere with its black rim over the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "asset_files.h"
#include "gl_fixture.h"
#include "platform/platform.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

using namespace scene_testing;
using namespace asset_files;

namespace {

// Each mesh carries its own x in every record so a draw names its mesh.
constexpr float kStarShadedX = 1.0f, kStarOutlineX = 2.0f;
constexpr float kTorusShadedX = 3.0f, kTorusOutlineX = 4.0f;

Bytes Coloured(float x, const std::vector<Range>& ranges) {
    return ColouredMeshFile({{x, 0, 0, 0, 0, -1, 0xFF808080u},
                             {x, 1, 0, 0, 0, -1, 0xFF808080u},
                             {x, 0, 1, 0, 0, -1, 0xFF808080u}},
                            {0, 1, 2, 2, 1, 0}, ranges);
}

Bytes Bare(float x, const std::vector<Range>& ranges) {
    return BareMeshFile({{x, 0, 0}, {x, 1, 0}, {x, 0, 1}}, {0, 1, 2, 0, 2, 1}, ranges);
}

float Sine(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }

// The world matrix at t with the object X units to the side.
Matrix ExpectedWorld(float t, float x) {
    Matrix w = IdentityMatrix();
    EulerRotation(&w, 1.7f * (Sine(0.22f * t) + 1.0f), 1.9f * Sine(0.52f * t),
                  2.1f * Sine(0.42f * t));
    w.m[3][0] = x;
    w.m[3][1] = 100.0f * static_cast<float>(std::cos(static_cast<double>(t)));
    w.m[3][2] = 0.0f;
    return w;
}

void ExpectMatrix(const Matrix& got, const Matrix& want, const char* what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(got.m[r][c], want.m[r][c]) << what << " _" << r + 1 << c + 1;
}

const Matrix kView = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 500, 1}}};
const Matrix kProjection = {
    {{2.4142926f, 0, 0, 0}, {0, 4.2920756f, 0, 0}, {0, 0, 1.010101f, 1}, {0, 0, -10.10101f, 0}}};
const Matrix kShading = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0.5f, 0.5f, 0, 1}}};

class StarTorus : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        folder_.Write("pr0n\\star0.q3d",
                      Coloured(kStarShadedX, {{kPtTriangleList, 0, 1}, {kPtTriangleList, 3, 1}}));
        folder_.Write("pr0n\\star1.q3d", Bare(kStarOutlineX, {{kPtTriangleList, 3, 1}}));
        folder_.Write("pr0n\\torus0.q3d", Coloured(kTorusShadedX, {{kPtTriangleStrip, 0, 4}}));
        folder_.Write("pr0n\\torus1.q3d", Bare(kTorusOutlineX, {{kPtTriangleList, 0, 2}}));
        SetDataRoot(folder_.Root());
        background_ = Slot(13, 600, 400, 1024, 512);
        shading_ = Slot(15, 64, 64, 64, 64);
        kStarTorus.init();
    }
    void TearDown() override {
        kStarTorus.cleanup();
        SetDataRoot("");
        SceneTest::TearDown();
    }
    void Frame(float t) {
        Device().ClearLog();
        kStarTorus.draw(SceneAt(kStarTorus, t));
    }
    // The mesh a recorded draw read, by the x of its first vertex.
    static float MeshOf(const RecordedCall& d) { return VertexFloat(d, 0, 0); }
    const RecordedCall* Last(CallKind kind) {
        const auto calls = Device().CallsOf(kind);
        return calls.empty() ? nullptr : calls.back();
    }
    DataFolder folder_{"star-torus"};
    Texture* background_ = nullptr;
    Texture* shading_ = nullptr;
};

}  // namespace

TEST_F(StarTorus, ObjectSlidesSwingsAndSwapsAtEighty) {
    struct Case {
        float t;
        float x;
        bool torus;
    };
    const Case cases[] = {
        {67.0f, 400.0f, false},                           // enters from the right
        {68.5f, (70.0f - 68.5f) * 400.0f / 3.0f, false},  // 200
        {70.0f, 0.0f, false},
        {75.0f, 0.0f, false},
        {77.0f, 0.0f, false},
        {78.5f, (78.5f - 77.0f) * -400.0f / 3.0f, false},  // -200
        {79.99f, (79.99f - 77.0f) * -400.0f / 3.0f, false},
        {80.0f, -400.0f, true},  // torus at the far left
        {81.5f, (83.0f - 81.5f) * -400.0f / 3.0f, true},
        {83.0f, 0.0f, true},
        {93.5f, 0.0f, true},
    };
    EXPECT_EQ(cases[1].x, 200.0f);
    EXPECT_EQ(cases[5].x, -200.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Frame(c.t);
        const RecordedCall* world = nullptr;
        for (const RecordedCall* s : Device().CallsOf(CallKind::SetTransform))
            if (s->args[0] == kTsWorld) world = s;
        ASSERT_NE(world, nullptr);
        ExpectMatrix(world->matrix, ExpectedWorld(c.t, c.x), "world");
        // The depth swing: 400 to 600 units from the camera.
        EXPECT_LE(std::fabs(world->matrix.m[3][1]), 100.0f);

        // One shaded and one outline mesh of the pair, each by its draw list.
        const auto prims = Device().CallsOf(CallKind::DrawPrimitive);
        std::vector<float> meshes;
        std::vector<uint32_t> ranges;
        for (const RecordedCall* p : prims) {
            meshes.push_back(MeshOf(*p));
            ranges.insert(ranges.end(), {p->args[0], p->args[1], p->args[2]});
        }
        if (c.torus) {
            EXPECT_EQ(meshes, (std::vector<float>{kTorusShadedX, kTorusOutlineX}));
            EXPECT_EQ(ranges,
                      (std::vector<uint32_t>{kPtTriangleStrip, 0, 4, kPtTriangleList, 0, 2}));
        } else {
            EXPECT_EQ(meshes, (std::vector<float>{kStarShadedX, kStarShadedX, kStarOutlineX}));
            EXPECT_EQ(ranges, (std::vector<uint32_t>{kPtTriangleList, 0, 1, kPtTriangleList, 3, 1,
                                                     kPtTriangleList, 3, 1}));
        }
    }
}

TEST_F(StarTorus, BackgroundWritesFarDepthEverywhere) {
    Frame(72.0f);
    const auto draws = Device().Draws();
    ASSERT_FALSE(draws.empty());
    const RecordedCall& bg = *draws[0];
    ASSERT_EQ(bg.kind, CallKind::DrawPrimitiveUP);
    EXPECT_EQ(bg.args[0], kPtTriangleStrip);
    EXPECT_EQ(bg.args[1], 2u);
    EXPECT_EQ(bg.stride, 24u);
    EXPECT_EQ(bg.state.fvf, kFvfScreenTex);
    EXPECT_EQ(bg.state.textures[0], background_);
    const float eu = 600.0f / 1024.0f, ev = 400.0f / 512.0f;
    const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
    const float us[4] = {0, eu, 0, eu}, vs[4] = {0, 0, ev, ev};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(VertexFloat(bg, i, 0), xs[i]);
        EXPECT_EQ(VertexFloat(bg, i, 4), ys[i]);
        EXPECT_EQ(VertexFloat(bg, i, 8), 1.0f);
        EXPECT_EQ(VertexFloat(bg, i, 12), 1.0f);
        EXPECT_EQ(VertexFloat(bg, i, 16), us[i]);
        EXPECT_EQ(VertexFloat(bg, i, 20), vs[i]);
    }
    const DeviceState& s = bg.state;
    EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfPoint);
    EXPECT_EQ(s.Render(kRsZEnable), 1u);
    EXPECT_EQ(s.Render(kRsZWriteEnable), 1u);
    EXPECT_EQ(s.Render(kRsZFunc), kCmpAlways);
    EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
    EXPECT_EQ(s.Render(kRsLighting), 0u);
}

TEST_F(StarTorus, ShadedByCameraSpaceNormalThenBlackOutline) {
    Frame(72.0f);
    const auto prims = Device().CallsOf(CallKind::DrawPrimitive);
    ASSERT_EQ(prims.size(), 3u);
    const RecordedCall* shaded = prims[0];
    const RecordedCall* outline = prims[2];

    // The transforms in force for both meshes.
    for (const RecordedCall* d : {shaded, outline}) {
        const DeviceState& s = d->state;
        EXPECT_EQ(s.Render(kRsCullMode), kCullCW);
        EXPECT_EQ(s.Render(kRsZEnable), 1u);
        EXPECT_EQ(s.Render(kRsZWriteEnable), 1u);
        EXPECT_EQ(s.Render(kRsZFunc), kCmpLessEqual);
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
        EXPECT_EQ(s.Render(kRsLighting), 0u);
        EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfLinear);
    }
    ExpectMatrix(Device().State().Transform(kTsView), kView, "view");
    ExpectMatrix(Device().State().Transform(kTsProjection), kProjection, "projection");
    ExpectMatrix(Device().State().Transform(kTsTexture0), kShading, "texture");
    ExpectMatrix(Device().State().Transform(kTsWorld), ExpectedWorld(72.0f, 0.0f), "world");
    // The view puts world (x, y, z) at camera (x, z, y + 500).
    EXPECT_EQ(kView.m[3][2], 500.0f);

    const DeviceState& sh = shaded->state;
    EXPECT_EQ(shaded->state.fvf, kFvfPosNormalDiffuseTex);
    EXPECT_EQ(shaded->stride, 36u);
    EXPECT_EQ(shaded->state.textures[0], shading_);
    EXPECT_EQ(sh.Stage(0, kTssTextureTransformFlags), kTtffCount2);
    EXPECT_EQ(sh.Stage(0, kTssTexCoordIndex), kTciCameraSpaceNormal);

    const DeviceState& ol = outline->state;
    EXPECT_EQ(outline->state.fvf, kFvfPosDiffuse);
    EXPECT_EQ(outline->stride, 16u);
    EXPECT_EQ(outline->state.textures[0], nullptr);
    EXPECT_EQ(ol.Stage(0, kTssTextureTransformFlags), kTtffDisable);
    EXPECT_EQ(ol.Stage(0, kTssTexCoordIndex), 0u);
    // The outline's vertices are black.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(VertexColour(*outline, i, 12), 0u);

    // Culling is put back off after the object; no fade before 92 s.
    EXPECT_EQ(Device().State().Render(kRsCullMode), kCullNone);
    EXPECT_EQ(Device().Draws().size(), 4u);
    EXPECT_EQ(Device().State().Render(kRsZEnable), 1u);
}

TEST_F(StarTorus, FadesToBlackOverTheLastTwoSeconds) {
    struct Case {
        float t;
        int alpha;  // -1: no fade quad
    };
    const Case cases[] = {
        {91.0f, -1},
        {92.0f, -1},   // the fade starts after 92 s
        {92.5f, 64},   // 63.75
        {93.0f, 128},  // 127.5 rounds to the even 128
        {93.99f, static_cast<int>(std::nearbyint((93.99f - 92.0f) * 255.0f / 2.0f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Frame(c.t);
        // The picture and the torus's two one-range meshes come first.
        const auto draws = Device().Draws();
        if (c.alpha < 0) {
            EXPECT_EQ(draws.size(), 3u);
            continue;
        }
        ASSERT_EQ(draws.size(), 4u);
        const RecordedCall& f = *draws[3];
        EXPECT_EQ(f.state.fvf, kFvfScreenColour);
        EXPECT_EQ(f.stride, 20u);
        EXPECT_EQ(f.state.textures[0], nullptr);
        const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(VertexFloat(f, i, 0), xs[i]);
            EXPECT_EQ(VertexFloat(f, i, 4), ys[i]);
            EXPECT_EQ(VertexColour(f, i, 16), static_cast<uint32_t>(c.alpha) << 24);
        }
        const DeviceState& s = f.state;
        EXPECT_EQ(s.Render(kRsZEnable), 0u);
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
        EXPECT_EQ(s.Render(kRsSrcBlend), kBlendSrcAlpha);
        EXPECT_EQ(s.Render(kRsDestBlend), kBlendInvSrcAlpha);
    }
    EXPECT_EQ(cases[4].alpha, 254);
}

TEST_F(StarTorus, CleanupReleasesTheFourMeshes) {
    EXPECT_EQ(Device().liveVertexBuffers, 4);
    kStarTorus.cleanup();
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    kStarTorus.cleanup();  // twice, as after a failed start: nothing more
    EXPECT_EQ(Device().liveVertexBuffers, 0);
}

// ---------------------------------------------------------------- one real frame
namespace {

constexpr double kPi = 3.14159265358979323846;

// A sphere of `stacks` x `slices` quads as a triangle list. Outward-facing
// triangles turn anticlockwise seen from outside; `inward` reverses them,
// so only the far half shows from outside. Normals point outward.
void Sphere(float radius, bool inward, std::vector<ColouredRecord>* records,
            std::vector<uint16_t>* indices) {
    const int stacks = 24, slices = 48;
    for (int i = 0; i <= stacks; ++i) {
        const double th = kPi * i / stacks;
        for (int j = 0; j <= slices; ++j) {
            const double ph = 2.0 * kPi * j / slices;
            const float nx = static_cast<float>(std::sin(th) * std::cos(ph));
            const float ny = static_cast<float>(std::sin(th) * std::sin(ph));
            const float nz = static_cast<float>(std::cos(th));
            records->push_back({radius * nx, radius * ny, radius * nz, nx, ny, nz, 0xFF808080u});
        }
    }
    auto at = [&](int i, int j) { return static_cast<uint16_t>(i * (slices + 1) + j); };
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            // (i, j) -> (i + 1, j) -> (i, j + 1) turns anticlockwise seen
            // from outside (theta grows down from +z, phi anticlockwise about z).
            const uint16_t a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
            if (inward) {
                indices->insert(indices->end(), {a, c, b, c, d, b});
            } else {
                indices->insert(indices->end(), {a, b, c, c, b, d});
            }
        }
    }
}

Bytes SphereFile(float radius, bool inward, bool bare) {
    std::vector<ColouredRecord> records;
    std::vector<uint16_t> indices;
    Sphere(radius, inward, &records, &indices);
    const std::vector<Range> ranges = {
        {kPtTriangleList, 0, static_cast<uint32_t>(indices.size() / 3)}};
    if (!bare) return ColouredMeshFile(records, indices, ranges);
    std::vector<Point> points;
    for (const ColouredRecord& r : records) points.push_back({r.x, r.y, r.z});
    return BareMeshFile(points, indices, ranges);
}

}  // namespace

// A sphere looks the same under every rotation, so the frame is known at
// any t: at 72 s it sits in the middle of the letterbox, 100 cos 72 units
// nearer than 500. Its colour comes from the quadrant of the shading picture
// that its camera-space normal points into, halved by the grey vertex
// colour; the larger inside-out sphere behind it leaves a black rim; the
// picture shows beyond.
class StarTorusFrame : public SceneFrameTest {};

TEST_F(StarTorusFrame, ShadedSphereWithBlackRimOverThePicture) {
    DataFolder folder("star-torus-frame");
    const float radius = 40.0f, rim = 70.0f;
    folder.Write("pr0n\\star0.q3d", SphereFile(radius, false, false));
    folder.Write("pr0n\\star1.q3d", SphereFile(rim, true, true));
    folder.Write("pr0n\\torus0.q3d", SphereFile(radius, false, false));
    folder.Write("pr0n\\torus1.q3d", SphereFile(rim, true, true));
    SetDataRoot(folder.Root());

    // Shading picture: quadrants red, green (top) and blue, white (bottom).
    const uint32_t quadrant[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}};
    MakeSlot(kSlotCartoonShading, 64, 64, 64, 64,
             [&](uint32_t x, uint32_t y) { return quadrant[y / 32][x / 32]; });
    SolidSlot(kSlotVelloranPicture, 64, 64, 64, 64, 0xFF3C6496u);  // (60, 100, 150)
    kStarTorus.init();

    const std::vector<uint8_t> frame =
        LetterboxFrame([] { kStarTorus.draw(SceneAt(kStarTorus, 72.0f)); });

    // Screen radii: distance d = 500 + 100 cos 72; a sphere of radius r
    // covers tan(asin(r / d)) x 772.6 pixels (the projection scales x by
    // 2.4142926 over 320 pixels, y by 4.2920756 over 180).
    const double d = 500.0 + 100.0 * std::cos(72.0);
    auto screenRadius = [d](double r) { return std::tan(std::asin(r / d)) * 2.4142926 * 320.0; };
    const double inner = screenRadius(radius), outer = screenRadius(rim);
    ASSERT_GT(outer - inner, 40.0);
    const gl_fixture::Rgb picture{60, 100, 150};
    auto expect = [&](int dx, int dy, gl_fixture::Rgb want, int tolerance, const char* what) {
        const gl_fixture::Rgb got = gl_fixture::Pixel(frame, static_cast<uint32_t>(320 + dx),
                                                      static_cast<uint32_t>(240 + dy));
        EXPECT_TRUE(gl_fixture::Near(got, want, tolerance))
            << what << " at (" << dx << ", " << dy << "): got (" << got.r << ", " << got.g << ", "
            << got.b << ")";
    };
    // Shaded: left of centre the normal points to -x (left half of the
    // shading picture), above it to +y (top half); vertex grey 128 halves it.
    const int q = static_cast<int>(inner * 0.5);
    expect(-q, -q, {128, 0, 0}, 3, "upper left, red");
    expect(q, -q, {0, 128, 0}, 3, "upper right, green");
    expect(-q, q, {0, 0, 128}, 3, "lower left, blue");
    expect(q, q, {128, 128, 128}, 3, "lower right, white");
    // Black rim between the two silhouettes, all round.
    const int mid = static_cast<int>((inner + outer) * 0.5);
    expect(mid, 0, {0, 0, 0}, 0, "rim right");
    expect(-mid, 0, {0, 0, 0}, 0, "rim left");
    expect(0, mid, {0, 0, 0}, 0, "rim below");
    expect(0, -mid, {0, 0, 0}, 0, "rim above");
    // The picture outside, exactly.
    const int out = static_cast<int>(outer) + 4;
    expect(out, 0, picture, 0, "picture right");
    expect(-out, 0, picture, 0, "picture left");
    expect(-300, -170, picture, 0, "picture corner");

    kStarTorus.cleanup();
}

// Greets: key sampling spread over the window with the last track's count,
// the depth, picture and lit passes with their states, material and lights,
// the greeting names' fades, cells and slides, a cubes file of the wrong
// size; and one real frame of boxes showing the picture over black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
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

// One triangle per range; every record of box b has x = kBoxMarker[b].
const float kBoxMarker[3] = {10.0f, 20.0f, 30.0f};

Bytes Box(float marker, uint32_t ranges) {
    std::vector<Range> list;
    for (uint32_t r = 0; r < ranges; ++r) list.push_back({kPtTriangleList, 3 * r, 1});
    std::vector<uint16_t> indices;
    for (uint32_t r = 0; r < ranges; ++r) indices.insert(indices.end(), {0, 1, 2});
    return PlainObjectRecord(
        {{marker, 0, 0, 0, 0, 1}, {marker, 1, 0, 0, 0, 1}, {marker, 0, 1, 0, 0, 1}}, indices, list);
}

// Keys whose position moves one step of `step` per key: the sampled
// position at key position f is f * step + base while f is inside the track.
Bytes Track(uint32_t count, KeySpec base, KeySpec step, float qx, float qy, float qz, float qw) {
    std::vector<KeySpec> keys;
    for (uint32_t i = 0; i < count; ++i) {
        const float k = static_cast<float>(i);
        keys.push_back(
            {base.px + k * step.px, base.py + k * step.py, base.pz + k * step.pz, qx, qy, qz, qw});
    }
    return KeyframeFile(keys);
}

void ExpectMatrix(const Matrix& got, const Matrix& want, const std::string& what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(got.m[r][c], want.m[r][c]) << what << " _" << r + 1 << c + 1;
}

// The camera track: 12 keys at (i, 2i, -3i), zero quaternion. Boxes:
// 10, 10 and 8 keys at (i + 100 b, 0, 5) turned a quarter about z by the
// quaternion (0, 0, 1, 1). The scene's count is the last track's: 8.
constexpr uint32_t kCameraKeys = 12, kBoxKeys[3] = {10, 10, 8};
constexpr float kK = 8.0f;

// View matrix of the zero-quaternion camera at p: identity turned round in z.
Matrix CameraAt(float px, float py, float pz) {
    return Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {-px, -py, pz, 1}}};
}

// A quarter turn about z (x to y), then the move to p.
Matrix BoxAt(float px, float py, float pz) {
    return Matrix{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {px, py, pz, 1}}};
}

class Greets : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        folder_.Write("pr0n\\cubes.q3d", Bytes{}
                                             .Append(Box(kBoxMarker[0], 1))
                                             .Append(Box(kBoxMarker[1], 2))
                                             .Append(Box(kBoxMarker[2], 1)));
        folder_.Write("pr0n\\camera4.q3k", Track(kCameraKeys, {0, 0, 0, 0, 0, 0, 0},
                                                 {1, 2, -3, 0, 0, 0, 0}, 0, 0, 0, 0));
        const char* names[3] = {"pr0n\\box1.q3k", "pr0n\\box2.q3k", "pr0n\\box3.q3k"};
        for (int b = 0; b < 3; ++b)
            folder_.Write(names[b], Track(kBoxKeys[b], {100.0f * b, 0, 5, 0, 0, 0, 0},
                                          {1, 0, 0, 0, 0, 0, 0}, 0, 0, 1, 1));
        SetDataRoot(folder_.Root());
        picture_ = Slot(13, 600, 400, 1024, 512);
        sheet_ = Slot(28, 500, 250, 512, 256);
        kGreets.init();
    }
    void TearDown() override {
        kGreets.cleanup();
        SetDataRoot("");
        SceneTest::TearDown();
    }
    void Frame(float t, float frameTime = 0.0f) {
        Device().ClearLog();
        kGreets.draw(SceneAt(kGreets, t, frameTime));
    }
    // Box index of a recorded mesh draw, by the marker x of its vertices.
    static int BoxOf(const RecordedCall& d) {
        const float x = VertexFloat(d, 0, 0);
        for (int b = 0; b < 3; ++b)
            if (x == kBoxMarker[b]) return b;
        return -1;
    }
    // The last matrix of `type` set before `call`.
    const Matrix* TransformBefore(const RecordedCall* call, TransformType type) {
        const Matrix* m = nullptr;
        for (const RecordedCall& c : Device().calls) {
            if (&c == call) break;
            if (c.kind == CallKind::SetTransform && c.args[0] == type) m = &c.matrix;
        }
        return m;
    }
    std::vector<const RecordedCall*> Sprites() {
        std::vector<const RecordedCall*> out;
        for (const RecordedCall* d : Device().CallsOf(CallKind::DrawPrimitiveUP))
            if (d->state.fvf == kFvfScreen) out.push_back(d);
        return out;
    }
    DataFolder folder_{"greets"};
    Texture* picture_ = nullptr;
    Texture* sheet_ = nullptr;
};

}  // namespace

// f = (t - 225) x 8 / 16 with the count of box3.q3k, the last track loaded;
// the camera and box1 run on past key 7, box3 holds its last key there.
TEST_F(Greets, TracksSpreadOverTheWindowWithTheLastTracksCount) {
    struct Case {
        float t;
        float camera, box0, box2;  // sampled key positions
    };
    const Case cases[] = {
        {225.0f, 0.0f, 0.0f, 0.0f},
        {229.0f, 2.0f, 2.0f, 2.0f},  // f = 2: k = 2, m = 0
        {232.0f, 3.5f, 3.5f, 3.5f},  // k = 3, m = 0.5
        {238.0f, 6.5f, 6.5f, 6.5f},
        {240.5f, 7.75f, 7.75f, 7.0f},  // k = 7, m = 0.75: box3 has no key 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ((c.t - 225.0f) * kK / 16.0f, c.camera);
        Frame(c.t);
        ExpectMatrix(Device().State().Transform(kTsView),
                     CameraAt(c.camera, 2.0f * c.camera, -3.0f * c.camera), "view");
        const auto prims = Device().CallsOf(CallKind::DrawPrimitive);
        ASSERT_EQ(prims.size(), 8u);  // two passes of 1 + 2 + 1 ranges
        const float at[3] = {c.box0, c.box0, c.box2};
        for (size_t i = 0; i < prims.size(); ++i) {
            const int b = BoxOf(*prims[i]);
            ASSERT_GE(b, 0);
            const Matrix* world = TransformBefore(prims[i], kTsWorld);
            ASSERT_NE(world, nullptr);
            ExpectMatrix(*world, BoxAt(at[b] + 100.0f * b, 0, 5), "box " + std::to_string(b));
            EXPECT_EQ(prims[i]->stride, 24u);
            EXPECT_EQ(prims[i]->state.fvf, kFvfPosNormal);
        }
    }
}

TEST_F(Greets, DepthPassPictureThroughTheBoxesThenLitPass) {
    Frame(232.0f, 0.02f);
    const auto draws = Device().Draws();
    // 4 depth ranges, the picture, 4 lit ranges, two names.
    ASSERT_EQ(draws.size(), 11u);
    const std::vector<int> boxes = {0, 1, 1, 2};
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < 4; ++i) {
            const RecordedCall& d = *draws[pass * 5 + i];
            ASSERT_EQ(d.kind, CallKind::DrawPrimitive);
            EXPECT_EQ(BoxOf(d), boxes[i]);
            EXPECT_EQ(d.args[1], i == 2 ? 3u : 0u);  // box 2's second range
            EXPECT_EQ(d.state.textures[0], nullptr);
            const DeviceState& s = d.state;
            EXPECT_EQ(s.Render(kRsZEnable), 1u);
            EXPECT_EQ(s.Render(kRsZWriteEnable), 1u);
            // Less-or-equal as every scene leaves it.
            EXPECT_EQ(s.Render(kRsZFunc), kCmpLessEqual);
            EXPECT_EQ(s.Render(kRsCullMode), kCullCW);
            EXPECT_EQ(s.Render(kRsSpecularEnable), 1u);
            EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
            EXPECT_EQ(s.Render(kRsSrcBlend), kBlendZero);
            // Depth only, then the lit colour times what is behind.
            EXPECT_EQ(s.Render(kRsDestBlend), pass == 0 ? kBlendOne : kBlendSrcColor);
            // The depth pass keeps whatever lighting was in force; it adds no colour.
            if (pass == 1) {
                EXPECT_EQ(s.Render(kRsLighting), 1u);
            }
        }
    }
    const RecordedCall& pic = *draws[4];
    ASSERT_EQ(pic.kind, CallKind::DrawPrimitiveUP);
    EXPECT_EQ(pic.state.fvf, kFvfScreenTex);
    EXPECT_EQ(pic.stride, 24u);
    EXPECT_EQ(pic.state.textures[0], picture_);
    const float eu = 600.0f / 1024.0f, ev = 400.0f / 512.0f;
    const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
    const float us[4] = {0, eu, 0, eu}, vs[4] = {0, 0, ev, ev};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(VertexFloat(pic, i, 0), xs[i]);
        EXPECT_EQ(VertexFloat(pic, i, 4), ys[i]);
        EXPECT_EQ(VertexFloat(pic, i, 8), 1.0f);
        EXPECT_EQ(VertexFloat(pic, i, 16), us[i]);
        EXPECT_EQ(VertexFloat(pic, i, 20), vs[i]);
    }
    const DeviceState& s = pic.state;
    EXPECT_EQ(s.Render(kRsZFunc), kCmpGreater);
    EXPECT_EQ(s.Render(kRsZEnable), 1u);
    EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);

    // Lights on for the lit pass only; all states back by the names.
    auto enables = Device().CallsOf(CallKind::LightEnable);
    ASSERT_EQ(enables.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(enables[i]->args[0], i % 5);
        EXPECT_EQ(enables[i]->args[1], i < 5 ? 1u : 0u);
        EXPECT_GT(enables[i], &pic);
        EXPECT_EQ(enables[i] < draws[5], i < 5);
        EXPECT_LT(enables[i], draws[9]);
    }
    const DeviceState& names = draws[9]->state;
    EXPECT_EQ(names.Render(kRsLighting), 0u);
    EXPECT_EQ(names.Render(kRsSpecularEnable), 0u);
    EXPECT_EQ(names.Render(kRsZFunc), kCmpLessEqual);
}

TEST_F(Greets, GreyMaterialAndFiveWhitePointLights) {
    Frame(226.0f);
    const auto mats = Device().CallsOf(CallKind::SetMaterial);
    ASSERT_EQ(mats.size(), 1u);
    const Material& m = mats[0]->material;
    const float grey = 150.0f / 255.0f, bright = 229.0f / 255.0f;
    for (float c : {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.ambient.r, m.ambient.g, m.ambient.b})
        EXPECT_NEAR(c, grey, 1e-7f);
    for (float c : {m.specular.r, m.specular.g, m.specular.b}) EXPECT_NEAR(c, bright, 1e-7f);
    EXPECT_EQ(m.diffuse.a, 1.0f);
    EXPECT_EQ(m.specular.a, 1.0f);
    EXPECT_EQ(m.emissive.r + m.emissive.g + m.emissive.b + m.emissive.a, 0.0f);
    EXPECT_EQ(m.power, 0.0f);

    const Vector3 at[5] = {{2.51f, 21.94f, 0},
                           {-64.83f, -86.33f, 0},
                           {-101.54f, 85.54f, -61.41f},
                           {93.73f, 117.76f, 21.35f},
                           {112.28f, -57.78f, 70.25f}};
    const auto lights = Device().CallsOf(CallKind::SetLight);
    ASSERT_EQ(lights.size(), 5u);
    const auto draws = Device().Draws();
    for (uint32_t i = 0; i < 5; ++i) {
        const Light& l = lights[i]->light;
        EXPECT_EQ(lights[i]->args[0], i);
        EXPECT_LT(lights[i], draws[0]);
        EXPECT_EQ(l.type, kLightPoint);
        EXPECT_EQ(l.position.x, at[i].x);
        EXPECT_EQ(l.position.y, at[i].y);
        EXPECT_EQ(l.position.z, at[i].z);
        EXPECT_EQ(l.diffuse.r + l.diffuse.g + l.diffuse.b + l.diffuse.a, 4.0f);
        EXPECT_EQ(l.specular.r + l.specular.g + l.specular.b + l.specular.a, 0.0f);
        EXPECT_EQ(l.ambient.r + l.ambient.g + l.ambient.b + l.ambient.a, 0.0f);
        EXPECT_EQ(l.range, 100000.0f);
        EXPECT_EQ(l.attenuation0, 1.0f);
        EXPECT_EQ(l.attenuation1 + l.attenuation2 + l.falloff + l.theta + l.phi, 0.0f);
    }
    ExpectMatrix(Device().State().Transform(kTsProjection),
                 Matrix{{{1.0938525f, 0, 0, 0},
                         {0, 1.9446268f, 0, 0},
                         {0, 0, 1.00001f, 1},
                         {0, 0, -0.0100001f, 0}}},
                 "projection");
}

// Which names show, in which cells, and how opaque, at chosen times.
// Names come two seconds at a time: one sliding in from the left edge near
// the top of the letterbox, from 231 s one more from the right edge near
// the bottom; each is cut one to one from the sheet and fades in and out.
TEST_F(Greets, NamesFadeInAndOutTwoSecondsAtATime) {
    struct Case {
        float t;
        int left, right;  // names drawn from each side
        int alpha;
    };
    const Case cases[] = {
        {226.0f, 0, 0, 0},
        {227.0f, 0, 0, 0},    // the ends are not drawn
        {227.5f, 1, 0, 128},  // 127.5 to the even 128
        {228.0f, 1, 0, 255},  // the middle: opaque
        {228.5f, 1, 0, 128},
        {229.0f, 0, 0, 0},
        {230.0f, 0, 0, 0},
        {232.0f, 1, 1, 255},
        {233.25f, 1, 1, 64},  // 63.75
        {236.0f, 1, 1, 255},
        {238.0f, 1, 1, 255},
        {240.8f, 1, 1, static_cast<int>(std::nearbyint((241.0f - 240.8f) * 255.0f))},
    };
    // The sheet is prepared at 500 x 250 in a 512 x 256 texture; its layout
    // is 512 x 256 pixels.
    const float uPerPixel = 500.0f / 512.0f / 512.0f, vPerPixel = 250.0f / 256.0f / 256.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Frame(c.t, 0.0f);  // no slide: positions as loaded
        const auto sprites = Sprites();
        ASSERT_EQ(sprites.size(), static_cast<size_t>(c.left + c.right));
        int left = 0, right = 0;
        for (const RecordedCall* d : sprites) {
            EXPECT_EQ(d->state.textures[0], sheet_);
            EXPECT_EQ(d->stride, 28u);
            Fields f[4];
            for (uint32_t i = 0; i < 4; ++i) {
                f[i] = ScreenFields(*d, i);
                EXPECT_EQ(f[i].z, 1.0f);
                EXPECT_EQ(f[i].rhw, 1.0f);
                EXPECT_EQ(f[i].colour, (static_cast<uint32_t>(c.alpha) << 24) | 0xFFFFFFu);
            }
            // An upright rectangle, cut one to one: as many sheet pixels as
            // screen pixels each way.
            EXPECT_EQ(f[0].y, f[1].y);
            EXPECT_EQ(f[0].x, f[2].x);
            EXPECT_NEAR((f[1].u - f[0].u) / uPerPixel, f[1].x - f[0].x, 1e-3f);
            EXPECT_NEAR((f[2].v - f[0].v) / vPerPixel, f[2].y - f[0].y, 1e-3f);
            EXPECT_GE(f[0].u, 0.0f);
            EXPECT_LE(f[3].u, 500.0f / 512.0f);
            EXPECT_LE(f[3].v, 250.0f / 256.0f);
            const float centreY = (f[0].y + f[2].y) * 0.5f;
            if (f[0].x == 0.0f) {
                ++left;
                EXPECT_NEAR(centreY, 100.0f, 1.0f);
            } else {
                ++right;
                EXPECT_EQ(f[1].x, 640.0f);
                EXPECT_NEAR(centreY, 380.0f, 1.0f);
            }
            const DeviceState& st = d->state;
            EXPECT_EQ(st.Stage(0, kTssAlphaOp), kTopModulate);
            EXPECT_EQ(st.Render(kRsZEnable), 0u);
            EXPECT_EQ(st.Render(kRsAlphaBlendEnable), 1u);
            EXPECT_EQ(st.Render(kRsSrcBlend), kBlendSrcAlpha);
            EXPECT_EQ(st.Render(kRsDestBlend), kBlendInvSrcAlpha);
            EXPECT_EQ(st.Render(kRsCullMode), kCullNone);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(Device().State().Stage(0, kTssAlphaOp), kTopSelectArg1);
    }
}

// The names slide 16 pixels a second of frame time while shown, and only
// then; a name keeps the position it reached.
TEST_F(Greets, NamesSlideByTheirFrameTimesOnlyWhileShown) {
    const float frames[][2] = {
        // t, frame time
        {226.9f, 0.5f},  // before name 0: no slide
        {227.0f, 0.3f},  // its start: not drawn, not moved
        {227.4f, 0.4f},  {228.0f, 0.6f}, {228.9f, 0.9f}, {229.0f, 0.1f},  // its end
        {231.5f, 0.25f}, {232.0f, 0.5f},
    };
    float x0 = 0.0f, x2 = 576.0f;  // left edges of names 0 and 2
    for (const auto& fr : frames) {
        Frame(fr[0], fr[1]);
        if (fr[0] > 227.0f && fr[0] < 229.0f) x0 += fr[1] * 1.0f * 16.0f;
        if (fr[0] > 231.0f && fr[0] < 233.0f) x2 += fr[1] * -1.0f * 16.0f;
    }
    EXPECT_EQ(x0, 0.0f + 0.4f * 16.0f + 0.6f * 16.0f + 0.9f * 16.0f);  // 30.4
    EXPECT_NEAR(x2, 576.0f - 12.0f, 1e-4f);
    // Frames that draw names 0 and 2 again without moving them.
    Frame(228.0f, 0.0f);
    auto sprites = Sprites();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(ScreenFields(*sprites[0], 0).x, x0);
    EXPECT_NEAR(ScreenFields(*sprites[0], 1).x - ScreenFields(*sprites[0], 0).x, 270.0f, 1e-4f);
    Frame(232.0f, 0.0f);
    sprites = Sprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(ScreenFields(*sprites[1], 0).x, x2);
    EXPECT_EQ(ScreenFields(*sprites[1], 2).x, x2);
    EXPECT_NEAR(ScreenFields(*sprites[1], 3).x, x2 + 64.0f, 1e-4f);
    // Name 1 moved right by its two frames: 0.75 s at 16 pixels a second.
    EXPECT_EQ(ScreenFields(*sprites[0], 0).x, 0.25f * 16.0f + 0.5f * 16.0f);
}

TEST_F(Greets, CleanupReleasesTheBoxes) {
    EXPECT_EQ(Device().liveVertexBuffers, 3);
    kGreets.cleanup();
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    kGreets.cleanup();
    EXPECT_EQ(Device().liveVertexBuffers, 0);
}

// A cubes file with other than three boxes would leave a track without a
// box or a box without a track: loading ends, naming the file.
TEST(GreetsFiles, BoxCountOtherThanThreeEndsTheProgram) {
    for (int count : {2, 4}) {
        SCOPED_TRACE(count);
        testing_support::InstallTestPlatform();
        RecordingDevice* device = testing_support::InstallRecorder();
        device->keepAfterRelease = true;  // the shutdown sequence releases it
        DataFolder folder("greets-bad");
        Bytes cubes;
        for (int b = 0; b < count; ++b) cubes.Append(Box(1.0f, 1));
        folder.Write("pr0n\\cubes.q3d", cubes);
        SetDataRoot(folder.Root());
        bool exited = false;
        try {
            kGreets.init();
        } catch (const ProcessExit& e) {
            exited = true;
            EXPECT_EQ(e.code, 0);
        }
        EXPECT_TRUE(exited);
        ASSERT_EQ(testing_support::gFatalMessages.size(), 1u);
        EXPECT_EQ(testing_support::gFatalMessages[0],
                  "pr0n\\cubes.q3d: holds " + std::to_string(count) + " objects, expected 3");
        EXPECT_EQ(device->liveVertexBuffers, 0);
        SetDataRoot("");
        SetFatalHandler(nullptr);
        gDevice = nullptr;
        delete device;
    }
}

// ---------------------------------------------------------------- one real frame
namespace {

// A cube of half-size 1 around the origin: faces turn anticlockwise seen
// from outside, normals outward. Face centre c = n, corners c - u - v,
// c + u - v, c + u + v, c - u + v with u x v = n; triangles (0, 1, 2) and
// (0, 2, 3).
Bytes CubeRecord() {
    struct Face {
        float n[3], u[3], v[3];
    };
    const Face faces[6] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    std::vector<PlainRecord> records;
    std::vector<uint16_t> indices;
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (const Face& f : faces) {
        const uint16_t base = static_cast<uint16_t>(records.size());
        for (int c = 0; c < 4; ++c) {
            float p[3];
            for (int a = 0; a < 3; ++a) p[a] = f.n[a] + su[c] * f.u[a] + sv[c] * f.v[a];
            records.push_back({p[0], p[1], p[2], f.n[0], f.n[1], f.n[2]});
        }
        indices.insert(indices.end(),
                       {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                        base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
    }
    return PlainObjectRecord(records, indices, {{kPtTriangleList, 0, 12}});
}

// Diffuse lighting of a vertex at p with normal n by the five lights:
// grey 150/255 material, white lights, no attenuation, no ambient; the
// lights carry no specular colour.
double LitLevel(const double p[3], const double n[3]) {
    const double lights[5][3] = {{2.51, 21.94, 0},
                                 {-64.83, -86.33, 0},
                                 {-101.54, 85.54, -61.41},
                                 {93.73, 117.76, 21.35},
                                 {112.28, -57.78, 70.25}};
    double sum = 0.0;
    for (const auto& l : lights) {
        double d[3] = {l[0] - p[0], l[1] - p[1], l[2] - p[2]};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double dot = (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / len;
        if (dot > 0.0) sum += dot;
    }
    return std::min(1.0, sum * 150.0 / 255.0);
}

}  // namespace

// A camera at the origin looking down -z and three unturned boxes 10 units
// away, in the middle and 4 units to either side. Where a box is, the
// picture shows, times the box's lighting; everywhere else the letterbox
// stays black.
class GreetsFrame : public SceneFrameTest {};

TEST_F(GreetsFrame, BoxesShowThePictureOverBlack) {
    DataFolder folder("greets-frame");
    folder.Write("pr0n\\cubes.q3d",
                 Bytes{}.Append(CubeRecord()).Append(CubeRecord()).Append(CubeRecord()));
    folder.Write("pr0n\\camera4.q3k", KeyframeFile({{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}));
    const float boxX[3] = {0.0f, -4.0f, 4.0f};
    const char* names[3] = {"pr0n\\box1.q3k", "pr0n\\box2.q3k", "pr0n\\box3.q3k"};
    for (int b = 0; b < 3; ++b)
        folder.Write(names[b],
                     KeyframeFile({{boxX[b], 0, -10, 0, 0, 0, 1}, {boxX[b], 0, -10, 0, 0, 0, 1}}));
    SetDataRoot(folder.Root());
    SolidSlot(kSlotVelloranPicture, 64, 64, 64, 64, 0xFFB45A28u);  // (180, 90, 40)
    kGreets.init();

    // Before the first name.
    const std::vector<uint8_t> frame =
        LetterboxFrame([] { kGreets.draw(SceneAt(kGreets, 226.0f, 0.02f)); });

    // The middle box's front face (z = -9) spans 1/9 x 1.0938525 x 320 =
    // 38.9 pixels either side of the centre. Its centre pixel lies on the
    // diagonal from corner (-1, -1) to (1, 1): the mean of their lighting.
    const double n[3] = {0, 0, 1};
    const double a[3] = {-1, -1, -9}, b[3] = {1, 1, -9};
    const double lit = 0.5 * (LitLevel(a, n) + LitLevel(b, n));
    ASSERT_GT(lit, 0.3);
    ASSERT_LT(lit, 0.95);
    const gl_fixture::Rgb want{static_cast<int>(std::lrint(180 * lit)),
                               static_cast<int>(std::lrint(90 * lit)),
                               static_cast<int>(std::lrint(40 * lit))};
    const gl_fixture::Rgb centre = gl_fixture::Pixel(frame, 320, 240);
    EXPECT_TRUE(gl_fixture::Near(centre, want, 3))
        << "centre (" << centre.r << ", " << centre.g << ", " << centre.b << ") want (" << want.r
        << ", " << want.g << ", " << want.b << ")";
    // The side boxes show the picture too, in the picture's proportions.
    for (uint32_t x : {320u - 155u, 320u + 155u}) {
        const gl_fixture::Rgb p = gl_fixture::Pixel(frame, x, 240);
        EXPECT_GT(p.r, 40) << x;
        EXPECT_NEAR(p.r * 90.0 / 180.0, p.g, 2.0) << x;
        EXPECT_NEAR(p.r * 40.0 / 180.0, p.b, 2.0) << x;
    }
    // Black around and between the boxes.
    const gl_fixture::Rgb black{0, 0, 0};
    for (auto [x, y] : {std::pair{320u, 150u}, std::pair{320u, 330u}, std::pair{400u, 240u},
                        std::pair{240u, 240u}, std::pair{20u, 240u}, std::pair{620u, 400u}}) {
        EXPECT_EQ(gl_fixture::Pixel(frame, x, y), black) << x << ", " << y;
    }

    kGreets.cleanup();
}

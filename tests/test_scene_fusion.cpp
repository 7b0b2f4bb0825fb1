// Fusion fly-through: which camera path and key each moment uses, the
// projection that widens from 124 s on and stays wide, the objects drawn in
// reverse file order with their own world matrix, texture and draw list,
// release at exit; and one real frame through OpenGL with a textured, an
// untextured and a back-facing object.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/demo_state.h"
#include "asset_files.h"
#include "assets/keyframes.h"
#include "gl_fixture.h"
#include "platform/platform.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

using namespace scene_testing;
using namespace asset_files;

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Camera path c (1..3), key k: at (1000c + k, 0.5, -2) looking down -z, so
// the view matrix's row 4 names the path and the key.
Bytes CameraFile(int c, int keys) {
    std::vector<KeySpec> k;
    for (int i = 0; i < keys; ++i)
        k.push_back({static_cast<float>(1000 * c + i), 0.5f, -2.0f, 0, 0, 0, 1});
    return KeyframeFile(k);
}

TexturedObjectSpec Object(const float (&world)[16], int32_t slot, uint32_t diffuse,
                          std::vector<Range> ranges, uint16_t records) {
    TexturedObjectSpec o{};
    std::memcpy(o.world, world, sizeof o.world);
    for (uint16_t i = 0; i < records; ++i) {
        o.records.push_back({static_cast<float>(i), 0, 0, diffuse, 0, 0, 0});
        o.indices.push_back(i);
    }
    o.slot = slot;
    o.ranges = std::move(ranges);
    return o;
}

Matrix FromRows(const float (&m)[16]) {
    Matrix r;
    std::memcpy(r.m, m, sizeof r.m);
    return r;
}

bool SameMatrix(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const float kNarrow[2] = {1.4285715f, 2.5396826f};
const float kWide[2] = {1.0176046f, 1.8090748f};

class Fusion : public SceneTest {
protected:
    // Object 0 (first in the file) is translated and textured from slot 16;
    // object 1 is scaled and untextured.
    const float worldA_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float worldB_[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};

    void SetUp() override {
        SceneTest::SetUp();
        SetDataRoot(folder_.Root());
        slot16_ = Slot(16, 64, 64, 64, 64);
        Bytes list;
        list.Append(
            TexturedObjectRecord(Object(worldA_, 16, 0xFF646464u, {{kPtTriangleList, 0, 1}}, 3)));
        list.Append(TexturedObjectRecord(Object(
            worldB_, -1, 0xFFD5D4C8u, {{kPtTriangleStrip, 0, 2}, {kPtTriangleList, 4, 1}}, 7)));
        folder_.Write("pr0n\\fusion.q3d", list);
        // Path 1 is shorter than the others: it holds its last key.
        folder_.Write("pr0n\\camera1.q3k", CameraFile(1, 700));
        folder_.Write("pr0n\\camera2.q3k", CameraFile(2, 1201));
        folder_.Write("pr0n\\camera3.q3k", CameraFile(3, 1190));
    }
    void TearDown() override {
        SetDataRoot("");
        SceneTest::TearDown();
    }
    void Frame(float t) {
        Device().ClearLog();
        kFusion.draw(SceneAt(kFusion, t));
    }

    DataFolder folder_{"fusion"};
    Texture* slot16_ = nullptr;
};

}  // namespace

TEST_F(Fusion, EachMomentSamplesItsCameraPathAtThirtyKeysASecond) {
    kFusion.init();
    struct Case {
        float t;
        float px;  // 1000 x path + key position
        const char* why;
    };
    const Case cases[] = {
        {99.0f, 1000.0f, "window start: key 0 of path 1"},
        {100.25f, 1037.5f, "halfway between keys 37 and 38"},
        {110.5f, 1345.0f, "a whole odd key position is key k - 1 with m = 1"},
        {123.5f, 1699.0f, "path 1 has 700 keys and holds its last"},
        {124.0f, 2750.0f, "path 2 from its key 750"},
        {129.5f, 2915.0f, "still path 2"},
        {130.0f, 3930.0f, "path 3 from its key 930"},
        {138.5f, 4185.0f, "path 3 at key 1185"},
        {138.99f, 4189.0f, "past path 3's 1190 keys: its last key"},
    };
    for (const Case& c : cases) {
        Frame(c.t);
        const Matrix& view = Device().State().view;
        const Matrix want = CameraMatrixFromKey(Key{c.px, 0.5f, -2.0f, 0, 0, 0, 1});
        EXPECT_TRUE(SameMatrix(view, want))
            << c.why << ": got x " << -view.m[3][0] << ", want " << c.px;
        // No rotation: looking down -z from (px, 0.5, -2).
        EXPECT_EQ(view.m[3][1], -0.5f) << c.why;
        EXPECT_EQ(view.m[3][2], -2.0f) << c.why;
        EXPECT_EQ(view.m[2][2], -1.0f) << c.why;
    }
    kFusion.cleanup();
}

TEST_F(Fusion, ProjectionWidensAt124AndStaysWide) {
    kFusion.init();
    const float times[] = {99.0f, 123.99f, 124.0f, 127.0f, 130.0f, 138.9f};
    for (float t : times) {
        Frame(t);
        const Matrix& p = Device().State().projection;
        const float* lens = t < 124.0f ? kNarrow : kWide;
        Matrix want{};
        want.m[0][0] = lens[0];
        want.m[1][1] = lens[1];
        want.m[2][2] = 1.0001f;
        want.m[2][3] = 1.0f;
        want.m[3][2] = -1.0001f;
        EXPECT_TRUE(SameMatrix(p, want)) << "t = " << t << ": _11 " << p.m[0][0];
    }
    kFusion.cleanup();

    // A frame that jumps from before 124 s straight onto path 3 gets the
    // wide lens too.
    kFusion.init();
    Frame(110.0f);
    Frame(131.0f);
    EXPECT_EQ(Device().State().projection.m[0][0], kWide[0]);
    EXPECT_EQ(Device().State().projection.m[1][1], kWide[1]);
    kFusion.cleanup();
}

TEST_F(Fusion, ObjectsDrawLastInFileFirstWithTheirMatrixTextureAndRanges) {
    kFusion.init();
    Frame(105.0f);
    const RecordingDevice& d = Device();

    // Walk the log: per object world, texture, stream, its ranges.
    std::vector<const RecordedCall*> seq;
    for (const RecordedCall& c : d.calls) {
        if ((c.kind == CallKind::SetTransform && c.args[0] == kTsWorld) ||
            c.kind == CallKind::SetTexture || c.kind == CallKind::SetStreamSource ||
            c.kind == CallKind::DrawPrimitive)
            seq.push_back(&c);
    }
    ASSERT_EQ(seq.size(), 9u);
    // The second object of the file comes first: untextured, two ranges.
    EXPECT_TRUE(SameMatrix(seq[0]->matrix, FromRows(worldB_)));
    EXPECT_EQ(seq[1]->kind, CallKind::SetTexture);
    EXPECT_EQ(seq[1]->object, nullptr);
    EXPECT_EQ(seq[2]->kind, CallKind::SetStreamSource);
    EXPECT_EQ(seq[2]->args[1], 28u);
    const uint32_t rangesB[2][3] = {{kPtTriangleStrip, 0, 2}, {kPtTriangleList, 4, 1}};
    for (int i = 0; i < 2; ++i) {
        const RecordedCall& draw = *seq[3 + i];
        EXPECT_EQ(draw.args[0], rangesB[i][0]);
        EXPECT_EQ(draw.args[1], rangesB[i][1]);
        EXPECT_EQ(draw.args[2], rangesB[i][2]);
        EXPECT_EQ(draw.state.textures[0], nullptr);
        EXPECT_EQ(draw.state.fvf, 450u);
        EXPECT_FALSE(draw.outOfRange);
    }
    // Its colour was brightened by 1.2 at load: 0xD5 -> 255, 0xD4 -> 254, 0xC8 -> 240.
    EXPECT_EQ(VertexColour(*seq[3], 0, 12), 0xFFFFFEF0u);
    EXPECT_EQ(VertexFloat(*seq[3], 3, 0), 3.0f);
    // Then the file's first object with slot 16's texture.
    EXPECT_TRUE(SameMatrix(seq[5]->matrix, FromRows(worldA_)));
    EXPECT_EQ(seq[6]->object, slot16_);
    EXPECT_EQ(seq[8]->args[0], static_cast<uint32_t>(kPtTriangleList));
    EXPECT_EQ(seq[8]->state.textures[0], slot16_);
    EXPECT_EQ(VertexColour(*seq[8], 2, 12), 0xFF787878u);

    // States for every draw: depth on and written, no blending, clockwise
    // faces culled, no lighting, specular added, the frame's view and
    // projection; specular off afterwards.
    for (const RecordedCall* draw : d.CallsOf(CallKind::DrawPrimitive)) {
        const DeviceState& s = draw->state;
        EXPECT_TRUE(SameMatrix(s.view, d.State().view));
        EXPECT_TRUE(SameMatrix(s.projection, d.State().projection));
        EXPECT_EQ(s.Render(kRsZEnable), 1u);
        EXPECT_EQ(s.Render(kRsZWriteEnable), 1u);
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
        EXPECT_EQ(s.Render(kRsCullMode), static_cast<uint32_t>(kCullCW));
        EXPECT_EQ(s.Render(kRsLighting), 0u);
        EXPECT_EQ(s.Render(kRsSpecularEnable), 1u);
    }
    EXPECT_EQ(d.State().Render(kRsSpecularEnable), 0u);
    kFusion.cleanup();
}

TEST_F(Fusion, CleanupReleasesEveryBufferAndIsSafeTwice) {
    kFusion.cleanup();  // before any initialiser: nothing to release
    kFusion.init();
    EXPECT_EQ(Device().liveVertexBuffers, 2);
    kFusion.cleanup();
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    kFusion.cleanup();
    EXPECT_EQ(Device().liveVertexBuffers, 0);
}

TEST_F(Fusion, MissingCameraPathEndsStartUpNamingTheFile) {
    Device().keepAfterRelease = true;  // the shutdown sequence releases the device
    std::remove((folder_.Root() + "/pr0n/camera2.q3k").c_str());
    EXPECT_THROW(kFusion.init(), ProcessExit);
    ASSERT_FALSE(testing_support::gFatalMessages.empty());
    EXPECT_NE(testing_support::gFatalMessages.back().find("camera2.q3k"), std::string::npos)
        << testing_support::gFatalMessages.back();
}

// ---------------------------------------------------------------- a real frame

namespace {

// A unit-high quad from x0 to x1 at z = -5, as two triangles wound
// counter-clockwise on screen (or clockwise when `clockwise`).
TexturedObjectSpec Quad(float x0, float x1, int32_t slot, uint32_t diffuse, uint32_t specular,
                        bool clockwise) {
    TexturedObjectSpec o{};
    std::memcpy(o.world, kIdentity, sizeof o.world);
    const float z = -5.0f;
    o.records = {{x0, 0.5f, z, diffuse, specular, 0, 0},
                 {x0, -0.5f, z, diffuse, specular, 0, 1},
                 {x1, 0.5f, z, diffuse, specular, 1, 0},
                 {x1, -0.5f, z, diffuse, specular, 1, 1}};
    o.indices = clockwise ? std::vector<uint16_t>{0, 2, 1, 2, 3, 1}
                          : std::vector<uint16_t>{0, 1, 2, 2, 1, 3};
    o.slot = slot;
    o.ranges = {{kPtTriangleList, 0, 2}};
    return o;
}

}  // namespace

class FusionFrame : public SceneFrameTest {};

TEST_F(FusionFrame, TexturedUntexturedAndCulledObjectsThroughBothLenses) {
    DataFolder folder("fusion-frame");
    SetDataRoot(folder.Root());
    SolidSlot(kSlotMetal01, 16, 16, 16, 16, 0xFFC86432u);  // (200, 100, 50)
    Bytes list;
    // Textured, diffuse 127 -> 152, specular 16 -> 19 after the 1.2 brightening.
    list.Append(TexturedObjectRecord(Quad(-1.0f, 0.0f, 16, 0xFF7F7F7Fu, 0x00101010u, false)));
    // Untextured: the diffuse colour alone, (64, 80, 96) -> (77, 96, 115).
    list.Append(TexturedObjectRecord(Quad(0.4f, 1.0f, -1, 0xFF405060u, 0, false)));
    // Facing away (clockwise on screen): culled.
    list.Append(TexturedObjectRecord(Quad(-1.6f, -1.2f, 16, 0xFFFFFFFFu, 0, true)));
    folder.Write("pr0n\\fusion.q3d", list);
    // Every path: the camera at the origin looking down -z.
    const Bytes still = KeyframeFile(std::vector<KeySpec>(1201, KeySpec{0, 0, 0, 0, 0, 0, 1}));
    folder.Write("pr0n\\camera1.q3k", still);
    folder.Write("pr0n\\camera2.q3k", still);
    folder.Write("pr0n\\camera3.q3k", still);
    kFusion.init();

    auto frame = [&](float t) {
        return LetterboxFrame([&] { kFusion.draw(SceneAt(kFusion, t)); });
    };
    auto near = [](gl_fixture::Rgb got, gl_fixture::Rgb want) {
        return gl_fixture::Near(got, want, 2);
    };
    const gl_fixture::Rgb black{0, 0, 0};
    const gl_fixture::Rgb lit{138, 79, 49};  // texture x 152/255 + 19
    const gl_fixture::Rgb plain{77, 96, 115};

    // Narrow lens: x on screen = 320 + 320 * 1.4285715 * x / 5, so the
    // textured quad spans 228.6..320, the plain one 356.6..411.4, rows
    // 240 -+ 45.7.
    const auto narrow = frame(110.0f);
    using gl_fixture::Pixel;
    EXPECT_TRUE(near(Pixel(narrow, 270, 240), lit))
        << ::testing::PrintToString(Pixel(narrow, 270, 240));
    EXPECT_TRUE(near(Pixel(narrow, 232, 200), lit));
    EXPECT_EQ(Pixel(narrow, 225, 240), black);
    EXPECT_EQ(Pixel(narrow, 270, 190), black);
    EXPECT_TRUE(near(Pixel(narrow, 384, 240), plain))
        << ::testing::PrintToString(Pixel(narrow, 384, 240));
    EXPECT_EQ(Pixel(narrow, 415, 240), black);
    EXPECT_EQ(Pixel(narrow, 192, 240), black) << "the back-facing quad is culled";

    // Wide lens from 124 s: 320 + 65.13 x, the textured quad 254.9..320.
    const auto wide = frame(125.0f);
    EXPECT_EQ(Pixel(wide, 240, 240), black);
    EXPECT_TRUE(near(Pixel(wide, 260, 240), lit));
    EXPECT_TRUE(near(Pixel(wide, 350, 240), plain));  // 346..385
    EXPECT_EQ(Pixel(wide, 390, 240), black);

    kFusion.cleanup();
}

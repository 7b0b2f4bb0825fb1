// The metaball engine against the recording device: buffers, the two draw
// passes and their states, the motion clock, empty and overflowing frames.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "metaball_scene_support.h"
#include "metaballs/metaballs.h"
#include "test_support.h"
#include "textures/texture_table.h"

using namespace testing_support;

namespace {

bool SameMatrix(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Positions and normals of a draw's vertices, in draw order, against the
// surface the CPU entry builds for the same motion clock.
void ExpectDrawnSurface(const RecordedCall& draw, const SurfaceMesh& mesh) {
    // A failed ASSERT here leaves only this helper; the calling test runs on with its next
    // statement. The size check comes first because the loop indexes both lists up to
    // mesh.indices.size().
    ASSERT_EQ(draw.indices.size(), mesh.indices.size());
    ASSERT_EQ(draw.stride, kSurfaceVertexSize);
    for (size_t k = 0; k < mesh.indices.size(); ++k) {
        ASSERT_EQ(draw.indices[k], mesh.indices[k]) << k;
        // The mesh keeps eight floats per vertex, so index 3 starts at float 24. The first six,
        // position and normal, are compared; the last two are not.
        const float* expected = &mesh.vertices[mesh.indices[k] * 8u];
        for (uint32_t f = 0; f < 6; ++f) {
            // VertexFloat takes the place in draw order, k, not the index value, and a byte
            // offset: f = 5 reads at byte 20.
            ASSERT_EQ(VertexFloat(draw, static_cast<uint32_t>(k), f * 4), expected[f])
                << k << " " << f;
        }
    }
}

// Gives each test a fresh recording device and textures in slots 11 and 12, the two slots the lit
// pass is expected to bind. Engines made through Make belong to the fixture.
class MetaballEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestPlatform();
        device = InstallRecorder();
        for (int slot : {11, 12}) {
            Texture* t = nullptr;
            device->CreateTexture(64, 64, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t);
            gTextures[slot].texture = t;
        }
    }
    // Engines and textures go before the device, because releasing their buffers is still recorded
    // by it. gTextures outlives the fixture, so its slots are set to null; otherwise the next test
    // would start with pointers into a deleted device.
    void TearDown() override {
        for (MetaballEngine* e : engines) DestroyMetaballs(e);
        for (int slot : {11, 12}) {
            if (gTextures[slot].texture) gTextures[slot].texture->Release();
            gTextures[slot].texture = nullptr;
        }
        delete device;
        SetFatalHandler(nullptr);
    }
    // Registers the engine for TearDown, so a test must not destroy it itself. The create and
    // destroy test calls CreateMetaballs directly for that reason.
    MetaballEngine* Make(const MetaballParams& p) {
        engines.push_back(CreateMetaballs(p));
        return engines.back();
    }
    RecordingDevice* device = nullptr;
    std::vector<MetaballEngine*> engines;
};

}  // namespace

TEST_F(MetaballEngineTest, CreateMakesBothBuffersAndDestroyReleasesThem) {
    device->ClearLog();
    MetaballEngine* e = CreateMetaballs(kMetaballsOneParams);
    const auto ib = device->CallsOf(CallKind::CreateIndexBuffer);
    const auto vb = device->CallsOf(CallKind::CreateVertexBuffer);
    ASSERT_EQ(ib.size(), 1u);
    ASSERT_EQ(vb.size(), 1u);
    // Room for the largest surface the polygonizer builds.
    EXPECT_GE(ib[0]->args[0], kMaxSurfaceIndices * 2);
    // A lower bound, not an exact size: a larger buffer passes too. The index check above counts
    // two bytes per index, which holds only with the 16-bit format checked below.
    EXPECT_GE(vb[0]->args[0], kMaxSurfaceVertices * kSurfaceVertexSize);
    EXPECT_EQ(ib[0]->args[2], kFmtIndex16);
    EXPECT_EQ(e->material.diffuse.r, 1.0f);
    EXPECT_EQ(e->material.ambient.a, 1.0f);
    EXPECT_EQ(e->light.type, kLightDirectional);
    EXPECT_EQ(e->light.direction.y, 1.0f);
    EXPECT_EQ(device->liveVertexBuffers, 1);
    EXPECT_EQ(device->liveIndexBuffers, 1);
    DestroyMetaballs(e);
    EXPECT_EQ(device->liveVertexBuffers, 0);
    EXPECT_EQ(device->liveIndexBuffers, 0);
    const auto releasedIb = device->CallsOf(CallKind::ReleaseIndexBuffer);
    const auto releasedVb = device->CallsOf(CallKind::ReleaseVertexBuffer);
    ASSERT_EQ(releasedIb.size(), 1u);
    ASSERT_EQ(releasedVb.size(), 1u);
    // These are pointers to log entries, so a lower address means an earlier call. The index
    // buffer has to be released before the vertex buffer.
    EXPECT_LT(releasedIb[0], releasedVb[0]);
}

TEST_F(MetaballEngineTest, FrameDrawsADepthPassThenALitSphereMappedPass) {
    struct Case {
        const char* name;
        MetaballParams params;
        int slot;
        uint32_t src, dest;
    };
    // One/One adds the surface to what is behind it. SrcAlpha/InvSrcAlpha mixes by alpha: at alpha
    // 0.25 a quarter comes from the surface and three quarters from the background.
    const Case cases[] = {
        {"instance I", kMetaballsOneParams, 11, kBlendOne, kBlendOne},
        {"instance II", kMetaballsTwoParams, 12, kBlendSrcAlpha, kBlendInvSrcAlpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetaballEngine* e = Make(c.params);
        e->world.m[3][1] = 0.75f;  // the scene's world record
        // Differs from the 1.0 set at creation, so the 0.5 checked in the lit pass shows that the
        // frame reads the engine's present material.
        e->material.diffuse = ColorValue{0.5f, 0.5f, 0.5f, 0.5f};
        device->ClearLog();
        float clock = kMotionClockStart;
        RunMetaballFrame(e, &clock, 0.5f, true);

        const auto vbLocks = device->CallsOf(CallKind::LockVertexBuffer);
        const auto ibLocks = device->CallsOf(CallKind::LockIndexBuffer);
        ASSERT_EQ(vbLocks.size(), 1u);
        ASSERT_EQ(ibLocks.size(), 1u);
        EXPECT_EQ(vbLocks[0]->args[0], 0u);
        EXPECT_EQ(vbLocks[0]->args[1], 0x80000u);
        // Discard gives up the old contents of the buffer, so a frame has to write everything it
        // draws. The index lock of 0x8000 bytes holds 16384 indices of two bytes.
        EXPECT_EQ(vbLocks[0]->args[2], kLockDiscard);
        EXPECT_EQ(ibLocks[0]->args[1], 0x8000u);
        EXPECT_EQ(ibLocks[0]->args[2], kLockDiscard);
        const auto vbUnlocks = device->CallsOf(CallKind::UnlockVertexBuffer);
        const auto ibUnlocks = device->CallsOf(CallKind::UnlockIndexBuffer);
        ASSERT_EQ(vbUnlocks.size(), 1u);
        ASSERT_EQ(ibUnlocks.size(), 1u);
        EXPECT_LT(ibUnlocks[0], vbUnlocks[0]);

        const auto draws = device->CallsOf(CallKind::DrawIndexedPrimitive);
        ASSERT_EQ(draws.size(), 2u);
        // The clock starts at 1.0 and the frame adds 0.5 before building, hence the surface for
        // 1.5.
        const SurfaceMesh mesh = metaball_scene::BuildMetaballMesh(c.params, 1.5f);
        ASSERT_GT(mesh.indices.size(), 0u);
        for (const RecordedCall* draw : draws) {
            const RecordedCall& d = *draw;
            // The state is kept with each draw, so the two passes can be told apart although the
            // log is read after the frame has ended.
            const DeviceState& s = d.state;
            EXPECT_EQ(d.args[0], kPtTriangleList);
            EXPECT_EQ(d.args[1], 0u);
            EXPECT_EQ(d.args[2], mesh.stats.vertexCount);
            EXPECT_EQ(d.args[3], 0u);
            // A triangle list spends three indices on each primitive: 300 indices make 100
            // triangles.
            EXPECT_EQ(d.args[4], mesh.stats.indexCount / 3);
            EXPECT_EQ(s.fvf, kFvfPosNormalTex);
            EXPECT_FALSE(d.outOfRange);
            ExpectDrawnSurface(d, mesh);
            // Both passes need the same three matrices, or the lit triangles would not fall on the
            // depths laid down by the first pass.
            EXPECT_TRUE(SameMatrix(s.world, e->world));
            EXPECT_TRUE(SameMatrix(s.view, kMetaballView));
            EXPECT_TRUE(SameMatrix(s.projection, kMetaballProjection));
        }
        // Depth only.
        const DeviceState& depth = draws[0]->state;
        EXPECT_EQ(depth.textures[0], nullptr);
        EXPECT_EQ(depth.Render(kRsCullMode), kCullCCW);
        EXPECT_EQ(depth.Render(kRsLighting), 0u);
        EXPECT_EQ(depth.Render(kRsAlphaBlendEnable), 1u);
        // Source times zero plus destination times one leaves the colour as it was. Blending must
        // be on for this; with it off the pass would overwrite the picture.
        EXPECT_EQ(depth.Render(kRsSrcBlend), kBlendZero);
        EXPECT_EQ(depth.Render(kRsDestBlend), kBlendOne);
        EXPECT_FALSE(depth.lightEnabled[0]);
        // Lit, sphere-mapped, blended per instance.
        const DeviceState& lit = draws[1]->state;
        EXPECT_EQ(lit.textures[0], gTextures[c.slot].texture);
        EXPECT_EQ(lit.Stage(0, kTssTextureTransformFlags), kTtffCount2);
        // Texture coordinates come from the camera-space normal, are moved by the texture matrix,
        // and two of them are used. The mesh's own coordinates play no part here.
        EXPECT_EQ(lit.Stage(0, kTssTexCoordIndex), kTciCameraSpaceNormal);
        EXPECT_TRUE(SameMatrix(lit.texture[0], kMetaballTextureMatrix));
        EXPECT_EQ(lit.Render(kRsLighting), 1u);
        EXPECT_EQ(lit.Render(kRsCullMode), kCullCCW);
        EXPECT_EQ(lit.Render(kRsSrcBlend), c.src);
        EXPECT_EQ(lit.Render(kRsDestBlend), c.dest);
        EXPECT_EQ(lit.Render(kRsShadeMode), kShadeGouraud);
        EXPECT_TRUE(lit.lightEnabled[0]);
        EXPECT_EQ(lit.material.diffuse.r, 0.5f);
        EXPECT_EQ(lit.lights[0].type, kLightDirectional);
        // Afterwards: texture generation off, light 0 off.
        EXPECT_EQ(device->State().Stage(0, kTssTextureTransformFlags), kTtffDisable);
        EXPECT_EQ(device->State().Stage(0, kTssTexCoordIndex), 0u);
        const auto enables = device->CallsOf(CallKind::LightEnable);
        ASSERT_FALSE(enables.empty());
        EXPECT_EQ(enables.back()->args[1], 0u);
    }
}

TEST_F(MetaballEngineTest, FrameWithoutSeedsIssuesBothDrawsWithNothingInThem) {
    MetaballParams p = kMetaballsOneParams;
    // No field value on the lattice reaches this threshold, so the search finds no seed. Both
    // draws are still issued, with zero counts.
    p.threshold = 1e30f;
    MetaballEngine* e = Make(p);
    device->ClearLog();
    float clock = kMotionClockStart;
    RunMetaballFrame(e, &clock, 0.02f, true);
    const auto draws = device->CallsOf(CallKind::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 2u);
    for (const RecordedCall* draw : draws) {
        EXPECT_EQ(draw->args[2], 0u);  // vertices
        EXPECT_EQ(draw->args[4], 0u);  // primitives
        EXPECT_TRUE(draw->vertices.empty());
    }
    EXPECT_EQ(e->lastFrame.seedCount, 0u);
}

// The motion clock is the caller's (each scene keeps its own in its run
// record): a frame moves it on by its frame time and draws the surface of
// the clock it reaches.
TEST_F(MetaballEngineTest, FrameAdvancesTheCallersMotionClock) {
    MetaballEngine* one = Make(kMetaballsOneParams);
    float clock = kMotionClockStart;
    float expected = 1.0f;
    for (float ft : {0.1f, 0.2f, 0.05f}) {
        // Adds the frame times one by one as the engine does, so the rounding is the same and
        // exact equality holds. Adding 0.35 in one go could differ in the last bit.
        expected += ft;
        RunMetaballFrame(one, &clock, ft, true);
    }
    EXPECT_EQ(clock, expected);

    // Drops the three earlier frames, so that the two draws counted below belong to the fourth.
    device->ClearLog();
    RunMetaballFrame(one, &clock, 0.25f, true);
    expected += 0.25f;
    EXPECT_EQ(clock, expected);
    const auto draws = device->CallsOf(CallKind::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 2u);
    ExpectDrawnSurface(*draws[0], metaball_scene::BuildMetaballMesh(kMetaballsOneParams, expected));
}

// A frame that is not drawn moves the clock and sets the passes' states as
// usual, but builds no surface: the next drawn frame builds its own.
TEST_F(MetaballEngineTest, FrameNotDrawnMovesTheClockAndBuildsNothing) {
    MetaballEngine* e = Make(kMetaballsOneParams);
    float clock = kMotionClockStart;
    device->ClearLog();
    RunMetaballFrame(e, &clock, 0.5f, false);
    EXPECT_EQ(clock, 1.5f);
    EXPECT_TRUE(device->CallsOf(CallKind::LockVertexBuffer).empty());
    auto draws = device->CallsOf(CallKind::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 2u);
    // The lit draw is issued with no primitives, yet its lighting state is set as in a drawn
    // frame.
    EXPECT_EQ(draws[1]->args[4], 0u);
    EXPECT_EQ(draws[1]->state.Render(kRsLighting), 1u);

    device->ClearLog();
    RunMetaballFrame(e, &clock, 0.25f, true);
    draws = device->CallsOf(CallKind::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 2u);
    // 1.0 + 0.5 + 0.25 = 1.75: the time of the skipped frame counts towards the surface drawn
    // next.
    ExpectDrawnSurface(*draws[0], metaball_scene::BuildMetaballMesh(kMetaballsOneParams, 1.75f));
}

TEST_F(MetaballEngineTest, OverflowingFrameDrawsOnlyWhatFitsInTheBuffers) {
    MetaballParams p = kMetaballsOneParams;
    p.threshold = 2.5f;  // one blob far larger than the buffers
    MetaballEngine* e = Make(p);
    device->ClearLog();
    float clock = kMotionClockStart;
    // A frame time of zero keeps the clock at its start value. With the inverse-distance term a
    // lone ball has radius 1 / 2.5 = 0.4 at this threshold, and the fields of the five balls add
    // up to more.
    RunMetaballFrame(e, &clock, 0.0f, true);
    EXPECT_TRUE(e->lastFrame.overflow);
    const auto draws = device->CallsOf(CallKind::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 2u);
    for (const RecordedCall* draw : draws) {
        EXPECT_FALSE(draw->outOfRange);
        EXPECT_LE(draw->args[4] * 3, kMaxSurfaceIndices);
        EXPECT_LE(draw->args[2], kMaxSurfaceVertices);
    }
}

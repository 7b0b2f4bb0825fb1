// Metaballs II over the recorder: the stage-0 alpha operation around the
// whole draw, the surface alpha and tumbling world matrix handed to the
// engine, the caption's grey ramp, cut and drift, the closing cross-fade;
// and headless OpenGL frames with the blobs half and fully opaque and the
// cross-fade half way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "metaball_scene_support.h"
#include "metaballs/metaballs.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"

using namespace scene_testing;
using namespace metaball_scene;

namespace {

// The extents come to 0.625 and 0.703125 for slot 10, 0.5859375 both ways for slot 13 and
// 0.9765625 both ways for slot 14. They differ from slot to slot, so using another slot's extent
// also shows.
constexpr float kEu10 = 640.0f / 1024.0f, kEv10 = 360.0f / 512.0f;
constexpr float kEu13 = 600.0f / 1024.0f, kEv13 = 300.0f / 512.0f;
constexpr float kEu14 = 1000.0f / 1024.0f, kEv14 = 500.0f / 512.0f;

// The sine is taken in double and narrowed once, so the expected values carry a single float
// rounding from this step.
float Sinf(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cosf(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

// The world matrix at demo time t, written out row by row: rotation about
// x by 0.17 t, then y by 0.23 t, then z by 0.37 t; translation (0, cos 0.7 t, 0).
Matrix ExpectedWorld(float t) {
    const float sa = Sinf(0.17f * t), ca = Cosf(0.17f * t);
    const float sb = Sinf(0.23f * t), cb = Cosf(0.23f * t);
    const float sg = Sinf(0.37f * t), cg = Cosf(0.37f * t);
    // Zero-filled, so the fourth column of the rotation rows and the x and z translation need no
    // lines of their own. Vectors are rows here, which puts the translation in row 3. At t = 0 the
    // result is the identity with a y translation of 1.
    Matrix m{};
    m.m[0][0] = cg * cb;
    m.m[0][1] = sg * cb;
    m.m[0][2] = -sb;
    m.m[1][0] = cg * sb * sa - sg * ca;
    m.m[1][1] = sg * sb * sa + cg * ca;
    m.m[1][2] = cb * sa;
    m.m[2][0] = cg * sb * ca + sg * sa;
    m.m[2][1] = sg * sb * ca - cg * sa;
    m.m[2][2] = cb * ca;
    m.m[3][1] = Cosf(0.7f * t);
    m.m[3][3] = 1.0f;
    return m;
}

class MetaballsTwo : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        background_ = Slot(10, 640, 360, 1024, 512);
        sphereMap_ = Slot(12, 256, 256, 256, 256);
        closing_ = Slot(13, 600, 300, 1024, 512);
        sheet_ = Slot(14, 1000, 500, 1024, 512);
        kMetaballsTwo.init();
    }
    void TearDown() override {
        // The scene lets go of its buffers before the base class tears down, the reverse of
        // SetUp(). In the cleanup test this is the third call.
        kMetaballsTwo.cleanup();
        SceneTest::TearDown();
    }
    // Draws one frame and returns only that frame's draws, as the log is cleared first. Read the
    // returned pointers before the next call clears the log again. The scene keeps its ball clock
    // and caption position between calls, so a frame time of 0 is the way to look at another t
    // without moving either.
    std::vector<const RecordedCall*> Frame(float t, float frameTime) {
        Device().ClearLog();
        kMetaballsTwo.draw(SceneAt(kMetaballsTwo, t, frameTime));
        return Device().Draws();
    }
    Texture* background_ = nullptr;
    Texture* sphereMap_ = nullptr;
    Texture* closing_ = nullptr;
    Texture* sheet_ = nullptr;
};

}  // namespace

TEST_F(MetaballsTwo, AlphaModulatesDuringTheDrawAndSelectsArg1Afterwards) {
    for (float t : {56.0f, 60.0f, 65.0f, 66.0f, 66.99f}) {
        SCOPED_TRACE(t);
        const auto draws = Frame(t, 0.02f);
        // Draw 0 is the background, 1 and 2 are the two passes over the blobs, and 3 is the
        // caption. A fifth draw, the cross-fade, appears only after 65 s, hence the lower bound
        // instead of an exact count.
        ASSERT_GE(draws.size(), 4u);
        // Every draw but the cross-fade runs with MODULATE.
        for (size_t n = 0; n < 4; ++n)
            EXPECT_EQ(draws[n]->state.Stage(0, kTssAlphaOp), kTopModulate) << n;
        // Device().State() is what the whole draw leaves behind, whereas each draw's own state
        // member is what that draw ran with. MODULATE is needed while the blobs fade, because it
        // lets the material's alpha count. It must not leak into later drawing.
        EXPECT_EQ(Device().State().Stage(0, kTssAlphaOp), kTopSelectArg1);
        EXPECT_EQ(Device().State().Stage(0, kTssAlphaArg1), kTaTexture);
        EXPECT_EQ(Device().State().Stage(0, kTssMagFilter), kTexfLinear);

        // The background as in Metaballs I, a copy of its own.
        const RecordedCall& d = *draws[0];
        EXPECT_EQ(d.state.textures[0], background_);
        EXPECT_EQ(d.state.fvf, kFvfScreen);
        const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
        const float us[4] = {0, kEu10, 0, kEu10}, vs[4] = {0, 0, kEv10, kEv10};
        for (uint32_t i = 0; i < 4; ++i) {
            const Fields f = ScreenFields(d, i);
            EXPECT_EQ(f.x, xs[i]);
            EXPECT_EQ(f.y, ys[i]);
            EXPECT_EQ(f.colour, 0xFFFFFFFFu);
            EXPECT_EQ(f.u, us[i]);
            EXPECT_EQ(f.v, vs[i]);
        }
        const DeviceState& s = d.state;
        EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfPoint);
        EXPECT_EQ(s.Render(kRsZEnable), 1u);
        EXPECT_EQ(s.Render(kRsZWriteEnable), 1u);
        // An always-passing test with depth writes on overwrites whatever depth the last frame
        // left. The blobs then go back to less-or-equal and are tested against the background's
        // depth.
        EXPECT_EQ(s.Render(kRsZFunc), kCmpAlways);
        EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
        EXPECT_EQ(s.Render(kRsLighting), 0u);
        const DeviceState& surface = draws[1]->state;
        EXPECT_EQ(surface.Render(kRsZFunc), kCmpLessEqual);
        EXPECT_EQ(surface.Stage(0, kTssMagFilter), kTexfLinear);
    }
}

TEST_F(MetaballsTwo, BlobsFadeInByAlphaAndCaptionByGrey) {
    struct Case {
        float t;
        float alpha;       // material diffuse alpha
        uint32_t caption;  // caption vertex colour
    };
    // Alpha is (t - 56) / 2 and the caption's grey (t - 56) / 4, both held at 1. At 57.5 s that
    // gives 0.75 and 0.375 * 255 = 95.6, rounded to 96 = 0x60. The caption's alpha byte stays
    // 0xFF, as its one-to-one blend takes nothing from alpha.
    const Case cases[] = {
        {56.0f, 0.0f, 0xFF000000u}, {57.0f, 0.5f, 0xFF404040u}, {57.5f, 0.75f, 0xFF606060u},
        {58.0f, 1.0f, 0xFF808080u}, {59.0f, 1.0f, 0xFFBFBFBFu}, {60.0f, 1.0f, 0xFFFFFFFFu},
        {66.5f, 1.0f, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const auto draws = Frame(c.t, 0.0f);
        ASSERT_GE(draws.size(), 4u);
        const auto materials = Device().CallsOf(CallKind::SetMaterial);
        // One material serves both passes over the blobs. Its colour stays white and only alpha
        // changes, since these blobs are mixed by source alpha and not added as in Metaballs I.
        ASSERT_EQ(materials.size(), 1u);
        const ColorValue& diffuse = materials[0]->material.diffuse;
        EXPECT_EQ(diffuse.r, 1.0f);
        EXPECT_EQ(diffuse.g, 1.0f);
        EXPECT_EQ(diffuse.b, 1.0f);
        EXPECT_EQ(diffuse.a, c.alpha);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(ScreenFields(*draws[3], i).colour, c.caption) << "vertex " << i;
    }
}

TEST_F(MetaballsTwo, BlobsTumbleAndStartFromTheirOwnClock) {
    // Metaballs I running first must not move this scene's balls.
    kMetaballsOne.init();
    // This moves the other scene's clock from 1 to 1.5. If the two scenes shared a clock, the
    // first mesh below would be built at the wrong time.
    kMetaballsOne.draw(SceneAt(kMetaballsOne, 45.0f, 0.5f));
    kMetaballsOne.cleanup();

    const float frameTimes[3] = {0.25f, 0.5f, 0.125f};
    const float times[3] = {56.0f, 61.7f, 66.9f};
    float clock = 1.0f;
    for (int n = 0; n < 3; ++n) {
        const float t = times[n];
        SCOPED_TRACE(t);
        const auto draws = Frame(t, frameTimes[n]);
        // The clock reads 1.25, 1.75 and 1.875 over the three frames, however far t jumps. These
        // sums are exact in float, so the expected mesh is built from the very same clock value.
        clock += frameTimes[n];
        // The world matrix the surface was drawn with.
        ASSERT_GE(draws.size(), 2u);
        const Matrix& world = draws[1]->state.world;
        const Matrix want = ExpectedWorld(t);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(world.m[r][c], want.m[r][c]) << r << "," << c;
        // A rotation: rows of unit length.
        for (int r = 0; r < 3; ++r) {
            const float* row = world.m[r];
            // This holds without relying on ExpectedWorld(), so it also catches a scale that
            // slipped into both matrices. Row 3 is left out because it holds the translation.
            EXPECT_NEAR(row[0] * row[0] + row[1] * row[1] + row[2] * row[2], 1.0f, 1e-5f);
        }

        ASSERT_GE(draws.size(), 4u);
        const SurfaceMesh mesh = BuildMetaballMesh(kMetaballsTwoParams, clock);
        // An empty mesh would leave the two comparisons below with nothing to compare.
        ASSERT_GT(mesh.stats.indexCount, 0u);
        ExpectSurfaceIs(*draws[1], mesh);
        ExpectSurfaceIs(*draws[2], mesh);
        EXPECT_EQ(draws[2]->state.textures[0], sphereMap_);
        const DeviceState& lit = draws[2]->state;
        EXPECT_EQ(lit.Render(kRsSrcBlend), kBlendSrcAlpha);
        EXPECT_EQ(lit.Render(kRsDestBlend), kBlendInvSrcAlpha);
        EXPECT_EQ(lit.Render(kRsZEnable), 1u);
        EXPECT_EQ(lit.Render(kRsZWriteEnable), 1u);
        // The second pass draws the same triangles at the same depth as the first, so equal depth
        // has to pass or no blob would be lit. Farther surfaces fail the test, which keeps hidden
        // sides from being blended in.
        EXPECT_EQ(lit.Render(kRsZFunc), kCmpLessEqual);
    }
}

TEST_F(MetaballsTwo, CaptionIsCutFromTheSheetAndDriftsRight) {
    const float ft = 0.1f;
    auto draws = Frame(56.0f, ft);
    ASSERT_EQ(draws.size(), 4u);
    const RecordedCall& first = *draws[3];
    EXPECT_EQ(first.state.textures[0], sheet_);
    EXPECT_EQ(first.state.fvf, kFvfScreen);
    // The factors are whole texels of a 1024 x 512 sheet: columns 1 to 575 and rows 81 to 139.
    // Each is scaled by the extent of the smaller test picture.
    const float uL = kEu14 * 0.0009765625f, uR = kEu14 * 0.5615234375f;
    const float vT = kEv14 * 0.158203125f, vB = kEv14 * 0.271484375f;
    const float us[4] = {uL, uR, uL, uR}, vs[4] = {vT, vT, vB, vB};
    const float ys[4] = {364, 365, 395, 395};  // the top-right corner one pixel lower
    // The first frame has already drifted. The left edge moves 4 pixels a second and the right
    // edge 8, so the caption widens as it travels: 320.4 and 608.8 after 0.1 s.
    const float xs[4] = {320.0f + 4.0f * ft, 608.0f + 8.0f * ft, 320.0f + 4.0f * ft,
                         608.0f + 8.0f * ft};
    for (uint32_t i = 0; i < 4; ++i) {
        const Fields f = ScreenFields(first, i);
        EXPECT_EQ(f.x, xs[i]) << "vertex " << i;
        EXPECT_EQ(f.y, ys[i]) << "vertex " << i;
        EXPECT_EQ(f.z, 1.0f);
        EXPECT_EQ(f.rhw, 1.0f);
        EXPECT_EQ(f.u, us[i]);
        EXPECT_EQ(f.v, vs[i]);
    }
    const DeviceState& s = first.state;
    EXPECT_EQ(s.Render(kRsZEnable), 0u);
    EXPECT_EQ(s.Render(kRsZWriteEnable), 0u);
    EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(s.Render(kRsSrcBlend), kBlendOne);
    EXPECT_EQ(s.Render(kRsDestBlend), kBlendOne);
    EXPECT_EQ(s.Render(kRsLighting), 0u);

    // The whole window at 0.1 s a frame: 110 frames, 11 seconds of drift.
    for (int n = 1; n < 110; ++n) draws = Frame(56.0f + 0.1f * static_cast<float>(n), ft);
    const RecordedCall& last = *draws[3];
    // Each of the 110 additions rounds by at most half a unit in the last
    // place (2^-16 below 512, 2^-15 below 1024).
    EXPECT_NEAR(ScreenFields(last, 0).x, 364.0f, 110.0f * 0x1p-16f);
    EXPECT_NEAR(ScreenFields(last, 2).x, 364.0f, 110.0f * 0x1p-16f);
    // 608 + 8 * 11 = 696, beyond the 640-pixel screen edge: the drift is not clamped.
    EXPECT_NEAR(ScreenFields(last, 1).x, 696.0f, 110.0f * 0x1p-15f);
    EXPECT_NEAR(ScreenFields(last, 3).x, 696.0f, 110.0f * 0x1p-15f);
}

TEST_F(MetaballsTwo, ClosingPictureCrossFadesOverTheLastTwoSeconds) {
    // Absent up to and including 65 s.
    for (float t : {60.0f, 64.99f, 65.0f}) EXPECT_EQ(Frame(t, 0.0f).size(), 4u) << t;

    struct Case {
        float t;
        uint32_t alpha;
    };
    // Alpha is (t - 65) / 2 * 255, rounded to nearest: 127.5 gives 128 at 66 s and 253.7 gives 254
    // at 66.99 s. The first case sits just late enough to round up to 1.
    const Case cases[] = {{65.004f, 1}, {66.0f, 128}, {66.5f, 191}, {66.99f, 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const auto draws = Frame(c.t, 0.0f);
        ASSERT_EQ(draws.size(), 5u);
        const RecordedCall& d = *draws[4];
        EXPECT_EQ(d.kind, CallKind::DrawPrimitiveUP);
        EXPECT_EQ(d.state.textures[0], closing_);
        EXPECT_EQ(d.state.fvf, kFvfScreen);
        const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
        const float us[4] = {0, kEu13, 0, kEu13}, vs[4] = {0, 0, kEv13, kEv13};
        for (uint32_t i = 0; i < 4; ++i) {
            const Fields f = ScreenFields(d, i);
            EXPECT_EQ(f.x, xs[i]);
            EXPECT_EQ(f.y, ys[i]);
            EXPECT_EQ(f.z, 1.0f);
            EXPECT_EQ(f.colour, (c.alpha << 24) | 0x00FFFFFFu);
            EXPECT_EQ(f.u, us[i]);
            EXPECT_EQ(f.v, vs[i]);
        }
        const DeviceState& s = d.state;
        EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfPoint);
        EXPECT_EQ(s.Stage(0, kTssAlphaOp), kTopSelectArg1);
        // Alpha comes from the vertex colour alone, so the picture's own alpha has no say in the
        // fade.
        EXPECT_EQ(s.Stage(0, kTssAlphaArg1), kTaDiffuse);
        // With the depth test off, the blobs' depth cannot hold back the picture that has to cover
        // them.
        EXPECT_EQ(s.Render(kRsZEnable), 0u);
        EXPECT_EQ(s.Render(kRsZWriteEnable), 0u);
        EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
        EXPECT_EQ(s.Render(kRsSrcBlend), kBlendSrcAlpha);
        EXPECT_EQ(s.Render(kRsDestBlend), kBlendInvSrcAlpha);
        EXPECT_EQ(s.Render(kRsLighting), 0u);
        // Put back for whatever draws next.
        EXPECT_EQ(Device().State().Stage(0, kTssAlphaArg1), kTaTexture);
        EXPECT_EQ(Device().State().Stage(0, kTssMagFilter), kTexfLinear);
        EXPECT_EQ(Device().State().Stage(0, kTssAlphaOp), kTopSelectArg1);
    }
}

TEST_F(MetaballsTwo, CleanupReleasesTheEngineAndIsSafeTwice) {
    // The counters belong to the whole device. They read 1 because init() in SetUp() has run for
    // this scene alone.
    EXPECT_EQ(Device().liveVertexBuffers, 1);
    EXPECT_EQ(Device().liveIndexBuffers, 1);
    kMetaballsTwo.cleanup();
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    EXPECT_EQ(Device().liveIndexBuffers, 0);
    kMetaballsTwo.cleanup();
}

// ---------------------------------------------------------------- headless frames

class MetaballsTwoFrame : public SceneFrameTest {};

TEST_F(MetaballsTwoFrame, BlobsTurnOpaqueAndTheClosingPictureFadesOver) {
    // Each layer has its own colour, so a pixel's channels tell which layers reached it: blue
    // background, red blobs, green caption and grey closing picture. The three frames below share
    // one running scene and must stay in this order.
    SolidSlot(10, 640, 360, 1024, 512, Argb(255, 0, 0, 100));
    SolidSlot(12, 256, 256, 256, 256, Argb(255, 255, 0, 0));
    SolidSlot(13, 640, 360, 1024, 512, Argb(255, 200, 200, 200));
    SolidSlot(14, 1000, 500, 1024, 512, Argb(255, 0, 100, 0));
    kMetaballsTwo.init();
    using gl_fixture::Rgb;
    const Rgb kBackground{0, 0, 100};
    auto inCaption = [](uint32_t x, uint32_t y) {
        // The box leaves a margin around the caption's 320 to 608 by 364 to 395. The 0.5 s frame
        // further down moves its right edge to 612, so column 611 has to be inside.
        return x >= 318 && x <= 611 && y >= 363 && y <= 396;
    };

    // Half faded in at 57 s (the balls still at clock 1): red mixed half
    // and half with the background, so blue is halved wherever a blob is.
    const float t = 57.0f;
    const std::vector<uint8_t> half =
        LetterboxFrame([&] { kMetaballsTwo.draw(SceneAt(kMetaballsTwo, t, 0.0f)); });
    Matrix world = IdentityMatrix();
    // The projection needs the same matrix the scene used at this t, or the mask would not line up
    // with the drawn blobs.
    EulerRotation(&world, 0.17f * t, 0.23f * t, 0.37f * t);
    world.m[3][1] = Cosf(0.7f * t);
    const Coverage cover = ProjectSurface(BuildMetaballMesh(kMetaballsTwoParams, 1.0f), world);
    ASSERT_GT(cover.InsideCount(), 2000);
    int inside = 0, halfInside = 0;
    for (uint32_t y = 60; y < 420; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            if (inCaption(x, y)) continue;
            const Rgb p = gl_fixture::Pixel(half, x, y);
            // Pixels fall into three groups. Away from the blobs they must match the background
            // exactly, near an outline only green is checked, and the strict count is kept for
            // those well inside, where edge rasterisation cannot matter.
            if (!cover.Near(x, y)) {
                ASSERT_EQ(p, kBackground) << "off the blobs at " << x << ", " << y;
                continue;
            }
            ASSERT_EQ(p.g, 0) << x << ", " << y;
            if (cover.Inside(x, y)) {
                ++inside;
                // 100 * (1 - 0.5) = 50, give or take one for rounding. Red is not checked because
                // it varies with the lighting.
                if (std::abs(p.b - 50) <= 1) ++halfInside;
            }
        }
    }
    // Half of the background shows through wherever a blob is.
    EXPECT_GT(halfInside, inside * 98 / 100);

    // Opaque from 58 s: no background shows through a blob. The balls move
    // on by the frame time, to clock 1.5.
    const float t2 = 60.0f;
    const std::vector<uint8_t> opaque =
        LetterboxFrame([&] { kMetaballsTwo.draw(SceneAt(kMetaballsTwo, t2, 0.5f)); });
    world = IdentityMatrix();
    EulerRotation(&world, 0.17f * t2, 0.23f * t2, 0.37f * t2);
    world.m[3][1] = Cosf(0.7f * t2);
    const Coverage cover2 = ProjectSurface(BuildMetaballMesh(kMetaballsTwoParams, 1.5f), world);
    inside = 0;
    int solid = 0, lit = 0;
    for (uint32_t y = 60; y < 420; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            if (inCaption(x, y)) continue;
            const Rgb p = gl_fixture::Pixel(opaque, x, y);
            if (!cover2.Near(x, y)) {
                ASSERT_EQ(p, kBackground) << "off the blobs at " << x << ", " << y;
                continue;
            }
            ASSERT_EQ(p.g, 0) << x << ", " << y;
            if (cover2.Inside(x, y)) {
                ++inside;
                // At alpha 1 nothing of the background's blue remains. This holds even where the
                // light leaves the blob black, which is why red is counted separately and with a
                // much looser bound.
                if (p.b == 0) ++solid;
                if (p.r > 0) ++lit;
            }
        }
    }
    EXPECT_GT(solid, inside * 98 / 100);
    EXPECT_GT(lit, inside / 2);
    // The caption adds its green, at full grey from 60 s, clear of the blobs.
    for (uint32_t x : {340u, 450u, 580u}) {
        // Row 380 runs through the middle of the caption. A column where a blob may lie behind it
        // is skipped, as the sum would then include red.
        if (cover2.Near(x, 380)) continue;
        EXPECT_EQ(gl_fixture::Pixel(opaque, x, 380), (Rgb{0, 100, 100})) << x;
    }

    // Half way through the cross-fade (alpha 128): the grey picture over
    // the background, away from blobs and caption.
    const float t3 = 66.0f;
    const std::vector<uint8_t> fading =
        LetterboxFrame([&] { kMetaballsTwo.draw(SceneAt(kMetaballsTwo, t3, 0.0f)); });
    world = IdentityMatrix();
    EulerRotation(&world, 0.17f * t3, 0.23f * t3, 0.37f * t3);
    world.m[3][1] = Cosf(0.7f * t3);
    // Frame time 0 keeps the clock at 1.5, so the mesh is that of the second frame. Only the world
    // matrix, which follows t, is new.
    const Coverage cover3 = ProjectSurface(BuildMetaballMesh(kMetaballsTwoParams, 1.5f), world);
    // The integer results are 25600 / 255 = 100 for red and green and 38300 / 255 = 150 for blue.
    // The tolerance of 2 below leaves room for other rounding.
    const Rgb mixed{(200 * 128) / 255, (200 * 128) / 255, (200 * 128 + 100 * 127) / 255};
    int checked = 0;
    for (uint32_t y = 60; y < 420; y += 7) {
        for (uint32_t x = 0; x < 640; x += 7) {
            if (inCaption(x, y) || cover3.Near(x, y)) continue;
            ASSERT_TRUE(gl_fixture::Near(gl_fixture::Pixel(fading, x, y), mixed, 2))
                << x << ", " << y << ": "
                << ::testing::PrintToString(gl_fixture::Pixel(fading, x, y));
            ++checked;
        }
    }
    // Makes sure the skips above have not emptied the grid, in which case no pixel would have been
    // compared.
    EXPECT_GT(checked, 100);
    // Rows 59 and 420 lie just outside the picture's rows 60 to 419, so the cross-fade must leave
    // the bars black.
    EXPECT_EQ(gl_fixture::Pixel(fading, 100, 59), (Rgb{0, 0, 0}));
    EXPECT_EQ(gl_fixture::Pixel(fading, 100, 420), (Rgb{0, 0, 0}));
    kMetaballsTwo.cleanup();
}

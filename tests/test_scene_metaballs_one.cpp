// Metaballs I over the recorder: the background quad and its depth states,
// the surface fade and world translation handed to the engine, the caption's
// fade, cut and drift; and one headless OpenGL frame with the surface added
// over the background where its mesh projects.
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

// Picture sizes that leave every extent below 1, so a coordinate written
// without its extent shows.
constexpr float kEu10 = 640.0f / 1024.0f, kEv10 = 360.0f / 512.0f;
constexpr float kEu14 = 1000.0f / 1024.0f, kEv14 = 500.0f / 512.0f;

float Sinf(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cosf(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

class MetaballsOne : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        background_ = Slot(10, 640, 360, 1024, 512);
        sphereMap_ = Slot(11, 256, 256, 256, 256);
        sheet_ = Slot(14, 1000, 500, 1024, 512);
        kMetaballsOne.init();
    }
    void TearDown() override {
        kMetaballsOne.cleanup();
        SceneTest::TearDown();
    }
    std::vector<const RecordedCall*> Frame(float t, float frameTime) {
        Device().ClearLog();
        kMetaballsOne.draw(SceneAt(kMetaballsOne, t, frameTime));
        return Device().Draws();
    }
    Texture* background_ = nullptr;
    Texture* sphereMap_ = nullptr;
    Texture* sheet_ = nullptr;
};

}  // namespace

TEST_F(MetaballsOne, BackgroundFillsTheLetterboxAndResetsDepth) {
    for (float t : {40.0f, 47.5f, 55.99f}) {
        const auto draws = Frame(t, 0.02f);
        ASSERT_GE(draws.size(), 1u);
        const RecordedCall& d = *draws[0];
        EXPECT_EQ(d.kind, CallKind::DrawPrimitiveUP);
        EXPECT_EQ(d.args[0], kPtTriangleStrip);
        EXPECT_EQ(d.args[1], 2u);
        EXPECT_EQ(d.stride, 28u);
        EXPECT_EQ(d.state.fvf, kFvfScreen);
        EXPECT_EQ(d.state.textures[0], background_);
        const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
        const float us[4] = {0, kEu10, 0, kEu10}, vs[4] = {0, 0, kEv10, kEv10};
        for (uint32_t i = 0; i < 4; ++i) {
            const Fields f = ScreenFields(d, i);
            EXPECT_EQ(f.x, xs[i]);
            EXPECT_EQ(f.y, ys[i]);
            EXPECT_EQ(f.z, 1.0f);
            EXPECT_EQ(f.rhw, 1.0f);
            EXPECT_EQ(f.colour, 0xFFFFFFFFu);
            EXPECT_EQ(f.u, us[i]);
            EXPECT_EQ(f.v, vs[i]);
        }
        const DeviceState& s = d.state;
        EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfPoint);
        EXPECT_EQ(s.Render(kRsZEnable), 1u);
        EXPECT_EQ(s.Render(kRsZWriteEnable), 1u);
        EXPECT_EQ(s.Render(kRsZFunc), kCmpAlways);
        EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 0u);
        EXPECT_EQ(s.Render(kRsLighting), 0u);
    }
    // The depth test and linear magnification are back for whatever follows.
    EXPECT_EQ(Device().State().Render(kRsZFunc), kCmpLessEqual);
    EXPECT_EQ(Device().State().Stage(0, kTssMagFilter), kTexfLinear);
}

TEST_F(MetaballsOne, SurfaceAndCaptionFadeInAndOut) {
    struct Case {
        float t;
        float m;     // surface diffuse, all four channels
        uint32_t b;  // caption byte
    };
    const Case cases[] = {
        {40.0f, 0.0f, 0},   {41.0f, 0.5f, 64},  {42.0f, 1.0f, 128}, {43.0f, 1.0f, 191},
        {44.0f, 1.0f, 255}, {50.0f, 1.0f, 255}, {54.0f, 1.0f, 255}, {54.5f, 0.75f, 191},
        {55.0f, 0.5f, 128}, {55.5f, 0.25f, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const auto draws = Frame(c.t, 0.0f);
        // Background, depth pass, lit pass, caption.
        ASSERT_EQ(draws.size(), 4u);
        const auto materials = Device().CallsOf(CallKind::SetMaterial);
        ASSERT_EQ(materials.size(), 1u);
        const ColorValue& diffuse = materials[0]->material.diffuse;
        EXPECT_EQ(diffuse.r, c.m);
        EXPECT_EQ(diffuse.g, c.m);
        EXPECT_EQ(diffuse.b, c.m);
        EXPECT_EQ(diffuse.a, c.m);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(ScreenFields(*draws[3], i).colour, c.b * 0x01010101u) << "vertex " << i;
    }
}

TEST_F(MetaballsOne, WorldFollowsTheDemoTimeAndTheSurfaceStartsAtClockOne) {
    // The world translation depends on t alone; the balls on the engine's
    // own clock, which starts at 1 and gains only the frame times.
    const float frameTimes[3] = {0.25f, 0.5f, 0.125f};
    const float times[3] = {40.0f, 47.3f, 53.9f};
    float clock = 1.0f;
    for (int n = 0; n < 3; ++n) {
        const float t = times[n];
        SCOPED_TRACE(t);
        const auto draws = Frame(t, frameTimes[n]);
        clock += frameTimes[n];
        // The world matrix the surface was drawn with.
        ASSERT_GE(draws.size(), 2u);
        const Matrix& w = draws[1]->state.world;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(w.m[r][c], r == c ? 1.0f : 0.0f);
        EXPECT_EQ(w.m[3][0], Sinf(0.3f * t) * Sinf(0.19f * t));
        EXPECT_EQ(w.m[3][1], Cosf(0.5f * t));
        EXPECT_EQ(w.m[3][2], Cosf(0.3f * t) * Cosf(0.19f * t));
        EXPECT_EQ(w.m[3][3], 1.0f);

        ASSERT_EQ(draws.size(), 4u);
        const SurfaceMesh mesh = BuildMetaballMesh(kMetaballsOneParams, clock);
        ASSERT_GT(mesh.stats.indexCount, 0u);
        ExpectSurfaceIs(*draws[1], mesh);
        ExpectSurfaceIs(*draws[2], mesh);
        EXPECT_EQ(draws[2]->state.textures[0], sphereMap_);
        // The engine's depth pass relies on the states left by the background.
        const DeviceState& s = draws[1]->state;
        EXPECT_EQ(s.Render(kRsZEnable), 1u);
        EXPECT_EQ(s.Render(kRsZWriteEnable), 1u);
        EXPECT_EQ(s.Render(kRsZFunc), kCmpLessEqual);
        EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfLinear);
        const DeviceState& lit = draws[2]->state;
        EXPECT_EQ(lit.Render(kRsSrcBlend), kBlendOne);
        EXPECT_EQ(lit.Render(kRsDestBlend), kBlendOne);
    }
}

TEST_F(MetaballsOne, CaptionIsCutFromTheSheetAddedAndDriftsLeft) {
    const float ft = 0.1f;
    auto draws = Frame(40.0f, ft);
    ASSERT_EQ(draws.size(), 4u);
    const RecordedCall& first = *draws[3];
    EXPECT_EQ(first.state.textures[0], sheet_);
    EXPECT_EQ(first.state.fvf, kFvfScreen);
    EXPECT_EQ(first.args[0], kPtTriangleStrip);
    const float uL = kEu14 * 0.0009765625f, uR = kEu14 * 0.4013671875f;
    const float vT = kEv14 * 0.001953125f, vB = kEv14 * 0.154296875f;
    const float us[4] = {uL, uR, uL, uR}, vs[4] = {vT, vT, vB, vB};
    const float ys[4] = {360, 360, 400, 400};
    // The first frame already moves the edges by one frame's drift.
    const float xs[4] = {114.0f - 8.0f * ft, 320.0f - 4.0f * ft, 114.0f - 8.0f * ft,
                         320.0f - 4.0f * ft};
    for (uint32_t i = 0; i < 4; ++i) {
        const Fields f = ScreenFields(first, i);
        EXPECT_EQ(f.x, xs[i]) << "vertex " << i;
        EXPECT_EQ(f.y, ys[i]);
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
    EXPECT_EQ(s.Stage(0, kTssMagFilter), kTexfLinear);

    // The whole window at 0.1 s a frame: 160 frames, 16 seconds of drift.
    for (int n = 1; n < 160; ++n) draws = Frame(40.0f + 0.1f * static_cast<float>(n), ft);
    const RecordedCall& last = *draws[3];
    // Each of the 160 subtractions rounds by at most half a unit in the
    // last place (2^-18 below 128, 2^-16 below 512).
    EXPECT_NEAR(ScreenFields(last, 0).x, -14.0f, 160.0f * 0x1p-18f);
    EXPECT_NEAR(ScreenFields(last, 2).x, -14.0f, 160.0f * 0x1p-18f);
    EXPECT_NEAR(ScreenFields(last, 1).x, 256.0f, 160.0f * 0x1p-16f);
    EXPECT_NEAR(ScreenFields(last, 3).x, 256.0f, 160.0f * 0x1p-16f);
    EXPECT_EQ(ScreenFields(last, 0).y, 360.0f);
    EXPECT_EQ(ScreenFields(last, 3).u, uR);
}

TEST_F(MetaballsOne, CleanupReleasesTheEngineAndIsSafeTwice) {
    EXPECT_EQ(Device().liveVertexBuffers, 1);
    EXPECT_EQ(Device().liveIndexBuffers, 1);
    kMetaballsOne.cleanup();
    EXPECT_EQ(Device().liveVertexBuffers, 0);
    EXPECT_EQ(Device().liveIndexBuffers, 0);
    kMetaballsOne.cleanup();
}

// ---------------------------------------------------------------- headless frame

class MetaballsOneFrame : public SceneFrameTest {};

TEST_F(MetaballsOneFrame, SurfaceIsAddedOverTheBackgroundWhereItProjects) {
    SolidSlot(10, 640, 360, 1024, 512, Argb(255, 0, 0, 100));
    SolidSlot(11, 256, 256, 256, 256, Argb(255, 255, 255, 0));
    SolidSlot(14, 1000, 500, 1024, 512, Argb(255, 0, 100, 0));
    kMetaballsOne.init();

    const float t = 45.0f;
    // Frame time 0: balls at clock 1, caption at its start.
    const std::vector<uint8_t> frame =
        LetterboxFrame([&] { kMetaballsOne.draw(SceneAt(kMetaballsOne, t, 0.0f)); });

    Matrix world = IdentityMatrix();
    world.m[3][0] = Sinf(0.3f * t) * Sinf(0.19f * t);
    world.m[3][1] = Cosf(0.5f * t);
    world.m[3][2] = Cosf(0.3f * t) * Cosf(0.19f * t);
    const Coverage cover = ProjectSurface(BuildMetaballMesh(kMetaballsOneParams, 1.0f), world);
    ASSERT_GT(cover.InsideCount(), 2000) << "the surface should fill a good part of the frame";

    const gl_fixture::Rgb kBackground{0, 0, 100};
    const gl_fixture::Rgb kBlack{0, 0, 0};
    auto inCaption = [](uint32_t x, uint32_t y) {
        return x >= 112 && x <= 321 && y >= 359 && y <= 401;
    };
    int inside = 0, litInside = 0, brightest = 0;
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const gl_fixture::Rgb p = gl_fixture::Pixel(frame, x, y);
            if (y < 60 || y >= 420) {
                ASSERT_EQ(p, kBlack) << "bar pixel " << x << ", " << y;
                continue;
            }
            if (inCaption(x, y)) continue;
            if (!cover.Near(x, y)) {
                ASSERT_EQ(p, kBackground) << "off the surface at " << x << ", " << y;
                continue;
            }
            // Yellow added to the blue background: red and green rise
            // together, blue stays.
            ASSERT_EQ(p.b, 100) << x << ", " << y;
            ASSERT_NEAR(p.r, p.g, 1) << x << ", " << y;
            brightest = std::max(brightest, p.r);
            if (cover.Inside(x, y)) {
                ++inside;
                if (p.r > 0) ++litInside;
            }
        }
    }
    // Only where the surface turns away from the light does it add nothing.
    EXPECT_GT(litInside, inside * 9 / 10);
    // Facing the camera and fully faded in, the brightest pixel takes
    // nearly the whole sphere-map colour.
    EXPECT_GE(brightest, 230);
    // The caption adds its green over the background, clear of the surface.
    int captionChecked = 0;
    for (uint32_t x : {120u, 130u, 200u, 250u, 300u, 315u}) {
        if (cover.Near(x, 380)) continue;
        EXPECT_EQ(gl_fixture::Pixel(frame, x, 380), (gl_fixture::Rgb{0, 100, 100})) << x;
        ++captionChecked;
    }
    EXPECT_GT(captionChecked, 0);
    kMetaballsOne.cleanup();
}

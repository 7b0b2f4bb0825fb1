// The pure parts of the OpenGL back end, without a context: the present
// pacer on made-up times, where the target lands in the window, the program
// key worked out from state, how gathered draws are taken apart into
// triangles, and the translation of device values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "device/device_defaults.h"
#include "device/gl_batch.h"
#include "device/gl_fixed_state.h"
#include "device/gl_formats.h"
#include "device/gl_present.h"
#include "device/gl_program_key.h"
#include "device/gl_software_layer.h"
#include "device/gl_sprite_trim.h"
#include "device/recording_device.h"
#include "device/vertex_format.h"

namespace {

// The tables below are written in whole milliseconds, while the pacer counts in nanoseconds, so
// each table time is multiplied by this on its way in and on its way to a comparison.
constexpr int64_t kMs = 1000000;  // nanoseconds

// ------------------------------------------------------------------ pacer

struct PacerStep {
    int64_t now;          // when Present asks, ms
    int64_t waitUntil;    // what the pacer answers, ms (== now: no wait)
    int64_t swapReturns;  // when the swap comes back, ms
};

// One scripted run of the pacer. The steps are not independent: they go to one pacer in order, and
// what a step expects depends on the swaps before it. An hz of 0 stands for a refresh rate that
// could not be found out.
struct PacerCase {
    const char* name;
    uint32_t hz;
    bool vsyncAccepted;
    bool pacing;
    std::vector<PacerStep> steps;
};

// Swaps are judged by the time between their returns, which is why the first swap of a run is not
// labelled short: nothing came before it. In the second case the returns at 1, 3, 5 and 7 lie 2 ms
// apart, under the half period, so the third short one at 7 switches the spacing on. The deadlines
// then run 7, 27, 47. Where the interval was refused they run from the first present instead: 0,
// 20, 40.
TEST(PresentPacer, WaitsFollowTheTable) {
    // 50 Hz: 20 ms a period, half a period 10 ms.
    const PacerCase cases[] = {
        {"vsync honoured: swaps a period apart, never a wait",
         50,
         true,
         true,
         {{0, 0, 20}, {20, 20, 40}, {40, 40, 60}, {60, 60, 80}, {80, 80, 100}}},
        {"vsync ignored: three short swaps in a row, then waits a period apart",
         50,
         true,
         true,
         {{0, 0, 1},
          {2, 2, 3},     // short 1
          {4, 4, 5},     // short 2
          {6, 6, 7},     // short 3: from now on the pacer spaces the swaps
          {8, 7, 9},     // deadline 7 is past: no real wait, next at 27
          {10, 27, 28},  // waits for 27
          {30, 47, 48}}},
        {"two short swaps then a long one: the count starts again",
         50,
         true,
         true,
         {{0, 0, 1}, {2, 2, 3}, {4, 4, 5}, {30, 30, 31}, {32, 32, 33}, {34, 34, 35}, {36, 36, 37}}},
        {"swap interval refused: paced from the first frame",
         50,
         false,
         true,
         {{0, 0, 1}, {2, 20, 21}, {22, 40, 41}}},
        {"a stall longer than a period starts the deadlines afresh",
         50,
         false,
         true,
         {{0, 0, 1}, {2, 20, 21}, {100, 100, 101}, {102, 120, 121}}},
        {"pacing off: never waits", 50, false, false, {{0, 0, 1}, {2, 2, 3}, {4, 4, 5}}},
        {"unknown refresh: 60 Hz", 0, false, true, {{0, 0, 1}, {2, 16, 17}}},
    };
    for (const PacerCase& c : cases) {
        // A new pacer for each case, because the count of short swaps and the next deadline live
        // in it. Whether vsync was accepted is fixed here, while pacing is passed with every
        // question and so could change between frames.
        PresentPacer p = MakePresentPacer(c.hz, c.vsyncAccepted);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const PacerStep& s = c.steps[i];
            const int64_t until = PacerWaitUntil(&p, s.now * kMs, c.pacing);
            // A 60 Hz period is 16666666 ns, which whole milliseconds cannot express, so 16 in the
            // table is a marker for it. No other case may use 16 as a plain time.
            const int64_t wanted = s.waitUntil == 16 ? 1000000000LL / 60 : s.waitUntil * kMs;
            // A deadline already past means the same as no wait, whatever its exact value, so both
            // sides are raised to the present time first. At step 4 of the second case the answer
            // 7 and the time 8 both become 8.
            EXPECT_EQ(std::max(until, s.now * kMs), std::max(wanted, s.now * kMs))
                << c.name << ", step " << i;
            // The return has to be reported after the question and before the next step, since the
            // pacer learns from it whether the swap was short. The third short swap therefore
            // changes only the answer of the step after it.
            PacerSwapReturned(&p, s.swapReturns * kMs);
        }
    }
}

// ------------------------------------------------------------------ window

TEST(PresentLetterbox, LargestCentredFourByThreeRectangle) {
    struct Case {
        int32_t w, h;
        GlWindowRect want;
    };
    // For 1366 x 768 the height limits: 768 * 4 / 3 = 1024 wide, and (1366 - 1024) / 2 = 171 is
    // left on each side. For 800 x 800 the width limits: 600 high with 100 above. At 641 x 480 the
    // one spare pixel halves to an offset of 0. At 1 x 1 three quarters of a pixel would truncate
    // to nothing, yet the rectangle must keep a height of 1.
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},       {1024, 768, {0, 0, 1024, 768}},
        {1920, 1080, {240, 0, 1440, 1080}}, {800, 800, {0, 100, 800, 600}},
        {641, 480, {0, 0, 640, 480}},       {1366, 768, {171, 0, 1024, 768}},
        {320, 240, {0, 0, 320, 240}},       {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const GlWindowRect r = LetterboxInDrawable(c.w, c.h);
        EXPECT_EQ(r.x0, c.want.x0) << c.w << "x" << c.h;
        EXPECT_EQ(r.y0, c.want.y0) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.want.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.want.height) << c.w << "x" << c.h;
    }
}

// The picture at the largest whole multiple of the target that fits,
// centred as the letterbox is; stretched to the letterbox only where not
// even the target fits, or where whole multiples are not asked for.
TEST(PresentPicture, LargestWholeMultipleThatFitsElseTheLetterbox) {
    struct Case {
        int32_t w, h;
        uint32_t scale;
        bool wholeMultiples;
        DrawableRect want;
    };
    const Case cases[] = {
        {640, 480, 1, true, {0, 0, 640, 480}},         {1024, 768, 1, true, {192, 144, 640, 480}},
        {1920, 1080, 1, true, {320, 60, 1280, 960}},   {1280, 960, 1, true, {0, 0, 1280, 960}},
        {1000, 500, 1, true, {180, 10, 640, 480}},     {1001, 481, 1, true, {180, 1, 640, 480}},
        {500, 700, 1, true, {0, 163, 500, 375}},       {639, 480, 1, true, {0, 1, 639, 479}},
        {1024, 768, 2, true, {0, 0, 1024, 768}},       {1920, 1080, 2, true, {320, 60, 1280, 960}},
        {3840, 2160, 2, true, {640, 120, 2560, 1920}}, {1024, 768, 1, false, {0, 0, 1024, 768}},
        {1920, 1080, 1, false, {240, 0, 1440, 1080}},  {1, 1, 1, true, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureInDrawable(c.w, c.h, c.scale, c.wholeMultiples), c.want)
            << c.w << "x" << c.h << " at scale " << c.scale << (c.wholeMultiples ? "" : " filling");
}

// ------------------------------------------------------------------ program key

DeviceState Defaults() { return DefaultDeviceState(); }

// A texture to name on a stage: the state only tells whether there is one.
Texture* SomeTexture() {
    static RecordedTexture texture(4, 4, 1, kFmtA8R8G8B8);
    return &texture;
}

TEST(ProgramKey, StageCascadeEndsAtAMissingTextureOrADisabledStage) {
    struct Case {
        const char* name;
        bool textured0, textured1;
        uint32_t colourOp1;
        uint32_t colourArg1Stage0;
        uint8_t stages;
    };
    const Case cases[] = {
        {"stage 0 modulates its texture", true, false, kTopDisable, kTaTexture, 1},
        {"no texture on stage 0: no stage runs", false, false, kTopDisable, kTaTexture, 0},
        {"no texture, but stage 0 only reads the diffuse colour", false, false, kTopDisable,
         kTaDiffuse, 1},
        {"stage 1 on with its texture", true, true, kTopModulate4x, kTaTexture, 2},
        {"stage 1 on without its texture stops there", true, false, kTopModulate4x, kTaTexture, 1},
        {"stage 0 without texture stops stage 1 too", false, true, kTopModulate4x, kTaTexture, 0},
    };
    const VertexLayout layout = LayoutOfVertexFormat(kFvfScreen);
    for (const Case& c : cases) {
        DeviceState s = Defaults();
        s.textures[0] = c.textured0 ? SomeTexture() : nullptr;
        s.textures[1] = c.textured1 ? SomeTexture() : nullptr;
        s.stage[1][kTssColorOp] = c.colourOp1;
        s.stage[0][kTssColorArg1] = c.colourArg1Stage0;
        const ProgramKey k = ProgramKeyOf(s, layout);
        EXPECT_EQ(k.stages, c.stages) << c.name;
        EXPECT_EQ(k.screenSpace, 1) << c.name;
        EXPECT_EQ(k.lighting, 0) << c.name << ": screen vertices are never lit";
    }
}

TEST(ProgramKey, MaterialSourcesFollowColourVertexAndTheVertexFormat) {
    struct Case {
        const char* name;
        uint32_t fvf;
        uint32_t colourVertex;
        uint8_t diffuseSrc, specularSrc;
    };
    const Case cases[] = {
        {"diffuse in the vertex", kFvfPosDiffuse, 1, kSrcDiffuse, kSrcMaterial},
        {"no colour in the vertex", kFvfPosNormal, 1, kSrcMaterial, kSrcMaterial},
        {"both colours in the vertex", kFvfPosDiffuseSpecularTex, 1, kSrcDiffuse, kSrcSpecular},
        {"colour vertex off", kFvfPosDiffuseSpecularTex, 0, kSrcMaterial, kSrcMaterial},
    };
    for (const Case& c : cases) {
        DeviceState s = Defaults();
        s.render[kRsColorVertex] = c.colourVertex;
        const ProgramKey k = ProgramKeyOf(s, LayoutOfVertexFormat(c.fvf));
        EXPECT_EQ(k.lighting, 1) << c.name;
        EXPECT_EQ(k.diffuseSrc, c.diffuseSrc) << c.name;
        EXPECT_EQ(k.specularSrc, c.specularSrc) << c.name;
        EXPECT_EQ(k.ambientSrc, kSrcMaterial) << c.name;
    }
}

TEST(ProgramKey, EqualStateGivesEqualBytesAndTextureGenerationOnlyIn3D) {
    DeviceState s = Defaults();
    s.stage[0][kTssTexCoordIndex] = kTciCameraSpaceNormal;
    s.stage[0][kTssTextureTransformFlags] = kTtffCount2;
    const ProgramKey world = ProgramKeyOf(s, LayoutOfVertexFormat(kFvfPosNormal));
    EXPECT_EQ(world.stage[0].texGen, kGenNormal);
    EXPECT_EQ(world.stage[0].transformCount, 2);
    const ProgramKey screen = ProgramKeyOf(s, LayoutOfVertexFormat(kFvfScreen));
    EXPECT_EQ(screen.stage[0].texGen, kGenPassThru);
    EXPECT_EQ(screen.stage[0].transformCount, 0);
    EXPECT_EQ(ProgramKeyBytes(world),
              ProgramKeyBytes(ProgramKeyOf(s, LayoutOfVertexFormat(kFvfPosNormal))));
    EXPECT_NE(ProgramKeyBytes(world), ProgramKeyBytes(screen));
}

// ------------------------------------------------------------------ device defaults

// Both back ends start from the one table; the recorder reports it.
TEST(DeviceDefaults, RecorderStartsFromTheTable) {
    RecordingDevice r;
    for (size_t i = 0; i < kRenderStateDefaultCount; ++i)
        EXPECT_EQ(r.State().Render(kRenderStateDefaults[i].state), kRenderStateDefaults[i].value)
            << "render state " << kRenderStateDefaults[i].state;
    for (size_t i = 0; i < kStageStateDefaultCount; ++i) {
        EXPECT_EQ(r.State().Stage(0, kStageStateDefaults[i].state), kStageStateDefaults[i].stage0);
        EXPECT_EQ(r.State().Stage(1, kStageStateDefaults[i].state), kStageStateDefaults[i].stage1);
    }
    DeviceState s = Defaults();
    for (size_t i = 0; i < kRenderStateDefaultCount; ++i)
        EXPECT_EQ(s.render[kRenderStateDefaults[i].state], kRenderStateDefaults[i].value);
    EXPECT_EQ(s.viewport.width, kDeviceWidth);
    EXPECT_EQ(s.world.m[3][3], 1.0f);
}

// ------------------------------------------------------------------ batching

TEST(DrawBatch, StripsBecomeTrianglesFirstVertexFirst) {
    struct Case {
        const char* name;
        PrimitiveType type;
        uint32_t count;
        std::vector<uint32_t> want;  // vertex numbers of the triangles, in order
    };
    const Case cases[] = {
        {"quad strip", kPtTriangleStrip, 2, {0, 1, 2, 1, 3, 2}},
        {"longer strip keeps every winding",
         kPtTriangleStrip,
         4,
         {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}},
        {"list as it is", kPtTriangleList, 2, {0, 1, 2, 3, 4, 5}},
    };
    // Each vertex is a 4-byte number, its position in the draw.
    std::vector<uint32_t> source(8);
    for (uint32_t i = 0; i < source.size(); ++i) source[i] = i;
    for (const Case& c : cases) {
        DrawBatch b;
        StartBatch(&b, kFvfScreen, 4);
        AddToBatch(&b, c.type, c.count, source.data());
        ASSERT_EQ(b.vertexCount, c.want.size()) << c.name;
        std::vector<uint32_t> got(b.vertexCount);
        std::memcpy(got.data(), b.vertices.data(), b.vertices.size());
        EXPECT_EQ(got, c.want) << c.name;
    }
    EXPECT_TRUE(Batchable(kPtTriangleStrip));
    EXPECT_TRUE(Batchable(kPtTriangleList));
    // A fan is taken apart differently where the rasterizer clips it.
    EXPECT_FALSE(Batchable(kPtTriangleFan));
    EXPECT_FALSE(Batchable(kPtLineList));
    EXPECT_FALSE(Batchable(kPtPointList));
}

TEST(DrawBatch, DrawsFollowOneAnotherInOrder) {
    const uint32_t first[4] = {10, 11, 12, 13}, second[4] = {20, 21, 22, 23};
    DrawBatch b;
    StartBatch(&b, kFvfScreen, 4);
    AddToBatch(&b, kPtTriangleStrip, 2, first);
    AddToBatch(&b, kPtTriangleStrip, 2, second);
    EXPECT_EQ(b.draws, 2u);
    std::vector<uint32_t> got(b.vertexCount);
    std::memcpy(got.data(), b.vertices.data(), b.vertices.size());
    EXPECT_EQ(got, (std::vector<uint32_t>{10, 11, 12, 11, 13, 12, 20, 21, 22, 21, 23, 22}));
}

// ------------------------------------------------------------------ draws that change nothing

struct ScreenVertex {  // xyzrhw, diffuse, uv
    // The order and sizes of these fields have to match the screen vertex format, since the
    // functions under test get the vertices as raw memory with a stride and find the fields
    // through the layout.
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

TEST(SpriteTrim, NonBlackBoxCountsOnlyTheColourBits) {
    // 4 x 2 texels of A8R8G8B8: opaque black everywhere but one grey texel.
    uint32_t texels[8];
    for (uint32_t& t : texels) t = 0xFF000000u;
    // Index 6 in rows of four is column 2 of row 1, which is what the box must report. Its bounds
    // are inclusive, so a single texel has equal first and last values. The colour is the smallest
    // step above black, so no threshold may hide it.
    texels[6] = 0xFF010000u;
    TexelBox box;
    // The return value and box.any answer different questions: the first says whether the format
    // could be judged, the second whether any texel had colour. An all-black picture is thus a
    // success with any set to false.
    ASSERT_TRUE(NonBlackBox(reinterpret_cast<const uint8_t*>(texels), 4, 2, kFmtA8R8G8B8, &box));
    EXPECT_TRUE(box.any);
    EXPECT_EQ(box.x0, 2u);
    EXPECT_EQ(box.x1, 2u);
    EXPECT_EQ(box.y0, 1u);
    EXPECT_EQ(box.y1, 1u);
    texels[6] = 0xFF000000u;
    ASSERT_TRUE(NonBlackBox(reinterpret_cast<const uint8_t*>(texels), 4, 2, kFmtA8R8G8B8, &box));
    EXPECT_FALSE(box.any);
    // One bit in the lowest place of blue must count in the 16-bit format too. The palette format
    // is refused below, because its texels are indices and their colours cannot be told from the
    // texels alone.
    const uint16_t r5g6b5[2] = {0, 0x0001};
    ASSERT_TRUE(NonBlackBox(reinterpret_cast<const uint8_t*>(r5g6b5), 2, 1, kFmtR5G6B5, &box));
    EXPECT_TRUE(box.any && box.x0 == 1 && box.x1 == 1);
    EXPECT_FALSE(NonBlackBox(reinterpret_cast<const uint8_t*>(r5g6b5), 2, 1, kFmtP8, &box));
}

// The state of a comet sprite: screen vertices with a colour and a set of
// coordinates, the texture times the colour, added to the target, clamped.
DeviceState SpriteState() {
    DeviceState state;
    state = DefaultDeviceState();
    state.render[kRsZEnable] = 0;
    state.render[kRsLighting] = 0;
    state.render[kRsAlphaBlendEnable] = 1;
    state.render[kRsSrcBlend] = kBlendOne;
    state.render[kRsDestBlend] = kBlendOne;
    state.stage[0][kTssAddressU] = kTaddressClamp;
    state.stage[0][kTssAddressV] = kTaddressClamp;
    state.textures[0] = SomeTexture();
    return state;
}

// Only sprites whose every fragment adds the texture's colour, or nothing
// where the texture is black, can be trimmed.
TEST(SpriteTrim, OnlyAdditiveClampedTextureTimesColourStatesAreTrimmable) {
    struct Case {
        const char* name;
        std::function<void(DeviceState*)> change;
        bool trimmable;
    };
    const Case cases[] = {
        {"a comet sprite", [](DeviceState*) {}, true},
        {"the texture alone", [](DeviceState* s) { s->stage[0][kTssColorOp] = kTopSelectArg1; },
         true},
        {"wrapping in u", [](DeviceState* s) { s->stage[0][kTssAddressU] = kTaddressWrap; }, false},
        {"wrapping in v", [](DeviceState* s) { s->stage[0][kTssAddressV] = kTaddressWrap; }, false},
        {"blended by alpha",
         [](DeviceState* s) {
             s->render[kRsSrcBlend] = kBlendSrcAlpha;
             s->render[kRsDestBlend] = kBlendInvSrcAlpha;
         },
         false},
        {"no blending", [](DeviceState* s) { s->render[kRsAlphaBlendEnable] = 0; }, false},
        {"texture plus colour", [](DeviceState* s) { s->stage[0][kTssColorOp] = kTopAdd; }, false},
        {"the colour alone", [](DeviceState* s) { s->stage[0][kTssColorOp] = kTopSelectArg2; },
         false},
        {"depth writes", [](DeviceState* s) { s->render[kRsZEnable] = 1; }, false},
        {"no texture", [](DeviceState* s) { s->textures[0] = nullptr; }, false},
    };
    const VertexLayout layout = LayoutOfVertexFormat(kFvfScreen);
    for (const Case& c : cases) {
        DeviceState state = SpriteState();
        c.change(&state);
        EXPECT_EQ(TrimmableSpriteState(state, ProgramKeyOf(state, layout), layout), c.trimmable)
            << c.name;
    }
    // Untransformed vertices are not screen sprites.
    const DeviceState state = SpriteState();
    const VertexLayout world = LayoutOfVertexFormat(kFvfXyz | kFvfDiffuse | kFvfTex1);
    EXPECT_FALSE(TrimmableSpriteState(state, ProgramKeyOf(state, world), world));
}

// A 64 x 64 glow picture with its mip chain as the texture module makes it
// (each level the rounded mean of four texels), one channel: a disc of
// radius 24 about the centre, brightest in the middle.
std::vector<std::vector<uint8_t>> GlowLevels() {
    // Level l has a side of 64 >> l, from 64 down to 1, which makes seven levels. The callers work
    // out the side from the index in the same way.
    std::vector<std::vector<uint8_t>> levels(1, std::vector<uint8_t>(64 * 64));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // With texels numbered 0 to 63 the centre lies between 31 and 32, at 31.5, which keeps
            // the disc symmetric. Texels 8 to 55 are lit along the middle rows, leaving a black
            // border of 8 on each side.
            const float dx = static_cast<float>(x) - 31.5f, dy = static_cast<float>(y) - 31.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The added 1 keeps every texel inside the disc at 1 or more, so its edge is not
            // rounded away to black. The brightest texels lie about 0.71 from the centre and reach
            // 248, so the value still fits a byte.
            levels[0][static_cast<size_t>(y) * 64 + x] =
                d < 24.0f ? static_cast<uint8_t>(255.0f * (1.0f - d / 24.0f) + 1.0f) : 0;
        }
    for (uint32_t n = 32; n >= 1; n /= 2) {
        // This refers into the vector that grows at the end of the loop, which may move its
        // elements. The new level is therefore built on its own and pushed only once the level
        // above has been read.
        const std::vector<uint8_t>& up = levels.back();
        std::vector<uint8_t> level(static_cast<size_t>(n) * n);
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const uint32_t m = 2 * n;
                const uint32_t sum = up[2 * y * m + 2 * x] + up[2 * y * m + 2 * x + 1] +
                                     up[(2 * y + 1) * m + 2 * x] + up[(2 * y + 1) * m + 2 * x + 1];
                // Adding 2 rounds to the nearest value: a sum of 1 gives 0 and a sum of 2 gives 1.
                // Faint texels can thus vanish in a smaller level, so each level needs its own
                // box.
                level[static_cast<size_t>(y) * n + x] = static_cast<uint8_t>((sum + 2) / 4);
            }
        levels.push_back(level);
    }
    return levels;
}

// Whether a linear sample of a level at (u, v), clamped, weighs a texel
// that is not black (any of the four it takes, whatever their weights).
bool SampleReachesLight(const std::vector<uint8_t>& level, uint32_t n, double u, double v) {
    // Texel centres lie at halves, hence the 0.5. For n = 64 and u = 0.5 this gives 31.5, so
    // texels 31 and 32 are taken. At u = 0 it gives -0.5, and the texel at -1 is clamped to 0
    // below.
    const double fx = u * n - 0.5, fy = v * n - 0.5;
    const auto x0 = static_cast<int64_t>(std::floor(fx)), y0 = static_cast<int64_t>(std::floor(fy));
    for (int64_t y = y0; y <= y0 + 1; ++y)
        for (int64_t x = x0; x <= x0 + 1; ++x) {
            const int64_t cx = std::clamp<int64_t>(x, 0, n - 1);
            const int64_t cy = std::clamp<int64_t>(y, 0, n - 1);
            if (level[static_cast<size_t>(cy) * n + static_cast<size_t>(cx)] != 0) return true;
        }
    return false;
}

// The part drawn of a sprite quad holds every pixel whose sample, at a
// level the quad's size makes the rasterizer read, weighs a texel that is
// not black: checked by sampling the real glow picture at every pixel of
// the quad, for squares from magnified to tiny, mirrored, pushed apart as
// the comet echoes push them, turned, and thin. What is left out is a good
// part of a large square.
TEST(SpriteTrim, ThePartDrawnHoldsEverySampleThatReachesLight) {
    const auto levels = GlowLevels();
    TextureFootprint texture;
    texture.width = texture.height = 64;
    texture.known = true;
    for (size_t l = 0; l < levels.size(); ++l) {
        // The grey level as opaque A8R8G8B8 texels, boxed as an upload boxes them.
        std::vector<uint32_t> texels(levels[l].size());
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = 0xFF000000u | levels[l][i] * 0x010101u;
        TexelBox box;
        ASSERT_TRUE(NonBlackBox(reinterpret_cast<const uint8_t*>(texels.data()), 64u >> l, 64u >> l,
                                kFmtA8R8G8B8, &box));
        texture.levels.push_back(box);
    }
    struct Quad {
        const char* name;
        float x[4], y[4];  // strip order: top-left, top-right, bottom-left, bottom-right
        SpriteTrim expected;
        float leftOutAtLeast;  // of the quad's box, when trimmed
        bool magnified;        // fewer texels than pixels everywhere, with room
    };
    const Quad quads[] = {
        {"a 300-pixel square",
         {100.25f, 400.25f, 100.25f, 400.25f},
         {20.5f, 20.5f, 320.5f, 320.5f},
         SpriteTrim::Trimmed,
         0.35f,
         true},
        {"an 80-pixel square",
         {10.7f, 90.7f, 10.7f, 90.7f},
         {5.3f, 5.3f, 85.3f, 85.3f},
         SpriteTrim::Trimmed,
         0.25f,
         true},
        {"a 68-pixel square",
         {10.0f, 78.0f, 10.0f, 78.0f},
         {5.0f, 5.0f, 73.0f, 73.0f},
         SpriteTrim::Trimmed,
         0.25f,
         true},
        {"a 66-pixel square, too near one texel a pixel",
         {10.0f, 76.0f, 10.0f, 76.0f},
         {5.0f, 5.0f, 71.0f, 71.0f},
         SpriteTrim::Trimmed,
         0.25f,
         false},
        {"a 200 x 60 rectangle, reduced down the screen",
         {10.0f, 210.0f, 10.0f, 210.0f},
         {5.0f, 5.0f, 65.0f, 65.0f},
         SpriteTrim::Trimmed,
         0.25f,
         false},
        {"a mirrored 120-pixel square",
         {330.0f, 210.0f, 330.0f, 210.0f},
         {40.0f, 40.0f, 160.0f, 160.0f},
         SpriteTrim::Trimmed,
         0.25f,
         true},
        {"an echo pushed out from the centre",
         {400.0f, 470.0f, 395.0f, 480.0f},
         {250.0f, 255.0f, 330.0f, 340.0f},
         SpriteTrim::Trimmed,
         0.1f,
         false},
        {"a square turned by 30 degrees",
         {200.0f, 286.6f, 150.0f, 236.6f},
         {100.0f, 150.0f, 186.6f, 236.6f},
         SpriteTrim::Trimmed,
         0.05f,
         true},
        {"a 20-pixel square",
         {50.0f, 70.0f, 50.0f, 70.0f},
         {50.0f, 50.0f, 70.0f, 70.0f},
         SpriteTrim::Trimmed,
         0.0f,
         false},
        {"a 6-pixel square",
         {50.0f, 56.0f, 50.0f, 56.0f},
         {50.0f, 50.0f, 56.0f, 56.0f},
         SpriteTrim::Whole,
         0.0f,
         false},
        {"a sliver without area",
         {50.0f, 90.0f, 50.0f, 90.0f},
         {50.0f, 50.0f, 50.0f, 50.0f},
         SpriteTrim::Whole,
         0.0f,
         false},
    };
    const VertexLayout layout = LayoutOfVertexFormat(kFvfScreen);
    const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const int tri[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (const Quad& q : quads) {
        ScreenVertex v[4];
        for (int n = 0; n < 4; ++n)
            v[n] = ScreenVertex{q.x[n], q.y[n], 1.0f, 1.0f, 0xFF806040u, uvs[n][0], uvs[n][1]};
        SpriteBox part;
        bool magnified = !q.magnified;
        const SpriteTrim got =
            TrimSpriteQuad(layout, texture, v, sizeof(ScreenVertex), &part, &magnified);
        ASSERT_EQ(got, q.expected) << q.name;
        if (got != SpriteTrim::Trimmed) continue;
        EXPECT_EQ(magnified, q.magnified) << q.name;
        const float bx0 = *std::min_element(q.x, q.x + 4), bx1 = *std::max_element(q.x, q.x + 4);
        const float by0 = *std::min_element(q.y, q.y + 4), by1 = *std::max_element(q.y, q.y + 4);
        const float kept = (part.x1 - part.x0) * (part.y1 - part.y0);
        EXPECT_LT(kept, (1.0f - q.leftOutAtLeast) * (bx1 - bx0) * (by1 - by0)) << q.name;
        // Every pixel centre of each triangle outside the part: its
        // coordinates there, by the triangle's own interpolation, and the
        // levels its density reads (the floor of the level of detail and
        // the next) weigh only black texels.
        uint64_t checked = 0;
        for (const auto& t : tri) {
            const ScreenVertex &a = v[t[0]], &b = v[t[1]], &c = v[t[2]];
            const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            const double dudx = ((b.u - a.u) * (c.y - a.y) - (c.u - a.u) * (b.y - a.y)) / det;
            const double dudy = ((c.u - a.u) * (b.x - a.x) - (b.u - a.u) * (c.x - a.x)) / det;
            const double dvdx = ((b.v - a.v) * (c.y - a.y) - (c.v - a.v) * (b.y - a.y)) / det;
            const double dvdy = ((c.v - a.v) * (b.x - a.x) - (b.v - a.v) * (c.x - a.x)) / det;
            const double rho = 64.0 * std::max(std::hypot(dudx, dvdx), std::hypot(dudy, dvdy));
            const double lod = rho > 1.0 ? std::log2(rho) : 0.0;
            const auto first = static_cast<size_t>(std::floor(lod));
            const size_t last = std::min(levels.size() - 1, first + 1);
            for (int py = static_cast<int>(std::floor(by0)); py <= static_cast<int>(by1); ++py)
                for (int px = static_cast<int>(std::floor(bx0)); px <= static_cast<int>(bx1);
                     ++px) {
                    if (px >= part.x0 && px <= part.x1 && py >= part.y0 && py <= part.y1) continue;
                    // Inside this triangle (barycentric, edges included).
                    const double l1 = ((px - a.x) * (c.y - a.y) - (c.x - a.x) * (py - a.y)) / det;
                    const double l2 = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / det;
                    if (l1 < 0 || l2 < 0 || l1 + l2 > 1) continue;
                    const double u = a.u + dudx * (px - a.x) + dudy * (py - a.y);
                    const double w = a.v + dvdx * (px - a.x) + dvdy * (py - a.y);
                    for (size_t l = first; l <= last; ++l)
                        ASSERT_FALSE(SampleReachesLight(levels[l], 64u >> l, u, w))
                            << q.name << ": pixel " << px << ", " << py << " at level " << l;
                    ++checked;
                }
        }
        EXPECT_GT(checked, 0u) << q.name;
    }
    // A picture without black texels is drawn whole; an all-black one not
    // at all.
    const ScreenVertex square[4] = {{0, 0, 1, 1, 0xFFFFFFFFu, 0, 0},
                                    {300, 0, 1, 1, 0xFFFFFFFFu, 1, 0},
                                    {0, 300, 1, 1, 0xFFFFFFFFu, 0, 1},
                                    {300, 300, 1, 1, 0xFFFFFFFFu, 1, 1}};
    TextureFootprint full = texture, black = texture;
    for (size_t l = 0; l < full.levels.size(); ++l) {
        const uint32_t n = 64u >> l;
        full.levels[l] = TexelBox{true, 0, 0, n - 1, n - 1};
        black.levels[l] = TexelBox{};
    }
    SpriteBox part;
    EXPECT_EQ(TrimSpriteQuad(layout, full, square, sizeof(ScreenVertex), &part), SpriteTrim::Whole);
    EXPECT_EQ(TrimSpriteQuad(layout, black, square, sizeof(ScreenVertex), &part),
              SpriteTrim::Nothing);
    TextureFootprint unknown = texture;
    unknown.known = false;
    EXPECT_EQ(TrimSpriteQuad(layout, unknown, square, sizeof(ScreenVertex), &part),
              SpriteTrim::Whole);
    // Coordinates past the texture, or perspective: not answered for.
    ScreenVertex past[4], perspective[4];
    std::copy(square, square + 4, past);
    std::copy(square, square + 4, perspective);
    past[3].u = 2.0f;
    perspective[1].rhw = 0.5f;
    EXPECT_EQ(TrimSpriteQuad(layout, texture, past, sizeof(ScreenVertex), &part),
              SpriteTrim::Whole);
    EXPECT_EQ(TrimSpriteQuad(layout, texture, perspective, sizeof(ScreenVertex), &part),
              SpriteTrim::Whole);
}

// A sprite batch: each rectangle gets a slot of its own (the same
// rectangle the same slot), every vertex carries its draw's slot, a full
// batch says so, and a new batch starts with no slots.
TEST(SpriteBatch, ScissorSlotsFollowTheirDraws) {
    SpriteBatch batch;
    StartSpriteBatch(&batch, kFvfScreen, sizeof(ScreenVertex));
    ScreenVertex strip[4] = {};
    for (uint32_t k = 1; k <= kSpriteScissorSlots; ++k) {
        const GlRect r{static_cast<GLint>(k), 2, 3, 4};
        ASSERT_EQ(TakeScissorSlot(&batch, r), k);
        AddSprite(&batch, strip, k);
    }
    // Full: a new rectangle waits for the next batch, a known one shares.
    EXPECT_EQ(TakeScissorSlot(&batch, GlRect{0, 0, 1, 1}), 0u);
    const uint32_t shared = TakeScissorSlot(&batch, GlRect{5, 2, 3, 4});
    EXPECT_EQ(shared, 5u);
    AddSprite(&batch, strip, shared);
    ASSERT_EQ(batch.triangles.vertexCount, 6u * (kSpriteScissorSlots + 1));
    ASSERT_EQ(batch.slots.size(), batch.triangles.vertexCount);
    for (uint32_t i = 0; i < batch.triangles.vertexCount; ++i) {
        const uint32_t draw = i / 6;
        const float expected = static_cast<float>(draw < kSpriteScissorSlots ? draw + 1 : shared);
        ASSERT_EQ(batch.slots[i], expected) << "vertex " << i;
    }
    EXPECT_EQ(batch.slotRects[4].x, 5);
    StartSpriteBatch(&batch, kFvfScreen, sizeof(ScreenVertex));
    EXPECT_EQ(batch.slotsUsed, 0u);
    EXPECT_TRUE(batch.slots.empty());
    EXPECT_EQ(batch.triangles.vertexCount, 0u);
    EXPECT_EQ(TakeScissorSlot(&batch, GlRect{0, 0, 1, 1}), 1u);
}

// ------------------------------------------------------------------ translation

TEST(GlFormats, BothAlphaBlendsSetTheDestinationToo) {
    // The two combined blends set both factors by themselves. The destinations passed here, zero
    // and one, differ from the expected ones, which shows that they are ignored. An ordinary pair,
    // as in the additive case, is translated factor by factor.
    const GlBlendFactors both = BlendFactorsOf(kBlendBothSrcAlpha, kBlendZero);
    EXPECT_EQ(both.src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(both.dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    const GlBlendFactors inverse = BlendFactorsOf(kBlendBothInvSrcAlpha, kBlendOne);
    EXPECT_EQ(inverse.src, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(inverse.dst, static_cast<GLenum>(GL_SRC_ALPHA));
    const GlBlendFactors additive = BlendFactorsOf(kBlendOne, kBlendOne);
    EXPECT_EQ(additive.src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(additive.dst, static_cast<GLenum>(GL_ONE));
}

TEST(GlFormats, MinificationFilterOfEveryPair) {
    struct Case {
        uint32_t min, mip;
        GLenum want;
    };
    // OpenGL puts both choices into one value: the first word is the filter within a level, the
    // last the filter between levels. Without mips only the first remains. Magnification reads no
    // smaller levels, so its filter takes a single argument.
    const Case cases[] = {
        {kTexfPoint, kTexfNone, GL_NEAREST},
        {kTexfLinear, kTexfNone, GL_LINEAR},
        {kTexfPoint, kTexfPoint, GL_NEAREST_MIPMAP_NEAREST},
        {kTexfLinear, kTexfPoint, GL_LINEAR_MIPMAP_NEAREST},
        {kTexfPoint, kTexfLinear, GL_NEAREST_MIPMAP_LINEAR},
        {kTexfLinear, kTexfLinear, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinFilterOf(c.min, c.mip), c.want) << c.min << "/" << c.mip;
    EXPECT_EQ(MagFilterOf(kTexfPoint), static_cast<GLenum>(GL_NEAREST));
    EXPECT_EQ(MagFilterOf(kTexfLinear), static_cast<GLenum>(GL_LINEAR));
}

// A 1:1 point-magnified picture with linear minification keeps a small
// negative bias; equal filters without mips take none.
TEST(GlFormats, SamplerBiasOnlyWhereFiltersDiffer) {
    DeviceState s = Defaults();
    s.stage[0][kTssMagFilter] = kTexfPoint;
    s.stage[0][kTssMinFilter] = kTexfLinear;
    EXPECT_LT(SamplerParamsOf(s.stage[0]).lodBias, 0.0f);
    s.stage[0][kTssMagFilter] = kTexfLinear;
    EXPECT_EQ(SamplerParamsOf(s.stage[0]).lodBias, 0.0f);
    s.stage[0][kTssAddressU] = kTaddressClamp;
    EXPECT_EQ(SamplerParamsOf(s.stage[0]).wrapS, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(SamplerParamsOf(s.stage[0]).wrapT, static_cast<GLenum>(GL_REPEAT));
}

}  // namespace

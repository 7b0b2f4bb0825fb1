// The pure parts of the OpenGL back end, without a context: the present
// pacer on made-up times, where the target lands in the window, the program
// key worked out from state and the translation of device values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/device_defaults.h"
#include "device/gl_fixed_state.h"
#include "device/gl_formats.h"
#include "device/gl_present.h"
#include "device/gl_program_key.h"
#include "device/recording_device.h"
#include "device/vertex_format.h"

namespace {

constexpr int64_t kMs = 1000000;   // nanoseconds

// ------------------------------------------------------------------ pacer

struct PacerStep {
    int64_t now;          // when Present asks, ms
    int64_t waitUntil;    // what the pacer answers, ms (== now: no wait)
    int64_t swapReturns;  // when the swap comes back, ms
};

struct PacerCase {
    const char* name;
    uint32_t hz;
    bool vsyncAccepted;
    bool pacing;
    std::vector<PacerStep> steps;
};

TEST(PresentPacer, WaitsFollowTheTable) {
    // 50 Hz: 20 ms a period, half a period 10 ms.
    const PacerCase cases[] = {
        {"vsync honoured: swaps a period apart, never a wait", 50, true, true,
         {{0, 0, 20}, {20, 20, 40}, {40, 40, 60}, {60, 60, 80}, {80, 80, 100}}},
        {"vsync ignored: three short swaps in a row, then waits a period apart", 50, true, true,
         {{0, 0, 1},
          {2, 2, 3},     // short 1
          {4, 4, 5},     // short 2
          {6, 6, 7},     // short 3: from now on the pacer spaces the swaps
          {8, 7, 9},     // deadline 7 is past: no real wait, next at 27
          {10, 27, 28},  // waits for 27
          {30, 47, 48}}},
        {"two short swaps then a long one: the count starts again", 50, true, true,
         {{0, 0, 1}, {2, 2, 3}, {4, 4, 5}, {30, 30, 31}, {32, 32, 33}, {34, 34, 35}, {36, 36, 37}}},
        {"swap interval refused: paced from the first frame", 50, false, true,
         {{0, 0, 1}, {2, 20, 21}, {22, 40, 41}}},
        {"a stall longer than a period starts the deadlines afresh", 50, false, true,
         {{0, 0, 1}, {2, 20, 21}, {100, 100, 101}, {102, 120, 121}}},
        {"pacing off: never waits", 50, false, false, {{0, 0, 1}, {2, 2, 3}, {4, 4, 5}}},
        {"unknown refresh: 60 Hz", 0, false, true, {{0, 0, 1}, {2, 16, 17}}},
    };
    for (const PacerCase& c : cases) {
        PresentPacer p = MakePresentPacer(c.hz, c.vsyncAccepted);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const PacerStep& s = c.steps[i];
            const int64_t until = PacerWaitUntil(&p, s.now * kMs, c.pacing);
            const int64_t wanted = s.waitUntil == 16 ? 1000000000LL / 60 : s.waitUntil * kMs;
            EXPECT_EQ(std::max(until, s.now * kMs), std::max(wanted, s.now * kMs))
                << c.name << ", step " << i;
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
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},      {1024, 768, {0, 0, 1024, 768}},
        {1920, 1080, {240, 0, 1440, 1080}}, {800, 800, {0, 100, 800, 600}},
        {641, 480, {0, 0, 640, 480}},      {1366, 768, {171, 0, 1024, 768}},
        {320, 240, {0, 0, 320, 240}},      {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const GlWindowRect r = LetterboxInDrawable(c.w, c.h);
        EXPECT_EQ(r.x0, c.want.x0) << c.w << "x" << c.h;
        EXPECT_EQ(r.y0, c.want.y0) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.want.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.want.height) << c.w << "x" << c.h;
    }
}

// ------------------------------------------------------------------ program key

FixedFunctionState Defaults() {
    FixedFunctionState s;
    ResetFixedFunctionState(&s);
    return s;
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
        FixedFunctionState s = Defaults();
        s.textured[0] = c.textured0;
        s.textured[1] = c.textured1;
        s.tss[1][kTssColorOp] = c.colourOp1;
        s.tss[0][kTssColorArg1] = c.colourArg1Stage0;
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
        FixedFunctionState s = Defaults();
        s.rs[kRsColorVertex] = c.colourVertex;
        const ProgramKey k = ProgramKeyOf(s, LayoutOfVertexFormat(c.fvf));
        EXPECT_EQ(k.lighting, 1) << c.name;
        EXPECT_EQ(k.diffuseSrc, c.diffuseSrc) << c.name;
        EXPECT_EQ(k.specularSrc, c.specularSrc) << c.name;
        EXPECT_EQ(k.ambientSrc, kSrcMaterial) << c.name;
    }
}

TEST(ProgramKey, EqualStateGivesEqualBytesAndTextureGenerationOnlyIn3D) {
    FixedFunctionState s = Defaults();
    s.tss[0][kTssTexCoordIndex] = kTciCameraSpaceNormal;
    s.tss[0][kTssTextureTransformFlags] = kTtffCount2;
    const ProgramKey world = ProgramKeyOf(s, LayoutOfVertexFormat(kFvfPosNormal));
    EXPECT_EQ(world.stage[0].texGen, kGenNormal);
    EXPECT_EQ(world.stage[0].transformCount, 2);
    const ProgramKey screen = ProgramKeyOf(s, LayoutOfVertexFormat(kFvfScreen));
    EXPECT_EQ(screen.stage[0].texGen, kGenPassThru);
    EXPECT_EQ(screen.stage[0].transformCount, 0);
    EXPECT_EQ(ProgramKeyBytes(world), ProgramKeyBytes(ProgramKeyOf(s, LayoutOfVertexFormat(kFvfPosNormal))));
    EXPECT_NE(ProgramKeyBytes(world), ProgramKeyBytes(screen));
}

// ------------------------------------------------------------------ device defaults

// Both back ends start from the one table; the recorder reports it.
TEST(DeviceDefaults, RecorderStartsFromTheTable) {
    RecordingDevice r;
    for (size_t i = 0; i < kRenderStateDefaultCount; ++i)
        EXPECT_EQ(r.RenderStateValue(kRenderStateDefaults[i].state), kRenderStateDefaults[i].value)
            << "render state " << kRenderStateDefaults[i].state;
    for (size_t i = 0; i < kStageStateDefaultCount; ++i) {
        EXPECT_EQ(r.StageStateValue(0, kStageStateDefaults[i].state), kStageStateDefaults[i].stage0);
        EXPECT_EQ(r.StageStateValue(1, kStageStateDefaults[i].state), kStageStateDefaults[i].stage1);
    }
    FixedFunctionState s = Defaults();
    for (size_t i = 0; i < kRenderStateDefaultCount; ++i)
        EXPECT_EQ(s.rs[kRenderStateDefaults[i].state], kRenderStateDefaults[i].value);
    EXPECT_EQ(s.viewport.width, kDeviceWidth);
    EXPECT_EQ(s.world.m[3][3], 1.0f);
}

// ------------------------------------------------------------------ translation

TEST(GlFormats, BothAlphaBlendsSetTheDestinationToo) {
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
    const Case cases[] = {
        {kTexfPoint, kTexfNone, GL_NEAREST},
        {kTexfLinear, kTexfNone, GL_LINEAR},
        {kTexfPoint, kTexfPoint, GL_NEAREST_MIPMAP_NEAREST},
        {kTexfLinear, kTexfPoint, GL_LINEAR_MIPMAP_NEAREST},
        {kTexfPoint, kTexfLinear, GL_NEAREST_MIPMAP_LINEAR},
        {kTexfLinear, kTexfLinear, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const Case& c : cases) EXPECT_EQ(MinFilterOf(c.min, c.mip), c.want) << c.min << "/" << c.mip;
    EXPECT_EQ(MagFilterOf(kTexfPoint), static_cast<GLenum>(GL_NEAREST));
    EXPECT_EQ(MagFilterOf(kTexfLinear), static_cast<GLenum>(GL_LINEAR));
}

// A 1:1 point-magnified picture with linear minification keeps a small
// negative bias; equal filters without mips take none.
TEST(GlFormats, SamplerBiasOnlyWhereFiltersDiffer) {
    FixedFunctionState s = Defaults();
    s.tss[0][kTssMagFilter] = kTexfPoint;
    s.tss[0][kTssMinFilter] = kTexfLinear;
    EXPECT_LT(SamplerParamsOf(s.tss[0]).lodBias, 0.0f);
    s.tss[0][kTssMagFilter] = kTexfLinear;
    EXPECT_EQ(SamplerParamsOf(s.tss[0]).lodBias, 0.0f);
    s.tss[0][kTssAddressU] = kTaddressClamp;
    EXPECT_EQ(SamplerParamsOf(s.tss[0]).wrapS, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(SamplerParamsOf(s.tss[0]).wrapT, static_cast<GLenum>(GL_REPEAT));
}

}  // namespace

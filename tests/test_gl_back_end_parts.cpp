// The pure parts of the OpenGL back end, without a context: the present
// pacer on made-up times, where the target lands in the window, the program
// key worked out from state, how gathered draws are taken apart into
// triangles, and the translation of device values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "device/device_defaults.h"
#include "device/gl_batch.h"
#include "device/gl_draw_effect.h"
#include "device/gl_fixed_state.h"
#include "device/gl_formats.h"
#include "device/gl_present.h"
#include "device/gl_program_key.h"
#include "device/recording_device.h"
#include "device/vertex_format.h"

namespace {

constexpr int64_t kMs = 1000000;  // nanoseconds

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
    EXPECT_EQ(ProgramKeyBytes(world),
              ProgramKeyBytes(ProgramKeyOf(s, LayoutOfVertexFormat(kFvfPosNormal))));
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
        EXPECT_EQ(r.StageStateValue(0, kStageStateDefaults[i].state),
                  kStageStateDefaults[i].stage0);
        EXPECT_EQ(r.StageStateValue(1, kStageStateDefaults[i].state),
                  kStageStateDefaults[i].stage1);
    }
    FixedFunctionState s = Defaults();
    for (size_t i = 0; i < kRenderStateDefaultCount; ++i)
        EXPECT_EQ(s.rs[kRenderStateDefaults[i].state], kRenderStateDefaults[i].value);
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
        StartBatch(&b, BatchKind::Triangles, kFvfScreen, 4);
        AddToBatch(&b, c.type, c.count, source.data());
        ASSERT_EQ(b.vertexCount, c.want.size()) << c.name;
        std::vector<uint32_t> got(b.vertexCount);
        std::memcpy(got.data(), b.vertices.data(), b.vertices.size());
        EXPECT_EQ(got, c.want) << c.name;
    }
    EXPECT_EQ(BatchKindOf(kPtTriangleStrip, true), BatchKind::Triangles);
    EXPECT_EQ(BatchKindOf(kPtTriangleList, false), BatchKind::Triangles);
    EXPECT_EQ(BatchKindOf(kPtTriangleFan, true), BatchKind::Fans);
    EXPECT_EQ(BatchKindOf(kPtTriangleFan, false), BatchKind::None);
    EXPECT_EQ(BatchKindOf(kPtLineList, true), BatchKind::None);
    EXPECT_EQ(BatchKindOf(kPtPointList, true), BatchKind::None);
}

// Fans stay draw by draw: their vertices as they are, with where each
// starts and how many it has.
TEST(DrawBatch, FansKeepTheirDraws) {
    const uint32_t first[4] = {10, 11, 12, 13}, second[5] = {20, 21, 22, 23, 24};
    DrawBatch b;
    StartBatch(&b, BatchKind::Fans, kFvfScreen, 4);
    AddToBatch(&b, kPtTriangleFan, 2, first);
    AddToBatch(&b, kPtTriangleFan, 3, second);
    std::vector<uint32_t> got(b.vertexCount);
    std::memcpy(got.data(), b.vertices.data(), b.vertices.size());
    EXPECT_EQ(got, (std::vector<uint32_t>{10, 11, 12, 13, 20, 21, 22, 23, 24}));
    EXPECT_EQ(b.firsts, (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(b.counts, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(b.draws, 2u);
}

TEST(DrawBatch, DrawsFollowOneAnotherInOrder) {
    const uint32_t first[4] = {10, 11, 12, 13}, second[4] = {20, 21, 22, 23};
    DrawBatch b;
    StartBatch(&b, BatchKind::Triangles, kFvfScreen, 4);
    AddToBatch(&b, kPtTriangleStrip, 2, first);
    AddToBatch(&b, kPtTriangleStrip, 2, second);
    EXPECT_EQ(b.draws, 2u);
    std::vector<uint32_t> got(b.vertexCount);
    std::memcpy(got.data(), b.vertices.data(), b.vertices.size());
    EXPECT_EQ(got, (std::vector<uint32_t>{10, 11, 12, 11, 13, 12, 20, 21, 22, 21, 23, 22}));
}

// ------------------------------------------------------------------ draws that change nothing

struct ScreenVertex {  // xyzrhw, diffuse, uv
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

// A textured screen quad, black and opaque, drawn additively with the depth
// test off; each case changes one thing.
TEST(DrawEffect, OnlyProvablyEmptyDrawsAreLeftOut) {
    struct Draw {
        FixedFunctionState state;
        uint32_t fvf;
        ScreenVertex v[4];
    };
    struct Case {
        const char* name;
        std::function<void(Draw*)> change;
        bool nothing;  // the draw changes nothing
    };
    auto alphaBlend = [](Draw* d) {
        d->state.rs[kRsSrcBlend] = kBlendSrcAlpha;
        d->state.rs[kRsDestBlend] = kBlendInvSrcAlpha;
        for (ScreenVertex& v : d->v) v.diffuse = 0x00FFFFFFu;
    };
    const Case cases[] = {
        {"black, additive", [](Draw*) {}, true},
        {"one vertex a shade above black", [](Draw* d) { d->v[2].diffuse = 0xFF000100u; }, false},
        {"black but transparent: colour counts, not alpha", [](Draw* d) { d->v[1].diffuse = 0; },
         true},
        {"depth test and writes on", [](Draw* d) { d->state.rs[kRsZEnable] = 1; }, false},
        {"depth test on, writes off",
         [](Draw* d) {
             d->state.rs[kRsZEnable] = 1;
             d->state.rs[kRsZWriteEnable] = 0;
         },
         true},
        {"blending off", [](Draw* d) { d->state.rs[kRsAlphaBlendEnable] = 0; }, false},
        {"colour op adds the texture", [](Draw* d) { d->state.tss[0][kTssColorOp] = kTopAdd; },
         false},
        {"colour op selects the texture",
         [](Draw* d) { d->state.tss[0][kTssColorOp] = kTopSelectArg1; }, false},
        {"colour op selects the diffuse colour",
         [](Draw* d) { d->state.tss[0][kTssColorOp] = kTopSelectArg2; }, true},
        {"complemented diffuse argument",
         [](Draw* d) { d->state.tss[0][kTssColorArg2] = kTaCurrent | kTaComplement; }, false},
        {"stage 1 runs",
         [](Draw* d) {
             d->state.tss[1][kTssColorOp] = kTopModulate;
             d->state.textured[1] = true;
         },
         false},
        {"specular enabled (no specular in the vertex)",
         [](Draw* d) { d->state.rs[kRsSpecularEnable] = 1; }, true},
        {"no texture: the diffuse colour as it is", [](Draw* d) { d->state.textured[0] = false; },
         true},
        {"transparent, alpha modulated",
         [&](Draw* d) {
             alphaBlend(d);
             d->state.tss[0][kTssAlphaOp] = kTopModulate;
         },
         true},
        {"transparent, alpha from the texture", [&](Draw* d) { alphaBlend(d); }, false},
        {"transparent, untextured",
         [&](Draw* d) {
             alphaBlend(d);
             d->state.textured[0] = false;
         },
         true},
        {"one vertex not transparent",
         [&](Draw* d) {
             alphaBlend(d);
             d->state.textured[0] = false;
             d->v[3].diffuse = 0x01000000u;
         },
         false},
        {"other blend factors", [](Draw* d) { d->state.rs[kRsDestBlend] = kBlendInvSrcColor; },
         false},
        {"transformed vertices", [](Draw* d) { d->fvf = kFvfPosDiffuse; }, false},
        {"screen vertices without colour (white)", [](Draw* d) { d->fvf = kFvfScreenTex; }, false},
    };
    for (const Case& c : cases) {
        Draw d;
        ResetFixedFunctionState(&d.state);
        d.state.rs[kRsZEnable] = 0;
        d.state.rs[kRsLighting] = 0;
        d.state.rs[kRsAlphaBlendEnable] = 1;
        d.state.rs[kRsSrcBlend] = kBlendOne;
        d.state.rs[kRsDestBlend] = kBlendOne;
        d.state.textured[0] = true;
        d.fvf = kFvfScreen;
        for (ScreenVertex& v : d.v) v = ScreenVertex{10, 10, 1, 1, 0xFF000000u, 0, 0};
        c.change(&d);
        const VertexLayout layout = LayoutOfVertexFormat(d.fvf);
        const ProgramKey key = ProgramKeyOf(d.state, layout);
        EXPECT_EQ(DrawChangesNothing(d.state, key, layout, d.v, 4, sizeof(ScreenVertex)), c.nothing)
            << c.name;
    }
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
    for (const Case& c : cases)
        EXPECT_EQ(MinFilterOf(c.min, c.mip), c.want) << c.min << "/" << c.mip;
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

/*
 * Expands two sparse tables, one of render states and one of texture stage states, into a full
 * DeviceState. DefaultDeviceState starts from an empty record and uses the state named in each row
 * as the array index, so the order of rows matters only if a state is listed twice, when the later
 * row wins. Device's constructor takes its first state record from here.
 */
#include "device/device_defaults.h"

// clang-format off
const RenderStateDefault kRenderStateDefaults[] = {
    {kRsZEnable, 1},
    {kRsFillMode, kFillSolid},
    {kRsShadeMode, kShadeGouraud},
    {kRsZWriteEnable, 1},
    {kRsAlphaTestEnable, 0},
    {kRsSrcBlend, kBlendOne},
    {kRsDestBlend, kBlendZero},
    {kRsCullMode, kCullCCW},
    {kRsZFunc, kCmpLessEqual},
    {kRsAlphaRef, 0},
    {kRsAlphaFunc, kCmpAlways},
    {kRsDitherEnable, 0},
    {kRsAlphaBlendEnable, 0},
    {kRsFogEnable, 0},
    {kRsSpecularEnable, 0},
    {kRsTextureFactor, 0xFFFFFFFFu},   // opaque white
    {kRsClipping, 1},
    {kRsLighting, 1},
    {kRsAmbient, 0},
    {kRsColorVertex, 1},
    {kRsLocalViewer, 1},
    {kRsNormalizeNormals, 0},
    {kRsDiffuseMaterialSource, kMcsColor1},
    {kRsSpecularMaterialSource, kMcsColor2},
    {kRsAmbientMaterialSource, kMcsMaterial},
    {kRsEmissiveMaterialSource, kMcsMaterial},
};
// clang-format on
const size_t kRenderStateDefaultCount =
    sizeof kRenderStateDefaults / sizeof kRenderStateDefaults[0];

// Stage 0 modulates its texture with the diffuse colour and takes the
// texture's alpha; stage 1 is off. Each stage reads the coordinate set of
// its own number; sampling is point, no mip levels, wrapping.
// clang-format off
const StageStateDefault kStageStateDefaults[] = {
    {kTssColorOp, kTopModulate, kTopDisable},
    {kTssColorArg1, kTaTexture, kTaTexture},
    {kTssColorArg2, kTaCurrent, kTaCurrent},
    {kTssAlphaOp, kTopSelectArg1, kTopDisable},
    {kTssAlphaArg1, kTaTexture, kTaTexture},
    {kTssAlphaArg2, kTaCurrent, kTaCurrent},
    {kTssTexCoordIndex, 0, 1},
    {kTssAddressU, kTaddressWrap, kTaddressWrap},
    {kTssAddressV, kTaddressWrap, kTaddressWrap},
    {kTssMagFilter, kTexfPoint, kTexfPoint},
    {kTssMinFilter, kTexfPoint, kTexfPoint},
    {kTssMipFilter, kTexfNone, kTexfNone},
    {kTssTextureTransformFlags, kTtffDisable, kTtffDisable},
    {kTssColorArg0, kTaCurrent, kTaCurrent},
    {kTssAlphaArg0, kTaCurrent, kTaCurrent},
};
// clang-format on
const size_t kStageStateDefaultCount = sizeof kStageStateDefaults / sizeof kStageStateDefaults[0];

DeviceState DefaultDeviceState() {
    // The braces matter: the loops write listed states only, so the rest keep what this
    // initialisation gives them.
    DeviceState s{};
    for (size_t i = 0; i < kRenderStateDefaultCount; ++i)
        s.render[kRenderStateDefaults[i].state] = kRenderStateDefaults[i].value;
    // One row fills both stages: the kTssColorOp row puts kTopModulate in stage[0] and kTopDisable
    // in stage[1].
    for (size_t i = 0; i < kStageStateDefaultCount; ++i) {
        s.stage[0][kStageStateDefaults[i].state] = kStageStateDefaults[i].stage0;
        s.stage[1][kStageStateDefaults[i].state] = kStageStateDefaults[i].stage1;
    }
    // Transforms need an explicit identity, since an all-zero matrix would collapse every vertex
    // to one point.
    s.world = s.view = s.projection = IdentityMatrix();
    s.texture[0] = s.texture[1] = IdentityMatrix();
    s.viewport = kDefaultViewport;
    return s;
}

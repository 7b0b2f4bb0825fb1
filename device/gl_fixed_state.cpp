#include "device/gl_fixed_state.h"

#include <algorithm>

#include "device/gl_formats.h"

GlRect ViewportRect(const Viewport& viewport, const GlTargetSize& target) {
    const uint32_t k = target.scale;
    const uint32_t x = std::min(viewport.x * k, target.width);
    const uint32_t y = std::min(viewport.y * k, target.height);
    const uint32_t w = std::min(viewport.width * k, target.width - x);
    const uint32_t h = std::min(viewport.height * k, target.height - y);
    return GlRect{static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w),
                  static_cast<GLsizei>(h)};
}

void ApplyViewport(GlStateCache* cache, const Viewport& viewport, bool screenSpace,
                   const GlTargetSize& target) {
    const GlRect inside = ViewportRect(viewport, target);
    if (screenSpace) {
        cache->SetViewport(
            GlRect{0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height)});
    } else {
        cache->SetViewport(inside);
    }
    cache->SetScissor(inside);
    cache->SetDepthRange(viewport.minZ, viewport.maxZ);
}

void ApplyFixedState(GlStateCache* cache, const DeviceState& state, bool screenSpace,
                     const GlTargetSize& target) {
    const uint32_t* rs = state.render;
    ApplyViewport(cache, state.viewport, screenSpace, target);
    // Depth: no test means no writes either.
    cache->SetDepthTest(rs[kRsZEnable] != 0, CompareFuncOf(rs[kRsZFunc]));
    if (rs[kRsZEnable]) cache->SetDepthMask(rs[kRsZWriteEnable] != 0);
    // Screen vertices carry their own depth; it is clamped, never clipped.
    cache->SetDepthClamp(screenSpace);
    const GlBlendFactors blend = BlendFactorsOf(rs[kRsSrcBlend], rs[kRsDestBlend]);
    cache->SetBlend(rs[kRsAlphaBlendEnable] != 0, blend.src, blend.dst);
    // Front faces are clockwise on screen; the winding is judged after
    // projection, so a mirroring view flips what is culled.
    switch (rs[kRsCullMode]) {
    case kCullCW: cache->SetCull(GL_FRONT); break;
    case kCullCCW: cache->SetCull(GL_BACK); break;
    default: cache->SetCull(0); break;
    }
    cache->SetFillMode(rs[kRsFillMode]);
    // The target's alpha is never written.
    cache->SetColourMask(true, true, true, false);
}

GlSamplerParams SamplerParamsOf(const uint32_t* t) {
    const uint32_t mag = t[kTssMagFilter], min = t[kTssMinFilter], mip = t[kTssMipFilter];
    // At exactly one texel per pixel the level of detail is 0 and the
    // magnification filter applies; rounding in the rasterizer's
    // derivatives can put it a hair above 0, which would switch a
    // point-magnified picture to the linear minification filter. A bias
    // far below what shifts a mip weight by one step keeps 1:1 pictures on
    // the magnification side.
    const bool minLinear = min >= kTexfLinear;
    const bool filtersDiffer = (mag == kTexfLinear) != minLinear || mip != kTexfNone;
    return GlSamplerParams{MinFilterOf(min, mip), MagFilterOf(mag), AddressModeOf(t[kTssAddressU]),
                           AddressModeOf(t[kTssAddressV]), filtersDiffer ? -1.0f / 512.0f : 0.0f};
}

void ApplySamplers(GlStateCache* cache, const DeviceState& state,
                   const GLuint samplers[DeviceState::kStages]) {
    for (uint32_t s = 0; s < DeviceState::kStages; ++s) {
        cache->SetSamplerParams(static_cast<int>(s), samplers[s], SamplerParamsOf(state.stage[s]));
        cache->BindSampler(static_cast<int>(s), samplers[s]);
    }
}

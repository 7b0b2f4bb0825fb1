// Application of the device's fixed-function state (everything that is not
// shader text or uniform) to OpenGL through the state cache: viewport and
// scissor, depth, blending, culling, fill mode and the samplers of both
// stages.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/gl_state_cache.h"

// The offscreen target: its size in pixels and how many of them one device
// pixel is.
struct GlTargetSize {
    uint32_t width, height;
    uint32_t scale;
};

// The part of the target a viewport covers, in target pixels from the
// top-left corner, clamped to the target: the scissor every draw gets.
GlRect ViewportRect(const Viewport& viewport, const GlTargetSize& target);

// The viewport in target pixels, clipped to the target. Screen vertices
// are absolute target pixels: for them the whole target is the GL viewport
// and the scissor alone keeps them inside the device viewport.
void ApplyViewport(GlStateCache* cache, const Viewport& viewport, bool screenSpace,
                   const GlTargetSize& target);

// Everything a draw needs besides the program, its uniforms, the textures
// and the vertex arrays.
void ApplyFixedState(GlStateCache* cache, const DeviceState& state, bool screenSpace,
                     const GlTargetSize& target);

// The sampler parameters a stage's filter and address states ask for.
GlSamplerParams SamplerParamsOf(const uint32_t* stageStates);
void ApplySamplers(GlStateCache* cache, const DeviceState& state,
                   const GLuint samplers[DeviceState::kStages]);

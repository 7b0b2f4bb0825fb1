// The fixed-function state of the OpenGL device as its Set calls leave it:
// plain data, from which the program key, the GL state and the uniforms of
// each draw are worked out.
#pragma once

#include <cstdint>

#include "device/device.h"

constexpr uint32_t kRenderStateSlots = 256;  // RenderState values are below this
constexpr uint32_t kStageStateSlots = 32;    // TextureStageState values are below this
constexpr uint32_t kStages = 2;              // texture stages the device runs

struct FixedFunctionState {
    uint32_t rs[kRenderStateSlots];           // by RenderState
    uint32_t tss[kStages][kStageStateSlots];  // by stage and TextureStageState
    bool textured[kStages];                   // a texture is set on the stage
    Matrix world, view, proj, texMat[kStages];
    Material material;
    Light lights[kMaxLights];
    bool lightOn[kMaxLights];
    uint32_t fvf;       // vertex format of the next draw
    Viewport viewport;  // device pixels
};

// The state of a new device: the defaults table, identity transforms, no
// texture, light or material, the whole target as viewport.
void ResetFixedFunctionState(FixedFunctionState* state);

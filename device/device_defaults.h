// The state every device starts in: the values callers rely on without
// setting them. The device's front end starts both back ends (OpenGL and
// the recorder) from them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/device.h"
#include "device/screen_geometry.h"

// The render target the demo draws into, in device pixels.
constexpr uint32_t kDeviceWidth = kFramePixelsWide;
constexpr uint32_t kDeviceHeight = kFramePixelsHigh;

struct RenderStateDefault {
    RenderState state;
    uint32_t value;
};

struct StageStateDefault {
    TextureStageState state;
    uint32_t stage0, stage1;  // the value on stage 0 and on stage 1
};

// Every render state a caller may read before setting it. States not listed
// start at 0.
extern const RenderStateDefault kRenderStateDefaults[];
extern const size_t kRenderStateDefaultCount;

// Every texture stage state of stages 0 and 1. States not listed start at 0.
extern const StageStateDefault kStageStateDefaults[];
extern const size_t kStageStateDefaultCount;

// The whole target, depth 0..1.
constexpr Viewport kDefaultViewport{0, 0, kDeviceWidth, kDeviceHeight, 0.0f, 1.0f};

// The state of a new device: the tables above, identity transforms, no
// texture, light, material or buffer, the whole target as viewport.
DeviceState DefaultDeviceState();

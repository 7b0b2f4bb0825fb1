// The demo's frame: 640 x 480 pixels at render scale 1. Every layer that
// sizes something by it (the window, the display mode, the device's target,
// the screen geometry, the options) reads it here.
#pragma once

#include <cstdint>

constexpr uint32_t kFramePixelsWide = 640;
constexpr uint32_t kFramePixelsHigh = 480;

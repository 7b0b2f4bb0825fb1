// Reading the offscreen target back into memory.
#pragma once

#include <cstdint>
#include <vector>

#include "device/gl_state_cache.h"

// The target (framebuffer `fbo`, width x height) as RGB bytes, top row
// first (the target's row 0 is the top row). False on a GL error.
bool ReadTargetRgb(GlStateCache* cache, GLuint fbo, uint32_t width, uint32_t height,
                   std::vector<uint8_t>* rgb);

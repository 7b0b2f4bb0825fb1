// Whether a draw can change the target at all, worked out from its state
// and its vertices before anything is sent to GL: a draw that provably
// leaves every colour and depth value as it was is not drawn. Pure; the
// OpenGL back end asks it for draws from user memory.
//
// A draw changes nothing when it writes no depth (depth test or depth
// writes off) and blending makes every fragment give back the colour that
// was there:
//   - ONE / ONE (additive) with a source colour that is exactly black;
//   - SRCALPHA / INVSRCALPHA (or both-source-alpha) with a source alpha
//     that is exactly 0.
// The source colour or alpha is known to be exactly 0 when it is the
// vertices' diffuse colour, taken as it is or multiplied by the texture,
// and that part of the diffuse colour is 0 at every vertex: interpolating
// zeros gives zero, and zero times any texel is zero. That holds for
// screen vertices (no lighting) with at most stage 0 running, whose
// colour or alpha operation is SELECTARG of the diffuse colour or MODULATE
// of the texture and the diffuse colour (no argument modifiers), and no
// specular colour added. The target's alpha is never written (the display
// format has none), so only the colour channels count.
#pragma once

#include <cstdint>

#include "device/gl_device_state.h"
#include "device/gl_program_key.h"
#include "device/vertex_format.h"

bool DrawChangesNothing(const FixedFunctionState& state, const ProgramKey& key,
                        const VertexLayout& layout, const void* vertices, uint32_t vertexCount,
                        uint32_t stride);

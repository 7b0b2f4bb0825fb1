// Generated GLSL that emulates the fixed-function vertex and pixel pipeline,
// one vertex and one fragment shader per program key
// (device/gl_program_key.h). Private to the OpenGL back end.
#pragma once

#include <cstdint>
#include <string>

#include "device/gl_program_key.h"

// Lights the shaders can take at once.
constexpr int kShaderLights = 8;

std::string VertexShaderSource(const ProgramKey& key);
std::string FragmentShaderSource(const ProgramKey& key);

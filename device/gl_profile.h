// The few things the OpenGL back end does differently on desktop OpenGL and
// on OpenGL ES: which contexts it can run on, the target's clip conventions,
// the first line of a shader, polygon fill modes, depth clamping and how
// texels of the device's formats are handed over. Everything else in the
// back end is shared; a port to another GL flavour replaces the one source
// file that defines these (gl_profile_desktop.cpp for desktop GL 4.5 or 3.3
// with clip control).
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/gl_api.h"

// Whether the current context can run the back end; prints why not.
bool GlProfileSupported();

// Whether buffers can be mapped persistently, so that vertices from user
// memory are written straight into GL's storage.
bool GlProfileHasPersistentMapping();

// Whether several draws of one primitive type can go out in one call.
bool GlProfileHasMultiDraw();

// Sets the conventions the back end draws with: row 0 of the target is the
// top row and clip-space depth runs 0..1, as on the device it emulates.
void GlProfileSetTargetConventions();

// The version line that starts every generated shader.
const char* GlProfileShaderHeader();

// Polygon fill: kFillPoint, kFillWireframe or kFillSolid. Issues the GL call;
// the state cache decides when it is needed.
void GlProfileSetFillMode(uint32_t fillMode);

// Clamps depth instead of clipping it (screen vertices carry their own).
void GlProfileSetDepthClamp(bool on);

// How texels of a device format are handed to GL: the internal format and
// the format and type of the texel bytes as stored (the device keeps colour
// bytes B, G, R, A). internal = 0: not a texture format here.
struct GlPixelFormat {
    GLenum internal, format, type;
};
GlPixelFormat GlProfileTextureFormat(Format format);

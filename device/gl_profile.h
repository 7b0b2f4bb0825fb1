// The few things the OpenGL back end does differently on desktop OpenGL and
// on OpenGL ES 3.0 (WebGL2): which contexts it can run on, the target's clip
// conventions and how shaders reach them, polygon fill modes, depth
// clamping, the sampler level-of-detail bias, how texels of the device's
// formats are handed over, persistent buffer mapping, multi-draws and
// fragment counting. Everything else in the back end is shared; each GL
// flavour has one source file that defines these: gl_profile_desktop.cpp
// (desktop GL 4.5, or 3.3 with clip control) and gl_profile_es.cpp (the
// browser build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/gl_api.h"

// Whether the current context can run the back end; prints why not.
bool GlProfileSupported();

// Whether buffers can be mapped persistently, so that vertices from user
// memory are written straight into GL's storage.
bool GlProfileHasPersistentMapping();

// Sets the conventions the back end draws with: row 0 of the target is the
// top row and clip-space depth runs 0..1, as on the device it emulates;
// front faces are clockwise on screen; flat shading takes the first vertex
// of a primitive.
void GlProfileSetTargetConventions();

// What the driver calls its renderer: GL_RENDERER, or in a browser the
// renderer behind WebGL where the browser tells it.
std::string GlProfileRendererName();

// The version line (and default precisions) that start every generated
// shader.
const char* GlProfileShaderHeader();
// Statements that end the vertex shader once gl_Position is set: where the
// context has no clip control, they bring clip space to what the
// conventions above give. `screenSpace` vertices carry their own depth,
// which is clamped to 0..1 there where the context has no depth clamp.
std::string GlProfileVertexShaderEnd(bool screenSpace);
// Whether the fragment shader applies each stage's level-of-detail bias
// itself (uniform float uLodBias[2]), where samplers carry none.
bool GlProfileShaderLodBias();
// The level-of-detail bias of a sampler object, where samplers carry one.
// Issues the GL call; the state cache decides when it is needed.
void GlProfileSetSamplerLodBias(GLuint sampler, float bias);

// Polygon fill: kFillPoint, kFillWireframe or kFillSolid. Issues the GL call;
// the state cache decides when it is needed.
void GlProfileSetFillMode(uint32_t fillMode);

// Scissor slots: one draw with a scissor rectangle per primitive, through
// viewports 1 .. 15 with scissors of their own, chosen in the vertex
// shader. A slot's viewport spans -kSlotViewportHalf .. kSlotViewportHalf
// on both axes, so that its transform only scales by that power of two:
// the vertex shader gives positions already on the target, divided by it.
constexpr float kSlotViewportHalf = 8192.0f;
bool GlProfileHasScissorSlots();
// The lines after the version line that let a vertex shader choose a
// viewport and compute in double.
const char* GlProfileScissorSlotExtension();
// Sets viewport `slot` (1 .. 15; viewport 0 is the one the state cache
// sets, which sets them all) and its scissor rectangle, from the target's
// top-left.
void GlProfileSetScissorSlot(uint32_t slot, int32_t x, int32_t y, int32_t width, int32_t height);

// Clamps depth instead of clipping it (screen vertices carry their own).
void GlProfileSetDepthClamp(bool on);

// How texels of a device format are handed to GL: the internal format and
// the format and type of the texel bytes as stored (the device keeps colour
// bytes B, G, R, A). internal = 0: not a texture format here.
struct GlPixelFormat {
    GLenum internal, format, type;
};
GlPixelFormat GlProfileTextureFormat(Format format);
// The bytes to upload for `texels` tightly packed texels of `format` held
// as the device stores them: `data` itself where GL takes that layout, or
// a reordered copy kept in `scratch`.
const void* GlProfileTexels(Format format, const uint8_t* data, size_t texels,
                            std::vector<uint8_t>* scratch);
// Internal format of a depth buffer format (kFmtD32, kFmtD24X8, kFmtD16).
GLenum GlProfileDepthFormat(Format format);
// The wrap mode of the border address mode.
GLenum GlProfileBorderWrap();

// Storage for the buffer bound to `target` that stays mapped for writing;
// only called where GlProfileHasPersistentMapping.
uint8_t* GlProfileMapPersistent(GLenum target, GLsizeiptr size);
// Ends the mapping of the buffer bound to `target`.
void GlProfileUnmap(GLenum target);

// Fragment counting for benchmarks: starts counting the fragments that
// pass into `query`, false where the context cannot count them; End stops
// and answers the count.
bool GlProfileBeginFragmentCount(GLuint query);
uint64_t GlProfileEndFragmentCount(GLuint query);

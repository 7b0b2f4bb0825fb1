// Translation of the device's values into OpenGL's: primitive types, blend
// factors, comparisons, texture addressing and filtering, depth formats and
// packed colours. Pure functions, shared by every GL flavour (the few
// values that differ come from gl_profile.h).
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/gl_api.h"

GLenum PrimitiveModeOf(PrimitiveType type);

// The source and destination factors of a source/destination blend pair.
// The "both" source factors set the destination factor themselves.
struct GlBlendFactors {
    GLenum src, dst;
};
GlBlendFactors BlendFactorsOf(uint32_t srcBlend, uint32_t destBlend);

GLenum CompareFuncOf(uint32_t cmp);
GLenum AddressModeOf(uint32_t address);

// Minification filter of a minification and mip filter pair; magnification
// filter. Anything but point or none counts as linear.
GLenum MinFilterOf(uint32_t minFilter, uint32_t mipFilter);
GLenum MagFilterOf(uint32_t magFilter);

// The depth renderbuffer format for a device depth format.
GLenum DepthInternalFormatOf(Format format);

// A packed A8R8G8B8 colour as four floats 0..1.
ColorValue UnpackColour(uint32_t argb);

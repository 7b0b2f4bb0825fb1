// Texture preparation: a decoded picture becomes a pixel buffer that the
// upload copies straight into a texture.
//
// The pipeline, over plain pixel arrays and without any device:
//   fit to the device's maximum texture size by halving each axis
//   -> power-of-two texture size (square when a mip chain is wanted)
//   -> rows copied top-left into a zero (transparent black) canvas,
//      optionally bottom row first
//   -> mip chain, each level reduced from the one before by BuildMipLevel
//   -> conversion to the texture format, every channel rounded to nearest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "device/device.h"
#include "textures/picture_decode.h"

struct PrepareSettings {
    uint32_t maxWidth;  // device limits for one texture
    uint32_t maxHeight;
    bool flip;      // store the picture bottom row first
    bool mip;       // square texture with a full mip chain
    Format format;  // A8R8G8B8, R5G6B5 or A4R4G4B4; any other is kept as 32-bit pixels
};

struct PreparedImage {
    uint32_t width = 0;  // picture size after fitting
    uint32_t height = 0;
    uint32_t p2Width = 0;  // texture size
    uint32_t p2Height = 0;
    size_t pixelCount = 0;  // p2Width * p2Height, twice that with a mip chain
    size_t pixelBytes = 0;
    std::unique_ptr<uint8_t[]> pixels;  // pixelCount pixels in the format
};

// Halves `size` (rounding down) until it is within `limit` (taken as at
// least 1).
uint32_t FitToLimit(uint32_t size, uint32_t limit);
// The smallest power of two not below `size`; 0 gives 1.
uint32_t PowerOfTwoAtLeast(uint32_t size);

// Reduces an n x n image (n even, at least 2) of 0xAARRGGBB pixels to
// (n/2) x (n/2): per channel a 2 x 2 box sum, then a sharpening kernel over
// the box sums (centre 44, edge neighbours -2, diagonal neighbours -1),
// taps outside the grid dropped together with their weight, divided by
// 4 x the remaining weight, rounded to nearest (ties to even) and clamped.
void BuildMipLevel(const uint32_t* source, uint32_t* destination, uint32_t n);

// Channel conversions, each channel v becoming v * max / 255 rounded to nearest.
uint16_t ToR5G6B5(uint32_t pixel);
uint16_t ToA4R4G4B4(uint32_t pixel);
// Bytes per pixel of a prepared buffer in `format`.
uint32_t PreparedBytesPerPixel(Format format);

// The sizes the pipeline gives a width x height picture: pixelBytes is
// what its prepared buffer takes.
PreparedImage PreparedSizeOf(uint32_t width, uint32_t height, const PrepareSettings& settings);

// Runs the whole pipeline on a decoded picture. The work images are one
// mip level and the next, converted to the buffer's format as each is made;
// given the picture itself, the pipeline frees its pixels once level 0
// holds them (`picture` is left empty).
PreparedImage PrepareImage(const Picture& picture, const PrepareSettings& settings);
PreparedImage PrepareImage(Picture&& picture, const PrepareSettings& settings);

// Picture writers for the formats the decoders read, with the same
// libraries (and our own Targa writer). Used by tools, tests and
// benchmarks to make picture files; the demo itself only reads.
//
// Input pictures use the decoders' layout: 0xAARRGGBB pixels, top row first.
// Each writer returns the whole file, or an empty vector on failure.
#pragma once

#include <cstdint>
#include <vector>

#include "textures/picture_decode.h"

// Baseline JPEG, quality 1..100, 4:2:0; alpha is dropped.
std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality);

// 8-bit RGB, or RGBA when `alpha` is set.
std::vector<uint8_t> EncodePng(const Picture& picture, bool alpha);

// The one PNG writer, for bytes already laid out as the file stores them:
// `height` rows of `width` pixels, top row first, each pixel R, G, B (and A
// when `alpha` is set), rows tightly packed. `compressionLevel` 0..9 trades
// size for speed; -1 is zlib's default. Row filters are libpng's own
// choice, so the same bytes and level always give the same file. `fast`
// is for pictures written by the thousand (captured frames): run-length
// matching and one filter for every row (each pixel less its left
// neighbour) instead of trying all five per row, about 0.6 of the time for
// files 1% larger; the pixels are the same.
std::vector<uint8_t> EncodePngBytes(const uint8_t* bytes, uint32_t width, uint32_t height,
                                    bool alpha, int compressionLevel = -1, bool fast = false);

// A GIF of one image through a palette of at most 256 colours. Pixels are
// looked up in `palette` (0x00RRGGBB, alpha ignored); a pixel whose colour is
// not in it fails the write. `transparent` (-1 for none) is written as the
// graphic control block's transparent index.
std::vector<uint8_t> EncodeGif(const Picture& picture, const std::vector<uint32_t>& palette,
                               int transparent = -1, bool interlace = false);

// True-colour Targa: 24 bits, or 32 with alpha; optionally run-length
// encoded; rows stored top first or bottom first (descriptor bit 5).
std::vector<uint8_t> EncodeTarga(const Picture& picture, bool alpha, bool rle, bool topFirst);

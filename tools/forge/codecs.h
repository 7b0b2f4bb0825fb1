// Picture file encoders, all in memory, and the way back through the demo's
// own decoders. JPEG and GIF go through libjpeg-turbo and giflib, PNG through
// the demo's PNG writer; Targa is written by our own code (uncompressed,
// 32-bit BGRA, bottom row first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace forge {

using Bytes = std::vector<uint8_t>;

Bytes EncodeJpeg(const Image8& img, int quality);
// 8-bit RGB (alpha dropped) or RGBA when withAlpha.
Bytes EncodePng(const Image8& img, bool withAlpha);
// Palette image: one index a pixel, a 256-entry RGB palette (768 bytes).
Bytes EncodeGif(int w, int h, const std::vector<uint8_t>& indices,
                const std::vector<uint8_t>& palette);
Bytes EncodeTga(const Image8& img);

// Decodes a picture file of any kind the demo reads with the demo's own
// decoders: true on success, filling img (RGBA; alpha 255 where the file has
// none). On failure, error says why.
bool DecodePictureFile(const Bytes& file, Image8* img, std::string* error);

}  // namespace forge

// Targa reader: true-colour pictures, uncompressed (type 2) and run-length
// encoded (type 10), 24 and 32 bits per pixel, rows in either order.
//
// Layout read here: an 18-byte header (id length, colour-map type, image
// type, colour-map first/length/entry bits, x/y origin, width, height, bits
// per pixel, descriptor), the id field, an optional colour map (skipped for
// true-colour pictures), then the pixels as B, G, R[, A]. Descriptor bit 5
// set means the first stored row is the top one; bit 4 set means each row is
// stored right to left.
#include <cstring>

#include "textures/picture_decode.h"

namespace {

uint32_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }

uint32_t PixelFrom(const uint8_t* p, uint32_t bytesPerPixel) {
    const uint32_t a = bytesPerPixel == 4 ? p[3] : 0xFFu;
    return (a << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

}  // namespace

bool DecodeTarga(const uint8_t* data, size_t size, Picture* out, std::string* fault) {
    if (size < 18) {
        *fault = "Truncated Targa file (header)";
        return false;
    }
    const uint32_t idLength = data[0];
    const uint32_t mapType = data[1];
    const uint32_t imageType = data[2];
    const uint32_t mapLength = Read16(data + 5);
    const uint32_t mapEntryBits = data[7];
    const uint32_t width = Read16(data + 12);
    const uint32_t height = Read16(data + 14);
    const uint32_t depth = data[16];
    const uint8_t descriptor = data[17];

    if (imageType != 2 && imageType != 10) {
        *fault = "Unsupported Targa file (image type " + std::to_string(imageType) +
                 ", only true-colour pictures are read)";
        return false;
    }
    if (depth != 24 && depth != 32) {
        *fault = "Unsupported Targa file (" + std::to_string(depth) + " bits per pixel)";
        return false;
    }
    if (!PictureSizeAllowed(width, height, fault)) return false;

    const uint32_t bpp = depth / 8;
    const size_t mapBytes = mapType == 1 ? size_t(mapLength) * ((mapEntryBits + 7) / 8) : 0;
    size_t pos = 18 + size_t(idLength) + mapBytes;
    if (pos > size) {
        *fault = "Truncated Targa file (id field or colour map)";
        return false;
    }

    // Pixels in file order first; rows are put in place afterwards.
    const size_t count = size_t(width) * height;
    std::vector<uint32_t> stored(count);
    if (imageType == 2) {
        if (size - pos < count * bpp) {
            *fault = "Truncated Targa file (pixel data)";
            return false;
        }
        for (size_t i = 0; i < count; ++i, pos += bpp) stored[i] = PixelFrom(data + pos, bpp);
    } else {
        size_t i = 0;
        while (i < count) {
            if (pos >= size) {
                *fault = "Truncated Targa file (run-length data)";
                return false;
            }
            const uint8_t packet = data[pos++];
            const size_t run = (packet & 0x7Fu) + 1;
            if (run > count - i) {
                *fault = "Corrupt Targa file (a run goes past the end of the picture)";
                return false;
            }
            if (packet & 0x80u) {
                if (size - pos < bpp) {
                    *fault = "Truncated Targa file (run-length data)";
                    return false;
                }
                const uint32_t value = PixelFrom(data + pos, bpp);
                pos += bpp;
                for (size_t k = 0; k < run; ++k) stored[i++] = value;
            } else {
                if (size - pos < run * bpp) {
                    *fault = "Truncated Targa file (run-length data)";
                    return false;
                }
                for (size_t k = 0; k < run; ++k, pos += bpp)
                    stored[i++] = PixelFrom(data + pos, bpp);
            }
        }
    }

    const bool topFirst = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    out->width = width;
    out->height = height;
    out->pixels.assign(count, 0);
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t* src = stored.data() + size_t(r) * width;
        uint32_t* dst = out->pixels.data() + size_t(topFirst ? r : height - 1 - r) * width;
        if (rightToLeft) {
            for (uint32_t x = 0; x < width; ++x) dst[x] = src[width - 1 - x];
        } else {
            std::memcpy(dst, src, size_t(width) * 4);
        }
    }
    return true;
}

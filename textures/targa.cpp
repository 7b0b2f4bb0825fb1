// Targa reader: colour-mapped (image types 1 and 9), true-colour (2 and 10)
// and greyscale (3 and 11) pictures, uncompressed or run-length encoded,
// rows in either order.
//
// Layout read here: an 18-byte header (id length, colour-map type, image
// type, colour-map first index/length/entry bits, x/y origin, width, height,
// bits per pixel, descriptor), the id field, the colour map (read for
// colour-mapped pictures, skipped for the others), then the pixels.
// Descriptor bits 0-3 give the alpha bits of a pixel, bit 4 set means each
// row is stored right to left, bit 5 set means the first stored row is the
// top one.
//
// Pixel layouts, all little-endian:
// - true colour: 15 and 16 bits as A RRRRR GGGGG BBBBB, 24 bits as B, G, R,
//   32 bits as B, G, R, A; colour-map entries use the same layouts;
// - colour-mapped: an 8- or 16-bit index into the colour map, counted from
//   the map's first index;
// - greyscale: 8 bits of grey, or 16 bits as grey then alpha.
// The top bit of a 16-bit colour is alpha only when the descriptor gives one
// alpha bit; writers that set no alpha bits leave it at random. The fourth
// byte of a 32-bit colour is always alpha: many writers store alpha there
// without setting the descriptor's alpha bits. Pictures without alpha get
// alpha 255. A run-length packet may run on from one row into the next.
#include <cstring>

#include "textures/picture_decode.h"

namespace {

uint32_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// 5 bits widened to 8 by repeating the top bits, so 0 stays 0 and 31 gives 255.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }

// One colour of `bits` (15, 16, 24 or 32) bits stored at p.
uint32_t ColourFrom(const uint8_t* p, uint32_t bits, bool alphaBit) {
    if (bits == 24) return Argb(0xFF, p[2], p[1], p[0]);
    if (bits == 32) return Argb(p[3], p[2], p[1], p[0]);
    const uint32_t v = Read16(p);
    const uint32_t a = alphaBit ? ((v & 0x8000u) ? 0xFFu : 0u) : 0xFFu;
    return Argb(a, Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
}

enum class Kind { Mapped, TrueColour, Grey };

// How one stored pixel becomes a 0xAARRGGBB value.
struct PixelFormat {
    Kind kind = Kind::TrueColour;
    uint32_t bits = 0;   // bits per stored pixel
    uint32_t bytes = 0;  // bytes per stored pixel
    bool alphaBit = false;
    uint32_t mapFirst = 0;
    std::vector<uint32_t> map;  // colour-mapped pictures: the map, converted
};

// Converts the stored pixel at p; false for an index outside the colour map.
bool PixelFrom(const PixelFormat& f, const uint8_t* p, uint32_t* out) {
    switch (f.kind) {
    case Kind::TrueColour: *out = ColourFrom(p, f.bits, f.alphaBit); return true;
    case Kind::Grey: *out = Argb(f.bits == 16 ? p[1] : 0xFFu, p[0], p[0], p[0]); return true;
    case Kind::Mapped: {
        const uint32_t index = f.bits == 16 ? Read16(p) : p[0];
        if (index < f.mapFirst || index - f.mapFirst >= f.map.size()) return false;
        *out = f.map[index - f.mapFirst];
        return true;
    }
    }
    return false;
}

bool Unsupported(uint32_t imageType, uint32_t depth, std::string* fault) {
    *fault = "Unsupported Targa file (" + std::to_string(depth) + " bits per pixel in image type " +
             std::to_string(imageType) + ")";
    return false;
}

constexpr const char* kIndexFault = "Corrupt Targa file (a colour index outside the colour map)";

}  // namespace

// One pass over the pixels, a few milliseconds for the largest picture:
// nothing to stop in between.
bool DecodeTarga(const uint8_t* data, size_t size, Picture* out, std::string* fault,
                 DecodeStopCheck /*stop*/) {
    if (size < 18) {
        *fault = "Truncated Targa file (header)";
        return false;
    }
    const uint32_t idLength = data[0];
    const uint32_t mapType = data[1];
    const uint32_t imageType = data[2];
    const uint32_t mapFirst = Read16(data + 3);
    const uint32_t mapLength = Read16(data + 5);
    const uint32_t mapEntryBits = data[7];
    const uint32_t width = Read16(data + 12);
    const uint32_t height = Read16(data + 14);
    const uint32_t depth = data[16];
    const uint8_t descriptor = data[17];
    const uint32_t alphaBits = descriptor & 0x0Fu;

    PixelFormat format;
    format.bits = depth;
    format.bytes = (depth + 7) / 8;
    switch (imageType) {
    case 1:
    case 9:
        format.kind = Kind::Mapped;
        if (mapType != 1) {
            *fault = "Corrupt Targa file (a colour-mapped picture without a colour map)";
            return false;
        }
        if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32) {
            *fault = "Unsupported Targa file (colour map of " + std::to_string(mapEntryBits) +
                     " bits per entry)";
            return false;
        }
        if (depth != 8 && depth != 16) return Unsupported(imageType, depth, fault);
        break;
    case 2:
    case 10:
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return Unsupported(imageType, depth, fault);
        break;
    case 3:
    case 11:
        format.kind = Kind::Grey;
        if (depth != 8 && depth != 16) return Unsupported(imageType, depth, fault);
        break;
    default:
        *fault = "Unsupported Targa file (image type " + std::to_string(imageType) + ")";
        return false;
    }
    format.alphaBit = depth == 16 && alphaBits == 1;
    if (!PictureSizeAllowed(width, height, fault)) return false;

    const uint32_t mapEntryBytes = (mapEntryBits + 7) / 8;
    const size_t mapBytes = mapType == 1 ? size_t(mapLength) * mapEntryBytes : 0;
    size_t pos = 18 + size_t(idLength);
    if (pos > size || size - pos < mapBytes) {
        *fault = "Truncated Targa file (id field or colour map)";
        return false;
    }
    if (format.kind == Kind::Mapped) {
        // A 16-bit map entry's top bit is alpha under the same rule as a pixel's.
        const bool entryAlpha = mapEntryBits == 16 && alphaBits == 1;
        format.mapFirst = mapFirst;
        format.map.resize(mapLength);
        for (uint32_t i = 0; i < mapLength; ++i)
            format.map[i] =
                ColourFrom(data + pos + size_t(i) * mapEntryBytes, mapEntryBits, entryAlpha);
    }
    pos += mapBytes;

    // Pixels in file order first; rows are put in place afterwards.
    const size_t count = size_t(width) * height;
    const uint32_t bpp = format.bytes;
    std::vector<uint32_t> stored(count);
    if (imageType < 9) {
        if (size - pos < count * bpp) {
            *fault = "Truncated Targa file (pixel data)";
            return false;
        }
        for (size_t i = 0; i < count; ++i, pos += bpp)
            if (!PixelFrom(format, data + pos, &stored[i])) {
                *fault = kIndexFault;
                return false;
            }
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
            const size_t storedBytes = (packet & 0x80u) ? bpp : run * bpp;
            if (size - pos < storedBytes) {
                *fault = "Truncated Targa file (run-length data)";
                return false;
            }
            if (packet & 0x80u) {
                uint32_t value = 0;
                if (!PixelFrom(format, data + pos, &value)) {
                    *fault = kIndexFault;
                    return false;
                }
                pos += bpp;
                for (size_t k = 0; k < run; ++k) stored[i++] = value;
            } else {
                for (size_t k = 0; k < run; ++k, pos += bpp)
                    if (!PixelFrom(format, data + pos, &stored[i++])) {
                        *fault = kIndexFault;
                        return false;
                    }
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

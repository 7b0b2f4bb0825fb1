// The preparation pipeline: fitting, canvas, flip, mip chain, conversion.
#include "textures/texture_prepare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Float multiply and divide, then round to nearest. For the scales used
// (15, 31, 63 over 255) no byte value lands halfway, so ties never arise.
uint32_t Scale(uint32_t v, float max) { return uint32_t(std::lrint(float(v) * max / 255.0f)); }

// The same conversions tabulated once for all 256 byte values.
struct ChannelTables {
    uint8_t to4[256], to5[256], to6[256];
    ChannelTables() {
        for (uint32_t v = 0; v < 256; ++v) {
            to4[v] = uint8_t(Scale(v, 15.0f));
            to5[v] = uint8_t(Scale(v, 31.0f));
            to6[v] = uint8_t(Scale(v, 63.0f));
        }
    }
};

const ChannelTables& Tables() {
    static const ChannelTables tables;
    return tables;
}

}  // namespace

uint32_t FitToLimit(uint32_t size, uint32_t limit) {
    limit = std::max(limit, 1u);
    while (size > limit) size /= 2;
    return size;
}

uint32_t PowerOfTwoAtLeast(uint32_t size) {
    uint32_t p = 1;
    while (p < size && p < 0x80000000u) p *= 2;
    return p;
}

namespace {

// The box sums of one row of the reduced image: for each cell x < m the
// sum, per channel, of the 2 x 2 source pixels it covers. 0..1020, exact
// in float.
void BoxSumRow(const uint32_t* source, uint32_t n, uint32_t y, float* sums) {
    const uint32_t m = n / 2;
    const uint32_t* r0 = source + size_t(2 * y) * n;
    const uint32_t* r1 = r0 + n;
    for (uint32_t x = 0; x < m; ++x) {
        for (int c = 0; c < 4; ++c) {
            const int shift = 8 * c;
            const uint32_t s = ((r0[2 * x] >> shift) & 0xFFu) + ((r0[2 * x + 1] >> shift) & 0xFFu) +
                               ((r1[2 * x] >> shift) & 0xFFu) + ((r1[2 * x + 1] >> shift) & 0xFFu);
            sums[size_t(x) * 4 + c] = float(s);
        }
    }
}

}  // namespace

void BuildMipLevel(const uint32_t* source, uint32_t* destination, uint32_t n) {
    if (n < 2) return;
    const uint32_t m = n / 2;
    // The box sums of three rows at a time (the row above, this one, the
    // row below), four channels per cell: a few rows of work space
    // whatever the size.
    std::vector<float> rows(size_t(m) * 4 * 3);
    float* ring[3] = {rows.data(), rows.data() + size_t(m) * 4, rows.data() + size_t(m) * 8};
    BoxSumRow(source, n, 0, ring[1]);
    if (m > 1) BoxSumRow(source, n, 1, ring[2]);

    for (uint32_t y = 0; y < m; ++y) {
        const float* above = ring[0];
        const float* here = ring[1];
        const float* below = ring[2];
        const bool up = y > 0, down = y + 1 < m;
        for (uint32_t x = 0; x < m; ++x) {
            const bool left = x > 0, right = x + 1 < m;
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                auto sum = [&](const float* row, uint32_t cx) { return row[size_t(cx) * 4 + c]; };
                float acc = 44.0f * sum(here, x);
                float weight = 44.0f;
                // Diagonal neighbours.
                if (up && left) {
                    acc -= sum(above, x - 1);
                    weight -= 1.0f;
                }
                if (up && right) {
                    acc -= sum(above, x + 1);
                    weight -= 1.0f;
                }
                if (down && left) {
                    acc -= sum(below, x - 1);
                    weight -= 1.0f;
                }
                if (down && right) {
                    acc -= sum(below, x + 1);
                    weight -= 1.0f;
                }
                // Edge neighbours.
                if (up) {
                    acc -= 2.0f * sum(above, x);
                    weight -= 2.0f;
                }
                if (down) {
                    acc -= 2.0f * sum(below, x);
                    weight -= 2.0f;
                }
                if (left) {
                    acc -= 2.0f * sum(here, x - 1);
                    weight -= 2.0f;
                }
                if (right) {
                    acc -= 2.0f * sum(here, x + 1);
                    weight -= 2.0f;
                }
                const long v = std::clamp(std::lrint(acc / (4.0f * weight)), 0L, 255L);
                pixel |= uint32_t(v) << (8 * c);
            }
            destination[size_t(y) * m + x] = pixel;
        }
        // The rows move up by one; the new row below comes in.
        float* oldest = ring[0];
        ring[0] = ring[1];
        ring[1] = ring[2];
        ring[2] = oldest;
        if (y + 2 < m) BoxSumRow(source, n, y + 2, ring[2]);
    }
}

namespace {

uint16_t R5G6B5From(const ChannelTables& t, uint32_t pixel) {
    const uint32_t r = t.to5[(pixel >> 16) & 0xFFu];
    const uint32_t g = t.to6[(pixel >> 8) & 0xFFu];
    const uint32_t b = t.to5[pixel & 0xFFu];
    return uint16_t((r << 11) | (g << 5) | b);
}

uint16_t A4R4G4B4From(const ChannelTables& t, uint32_t pixel) {
    const uint32_t a = t.to4[pixel >> 24];
    const uint32_t r = t.to4[(pixel >> 16) & 0xFFu];
    const uint32_t g = t.to4[(pixel >> 8) & 0xFFu];
    const uint32_t b = t.to4[pixel & 0xFFu];
    return uint16_t((a << 12) | (r << 8) | (g << 4) | b);
}

}  // namespace

uint16_t ToR5G6B5(uint32_t pixel) { return R5G6B5From(Tables(), pixel); }
uint16_t ToA4R4G4B4(uint32_t pixel) { return A4R4G4B4From(Tables(), pixel); }

uint32_t PreparedBytesPerPixel(Format format) {
    return format == kFmtR5G6B5 || format == kFmtA4R4G4B4 ? 2 : 4;
}

PreparedImage PreparedSizeOf(uint32_t width, uint32_t height, const PrepareSettings& settings) {
    PreparedImage out;
    // Fit to the device, each axis on its own.
    out.width = FitToLimit(width, settings.maxWidth);
    out.height = FitToLimit(height, settings.maxHeight);
    uint32_t p2w = PowerOfTwoAtLeast(out.width), p2h = PowerOfTwoAtLeast(out.height);
    if (settings.mip && p2w != p2h) p2w = p2h = std::max(p2w, p2h);
    out.p2Width = p2w;
    out.p2Height = p2h;
    // With a chain the image has room for twice level 0.
    out.pixelCount = size_t(p2w) * p2h * (settings.mip ? 2 : 1);
    out.pixelBytes = out.pixelCount * PreparedBytesPerPixel(settings.format);
    return out;
}

namespace {

// Converts `count` 32-bit pixels into the buffer's format at `dest`.
void ConvertPixels(const uint32_t* pixels, size_t count, Format format, uint8_t* dest) {
    if (format == kFmtR5G6B5 || format == kFmtA4R4G4B4) {
        const ChannelTables& t = Tables();
        const bool r5g6b5 = format == kFmtR5G6B5;
        for (size_t i = 0; i < count; ++i) {
            const uint16_t v = r5g6b5 ? R5G6B5From(t, pixels[i]) : A4R4G4B4From(t, pixels[i]);
            std::memcpy(dest + i * 2, &v, 2);
        }
    } else {
        std::memcpy(dest, pixels, count * 4);
    }
}

// The pipeline. `owned` is the picture when the caller gave it up: it is
// freed as soon as level 0 holds it, so that its pixels and the work images
// are not all held at once. Level by level, each converted as soon as it is
// made: the work images are one level and the next, never the whole chain.
PreparedImage Prepare(const Picture& picture, Picture* owned, const PrepareSettings& settings) {
    PreparedImage out = PreparedSizeOf(picture.width, picture.height, settings);
    const uint32_t w = out.width, h = out.height;
    const uint32_t p2w = out.p2Width, p2h = out.p2Height;
    Picture resized;
    const Picture* src = &picture;
    if (w != picture.width || h != picture.height) {
        resized = ResizePicture(picture, w, h);
        src = &resized;
        if (owned) std::vector<uint32_t>().swap(owned->pixels);
    }
    const uint32_t bpp = PreparedBytesPerPixel(settings.format);
    // Left uninitialised: every byte is written below.
    out.pixels = std::unique_ptr<uint8_t[]>(new uint8_t[out.pixelBytes]);

    // Level 0 (the whole image without a chain): the picture in the top-left
    // corner of a transparent black canvas, bottom row first when flipped.
    // A 32-bit buffer without a chain takes it straight.
    const size_t levelPixels = size_t(p2w) * p2h;
    std::vector<uint32_t> level;
    uint32_t* canvas = nullptr;
    if (bpp == 4 && !settings.mip) {
        canvas = reinterpret_cast<uint32_t*>(out.pixels.get());
        std::memset(canvas, 0, levelPixels * 4);
    } else {
        level.assign(levelPixels, 0);
        canvas = level.data();
    }
    for (uint32_t r = 0; r < h; ++r) {
        const uint32_t* row = src->pixels.data() + size_t(settings.flip ? h - 1 - r : r) * w;
        std::memcpy(canvas + size_t(r) * p2w, row, size_t(w) * 4);
    }
    std::vector<uint32_t>().swap(resized.pixels);
    if (owned) std::vector<uint32_t>().swap(owned->pixels);
    size_t done = levelPixels;  // pixels of the buffer written
    if (!level.empty()) ConvertPixels(level.data(), levelPixels, settings.format, out.pixels.get());

    if (settings.mip) {
        // p2w == p2h: each level reduced from the one before, down to 1 x 1.
        std::vector<uint32_t> next;
        for (uint32_t s = p2w; s > 1; s /= 2) {
            next.assign(size_t(s / 2) * (s / 2), 0);
            BuildMipLevel(level.data(), next.data(), s);
            ConvertPixels(next.data(), next.size(), settings.format, out.pixels.get() + done * bpp);
            done += next.size();
            level.swap(next);
        }
    }
    // What the levels of a chain leave over: zero pixels, converted (zero).
    std::memset(out.pixels.get() + done * bpp, 0, (out.pixelCount - done) * bpp);
    return out;
}

}  // namespace

PreparedImage PrepareImage(const Picture& picture, const PrepareSettings& settings) {
    return Prepare(picture, nullptr, settings);
}

PreparedImage PrepareImage(Picture&& picture, const PrepareSettings& settings) {
    return Prepare(picture, &picture, settings);
}

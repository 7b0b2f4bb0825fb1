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

void BuildMipLevel(const uint32_t* source, uint32_t* destination, uint32_t n) {
    if (n < 2) return;
    const uint32_t m = n / 2;
    // Box sums, 0..1020 each, exact in float; four channels per cell.
    std::vector<float> sums(size_t(m) * m * 4);
    for (uint32_t y = 0; y < m; ++y) {
        const uint32_t* r0 = source + size_t(2 * y) * n;
        const uint32_t* r1 = r0 + n;
        for (uint32_t x = 0; x < m; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int shift = 8 * c;
                const uint32_t s =
                    ((r0[2 * x] >> shift) & 0xFFu) + ((r0[2 * x + 1] >> shift) & 0xFFu) +
                    ((r1[2 * x] >> shift) & 0xFFu) + ((r1[2 * x + 1] >> shift) & 0xFFu);
                sums[(size_t(y) * m + x) * 4 + c] = float(s);
            }
        }
    }
    auto sum = [&](uint32_t y, uint32_t x, int c) { return sums[(size_t(y) * m + x) * 4 + c]; };

    for (uint32_t y = 0; y < m; ++y) {
        for (uint32_t x = 0; x < m; ++x) {
            const bool up = y > 0, down = y + 1 < m, left = x > 0, right = x + 1 < m;
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                float acc = 44.0f * sum(y, x, c);
                float weight = 44.0f;
                // Diagonal neighbours.
                if (up && left) {
                    acc -= sum(y - 1, x - 1, c);
                    weight -= 1.0f;
                }
                if (up && right) {
                    acc -= sum(y - 1, x + 1, c);
                    weight -= 1.0f;
                }
                if (down && left) {
                    acc -= sum(y + 1, x - 1, c);
                    weight -= 1.0f;
                }
                if (down && right) {
                    acc -= sum(y + 1, x + 1, c);
                    weight -= 1.0f;
                }
                // Edge neighbours.
                if (up) {
                    acc -= 2.0f * sum(y - 1, x, c);
                    weight -= 2.0f;
                }
                if (down) {
                    acc -= 2.0f * sum(y + 1, x, c);
                    weight -= 2.0f;
                }
                if (left) {
                    acc -= 2.0f * sum(y, x - 1, c);
                    weight -= 2.0f;
                }
                if (right) {
                    acc -= 2.0f * sum(y, x + 1, c);
                    weight -= 2.0f;
                }
                const long v = std::clamp(std::lrint(acc / (4.0f * weight)), 0L, 255L);
                pixel |= uint32_t(v) << (8 * c);
            }
            destination[size_t(y) * m + x] = pixel;
        }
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

PreparedImage PrepareImage(const Picture& picture, const PrepareSettings& settings) {
    PreparedImage out = PreparedSizeOf(picture.width, picture.height, settings);
    const uint32_t w = out.width, h = out.height;
    const uint32_t p2w = out.p2Width;
    Picture resized;
    const Picture* src = &picture;
    if (w != picture.width || h != picture.height) {
        resized = ResizePicture(picture, w, h);
        src = &resized;
    }

    // Level 0 (the whole image without a chain): the picture in the top-left
    // corner of a transparent black canvas, bottom row first when flipped.
    // What the levels of a chain leave over stays zero.
    std::vector<uint32_t> image(out.pixelCount, 0);
    for (uint32_t r = 0; r < h; ++r) {
        const uint32_t* row = src->pixels.data() + size_t(settings.flip ? h - 1 - r : r) * w;
        std::memcpy(image.data() + size_t(r) * p2w, row, size_t(w) * 4);
    }

    if (settings.mip) {
        size_t offset = 0;
        for (uint32_t s = p2w; s > 1; s /= 2) {
            BuildMipLevel(image.data() + offset, image.data() + offset + size_t(s) * s, s);
            offset += size_t(s) * s;
        }
    }

    // Left uninitialised: every byte is written below.
    out.pixels = std::unique_ptr<uint8_t[]>(new uint8_t[out.pixelBytes]);
    if (settings.format == kFmtR5G6B5 || settings.format == kFmtA4R4G4B4) {
        const ChannelTables& t = Tables();
        const bool r5g6b5 = settings.format == kFmtR5G6B5;
        for (size_t i = 0; i < out.pixelCount; ++i) {
            const uint16_t v = r5g6b5 ? R5G6B5From(t, image[i]) : A4R4G4B4From(t, image[i]);
            std::memcpy(out.pixels.get() + i * 2, &v, 2);
        }
    } else {
        std::memcpy(out.pixels.get(), image.data(), out.pixelBytes);
    }
    return out;
}

// Texture preparation over plain arrays: the mip filter, the channel
// conversions, fitting, canvas, flip, chain layout, and the resize filter.
#include <gtest/gtest.h>

#include <cstring>

#include "texture_fixtures.h"
#include "textures/texture_prepare.h"

using namespace texture_fixtures;

namespace {

// A single-channel n x n source: the value goes into all four bytes.
std::vector<uint32_t> Grey(const std::vector<uint32_t>& values) {
    std::vector<uint32_t> out;
    for (uint32_t v : values) out.push_back(v * 0x01010101u);
    return out;
}

uint32_t PixelAt(const PreparedImage& img, size_t index) {
    uint32_t v = 0;
    std::memcpy(&v, img.pixels.get() + index * 4, 4);
    return v;
}

uint16_t Pixel16At(const PreparedImage& img, size_t index) {
    uint16_t v = 0;
    std::memcpy(&v, img.pixels.get() + index * 2, 2);
    return v;
}

PrepareSettings Settings(bool mip, bool flip = false, Format format = kFmtA8R8G8B8,
                         uint32_t max = 2048) {
    return PrepareSettings{max, max, flip, mip, format};
}

}  // namespace

TEST(TexturesPrepare, BuildMipLevelExamples) {
    struct Case {
        uint32_t n;
        std::vector<uint32_t> source;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        // Sharpening across a step: corner weight 39, edge neighbours in.
        {4,
         {200, 200, 100, 100, 200, 200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
         {213, 95, 95, 97}},
        // The overshoot is clamped at both ends.
        {4, {255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {255, 0, 0, 0}},
        // One output pixel: the plain average, 101 / 4 = 25.25.
        {2, {10, 20, 30, 41}, {25}},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> src = Grey(c.source);
        std::vector<uint32_t> dst(c.expected.size(), 0xDEADBEEFu);
        BuildMipLevel(src.data(), dst.data(), c.n);
        EXPECT_EQ(dst, Grey(c.expected)) << "n = " << c.n;
    }
}

TEST(TexturesPrepare, BuildMipLevelTreatsChannelsSeparately) {
    // Blue carries the step example, red its inverse, green and alpha constants.
    const uint32_t step[16] = {200, 200, 100, 100, 200, 200, 100, 100,
                               100, 100, 100, 100, 100, 100, 100, 100};
    std::vector<uint32_t> src(16);
    for (int i = 0; i < 16; ++i) src[size_t(i)] = Argb(77, 300 - step[i], 5, step[i]);
    std::vector<uint32_t> dst(4);
    BuildMipLevel(src.data(), dst.data(), 4);
    // 300 - 200 = 100 and 300 - 100 = 200: the mirror of the step example.
    EXPECT_EQ(dst[0], Argb(77, 87, 5, 213));
    EXPECT_EQ(dst[1], Argb(77, 205, 5, 95));
    EXPECT_EQ(dst[2], Argb(77, 205, 5, 95));
    EXPECT_EQ(dst[3], Argb(77, 203, 5, 97));
}

TEST(TexturesPrepare, UniformImageStaysUniformAtEveryLevel) {
    for (uint32_t colour : {0xFF000000u, 0x80FF7F01u, 0xFFFFFFFFu, 0x00000000u, 0x12345678u}) {
        std::vector<uint32_t> level(64 * 64, colour);
        for (uint32_t n = 64; n > 1; n /= 2) {
            std::vector<uint32_t> next((n / 2) * (n / 2));
            BuildMipLevel(level.data(), next.data(), n);
            for (uint32_t v : next) ASSERT_EQ(v, colour) << "n = " << n;
            level = next;
        }
    }
}

TEST(TexturesPrepare, ConversionExamples) {
    // 128 gives 8 in 4 bits, 16 in 5 bits and 32 in 6 bits.
    EXPECT_EQ(ToA4R4G4B4(0x80808080u), 0x8888u);
    EXPECT_EQ(ToR5G6B5(0x00808080u), uint16_t((16 << 11) | (32 << 5) | 16));
    // 8 rounds down to 0 and 9 up to 1 in 4 bits.
    EXPECT_EQ(ToA4R4G4B4(0x08080808u), 0x0000u);
    EXPECT_EQ(ToA4R4G4B4(0x09090909u), 0x1111u);
    // Channels land in their own bits; alpha is dropped by R5G6B5.
    EXPECT_EQ(ToR5G6B5(0x12FF0000u), 0xF800u);
    EXPECT_EQ(ToR5G6B5(0xFF00FF00u), 0x07E0u);
    EXPECT_EQ(ToR5G6B5(0x000000FFu), 0x001Fu);
    EXPECT_EQ(ToA4R4G4B4(0xFF000000u), 0xF000u);
    EXPECT_EQ(ToA4R4G4B4(0x00FF0000u), 0x0F00u);
    EXPECT_EQ(ToA4R4G4B4(0x0000FF00u), 0x00F0u);
    EXPECT_EQ(ToA4R4G4B4(0x000000FFu), 0x000Fu);
}

TEST(TexturesPrepare, EveryChannelValueRoundsToNearest) {
    // Nearest integer of v * max / 255 in exact integer arithmetic.
    auto nearest = [](uint32_t v, uint32_t max) { return (2 * v * max + 255) / 510; };
    for (uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(ToA4R4G4B4(v << 24) >> 12, nearest(v, 15)) << v;
        EXPECT_EQ(ToA4R4G4B4(v) & 0xFu, nearest(v, 15)) << v;
        EXPECT_EQ(ToR5G6B5(v << 16) >> 11, nearest(v, 31)) << v;
        EXPECT_EQ((ToR5G6B5(v << 8) >> 5) & 0x3Fu, nearest(v, 63)) << v;
        EXPECT_EQ(ToR5G6B5(v) & 0x1Fu, nearest(v, 31)) << v;
    }
}

TEST(TexturesPrepare, SizesFitAndPowersOfTwo) {
    EXPECT_EQ(FitToLimit(3000, 2048), 1500u);
    EXPECT_EQ(FitToLimit(5000, 2048), 1250u);
    EXPECT_EQ(FitToLimit(2048, 2048), 2048u);
    EXPECT_EQ(FitToLimit(4097, 1024), 1024u);
    EXPECT_EQ(FitToLimit(4097, 1023), 512u);
    EXPECT_EQ(PowerOfTwoAtLeast(0), 1u);
    EXPECT_EQ(PowerOfTwoAtLeast(1), 1u);
    EXPECT_EQ(PowerOfTwoAtLeast(360), 512u);
    EXPECT_EQ(PowerOfTwoAtLeast(512), 512u);
    EXPECT_EQ(PowerOfTwoAtLeast(513), 1024u);
    EXPECT_EQ(PowerOfTwoAtLeast(1500), 2048u);
}

TEST(TexturesPrepare, Picture640x360WithoutChain) {
    const Picture p = Gradient(640, 360, true);
    const PreparedImage img = PrepareImage(p, Settings(false));
    EXPECT_EQ(img.width, 640u);
    EXPECT_EQ(img.height, 360u);
    EXPECT_EQ(img.p2Width, 1024u);
    EXPECT_EQ(img.p2Height, 512u);
    ASSERT_EQ(img.pixelCount, 1024u * 512u);
    ASSERT_EQ(img.pixelBytes, 1024u * 512u * 4u);
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 1024; ++x) {
            const uint32_t expected = (x < 640 && y < 360) ? p.pixels[size_t(y) * 640 + x] : 0u;
            ASSERT_EQ(PixelAt(img, size_t(y) * 1024 + x), expected) << x << "," << y;
        }
}

TEST(TexturesPrepare, Picture640x360WithChain) {
    const uint32_t c = Argb(255, 200, 100, 50);
    const PreparedImage img = PrepareImage(Uniform(640, 360, c), Settings(true));
    EXPECT_EQ(img.width, 640u);
    EXPECT_EQ(img.height, 360u);
    EXPECT_EQ(img.p2Width, 1024u);
    EXPECT_EQ(img.p2Height, 1024u);
    ASSERT_EQ(img.pixelCount, 2u * 1024u * 1024u);

    // Level offsets: 1024^2, then 512^2, ... ; 11 levels down to 1 x 1.
    std::vector<size_t> offsets;
    size_t offset = 0;
    for (uint32_t s = 1024; s >= 1; s /= 2) {
        offsets.push_back(offset);
        offset += size_t(s) * s;
    }
    ASSERT_EQ(offsets.size(), 11u);
    EXPECT_EQ(offset, (4u * 1024u * 1024u - 1u) / 3u);

    // Level 0: the picture top-left, transparent black elsewhere.
    EXPECT_EQ(PixelAt(img, 0), c);
    EXPECT_EQ(PixelAt(img, 359 * 1024 + 639), c);
    EXPECT_EQ(PixelAt(img, 359 * 1024 + 640), 0u);
    EXPECT_EQ(PixelAt(img, 360 * 1024), 0u);
    // Level 1 (512 wide): inside the picture it stays the colour, far
    // outside it is empty; the sharpened border rises above the colour.
    EXPECT_EQ(PixelAt(img, offsets[1] + 100 * 512 + 100), c);
    EXPECT_EQ(PixelAt(img, offsets[1] + 511 * 512 + 511), 0u);
    const uint32_t border = PixelAt(img, offsets[1] + 100 * 512 + 319);
    EXPECT_GT((border >> 16) & 0xFF, 200u);
    // The 1 x 1 level is a mix of colour and black; nothing after the chain.
    const uint32_t last = PixelAt(img, offsets[10]);
    EXPECT_GT((last >> 16) & 0xFF, 0u);
    EXPECT_LT((last >> 16) & 0xFF, 200u);
    for (size_t i = offset; i < img.pixelCount; i += 997) ASSERT_EQ(PixelAt(img, i), 0u);
}

TEST(TexturesPrepare, WidePictureIsHalvedToTheLimit) {
    const PreparedImage img = PrepareImage(Uniform(3000, 500, 0xFF336699u), Settings(false));
    EXPECT_EQ(img.width, 1500u);
    EXPECT_EQ(img.height, 500u);
    EXPECT_EQ(img.p2Width, 2048u);
    EXPECT_EQ(img.p2Height, 512u);
    EXPECT_EQ(PixelAt(img, 0), 0xFF336699u);
    EXPECT_EQ(PixelAt(img, 499 * 2048 + 1499), 0xFF336699u);
    EXPECT_EQ(PixelAt(img, 499 * 2048 + 1500), 0u);
}

TEST(TexturesPrepare, PowerOfTwoPictureIsUsedDirectly) {
    const Picture p = Gradient(256, 256, true);
    for (bool flip : {false, true}) {
        const PreparedImage img = PrepareImage(p, Settings(false, flip));
        EXPECT_EQ(img.p2Width, 256u);
        EXPECT_EQ(img.p2Height, 256u);
        ASSERT_EQ(img.pixelCount, 256u * 256u);
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x)
                ASSERT_EQ(PixelAt(img, size_t(y) * 256 + x),
                          p.pixels[size_t(flip ? 255 - y : y) * 256 + x]);
    }
}

TEST(TexturesPrepare, FlipPutsTheBottomRowFirstInsideTheCanvas) {
    const Picture p = Gradient(5, 3);
    const PreparedImage img = PrepareImage(p, Settings(false, true));
    ASSERT_EQ(img.p2Width, 8u);
    ASSERT_EQ(img.p2Height, 4u);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(img, r * 8 + x), p.pixels[(2 - r) * 5 + x]);
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(img, 3 * 8 + x), 0u);
}

TEST(TexturesPrepare, ChainIsSquareOfTheLargerSide) {
    const PreparedImage img = PrepareImage(Gradient(20, 70), Settings(true));
    EXPECT_EQ(img.p2Width, 128u);
    EXPECT_EQ(img.p2Height, 128u);
    EXPECT_EQ(img.pixelCount, 2u * 128u * 128u);
}

TEST(TexturesPrepare, SixteenBitFormatsConvertEveryPixel) {
    const Picture p = Gradient(3, 2, true);
    for (Format f : {kFmtR5G6B5, kFmtA4R4G4B4}) {
        const PreparedImage img = PrepareImage(p, Settings(false, false, f));
        ASSERT_EQ(img.pixelBytes, 4u * 2u * 2u);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const uint32_t src = x < 3 ? p.pixels[y * 3 + x] : 0u;
                EXPECT_EQ(Pixel16At(img, y * 4 + x),
                          f == kFmtR5G6B5 ? ToR5G6B5(src) : ToA4R4G4B4(src));
            }
    }
}

TEST(TexturesPrepare, ResizeUsesAWidenedTentWhenShrinking) {
    // 4 -> 2: radius 2 source pixels around centres 0.5 and 2.5; the tap
    // outside the picture is dropped and the rest normalised:
    // (0 * .75 + 0 * .75 + 255 * .25) / 1.75 = 36.4 and its mirror 218.6.
    Picture p;
    p.width = 4;
    p.height = 1;
    p.pixels = {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const Picture r = ResizePicture(p, 2, 1);
    ASSERT_EQ(r.pixels.size(), 2u);
    EXPECT_EQ(r.pixels[0], 0xFF242424u);
    EXPECT_EQ(r.pixels[1], 0xFFDBDBDBu);
}

TEST(TexturesPrepare, ResizeKeepsUniformPicturesAndUnchangedAxes) {
    const Picture u = Uniform(37, 23, 0x80C0FF01u);
    for (auto [w, h] :
         {std::pair{18u, 11u}, std::pair{74u, 46u}, std::pair{5u, 23u}, std::pair{1u, 1u}}) {
        const Picture r = ResizePicture(u, w, h);
        ASSERT_EQ(r.pixels.size(), size_t(w) * h);
        for (uint32_t v : r.pixels) ASSERT_EQ(v, 0x80C0FF01u) << w << "x" << h;
    }
    // Only the width changes: every column of the result comes from its own row.
    const Picture g = Gradient(8, 6, true);
    const Picture half = ResizePicture(g, 4, 6);
    for (uint32_t y = 0; y < 6; ++y) {
        // Green depends on y only, so it survives the horizontal filter exactly.
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ((half.pixels[y * 4 + x] >> 8) & 0xFF, (g.pixels[y * 8] >> 8) & 0xFF);
    }
}

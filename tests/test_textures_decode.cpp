// Picture decoders: each format on small files written with the same
// libraries, broken files of each kind, and files cut or damaged anywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <png.h>

#include "picture_variants.h"
#include "texture_fixtures.h"
#include "textures/picture_decode.h"
#include "textures/picture_encode.h"

using namespace texture_fixtures;

namespace {

Picture MustDecode(const std::vector<uint8_t>& bytes) {
    Picture p;
    std::string fault;
    EXPECT_TRUE(DecodePicture(bytes.data(), bytes.size(), &p, &fault)) << fault;
    return p;
}

std::string FaultOf(const std::vector<uint8_t>& bytes) {
    Picture p;
    std::string fault;
    EXPECT_FALSE(DecodePicture(bytes.data(), bytes.size(), &p, &fault));
    return fault;
}

int MaxChannelDifference(uint32_t a, uint32_t b) {
    int d = 0;
    for (int c = 0; c < 4; ++c)
        d = std::max(d, std::abs(int((a >> (8 * c)) & 0xFF) - int((b >> (8 * c)) & 0xFF)));
    return d;
}

}  // namespace

TEST(TexturesDecode, TypesAreRecognisedByContent) {
    const Picture p = Gradient(5, 3);
    EXPECT_EQ(RecogniseType(EncodeJpeg(p, 90).data(), EncodeJpeg(p, 90).size()), PictureType::Jpeg);
    const auto png = EncodePng(p, false);
    EXPECT_EQ(RecogniseType(png.data(), png.size()), PictureType::Png);
    const auto tga = EncodeTarga(p, false, false, false);
    EXPECT_EQ(RecogniseType(tga.data(), tga.size()), PictureType::Targa);
    const auto gif = EncodeGif(Uniform(4, 4, 0xFF102030u), {0x102030u});
    EXPECT_EQ(RecogniseType(gif.data(), gif.size()), PictureType::Gif);

    const std::string text = "just some text, not a picture at all";
    EXPECT_EQ(FaultOf(std::vector<uint8_t>(text.begin(), text.end())), "Unknown file type.");
    EXPECT_EQ(FaultOf({}), "Unknown file type.");
}

TEST(TexturesDecode, PngRgbAndRgbaAreExact) {
    const Picture opaque = Gradient(7, 5);
    EXPECT_EQ(MustDecode(EncodePng(opaque, false)).pixels, opaque.pixels);

    const Picture withAlpha = Gradient(7, 5, true);
    const Picture d = MustDecode(EncodePng(withAlpha, true));
    EXPECT_EQ(d.width, 7u);
    EXPECT_EQ(d.height, 5u);
    EXPECT_EQ(d.pixels, withAlpha.pixels);
}

TEST(TexturesDecode, PngWithoutAlphaGetsAlpha255) {
    Picture p = Gradient(3, 3, true);  // the alpha given here is not written
    const Picture d = MustDecode(EncodePng(p, false));
    for (size_t i = 0; i < d.pixels.size(); ++i) {
        EXPECT_EQ(d.pixels[i] >> 24, 255u);
        EXPECT_EQ(d.pixels[i] & 0xFFFFFFu, p.pixels[i] & 0xFFFFFFu);
    }
}

TEST(TexturesDecode, PngGreyAndPaletteAreExpanded) {
    // Grey, 8 bits: each value into blue, green and red, alpha 255.
    const uint8_t grey[6] = {0, 17, 128, 200, 254, 255};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> file(4096);
    png_alloc_size_t size = file.size();
    ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, grey, 0, nullptr));
    file.resize(size);
    Picture d = MustDecode(file);
    ASSERT_EQ(d.pixels.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.pixels[size_t(i)], 0xFF000000u | grey[i] * 0x010101u) << i;

    // Palette with a transparency table: RGBA entries, one of them see-through.
    const uint8_t palette[3 * 4] = {255, 0, 0, 255, 0, 0, 255, 128, 10, 20, 30, 0};
    const uint8_t indices[6] = {0, 1, 2, 2, 1, 0};
    image = png_image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = 3;
    file.assign(4096, 0);
    size = file.size();
    ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, indices, 0, palette));
    file.resize(size);
    d = MustDecode(file);
    const uint32_t colours[3] = {0xFFFF0000u, 0x800000FFu, 0x000A141Eu};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.pixels[size_t(i)], colours[indices[i]]) << i;
}

TEST(TexturesDecode, JpegIsCloseToTheOriginalWithAlpha255) {
    // A smooth picture survives quality 100 within a few levels.
    Picture p;
    p.width = 24;
    p.height = 17;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            p.pixels.push_back(Argb(255, 40 + x * 4, 60 + y * 5, 128));
    const Picture d = MustDecode(EncodeJpeg(p, 100));
    ASSERT_EQ(d.width, 24u);
    ASSERT_EQ(d.height, 17u);
    for (size_t i = 0; i < d.pixels.size(); ++i) {
        EXPECT_EQ(d.pixels[i] >> 24, 255u);
        EXPECT_LE(MaxChannelDifference(d.pixels[i], p.pixels[i]), 4) << i;
    }
}

TEST(TexturesDecode, GifThroughItsPalette) {
    // Four colours in quadrants; the palette order is not the colour order.
    const std::vector<uint32_t> palette = {0x00FF00u, 0x0000FFu, 0xFF0000u, 0x808080u};
    Picture p;
    p.width = 6;
    p.height = 4;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            p.pixels.push_back(0xFF000000u | palette[(y < 2 ? 0 : 2) + (x < 3 ? 0 : 1)]);
    EXPECT_EQ(MustDecode(EncodeGif(p, palette)).pixels, p.pixels);
    // Interlaced storage comes out in picture order too.
    const Picture tall = [&] {
        Picture t;
        t.width = 3;
        t.height = 11;
        for (uint32_t y = 0; y < 11; ++y)
            for (uint32_t x = 0; x < 3; ++x) t.pixels.push_back(0xFF000000u | palette[(y + x) % 4]);
        return t;
    }();
    EXPECT_EQ(MustDecode(EncodeGif(tall, palette, -1, true)).pixels, tall.pixels);
}

TEST(TexturesDecode, GifTransparentIndexGivesAlphaZero) {
    const std::vector<uint32_t> palette = {0x000000u, 0xFFFFFFu};
    Picture p = Uniform(4, 2, 0xFF000000u);
    p.pixels[1] = p.pixels[6] = 0xFFFFFFFFu;
    const Picture d = MustDecode(EncodeGif(p, palette, 0));
    for (size_t i = 0; i < d.pixels.size(); ++i)
        EXPECT_EQ(d.pixels[i], (i == 1 || i == 6) ? 0xFFFFFFFFu : 0x00000000u) << i;
}

TEST(TexturesDecode, TargaBothRowOrdersDepthsAndEncodings) {
    const Picture opaque = Gradient(5, 4);
    const Picture withAlpha = Gradient(5, 4, true);
    for (bool rle : {false, true})
        for (bool topFirst : {false, true}) {
            EXPECT_EQ(MustDecode(EncodeTarga(opaque, false, rle, topFirst)).pixels, opaque.pixels)
                << rle << topFirst;
            EXPECT_EQ(MustDecode(EncodeTarga(withAlpha, true, rle, topFirst)).pixels,
                      withAlpha.pixels)
                << rle << topFirst;
        }
}

TEST(TexturesDecode, TargaRleWithAlphaBottomUpByHand) {
    // 3 x 2, 32 bits, bottom row first: a run of 3 (alpha 0x40), then a
    // literal of 3 pixels.
    std::vector<uint8_t> f = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 8};
    const uint8_t run[] = {0x82, 1, 2, 3, 0x40};
    const uint8_t lit[] = {0x02, 10, 20, 30, 255, 11, 21, 31, 0, 12, 22, 32, 128};
    f.insert(f.end(), run, run + sizeof run);
    f.insert(f.end(), lit, lit + sizeof lit);
    const Picture d = MustDecode(f);
    ASSERT_EQ(d.width, 3u);
    ASSERT_EQ(d.height, 2u);
    // The literal is the top row, the run the bottom row.
    const std::vector<uint32_t> expected = {0xFF1E140Au, 0x001F150Bu, 0x8020160Cu,
                                            0x40030201u, 0x40030201u, 0x40030201u};
    EXPECT_EQ(d.pixels, expected);
}

TEST(TexturesDecode, TargaRightToLeftAndRunsAcrossRows) {
    // 2 x 2, 24 bits, top first, right to left; one run covers three pixels
    // across the row boundary.
    std::vector<uint8_t> f = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x30};
    const uint8_t data[] = {0x82, 5, 6, 7, 0x00, 9, 9, 9};
    f.insert(f.end(), data, data + sizeof data);
    const Picture d = MustDecode(f);
    const std::vector<uint32_t> expected = {0xFF070605u, 0xFF070605u, 0xFF090909u, 0xFF070605u};
    EXPECT_EQ(d.pixels, expected);
}

TEST(TexturesDecode, IdFieldAndColourMapAreSkipped) {
    const Picture p = Gradient(3, 2);
    std::vector<uint8_t> f = EncodeTarga(p, false, false, true);
    // Insert a 4-byte id and a two-entry 24-bit colour map before the pixels.
    f[0] = 4;
    f[1] = 1;
    f[5] = 2;
    f[7] = 24;
    const uint8_t extra[] = {'t', 'e', 's', 't', 1, 2, 3, 4, 5, 6};
    f.insert(f.begin() + 18, extra, extra + sizeof extra);
    EXPECT_EQ(MustDecode(f).pixels, p.pixels);
}

// Every image type at every depth it comes in, colour maps of every entry
// size, both row orders: the pixels come back exactly.
TEST(TexturesDecode, TargaEveryImageTypeDepthAndColourMap) {
    for (const picture_variants::TargaVariant& v : picture_variants::AllTargaVariants()) {
        SCOPED_TRACE(v.Name());
        const Picture p = picture_variants::TargaVariantPicture(v, 7, 5);
        const std::vector<uint8_t> file = picture_variants::EncodeTargaVariant(p, v);
        EXPECT_EQ(RecogniseType(file.data(), file.size()), PictureType::Targa);
        const Picture d = MustDecode(file);
        EXPECT_EQ(d.width, 7u);
        EXPECT_EQ(d.height, 5u);
        EXPECT_EQ(d.pixels, p.pixels);
    }
}

TEST(TexturesDecode, TargaSixteenBitColoursAndTheirAlphaBit) {
    // 2 x 1, top first: pure red with the top bit clear, then green 16 and
    // blue 16 with the top bit set. Bits 0-3 of the descriptor say whether
    // the top bit is alpha.
    auto file = [](uint8_t depth, uint8_t alphaBits) {
        return std::vector<uint8_t>{0, 0,    2,    0,   0, 0, 0, 0,     0,
                                    0, 0,    0,    2,   0, 1, 0, depth, uint8_t(0x20 | alphaBits),
                                    0, 0x7C, 0x10, 0x82};
    };
    const struct {
        uint8_t depth, alphaBits;
        uint32_t first, second;
    } cases[] = {
        {16, 1, 0x00FF0000u, 0xFF008484u},
        {16, 0, 0xFFFF0000u, 0xFF008484u},
        {15, 0, 0xFFFF0000u, 0xFF008484u},
    };
    for (const auto& c : cases) {
        const Picture d = MustDecode(file(c.depth, c.alphaBits));
        EXPECT_EQ(d.pixels, (std::vector<uint32_t>{c.first, c.second}))
            << int(c.depth) << " bits, alpha bits " << int(c.alphaBits);
    }
}

TEST(TexturesDecode, TargaColourMapFromItsFirstIndexAndGreyWithAlpha) {
    // Colour-mapped, run-length, 3 x 1: a 15-bit map of two entries whose
    // first index is 5; a run of two of index 6, then a literal of index 5.
    const std::vector<uint8_t> mapped = {0, 1, 9, 5, 0, 2, 0, 15, 0,    0,    0, 0,    3,
                                         0, 1, 0, 8, 0, 0, 0, 0,  0x7C, 0x81, 6, 0x00, 5};
    EXPECT_EQ(MustDecode(mapped).pixels,
              (std::vector<uint32_t>{0xFFFF0000u, 0xFFFF0000u, 0xFF000000u}));
    std::vector<uint8_t> below = mapped;
    below.back() = 4;  // under the map's first index
    EXPECT_EQ(FaultOf(below), "Corrupt Targa file (a colour index outside the colour map)");

    // Greyscale, 16 bits (grey, alpha), 2 x 1, bottom first.
    const std::vector<uint8_t> grey = {0, 0, 3, 0, 0, 0,  0, 0,    0,    0,    0,
                                       0, 2, 0, 1, 0, 16, 8, 0x40, 0x80, 0xFF, 0x00};
    EXPECT_EQ(MustDecode(grey).pixels, (std::vector<uint32_t>{0x80404040u, 0x00FFFFFFu}));
}

TEST(TexturesDecode, JpegCmykAndYcckBecomeRgb) {
    // Four 8 x 8 blocks of one ink each. With Adobe's marker the stored bytes
    // are inverted (255 = no ink), without it they are ink amounts.
    struct Block {
        picture_variants::Ink adobe;  // as Adobe stores it
        uint32_t rgb;
    };
    const Block blocks[4] = {
        {{200, 100, 50, 255}, 0xFFC86432u},  // no black
        {{200, 100, 50, 128}, 0xFF643219u},  // half black: 200 x 128 / 255 = 100 ...
        {{255, 255, 255, 0}, 0xFF000000u},   // all black
        {{255, 0, 255, 255}, 0xFFFF00FFu},   // full magenta ink
    };
    // YCCK is told apart from CMYK only by Adobe's marker, so it has one.
    const std::pair<bool, bool> files[] = {{false, true}, {false, false}, {true, true}};
    for (const auto& [ycck, adobe] : files) {
        SCOPED_TRACE(std::string(ycck ? "YCCK" : "CMYK") + (adobe ? ", Adobe" : ""));
        std::vector<picture_variants::Ink> ink(16 * 16);
        Picture expected = Uniform(16, 16, 0);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const Block& b = blocks[(y / 8) * 2 + x / 8];
                picture_variants::Ink i = b.adobe;
                if (!adobe)
                    i = {uint8_t(255 - i.c), uint8_t(255 - i.m), uint8_t(255 - i.y),
                         uint8_t(255 - i.k)};
                ink[y * 16 + x] = i;
                expected.pixels[y * 16 + x] = b.rgb;
            }
        const std::vector<uint8_t> file = picture_variants::EncodeInkJpeg(ink, 16, 16, ycck, adobe);
        ASSERT_FALSE(file.empty());
        const Picture d = MustDecode(file);
        ASSERT_EQ(d.pixels.size(), expected.pixels.size());
        for (size_t k = 0; k < d.pixels.size(); ++k)
            ASSERT_LE(MaxChannelDifference(d.pixels[k], expected.pixels[k]), 3)
                << "pixel " << k << ": " << std::hex << d.pixels[k] << " for "
                << expected.pixels[k];
    }
}

// The new variants cut anywhere or damaged: a fault or a consistent picture.
TEST(TexturesDecode, TargaAndInkJpegVariantsCutOrDamagedFailCleanly) {
    std::vector<std::vector<uint8_t>> files;
    for (const picture_variants::TargaVariant& v : picture_variants::AllTargaVariants())
        if (!v.topFirst)
            files.push_back(picture_variants::EncodeTargaVariant(
                picture_variants::TargaVariantPicture(v, 6, 4), v));
    const std::vector<picture_variants::Ink> ink(8 * 8, {10, 200, 30, 90});
    files.push_back(picture_variants::EncodeInkJpeg(ink, 8, 8, false, true));
    files.push_back(picture_variants::EncodeInkJpeg(ink, 8, 8, true, true));
    uint32_t state = 777;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (const std::vector<uint8_t>& whole : files) {
        ASSERT_FALSE(whole.empty());
        for (size_t keep = 0; keep < whole.size(); ++keep) {
            std::vector<uint8_t> part(whole.begin(), whole.begin() + long(keep));
            Picture d;
            std::string fault;
            EXPECT_FALSE(DecodePicture(part.data(), part.size(), &d, &fault)) << keep;
            EXPECT_FALSE(fault.empty());
        }
        for (int round = 0; round < 100; ++round) {
            std::vector<uint8_t> bad = whole;
            for (int k = 0; k < 2; ++k) bad[next() % bad.size()] = uint8_t(next());
            Picture d;
            std::string fault;
            if (DecodePicture(bad.data(), bad.size(), &d, &fault)) {
                EXPECT_EQ(d.pixels.size(), size_t(d.width) * d.height);
            } else {
                EXPECT_FALSE(fault.empty());
            }
        }
    }
}

TEST(TexturesDecode, BrokenFilesOfEachTypeGiveTheirFault) {
    const Picture p = Gradient(16, 16);
    const std::vector<uint32_t> palette = {0x000000u, 0xFFFFFFu, 0xFF0000u};
    Picture indexed = Uniform(16, 16, 0xFF000000u);
    for (size_t i = 0; i < indexed.pixels.size(); i += 3) indexed.pixels[i] = 0xFFFF0000u;

    const std::vector<uint8_t> jpeg = EncodeJpeg(p, 90);
    const std::vector<uint8_t> png = EncodePng(p, false);
    const std::vector<uint8_t> gif = EncodeGif(indexed, palette);
    const std::vector<uint8_t> tga = EncodeTarga(p, true, true, false);
    ASSERT_FALSE(jpeg.empty() || png.empty() || gif.empty() || tga.empty());

    auto cut = [](std::vector<uint8_t> v, size_t keep) {
        v.resize(keep);
        return v;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        std::string faultStart;
    };
    std::vector<Case> cases;
    // Truncated: the second half of each file is missing.
    cases.push_back({cut(jpeg, jpeg.size() / 2), "Truncated JPEG file"});
    cases.push_back({cut(png, png.size() / 2), "Truncated PNG file"});
    cases.push_back({cut(gif, gif.size() / 2), "Truncated GIF file"});
    cases.push_back({cut(tga, tga.size() / 2), "Truncated Targa file"});
    cases.push_back({cut(tga, 10), "Unknown file type."});  // too short to be recognised

    // Corrupt JPEG: frame header with an impossible sample precision.
    {
        std::vector<uint8_t> bad = jpeg;
        for (size_t i = 2; i + 4 < bad.size(); ++i)
            if (bad[i] == 0xFF && bad[i + 1] == 0xC0) {
                bad[i + 4] = 3;
                break;
            }
        cases.push_back({bad, "Corrupt JPEG file: "});
    }
    // Corrupt PNG: a header byte changed under its checksum.
    {
        std::vector<uint8_t> bad = png;
        bad[20] ^= 0x01;
        cases.push_back({bad, "Corrupt PNG file: "});
    }
    // Corrupt GIF: the record after the colour table is no known record.
    {
        std::vector<uint8_t> bad = gif;
        const size_t tableBytes = 3u << ((bad[10] & 7) + 1);
        bad[13 + tableBytes] = 0x55;
        cases.push_back({bad, "Corrupt GIF file: "});
    }
    // Corrupt Targa: a run longer than the picture.
    {
        std::vector<uint8_t> bad = {0, 0, 10, 0, 0, 0,  0, 0,    0, 0, 0,
                                    0, 2, 0,  2, 0, 24, 0, 0xFF, 1, 2, 3};
        cases.push_back({bad, "Corrupt Targa file"});
    }
    // Unsupported Targa: a true-colour picture of 8 bits per pixel.
    {
        std::vector<uint8_t> bad = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 7};
        cases.push_back({bad, "Unsupported Targa file"});
    }
    // Corrupt Targa: a colour index past the two-entry colour map.
    {
        std::vector<uint8_t> bad = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 1,
                                    0, 1, 0, 8, 0, 0, 0, 0,  9, 9, 9, 2};
        cases.push_back({bad, "Corrupt Targa file (a colour index outside the colour map)"});
    }
    // Truncated Targa: the colour map breaks off.
    {
        std::vector<uint8_t> bad = {0, 1, 1, 0, 0, 200, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 1, 2};
        cases.push_back({bad, "Truncated Targa file (id field or colour map)"});
    }
    // A Targa header claiming a huge picture is refused before anything is
    // allocated for it.
    {
        std::vector<uint8_t> bad = {0, 0, 2, 0,    0,    0,    0,    0,  0,
                                    0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0};
        cases.push_back({bad, "Picture too large (65535 x 65535, "});
    }

    for (const Case& c : cases) {
        const std::string fault = FaultOf(c.bytes);
        EXPECT_EQ(fault.rfind(c.faultStart, 0), 0u)
            << "got \"" << fault << "\", wanted \"" << c.faultStart << "\"";
    }
}

TEST(TexturesDecode, EveryPrefixOfEveryFileFailsCleanly) {
    const Picture p = Gradient(9, 7, true);
    std::vector<uint32_t> palette = {0x000000u, 0xFFFFFFu};
    Picture indexed = Uniform(9, 7, 0xFF000000u);
    for (size_t i = 0; i < indexed.pixels.size(); i += 2) indexed.pixels[i] = 0xFFFFFFFFu;
    const std::vector<std::vector<uint8_t>> files = {
        EncodeJpeg(p, 80), EncodePng(p, true), EncodeTarga(p, true, false, false),
        EncodeTarga(p, true, true, true), EncodeGif(indexed, palette, -1, true)};
    for (size_t f = 0; f < files.size(); ++f) {
        const std::vector<uint8_t>& whole = files[f];
        ASSERT_FALSE(whole.empty());
        const bool gif = f == 4;
        for (size_t keep = 0; keep < whole.size(); ++keep) {
            // A copy of exactly `keep` bytes, so a read past it is caught.
            std::vector<uint8_t> part(whole.begin(), whole.begin() + long(keep));
            Picture d;
            std::string fault;
            const bool ok = DecodePicture(part.data(), part.size(), &d, &fault);
            if (gif && ok) {
                // Only the trailer may be missing: the image is complete.
                EXPECT_GE(keep + 2, whole.size());
                EXPECT_EQ(d.pixels, indexed.pixels);
            } else {
                EXPECT_FALSE(ok) << "file " << f << " cut at " << keep;
                EXPECT_FALSE(fault.empty());
            }
        }
    }
}

TEST(TexturesDecode, DamagedBytesNeverReadOutOfBounds) {
    // Deterministic byte damage at many places: the decoder either fails with
    // a fault or delivers a picture of consistent size (run under ASan).
    const Picture p = Gradient(12, 10, true);
    std::vector<uint32_t> palette = {0x000000u, 0xFFFFFFu, 0x00FF00u};
    Picture indexed = Uniform(12, 10, 0xFF000000u);
    for (size_t i = 0; i < indexed.pixels.size(); i += 3) indexed.pixels[i] = 0xFF00FF00u;
    const std::vector<std::vector<uint8_t>> files = {
        EncodeJpeg(p, 80), EncodePng(p, true), EncodeTarga(p, true, true, false),
        EncodeTarga(p, false, false, true), EncodeGif(indexed, palette)};
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (const std::vector<uint8_t>& whole : files) {
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bad = whole;
            const int flips = 1 + int(next() % 4);
            for (int k = 0; k < flips; ++k) bad[next() % bad.size()] = uint8_t(next());
            Picture d;
            std::string fault;
            if (DecodePicture(bad.data(), bad.size(), &d, &fault)) {
                EXPECT_EQ(d.pixels.size(), size_t(d.width) * d.height);
            } else {
                EXPECT_FALSE(fault.empty());
            }
        }
    }
}

TEST(TexturesDecode, LoadPictureFileNamesTheFile) {
    TempDir dir;
    SetDataRoot(dir.path.string());
    WriteFile(dir.path / "pr0n" / "good.png", EncodePng(Gradient(4, 3), false));
    WriteFile(dir.path / "pr0n" / "foo.jpg", {'n', 'o', 'p', 'e', 0, 0, 0, 0});

    Picture p;
    std::string message;
    EXPECT_TRUE(LoadPictureFile("pr0n\\good.png", &p, &message)) << message;
    EXPECT_EQ(p.pixels, Gradient(4, 3).pixels);
    EXPECT_TRUE(LoadPictureFile("pr0n\\GOOD.PNG", &p, &message))
        << message;  // case-insensitive fallback

    EXPECT_FALSE(LoadPictureFile("pr0n\\loading_screen.jpg", &p, &message));
    EXPECT_EQ(message, "Opening pr0n\\loading_screen.jpg failed: the file does not exist");
    EXPECT_FALSE(LoadPictureFile("pr0n\\foo.jpg", &p, &message));
    EXPECT_EQ(message, "Unknown file type. (pr0n\\foo.jpg)");
    SetDataRoot("");
}

TEST(TexturesDecode, PixelLimitsHoldTwiceTheLargestRealPicture) {
    const struct {
        uint64_t width, height;
        bool allowed;
    } cases[] = {
        {2048, 2048, true}, {4096, 2048, true}, {2048, 4096, true},   {4096, 2049, false},
        {4097, 1, false},   {1, 4097, false},   {16384, 4096, false}, {0, 5, false},
    };
    for (const auto& c : cases) {
        std::string fault;
        EXPECT_EQ(PictureSizeAllowed(c.width, c.height, &fault), c.allowed)
            << c.width << " x " << c.height;
        EXPECT_EQ(fault.empty(), c.allowed) << fault;
    }
}

// Each format's header claiming a size over the limits is refused from the
// header, whatever follows it (these files were once decoded, at a cost of
// gigabytes).
TEST(TexturesDecode, HeadersClaimingTooManyPixelsAreRefused) {
    const std::pair<const char*, const char*> files[] = {
        {"jpeg/claims-16384x4096.jpg", "Picture too large (16384 x 4096, "},
        {"png/claims-20000x20000.png", "Picture too large (20000 x 20000, "},
        {"gif/screen-65535x65535.gif", "Picture too large (65535 x 65535, "},
        {"targa/claims-65535x65535.tga", "Picture too large (65535 x 65535, "},
    };
    for (const auto& [name, faultStart] : files) {
        std::ifstream in(
            std::filesystem::path(VELLORAN_SOURCE_DIR) / "tools/fuzz/regressions" / name,
            std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << name;
        Picture p;
        std::string fault;
        EXPECT_FALSE(DecodePicture(bytes.data(), bytes.size(), &p, &fault)) << name;
        EXPECT_EQ(fault.rfind(faultStart, 0), 0u) << name << ": " << fault;
    }
}

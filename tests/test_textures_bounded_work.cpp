// Decoding work bounded by the picture, not by the file: PNG streams that go
// on after their rows or take many deflate blocks, GIF image data full of
// clear codes, JPEG scans that go over the coefficients too often or use
// arithmetic coding. The files are made at run time by the generators of
// hostile_pictures.h, small enough to be quick. Also the stop check every
// decoder asks during a long decode (Ctrl-C).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostile_pictures.h"
#include "textures/picture_decode.h"

using namespace hostile_pictures;

namespace {

struct Decoded {
    bool ok = false;
    Picture picture;
    std::string fault;
};

Decoded Decode(const std::vector<uint8_t>& file, DecodeStopCheck stop = nullptr) {
    Decoded d;
    d.ok = DecodePicture(file.data(), file.size(), &d.picture, &d.fault, stop);
    return d;
}

// The stop check of the tests: counts the times it is asked, and answers
// true from the (gStopFrom + 1)-th time on.
int gStopAsked = 0;
int gStopFrom = 0;
bool CountingStop() { return ++gStopAsked > gStopFrom; }
void ResetStop(int from) {
    gStopAsked = 0;
    gStopFrom = from;
}

// An RGBA picture of noise as bytes R, G, B, A, row after row.
std::vector<uint8_t> NoiseRgba(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    uint32_t state = 99;
    for (uint8_t& b : rgba) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return rgba;
}

// The unfiltered rows of `rgba` as PNG stores them: each row a filter byte
// 0 and its pixels, pass after pass of Adam7 when interlaced.
std::vector<uint8_t> UnfilteredRows(const std::vector<uint8_t>& rgba, uint32_t width,
                                    uint32_t height, bool interlaced) {
    static const uint32_t kColStart[7] = {0, 4, 0, 2, 0, 1, 0}, kColStep[7] = {8, 8, 4, 4, 2, 2, 1};
    static const uint32_t kRowStart[7] = {0, 0, 4, 0, 2, 0, 1}, kRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
    std::vector<uint8_t> rows;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const uint32_t x0 = interlaced ? kColStart[pass] : 0, dx = interlaced ? kColStep[pass] : 1;
        const uint32_t y0 = interlaced ? kRowStart[pass] : 0, dy = interlaced ? kRowStep[pass] : 1;
        if (x0 >= width || y0 >= height) continue;
        for (uint32_t y = y0; y < height; y += dy) {
            rows.push_back(0);
            for (uint32_t x = x0; x < width; x += dx)
                rows.insert(rows.end(), rgba.begin() + long((size_t(y) * width + x) * 4),
                            rgba.begin() + long((size_t(y) * width + x) * 4 + 4));
        }
    }
    return rows;
}

uint32_t Argb(const uint8_t* rgba) {
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

}  // namespace

// A 1 x 1 picture whose stream goes on for 63 GiB after its row (a 65 MB
// file) is its one pixel, read with a handful of reads: the stream is not
// inflated past the row.
TEST(DecodeWork, PngIsNotInflatedPastItsLastRow) {
    const std::vector<uint8_t> file = PngInflatingPastItsRows(uint64_t(63) << 30);
    ASSERT_GT(file.size(), 60u << 20);
    ResetStop(1 << 30);
    const Decoded d = Decode(file, CountingStop);
    ASSERT_TRUE(d.ok) << d.fault;
    ASSERT_EQ(d.picture.pixels.size(), 1u);
    EXPECT_EQ(d.picture.pixels[0], 0xFF000000u);
    // Each ask comes with a read of the file or 64 KiB of rows made.
    EXPECT_LT(gStopAsked, 64);
}

// The rows reach libpng in stored blocks of 64 KiB: a picture of several
// such blocks, interlaced or not, comes out pixel for pixel.
TEST(DecodeWork, PngRowsComeOutExactlyInterlacedOrNot) {
    const uint32_t w = 301, h = 203;  // odd sizes leave some passes short
    const std::vector<uint8_t> rgba = NoiseRgba(w, h);
    for (bool interlaced : {false, true}) {
        for (int level : {0, 9}) {
            SCOPED_TRACE(testing::Message() << (interlaced ? "interlaced" : "not interlaced")
                                            << ", zlib level " << level);
            const std::vector<uint8_t> file =
                PngFile(w, h, 8, 6, interlaced,
                        ZlibStream(UnfilteredRows(rgba, w, h, interlaced), 0, level), 5000);
            const Decoded d = Decode(file);
            ASSERT_TRUE(d.ok) << d.fault;
            ASSERT_EQ(d.picture.width, w);
            ASSERT_EQ(d.picture.height, h);
            for (size_t i = 0; i < size_t(w) * h; ++i)
                ASSERT_EQ(d.picture.pixels[i], Argb(rgba.data() + i * 4)) << "pixel " << i;
        }
    }
}

// At most one deflate block per 4 KiB of rows, 2 a row and 64: streams just
// within the allowance are read, streams over it are refused.
TEST(DecodeWork, PngDeflateBlocksAreBoundedByTheRows) {
    struct Case {
        uint32_t width, height;
        uint64_t emptyBlocks;
        bool accepted;
    };
    // 1 x 1 grey: 2 bytes of rows, 66 blocks. 256 x 256 RGBA: 262,400
    // bytes of rows, 64 + 512 + 64 = 640 blocks, 5 of them stored rows.
    const Case cases[] = {
        {1, 1, 60, true},
        {1, 1, 70, false},
        {256, 256, 630, true},
        {256, 256, 650, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << ", " << c.emptyBlocks << " empty blocks");
        const bool grey = c.width == 1;
        const std::vector<uint8_t> rows =
            grey ? std::vector<uint8_t>{0, 0}
                 : UnfilteredRows(NoiseRgba(c.width, c.height), c.width, c.height, false);
        const std::vector<uint8_t> file = PngFile(c.width, c.height, 8, grey ? 0 : 6, false,
                                                  ZlibStoredAfterEmptyBlocks(rows, c.emptyBlocks));
        const Decoded d = Decode(file);
        EXPECT_EQ(d.ok, c.accepted) << d.fault;
        if (!c.accepted) {
            EXPECT_EQ(d.fault.rfind("Corrupt PNG file: the image data takes more than ", 0), 0u)
                << d.fault;
        }
    }
}

// What libpng no longer reads once the rows are in is still checked: every
// chunk whole up to IEND, and the CRC of every IDAT.
TEST(DecodeWork, PngImageDataAfterTheRowsIsStillChecked) {
    std::vector<uint8_t> file = PngInflatingPastItsRows(1 << 20);
    ASSERT_TRUE(Decode(file).ok);
    std::vector<uint8_t> damaged = file;
    damaged[damaged.size() - 100] ^= 0x40;  // inside the stream's tail, in the last IDAT
    EXPECT_EQ(Decode(damaged).fault, "Corrupt PNG file: IDAT: CRC error");
    std::vector<uint8_t> cut(file.begin(), file.end() - 6);  // IEND broken off
    EXPECT_EQ(Decode(cut).fault, "Truncated PNG file");
}

// giflib resets its 4096-entry table at every clear code: at most one per 8
// pixels and 262,144 more.
TEST(DecodeWork, GifClearCodesAreBoundedByThePixels) {
    // 524,288 clear codes for 524,288 pixels: over the 327,680 allowed.
    const Decoded over = Decode(GifOfClearCodes(1024, 512, 1, 0, 1));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.fault, "Corrupt GIF file: more clear codes than one per 8 pixels");

    // One before every 8th pixel and 100 a row: 116,736, within.
    const Decoded within = Decode(GifOfClearCodes(1024, 512, 1, 100, 8));
    ASSERT_TRUE(within.ok) << within.fault;
    ASSERT_EQ(within.picture.pixels.size(), size_t(1024) * 512);
    for (uint32_t y = 0; y < 512; y += 97)
        for (uint32_t x = 0; x < 1024; x += 13) {
            const uint32_t grey = ((x + y) & 3u) * 85;
            EXPECT_EQ(within.picture.pixels[size_t(y) * 1024 + x],
                      0xFF000000u | grey << 16 | grey << 8 | grey)
                << x << ", " << y;
        }
}

// Scans that go over the coefficients more than 4 times, and arithmetic
// coding, are refused; 4 times is read.
TEST(DecodeWork, JpegScansAreBoundedAndArithmeticCodingRefused) {
    const Decoded four = Decode(NoiseJpeg(64, 48, 3, RefiningScans(3, 4)));
    ASSERT_TRUE(four.ok) << four.fault;
    EXPECT_EQ(four.picture.width, 64u);
    EXPECT_EQ(Decode(NoiseJpeg(64, 48, 3, RefiningScans(3, 5))).fault,
              "Corrupt JPEG file: its scans go over each coefficient more than 4 times");
    EXPECT_EQ(Decode(NoiseJpeg(64, 48, 1, RefiningScans(1, 5))).fault,
              "Corrupt JPEG file: its scans go over each coefficient more than 4 times");
    EXPECT_EQ(Decode(NoiseJpeg(64, 48, 3, {}, true)).fault,
              "Unsupported JPEG file (arithmetic coding)");
    EXPECT_TRUE(Decode(NoiseJpeg(64, 48, 3, {})).ok);
}

// Each decoder asks the stop check as it goes and stops at the first yes,
// with the fault the loading knows as an interruption; a check that never
// says yes changes nothing.
TEST(DecodeWork, DecodesStopWhenAsked) {
    const std::vector<uint8_t> rows(size_t(400) * (400 * 4 + 1), 0);
    struct Case {
        const char* format;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"PNG", PngFile(400, 400, 8, 6, false, ZlibStream(rows, 0))},
        {"interlaced PNG", PngFile(64, 64, 8, 6, true,
                                   ZlibStream(UnfilteredRows(NoiseRgba(64, 64), 64, 64, true), 0))},
        {"GIF", GifOfClearCodes(400, 400, 0, 0)},
        {"JPEG", NoiseJpeg(400, 400, 3, {})},
        {"progressive JPEG", NoiseJpeg(400, 400, 3, RefiningScans(3, 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ResetStop(1 << 30);
        const Decoded whole = Decode(c.file, CountingStop);
        ASSERT_TRUE(whole.ok) << whole.fault;
        const int asked = gStopAsked;
        EXPECT_GE(asked, 2);
        for (int from : {0, asked / 2}) {
            ResetStop(from);
            const Decoded stopped = Decode(c.file, CountingStop);
            EXPECT_FALSE(stopped.ok);
            EXPECT_EQ(stopped.fault, kDecodeInterrupted);
            EXPECT_EQ(gStopAsked, from + 1) << "asked again after it said stop";
        }
    }
}

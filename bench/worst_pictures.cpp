// The worst picture of each format that the decoders accept: for each, the
// file that asks for the most decoding work within the limits (4096 x 2048
// pixels, the picture rules of textures/picture_decode.h), built in memory,
// and its decode time against the decoding and preparation of the whole
// data pack, measured in the same run. Also the files just past each rule,
// which the decoders refuse, and how long the refusal takes.
//
//   build/bench/bench_worst_pictures [--data DIR] [--repeat N]
//
// DIR holds pr0n/ (default: build/data). Times are the best of N runs (3).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../tests/hostile_pictures.h"
#include "platform/platform.h"
#include "textures/picture_decode.h"
#include "textures/texture_prepare.h"
#include "textures/texture_table.h"

namespace {

using namespace hostile_pictures;

constexpr uint32_t kWidth = 4096, kHeight = 2048;  // the most pixels a picture may have

double Seconds(const std::function<void()>& work, int repeat) {
    double best = 1e30;
    for (int i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

struct Case {
    const char* format;
    const char* what;
    std::function<std::vector<uint8_t>()> make;
};

// A 16-bit RGBA PNG, interlaced, every row Paeth-filtered noise in the high
// bytes (the most per-pixel work libpng does, and small enough for the file
// limit), after as many empty deflate blocks as the rule lets through.
std::vector<uint8_t> WorstPng(int64_t blocksOverRule) {
    const std::vector<uint8_t> rows = FilteredRows(kWidth, kHeight, 8, true, 4, {true, false});
    // The rule: one block per 4 KiB of rows, 2 a row, 64; zlib's own blocks
    // at level 1 take a few of them.
    uint64_t filteredRows = 0;
    const uint32_t kRowStep[7] = {8, 8, 8, 4, 4, 2, 2}, kRowStart[7] = {0, 0, 4, 0, 2, 0, 1};
    for (int p = 0; p < 7; ++p)
        filteredRows += (kHeight + kRowStep[p] - 1 - kRowStart[p]) / kRowStep[p];
    const uint64_t allowed = rows.size() / 4096 + filteredRows * 2 + 64;
    const uint64_t zlibBlocks = 1024;  // what level 1 makes of 64 MiB, with room
    return PngFile(
        kWidth, kHeight, 16, 6, true,
        ZlibAfterEmptyBlocks(rows, uint64_t(int64_t(allowed - zlibBlocks) + blocksOverRule), 1));
}

// Clear codes as often as the rule lets through: before every 8th pixel,
// and 120 more at the start of each row (the rule's 262,144 less what the
// decoder reads ahead).
std::vector<uint8_t> WorstGif(uint32_t perRow) {
    return GifOfClearCodes(kWidth, kHeight, 1, perRow, 8);
}

// Every pixel of a run-length Targa its own raw packet of one 32-bit pixel.
std::vector<uint8_t> WorstTarga() {
    std::vector<uint8_t> out(18, 0);
    out[2] = 10;
    out[12] = uint8_t(kWidth);
    out[13] = uint8_t(kWidth >> 8);
    out[14] = uint8_t(kHeight);
    out[15] = uint8_t(kHeight >> 8);
    out[16] = 32;
    out[17] = 8 | 0x30;  // 8 alpha bits, top row first, right to left
    uint32_t state = 3;
    for (uint64_t i = 0; i < uint64_t(kWidth) * kHeight; ++i) {
        out.push_back(0);  // a raw packet of one pixel
        for (int b = 0; b < 4; ++b) {
            state = state * 1664525u + 1013904223u;
            out.push_back(uint8_t(state >> 24));
        }
    }
    return out;
}

// The pack's 34 pictures, decoded and prepared as loading prepares them.
void LoadPack(bool prepare) {
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        const TextureRecord& r = gTextures[slot];
        Picture p;
        std::string message;
        if (!LoadPictureFile(r.fileName, &p, &message)) {
            std::fprintf(stderr, "bench_worst_pictures: %s\n", message.c_str());
            std::exit(1);
        }
        if (prepare) {
            const PreparedImage image =
                PrepareImage(p, PrepareSettings{16384, 16384, r.flip != 0, r.mip != 0, r.format});
            if (!image.pixels) std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string data = "build/data";
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data = argv[++i];
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_worst_pictures [--data DIR] [--repeat N]\n");
            return 2;
        }
    }
    SetDataRoot(data);
    const double packDecode = Seconds([] { LoadPack(false); }, repeat);
    const double packLoad = Seconds([] { LoadPack(true); }, repeat);
    std::printf(
        "the pack's 34 pictures (%s): decoded in %.1f ms, decoded and prepared in %.1f ms\n\n",
        data.c_str(), packDecode * 1e3, packLoad * 1e3);

    const std::vector<Case> cases = {
        {"PNG", "16-bit RGBA, interlaced, Paeth, noise, most empty blocks",
         [] { return WorstPng(0); }},
        {"PNG", "the same with 1,000 blocks more (refused)", [] { return WorstPng(1000); }},
        {"PNG", "1 x 1 picture, stream of 64 GiB of zeros",
         [] { return PngInflatingPastItsRows(uint64_t(63) << 30); }},
        {"GIF", "2-bit codes, a clear code every 8 pixels and 120 a row",
         [] { return WorstGif(120); }},
        {"GIF", "the same with 200 a row (refused)", [] { return WorstGif(200); }},
        {"GIF", "a clear code before every pixel (refused)",
         [] { return GifOfClearCodes(kWidth, kHeight, 1, 0, 1); }},
        {"JPEG", "RGB 4:4:4 noise at quality 100, 14 scans, each coefficient 4 times",
         [] { return NoiseJpeg(kWidth, kHeight, 3, RefiningScans(3, 4)); }},
        {"JPEG", "the same, 5 times (refused)",
         [] { return NoiseJpeg(kWidth, kHeight, 3, RefiningScans(3, 5)); }},
        {"JPEG", "sequential, arithmetic-coded (refused)",
         [] { return NoiseJpeg(kWidth, kHeight, 3, {}, true); }},
        {"Targa", "run-length, a packet for every 32-bit pixel", [] { return WorstTarga(); }},
    };
    std::printf("| format | file | size | decoded | time | x pack's decode | x pack's loading |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = c.make();
        std::string fault;
        bool ok = false;
        const double t = Seconds(
            [&] {
                Picture p;
                ok = DecodePicture(file.data(), file.size(), &p, &fault);
            },
            repeat);
        std::printf("| %s | %s | %.1f MB | %s | %.0f ms | %.1f | %.1f |\n", c.format, c.what,
                    double(file.size()) / 1e6, ok ? "yes" : fault.c_str(), t * 1e3, t / packDecode,
                    t / packLoad);
        std::fflush(stdout);
    }
    return 0;
}

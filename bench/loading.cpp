// Loading cost: decoding and preparing all 34 pictures of the texture
// table, against the bare decode of the same files with the same decoders
// (the floor), measured in the same run.
//
// Pictures come from $VELLORAN_DATA (a folder holding pr0n/) when it is set;
// otherwise synthetic pictures of the real sizes and formats are written to
// a temporary folder first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/loading.h"
#include "device/recording_device.h"
#include "platform/platform.h"
#include "textures/picture_decode.h"
#include "textures/picture_encode.h"
#include "textures/texture_prepare.h"
#include "textures/texture_table.h"

namespace {

struct SlotSize {
    uint32_t width, height;
};

// The pictures' sizes in the data pack.
const SlotSize kSizes[kTextureSlots] = {
    {640, 360},  {415, 109}, {256, 256}, {512, 360}, {512, 360}, {512, 360}, {512, 360},
    {512, 360},  {64, 64},   {256, 256}, {640, 360}, {256, 256}, {256, 256}, {640, 360},
    {1024, 512}, {256, 256}, {256, 256}, {256, 256}, {256, 256}, {256, 256}, {256, 256},
    {256, 256},  {256, 256}, {64, 64},   {640, 360}, {256, 256}, {512, 256}, {640, 800},
    {512, 256},  {64, 64},   {640, 360}, {640, 360}, {640, 60},  {640, 60},
};

// A deterministic picture with smooth shapes and some grain, so the
// compressed files are about as large as real pictures.
Picture Synthetic(uint32_t w, uint32_t h, int seed, bool alpha) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(size_t(w) * h);
    uint32_t state = 2166136261u ^ uint32_t(seed);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            const float wave =
                0.5f + 0.5f * std::sin(fx * 9.0f + float(seed) + std::cos(fy * 7.0f) * 2.0f);
            const uint32_t grain = (state >> 24) & 0x0F;
            const uint32_t r = uint32_t(std::lrint(wave * 200.0f)) + grain;
            const uint32_t g = uint32_t(std::lrint(fy * 180.0f)) + grain;
            const uint32_t b = uint32_t(std::lrint((1.0f - wave) * 160.0f + fx * 60.0f));
            const uint32_t a =
                alpha ? (wave > 0.3f ? 255u : uint32_t(std::lrint(wave * 800.0f))) : 255u;
            p.pixels[size_t(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return p;
}

// A picture of at most 16 colours for the GIF slot, with its palette.
Picture SyntheticIndexed(uint32_t w, uint32_t h, std::vector<uint32_t>* palette) {
    palette->clear();
    for (uint32_t i = 0; i < 16; ++i)
        palette->push_back((i * 16) << 16 | (255 - i * 12) << 8 | (i * 5));
    Picture p;
    p.width = w;
    p.height = h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.pixels.push_back(0xFF000000u | (*palette)[((x / 16) ^ (y / 16)) & 15]);
    return p;
}

std::string WriteSyntheticPack() {
    std::string templ = (std::filesystem::temp_directory_path() / "velloran-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) return {};
    const std::filesystem::path dir = std::filesystem::path(templ) / "pr0n";
    std::filesystem::create_directories(dir);
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        const std::string name = gTextures[slot].fileName;
        const std::string file = name.substr(name.find('\\') + 1);
        const std::string ext = file.substr(file.rfind('.') + 1);
        const SlotSize s = kSizes[slot];
        std::vector<uint8_t> bytes;
        if (ext == "jpg") {
            bytes = EncodeJpeg(Synthetic(s.width, s.height, slot, false), 90);
        } else if (ext == "png") {
            bytes = EncodePng(Synthetic(s.width, s.height, slot, false), false);
        } else if (ext == "tga") {
            bytes = EncodeTarga(Synthetic(s.width, s.height, slot, true), true, true, false);
        } else {
            std::vector<uint32_t> palette;
            const Picture p = SyntheticIndexed(s.width, s.height, &palette);
            bytes = EncodeGif(p, palette);
        }
        FILE* f = std::fopen((dir / file).string().c_str(), "wb");
        if (!f) return {};
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return templ;
}

struct DataRoot {
    std::string dir;
    bool temporary = false;
    DataRoot() {
        if (const char* env = std::getenv("VELLORAN_DATA"); env && *env) {
            dir = env;
        } else {
            dir = WriteSyntheticPack();
            temporary = true;
        }
        SetDataRoot(dir);
    }
    ~DataRoot() {
        if (temporary && !dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
};

DataRoot& Data() {
    static DataRoot root;
    return root;
}

void DecodeAll() {
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        Picture p;
        std::string message;
        if (!LoadPictureFile(gTextures[slot].fileName, &p, &message)) std::abort();
        benchmark::DoNotOptimize(p.pixels.data());
    }
}

void DecodeAndPrepareAll() {
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        const TextureRecord& r = gTextures[slot];
        Picture p;
        std::string message;
        if (!LoadPictureFile(r.fileName, &p, &message)) std::abort();
        const PreparedImage img =
            PrepareImage(p, PrepareSettings{2048, 2048, r.flip != 0, r.mip != 0, r.format});
        benchmark::DoNotOptimize(img.pixels.get());
    }
}

void BM_DecodeOnly(benchmark::State& state) {
    Data();
    for (auto _ : state) DecodeAll();
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeAndPrepare(benchmark::State& state) {
    Data();
    for (auto _ : state) DecodeAndPrepareAll();
}
BENCHMARK(BM_DecodeAndPrepare)->Unit(benchmark::kMillisecond);

// The loading path through the table: screen textures, then every other
// slot with the preloaded uploads, into the recorder.
void BM_LoadThroughTable(benchmark::State& state) {
    Data();
    RecordingDevice device;
    gDevice = &device;
    for (auto _ : state) {
        ReleaseAllTextures();
        PrepareScreenTextures();
        PreloadTextures();
        state.PauseTiming();
        ReleaseAllTextures();
        device.ClearLog();
        state.ResumeTiming();
    }
    gDevice = nullptr;
}
BENCHMARK(BM_LoadThroughTable)->Unit(benchmark::kMillisecond);

// This thread's processor time in seconds: on a shared machine it is far
// steadier than the wall clock.
double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Both measured back to back in each iteration: the cost of preparation
// over the decoding floor, in processor time.
void BM_PrepareOverDecodeRatio(benchmark::State& state) {
    Data();
    double floorSeconds = 0.0, fullSeconds = 0.0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        DecodeAll();
        const double t1 = ThreadSeconds();
        DecodeAndPrepareAll();
        const double t2 = ThreadSeconds();
        floorSeconds += t1 - t0;
        fullSeconds += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = floorSeconds / n * 1000.0;
    state.counters["prepare_ms"] = fullSeconds / n * 1000.0;
    state.counters["ratio"] = floorSeconds > 0.0 ? fullSeconds / floorSeconds : 0.0;
}
BENCHMARK(BM_PrepareOverDecodeRatio)->Unit(benchmark::kMillisecond);

}  // namespace

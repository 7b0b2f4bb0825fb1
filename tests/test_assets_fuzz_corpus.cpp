// Replays a corpus through the loaders' fuzz targets: valid files of every
// layout are accepted, the malformed ones are rejected, and every
// truncation and a fixed set of byte corruptions of the valid files is
// handled without reading outside the input (the sanitizer build watches).
// Every input that once broke a target (tools/fuzz/regressions/<target>/)
// is replayed too.
// With VELLORAN_WRITE_FUZZ_CORPUS=<dir> the corpus is also written there as
// seed files for the libFuzzer executables (tools/fuzz).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asset_files.h"
#include "picture_variants.h"
#include "tools/fuzz/fuzz_targets.h"

using namespace asset_files;

namespace {

using Target = int (*)(const uint8_t*, size_t);

struct Entry {
    std::string name;
    Bytes bytes;
    bool valid;
};

struct Corpus {
    const char* target;
    Target run;
    std::vector<Entry> entries;
};

TexturedObjectSpec Object(int32_t slot, std::vector<uint16_t> indices, std::vector<Range> ranges) {
    TexturedObjectSpec s{};
    for (int i = 0; i < 16; ++i) s.world[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    s.records = {{0, 0, 0, 0xFF102030u, 0x00406080u, 0, 0},
                 {1, 0, 0, 0xFFFFFFFFu, 0, 1, 0},
                 {0, 1, 0, 0x80D4D5FFu, 0x01020304u, 0, 1}};
    s.indices = std::move(indices);
    s.slot = slot;
    s.ranges = std::move(ranges);
    return s;
}

std::vector<Corpus> MakeCorpus() {
    const std::vector<ColouredRecord> coloured = {{0, 0, 0, 0, 0, 1, 0xFF00FF00u},
                                                  {1, 0, 0, 0, 0, 1, 0xFFFF0000u},
                                                  {0, 1, 0, 0, 0, 1, 0xFF0000FFu},
                                                  {1, 1, 0, 0, 0, 1, 0x80808080u}};
    const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const std::vector<PlainRecord> plain = {
        {0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}};
    const std::vector<uint16_t> quad = {0, 1, 2, 2, 1, 3};
    const std::vector<uint16_t> odd = {0, 1, 2, 1, 3};

    std::vector<Corpus> corpus;
    corpus.push_back(
        {"coloured_mesh",
         fuzz_targets::ColouredMesh,
         {
             {"quad", ColouredMeshFile(coloured, quad, {{kPtTriangleList, 0, 2}}), true},
             {"odd strip", ColouredMeshFile(coloured, odd, {{kPtTriangleStrip, 0, 3}}), true},
             {"no ranges", ColouredMeshFile(coloured, quad, {}), true},
             {"index = V", ColouredMeshFile(coloured, {0, 4, 1}, {}), false},
             {"overrun", ColouredMeshFile(coloured, quad, {{kPtTriangleList, 1, 2}}), false},
             {"type 9", ColouredMeshFile(coloured, quad, {{9, 0, 1}}), false},
             {"empty", Bytes{}, false},
         }});
    corpus.push_back(
        {"bare_mesh",
         fuzz_targets::BareMesh,
         {
             {"quad", BareMeshFile(points, quad, {{kPtTriangleList, 0, 2}}), true},
             {"odd fan", BareMeshFile(points, odd, {{kPtTriangleFan, 0, 3}, {kPtLineStrip, 1, 2}}),
              true},
             {"count beyond", Bytes{}.U32(7).Zeros(12), false},
             {"wrapping count", BareMeshFile(points, quad, {{kPtTriangleList, 0, 0x55555556u}}),
              false},
         }});
    corpus.push_back(
        {"textured_objects",
         fuzz_targets::TexturedObjects,
         {
             {"two objects",
              Bytes{}
                  .Append(TexturedObjectRecord(Object(-1, {0, 1, 2}, {{kPtTriangleList, 0, 1}})))
                  .Append(TexturedObjectRecord(
                      Object(33, {2, 1, 0, 0, 1}, {{kPtTriangleStrip, 0, 3}}))),
              true},
             {"empty list", Bytes{}, true},
             {"slot 34", TexturedObjectRecord(Object(34, {0, 1, 2}, {})), false},
             {"trailing bytes",
              Bytes{}.Append(TexturedObjectRecord(Object(0, {0, 1, 2}, {}))).Zeros(3), false},
         }});
    corpus.push_back(
        {"plain_objects",
         fuzz_targets::PlainObjects,
         {
             {"three boxes",
              Bytes{}
                  .Append(PlainObjectRecord(plain, {0, 1, 2}, {{kPtTriangleList, 0, 1}}))
                  .Append(PlainObjectRecord(plain, {2, 1, 0, 0, 2}, {{kPtTriangleStrip, 0, 3}}))
                  .Append(PlainObjectRecord(plain, {1, 1, 1}, {})),
              true},
             {"empty list", Bytes{}, true},
             {"index = V", PlainObjectRecord(plain, {3}, {}), false},
         }});
    corpus.push_back(
        {"keyframes",
         fuzz_targets::Keyframes,
         {
             {"three keys",
              KeyframeFile({{0, 0, 0, 0, 0, 0, 1}, {1, 2, 3, 0, 1, 0, 1}, {4, 5, 6, 0, 0, 0, 0}}),
              true},
             {"one key", KeyframeFile({{1, 1, 1, 2, 0, 0, 0}}), true},
             {"no keys", Bytes{}.U32(0), false},
             {"short", Bytes{}.U32(2).Zeros(30), false},
         }});
    // The picture variants other editors write: every Targa image type and
    // depth, CMYK and YCCK JPEGs.
    Corpus targa{"targa", fuzz_targets::Targa, {}};
    for (const picture_variants::TargaVariant& v : picture_variants::AllTargaVariants())
        if (!v.topFirst)
            targa.entries.push_back({v.Name(),
                                     Bytes{picture_variants::EncodeTargaVariant(
                                         picture_variants::TargaVariantPicture(v, 5, 3), v)},
                                     true});
    corpus.push_back(std::move(targa));
    std::vector<picture_variants::Ink> ink(8 * 8);
    for (size_t i = 0; i < ink.size(); ++i)
        ink[i] = {uint8_t(i * 4), uint8_t(255 - i * 3), uint8_t(i * 7), uint8_t(128 + i)};
    corpus.push_back(
        {"jpeg",
         fuzz_targets::Jpeg,
         {
             {"CMYK, Adobe", Bytes{picture_variants::EncodeInkJpeg(ink, 8, 8, false, true)}, true},
             {"YCCK, Adobe", Bytes{picture_variants::EncodeInkJpeg(ink, 8, 8, true, true)}, true},
             {"CMYK", Bytes{picture_variants::EncodeInkJpeg(ink, 8, 8, false, false)}, true},
         }});
    return corpus;
}

// A fixed pseudo-random sequence (64-bit LCG) for the corruptions.
uint32_t Next(uint64_t* state) {
    *state = *state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(*state >> 33);
}

}  // namespace

TEST(LoaderFuzzCorpus, ValidFilesAreAcceptedAndMalformedOnesRejected) {
    for (const Corpus& c : MakeCorpus()) {
        for (const Entry& e : c.entries) {
            SCOPED_TRACE(std::string(c.target) + ": " + e.name);
            EXPECT_EQ(c.run(e.bytes.data.data(), e.bytes.data.size()), e.valid ? 1 : 0);
        }
    }
}

TEST(LoaderFuzzCorpus, TruncationsAndCorruptionsStayInsideTheInput) {
    for (const Corpus& c : MakeCorpus()) {
        for (const Entry& e : c.entries) {
            SCOPED_TRACE(std::string(c.target) + ": " + e.name);
            const std::vector<uint8_t>& full = e.bytes.data;
            // The targets trap when an accepted input breaks a promise; a
            // read outside an input stops the sanitizer build.
            int rejected = 0;
            // Every prefix, each in a buffer of exactly its own size.
            for (size_t n = 0; n < full.size(); ++n) {
                std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<long>(n));
                rejected += 1 - c.run(prefix.data(), prefix.size());
            }
            // Random bytes and 32-bit fields overwritten.
            uint64_t state = full.size() * 977 + 1;
            for (int round = 0; round < 300 && !full.empty(); ++round) {
                std::vector<uint8_t> mutated = full;
                const size_t at = Next(&state) % mutated.size();
                if (round % 2 == 0) {
                    mutated[at] = static_cast<uint8_t>(Next(&state));
                } else {
                    const uint32_t v = round % 3 == 0 ? 0xFFFFFFFFu : Next(&state) % 70000;
                    for (size_t k = 0; k < 4 && at + k < mutated.size(); ++k) {
                        mutated[at + k] = static_cast<uint8_t>(v >> (8 * k));
                    }
                }
                rejected += 1 - c.run(mutated.data(), mutated.size());
            }
            // A file cut short anywhere is never the same valid file.
            if (!full.empty()) {
                EXPECT_GT(rejected, 0);
            }
        }
    }
}

// The seed files the libFuzzer runs start from: written to
// VELLORAN_WRITE_FUZZ_CORPUS when set (a scratch folder otherwise), one
// folder per target, and read back through the targets as the fuzzers will.
TEST(LoaderFuzzCorpus, SeedFilesReadBackAsTheyWereWritten) {
    const char* asked = std::getenv("VELLORAN_WRITE_FUZZ_CORPUS");
    const std::filesystem::path root =
        asked ? std::filesystem::path(asked)
              : std::filesystem::temp_directory_path() / "velloran-fuzz-seeds";
    for (const Corpus& c : MakeCorpus()) {
        const std::filesystem::path folder = root / c.target;
        std::filesystem::create_directories(folder);
        int n = 0;
        for (const Entry& e : c.entries) {
            SCOPED_TRACE(std::string(c.target) + ": " + e.name);
            const std::filesystem::path file = folder / ("seed" + std::to_string(n++));
            {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(e.bytes.data.data()),
                          static_cast<std::streamsize>(e.bytes.data.size()));
            }
            std::ifstream in(file, std::ios::binary);
            const std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
            EXPECT_EQ(back, e.bytes.data);
            EXPECT_EQ(c.run(back.data(), back.size()), e.valid ? 1 : 0);
        }
    }
    if (!asked) std::filesystem::remove_all(root);
}

// Inputs that once made a target fail (found by fuzzing or by hand) are kept
// under tools/fuzz/regressions/<target>/ and must run cleanly for good: a
// broken promise traps, a bad read stops the sanitizer build.
TEST(LoaderFuzzCorpus, RegressionInputsRunCleanly) {
    const std::pair<const char*, Target> targets[] = {
        {"coloured_mesh", fuzz_targets::ColouredMesh},
        {"bare_mesh", fuzz_targets::BareMesh},
        {"textured_objects", fuzz_targets::TexturedObjects},
        {"plain_objects", fuzz_targets::PlainObjects},
        {"keyframes", fuzz_targets::Keyframes},
        {"jpeg", fuzz_targets::Jpeg},
        {"png", fuzz_targets::Png},
        {"gif", fuzz_targets::Gif},
        {"targa", fuzz_targets::Targa},
        {"prepare", fuzz_targets::Prepare},
    };
    const std::filesystem::path root =
        std::filesystem::path(VELLORAN_SOURCE_DIR) / "tools/fuzz/regressions";
    int replayed = 0;
    for (const std::filesystem::directory_entry& folder :
         std::filesystem::directory_iterator(root)) {
        const std::string name = folder.path().filename().string();
        Target run = nullptr;
        for (const auto& [target, function] : targets)
            if (name == target) run = function;
        ASSERT_NE(run, nullptr) << "no fuzz target called " << name;
        for (const std::filesystem::directory_entry& file :
             std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(file.path().string());
            std::ifstream in(file.path(), std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            ASSERT_FALSE(bytes.empty());
            run(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

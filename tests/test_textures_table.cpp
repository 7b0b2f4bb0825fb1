// The texture table: its compiled-in records, preparation of real files
// through the slots, residency over loading and the whole timeline, the
// R5G6B5 fall-back, and the end of the program on a bad picture.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app/demo_state.h"
#include "app/loading.h"
#include "app/run_state.h"
#include "app/timeline.h"
#include "platform/audio.h"
#include "test_support.h"
#include "texture_fixtures.h"
#include "textures/texture_prepare.h"
#include "textures/texture_table.h"

using namespace testing_support;
using namespace texture_fixtures;

namespace {

struct Expected {
    const char* name;
    Format format;
    int flip, mip, preload;
    float upload, release;  // seconds of demo time; loading and exit as below
};
constexpr float kLoading = -1.0f;
constexpr float kEndOfLoading = -0.5f;
constexpr float kExit = 1000.0f;

const Expected kTable[kTextureSlots] = {
    {"pr0n\\kestrinelogo_intro.jpg", kFmtA8R8G8B8, 0, 0, 1, kLoading, 14.0f},
    {"pr0n\\velloran_logo.tga", kFmtA4R4G4B4, 0, 0, 1, kLoading, 28.5f},
    {"pr0n\\smoke_green.jpg", kFmtR5G6B5, 0, 1, 1, kLoading, 225.0f},
    {"pr0n\\panorama1.jpg", kFmtR5G6B5, 0, 0, 0, 28.5f, 40.0f},
    {"pr0n\\panorama2.jpg", kFmtR5G6B5, 0, 0, 0, 28.5f, 40.0f},
    {"pr0n\\panorama3.jpg", kFmtR5G6B5, 0, 0, 0, 28.5f, 40.0f},
    {"pr0n\\panorama4.jpg", kFmtR5G6B5, 0, 0, 0, 28.5f, 40.0f},
    {"pr0n\\panorama5.jpg", kFmtR5G6B5, 0, 0, 0, 28.5f, 40.0f},
    {"pr0n\\grid.png", kFmtR5G6B5, 0, 0, 0, 28.5f, 40.0f},
    {"pr0n\\icons.gif", kFmtR5G6B5, 0, 0, 0, 28.5f, 40.0f},
    {"pr0n\\meta_background.jpg", kFmtA8R8G8B8, 0, 0, 0, 40.0f, 94.0f},
    {"pr0n\\01-yellow.jpg", kFmtR5G6B5, 0, 1, 0, 40.0f, 67.0f},
    {"pr0n\\tx_01.jpg", kFmtR5G6B5, 0, 1, 0, 40.0f, 67.0f},
    {"pr0n\\tarrow_velloran.jpg", kFmtA8R8G8B8, 0, 0, 0, 40.0f, 241.0f},
    {"pr0n\\collect1.png", kFmtR5G6B5, 0, 0, 1, kLoading, 67.0f},
    {"pr0n\\cartoon.png", kFmtR5G6B5, 0, 1, 0, 67.0f, 94.0f},
    {"pr0n\\metal01.jpg", kFmtR5G6B5, 1, 1, 1, kLoading, 139.0f},
    {"pr0n\\sand.jpg", kFmtR5G6B5, 1, 1, 1, kLoading, 139.0f},
    {"pr0n\\metal02.jpg", kFmtR5G6B5, 1, 1, 1, kLoading, 139.0f},
    {"pr0n\\red-sky.jpg", kFmtR5G6B5, 1, 1, 1, kLoading, 139.0f},
    {"pr0n\\doors.jpg", kFmtR5G6B5, 1, 1, 1, kLoading, 139.0f},
    {"pr0n\\concrete.jpg", kFmtR5G6B5, 1, 1, 1, kLoading, 139.0f},
    {"pr0n\\tx_03.jpg", kFmtR5G6B5, 0, 1, 0, 139.0f, 225.0f},
    {"pr0n\\star.png", kFmtR5G6B5, 0, 1, 0, 139.0f, 156.0f},
    {"pr0n\\quillon-1.jpg", kFmtA8R8G8B8, 0, 0, 0, 94.0f, 99.0f},
    {"pr0n\\credits_background.jpg", kFmtR5G6B5, 0, 1, 0, 170.0f, 215.0f},
    {"pr0n\\credits.tga", kFmtA4R4G4B4, 0, 0, 0, 170.0f, 215.0f},
    {"pr0n\\quillon-3.jpg", kFmtA8R8G8B8, 0, 0, 0, 215.0f, 225.0f},
    {"pr0n\\greets.tga", kFmtA4R4G4B4, 0, 0, 0, 225.0f, 241.0f},
    {"pr0n\\sprite.png", kFmtR5G6B5, 0, 1, 0, 156.0f, 269.0f},
    {"pr0n\\quillon-2.jpg", kFmtA8R8G8B8, 0, 0, 0, 269.0f, kExit},
    {"pr0n\\loading_screen.jpg", kFmtA8R8G8B8, 0, 0, 0, kLoading, kEndOfLoading},
    {"pr0n\\top_bar.jpg", kFmtR5G6B5, 0, 0, 0, kLoading, kExit},
    {"pr0n\\bottom_bar.jpg", kFmtR5G6B5, 0, 0, 0, kLoading, kExit},
};

std::set<int> ResidentSlots() {
    std::set<int> s;
    for (int i = 0; i < kTextureSlots; ++i)
        if (gTextures[i].texture) s.insert(i);
    return s;
}

std::set<int> ExpectedResident(float t) {
    std::set<int> s;
    for (int i = 0; i < kTextureSlots; ++i)
        if (kTable[i].upload <= t && t < kTable[i].release) s.insert(i);
    return s;
}

class TexturesTable : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestPlatform();
        ResetRunState();
        recorder = new RecordingDevice();
        recorder->keepAfterRelease = true;
        gDevice = recorder;
        data = std::make_unique<TempDir>();
        WriteAllSlotPictures(data->path);
        SetDataRoot(data->path.string());
    }
    void TearDown() override {
        ReleaseAllTextures();
        SetDataRoot("");
        SetFatalHandler(nullptr);
        delete recorder;
        recorder = nullptr;
        gDevice = nullptr;
        data.reset();
    }

    // The loading part of the run: screen textures, then every other slot.
    // Returns the exit code when the program ended on the way, else -1.
    int Load() {
        try {
            PrepareScreenTextures();
            PreloadTextures();
        } catch (const ProcessExit& e) {
            return e.code;
        }
        return -1;
    }

    std::filesystem::path File(int slot) const {
        return data->path / "pr0n" / FilePart(kTable[slot].name);
    }

    RecordingDevice* recorder = nullptr;
    std::unique_ptr<TempDir> data;
};

}  // namespace

TEST_F(TexturesTable, CompiledRecordsAreTheTable) {
    for (int i = 0; i < kTextureSlots; ++i) {
        const TextureRecord& r = gTextures[i];
        EXPECT_STREQ(r.fileName, kTable[i].name) << i;
        EXPECT_EQ(r.format, kTable[i].format) << i;
        EXPECT_EQ(r.flip, kTable[i].flip) << i;
        EXPECT_EQ(r.mip, kTable[i].mip) << i;
        EXPECT_EQ(UploadedDuringLoading(i), kTable[i].preload == 1) << i;
        EXPECT_EQ(r.width, 0u);
        EXPECT_EQ(r.height, 0u);
        EXPECT_EQ(r.texture, nullptr);
        EXPECT_EQ(r.pixels, nullptr);
    }
}

TEST_F(TexturesTable, SlotsCarryTheirPicturesIntoTextures) {
    // grid.png, an R5G6B5 slot without chain: 3 x 2 pixels in a 4 x 2 texture.
    Picture p;
    p.width = 3;
    p.height = 2;
    p.pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
    WriteFile(File(8), EncodePng(p, false));
    PrepareTexture(8);
    const TextureRecord& r = gTextures[8];
    EXPECT_EQ(r.width, 3u);
    EXPECT_EQ(r.height, 2u);
    EXPECT_EQ(r.p2Width, 4u);
    EXPECT_EQ(r.p2Height, 2u);
    ASSERT_NE(r.pixels, nullptr);
    EXPECT_EQ(r.pixelBytes, 16u);
    UploadTexture(8);
    EXPECT_NE(r.pixels, nullptr);  // kept for an upload after a release
    ASSERT_NE(r.texture, nullptr);
    const auto* tex = static_cast<const RecordedTexture*>(r.texture);
    EXPECT_EQ(tex->format, kFmtR5G6B5);
    ASSERT_EQ(tex->levels.size(), 1u);
    const uint16_t expected[8] = {0xF800, 0x07E0, 0x001F, 0, 0xFFFF, 0x0000, 0x8410, 0};
    ASSERT_EQ(tex->levels[0].size(), sizeof expected);
    EXPECT_EQ(std::memcmp(tex->levels[0].data(), expected, sizeof expected), 0);

    // metal01.jpg, flipped with a chain: white above black comes out black
    // row first; five levels for 16 x 16.
    Picture halves = Uniform(16, 16, 0xFFFFFFFFu);
    for (size_t i = 8 * 16; i < halves.pixels.size(); ++i) halves.pixels[i] = 0xFF000000u;
    WriteFile(File(16), EncodeJpeg(halves, 95));
    PrepareTexture(16);
    UploadTexture(16);
    const auto* chain = static_cast<const RecordedTexture*>(gTextures[16].texture);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->levels.size(), 5u);
    uint16_t first = 0, last = 0;
    std::memcpy(&first, chain->levels[0].data(), 2);
    std::memcpy(&last, chain->levels[0].data() + 15 * 16 * 2, 2);
    EXPECT_LE(first >> 11, 2) << std::hex << first;
    EXPECT_GE(last >> 11, 29) << std::hex << last;
}

TEST_F(TexturesTable, ResidencyOverLoadingTheTimelineAndExit) {
    ASSERT_EQ(Load(), -1) << (gFatalMessages.empty() ? "" : gFatalMessages[0]);

    // After loading: every slot has its sizes; the preloaded slots and the
    // screen textures are resident; the rest wait as buffers.
    const std::set<int> preloaded = {0, 1, 2, 14, 16, 17, 18, 19, 20, 21};
    for (int i = 0; i < kTextureSlots; ++i) {
        const TextureRecord& r = gTextures[i];
        EXPECT_GT(r.width, 0u) << i;
        EXPECT_GT(r.p2Width, 0u) << i;
        const bool screen = i >= 31;
        EXPECT_EQ(r.texture != nullptr, screen || preloaded.count(i) == 1) << i;
        EXPECT_NE(r.pixels, nullptr) << i;  // every prepared picture is kept for the run
    }
    EXPECT_EQ(recorder->liveTextures, 13);

    // The end of loading lets go of the loading picture.
    ReleaseTexture(31);
    EXPECT_EQ(gTextures[31].texture, nullptr);
    EXPECT_NE(gTextures[32].texture, nullptr);
    EXPECT_NE(gTextures[33].pixels, nullptr);

    // Every window, entered half a second in, and once more later in it.
    for (int w = 0; w < kTimelineWindows; ++w) {
        for (float into : {0.5f, 2.5f}) {
            const float t = TimelineWindowStart(w) + into;
            RunTimeline(t - DemoTime(), true);
            ASSERT_EQ(TimelineLastWindow(), w) << t;
            EXPECT_EQ(ResidentSlots(), ExpectedResident(t))
                << "window " << w << " at " << t << " s";
            EXPECT_EQ(recorder->liveTextures, int(ExpectedResident(t).size())) << t;
            for (int i = 0; i < kTextureSlots; ++i)
                EXPECT_NE(gTextures[i].pixels, nullptr) << "slot " << i << " at " << t;
        }
    }

    // Past the end: the show is over and the last picture and the bars remain.
    EXPECT_FALSE(RunTimeline(kDemoEnd + 0.25f - DemoTime(), true));
    EXPECT_EQ(TimelineLastWindow(), -1);
    EXPECT_EQ(ResidentSlots(), (std::set<int>{30, 32, 33}));

    ReleaseAllTextures();
    EXPECT_TRUE(ResidentSlots().empty());
    EXPECT_EQ(recorder->liveTextures, 0);
    for (const TextureRecord& r : gTextures) EXPECT_EQ(r.pixels, nullptr);
}

TEST_F(TexturesTable, UploadAndReleaseAreIdempotent) {
    PrepareTexture(3);
    UploadTexture(3);
    Texture* first = gTextures[3].texture;
    ASSERT_NE(first, nullptr);
    const auto firstLevels = static_cast<const RecordedTexture*>(first)->levels;
    const size_t creates = recorder->CallsOf(CallKind::CreateTexture).size();
    UploadTexture(3);  // resident already: nothing happens
    EXPECT_EQ(gTextures[3].texture, first);
    EXPECT_EQ(recorder->CallsOf(CallKind::CreateTexture).size(), creates);

    ReleaseTexture(3);
    EXPECT_EQ(gTextures[3].texture, nullptr);
    EXPECT_EQ(recorder->liveTextures, 0);
    const size_t calls = recorder->calls.size();
    ReleaseTexture(3);  // empty slot: nothing happens
    ReleaseTexture(4);  // never prepared
    EXPECT_EQ(recorder->calls.size(), calls);

    // The prepared picture stays: a slot released can be uploaded again (a
    // run that goes back in time), to the same pixels.
    EXPECT_NE(gTextures[3].pixels, nullptr);
    UploadTexture(3);
    ASSERT_NE(gTextures[3].texture, nullptr);
    EXPECT_EQ(static_cast<const RecordedTexture*>(gTextures[3].texture)->levels, firstLevels);
}

// The residency record says which slots the timeline made resident; a
// restored copy of it is made true by uploading and releasing.
TEST_F(TexturesTable, ResidencyRecordIsBroughtBackByUploadsAndReleases) {
    for (int slot : {3, 4, 5}) PrepareTexture(slot);
    UploadTexture(3);
    UploadTexture(4);
    const std::shared_ptr<const void> saved = kTextureResidencyRecord.save();
    ReleaseTexture(3);
    UploadTexture(5);
    ASSERT_EQ(ResidentSlots(), (std::set<int>{4, 5}));
    kTextureResidencyRecord.restore(saved.get());
    BringTexturesResident();
    EXPECT_EQ(ResidentSlots(), (std::set<int>{3, 4}));
    EXPECT_EQ(recorder->liveTextures, 2);
}

TEST_F(TexturesTable, FailedUploadLeavesTheSlotWithoutTexture) {
    PrepareTexture(10);
    recorder->failTextureCreation = true;
    UploadTexture(10);
    EXPECT_EQ(gTextures[10].texture, nullptr);
    EXPECT_EQ(recorder->liveTextures, 0);
}

TEST_F(TexturesTable, WithoutA8R8G8B8TheThirtyTwoBitSlotsBecomeR5G6B5) {
    recorder->supportsA8R8G8B8 = false;
    ASSERT_EQ(Load(), -1);
    std::set<int> changed;
    for (int i = 0; i < kTextureSlots; ++i) {
        if (gTextures[i].format != kTable[i].format) {
            changed.insert(i);
            EXPECT_EQ(gTextures[i].format, kFmtR5G6B5) << i;
        }
    }
    EXPECT_EQ(changed, (std::set<int>{0, 10, 13, 24, 27, 30, 31}));
    // Their buffers hold 16-bit pixels and their textures are made in R5G6B5.
    EXPECT_EQ(gTextures[10].pixelBytes, gTextures[10].p2Width * gTextures[10].p2Height * 2);
    EXPECT_EQ(static_cast<const RecordedTexture*>(gTextures[0].texture)->format, kFmtR5G6B5);
    EXPECT_EQ(static_cast<const RecordedTexture*>(gTextures[31].texture)->format, kFmtR5G6B5);
}

TEST_F(TexturesTable, WithA8R8G8B8NoFormatChanges) {
    ASSERT_EQ(Load(), -1);
    for (int i = 0; i < kTextureSlots; ++i) EXPECT_EQ(gTextures[i].format, kTable[i].format) << i;
    EXPECT_EQ(gTextures[10].pixelBytes, gTextures[10].p2Width * gTextures[10].p2Height * 4);
}

TEST_F(TexturesTable, PicturesLargerThanTheDeviceAreHalved) {
    recorder->caps.maxTextureWidth = 4;
    recorder->caps.maxTextureHeight = 8;
    WriteFile(File(3), EncodeJpeg(Uniform(20, 9, 0xFF808080u), 90));
    PrepareTexture(3);
    EXPECT_EQ(gTextures[3].width, 2u);   // 20 -> 10 -> 5 -> 2
    EXPECT_EQ(gTextures[3].height, 4u);  // 9 -> 4
    EXPECT_EQ(gTextures[3].p2Width, 2u);
    EXPECT_EQ(gTextures[3].p2Height, 4u);
}

TEST_F(TexturesTable, BadPictureEndsTheProgramNamingTheFile) {
    struct Case {
        int slot;
        const char* how;  // "missing", "text", "cut", "damaged"
        std::string start, end;
    };
    const std::vector<Case> cases = {
        {31, "missing", "Opening pr0n\\loading_screen.jpg failed: the file does not exist", ""},
        {5, "text", "Unknown file type. (pr0n\\panorama3.jpg)", ""},
        {8, "cut", "Truncated PNG file (pr0n\\grid.png)", ""},
        {17, "cut", "Truncated JPEG file (pr0n\\sand.jpg)", ""},
        {28, "cut", "Truncated Targa file", " (pr0n\\greets.tga)"},
        {9, "damaged", "Corrupt GIF file: ", " (pr0n\\icons.gif)"},
    };
    for (const Case& c : cases) {
        if (&c != &cases.front()) SetUp();  // each case from a fresh table, device and data folder
        const std::filesystem::path path = File(c.slot);
        if (std::string(c.how) == "missing") {
            std::filesystem::remove(path);
        } else if (std::string(c.how) == "text") {
            WriteFile(path, {'h', 'e', 'l', 'l', 'o', '\n'});
        } else {
            std::vector<uint8_t> bytes;
            {
                FILE* f = std::fopen(path.string().c_str(), "rb");
                ASSERT_NE(f, nullptr);
                uint8_t buf[4096];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                    bytes.insert(bytes.end(), buf, buf + n);
                std::fclose(f);
            }
            if (std::string(c.how) == "cut") {
                bytes.resize(bytes.size() / 2);
            } else {  // the record after the GIF's colour table becomes unknown
                bytes[13 + (3u << ((bytes[10] & 7) + 1))] = 0x55;
            }
            WriteFile(path, bytes);
        }

        EXPECT_EQ(Load(), 0) << c.start;
        ASSERT_EQ(gFatalMessages.size(), 1u) << c.start;
        const std::string& m = gFatalMessages[0];
        EXPECT_EQ(m.rfind(c.start, 0), 0u) << m;
        if (c.end.empty()) {
            EXPECT_EQ(m, c.start);
        } else {
            EXPECT_TRUE(m.ends_with(c.end)) << m;
        }
        // The failing slot was left empty (the shutdown sequence that follows
        // in a run is the lifecycle's).
        EXPECT_EQ(gTextures[c.slot].texture, nullptr);
        EXPECT_EQ(gTextures[c.slot].pixels, nullptr);
        EXPECT_EQ(gTextures[c.slot].width, 0u);
        EXPECT_EQ(gTextures[c.slot].p2Width, 0u);
        TearDown();
    }
}

// Texture upload: rows honour the surface pitch, chains fill every level,
// unaccepted formats and failed creation report -1.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "test_support.h"
#include "texture_fixtures.h"
#include "textures/texture_prepare.h"
#include "textures/texture_upload.h"

using namespace testing_support;
using namespace texture_fixtures;

namespace {

// A device whose textures have rows `padding` bytes longer than the pixels,
// filled with a marker so stray writes show. Only CreateTexture does
// anything.
constexpr uint8_t kMarker = 0xCD;

// Each level is its own byte vector, sized once in the constructor, so a pointer handed out by
// LockRect stays good until Release deletes the object. It must therefore be made with new.
class PaddedTexture final : public Texture {
public:
    PaddedTexture(uint32_t w, uint32_t h, uint32_t levelCount, uint32_t bpp, uint32_t padding)
        : width_(w), height_(h), bpp_(bpp), padding_(padding) {
        // A count of 0 asks for the whole chain: the longer side is halved down to 1 and each step
        // counted, so 1024 x 512 gives 11 levels. The loop ends because 1 / 2 is 0.
        if (levelCount == 0)
            for (uint32_t s = std::max(w, h); s >= 1; s /= 2) ++levelCount;
        // The last row has its padding too: 1024 x 512 at 4 bytes per pixel and 64 bytes of
        // padding makes level 0 4160 * 512 bytes.
        for (uint32_t i = 0; i < levelCount; ++i)
            levels.emplace_back(size_t(Pitch(i)) * LevelHeight(i), kMarker);
    }
    uint32_t GetLevelCount() const override { return uint32_t(levels.size()); }
    DeviceResult GetLevelDesc(uint32_t level, LevelDesc* desc) const override {
        if (level >= levels.size()) return kFail;
        *desc = LevelDesc{kFmtA8R8G8B8, LevelWidth(level), LevelHeight(level)};
        // Only the pixel size is kept, so any texture of 2 bytes per pixel describes itself as
        // R5G6B5.
        if (bpp_ == 2) desc->format = kFmtR5G6B5;
        return kOk;
    }
    DeviceResult LockRect(uint32_t level, LockedRect* locked, uint32_t flags) override {
        if (level >= levels.size()) return kFail;
        // Noted after the range check, so the list has one entry for each lock that succeeded, in
        // order.
        lockFlags.push_back(flags);
        locked->pitch = int32_t(Pitch(level));
        locked->bits = levels[level].data();
        return kOk;
    }
    DeviceResult UnlockRect(uint32_t level) override { return level < levels.size() ? kOk : kFail; }
    void Release() override { delete this; }

    // In a chain that is not square the shorter side reaches 1 first and must stay there: 512 >>
    // 10 is 0, yet level 10 of 1024 x 512 is 1 x 1.
    uint32_t LevelWidth(uint32_t i) const { return std::max(1u, width_ >> i); }
    uint32_t LevelHeight(uint32_t i) const { return std::max(1u, height_ >> i); }
    // The padding does not shrink with the level: with 64 bytes, 1024 pixels of 4 bytes give 4160,
    // and the next level 2048 + 64 = 2112.
    uint32_t Pitch(uint32_t i) const { return LevelWidth(i) * bpp_ + padding_; }

    std::vector<std::vector<uint8_t>> levels;
    std::vector<uint32_t> lockFlags;

private:
    uint32_t width_, height_, bpp_, padding_;
};

class PaddedDevice final : public Device {
public:
    explicit PaddedDevice(uint32_t padding) : padding_(padding) {}
    DeviceResult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t, Format format,
                               Pool pool, Texture** texture) override {
        lastPool = pool;
        auto* t = new PaddedTexture(w, h, levels, format == kFmtA8R8G8B8 ? 4 : 2, padding_);
        // Kept without ownership, to give the test the concrete type; it dangles once the caller
        // has released the texture.
        last = t;
        *texture = t;
        return kOk;
    }
    PaddedTexture* last = nullptr;
    Pool lastPool = kPoolDefault;

    DeviceResult Clear(uint32_t, uint32_t, float, uint32_t) override { return kOk; }
    DeviceResult BeginScene(SceneDraws) override { return kOk; }
    DeviceResult EndScene() override { return kOk; }
    DeviceResult Present() override { return kOk; }
    DeviceResult GetDeviceCaps(DeviceCaps*) override { return kOk; }
    DeviceResult GetDisplayMode(DisplayMode*) override { return kOk; }
    DeviceResult CheckTextureFormat(Format, Format) override { return kOk; }
    DeviceResult CreateVertexBuffer(uint32_t, uint32_t, uint32_t, Pool, VertexBuffer**) override {
        return kFail;
    }
    DeviceResult CreateIndexBuffer(uint32_t, uint32_t, Format, Pool, IndexBuffer**) override {
        return kFail;
    }
    DeviceResult DrawPrimitiveUP(PrimitiveType, uint32_t, const void*, uint32_t) override {
        return kOk;
    }
    DeviceResult DrawPrimitive(PrimitiveType, uint32_t, uint32_t) override { return kOk; }
    DeviceResult DrawIndexedPrimitive(PrimitiveType, uint32_t, uint32_t, uint32_t,
                                      uint32_t) override {
        return kOk;
    }
    void Release() override {}

private:
    void OnStateCall(const StateCall&) override {}
    uint32_t padding_;
};

// Bytes 0, 1, 2, ... as a pixel buffer, so every byte is told apart.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> v(n);
    // The step of 7 alone repeats every 256 bytes, which would make all rows of 4096 bytes alike.
    // The slow term i / 251 shifts them: byte 0 is 0, byte 4096 is 16, so a row copied from its
    // neighbour's place shows.
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + i / 251);
    return v;
}

class TexturesUpload : public ::testing::Test {
protected:
    // The devices are locals of the test bodies and already destroyed here, so the global must not
    // keep pointing at one. This runs after a failed ASSERT as well.
    void TearDown() override { gDevice = nullptr; }
};

}  // namespace

TEST_F(TexturesUpload, RowsFollowThePitch) {
    // 1024 x 512 A8R8G8B8 without chain: 512 rows of 4096 bytes, each at
    // its own pitch of 4096 + 64; the padding is never written.
    PaddedDevice device(64);
    gDevice = &device;
    const std::vector<uint8_t> pixels = Counting(1024u * 512u * 4u);
    Texture* tex = nullptr;
    ASSERT_EQ(
        CreateTextureFromImage(pixels.data(), pixels.size(), &tex, 1024, 512, kFmtA8R8G8B8, 0), 0);
    ASSERT_EQ(tex, device.last);
    EXPECT_EQ(device.lastPool, kPoolManaged);
    ASSERT_EQ(device.last->levels.size(), 1u);
    EXPECT_EQ(device.last->lockFlags, std::vector<uint32_t>{kLockNone});
    const std::vector<uint8_t>& level = device.last->levels[0];
    for (uint32_t r = 0; r < 512; ++r) {
        ASSERT_EQ(
            std::memcmp(level.data() + size_t(r) * 4160, pixels.data() + size_t(r) * 4096, 4096), 0)
            << r;
        // The tail of the last row is checked too, which the level's size of 512 full pitches
        // allows.
        for (uint32_t k = 4096; k < 4160; ++k) ASSERT_EQ(level[size_t(r) * 4160 + k], kMarker) << r;
    }
    // Comes last, since it frees the bytes that `level` refers to.
    tex->Release();
}

TEST_F(TexturesUpload, ChainOf256R5G6B5FillsNineLevels) {
    RecordingDevice recorder;
    gDevice = &recorder;
    const PreparedImage img = PrepareImage(Gradient(256, 256, true),
                                           PrepareSettings{2048, 2048, false, true, kFmtR5G6B5});
    // The buffer is larger than the chain: 262144 bytes, of which the nine levels take 174762.
    ASSERT_EQ(img.pixelBytes, 2u * 256u * 256u * 2u);
    Texture* tex = nullptr;
    ASSERT_EQ(
        CreateTextureFromImage(img.pixels.get(), img.pixelBytes, &tex, 256, 256, kFmtR5G6B5, 1), 0);
    ASSERT_NE(tex, nullptr);

    const RecordedCall* create = recorder.CallsOf(CallKind::CreateTexture)[0];
    EXPECT_EQ(create->args[2], 0u);  // the whole chain
    EXPECT_EQ(create->args[4], uint32_t(kFmtR5G6B5));
    EXPECT_EQ(create->args[5], uint32_t(kPoolManaged));
    auto* recorded = static_cast<RecordedTexture*>(tex);
    ASSERT_EQ(recorded->levels.size(), 9u);
    EXPECT_EQ(recorder.CallsOf(CallKind::LockTexture).size(), 9u);
    EXPECT_EQ(recorder.CallsOf(CallKind::UnlockTexture).size(), 9u);
    // Level i holds (256 >> i) rows of (512 >> i) bytes, straight from the
    // buffer, one level after the other.
    size_t offset = 0;
    for (uint32_t i = 0; i < 9; ++i) {
        const size_t bytes = size_t(256 >> i) * (512 >> i);
        // The exact size shows that the recorder's rows have no padding, so one memcmp can cover
        // the whole level.
        ASSERT_EQ(recorded->levels[i].size(), bytes);
        EXPECT_EQ(std::memcmp(recorded->levels[i].data(), img.pixels.get() + offset, bytes), 0)
            << i;
        EXPECT_EQ(recorder.CallsOf(CallKind::LockTexture)[i]->args[1], uint32_t(kLockNone));
        offset += bytes;
    }
    // The pixels 65536 + 16384 + ... + 1 sum to (4 * 65536 - 1) / 3 = 87381, at 2 bytes each.
    EXPECT_EQ(offset, (4u * 256u * 256u - 1u) / 3u * 2u);
    tex->Release();
}

TEST_F(TexturesUpload, UnacceptedFormatsFailAfterCreation) {
    RecordingDevice recorder;
    gDevice = &recorder;
    // Enough for 4 bytes per pixel; the 16-bit formats need only the first half, so the buffer's
    // size is never why a format fails.
    const std::vector<uint8_t> pixels = Counting(16 * 16 * 4);
    for (Format f : {kFmtX8R8G8B8, kFmtX1R5G5B5}) {
        Texture* tex = nullptr;
        EXPECT_EQ(CreateTextureFromImage(pixels.data(), pixels.size(), &tex, 16, 16, f, 0), -1)
            << f;
        ASSERT_NE(tex, nullptr) << f;  // the created texture stays for the caller
        // The log is not cleared between formats, so this has to come before the accepted ones,
        // which do lock.
        EXPECT_TRUE(recorder.CallsOf(CallKind::LockTexture).empty());
        tex->Release();
    }
    for (Format f : {kFmtA8R8G8B8, kFmtR5G6B5, kFmtA1R5G5B5, kFmtA4R4G4B4}) {
        Texture* tex = nullptr;
        EXPECT_EQ(CreateTextureFromImage(pixels.data(), pixels.size(), &tex, 16, 16, f, 0), 0) << f;
        tex->Release();
    }
}

TEST_F(TexturesUpload, FailedCreationReturnsMinusOne) {
    RecordingDevice recorder;
    recorder.failTextureCreation = true;
    gDevice = &recorder;
    // Exactly 4 x 4 pixels of 4 bytes, so the -1 cannot come from a short buffer.
    const std::vector<uint8_t> pixels = Counting(64);
    Texture* tex = nullptr;
    EXPECT_EQ(CreateTextureFromImage(pixels.data(), pixels.size(), &tex, 4, 4, kFmtA8R8G8B8, 0),
              -1);
    EXPECT_EQ(tex, nullptr);
    EXPECT_EQ(recorder.liveTextures, 0);
}

TEST_F(TexturesUpload, ShortBufferIsNeverReadPast) {
    // A buffer one row short of level 0: the upload stops with -1 instead
    // of reading beyond it (ASan watches the copy).
    RecordingDevice recorder;
    gDevice = &recorder;
    // 224 of the 256 bytes level 0 needs, in a heap block of just that size, so that a read past
    // the seventh row leaves the allocation.
    auto pixels = std::make_unique<uint8_t[]>(8 * 7 * 4);
    Texture* tex = nullptr;
    EXPECT_EQ(CreateTextureFromImage(pixels.get(), 8 * 7 * 4, &tex, 8, 8, kFmtA8R8G8B8, 0), -1);
    // As with an unaccepted format, the texture made before the failure is left to the caller to
    // release.
    ASSERT_NE(tex, nullptr);
    tex->Release();
}

// The shared fixtures of the scene tests: slot textures that stand in for
// prepared pictures, the fields of recorded screen vertices, a recorder
// fixture (what a scene asks of the device) and a headless OpenGL fixture
// (what a frame shows), each starting from a clean texture table and random
// sequence and leaving nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "app/timeline.h"
#include "device/recording_device.h"
#include "gl_fixture.h"
#include "platform/platform.h"
#include "render/math.h"
#include "scenes/scenes.h"
#include "test_support.h"
#include "textures/texture_table.h"

namespace scene_testing {

// What the timeline hands `scene`'s draw at demo time t: its own window's
// start and end (also for a t outside it), drawn unless told otherwise.
inline SceneFrame SceneAt(const Scene& scene, float t, float frameTime = 0.0f, bool drawn = true) {
    for (int i = 0; i < kTimelineWindows; ++i)
        if (std::string(TimelineWindowName(i)) == scene.name)
            return SceneFrame{t, frameTime, TimelineWindowStart(i), TimelineWindowEnd(i), drawn};
    ADD_FAILURE() << scene.name << " has no window";
    return SceneFrame{t, frameTime, 0.0f, 0.0f, drawn};
}

// The three picture interludes, by their order in the show.
inline const Scene& PictureScene(int which) {
    const Scene* const pictures[] = {&kFirstPicture, &kSecondPicture, &kThirdPicture};
    return *pictures[which];
}
constexpr int kPictureCount = 3;

// Makes `slot` resident on gDevice as preparation and upload would leave it:
// the slot's picture and texture sizes, and an A8R8G8B8 texture of
// p2Width x p2Height whose picture part takes its texels from `texel` and
// the rest `pad`. Without `texel` the texture stays as made (recorder tests
// that only look at which texture a draw used).
inline Texture* MakeSlot(int slot, uint32_t width, uint32_t height, uint32_t p2Width,
                         uint32_t p2Height,
                         const std::function<uint32_t(uint32_t, uint32_t)>& texel = {},
                         uint32_t pad = 0) {
    Texture* t = nullptr;
    EXPECT_EQ(gDevice->CreateTexture(p2Width, p2Height, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t), kOk);
    if (!t) return nullptr;
    if (texel) {
        LockedRect locked{};
        EXPECT_EQ(t->LockRect(0, &locked, 0), kOk);
        for (uint32_t y = 0; y < p2Height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                    static_cast<size_t>(y) * locked.pitch);
            for (uint32_t x = 0; x < p2Width; ++x)
                row[x] = x < width && y < height ? texel(x, y) : pad;
        }
        t->UnlockRect(0);
    }
    TextureRecord& r = gTextures[slot];
    r.width = width;
    r.height = height;
    r.p2Width = p2Width;
    r.p2Height = p2Height;
    r.texture = t;
    return t;
}

// A slot of one colour, picture and padding alike, so that filtering at the
// picture's edges cannot change what a quad shows.
inline Texture* SolidSlot(int slot, uint32_t width, uint32_t height, uint32_t p2Width,
                          uint32_t p2Height, uint32_t argb) {
    return MakeSlot(
        slot, width, height, p2Width, p2Height, [=](uint32_t, uint32_t) { return argb; }, argb);
}

// Releases every slot texture.
inline void ReleaseSlots() {
    for (TextureRecord& r : gTextures) {
        if (r.texture) r.texture->Release();
        r.texture = nullptr;
    }
}

inline uint32_t Argb(int a, int r, int g, int b) {
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
           (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Screen vertex fields (28-byte layout) of a recorded draw.
struct Fields {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
inline Fields ScreenFields(const RecordedCall& draw, uint32_t i) {
    return Fields{VertexFloat(draw, i, 0),  VertexFloat(draw, i, 4),   VertexFloat(draw, i, 8),
                  VertexFloat(draw, i, 12), VertexColour(draw, i, 16), VertexFloat(draw, i, 20),
                  VertexFloat(draw, i, 24)};
}

// What every scene test starts from and leaves: a clean texture table, a
// fresh random sequence, fatal errors caught as ProcessExit; afterwards every
// scene cleaned up (so that no scene keeps buffers of a device that is gone
// into the next test), the slot textures released, the data root and the
// fatal handler back.
class CleanSceneState {
protected:
    void Begin() {
        testing_support::InstallTestPlatform();
        ResetRunState();
    }
    void End() {
        CleanupAllScenes();
        ReleaseSlots();
        ReleaseAllTextures();
        SetDataRoot("");
        SetFatalHandler(nullptr);
    }
};

// A recorder as the device.
class SceneTest : public ::testing::Test, protected CleanSceneState {
protected:
    void SetUp() override {
        Begin();
        device_.reset(testing_support::InstallRecorder());
    }
    void TearDown() override {
        End();
        device_.reset();
        gDevice = nullptr;
    }
    RecordingDevice& Device() { return *device_; }
    Texture* Slot(int slot, uint32_t width, uint32_t height, uint32_t p2Width, uint32_t p2Height) {
        return MakeSlot(slot, width, height, p2Width, p2Height);
    }

private:
    std::unique_ptr<RecordingDevice> device_;
};

// A fresh headless OpenGL device with stage 0 sampling linearly, as the
// lifecycle leaves it for the whole show.
class SceneFrameTest : public ::testing::Test, protected CleanSceneState {
protected:
    void SetUp() override {
        Begin();
        device_ = gl_fixture::OpenHeadlessGL();
        ASSERT_NE(device_, nullptr) << "no OpenGL context";
        device_->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
        device_->SetTextureStageState(0, kTssMinFilter, kTexfLinear);
        device_->SetTextureStageState(0, kTssMipFilter, kTexfLinear);
    }
    void TearDown() override { End(); }
    Device* GlDevice() { return device_; }
    // One frame as the timeline draws it: the target cleared to black and
    // depth 1, the letterbox viewport around `draw`, read back afterwards.
    std::vector<uint8_t> LetterboxFrame(const std::function<void()>& draw) {
        return gl_fixture::LetterboxFrame(device_, draw);
    }

private:
    Device* device_ = nullptr;
};

}  // namespace scene_testing

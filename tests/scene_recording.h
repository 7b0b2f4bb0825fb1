// Helpers for scene tests over the recorder: the texture-table set-up scenes
// read and the fields of recorded screen vertices. The states a draw ran
// with are in the draw itself (RecordedCall::state).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "device/recording_device.h"
#include "render/math.h"
#include "test_support.h"
#include "textures/texture_table.h"

namespace scene_testing {

// Gives a slot prepared sizes and a resident recorder texture.
inline Texture* MakeSlot(RecordingDevice* d, int slot, uint32_t width, uint32_t height,
                         uint32_t p2Width, uint32_t p2Height) {
    gTextures[slot].width = width;
    gTextures[slot].height = height;
    gTextures[slot].p2Width = p2Width;
    gTextures[slot].p2Height = p2Height;
    Texture* t = nullptr;
    d->CreateTexture(p2Width, p2Height, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t);
    gTextures[slot].texture = t;
    return t;
}

// Screen vertex fields (28-byte layout) of a recorded draw.
struct Fields {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
inline Fields ScreenFields(const RecordedCall& draw, uint32_t i) {
    return Fields{VertexFloat(draw, i, 0),   VertexFloat(draw, i, 4),  VertexFloat(draw, i, 8),
                  VertexFloat(draw, i, 12),  VertexColour(draw, i, 16), VertexFloat(draw, i, 20),
                  VertexFloat(draw, i, 24)};
}

// A recorder as the device, a clean texture table and a fresh random
// sequence; slot textures made with MakeSlot are released afterwards.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::InstallTestPlatform();
        device_.reset(testing_support::InstallRecorder());
        ResetTextureTable();
        ResetRandom();
    }
    void TearDown() override {
        for (TextureRecord& r : gTextures) {
            if (r.texture) r.texture->Release();
            r.texture = nullptr;
        }
        device_.reset();
        gDevice = nullptr;
    }
    RecordingDevice& Device() { return *device_; }
    Texture* Slot(int slot, uint32_t width, uint32_t height, uint32_t p2Width, uint32_t p2Height) {
        return MakeSlot(device_.get(), slot, width, height, p2Width, p2Height);
    }

private:
    std::unique_ptr<RecordingDevice> device_;
};

}  // namespace scene_testing

// The recording back end: draws nothing, keeps every call with its arguments,
// and with every draw the whole device state in force and a copy of the
// vertex and index data it consumed, so tests can assert exactly what a
// scene or engine drew, and how, without a GPU. Textures and buffers live in
// plain memory and can be read.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"

enum class CallKind {
    Clear,
    BeginScene,
    EndScene,
    Present,
    GetViewport,
    SetViewport,
    SetRenderState,
    SetTextureStageState,
    SetTexture,
    SetTransform,
    SetMaterial,
    SetLight,
    LightEnable,
    SetVertexShader,
    CreateTexture,
    CreateVertexBuffer,
    CreateIndexBuffer,
    SetStreamSource,
    SetIndices,
    DrawPrimitiveUP,
    DrawPrimitive,
    DrawIndexedPrimitive,
    LockTexture,
    UnlockTexture,
    ReleaseTexture,
    LockVertexBuffer,
    UnlockVertexBuffer,
    ReleaseVertexBuffer,
    LockIndexBuffer,
    UnlockIndexBuffer,
    ReleaseIndexBuffer,
};

struct RecordedCall {
    CallKind kind;
    // Arguments in declaration order, for example SetRenderState: {state,
    // value}; SetTextureStageState: {stage, state, value}; Clear: {flags,
    // colour, stencil}; DrawPrimitiveUP: {type, count, stride};
    // DrawPrimitive: {type, startVertex, count}; DrawIndexedPrimitive:
    // {type, minIndex, numVertices, startIndex, count}; locks: {offset, size,
    // flags} or {level, flags}; SetTexture: {stage}; SetTransform: {type};
    // SetLight / LightEnable: {index, enable}; SetVertexShader: {fvf}.
    uint32_t args[6];
    float z;             // Clear depth
    const void* object;  // the texture or buffer named by the call
    Matrix matrix;       // SetTransform
    Material material;   // SetMaterial
    Light light;         // SetLight
    Viewport viewport;   // Get/SetViewport
    // Draws: the state in force, and the data drawn.
    DeviceState state;
    uint32_t stride;                // bytes per vertex as drawn
    std::vector<uint8_t> vertices;  // every vertex consumed, in draw order
                                    // (indexed draws: resolved through the indices)
    std::vector<uint32_t> indices;  // indexed draws: the indices read
    bool outOfRange;                // a draw read past its buffer (bytes zero-filled)
};

class RecordedTexture final : public Texture {
public:
    RecordedTexture(uint32_t width, uint32_t height, uint32_t levels, Format format);
    uint32_t GetLevelCount() const override;
    DeviceResult GetLevelDesc(uint32_t level, LevelDesc* desc) const override;
    DeviceResult LockRect(uint32_t level, LockedRect* locked, uint32_t flags) override;
    DeviceResult UnlockRect(uint32_t level) override;
    void Release() override;

    Format format;
    uint32_t width, height;
    uint32_t bytesPerPixel;
    std::vector<std::vector<uint8_t>> levels;  // each level tightly packed
    class RecordingDevice* owner = nullptr;
};

class RecordedVertexBuffer final : public VertexBuffer {
public:
    explicit RecordedVertexBuffer(uint32_t length) : data(length) {}
    DeviceResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override;
    DeviceResult Unlock() override;
    uint32_t Length() const override { return static_cast<uint32_t>(data.size()); }
    void Release() override;

    std::vector<uint8_t> data;
    bool locked = false;
    class RecordingDevice* owner = nullptr;
};

class RecordedIndexBuffer final : public IndexBuffer {
public:
    RecordedIndexBuffer(uint32_t length, Format f) : data(length), format(f) {}
    DeviceResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override;
    DeviceResult Unlock() override;
    uint32_t Length() const override { return static_cast<uint32_t>(data.size()); }
    void Release() override;

    std::vector<uint8_t> data;
    Format format;
    bool locked = false;
    class RecordingDevice* owner = nullptr;
};

class RecordingDevice final : public Device {
public:
    RecordingDevice();
    ~RecordingDevice() override;

    DeviceResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    // Logged with args[0] = the SceneDraws value.
    DeviceResult BeginScene(SceneDraws draws) override;
    DeviceResult EndScene() override;
    DeviceResult Present() override;
    DeviceResult GetDeviceCaps(DeviceCaps* caps) override;
    DeviceResult GetDisplayMode(DisplayMode* mode) override;
    DeviceResult CheckTextureFormat(Format displayFormat, Format textureFormat) override;
    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** texture) override;
    DeviceResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                    VertexBuffer** buffer) override;
    DeviceResult CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                   IndexBuffer** buffer) override;
    DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) override;
    DeviceResult DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                               uint32_t primitiveCount) override;
    DeviceResult DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                      uint32_t startIndex, uint32_t primitiveCount) override;
    void Release() override;

    // ---- for tests
    std::vector<RecordedCall> calls;
    DeviceCaps caps;                   // what GetDeviceCaps reports (max texture 2048 by default)
    DisplayMode displayMode;           // what GetDisplayMode reports
    bool failTextureCreation = false;  // CreateTexture fails while set
    bool failBufferCreation = false;   // CreateVertexBuffer and CreateIndexBuffer fail while set
    bool supportsA8R8G8B8 = true;      // CheckTextureFormat's answer for A8R8G8B8
    bool keepAfterRelease = false;     // Release only marks the device released
    bool released = false;
    void (*onPresent)() = nullptr;  // called at every Present, after it is logged

    int liveTextures = 0, liveVertexBuffers = 0, liveIndexBuffers = 0;

    // Calls of one kind, in order.
    std::vector<const RecordedCall*> CallsOf(CallKind kind) const;
    // Every draw call (of the three kinds), in order.
    std::vector<const RecordedCall*> Draws() const;
    void ClearLog() { calls.clear(); }

    // Appends a call of `kind` to the log.
    RecordedCall& Record(CallKind kind);

private:
    // Logs every state call with its arguments.
    void OnStateCall(const StateCall& call) override;
    RecordedCall& RecordDraw(CallKind kind);
    friend class RecordedTexture;
    friend class RecordedVertexBuffer;
    friend class RecordedIndexBuffer;
};

// Reads field `offset` of vertex `i` of a recorded draw as a float or a packed colour.
float VertexFloat(const RecordedCall& draw, uint32_t i, uint32_t offset);
uint32_t VertexColour(const RecordedCall& draw, uint32_t i, uint32_t offset);

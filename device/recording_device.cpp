/*
 * Stands in for a graphics device by logging calls instead of drawing. Device, texture and buffer
 * calls append a RecordedCall through Record; textures and buffers keep their contents in ordinary
 * memory and log through their owner pointer. State changes arrive through OnStateCall, and draws
 * go through RecordDraw, which copies the current state. A draw also copies the vertex bytes it
 * would have read, so its entry stays readable after buffers are rewritten or released. CallsOf,
 * Draws, VertexFloat and VertexColour then read the log back.
 */
#include "device/recording_device.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "device/device_defaults.h"
#include "device/vertex_format.h"

namespace {

// Objects still alive per recorder, so a recorder that goes away first
// leaves no dangling owner pointers behind.
struct RecorderObjects {
    // Keyed by the recorder's address: the Create calls insert, an object's Release erases, and
    // the recorder's destructor drops the key. Were the key left behind, a new recorder at the
    // same address would inherit pointers that are not its own.
    std::map<const RecordingDevice*, std::set<RecordedTexture*>> textures;
    std::map<const RecordingDevice*, std::set<RecordedVertexBuffer*>> vertexBuffers;
    std::map<const RecordingDevice*, std::set<RecordedIndexBuffer*>> indexBuffers;
};

RecorderObjects gRecorderObjects;

}  // namespace

// ------------------------------------------------------------------ texture

RecordedTexture::RecordedTexture(uint32_t w, uint32_t h, uint32_t levelCount, Format f)
    : format(f), width(w), height(h), bytesPerPixel(TexelBytesOf(f)) {
    // A 256 x 64 texture halves its longer side eight times to reach 1, which with level 0 makes 9
    // levels.
    if (levelCount == 0) {  // full chain down to 1 x 1
        levelCount = 1;
        for (uint32_t s = std::max(w, h); s > 1; s /= 2) ++levelCount;
    }
    for (uint32_t i = 0; i < levelCount; ++i) {
        // The shorter side reaches 1 first and has to stay there: level 7 of 256 x 64 is 2 x 1,
        // since 64 >> 7 alone would give 0 and an empty level.
        const uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
        // Levels are zero-filled and tightly packed, so the pitch LockRect reports is simply the
        // level's width times the texel size.
        levels.emplace_back(static_cast<size_t>(lw) * lh * bytesPerPixel, 0);
    }
}

uint32_t RecordedTexture::GetLevelCount() const { return static_cast<uint32_t>(levels.size()); }

DeviceResult RecordedTexture::GetLevelDesc(uint32_t level, LevelDesc* desc) const {
    // A level past the chain fails and leaves desc unwritten.
    if (level >= levels.size()) return kFail;
    desc->format = format;
    desc->width = std::max(1u, width >> level);
    desc->height = std::max(1u, height >> level);
    return kOk;
}

// Logs first and checks afterwards, so a lock of a level that does not exist still shows in the
// log. The pointer handed out is the texture's own storage: writes through it take effect at once,
// with nothing copied back in UnlockRect. An object whose recorder is gone has a null owner and
// still locks, unlogged.
DeviceResult RecordedTexture::LockRect(uint32_t level, LockedRect* locked, uint32_t flags) {
    if (owner) {
        RecordedCall& c = owner->Record(CallKind::LockTexture);
        c.args[0] = level;
        c.args[1] = flags;
        c.object = this;
    }
    if (level >= levels.size()) return kFail;
    // The level's own width counts, not the texture's: at 4 bytes per texel, level 3 of a 256 wide
    // texture has a pitch of 32 * 4 = 128.
    locked->pitch = static_cast<int32_t>(std::max(1u, width >> level) * bytesPerPixel);
    locked->bits = levels[level].data();
    return kOk;
}

DeviceResult RecordedTexture::UnlockRect(uint32_t level) {
    if (owner) {
        RecordedCall& c = owner->Record(CallKind::UnlockTexture);
        c.args[0] = level;
        c.object = this;
    }
    return level < levels.size() ? kOk : kFail;
}

// Destroys the object on the first call; there is no reference count. The owner's log, live count
// and registry are settled before the delete, because the recorder's destructor writes through the
// registered pointers. The logged address outlives the object, so use it to tell objects apart,
// not to read through.
void RecordedTexture::Release() {
    if (owner) {
        owner->Record(CallKind::ReleaseTexture).object = this;
        owner->liveTextures--;
        owner->ForgetResource(this);
        gRecorderObjects.textures[owner].erase(this);
    }
    delete this;
}

// ------------------------------------------------------------------ buffers

namespace {

// Records the lock and hands out `size` bytes from `offset` (0 = to the end).
template <typename Buffer>
DeviceResult LockBytes(Buffer* b, CallKind kind, uint32_t offset, uint32_t size, void** out,
                       uint32_t flags) {
    if (b->owner) {
        // Filled in before size is worked out below, so the log holds what the caller asked for, a
        // 0 included.
        RecordedCall& c = b->owner->Record(kind);
        c.args[0] = offset;
        c.args[1] = size;
        c.args[2] = flags;
        c.object = b;
    }
    // With 100 bytes and offset 40, size 0 becomes 60. An offset beyond the end skips this, as the
    // subtraction would wrap round, and is refused by the next check.
    if (size == 0 && offset <= b->data.size())
        size = static_cast<uint32_t>(b->data.size()) - offset;
    // Comparing with the bytes left, rather than adding offset and size, cannot overflow: 70 bytes
    // from offset 40 of 100 fail because 70 > 60. An offset exactly at the end with size 0
    // succeeds with an empty range.
    if (offset > b->data.size() || size > b->data.size() - offset) return kFail;
    // A flag, not a count: one Unlock clears it however many locks came before, and a failed lock
    // leaves it as it was.
    b->locked = true;
    *out = b->data.data() + offset;
    return kOk;
}

}  // namespace

DeviceResult RecordedVertexBuffer::Lock(uint32_t offset, uint32_t size, void** out,
                                        uint32_t flags) {
    return LockBytes(this, CallKind::LockVertexBuffer, offset, size, out, flags);
}

DeviceResult RecordedVertexBuffer::Unlock() {
    if (owner) owner->Record(CallKind::UnlockVertexBuffer).object = this;
    locked = false;
    return kOk;
}

void RecordedVertexBuffer::Release() {
    if (owner) {
        owner->Record(CallKind::ReleaseVertexBuffer).object = this;
        owner->liveVertexBuffers--;
        owner->ForgetResource(this);
        gRecorderObjects.vertexBuffers[owner].erase(this);
    }
    delete this;
}

DeviceResult RecordedIndexBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
    return LockBytes(this, CallKind::LockIndexBuffer, offset, size, out, flags);
}

DeviceResult RecordedIndexBuffer::Unlock() {
    if (owner) owner->Record(CallKind::UnlockIndexBuffer).object = this;
    locked = false;
    return kOk;
}

void RecordedIndexBuffer::Release() {
    if (owner) {
        owner->Record(CallKind::ReleaseIndexBuffer).object = this;
        owner->liveIndexBuffers--;
        owner->ForgetResource(this);
        gRecorderObjects.indexBuffers[owner].erase(this);
    }
    delete this;
}

// ------------------------------------------------------------------ device

RecordingDevice::RecordingDevice() {
    caps = DeviceCaps{0, kDevCapsHwTransformAndLight, 2048, 2048};
    displayMode = DisplayMode{kDeviceWidth, kDeviceHeight, 60, kFmtX8R8G8B8};
}

// Objects may outlive the recorder. Clearing their owner turns off logging and bookkeeping in
// their methods, so they can still be locked and released afterwards.
RecordingDevice::~RecordingDevice() {
    for (RecordedTexture* t : gRecorderObjects.textures[this]) t->owner = nullptr;
    for (RecordedVertexBuffer* b : gRecorderObjects.vertexBuffers[this]) b->owner = nullptr;
    for (RecordedIndexBuffer* b : gRecorderObjects.indexBuffers[this]) b->owner = nullptr;
    gRecorderObjects.textures.erase(this);
    gRecorderObjects.vertexBuffers.erase(this);
    gRecorderObjects.indexBuffers.erase(this);
    // Another device may have become the current one since, and that one must stay.
    if (gDevice == this) gDevice = nullptr;
}

// Returns the new last entry for the caller to fill in. Finish filling it before anything else is
// recorded.
RecordedCall& RecordingDevice::Record(CallKind kind) {
    calls.emplace_back();
    RecordedCall& c = calls.back();
    c.kind = kind;
    return c;
}

RecordedCall& RecordingDevice::RecordDraw(CallKind kind) {
    RecordedCall& c = Record(kind);
    // A copy, so state set after the draw does not change what the entry shows.
    c.state = State();
    return c;
}

DeviceResult RecordingDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    RecordedCall& c = Record(CallKind::Clear);
    c.args[0] = flags;
    c.args[1] = colour;
    c.args[2] = stencil;
    c.z = z;
    c.viewport = State().viewport;
    return kOk;
}

DeviceResult RecordingDevice::BeginScene(SceneDraws draws) {
    Record(CallKind::BeginScene).args[0] = draws;
    return kOk;
}
DeviceResult RecordingDevice::EndScene() {
    Record(CallKind::EndScene);
    return kOk;
}
DeviceResult RecordingDevice::Present() {
    Record(CallKind::Present);
    // Runs after the Present entry is in the log, so the callback finds the finished frame there,
    // and calls it makes itself come after it.
    if (onPresent) onPresent();
    return kOk;
}

DeviceResult RecordingDevice::GetDeviceCaps(DeviceCaps* out) {
    *out = caps;
    return kOk;
}
DeviceResult RecordingDevice::GetDisplayMode(DisplayMode* out) {
    *out = displayMode;
    return kOk;
}

DeviceResult RecordingDevice::CheckTextureFormat(Format, Format textureFormat) {
    // This format alone answers by a switch, so a run can be made to see a device with or without
    // it. Other formats are accepted when their texel size is known.
    if (textureFormat == kFmtA8R8G8B8) return supportsA8R8G8B8 ? kOk : kFail;
    return TexelBytesOf(textureFormat) != 0 ? kOk : kFail;
}

// Turns a state call into a log entry of the matching kind. Matrix, material, light and viewport
// are copied by value when given, so the entry does not depend on the caller's memory.
void RecordingDevice::OnStateCall(const StateCall& call) {
    CallKind kind = CallKind::SetRenderState;
    switch (call.kind) {
    case StateCallKind::GetViewport: kind = CallKind::GetViewport; break;
    case StateCallKind::SetViewport: kind = CallKind::SetViewport; break;
    case StateCallKind::SetRenderState: kind = CallKind::SetRenderState; break;
    case StateCallKind::SetTextureStageState: kind = CallKind::SetTextureStageState; break;
    case StateCallKind::SetTexture: kind = CallKind::SetTexture; break;
    case StateCallKind::SetTransform: kind = CallKind::SetTransform; break;
    case StateCallKind::SetMaterial: kind = CallKind::SetMaterial; break;
    case StateCallKind::SetLight: kind = CallKind::SetLight; break;
    case StateCallKind::LightEnable: kind = CallKind::LightEnable; break;
    case StateCallKind::SetVertexShader: kind = CallKind::SetVertexShader; break;
    case StateCallKind::SetStreamSource: kind = CallKind::SetStreamSource; break;
    case StateCallKind::SetIndices: kind = CallKind::SetIndices; break;
    case StateCallKind::ApplyStateBlock: return;  // a snapshot put back, not a call of the run
    }
    RecordedCall& c = Record(kind);
    std::copy(call.args, call.args + 3, c.args);
    c.object = call.object;
    if (call.matrix) c.matrix = *call.matrix;
    if (call.material) c.material = *call.material;
    if (call.light) c.light = *call.light;
    if (call.viewport) c.viewport = *call.viewport;
}

DeviceResult RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                            uint32_t usage, Format format, Pool pool,
                                            Texture** texture) {
    // Logged before the checks, so refused creations appear too; their object is not set, and the
    // caller's pointer is null. A levels value of 0 stays 0 in the log, though the texture gets
    // its full chain.
    RecordedCall& c = Record(CallKind::CreateTexture);
    c.args[0] = width;
    c.args[1] = height;
    c.args[2] = levels;
    c.args[3] = usage;
    c.args[4] = format;
    c.args[5] = pool;
    *texture = nullptr;
    if (failTextureCreation || width == 0 || height == 0 || TexelBytesOf(format) == 0 ||
        width > caps.maxTextureWidth || height > caps.maxTextureHeight) {
        return kFail;
    }
    auto* t = new RecordedTexture(width, height, levels, format);
    t->owner = this;
    // Registering and counting here pair with the erase and decrement in Release; change one side
    // and the other must follow.
    gRecorderObjects.textures[this].insert(t);
    liveTextures++;
    c.object = t;
    *texture = t;
    return kOk;
}

DeviceResult RecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t code,
                                                 Pool pool, VertexBuffer** buffer) {
    RecordedCall& c = Record(CallKind::CreateVertexBuffer);
    c.args[0] = length;
    c.args[1] = usage;
    c.args[2] = code;
    c.args[3] = pool;
    *buffer = nullptr;
    if (failBufferCreation) return kFail;
    auto* b = new RecordedVertexBuffer(length);
    b->owner = this;
    gRecorderObjects.vertexBuffers[this].insert(b);
    liveVertexBuffers++;
    c.object = b;
    *buffer = b;
    return kOk;
}

DeviceResult RecordingDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format,
                                                Pool pool, IndexBuffer** buffer) {
    RecordedCall& c = Record(CallKind::CreateIndexBuffer);
    c.args[0] = length;
    c.args[1] = usage;
    c.args[2] = format;
    c.args[3] = pool;
    *buffer = nullptr;
    // Holding to these two formats lets DrawIndexedPrimitive take an index as 4 bytes for
    // kFmtIndex32 and 2 bytes otherwise.
    if (failBufferCreation || (format != kFmtIndex16 && format != kFmtIndex32)) return kFail;
    auto* b = new RecordedIndexBuffer(length, format);
    b->owner = this;
    gRecorderObjects.indexBuffers[this].insert(b);
    liveIndexBuffers++;
    c.object = b;
    *buffer = b;
    return kOk;
}

DeviceResult RecordingDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t count,
                                              const void* vertices, uint32_t stride) {
    RecordedCall& c = RecordDraw(CallKind::DrawPrimitiveUP);
    c.args[0] = type;
    c.args[1] = count;
    c.args[2] = stride;
    c.stride = stride;
    const size_t bytes = static_cast<size_t>(VertexCountOf(type, count)) * stride;
    const auto* p = static_cast<const uint8_t*>(vertices);
    c.vertices.assign(p, p + bytes);
    // Comes after RecordDraw took its snapshot, so the entry shows the stream source as it was
    // before this draw.
    UnsetStreamSource();
    return kOk;
}

DeviceResult RecordingDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                                            uint32_t count) {
    RecordedCall& c = RecordDraw(CallKind::DrawPrimitive);
    c.args[0] = type;
    c.args[1] = startVertex;
    c.args[2] = count;
    const uint32_t streamStride = State().streamStride;
    c.stride = streamStride;
    c.object = State().streamSource;
    const uint32_t n = VertexCountOf(type, count);
    // Sized and zeroed up front, so vertex i sits at i * stride even when others could not be
    // read; those stay zero and outOfRange is set.
    c.vertices.assign(static_cast<size_t>(n) * streamStride, 0);
    auto* vb = static_cast<RecordedVertexBuffer*>(State().streamSource);
    for (uint32_t i = 0; i < n; ++i) {
        // With stride 20, startVertex 4 and i = 2, the vertex begins at byte 120, so the buffer
        // needs at least 140 bytes.
        const size_t at = (static_cast<size_t>(startVertex) + i) * streamStride;
        if (!vb || at + streamStride > vb->data.size()) {
            c.outOfRange = true;
            continue;
        }
        std::memcpy(&c.vertices[static_cast<size_t>(i) * streamStride], &vb->data[at],
                    streamStride);
    }
    return kOk;
}

// Logs the indices and also expands them: vertices gets one vertex per index, in index order. A
// vertex shared by two triangles therefore appears twice, and VertexFloat's i counts positions in
// the index list, not buffer vertices.
DeviceResult RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex,
                                                   uint32_t numVertices, uint32_t startIndex,
                                                   uint32_t count) {
    RecordedCall& c = RecordDraw(CallKind::DrawIndexedPrimitive);
    c.args[0] = type;
    c.args[1] = minIndex;
    c.args[2] = numVertices;
    c.args[3] = startIndex;
    c.args[4] = count;
    const uint32_t streamStride = State().streamStride, baseVertex = State().baseVertexIndex;
    c.args[5] = baseVertex;
    c.stride = streamStride;
    c.object = State().streamSource;
    const uint32_t n = VertexCountOf(type, count);
    auto* ib = static_cast<RecordedIndexBuffer*>(State().indices);
    auto* vb = static_cast<RecordedVertexBuffer*>(State().streamSource);
    c.vertices.assign(static_cast<size_t>(n) * streamStride, 0);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t index = 0;
        const uint32_t size = ib && ib->format == kFmtIndex32 ? 4 : 2;
        const size_t at = (static_cast<size_t>(startIndex) + k) * size;
        if (!ib || at + size > ib->data.size()) {
            c.outOfRange = true;
            // A placeholder keeps indices[k] and vertex k in step.
            c.indices.push_back(0);
            continue;
        }
        if (size == 4) {
            std::memcpy(&index, &ib->data[at], 4);
        } else {
            uint16_t i16;
            std::memcpy(&i16, &ib->data[at], 2);
            index = i16;
        }
        c.indices.push_back(index);
        // Compared before baseVertex is added, as minIndex and numVertices describe the raw
        // indices. An index outside only marks the call; its vertex is still copied if the buffer
        // holds it.
        if (index < minIndex || index >= minIndex + numVertices) c.outOfRange = true;
        // Index 5 with baseVertex 100 and stride 32 starts at byte 105 * 32 = 3360.
        const size_t vat = (static_cast<size_t>(baseVertex) + index) * streamStride;
        if (!vb || vat + streamStride > vb->data.size()) {
            c.outOfRange = true;
            continue;
        }
        std::memcpy(&c.vertices[static_cast<size_t>(k) * streamStride], &vb->data[vat],
                    streamStride);
    }
    return kOk;
}

// With keepAfterRelease set, the recorder and its log survive for reading, and whoever holds it
// must delete it. Otherwise it is gone on return.
void RecordingDevice::Release() {
    if (keepAfterRelease) {
        released = true;
        if (gDevice == this) gDevice = nullptr;
        return;
    }
    delete this;
}

// The pointers lead into the log itself, in call order, so they last no longer than its entries.
std::vector<const RecordedCall*> RecordingDevice::CallsOf(CallKind kind) const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : calls)
        if (c.kind == kind) out.push_back(&c);
    return out;
}

std::vector<const RecordedCall*> RecordingDevice::Draws() const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : calls)
        if (c.kind == CallKind::DrawPrimitiveUP || c.kind == CallKind::DrawPrimitive ||
            c.kind == CallKind::DrawIndexedPrimitive)
            out.push_back(&c);
    return out;
}

// Reads 4 bytes at i * stride + offset: vertex 2, stride 28, offset 12 means byte 68. Past the end
// it gives 0, which looks the same as a stored 0.
float VertexFloat(const RecordedCall& draw, uint32_t i, uint32_t offset) {
    float f = 0.0f;
    const size_t at = static_cast<size_t>(i) * draw.stride + offset;
    if (at + 4 <= draw.vertices.size()) std::memcpy(&f, &draw.vertices[at], 4);
    return f;
}

uint32_t VertexColour(const RecordedCall& draw, uint32_t i, uint32_t offset) {
    uint32_t v = 0;
    const size_t at = static_cast<size_t>(i) * draw.stride + offset;
    // Copied as a raw 32-bit value, since going through a float could alter the bits.
    if (at + 4 <= draw.vertices.size()) std::memcpy(&v, &draw.vertices[at], 4);
    return v;
}

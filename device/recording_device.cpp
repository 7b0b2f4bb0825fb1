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
    std::map<const RecordingDevice*, std::set<RecordedTexture*>> textures;
    std::map<const RecordingDevice*, std::set<RecordedVertexBuffer*>> vertexBuffers;
    std::map<const RecordingDevice*, std::set<RecordedIndexBuffer*>> indexBuffers;
};

RecorderObjects gRecorderObjects;

}  // namespace

// ------------------------------------------------------------------ texture

RecordedTexture::RecordedTexture(uint32_t w, uint32_t h, uint32_t levelCount, Format f)
    : format(f), width(w), height(h), bytesPerPixel(TexelBytesOf(f)) {
    if (levelCount == 0) {  // full chain down to 1 x 1
        levelCount = 1;
        for (uint32_t s = std::max(w, h); s > 1; s /= 2) ++levelCount;
    }
    for (uint32_t i = 0; i < levelCount; ++i) {
        const uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
        levels.emplace_back(static_cast<size_t>(lw) * lh * bytesPerPixel, 0);
    }
}

uint32_t RecordedTexture::GetLevelCount() const { return static_cast<uint32_t>(levels.size()); }

DeviceResult RecordedTexture::GetLevelDesc(uint32_t level, LevelDesc* desc) const {
    if (level >= levels.size()) return kFail;
    desc->format = format;
    desc->width = std::max(1u, width >> level);
    desc->height = std::max(1u, height >> level);
    return kOk;
}

DeviceResult RecordedTexture::LockRect(uint32_t level, LockedRect* locked, uint32_t flags) {
    if (owner) {
        RecordedCall& c = owner->Record(CallKind::LockTexture);
        c.args[0] = level;
        c.args[1] = flags;
        c.object = this;
    }
    if (level >= levels.size()) return kFail;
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

void RecordedTexture::Release() {
    if (owner) {
        owner->Record(CallKind::ReleaseTexture).object = this;
        owner->liveTextures--;
        for (int s = 0; s < 2; ++s)
            if (owner->state.textures[s] == this) owner->state.textures[s] = nullptr;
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
        RecordedCall& c = b->owner->Record(kind);
        c.args[0] = offset;
        c.args[1] = size;
        c.args[2] = flags;
        c.object = b;
    }
    if (size == 0 && offset <= b->data.size())
        size = static_cast<uint32_t>(b->data.size()) - offset;
    if (offset > b->data.size() || size > b->data.size() - offset) return kFail;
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
        if (owner->stream_ == this) owner->stream_ = nullptr;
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
        if (owner->indices_ == this) owner->indices_ = nullptr;
        gRecorderObjects.indexBuffers[owner].erase(this);
    }
    delete this;
}

// ------------------------------------------------------------------ device

RecordingDevice::RecordingDevice() {
    caps = DeviceCaps{0, kDevCapsHwTransformAndLight, 2048, 2048};
    displayMode = DisplayMode{kDeviceWidth, kDeviceHeight, 60, kFmtX8R8G8B8};
    // The device defaults, as the OpenGL back end starts from them.
    state = RecordedState{};
    for (size_t i = 0; i < kRenderStateDefaultCount; ++i)
        state.render[kRenderStateDefaults[i].state] = kRenderStateDefaults[i].value;
    for (size_t i = 0; i < kStageStateDefaultCount; ++i) {
        state.stage[0][kStageStateDefaults[i].state] = kStageStateDefaults[i].stage0;
        state.stage[1][kStageStateDefaults[i].state] = kStageStateDefaults[i].stage1;
    }
    state.world = state.view = state.projection = IdentityMatrix();
    state.texture[0] = state.texture[1] = IdentityMatrix();
    state.viewport = kDefaultViewport;
}

RecordingDevice::~RecordingDevice() {
    for (RecordedTexture* t : gRecorderObjects.textures[this]) t->owner = nullptr;
    for (RecordedVertexBuffer* b : gRecorderObjects.vertexBuffers[this]) b->owner = nullptr;
    for (RecordedIndexBuffer* b : gRecorderObjects.indexBuffers[this]) b->owner = nullptr;
    gRecorderObjects.textures.erase(this);
    gRecorderObjects.vertexBuffers.erase(this);
    gRecorderObjects.indexBuffers.erase(this);
    if (gDevice == this) gDevice = nullptr;
}

RecordedCall& RecordingDevice::Record(CallKind kind) {
    calls.emplace_back();
    RecordedCall& c = calls.back();
    c.kind = kind;
    return c;
}

RecordedCall& RecordingDevice::RecordDraw(CallKind kind) {
    RecordedCall& c = Record(kind);
    c.state = state;
    return c;
}

DeviceResult RecordingDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    RecordedCall& c = Record(CallKind::Clear);
    c.args[0] = flags;
    c.args[1] = colour;
    c.args[2] = stencil;
    c.z = z;
    c.viewport = state.viewport;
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
    if (onPresent) onPresent();
    return kOk;
}

DeviceResult RecordingDevice::GetViewport(Viewport* v) {
    Record(CallKind::GetViewport).viewport = state.viewport;
    *v = state.viewport;
    return kOk;
}

DeviceResult RecordingDevice::SetViewport(const Viewport* v) {
    Record(CallKind::SetViewport).viewport = *v;
    state.viewport = *v;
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
    if (textureFormat == kFmtA8R8G8B8) return supportsA8R8G8B8 ? kOk : kFail;
    return TexelBytesOf(textureFormat) != 0 ? kOk : kFail;
}

DeviceResult RecordingDevice::SetRenderState(RenderState rs, uint32_t value) {
    RecordedCall& c = Record(CallKind::SetRenderState);
    c.args[0] = rs;
    c.args[1] = value;
    if (rs < RecordedState::kRenderStates) state.render[rs] = value;
    return kOk;
}

DeviceResult RecordingDevice::SetTextureStageState(uint32_t stage, TextureStageState tss,
                                                   uint32_t value) {
    RecordedCall& c = Record(CallKind::SetTextureStageState);
    c.args[0] = stage;
    c.args[1] = tss;
    c.args[2] = value;
    if (stage < 2 && tss < RecordedState::kStageStates) state.stage[stage][tss] = value;
    return kOk;
}

DeviceResult RecordingDevice::SetTexture(uint32_t stage, Texture* texture) {
    RecordedCall& c = Record(CallKind::SetTexture);
    c.args[0] = stage;
    c.object = texture;
    if (stage < 2) state.textures[stage] = texture;
    return kOk;
}

DeviceResult RecordingDevice::SetTransform(TransformType type, const Matrix* m) {
    RecordedCall& c = Record(CallKind::SetTransform);
    c.args[0] = type;
    c.matrix = *m;
    switch (static_cast<uint32_t>(type)) {
    case kTsWorld: state.world = *m; break;
    case kTsView: state.view = *m; break;
    case kTsProjection: state.projection = *m; break;
    case kTsTexture0: state.texture[0] = *m; break;
    case kTsTexture0 + 1: state.texture[1] = *m; break;
    default: break;
    }
    return kOk;
}

DeviceResult RecordingDevice::SetMaterial(const Material* m) {
    Record(CallKind::SetMaterial).material = *m;
    state.material = *m;
    return kOk;
}

DeviceResult RecordingDevice::SetLight(uint32_t index, const Light* light) {
    RecordedCall& c = Record(CallKind::SetLight);
    c.args[0] = index;
    c.light = *light;
    if (index < kMaxLights) state.lights[index] = *light;
    return kOk;
}

DeviceResult RecordingDevice::LightEnable(uint32_t index, bool enable) {
    RecordedCall& c = Record(CallKind::LightEnable);
    c.args[0] = index;
    c.args[1] = enable ? 1 : 0;
    if (index < kMaxLights) state.lightEnabled[index] = enable;
    return kOk;
}

DeviceResult RecordingDevice::SetVertexShader(uint32_t code) {
    Record(CallKind::SetVertexShader).args[0] = code;
    state.fvf = code;
    return kOk;
}

DeviceResult RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                            uint32_t usage, Format format, Pool pool,
                                            Texture** texture) {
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
    if (failBufferCreation || (format != kFmtIndex16 && format != kFmtIndex32)) return kFail;
    auto* b = new RecordedIndexBuffer(length, format);
    b->owner = this;
    gRecorderObjects.indexBuffers[this].insert(b);
    liveIndexBuffers++;
    c.object = b;
    *buffer = b;
    return kOk;
}

DeviceResult RecordingDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer,
                                              uint32_t stride) {
    RecordedCall& c = Record(CallKind::SetStreamSource);
    c.args[0] = stream;
    c.args[1] = stride;
    c.object = buffer;
    if (stream == 0) {
        stream_ = buffer;
        streamStride_ = stride;
    }
    return kOk;
}

DeviceResult RecordingDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) {
    RecordedCall& c = Record(CallKind::SetIndices);
    c.args[0] = baseVertexIndex;
    c.object = buffer;
    indices_ = buffer;
    baseVertex_ = baseVertexIndex;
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
    // The stream source is unset by a draw from user memory.
    stream_ = nullptr;
    streamStride_ = 0;
    return kOk;
}

DeviceResult RecordingDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                                            uint32_t count) {
    RecordedCall& c = RecordDraw(CallKind::DrawPrimitive);
    c.args[0] = type;
    c.args[1] = startVertex;
    c.args[2] = count;
    c.stride = streamStride_;
    c.object = stream_;
    const uint32_t n = VertexCountOf(type, count);
    c.vertices.assign(static_cast<size_t>(n) * streamStride_, 0);
    auto* vb = static_cast<RecordedVertexBuffer*>(stream_);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = (static_cast<size_t>(startVertex) + i) * streamStride_;
        if (!vb || at + streamStride_ > vb->data.size()) {
            c.outOfRange = true;
            continue;
        }
        std::memcpy(&c.vertices[static_cast<size_t>(i) * streamStride_], &vb->data[at],
                    streamStride_);
    }
    return kOk;
}

DeviceResult RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex,
                                                   uint32_t numVertices, uint32_t startIndex,
                                                   uint32_t count) {
    RecordedCall& c = RecordDraw(CallKind::DrawIndexedPrimitive);
    c.args[0] = type;
    c.args[1] = minIndex;
    c.args[2] = numVertices;
    c.args[3] = startIndex;
    c.args[4] = count;
    c.args[5] = baseVertex_;
    c.stride = streamStride_;
    c.object = stream_;
    const uint32_t n = VertexCountOf(type, count);
    auto* ib = static_cast<RecordedIndexBuffer*>(indices_);
    auto* vb = static_cast<RecordedVertexBuffer*>(stream_);
    c.vertices.assign(static_cast<size_t>(n) * streamStride_, 0);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t index = 0;
        const uint32_t size = ib && ib->format == kFmtIndex32 ? 4 : 2;
        const size_t at = (static_cast<size_t>(startIndex) + k) * size;
        if (!ib || at + size > ib->data.size()) {
            c.outOfRange = true;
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
        if (index < minIndex || index >= minIndex + numVertices) c.outOfRange = true;
        const size_t vat = (static_cast<size_t>(baseVertex_) + index) * streamStride_;
        if (!vb || vat + streamStride_ > vb->data.size()) {
            c.outOfRange = true;
            continue;
        }
        std::memcpy(&c.vertices[static_cast<size_t>(k) * streamStride_], &vb->data[vat],
                    streamStride_);
    }
    return kOk;
}

DeviceResult RecordingDevice::CaptureStateBlock(DeviceStateBlock* b) {
    std::memcpy(b->render, state.render, sizeof b->render);
    std::memcpy(b->stage, state.stage, sizeof b->stage);
    for (uint32_t s = 0; s < DeviceStateBlock::kStages; ++s) {
        b->textures[s] = const_cast<Texture*>(state.textures[s]);
        b->texture[s] = state.texture[s];
    }
    b->world = state.world;
    b->view = state.view;
    b->projection = state.projection;
    b->material = state.material;
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        b->lights[i] = state.lights[i];
        b->lightEnabled[i] = state.lightEnabled[i];
    }
    b->viewport = state.viewport;
    b->fvf = state.fvf;
    b->streamSource = stream_;
    b->streamStride = streamStride_;
    b->indices = indices_;
    b->baseVertexIndex = baseVertex_;
    return kOk;
}

DeviceResult RecordingDevice::ApplyStateBlock(const DeviceStateBlock& b) {
    std::memcpy(state.render, b.render, sizeof state.render);
    std::memcpy(state.stage, b.stage, sizeof state.stage);
    for (uint32_t s = 0; s < DeviceStateBlock::kStages; ++s) {
        state.textures[s] = b.textures[s];
        state.texture[s] = b.texture[s];
    }
    state.world = b.world;
    state.view = b.view;
    state.projection = b.projection;
    state.material = b.material;
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        state.lights[i] = b.lights[i];
        state.lightEnabled[i] = b.lightEnabled[i];
    }
    state.viewport = b.viewport;
    state.fvf = b.fvf;
    stream_ = b.streamSource;
    streamStride_ = b.streamStride;
    indices_ = b.indices;
    baseVertex_ = b.baseVertexIndex;
    return kOk;
}

void RecordingDevice::Release() {
    if (keepAfterRelease) {
        released = true;
        if (gDevice == this) gDevice = nullptr;
        return;
    }
    delete this;
}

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

uint32_t RecordedState::Render(RenderState state) const {
    return state < kRenderStates ? render[state] : 0;
}

uint32_t RecordedState::Stage(uint32_t s, TextureStageState state) const {
    return s < 2 && state < kStageStates ? stage[s][state] : 0;
}

const Matrix& RecordedState::Transform(TransformType type) const {
    switch (static_cast<uint32_t>(type)) {
    case kTsView: return view;
    case kTsProjection: return projection;
    case kTsTexture0: return texture[0];
    case kTsTexture0 + 1: return texture[1];
    default: return world;
    }
}

uint32_t RecordingDevice::RenderStateValue(RenderState s) const { return state.Render(s); }

uint32_t RecordingDevice::StageStateValue(uint32_t stage, TextureStageState s) const {
    return state.Stage(stage, s);
}

float VertexFloat(const RecordedCall& draw, uint32_t i, uint32_t offset) {
    float f = 0.0f;
    const size_t at = static_cast<size_t>(i) * draw.stride + offset;
    if (at + 4 <= draw.vertices.size()) std::memcpy(&f, &draw.vertices[at], 4);
    return f;
}

uint32_t VertexColour(const RecordedCall& draw, uint32_t i, uint32_t offset) {
    uint32_t v = 0;
    const size_t at = static_cast<size_t>(i) * draw.stride + offset;
    if (at + 4 <= draw.vertices.size()) std::memcpy(&v, &draw.vertices[at], 4);
    return v;
}

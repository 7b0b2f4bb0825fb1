// The OpenGL back end. The device's front end (device.h) keeps the state
// record; at each draw this back end turns it into a generated program
// (gl_program_key, gl_shaders, gl_programs), GL state applied by difference
// (gl_fixed_state, gl_state_cache) and vertex arrays, and it keeps those
// caches current from the state calls it hears of. Drawing happens in an
// offscreen target whose row 0 is the top row (upper-left clip origin,
// depth range 0..1), so pre-transformed vertices, viewports and read-back
// all use target rows directly; Present copies it to the window
// (gl_present). Consecutive draws from user memory that share every state
// are gathered and issued as one GL draw (gl_batch), at the latest before
// anything that could see the difference: a state change, another kind of
// draw, a clear, a resource write, Present or a read-back. Where the
// renderer fills every fragment on the processor, the software layer
// (gl_software_layer) sees each draw from user memory first.
//
// The target has no alpha channel to speak of, as the display format of the
// device it emulates has none: alpha is never written and stays 1.
#include "device/gl_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "device/device_defaults.h"
#include "device/gl_api.h"
#include "device/gl_batch.h"
#include "device/gl_fixed_state.h"
#include "device/gl_formats.h"
#include "device/gl_present.h"
#include "device/gl_profile.h"
#include "device/gl_programs.h"
#include "device/gl_readback.h"
#include "device/gl_resources.h"
#include "device/gl_software_layer.h"
#include "device/gl_state_cache.h"
#include "device/vertex_format.h"
#include "platform/gl_context.h"

namespace {

// A batch is issued once it holds this many vertices, so that the stream
// ring takes it in one piece.
constexpr uint32_t kBatchVertexLimit = 16384;

int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadySleepUntil(int64_t until) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until)));
}

// A framebuffer with an RGBA8 colour and the given depth renderbuffer, or
// false when incomplete (objects then deleted). Leaves it bound.
bool MakeTarget(GLsizei w, GLsizei h, GLenum depthFormat, GLuint* fbo, GLuint* colour,
                GLuint* depth) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(1, fbo);
    glGenRenderbuffers(1, colour);
    glGenRenderbuffers(1, depth);
    glBindRenderbuffer(GL_RENDERBUFFER, *colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, *depth);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
    const bool ok = glGetError() == GL_NO_ERROR &&
                    glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, fbo);
        glDeleteRenderbuffers(1, colour);
        glDeleteRenderbuffers(1, depth);
        *fbo = *colour = *depth = 0;
    }
    return ok;
}

class GlDevice final : public Device,
                       public GlDeviceControl,
                       public GlResourceOwner,
                       public GlSoftwareHost {
public:
    explicit GlDevice(const GlDeviceConfig& config);
    ~GlDevice() override;
    bool Init();

    DeviceResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    DeviceResult BeginScene(SceneDraws draws) override {
        Flush();
        dropDraws_ = draws == kSceneStateOnly;
        return kOk;
    }
    DeviceResult EndScene() override {
        dropDraws_ = false;
        return kOk;
    }
    DeviceResult Present() override;
    DeviceResult GetDeviceCaps(DeviceCaps* caps) override;
    DeviceResult GetDisplayMode(DisplayMode* mode) override;
    DeviceResult CheckTextureFormat(Format, Format textureFormat) override {
        return GlProfileTextureFormat(textureFormat).internal != 0 ? kOk : kFail;
    }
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
    void Release() override { delete this; }

    // GlDeviceControl
    void SetBatching(bool enabled) override {
        Flush();
        config_.options.batching = enabled;
    }
    uint64_t LastFrameFragments() const override { return lastFrameFragments_; }
    bool ReadBack(std::vector<uint8_t>* rgb) override;
    void Finish() override;
    uint32_t Width() const override { return target_.width; }
    uint32_t Height() const override { return target_.height; }
    bool SetScale(uint32_t scale) override;
    uint32_t Scale() const override { return target_.scale; }
    uint32_t MaxScale() const override;
    const char* Renderer() const override { return renderer_.c_str(); }
    void SetOverlay(const uint8_t* rgba, int32_t width, int32_t height, int32_t x,
                    int32_t y) override {
        Flush();
        GlOverlaySet(&cache_, &overlay_, rgba, width, height, x, y);
        cache_.BindFramebuffers(fbo_, fbo_);
    }
    DrawableRect PictureRect(int32_t dw, int32_t dh) const override {
        return PictureInDrawable(dw, dh, target_.scale, config_.options.wholeMultiples);
    }

    // GlResourceOwner, GlSoftwareHost
    GlStateCache* Cache() override { return &cache_; }
    void BeforeResourceWrite() override { Flush(); }
    void TextureWritten(const GlTexture* texture, uint32_t level, const uint8_t* texels) override;
    void Released(GlTexture* t) override;
    void Released(GlVertexBuffer* b) override;
    void Released(GlIndexBuffer* b) override;

    // GlSoftwareHost
    const ProgramKey& CurrentKey(const VertexLayout& layout) override;
    bool PrepareDraw(const VertexLayout& layout, bool scissorSlots) override;
    void StreamVertices(const VertexLayout& layout, const void* bytes, size_t size, uint32_t stride,
                        GLuint* buffer, GLsizeiptr* offset) override;
    GlTargetSize Target() const override { return target_; }
    void SampleFirstLevelOnly() override {
        GlSamplerParams p = SamplerParamsOf(State().stage[0]);
        p.minFilter = p.magFilter;
        cache_.SetSamplerParams(0, samplers_[0], p);
    }

private:
    // A state call: what is gathered goes out under the old state, and the
    // caches learn what the call changes.
    void OnStateCall(const StateCall& call) override;
    // Issues the gathered draws, if any.
    void Flush();
    // Black, depth 1 and alpha 1 over the whole target.
    void ClearWholeTarget();
    // Opens the fragment count of the next frame, when counting.
    void BeginFragmentCount();
    void BindAttributes(const VertexLayout& layout, GLuint buffer, uintptr_t offset,
                        uint32_t stride);
    // Issues `vertexCount` vertices from user memory as they are.
    bool DrawUserVertices(const VertexLayout& layout, GLenum mode, const void* vertices,
                          uint32_t vertexCount, uint32_t stride);
    GlTexture* StageTexture(uint32_t stage) const {
        return static_cast<GlTexture*>(State().textures[stage]);
    }

    GlDeviceConfig config_;
    GlTargetSize target_;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0, vao_ = 0;
    GLenum depthInternal_ = 0;  // the depth format the target was made with
    GLint maxRenderbufferSize_ = 0;
    std::string renderer_;
    GlOverlay overlay_;
    GlWindowLayout window_;
    // The overlay drawn at the last Present reached outside the picture.
    bool overlayOutside_ = false;
    GLuint samplers_[DeviceState::kStages] = {0, 0};
    GLint maxTextureSize_ = 2048;
    GlStateCache cache_;
    GlProgramCache programs_;
    GlStreamRings rings_;
    // Null where the renderer is not a software one, or the option is off.
    std::unique_ptr<GlSoftwareLayer> software_;

    // Versions of the uniform groups, raised by the state calls.
    UniformVersions versions_;
    // Goes up at every state change; the program key of the current state,
    // and the serial it was made for.
    uint64_t stateSerial_ = 1;
    ProgramKey currentKey_{};
    uint64_t currentKeySerial_ = 0;
    // The program of the last draw, looked up again only when the key moves.
    ProgramKey lastKey_{};
    GlProgram* lastProgram_ = nullptr;

    DrawBatch batch_;

    std::set<GlTexture*> liveTextures_;
    std::set<GlVertexBuffer*> liveVbs_;
    std::set<GlIndexBuffer*> liveIbs_;

    PresentPacer pacer_;
    // Between BeginScene and EndScene of a state-only scene: draws are left out.
    bool dropDraws_ = false;
    // Fragment counting for benchmarks: the query open since the last
    // Present, and the count of the last frame presented.
    GLuint fragmentQuery_ = 0;
    bool counting_ = false;
    uint64_t lastFrameFragments_ = 0;
};

GlDevice::GlDevice(const GlDeviceConfig& config)
    : config_(config),
      target_{kDeviceWidth * std::max(1u, config.options.scale),
              kDeviceHeight * std::max(1u, config.options.scale),
              std::max(1u, config.options.scale)},
      pacer_(MakePresentPacer(config.refreshRate, config.vsync)) {
    config_.options.scale = target_.scale;
    if (!config_.clockNow) config_.clockNow = SteadyNow;
    if (!config_.sleepUntil) config_.sleepUntil = SteadySleepUntil;
}

bool GlDevice::Init() {
    if (!GlProfileSupported()) return false;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbufferSize_);
    renderer_ = GlProfileRendererName();
    if (config_.options.softwareLayer && GlSoftwareLayerFits(renderer_, GlProfileHasScissorSlots()))
        software_ = std::make_unique<GlSoftwareLayer>(this);
    const std::vector<Format> depths = config_.depthFormat == kFmtD32
                                           ? std::vector<Format>{kFmtD32}
                                           : std::vector<Format>{kFmtD24X8, kFmtD16};
    bool ok = false;
    for (Format d : depths) {
        if (MakeTarget(static_cast<GLsizei>(target_.width), static_cast<GLsizei>(target_.height),
                       DepthInternalFormatOf(d), &fbo_, &colour_, &depth_)) {
            depthInternal_ = DepthInternalFormatOf(d);
            ok = true;
            break;
        }
    }
    if (!ok) return false;
    // Whatever the context held before, the cache knows nothing of it.
    cache_.Invalidate();
    cache_.BindFramebuffers(fbo_, fbo_);
    // Set once for good: the target's conventions (origin, depth range,
    // winding, provoking vertex), no dithering.
    GlProfileSetTargetConventions();
    glDisable(GL_DITHER);
    cache_.SetScissorTest(true);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    rings_.Create(&cache_, GlProfileHasPersistentMapping());
    glGenSamplers(DeviceState::kStages, samplers_);
    ClearWholeTarget();
    // The first frame's count opens here: frames run for their state alone
    // present nothing, so the first Present may be that of the first frame.
    BeginFragmentCount();
    return glGetError() == GL_NO_ERROR;
}

void GlDevice::ClearWholeTarget() {
    ApplyViewport(&cache_, State().viewport, true, target_);
    // Alpha 1 everywhere, never written again.
    cache_.SetColourMask(true, true, true, true);
    cache_.SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    cache_.SetClearDepth(1.0f);
    cache_.SetDepthMask(true);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    cache_.SetColourMask(true, true, true, false);
}

GlDevice::~GlDevice() {
    batch_ = DrawBatch{};
    for (GlTexture* t : liveTextures_) {
        if (t->id) glDeleteTextures(1, &t->id);
        t->Orphan();
    }
    for (GlVertexBuffer* b : liveVbs_) {
        b->store.DeleteGl();
        b->store.Orphan();
    }
    for (GlIndexBuffer* b : liveIbs_) {
        b->store.DeleteGl();
        b->store.Orphan();
    }
    GlOverlayDelete(&cache_, &overlay_);
    if (counting_) GlProfileEndFragmentCount(fragmentQuery_);
    if (fragmentQuery_) glDeleteQueries(1, &fragmentQuery_);
    programs_.DeleteAll();
    if (samplers_[0]) glDeleteSamplers(DeviceState::kStages, samplers_);
    rings_.Delete(&cache_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (gDevice == this) gDevice = nullptr;
    if (config_.onRelease) config_.onRelease();
}

void GlDevice::TextureWritten(const GlTexture* t, uint32_t level, const uint8_t* texels) {
    if (!software_) return;
    LevelDesc d{};
    t->GetLevelDesc(0, &d);
    software_->TextureWritten(t, d.width, d.height, t->GetLevelCount(), d.format, level, texels);
}

void GlDevice::Released(GlTexture* t) {
    Flush();
    liveTextures_.erase(t);
    if (software_) software_->TextureReleased(t);
    if (ForgetResource(t)) {
        ++stateSerial_;
        if (software_) software_->StateChanged();
    }
}

void GlDevice::Released(GlVertexBuffer* b) {
    Flush();
    liveVbs_.erase(b);
    ForgetResource(b);
}

void GlDevice::Released(GlIndexBuffer* b) {
    Flush();
    liveIbs_.erase(b);
    ForgetResource(b);
}

// ------------------------------------------------------------------ frame

DeviceResult GlDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t) {
    Flush();
    if (dropDraws_) return kOk;
    ApplyViewport(&cache_, State().viewport, false, target_);
    cache_.SetColourMask(true, true, true, false);
    GLbitfield mask = 0;
    if (flags & kClearTarget) {
        const ColorValue c = UnpackColour(colour);
        cache_.SetClearColour(c.r, c.g, c.b, c.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearZBuffer) {
        cache_.SetClearDepth(z);
        cache_.SetDepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    return kOk;
}

DeviceResult GlDevice::Present() {
    Flush();
    if (counting_) {
        lastFrameFragments_ = GlProfileEndFragmentCount(fragmentQuery_);
        counting_ = false;
    }
    if (!config_.options.showInWindow) {
        // The rasterizer starts on the frame now, as a swap would make it.
        glFlush();
        BeginFragmentCount();
        return kOk;
    }
    int dw = 0, dh = 0;
    GlContextDrawableSize(&dw, &dh);
    BlitTargetToWindow(&cache_, &window_, fbo_, target_.width, target_.height, target_.scale, 0, dw,
                       dh, config_.options.wholeMultiples,
                       overlayOutside_ || !GlContextKeepsDrawnBuffers());
    GlOverlayDraw(&cache_, &overlay_);
    const DrawableRect p = PictureRect(dw, dh);
    overlayOutside_ =
        overlay_.width > 0 && overlay_.height > 0 &&
        (overlay_.x < p.x || overlay_.y < p.y || overlay_.x + overlay_.width > p.x + p.width ||
         overlay_.y + overlay_.height > p.y + p.height);
    const int64_t until = PacerWaitUntil(&pacer_, config_.clockNow(), config_.options.pacing);
    if (until > config_.clockNow()) config_.sleepUntil(until);
    GlContextSwap();
    cache_.BindFramebuffers(fbo_, fbo_);
    cache_.SetScissorTest(true);
    PacerSwapReturned(&pacer_, config_.clockNow());
    BeginFragmentCount();
    return kOk;
}

void GlDevice::BeginFragmentCount() {
    if (!config_.options.countFragments) return;
    if (!fragmentQuery_) glGenQueries(1, &fragmentQuery_);
    counting_ = GlProfileBeginFragmentCount(fragmentQuery_);
}

DeviceResult GlDevice::GetDeviceCaps(DeviceCaps* caps) {
    caps->adapterOrdinal = 0;
    caps->devCaps = kDevCapsHwTransformAndLight;
    caps->maxTextureWidth = static_cast<uint32_t>(maxTextureSize_);
    caps->maxTextureHeight = static_cast<uint32_t>(maxTextureSize_);
    return kOk;
}

DeviceResult GlDevice::GetDisplayMode(DisplayMode* mode) {
    *mode = DisplayMode{kDeviceWidth, kDeviceHeight, config_.refreshRate, kFmtX8R8G8B8};
    return kOk;
}

// ------------------------------------------------------------------ state

void GlDevice::OnStateCall(const StateCall& call) {
    // The buffers are read by the draws that use them, which issue what is
    // gathered first.
    if (!call.changes || call.kind == StateCallKind::SetStreamSource ||
        call.kind == StateCallKind::SetIndices)
        return;
    Flush();
    ++stateSerial_;
    if (software_) software_->StateChanged();
    switch (call.kind) {
    case StateCallKind::SetRenderState:
        if (call.args[0] == kRsAmbient || call.args[0] == kRsTextureFactor) ++versions_.light;
        break;
    case StateCallKind::SetTransform:
        ++versions_.transform;
        if (call.args[0] == kTsView) ++versions_.light;  // lights follow the view
        break;
    case StateCallKind::SetMaterial:
    case StateCallKind::SetLight:
    case StateCallKind::LightEnable: ++versions_.light; break;
    case StateCallKind::ApplyStateBlock:
        // Every uniform is sent again at the next draw.
        ++versions_.transform;
        ++versions_.light;
        break;
    default: break;
    }
}

// ------------------------------------------------------------------ resources

DeviceResult GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t,
                                     Format format, Pool, Texture** texture) {
    *texture = nullptr;
    if (width == 0 || height == 0 || GlProfileTextureFormat(format).internal == 0 ||
        width > static_cast<uint32_t>(maxTextureSize_) ||
        height > static_cast<uint32_t>(maxTextureSize_))
        return kFail;
    auto* t = new GlTexture(this, width, height, levels, format);
    liveTextures_.insert(t);
    *texture = t;
    return kOk;
}

DeviceResult GlDevice::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t, Pool,
                                          VertexBuffer** buffer) {
    auto* b = new GlVertexBuffer(this, length);
    liveVbs_.insert(b);
    *buffer = b;
    return kOk;
}

DeviceResult GlDevice::CreateIndexBuffer(uint32_t length, uint32_t, Format format, Pool,
                                         IndexBuffer** buffer) {
    *buffer = nullptr;
    if (format != kFmtIndex16 && format != kFmtIndex32) return kFail;
    auto* b = new GlIndexBuffer(this, length, format);
    liveIbs_.insert(b);
    *buffer = b;
    return kOk;
}

// ------------------------------------------------------------------ drawing

const ProgramKey& GlDevice::CurrentKey(const VertexLayout& layout) {
    if (currentKeySerial_ != stateSerial_) {
        currentKey_ = ProgramKeyOf(State(), layout);
        currentKeySerial_ = stateSerial_;
    }
    return currentKey_;
}

bool GlDevice::PrepareDraw(const VertexLayout& layout, bool scissorSlots) {
    ProgramKey key = CurrentKey(layout);
    key.scissorSlot = scissorSlots;
    if (!lastProgram_ || std::memcmp(&key, &lastKey_, sizeof key) != 0) {
        lastProgram_ = programs_.Get(key, &cache_);
        lastKey_ = key;
    }
    if (!lastProgram_) return false;
    const DeviceState& state = State();
    ApplyFixedState(&cache_, state, layout.screenSpace, target_);
    ApplySamplers(&cache_, state, samplers_);
    UploadUniforms(&cache_, lastProgram_, state, versions_, layout.screenSpace, target_.width,
                   target_.height, target_.scale);
    for (uint32_t s = 0; s < DeviceState::kStages; ++s)
        cache_.BindTexture(static_cast<int>(s), StageTexture(s) ? StageTexture(s)->id : 0);
    return true;
}

void GlDevice::BindAttributes(const VertexLayout& l, GLuint buffer, uintptr_t offset,
                              uint32_t stride) {
    const auto s = static_cast<GLsizei>(stride);
    auto attrib = [&](int index, bool present, GLint size, GLenum type, bool normalised,
                      uint32_t field) {
        cache_.SetVertexAttrib(
            index, present ? GlVertexAttrib{true, buffer, size, type, normalised, s, offset + field}
                           : GlVertexAttrib{false, 0, 0, 0, false, 0, 0});
    };
    attrib(0, true, l.screenSpace ? 4 : 3, GL_FLOAT, false, l.positionOffset);
    attrib(1, l.hasNormal, 3, GL_FLOAT, false, l.normalOffset);
    // Packed colours are bytes B, G, R, A; the shaders put them in order
    // (OpenGL ES has no BGRA attribute layout).
    attrib(2, l.hasDiffuse, 4, GL_UNSIGNED_BYTE, true, l.diffuseOffset);
    attrib(3, l.hasSpecular, 4, GL_UNSIGNED_BYTE, true, l.specularOffset);
    attrib(4, l.texCoordSets > 0, 2, GL_FLOAT, false, l.texCoordOffset[0]);
    attrib(5, l.texCoordSets > 1, 2, GL_FLOAT, false, l.texCoordOffset[1]);
}

void GlDevice::StreamVertices(const VertexLayout& layout, const void* bytes, size_t size,
                              uint32_t stride, GLuint* buffer, GLsizeiptr* offset) {
    rings_.Stream(&cache_, bytes, static_cast<GLsizeiptr>(size), stride, buffer, offset);
    BindAttributes(layout, *buffer, 0, stride);
}

bool GlDevice::DrawUserVertices(const VertexLayout& layout, GLenum mode, const void* vertices,
                                uint32_t vertexCount, uint32_t stride) {
    if (!PrepareDraw(layout, false)) return false;
    GLuint buffer = 0;
    GLsizeiptr offset = 0;
    StreamVertices(layout, vertices, static_cast<size_t>(vertexCount) * stride, stride, &buffer,
                   &offset);
    glDrawArrays(mode, static_cast<GLint>(offset / stride), static_cast<GLsizei>(vertexCount));
    return true;
}

void GlDevice::Flush() {
    if (software_) software_->Flush();
    if (batch_.draws == 0) return;
    DrawUserVertices(LayoutOfVertexFormat(batch_.fvf), GL_TRIANGLES, batch_.vertices.data(),
                     batch_.vertexCount, batch_.stride);
    StartBatch(&batch_, 0, 0);
}

DeviceResult GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices,
                                       uint32_t stride) {
    const uint32_t n = VertexCountOf(type, count);
    if (n == 0 || !vertices) return kOk;
    if (stride == 0) return kFail;
    UnsetStreamSource();
    const VertexLayout layout = LayoutOfVertexFormat(State().fvf);
    if (!layout.valid) return kFail;
    if (dropDraws_) return kOk;
    if (software_ && software_->TakeDraw(State(), type, count, vertices, stride, layout))
        return kOk;
    if (!config_.options.batching || !Batchable(type)) {
        Flush();
        return DrawUserVertices(layout, PrimitiveModeOf(type), vertices, n, stride) ? kOk : kFail;
    }
    // The one batching rule (gl_batch.h): the draws since the last state
    // change, while the stride holds.
    if (batch_.draws > 0 && batch_.stride != stride) Flush();
    if (batch_.draws == 0) StartBatch(&batch_, State().fvf, stride);
    AddToBatch(&batch_, type, count, vertices);
    if (batch_.vertexCount >= kBatchVertexLimit) Flush();
    return kOk;
}

DeviceResult GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t count) {
    Flush();
    const uint32_t n = VertexCountOf(type, count);
    if (n == 0) return kOk;
    const auto* source = static_cast<GlVertexBuffer*>(State().streamSource);
    const uint32_t stride = State().streamStride;
    if (!source || !source->store.id || stride == 0) return kFail;
    if ((static_cast<uint64_t>(startVertex) + n) * stride > source->Length()) return kFail;
    const VertexLayout layout = LayoutOfVertexFormat(State().fvf);
    if (!layout.valid) return kFail;
    if (dropDraws_) return kOk;
    if (!PrepareDraw(layout, false)) return kFail;
    BindAttributes(layout, source->store.id, 0, stride);
    glDrawArrays(PrimitiveModeOf(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(n));
    return kOk;
}

DeviceResult GlDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t, uint32_t,
                                            uint32_t startIndex, uint32_t count) {
    Flush();
    const uint32_t n = VertexCountOf(type, count);
    if (n == 0) return kOk;
    const auto* source = static_cast<GlVertexBuffer*>(State().streamSource);
    const auto* indices = static_cast<GlIndexBuffer*>(State().indices);
    const uint32_t stride = State().streamStride;
    if (!source || !source->store.id || stride == 0 || !indices || !indices->store.id) return kFail;
    const uint32_t indexSize = indices->format == kFmtIndex32 ? 4 : 2;
    if ((static_cast<uint64_t>(startIndex) + n) * indexSize > indices->Length()) return kFail;
    const VertexLayout layout = LayoutOfVertexFormat(State().fvf);
    if (!layout.valid) return kFail;
    if (dropDraws_) return kOk;
    if (!PrepareDraw(layout, false)) return kFail;
    // Each fetched vertex is base + index: the arrays start at the base
    // vertex (OpenGL ES has no base vertex draw). The index range is only a
    // hint.
    BindAttributes(layout, source->store.id,
                   static_cast<uintptr_t>(State().baseVertexIndex) * stride, stride);
    cache_.BindElementBuffer(indices->store.id);
    glDrawElements(PrimitiveModeOf(type), static_cast<GLsizei>(n),
                   indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize));
    return kOk;
}

bool GlDevice::ReadBack(std::vector<uint8_t>* rgb) {
    Flush();
    return ReadTargetRgb(&cache_, fbo_, target_.width, target_.height, rgb);
}

uint32_t GlDevice::MaxScale() const {
    const auto side = static_cast<uint32_t>(std::max(maxRenderbufferSize_, 0));
    return std::clamp(std::min(side / kDeviceWidth, side / kDeviceHeight), 1u, kMaxRenderScale);
}

bool GlDevice::SetScale(uint32_t scale) {
    if (scale < 1 || scale > MaxScale()) return false;
    if (scale == target_.scale) return true;
    Flush();
    const GlTargetSize next{kDeviceWidth * scale, kDeviceHeight * scale, scale};
    GLuint fbo = 0, colour = 0, depth = 0;
    if (!MakeTarget(static_cast<GLsizei>(next.width), static_cast<GLsizei>(next.height),
                    depthInternal_, &fbo, &colour, &depth)) {
        cache_.Invalidate();
        cache_.BindFramebuffers(fbo_, fbo_);
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteRenderbuffers(1, &depth_);
    fbo_ = fbo;
    colour_ = colour;
    depth_ = depth;
    target_ = next;
    config_.options.scale = scale;
    // MakeTarget bound the new framebuffer behind the cache's back.
    cache_.Invalidate();
    cache_.BindFramebuffers(fbo_, fbo_);
    cache_.SetScissorTest(true);
    // Programs take the target's size and scale again at their next draw.
    ++versions_.frame;
    ClearWholeTarget();
    // The first frame's count opens here: frames run for their state alone
    // present nothing, so the first Present may be that of the first frame.
    BeginFragmentCount();
    return glGetError() == GL_NO_ERROR;
}

void GlDevice::Finish() {
    Flush();
    cache_.BindFramebuffers(fbo_, fbo_);
    uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

}  // namespace

Device* CreateGlDevice(const GlDeviceConfig& config, GlDeviceControl** control) {
    auto* d = new GlDevice(config);
    if (!d->Init()) {
        delete d;
        return nullptr;
    }
    if (control) *control = d;
    return d;
}

bool GlDepthFormatWorks(Format depthFormat) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0, colour = 0, depth = 0;
    const bool ok = MakeTarget(kDeviceWidth, kDeviceHeight, DepthInternalFormatOf(depthFormat),
                               &fbo, &colour, &depth);
    if (ok) {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &colour);
        glDeleteRenderbuffers(1, &depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return ok;
}

GlCallCounts GlCallTotals() {
    const gl_count::Totals& t = gl_count::gTotals;
    return GlCallCounts{t.calls, t.stateCalls, t.draws, t.invisibleDraws};
}

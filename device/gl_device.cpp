// The OpenGL back end: the device's Set calls keep the fixed-function state
// on the CPU (device/gl_device_state.h); each draw turns it into a generated
// program (gl_program_key, gl_shaders, gl_programs), GL state applied by
// difference (gl_fixed_state, gl_state_cache) and vertex arrays. Drawing
// happens in an offscreen target whose row 0 is the top row (upper-left
// clip origin, depth range 0..1), so pre-transformed vertices, viewports and
// read-back all use target rows directly; Present copies it to the window
// (gl_present). Consecutive draws from user memory that share every state
// are gathered and issued as one GL draw (gl_batch), at the latest before
// anything that could see the difference: a state change, another kind of
// draw, a clear, a resource write, Present or a read-back. Draws from user
// memory that provably change nothing are not sent at all (gl_draw_effect).
// On llvmpipe, sprites added to the target go into a batch of their own,
// each with a scissor around where its texture is not black (gl_sprite_trim).
//
// The target has no alpha channel to speak of, as the display format of the
// device it emulates has none: alpha is never written and stays 1.
#include "device/gl_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <set>
#include <thread>

#include "device/device_defaults.h"
#include "device/gl_api.h"
#include "device/gl_batch.h"
#include "device/gl_device_state.h"
#include "device/gl_draw_effect.h"
#include "device/gl_fixed_state.h"
#include "device/gl_formats.h"
#include "device/gl_present.h"
#include "device/gl_profile.h"
#include "device/gl_programs.h"
#include "device/gl_readback.h"
#include "device/gl_resources.h"
#include "device/gl_sprite_trim.h"
#include "device/gl_state_cache.h"
#include "device/vertex_format.h"
#include "platform/gl_context.h"

namespace {

// A batch is issued once it holds this many vertices, so that the stream
// ring takes it in one piece.
constexpr uint32_t kBatchVertexLimit = 16384;

// Every vertex of a four-vertex strip has rhw 1: the sprites a slotted
// batch takes (its positions are exact only without perspective).
bool UnitRhw(const VertexLayout& layout, const void* vertices, uint32_t stride) {
    const auto* v = static_cast<const uint8_t*>(vertices) + layout.positionOffset + 12;
    for (int n = 0; n < 4; ++n, v += stride) {
        float rhw;
        std::memcpy(&rhw, v, sizeof rhw);
        if (rhw != 1.0f) return false;
    }
    return true;
}

// Whether a box lies inside the target with a pixel to spare: a sprite
// there is never clipped, with slots or without.
bool InsideTarget(const SpriteBox& box) {
    return box.x0 >= 1.0f && box.y0 >= 1.0f && box.x1 <= static_cast<float>(kDeviceWidth) - 1.0f &&
           box.y1 <= static_cast<float>(kDeviceHeight) - 1.0f;
}

// The box of a four-vertex strip's corners.
SpriteBox QuadBox(const VertexLayout& layout, const void* vertices, uint32_t stride) {
    const auto* v = static_cast<const uint8_t*>(vertices) + layout.positionOffset;
    SpriteBox box;
    for (int n = 0; n < 4; ++n, v += stride) {
        float x, y;
        std::memcpy(&x, v, sizeof x);
        std::memcpy(&y, v + 4, sizeof y);
        box = n == 0 ? SpriteBox{x, y, x, y}
                     : SpriteBox{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x),
                                 std::max(box.y1, y)};
    }
    return box;
}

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

class GlDevice final : public Device, public GlDeviceControl, public GlResourceOwner {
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
    DeviceResult GetViewport(Viewport* viewport) override {
        *viewport = state_.viewport;
        return kOk;
    }
    DeviceResult SetViewport(const Viewport* viewport) override;
    DeviceResult GetDeviceCaps(DeviceCaps* caps) override;
    DeviceResult GetDisplayMode(DisplayMode* mode) override;
    DeviceResult CheckTextureFormat(Format, Format textureFormat) override {
        return GlProfileTextureFormat(textureFormat).internal != 0 ? kOk : kFail;
    }
    DeviceResult SetRenderState(RenderState state, uint32_t value) override;
    DeviceResult SetTextureStageState(uint32_t stage, TextureStageState state,
                                      uint32_t value) override;
    DeviceResult SetTexture(uint32_t stage, Texture* texture) override;
    DeviceResult SetTransform(TransformType type, const Matrix* matrix) override;
    DeviceResult SetMaterial(const Material* material) override;
    DeviceResult SetLight(uint32_t index, const Light* light) override;
    DeviceResult LightEnable(uint32_t index, bool enable) override;
    DeviceResult SetVertexShader(uint32_t fvf) override;
    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** texture) override;
    DeviceResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                    VertexBuffer** buffer) override;
    DeviceResult CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                   IndexBuffer** buffer) override;
    DeviceResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) override;
    DeviceResult SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) override;
    DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) override;
    DeviceResult DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                               uint32_t primitiveCount) override;
    DeviceResult DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                      uint32_t startIndex, uint32_t primitiveCount) override;
    DeviceResult CaptureStateBlock(DeviceStateBlock* block) override;
    DeviceResult ApplyStateBlock(const DeviceStateBlock& block) override;
    void Release() override { delete this; }

    // GlDeviceControl
    void SetBatching(bool enabled) override {
        Flush();
        config_.batching = enabled;
    }
    void SetFragmentCounting(bool on) override { config_.countFragments = on; }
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

    // Issues the gathered draws, if any.
    void Flush();
    // Black, depth 1 and alpha 1 over the whole target.
    void ClearWholeTarget();
    // Opens the fragment count of the next frame, when counting.
    void BeginFragmentCount();

    // GlResourceOwner
    GlStateCache* Cache() override { return &cache_; }
    void BeforeResourceWrite() override { Flush(); }
    void Released(GlTexture* t) override;
    void Released(GlVertexBuffer* b) override;
    void Released(GlIndexBuffer* b) override;

private:
    // Program, fixed state, uniforms and textures for a draw of `layout`;
    // `slotted`: the program of a batch with scissor slots.
    bool PrepareDraw(const VertexLayout& layout, bool slotted = false);
    // The viewport's scissor narrowed to a sprite's part, with a pixel to
    // spare on each side; false when nothing of it is left.
    bool SpriteScissor(const SpriteBox& part, GlRect* scissor) const;
    // Adds a sprite's strip to the sprites' batch with its scissor.
    void AddSlottedSprite(const GlRect& scissor, const void* vertices, uint32_t stride);
    // Issues the sprites' batch, if it holds any.
    void FlushSlotted();
    void IssueSlotted(const VertexLayout& layout);
    void BindAttributes(const VertexLayout& layout, GLuint buffer, uintptr_t offset,
                        uint32_t stride);
    // Issues `vertexCount` vertices from user memory as they are.
    bool DrawUserVertices(const VertexLayout& layout, GLenum mode, const void* vertices,
                          uint32_t vertexCount, uint32_t stride);
    // A state change is coming: the gathered draws go out under the old state.
    void BeforeStateChange() {
        Flush();
        ++stateSerial_;
    }
    // The program key of the current state for a layout, worked out again
    // only after a state change.
    const ProgramKey& CurrentKey(const VertexLayout& layout);

    GlDeviceConfig config_;
    GlTargetSize target_;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0, vao_ = 0;
    GLenum depthInternal_ = 0;  // the depth format the target was made with
    GLint maxRenderbufferSize_ = 0;
    std::string renderer_;
    GlOverlay overlay_;
    GLuint samplers_[kStages] = {0, 0};
    GLint maxTextureSize_ = 2048;
    bool multiDraw_ = false;
    // Sprites can be trimmed: draws in one call can have scissor
    // rectangles of their own (gl_sprite_trim.h, gl_batch.h).
    bool scissorSlots_ = false;
    GlStateCache cache_;
    GlProgramCache programs_;
    GlStreamRings rings_;

    // Device state.
    FixedFunctionState state_;
    UniformVersions versions_;
    GlTexture* textures_[kStages] = {nullptr, nullptr};
    GlVertexBuffer* streamSource_ = nullptr;
    uint32_t streamStride_ = 0;
    GlIndexBuffer* indices_ = nullptr;
    uint32_t baseVertex_ = 0;

    // Goes up at every state change.
    uint64_t stateSerial_ = 1;
    // The key of the current state and the serial and format it was made for.
    ProgramKey currentKey_{};
    // Whether draws in the current state are sprites that can be trimmed.
    bool currentSprites_ = false;
    uint64_t currentKeySerial_ = 0;
    uint32_t currentKeyFvf_ = 0;
    // The program of the last draw, looked up again only when the key moves.
    ProgramKey lastKey_{};
    GlProgram* lastProgram_ = nullptr;

    DrawBatch batch_;
    // Sprites with scissor slots, gathered beside `batch_` (gl_sprite_trim.h).
    DrawBatch sprites_;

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
      target_{kDeviceWidth * std::max(1u, config.scale), kDeviceHeight * std::max(1u, config.scale),
              std::max(1u, config.scale)},
      pacer_(MakePresentPacer(config.refreshRate, config.vsync)) {
    config_.scale = target_.scale;
    if (!config_.clockNow) config_.clockNow = SteadyNow;
    if (!config_.sleepUntil) config_.sleepUntil = SteadySleepUntil;
    ResetFixedFunctionState(&state_);
}

bool GlDevice::Init() {
    if (!GlProfileSupported()) return false;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbufferSize_);
    renderer_ = GlProfileRendererName();
    multiDraw_ = GlProfileHasMultiDraw();
    // Sprites are trimmed on Mesa's llvmpipe, the rasterizer without a GPU
    // that fills every fragment on the processor. It blends an 8-bit target
    // by adding 8-bit values with saturation, so draws added to the target
    // give the same bytes in any order: the trimmed sprites can go out in
    // batches of their own, beside the other draws in their state.
    scissorSlots_ = config_.trimSprites && renderer_.find("llvmpipe") != std::string::npos &&
                    GlProfileHasScissorSlots();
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
    glGenSamplers(kStages, samplers_);
    ClearWholeTarget();
    // The first frame's count opens here: frames run for their state alone
    // present nothing, so the first Present may be that of the first frame.
    BeginFragmentCount();
    return glGetError() == GL_NO_ERROR;
}

void GlDevice::ClearWholeTarget() {
    ApplyViewport(&cache_, state_.viewport, true, target_);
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
    if (samplers_[0]) glDeleteSamplers(kStages, samplers_);
    rings_.Delete(&cache_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (gDevice == this) gDevice = nullptr;
    if (config_.onRelease) config_.onRelease();
}

void GlDevice::Released(GlTexture* t) {
    Flush();
    liveTextures_.erase(t);
    for (uint32_t s = 0; s < kStages; ++s) {
        if (textures_[s] == t) {
            textures_[s] = nullptr;
            state_.textured[s] = false;
            ++stateSerial_;
        }
    }
}

void GlDevice::Released(GlVertexBuffer* b) {
    Flush();
    liveVbs_.erase(b);
    if (streamSource_ == b) streamSource_ = nullptr;
}

void GlDevice::Released(GlIndexBuffer* b) {
    Flush();
    liveIbs_.erase(b);
    if (indices_ == b) indices_ = nullptr;
}

// ------------------------------------------------------------------ frame

DeviceResult GlDevice::SetViewport(const Viewport* v) {
    if (std::memcmp(v, &state_.viewport, sizeof *v) == 0) return kOk;
    BeforeStateChange();
    state_.viewport = *v;
    return kOk;
}

DeviceResult GlDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t) {
    Flush();
    if (dropDraws_) return kOk;
    ApplyViewport(&cache_, state_.viewport, false, target_);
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
    if (!config_.showInWindow) {
        // The rasterizer starts on the frame now, as a swap would make it.
        glFlush();
        BeginFragmentCount();
        return kOk;
    }
    BlitTargetToWindow(&cache_, fbo_, target_.width, target_.height);
    GlOverlayDraw(&cache_, &overlay_);
    const int64_t until = PacerWaitUntil(&pacer_, config_.clockNow(), config_.pacing);
    if (until > config_.clockNow()) config_.sleepUntil(until);
    GlContextSwap();
    cache_.BindFramebuffers(fbo_, fbo_);
    cache_.SetScissorTest(true);
    PacerSwapReturned(&pacer_, config_.clockNow());
    BeginFragmentCount();
    return kOk;
}

void GlDevice::BeginFragmentCount() {
    if (!config_.countFragments) return;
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

DeviceResult GlDevice::SetRenderState(RenderState state, uint32_t value) {
    if (state >= kRenderStateSlots) return kFail;
    if (state_.rs[state] == value) return kOk;
    BeforeStateChange();
    state_.rs[state] = value;
    if (state == kRsAmbient || state == kRsTextureFactor) ++versions_.light;
    return kOk;
}

DeviceResult GlDevice::SetTextureStageState(uint32_t stage, TextureStageState state,
                                            uint32_t value) {
    if (stage >= kStages || state >= kStageStateSlots) return kFail;
    if (state_.tss[stage][state] == value) return kOk;
    BeforeStateChange();
    state_.tss[stage][state] = value;
    return kOk;
}

DeviceResult GlDevice::SetTexture(uint32_t stage, Texture* texture) {
    if (stage >= kStages) return kFail;
    auto* t = static_cast<GlTexture*>(texture);
    if (textures_[stage] == t) return kOk;
    BeforeStateChange();
    textures_[stage] = t;
    state_.textured[stage] = t != nullptr;
    return kOk;
}

DeviceResult GlDevice::SetTransform(TransformType type, const Matrix* m) {
    Matrix* slot = nullptr;
    switch (type) {
    case kTsWorld: slot = &state_.world; break;
    case kTsView: slot = &state_.view; break;
    case kTsProjection: slot = &state_.proj; break;
    case kTsTexture0: slot = &state_.texMat[0]; break;
    case kTsTexture1: slot = &state_.texMat[1]; break;
    default: return kFail;
    }
    if (std::memcmp(slot, m, sizeof *m) == 0) return kOk;
    BeforeStateChange();
    *slot = *m;
    ++versions_.transform;
    if (type == kTsView) ++versions_.light;  // lights follow the view
    return kOk;
}

DeviceResult GlDevice::SetMaterial(const Material* m) {
    if (std::memcmp(m, &state_.material, sizeof *m) == 0) return kOk;
    BeforeStateChange();
    state_.material = *m;
    ++versions_.light;
    return kOk;
}

DeviceResult GlDevice::SetLight(uint32_t index, const Light* light) {
    if (index >= kMaxLights) return kFail;
    if (std::memcmp(light, &state_.lights[index], sizeof *light) == 0) return kOk;
    BeforeStateChange();
    state_.lights[index] = *light;
    ++versions_.light;
    return kOk;
}

DeviceResult GlDevice::LightEnable(uint32_t index, bool enable) {
    if (index >= kMaxLights) return kFail;
    if (state_.lightOn[index] == enable) return kOk;
    BeforeStateChange();
    state_.lightOn[index] = enable;
    ++versions_.light;
    return kOk;
}

DeviceResult GlDevice::SetVertexShader(uint32_t fvf) {
    if (state_.fvf == fvf) return kOk;
    BeforeStateChange();
    state_.fvf = fvf;
    return kOk;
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

DeviceResult GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
    if (stream != 0) return kFail;
    streamSource_ = static_cast<GlVertexBuffer*>(buffer);
    streamStride_ = stride;
    return kOk;
}

DeviceResult GlDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) {
    indices_ = static_cast<GlIndexBuffer*>(buffer);
    baseVertex_ = baseVertexIndex;
    return kOk;
}

// ------------------------------------------------------------------ state blocks

DeviceResult GlDevice::CaptureStateBlock(DeviceStateBlock* b) {
    static_assert(DeviceStateBlock::kRenderStates == kRenderStateSlots);
    static_assert(DeviceStateBlock::kStageStates == kStageStateSlots);
    static_assert(DeviceStateBlock::kStages == kStages);
    std::memcpy(b->render, state_.rs, sizeof b->render);
    std::memcpy(b->stage, state_.tss, sizeof b->stage);
    for (uint32_t s = 0; s < kStages; ++s) {
        b->textures[s] = textures_[s];
        b->texture[s] = state_.texMat[s];
    }
    b->world = state_.world;
    b->view = state_.view;
    b->projection = state_.proj;
    b->material = state_.material;
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        b->lights[i] = state_.lights[i];
        b->lightEnabled[i] = state_.lightOn[i];
    }
    b->viewport = state_.viewport;
    b->fvf = state_.fvf;
    b->streamSource = streamSource_;
    b->streamStride = streamStride_;
    b->indices = indices_;
    b->baseVertexIndex = baseVertex_;
    return kOk;
}

DeviceResult GlDevice::ApplyStateBlock(const DeviceStateBlock& b) {
    BeforeStateChange();
    std::memcpy(state_.rs, b.render, sizeof state_.rs);
    std::memcpy(state_.tss, b.stage, sizeof state_.tss);
    for (uint32_t s = 0; s < kStages; ++s) {
        textures_[s] = static_cast<GlTexture*>(b.textures[s]);
        state_.textured[s] = textures_[s] != nullptr;
        state_.texMat[s] = b.texture[s];
    }
    state_.world = b.world;
    state_.view = b.view;
    state_.proj = b.projection;
    state_.material = b.material;
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        state_.lights[i] = b.lights[i];
        state_.lightOn[i] = b.lightEnabled[i];
    }
    state_.viewport = b.viewport;
    state_.fvf = b.fvf;
    streamSource_ = static_cast<GlVertexBuffer*>(b.streamSource);
    streamStride_ = b.streamStride;
    indices_ = static_cast<GlIndexBuffer*>(b.indices);
    baseVertex_ = b.baseVertexIndex;
    // Every uniform is sent again at the next draw.
    ++versions_.transform;
    ++versions_.light;
    return kOk;
}

// ------------------------------------------------------------------ drawing

const ProgramKey& GlDevice::CurrentKey(const VertexLayout& layout) {
    if (currentKeySerial_ != stateSerial_ || currentKeyFvf_ != state_.fvf) {
        currentKey_ = ProgramKeyOf(state_, layout);
        currentSprites_ = scissorSlots_ && TrimmableSpriteState(state_, currentKey_, layout);
        currentKeySerial_ = stateSerial_;
        currentKeyFvf_ = state_.fvf;
    }
    return currentKey_;
}

bool GlDevice::SpriteScissor(const SpriteBox& part, GlRect* scissor) const {
    // Within the viewport's own scissor.
    const GlRect v = ViewportRect(state_.viewport, target_);
    const auto left = static_cast<float>(v.x), top = static_cast<float>(v.y);
    const float right = left + static_cast<float>(v.width);
    const float bottom = top + static_cast<float>(v.height);
    const auto scaled = static_cast<float>(target_.scale);
    const float x0 = std::max(left, (std::floor(part.x0) - 1.0f) * scaled);
    const float x1 = std::min(right, (std::ceil(part.x1) + 1.0f) * scaled);
    const float y0 = std::max(top, (std::floor(part.y0) - 1.0f) * scaled);
    const float y1 = std::min(bottom, (std::ceil(part.y1) + 1.0f) * scaled);
    if (!(x0 < x1) || !(y0 < y1)) return false;
    *scissor = GlRect{static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(x1 - x0),
                      static_cast<GLsizei>(y1 - y0)};
    return true;
}

void GlDevice::AddSlottedSprite(const GlRect& scissor, const void* vertices, uint32_t stride) {
    if (sprites_.draws > 0 && sprites_.stride != stride) FlushSlotted();
    if (sprites_.draws == 0) StartSlottedBatch(&sprites_, state_.fvf, stride);
    const BatchRect rect{scissor.x, scissor.y, scissor.width, scissor.height};
    uint32_t slot = TakeScissorSlot(&sprites_, rect);
    if (slot == 0) {
        FlushSlotted();
        StartSlottedBatch(&sprites_, state_.fvf, stride);
        slot = TakeScissorSlot(&sprites_, rect);
    }
    AddToBatch(&sprites_, kPtTriangleStrip, 2, vertices, slot);
    if (sprites_.vertexCount >= kBatchVertexLimit) FlushSlotted();
}

void GlDevice::FlushSlotted() {
    if (sprites_.draws == 0) return;
    IssueSlotted(LayoutOfVertexFormat(sprites_.fvf));
    StartBatch(&sprites_, BatchKind::None, 0, 0);
}

void GlDevice::IssueSlotted(const VertexLayout& layout) {
    if (!PrepareDraw(layout, true)) return;
    // The slots go out after the vertices in the same stream, so that one
    // upload holds both.
    const size_t vertexBytes = sprites_.vertices.size();
    const auto* slots = reinterpret_cast<const uint8_t*>(sprites_.slots.data());
    sprites_.vertices.insert(sprites_.vertices.end(), slots,
                             slots + sprites_.slots.size() * sizeof(float));
    GLuint buffer = 0;
    GLsizeiptr offset = 0;
    rings_.Stream(&cache_, sprites_.vertices.data(),
                  static_cast<GLsizeiptr>(sprites_.vertices.size()), sprites_.stride, &buffer,
                  &offset);
    BindAttributes(layout, buffer, 0, sprites_.stride);
    const auto first = static_cast<uint32_t>(offset / sprites_.stride);
    // Vertex i of the draw reads its slot at first + i.
    cache_.SetVertexAttrib(
        kGlSlotAttrib,
        GlVertexAttrib{true, buffer, 1, GL_FLOAT, false, sizeof(float),
                       static_cast<uintptr_t>(offset) + vertexBytes - first * sizeof(float)});
    // Every slot's viewport and scissor; the state cache's viewport call
    // sets them all alike.
    for (uint32_t k = 0; k < sprites_.slotsUsed; ++k) {
        const BatchRect& r = sprites_.slotRects[k];
        GlProfileSetScissorSlot(k + 1, r.x, r.y, r.width, r.height);
    }
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first),
                 static_cast<GLsizei>(sprites_.vertexCount));
    cache_.SetVertexAttrib(kGlSlotAttrib, GlVertexAttrib{false, 0, 0, 0, false, 0, 0});
}

bool GlDevice::PrepareDraw(const VertexLayout& layout, bool slotted) {
    ProgramKey key = CurrentKey(layout);
    key.scissorSlot = slotted;
    if (!lastProgram_ || std::memcmp(&key, &lastKey_, sizeof key) != 0) {
        lastProgram_ = programs_.Get(key, &cache_);
        lastKey_ = key;
    }
    if (!lastProgram_) return false;
    ApplyFixedState(&cache_, state_, layout.screenSpace, target_);
    ApplySamplers(&cache_, state_, samplers_);
    UploadUniforms(&cache_, lastProgram_, state_, versions_, layout.screenSpace, target_.width,
                   target_.height, target_.scale);
    for (uint32_t s = 0; s < kStages; ++s)
        cache_.BindTexture(static_cast<int>(s), textures_[s] ? textures_[s]->id : 0);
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

bool GlDevice::DrawUserVertices(const VertexLayout& layout, GLenum mode, const void* vertices,
                                uint32_t vertexCount, uint32_t stride) {
    if (!PrepareDraw(layout)) return false;
    GLuint buffer = 0;
    GLsizeiptr offset = 0;
    rings_.Stream(&cache_, vertices, static_cast<GLsizeiptr>(vertexCount) * stride, stride, &buffer,
                  &offset);
    BindAttributes(layout, buffer, 0, stride);
    glDrawArrays(mode, static_cast<GLint>(offset / stride), static_cast<GLsizei>(vertexCount));
    return true;
}

void GlDevice::Flush() {
    FlushSlotted();
    if (batch_.draws == 0) return;
    const VertexLayout layout = LayoutOfVertexFormat(batch_.fvf);
    if (batch_.kind == BatchKind::Triangles) {
        DrawUserVertices(layout, GL_TRIANGLES, batch_.vertices.data(), batch_.vertexCount,
                         batch_.stride);
    } else if (PrepareDraw(layout)) {
        GLuint buffer = 0;
        GLsizeiptr offset = 0;
        rings_.Stream(&cache_, batch_.vertices.data(),
                      static_cast<GLsizeiptr>(batch_.vertexCount) * batch_.stride, batch_.stride,
                      &buffer, &offset);
        BindAttributes(layout, buffer, 0, batch_.stride);
        const auto first = static_cast<int32_t>(offset / batch_.stride);
        for (int32_t& f : batch_.firsts) f += first;
        GlProfileMultiDraw(GL_TRIANGLE_FAN, batch_.firsts.data(), batch_.counts.data(),
                           static_cast<GLsizei>(batch_.draws));
    }
    StartBatch(&batch_, BatchKind::None, 0, 0);
}

DeviceResult GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices,
                                       uint32_t stride) {
    const uint32_t n = VertexCountOf(type, count);
    if (n == 0 || !vertices) return kOk;
    if (stride == 0) return kFail;
    // A draw from user memory unsets the stream source.
    streamSource_ = nullptr;
    streamStride_ = 0;
    const VertexLayout layout = LayoutOfVertexFormat(state_.fvf);
    if (!layout.valid) return kFail;
    if (dropDraws_) return kOk;
    // The key also tells whether the state's draws are trimmable sprites.
    if (DrawChangesNothing(state_, CurrentKey(layout), layout, vertices, n, stride)) {
        ++gl_count::gTotals.invisibleDraws;
        return kOk;
    }
    // A sprite added to the target that can be trimmed: the same triangles,
    // in the sprites' batch with a scissor of its own around where its
    // texture is not black. Sprites drawn whole stay with the other draws.
    SpriteBox part;
    if (currentSprites_ && config_.batching && type == kPtTriangleStrip && count == 2 &&
        textures_[0] && stride >= layout.stride && UnitRhw(layout, vertices, stride) &&
        InsideTarget(QuadBox(layout, vertices, stride))) {
        const SpriteTrim trim =
            TrimSpriteQuad(layout, textures_[0]->footprint, vertices, stride, &part);
        GlRect scissor;
        if (trim == SpriteTrim::Nothing ||
            (trim == SpriteTrim::Trimmed && !SpriteScissor(part, &scissor))) {
            ++gl_count::gTotals.invisibleDraws;
            return kOk;
        }
        if (trim == SpriteTrim::Trimmed) {
            AddSlottedSprite(scissor, vertices, stride);
            return kOk;
        }
    }
    const BatchKind kind = config_.batching ? BatchKindOf(type, multiDraw_) : BatchKind::None;
    if (kind != BatchKind::None) {
        if (batch_.draws > 0 && (batch_.stride != stride || batch_.kind != kind)) Flush();
        if (batch_.draws == 0) StartBatch(&batch_, kind, state_.fvf, stride);
        AddToBatch(&batch_, type, count, vertices);
        if (batch_.vertexCount >= kBatchVertexLimit) Flush();
        return kOk;
    }
    Flush();
    return DrawUserVertices(layout, PrimitiveModeOf(type), vertices, n, stride) ? kOk : kFail;
}

DeviceResult GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t count) {
    Flush();
    const uint32_t n = VertexCountOf(type, count);
    if (n == 0) return kOk;
    if (!streamSource_ || !streamSource_->store.id || streamStride_ == 0) return kFail;
    if ((static_cast<uint64_t>(startVertex) + n) * streamStride_ > streamSource_->Length())
        return kFail;
    const VertexLayout layout = LayoutOfVertexFormat(state_.fvf);
    if (!layout.valid) return kFail;
    if (dropDraws_) return kOk;
    if (!PrepareDraw(layout)) return kFail;
    BindAttributes(layout, streamSource_->store.id, 0, streamStride_);
    glDrawArrays(PrimitiveModeOf(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(n));
    return kOk;
}

DeviceResult GlDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t, uint32_t,
                                            uint32_t startIndex, uint32_t count) {
    Flush();
    const uint32_t n = VertexCountOf(type, count);
    if (n == 0) return kOk;
    if (!streamSource_ || !streamSource_->store.id || streamStride_ == 0 || !indices_ ||
        !indices_->store.id)
        return kFail;
    const uint32_t indexSize = indices_->format == kFmtIndex32 ? 4 : 2;
    if ((static_cast<uint64_t>(startIndex) + n) * indexSize > indices_->Length()) return kFail;
    const VertexLayout layout = LayoutOfVertexFormat(state_.fvf);
    if (!layout.valid) return kFail;
    if (dropDraws_) return kOk;
    if (!PrepareDraw(layout)) return kFail;
    // Each fetched vertex is base + index: the arrays start at the base
    // vertex (OpenGL ES has no base vertex draw). The index range is only a
    // hint.
    BindAttributes(layout, streamSource_->store.id,
                   static_cast<uintptr_t>(baseVertex_) * streamStride_, streamStride_);
    cache_.BindElementBuffer(indices_->store.id);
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
    config_.scale = scale;
    // MakeTarget bound the new framebuffer behind the cache's back.
    cache_.Invalidate();
    cache_.BindFramebuffers(fbo_, fbo_);
    cache_.SetScissorTest(true);
    // Programs take the target's size and scale again at their next draw.
    ++versions_.frame;
    ClearWholeTarget();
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

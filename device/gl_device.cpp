// The OpenGL back end: fixed-function state kept on the CPU, translated at
// draw time into a generated shader program, sampler objects and a handful
// of GL states. Drawing happens in an offscreen target whose row 0 is the
// top row (upper-left clip origin, depth range 0..1), so pre-transformed
// vertices, viewports and read-back all use render-target rows directly.
#include "device/gl_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include "device/gl_api.h"
#include "device/gl_shaders.h"
#include "device/vertex_format.h"
#include "platform/gl_context.h"

namespace {

constexpr uint32_t kTargetWidth = 640;
constexpr uint32_t kTargetHeight = 480;
// Sub-pixel shift that puts GL's pixel centres on whole coordinates.
constexpr float kPixelShift = 63.0f / 128.0f;
constexpr GLsizeiptr kStreamBytes = 4 << 20;
constexpr uint32_t kTexture1Transform = 17;   // the stage-1 texture matrix

bool gPacing = true;
void (*gPresentHook)() = nullptr;
class GlDevice* gLive = nullptr;


struct GlPixelFormat {
    GLenum internal, format, type;
};

GlPixelFormat PixelFormatOf(Format f) {
    switch (f) {
    case kFmtA8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case kFmtX8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case kFmtR8G8B8: return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
    case kFmtR5G6B5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case kFmtX1R5G5B5: return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case kFmtA1R5G5B5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case kFmtA4R4G4B4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    default: return {0, 0, 0};
    }
}

GLenum PrimitiveMode(PrimitiveType t) {
    switch (t) {
    case kPtPointList: return GL_POINTS;
    case kPtLineList: return GL_LINES;
    case kPtLineStrip: return GL_LINE_STRIP;
    case kPtTriangleList: return GL_TRIANGLES;
    case kPtTriangleStrip: return GL_TRIANGLE_STRIP;
    case kPtTriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

GLenum BlendFactor(uint32_t b) {
    switch (b) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum CompareFunc(uint32_t c) {
    switch (c) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum AddressMode(uint32_t a) {
    switch (a) {
    case kTaddressMirror: return GL_MIRRORED_REPEAT;
    case kTaddressClamp: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

ColorValue Unpack(uint32_t c) {
    return ColorValue{static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                      static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(c & 0xFF) / 255.0f,
                      static_cast<float>(c >> 24) / 255.0f};
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Matrix Identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Inverse transpose of the upper 3 x 3 of m, laid out row by row (the
// row-vector convention, so GL reads it transposed as it needs).
void NormalMatrix(const Matrix& m, float out[9]) {
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // inverse = adj / det; its transpose is the cofactor matrix / det.
    const float cof[9] = {A, B, C,
                          -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                          b * f - c * e, -(a * f - c * d), a * e - b * d};
    for (int k = 0; k < 9; ++k) out[k] = cof[k] * inv;
}

Vector3 TransformPoint(const Vector3& p, const Matrix& m) {
    return Vector3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                   p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                   p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

Vector3 TransformDirection(const Vector3& p, const Matrix& m) {
    return Vector3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
                   p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
                   p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

Vector3 Normalised(const Vector3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l == 0.0f) return v;
    return Vector3{v.x / l, v.y / l, v.z / l};
}

GLenum DepthInternalFormat(Format f) {
    switch (f) {
    case kFmtD32: return GL_DEPTH_COMPONENT32;
    case kFmtD24X8:
    case kFmtD24S8: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH_COMPONENT16;
    }
}

// A framebuffer with an RGBA8 colour and the given depth renderbuffer, or
// false when incomplete (objects then deleted).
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

// ------------------------------------------------------------------ resources

class GlTexture;
class GlVertexBuffer;
class GlIndexBuffer;

class GlTexture final : public Texture {
public:
    GlTexture(GlDevice* owner, uint32_t w, uint32_t h, uint32_t levels, Format f);
    uint32_t GetLevelCount() const override { return static_cast<uint32_t>(shadow_.size()); }
    DeviceResult GetLevelDesc(uint32_t level, LevelDesc* desc) const override;
    DeviceResult LockRect(uint32_t level, LockedRect* locked, uint32_t flags) override;
    DeviceResult UnlockRect(uint32_t level) override;
    void Release() override;
    void Orphan() { owner_ = nullptr; id = 0; }

    GLuint id = 0;

private:
    GlDevice* owner_;
    uint32_t width_, height_;
    Format format_;
    std::vector<std::vector<uint8_t>> shadow_;   // each level tightly packed
};

// Vertex and index buffers keep a CPU copy that locks hand out; unlocking
// sends the locked bytes to the GL buffer. Locks may nest (a range locked
// while another is held): the bytes of all of them go out together when the
// outermost lock is released.
class GlBufferStore {
public:
    GlBufferStore(uint32_t length);
    DeviceResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    DeviceResult Unlock();
    uint32_t Length() const { return static_cast<uint32_t>(shadow_.size()); }
    void DeleteGl();

    GLuint id = 0;

private:
    std::vector<uint8_t> shadow_;
    uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;   // union of the held locks
    uint32_t lockDepth_ = 0;                                   // locks held
};

class GlVertexBuffer final : public VertexBuffer {
public:
    GlVertexBuffer(GlDevice* owner, uint32_t length) : store(length), owner_(owner) {}
    DeviceResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return store.Lock(offset, size, data, flags);
    }
    DeviceResult Unlock() override { return store.Unlock(); }
    uint32_t Length() const override { return store.Length(); }
    void Release() override;
    void Orphan() { owner_ = nullptr; store.id = 0; }

    GlBufferStore store;

private:
    GlDevice* owner_;
};

class GlIndexBuffer final : public IndexBuffer {
public:
    GlIndexBuffer(GlDevice* owner, uint32_t length, Format f)
        : store(length), format(f), owner_(owner) {}
    DeviceResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return store.Lock(offset, size, data, flags);
    }
    DeviceResult Unlock() override { return store.Unlock(); }
    uint32_t Length() const override { return store.Length(); }
    Format IndexFormat() const override { return format; }
    void Release() override;
    void Orphan() { owner_ = nullptr; store.id = 0; }

    GlBufferStore store;
    Format format;

private:
    GlDevice* owner_;
};

// ------------------------------------------------------------------ programs

struct Program {
    GLuint id = 0;
    GLint screen, viewportSize, worldView, proj, normalMat, texMat, tfactor;
    GLint matDiffuse, matAmbient, matSpecular, matEmissive, power, globalAmbient;
    GLint lightCount, lType, lDiffuse, lSpecular, lAmbient, lPos, lDir, lAtt, lSpot;
    // Versions of the uniform groups last sent to this program.
    uint64_t transformVersion = 0, lightVersion = 0, frameVersion = 0;
};

GLuint CompileShader(GLenum type, const std::string& text) {
    GLuint s = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "velloran: shader compile failed: %s\n%s\n", log, src);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

Program BuildProgram(const ProgramKey& key) {
    Program p;
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, VertexShaderSource(key));
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, FragmentShaderSource(key));
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return p;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        std::fprintf(stderr, "velloran: shader link failed: %s\n", log);
        glDeleteProgram(p.id);
        p.id = 0;
        return p;
    }
    auto loc = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.screen = loc("uScreen");
    p.viewportSize = loc("uViewportSize");
    p.worldView = loc("uWorldView");
    p.proj = loc("uProj");
    p.normalMat = loc("uNormalMat");
    p.texMat = loc("uTexMat");
    p.tfactor = loc("uTFactor");
    p.matDiffuse = loc("uMatDiffuse");
    p.matAmbient = loc("uMatAmbient");
    p.matSpecular = loc("uMatSpecular");
    p.matEmissive = loc("uMatEmissive");
    p.power = loc("uPower");
    p.globalAmbient = loc("uGlobalAmbient");
    p.lightCount = loc("uLightCount");
    p.lType = loc("uLType");
    p.lDiffuse = loc("uLDiffuse");
    p.lSpecular = loc("uLSpecular");
    p.lAmbient = loc("uLAmbient");
    p.lPos = loc("uLPos");
    p.lDir = loc("uLDir");
    p.lAtt = loc("uLAtt");
    p.lSpot = loc("uLSpot");
    glUseProgram(p.id);
    glUniform1i(loc("uSampler0"), 0);
    glUniform1i(loc("uSampler1"), 1);
    return p;
}

struct KeyHash {
    size_t operator()(const std::string& s) const { return std::hash<std::string>()(s); }
};

// ------------------------------------------------------------------ device

class GlDevice final : public Device {
public:
    explicit GlDevice(const GlDeviceConfig& config);
    ~GlDevice() override;
    bool Init();

    DeviceResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    DeviceResult BeginScene() override { return kOk; }
    DeviceResult EndScene() override { return kOk; }
    DeviceResult Present() override;
    DeviceResult GetViewport(Viewport* viewport) override {
        *viewport = viewport_;
        return kOk;
    }
    DeviceResult SetViewport(const Viewport* viewport) override;
    DeviceResult GetDeviceCaps(DeviceCaps* caps) override;
    DeviceResult GetDisplayMode(DisplayMode* mode) override;
    DeviceResult CheckTextureFormat(Format, Format textureFormat) override {
        return PixelFormatOf(textureFormat).internal != 0 ? kOk : kFail;
    }
    DeviceResult SetRenderState(RenderState state, uint32_t value) override;
    DeviceResult SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override;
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
    void Release() override { delete this; }

    bool ReadBack(std::vector<uint8_t>* rgb);
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }

    // Resource bookkeeping.
    void Forget(GlTexture* t);
    void Forget(GlVertexBuffer* b);
    void Forget(GlIndexBuffer* b);

private:
    bool PrepareDraw(uint32_t* stride);
    void ApplyFixedState(bool screenSpace);
    void ApplySamplers();
    const Program* CurrentProgram(const VertexLayout& layout);
    void UploadUniforms(const Program& p, bool screenSpace);
    void BindAttributes(const VertexLayout& layout, GLuint buffer, uintptr_t offset, uint32_t stride);
    void ApplyViewport(bool screenSpace);

    GlDeviceConfig config_;
    uint32_t width_, height_;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0, vao_ = 0;
    // Vertices drawn from user memory go through two ring buffers that stay
    // mapped; each half is reused only after the draws reading it are done.
    struct StreamRing {
        GLuint id = 0;
        uint8_t* mapped = nullptr;   // null: no persistent mapping, upload by copy
        GLsync fence = nullptr;
    };
    StreamRing rings_[2];
    int ring_ = 0;
    GLsizeiptr streamOffset_ = 0, streamSize_ = kStreamBytes;
    bool persistent_ = false;
    bool StreamVertices(const void* data, GLsizeiptr bytes, GLuint* buffer, GLsizeiptr* offset);
    void MakeRings();
    void DeleteRings();
    GLuint samplers_[2] = {0, 0};
    GLint maxTextureSize_ = 2048;

    // Device state.
    uint32_t rs_[256] = {};
    uint32_t tss_[2][32] = {};
    GlTexture* textures_[2] = {nullptr, nullptr};
    Matrix world_, view_, proj_, texMat_[2];
    Material material_{};
    Light lights_[kMaxLights] = {};
    bool lightOn_[kMaxLights] = {};
    uint32_t fvf_ = 0;
    Viewport viewport_{0, 0, kTargetWidth, kTargetHeight, 0.0f, 1.0f};
    GlVertexBuffer* streamSource_ = nullptr;
    uint32_t streamStride_ = 0;
    GlIndexBuffer* indices_ = nullptr;
    uint32_t baseVertex_ = 0;

    // Versions of uniform groups and dirty flags.
    uint64_t transformVersion_ = 1, lightVersion_ = 1, frameVersion_ = 1;
    bool samplersDirty_ = true;

    std::unordered_map<std::string, Program, KeyHash> programs_;
    std::set<GlTexture*> liveTextures_;
    std::set<GlVertexBuffer*> liveVbs_;
    std::set<GlIndexBuffer*> liveIbs_;

    // Present pacing.
    std::chrono::steady_clock::time_point lastPresent_{}, nextDeadline_{};
    int shortFrames_ = 0;
    bool vsyncMissing_ = false;
    bool havePresented_ = false;
};

GlTexture::GlTexture(GlDevice* owner, uint32_t w, uint32_t h, uint32_t levels, Format f)
    : owner_(owner), width_(w), height_(h), format_(f) {
    if (levels == 0) {   // the full chain down to 1 x 1
        levels = 1;
        for (uint32_t s = std::max(w, h); s > 1; s /= 2) ++levels;
    }
    const uint32_t bpp = TexelBytesOf(f);
    const GlPixelFormat pf = PixelFormatOf(f);
    glGenTextures(1, &id);
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
        shadow_.emplace_back(static_cast<size_t>(lw) * lh * bpp, 0);
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(pf.internal),
                     static_cast<GLsizei>(lw), static_cast<GLsizei>(lh), 0, pf.format, pf.type,
                     shadow_.back().data());
    }
}

DeviceResult GlTexture::GetLevelDesc(uint32_t level, LevelDesc* desc) const {
    if (level >= shadow_.size()) return kFail;
    desc->format = format_;
    desc->width = std::max(1u, width_ >> level);
    desc->height = std::max(1u, height_ >> level);
    return kOk;
}

DeviceResult GlTexture::LockRect(uint32_t level, LockedRect* locked, uint32_t) {
    if (level >= shadow_.size()) return kFail;
    locked->pitch = static_cast<int32_t>(std::max(1u, width_ >> level) * TexelBytesOf(format_));
    locked->bits = shadow_[level].data();
    return kOk;
}

DeviceResult GlTexture::UnlockRect(uint32_t level) {
    if (level >= shadow_.size()) return kFail;
    if (!id) return kOk;
    const GlPixelFormat pf = PixelFormatOf(format_);
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0,
                    static_cast<GLsizei>(std::max(1u, width_ >> level)),
                    static_cast<GLsizei>(std::max(1u, height_ >> level)), pf.format, pf.type,
                    shadow_[level].data());
    return kOk;
}

void GlTexture::Release() {
    if (owner_) owner_->Forget(this);
    if (id) glDeleteTextures(1, &id);
    delete this;
}

GlBufferStore::GlBufferStore(uint32_t length) : shadow_(length, 0) {
    glGenBuffers(1, &id);
    glBindBuffer(GL_COPY_WRITE_BUFFER, id);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(std::max(1u, length)), nullptr,
                 GL_DYNAMIC_DRAW);
}

DeviceResult GlBufferStore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    const uint32_t length = Length();
    if (offset > length) return kFail;
    if (size == 0) size = length - offset;
    if (size > length - offset) return kFail;
    if (lockDepth_ == 0) {
        lockOffset_ = offset;
        lockSize_ = size;
        lockFlags_ = flags;
    } else {
        const uint32_t end = std::max(lockOffset_ + lockSize_, offset + size);
        lockOffset_ = std::min(lockOffset_, offset);
        lockSize_ = end - lockOffset_;
        // Read-only only when every held lock is; discard when any is.
        lockFlags_ = (lockFlags_ & flags & kLockReadOnly) | ((lockFlags_ | flags) & ~kLockReadOnly);
    }
    ++lockDepth_;
    *data = shadow_.data() + offset;
    return kOk;
}

DeviceResult GlBufferStore::Unlock() {
    if (lockDepth_ == 0) return kOk;
    if (--lockDepth_ > 0) return kOk;
    if (!id || lockSize_ == 0 || (lockFlags_ & kLockReadOnly)) return kOk;
    glBindBuffer(GL_COPY_WRITE_BUFFER, id);
    if (lockFlags_ & kLockDiscard) {
        // Fresh storage: draws still in flight keep the old contents.
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(shadow_.size()), shadow_.data(),
                     GL_DYNAMIC_DRAW);
    } else {
        // Plain and NOOVERWRITE locks: only the locked bytes change. (A
        // copy is cheaper here than an unsynchronised mapping, which makes
        // the software rasterizer finish its pending work first.)
        glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, shadow_.data() + lockOffset_);
    }
    return kOk;
}

void GlBufferStore::DeleteGl() {
    if (id) glDeleteBuffers(1, &id);
    id = 0;
}

void GlVertexBuffer::Release() {
    if (owner_) owner_->Forget(this);
    store.DeleteGl();
    delete this;
}

void GlIndexBuffer::Release() {
    if (owner_) owner_->Forget(this);
    store.DeleteGl();
    delete this;
}

GlDevice::GlDevice(const GlDeviceConfig& config)
    : config_(config),
      width_(kTargetWidth * std::max(1u, config.scale)),
      height_(kTargetHeight * std::max(1u, config.scale)) {
    config_.scale = std::max(1u, config.scale);
    world_ = view_ = proj_ = texMat_[0] = texMat_[1] = Identity();
    // Device defaults callers rely on without setting them.
    rs_[kRsZEnable] = 1;
    rs_[kRsZWriteEnable] = 1;
    rs_[kRsZFunc] = kCmpLessEqual;
    rs_[kRsCullMode] = kCullCCW;
    rs_[kRsLighting] = 1;
    rs_[kRsSrcBlend] = kBlendOne;
    rs_[kRsDestBlend] = kBlendZero;
    rs_[kRsColorVertex] = 1;
    rs_[kRsLocalViewer] = 1;
    rs_[kRsShadeMode] = kShadeGouraud;
    rs_[kRsFillMode] = 3;
    rs_[kRsDiffuseMaterialSource] = kMcsColor1;
    rs_[kRsSpecularMaterialSource] = kMcsColor2;
    rs_[kRsAmbientMaterialSource] = kMcsMaterial;
    rs_[kRsEmissiveMaterialSource] = kMcsMaterial;
    rs_[kRsTextureFactor] = 0xFFFFFFFFu;
    rs_[kRsClipping] = 1;
    for (uint32_t s = 0; s < 2; ++s) {
        tss_[s][kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
        tss_[s][kTssColorArg1] = kTaTexture;
        tss_[s][kTssColorArg2] = kTaCurrent;
        tss_[s][kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
        tss_[s][kTssAlphaArg1] = kTaTexture;
        tss_[s][kTssAlphaArg2] = kTaCurrent;
        tss_[s][kTssColorArg0] = kTaCurrent;
        tss_[s][kTssAlphaArg0] = kTaCurrent;
        tss_[s][kTssTexCoordIndex] = s;
        tss_[s][kTssAddressU] = kTaddressWrap;
        tss_[s][kTssAddressV] = kTaddressWrap;
        tss_[s][kTssMagFilter] = kTexfPoint;
        tss_[s][kTssMinFilter] = kTexfPoint;
        tss_[s][kTssMipFilter] = kTexfNone;
        tss_[s][kTssTextureTransformFlags] = kTtffDisable;
    }
}

bool GlDevice::Init() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
        std::fprintf(stderr, "velloran: OpenGL %d.%d without clip control\n", major, minor);
        return false;
    }
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    const std::vector<Format> depths =
        config_.depthFormat == kFmtD32 ? std::vector<Format>{kFmtD32}
                                       : std::vector<Format>{kFmtD24X8, kFmtD16};
    bool ok = false;
    for (Format d : depths) {
        if (MakeTarget(static_cast<GLsizei>(width_), static_cast<GLsizei>(height_),
                       DepthInternalFormat(d), &fbo_, &colour_, &depth_)) {
            ok = true;
            break;
        }
    }
    if (!ok) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // Row 0 of the target is the top row; clip-space depth runs 0..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    glDisable(GL_DITHER);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_SCISSOR_TEST);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    GLint version = major * 10 + minor;
    persistent_ = version >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage");
    MakeRings();
    glGenSamplers(2, samplers_);
    ApplyViewport(true);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return glGetError() == GL_NO_ERROR;
}

GlDevice::~GlDevice() {
    for (GlTexture* t : liveTextures_) {
        if (t->id) glDeleteTextures(1, &t->id);
        t->Orphan();
    }
    for (GlVertexBuffer* b : liveVbs_) {
        b->store.DeleteGl();
        b->Orphan();
    }
    for (GlIndexBuffer* b : liveIbs_) {
        b->store.DeleteGl();
        b->Orphan();
    }
    for (auto& [key, p] : programs_)
        if (p.id) glDeleteProgram(p.id);
    if (samplers_[0]) glDeleteSamplers(2, samplers_);
    DeleteRings();
    if (vao_) glDeleteVertexArrays(1, &vao_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (gLive == this) gLive = nullptr;
    if (gDevice == this) gDevice = nullptr;
}

void GlDevice::Forget(GlTexture* t) {
    liveTextures_.erase(t);
    for (auto& s : textures_)
        if (s == t) s = nullptr;
}

void GlDevice::Forget(GlVertexBuffer* b) {
    liveVbs_.erase(b);
    if (streamSource_ == b) streamSource_ = nullptr;
}

void GlDevice::Forget(GlIndexBuffer* b) {
    liveIbs_.erase(b);
    if (indices_ == b) indices_ = nullptr;
}

void GlDevice::MakeRings() {
    for (StreamRing& r : rings_) {
        glGenBuffers(1, &r.id);
        glBindBuffer(GL_ARRAY_BUFFER, r.id);
        if (persistent_) {
            const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
            glBufferStorage(GL_ARRAY_BUFFER, streamSize_, nullptr, flags);
            r.mapped = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, streamSize_, flags));
        } else {
            glBufferData(GL_ARRAY_BUFFER, streamSize_, nullptr, GL_STREAM_DRAW);
        }
    }
    ring_ = 0;
    streamOffset_ = 0;
}

void GlDevice::DeleteRings() {
    for (StreamRing& r : rings_) {
        if (r.fence) glDeleteSync(r.fence);
        if (r.mapped) {
            glBindBuffer(GL_ARRAY_BUFFER, r.id);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        if (r.id) glDeleteBuffers(1, &r.id);
        r = StreamRing{};
    }
}

// Copies vertices into the current ring and says where they are.
bool GlDevice::StreamVertices(const void* data, GLsizeiptr bytes, GLuint* buffer,
                              GLsizeiptr* offset) {
    if (bytes > streamSize_) {   // grow both rings
        DeleteRings();
        while (streamSize_ < bytes) streamSize_ *= 2;
        MakeRings();
    }
    if (streamOffset_ + bytes > streamSize_) {
        // Fence the ring just filled and move to the other one, waiting
        // for the draws that last read it.
        rings_[ring_].fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        ring_ ^= 1;
        StreamRing& next = rings_[ring_];
        if (next.fence) {
            glClientWaitSync(next.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
            glDeleteSync(next.fence);
            next.fence = nullptr;
        }
        streamOffset_ = 0;
    }
    StreamRing& r = rings_[ring_];
    if (r.mapped) {
        std::memcpy(r.mapped + streamOffset_, data, static_cast<size_t>(bytes));
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, r.id);
        glBufferSubData(GL_ARRAY_BUFFER, streamOffset_, bytes, data);
    }
    *buffer = r.id;
    *offset = streamOffset_;
    // Keep regions 16-byte aligned.
    streamOffset_ += (bytes + 15) & ~static_cast<GLsizeiptr>(15);
    return true;
}

// The viewport in target pixels, clipped to the target.
void GlDevice::ApplyViewport(bool screenSpace) {
    const uint32_t k = config_.scale;
    const uint32_t x = std::min(viewport_.x * k, width_), y = std::min(viewport_.y * k, height_);
    const uint32_t w = std::min(viewport_.width * k, width_ - x);
    const uint32_t h = std::min(viewport_.height * k, height_ - y);
    if (screenSpace) {
        // Screen vertices are absolute target pixels: the whole target is
        // the GL viewport, and the scissor keeps them inside the viewport.
        glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
    } else {
        glViewport(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w),
                   static_cast<GLsizei>(h));
    }
    glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w),
              static_cast<GLsizei>(h));
    glDepthRange(viewport_.minZ, viewport_.maxZ);
}

DeviceResult GlDevice::SetViewport(const Viewport* v) {
    viewport_ = *v;
    return kOk;
}

DeviceResult GlDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t) {
    ApplyViewport(false);
    GLbitfield mask = 0;
    if (flags & kClearTarget) {
        const ColorValue c = Unpack(colour);
        glClearColor(c.r, c.g, c.b, c.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearZBuffer) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    return kOk;
}

DeviceResult GlDevice::Present() {
    using Clock = std::chrono::steady_clock;
    if (gPresentHook) gPresentHook();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    int dw = 0, dh = 0;
    GlContextDrawableSize(&dw, &dh);
    if (dw > 0 && dh > 0) {
        // Largest 4:3 rectangle that fits, centred, black around it.
        const float s = std::min(static_cast<float>(dw) / static_cast<float>(kTargetWidth),
                                 static_cast<float>(dh) / static_cast<float>(kTargetHeight));
        const GLint w = static_cast<GLint>(std::lrintf(s * static_cast<float>(kTargetWidth)));
        const GLint h = static_cast<GLint>(std::lrintf(s * static_cast<float>(kTargetHeight)));
        const GLint x0 = (dw - w) / 2, y0 = (dh - h) / 2;
        // The window's row 0 is the bottom one: flip while copying.
        glBlitFramebuffer(0, 0, static_cast<GLint>(width_), static_cast<GLint>(height_), x0, y0 + h,
                          x0 + w, y0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    if (gPacing && vsyncMissing_) {
        const uint32_t hz = config_.refreshRate ? config_.refreshRate : 60;
        const auto period = std::chrono::nanoseconds(1000000000LL / hz);
        const auto now = Clock::now();
        if (nextDeadline_ < now - period) nextDeadline_ = now;
        std::this_thread::sleep_until(nextDeadline_);
        nextDeadline_ += period;
    }
    GlContextSwap();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glEnable(GL_SCISSOR_TEST);
    // A driver that returns from the swap well before a refresh period has
    // passed, frame after frame, does not wait for the display.
    const auto now = Clock::now();
    if (!config_.vsync) vsyncMissing_ = true;
    if (havePresented_ && !vsyncMissing_) {
        const uint32_t hz = config_.refreshRate ? config_.refreshRate : 60;
        const auto half = std::chrono::nanoseconds(500000000LL / hz);
        shortFrames_ = (now - lastPresent_ < half) ? shortFrames_ + 1 : 0;
        if (shortFrames_ >= 3) {
            vsyncMissing_ = true;
            nextDeadline_ = now;
        }
    }
    lastPresent_ = now;
    havePresented_ = true;
    return kOk;
}

DeviceResult GlDevice::GetDeviceCaps(DeviceCaps* caps) {
    caps->adapterOrdinal = 0;
    caps->devCaps = kDevCapsHwTransformAndLight;
    caps->maxTextureWidth = static_cast<uint32_t>(maxTextureSize_);
    caps->maxTextureHeight = static_cast<uint32_t>(maxTextureSize_);
    return kOk;
}

DeviceResult GlDevice::GetDisplayMode(DisplayMode* mode) {
    *mode = DisplayMode{kTargetWidth, kTargetHeight, config_.refreshRate, kFmtX8R8G8B8};
    return kOk;
}

DeviceResult GlDevice::SetRenderState(RenderState state, uint32_t value) {
    if (state >= 256) return kFail;
    rs_[state] = value;
    if (state == kRsAmbient || state == kRsTextureFactor) ++lightVersion_;
    return kOk;
}

DeviceResult GlDevice::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
    if (stage >= 2 || state >= 32) return kFail;
    tss_[stage][state] = value;
    if (state == kTssAddressU || state == kTssAddressV || state == kTssMagFilter ||
        state == kTssMinFilter || state == kTssMipFilter)
        samplersDirty_ = true;
    return kOk;
}

DeviceResult GlDevice::SetTexture(uint32_t stage, Texture* texture) {
    if (stage >= 2) return kFail;
    textures_[stage] = static_cast<GlTexture*>(texture);
    return kOk;
}

DeviceResult GlDevice::SetTransform(TransformType type, const Matrix* m) {
    switch (static_cast<uint32_t>(type)) {
    case kTsWorld: world_ = *m; break;
    case kTsView: view_ = *m; ++lightVersion_; break;   // lights follow the view
    case kTsProjection: proj_ = *m; break;
    case kTsTexture0: texMat_[0] = *m; break;
    case kTexture1Transform: texMat_[1] = *m; break;
    default: return kFail;
    }
    ++transformVersion_;
    return kOk;
}

DeviceResult GlDevice::SetMaterial(const Material* m) {
    material_ = *m;
    ++lightVersion_;
    return kOk;
}

DeviceResult GlDevice::SetLight(uint32_t index, const Light* light) {
    if (index >= kMaxLights) return kFail;
    lights_[index] = *light;
    ++lightVersion_;
    return kOk;
}

DeviceResult GlDevice::LightEnable(uint32_t index, bool enable) {
    if (index >= kMaxLights) return kFail;
    lightOn_[index] = enable;
    ++lightVersion_;
    return kOk;
}

DeviceResult GlDevice::SetVertexShader(uint32_t fvf) {
    fvf_ = fvf;
    return kOk;
}

DeviceResult GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t,
                                     Format format, Pool, Texture** texture) {
    *texture = nullptr;
    if (width == 0 || height == 0 || PixelFormatOf(format).internal == 0 ||
        width > static_cast<uint32_t>(maxTextureSize_) || height > static_cast<uint32_t>(maxTextureSize_))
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

void GlDevice::ApplySamplers() {
    if (!samplersDirty_) return;
    samplersDirty_ = false;
    for (int s = 0; s < 2; ++s) {
        const uint32_t mag = tss_[s][kTssMagFilter], min = tss_[s][kTssMinFilter],
                       mip = tss_[s][kTssMipFilter];
        const bool minLinear = min == kTexfLinear || min > kTexfLinear;
        GLenum minFilter;
        if (mip == kTexfNone) {
            minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        } else if (mip == kTexfPoint) {
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        } else {
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        }
        glSamplerParameteri(samplers_[s], GL_TEXTURE_MAG_FILTER,
                            mag == kTexfPoint || mag == kTexfNone ? GL_NEAREST : GL_LINEAR);
        glSamplerParameteri(samplers_[s], GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
        // At exactly one texel per pixel the level of detail is 0 and the
        // magnification filter applies; rounding in the rasterizer's
        // derivatives can put it a hair above 0, which would switch a
        // point-magnified picture to the linear minification filter. A
        // bias far below what shifts a mip weight by one step keeps 1:1
        // pictures on the magnification side.
        const bool filtersDiffer = (mag == kTexfLinear) != minLinear || mip != kTexfNone;
        glSamplerParameterf(samplers_[s], GL_TEXTURE_LOD_BIAS, filtersDiffer ? -1.0f / 512.0f : 0.0f);
        glSamplerParameteri(samplers_[s], GL_TEXTURE_WRAP_S,
                            static_cast<GLint>(AddressMode(tss_[s][kTssAddressU])));
        glSamplerParameteri(samplers_[s], GL_TEXTURE_WRAP_T,
                            static_cast<GLint>(AddressMode(tss_[s][kTssAddressV])));
        glBindSampler(static_cast<GLuint>(s), samplers_[s]);
    }
}

void GlDevice::ApplyFixedState(bool screenSpace) {
    ApplyViewport(screenSpace);
    // Depth: no test means no writes either.
    if (rs_[kRsZEnable]) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(rs_[kRsZFunc]));
        glDepthMask(rs_[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Screen vertices carry their own depth; it is clamped, never clipped.
    if (screenSpace) glEnable(GL_DEPTH_CLAMP); else glDisable(GL_DEPTH_CLAMP);
    if (rs_[kRsAlphaBlendEnable]) {
        glEnable(GL_BLEND);
        GLenum src = BlendFactor(rs_[kRsSrcBlend]), dst = BlendFactor(rs_[kRsDestBlend]);
        if (rs_[kRsSrcBlend] == 12) {   // both source alpha
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs_[kRsSrcBlend] == 13) {   // both inverse source alpha
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        glBlendFunc(src, dst);
    } else {
        glDisable(GL_BLEND);
    }
    // Front faces are clockwise on screen; the winding is judged after
    // projection, so a mirroring view flips what is culled.
    switch (rs_[kRsCullMode]) {
    case kCullCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case kCullCCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs_[kRsFillMode] == 1   ? GL_POINT
                                     : rs_[kRsFillMode] == 2 ? GL_LINE
                                                             : GL_FILL);
    ApplySamplers();
}

// The colour op reads the stage's texture through one of the arguments it uses.
bool ColourOpReadsTexture(uint32_t op, const uint32_t* args /* arg0, arg1, arg2 */) {
    auto isTex = [](uint32_t a) { return (a & kTaSelectMask) == kTaTexture; };
    switch (op) {
    case kTopSelectArg1: return isTex(args[1]);
    case kTopSelectArg2: return isTex(args[2]);
    case 25:
    case 26: return isTex(args[0]) || isTex(args[1]) || isTex(args[2]);
    default: return isTex(args[1]) || isTex(args[2]);
    }
}

const Program* GlDevice::CurrentProgram(const VertexLayout& layout) {
    ProgramKey k;
    std::memset(&k, 0, sizeof k);
    k.screenSpace = layout.screenSpace;
    k.hasNormal = layout.hasNormal;
    k.hasDiffuse = layout.hasDiffuse;
    k.hasSpecular = layout.hasSpecular;
    k.texSets = static_cast<uint8_t>(layout.texCoordSets);
    k.flat = rs_[kRsShadeMode] == kShadeFlat;
    k.specular = rs_[kRsSpecularEnable] != 0;
    if (!layout.screenSpace && rs_[kRsLighting]) {
        k.lighting = 1;
        k.localViewer = rs_[kRsLocalViewer] != 0;
        k.specular = rs_[kRsSpecularEnable] != 0;
        auto source = [&](uint32_t state) -> uint8_t {
            if (!rs_[kRsColorVertex]) return kSrcMaterial;
            if (state == kMcsColor1 && layout.hasDiffuse) return kSrcDiffuse;
            if (state == kMcsColor2 && layout.hasSpecular) return kSrcSpecular;
            return kSrcMaterial;
        };
        k.diffuseSrc = source(rs_[kRsDiffuseMaterialSource]);
        k.ambientSrc = source(rs_[kRsAmbientMaterialSource]);
        k.specularSrc = source(rs_[kRsSpecularMaterialSource]);
        k.emissiveSrc = source(rs_[kRsEmissiveMaterialSource]);
    }
    if (!layout.screenSpace) k.normalizeNormals = rs_[kRsNormalizeNormals] != 0;
    // The stage cascade ends at the first disabled stage, or at a stage
    // whose colour op reads a texture that is not there; the pixel then
    // keeps what the stages before it made.
    for (int s = 0; s < 2; ++s) {
        const uint32_t* t = tss_[s];
        const uint32_t colourArgs[3] = {t[kTssColorArg0], t[kTssColorArg1], t[kTssColorArg2]};
        if (t[kTssColorOp] == kTopDisable || t[kTssColorOp] == 0) break;
        if (!textures_[s] && ColourOpReadsTexture(t[kTssColorOp], colourArgs)) break;
        StageKey& st = k.stage[s];
        st.colorOp = static_cast<uint8_t>(t[kTssColorOp]);
        for (int a = 0; a < 3; ++a) st.colorArg[a] = static_cast<uint8_t>(colourArgs[a]);
        st.alphaOp = static_cast<uint8_t>(t[kTssAlphaOp]);
        st.alphaArg[0] = static_cast<uint8_t>(t[kTssAlphaArg0]);
        st.alphaArg[1] = static_cast<uint8_t>(t[kTssAlphaArg1]);
        st.alphaArg[2] = static_cast<uint8_t>(t[kTssAlphaArg2]);
        st.hasTexture = textures_[s] != nullptr;
        k.stages = static_cast<uint8_t>(s + 1);
    }
    for (int s = 0; s < 2; ++s) {
        StageKey& st = k.stage[s];
        const uint32_t index = tss_[s][kTssTexCoordIndex];
        st.texSet = static_cast<uint8_t>(index & 0xFFFF);
        if (!layout.screenSpace) {
            switch (index & 0xFFFF0000u) {
            case kTciCameraSpaceNormal: st.texGen = kGenNormal; break;
            case kTciCameraSpacePosition: st.texGen = kGenPosition; break;
            case kTciCameraSpaceReflectionVector: st.texGen = kGenReflection; break;
            default: st.texGen = kGenPassThru; break;
            }
            const uint32_t flags = tss_[s][kTssTextureTransformFlags];
            st.transformCount = static_cast<uint8_t>(std::min(flags & 0xFFu, 4u));
            st.projected = (flags & kTtffProjected) != 0;
        }
    }
    const std::string bytes(reinterpret_cast<const char*>(&k), sizeof k);
    auto it = programs_.find(bytes);
    if (it == programs_.end()) it = programs_.emplace(bytes, BuildProgram(k)).first;
    return it->second.id ? &it->second : nullptr;
}

void GlDevice::UploadUniforms(const Program& cp, bool screenSpace) {
    auto& p = const_cast<Program&>(cp);
    glUseProgram(p.id);
    const uint32_t k = config_.scale;
    if (p.frameVersion != frameVersion_) {
        glUniform4f(p.screen, static_cast<float>(width_), static_cast<float>(height_),
                    static_cast<float>(k), kPixelShift);
        p.frameVersion = frameVersion_;
    }
    if (!screenSpace) {
        glUniform2f(p.viewportSize,
                    static_cast<float>(std::max(1u, viewport_.width * k)),
                    static_cast<float>(std::max(1u, viewport_.height * k)));
    }
    if (!screenSpace && p.transformVersion != transformVersion_) {
        const Matrix wv = Multiply(world_, view_);
        float nm[9];
        NormalMatrix(wv, nm);
        glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &wv.m[0][0]);
        glUniformMatrix4fv(p.proj, 1, GL_FALSE, &proj_.m[0][0]);
        glUniformMatrix3fv(p.normalMat, 1, GL_FALSE, nm);
        glUniformMatrix4fv(p.texMat, 2, GL_FALSE, &texMat_[0].m[0][0]);
        p.transformVersion = transformVersion_;
    }
    if (p.lightVersion != lightVersion_) {
        const ColorValue tf = Unpack(rs_[kRsTextureFactor]);
        glUniform4f(p.tfactor, tf.r, tf.g, tf.b, tf.a);
        if (!screenSpace) {
            const Material& m = material_;
            glUniform4fv(p.matDiffuse, 1, &m.diffuse.r);
            glUniform4fv(p.matAmbient, 1, &m.ambient.r);
            glUniform4fv(p.matSpecular, 1, &m.specular.r);
            glUniform4fv(p.matEmissive, 1, &m.emissive.r);
            glUniform1f(p.power, m.power);
            const ColorValue ga = Unpack(rs_[kRsAmbient]);
            glUniform4f(p.globalAmbient, ga.r, ga.g, ga.b, ga.a);
            GLint type[kShaderLights];
            float dif[kShaderLights][4], spe[kShaderLights][4], amb[kShaderLights][4];
            float pos[kShaderLights][3], dir[kShaderLights][3], att[kShaderLights][4],
                spot[kShaderLights][3];
            int n = 0;
            for (uint32_t i = 0; i < kMaxLights && n < kShaderLights; ++i) {
                if (!lightOn_[i]) continue;
                const Light& l = lights_[i];
                type[n] = static_cast<GLint>(l.type);
                std::memcpy(dif[n], &l.diffuse, sizeof dif[n]);
                std::memcpy(spe[n], &l.specular, sizeof spe[n]);
                std::memcpy(amb[n], &l.ambient, sizeof amb[n]);
                // Lights live in world space and follow the current view.
                const Vector3 p3 = TransformPoint(l.position, view_);
                const Vector3 d3 = Normalised(TransformDirection(l.direction, view_));
                pos[n][0] = p3.x; pos[n][1] = p3.y; pos[n][2] = p3.z;
                dir[n][0] = d3.x; dir[n][1] = d3.y; dir[n][2] = d3.z;
                att[n][0] = l.attenuation0;
                att[n][1] = l.attenuation1;
                att[n][2] = l.attenuation2;
                att[n][3] = l.range;
                spot[n][0] = std::cos(l.theta * 0.5f);
                spot[n][1] = std::cos(l.phi * 0.5f);
                spot[n][2] = l.falloff;
                ++n;
            }
            glUniform1i(p.lightCount, n);
            if (n > 0) {
                glUniform1iv(p.lType, n, type);
                glUniform4fv(p.lDiffuse, n, &dif[0][0]);
                glUniform4fv(p.lSpecular, n, &spe[0][0]);
                glUniform4fv(p.lAmbient, n, &amb[0][0]);
                glUniform3fv(p.lPos, n, &pos[0][0]);
                glUniform3fv(p.lDir, n, &dir[0][0]);
                glUniform4fv(p.lAtt, n, &att[0][0]);
                glUniform3fv(p.lSpot, n, &spot[0][0]);
            }
        }
        p.lightVersion = lightVersion_;
    }
}

void GlDevice::BindAttributes(const VertexLayout& l, GLuint buffer, uintptr_t offset,
                              uint32_t stride) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const auto s = static_cast<GLsizei>(stride);
    auto at = [&](uint32_t field) { return reinterpret_cast<const void*>(offset + field); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, l.screenSpace ? 4 : 3, GL_FLOAT, GL_FALSE, s, at(l.positionOffset));
    auto optional = [&](GLuint index, bool present, GLint size, GLenum type, GLboolean norm,
                        uint32_t field) {
        if (present) {
            glEnableVertexAttribArray(index);
            glVertexAttribPointer(index, size, type, norm, s, at(field));
        } else {
            glDisableVertexAttribArray(index);
        }
    };
    optional(1, l.hasNormal, 3, GL_FLOAT, GL_FALSE, l.normalOffset);
    // Packed colours are bytes B, G, R, A.
    optional(2, l.hasDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l.diffuseOffset);
    optional(3, l.hasSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l.specularOffset);
    optional(4, l.texCoordSets > 0, 2, GL_FLOAT, GL_FALSE, l.texCoordOffset[0]);
    optional(5, l.texCoordSets > 1, 2, GL_FLOAT, GL_FALSE, l.texCoordOffset[1]);
}

bool GlDevice::PrepareDraw(uint32_t* stride) {
    const VertexLayout layout = LayoutOfVertexFormat(fvf_);
    if (!layout.valid) return false;
    const Program* p = CurrentProgram(layout);
    if (!p) return false;
    ApplyFixedState(layout.screenSpace);
    UploadUniforms(*p, layout.screenSpace);
    for (int s = 0; s < 2; ++s) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s));
        glBindTexture(GL_TEXTURE_2D, textures_[s] ? textures_[s]->id : 0);
    }
    if (stride) *stride = layout.stride;
    return true;
}

DeviceResult GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices,
                                       uint32_t stride) {
    const uint32_t n = VertexCountOf(type, count);
    if (n == 0 || !vertices) return kOk;
    uint32_t layoutStride = 0;
    // A draw from user memory unsets the stream source.
    streamSource_ = nullptr;
    streamStride_ = 0;
    if (!PrepareDraw(&layoutStride)) return kFail;
    const auto bytes = static_cast<GLsizeiptr>(n) * stride;
    GLuint buffer = 0;
    GLsizeiptr offset = 0;
    if (!StreamVertices(vertices, bytes, &buffer, &offset)) return kFail;
    const VertexLayout layout = LayoutOfVertexFormat(fvf_);
    BindAttributes(layout, buffer, static_cast<uintptr_t>(offset), stride);
    glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(n));
    return kOk;
}

DeviceResult GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t count) {
    const uint32_t n = VertexCountOf(type, count);
    if (n == 0) return kOk;
    if (!streamSource_ || !streamSource_->store.id || streamStride_ == 0) return kFail;
    if ((static_cast<uint64_t>(startVertex) + n) * streamStride_ > streamSource_->Length())
        return kFail;
    if (!PrepareDraw(nullptr)) return kFail;
    BindAttributes(LayoutOfVertexFormat(fvf_), streamSource_->store.id, 0, streamStride_);
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(n));
    return kOk;
}

DeviceResult GlDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t, uint32_t,
                                            uint32_t startIndex, uint32_t count) {
    const uint32_t n = VertexCountOf(type, count);
    if (n == 0) return kOk;
    if (!streamSource_ || !streamSource_->store.id || streamStride_ == 0 || !indices_ ||
        !indices_->store.id)
        return kFail;
    const uint32_t indexSize = indices_->format == kFmtIndex32 ? 4 : 2;
    if ((static_cast<uint64_t>(startIndex) + n) * indexSize > indices_->Length()) return kFail;
    if (!PrepareDraw(nullptr)) return kFail;
    BindAttributes(LayoutOfVertexFormat(fvf_), streamSource_->store.id, 0, streamStride_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->store.id);
    // Each fetched vertex is base + index; the index range is only a hint.
    glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(n),
                             indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize),
                             static_cast<GLint>(baseVertex_));
    return kOk;
}

bool GlDevice::ReadBack(std::vector<uint8_t>* rgb) {
    rgb->assign(static_cast<size_t>(width_) * height_ * 3, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGB,
                 GL_UNSIGNED_BYTE, rgb->data());
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

Device* CreateGlDevice(const GlDeviceConfig& config) {
    auto* d = new GlDevice(config);
    if (!d->Init()) {
        delete d;
        return nullptr;
    }
    gLive = d;
    return d;
}

bool GlDepthFormatWorks(Format depthFormat) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0, colour = 0, depth = 0;
    const bool ok = MakeTarget(kTargetWidth, kTargetHeight, DepthInternalFormat(depthFormat), &fbo,
                               &colour, &depth);
    if (ok) {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &colour);
        glDeleteRenderbuffers(1, &depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return ok;
}

void SetPresentPacing(bool enabled) { gPacing = enabled; }
void SetPresentHook(void (*hook)()) { gPresentHook = hook; }

bool ReadBackFrame(std::vector<uint8_t>* rgb) { return gLive && gLive->ReadBack(rgb); }
uint32_t FrameWidth() { return gLive ? gLive->Width() : 0; }
uint32_t FrameHeight() { return gLive ? gLive->Height() : 0; }

GlCallCounts GlCallTotals() {
    const gl_count::Totals& t = gl_count::gTotals;
    return GlCallCounts{t.calls, t.stateCalls, t.draws};
}

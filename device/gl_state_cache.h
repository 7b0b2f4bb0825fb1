// What the OpenGL context holds, as the back end last set it. Every GL
// state the back end touches goes through here, and a Set issues GL calls
// only for a value that differs from the one held (the way a renderer's GL
// state shadow does it). Invalidate makes every value unknown, so that the
// next Set of each issues it again: call it after anything else used the
// context. Deleting a texture or buffer goes through Forget*, because GL
// unbinds a deleted name and may hand the same name out again.
#pragma once

#include <cstdint>

#include "device/gl_api.h"

// A value the context holds, or unknown.
template <typename T>
struct Held {
    T value{};
    bool known = false;
    // Takes `v`; true when the context must be told.
    bool Update(const T& v) {
        if (known && value == v) return false;
        value = v;
        known = true;
        return true;
    }
};

struct GlRect {
    GLint x, y;
    GLsizei width, height;
    bool operator==(const GlRect&) const = default;
};

// One vertex attribute array as the draw reads it.
struct GlVertexAttrib {
    bool enabled;
    GLuint buffer;
    GLint size;
    GLenum type;
    bool normalised;
    GLsizei stride;
    uintptr_t offset;
    bool operator==(const GlVertexAttrib&) const = default;
};

struct GlSamplerParams {
    GLenum minFilter, magFilter, wrapS, wrapT;
    float lodBias;
    bool operator==(const GlSamplerParams&) const = default;
};

constexpr int kGlTextureUnits = 8;  // units 0 and 1 draw; the last one uploads
constexpr int kGlUploadUnit = kGlTextureUnits - 1;
// Position, normal, diffuse, specular, two uv sets, and the scissor slot
// of batched sprites (gl_batch.h).
constexpr int kGlVertexAttribs = 7;
constexpr int kGlSlotAttrib = 6;
constexpr int kGlSamplers = 2;

class GlStateCache {
public:
    void Invalidate();

    void UseProgram(GLuint program);
    void SetBlend(bool enabled, GLenum src, GLenum dst);
    // Depth test on or off; the comparison only matters while it is on.
    void SetDepthTest(bool enabled, GLenum func);
    void SetDepthMask(bool write);
    // cull: 0 = none, GL_FRONT or GL_BACK (front faces are clockwise).
    void SetCull(GLenum cull);
    void SetDepthClamp(bool on);
    void SetFillMode(uint32_t fillMode);
    void SetViewport(const GlRect& r);
    void SetScissorTest(bool on);
    void SetScissor(const GlRect& r);
    void SetDepthRange(float nearZ, float farZ);
    void SetColourMask(bool r, bool g, bool b, bool a);
    void SetClearColour(float r, float g, float b, float a);
    void SetClearDepth(float z);

    void BindTexture(int unit, GLuint texture);
    void BindSampler(int unit, GLuint sampler);
    // Parameters of sampler object `index` (0 or 1), named `sampler`.
    void SetSamplerParams(int index, GLuint sampler, const GlSamplerParams& params);
    void BindArrayBuffer(GLuint buffer);
    void BindElementBuffer(GLuint buffer);
    void SetVertexAttrib(int index, const GlVertexAttrib& attrib);
    void BindFramebuffers(GLuint read, GLuint draw);

    // The name was deleted: GL reverted every binding of it to 0.
    void ForgetTexture(GLuint texture);
    void ForgetBuffer(GLuint buffer);

private:
    void ActiveUnit(int unit);
    Held<GLuint> program_;
    Held<bool> blend_;
    struct BlendFunc {
        GLenum src, dst;
        bool operator==(const BlendFunc&) const = default;
    };
    struct FloatPair {
        float a, b;
        bool operator==(const FloatPair&) const = default;
    };
    struct Colour {
        float r, g, b, a;
        bool operator==(const Colour&) const = default;
    };
    Held<BlendFunc> blendFunc_;
    Held<bool> depthTest_;
    Held<GLenum> depthFunc_;
    Held<bool> depthMask_;
    Held<bool> cullOn_;
    Held<GLenum> cullFace_;
    Held<bool> depthClamp_;
    Held<uint32_t> fillMode_;
    Held<GlRect> viewport_;
    Held<bool> scissorTest_;
    Held<GlRect> scissor_;
    Held<FloatPair> depthRange_;
    Held<uint32_t> colourMask_;
    Held<Colour> clearColour_;
    Held<float> clearDepth_;
    Held<int> activeUnit_;
    Held<GLuint> textures_[kGlTextureUnits];
    Held<GLuint> samplers_[kGlTextureUnits];
    Held<GlSamplerParams> samplerParams_[kGlSamplers];
    Held<GLuint> arrayBuffer_, elementBuffer_;
    Held<GlVertexAttrib> attribs_[kGlVertexAttribs];
    Held<GLuint> readFramebuffer_, drawFramebuffer_;
};

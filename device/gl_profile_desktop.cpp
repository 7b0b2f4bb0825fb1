// Desktop OpenGL (4.5, or 3.3 with clip control): clip control gives the
// target's conventions, texel bytes go to GL in the device's own B, G, R, A
// order, fill modes, depth clamping and sampler bias exist.
#include <cstdio>

#include "device/gl_profile.h"

namespace {

int ContextVersion() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major * 10 + minor;
}

}  // namespace

bool GlProfileSupported() {
    const int version = ContextVersion();
    if (version < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
        std::fprintf(stderr, "velloran: OpenGL %d.%d without clip control\n", version / 10,
                     version % 10);
        return false;
    }
    return true;
}

bool GlProfileHasPersistentMapping() {
    return ContextVersion() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage");
}

void GlProfileSetTargetConventions() {
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
}

std::string GlProfileRendererName() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
}

const char* GlProfileShaderHeader() { return "#version 330 core\n"; }

bool GlProfileHasScissorSlots() {
    if (ContextVersion() < 41 && !epoxy_has_gl_extension("GL_ARB_viewport_array")) return false;
    if (!epoxy_has_gl_extension("GL_ARB_shader_viewport_layer_array")) return false;
    if (ContextVersion() < 40 && !epoxy_has_gl_extension("GL_ARB_gpu_shader_fp64")) return false;
    GLint viewports = 0, dims[2] = {0, 0};
    GLfloat bounds[2] = {0.0f, 0.0f};
    glGetIntegerv(GL_MAX_VIEWPORTS, &viewports);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    glGetFloatv(GL_VIEWPORT_BOUNDS_RANGE, bounds);
    const float span = 2.0f * kSlotViewportHalf;
    return viewports >= 16 && static_cast<float>(dims[0]) >= span &&
           static_cast<float>(dims[1]) >= span && bounds[0] <= -kSlotViewportHalf;
}

const char* GlProfileScissorSlotExtension() {
    return "#extension GL_ARB_shader_viewport_layer_array : require\n"
           "#extension GL_ARB_gpu_shader_fp64 : require\n";
}

void GlProfileSetScissorSlot(uint32_t slot, int32_t x, int32_t y, int32_t width, int32_t height) {
    const float h = kSlotViewportHalf;
    glViewportIndexedf(slot, -h, -h, 2.0f * h, 2.0f * h);
    glScissorIndexed(slot, x, y, width, height);
}
std::string GlProfileVertexShaderEnd(bool) { return ""; }
bool GlProfileShaderLodBias() { return false; }

void GlProfileSetSamplerLodBias(GLuint sampler, float bias) {
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bias);
}

void GlProfileSetFillMode(uint32_t fillMode) {
    glPolygonMode(GL_FRONT_AND_BACK, fillMode == kFillPoint       ? GL_POINT
                                     : fillMode == kFillWireframe ? GL_LINE
                                                                  : GL_FILL);
}

void GlProfileSetDepthClamp(bool on) {
    if (on) {
        glEnable(GL_DEPTH_CLAMP);
    } else {
        glDisable(GL_DEPTH_CLAMP);
    }
}

GlPixelFormat GlProfileTextureFormat(Format f) {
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

const void* GlProfileTexels(Format, const uint8_t* data, size_t, std::vector<uint8_t>*) {
    return data;
}

GLenum GlProfileDepthFormat(Format f) {
    switch (f) {
    case kFmtD32: return GL_DEPTH_COMPONENT32;
    case kFmtD24X8:
    case kFmtD24S8: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH_COMPONENT16;
    }
}

GLenum GlProfileBorderWrap() { return GL_CLAMP_TO_BORDER; }

uint8_t* GlProfileMapPersistent(GLenum target, GLsizeiptr size) {
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glBufferStorage(target, size, nullptr, flags);
    return static_cast<uint8_t*>(glMapBufferRange(target, 0, size, flags));
}

void GlProfileUnmap(GLenum target) { glUnmapBuffer(target); }

bool GlProfileBeginFragmentCount(GLuint query) {
    glBeginQuery(GL_SAMPLES_PASSED, query);
    return true;
}

uint64_t GlProfileEndFragmentCount(GLuint query) {
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 fragments = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &fragments);
    return fragments;
}

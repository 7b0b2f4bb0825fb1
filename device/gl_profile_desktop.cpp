// Desktop OpenGL (4.5, or 3.3 with clip control): texel bytes go to GL in
// the device's own B, G, R, A order, fill modes and depth clamping exist.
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

bool GlProfileHasMultiDraw() { return true; }

void GlProfileSetTargetConventions() { glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE); }

const char* GlProfileShaderHeader() { return "#version 330 core\n"; }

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

// OpenGL ES 3.0 (WebGL2 in the browser build): no clip control, depth
// clamp, polygon modes, sampler bias, border colour, buffer storage, multi
// draws, fragment counts or BGRA uploads. The vertex shader produces
// exactly the clip coordinates the desktop conventions give, the fragment
// shader applies the level-of-detail bias, and texels are reordered on
// upload.
#include "device/gl_profile.h"

#include <cstdlib>
#include <string>

extern "C" {
// Flat shading from the first vertex of a primitive where the browser
// offers it (WEBGL_provoking_vertex); false where it does not
// (platform/web/library_velloran.js).
bool WebGlFirstVertexConvention();
// The renderer behind WebGL (WEBGL_debug_renderer_info) where the browser
// tells it, else WebGL's own name; a string the caller frees.
char* WebGlRendererName();
}

bool GlProfileSupported() { return true; }

std::string GlProfileRendererName() {
    char* name = WebGlRendererName();
    std::string s = name ? name : "";
    std::free(name);
    return s;
}
bool GlProfileHasPersistentMapping() { return false; }

void GlProfileSetTargetConventions() {
    // The y flip in the vertex shader mirrors the winding: clockwise on
    // screen is counter-clockwise in GL's window.
    glFrontFace(GL_CCW);
    WebGlFirstVertexConvention();
}

const char* GlProfileShaderHeader() {
    return "#version 300 es\nprecision highp float;\nprecision highp int;\n"
           "precision highp sampler2D;\n";
}

std::string GlProfileVertexShaderEnd(bool screenSpace) {
    std::string s;
    // Depth clamping instead of clipping, per vertex (screen-space
    // primitives are flat in depth); the same product as unclamped.
    if (screenSpace) s += "  gl_Position.z = clamp(aPos.z, 0.0, 1.0) * gl_Position.w;\n";
    // Row 0 of the target is the top row: flip y. Depth 0..1 becomes the
    // -1..1 that the fixed viewport transform maps back to 0..1.
    s += "  gl_Position.y = -gl_Position.y;\n";
    s += "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    return s;
}

// WebGL has one viewport.
bool GlProfileHasScissorSlots() { return false; }
const char* GlProfileScissorSlotExtension() { return ""; }
void GlProfileSetScissorSlot(uint32_t, int32_t, int32_t, int32_t, int32_t) {}

bool GlProfileShaderLodBias() { return true; }
void GlProfileSetSamplerLodBias(GLuint, float) {}

// Solid only: the demo never asks for points or wireframe.
void GlProfileSetFillMode(uint32_t) {}
// Done in the vertex shader (GlProfileVertexShaderEnd).
void GlProfileSetDepthClamp(bool) {}

GlPixelFormat GlProfileTextureFormat(Format f) {
    switch (f) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case kFmtR8G8B8: return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
    case kFmtR5G6B5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5: return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case kFmtA4R4G4B4: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    default: return {0, 0, 0};
    }
}

const void* GlProfileTexels(Format f, const uint8_t* data, size_t texels,
                            std::vector<uint8_t>* scratch) {
    auto read16 = [&](size_t i) {
        return static_cast<uint32_t>(data[2 * i] | (data[2 * i + 1] << 8));
    };
    auto write16 = [&](size_t i, uint32_t v) {
        (*scratch)[2 * i] = static_cast<uint8_t>(v);
        (*scratch)[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    };
    switch (f) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8:
        // Bytes B, G, R, A become R, G, B, A; an unused alpha reads as one.
        scratch->resize(texels * 4);
        for (size_t i = 0; i < texels; ++i) {
            (*scratch)[4 * i] = data[4 * i + 2];
            (*scratch)[4 * i + 1] = data[4 * i + 1];
            (*scratch)[4 * i + 2] = data[4 * i];
            (*scratch)[4 * i + 3] = f == kFmtX8R8G8B8 ? 0xFF : data[4 * i + 3];
        }
        return scratch->data();
    case kFmtR8G8B8:
        scratch->resize(texels * 3);
        for (size_t i = 0; i < texels; ++i) {
            (*scratch)[3 * i] = data[3 * i + 2];
            (*scratch)[3 * i + 1] = data[3 * i + 1];
            (*scratch)[3 * i + 2] = data[3 * i];
        }
        return scratch->data();
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5:
        // A R5 G5 B5 from the top bit down becomes R5 G5 B5 A.
        scratch->resize(texels * 2);
        for (size_t i = 0; i < texels; ++i) {
            const uint32_t v = read16(i);
            const uint32_t a = f == kFmtX1R5G5B5 ? 1u : v >> 15;
            write16(i, ((v & 0x7FFFu) << 1) | a);
        }
        return scratch->data();
    case kFmtA4R4G4B4:
        // A4 R4 G4 B4 becomes R4 G4 B4 A4.
        scratch->resize(texels * 2);
        for (size_t i = 0; i < texels; ++i) {
            const uint32_t v = read16(i);
            write16(i, ((v & 0x0FFFu) << 4) | (v >> 12));
        }
        return scratch->data();
    default: return data;  // R5G6B5 has the same layout in both
    }
}

GLenum GlProfileDepthFormat(Format f) {
    switch (f) {
    case kFmtD32: return GL_DEPTH_COMPONENT32F;
    case kFmtD24X8:
    case kFmtD24S8: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH_COMPONENT16;
    }
}

// No border colour in ES 3.0; the demo never asks for it.
GLenum GlProfileBorderWrap() { return GL_CLAMP_TO_EDGE; }

uint8_t* GlProfileMapPersistent(GLenum, GLsizeiptr) { return nullptr; }
void GlProfileUnmap(GLenum) {}

bool GlProfileBeginFragmentCount(GLuint) { return false; }
uint64_t GlProfileEndFragmentCount(GLuint) { return 0; }

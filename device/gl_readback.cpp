/*
 * Reads a framebuffer as RGBA and packs it to RGB by dropping every fourth byte.
 */
#include "device/gl_readback.h"

bool ReadTargetRgb(GlStateCache* cache, GLuint fbo, uint32_t width, uint32_t height,
                   std::vector<uint8_t>* rgb) {
    // RGBA bytes are the one read-back layout every GL flavour offers.
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<uint8_t> rgba(pixels * 4);
    cache->BindFramebuffers(fbo, fbo);
    // Rows of exactly width * 4 bytes, with no padding, are what the buffer above is sized for.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    // On an error rgb keeps what it held, as it is resized only after this.
    if (glGetError() != GL_NO_ERROR) return false;
    rgb->resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        (*rgb)[3 * i] = rgba[4 * i];
        (*rgb)[3 * i + 1] = rgba[4 * i + 1];
        (*rgb)[3 * i + 2] = rgba[4 * i + 2];
    }
    return true;
}

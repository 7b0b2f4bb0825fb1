#include "device/gl_readback.h"

bool ReadTargetRgb(GlStateCache* cache, GLuint fbo, uint32_t width, uint32_t height,
                   std::vector<uint8_t>* rgb) {
    rgb->resize(static_cast<size_t>(width) * height * 3);
    cache->BindFramebuffers(fbo, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGB,
                 GL_UNSIGNED_BYTE, rgb->data());
    return glGetError() == GL_NO_ERROR;
}

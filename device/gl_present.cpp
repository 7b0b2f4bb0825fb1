#include "device/gl_present.h"

#include <algorithm>
#include <cmath>

#include "device/device_defaults.h"
#include "device/gl_profile.h"
#include "device/screen_geometry.h"
#include "platform/gl_context.h"

PresentPacer MakePresentPacer(uint32_t refreshHz, bool vsyncAccepted) {
    const int64_t hz = refreshHz ? refreshHz : 60;
    return PresentPacer{1000000000LL / hz, !vsyncAccepted, 0, 0, 0, false};
}

int64_t PacerWaitUntil(PresentPacer* p, int64_t now, bool pacing) {
    if (!pacing || !p->vsyncMissing) return now;
    // Far behind (a stall, or the first paced frame): start afresh.
    if (p->nextDeadline < now - p->period) p->nextDeadline = now;
    const int64_t until = p->nextDeadline;
    p->nextDeadline += p->period;
    return until;
}

void PacerSwapReturned(PresentPacer* p, int64_t now) {
    if (p->swapped && !p->vsyncMissing) {
        p->shortSwaps = now - p->lastSwap < p->period / 2 ? p->shortSwaps + 1 : 0;
        if (p->shortSwaps >= 3) {
            p->vsyncMissing = true;
            p->nextDeadline = now;
        }
    }
    p->lastSwap = now;
    p->swapped = true;
}

GlWindowRect LetterboxInDrawable(int32_t dw, int32_t dh) {
    return GlWindowRectOf(FrameInDrawable(dw, dh), dh);
}

GlWindowRect GlWindowRectOf(const DrawableRect& r, int32_t dh) {
    return GlWindowRect{r.x, dh - r.y - r.height, r.width, r.height};
}

void BlitTargetToWindow(GlStateCache* cache, GlWindowLayout* layout, GLuint fbo, uint32_t width,
                        uint32_t height, uint32_t scale, GLuint window, int32_t dw, int32_t dh,
                        bool wholeMultiples, bool bordersDrawn) {
    cache->BindFramebuffers(fbo, window);
    cache->SetColourMask(true, true, true, true);
    if (dw <= 0 || dh <= 0) {
        cache->SetScissorTest(false);
        return;
    }
    const GlWindowRect r = GlWindowRectOf(PictureInDrawable(dw, dh, scale, wholeMultiples), dh);
    if (dw != layout->drawableWidth || dh != layout->drawableHeight || !(r == layout->picture) ||
        bordersDrawn)
        *layout = GlWindowLayout{dw, dh, r, 0};
    if (layout->cleared < kWindowBuffers) {
        // Up to four bands: below and above the picture across the
        // drawable, left and right of it between them.
        cache->SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
        cache->SetScissorTest(true);
        const GlRect bands[4] = {{0, 0, dw, r.y0},
                                 {0, r.y0 + r.height, dw, dh - r.y0 - r.height},
                                 {0, r.y0, r.x0, r.height},
                                 {r.x0 + r.width, r.y0, dw - r.x0 - r.width, r.height}};
        for (const GlRect& b : bands) {
            if (b.width <= 0 || b.height <= 0) continue;
            cache->SetScissor(b);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        ++layout->cleared;
    }
    cache->SetScissorTest(false);
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    const bool whole = r.width % w == 0 && r.height % h == 0 && r.width / w == r.height / h;
    glBlitFramebuffer(0, 0, w, h, r.x0, r.y0 + r.height, r.x0 + r.width, r.y0, GL_COLOR_BUFFER_BIT,
                      whole ? GL_NEAREST : GL_LINEAR);
}

namespace {

GLuint CompileShader(GLenum kind, const std::string& source) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// One quad from the vertex index alone: no buffer, no attribute.
GLuint MakeOverlayProgram() {
    const std::string header = GlProfileShaderHeader();
    const GLuint vs = CompileShader(
        GL_VERTEX_SHADER, header +
                              "uniform vec4 uRect;\n"  // x0, y0, x1, y1 in clip space
                              "out vec2 vUv;\n"
                              "void main() {\n"
                              "  vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
                              "  vUv = c;\n"
                              "  gl_Position = vec4(mix(uRect.xy, uRect.zw, c), 0.0, 1.0);\n" +
                              GlProfileVertexShaderEnd(false) + "}\n");
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, header +
                                                            "uniform sampler2D uPicture;\n"
                                                            "in vec2 vUv;\n"
                                                            "out vec4 oColour;\n"
                                                            "void main() {\n"
                                                            "  oColour = texture(uPicture, vUv);\n"
                                                            "}\n");
    GLuint program = 0;
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return program;
}

}  // namespace

bool GlOverlaySet(GlStateCache* cache, GlOverlay* o, const uint8_t* rgba, int32_t width,
                  int32_t height, int32_t x, int32_t y) {
    if (!rgba || width <= 0 || height <= 0) {
        o->width = o->height = 0;
        return true;
    }
    if (!o->program) {
        o->program = MakeOverlayProgram();
        if (!o->program) return false;
        o->rectLocation = glGetUniformLocation(o->program, "uRect");
        cache->UseProgram(o->program);
        glUniform1i(glGetUniformLocation(o->program, "uPicture"), 0);
    }
    if (!o->texture) glGenTextures(1, &o->texture);
    cache->BindTexture(0, o->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (width != o->width || height != o->height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    o->width = width;
    o->height = height;
    o->x = x;
    o->y = y;
    return glGetError() == GL_NO_ERROR;
}

void GlOverlayDraw(GlStateCache* cache, GlOverlay* o) {
    if (o->width <= 0 || o->height <= 0 || !o->program) return;
    int dw = 0, dh = 0;
    GlContextDrawableSize(&dw, &dh);
    if (dw <= 0 || dh <= 0) return;
    cache->SetViewport(GlRect{0, 0, dw, dh});
    cache->SetScissorTest(false);
    cache->SetDepthTest(false, GL_ALWAYS);
    cache->SetCull(GL_NONE);
    cache->SetFillMode(kFillSolid);
    cache->SetColourMask(true, true, true, true);
    cache->SetBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cache->UseProgram(o->program);
    cache->BindTexture(0, o->texture);
    cache->BindSampler(0, 0);
    // Row 0 of the picture is its top row, and the device's clip space has
    // y = -1 at the top, in the window as in the target.
    const auto fx = [dw](int32_t px) {
        return 2.0f * static_cast<float>(px) / static_cast<float>(dw) - 1.0f;
    };
    const auto fy = [dh](int32_t py) {
        return 2.0f * static_cast<float>(py) / static_cast<float>(dh) - 1.0f;
    };
    glUniform4f(o->rectLocation, fx(o->x), fy(o->y), fx(o->x + o->width), fy(o->y + o->height));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GlOverlayDelete(GlStateCache* cache, GlOverlay* o) {
    if (o->texture) {
        cache->ForgetTexture(o->texture);
        glDeleteTextures(1, &o->texture);
    }
    if (o->program) glDeleteProgram(o->program);
    *o = GlOverlay{};
}

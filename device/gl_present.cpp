#include "device/gl_present.h"

#include <algorithm>
#include <cmath>

#include "device/device_defaults.h"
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
    const float s = std::min(static_cast<float>(dw) / static_cast<float>(kDeviceWidth),
                             static_cast<float>(dh) / static_cast<float>(kDeviceHeight));
    const auto w = static_cast<int32_t>(std::lrintf(s * static_cast<float>(kDeviceWidth)));
    const auto h = static_cast<int32_t>(std::lrintf(s * static_cast<float>(kDeviceHeight)));
    return GlWindowRect{(dw - w) / 2, (dh - h) / 2, w, h};
}

void BlitTargetToWindow(GlStateCache* cache, GLuint fbo, uint32_t width, uint32_t height) {
    cache->BindFramebuffers(fbo, 0);
    cache->SetScissorTest(false);
    cache->SetColourMask(true, true, true, true);
    cache->SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    int dw = 0, dh = 0;
    GlContextDrawableSize(&dw, &dh);
    if (dw > 0 && dh > 0) {
        const GlWindowRect r = LetterboxInDrawable(dw, dh);
        glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), r.x0,
                          r.y0 + r.height, r.x0 + r.width, r.y0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
}

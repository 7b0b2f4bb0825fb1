// The WebGL2 context of the page's canvas: the OpenGL ES 3.0 context the
// device draws with. The browser shows the canvas when the frame callback
// returns, so a swap has nothing to do.
#include <emscripten/html5.h>

#include <string>

#include "platform/gl_context.h"
#include "platform/platform.h"

namespace {

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gContext = 0;
std::string gError;

}  // namespace

bool GlContextCreate() {
    if (gContext) return true;
    const char* canvas = static_cast<const char*>(PlatformWindow());
    if (!canvas) {
        gError = "no window";
        return false;
    }
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    // An opaque canvas with no buffers of its own beyond colour: drawing
    // happens offscreen and is only copied to it, and a multisampled canvas
    // could not take that copy.
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_FALSE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    attrs.preserveDrawingBuffer = EM_FALSE;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    attrs.failIfMajorPerformanceCaveat = EM_FALSE;
    gContext = emscripten_webgl_create_context(canvas, &attrs);
    if (gContext <= 0) {
        gContext = 0;
        gError = "this browser offers no WebGL2";
        return false;
    }
    if (emscripten_webgl_make_context_current(gContext) != EMSCRIPTEN_RESULT_SUCCESS) {
        emscripten_webgl_destroy_context(gContext);
        gContext = 0;
        gError = "the WebGL2 context cannot be made current";
        return false;
    }
    return true;
}

void GlContextDestroy() {
    if (!gContext) return;
    emscripten_webgl_destroy_context(gContext);
    gContext = 0;
}

bool GlContextExists() { return gContext != 0; }
const char* GlContextLastError() { return gError.c_str(); }
const char* GlContextProfile() { return "OpenGL ES 3.0 (WebGL2)"; }

void GlContextSwap() {}

// The canvas is made without preserveDrawingBuffer.
bool GlContextKeepsDrawnBuffers() { return false; }

void GlContextDrawableSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    const char* canvas = static_cast<const char*>(PlatformWindow());
    if (canvas) emscripten_get_canvas_element_size(canvas, width, height);
}

// Frames follow the browser's animation frames, which follow the display.
bool GlContextEnableVsync() { return gContext != 0; }

uint32_t GlContextRefreshRate() { return 0; }

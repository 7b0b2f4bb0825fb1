// OpenGL context over SDL2.
#include "platform/gl_context.h"

#include <SDL.h>

#include <string>

#include "platform/platform.h"
#include "platform/x11_window_size.h"

namespace {

// The window's OpenGL context and the reason the last one failed.
struct GlContextState {
    SDL_GLContext context = nullptr;
    std::string error;
};

GlContextState gGlContext;

// Looked up again on each call; null when there is no window, which the callers test before they
// hand it to SDL.
SDL_Window* Window() { return static_cast<SDL_Window*>(PlatformWindow()); }

// SDL's GL attributes are global and are read when a context is created, so each attempt resets
// them and sets the full list before it asks. Null when SDL cannot make this version.
SDL_GLContext TryContext(int major, int minor) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // Asking for alpha keeps EGL from choosing a 10-bit configuration.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    return SDL_GL_CreateContext(Window());
}

}  // namespace

bool GlContextCreate() {
    // A repeated call keeps the context it has and does not make it current again.
    if (gGlContext.context) return true;
    if (!Window()) {
        gGlContext.error = std::string("no window could be opened (") + PlatformLastError() + ")";
        return false;
    }
    // When both versions fail, the reason kept below is the one SDL gave last, from the 3.3
    // attempt.
    gGlContext.context = TryContext(4, 5);
    if (!gGlContext.context) gGlContext.context = TryContext(3, 3);
    if (!gGlContext.context) {
        gGlContext.error = SDL_GetError();
        return false;
    }
    // A context that cannot be made current is deleted and nulled, so GlContextExists agrees with
    // the false result and a later call starts afresh.
    if (SDL_GL_MakeCurrent(Window(), gGlContext.context) != 0) {
        gGlContext.error = SDL_GetError();
        SDL_GL_DeleteContext(gGlContext.context);
        gGlContext.context = nullptr;
        return false;
    }
    return true;
}

void GlContextDestroy() {
    if (!gGlContext.context) return;
    SDL_GL_MakeCurrent(Window(), nullptr);
    SDL_GL_DeleteContext(gGlContext.context);
    gGlContext.context = nullptr;
}

bool GlContextExists() { return gGlContext.context != nullptr; }
// The text belongs to the stored string: it is valid until the next failure replaces it. Success
// does not clear it, so it means something only after GlContextCreate returned false.
const char* GlContextLastError() { return gGlContext.error.c_str(); }
const char* GlContextProfile() { return "OpenGL 3.3 core"; }

void GlContextSwap() {
    if (gGlContext.context && Window()) SDL_GL_SwapWindow(Window());
}

bool GlContextKeepsDrawnBuffers() { return true; }

void GlContextDrawableSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (!Window()) return;
    // On X11 the server knows the real size; SDL's own answer can be the
    // size it asked for rather than the one it got.
    if (X11WindowSize(Window(), width, height)) return;
    SDL_GL_GetDrawableSize(Window(), width, height);
}

bool GlContextEnableVsync() {
    if (!gGlContext.context) return false;
    // SDL returns 0 for success and takes -1 as adaptive sync. The interval applies to the current
    // context, so a newly created one has to be asked again.
    if (SDL_GL_SetSwapInterval(-1) == 0) return true;
    return SDL_GL_SetSwapInterval(1) == 0;
}

uint32_t GlContextRefreshRate() {
    SDL_DisplayMode mode;
    // SDL reports a rate of 0 when the mode leaves it unspecified; the desktop mode of the same
    // display is tried next, or display 0 when there is no window or its index is negative.
    if (Window() && SDL_GetWindowDisplayMode(Window(), &mode) == 0 && mode.refresh_rate > 0)
        return static_cast<uint32_t>(mode.refresh_rate);
    const int display = Window() ? SDL_GetWindowDisplayIndex(Window()) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return static_cast<uint32_t>(mode.refresh_rate);
    return 0;
}

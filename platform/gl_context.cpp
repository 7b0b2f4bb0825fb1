// OpenGL context over SDL2.
#include "platform/gl_context.h"

#include <SDL.h>

#include <string>

#include "platform/platform.h"
#include "platform/x11_window_size.h"

namespace {

SDL_GLContext gContext = nullptr;
std::string gError;

SDL_Window* Window() { return static_cast<SDL_Window*>(PlatformWindow()); }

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
    if (gContext) return true;
    if (!Window()) {
        gError = "no window";
        return false;
    }
    gContext = TryContext(4, 5);
    if (!gContext) gContext = TryContext(3, 3);
    if (!gContext) {
        gError = SDL_GetError();
        return false;
    }
    if (SDL_GL_MakeCurrent(Window(), gContext) != 0) {
        gError = SDL_GetError();
        SDL_GL_DeleteContext(gContext);
        gContext = nullptr;
        return false;
    }
    return true;
}

void GlContextDestroy() {
    if (!gContext) return;
    SDL_GL_MakeCurrent(Window(), nullptr);
    SDL_GL_DeleteContext(gContext);
    gContext = nullptr;
}

bool GlContextExists() { return gContext != nullptr; }
const char* GlContextLastError() { return gError.c_str(); }

void GlContextSwap() {
    if (gContext && Window()) SDL_GL_SwapWindow(Window());
}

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
    if (!gContext) return false;
    if (SDL_GL_SetSwapInterval(-1) == 0) return true;
    return SDL_GL_SetSwapInterval(1) == 0;
}

uint32_t GlContextRefreshRate() {
    SDL_DisplayMode mode;
    if (Window() && SDL_GetWindowDisplayMode(Window(), &mode) == 0 && mode.refresh_rate > 0)
        return static_cast<uint32_t>(mode.refresh_rate);
    const int display = Window() ? SDL_GetWindowDisplayIndex(Window()) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return static_cast<uint32_t>(mode.refresh_rate);
    return 0;
}

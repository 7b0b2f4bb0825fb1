// Window, events, fatal message, counter and exit over SDL2.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/interrupt.h"
#include "platform/platform.h"

namespace {

SDL_Window* gWindow = nullptr;
std::string gLastError;
bool gVideoUp = false;
bool gGlLibraryHeld = false;  // one extra hold on the OpenGL library, never let go
WindowMode gMode;
bool gInterruptTold = false;  // the close event of an interruption was delivered

}  // namespace

bool PlatformPollEvent(PlatformEvent* out) {
    if (!gVideoUp) return false;
    // Ctrl-C or SIGTERM: the show ends as when its window is closed (one
    // close event, after which the quit is taken), and the exit code says
    // it was interrupted (ExitProcess).
    if (InterruptSignal() != 0 && !gInterruptTold) {
        gInterruptTold = true;
        out->kind = EventKind::Close;
        out->param = 0;
        return true;
    }
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    out->param = 0;
    switch (e.type) {
    case SDL_KEYDOWN:
        if ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
            (e.key.keysym.mod & KMOD_ALT) != 0) {
            // Alt+Enter belongs to the window, not to the demo.
            if (e.key.repeat == 0) PlatformToggleFullscreen();
            out->kind = EventKind::Other;
            return true;
        }
        out->kind = EventKind::KeyDown;
        out->param = e.key.keysym.sym == SDLK_ESCAPE
                         ? kKeyEscape
                         : static_cast<uint32_t>(e.key.keysym.sym) | 0x10000u;
        return true;
    case SDL_QUIT: out->kind = EventKind::Close; return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            // Losing focus because the window was minimised carries the
            // minimised flag, which does not end the demo.
            const bool minimised =
                gWindow && (SDL_GetWindowFlags(gWindow) & SDL_WINDOW_MINIMIZED) != 0;
            out->kind = EventKind::Activate;
            out->param = minimised ? kActivateMinimised : 0;
            return true;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out->kind = EventKind::Activate;
            out->param = 1;
            return true;
        case SDL_WINDOWEVENT_CLOSE: out->kind = EventKind::Close; return true;
        case SDL_WINDOWEVENT_EXPOSED: out->kind = EventKind::Paint; return true;
        default: break;
        }
        break;
    default: break;
    }
    out->kind = EventKind::Other;
    return true;
}

void ShowFatalMessage(const char* text) {
    std::fprintf(stderr, "velloran: %s\n", text);
    // With no display SDL answers at once with a failure; the text is on
    // standard error already.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kWindowTitle, text, nullptr);
}

uint64_t CounterNow() { return SDL_GetPerformanceCounter(); }
uint64_t CounterFrequency() { return SDL_GetPerformanceFrequency(); }

void ExitProcess(int code) {
    const int signal = InterruptSignal();
    if (code == 0 && signal != 0) {
        std::fprintf(stderr, "velloran: interrupted by %s\n", InterruptName(signal));
        code = InterruptExitCode(signal);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

void PlatformSetWindowMode(const WindowMode& mode) { gMode = mode; }

bool PlatformCreateWindow() {
    if (gWindow) return true;
    if (!gVideoUp) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            gLastError = SDL_GetError();
            return false;
        }
        gVideoUp = true;
    }
    // Fullscreen: a borderless window covering the desktop at its own
    // resolution. Windowed: a resizable window of the chosen size. Either
    // way the 640 x 480 picture is scaled into it when presented.
    if (gMode.fullscreen) {
        gWindow = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   640, 480,
                                   SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS |
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    } else {
        gWindow = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   gMode.width, gMode.height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    }
    if (!gWindow) {
        gLastError = SDL_GetError();
        return false;
    }
    // The OpenGL library came with the window; one more hold keeps it for
    // the whole process, like the video subsystem. Windows come and go (a
    // second run in one process, the tests) without reloading the driver,
    // and the driver stays mapped until exit, so the leak check of the
    // sanitizer build can tell what the driver keeps from what we keep.
    if (!gGlLibraryHeld && SDL_GL_LoadLibrary(nullptr) == 0) gGlLibraryHeld = true;
    PlatformShowCursor(false);
    SDL_RaiseWindow(gWindow);
    return true;
}

void PlatformDestroyWindow() {
    // The video subsystem stays up: a message box may still follow, and a
    // later window (a second run in one process) reuses it.
    if (gWindow) {
        SDL_DestroyWindow(gWindow);
        gWindow = nullptr;
    }
}

void* PlatformWindow() { return gWindow; }

bool PlatformIsFullscreen() {
    return gWindow && (SDL_GetWindowFlags(gWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool PlatformToggleFullscreen() {
    if (!gWindow) return false;
    if (PlatformIsFullscreen()) {
        if (SDL_SetWindowFullscreen(gWindow, 0) != 0) return false;
        // A window that started fullscreen is borderless; out of fullscreen
        // it becomes an ordinary window the user can move and resize.
        SDL_SetWindowBordered(gWindow, SDL_TRUE);
        SDL_SetWindowResizable(gWindow, SDL_TRUE);
        return true;
    }
    return SDL_SetWindowFullscreen(gWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

void PlatformShowCursor(bool show) {
    if (gVideoUp) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

const char* PlatformLastError() { return gLastError.c_str(); }

// Window, events, fatal message, counter and exit over SDL2.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/interrupt.h"
#include "platform/platform.h"

namespace {

// The process's window and video subsystem.
struct PlatformWindowState {
    SDL_Window* window = nullptr;
    std::string lastError;
    bool videoUp = false;
    bool glLibraryHeld = false;  // one extra hold on the OpenGL library, never let go
    WindowMode mode;
    bool interruptTold = false;  // the close event of an interruption was delivered
};

PlatformWindowState gPlatform;

// The demo's code for a key.
uint32_t KeyCode(const SDL_Keysym& key) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    uint32_t code = 0;
    switch (key.sym) {
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_SPACE: code = kKeySpace; break;
    case SDLK_COMMA: code = kKeyComma; break;
    case SDLK_PERIOD: code = kKeyPeriod; break;
    case SDLK_QUESTION: code = kKeyQuestion; break;
    // '?' is Shift and '/' on most layouts.
    case SDLK_SLASH: code = shift ? kKeyQuestion : static_cast<uint32_t>(key.sym) | 0x10000u; break;
    case SDLK_o: code = kKeyO; break;
    case SDLK_LEFT: code = kKeyLeft; break;
    case SDLK_RIGHT: code = kKeyRight; break;
    case SDLK_PAGEUP: code = kKeyPageUp; break;
    case SDLK_PAGEDOWN: code = kKeyPageDown; break;
    case SDLK_HOME: code = kKeyHome; break;
    case SDLK_F1: code = kKeyF1; break;
    default: code = static_cast<uint32_t>(key.sym) | 0x10000u; break;
    }
    return shift ? code | kKeyShift : code;
}

// A point of the window, in drawable pixels (they differ from the
// window's units on high-density displays).
uint32_t MouseInDrawable(int x, int y) {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(gPlatform.window, &ww, &wh);
    SDL_GL_GetDrawableSize(gPlatform.window, &dw, &dh);
    if (ww > 0 && wh > 0 && dw > 0 && dh > 0) {
        x = static_cast<int>(static_cast<int64_t>(x) * dw / ww);
        y = static_cast<int>(static_cast<int64_t>(y) * dh / wh);
    }
    const auto clamp = [](int v) {
        return static_cast<uint32_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
    };
    return clamp(x) | clamp(y) << 16;
}

}  // namespace

bool PlatformPollEvent(PlatformEvent* out) {
    if (!gPlatform.videoUp) return false;
    // Ctrl-C or SIGTERM: the show ends as when its window is closed (one
    // close event, after which the quit is taken), and the exit code says
    // it was interrupted (ExitProcess).
    if (InterruptSignal() != 0 && !gPlatform.interruptTold) {
        gPlatform.interruptTold = true;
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
        out->param = KeyCode(e.key.keysym);
        return true;
    case SDL_MOUSEMOTION:
        if (!gPlatform.window) break;
        out->kind = EventKind::MouseMove;
        out->param = MouseInDrawable(e.motion.x, e.motion.y);
        return true;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT || !gPlatform.window) break;
        out->kind = EventKind::MouseDown;
        out->param = MouseInDrawable(e.button.x, e.button.y);
        return true;
    case SDL_QUIT: out->kind = EventKind::Close; return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            // Losing focus because the window was minimised carries the
            // minimised flag, which does not end the demo.
            const bool minimised = gPlatform.window && (SDL_GetWindowFlags(gPlatform.window) &
                                                        SDL_WINDOW_MINIMIZED) != 0;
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
        case SDL_WINDOWEVENT_SIZE_CHANGED: out->kind = EventKind::Resize; return true;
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

void PlatformSetWindowMode(const WindowMode& mode) { gPlatform.mode = mode; }

bool PlatformCreateWindow() {
    if (gPlatform.window) {
        // A window kept from an earlier run in this process takes the mode
        // asked for now: full screen or a window.
        if (PlatformIsFullscreen() != gPlatform.mode.fullscreen)
            SDL_SetWindowFullscreen(gPlatform.window,
                                    gPlatform.mode.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return true;
    }
    if (!gPlatform.videoUp) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            gPlatform.lastError = SDL_GetError();
            return false;
        }
        gPlatform.videoUp = true;
    }
    // Fullscreen: a borderless window covering the desktop at its own
    // resolution. Windowed: a resizable window of the chosen size. Either
    // way the 640 x 480 picture is scaled into it when presented.
    if (gPlatform.mode.fullscreen) {
        gPlatform.window =
            SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             kFramePixelsWide, kFramePixelsHigh,
                             SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS |
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    } else {
        gPlatform.window = SDL_CreateWindow(
            kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, gPlatform.mode.width,
            gPlatform.mode.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    }
    if (!gPlatform.window) {
        gPlatform.lastError = SDL_GetError();
        return false;
    }
    // The OpenGL library came with the window; one more hold keeps it for
    // the whole process, like the video subsystem. Windows come and go (a
    // second run in one process, the tests) without reloading the driver,
    // and the driver stays mapped until exit, so the leak check of the
    // sanitizer build can tell what the driver keeps from what we keep.
    if (!gPlatform.glLibraryHeld && SDL_GL_LoadLibrary(nullptr) == 0)
        gPlatform.glLibraryHeld = true;
    PlatformShowCursor(false);
    SDL_RaiseWindow(gPlatform.window);
    return true;
}

void PlatformDestroyWindow() {
    // The video subsystem stays up: a message box may still follow, and a
    // later window (a second run in one process) reuses it.
    if (gPlatform.window) {
        SDL_DestroyWindow(gPlatform.window);
        gPlatform.window = nullptr;
    }
}

void* PlatformWindow() { return gPlatform.window; }

bool PlatformIsFullscreen() {
    return gPlatform.window && (SDL_GetWindowFlags(gPlatform.window) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool PlatformToggleFullscreen() {
    if (!gPlatform.window) return false;
    if (PlatformIsFullscreen()) {
        if (SDL_SetWindowFullscreen(gPlatform.window, 0) != 0) return false;
        // A window that started fullscreen is borderless; out of fullscreen
        // it becomes an ordinary window the user can move and resize.
        SDL_SetWindowBordered(gPlatform.window, SDL_TRUE);
        SDL_SetWindowResizable(gPlatform.window, SDL_TRUE);
        return true;
    }
    return SDL_SetWindowFullscreen(gPlatform.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

void PlatformShowCursor(bool show) {
    if (gPlatform.videoUp) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

const char* PlatformLastError() { return gPlatform.lastError.c_str(); }

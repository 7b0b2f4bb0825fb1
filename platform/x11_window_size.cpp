// Kept apart from the rest of the platform layer: the X11 headers define
// macros (None, Bool, Status...) that clash with ordinary names.
#include "platform/x11_window_size.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(VELLORAN_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)

bool X11WindowSize(void* window, int* width, int* height) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border,
                      &depth))
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

#else

bool X11WindowSize(void*, int*, int*) { return false; }

#endif

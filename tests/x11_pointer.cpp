/*
 * Asks an X server for its current cursor image over a short-lived connection and scans the alpha;
 * without XFixes, a stub answers.
 */
#include "x11_pointer.h"

#if defined(VELLORAN_HAVE_XFIXES)

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

X11Pointer X11PointerOn(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return X11Pointer::Unknown;
    X11Pointer pointer = X11Pointer::Unknown;
    int event = 0, error = 0;
    if (XFixesQueryExtension(display, &event, &error)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
            pointer = X11Pointer::Hidden;
            const unsigned long n = static_cast<unsigned long>(image->width) * image->height;
            // Pixels are ARGB in unsigned longs, perhaps 64 bits wide, hence the mask: 0x80000000
            // gives alpha 0x80, so Shown.
            for (unsigned long i = 0; i < n; ++i)
                if ((image->pixels[i] >> 24) & 0xFFu) pointer = X11Pointer::Shown;
            // One call frees the pixels too, which share the image's allocation.
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return pointer;
}

#else

X11Pointer X11PointerOn(const std::string&) { return X11Pointer::Unknown; }

#endif

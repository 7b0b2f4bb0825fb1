// The pointer as an X server shows it, for the tests that run the demo on
// Xvfb. Kept apart from the tests: the X11 headers define macros (None,
// Bool, Status...) that clash with ordinary names.
#pragma once

#include <string>

enum class X11Pointer { Shown, Hidden, Unknown };

// Whether the server of `display` draws a pointer where the pointer is now:
// its cursor image has a pixel that is not fully transparent (a hidden
// pointer is an empty cursor). Unknown without a server, without the
// XFIXES extension, or in a build without its library.
X11Pointer X11PointerOn(const std::string& display);

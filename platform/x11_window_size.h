// The size of a window as the X server has it.
#pragma once

// Width and height in pixels of the SDL window `window` when it is an X11
// window; false for any other kind of window (the caller keeps SDL's answer).
// Without a window manager a desktop-fullscreen request is never carried
// out, yet SDL then reports the display's size for a window that kept its
// own; the server's answer is the size of the drawable that is really shown.
bool X11WindowSize(void* window, int* width, int* height);

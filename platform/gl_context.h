// The OpenGL context of the demo window: creation with the attributes the
// OpenGL device needs, buffer swaps, the drawable's size, vertical sync and
// the display's refresh rate. SDL stays behind these functions.
#pragma once

#include <cstdint>

// Creates an OpenGL 4.5 core context (3.3 core as a fallback) on the window
// of PlatformCreateWindow and makes it current. The window framebuffer has
// no depth buffer: drawing happens offscreen and is only copied to it.
// Returns false (reason in GlContextLastError) when no context can be made.
bool GlContextCreate();
void GlContextDestroy();
bool GlContextExists();
const char* GlContextLastError();
// The OpenGL the device needs here, as messages name it: "OpenGL 3.3 core"
// (the browser's build: "OpenGL ES 3.0 (WebGL2)").
const char* GlContextProfile();

// Shows the back buffer of the window.
void GlContextSwap();
// Whether a swap hands back buffers as they were drawn, so that what was
// drawn once stays in every buffer of the window's chain (Mesa's drivers and
// flip chains do; a browser's canvas clears its buffer after each frame).
bool GlContextKeepsDrawnBuffers();
// The window's drawable size in pixels, as it is now (it changes when the
// window is resized or switches to or from fullscreen).
void GlContextDrawableSize(int* width, int* height);
// Asks for presentation in step with the display (adaptive first, then
// plain). Returns false where the driver refuses both.
bool GlContextEnableVsync();
// The refresh rate of the window's display in Hz, 0 if unknown.
uint32_t GlContextRefreshRate();

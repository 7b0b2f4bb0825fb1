// The OpenGL back end of the graphics device. It emulates the fixed-function
// pipeline the demo was written for with generated shaders and draws into
// an offscreen 640 x 480 target (times an optional scale factor), which
// Present shows letterboxed and scaled in the window.
//
// Needs the window's OpenGL context to be current (platform/gl_context.h).
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"
#include "device/device_options.h"
#include "device/screen_geometry.h"

struct GlDeviceConfig {
    DeviceOptions options;
    // kFmtD32 asks for a 32-bit depth buffer; kFmtD16 takes 24 bits where
    // the driver offers them, else 16.
    Format depthFormat = kFmtD32;
    // Display refresh in Hz, reported by GetDisplayMode and used to pace
    // Present where vertical sync is not honoured. 0 = unknown (60 assumed).
    uint32_t refreshRate = 0;
    // Whether the driver accepted a swap interval; if not, Present paces.
    bool vsync = true;
    // The clock Present paces by, in nanoseconds from any fixed origin, and
    // how it waits. Null: the steady clock and a sleep.
    int64_t (*clockNow)() = nullptr;
    void (*sleepUntil)(int64_t until) = nullptr;
    // Called when the device is released (a test holding the device learns
    // that a shutdown sequence let it go). Null: none.
    void (*onRelease)() = nullptr;
};

// What the tools and benchmarks may ask of a live OpenGL device beyond the
// device interface, handed out where the device is made.
class GlDeviceControl {
public:
    virtual void SetBatching(bool enabled) = 0;
    // The fragments of the last frame presented while counting.
    virtual uint64_t LastFrameFragments() const = 0;
    // Reads the target as RGB bytes, top row first: (640 x scale) x
    // (480 x scale) pixels.
    virtual bool ReadBack(std::vector<uint8_t>* rgb) = 0;
    // Waits until the drawing so far is finished, by reading one pixel of
    // the target (a browser may take glFinish for a mere flush): for timing
    // frames where the rasterizer runs apart from the caller.
    virtual void Finish() = 0;
    // The target's size in pixels.
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    // Renders at `scale` times 640 x 480 from the next frame on: the target
    // is made anew at that size (black until drawn). False, with the old
    // target kept, when the driver cannot give one that large.
    virtual bool SetScale(uint32_t scale) = 0;
    virtual uint32_t Scale() const = 0;
    // The largest scale whose target the driver can hold.
    virtual uint32_t MaxScale() const = 0;
    // What the driver calls its renderer (GL_RENDERER).
    virtual const char* Renderer() const = 0;
    // A picture laid over the window at every Present from now on, after
    // the target: `rgba` is width x height straight-alpha RGBA bytes, top
    // row first, placed with its upper-left corner at (x, y) in drawable
    // pixels from the drawable's upper-left corner. Null or an empty size
    // takes it away. The target itself is never touched.
    virtual void SetOverlay(const uint8_t* rgba, int32_t width, int32_t height, int32_t x,
                            int32_t y) = 0;
    // Where Present puts the picture in a drawable of that size (in drawable
    // pixels from the upper-left corner) at the current scale.
    virtual DrawableRect PictureRect(int32_t drawableWidth, int32_t drawableHeight) const = 0;

protected:
    ~GlDeviceControl() = default;
};

// Creates the device, or returns null when the offscreen target or the
// shaders cannot be made. `control`, when given, receives the device's
// control interface, valid until the device is released.
Device* CreateGlDevice(const GlDeviceConfig& config, GlDeviceControl** control = nullptr);

// Whether the offscreen target can carry a depth buffer of the format
// (kFmtD32, kFmtD24X8 or kFmtD16) with the current context.
bool GlDepthFormatWorks(Format depthFormat);

// The GL work of the OpenGL back end since the process started: every GL
// call it made, those of them that set pipeline state, and the draws; and
// the device draws it did not send because they change nothing (the
// software layer finds them, gl_software_layer.h).
// Benchmarks take differences between two readings.
struct GlCallCounts {
    uint64_t calls;
    uint64_t stateCalls;
    uint64_t draws;
    uint64_t invisibleDraws;
};
GlCallCounts GlCallTotals();

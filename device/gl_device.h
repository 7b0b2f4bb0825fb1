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

struct GlDeviceConfig {
    // kFmtD32 asks for a 32-bit depth buffer; kFmtD16 takes 24 bits where
    // the driver offers them, else 16.
    Format depthFormat = kFmtD32;
    // Display refresh in Hz, reported by GetDisplayMode and used to pace
    // Present where vertical sync is not honoured. 0 = unknown (60 assumed).
    uint32_t refreshRate = 0;
    // Whether the driver accepted a swap interval; if not, Present paces.
    bool vsync = true;
    // Render at scale times 640 x 480: pre-transformed positions and
    // viewports are scaled with it. 1 is the demo's own resolution.
    uint32_t scale = 1;
    // The clock Present paces by, in nanoseconds from any fixed origin, and
    // how it waits. Null: the steady clock and a sleep.
    int64_t (*clockNow)() = nullptr;
    void (*sleepUntil)(int64_t until) = nullptr;
    // Present paces itself to the refresh rate when vertical sync is
    // missing. Tests, benchmarks and the capture tool turn it off.
    bool pacing = true;
    // Present copies the picture into the window and swaps. The capture
    // tool, which reads every picture back and has no one looking at its
    // hidden window, turns it off and saves the copy.
    bool showInWindow = true;
    // Called at every Present, before the picture is shown (the capture
    // tool reads frames back here). Null: none.
    void (*onPresent)() = nullptr;
};

// Creates the device, or returns null when the offscreen target or the
// shaders cannot be made.
Device* CreateGlDevice(const GlDeviceConfig& config);

// Whether the offscreen target can carry a depth buffer of the format
// (kFmtD32, kFmtD24X8 or kFmtD16) with the current context.
bool GlDepthFormatWorks(Format depthFormat);

// Consecutive draws from user memory that share every state are gathered
// and issued as one GL draw (on by default). The pixels are the same either
// way; tests compare the two.
void SetDrawBatching(bool enabled);

// While set, the OpenGL device drops every draw and clear and shows
// nothing at Present (the present hook still runs), but keeps its state,
// uploads and buffer contents as usual, so the frames after it draw exactly
// as if the dropped ones had been drawn. The capture tool seeks with it.
void SetDrawsDropped(bool dropped);

// While set, the OpenGL device counts the fragments every frame's draws
// produce (after the depth test), from one Present to the next, and waits
// for the count at each Present: for benchmarks that measure how many
// pixels a frame fills. The count of the last frame presented.
void SetFragmentCounting(bool on);
uint64_t LastFrameFragments();

// Waits until the live OpenGL device's drawing so far is finished, by
// reading one pixel of its target (a browser may take glFinish for a mere
// flush): for timing frames where the rasterizer runs apart from the
// caller (WebGL's GPU process). Nothing when no OpenGL device exists.
void FinishDrawing();

// Reads the live OpenGL device's target as RGB bytes, top row first:
// (640 x scale) x (480 x scale) pixels. False when no OpenGL device exists.
bool ReadBackFrame(std::vector<uint8_t>* rgb);
// Width and height of the live OpenGL device's target in pixels (0 if none).
uint32_t FrameWidth();
uint32_t FrameHeight();

// The GL work of the OpenGL back end since the process started: every GL
// call it made, those of them that set pipeline state, and the draws; and
// the device draws it did not send because they change nothing.
// Benchmarks take differences between two readings.
struct GlCallCounts {
    uint64_t calls;
    uint64_t stateCalls;
    uint64_t draws;
    uint64_t invisibleDraws;
};
GlCallCounts GlCallTotals();

// What the program asks of the display device it makes: one record, handed
// from the front ends (player, capture tool, benchmarks, tests) through the
// display layer (device/display_device.h) to the OpenGL back end
// (device/gl_device.h) as it is.
#pragma once

#include <cstdint>

struct DeviceOptions {
    // Render at scale times 640 x 480, 1 to kMaxRenderScale
    // (device/screen_geometry.h); 1 is the demo's own resolution.
    // Pre-transformed positions and viewports are scaled with it.
    uint32_t scale = 1;
    // Present waits for the display's refresh where vertical sync is
    // missing. Tests, benchmarks and the capture tool turn it off.
    bool pacing = true;
    // Present copies the picture into the window and swaps. Tools that only
    // read pictures back, with no one looking at their hidden window, turn
    // it off and save the copy.
    bool showInWindow = true;
    // Present shows the picture at the largest whole multiple of the
    // target's size that fits the window, sharp (device/screen_geometry.h
    // PictureInDrawable); off, stretched to fill the window's 4:3 (the
    // page, whose controls lie along the picture's edge).
    bool wholeMultiples = true;
    // Consecutive draws from user memory that share every state go out as
    // one GL draw (device/gl_batch.h). The pixels are the same either way;
    // tests and benchmarks compare the two.
    bool batching = true;
    // The speed-ups for a renderer that fills every fragment on the
    // processor (device/gl_software_layer.h), where the renderer is one.
    // The pixels are the same either way; tests and benchmarks compare.
    bool softwareLayer = true;
    // Count the fragments every frame's draws produce (after the depth
    // test), from one Present to the next, waiting for the count at each
    // Present: for benchmarks that measure how many pixels a frame fills.
    bool countFragments = false;
    bool operator==(const DeviceOptions&) const = default;
};

// Creating the display device on the demo window: the OpenGL adapter offers
// the modes it can give, the mode choice (device/display_mode.h) picks one.
#pragma once

#include <cstdint>

#include "device/device.h"

class GlDeviceControl;

// How the display device is made and presents.
struct DisplaySettings {
    // Render at scale times 640 x 480 (1, 2 or 4; 1 is the demo's own
    // resolution). The capture tool uses it for sharp large recordings.
    uint32_t scale = 1;
    // Present waits for the display's refresh where vertical sync is missing.
    bool pacing = true;
    // Present shows the picture in the window (off: the picture stays in
    // the offscreen target, for tools that only read it back).
    bool showInWindow = true;
    // Makes the device in place of the OpenGL one (tests install a
    // recorder this way). Null: the OpenGL device on the demo window.
    Device* (*createDevice)() = nullptr;
    // Where the OpenGL device's control interface goes once the device is
    // made (set to null for a device from createDevice). Null: not wanted.
    GlDeviceControl** control = nullptr;
    // The OpenGL device's draw batching, sprite trimming and fragment
    // counting (gl_device.h).
    bool batching = true;
    bool trimSprites = true;
    bool countFragments = false;
    bool operator==(const DisplaySettings&) const = default;
};

// Creates gDevice. Returns only on success; every failure ends the program
// through FatalError with its message.
void CreateDisplayDevice(const DisplaySettings& settings);
// Releases gDevice and the graphics layer, if they exist.
void ReleaseDisplayDevice();

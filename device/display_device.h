// Creating the display device on the demo window: the OpenGL adapter offers
// the modes it can give, the mode choice (device/display_mode.h) picks one.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/device_options.h"

class GlDeviceControl;

// How the display device is made and presents.
struct DisplaySettings {
    DeviceOptions options;
    // Makes the device in place of the OpenGL one (tests install a
    // recorder this way). Null: the OpenGL device on the demo window.
    Device* (*createDevice)() = nullptr;
    // Where the OpenGL device's control interface goes once the device is
    // made (set to null for a device from createDevice). Null: not wanted.
    GlDeviceControl** control = nullptr;
    bool operator==(const DisplaySettings&) const = default;
};

// Creates gDevice. Returns only on success; every failure ends the program
// through FatalError with its message.
void CreateDisplayDevice(const DisplaySettings& settings);
// Releases gDevice and the graphics layer, if they exist.
void ReleaseDisplayDevice();

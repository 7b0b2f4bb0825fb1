// Choosing the display mode: which 640 x 480 modes of an adapter can carry
// the demo, in which order to try them, and the try-in-order creation loop.
// The adapter is an interface so the choice can be exercised with made-up
// adapters; the OpenGL adapter lives in device/display_device.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"

constexpr uint32_t kBehaviourHardwareVertexProcessing = 0x40;
constexpr uint32_t kBehaviourSoftwareVertexProcessing = 0x20;

// What a graphics adapter offers and how a device is made on it.
class DisplayAdapter {
public:
    virtual ~DisplayAdapter() = default;
    virtual uint32_t ModeCount() = 0;
    virtual bool EnumMode(uint32_t index, DisplayMode* mode) = 0;
    // A full-screen device with a back buffer in the display format.
    virtual bool CheckDeviceType(Format displayFormat, Format backBufferFormat) = 0;
    // A depth buffer of `depthFormat` can be made while the display runs
    // in `displayFormat`.
    virtual bool CheckDepthFormat(Format displayFormat, Format depthFormat) = 0;
    // That depth buffer can be used with a target of `targetFormat`.
    virtual bool CheckDepthStencilMatch(Format displayFormat, Format targetFormat,
                                        Format depthFormat) = 0;
    virtual DeviceCaps Caps() = 0;
    // Makes the device for one candidate; null on failure.
    virtual Device* CreateDevice(const struct ModeCandidate& candidate) = 0;
};

struct ModeCandidate {
    uint32_t width, height;
    uint32_t refreshRate;  // Hz, 0 = the adapter's default
    Format format;         // display and back-buffer format
    uint32_t behaviour;    // hardware or software vertex processing
    int32_t key;           // sort key, compared signed
    Format depthFormat;    // kFmtD32 or kFmtD16
};

// (format << 16) | (refresh << 8) | depth format, bit 31 set for software
// vertex processing.
int32_t ModeKey(Format format, uint32_t refreshRate, Format depthFormat, uint32_t behaviour);

// Every acceptable mode of the adapter in the order they are to be tried:
// ascending signed key, and among equal keys the one enumerated last first.
std::vector<ModeCandidate> CollectModeCandidates(DisplayAdapter& adapter);

// Tries the candidates in order; the first device made is returned, null
// when every creation fails.
Device* CreateDeviceFromCandidates(DisplayAdapter& adapter,
                                   const std::vector<ModeCandidate>& candidates);

// The whole choice: collect, then try. Ends the program through FatalError
// with the "no valid video mode" message when no mode passes or every
// creation fails.
Device* CreateDeviceOnAdapter(DisplayAdapter& adapter);

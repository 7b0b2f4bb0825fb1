// Creating the display device: the OpenGL adapter offers the modes it can
// give on the demo window, and the mode choice picks among them.
#include "device/display_device.h"

#include <string>

#include "device/device.h"
#include "device/display_mode.h"
#include "device/gl_device.h"
#include "platform/fatal_error.h"
#include "platform/frame_size.h"
#include "platform/gl_context.h"
#include "platform/platform.h"

namespace {

// The window stays at the desktop's resolution and the picture is scaled
// into it, so the one mode on offer is 640 x 480 in 32-bit colour at the
// display's refresh rate (or the adapter default where that is unknown or
// beyond what a mode can carry).
class GlAdapter final : public DisplayAdapter {
public:
    explicit GlAdapter(const DisplaySettings& settings) : settings_(settings) {
        const uint32_t hz = GlContextRefreshRate();
        refreshRate_ = hz <= 255 ? hz : 0;
        vsync_ = GlContextEnableVsync();
    }
    uint32_t ModeCount() override { return 1; }
    bool EnumMode(uint32_t index, DisplayMode* mode) override {
        if (index != 0) return false;
        *mode = DisplayMode{kFramePixelsWide, kFramePixelsHigh, refreshRate_, kFmtX8R8G8B8};
        return true;
    }
    bool CheckDeviceType(Format display, Format backBuffer) override {
        return display == backBuffer && (display == kFmtX8R8G8B8 || display == kFmtA8R8G8B8);
    }
    bool CheckDepthFormat(Format, Format depth) override {
        if (depth == kFmtD32) return GlDepthFormatWorks(kFmtD32);
        if (depth == kFmtD16) return GlDepthFormatWorks(kFmtD24X8) || GlDepthFormatWorks(kFmtD16);
        return false;
    }
    bool CheckDepthStencilMatch(Format, Format, Format) override { return true; }
    DeviceCaps Caps() override { return DeviceCaps{0, kDevCapsHwTransformAndLight, 0, 0}; }
    Device* CreateDevice(const ModeCandidate& c) override {
        GlDeviceConfig config;
        config.options = settings_.options;
        config.depthFormat = c.depthFormat;
        config.refreshRate = GlContextRefreshRate();
        config.vsync = vsync_;
        return CreateGlDevice(config, settings_.control);
    }

private:
    DisplaySettings settings_;
    uint32_t refreshRate_ = 0;
    bool vsync_ = false;
};

}  // namespace

void CreateDisplayDevice(const DisplaySettings& settings) {
    if (settings.createDevice) {
        if (settings.control) *settings.control = nullptr;
        gDevice = settings.createDevice();
        if (!gDevice) FatalError(kMsgNoDirectX);
        return;
    }
    // No window or no OpenGL context: there is no graphics layer at all. The
    // demo's own words come first, then what they mean here.
    if (!GlContextCreate())
        FatalError((std::string(kMsgNoDirectX) + ": this port draws with " + GlContextProfile() +
                    ", which could not be opened: " + GlContextLastError())
                       .c_str());
    GlAdapter adapter(settings);
    gDevice = CreateDeviceOnAdapter(adapter);
}

void ReleaseDisplayDevice() {
    if (gDevice) {
        gDevice->Release();
        gDevice = nullptr;
    }
    GlContextDestroy();
}

// Shows that the sanitizer run's leak check sees our own leaks through the
// third-party suppressions: brings up headless OpenGL the way the tests do
// (so Mesa, LLVM and SDL keep what they keep until exit), draws and reads
// back a frame, takes everything down again, and with --leak drops one
// block of its own on the floor. ctest expects a clean exit without it and
// a leak report naming LeakOneBlock with it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/device.h"
#include "device/gl_device.h"
#include "platform/gl_context.h"
#include "platform/platform.h"

namespace {

// Kept out of line, so the report's stack names it.
[[gnu::noinline]] void LeakOneBlock() {
    volatile char* block = new char[48];
    block[0] = 1;
    block = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const bool leak = argc > 1 && std::strcmp(argv[1], "--leak") == 0;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!PlatformCreateWindow() || !GlContextCreate()) {
        std::fprintf(stderr, "leak_probe: no headless OpenGL: %s\n", PlatformLastError());
        return 1;
    }
    GlDeviceConfig config;
    config.refreshRate = 60;
    config.options.pacing = false;
    GlDeviceControl* control = nullptr;
    Device* device = CreateGlDevice(config, &control);
    gDevice = device;
    device->Clear(kClearTarget | kClearZBuffer, 0xFF204060u, 1.0f, 0);
    device->Present();
    std::vector<uint8_t> frame;
    const bool read = control && control->ReadBack(&frame);
    device->Release();
    gDevice = nullptr;
    GlContextDestroy();
    PlatformDestroyWindow();
    if (!read || frame.empty()) {
        std::fprintf(stderr, "leak_probe: no frame read back\n");
        return 1;
    }
    if (leak) LeakOneBlock();
    return 0;
}

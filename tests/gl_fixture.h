// Headless OpenGL for tests: an offscreen window (SDL's offscreen driver
// over Mesa's software rasterizer when no display is set), its context, and
// a fresh OpenGL device installed as gDevice with present pacing off.
//
//   Device* d = gl_fixture::OpenHeadlessGL();   // null: no OpenGL here
//   ... draw with d ...
//   std::vector<uint8_t> frame = gl_fixture::ReadFrame();
//   gl_fixture::Rgb p = gl_fixture::Pixel(frame, x, y);
//
// Each call of OpenHeadlessGL releases the previous device and makes a new
// one in its default state (at a render scale, with the software layer or
// without, counting fragments or not); the window and context are kept for the whole process.
// Frames are 640 x 480 RGB (times the scale), top row first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/device.h"
#include "device/gl_device.h"
#include "platform/gl_context.h"
#include "platform/platform.h"

namespace gl_fixture {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The device the tests opened and its control; both null once it is
// released, also by a shutdown sequence.
inline Device* gOpened = nullptr;
inline GlDeviceControl* gOpenedControl = nullptr;

inline Device* OpenHeadlessGL(uint32_t scale = 1, bool softwareLayer = true,
                              bool countFragments = false) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (gOpened) {
        if (!GlContextExists()) {
            // Its context is gone, and its objects with it: let it go.
        } else {
            if (gDevice == gOpened) gDevice = nullptr;
            gOpened->Release();
        }
        gOpened = nullptr;
        gOpenedControl = nullptr;
    }
    if (!PlatformCreateWindow() || !GlContextCreate()) return nullptr;
    GlDeviceConfig config;
    config.refreshRate = 60;
    config.options.scale = scale;
    config.options.pacing = false;
    config.options.softwareLayer = softwareLayer;
    config.options.countFragments = countFragments;
    config.onRelease = [] {
        gOpened = nullptr;
        gOpenedControl = nullptr;
    };
    gOpened = CreateGlDevice(config, &gOpenedControl);
    gDevice = gOpened;
    return gOpened;
}

// One frame as the timeline draws it: the target cleared to black and depth
// 1, the viewport narrowed to the 640 x 360 letterbox around `draw` and
// widened again, read back afterwards.
template <typename Draw>
std::vector<uint8_t> LetterboxFrame(Device* d, Draw draw);

inline std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> rgb;
    if (gOpenedControl) gOpenedControl->ReadBack(&rgb);
    return rgb;
}

inline Rgb Pixel(const std::vector<uint8_t>& frame, uint32_t x, uint32_t y,
                 uint32_t width = kWidth) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    if (at + 2 >= frame.size()) return Rgb{-1, -1, -1};
    return Rgb{frame[at], frame[at + 1], frame[at + 2]};
}

template <typename Draw>
std::vector<uint8_t> LetterboxFrame(Device* d, Draw draw) {
    d->Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
    d->BeginScene(kSceneDrawn);
    Viewport saved{};
    d->GetViewport(&saved);
    Viewport letterbox = saved;
    letterbox.y = 60;
    letterbox.height = 360;
    d->SetViewport(&letterbox);
    draw();
    d->SetViewport(&saved);
    d->EndScene();
    return ReadFrame();
}

// True when every channel is within `tolerance` of the expected value.
inline bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

}  // namespace gl_fixture

// Skips the test where no OpenGL can be had (it never should be on CI).
#define REQUIRE_HEADLESS_GL(device)                \
    Device* device = gl_fixture::OpenHeadlessGL(); \
    ASSERT_NE(device, nullptr) << "no OpenGL context";

// The frame the capture tool writes for a demo time, from its own session:
// what the player's and the page's frames are compared with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/virtual_clock.h"
#include "tools/capture/capture_session.h"

// The frame `velloran-capture --frame T --scale K --data DIR` writes, and in
// `demoTime` the demo time it shows.
inline std::vector<uint8_t> CapturedFrame(const std::string& dataRoot, float t, uint32_t scale = 1,
                                          float* demoTime = nullptr) {
    CaptureSettings settings{.fps = kShowFrameRate, .dataRoot = dataRoot};
    settings.device.scale = scale;
    settings.drawLoading = false;
    settings.startAt = t;
    settings.noMusic = [](const char*, const char*) {};
    std::vector<uint8_t> frame;
    RunCapture(settings, [&](const PresentedFrame& f) {
        if (f.loading) return SinkAnswer::Continue;
        EXPECT_TRUE(f.read(&frame));
        if (demoTime) *demoTime = f.demoTime;
        return SinkAnswer::Stop;
    });
    return frame;
}

// Everything the demo takes from the world outside it, handed to ShowOpen in
// one record: the counter the frame clock reads, the window events, where a
// start-up failure's message goes, how the process ends after one, the
// window, the music output, the display device and the data folder. A
// default-made record is the real machine; the capture tool and the tests
// replace parts of it.
#pragma once

#include <string>

#include "device/display_device.h"
#include "platform/audio.h"
#include "platform/platform.h"

struct DemoEnvironment {
    // The high-resolution counter of the frame clock.
    CounterSource counter{CounterNow, CounterFrequency};
    // Takes the next pending window event, if any; never blocks (read by a
    // front end's loop).
    bool (*pollEvent)(PlatformEvent* event) = PlatformPollEvent;
    // Shows a start-up failure to the user.
    void (*showMessage)(const char* text) = ShowFatalMessage;
    // Ends the process with `code` after a start-up failure has been shown
    // and the shutdown sequence has run; must not return (a test's may
    // throw).
    void (*exitProcess)(int code) = ExitProcess;
    // How the window opens (fullscreen unless a size is asked for).
    WindowMode window;
    // The music output.
    AudioSettings audio;
    // How the display device is made and presents.
    DisplaySettings display;
    // The folder that holds pr0n/; empty: the working directory.
    std::string dataRoot;
    bool operator==(const DemoEnvironment&) const = default;
};

// Everything the demo takes from the world outside it, handed to RunDemo in
// one record: the counter the frame clock reads, the window events, where a
// start-up failure's message goes, how the process ends, the window, the
// music output, the display device, the data folder and an early end. A default-made record is the
// real machine; the capture tool and the tests replace parts of it.
#pragma once

#include <cstdint>
#include <string>

#include "app/player.h"
#include "device/display_device.h"
#include "platform/audio.h"
#include "platform/platform.h"

struct DemoEnvironment {
    // The high-resolution counter of the frame clock.
    CounterSource counter{CounterNow, CounterFrequency};
    // Takes the next pending window event, if any; never blocks.
    bool (*pollEvent)(PlatformEvent* event) = PlatformPollEvent;
    // Shows a start-up failure to the user.
    void (*showMessage)(const char* text) = ShowFatalMessage;
    // Ends the process with `code`; must not return (it may throw).
    void (*exitProcess)(int code) = ExitProcess;
    // How the window opens (fullscreen unless a size is asked for).
    WindowMode window;
    // The music output.
    AudioSettings audio;
    // How the display device is made and presents.
    DisplaySettings display;
    // The folder that holds pr0n/; empty: the working directory.
    std::string dataRoot;
    // Ends the show early: the first frame whose demo time reaches endAt
    // posts the quit and prints the time and scene window reached to
    // standard output. Negative: play to the end.
    float endAt = -1.0f;
    // Called once the show starts (after loading, the music and the frame
    // clock's start), before its first frame: the capture tool seeks here.
    void (*onShowStart)() = nullptr;
    // The player's controls and where it starts (off: the show plays from
    // 0 to the end as it always did).
    PlayerSettings player;
    bool operator==(const DemoEnvironment&) const = default;
};

// The demo's command line. Every option is optional; with none the demo
// plays as it always has: data from the working directory, a desktop
// fullscreen window, sound on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/frame_size.h"

struct DemoOptions {
    enum class Action {
        Play,     // run the demo with the settings below
        Help,     // print DemoUsage() and exit 0
        Version,  // print the version line and exit 0
        Error,    // print `error` (one line) and exit 2
    };
    Action action = Action::Play;
    std::string error;  // what was wrong, naming the option or argument

    std::string dataDir;                 // --data: the folder that holds pr0n; "" = not given
    bool windowed = false;               // --window: a resizable window instead of fullscreen
    int windowWidth = kFramePixelsWide;  // --window WxH, in screen pixels
    int windowHeight = kFramePixelsHigh;
    bool mute = false;       // --mute: no audio device at all, same timing
    float endAt = -1.0f;     // --end-at: demo time (s) at which to stop; < 0 = play to the end
    bool checkData = false;  // --check-data [DIR]: check the data folder instead of playing
    float start = 0.0f;      // --start: demo time to begin at once loading ends
    bool paused = false;     // --paused: begin paused
    uint32_t scale = 0;      // --scale: 0 = auto, else render at scale x 640 x 480
};

// Window sizes --window accepts, per side.
constexpr int kMinWindowSide = 32;
constexpr int kMaxWindowSide = 16384;
// And in all: a 5K screen (5120 x 2880). The window's colour and depth
// buffers take about 12 bytes a pixel (170 MiB here; 16384 x 16384 took
// 2.0 GB), the rest of the 1 GiB the demo may use being its data.
constexpr int64_t kMaxWindowPixels = 5120 * 2880;

// Reads the arguments after the program name (argv[1..argc-1]). Pure: no
// file system, no output. Options may be written "--opt VALUE" or
// "--opt=VALUE"; a later option overrides an earlier one of the same name.
DemoOptions ParseDemoOptions(int argc, const char* const* argv);

// The --help text and the --version line.
std::string DemoUsage();
std::string DemoVersionLine();

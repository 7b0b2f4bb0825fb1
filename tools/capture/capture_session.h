// Offline capture: drives the demo through the show interface (app/show.h)
// in an environment of its own: a virtual counter that moves exactly 1/fps
// of a second at every frame-clock read (so every frame is rendered and
// demo time follows the chosen rate exactly, whatever the speed of the
// machine), silent audio and no present pacing; each frame made is handed
// to a sink. No display or audio device is needed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/virtual_clock.h"
#include "device/device_options.h"
#include "platform/platform.h"

struct CaptureSettings {
    uint32_t fps = kShowFrameRate;  // frames per second of demo time
    std::string dataRoot;           // the folder holding pr0n/; empty: the working directory
    // Which demo frames are drawn, by demo time; null: all. The others run
    // for their state alone (every scene's logic, random numbers, uploads
    // and releases) but draw and show nothing, which makes them much
    // faster. Frames drawn after undrawn ones are the same as in a full run.
    std::function<bool(float demoTime)> drawFrame;
    // The show starts from this demo time: the frames before the first one
    // that reaches it are run for their state alone by the seek engine
    // (app/seek.h) and not presented. 0: from the start.
    float startAt = 0.0f;
    // Whether the loading sequence's frames are drawn.
    bool drawLoading = true;
    // The device's scale, batching, software layer and fragment count as
    // the caller chooses them, and whether each picture is also shown in
    // the (hidden) window, as the demo does: the tool only reads pictures
    // back and leaves it off; the whole-show benchmark turns it on to time
    // the demo's own frame loop. The session turns pacing off itself.
    DeviceOptions device{.showInWindow = false};
    // The (hidden) window the show's device is made in: full screen unless
    // a benchmark times the present into a window of a given size.
    WindowMode window;
    // Told why the demo would play without music; null: the player's line.
    void (*noMusic)(const char* path, const char* why) = nullptr;
    // A start-up failure (a data file the demo cannot use) ends the process
    // from inside the run: the shutdown sequence runs, `showMessage` shows
    // the message and `exitProcess` ends the process (it must not return).
    void (*showMessage)(const char* text) = nullptr;  // null: to standard error
    void (*exitProcess)(int code) = nullptr;          // null: exit code 2
};

struct PresentedFrame {
    uint64_t index;          // frames made so far, from 0 (loading frames included; the
                             // frames a seek passes are not handed over)
    bool loading;            // made by the loading sequence
    float demoTime;          // demo time of the frame (the fade parameter while loading)
    uint32_t width, height;  // size of the picture that Read gives
    bool drawn;              // false: a frame left undrawn (see drawFrame)
    uint64_t fragments;      // fragments the frame filled, with countFragments
    // Reads the frame back as RGB bytes, top row first.
    std::function<bool(std::vector<uint8_t>*)> read;
};

// What the sink answers for each frame.
enum class SinkAnswer { Continue, Stop };

// Runs the demo to its end, until the sink says Stop, or until Ctrl-C or
// SIGTERM stop its loading (the caller looks at InterruptSignal), then its
// shutdown sequence. Each call is a fresh run of the demo from its start.
void RunCapture(const CaptureSettings& settings,
                const std::function<SinkAnswer(const PresentedFrame&)>& sink);

// The virtual counter's rate: fps * 65536 counts per second, 65536 counts a
// frame-clock read.
uint64_t CaptureCounterFrequency(uint32_t fps);

// Offline capture: runs the demo's own start-up, loading, timeline and
// shutdown in an environment of its own: a virtual counter that moves
// exactly 1/fps of a second at every frame-clock read (so every frame is
// rendered and demo time follows the chosen rate exactly, whatever the speed
// of the machine), no window events, silent audio, no present pacing, and a
// present hook that hands each frame to a sink. No display or audio device
// is needed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/device_options.h"

struct CaptureSettings {
    uint32_t fps = 60;     // frames per second of demo time
    std::string dataRoot;  // the folder holding pr0n/; empty: the working directory
    // Which demo frames are drawn, by demo time; null: all. The others run
    // as usual (every scene's logic, random numbers, uploads and releases)
    // but draw and show nothing, which makes them much faster: seeking.
    // Frames drawn after skipped ones are the same as in a full run.
    std::function<bool(float demoTime)> drawFrame;
    // The show starts from this demo time: the frames before the first one
    // that reaches it are run for their state alone by the seek engine
    // (app/seek.h) and not presented. 0: from the start.
    float startAt = 0.0f;
    // Whether the loading sequence is drawn; if not, it is drawn anyway
    // when the first demo frame is.
    bool drawLoading = true;
    // The device's scale, batching, software layer and fragment count as
    // the caller chooses them, and whether each picture is also shown in
    // the (hidden) window, as the demo does: the tool only reads pictures
    // back and leaves it off; the whole-show benchmark turns it on to time
    // the demo's own frame loop. The session sets pacing, the present hook
    // and dropping itself.
    DeviceOptions device{.showInWindow = false};
    // Told why the demo would play without music; null: the player's line.
    void (*noMusic)(const char* path, const char* why) = nullptr;
};

struct PresentedFrame {
    uint64_t index;          // frames presented so far, from 0 (loading frames included;
                             // the frames a seek passes are not presented)
    bool loading;            // presented by the loading sequence
    float demoTime;          // demo time of the frame (the fade parameter while loading)
    uint32_t width, height;  // size of the picture that Read gives
    bool drawn;              // false: a frame left undrawn (see drawFrame)
    uint64_t fragments;      // fragments the frame filled, with countFragments
    // Reads the frame back as RGB bytes, top row first.
    std::function<bool(std::vector<uint8_t>*)> read;
};

// What the sink answers for each frame.
enum class SinkAnswer { Continue, Stop };

// Runs the demo to its end or until the sink says Stop. Returns 0 when the
// demo ended normally, 1 when it stopped at start-up with a message (given in
// `*message`). Each call is a fresh run of the demo from its start.
int RunCapture(const CaptureSettings& settings,
               const std::function<SinkAnswer(const PresentedFrame&)>& sink, std::string* message);

// The virtual counter's rate: fps * 65536 counts per second, 65536 counts a
// frame-clock read.
uint64_t CaptureCounterFrequency(uint32_t fps);

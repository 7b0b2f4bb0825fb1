// The program's outer control flow: start-up, the frame loop, and the one
// shutdown sequence every exit goes through.
#pragma once

#include <cstdint>

// Runs the whole demo. Never returns normally: every path ends in ShutDown.
[[noreturn]] void RunDemo();

// The shutdown sequence: scene cleanups and texture release (when a device
// exists), audio stop and free, device release, cursor shown, the message
// (if any) shown, exit code 0.
[[noreturn]] void ShutDown(const char* message);

// The frame body: clock, clear, timeline, present.
void RunFrame();

// Ends the show early: the first frame whose demo time reaches `seconds`
// posts the quit and prints the time and scene window reached to standard
// output. Negative: play to the end (the default). Set before RunDemo.
void SetEarlyEnd(float seconds);

// Messages of the fatal exits.
constexpr const char* kMsgNoDirectX = "DirectX 8 needed";
constexpr const char* kMsgNoVideoMode = "No valid video mode found";
constexpr const char* kMsgBadAudioVersion = "Incorrect BASS version (1.2 needed)";
constexpr const char* kMsgNoSound = "Can't initialize digital sound system";
constexpr const char* kMusicFile = "pr0n\\marzipo.mp3";

// Tests and the capture tool replace how the device is made.
struct LifecycleHooks {
    void (*createDevice)();   // null: CreateDisplayDevice
    void (*afterFrame)();     // called after each presented frame of the loop, or null
    void (*loading)();        // null: RunLoadingSequence
};
void SetLifecycleHooks(const LifecycleHooks& hooks);
// Whether the music stream was created (0 = silent run).
uint32_t MusicStream();

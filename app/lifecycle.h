// The program's outer control flow: start-up, the frame loop, and the one
// shutdown sequence every exit goes through.
#pragma once

#include <cstdint>

#include "app/environment.h"
#include "platform/run_record.h"

// What a run holds (its environment and music stream) and carries (the
// early end posted).
extern const StateRecord kLifecycleRecord;
extern const StateRecord kLifecycleRunRecord;

constexpr const char* kMusicFile = "pr0n\\marzipo.mp3";

// Runs the whole demo in `environment`. Every run starts from the same
// clean state, every record of the run-state table reset (app/run_state.h),
// also a second one in the same process. Never returns
// normally: every path ends in ShutDown, which ends the process through
// the environment's exit.
[[noreturn]] void RunDemo(const DemoEnvironment& environment);

// Exit codes: 0 for a show that ended (at its end, by Escape, closing or
// switching away, or --end-at); kExitFailure after a start-up failure's
// message; 2 for a wrong command line (main); 130 and 143 for Ctrl-C and
// SIGTERM (platform/interrupt.h).
constexpr int kExitFailure = 1;

// The shutdown sequence: scene cleanups and texture release (when a device
// exists), audio stop and free, device release, cursor shown, the message
// (if any) shown, exit code 0 without a message, kExitFailure with one. RunDemo installs it as the
// fatal-error handler for the length of the run.
[[noreturn]] void ShutDown(const char* message);
// The shutdown sequence without the message and the exit: the run is over
// and the process goes on (the page, to start another run).
void CloseDemo();

// The frame body: clock, clear, timeline, present.
void RunFrame(const CounterSource& counter);
// The frame body without the present (a frame run for its state alone).
void AdvanceFrame(const CounterSource& counter);

// RunDemo in parts, for a frame loop that must hand control back between
// passes (the browser's). RunDemo is exactly: ShutDown installed as the
// fatal-error handler; StartDemo; the loading sequence on the environment's
// counter; StartShow; RunLoopPass until it answers Quit; ShutDown. A
// caller of the parts installs the handler itself.
// Clean state, the environment taken, window and display device.
void StartDemo(const DemoEnvironment& environment);
// After loading: the audio checks, the music and the frame clock.
void StartShow();
// One pass of the frame loop: a pending message handled, or else a frame
// drawn (and the early end checked).
enum class LoopPass { Message, Frame, Quit };
LoopPass RunLoopPass();

// Whether the music stream was created (0 = silent run).
uint32_t MusicStream();
// The environment the run was given.
const DemoEnvironment& RunEnvironment();
// The OpenGL device's control interface, null for another device.
GlDeviceControl* DisplayControl();

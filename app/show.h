// The show interface: the one way every front end (the desktop player, the
// page, the capture tool, the benchmarks, the tests) drives the demo. The
// caller owns the loop and calls, in order:
//
//   ShowOpen(environment)      a clean run: the window and the display device
//   ShowLoadingStep(draws)     until it answers Done (or Interrupted)
//   ShowStart()                the music and the frame clock start
//   ShowFrame(draws)           one frame, drawn or for its state alone;
//   ShowPresent()              shows the frame drawn last
//   ShowSeek(t), ShowSetPaused(paused)   between frames, as the caller likes
//   ShowClose()                the shutdown sequence; the exit code
//
// Nothing here calls back into the caller. A start-up failure deep in
// loading (a missing picture, no sound device) goes through FatalError to
// the shutdown sequence, which shows the message and ends the process
// through the environment's exit: the one way out that does not return.
#pragma once

#include <cstdint>
#include <span>

#include "app/environment.h"
#include "app/loading.h"
#include "device/device.h"
#include "platform/run_record.h"

class GlDeviceControl;

// Exit codes: 0 for a show that ended (at its end, by Escape, closing or
// switching away, or --end-at); kExitFailure after a start-up failure's
// message; 2 for a wrong command line (main); 130 and 143 for Ctrl-C and
// SIGTERM (platform/interrupt.h).
constexpr int kExitFailure = 1;

// Starts a run in `environment` from a clean state (every record of the
// show and of its control reset, also for a second run in one process):
// the data folder, the window and the display device; installs the
// shutdown sequence as the fatal-error handler. Returns the OpenGL
// device's control interface (null for another device, a test's recorder).
GlDeviceControl* ShowOpen(const DemoEnvironment& environment);

// One step of the loading sequence on the environment's counter; a loading
// frame that is not drawn moves the sequence on all the same. `fades`, read
// at the first step: whether the loading screen fades in and out (a show
// that starts at a moment of its own may go without).
LoadingStep ShowLoadingStep(SceneDraws draws, LoadingFades fades = LoadingFades::Shown);

// After loading: the audio checks, the music, stage 0's sampling and the
// frame clock; the seek engine's first snapshot (the show's start).
void ShowStart();

// One frame of the show. Its time is measured on the environment's counter,
// or, from a seek until the show plays on, on the virtual clock of the seek
// engine's path. Answers whether the show goes on: false once the frame's
// demo time reached the end (the bars were drawn, no scene).
bool ShowFrame(SceneDraws draws);
// Shows the frame drawn last (in the window, with the overlay), again if
// it was shown already.
void ShowPresent();
// How many times ShowPresent has shown a picture in this run.
uint64_t ShowPresentCount();

// Puts the run just before the frame a capture on the virtual clock shows
// for demo time t (app/seek.h): the next ShowFrame draws that frame. If the
// show is playing and runs on the machine's counter, it goes on from there
// on that counter; the music is put at that frame's demo time.
void ShowSeek(float t);
// Paused, the music holds at the demo time and the caller runs no frames
// (it may present again). Playing on, the frame clock starts again from
// now and the music plays from the demo time.
void ShowSetPaused(bool paused);
bool ShowPaused();

// The shutdown sequence: scene cleanups and texture release (when a device
// exists), audio stop and free, device release, window, cursor, the message
// (if any) shown. Returns 0 without a message, kExitFailure with one, and
// puts the fatal-error handler back to what it was before ShowOpen.
int ShowClose(const char* message = nullptr);
// The fatal-error handler of a run: ShowClose(message), then the
// environment's exit with its code.
[[noreturn]] void ShutDown(const char* message);

// The controller's records: the show interface's, the loading sequence's
// and the seek engine's (not the show's: see app/run_state.h).
std::span<const StateRecord* const> ShowControlRecords();

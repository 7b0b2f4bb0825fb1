// The loop of a front end that plays the show to a viewer: the desktop
// program's window and the page. Each pass either handles one window
// message or makes one frame, as the demo's frame loop always has; the
// player's controls (app/player.h) act on the show between frames. The
// desktop runs the passes in a loop of its own (RunDemo); the page runs one
// an animation frame.
#pragma once

#include "app/environment.h"
#include "app/player.h"
#include "platform/platform.h"
#include "platform/run_record.h"

class GlDeviceControl;

// The loop's state: whether the early end has been posted.
extern const StateRecord kPlayLoopRecord;

// What the command line (or the page's address) asks of a run.
struct PlaySettings {
    // The player's controls and where it starts (off: the show plays from
    // 0 to the end as it always did).
    PlayerSettings player;
    // Ends the show early: the first frame whose demo time reaches endAt
    // posts the quit and prints the time and scene window reached to
    // standard output. Negative: play to the end.
    float endAt = -1.0f;
};

// After ShowStart: the loop and the player begin (the player may go to its
// start time at once). `control` is what ShowOpen answered.
void PlayBegin(const PlaySettings& settings, GlDeviceControl* control);

// One pass: a pending window event (from `pollEvent`) handled, else, while
// paused, the held picture shown again, else a frame made and shown (and
// the early end checked). Shown when the pass presented a picture (also a
// message's: a seek shows its frame), Message when it handled a message
// that showed none, Quit once a quit was taken: the show's end, or Escape,
// closing or switching away; the caller then closes the show.
enum class LoopPass { Message, Shown, Quit };
LoopPass RunLoopPass(bool (*pollEvent)(PlatformEvent* event));

// At the loop's end: the player and the loop hold nothing any more.
void PlayEnd();

// The desktop program's whole run in `environment`, from a clean state:
// the loading sequence, then passes until Quit, then the shutdown
// sequence. Returns the exit code. A start-up failure ends the process
// through the environment's exit instead.
int RunDemo(const DemoEnvironment& environment, const PlaySettings& settings = {});

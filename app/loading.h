// The loading sequence: the loading picture between the two bars fades in,
// every picture is prepared and every scene initialised, then it fades out.
// It runs a step at a time, so that the caller owns the loop (and may leave
// it: a signal stops it between any two steps, and inside a long decode).
#pragma once

#include "device/device.h"
#include "platform/platform.h"
#include "platform/run_record.h"

// The loading sequence's state: its picture's quad and how far it has got.
extern const StateRecord kLoadingRecord;

// Whether the loading screen is shown. Without its fades (a show that
// starts at a moment other than its start) nothing is presented: each step
// prepares one picture, the last one also initialises the scenes.
enum class LoadingFades { Shown, Skipped };

// Starts the sequence: the screen textures prepared, the fade-in's clock
// started on `counter`. False when Ctrl-C or SIGTERM stopped it.
bool LoadingBegin(const CounterSource& counter, LoadingFades fades);

enum class LoadingStep {
    Frame,        // a loading frame was made (presented when drawn)
    Prepared,     // pictures were prepared (and, at the last, the scenes initialised)
    Done,         // the sequence is over: demo time 0, the loading picture released
    Interrupted,  // Ctrl-C or SIGTERM arrived: the caller ends the run
};
// One step, its frames timed by the frame clock on `counter`. A frame that
// is not drawn moves the sequence on all the same.
LoadingStep RunLoadingStep(const CounterSource& counter, SceneDraws draws);

// Prepares every picture but the screen textures, uploading those the
// timeline has resident from loading on, one picture at a time; false when
// a signal arrived meanwhile.
bool PreloadTextures();
// The loading picture with a clamped fade factor.
void DrawLoadingScreen(float fade);

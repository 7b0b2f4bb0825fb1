// The loading sequence: the loading picture between the two bars fades in,
// every picture is prepared and every scene initialised, then it fades out.
#pragma once

#include "platform/platform.h"
#include "platform/run_record.h"

// The loading sequence's state: its quads and how far it has got.
extern const StateRecord kLoadingRecord;

// Runs the whole sequence, its fades timed by the frame clock on `counter`.
void RunLoadingSequence(const CounterSource& counter);
// The same sequence a step at a time, for a frame loop that must hand
// control back between frames (the browser's). LoadingBegin starts it; each
// LoadingStep presents one frame, or prepares the pictures and scenes
// between the fades, and returns false once the sequence is over.
// RunLoadingSequence is LoadingBegin followed by LoadingStep until false.
// Without `fades` (a show that starts at a moment other than its start)
// nothing is presented: each step prepares one picture, the last one also
// initialises the scenes.
void LoadingBegin(const CounterSource& counter, bool fades = true);
bool LoadingStep(const CounterSource& counter);
// True from the start of RunLoadingSequence to its end: the frames presented
// meanwhile are loading frames.
bool LoadingInProgress();
// The loading picture with a clamped fade factor.
void DrawLoadingScreen(float fade);
// Both letterbox bars with one clamped fade factor; drawn every frame.
void DrawBars(float fade);

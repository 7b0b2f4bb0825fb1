// The frame body, the one way a frame of the show is made: the frame
// clock's tick, then the timeline between BeginScene and EndScene. A drawn
// frame clears the target first; a state-only frame (a seek's) moves the
// show on without drawing, clearing or presenting. Presenting is the
// caller's.
#pragma once

#include "device/device.h"
#include "platform/platform.h"

// One frame, its time measured on `counter`. Returns false once the show is
// over (the frame's demo time reached the end: no scene was drawn).
bool RunFrame(const CounterSource& counter, SceneDraws draws);

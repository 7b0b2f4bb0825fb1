// The two letterbox bars, on screen for the whole run: drawn by every
// loading frame and every frame of the show.
#pragma once

#include "platform/run_record.h"

// The bars' quads.
extern const StateRecord kBarsRecord;

// Gives the quads their pictures, once the bar slots are prepared.
void PrepareBars();
// Both bars with one fade factor, clamped to 0..1.
void DrawBars(float fade);

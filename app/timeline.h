// The demo's score: fifteen scene windows of demo time, each drawn by one
// scene, and the windows each texture slot is resident in, from which the
// uploads and releases on a window's first frame follow.
#pragma once

#include "platform/run_record.h"
#include "textures/texture_table.h"

struct Scene;

constexpr int kTimelineWindows = 15;
constexpr float kDemoEnd = 287.0f;        // the end of the last window: the show is over
constexpr float kBarsFadeSeconds = 1.0f;  // the bars darken over the show's last second

// Advances demo time by `frameTime` seconds, draws the bars and the scene
// of the current window on the letterbox (its draws left out by the
// device when the frame is not `drawn`). Returns false once the demo time
// has reached the end of the show: then no scene is drawn, and the show is
// over.
bool RunTimeline(float frameTime, bool drawn);

// The timeline's state: demo time, transition flags, the last window.
extern const StateRecord kTimelineRecord;
// Index of the window drawn by the last RunTimeline, or -1 (the show's end).
int TimelineLastWindow();
// Start and end of window i, in seconds.
float TimelineWindowStart(int i);
float TimelineWindowEnd(int i);
// What window i shows, in a few words: its scene's name ("comet trails").
const char* TimelineWindowName(int i);

// Whether the texture slot is resident from loading on (uploaded by it).
bool UploadedDuringLoading(int slot);

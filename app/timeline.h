// The demo's score: fifteen scene windows of demo time, each with the scene
// that draws it and the textures that change residency on its first frame.
#pragma once

#include <cstdint>

#include "platform/run_record.h"

constexpr float kDemoEnd = 287.0f;        // the quit is posted at this time
constexpr float kBarsFadeStart = 286.0f;  // the bars darken over the last second
constexpr int kTimelineWindows = 15;

// Advances demo time by `frameTime` seconds, draws the bars and the scene
// of the current window on the letterbox, and posts the quit at the end.
void RunTimeline(float frameTime);

// The timeline's state: demo time, transition flags, the last window.
extern const StateRecord kTimelineRecord;
// Index of the window drawn by the last RunTimeline, or -1 (quit).
int TimelineLastWindow();
// Start and end of window i, in seconds.
float TimelineWindowStart(int i);
float TimelineWindowEnd(int i);
// What window i shows, in a few words ("comet trails").
const char* TimelineWindowName(int i);

// The residency operations the transitions call; tests observe them.
struct TimelineHooks {
    void (*upload)(int slot);
    void (*release)(int slot);
    void (*drawBars)(float fade);
    bool operator==(const TimelineHooks&) const = default;
};
void SetTimelineHooks(const TimelineHooks& hooks);  // null members: the real ones

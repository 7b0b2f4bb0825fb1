// The demo time, the clock every part of the application reads. Scenes get
// it (and the frame time) as parameters of their draw operations.
#pragma once

// Seconds since the end of loading; advanced by the timeline each frame and
// passed to the scene's draw operation. During loading it is the fade
// parameter of the loading screen. Kept in the timeline's record.
float DemoTime();
void SetDemoTime(float t);

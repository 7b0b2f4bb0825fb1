/*
 * Makes one frame and reports whether the show goes on.
 */
#include "app/frame.h"

#include "app/frame_clock.h"
#include "app/timeline.h"

bool RunFrame(const CounterSource& counter, SceneDraws draws) {
    const float frameTime = FrameClockTick(counter);
    if (draws == kSceneDrawn) gDevice->Clear(kClearTarget | kClearZBuffer, 0x00000000u, 1.0f, 0);
    gDevice->BeginScene(draws);
    // Kept until after EndScene, so the last frame closes its scene too.
    const bool goesOn = RunTimeline(frameTime, draws == kSceneDrawn);
    gDevice->EndScene();
    return goesOn;
}

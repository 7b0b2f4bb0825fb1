/*
 * Moves demo time on by one frame and draws the one window that holds the new time. The first
 * frame in a window also runs its texture lists, which a flag per window keeps from running twice.
 * Each list builds on what earlier windows left resident, so a time step that passes over a whole
 * window also passes over its lists. The time, flags and hooks sit in one run record and are
 * reset, saved and restored together.
 */
#include "app/timeline.h"

#include "app/demo_state.h"
#include "app/loading.h"
#include "app/messages.h"
#include "device/device.h"
#include "device/screen_geometry.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

// Loops must stop at count: the entries after it are zero, which is itself a valid slot number.
struct SlotList {
    int count;
    int slots[7];
};

// Ends must rise from row to row, because the search takes the first window whose end lies after
// the time. Smoke warp, for example, runs from 14 up to but not including 28.5.
struct SceneWindow {
    const char* name;
    float end;  // the window is [previous end, end)
    void (*draw)(float t, float frameTime);
    bool hasTransitions;  // a one-shot flag guards the lists below
    SlotList releases;    // slots released first, in order
    SlotList uploads;     // then slots uploaded, in order
};

// clang-format off
constexpr SceneWindow kWindows[kTimelineWindows] = {
    {"logo intro", 14.0f, DrawLogoIntro, false, {0, {}}, {0, {}}},
    {"smoke warp", 28.5f, [](float t, float) { DrawSmokeWarp(t); }, true,
     {1, {kSlotIntroLogo}}, {0, {}}},
    {"panorama", 40.0f, DrawPanorama, true,
     {1, {kSlotVelloranLogo}},
     {7, {kSlotPanorama1, kSlotPanorama2, kSlotPanorama3, kSlotPanorama4, kSlotPanorama5,
          kSlotGrid, kSlotIcons}}},
    {"metaballs I", 56.0f, DrawMetaballsOne, true,
     {7, {kSlotPanorama1, kSlotPanorama2, kSlotPanorama3, kSlotPanorama4, kSlotPanorama5,
          kSlotGrid, kSlotIcons}},
     {4, {kSlotMetaBackground, kSlotMetaballsOneMap, kSlotMetaballsTwoMap, kSlotVelloranPicture}}},
    {"metaballs II", 67.0f, DrawMetaballsTwo, false, {0, {}}, {0, {}}},
    {"star and torus", 94.0f, [](float t, float) { DrawStarTorus(t); }, true,
     {3, {kSlotMetaballsOneMap, kSlotMetaballsTwoMap, kSlotCaptionSheet}},
     {1, {kSlotCartoonShading}}},
    {"picture 1", 99.0f, [](float t, float) { DrawPicture(0, t); }, true,
     {2, {kSlotMetaBackground, kSlotCartoonShading}}, {1, {kSlotInterlude1}}},
    {"fusion", 139.0f, [](float t, float) { DrawFusion(t); }, true,
     {1, {kSlotInterlude1}}, {0, {}}},
    {"tunnel and stars", 156.0f, DrawTunnelStars, true,
     {6, {kSlotMetal01, kSlotSand, kSlotMetal02, kSlotRedSky, kSlotDoors, kSlotConcrete}},
     {2, {kSlotWall, kSlotStar}}},
    {"comet trails", 170.0f, [](float t, float) { DrawComets(t); }, true,
     {1, {kSlotStar}}, {1, {kSlotCometSprite}}},
    {"credits", 215.0f, DrawCredits, true,
     {0, {}}, {2, {kSlotCreditsBackground, kSlotCreditsLabels}}},
    {"picture 2", 225.0f, [](float t, float) { DrawPicture(1, t); }, true,
     {2, {kSlotCreditsBackground, kSlotCreditsLabels}}, {1, {kSlotInterlude2}}},
    {"greets", 241.0f, DrawGreets, true,
     {3, {kSlotSmoke, kSlotWall, kSlotInterlude2}}, {1, {kSlotGreetsNames}}},
    {"comet echoes", 269.0f, [](float t, float) { DrawCometEchoes(t); }, true,
     {2, {kSlotGreetsNames, kSlotVelloranPicture}}, {0, {}}},
    {"picture 3", 287.0f, [](float t, float) { DrawPicture(2, t); }, true,
     {1, {kSlotCometSprite}}, {1, {kSlotInterlude3}}},
};
// clang-format on

// The timeline's run: demo time, the one-shot transition flags (set until a
// window's first frame), the window last drawn, and the residency
// operations the transitions call.
struct TimelineRun {
    float demoTime = 0.0f;
    bool pending[kTimelineWindows] = {false, true, true, true, false, true, true, true,
                                      true,  true, true, true, true,  true, true};
    int lastWindow = -1;
    // As part of the run record, hooks go back to the real functions on a reset, so others have to
    // be set after it.
    TimelineHooks hooks{UploadTexture, ReleaseTexture, DrawBars};
    bool operator==(const TimelineRun&) const = default;
};

TimelineRun gTimeline;

// The flags start as the window table says.
constexpr bool PendingMatchesTable() {
    const TimelineRun fresh{};
    for (int i = 0; i < kTimelineWindows; ++i)
        if (fresh.pending[i] != kWindows[i].hasTransitions) return false;
    return true;
}
// Changing hasTransitions in a row without its flag in the list above stops the build here.
static_assert(PendingMatchesTable());

}  // namespace

const StateRecord kTimelineRecord = DescribeRecord<&gTimeline>("gTimeline", RecordKind::Run);

float DemoTime() { return gTimeline.demoTime; }
// Changes the time alone: flags and resident textures stay as they were.
void SetDemoTime(float t) { gTimeline.demoTime = t; }

int TimelineLastWindow() { return gTimeline.lastWindow; }
// Takes 0 to kTimelineWindows - 1 without a check, so the -1 that TimelineLastWindow can return
// must not be passed on. Window 2 starts at 28.5, the end of window 1.
float TimelineWindowStart(int i) { return i == 0 ? 0.0f : kWindows[i - 1].end; }
float TimelineWindowEnd(int i) { return kWindows[i].end; }
const char* TimelineWindowName(int i) { return kWindows[i].name; }

void SetTimelineHooks(const TimelineHooks& hooks) {
    gTimeline.hooks.upload = hooks.upload ? hooks.upload : UploadTexture;
    gTimeline.hooks.release = hooks.release ? hooks.release : ReleaseTexture;
    gTimeline.hooks.drawBars = hooks.drawBars ? hooks.drawBars : DrawBars;
}

// Time advances before anything is drawn, so a frame shows the end of its step. At 286.25 the bars
// get a fade of 0.75, and a last frame at 287.5 gives them -0.5.
void RunTimeline(float frameTime) {
    gTimeline.demoTime = gTimeline.demoTime + frameTime;
    const float t = gTimeline.demoTime;

    // The bars cover the whole target, so they are drawn before the viewport
    // narrows; the fade is passed unclamped.
    gTimeline.hooks.drawBars(t < kBarsFadeStart ? 1.0f : kDemoEnd - t);

    // The viewport is read twice: one copy is narrowed for the scene, the other is kept to be put
    // back at the end.
    Viewport letterbox, saved;
    gDevice->GetViewport(&letterbox);
    gDevice->GetViewport(&saved);
    letterbox.y = kLetterboxFirstRow;
    letterbox.height = kLetterboxRows;
    gDevice->SetViewport(&letterbox);

    // Stays -1 when no window holds the time, which is what posts the quit below.
    gTimeline.lastWindow = -1;
    for (int i = 0; i < kTimelineWindows; ++i) {
        // The end is exclusive: a frame at exactly 14.0 skips the logo intro and draws smoke warp.
        if (!(t < kWindows[i].end)) continue;
        if (gTimeline.pending[i]) {
            // The lists run before the scene's draw, so its first frame already finds its textures
            // uploaded.
            for (int k = 0; k < kWindows[i].releases.count; ++k)
                gTimeline.hooks.release(kWindows[i].releases.slots[k]);
            for (int k = 0; k < kWindows[i].uploads.count; ++k)
                gTimeline.hooks.upload(kWindows[i].uploads.slots[k]);
            // Stays cleared until the record is reset or an earlier state is restored; going back
            // in time that way makes the lists run again.
            gTimeline.pending[i] = false;
        }
        gTimeline.lastWindow = i;
        kWindows[i].draw(t, frameTime);
        break;
    }
    // The quit frame has drawn its bars but no scene.
    if (gTimeline.lastWindow < 0) PostQuitMessage();

    // Runs on the quit frame too; otherwise the next frame would start from the narrowed viewport
    // and its bars would not cover the target.
    gDevice->SetViewport(&saved);
}

#include "app/timeline.h"

#include <array>

#include "app/bars.h"
#include "app/demo_state.h"
#include "device/device.h"
#include "device/screen_geometry.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

struct SceneWindow {
    const Scene* scene;
    float end;  // the window is [previous end, end)
};

constexpr SceneWindow kWindows[kTimelineWindows] = {
    {&kLogoIntro, 14.0f},    {&kSmokeWarp, 28.5f},    {&kPanorama, 40.0f},
    {&kMetaballsOne, 56.0f}, {&kMetaballsTwo, 67.0f}, {&kStarTorus, 94.0f},
    {&kFirstPicture, 99.0f}, {&kFusion, 139.0f},      {&kTunnelStars, 156.0f},
    {&kComets, 170.0f},      {&kCredits, 215.0f},     {&kSecondPicture, 225.0f},
    {&kGreets, 241.0f},      {&kCometEchoes, 269.0f}, {&kThirdPicture, kDemoEnd},
};

// The windows in which a slot of the texture table is resident: from the
// first frame of the window of `from` (null: from loading) to the first
// frame after the window of `until` (null: to the end of the run). The
// screen textures (the loading picture, the bars) are the loading's.
struct SlotResidency {
    int slot;
    const Scene* from;
    const Scene* until;
};

// One row per slot. A transition releases, then uploads, its slots in the
// order of these rows: slot order, but for the greets names, which the
// comet echoes release before the Velloran picture.
// clang-format off
constexpr SlotResidency kResidency[kSlotLoadingScreen] = {
    {kSlotIntroLogo, nullptr, &kLogoIntro},
    {kSlotVelloranLogo, nullptr, &kSmokeWarp},
    {kSlotSmoke, nullptr, &kSecondPicture},  // also the credits pillar's
    {kSlotPanorama1, &kPanorama, &kPanorama},
    {kSlotPanorama2, &kPanorama, &kPanorama},
    {kSlotPanorama3, &kPanorama, &kPanorama},
    {kSlotPanorama4, &kPanorama, &kPanorama},
    {kSlotPanorama5, &kPanorama, &kPanorama},
    {kSlotGrid, &kPanorama, &kPanorama},
    {kSlotIcons, &kPanorama, &kPanorama},
    {kSlotMetaBackground, &kMetaballsOne, &kStarTorus},
    {kSlotMetaballsOneMap, &kMetaballsOne, &kMetaballsTwo},
    {kSlotMetaballsTwoMap, &kMetaballsOne, &kMetaballsTwo},
    {kSlotGreetsNames, &kGreets, &kGreets},
    {kSlotVelloranPicture, &kMetaballsOne, &kGreets},
    {kSlotCaptionSheet, nullptr, &kMetaballsTwo},
    {kSlotCartoonShading, &kStarTorus, &kStarTorus},
    {kSlotMetal01, nullptr, &kFusion},
    {kSlotSand, nullptr, &kFusion},
    {kSlotMetal02, nullptr, &kFusion},
    {kSlotRedSky, nullptr, &kFusion},
    {kSlotDoors, nullptr, &kFusion},
    {kSlotConcrete, nullptr, &kFusion},
    {kSlotWall, &kTunnelStars, &kSecondPicture},  // also the credits pillar's
    {kSlotStar, &kTunnelStars, &kTunnelStars},
    {kSlotInterlude1, &kFirstPicture, &kFirstPicture},
    {kSlotCreditsBackground, &kCredits, &kCredits},
    {kSlotCreditsLabels, &kCredits, &kCredits},
    {kSlotInterlude2, &kSecondPicture, &kSecondPicture},
    {kSlotCometSprite, &kComets, &kCometEchoes},
    {kSlotInterlude3, &kThirdPicture, nullptr},
};
// clang-format on

constexpr bool EverySlotOnce() {
    for (int slot = 0; slot < kSlotLoadingScreen; ++slot) {
        int rows = 0;
        for (const SlotResidency& r : kResidency) rows += r.slot == slot ? 1 : 0;
        if (rows != 1) return false;
    }
    return true;
}
static_assert(EverySlotOnce());

// The slots released, then uploaded, on the first frame of a window.
struct WindowTransitions {
    int releases[kSlotLoadingScreen];
    int releaseCount;
    int uploads[kSlotLoadingScreen];
    int uploadCount;
};

// The window index of `scene`; -1 for null (loading, or the end of the run).
int WindowOf(const Scene* scene) {
    for (int i = 0; i < kTimelineWindows; ++i)
        if (kWindows[i].scene == scene) return i;
    return -1;
}

// Window i releases the slots resident until the window before it and
// uploads those resident from it, each in the order of the rows.
WindowTransitions TransitionsOf(int i) {
    WindowTransitions w{};
    for (const SlotResidency& r : kResidency) {
        if (i > 0 && r.until && WindowOf(r.until) == i - 1) w.releases[w.releaseCount++] = r.slot;
        if (r.from && WindowOf(r.from) == i) w.uploads[w.uploadCount++] = r.slot;
    }
    return w;
}

// The windows with transitions carry a one-shot flag, set until their first frame.
std::array<bool, kTimelineWindows> PendingAtStart() {
    std::array<bool, kTimelineWindows> pending{};
    for (int i = 0; i < kTimelineWindows; ++i) {
        const WindowTransitions w = TransitionsOf(i);
        pending[i] = w.releaseCount + w.uploadCount > 0;
    }
    return pending;
}

// The timeline's run: demo time, the one-shot transition flags, the window
// last drawn.
struct TimelineRun {
    float demoTime = 0.0f;
    std::array<bool, kTimelineWindows> pending = PendingAtStart();
    int lastWindow = -1;
    bool operator==(const TimelineRun&) const = default;
};

TimelineRun gTimeline;

}  // namespace

const StateRecord kTimelineRecord = DescribeRecord<&gTimeline>("gTimeline", RecordKind::Run);

float DemoTime() { return gTimeline.demoTime; }
// Changes the time alone: flags and resident textures stay as they were.
void SetDemoTime(float t) { gTimeline.demoTime = t; }

int TimelineLastWindow() { return gTimeline.lastWindow; }
float TimelineWindowStart(int i) { return i == 0 ? 0.0f : kWindows[i - 1].end; }
float TimelineWindowEnd(int i) { return kWindows[i].end; }
const char* TimelineWindowName(int i) { return kWindows[i].scene->name; }
bool UploadedDuringLoading(int slot) {
    for (const SlotResidency& r : kResidency)
        if (r.slot == slot) return r.from == nullptr;
    return false;
}

bool RunTimeline(float frameTime, bool drawn) {
    gTimeline.demoTime = gTimeline.demoTime + frameTime;
    const float t = gTimeline.demoTime;

    // The bars cover the whole target, so they are drawn before the viewport
    // narrows; the fade is passed unclamped.
    DrawBars(t < kDemoEnd - kBarsFadeSeconds ? 1.0f : kDemoEnd - t);

    Viewport letterbox, saved;
    gDevice->GetViewport(&letterbox);
    gDevice->GetViewport(&saved);
    letterbox.y = kLetterboxFirstRow;
    letterbox.height = kLetterboxRows;
    gDevice->SetViewport(&letterbox);

    gTimeline.lastWindow = -1;
    for (int i = 0; i < kTimelineWindows; ++i) {
        if (!(t < kWindows[i].end)) continue;
        if (gTimeline.pending[i]) {
            const WindowTransitions w = TransitionsOf(i);
            for (int k = 0; k < w.releaseCount; ++k) ReleaseTexture(w.releases[k]);
            for (int k = 0; k < w.uploadCount; ++k) UploadTexture(w.uploads[k]);
            gTimeline.pending[i] = false;
        }
        gTimeline.lastWindow = i;
        kWindows[i].scene->draw(
            SceneFrame{t, frameTime, TimelineWindowStart(i), kWindows[i].end, drawn});
        break;
    }

    gDevice->SetViewport(&saved);
    return gTimeline.lastWindow >= 0;
}

#include "app/seek.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/demo_state.h"
#include "app/frame.h"
#include "app/frame_clock.h"
#include "app/run_state.h"
#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "device/device.h"

namespace {

struct SeekHeld {
    bool begun = false;         // the show-start snapshot exists
    bool offPath = false;       // the state is not one of a play on the virtual clock
    std::vector<float> points;  // demo times with a snapshot, ascending; 0 first
    // The target state of each point (see seek.h), once taken.
    std::vector<std::optional<RunSnapshot>> snapshots;
    size_t bytes = 0;
    bool operator==(const SeekHeld&) const = default;
};

SeekHeld gSeek;

// The show's start, every window's start and every `spacing` seconds.
std::vector<float> SnapshotPoints(float spacing) {
    std::vector<float> points{0.0f};
    for (int i = 1; i < kTimelineWindows; ++i) points.push_back(TimelineWindowStart(i));
    for (int k = 1; spacing > 0.0f && static_cast<float>(k) * spacing < kDemoEnd; ++k)
        points.push_back(static_cast<float>(k) * spacing);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// The nearest snapshot taken before point `i`, to share unchanged copies with.
const RunSnapshot* SnapshotBefore(size_t i) {
    while (i-- > 0)
        if (gSeek.snapshots[i]) return &*gSeek.snapshots[i];
    return nullptr;
}

void Take(size_t i) {
    gSeek.snapshots[i] = SaveRunState(SnapshotBefore(i));
    gSeek.bytes += gSeek.snapshots[i]->bytes;
}

// The current state is the target of every point p with
// demo time < p <= the next frame's demo time.
void TakeDueSnapshots() {
    const float now = DemoTime();
    const float next = NextFrameDemoTime();
    auto it = std::upper_bound(gSeek.points.begin(), gSeek.points.end(), now);
    for (; it != gSeek.points.end() && *it <= next; ++it) {
        const auto i = static_cast<size_t>(it - gSeek.points.begin());
        if (!gSeek.snapshots[i]) Take(i);
    }
}

}  // namespace

const StateRecord kSeekRecord = DescribeRecord<&gSeek>("gSeek", RecordKind::Control);

float NextFrameDemoTime() {
    return DemoTime() + FrameClockPending(VirtualClockCount() + kVirtualCountsPerRead).seconds;
}

void SeekBegin(float spacing) {
    gSeek = SeekHeld{};
    gSeek.points = SnapshotPoints(spacing);
    gSeek.snapshots.resize(gSeek.points.size());
    gSeek.begun = true;
    Take(0);
    TakeDueSnapshots();
}

void SeekNoteFrame() {
    if (gSeek.begun && !gSeek.offPath) TakeDueSnapshots();
}

void SeekOffPath() { gSeek.offPath = true; }

void SeekTo(float t, SeekFrom start) {
    if (!gSeek.begun) return;
    t = std::clamp(t, 0.0f, kDemoEnd);
    const bool nearest = start == SeekFrom::Nearest;
    // The latest snapshot at or before t; the show's start at least.
    size_t best = 0;
    for (size_t i = gSeek.points.size(); nearest && i-- > 0;) {
        if (gSeek.points[i] <= t && gSeek.snapshots[i]) {
            best = i;
            break;
        }
    }
    const RunSnapshot& from = *gSeek.snapshots[best];
    // Going on from here is as good when the current state lies between the
    // snapshot and the target.
    const float now = DemoTime();
    const bool onTheWay = nearest && !gSeek.offPath && now < t && now >= from.demoTime;
    if (!onTheWay) RestoreRunState(from);
    gSeek.offPath = false;

    const CounterSource counter = VirtualClock();
    for (;;) {
        const float next = NextFrameDemoTime();
        if (!(next < t) || !(next > DemoTime())) break;
        RunFrame(counter, kSceneStateOnly);
        if (nearest) TakeDueSnapshots();
    }
}

void BuildSnapshots(float until) {
    if (!gSeek.begun) return;
    const RunSnapshot here = SaveRunState();
    SeekTo(until);
    RestoreRunState(here);
}

size_t SnapshotCount() {
    size_t n = 0;
    for (const auto& s : gSeek.snapshots) n += s ? 1 : 0;
    return n;
}

size_t SnapshotBytes() { return gSeek.bytes; }

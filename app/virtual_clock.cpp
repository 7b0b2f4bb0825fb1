/*
 * Keeps a counter that moves only when it is read; the count and rate are shared by every
 * CounterSource handed out here.
 */
#include "app/virtual_clock.h"

namespace {

struct VirtualClockRun {
    uint64_t count = 0;  // the last read
    bool operator==(const VirtualClockRun&) const = default;
};

VirtualClockRun gVirtualClock;
// Counts per second: the rate whoever runs the demo on this clock chose
// before the run (a run's reset leaves it alone).
uint64_t gVirtualRate = kShowFrameRate * kVirtualCountsPerRead;

// Moves first, then returns: the first read after a start gives 65536, not 0.
uint64_t Read() {
    gVirtualClock.count += kVirtualCountsPerRead;
    return gVirtualClock.count;
}

uint64_t Frequency() { return gVirtualRate; }

}  // namespace

const StateRecord kVirtualClockRecord =
    DescribeRecord<&gVirtualClock>("gVirtualClock", RecordKind::Run);

// At 60 fps: 60 * 65536 = 3932160 counts a second, so one read is 1/60 s.
uint64_t VirtualClockFrequencyAt(uint32_t fps) { return uint64_t{fps} * kVirtualCountsPerRead; }

void VirtualClockStart(uint32_t fps) {
    gVirtualClock.count = 0;
    gVirtualRate = VirtualClockFrequencyAt(fps);
}

CounterSource VirtualClock() { return CounterSource{Read, Frequency}; }
// Compares the read function alone, so a source taken before a restart at another rate still
// matches.
bool IsVirtualClock(const CounterSource& counter) { return counter.now == Read; }
uint64_t VirtualClockCount() { return gVirtualClock.count; }

namespace {
bool NoWindowEvents(PlatformEvent*) { return false; }
}  // namespace

// Also restarts the shared clock: a second call resets the count and rate under an environment
// already in use.
DemoEnvironment VirtualClockEnvironment(uint32_t fps) {
    VirtualClockStart(fps);
    DemoEnvironment environment;
    environment.counter = VirtualClock();
    environment.pollEvent = NoWindowEvents;
    environment.audio.enabled = false;
    environment.display.options.pacing = false;
    environment.display.options.showInWindow = false;
    return environment;
}

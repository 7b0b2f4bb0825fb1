#include "app/virtual_clock.h"

namespace {

struct VirtualClockRun {
    uint64_t count = 0;                              // the last read
    uint64_t frequency = 60 * kVirtualCountsPerRead;  // counts per second
    bool operator==(const VirtualClockRun&) const = default;
};

VirtualClockRun gVirtualClock;

uint64_t Read() {
    gVirtualClock.count += kVirtualCountsPerRead;
    return gVirtualClock.count;
}

uint64_t Frequency() { return gVirtualClock.frequency; }

}  // namespace

const StateRecord kVirtualClockRecord =
    DescribeRecord<&gVirtualClock>("gVirtualClock", RecordKind::Run);

uint64_t VirtualClockFrequencyAt(uint32_t fps) { return uint64_t{fps} * kVirtualCountsPerRead; }

void VirtualClockStart(uint32_t fps) {
    gVirtualClock.count = 0;
    gVirtualClock.frequency = VirtualClockFrequencyAt(fps);
}

CounterSource VirtualClock() { return CounterSource{Read, Frequency}; }
uint64_t VirtualClockCount() { return gVirtualClock.count; }
uint64_t VirtualClockFrequency() { return gVirtualClock.frequency; }

#include "app/virtual_clock.h"

namespace {

uint64_t gCount = 0;
uint64_t gFrequency = 60 * kVirtualCountsPerRead;

uint64_t Read() {
    gCount += kVirtualCountsPerRead;
    return gCount;
}

uint64_t Frequency() { return gFrequency; }

}  // namespace

uint64_t VirtualClockFrequencyAt(uint32_t fps) { return uint64_t{fps} * kVirtualCountsPerRead; }

void VirtualClockStart(uint32_t fps) {
    gCount = 0;
    gFrequency = VirtualClockFrequencyAt(fps);
}

CounterSource VirtualClock() { return CounterSource{Read, Frequency}; }
uint64_t VirtualClockCount() { return gCount; }
uint64_t VirtualClockFrequency() { return gFrequency; }

// The frame clock: measures each frame on a counter in 16.16 fixed-point
// seconds and carries the counts a frame did not account for into the next
// one, so summed frame times never drift from the counter.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/run_record.h"

// The clock's state: the counter's rate and how far it is accounted for.
extern const StateRecord kFrameClockRecord;

// Restarts measurement from now; time not yet accounted for is dropped.
void FrameClockStart(const CounterSource& counter);
// The seconds since the last accounted count: the frame time of this frame.
float FrameClockTick(const CounterSource& counter);

// The arithmetic of one tick, exposed for tests: given the counts elapsed
// `d` and the frequency `f`, the 16.16 quotient q and the counts it accounts
// for. `q` saturates at 2^32 - 1 units for gaps too long to represent.
struct ClockStep {
    uint32_t q;          // elapsed time in 1/65536 s
    uint64_t accounted;  // counts consumed from d
    float seconds;       // q / 65536 as a float
};
ClockStep FrameClockStep(uint64_t d, uint64_t frequency);

// The step a tick would take if the counter read `now`; nothing changes.
// (The capture session looks one frame ahead with it.)
ClockStep FrameClockPending(uint64_t now);

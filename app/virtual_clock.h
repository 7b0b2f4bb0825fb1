// A virtual counter for the frame clock: every read moves it by exactly one
// frame at a chosen rate, so every frame is rendered and demo time follows
// that rate exactly, whatever the speed of the machine. The capture tool and
// the browser's frame mode run the demo on it, so that both show the same
// frame at the same demo time.
#pragma once

#include <cstdint>

#include "app/environment.h"
#include "platform/platform.h"
#include "platform/run_record.h"

// The counter and its rate.
extern const StateRecord kVirtualClockRecord;

// The frame rate of a capture unless told otherwise, and of the frames the
// player's seeks and steps land on: a 60 Hz display's.
constexpr uint32_t kShowFrameRate = 60;

// Counts a frame-clock read moves the counter by.
constexpr uint64_t kVirtualCountsPerRead = 65536;

// The counter's rate at `fps` frames a second: fps * 65536 counts a second.
uint64_t VirtualClockFrequencyAt(uint32_t fps);
// Resets the counter to 0 at `fps` frames a second.
void VirtualClockStart(uint32_t fps);
// The counter as the frame clock reads it (each call moves it one read).
CounterSource VirtualClock();
// Whether `counter` is this clock.
bool IsVirtualClock(const CounterSource& counter);
// The count of the last read, without moving the counter.
uint64_t VirtualClockCount();

// A run on this clock, offline: the counter started at `fps`, no window
// events, no sound, no present pacing, the picture not shown in the
// window. The capture tool, the seek tests and benchmarks start from it.
DemoEnvironment VirtualClockEnvironment(uint32_t fps);

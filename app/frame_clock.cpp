#include "app/frame_clock.h"

namespace {

struct FrameClockRun {
    uint64_t frequency = 0;    // counts per second; only the low 32 bits divide
    uint64_t storedCount = 0;  // counter value up to which time is accounted for
    bool operator==(const FrameClockRun&) const = default;
};

FrameClockRun gFrameClock;

}  // namespace

const StateRecord kFrameClockRecord = DescribeRecord<&gFrameClock>("gFrameClock", RecordKind::Run);

ClockStep FrameClockStep(uint64_t d, uint64_t frequency) {
    ClockStep s{};
    const uint32_t f = static_cast<uint32_t>(frequency);
    if (f == 0) return s;
    const uint64_t n = d << 16;
    uint64_t q = n / f;
    // A single gap of 2^32 units (about 18 hours) does not fit the 16.16
    // quotient: clamp it rather than wrap, and account for exactly that much.
    if (q > 0xFFFFFFFFull || (d >> 48) != 0) q = 0xFFFFFFFFull;
    s.q = static_cast<uint32_t>(q);
    s.accounted = (q * f) >> 16;
    s.seconds = static_cast<float>(s.q) / 65536.0f;
    return s;
}

void FrameClockStart(const CounterSource& counter) {
    gFrameClock.frequency = counter.frequency();
    gFrameClock.storedCount = counter.now();
}

ClockStep FrameClockPending(uint64_t now) {
    const uint64_t d = now >= gFrameClock.storedCount ? now - gFrameClock.storedCount : 0;
    return FrameClockStep(d, gFrameClock.frequency);
}

float FrameClockTick(const CounterSource& counter) {
    const ClockStep s = FrameClockPending(counter.now());
    gFrameClock.storedCount += s.accounted;
    return s.seconds;
}

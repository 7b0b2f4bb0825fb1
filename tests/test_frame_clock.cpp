#include <gtest/gtest.h>

#include "app/frame_clock.h"
#include "test_support.h"

using namespace testing_support;

TEST(FrameClock, WorkedExamples) {
    struct Case {
        uint64_t frequency, d;
        uint32_t q;
        uint64_t accounted;
        float seconds;
    };
    const Case cases[] = {
        {3579545, 59659, 1092, 59644, 0.01666259765625f},
        {1000000, 16667, 1092, 16662, 0.01666259765625f},
        {1000000000, 0, 0, 0, 0.0f},
        {1000000000, 15258, 0, 0, 0.0f},  // less than one 1/65536 s unit
        {1000000000, 1000000000, 65536, 1000000000, 1.0f},
    };
    for (const Case& c : cases) {
        const ClockStep s = FrameClockStep(c.d, c.frequency);
        EXPECT_EQ(s.q, c.q) << c.d;
        EXPECT_EQ(s.accounted, c.accounted) << c.d;
        EXPECT_EQ(s.seconds, c.seconds) << c.d;
    }
}

TEST(FrameClock, RemaindersCarryIntoLaterFrames) {
    InstallTestPlatform();
    gFrequency = 3579545;
    gCounter = 1000;
    FrameClockStart(kFakeCounter);
    gCounter += 59659;
    float frameTime = FrameClockTick(kFakeCounter);
    EXPECT_EQ(frameTime, 1092.0f / 65536.0f);
    // 15 counts carried: the next frame sees 59674 counts and so on, and
    // every so often a frame gets 1093 units. Over many frames the sum stays
    // within one unit (plus a count per frame of truncation) of the counter,
    // where dropping the remainders would lose about half a unit a frame.
    double sum = frameTime;
    int longer = 0;
    for (int i = 1; i < 1000; ++i) {
        gCounter += 59659;
        frameTime = FrameClockTick(kFakeCounter);
        sum += frameTime;
        longer += frameTime == 1093.0f / 65536.0f;
    }
    const double exact = 1000.0 * 59659.0 / 3579545.0;
    EXPECT_GT(longer, 0);
    EXPECT_LT(std::abs(sum - exact), 1.0 / 65536.0 + 1000.0 / 3579545.0);
    EXPECT_GT(std::abs(1000.0 * 1092.0 / 65536.0 - exact), 100.0 / 65536.0);
}

TEST(FrameClock, SubUnitTickLosesNoCounts) {
    InstallTestPlatform();
    gFrequency = 1000000000;
    gCounter = 5;
    FrameClockStart(kFakeCounter);
    gCounter += 10000;  // 0.655 units
    EXPECT_EQ(FrameClockTick(kFakeCounter), 0.0f);
    gCounter += 10000;  // now 1.31 units in total
    EXPECT_EQ(FrameClockTick(kFakeCounter), 1.0f / 65536.0f);
}

TEST(FrameClock, FirstTickMeasuresFromStartAndRestartDropsTime) {
    InstallTestPlatform();
    gCounter = 777;
    FrameClockStart(kFakeCounter);
    gCounter += 500000;  // half a second at 1 MHz
    EXPECT_EQ(FrameClockTick(kFakeCounter), 0.5f);
    gCounter += 300000;
    FrameClockStart(kFakeCounter);  // the 0.3 s before the restart never count
    gCounter += 250000;
    EXPECT_EQ(FrameClockTick(kFakeCounter), 0.25f);
}

TEST(FrameClock, GapTooLongForTheQuotientSaturates) {
    const ClockStep s = FrameClockStep(uint64_t{70000} * 1000000, 1000000);
    EXPECT_EQ(s.q, 0xFFFFFFFFu);
    EXPECT_GT(s.seconds, 65535.0f);
}

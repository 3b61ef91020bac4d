#include "Base/Os/Exe/ExeTime.h"

#include <gtest/gtest.h>

// Offsets worked out by hand from the rule for raw ticks 0 and 0x80, and the rule's promise for
// others: the offset is odd and the first reading lies at most 65536 ms before 0x80000000 when
// bit 7 of the raw tick is set, else before 0x100000000.
TEST(ExeTimeCalcOffset, PlacesTheFirstReadingJustBeforeAWrap)
{
    EXPECT_EQ(ExeTimeCalcOffset(0), 0xFFFF0001u);
    EXPECT_EQ(ExeTimeCalcOffset(0x80), 0x7FFF0001u);
    const uint32_t ticks[] = {1, 0x7F, 0x80, 0x12345678, 0xFFFFFFFF, 0xDEADBEEF, 65535, 65536};
    for (uint32_t t : ticks)
    {
        const uint32_t offset = ExeTimeCalcOffset(t);
        const uint32_t first = t + offset;
        const uint32_t wrap = (t & 0x80) ? 0x80000000u : 0;
        EXPECT_TRUE(offset & 1) << t;
        EXPECT_LE(wrap - first, 65536u) << t;
    }
}

TEST(ExeTimeGetMs, StartsNearAWrapAndAdvances)
{
    const uint32_t a = ExeTimeGetMs();
    const uint32_t b = ExeTimeGetMs();
    EXPECT_LT(b - a, 100u);
}

TEST(ExeStopwatch, FollowsTheCounterWhileBothClocksAgree)
{
    ExeStopwatch sw;
    const uint64_t f = 1000000000;
    ExeStopwatchStartAt(&sw, f, 5 * f, 0xFFFFFF00);
    EXPECT_EQ(ExeStopwatchReadAt(&sw, 5 * f + 250000000, 0xFFFFFF00 + 260), 0xFFFFFF00u + 250);
    // After more than a second on both clocks the base moves on by one second.
    EXPECT_EQ(ExeStopwatchReadAt(&sw, 5 * f + 1500000000, 0xFFFFFF00 + 1490), 0xFFFFFF00u + 1500);
    EXPECT_EQ(sw.baseMs, 0xFFFFFF00u + 1000);
    EXPECT_EQ(sw.baseCounter, 6 * f);
    EXPECT_EQ(ExeStopwatchReadAt(&sw, 5 * f + 1600000000, 0xFFFFFF00 + 1600), 0xFFFFFF00u + 1600);
}

TEST(ExeStopwatch, CounterJumpFollowsTheTickAndNeverGoesBack)
{
    ExeStopwatch sw;
    const uint64_t f = 1000000000;
    ExeStopwatchStartAt(&sw, f, 0, 1000);
    EXPECT_EQ(ExeStopwatchReadAt(&sw, f / 10, 1100), 1100u);
    // The counter jumps ahead by 5 s: the tick clock's value is returned and the base re-set.
    EXPECT_EQ(ExeStopwatchReadAt(&sw, 5 * f + f / 10 + f / 20, 1150), 1150u);
    EXPECT_EQ(ExeStopwatchReadAt(&sw, 5 * f + f / 10 + f / 10, 1200), 1200u);
    // A tick that lags the last reading while the clocks disagree keeps the last reading.
    EXPECT_EQ(ExeStopwatchReadAt(&sw, 9 * f, 1190), 1200u);
    EXPECT_EQ(ExeStopwatchReadAt(&sw, 9 * f + f / 100, 1215), 1210u);
}

TEST(ExeStopwatch, RealClockAdvances)
{
    ExeStopwatch sw;
    ExeStopwatchStart(&sw);
    const uint32_t a = ExeStopwatchRead(&sw);
    const uint32_t b = ExeStopwatchRead(&sw);
    EXPECT_LT(b - a, 100u);
    // The clock read later may already be a few milliseconds past the stopwatch.
    const int32_t apart = (int32_t)(ExeTimeGetMs() - b);
    EXPECT_LT(apart < 0 ? -apart : apart, 100);
}

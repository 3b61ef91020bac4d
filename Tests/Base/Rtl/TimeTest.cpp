/*
 * Checks the splitting of durations, the conversions between epochs, and the two clock sources.
 * The choice between OS clock and context clock is shared state that outlives a call, so the tests
 * set it themselves before reading the time. A context clock needs a current context and one
 * TimeContextStart; after that it moves when TimeContextAdvance is called.
 */
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

#include "Tests/Support/TestSupport.h"

#include <ctime>
#include <gtest/gtest.h>

TEST(TimeSplitSeconds, PicksTheLargestUnitReached)
{
    struct Case
    {
        uint32_t seconds;
        unsigned unit, count;
    };
    // The rows sit on both sides of the limits: 2629743 seconds are still 4 whole weeks, one
    // second more is a month. Counts are rounded down, so 86399 / 3600 gives 23 hours.
    const Case cases[] = {
        {0, TIME_UNIT_SECOND, 0},    {59, TIME_UNIT_SECOND, 59},   {60, TIME_UNIT_MINUTE, 1},
        {3599, TIME_UNIT_MINUTE, 59}, {86399, TIME_UNIT_HOUR, 23},  {86400, TIME_UNIT_DAY, 1},
        {604800, TIME_UNIT_WEEK, 1},  {2629743, TIME_UNIT_WEEK, 4}, {2629744, TIME_UNIT_MONTH, 1},
        {31556926, TIME_UNIT_YEAR, 1}, {0xFFFFFFFF, TIME_UNIT_YEAR, 136},
    };
    for (const Case& c : cases)
    {
        TimeSplit split;
        TimeSplitSeconds(c.seconds, &split);
        EXPECT_EQ(split.unit, c.unit) << c.seconds;
        EXPECT_EQ(split.count, c.count) << c.seconds;
    }
}

TEST(TimeConversions, EpochsAndUnits)
{
    EXPECT_EQ(TimeSeconds2001ToFileTime(0), 126227808000000000u);
    // This is the same number as above in hexadecimal, which shows its two 32-bit halves.
    EXPECT_EQ(TimeSeconds2001ToFileTime(0), 0x01C07385C89DC000u);
    EXPECT_EQ(TimeFileTimeToSeconds2001(126227808000000000u), 0u);
    EXPECT_EQ(TimeFileTimeToSeconds2001(TimeSeconds2001ToFileTime(86400)), 86400u);
    EXPECT_EQ(TimeUnixToFileTime(0), 116444736000000000u);
    EXPECT_EQ(TimeFileTimeToUnix(TimeSeconds2001ToFileTime(0)), 978307200u); // 2001-01-01 UTC
    EXPECT_EQ(TimeFileTimeToUnix(TimeUnixToFileTime(1700000000)), 1700000000u);
}

TEST(TimeOsClock, WallClockAgreesWithTheCLibrary)
{
    TimeUseOsClock();
    const int64_t now = (int64_t)time(nullptr);
    EXPECT_LE(std::llabs((int64_t)TimeGetUnixTime() - now), 2);
    // File time counts 100 ns ticks from 1601, so dividing by 10000000 gives seconds, and
    // 11644473600 seconds separate 1601 from the Unix epoch.
    EXPECT_LE(std::llabs((int64_t)(ExeTimeGetFileTime() / 10000000) - (now + 11644473600)), 2);
    const uint32_t a = TimeGetMs(), b = TimeGetOsMs();
    // The unsigned difference stays right even if the millisecond counter wraps between the two
    // reads.
    EXPECT_LT(b - a, 1000u);
}

TEST(TimeContextClock, ContextRunsOnItsOwnClock)
{
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    TimeUseContextClock();
    TimeContextStart(TimeSeconds2001ToFileTime(0), 1000);
    EXPECT_EQ(TimeGetSeconds2001(), 0u);
    EXPECT_EQ(TimeGetMs(), 1000u);
    // The advance is in milliseconds and returns the new counter, 1000 + 600000. The real time
    // moves along by 10000 ticks per millisecond, which makes the 10 minutes checked below.
    EXPECT_EQ(TimeContextAdvance(600000), 601000u);
    EXPECT_EQ(TimeGetRealTime(), 126227808000000000u + 600000ull * 10000);
    EXPECT_EQ(TimeGetMinutes2001(), 10u);
    EXPECT_EQ(TimeGetUnixTime(), 978307200u + 600u);

    // Without a current context the default one (which has no time state) reads the OS clock.
    PropContextSet(nullptr);
    EXPECT_GT(TimeGetUnixTime(), 1600000000u);
    PropContextSet(context);
    // The OS clock now wins although the current context has its own time.
    TimeUseOsClock();
    EXPECT_GT(TimeGetUnixTime(), 1600000000u);
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(TimeContextClockDeathTest, MisuseAsserts)
{
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    EXPECT_ASSERT(TimeContextStart(1, 0), "context");
    PropContextSet(context);
    EXPECT_ASSERT(TimeContextAdvance(1), "context->realTime");
    EXPECT_ASSERT((TimeUseContextClock(), TimeGetMs()), "context->realTime");
    EXPECT_ASSERT(TimeContextStart(0, 0), "realTime");
    // A real time of 0 marks a clock that hasn't started, so 0 is refused as a start value and a
    // second start is refused after this one.
    TimeContextStart(5, 0);
    EXPECT_ASSERT(TimeContextStart(6, 0), "!context->realTime");
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

// Traffic counters over a clock the test moves.
#include "Net/Msg/MsgPerf.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

uint32_t s_now;

uint32_t IClock()
{
    return s_now;
}

class MsgPerfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_now = 100000;
        MsgPerfResetForTests(IClock);
    }
    void TearDown() override { MsgPerfResetForTests(nullptr); }
};

TEST_F(MsgPerfTest, RateComparesWithTheOldestSlotWithinFourSeconds)
{
    const uint32_t start = s_now & ~511u;
    MsgPerfAddBytes(MSG_PERF_RECV, 1000);
    // Only the current slot: nothing to measure against.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 0u);
    s_now = start + 1024;
    MsgPerfAddBytes(MSG_PERF_RECV, 2048);
    s_now = start + 2048;
    MsgPerfAddBytes(MSG_PERF_RECV, 1024);
    // Totals: 1000 at start, 3048 at +1024, 4072 at +2048; the oldest slot within 4096 ms is the
    // start slot.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), (4072u - 1000u) * 1000u / 2048u);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SEND), 0u);
    // Silence for more than four seconds.
    s_now = start + 2048 + 5000;
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 0u);
}

TEST_F(MsgPerfTest, CounterOutsideTheTableIsAProgrammingError)
{
    EXPECT_ASSERT(MsgPerfGetRate(2), "counter < arrsize(s_tables)");
}

} // namespace

/*
 * Runs random pushes, pops and resizes on a fifo and a std::deque side by side, then checks that
 * misuse ends the process with an assertion.
 */
#include "Base/Rtl/Fifo.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <deque>

TEST(TFifo, MatchesADequeAcrossWrapsGrowthAndResizes)
{
    struct Pair
    {
        uint32_t indices, vertices;
    };
    TFifo<Pair> fifo;
    std::deque<uint32_t> oracle;
    TestRng rng(77);
    for (uint32_t step = 0; step < 20000; ++step)
    {
        const uint32_t x = rng.Next();
        // The new capacity is the count plus 0 to 4, so it never falls below the count, which
        // Resize would refuse, and it often leaves little or no room for the next push.
        if (x % 7 == 0)
            fifo.Resize(fifo.Count() + x % 5); // tight capacities force wrapping
        else if (x % 3 || oracle.empty())
        {
            // The second field is the complement of the first, so a pair mixed from two elements
            // shows up when it is popped.
            fifo.Push({step, ~step});
            oracle.push_back(step);
        }
        else
        {
            const Pair p = fifo.Pop();
            ASSERT_EQ(p.indices, oracle.front());
            ASSERT_EQ(p.vertices, ~oracle.front());
            oracle.pop_front();
        }
        ASSERT_EQ(fifo.Count(), oracle.size());
        ASSERT_LE(fifo.Count(), fifo.Capacity());
    }
}

TEST(TFifoDeathTest, PopFromEmptyAndShrinkBelowTheCount)
{
    TFifo<uint32_t> fifo;
    EXPECT_EXIT(fifo.Pop(), testing::ExitedWithCode(1), "Assertion: m_count");
    fifo.Push(1);
    fifo.Push(2);
    EXPECT_EXIT(fifo.Resize(1), testing::ExitedWithCode(1), "Assertion: capacity >= m_count");
}

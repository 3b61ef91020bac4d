// Two-dimensional bit arrays: growth keeps every level the same length with zero new words, levels
// are appended with the first level's length, and iteration visits every level once.
#include "Engine/Services/BitArray2d.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

unsigned BitLevels(BitArray2d* first)
{
    unsigned levels = 0;
    BitArray2d* cursor = nullptr;
    while (BitArray2dNextLevel(first, &cursor))
        ++levels;
    EXPECT_EQ(cursor, nullptr);
    return levels;
}

} // namespace

TEST(BitArray2d, GrowsEveryLevelAndAppendsLevelsOfZeroWords)
{
    BitArray2d first;
    BitArray2dEnsureLevels(&first, 0);
    EXPECT_EQ(BitLevels(&first), 1u);
    BitArray2dEnsureLevels(&first, 2);
    EXPECT_EQ(BitLevels(&first), 3u);

    BitArray2dGrow(&first, 31);
    // Words written before a later growth must survive it; the new ones are zero.
    BitArray2dGetLevel(&first, 2)[31] = 0xDEADBEEF;
    BitArray2dGrow(&first, 40);
    BitArray2dEnsureLevels(&first, 4);
    ASSERT_EQ(BitLevels(&first), 5u);
    unsigned level = 0;
    BitArray2d* cursor = nullptr;
    while (const uint32_t* words = BitArray2dNextLevel(&first, &cursor))
    {
        EXPECT_EQ(cursor->words.Count(), 41u) << "level " << level;
        EXPECT_EQ(words, BitArray2dGetLevel(&first, level));
        for (unsigned j = 0; j < 41; ++j)
            EXPECT_EQ(words[j], level == 2 && j == 31 ? 0xDEADBEEFu : 0u) << level << " " << j;
        ++level;
    }
    // A smaller index grows nothing.
    BitArray2dGrow(&first, 3);
    EXPECT_EQ(first.words.Count(), 41u);

    // The agents' entry layout: (row i, column j) is 2 bits at 2 (i mod 16) of word j of level i / 16.
    const unsigned row = 37, column = 12;
    BitArray2dGetLevel(&first, row / 16)[column] |= 2u << (2 * (row % 16));
    EXPECT_EQ(BitArray2dGetLevel(&first, 2)[12] >> 10 & 3, 2u);
    BitArray2dFree(&first);
    EXPECT_EQ(BitLevels(&first), 1u);
}

TEST(BitArray2d, LevelsWithoutWordsStillIterate)
{
    // Levels appended before any column exists have no words: each is an empty level, not the end.
    BitArray2d first;
    BitArray2dEnsureLevels(&first, 3);
    EXPECT_EQ(BitLevels(&first), 4u);
    EXPECT_NE(BitArray2dGetLevel(&first, 3), nullptr);
    BitArray2dFree(&first);
}

TEST(BitArray2dDeath, LevelPastTheChainAsserts)
{
    BitArray2d first;
    BitArray2dEnsureLevels(&first, 1);
    EXPECT_ASSERT(BitArray2dGetLevel(&first, 2), "array");
    BitArray2dFree(&first);
}

/*
 * Checks the pure Char data helpers without a game session: packing appearance values into a
 * 32-bit word, attribute rank costs, experience thresholds and trainer prices. Expected results
 * are written out as literal tables, so a change to a game constant must be made here too. The
 * valid ranges come first, and the death tests at the end pin the first index past them.
 */
#include "Vy/Char/CharData.h"

#include <gtest/gtest.h>

namespace
{

TEST(CharDataAppearance, SlotsSitAtTheirBitsAndCutValues)
{
    struct Case
    {
        unsigned slot;
        // May be wider than the slot's field: slot 3 holds four bits, so 0x13 is cut to 3 and
        // cannot spill into the next slot.
        uint32_t value;
        uint32_t word;
        uint32_t readBack;
    };
    const Case cases[] = {
        {0, 31, 31u << 15, 31}, {1, 31, 31u << 10, 31}, {2, 0xFF, 63u << 24, 63},
        {3, 15, 15u << 20, 15}, {4, 3, 3u << 30, 3},    {5, 15, 15u << 1, 15},
        {6, 1, 1, 1},           {7, 31, 31u << 5, 31},  {6, 2, 0, 0},
        {3, 0x13, 3u << 20, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(CharDataAppearanceMake(c.slot, c.value), c.word);
        EXPECT_EQ(CharDataAppearanceGet(c.slot, c.word), c.readBack);
    }
    // Every slot reads its own field out of a full word and nothing of its neighbours.
    const uint32_t word = CharDataAppearanceMake(0, 9) | CharDataAppearanceMake(1, 17) |
                          CharDataAppearanceMake(2, 40) | CharDataAppearanceMake(3, 5) |
                          CharDataAppearanceMake(4, 2) | CharDataAppearanceMake(5, 12) |
                          CharDataAppearanceMake(6, 1) | CharDataAppearanceMake(7, 30);
    // All eight values differ, so two swapped slots would show. A new slot needs an entry here,
    // since the loop below runs to CHAR_APPEARANCE_SLOTS.
    const uint32_t expected[] = {9, 17, 40, 5, 2, 12, 1, 30};
    for (unsigned slot = 0; slot < CHAR_APPEARANCE_SLOTS; ++slot)
        EXPECT_EQ(CharDataAppearanceGet(slot, word), expected[slot]) << slot;
}

TEST(CharDataAttrib, RankCostsAndRefunds)
{
    // Indexed by current rank: the price of the next one. Rank 12 is the last, so it gives -1.
    const int cost[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};
    for (unsigned rank = 0; rank <= CHAR_ATTRIB_RANK_MAX; ++rank)
    {
        EXPECT_EQ(CharDataAttribGetRankCost(rank), cost[rank]) << rank;
        // Stepping down returns what the last step cost: rank 8 refunds cost[7] = 9, and rank 0
        // has nothing to return.
        EXPECT_EQ(CharDataAttribGetRefund(rank), rank ? cost[rank - 1] : 0) << rank;
    }
    EXPECT_EQ(CharDataAttribGetRefund(12), 20);
}

TEST(CharDataExperience, RangesAroundEachSkillPoint)
{
    struct Case
    {
        uint32_t experience;
        uint64_t low, high;
    };
    // Ranges are half-open: 1999 is still in 0 to 2000, while 2000 opens the next. From 182600 on,
    // each point takes a flat 15000.
    const Case cases[] = {
        {0, 0, 2000},
        {1999, 0, 2000},
        {2000, 2000, 4600},
        {167999, 154000, 168000},
        {168000, 168000, 182600},
        {182599, 168000, 182600},
        {182600, 182600, 197600},
        {197600, 197600, 212600},
        // 286342 * 15000 - 147400 passes 2^32: the thresholds are 64-bit.
        {0xFFFFFFFFu, 4294952600ull, 4294967600ull},
    };
    for (const Case& c : cases)
    {
        // Starting at 1 proves that a low bound of 0 was really written.
        uint64_t low = 1, high = 1;
        CharDataExperienceGetRange(c.experience, &low, &high);
        EXPECT_EQ(low, c.low) << c.experience;
        EXPECT_EQ(high, c.high) << c.experience;
    }
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(21), (300u * 21 + 1700) * 21);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(22), 182600u);
}

TEST(CharDataExperience, EveryThresholdStartsItsOwnRange)
{
    // Around every threshold of the quadratic part the floating-point estimate must be corrected
    // to the exact count.
    for (uint32_t n = 1; n < 40; ++n)
    {
        const uint64_t at = CharDataExperienceGetSkillRequirement(n);
        uint64_t low, high;
        CharDataExperienceGetRange((uint32_t)at, &low, &high);
        EXPECT_EQ(low, at) << n;
        EXPECT_EQ(high, CharDataExperienceGetSkillRequirement(n + 1)) << n;
        // One point less must still fall in the previous range, which ends at this threshold.
        // Starting n at 1 keeps the subtraction from wrapping.
        CharDataExperienceGetRange((uint32_t)at - 1, &low, &high);
        EXPECT_EQ(high, at) << n;
    }
}

TEST(CharDataSkillCost, TrainerPricesStopAtTheLastEntry)
{
    const uint32_t price[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                              300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
    for (unsigned i = 0; i < 21; ++i)
        EXPECT_EQ(CharDataGetSkillCost(i), price[i]) << i;
    // Indices past the 21 prices are clamped, not asserted.
    EXPECT_EQ(CharDataGetSkillCost(25), 1000u);
    EXPECT_EQ(CharDataGetSkillCost(0xFFFFFFFFu), 1000u);
}

TEST(CharDataDeathTest, BadSlotsAndRanksAssert)
{
    EXPECT_DEATH(CharDataAppearanceMake(8, 0), "slot < arrsize");
    EXPECT_DEATH(CharDataAppearanceGet(8, 0), "slot < arrsize");
    // Rank 12 is valid, so 13 is the first to fail.
    EXPECT_DEATH(CharDataAttribGetRankCost(13), "level < arrsize");
    EXPECT_DEATH(CharDataAttribGetRefund(13), "level < arrsize");
}

} // namespace

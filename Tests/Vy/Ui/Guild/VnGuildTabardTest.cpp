// The tabard pickers' state: which words each writes and takes, a seeded random design, the
// pattern arrows' wrapping and a random emblem that never repeats the current one.
#include "Vy/Ui/Guild/VnGuildTabard.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Checks the tabard pickers' state without opening a window: values go in as tabard words, random
// draws or plain fields, and the resulting fields or words are compared. The fixture gives each
// test a new property context and makes it current. The random generator is shared state, so the
// tests that draw from it seed it first.
class VnGuildTabardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override
    {
        // Clearing the current context first means that no destroyed context stays current.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(VnGuildTabardTest, ColorSlotsMapToTheirWords)
{
    // Background word 0, pattern word 1, emblem word 2: colour id * 16 + brightness.
    const uint32_t current[GUILD_TABARD_WORDS] = {3 * 16 + 4, 5 * 16 + 6, 7 * 16 + 8, 2,
                                                  9,          100,        77};
    GuildTabardColors colors;
    EXPECT_EQ(colors.current, 1u);
    colors.Set(current);
    EXPECT_EQ(colors.slots[0].colorId, 3u);
    EXPECT_EQ(colors.slots[0].brightness, 4u);
    EXPECT_EQ(colors.slots[1].colorId, 7u); // the emblem slot reads word 2
    EXPECT_EQ(colors.slots[2].colorId, 5u); // the pattern slot reads word 1
    uint32_t swatches[GUILD_TABARD_SWATCHES];
    colors.Swatches(swatches);
    // Slot 1 is current from the start and alone has brightness 8 (the others hold 4 and 6), so
    // swatch 3 must be 3 * 16 + 8 = 56.
    for (uint32_t i = 0; i < GUILD_TABARD_SWATCHES; ++i)
        EXPECT_EQ(swatches[i], i * 16 + 8) << i; // the emblem slot's brightness
    uint32_t out[GUILD_TABARD_WORDS] = {0, 0, 0, 11, 12, 13, 14};
    colors.Write(out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 7),
              (std::vector<uint32_t>{52, 86, 120, 11, 12, 13, 14}));

    GuildTabardPattern pattern;
    pattern.Set(current);
    // out still holds the colours' result. The pattern replaces words 3 and 4 with the 2 and 9 it
    // was set from and takes word 6 from this array; word 5 stays 13, not the 100 in current.
    const uint32_t guildTabard[GUILD_TABARD_WORDS] = {0, 0, 0, 0, 0, 0, 41};
    pattern.Write(out, guildTabard);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 7),
              (std::vector<uint32_t>{52, 86, 120, 2, 9, 13, 41}));
    pattern.Write(out, nullptr);
    EXPECT_EQ(out[6], 0u);
}

TEST_F(VnGuildTabardTest, SeededRandomDesign)
{
    RandomSeed(1234, 5678);
    std::vector<uint32_t> draws;
    for (unsigned i = 0; i < 8; ++i)
        draws.push_back(RandomUnsigned());
    // The same seed pair replays the eight recorded draws, so the order of the calls below
    // matters: colours use draws 0 to 5, the pattern 6 and 7.
    RandomSeed(1234, 5678);
    GuildTabardColors colors;
    colors.Random();
    GuildTabardPattern pattern;
    pattern.Random();
    for (unsigned slot = 0; slot < 3; ++slot)
    {
        // Each slot draws its brightness before its colour id; slot 1 uses draws 2 and 3.
        EXPECT_EQ(colors.slots[slot].brightness, draws[2 * slot] & 15) << slot;
        EXPECT_EQ(colors.slots[slot].colorId, draws[2 * slot + 1] & 15) << slot;
    }
    EXPECT_EQ(pattern.type, draws[6] % 9);
    EXPECT_EQ(pattern.variant, draws[7] % 32);
}

TEST_F(VnGuildTabardTest, PatternArrowsWrap)
{
    struct Row
    {
        uint32_t type, variant, button, wantType, wantVariant;
    };
    // The small arrows count variants 0 to 31 and carry into types 0 to 8, so 3/31 steps right to
    // 4/0. The large arrows move the type alone and keep the variant.
    const Row rows[] = {
        {0, 0, VN_TABARD_PATTERN_LEFT, 8, 31},      {8, 31, VN_TABARD_PATTERN_RIGHT, 0, 0},
        {3, 5, VN_TABARD_PATTERN_LEFT, 3, 4},       {3, 31, VN_TABARD_PATTERN_RIGHT, 4, 0},
        {0, 7, VN_TABARD_PATTERN_LEFT_LARGE, 8, 7}, {8, 7, VN_TABARD_PATTERN_RIGHT_LARGE, 0, 7},
    };
    for (const Row& row : rows)
    {
        GuildTabardPattern p;
        p.type = row.type;
        p.variant = row.variant;
        p.Step(row.button);
        EXPECT_EQ(p.type, row.wantType)
            << row.type << "/" << row.variant << " button " << row.button;
        EXPECT_EQ(p.variant, row.wantVariant)
            << row.type << "/" << row.variant << " button " << row.button;
    }
}

TEST_F(VnGuildTabardTest, RandomEmblemNeverRepeats)
{
    RandomSeed(99, 7);
    unsigned current = 0;
    for (unsigned i = 0; i < 2000; ++i)
    {
        const unsigned next = GuildTabardRandomEmblem(current, 172);
        ASSERT_NE(next, current);
        ASSERT_LT(next, 172u);
        // Feeding the result back tests each draw against the emblem just before it.
        current = next;
    }
    // The last emblem's successor wraps to the first.
    EXPECT_EQ(GuildTabardRandomEmblem(0, 1), 0u);
}

// The guild registrar's pages: when registration, a service purchase, a donation and a tabard
// purchase are allowed, and what the pages say instead.
#include "Vy/Ui/Vendor/Vendor.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(VnGuild, RegisterNeedsNoGuildTheCostAndAValidNameAndTag)
{
    struct Row
    {
        bool inGuild;
        uint32_t gold, cost;
        bool valid, enabled;
    };
    // Gold equal to the cost is enough, even when both are 0. Each refused row breaks a single
    // condition, so a failure points to the check that went wrong.
    const Row rows[] = {
        {false, 10000, 10000, true, true},
        {false, 9999, 10000, true, false}, // one gold short
        {false, 10000, 10000, false, false},
        {true, 50000, 10000, true, false},
        {false, 0, 0, true, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnGuildRegisterEnabled(r.inGuild, r.gold, r.cost, r.valid), r.enabled)
            << r.inGuild << " " << r.gold << " " << r.valid;
}

TEST(VnGuild, ServiceTableAndBuyButton)
{
    // The lines below read through the returned pointer, so a missing row has to stop the test
    // here.
    ASSERT_NE(VnGuildServiceRowOf(0), nullptr);
    EXPECT_EQ(VnGuildServiceRowOf(0)->price, 1000u);
    EXPECT_EQ(VnGuildServiceRowOf(0)->nameText, 0u); // priced, but nameless and without icon
    EXPECT_EQ(VnGuildServiceRowOf(0)->icon, -1);
    EXPECT_EQ(VnGuildServiceRowOf(2)->price, 100000u);
    EXPECT_EQ(VnGuildServiceRowOf(12)->nameText, 79112u);
    EXPECT_EQ(VnGuildServiceRowOf(12)->icon, 13);
    EXPECT_EQ(VnGuildServiceRowOf(13)->icon, 11);
    EXPECT_EQ(VnGuildServiceRowOf(14)->descriptionText, 79117u);
    // No selection has no row, so a caller must check for null before reading a price or a text.
    EXPECT_EQ(VnGuildServiceRowOf(VN_GUILD_SERVICE_NONE), nullptr);

    struct Row
    {
        uint32_t selection;
        bool pending;
        uint32_t owned, gold;
        VnGuildBuyState state;
    };
    // The state holds enabled, tip text and missing gold. Tip 983 goes with a shortage: 10000 -
    // 9999 leaves 1 missing. The owned services are a bit mask, so 1 << 2 marks service 2 as
    // bought, and tip 984 appears although there is gold enough. A pending purchase or an empty
    // selection disables the button without a tip.
    const Row rows[] = {
        {1, false, 0, 9999, {false, 983, 1}}, // service 1 costs 10000
        {1, false, 0, 10000, {true, 0, 0}},
        {2, false, 1u << 2, 1000000, {false, 984, 0}},
        {1, true, 0, 10000, {false, 0, 0}},
        {VN_GUILD_SERVICE_NONE, false, 0, 1000000, {false, 0, 0}},
        {0, false, 0, 999, {false, 983, 1}},
    };
    for (const Row& r : rows)
    {
        const VnGuildBuyState s = VnGuildBuyButton(r.selection, r.pending, r.owned, r.gold);
        EXPECT_EQ(s.enabled, r.state.enabled) << r.selection << " " << r.gold;
        EXPECT_EQ(s.tipText, r.state.tipText) << r.selection << " " << r.gold;
        EXPECT_EQ(s.missing, r.state.missing) << r.selection << " " << r.gold;
    }
}

TEST(VnGuild, DonationStatusRows)
{
    const VnGuildFactionRow* zero = VnGuildFactionRowOf(0);
    const VnGuildFactionRow* one = VnGuildFactionRowOf(1);
    // Both pointers are read next, so the test stops if either is null.
    ASSERT_TRUE(zero && one);
    EXPECT_EQ(zero->pointsStat, 1u);
    EXPECT_EQ(one->pointsStat, 3u);
    // A faction word the page has no texts for.
    EXPECT_EQ(VnGuildFactionRowOf(2), nullptr);
    EXPECT_EQ(VnGuildFactionRowOf(0xFFFFFFFF), nullptr);

    struct Row
    {
        uint32_t faction, allegiance;
        bool inGuild;
        uint32_t allianceFaction, points, text;
        bool eligible, canDonate;
    };
    // For faction 0 the text changes at 2500 and again at 5000 points, and only from 5000 on can
    // the player donate. Eligibility does not depend on the points: it is already true at 2499.
    // The refused rows have 9000 points, so the points are never the reason for the refusal. Among
    // those of faction 0, text 1013 goes with the wrong allegiance, 1017 with no guild and 1015
    // with an alliance of another faction or of none.
    const Row rows[] = {
        {0, 0, true, 0, 2499, 1014, true, false},
        {0, 0, true, 0, 2500, 1016, true, false},
        {0, 0, true, 0, 4999, 1016, true, false},
        {0, 0, true, 0, 5000, 1011, true, true},
        {1, 1, true, 1, 5000, 31190, true, true},
        {1, 4, true, 1, 5000, 31190, true, true}, // equal totals: either faction
        {0, 4, true, 0, 6000, 1011, true, true},
        {0, 1, true, 0, 9000, 1013, false, false}, // leans to the other faction
        {1, 0, false, 1, 9000, 31191, false, false},
        {0, 0, false, 0, 9000, 1017, false, false},
        {1, 1, false, 4, 9000, 31195, false, false},
        {0, 0, true, 1, 9000, 1015, false, false},
        {0, 0, true, 4, 9000, 1015, false, false}, // alliance without a faction
    };
    for (const Row& r : rows)
    {
        // The row is dereferenced without a check, so the table above may only name factions 0 and
        // 1; other values have no row.
        const VnGuildFactionState s = VnGuildFactionStatus(*VnGuildFactionRowOf(r.faction), r.faction, r.allegiance,
                                                           r.inGuild, r.allianceFaction, r.points);
        EXPECT_EQ(s.statusText, r.text) << r.faction << " " << r.allegiance << " " << r.points;
        EXPECT_EQ(s.eligible, r.eligible) << r.faction << " " << r.allegiance << " " << r.points;
        EXPECT_EQ(s.canDonate, r.canDonate) << r.faction << " " << r.allegiance << " " << r.points;
    }
}

TEST(VnGuild, TabardAcceptForALeaderWithAChangedDesign)
{
    const uint32_t current[VN_TABARD_WORDS] = {0x18, 0x28, 0x38, 1, 2, 3, 0};
    uint32_t same[VN_TABARD_WORDS];
    // A separate array with equal words, so the comparison has to go by contents and not by
    // address.
    std::copy(current, current + VN_TABARD_WORDS, same);
    uint32_t changed[VN_TABARD_WORDS];
    std::copy(current, current + VN_TABARD_WORDS, changed);
    // One changed word is enough to count as a new design. This one differs in the first word and
    // lastWord in the seventh, so a comparison that leaves out either end fails a row.
    changed[0] = 0x19;
    uint32_t lastWord[VN_TABARD_WORDS];
    std::copy(current, current + VN_TABARD_WORDS, lastWord);
    lastWord[6] = 1;

    struct Row
    {
        bool pending, inGuild;
        uint32_t gold, rank;
        const uint32_t* design;
        const uint32_t* current;
        bool enabled;
    };
    // The cost passed below is 5000, so 5000 gold is just enough and 4999 is not. Rank 5 may buy
    // and rank 4 may not. With a null current design there is nothing to compare with, and even
    // the unchanged words are accepted.
    const Row rows[] = {
        {false, true, 5000, 5, changed, current, true},
        {false, true, 5000, 5, same, current, false},  // changed back to the current tabard
        {false, true, 5000, 4, changed, current, false}, // an officer designs, never buys
        {false, true, 4999, 5, changed, current, false},
        {true, true, 5000, 5, changed, current, false},
        {false, false, 5000, 5, changed, current, false},
        {false, true, 5000, 5, same, nullptr, true}, // a guild without a tabard
        {false, true, 5000, 5, lastWord, current, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnGuildTabardAcceptEnabled(r.pending, r.inGuild, r.gold, 5000, r.rank, r.design, r.current),
                  r.enabled)
            << r.pending << r.inGuild << " " << r.gold << " " << r.rank;
}

// The rules the attribute windows show by: the rank buttons by rank, cost, points and place; the
// level's colour; the first tab; the experience bar at the last level; the faction rows; the
// order of titles.
#include "Vy/Ui/Attributes/Attrib.h"

#include <gtest/gtest.h>

#include <string>

TEST(AttribRankButton, ShownAndEnabledByRankCostPointsAndPlace)
{
    constexpr AttribPlace outpost = {true, false, false}, explorable = {false, false, false},
                          flagged = {false, true, false}, noRaise = {false, false, true},
                          outpostNoRaise = {true, false, true};
    struct Case
    {
        unsigned kind;
        CharAttrib entry; // id, rank, level, refund, cost
        int32_t points;
        AttribPlace place;
        bool shown, enabled;
        int32_t caption;
    };
    const Case cases[] = {
        {0, {3, 0, 0, 0, 1}, 10, outpost, false, true, 0},       // rank 0: no lowering
        {0, {3, 4, 4, 2, 3}, 10, outpost, true, true, 2},        // refund as the caption
        {0, {3, 4, 4, 2, 3}, 10, explorable, true, false, 2},    // lowering only in an outpost...
        {0, {3, 4, 4, 2, 3}, 10, flagged, true, true, 2},        // ...or with the state flag
        {1, {3, 12, 12, 3, -1}, 10, outpost, false, false, -1}, // the last rank: no raising
        {1, {3, 4, 4, 2, 3}, 3, outpost, true, true, 3},         // just enough points
        {1, {3, 4, 4, 2, 3}, 2, outpost, true, false, 3},        // short: shown but disabled
        {1, {3, 4, 4, 2, 3}, 9, noRaise, true, false, 3},        // a mission that forbids it
        {1, {3, 4, 4, 2, 3}, 9, outpostNoRaise, true, true, 3},  // its outpost does not
        {1, {3, 4, 4, 2, 3}, 9, explorable, true, true, 3},
    };
    for (const Case& c : cases)
    {
        const AttribButtonState s = AttribRankButton(c.kind, c.entry, c.points, c.place);
        EXPECT_EQ(s.shown, c.shown) << c.kind << " rank " << c.entry.baseValue << " points " << c.points;
        EXPECT_EQ(s.enabled, c.enabled) << c.kind << " rank " << c.entry.baseValue << " points " << c.points;
        EXPECT_EQ(s.caption, c.caption);
    }
}

TEST(AttribRankButtonLook, ImageCaptionColourAndShiftByKindAndState)
{
    struct Case
    {
        unsigned kind;
        bool enabled, underMouse, focused, pressed;
        unsigned image;
        uint32_t color;
        float dx, dy;
    };
    const Case cases[] = {
        {0, true, false, false, false, 0, 0xFFF0F0F0, 0, -1},
        {0, true, true, false, false, 1, 0xFFFFF5DF, -1, -1},  // under the mouse: lit, one left
        {0, true, false, true, false, 1, 0xFFFFF5DF, 0, -1},   // focused: lit, not moved
        {0, true, false, false, true, 2, 0xFFF0F0F0, 0, -1},   // pressed lowers only the raise button
        {0, false, false, false, false, 3, 0xFFA0A0A0, -1, -1}, // disabled: grey, one more left
        {1, true, false, false, false, 4, 0xFFF0F0F0, 0, -2},
        {1, true, true, false, true, 6, 0xFFFFF5DF, -1, -3},    // pressed wins over lit
        {1, false, true, false, false, 7, 0xFFA0A0A0, -2, -3},  // disabled wins over everything
    };
    for (const Case& c : cases)
    {
        const AttribRankLook look = AttribRankButtonLook(c.kind, c.enabled, c.underMouse, c.focused, c.pressed);
        const std::string what = "kind " + std::to_string(c.kind) + " image " + std::to_string(c.image);
        EXPECT_EQ(look.image, c.image) << what;
        EXPECT_EQ(look.captionColor, c.color) << what;
        EXPECT_EQ(look.dx, c.dx) << what;
        EXPECT_EQ(look.dy, c.dy) << what;
    }
}

TEST(AttribLevelColor, RedBelowTheRankBlueAboveItPlainWhenEqual)
{
    struct Case
    {
        int32_t rank, level;
        uint32_t color;
    };
    const Case cases[] = {
        {5, 3, 0xFFE65046}, {5, 8, 0xFF4BB3F6}, {5, 5, 0xFFF0F0F0},
        {2, -3, 0xFFE65046}, // a level below 0 counts as 0
        {0, -1, 0xFFF0F0F0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttribLevelColor({1, c.rank, c.level, 0, 1}), c.color) << c.rank << " " << c.level;
}

TEST(AttribFirstTab, FactionsOrTheBuildFirstThenTheLastChosen)
{
    EXPECT_EQ(AttribFirstTab(ATTRIB_TAB_NONE, false), (uint32_t)ATTRIB_TAB_FACTIONS);
    EXPECT_EQ(AttribFirstTab(ATTRIB_TAB_NONE, true), (uint32_t)ATTRIB_TAB_BUILD);
    EXPECT_EQ(AttribFirstTab(ATTRIB_TAB_TITLES, false), (uint32_t)ATTRIB_TAB_TITLES);
    EXPECT_EQ(AttribFirstTab(ATTRIB_TAB_ACCOUNT, true), (uint32_t)ATTRIB_TAB_ACCOUNT);
    EXPECT_EQ(AttribFirstTab(ATTRIB_TAB_BUILD, false), (uint32_t)ATTRIB_TAB_FACTIONS);
    EXPECT_EQ(AttribFirstTab(ATTRIB_TAB_BUILD, true), (uint32_t)ATTRIB_TAB_BUILD);
}

TEST(AttribExperienceBar, PartOfTheLevelAndFullAtTheLastOne)
{
    struct Case
    {
        uint32_t experience;
        int64_t start, end;
        uint32_t max, value;
    };
    const Case cases[] = {
        {2600, 2000, 3400, 1400, 600}, {2000, 2000, 3400, 1400, 0}, {3400, 2000, 3400, 1400, 1400},
        {9000000, 8000000, -1, 1, 1}, // the last level
        {100, 2000, 3400, 1, 1},      // a range that does not hold it
    };
    for (const Case& c : cases)
    {
        const AttribBar b = AttribExperienceBar(c.experience, c.start, c.end);
        EXPECT_EQ(b.max, c.max) << c.experience;
        EXPECT_EQ(b.value, c.value) << c.experience;
    }
}

TEST(AttribFactionsShowAll, ByTheRegionOrAnyTotal)
{
    EXPECT_FALSE(AttribFactionsShowAll(1, 0, 0, 0));
    EXPECT_TRUE(AttribFactionsShowAll(2, 0, 0, 0));
    EXPECT_TRUE(AttribFactionsShowAll(0, 1, 0, 0));
    EXPECT_TRUE(AttribFactionsShowAll(0, 0, 7, 0));
    EXPECT_TRUE(AttribFactionsShowAll(0, 0, 0, 7));
}

TEST(AttribTitleOrder, LastTierFirstThenKindThenTierThenProgress)
{
    // {last tier, tier maximum, tenths, points, tier start, next tier points}
    const AttribTitleKey done = {true, 5, false, 900, 500, 0xFFFFFFFF};
    const AttribTitleKey halfway = {false, 5, false, 750, 500, 1000};
    const AttribTitleKey nearly = {false, 5, false, 950, 500, 1000};
    const AttribTitleKey higherTier = {false, 8, false, 510, 500, 1000};
    const AttribTitleKey tenths = {false, 5, true, 1234, 0, 2000};
    const AttribTitleKey unranked = {false, 0, false, 999, 0, 1000};
    struct Case
    {
        AttribTitleKey a, b;
        bool after;
        const char* what;
    };
    const Case cases[] = {
        {done, nearly, false, "the last tier goes first"},
        {nearly, done, true, "a climbing title after a finished one"},
        {halfway, tenths, false, "counted titles before tenths titles"},
        {tenths, unranked, false, "tenths before titles without a named rank"},
        {unranked, halfway, true, "a title without a named rank goes last"},
        {higherTier, nearly, false, "the larger tier maximum first"},
        {halfway, nearly, true, "less progress after more"},
        {halfway, halfway, true, "equal progress: a after b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttribTitleGoesAfter(c.a, c.b), c.after) << c.what;
    // A tenths title's bar is capped at 1000; a finished title's is full.
    EXPECT_EQ(AttribTitleBar(tenths).max, 1000u);
    EXPECT_EQ(AttribTitleBar(tenths).value, 1000u);
    EXPECT_EQ(AttribTitleBar(done).value, AttribTitleBar(done).max);
    EXPECT_EQ(AttribTitleBar(halfway).max, 500u);
    EXPECT_EQ(AttribTitleBar(halfway).value, 250u);
}

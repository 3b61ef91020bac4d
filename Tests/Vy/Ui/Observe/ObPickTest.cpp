// The observer's category, caption and icon tables, and the automatic choice on a seeded
// generator: never the same game twice in a row, collapsed categories left out, games gone
// forgotten.
#include "Vy/Ui/Observe/Observe.h"

#include "Base/Rtl/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{

// Shared by the pick tests because the callback takes no arguments and so cannot carry its own
// generator. Each of those tests seeds it first, which keeps its picks repeatable whatever ran
// before.
RandomGen s_gen;
uint32_t IRandom()
{
    return RandomGenUnsigned(&s_gen);
}

} // namespace

TEST(ObTables, CategoryByTypeAndEvent)
{
    // Only type 0 is split by event: 0 gives 10, 1 and 24 give 0, while 25 and 100 give 12. The
    // largest type value checks that the fallback has no upper end.
    const struct
    {
        uint32_t type, event, category;
    } cases[] = {{0, 1, 0},  {0, 24, 0}, {0, 0, 10}, {0, 25, 12}, {0, 100, 12}, {1, 0, 7},  {2, 0, 3},
                 {3, 0, 4},  {4, 0, 5},  {5, 0, 8},  {7, 0, 6},   {8, 0, 2},    {9, 0, 1},
                 // Type 6 and types above 9 share the category of other games.
                 {6, 0, 13}, {10, 0, 13}, {0xFFFFFFFF, 3, 13}};
    for (const auto& c : cases)
        EXPECT_EQ(ObGameCategory(c.type, c.event), c.category) << "type " << c.type << " event " << c.event;
}

TEST(ObTables, CaptionComesFromTheGameThatMadeTheCategory)
{
    // The category alone does not settle the caption, so type and event are passed as well. Event
    // 40 falls back to text 2670, the same as event 0, but carries its own number 40; the named
    // events 100 and 102 leave the number at 0.
    const struct
    {
        uint32_t type, event, text, number;
    } cases[] = {{0, 5, 2663, 0},   {0, 0, 2670, 0},   {0, 100, 2697, 0}, {0, 102, 31743, 0}, {0, 40, 2670, 40},
                 {9, 0, 69104, 0},  {7, 0, 65454, 0},  {1, 0, 2664, 0},   {6, 0, 2669, 0},    {12, 0, 2669, 0}};
    for (const auto& c : cases)
    {
        const ObCaption caption = ObCategoryCaption(ObGameCategory(c.type, c.event), c.type, c.event);
        EXPECT_EQ(caption.text, c.text) << "type " << c.type << " event " << c.event;
        EXPECT_EQ(caption.number, c.number) << "type " << c.type << " event " << c.event;
    }
    EXPECT_EQ(ObEventName(14), 34457u);
    EXPECT_EQ(ObEventName(24), 59962u);
    EXPECT_EQ(ObEventName(101), 2698u);
    EXPECT_EQ(ObEventName(25), 100298u);
}

TEST(ObTables, EntryIconByEventThenByMap)
{
    // A non-zero event settles the icon by itself, even without a map row: event 2 gives 23 with
    // row false. With event 0 the map decides, and a missing row or an icon count of 0 gives
    // OB_NO_ICON. For mission 9 on map type 1, counts 1 and 6 give icon 1, and 7 gives 2.
    const struct
    {
        uint32_t event, mission;
        bool row;
        uint32_t mapType, icons, icon;
    } cases[] = {{1, 0, true, 3, 0, 22},  {2, 0, false, 0, 0, 23},  {3, 0, true, 0, 0, 24},    {4, 0, true, 0, 0, 4},
                 {12, 0, true, 0, 0, 12}, {13, 0, true, 0, 0, 29},  {14, 0, true, 0, 0, 28},   {15, 9, true, 3, 5, 0},
                 {0, 9, true, 16, 5, 30}, {0, 75, true, 1, 9, 3},   {0, 9, true, 1, 0, OB_NO_ICON},
                 {0, 9, true, 1, 1, 1},   {0, 9, true, 1, 6, 1},    {0, 9, true, 1, 7, 2},     {0, 9, false, 1, 7, OB_NO_ICON}};
    for (const auto& c : cases)
        EXPECT_EQ(ObEntryIcon(c.event, c.mission, c.row, c.mapType, c.icons), c.icon)
            << "event " << c.event << " mission " << c.mission;
}

TEST(ObPick, NeverTheSameGameTwiceInARowAndEveryGameInARound)
{
    for (const uint32_t seed : {1u, 77u, 9001u})
    {
        RandomGenSeed(&s_gen, seed);
        ObPickState state;
        ObPickUpdate(&state, {30, 10, 20}, IRandom);
        std::set<uint32_t> round;
        // 0 is what ObPickNext returns when it has nothing to offer, so the first comparison also
        // proves that a game was picked.
        uint32_t previous = 0;
        for (int i = 0; i < 3; ++i)
        {
            const uint32_t key = ObPickNext(&state, IRandom);
            round.insert(key);
            EXPECT_NE(key, previous);
            previous = key;
        }
        // Three picks filling a set of three means no game came up twice in the first round.
        EXPECT_EQ(round, (std::set<uint32_t>{10, 20, 30})) << "seed " << seed;
        for (int i = 0; i < 40; ++i)
        {
            const uint32_t key = ObPickNext(&state, IRandom);
            // Membership is checked as well, since a 0 would pass the comparison with the previous
            // pick.
            ASSERT_TRUE(key == 10 || key == 20 || key == 30) << "seed " << seed << " pick " << i;
            ASSERT_NE(key, previous) << "seed " << seed << " pick " << i;
            previous = key;
        }
    }
}

TEST(ObPick, ASingleGameIsPickedOnceThenNothing)
{
    RandomGenSeed(&s_gen, 5);
    ObPickState state;
    // With no games known yet the pick is 0. After 42 has been picked it is the only candidate and
    // also the last pick, so the rule against repeats leaves nothing.
    EXPECT_EQ(ObPickNext(&state, IRandom), 0u);
    ObPickUpdate(&state, {42}, IRandom);
    EXPECT_EQ(ObPickNext(&state, IRandom), 42u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ObPickNext(&state, IRandom), 0u);
}

TEST(ObPick, CollapsedGamesAreLeftOutAndGoneGamesForgotten)
{
    RandomGenSeed(&s_gen, 3);
    ObPickState state;
    ObPickUpdate(&state, {1, 2, 3, 4}, IRandom);
    ObPickSetExcluded(&state, {4, 3});
    std::set<uint32_t> seen;
    for (int i = 0; i < 12; ++i)
        seen.insert(ObPickNext(&state, IRandom));
    // The set must match exactly, so a single 0 among the twelve picks would fail it just as an
    // excluded game would.
    EXPECT_EQ(seen, (std::set<uint32_t>{1, 2}));

    // Game 2 ends, 5 starts; nothing excluded any more.
    ObPickSetExcluded(&state, {});
    // The list replaces the previous one as a whole: 2 is missing and so gone, 5 is new.
    ObPickUpdate(&state, {1, 3, 4, 5}, IRandom);
    EXPECT_EQ(std::count(state.history.begin(), state.history.end(), 2u), 0);
    // Dropping a game shortens the history, so the cursor must not be left beyond it. Equal to the
    // size is allowed and means the end.
    EXPECT_LE(state.cursor, state.history.size());
    seen.clear();
    for (int i = 0; i < 16; ++i)
        seen.insert(ObPickNext(&state, IRandom));
    EXPECT_EQ(seen, (std::set<uint32_t>{1, 3, 4, 5}));
}

/*
 * Checks free-standing helpers of the game view: how long a text is shown, the counted skill icon
 * cache, item category texts, preference value mappings, and which selections are sent to the
 * server. Most are plain calls compared with expected values. The cache and the selection world
 * are shared state, so the cache test gives back each reference it takes, and the selection test
 * installs a fake world and removes it at the end. The selection helpers read that world through
 * callbacks, whose answers follow four static fields set anew for each row.
 */
#include "Vy/Ui/GameView/GmApi.h"

#include "Tests/Support/TestSupport.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(GmApi, TextDisplaySecondsGrowsWithTheText)
{
    // An empty text still gets one second, so the time never starts from zero; forty characters
    // get four.
    EXPECT_FLOAT_EQ(GmApiTextDisplaySeconds(u""), 1.0f);
    const std::u16string forty(40, u'x');
    EXPECT_FLOAT_EQ(GmApiTextDisplaySeconds(forty.c_str()), 4.0f);
}

// The skill icons' cache lives from the first reference to the last; trimming it without one is
// a caller's fault.
TEST(GmApi, TheSkillIconCacheLivesWhileReferenced)
{
    EXPECT_ASSERT(GmApiSkillIconCacheTrim(), "Controls::SkillImage::s_iconTextureCache");
    GmApiSkillIconCacheAcquire();
    CGmCtlTextureCache* cache = SkillImageIconCacheGet();
    ASSERT_TRUE(cache);
    // The second reference shares the existing cache rather than making another, so two releases
    // are needed before it goes.
    GmApiSkillIconCacheAcquire();
    EXPECT_EQ(SkillImageIconCacheGet(), cache);
    // With references held, trimming must leave the cache object itself in place; only the last
    // release ends it.
    GmApiSkillIconCacheTrim();
    GmApiSkillIconCacheRelease();
    EXPECT_EQ(SkillImageIconCacheGet(), cache);
    GmApiSkillIconCacheRelease();
    EXPECT_FALSE(SkillImageIconCacheGet());
}

TEST(GmApi, ItemCategoryTextByTypeAndFlags)
{
    struct Case
    {
        uint32_t type, flags, expected;
    };
    // Flag 0x10000 wins over 0x100000 for type 2, while type 12 has a text with both flags but
    // none with 0x10000 alone. Flag 0x4000000 outranks the other two, as the last row shows. Type
    // 0 has its text without any flag.
    const Case cases[] = {
        {2, 0, GM_TEXT_NONE},  {2, 0x100000, 8636},       {2, 0x10000, 8624},    {2, 0x110000, 8624},
        {0, 0, 8629},          {19, 0x100000, 8629},      {13, 0x10000, 53717},  {36, 0x100000, 39540},
        {12, 0x10000, GM_TEXT_NONE}, {12, 0x110000, 39659}, {24, 0x100000, 39661}, {9, 0x110000, GM_TEXT_NONE},
        {9, 0x4000000, 39906}, {2, 0x4010000, 39906},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmApiItemCategoryText(c.type, c.flags), c.expected) << c.type << " " << c.flags;
}

TEST(GmApi, PreferenceMappingsPairTheShownAndStoredValues)
{
    const PrefMapping* table = nullptr;
    // Starts at a value no mapping here has, so a count that was never written would show.
    unsigned count = 99;
    GmApiGetPrefValueMapping(17, &table, &count);
    ASSERT_EQ(count, 8u);
    // The shown value is not the row's index: row 3 pairs shown 7 with stored 3.
    EXPECT_EQ(table[3].clientValue, 7u);
    EXPECT_EQ(table[3].storedValue, 3u);
    EXPECT_EQ(table[7].clientValue, 6u);
    GmApiGetPrefValueMapping(0, &table, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(table[0].clientValue, 1u); // the default shows 1 and is stored as 0
    EXPECT_EQ(table[0].storedValue, 0u);
    // The table pointer still holds preference 0's rows here, so null and 0 prove that a
    // preference without a mapping overwrites both outputs.
    GmApiGetPrefValueMapping(43, &table, &count);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0u);
}

} // namespace

namespace
{

// Local player 5 with agent 50 (the controlled one); player 6 (agent 51) is in the local party,
// player 7 (agent 52) is not; agent 60 is a henchman and 61 a hero of the party, 62 an agent of
// nobody's party; agent 70 belongs to no player.
struct ISelectFake
{
    // Static because the world's callbacks capture nothing. A 0 in local or controlled means there
    // is none.
    static bool observing;
    static uint32_t local;
    static uint32_t controlled;
    static bool dead; // agent-view flag 0x10 on the local player's and the controlled agent
};
bool ISelectFake::observing;
uint32_t ISelectFake::local;
uint32_t ISelectFake::controlled;
bool ISelectFake::dead;

// The callbacks are matched to the struct's fields by position, so their order matters. Unknown
// players and agents map to 0, and only agents 50 and 70 can carry the flag.
const GmApiSelectWorld s_selectFake = {
    []() { return ISelectFake::observing; },
    []() { return ISelectFake::local; },
    [](uint32_t player) { return player == 5 ? 50u : player == 6 ? 51u : player == 7 ? 52u : 0u; },
    []() { return ISelectFake::controlled; },
    [](uint32_t agent)
    { return (agent == 50 || agent == 70) && ISelectFake::dead ? GM_API_SELECT_AGENT_FLAG : 0u; },
    [](uint32_t agent) { return agent == 50 ? 5u : agent == 51 ? 6u : agent == 52 ? 7u : 0u; },
    [](uint32_t player) { return player == 5 || player == 6; },
    [](uint32_t agent) { return agent == 60 || agent == 61; },
};

} // namespace

TEST(GmApi, WhichSelectionsGoToTheServer)
{
    GmApiSelectWorldSetForTests(&s_selectFake);
    struct Row
    {
        const char* name;
        bool observing;
        uint32_t local, controlled;
        bool dead, byPlayer;
        uint32_t id;
        bool expected;
    };
    // Id 0 is refused even when dead or observing, and the player's own character is allowed even
    // when alive. Otherwise observing opens any other id, while being dead opens only the party:
    // agent 51 maps to player 6, who is in it, but 52 maps to 7, who is not. For agents the
    // controlled agent's flag decides: with none controlled, henchman 60 is refused although agent
    // 50 carries the flag.
    const Row rows[] = {
        {"player 0", false, 5, 50, true, true, 0, false},
        {"player 0 while observing", true, 5, 50, false, true, 0, false},
        {"the local player", false, 5, 50, false, true, 5, true},
        {"a party member while alive", false, 5, 50, false, true, 6, false},
        {"a party member while dead", false, 5, 50, true, true, 6, true},
        {"a stranger while dead", false, 5, 50, true, true, 7, false},
        {"a stranger while observing", true, 5, 50, false, true, 7, true},
        {"anyone without a local player", false, 0, 50, true, true, 5, false},
        {"agent 0", false, 5, 50, true, false, 0, false},
        {"the own character", false, 5, 50, false, false, 50, true},
        {"a party member's character while alive", false, 5, 50, false, false, 51, false},
        {"a party member's character while dead", false, 5, 50, true, false, 51, true},
        {"a stranger's character while dead", false, 5, 50, true, false, 52, false},
        {"a henchman while alive", false, 5, 50, false, false, 60, false},
        {"a henchman while dead", false, 5, 50, true, false, 60, true},
        {"a hero while dead", false, 5, 50, true, false, 61, true},
        {"another agent while dead", false, 5, 50, true, false, 62, false},
        {"another agent while observing", true, 5, 50, false, false, 62, true},
        {"the controlled agent of no player", false, 5, 70, false, false, 70, true},
        {"a henchman while the controlled agent of no player is dead", false, 5, 70, true, false, 60, true},
        {"a henchman without a controlled agent", false, 5, 0, true, false, 60, false},
    };
    for (const Row& row : rows)
    {
        // All four fields are set for each row, so no row depends on the one before it.
        ISelectFake::observing = row.observing;
        ISelectFake::local = row.local;
        ISelectFake::controlled = row.controlled;
        ISelectFake::dead = row.dead;
        EXPECT_EQ(row.byPlayer ? GmApiCanSelectPlayer(row.id) : GmApiCanSelectAgent(row.id), row.expected) << row.name;
    }
    // The fake is process-wide and would otherwise answer for later tests too.
    GmApiSelectWorldSetForTests(nullptr);
}

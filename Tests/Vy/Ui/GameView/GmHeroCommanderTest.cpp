/*
 * Checks the records that tie the player's heroes to commander windows, and the game view context
 * that holds them. A fake party supplies heroes, owners and window preferences and logs
 * broadcasts; the tests change it, then open, allocate, remove or sync and read back the records
 * and the slot table. A record has two numbers: its slot, which stays put while the hero does, and
 * its roster index, which closes up when an earlier hero leaves. The fixture installs the fake and
 * creates the context for each test, while the module test creates and destroys its own.
 */
#include "Vy/Ui/GameView/GmContext.h"
#include "Vy/Ui/GameView/GmHeroCommander.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

// The party's heroes {agent, owner} and the broadcasts made.
struct CmdFake
{
    static std::vector<std::pair<uint32_t, uint32_t>> heroes;
    static std::vector<std::pair<uint32_t, uintptr_t>> sent;
    static uint32_t openPrefs; // bit (pref - 54) set: the window preference says open

    static unsigned Count() { return (unsigned)heroes.size(); }
    // Past the end it returns false and leaves both outputs untouched.
    static bool Hero(unsigned i, uint32_t* agent, uint32_t* owner)
    {
        if (i >= heroes.size())
            return false;
        *agent = heroes[i].first;
        *owner = heroes[i].second;
        return true;
    }
    static uint32_t Player() { return 5; }
    // The range check comes first because a shift by 32 or more is undefined. Preferences 97 to
    // 100 fall outside it, so only the windows of slots 0 to 2 can be made to look open here.
    static bool Open(unsigned pref) { return pref >= 54 && pref < 54 + 32 && (openPrefs >> (pref - 54) & 1); }
    // Only logs the message in order; nothing is delivered, so tests compare the whole list.
    static void Send(uint32_t msg, uintptr_t w) { sent.emplace_back(msg, w); }
};
std::vector<std::pair<uint32_t, uint32_t>> CmdFake::heroes;
std::vector<std::pair<uint32_t, uintptr_t>> CmdFake::sent;
uint32_t CmdFake::openPrefs;

const GmHeroCommanderWorld s_cmdFakeWorld = {CmdFake::Count, CmdFake::Hero, CmdFake::Player, CmdFake::Open,
                                             CmdFake::Send};

struct GmHeroCommanderTest : ::testing::Test
{
    void SetUp() override
    {
        CmdFake::heroes.clear();
        CmdFake::sent.clear();
        CmdFake::openPrefs = 0;
        GmHeroCommanderWorldSetForTests(&s_cmdFakeWorld);
        GmContextCreate();
    }
    // The context has to go after every test, because creating one while another exists asserts.
    void TearDown() override
    {
        GmContextDestroy();
        GmHeroCommanderWorldSetForTests(nullptr);
    }
};

TEST_F(GmHeroCommanderTest, SlotPreferencesSkipTheGapAfterTheThird)
{
    // The first three slots are 54 + k, the later ones 94 + k: slot 3 gives 97.
    const unsigned expected[GM_COMMANDER_SLOTS] = {54, 55, 56, 97, 98, 99, 100};
    for (unsigned k = 0; k < GM_COMMANDER_SLOTS; ++k)
        EXPECT_EQ(GmHeroCommanderSlotPref(k), expected[k]) << k;
}

TEST_F(GmHeroCommanderTest, RemovingRenumbersTheLaterHeroesAndFreesTheSlotForTheNext)
{
    // The agent numbers are deliberately unsorted, so slots and indices can only match if they
    // follow party order.
    CmdFake::heroes = {{30, 5}, {10, 5}, {20, 5}}; // A = 30, B = 10, C = 20 in party order
    for (const auto& h : CmdFake::heroes)
        ASSERT_NE(GmHeroCommanderOpen(h.first), nullptr);
    EXPECT_EQ(GmHeroCommanderFind(30)->slot, 0u);
    EXPECT_EQ(GmHeroCommanderFind(10)->slot, 1u);
    EXPECT_EQ(GmHeroCommanderFind(20)->rosterIndex, 2);

    GmHeroCommanderRemove(30);
    EXPECT_EQ(GmHeroCommanderFind(30), nullptr);
    EXPECT_EQ(GmContextGet()->heroCommanderSlot[0], 0u);
    // Removing index 0 moves B from 1 to 0 and C from 2 to 1, with one broadcast for each hero
    // moved and none for the one removed.
    EXPECT_EQ(GmHeroCommanderFind(10)->rosterIndex, 0);
    EXPECT_EQ(GmHeroCommanderFind(20)->rosterIndex, 1);
    const std::vector<std::pair<uint32_t, uintptr_t>> expected = {{UI_MSG_HERO_ROSTER_INDEX_CHANGED, 10},
                                                                  {UI_MSG_HERO_ROSTER_INDEX_CHANGED, 20}};
    EXPECT_EQ(CmdFake::sent, expected);

    // A new record takes the lowest free slot, here 0, and not one after the last.
    EXPECT_EQ(GmHeroCommanderAlloc(40)->slot, 0u); // D takes the freed slot
    EXPECT_EQ(GmHeroCommanderGetBySlot(0)->heroAgent, 40u);
    GmHeroCommanderRemove(99); // unknown: nothing
    EXPECT_EQ(CmdFake::sent.size(), 2u);
}

TEST_F(GmHeroCommanderTest, RemovingAHeroWithoutARosterIndexLeavesTheOthersInPlace)
{
    CmdFake::heroes = {{10, 5}, {20, 5}};
    GmHeroCommanderOpen(10);
    GmHeroCommanderOpen(20);
    GmHeroCommanderAlloc(7); // never opened: roster index -1
    // An index of -1 is lower than every real one, so simply shifting all later indices would push
    // 0 and 1 down to -1 and 0.
    GmHeroCommanderRemove(7);
    EXPECT_EQ(GmHeroCommanderFind(10)->rosterIndex, 0);
    EXPECT_EQ(GmHeroCommanderFind(20)->rosterIndex, 1);
    EXPECT_TRUE(CmdFake::sent.empty());
}

TEST_F(GmHeroCommanderTest, SyncKeepsThePlayersHeroesAndReopensRememberedWindows)
{
    CmdFake::heroes = {{10, 5}, {20, 5}, {30, 5}};
    GmHeroCommanderSync();
    EXPECT_EQ(GmContextGet()->commanders.size(), 3u);

    // B leaves, another player's hero joins, D is the player's new hero: D takes B's slot.
    CmdFake::heroes = {{10, 5}, {66, 8}, {30, 5}, {40, 5}};
    CmdFake::openPrefs = 1u << 1; // slot 1's window (pref 55) was open
    // Drops whatever the first sync sent, so the list below belongs to the second alone.
    CmdFake::sent.clear();
    GmHeroCommanderSync();
    EXPECT_EQ(GmHeroCommanderFind(20), nullptr);
    EXPECT_EQ(GmHeroCommanderFind(66), nullptr);
    EXPECT_EQ(GmHeroCommanderFind(40)->slot, 1u);
    // The roster index counts only the player's own heroes: agent 40 is fourth in the party but
    // gets 2, as agent 66 belongs to player 8.
    EXPECT_EQ(GmHeroCommanderFind(40)->rosterIndex, 2);
    EXPECT_EQ(GmHeroCommanderFind(30)->rosterIndex, 1);
    // Agent 30's index went from 2 to 1, yet a sync sends no index message for it; the only
    // broadcast reopens the window remembered for slot 1.
    const std::vector<std::pair<uint32_t, uintptr_t>> expected = {{UI_MSG_OPEN_HERO_COMMANDER, 40}};
    EXPECT_EQ(CmdFake::sent, expected);

    // The caller holds the cursor, which starts at 0. Records come in slot order, not in order of
    // creation, so 40 precedes 30, and a finished cursor keeps returning null.
    unsigned cursor = 0;
    std::vector<uint32_t> bySlot;
    while (const GmCommanderRecord* r = GmHeroCommanderEnum(&cursor))
        bySlot.push_back(r->heroAgent);
    EXPECT_EQ(bySlot, (std::vector<uint32_t>{10, 40, 30}));
    EXPECT_EQ(GmHeroCommanderEnum(&cursor), nullptr);

    CmdFake::heroes.clear();
    GmHeroCommanderSync();
    EXPECT_TRUE(GmContextGet()->commanders.empty());
    for (uint32_t slot : GmContextGet()->heroCommanderSlot)
        EXPECT_EQ(slot, 0u);
}

TEST_F(GmHeroCommanderTest, AnEighthHeroFromTheServerIsDroppedAndTheSevenKeepTheirSlots)
{
    for (uint32_t i = 0; i < 8; ++i)
        CmdFake::heroes.emplace_back(100 + i, 5);
    GmHeroCommanderSync();
    EXPECT_EQ(GmContextGet()->commanders.size(), GM_COMMANDER_SLOTS);
    EXPECT_EQ(GmHeroCommanderFind(107), nullptr);
    EXPECT_EQ(GmHeroCommanderGetBySlot(6)->heroAgent, 106u);
    EXPECT_EQ(GmHeroCommanderGetBySlot(7), nullptr);
    // The hero is in the party, but with all seven slots taken Open returns null, so callers must
    // check the result.
    EXPECT_EQ(GmHeroCommanderOpen(107), nullptr); // not among the kept seven
}

TEST_F(GmHeroCommanderTest, ContextStartsClearedAndResetEmptiesWithoutFreeing)
{
    GmContext* c = GmContextGet();
    EXPECT_FLOAT_EQ(c->mapZoom, 1.0f);
    EXPECT_EQ(c->battleGuideKind, 11u);
    EXPECT_GE(c->commanders.capacity(), 7u);
    c->mapZoom = 3;
    c->battleGuideText1 = u"ranked";
    c->deckBuilder[7] = 9;
    c->partySearchTab = 2;
    GmHeroCommanderAlloc(12);
    // The pointer taken before the reset is read after it: a reset clears the same object in
    // place.
    GmContextReset();
    EXPECT_FLOAT_EQ(c->mapZoom, 1.0f);
    // The text must be an empty string and not null, and the assertion stops the test before the
    // next line would read through null.
    ASSERT_NE(c->battleGuideText1.c_str(), nullptr);
    EXPECT_EQ(c->battleGuideText1.c_str()[0], u'\0');
    EXPECT_EQ(c->deckBuilder[7], 0u);
    EXPECT_EQ(c->partySearchTab, 0u);
    EXPECT_TRUE(c->commanders.empty());
    EXPECT_EQ(c->heroCommanderSlot[0], 0u);
}

// Units are logged by the first module and tens by the last, with 1, 2 and 3 for creating,
// resetting and destroying.
std::vector<int> s_moduleCalls;

TEST(GmContext, ModulesRunInSlotOrderAndCreatingTwiceAsserts)
{
    static const GmContextModuleProcs first = {[] { s_moduleCalls.push_back(1); }, [] { s_moduleCalls.push_back(2); },
                                               [] { s_moduleCalls.push_back(3); }};
    static const GmContextModuleProcs last = {[] { s_moduleCalls.push_back(10); }, [] { s_moduleCalls.push_back(20); },
                                              [] { s_moduleCalls.push_back(30); }};
    // Registered in reverse on purpose: the tournament module must still run first at each stage,
    // so the slot decides the order and not the registration.
    GmContextSetModule(GM_CONTEXT_MODULE_ANNOUNCEMENT, &last);
    GmContextSetModule(GM_CONTEXT_MODULE_TOURNAMENT, &first);
    GmContextCreate();
    GmContextReset();
    // The death check runs in a child process, so this process keeps its context and its call log
    // is unchanged.
    EXPECT_DEATH(GmContextCreate(), "!s_context");
    GmContextDestroy();
    EXPECT_EQ(s_moduleCalls, (std::vector<int>{1, 10, 2, 20, 3, 30}));
    EXPECT_FALSE(GmContextExists());
    EXPECT_DEATH(GmContextGet(), "s_context");
    // Module registrations outlast the context, so they are removed to keep later contexts from
    // calling them.
    GmContextSetModule(GM_CONTEXT_MODULE_ANNOUNCEMENT, nullptr);
    GmContextSetModule(GM_CONTEXT_MODULE_TOURNAMENT, nullptr);
}

} // namespace

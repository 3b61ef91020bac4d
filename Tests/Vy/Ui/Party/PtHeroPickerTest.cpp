// The hero picker of the local player's own entry: where it appears, what it lists and in which
// order, when it shows, and the request a choice sends.
#include "Tests/Vy/Ui/Party/PtFakeSearch.h"
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/CtlList.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Party/PartyCli.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
constexpr uint32_t MSG_HERO_JOINED = 0x10000038, MSG_HERO_POOL_ADDED = 0x10000039;

class PtHeroPickerTest : public PtFixture
{
protected:
    // The roster of the own party and the entry of a player.
    unsigned PlayerEntry(uint32_t player)
    {
        if (!m_roster)
        {
            m_roster = At(PtRosterProc, {0, 0, 300, 600}, 0, 0);
            Step();
        }
        return Entry(m_roster, PT_ROSTER_LIST_PLAYERS, player);
    }

    static unsigned PickerList(unsigned entry)
    {
        const unsigned picker = FrameGetChild(entry, PT_PLAYER_CHILD_PICKER);
        return picker ? FrameGetChild(picker, 0) : 0;
    }

    static std::vector<uint32_t> Values(unsigned list)
    {
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < CtlDropListGetItemCount(list); ++i)
            values.push_back((uint32_t)CtlDropListGetItemValue(list, i));
        return values;
    }

    unsigned m_roster = 0;
};
} // namespace

// Only the local player's own entry in an outpost of a mission that takes heroes has a picker,
// and only while the pool holds a hero; it goes when the pool empties.
TEST_F(PtHeroPickerTest, OnlyTheLocalPlayersOwnEntryInAnOutpostHasOne)
{
    s_own.players = {{1, 0, 1}, {2, 0, 1}};
    s_pool = {IPoolHero(5, 1)};
    struct Case
    {
        uint32_t map, flags, player;
        bool picker;
    };
    const Case cases[] = {
        {0, 0, 1, true},
        {0, 0, 2, false},
        {1, 0, 1, false},          // a game map
        {0, 0x4000000, 1, false},  // the mission takes no heroes
        {0, 0x3FFFFFF, 1, true},   // other flags do not matter
    };
    for (const Case& c : cases)
    {
        s_map = c.map, s_flags = c.flags;
        m_roster = 0;
        const unsigned entry = PlayerEntry(c.player);
        ASSERT_TRUE(entry);
        EXPECT_EQ(FrameGetChild(entry, PT_PLAYER_CHILD_PICKER) != 0, c.picker) << c.map << " " << c.flags << " " << c.player;
        FrameDestroy(m_roster);
        Step();
    }

    s_map = 0, s_flags = 0;
    m_roster = 0;
    s_pool.clear();
    const unsigned entry = PlayerEntry(1);
    EXPECT_FALSE(FrameGetChild(entry, PT_PLAYER_CHILD_PICKER));
    s_pool = {IPoolHero(5, 1)};
    FrameBroadcastMsg(MSG_HERO_POOL_ADDED, 0, 0);
    Step();
    EXPECT_TRUE(FrameGetChild(entry, PT_PLAYER_CHILD_PICKER));
    s_pool.clear();
    FrameBroadcastMsg(MSG_HERO_POOL_ADDED, 0, 0);
    Step();
    EXPECT_FALSE(FrameGetChild(entry, PT_PLAYER_CHILD_PICKER));
}

// The prompt first (value 0, selected), then the heroes not in the world grouped by primary
// profession 1 to 10 in pool order; professions 0 and 11 are never listed. Choosing a hero asks
// for it; choosing the prompt asks nothing.
TEST_F(PtHeroPickerTest, ListsTheHeroesLeftByProfessionAndAddsTheChosenOne)
{
    s_own.players = {{1, 0, 1}};
    s_pool = {IPoolHero(11, 3), IPoolHero(12, 1, 0, 1), IPoolHero(13, 11), IPoolHero(14, 0),
              IPoolHero(15, 1, 99), IPoolHero(16, 10), IPoolHero(17, 3)};
    const unsigned list = PickerList(PlayerEntry(1));
    ASSERT_TRUE(list);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{0, 12, 11, 17, 16}));
    EXPECT_EQ(CtlDropListGetSelection(list), 0u);

    // A hero joining the world leaves the list.
    s_pool[0].agent = 98;
    FrameBroadcastMsg(MSG_HERO_JOINED, 0, 0);
    Step();
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{0, 12, 17, 16}));

    ITakeRequests();
    FrameNotifyParent(list, 7, 2, 0);
    FrameNotifyParent(list, 7, 0, 0);
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"hero-add 17"}));
}

// Shown while the party has room and fewer heroes are in the world than the pool holds (at most
// seven); hidden while the party's membership is locked.
TEST_F(PtHeroPickerTest, ShowsWhileThePartyHasRoomAndHeroesAreLeft)
{
    s_own.players = {{1, 0, 1}};
    s_pool = {IPoolHero(100, 1)};
    const unsigned entry = PlayerEntry(1);
    struct Case
    {
        unsigned pool, active, players, partySize;
        bool shown;
    };
    const Case cases[] = {
        {3, 0, 1, 8, true},
        {3, 2, 1, 8, true},
        {3, 3, 1, 8, false}, // every hero of the pool is in the world
        {9, 6, 1, 8, true},
        {9, 7, 1, 8, false}, // seven heroes at most
        {3, 0, 4, 4, false}, // a full party
        {3, 0, 3, 4, true},
    };
    for (const Case& c : cases)
    {
        s_pool.clear();
        for (uint32_t h = 0; h < c.pool; ++h)
            s_pool.push_back(IPoolHero(100 + h, 1 + h % 10));
        s_activeHeroes = c.active;
        s_partySize = c.partySize;
        s_own.players.resize(c.players, PartyPlayer{7, 0, 1});
        FrameBroadcastMsg(MSG_HERO_JOINED, 0, 0);
        Step();
        ASSERT_TRUE(PickerList(entry));
        EXPECT_EQ(FrameIsShown(PickerList(entry)), c.shown) << c.pool << " " << c.active << " " << c.players;
    }

    s_own.players.resize(1);
    FrameBroadcastMsg(MSG_HERO_JOINED, 0, 0);
    Step();
    const unsigned picker = FrameGetChild(entry, PT_PLAYER_CHILD_PICKER);
    ASSERT_TRUE(FrameIsShown(PickerList(entry)));
    Broadcast(PARTY_MSG_MEMBERSHIP_LOCK, 1);
    EXPECT_FALSE(FrameIsShown(picker));
    Broadcast(PARTY_MSG_MEMBERSHIP_LOCK, 0);
    EXPECT_TRUE(FrameIsShown(picker));

    // Below the agent bar, its list 20 units in from the ready menu's right edge (the ready menu
    // takes the entry's left strip).
    const Rect e = FrameGetOuterRect(entry), l = FrameGetOuterRect(PickerList(entry));
    const Rect ready = FrameGetOuterRect(FrameGetChild(entry, PT_PLAYER_CHILD_READY));
    EXPECT_EQ(ready.x0, e.x0);
    EXPECT_EQ(l.x0 - ready.x1, 20.0f);
    EXPECT_EQ(l.x1, e.x1);
    EXPECT_LT(l.y1, FrameGetOuterRect(FrameGetChild(entry, PT_PLAYER_CHILD_BAR)).y0 + 0.5f);
}

// The minion roster over the fake party world: agents sorted into the minion and spirit lists by
// their monster class, the compact roster's filter, headers that follow their lists, messages of
// other parties ignored, the selection; and the minion window's least size.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Party/PtMinionRoster.h"
#include "Engine/Controls/Ctl.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace pttest;

namespace
{

class PtMinionRosterTest : public PtFixture
{
protected:
    bool HeaderShown(unsigned roster, uint32_t code) { return FrameIsShown(FrameGetChild(roster, code)); }

    static uint32_t MinionDirty(unsigned roster)
    {
        uint32_t dirty = 7;
        FrameSendMsg(roster, PT_MINION_MSG_DIRTY, (uintptr_t)&dirty, 0);
        return dirty;
    }
};

} // namespace

// Class flags decide the list; others (0, 0x400 alone) stay with the main roster. A compact
// roster takes only agents that also carry 0x400.
TEST_F(PtMinionRosterTest, AgentsGoToTheirListByClass)
{
    struct Case
    {
        uint32_t flags;
        bool compact;
        uint32_t list; // 0: not listed
    };
    const Case cases[] = {
        {0x100, false, PT_MINION_LIST_MINIONS},  {0x4000, false, PT_MINION_LIST_SPIRITS},
        {0x4100, false, PT_MINION_LIST_SPIRITS}, {0x400, false, 0},
        {0, false, 0},                           {0x4000, true, 0},
        {0x4400, true, PT_MINION_LIST_SPIRITS},  {0x500, true, PT_MINION_LIST_MINIONS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << (c.compact ? " compact" : ""));
        IReset();
        s_classFlags = {{60, c.flags}};
        const unsigned roster = At(PtMinionRosterProc, {0, 0, 200, 300}, c.compact ? (uint32_t)PT_ROSTER_STYLE_COMPACT : 0u, 0);
        Step();
        const uint32_t agent = 60;
        Broadcast(PT_MSG_TEAM_AGENT_ADDED, 0, (uintptr_t)&agent);
        EXPECT_EQ(Items(roster, PT_MINION_LIST_MINIONS), c.list == PT_MINION_LIST_MINIONS ? 1u : 0u);
        EXPECT_EQ(Items(roster, PT_MINION_LIST_SPIRITS), c.list == PT_MINION_LIST_SPIRITS ? 1u : 0u);
        EXPECT_EQ(HeaderShown(roster, PT_MINION_HEADER_MINIONS), c.list == PT_MINION_LIST_MINIONS);
        EXPECT_EQ(HeaderShown(roster, PT_MINION_HEADER_SPIRITS), c.list == PT_MINION_LIST_SPIRITS);
        EXPECT_EQ(MinionDirty(roster), c.list ? 1u : 0u);
        FrameDestroy(roster);
        Step();
    }
}

// The party's agents at creation are listed; removing the last of a list hides its header, adding
// one shows it again; a roster of another party ignores the own party's messages.
TEST_F(PtMinionRosterTest, HeadersFollowTheirListsAndOtherPartiesAreIgnored)
{
    s_classFlags = {{60, 0x100}, {61, 0x100}, {62, 0x4000}};
    s_own.teamAgents = {60, 62};
    const unsigned roster = At(PtMinionRosterProc, {0, 0, 200, 300}, 0, 0);
    const unsigned other = At(PtMinionRosterProc, {200, 0, 200, 300}, 0, 2);
    Step();
    EXPECT_EQ(Items(roster, PT_MINION_LIST_MINIONS), 1u);
    EXPECT_EQ(Items(roster, PT_MINION_LIST_SPIRITS), 1u);
    EXPECT_EQ(Items(other, PT_MINION_LIST_MINIONS), 0u);
    Broadcast(PT_MSG_TEAM_AGENT_REMOVED, 0, 60);
    EXPECT_EQ(Items(roster, PT_MINION_LIST_MINIONS), 0u);
    EXPECT_FALSE(HeaderShown(roster, PT_MINION_HEADER_MINIONS));
    EXPECT_TRUE(HeaderShown(roster, PT_MINION_HEADER_SPIRITS));
    const uint32_t agent = 61;
    Broadcast(PT_MSG_TEAM_AGENT_ADDED, 0, (uintptr_t)&agent);
    EXPECT_EQ(Items(roster, PT_MINION_LIST_MINIONS), 1u);
    EXPECT_TRUE(HeaderShown(roster, PT_MINION_HEADER_MINIONS));
    EXPECT_FALSE(HeaderShown(other, PT_MINION_HEADER_MINIONS));
    EXPECT_EQ(Items(other, PT_MINION_LIST_MINIONS), 0u);
    // The same agent again changes nothing and is logged.
    Broadcast(PT_MSG_TEAM_AGENT_ADDED, 0, (uintptr_t)&agent);
    EXPECT_EQ(Items(roster, PT_MINION_LIST_MINIONS), 1u);
    EXPECT_EQ(ErrorLines(), 1u);
}

// A click on an entry selects it and tells the parent; the selected agent leaving clears it.
TEST_F(PtMinionRosterTest, SelectionFollowsClicksAndLeavesWithItsEntry)
{
    s_classFlags = {{60, 0x100}};
    s_own.teamAgents = {60};
    const unsigned roster = At(PtMinionRosterProc, {0, 0, 200, 300}, 0, 0);
    Step();
    const unsigned entry = Entry(roster, PT_MINION_LIST_MINIONS, 60);
    ClickOn(BarButton(entry));
    PartySelection selection = {};
    FrameSendMsg(roster, PT_MINION_MSG_SELECTION, (uintptr_t)&selection, 0);
    EXPECT_TRUE(selection.selected);
    EXPECT_EQ(selection.value, 60u);
    EXPECT_EQ(TakeSelections().size(), 1u);
    Broadcast(PT_MSG_TEAM_AGENT_REMOVED, 0, 60);
    FrameSendMsg(roster, PT_MINION_MSG_SELECTION, (uintptr_t)&selection, 0);
    EXPECT_FALSE(selection.selected);
    const std::vector<std::string> told = TakeSelections();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].substr(told[0].find(',')), ",0,0");
}

// The window is never smaller than 200 x 50, however little its roster holds.
TEST_F(PtMinionRosterTest, TheWindowKeepsItsLeastSize)
{
    const unsigned window = At(PtMinionWindowProc, {0, 0, 120, 20}, 0, 0);
    Step();
    s_classFlags = {{60, 0x100}};
    const uint32_t agent = 60;
    Broadcast(PT_MSG_TEAM_AGENT_ADDED, 0, (uintptr_t)&agent);
    Broadcast(PT_MSG_PLAYER_REMOVED, 0, 9);
    const Rect r = FrameGetOuterRect(window);
    EXPECT_GE(r.x1 - r.x0, 200.0f);
    EXPECT_GE(r.y1 - r.y0, 50.0f);
}

// Minions coming without a change of the party's members grow the window: the view tells it its
// page changed, and the roster, asked through the view, says it is dirty.
TEST_F(PtMinionRosterTest, TheWindowGrowsWithItsMinions)
{
    const unsigned window = At(PtMinionWindowProc, {0, 0, 200, 50}, 0, 0);
    Step();
    const float before = FrameGetOuterRect(window).y1 - FrameGetOuterRect(window).y0;
    for (uint32_t agent = 60; agent < 66; ++agent)
        s_classFlags.push_back({agent, 0x100});
    for (uint32_t agent = 60; agent < 66; ++agent)
        Broadcast(PT_MSG_TEAM_AGENT_ADDED, 0, (uintptr_t)&agent);
    Step();
    Step();
    const unsigned roster = CtlViewGetPageFrame(FrameGetChild(window, 0));
    const float wanted = FrameMeasure(roster, {200, 0}).y;
    ASSERT_GT(wanted, before);
    EXPECT_EQ(FrameGetOuterRect(window).y1 - FrameGetOuterRect(window).y0, std::round(wanted));
}

// The party roster shows the own party's minions on demand, only in a game map; their selection
// becomes the roster's, and their change makes the roster dirty.
TEST_F(PtMinionRosterTest, TheRosterShowsTheOwnMinionsInGameMapsOnly)
{
    s_classFlags = {{60, 0x100}};
    s_own.teamAgents = {60};
    struct Case
    {
        uint32_t map, party;
        bool shown;
    };
    for (const Case c : {Case{MISSION_MAP_GAME, 0, true}, Case{MISSION_MAP_GAME, 2, false}, Case{MISSION_MAP_OUTPOST, 0, false}})
    {
        SCOPED_TRACE(testing::Message() << "map " << c.map << " party " << c.party);
        s_map = c.map;
        const unsigned roster = At(PtRosterProc, {0, 0, 200, 400}, 0, c.party);
        Step();
        FrameSendMsg(roster, PT_ROSTER_MSG_MINIONS, 1, 0);
        Step();
        const unsigned minions = FrameGetChild(roster, PT_ROSTER_MINIONS);
        EXPECT_EQ(minions != 0, c.shown);
        if (minions)
        {
            EXPECT_EQ(Dirty(roster), 1u);
            ClickOn(BarButton(Entry(minions, PT_MINION_LIST_MINIONS, 60)));
            PartySelection selection = {};
            FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, (uintptr_t)&selection, 0);
            EXPECT_TRUE(selection.selected);
            EXPECT_EQ(selection.value, 60u);
            EXPECT_EQ(TakeSelections().size(), 1u); // passed on to the roster's parent
            FrameSendMsg(roster, PT_ROSTER_MSG_MINIONS, 0, 0);
            Step();
            EXPECT_EQ(FrameGetChild(roster, PT_ROSTER_MINIONS), 0u);
        }
        FrameDestroy(roster);
        Step();
    }
}

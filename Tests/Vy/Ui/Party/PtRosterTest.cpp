// The party roster over the fake party world: counts and notifications over a composition
// sequence, messages of other parties ignored, the selection with its entries, heroes under their
// owner, team agents in their lists and the invitation lists of outposts.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
class PtRosterTest : public PtFixture
{
};

const PartyPlayer kPlayer2 = {2, 0, 1};
const PartyPlayer kPlayer3 = {3, 0, 1};
const PartyHenchman kHench40 = {40, {}, 0, 0};
const PartyHenchman kHench41 = {41, {}, 0, 0};
} // namespace

// Notification 7 says 1 when the first counted entry arrives and 0 when the last leaves; the
// dirty flag is set by every change and read once.
TEST_F(PtRosterTest, CountsAndNotificationsFollowTheCompositionSequence)
{
    const unsigned roster = At(PtRosterProc, {0, 0, 200, 400}, 0, 0);
    Step();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Dirty(roster), 0u);
    struct Case
    {
        uint32_t msg;
        uintptr_t party, word;
        std::vector<std::string> log;
        unsigned players, henchmen;
        uint32_t dirty;
    };
    const Case cases[] = {
        {PT_MSG_PLAYER_ADDED, 0, (uintptr_t)&kPlayer2, {"n7:1:1"}, 1, 0, 1},
        {PT_MSG_PLAYER_ADDED, 3, (uintptr_t)&kPlayer3, {}, 1, 0, 0}, // another party's
        {PT_MSG_HENCHMAN_ADDED, 0, (uintptr_t)&kHench40, {}, 1, 1, 1},
        {PT_MSG_HENCHMAN_ADDED, 0, (uintptr_t)&kHench41, {}, 1, 2, 1},
        {PT_MSG_PLAYER_REMOVED, 0, 2, {}, 0, 2, 1},
        {PT_MSG_PLAYER_REMOVED, 0, 2, {}, 0, 2, 0},   // not listed
        {PT_MSG_HENCHMAN_REMOVED, 3, 40, {}, 0, 2, 0}, // another party's
        {PT_MSG_HENCHMAN_REMOVED, 0, 40, {}, 0, 1, 1},
        {PT_MSG_HENCHMEN_CLEARED, 0, 0, {"n7:1:0"}, 0, 0, 1},
        {PT_MSG_PLAYER_ADDED, 0, (uintptr_t)&kPlayer3, {"n7:1:1"}, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        Broadcast(c.msg, c.party, c.word);
        SCOPED_TRACE(std::to_string(c.msg - 0x10000000) + " party " + std::to_string(c.party));
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(Items(roster, PT_ROSTER_LIST_PLAYERS), c.players);
        EXPECT_EQ(Items(roster, PT_ROSTER_LIST_HENCHMEN), c.henchmen);
        EXPECT_EQ(Dirty(roster), c.dirty);
        EXPECT_EQ(Dirty(roster), 0u);
    }
    uint32_t party = 9;
    FrameSendMsg(roster, PT_ROSTER_MSG_PARTY, (uintptr_t)&party, 0);
    EXPECT_EQ(party, 0u);
}

// A roster of another party lists that party's members at creation and follows only its
// messages.
TEST_F(PtRosterTest, ARosterOfAnotherPartyIgnoresTheOwnPartysMessages)
{
    s_map = 1;
    const unsigned roster = At(PtRosterProc, {0, 0, 200, 400}, 0, 3);
    Broadcast(PT_MSG_PLAYER_ADDED, 0, (uintptr_t)&kPlayer2);
    EXPECT_EQ(Items(roster, PT_ROSTER_LIST_PLAYERS), 0u);
    Broadcast(PT_MSG_PLAYER_ADDED, 3, (uintptr_t)&kPlayer3);
    EXPECT_EQ(Items(roster, PT_ROSTER_LIST_PLAYERS), 1u);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"n7:1:1"}));
    // In a game map there are no invitation lists.
    EXPECT_FALSE(FrameGetChild(roster, PT_ROSTER_LIST_INVITES_OUT));
    Broadcast(PT_MSG_INVITE_OUT_ADDED, 7);
    EXPECT_EQ(Items(roster, PT_ROSTER_LIST_INVITES_OUT), 0u);
}

// Clicks select through the roster; removing the selected henchman reports the empty selection
// before the entry goes; a click on another player's hero selects it under its owner.
TEST_F(PtRosterTest, SelectionFollowsClicksAndLeavesWithItsEntry)
{
    s_own.players = {{1, 0, 1}, {2, 0, 1}};
    s_own.heroes = {{11, 2, 300, {}, 0}};
    s_own.henchmen = {kHench40};
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 500}, 0, 0);
    Steps(3);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"n7:1:1"}));

    ClickOn(BarButton(Entry(roster, PT_ROSTER_LIST_HENCHMEN, 40)));
    EXPECT_EQ(TakeSelections(), (std::vector<std::string>{"2,1,40"}));
    PartySelection s = {};
    FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, (uintptr_t)&s, 0);
    EXPECT_EQ(s.memberType, (uint32_t)MEMBER_TYPE_HENCHMAN);
    EXPECT_EQ(s.value, 40u);

    // The hero entry is the player entry's child with code agent + 4.
    const unsigned player2 = Entry(roster, PT_ROSTER_LIST_PLAYERS, 2);
    const unsigned hero = FrameGetChild(player2, PT_PLAYER_CHILD_HERO0 + 11);
    ASSERT_TRUE(hero);
    ClickOn(BarButton(hero));
    EXPECT_EQ(TakeSelections(), (std::vector<std::string>{"3,1," + std::to_string(0x2000B)}));
    // Clicking the selected hero again deselects it.
    ClickOn(BarButton(hero));
    EXPECT_EQ(TakeSelections(), (std::vector<std::string>{"0,0,0"}));

    ClickOn(BarButton(Entry(roster, PT_ROSTER_LIST_HENCHMEN, 40)));
    TakeSelections();
    Broadcast(PT_MSG_HENCHMAN_REMOVED, 0, 40);
    EXPECT_EQ(TakeSelections(), (std::vector<std::string>{"0,0,0"}));
    FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, (uintptr_t)&s, 0);
    EXPECT_EQ(s.selected, 0u);
    // Removing an entry that is not selected leaves the selection alone.
    ClickOn(BarButton(Entry(roster, PT_ROSTER_LIST_PLAYERS, 2)));
    Broadcast(PT_MSG_PLAYER_REMOVED, 0, 1);
    EXPECT_EQ(TakeSelections(), (std::vector<std::string>{"9,1,2"}));
}

// A player entry shows the heroes its owner brought; an eighth is logged and left out (the party
// client sends at most seven), and removing one leaves the others.
TEST_F(PtRosterTest, PlayerEntryKeepsSevenHeroesAndLogsAnEighth)
{
    s_own.players = {{1, 0, 1}};
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 600}, 0, 0);
    Step();
    const unsigned player = Entry(roster, PT_ROSTER_LIST_PLAYERS, 1);
    std::vector<PartyHero> heroes;
    for (uint32_t k = 0; k < 8; ++k)
        heroes.push_back({20 + k, 1, 100 + k, {}, 0});
    const PartyHero other = {30, 2, 130, {}, 0};
    Broadcast(PT_MSG_HERO_ADDED, 0, (uintptr_t)&other); // another player's hero
    for (const PartyHero& h : heroes)
        Broadcast(PT_MSG_HERO_ADDED, 0, (uintptr_t)&h);
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(FrameGetChild(player, PT_PLAYER_CHILD_HERO0 + 20 + k) != 0, k < 7) << k;
    EXPECT_FALSE(FrameGetChild(player, PT_PLAYER_CHILD_HERO0 + 30));
    EXPECT_EQ(ErrorLines(), 1u);
    Broadcast(PT_MSG_HERO_REMOVED, 0, 21, 1);
    Step();
    EXPECT_FALSE(FrameGetChild(player, PT_PLAYER_CHILD_HERO0 + 21));
    EXPECT_TRUE(FrameGetChild(player, PT_PLAYER_CHILD_HERO0 + 22));
    // After the removal there is room again.
    Broadcast(PT_MSG_HERO_ADDED, 0, (uintptr_t)&heroes[7]);
    EXPECT_TRUE(FrameGetChild(player, PT_PLAYER_CHILD_HERO0 + 27));
    EXPECT_EQ(ErrorLines(), 0u);
}

// Pets and other team agents have their lists and headers and never change the counts; agents
// of the minion classes are left to the minion roster.
TEST_F(PtRosterTest, TeamAgentsGoToTheirListsUncounted)
{
    s_pets = {50};
    s_classFlags = {{52, 0x100}};
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 600}, 0, 0);
    Step();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_HEADER_PETS)));
    for (uint32_t agent : {50u, 51u, 52u})
    {
        const uint32_t id = agent;
        Broadcast(PT_MSG_TEAM_AGENT_ADDED, 0, (uintptr_t)&id);
    }
    EXPECT_EQ(Items(roster, PT_ROSTER_LIST_PETS), 1u);
    EXPECT_EQ(Items(roster, PT_ROSTER_LIST_AGENTS), 1u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_HEADER_PETS)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_HEADER_AGENTS)));
    EXPECT_TRUE(TakeLog().empty());
    Broadcast(PT_MSG_TEAM_AGENT_REMOVED, 0, 51);
    EXPECT_EQ(Items(roster, PT_ROSTER_LIST_AGENTS), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_HEADER_AGENTS)));
    EXPECT_TRUE(TakeLog().empty());
}

// In an outpost the own party's roster lists the parties it invited; the incoming-only roster
// lists the parties that invited it and selects the first.
TEST_F(PtRosterTest, OutpostsListInvitations)
{
    s_invitesOut = {7};
    s_invitesIn = {8, 9};
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 300}, 0, 0, 1);
    const unsigned incoming = At(PtRosterProc, {300, 0, 600, 300}, PT_ROSTER_STYLE_INCOMING_ONLY, 0, 2);
    Step();
    EXPECT_EQ(Items(roster, PT_ROSTER_LIST_INVITES_OUT), 1u);
    EXPECT_FALSE(FrameGetChild(roster, PT_ROSTER_LIST_INVITES_IN));
    EXPECT_EQ(Items(incoming, PT_ROSTER_LIST_INVITES_IN), 2u);
    EXPECT_FALSE(FrameGetChild(incoming, PT_ROSTER_LIST_PLAYERS));
    PartySelection s = {};
    FrameSendMsg(incoming, PT_ROSTER_MSG_SELECTION, (uintptr_t)&s, 0);
    EXPECT_EQ(s.memberType, (uint32_t)MEMBER_TYPE_INVITE_IN);
    EXPECT_EQ(s.value, 8u);
    TakeLog();
    TakeSelections();

    Broadcast(PT_MSG_INVITE_OUT_ADDED, 12);
    EXPECT_EQ(Items(roster, PT_ROSTER_LIST_INVITES_OUT), 2u);
    EXPECT_EQ(Items(incoming, PT_ROSTER_LIST_INVITES_IN), 2u);
    // Kinds 0 and 2 leave the incoming list, 1 and 3 the outgoing one.
    Broadcast(PT_MSG_INVITE_REMOVED, 8, 0);
    EXPECT_EQ(TakeSelections(), (std::vector<std::string>{"0,0,0", "4,1,9"}));
    Broadcast(PT_MSG_INVITE_REMOVED, 9, 2);
    EXPECT_EQ(TakeSelections(), (std::vector<std::string>{"0,0,0"}));
    EXPECT_EQ(Items(incoming, PT_ROSTER_LIST_INVITES_IN), 0u);
    Broadcast(PT_MSG_INVITE_REMOVED, 7, 3);
    Broadcast(PT_MSG_INVITE_REMOVED, 12, 1);
    EXPECT_EQ(Items(roster, PT_ROSTER_LIST_INVITES_OUT), 0u);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"n7:2:0", "n7:1:0"}));
}

// The party keys' commands in the game: the own party's member in a place of the party's member
// order, selected as a click in the party window selects it, the first member's agent, and the
// next or previous member, against the party client fed by the loopback game server.
#include "Tests/Support/GameSession.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Places 0 to 11 of party 5 (players 10 and 11, hero 900 of player 11 and 901 of player 10,
// henchman 700): each player's heroes follow the player, henchmen come last; a player selects by
// its player id, any other member by its agent; places beyond the party and a player outside any
// party select nobody. None of them interacts.
TEST(GmViewPartySlot, SelectsTheOwnPartysMemberInThatPlace)
{
    using namespace Realm;
    const auto selected = [](uintptr_t wparam)
    {
        const UiMsgGameSelect* select = (const UiMsgGameSelect*)wparam;
        return std::to_string(select->selectFlags) + "," + std::to_string(select->agentId);
    };
    GameSession s({{UI_MSG_SELECT_AGENT, selected}, {UI_MSG_SELECT_PLAYER, selected}});
    GmKeyWorldSetForTests(nullptr);
    const auto press = [&](unsigned slot)
    {
        s.Trace();
        GmKeyWorldGet().partySlot(slot);
        return s.Trace();
    };
    EXPECT_EQ(press(0), std::vector<std::string>{}) << "no party";

    ASSERT_TRUE(s.Send(466, {W(5)}));
    for (const uint32_t player : {10u, 11u})
        ASSERT_TRUE(s.Send(459, {W(5), W(player), W(0)}));
    ASSERT_TRUE(s.Send(450, {W(5), W(11), W(900), W(1), W(2)}));
    ASSERT_TRUE(s.Send(450, {W(5), W(10), W(901), W(1), W(2)}));
    ASSERT_TRUE(s.Send(447, {W(5), W(700), T(u"Aldo"), W(3), W(4)}));
    ASSERT_TRUE(s.Send(467, {W(5)}));
    ASSERT_TRUE(s.Send(434, {W(5), W(1)}));

    const std::vector<std::vector<std::string>> expected = {
        {"100000b4 4,10"}, {"100000b3 4,901"}, {"100000b4 4,11"}, {"100000b3 4,900"}, {"100000b3 4,700"}, {}, {}, {},
        {},                {},                 {},                {},
    };
    for (unsigned slot = 0; slot < expected.size(); ++slot)
        EXPECT_EQ(press(slot), expected[slot]) << "place " << slot;
    EXPECT_EQ(s.ErrorLines(), 0u);
}

namespace
{
// Party 5 as above, with player 10's character agent 40 and player 11's agent 41: places
// 0 player 10 (40), 1 hero 901, 2 player 11 (41), 3 hero 900, 4 henchman 700.
void IJoinPartyFive(GameSession& s, bool withCharacters)
{
    using namespace Realm;
    if (withCharacters)
    {
        for (const uint32_t player : {10u, 11u})
            ASSERT_TRUE(s.Send(89, {W(player), W(player + 30), W(0), W(3), W(0x800), W(99), T(u"Rin")}));
    }
    ASSERT_TRUE(s.Send(466, {W(5)}));
    for (const uint32_t player : {10u, 11u})
        ASSERT_TRUE(s.Send(459, {W(5), W(player), W(0)}));
    ASSERT_TRUE(s.Send(450, {W(5), W(11), W(900), W(1), W(2)}));
    ASSERT_TRUE(s.Send(450, {W(5), W(10), W(901), W(1), W(2)}));
    ASSERT_TRUE(s.Send(447, {W(5), W(700), T(u"Aldo"), W(3), W(4)}));
    ASSERT_TRUE(s.Send(467, {W(5)}));
    ASSERT_TRUE(s.Send(434, {W(5), W(1)}));
}

std::string IPartySelected(uintptr_t wparam)
{
    const UiMsgGameSelect* select = (const UiMsgGameSelect*)wparam;
    return std::to_string(select->selectFlags) + "," + std::to_string(select->agentId);
}
} // namespace

// The first-member key selects the first member's agent, never its player id; nothing without
// a party or before that player's character is known.
TEST(GmViewPartySlot, FirstMemberKeySelectsTheFirstMembersAgent)
{
    GameSession s({{UI_MSG_SELECT_AGENT, IPartySelected}, {UI_MSG_SELECT_PLAYER, IPartySelected}});
    GmKeyWorldSetForTests(nullptr);
    const auto press = [&]
    {
        s.Trace();
        GmKeyWorldGet().partyFirst();
        return s.Trace();
    };
    EXPECT_EQ(press(), std::vector<std::string>{}) << "no party";
    IJoinPartyFive(s, false);
    EXPECT_EQ(press(), std::vector<std::string>{}) << "character unknown";
    ASSERT_TRUE(s.Send(89, {Realm::W(10), Realm::W(40), Realm::W(0), Realm::W(3), Realm::W(0x800), Realm::W(99),
                            Realm::T(u"Rin")}));
    EXPECT_EQ(press(), std::vector<std::string>{"100000b3 4,40"});
    EXPECT_EQ(s.ErrorLines(), 0u);
}

namespace
{
uint32_t s_partyTarget, s_partyControlled, s_partyViewControlled;
std::vector<uint32_t> s_partyValid, s_partyDead;

bool IPartyHas(const std::vector<uint32_t>& agents, uint32_t agent)
{
    return agent && std::find(agents.begin(), agents.end(), agent) != agents.end();
}
} // namespace

// The next and previous member keys over the loopback party, with the agent view's target,
// validity and deaths played by the test: they step from the target's place (a player's by its
// character) to the next member with a valid agent, wrapping both ways, and give up when they come
// back round; from outside the party they start at either end; with the controlled character dead
// or missing they start at the agent view's controlled agent and take the very next member.
TEST(GmViewPartySlot, NextAndPreviousMemberKeysStepThroughTheParty)
{
    GameSession s({{UI_MSG_SELECT_AGENT, IPartySelected}, {UI_MSG_SELECT_PLAYER, IPartySelected}});
    GmKeyWorldSetForTests(nullptr);
    GmViewWorldSetForTests(nullptr);
    GmKeyWorld keys = GmKeyWorldGet();
    keys.target = [] { return s_partyTarget; };
    keys.agentValid = [](uint32_t agent) { return IPartyHas(s_partyValid, agent); };
    keys.dead = [](uint32_t agent) { return IPartyHas(s_partyDead, agent); };
    keys.viewControlled = [] { return s_partyViewControlled; };
    GmViewWorld world = GmViewWorldGet();
    world.controlled = [] { return s_partyControlled; };
    GmKeyWorldSetForTests(&keys);
    GmViewWorldSetForTests(&world);

    const std::vector<uint32_t> all = {99, 40, 41, 900, 901, 700};
    const auto press = [&](bool forward)
    {
        s.Trace();
        keys.partyNext(forward);
        return s.Trace();
    };
    s_partyControlled = 99;
    s_partyValid = all;
    s_partyTarget = 901;
    EXPECT_EQ(press(true), std::vector<std::string>{}) << "no party";

    IJoinPartyFive(s, true);
    struct Case
    {
        const char* what;
        uint32_t target, controlled, viewControlled;
        std::vector<uint32_t> valid, dead;
        bool forward;
        std::vector<std::string> selected;
    } cases[] = {
        {"hero to player", 901, 99, 0, all, {}, true, {"100000b4 4,11"}},
        {"hero back to player", 901, 99, 0, all, {}, false, {"100000b4 4,10"}},
        {"player's character to hero", 41, 99, 0, all, {}, true, {"100000b3 4,900"}},
        {"last wraps to first", 700, 99, 0, all, {}, true, {"100000b4 4,10"}},
        {"first wraps to last", 40, 99, 0, all, {}, false, {"100000b3 4,700"}},
        {"invalid skipped", 901, 99, 0, {99, 40, 900, 700}, {}, true, {"100000b3 4,900"}},
        {"outside, forward", 555, 99, 0, all, {}, true, {"100000b4 4,10"}},
        {"outside, backward", 0, 99, 0, all, {}, false, {"100000b3 4,700"}},
        {"back round to the target", 901, 99, 0, {99, 901}, {}, true, {}},
        {"none valid from outside", 555, 99, 0, {99}, {}, true, {}},
        {"none valid from outside, backward", 555, 99, 0, {99}, {}, false, {}},
        {"dead: from the view's agent", 901, 99, 41, {99}, {99}, true, {"100000b3 4,900"}},
        {"missing: from outside, any", 901, 0, 0, {}, {}, false, {"100000b3 4,700"}},
    };
    for (const Case& c : cases)
    {
        s_partyTarget = c.target;
        s_partyControlled = c.controlled;
        s_partyViewControlled = c.viewControlled;
        s_partyValid = c.valid;
        s_partyDead = c.dead;
        EXPECT_EQ(press(c.forward), c.selected) << c.what;
    }
    GmKeyWorldSetForTests(nullptr);
    GmViewWorldSetForTests(nullptr);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

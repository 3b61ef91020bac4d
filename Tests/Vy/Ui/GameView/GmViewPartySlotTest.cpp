// The party-slot keys' command in the game: the own party's member in that place of the party's
// member order, selected as a click in the party window selects it, against the party client fed
// by the loopback game server.
#include "Tests/Support/GameSession.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"

#include <gtest/gtest.h>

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

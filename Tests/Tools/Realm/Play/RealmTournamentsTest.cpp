// The vale's tournaments over a loopback game session: a player gets the tournament table a second
// after entering, in the mission client, then its party's registration in the Ladder, and the
// tournament battle
// the party client shows for it; a party list asked for arrives in order, positions counted, the
// opponents named, and reads as the tournament window's source gives it; a list of a tournament
// or an instance the realm does not run is refused; the vendor's question about tournaments opens
// the window on its behalf.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCliTourn.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/AutoTourn/AutoTourn.h"

#include <string>

namespace
{

class RealmTournamentsTest : public RealmValeFixture
{
protected:
    RealmTournamentsTest() : RealmValeFixture(ValeContent(730006), {}, Joined::ClientOnly)
    {
        instance.Tick(1000); // the table comes a second after entry
        s.Sent();
        clientGot.clear();
    }

    static std::string Name(const char16_t* s)
    {
        std::string out;
        for (; *s; ++s)
            out += (char)*s;
        return out;
    }
};

} // namespace

TEST_F(RealmTournamentsTest, TheTableArrivesWithTheTournamentBattle)
{
    EXPECT_EQ(MissionCliTournIsBatching(), 0);
    ASSERT_EQ(MissionCliTournGetCount(), 2u);
    AtnTourn cup = {}, ladder = {};
    ASSERT_TRUE(AtnSourceGet().tournament(5, &cup));
    ASSERT_TRUE(AtnSourceGet().tournament(8, &ladder));
    EXPECT_EQ(cup.nameText, 99700u);
    EXPECT_EQ(cup.description, 99702u);
    EXPECT_EQ(cup.instanceCount, 3u);
    EXPECT_EQ(cup.period, 2u);
    EXPECT_EQ(cup.rounds, 4u);
    EXPECT_EQ(cup.round, 2u);
    // The entry line reads its two numbers as a range, "Parties of 2 to 8 players" (it once read
    // "of 8 to 2"): the smaller first.
    EXPECT_EQ(std::vector<uint32_t>(cup.entry, cup.entry + 2), (std::vector<uint32_t>{2, 8}));
    EXPECT_EQ(std::vector<uint32_t>(ladder.entry, ladder.entry + 2), (std::vector<uint32_t>{4, 16}));
    EXPECT_EQ(cup.extraCount, 3u);
    EXPECT_EQ(AtnPhase(cup), 2u);
    EXPECT_EQ(ladder.type, 1u);
    EXPECT_EQ(AtnPhase(ladder), 0u);
    // Registered in the Ladder's second instance, in the Cup nowhere.
    EXPECT_EQ(AtnSourceGet().joinedInstance(8), 2u);
    EXPECT_EQ(AtnSourceGet().joinedInstance(5), 0u);
    EXPECT_EQ(AtnChooseInstance(0, ladder.instanceCount, AtnSourceGet().joinedInstance(8)), 2u);

    std::vector<std::string> battles;
    unsigned cursor = 0;
    while (const PartyBattleEntry* e = PartyCliBattleEntryIterate(&cursor))
        battles.push_back(std::to_string(e->kind) + " " + Name(e->name) + " " + std::to_string(e->tournament));
    EXPECT_EQ(battles, (std::vector<std::string>{"0 Vale Skirmish 0", "3 Wardens' Match 0", "6 Vale Cup 5"}));
}

TEST_F(RealmTournamentsTest, APartyListArrivesInOrderWithItsOpponents)
{
    AtnSourceGet().requestParties(5, 1);
    EXPECT_EQ(Serve(true), (std::vector<uint16_t>{376, 376, 376, 376, 376, 376, 377}));
    ASSERT_EQ(AtnSourceGet().partyCount(5, 1), 6u);
    std::vector<AtnParty> parties;
    AtnParty p = {};
    for (uint32_t i = 0; AtnSourceGet().party(5, 1, i, &p); ++i)
        parties.push_back(p);
    ASSERT_EQ(parties.size(), 6u);
    EXPECT_EQ(Name(parties[0].name), "Ironhold Lancers");
    EXPECT_EQ(Name(parties[0].tag), "IRON");
    EXPECT_EQ(Name(parties[2].tag), "");
    EXPECT_EQ(parties[0].opponent, 1);
    EXPECT_EQ(parties[4].opponent, -1);
    EXPECT_EQ(parties[3].position, 4u);
    EXPECT_EQ(parties[4].status, 7u);
    EXPECT_EQ(parties[5].active, 0u);
    EXPECT_EQ(parties[0].standingA[0], 2u); // wins
    EXPECT_EQ(parties[0].standingA[4], 42u); // points
    EXPECT_EQ(parties[0].standingA[5], 1510u); // rating
    EXPECT_EQ(parties[0].standingB[5], 1510u);
    // In phase 2 the two pairs and the two without a match; then all six.
    EXPECT_EQ(AtnPlanRows(2, ATN_SORT_PAIRS, parties).size(), 11u);

    // A second request within two seconds is the client's to drop.
    AtnSourceGet().requestParties(5, 1);
    EXPECT_TRUE(Serve().empty());
}

TEST_F(RealmTournamentsTest, AListOfATournamentOrInstanceTheRealmDoesNotRunIsRefused)
{
    for (const auto& [tournament, inst] : {std::pair<uint32_t, uint32_t>{5, 4}, {5, 0}, {12, 1}})
    {
        Realm::Message ask;
        ask.id = 150;
        ask.values = {Realm::W(tournament), Realm::W(inst), Realm::W(0)};
        std::string note;
        ASSERT_TRUE(instance.OnMessage(kClient, ask, &note));
        EXPECT_EQ(note, "tournaments: the parties of tournament " + std::to_string(tournament) + " instance " +
                            std::to_string(inst) + ", which it does not run; refused");
    }
}

TEST_F(RealmTournamentsTest, TheVendorsQuestionOpensTheWindowOnItsBehalf)
{
    CharCliSendActNpc(Realm::kPlayVendorAgent, 0);
    Serve();
    CharCliSendMsg59(13); // its option
    const std::vector<uint16_t> ids = Serve();
    ASSERT_FALSE(clientGot.empty());
    EXPECT_EQ(ids.back(), 131);
    EXPECT_EQ(clientGot.back().values[0].words[0], Realm::kPlayVendorAgent);
    EXPECT_EQ(clientGot.back().values[1].words[0], 1u);
}

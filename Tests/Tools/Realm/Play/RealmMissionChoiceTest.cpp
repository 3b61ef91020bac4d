// The mission choice in a PvP character's outpost: the leader's start, as its party client sends
// it, is answered with the missions and foes to choose from, which reach the mission selection
// window as the offer it reads; the vendor offers the same to the leader; the mission chosen is
// entered as the outpost's own is, one not offered is refused.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/GameWindows/GmSelectMission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// The party window passes the party client's record on as the window's create record.
std::string IMissionOffer(uintptr_t w)
{
    const GmSelectMissionOffer* offer = ((const GmSelectMissionCreate*)w)->list;
    std::string line = "offer missions";
    for (const uint32_t mission : offer->missions)
        line += " " + std::to_string(mission);
    line += " foes";
    for (const GmFoeOption& foe : offer->foes)
        line += " " + std::to_string(foe.value) + ":" + std::to_string(foe.nameText) + ":" +
                std::to_string(foe.descriptionText);
    return line;
}

class RealmMissionChoiceTest : public RealmValeFixture
{
protected:
    RealmMissionChoiceTest() : RealmValeFixture(ValeContent(730010), {{PARTY_MSG_LIST_INFO, IMissionOffer}}, Joined::Nobody) {}

    // Both players enter on PvP characters, whose characters play the vale as their outpost of
    // mission `mission`, and form a party by invitation, the client's player leading it.
    void JoinOutpost(uint16_t mission)
    {
        Realm::PlayCharacter aren = {u"Aren Vale", mission, 0, 0}, corvin = {u"Corvin Ashe", mission, 0, 0};
        aren.pvp = corvin.pvp = true;
        instance.Join(kClient, aren, 1);
        instance.Join(kOther, corvin, 1);
        s.Sent();
        EXPECT_EQ(FormPartyByInvitation(u"Corvin Ashe"), "players 1 and 2 form the party");
        s.Sent();
        s.Trace();
    }
};

constexpr uint16_t kOutpostMission = 9;
// The foes the realm offers: {value, name text, description text}.
const std::string kMissionOffer = "offer missions 9 foes 1:99600:99601 2:99602:99603";

} // namespace

TEST_F(RealmMissionChoiceTest, TheOutpostLeaderChoosesFromTheMissionsOffered)
{
    JoinOutpost(kOutpostMission);
    // The other player does not lead: its start is refused.
    EXPECT_EQ(ServeOther(154, {}), (std::vector<uint16_t>{483}));

    EXPECT_EQ(PartyCliRequestListInfo(), 1);
    EXPECT_EQ(ServeLines({"offer"}), (std::vector<std::string>{kMissionOffer}));
    // Asked again, the party client answers from what it holds.
    EXPECT_EQ(PartyCliRequestListInfo(), 0);
    EXPECT_EQ(ServeLines({"offer"}), (std::vector<std::string>{kMissionOffer}));

    // The vendor offers the leader the same; the other player is told only a leader chooses.
    CharCliSendMsg59(18);
    EXPECT_EQ(ServeLines({"offer"}), (std::vector<std::string>{kMissionOffer}));
    const std::vector<uint16_t> told = ServeOther(59, {18});
    EXPECT_EQ(std::count(told.begin(), told.end(), 471), 0);
    EXPECT_EQ(std::count(told.begin(), told.end(), 129), 1); // the dialogue goes on

    // The mission chosen, as the party client sends it: the offered one takes the party, another
    // is refused.
    EXPECT_EQ(PartyCliEnterWait(kOutpostMission, 0, 0), 1);
    const std::vector<Realm::Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 166);
    EXPECT_EQ(sent[0].values[0].words[0], kOutpostMission);
    std::string note;
    EXPECT_EQ(instance.PartyEntering(kClient, &note, kOutpostMission), (std::vector<unsigned>{kClient, kOther}));
    EXPECT_EQ(note, "party 1 enters the mission 9 it chose: 2 players");
    clientGot.clear();
    EXPECT_EQ(instance.PartyEntering(kClient, &note, kOutpostMission + 1), (std::vector<unsigned>{}));
    EXPECT_EQ(Ids(clientGot), (std::vector<uint16_t>{483}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

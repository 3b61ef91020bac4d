// The character's build over a loopback game session: entering, the client's character client
// holds the player's professions, attributes, points, stats and faction maxima as the realm sent
// them; a raise or a lower the client asks for is answered with the attribute, the points and the
// acknowledgement, which leave the client at the realm's values; changes the realm refuses
// (another profession's attribute, too few points, rank 0, another agent) leave them as they were.
// The realm's table of each profession's attributes is the game's attribute table.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Char/CharData.h"
#include "Vy/Const/ConstChar.h"

namespace
{

using Realm::Message;

// A character of profession 1 with profession 5 second.
constexpr uint32_t kPrimary = 1, kSecondary = 5;

class RealmBuildTest : public RealmValeFixture
{
protected:
    RealmBuildTest() : RealmValeFixture(ValeContent(730010), {}, Joined::Nobody)
    {
        instance.Join(kClient, {u"Aren Vale", 0, kPrimary << 20, kSecondary, false, {}, u"aren@orrendel.test", 2}, 1);
        s.Sent();
        s.Trace();
        clientGot.clear();
    }

    // The ids the realm answered the client with since the last clearing.
    std::vector<uint16_t> Got() const { return Ids(clientGot); }
};

} // namespace

TEST(RealmBuildTable, EachProfessionsAttributesAreTheGameTablesWithItsPrimaryFirst)
{
    ConstStartup();
    for (uint32_t primary = 1; primary <= 10; ++primary)
        for (uint32_t attrib = 0; attrib < CHAR_ATTRIBS; ++attrib)
        {
            const Realm::PlayCharacter alone = {u"X", 0, primary << 20, 0};
            const bool ofIt = ConstAttribGetProfession(attrib) == primary;
            EXPECT_EQ(Realm::PlayBuildHolds(alone, attrib), ofIt) << primary << " " << attrib;
            // As a secondary profession it gives all but the primary attribute.
            const uint32_t other = primary == 1 ? 2 : 1;
            const Realm::PlayCharacter second = {u"X", 0, other << 20, primary};
            if (ofIt)
            {
                EXPECT_EQ(Realm::PlayBuildHolds(second, attrib), !ConstAttribIsPrimary(attrib)) << primary << " " << attrib;
            }
        }
    for (uint32_t rank = 0; rank <= Realm::kPlayRankMax; ++rank)
        EXPECT_EQ((int)Realm::PlayRankCost(rank), rank < Realm::kPlayRankMax ? CharDataAttribGetRankCost(rank) : 0) << rank;
}

TEST_F(RealmBuildTest, ThePlayerEntersWithItsBuildStatsAndFactions)
{
    const uint32_t me = instance.AgentOf(kClient);
    ASSERT_TRUE(CharCliAttribHasState(me));
    EXPECT_EQ(CharCliAgentGetProfession(me), kPrimary);
    EXPECT_EQ(CharCliAgentGetSecondaryProfession(me), kSecondary);
    // Rank 3 in the primary attribute (17) costs 1 + 2 + 3 of the 200 points.
    EXPECT_EQ(CharCliAttribGetPointsTotal(me), 200);
    EXPECT_EQ(CharCliAttribGetPointsAvail(me), 194);
    EXPECT_EQ(CharCliAttribGet(me, 17)->baseValue, 3);
    // The list holds the primary profession's attributes and the secondary's but its primary one.
    std::vector<uint32_t> listed;
    unsigned cursor = 0;
    while (const CharAttrib* a = CharCliAttribEnum(me, &cursor))
        listed.push_back(a->attrib);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<uint32_t>{1, 2, 3, 17, 18, 19, 20, 21}));
    for (unsigned stat = 0; stat < CHAR_STATS; ++stat)
        EXPECT_EQ(CharCliGetStat(stat), Realm::kPlayStats[stat]) << stat;
    for (unsigned f = 0; f < 4; ++f)
        EXPECT_EQ(CharCliGetFactionValue(f), Realm::kPlayFactionMax[f]) << f;
    // The account page's record: the account's name, and its characters as the sixth statistic.
    const CharAcctNameData* account = CharCliGetAcctNameData();
    ASSERT_TRUE(account);
    ASSERT_TRUE(account->name);
    EXPECT_EQ(std::u16string(account->name), u"aren@orrendel.test");
    EXPECT_EQ(account->values[5], 2u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmBuildTest, LoadingASkillTemplateTakesItsSecondaryProfessionAndItsRanksAsAWhole)
{
    // What loading a template asks: the secondary profession (65), then the whole build (16).
    const uint32_t me = instance.AgentOf(kClient);
    CharCliSendMsg65(me, 3);
    EXPECT_EQ(Serve(true), (std::vector<uint16_t>{183, 182, 58, 56}));
    ASSERT_EQ(CharCliAgentGetSecondaryProfession(me), 3u);
    const auto cost = [](int32_t rank) {
        int32_t points = 0;
        for (int32_t r = 0; r < rank; ++r)
            points += CharDataAttribGetRankCost(r);
        return points;
    };
    // Profession 3's attributes but its primary one (16) came with it.
    const uint32_t ids[3] = {17, 18, 13}, ranks[3] = {8, 5, 4};
    CharCliAttribSendSet(me, 3, ids, ranks);
    EXPECT_EQ(Serve(true), (std::vector<uint16_t>{58, 56}));
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(CharCliAttribGet(me, ids[k])->baseValue, (int32_t)ranks[k]) << ids[k];
    EXPECT_EQ(CharCliAttribGet(me, 19)->baseValue, 0);
    const int32_t left = 200 - cost(8) - cost(5) - cost(4);
    EXPECT_EQ(CharCliAttribGetPointsAvail(me), left);

    // Builds the realm refuses leave every rank as it was.
    struct Case
    {
        std::vector<uint32_t> ids, ranks;
        const char* note;
    };
    const Case refused[] = {
        {{17, 16}, {1, 1}, "may not have"},            // the secondary profession's primary attribute
        {{17}, {13}, "may not have"},                  // past the last rank
        {{17, 17}, {1, 2}, "may not have"},            // one attribute twice
        {{17, 18, 19}, {12, 12, 12}, "to spend"},      // more than all the points
    };
    for (const Case& c : refused)
    {
        CharCliAttribSendSet(me, (unsigned)c.ids.size(), c.ids.data(), c.ranks.data());
        EXPECT_TRUE(Serve(true).empty()) << c.note;
        EXPECT_NE(notes.back().find(c.note), std::string::npos) << notes.back();
        EXPECT_EQ(CharCliAttribGet(me, 17)->baseValue, 8);
        EXPECT_EQ(CharCliAttribGetPointsAvail(me), left);
    }
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmBuildTest, ARankChangeIsAnsweredWithTheAttributeThePointsAndTheAcknowledgement)
{
    const uint32_t me = instance.AgentOf(kClient);
    struct Step
    {
        bool raise;
        uint32_t attrib;
        int32_t rank, points; // in the client once the realm answered
    };
    const Step steps[] = {
        {true, 17, 4, 190},  // rank 3 to 4 costs 4
        {true, 2, 1, 189},   // the secondary profession's attribute
        {false, 17, 3, 193}, // lowering gives the 4 back
        {false, 18, 0, 193}, // at rank 0: the client asks nothing
    };
    for (const Step& st : steps)
    {
        SCOPED_TRACE(st.attrib);
        if (st.raise)
            CharCliAttribIncrease(me, st.attrib);
        else
            CharCliAttribDecrease(me, st.attrib);
        const std::vector<uint16_t> answer = Serve();
        if (st.raise || st.attrib != 18)
            EXPECT_EQ(answer, (std::vector<uint16_t>{59, 56, 54}));
        else
            EXPECT_TRUE(answer.empty());
        EXPECT_EQ(CharCliAttribGet(me, st.attrib)->baseValue, st.rank);
        EXPECT_EQ(CharCliAttribGetPointsAvail(me), st.points);
    }
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmBuildTest, TheRealmRefusesWhatTheCharacterMayNotHave)
{
    const uint32_t me = instance.AgentOf(kClient);
    struct Case
    {
        uint16_t id;
        uint32_t agent, attrib;
        const char* note;
    };
    const Case cases[] = {
        {15, me, 0, "not one of the character's"},     // the secondary profession's primary attribute
        {15, me, 40, "not one of the character's"},    // another profession's
        {14, me, 18, "at rank 0"},
        {15, me + 1, 17, "not the player's own"},
    };
    for (const Case& c : cases)
    {
        Message m;
        m.id = c.id;
        m.values = {Realm::W(c.agent), Realm::W(7), Realm::W(c.attrib)};
        std::string note;
        clientGot.clear();
        EXPECT_TRUE(instance.OnMessage(kClient, m, &note));
        EXPECT_NE(note.find(c.note), std::string::npos) << note;
        if (c.agent == me)
            EXPECT_EQ(Got(), (std::vector<uint16_t>{59, 56, 54})) << note;
        else
            EXPECT_TRUE(Got().empty()) << note;
    }
    // Raising 17, 18 and 19 as far as they go spends the points: the first raise that costs more
    // than is left is refused (91 + 97 points take 17 and 18 to rank 12, 6 more 19 to rank 3).
    std::string note;
    for (uint32_t attrib : {17u, 18u, 19u})
        for (int k = 0; k < 12; ++k)
        {
            Message m;
            m.id = 15;
            m.values = {Realm::W(me), Realm::W(7), Realm::W(attrib)};
            instance.OnMessage(kClient, m, &note);
            if (note.find("refused") != std::string::npos)
                break;
        }
    EXPECT_EQ(note, "raise attribute 19: 4 points, 0 left; refused");
}

// The secondary professions the character may take reach the client; a change it asks for through
// its own sender is answered with the new professions, the ranks of attributes no longer held given
// back; the primary profession or another agent's change is refused.
TEST_F(RealmBuildTest, TheSecondaryProfessionChangesAtTheRealmsAnswer)
{
    const uint32_t me = instance.AgentOf(kClient);
    EXPECT_EQ(CharCliAgentGetSecondaryProfessionBits(me), 0x7FEu & ~(1u << kPrimary));
    CharCliAttribIncrease(me, 2); // the secondary profession's attribute to rank 1
    Serve();
    ASSERT_EQ(CharCliAttribGet(me, 2)->baseValue, 1);
    ASSERT_EQ(CharCliAttribGetPointsAvail(me), 193);
    struct Case
    {
        uint32_t agent, profession, secondary;
        int32_t points;
    } cases[] = {
        {me, kPrimary, kSecondary, 193}, // the primary: refused
        {me + 1, 3, kSecondary, 193},    // another agent: ignored
        {me, 3, 3, 194},                 // taken: rank 1 of attribute 2 given back
        {me, 0, 0, 194},                 // none
    };
    for (const Case& c : cases)
    {
        CharCliSendMsg65(c.agent, c.profession);
        Serve();
        EXPECT_EQ(CharCliAgentGetSecondaryProfession(me), c.secondary) << c.profession;
        EXPECT_EQ(CharCliAttribGetPointsAvail(me), c.points) << c.profession;
    }
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Travel on the realm's game server: the travel commands as the realm reads them, and a loopback
// game session in which the client's Game frame sends its travel on the game connection, the realm
// decodes it with its own codec and answers with the game connect, and the client's mission client
// connects to the game server and district it names.
#include "Tests/Support/GameSession.h"

#include "Tools/Realm/RealmTravel.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Ui/UiGame.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using Realm::Message;
using Realm::Value;

Message ITravelMsg(uint16_t id, std::vector<Value> values)
{
    Message m;
    m.id = id;
    m.values = std::move(values);
    return m;
}

// The districts a command leads to: 177 names a mission and a district number (0: the first), 178
// goes back to the outpost, which is the vale's first district on the character's own mission;
// districts past the realm's two and keys it never gave are refused (district 0).
TEST(RealmTravelRead, EachCommandLeadsToADistrictOrIsRefused)
{
    const std::vector<uint8_t> noKey(16);
    const struct
    {
        Message msg;
        unsigned district;
        uint16_t mission;
    } cases[] = {
        {ITravelMsg(177, {Realm::W(12), Realm::W((uint32_t)-3), Realm::W(0), Realm::W(0), Realm::W(0)}), 1, 12},
        {ITravelMsg(177, {Realm::W(12), Realm::W(0), Realm::W(2), Realm::W(0), Realm::W(1)}), 2, 12},
        {ITravelMsg(177, {Realm::W(12), Realm::W(0), Realm::W(3), Realm::W(0), Realm::W(0)}), 0, 12},
        {ITravelMsg(177, {Realm::W(0x10000), Realm::W(0), Realm::W(1), Realm::W(0), Realm::W(0)}), 0, 0},
        {ITravelMsg(178, {Realm::W(0)}), 1, 7},
        {ITravelMsg(176, {Realm::B(noKey), Realm::W(0)}), 0, 0},
        // The meadow (mission 79) is an instance of its own, whatever district is asked.
        {ITravelMsg(177, {Realm::W(79), Realm::W(0), Realm::W(0), Realm::W(0), Realm::W(0)}), 3, 79},
        {ITravelMsg(177, {Realm::W(79), Realm::W(0), Realm::W(9), Realm::W(0), Realm::W(0)}), 3, 79},
        // Watching an offered game goes to the watched match, on the vale's map.
        {ITravelMsg(142, {Realm::W(0x102)}), 4, 7},
    };
    for (const auto& c : cases)
    {
        Realm::TravelTarget target;
        std::string note;
        EXPECT_TRUE(Realm::TravelRead(c.msg, 7, &target, &note)) << c.msg.id;
        EXPECT_EQ(target.district, c.district) << note;
        if (c.district)
        {
            EXPECT_EQ(target.mission, c.mission) << note;
        }
        EXPECT_FALSE(note.empty());
    }
    Realm::TravelTarget target;
    std::string note;
    // Back to the outpost from the meadow is the vale's mission, not the meadow's.
    EXPECT_TRUE(Realm::TravelRead(ITravelMsg(178, {Realm::W(0)}), 79, &target, &note));
    EXPECT_EQ(target.district, 1u);
    EXPECT_EQ(target.mission, 0u);
    EXPECT_FALSE(Realm::TravelRead(ITravelMsg(100, {Realm::W(0), Realm::T(u"!hi")}), 7, &target, &note));
    // A game the vale does not offer is no travel: the instance refuses it.
    EXPECT_FALSE(Realm::TravelRead(ITravelMsg(142, {Realm::W(0x999)}), 7, &target, &note));
}

// What the client's mission client was asked of the game client.
struct ITravelNet
{
    static inline std::vector<std::vector<uint32_t>> s_connects; // {P, Q, R, S, T}
    static inline std::vector<uint8_t> s_record;

    static const MissionCliNet* Net()
    {
        static const MissionCliNet net = {
            [] {},
            [](int32_t, uint32_t, uint32_t, int, const char16_t*, const uint8_t*, const uint8_t*, uint32_t) {},
            [](uint32_t p, uint32_t q, const uint8_t* record, uint32_t r, uint32_t s, uint32_t t)
            {
                s_connects.push_back({p, q, r, s, t});
                s_record.assign(record, record + 24);
            },
            [](uint32_t) {},
            [](int) {},
        };
        return &net;
    }
};

std::string ITravelConnecting(uintptr_t w)
{
    const uint32_t* words = (const uint32_t*)w;
    return std::to_string(words[0]) + " " + std::to_string(words[1]) + " " + std::to_string(words[2]);
}

class RealmTravelTest : public ::testing::Test
{
protected:
    RealmTravelTest() : s(Recorded()) {}

    // The travel commands join the game channel once, before any connection holds it.
    static std::map<uint32_t, GameSession::Formatter> Recorded()
    {
        static bool s_registered;
        if (!s_registered)
        {
            UiGameRegister();
            s_registered = true;
        }
        return {{MISSION_MSG_CONNECTING, ITravelConnecting}};
    }
    void SetUp() override
    {
        ITravelNet::s_connects.clear();
        MissionCliSetNet(ITravelNet::Net());
    }
    void TearDown() override { MissionCliSetNet(nullptr); }

    GameSession s;
};

} // namespace

// A character in the vale travels to the second district of its mission: the client's 177 reaches
// the realm's codec with the mission, territory and district number; the realm's game connect
// makes the client connect to the record's game server with the district as its connect value,
// the mission next, and shows the loading screen for that mission.
TEST_F(RealmTravelTest, TheGameConnectAnsweringATravelTakesTheClientToTheDistrict)
{
    UiGameTravel(0, UiTravelTarget::ByMission(17, 2, -1, -3), 0);
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].id, 177);
    EXPECT_EQ(sent[0].values[0].words[0], 17u);
    EXPECT_EQ((int32_t)sent[0].values[1].words[0], -3);
    EXPECT_EQ(sent[0].values[2].words[0], 2u);

    Realm::TravelTarget target;
    std::string note;
    ASSERT_TRUE(Realm::TravelRead(sent[0], 17, &target, &note));
    ASSERT_EQ(target.district, 2u) << note;
    std::vector<uint8_t> record(24);
    for (unsigned b = 0; b < record.size(); ++b)
        record[b] = (uint8_t)(0xA0 + b);
    ASSERT_TRUE(s.Send(Realm::kGameConnect, Realm::TravelConnect(record, target)));

    ASSERT_EQ(ITravelNet::s_connects.size(), 1u);
    EXPECT_EQ(ITravelNet::s_connects[0][0], 2u);  // the connect value: the district
    EXPECT_EQ(ITravelNet::s_connects[0][1], 17u); // the mission
    EXPECT_EQ(ITravelNet::s_connects[0][2], 0u);  // the value
    EXPECT_EQ(ITravelNet::s_record, record);
    // Not the same map: the loading screen is shown.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000111 17 0 1"}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

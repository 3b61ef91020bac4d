// Compass strokes between two players of the vale: what the client's compass canvas sends
// (message 43, knots packed y << 16 | x in 16 bits each, at most 16 a message) reaches the other
// party member as message 145, and what the other member draws reaches the client's character
// client as the drawing message with signed knots; a command flag one member places (26, 27)
// reaches every member as that flag's position.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Compass/CompassCanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace
{

void ISendThroughTheClient(uint32_t stroke, unsigned count, const CompassKnot* knots)
{
    int32_t pairs[32];
    for (unsigned i = 0; i < count; ++i)
    {
        pairs[2 * i] = knots[i].x;
        pairs[2 * i + 1] = knots[i].y;
    }
    CharCliSendCompassDraw(stroke, count, pairs);
}

// An array value's little-endian words.
std::vector<uint32_t> IWords(const Realm::Value& v)
{
    std::vector<uint32_t> out;
    for (size_t at = 0; at + 4 <= v.bytes.size(); at += 4)
        out.push_back((uint32_t)v.bytes[at] | (uint32_t)v.bytes[at + 1] << 8 | (uint32_t)v.bytes[at + 2] << 16 |
                      (uint32_t)v.bytes[at + 3] << 24);
    return out;
}

class RealmCompassTest : public RealmValeFixture
{
protected:
    RealmCompassTest()
        : RealmValeFixture(ValeContent(730010),
                           {{CHAR_MSG_MINIMAP_DRAW,
                             [](uintptr_t w)
                             {
                                 const CharMinimapDrawMsg& m = *(const CharMinimapDrawMsg*)w;
                                 std::ostringstream out;
                                 out << "draw stroke " << m.value << ":";
                                 for (unsigned i = 0; i < 2 * m.knotCount; ++i)
                                     out << " " << (int32_t)m.knots[i];
                                 return out.str();
                             }}})
    {
    }
};

TEST_F(RealmCompassTest, TwentyWaitingKnotsReachTheOtherMemberInTwoMessages)
{
    const CompassCanvasIo io = {ISendThroughTheClient, nullptr, nullptr};
    CCompassCanvas canvas(io, 0);
    // A stroke from (-96, -192) south-west: knots (-1, -2), (-2, -4), ... (-20, -40).
    ASSERT_TRUE(canvas.MouseDown({-96, -192}, 0));
    for (int i = 2; i <= 19; ++i)
        canvas.MouseMove({(float)-i * 96, (float)-i * 192}, (uint32_t)(i * 30));
    canvas.MouseUp({-96 * 20, -192 * 20}, 600);
    ASSERT_EQ(canvas.WaitingKnots(), 20u);
    canvas.Update(700, 0.7f, {0, 0, 256, 256}, {{0, 0}, {0, 1}});
    Serve();
    ASSERT_EQ(otherGot.size(), 2u);
    ASSERT_EQ(otherGot[0].id, 145);
    ASSERT_EQ(otherGot[1].id, 145);
    EXPECT_EQ(otherGot[0].values[1].words, std::vector<uint32_t>{7}); // the first free stroke id
    const std::vector<uint32_t> first = IWords(otherGot[0].values[2]), second = IWords(otherGot[1].values[2]);
    ASSERT_EQ(first.size(), 16u);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(first[0], 0xFFFEFFFFu);  // (-1, -2)
    EXPECT_EQ(first[1], 0xFFFCFFFEu);  // (-2, -4)
    EXPECT_EQ(second[3], 0xFFD8FFECu); // (-20, -40)
    EXPECT_TRUE(clientGot.empty()) << "the drawer gets no echo";
}

TEST_F(RealmCompassTest, TheOtherMembersStrokeReachesTheClientWithSignedKnots)
{
    Realm::Message m;
    m.id = 43;
    m.values = {Realm::W(3), Realm::BW({0xFFFBFFFDu, 0x00020001u, 0x7FFF8000u})};
    std::string note;
    ASSERT_TRUE(instance.OnMessage(kOther, m, &note));
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"1000009e draw stroke 3: -3 -5 1 2 -32768 32767"});
    // Removed from the party, the client is drawn to no more; nor are its own strokes and flags
    // the party's.
    ServeOther(169, {2});
    s.Trace();
    ASSERT_TRUE(instance.OnMessage(kOther, m, &note));
    EXPECT_EQ(s.Trace(), std::vector<std::string>{});
    EXPECT_EQ(note, "player 1 draws 3 knots of stroke 3 on the compass, echoed to 0 members");
    otherGot.clear();
    clientGot.clear();
    Realm::Message flag;
    flag.id = 27;
    flag.values = {Realm::WS({0, 0}), Realm::W(0)};
    ASSERT_TRUE(instance.OnMessage(kClient, flag, &note));
    EXPECT_EQ(Ids(otherGot), std::vector<uint16_t>{});
    EXPECT_EQ(Ids(clientGot).size(), 1u); // its own flag, to itself
}

uint32_t IBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST_F(RealmCompassTest, CommandFlagsReachEveryMemberAsTheirPositions)
{
    struct Case
    {
        const char* name;
        uint16_t id;
        std::vector<Realm::Value> values;
        uint16_t out; // 0: nothing goes out
        std::vector<std::vector<uint32_t>> words;
    } cases[] = {
        {"the party flag as the map target", 27, {Realm::WS({IBits(100), IBits(-50)}), Realm::W(0)}, 103,
         {{IBits(100), IBits(-50)}, {0}}},
        {"a hero's flag as the hero's point", 26, {Realm::W(55), Realm::WS({IBits(-7), IBits(8)}), Realm::W(2)}, 102,
         {{55}, {IBits(-7), IBits(8)}, {2}}},
        {"a flag taken away", 27, {Realm::WS({IBits(INFINITY), IBits(INFINITY)}), Realm::W(0)}, 103,
         {{IBits(INFINITY), IBits(INFINITY)}, {0}}},
        {"a flag without its point", 27, {}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clientGot.clear();
        otherGot.clear();
        Realm::Message m;
        m.id = c.id;
        m.values = c.values;
        std::string note;
        ASSERT_TRUE(instance.OnMessage(kOther, m, &note));
        for (const auto* got : {&clientGot, &otherGot})
        {
            if (!c.out)
            {
                EXPECT_TRUE(got->empty());
                continue;
            }
            ASSERT_EQ(got->size(), 1u);
            EXPECT_EQ((*got)[0].id, c.out);
            ASSERT_EQ((*got)[0].values.size(), c.words.size());
            for (size_t i = 0; i < c.words.size(); ++i)
                EXPECT_EQ((*got)[0].values[i].words, c.words[i]) << i;
        }
    }
}

} // namespace

// The character objects of character agents in a game session: control, held items, agent events,
// the controlled character's movement, facing and position reports, and hostile values.
#include "Engine/Agent/Agent.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

using namespace Realm;

namespace
{
constexpr uint32_t kCharAgentTeam = 0x7EA3;
constexpr uint32_t kCharAgentBundle = 900; // the item type stand-in makes this one a bundle

std::vector<std::string> s_charAgentView;

uint32_t ICharAgentBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

float ICharAgentFloat(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

std::string ICharAgentHex(uint32_t v)
{
    char text[16];
    snprintf(text, sizeof(text), "%x", v);
    return text;
}

std::map<uint32_t, GameSession::Formatter> ICharAgentRecorded()
{
    const auto pair = [](uintptr_t w) {
        const uint32_t* p = (const uint32_t*)w;
        return std::to_string(p[0]) + "," + std::to_string(p[1]);
    };
    const auto word = [](uintptr_t w) { return std::to_string(w); };
    return {
        {CHAR_MSG_CONTROL_GAINED, word}, {CHAR_MSG_CONTROL_LOST, nullptr}, {CHAR_MSG_BUNDLE_TAKEN, pair},
        {CHAR_MSG_BUNDLE_DROPPED, [](uintptr_t w) { return std::to_string(*(const uint32_t*)w); }},
        {CHAR_MSG_STOPPED, nullptr},      {CHAR_MSG_AGENT_EVENT_48, pair},
    };
}

void ICharAgentView(const CharAgentViewCall& c)
{
    static const char* const kOps[] = {"",          "create",  "gone",     "allegiance",  "controlled",
                                       "held",      "composite", "aura",   "flagsA",      "flagsB",
                                       "event",     "event22", "float",    "message",     "professions",
                                       "forget",    "appearance", "gain",  "gainKind",    "observe",
                                       "marker",    "select",  "shot",     "landing"};
    static_assert(sizeof(kOps) / sizeof(kOps[0]) == CHAR_AV_LANDING + 1);
    std::string line = std::string(kOps[c.op]) + " " + std::to_string(c.agent);
    for (uint32_t a : c.args)
        line += " " + ICharAgentHex(a);
    if (c.op == CHAR_AV_SHOT)
        for (uint32_t a : c.extra)
            line += " " + ICharAgentHex(a);
    s_charAgentView.push_back(line);
}

// Message 32 for a character agent standing still at (x, y) on plane 0, facing +x.
std::vector<Value> ICharAgentCreate(uint32_t agent, uint32_t classId, uint32_t team, float x, float y)
{
    const uint32_t inf = ICharAgentBits(INFINITY);
    return {W(agent), W(classId), W(VY_AGENTDEF_CHAR), W(0), WS({ICharAgentBits(x), ICharAgentBits(y)}), W(0),
            WS({ICharAgentBits(1), ICharAgentBits(0)}), W(0), W(ICharAgentBits(200)), W(ICharAgentBits(1)), W(ICharAgentBits(20)), W(team), W(ICharAgentBits(0)),
            W(0), W(0), W(0), W(0), WS({0, 0}), WS({inf, inf}), W(0), W(0), WS({inf, inf}), W(0)};
}

std::vector<uint32_t> ICharAgentWords(const Message& m)
{
    std::vector<uint32_t> out = {m.id};
    for (const Value& v : m.values)
        out.insert(out.end(), v.words.begin(), v.words.end());
    return out;
}

std::vector<std::vector<uint32_t>> ICharAgentAllWords(const std::vector<Message>& sent)
{
    std::vector<std::vector<uint32_t>> out;
    for (const Message& m : sent)
        out.push_back(ICharAgentWords(m));
    return out;
}

// A session whose player 5 controls agent 40 at (1000, 1000), with an agent view recorder.
// The agent's name as the client gives it, its code units up to the end.
std::vector<uint16_t> ICharAgentName(uint32_t agent)
{
    const uint16_t* name = CharCliAgentGetName(agent);
    std::vector<uint16_t> units;
    while (name && *name)
        units.push_back(*name++);
    return units;
}

class CharAgentSession : public ::testing::Test
{
protected:
    CharAgentSession() : s(ICharAgentRecorded())
    {
        s_charAgentView.clear();
        CharCliSetAgentViewProc(ICharAgentView);
        CharCliSetItemTypeProc([](uint32_t item) { return item == kCharAgentBundle ? 6u : 2u; });
        AgentSetWorldRect({0, 0, 10000, 10000});
        EXPECT_TRUE(s.Send(31, {W(1000)}));
        EXPECT_TRUE(s.Send(242, {W(kCharAgentTeam)}));
        EXPECT_TRUE(s.Send(89, {W(5), W(40), W(0), W(1), W(0), W(0), T(u"Ayla Vern")}));
        EXPECT_TRUE(s.Send(32, ICharAgentCreate(40, CHAR_CLASS_PLAYER_BASE + 5, kCharAgentTeam, 1000, 1000)));
        EXPECT_TRUE(s.Send(34, {W(40), W(1)}));
    }
    ~CharAgentSession() override
    {
        CharCliSetAgentViewProc(nullptr);
        CharCliSetItemTypeProc(nullptr);
    }

    GameSession s;
};
} // namespace

// The player's own agent becomes the controlled character; held items tell the interface when a
// bundle is taken and put down; the agent view gets each prop in its own slot.
TEST_F(CharAgentSession, ControlHeldItemsAndEvents)
{
    EXPECT_EQ(CharCliGetControlledPlayerId(), 5u);
    EXPECT_EQ(CharCliAgentGetAllegiance(40), (uint32_t)CHAR_ALLEGIANCE_OWN);
    EXPECT_EQ(s_charAgentView, (std::vector<std::string>{"professions 40 0 1 0 0", "create 40 30000005 5 1 0",
                                                         "controlled 40 1 0 0 0"}));
    s_charAgentView.clear();

    ASSERT_TRUE(s.Send(110, {W(40), W(kCharAgentBundle), W(0), W(0), W(33), W(0), W(0), W(0), W(0), W(0)}));
    EXPECT_EQ(CharCliAgentGetBundle(40), kCharAgentBundle);
    EXPECT_EQ(CharCliControlledGetBundle(), kCharAgentBundle);
    EXPECT_EQ(CharCliAgentGetProp(40, 5), 33u); // prop 3 shows in slot 5
    ASSERT_TRUE(s.Send(111, {W(40), W(0), W(901)}));
    EXPECT_EQ(CharCliAgentGetBundle(40), 0u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000021 5", "10000031 40,900", "10000032 40"}));
    ASSERT_GE(s_charAgentView.size(), 10u);
    EXPECT_EQ(s_charAgentView[0], "held 40 0 384 0 0");
    EXPECT_EQ(s_charAgentView[3], "held 40 5 21 0 0");
    EXPECT_EQ(s_charAgentView[9], "held 40 0 385 0 0");

    // Agent events: the stash of 23..27 feeds one event 22 and is then empty; 14 and 15 fill the
    // per-agent composite slots; with client flag 2 the view hears nothing but the stash of event
    // 10 still fills.
    s_charAgentView.clear();
    ASSERT_TRUE(s.Send(159, {W(24), W(40), W(7)}));
    ASSERT_TRUE(s.Send(159, {W(22), W(40), W(1)}));
    ASSERT_TRUE(s.Send(159, {W(22), W(40), W(2)}));
    ASSERT_TRUE(s.Send(159, {W(26), W(40), W(9)}));
    ASSERT_TRUE(s.Send(159, {W(22), W(40), W(3)}));
    ASSERT_TRUE(s.Send(160, {W(14), W(40), W(2), W(0x5000)}));
    ASSERT_TRUE(s.Send(160, {W(15), W(40), W(4), W(0x66)}));
    ASSERT_TRUE(s.Send(159, {W(64), W(40), W(0)}));
    EXPECT_EQ(s_charAgentView, (std::vector<std::string>{"event22 40 0 1 7 0", "event22 40 0 2 0 0", "event22 40 2 3 9 0",
                                                "composite 40 5000 0 0 0", "composite 40 66 0 0 0"}));
    EXPECT_EQ(CharCliAgentGetCompositeFileId(40, 2), 0x5000u);
    EXPECT_EQ(CharCliAgentGetCompositeDye(40, 4), 0x66u);
    EXPECT_EQ(CharCliGetEvent64Agent(), 40u);
    s_charAgentView.clear();
    ASSERT_TRUE(s.Send(91, {W(2)}));
    ASSERT_TRUE(s.Send(159, {W(0), W(40), W(0x77)}));
    ASSERT_TRUE(s.Send(159, {W(10), W(40), W(5)}));
    ASSERT_TRUE(s.Send(91, {W(0)}));
    ASSERT_TRUE(s.Send(162, {W(16), W(40), W(ICharAgentBits(0.25f))}));
    EXPECT_EQ(CharCliAgentGetCompositeData(40), 0u);
    EXPECT_EQ(s_charAgentView, (std::vector<std::string>{"float 40 10 0 5 " + ICharAgentHex(ICharAgentBits(0.25f))}));

    // A reset returns the accessors to their defaults.
    CharCliReset();
    EXPECT_EQ(CharCliGetControlledPlayerId(), 0u);
    EXPECT_EQ(CharCliControlledGetBundle(), 0u);
    EXPECT_EQ(CharCliGetEvent64Agent(), 0u);
    EXPECT_EQ(CharCliGetPlayerTeamToken(), 0u);
    EXPECT_EQ(CharCliAgentGetStatus(40), 0u);
    EXPECT_EQ(CharCliReportPosition(), 0);
}

// The target and the auto-target marker reach the game server as message 193.
TEST_F(CharAgentSession, TargetGoesToTheServer)
{
    s.Sent();
    CharCliSendTarget(41, 0);
    CharCliSendTarget(41, 40);
    EXPECT_EQ(ICharAgentAllWords(s.Sent()), (std::vector<std::vector<uint32_t>>{{193, 41, 0}, {193, 41, 40}}));
}

// Position reports at the thresholds, a move to a point, and the map's far edge.
TEST_F(CharAgentSession, MoveToPointAndPositionReports)
{
    const auto teleport = [&](float x, float y, uint32_t plane) {
        ASSERT_TRUE(s.Send(44, {W(40), WS({ICharAgentBits(x), ICharAgentBits(y)}), W(plane)}));
    };
    s.Sent();
    EXPECT_EQ(CharCliReportPosition(), 1);
    teleport(1000.9f, 1000.9f, 0);
    EXPECT_EQ(CharCliReportPosition(), 1);
    teleport(1001.0f, 1000.0f, 0);
    EXPECT_EQ(CharCliReportPosition(), 1);
    teleport(1001.0f, 1000.0f, 1);
    EXPECT_EQ(CharCliReportPosition(), 1);
    EXPECT_EQ(ICharAgentAllWords(s.Sent()), (std::vector<std::vector<uint32_t>>{
                                       {71, ICharAgentBits(1000), ICharAgentBits(1000), 0},
                                       {71, ICharAgentBits(1001), ICharAgentBits(1000), 0},
                                       {71, ICharAgentBits(1001), ICharAgentBits(1000), 1},
                                   }));
    teleport(1000, 1000, 0);

    // The agents' world reaches 1024 units past the map: its far edges are outside.
    EXPECT_EQ(CharCliControlledMoveToPoint({11024, 500, 0}), 0);
    EXPECT_EQ(CharCliControlledMoveToPoint({500, 11024, 0}), 0);
    EXPECT_TRUE(s.Sent().empty());

    ASSERT_EQ(CharCliControlledMoveToPoint({1100, 1000, 0}), 1);
    EXPECT_EQ(ICharAgentAllWords(s.Sent()), (std::vector<std::vector<uint32_t>>{{62, ICharAgentBits(1100), ICharAgentBits(1000), 0}}));
    Vec2 velocity;
    AgentGetVelocity(&velocity, 40);
    EXPECT_GT(velocity.x, 0);
    EXPECT_EQ(velocity.y, 0);
    float x = 0, y = 0;
    CharCliControlledGetMoveTarget(&x, &y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(CharCliControlledRecentInput(), 1);
    // The server's clock may run far while the shown agent walks: its timers end at once.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.Send(30, {W(0x7FFFFFFF)}));
    ASSERT_TRUE(s.Send(30, {W(0x7FFFFFFF)}));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    s.Sent();
    // Walking there at 200 units a second takes half a second.
    for (int step = 0; step < 40; ++step)
        AgentUpdate(25);
    Vec2 at;
    AgentGetPosition(&at, 40);
    EXPECT_NEAR(at.x, 1100, 0.01);
    EXPECT_EQ(CharCliReportPosition(), 1);
    const std::vector<Message> sent = s.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(ICharAgentWords(sent.back())[0], 71u);
    EXPECT_NEAR(ICharAgentFloat(ICharAgentWords(sent.back())[1]), 1100, 0.01);

    // A target within walking distance 1 sends the request but gives no move order.
    ASSERT_EQ(CharCliControlledMoveToPoint({at.x + 0.5f, at.y, 0}), 1);
    AgentGetVelocity(&velocity, 40);
    EXPECT_EQ(velocity.x, 0);
    EXPECT_EQ(s.Sent().size(), 1u);
}

// The facing update turns the standing controlled character towards its move direction a
// quarter second after the direction is set: a third of a turn or more at full rate, less at a
// rate that doubles its fraction, and not at all below a tenth.
TEST_F(CharAgentSession, FacingUpdateTurnsByTheAngleDifference)
{
    CharCliControlledSetAutoFace(true);
    struct Case
    {
        float angle;
        bool sent;
        float fraction;
    } cases[] = {
        {2.0943952f, true, 1.0f},
        {0.5235988f, true, 0.5f},
        {-0.5235988f, true, 0.5f},
        {0.9f * 0.10471976f, false, 0},
        {3.0f, true, 1.0f},
    };
    s.Sent();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        CharCliControlledMoveTo(std::cos(c.angle), std::sin(c.angle));
        ASSERT_TRUE(s.Send(30, {W(249)}));
        EXPECT_TRUE(s.Sent().empty());
        ASSERT_TRUE(s.Send(30, {W(1)}));
        const std::vector<Message> sent = s.Sent();
        if (!c.sent)
        {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<uint32_t> words = ICharAgentWords(sent[0]);
        ASSERT_EQ(words.size(), 3u);
        EXPECT_EQ(words[0], 64u);
        EXPECT_NEAR(ICharAgentFloat(words[1]), c.angle, 1e-5);
        EXPECT_NEAR(ICharAgentFloat(words[2]), c.fraction, 1e-5);
    }

    // With auto-face off the update does not poll: the longest clock steps the server can send
    // pass at once.
    CharCliControlledSetAutoFace(false);
    CharCliControlledMoveTo(0, 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.Send(30, {W(0x7FFFFFFF)}));
    ASSERT_TRUE(s.Send(30, {W(0x7FFFFFFF)}));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_TRUE(s.Sent().empty());

    // A dead controlled character refuses moves and keeps no timers.
    ASSERT_TRUE(s.Send(240, {W(40), W(0x10)}));
    EXPECT_EQ(CharCliControlledMoveTo(0, 1), ~1);
    EXPECT_EQ(CharCliControlledMoveToPoint({1200, 1000, 0}), 0);
    EXPECT_EQ(CharCliReportPosition(), ~1);
    ASSERT_TRUE(s.Send(30, {W(3000)}));
    EXPECT_TRUE(s.Sent().empty());
    EXPECT_EQ(CharCliAgentGetStatus(40), 0x10u);
}

// Hostile values of the agent messages are logged once each and dropped; the session goes on.
TEST_F(CharAgentSession, HostileValuesAreLoggedAndDropped)
{
    ASSERT_TRUE(s.Send(86, {W(3), W(0), W(0), W(0), W(0), W(0), W(0), W(0), T(u"")}));
    ASSERT_TRUE(s.Send(32, ICharAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, kCharAgentTeam, 2000, 2000)));
    struct Case
    {
        const char* what;
        uint16_t id;
        std::vector<Value> values;
    } cases[] = {
        {"held item prop past 8", 111, {W(40), W(9), W(1)}},
        {"held items of an agent without a character", 109, {W(77), W(1), W(2)}},
        {"one held item of an agent without a character", 111, {W(77), W(0), W(2)}},
        {"composite file from source 5", 160, {W(14), W(40), W(5), W(1)}},
        {"composite dye from source 5", 160, {W(15), W(40), W(0xFFFFFFFF), W(1)}},
        {"composite data past the agent limit", 159, {W(0), W(CHAR_AGENT_LIMIT), W(1)}},
        {"status at the agent limit", 240, {W(CHAR_AGENT_LIMIT), W(1)}},
        {"status past the agent limit", 241, {W(0xFFFFFFFF), W(1)}},
        {"control of a monster", 34, {W(41), W(1)}},
        {"agent of an undescribed monster class", 32,
         ICharAgentCreate(42, CHAR_CLASS_MONSTER_BASE + 0xFFF, kCharAgentTeam, 2000, 2100)},
        {"agent of a player past the player limit", 32,
         ICharAgentCreate(43, CHAR_CLASS_PLAYER_BASE + 0x0FFFFFFF, kCharAgentTeam, 2000, 2200)},
    };
    s.ErrorLines();
    for (const Case& c : cases)
    {
        ASSERT_TRUE(s.Send(c.id, c.values)) << c.what;
        EXPECT_EQ(s.ErrorLines(), 1u) << c.what;
    }
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(CharCliAgentGetCompositeFileId(40, 0), 0u);
    ASSERT_TRUE(s.Send(111, {W(40), W(8), W(5)}));
    EXPECT_EQ(CharCliAgentGetProp(40, 8), 5u);
    EXPECT_EQ(s.ErrorLines(), 0u);
    // The agent of the undescribed class is named as an agent the client never heard of.
    const std::vector<uint16_t> unknown = ICharAgentName(77);
    EXPECT_FALSE(unknown.empty());
    EXPECT_EQ(ICharAgentName(42), unknown);
}

// Leaving the game clears the client's tables while the agents live on until the map goes: a
// monster whose class the tables no longer describe reads as a class without data and no name.
TEST_F(CharAgentSession, AMonsterOutlivingTheTablesReadsAsUndescribed)
{
    ASSERT_TRUE(s.Send(86, {W(3), W(7), W(7), W(7), W(7), W(7), W(7), W(7), T(u"\x010c")}));
    ASSERT_TRUE(s.Send(32, ICharAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, kCharAgentTeam, 2000, 2000)));
    EXPECT_EQ(CharCliAgentGetClassData(41)[0], 7u);
    const std::vector<uint16_t> unknown = ICharAgentName(77);
    EXPECT_NE(ICharAgentName(41), unknown);

    CharCliReset();
    const uint32_t* data = CharCliAgentGetClassData(41);
    EXPECT_EQ(std::vector<uint32_t>(data, data + 8), std::vector<uint32_t>(8, 0u));
    EXPECT_EQ(CharCliAgentGetClassCode(41), 0u);
    EXPECT_EQ(ICharAgentName(41), unknown);
}

// The agent view hears what the client learns of a character: its professions (89 with an agent,
// 166), that it is forgotten (62, and 90 for a player's agent), the monster class it is shown as
// (174) and the gains of stats 0 to 4 over the controlled character (238). What names no
// character, no described class or an agent the per-agent table refuses is logged and reaches
// nothing.
TEST_F(CharAgentSession, TheAgentViewHearsProfessionsForgettingLooksAndGains)
{
    ASSERT_TRUE(s.Send(86, {W(3), W(0), W(0), W(0), W(0), W(0), W(0), W(0), T(u"\x010c")})); // named by string 12
    ASSERT_NE(CharCliMonsterGetClassData(3), nullptr);
    ASSERT_TRUE(s.Send(32, ICharAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, kCharAgentTeam, 2000, 2000)));
    s_charAgentView.clear();
    const uint32_t warriorLook = CharCliAppearanceMake(3, 4);
    struct Case
    {
        const char* what;
        uint16_t id;
        std::vector<Value> values;
        std::vector<std::string> view;
    } cases[] = {
        {"player info with an agent", 89, {W(6), W(50), W(warriorLook), W(7), W(0), W(0), T(u"Bren")},
         {"professions 50 4 7 0 0"}},
        {"player info without an agent", 89, {W(7), W(0), W(warriorLook), W(7), W(0), W(0), T(u"Cade")}, {}},
        {"a player's reset forgets its agent", 90, {W(6)}, {"forget 50 0 0 0 0"}},
        {"professions shown", 166, {W(41), W(3), W(9)}, {"professions 41 3 9 0 0"}},
        {"shown as monster class 3", 174, {W(40), W(3)}, {"appearance 40 20000003 0 0 0"}},
        {"shown as itself again", 174, {W(40), W(0)}, {"appearance 40 0 0 0 0"}},
        {"a gain of stat 0", 238, {W(0), W(5)}, {"gain 40 5 0 0 0"}},
        {"a gain of stat 3", 238, {W(3), W(7)}, {"gainKind 40 2 7 0 0"}},
        {"a gain of stat 5", 238, {W(5), W(7)}, {}},
        {"a loss of stat 1", 238, {W(1), W(0xFFFFFFFF)}, {}},
        {"agent forgotten", 62, {W(41)}, {"forget 41 0 0 0 0"}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(s.Send(c.id, c.values)) << c.what;
        EXPECT_EQ(s_charAgentView, c.view) << c.what;
        s_charAgentView.clear();
    }

    // The class shown is the one the queries answer for.
    ASSERT_TRUE(s.Send(174, {W(40), W(3)}));
    EXPECT_EQ(CharCliAgentGetClassData(40), CharCliGetClassData(CHAR_CLASS_MONSTER_BASE + 3));
    ASSERT_TRUE(s.Send(174, {W(40), W(0)}));
    EXPECT_EQ(CharCliAgentGetClassData(40), CharCliPlayerGetInfo(5));
    s_charAgentView.clear();

    const Case refused[] = {
        {"appearance of an agent without a character", 174, {W(77), W(3)}, {}},
        {"appearance of a class never described", 174, {W(40), W(0xFFF)}, {}},
        {"event 36 of an agent past the per-agent table", 159, {W(36), W(CHAR_AGENT_LIMIT), W(1)}, {}},
        {"event 37 of an agent past the per-agent table", 159, {W(37), W(0xFFFFFFFF), W(1)}, {}},
    };
    s.ErrorLines();
    for (const Case& c : refused)
    {
        ASSERT_TRUE(s.Send(c.id, c.values)) << c.what;
        EXPECT_EQ(s.ErrorLines(), 1u) << c.what;
        EXPECT_TRUE(s_charAgentView.empty()) << c.what;
    }
    EXPECT_EQ(CharCliAgentGetClassData(40), CharCliPlayerGetInfo(5));

    // The effect request goes out while the controlled character exists.
    s.Sent();
    CharCliBuffSendMsg41(901);
    EXPECT_EQ(ICharAgentAllWords(s.Sent()), (std::vector<std::vector<uint32_t>>{{41, 901}}));
}

// A skill's target type outside the known ones allows no target and is logged.
TEST_F(CharAgentSession, SkillTargetOfAnUnknownTypeAllowsNothing)
{
    // Entering the map as player 5 makes agent 40 the controlled one.
    ASSERT_TRUE(s.Send(420, {W(5), W(12), W(MISSION_MAP_OUTPOST), W(3), W(5), W(0), W(0x1234), WS({0, 0}), W(0),
                             W(0), W(4), T(u"Ayla Vern"), B({0, 0, 0, 0, 0, 0, 0, 0})}));
    ASSERT_EQ(CharCliAgentGetControlled(), 40u);
    EXPECT_EQ(CharCliSkillCanTarget(0, 40), 1); // the living controlled agent itself
    s.ErrorLines();
    for (uint32_t type : {20u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(CharCliSkillCanTarget(type, 40), 0) << type;
        EXPECT_EQ(s.ErrorLines(), 1u) << type;
    }
}

// The game server's shot (164: agent, aim x, y and plane, flight time, effect row, landing key and
// a byte not used) and the wait for its landing (167: agent, key, kind) reach the agent view whole,
// for a character or a gadget; for an agent the server does not have they are logged and dropped.
TEST_F(CharAgentSession, AShotAndWhatWaitsForItsLandingReachTheAgentView)
{
    // A gadget agent, its client stood in for.
    AgentRegisterDef(VY_AGENTDEF_GADGET, [](uint32_t agent, uint32_t, uint32_t, AgentNotifyFunc* notify, float*, uint32_t*) {
        *notify = [](const AgentNotifyData*) {};
        return (void*)(uintptr_t)agent;
    });
    std::vector<Value> gadget = ICharAgentCreate(60, 3, 0, 1500, 1500);
    gadget[2] = W(VY_AGENTDEF_GADGET);
    ASSERT_TRUE(s.Send(32, gadget));
    s_charAgentView.clear();
    s.ErrorLines();
    const uint32_t x = ICharAgentBits(1200.5f), y = ICharAgentBits(-30), flight = ICharAgentBits(0.75f);
    for (uint32_t agent : {40u, 60u})
    {
        ASSERT_TRUE(s.Send(164, {W(agent), WS({x, y}), W(2), W(flight), W(143), W(0xABCD0001), W(9)}));
        ASSERT_TRUE(s.Send(167, {W(agent), W(0xABCD0001), W(3)}));
    }
    const std::string shot = " " + ICharAgentHex(x) + " " + ICharAgentHex(y) + " 2 " + ICharAgentHex(flight) + " 8f abcd0001";
    EXPECT_EQ(s_charAgentView, (std::vector<std::string>{"shot 40" + shot, "landing 40 abcd0001 3 0 0", "shot 60" + shot,
                                                         "landing 60 abcd0001 3 0 0"}));
    EXPECT_EQ(s.ErrorLines(), 0u);

    s_charAgentView.clear();
    ASSERT_TRUE(s.Send(164, {W(77), WS({x, y}), W(0), W(flight), W(1), W(1), W(0)}));
    ASSERT_TRUE(s.Send(167, {W(77), W(1), W(0)}));
    EXPECT_TRUE(s_charAgentView.empty());
    EXPECT_EQ(s.ErrorLines(), 2u);
}

// Agents moving and turning: the server's movements replayed on the predicted twin, the local
// player's commands, facings, turns, a maximum speed of 0, and two agents meeting.
#include "Tests/Engine/Agent/AgentTestSupport.h"

#include <cmath>

namespace
{

constexpr float PI_F = 3.14159265f;

float IAngle(uint32_t agent)
{
    Vec2 d;
    AgentGetDirection(&d, agent);
    return std::atan2(d.y, d.x);
}

TEST_F(AgentTest, AServerMovementReachesThePredictedTwinThroughTheReplay)
{
    AgentSendMsg(AgentCreateMsg({}));
    AgentSendMsg(AgentMoveMsg(1, 1100, 1000));
    // Not yet: the predicted twin waits for the replay of the recorded movement.
    Vec2 v;
    EXPECT_EQ(AgentGetVelocity(&v, 1)->x, 0.0f);
    Run(500);
    EXPECT_NEAR(Position(1).x, 1050, 2);
    EXPECT_NEAR(AgentGetVelocity(&v, 1)->x, 100, 0.01);
    Run(600);
    EXPECT_FLOAT_EQ(Position(1).x, 1100);
    EXPECT_FLOAT_EQ(Position(1).y, 1000);
    EXPECT_EQ(Codes(1), (std::vector<uint32_t>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_ARRIVED}));
}

TEST_F(AgentTest, ALocalMoveTakesTheDistanceOverTheSpeedAndReportsItsUserValue)
{
    AgentSendMsg(AgentCreateMsg({}));
    AgentSendMsg(AgentTick(0));
    const AgentPoint target = {{1100, 1000}, 0, nullptr};
    // 100 units at 200 x 0.5 units a second: 1000 ms.
    AgentMoveTo(1, target, 0.5f, 1, 7);
    AgentUpdate(999);
    EXPECT_EQ(Codes(1).size(), 1u);
    AgentUpdate(1);
    ASSERT_EQ(AgentNotes().size(), 2u);
    EXPECT_EQ(AgentNotes()[1].code, AGENT_NOTIFY_ARRIVED);
    EXPECT_EQ(AgentNotes()[1].value, 7u);
    EXPECT_FLOAT_EQ(Position(1).x, 1100);

    // Within one unit: done in 1 ms, no velocity, no facing change.
    AgentSetFacing(1, {0, 1}, 1);
    AgentMoveTo(1, {{1100.5f, 1000}, 0, nullptr}, 0.5f, 1, 8);
    Vec2 v;
    EXPECT_EQ(AgentGetVelocity(&v, 1)->x, 0.0f);
    AgentUpdate(1);
    EXPECT_EQ(AgentNotes().back().code, AGENT_NOTIFY_ARRIVED);
    EXPECT_EQ(AgentNotes().back().value, 8u);
    Vec2 after;
    AgentGetDirection(&after, 1);
    EXPECT_EQ(after.x, 0.0f);
    EXPECT_EQ(after.y, 1.0f);
}

TEST_F(AgentTest, FacingModesTurnTheGivenDirection)
{
    AgentSendMsg(AgentCreateMsg({}));
    struct Case
    {
        uint32_t mode;
        float x, y;
    };
    const Case cases[] = {
        {1, 1, 0},           {2, 0.894f, -0.447f},  {3, 0.894f, 0.447f}, {4, -1, 0},
        {5, -0.707f, -0.707f}, {6, -0.707f, 0.707f}, {7, 0, -1},          {8, 0, 1},
    };
    for (const Case& c : cases)
    {
        AgentSetFacing(1, {0, -1}, 1);
        AgentSetFacing(1, {1, 0}, c.mode);
        Vec2 d;
        AgentGetDirection(&d, 1);
        EXPECT_NEAR(d.x, c.x, 0.01) << c.mode;
        EXPECT_NEAR(d.y, c.y, 0.01) << c.mode;
    }
    // Mode 0 and 9..15 leave it.
    AgentSetFacing(1, {0, -1}, 9);
    Vec2 d;
    AgentGetDirection(&d, 1);
    EXPECT_EQ(d.y, 1.0f);
}

TEST_F(AgentTest, TurnsTakeTheShortWayAtAClampedRate)
{
    AgentSendMsg(AgentCreateMsg({}));
    AgentSendMsg(AgentTick(0));
    // Rate 100 is clamped to 20 pi: half a turn in 50 ms.
    AgentTurnTo(1, PI_F, 100.0f, 3);
    AgentUpdate(25);
    EXPECT_NEAR(std::fabs(IAngle(1)), PI_F / 2, 0.05);
    AgentUpdate(30);
    EXPECT_EQ(AgentNotes().back().code, AGENT_NOTIFY_TURN_DONE);
    EXPECT_EQ(AgentNotes().back().value, 3u);
    EXPECT_NEAR(std::fabs(IAngle(1)), PI_F, 0.001);

    // From -pi + 0.1 to pi at 1 rad/s: 0.1 rad through -pi, 100 ms.
    AgentSetFacing(1, {std::cos(-PI_F + 0.1f), std::sin(-PI_F + 0.1f)}, 1);
    AgentTurnTo(1, PI_F, 1.0f, 4);
    AgentUpdate(50);
    EXPECT_NEAR(IAngle(1), -PI_F + 0.05f, 0.002);
    AgentUpdate(48);
    EXPECT_NE(AgentNotes().back().value, 4u);
    AgentUpdate(3);
    EXPECT_EQ(AgentNotes().back().code, AGENT_NOTIFY_TURN_DONE);
    EXPECT_EQ(AgentNotes().back().value, 4u);

    // Rate 0.001 is clamped to pi / 100: 0.1 rad take 3183 ms. (Both clocks together first, so
    // that the predicted one runs at real time.)
    AgentSendMsg({31, AgentGetPredictedTime()});
    AgentSetFacing(1, {1, 0}, 1);
    AgentTurnTo(1, 0.1f, 0.001f, 5);
    Run(3000, 100);
    EXPECT_NE(AgentNotes().back().value, 5u);
    Run(200, 100);
    EXPECT_EQ(AgentNotes().back().value, 5u);

    // Without end until stopped.
    AgentTurnTo(1, INFINITY, 1.0f, 6);
    const float start = IAngle(1);
    Run(500);
    EXPECT_NEAR(IAngle(1), start + 0.5f, 0.01);
    AgentStopTurn(1, 9);
    EXPECT_EQ(AgentNotes().back().code, AGENT_NOTIFY_TURN_STOPPED);
    EXPECT_EQ(AgentNotes().back().value, 9u);
}

TEST_F(AgentTest, AMovementCancelsATurnSilentlyUnlessTheAgentTurnsWhileMoving)
{
    for (uint32_t flags : {(uint32_t)AGENT_FLAG_COLLIDE, (uint32_t)(AGENT_FLAG_COLLIDE | AGENT_FLAG_TURN_WHILE_MOVING)})
    {
        SCOPED_TRACE(flags);
        AgentNotes().clear();
        const uint32_t agent = flags == AGENT_FLAG_COLLIDE ? 1 : 2;
        AgentSendMsg(AgentCreateMsg({.agent = agent, .y = 1000.0f + 1000.0f * (float)agent, .flags = flags}));
        AgentTurnTo(agent, 3.0f, 0.5f, 1);
        AgentMoveTo(agent, {{1500, 1000.0f + 1000.0f * (float)agent}, 0, nullptr}, 1.0f, 0, 2);
        AgentSendMsg(AgentTick(0));
        AgentUpdate(100);
        const float angle = IAngle(agent);
        if (flags & AGENT_FLAG_TURN_WHILE_MOVING)
            EXPECT_NEAR(angle, 0.05f, 0.01);
        else
            EXPECT_EQ(angle, 0.0f);
        EXPECT_EQ(Codes(agent), std::vector<uint32_t>{AGENT_NOTIFY_CREATED});
    }
}

TEST_F(AgentTest, AZeroMaximumSpeedStandsStillUntilASpeedArrives)
{
    AgentSendMsg(AgentCreateMsg({.maxSpeed = 0}));
    AgentSendMsg(AgentTick(0));
    AgentMoveTo(1, {{1100, 1000}, 0, nullptr}, 0.5f, 1, 7);
    Run(1000);
    EXPECT_EQ(Position(1).x, 1000.0f);
    EXPECT_EQ(Codes(1), std::vector<uint32_t>{AGENT_NOTIFY_CREATED});
    AgentSendMsg({39, 1, AgentBits(200)});
    Run(1050);
    EXPECT_FLOAT_EQ(Position(1).x, 1100);
    EXPECT_EQ(AgentNotes().back().code, AGENT_NOTIFY_ARRIVED);
    EXPECT_EQ(AgentNotes().back().value, 7u);
}

TEST_F(AgentTest, AnAgentStopsAtTheClearanceOfAnotherStandingOnItsTarget)
{
    struct Case
    {
        const char* name;
        uint32_t team;
        float stopX;
    };
    // Bounding radii 20 and 30 with the def's spacing 56: clearance 106. The same team token with
    // team radii 10 and 15: clearance 2 x 10.
    const Case cases[] = {{"strangers", 0, 1500 - 106}, {"team mates", 7, 1500 - 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AgentClear(true);
        AgentNotes().clear();
        AgentSendMsg(AgentCreateMsg({.agent = 1, .radius = 20, .team = c.team, .teamRadius = 10}));
        AgentSendMsg(AgentCreateMsg({.agent = 2, .x = 1500, .radius = 30, .team = c.team, .teamRadius = 15}));
        AgentMoveTo(1, {{1500, 1000}, 0, nullptr}, 0.5f, 1, 11);
        for (int i = 0; i < 60; ++i)
            AgentSendMsg(AgentTick(100)), AgentUpdate(100);
        EXPECT_NEAR(Position(1).x, c.stopX, 0.5);
        EXPECT_EQ(Codes(1), (std::vector<uint32_t>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_STOPPED}));
        EXPECT_EQ(AgentNotes().back().value, 11u);
    }
}

TEST_F(AgentTest, AnAgentSentToAnotherArrivesAtItsClearance)
{
    AgentSendMsg(AgentCreateMsg({.agent = 1, .radius = 20}));
    AgentSendMsg(AgentCreateMsg({.agent = 2, .x = 1500, .radius = 30}));
    // Under local control the server's order passes the check without a replay; the
    // re-synchronisation then hands the predicted twin the whole order, target agent included.
    AgentSetFacing(1, {1, 0}, 0);
    AgentSendMsg({42, 1, AgentBits(1500), AgentBits(1000), 0, 0, 2});
    AgentResyncAll();
    Run(5000, 100);
    std::vector<AgentNote> moves;
    for (const AgentNote& n : AgentNotes())
        if (n.agent == 1 && n.code != AGENT_NOTIFY_CREATED)
            moves.push_back(n);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves[0].code, AGENT_NOTIFY_ARRIVED);
    EXPECT_EQ(moves[0].other, 2u);
    EXPECT_NEAR(Position(1).x, 1500 - 106, 1);
}

TEST_F(AgentTest, AServerTeleportTakesControlBackAndMovesBothTwins)
{
    AgentSendMsg(AgentCreateMsg({}));
    AgentMoveTo(1, {{1800, 1000}, 0, nullptr}, 0.5f, 1, 1);
    AgentSendMsg({44, 1, AgentBits(3000), AgentBits(4000), 0});
    EXPECT_EQ(Position(1).x, 3000.0f);
    EXPECT_EQ(Position(1).y, 4000.0f);
    Vec2 v;
    EXPECT_EQ(AgentGetVelocity(&v, 1)->x, 0.0f);
    Run(1000);
    EXPECT_EQ(Position(1).x, 3000.0f);
    EXPECT_EQ(Codes(1), std::vector<uint32_t>{AGENT_NOTIFY_CREATED});
}

TEST_F(AgentTest, TheServersFacingSparesTheLocallyControlledAgent)
{
    AgentSendMsg(AgentCreateMsg({.agent = 1}));
    AgentSendMsg(AgentCreateMsg({.agent = 2, .x = 3000}));
    AgentSetFacing(1, {0, 1}, 1);
    for (uint32_t agent : {1u, 2u})
        AgentSendMsg({37, agent, AgentBits(0), AgentBits(-1), 1});
    Vec2 d;
    EXPECT_EQ(AgentGetDirection(&d, 1)->y, 1.0f);
    EXPECT_EQ(AgentGetDirection(&d, 2)->y, -1.0f);
}

} // namespace

namespace
{

TEST_F(AgentTest, AWorldOfAFullTerrainHoldsAgentsAtItsFarCorner)
{
    // 4096 samples of 96 units: 393,216 units a side, beyond what 8-bit cell coordinates reach.
    AgentClear(true);
    AgentSetWorldRect({-196608, -196608, 196608, 196608});
    AgentSendMsg(AgentCreateMsg({.agent = 1, .x = 195000, .y = 195000}));
    AgentSendMsg(AgentCreateMsg({.agent = 2, .x = 195400, .y = 195000, .radius = 30}));
    AgentSendMsg(AgentCreateMsg({.agent = 3, .x = -195000, .y = -195000}));
    AgentMoveTo(1, {{195400, 195000}, 0, nullptr}, 1.0f, 1, 1);
    AgentMoveTo(3, {{-194000, -195000}, 0, nullptr}, 1.0f, 1, 2);
    Run(6000, 100);
    // Agent 1 meets agent 2 at their clearance; agent 3 arrives.
    EXPECT_NEAR(Position(1).x, 195400 - 106, 0.5);
    EXPECT_EQ(Codes(1), (std::vector<uint32_t>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_STOPPED}));
    EXPECT_EQ(Position(3).x, -194000.0f);
    EXPECT_EQ(Codes(3), (std::vector<uint32_t>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_ARRIVED}));
}

} // namespace

namespace
{

TEST_F(AgentTest, TheServersVersionOfTheLocalAgentIsCheckedAgainstThePrediction)
{
    struct Case
    {
        const char* name;
        uint32_t serverMs; // how long the server's twin walks before it stops
        float predictedY;  // where the predicted twin stands afterwards
    };
    // 200 x 0.5 units a second: 80 units stay within the check's reach and the local prediction
    // holds; 400 units are beyond 300, so every agent is taken back to the server's version.
    const Case cases[] = {{"close", 800, 1000}, {"far", 4000, 1400}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AgentClear(true);
        AgentSendMsg({31, 0});
        AgentSendMsg(AgentCreateMsg({}));
        AgentSetFacing(1, {1, 0}, 0);
        AgentSendMsg(AgentMoveMsg(1, 1000, 5000));
        for (uint32_t t = 0; t < c.serverMs; t += 100)
            AgentSendMsg(AgentTick(100));
        AgentSendMsg({40, 1});
        AgentUpdate(0);
        EXPECT_FLOAT_EQ(Position(1).x, 1000);
        EXPECT_FLOAT_EQ(Position(1).y, c.predictedY);
    }
}

TEST_F(AgentTest, DeferredServerMessagesApplyBetweenTimerSteps)
{
    AgentSendMsg(AgentCreateMsg({}));
    const AgentWords move = AgentMoveMsg(1, 1100, 1000);
    AgentUpdateQueueAdd(1, 31, move.data(), (unsigned)(4 * move.size()));
    const AgentWords teleport = {44, 1, AgentBits(5000), AgentBits(5000), 0};
    AgentUpdateQueueAdd(1, 0, teleport.data(), (unsigned)(4 * teleport.size()));
    // The next step of the synchronised clock applies both, in order; the replay then brings the
    // predicted twin to the teleport's point.
    Run(100);
    EXPECT_EQ(Position(1).x, 5000.0f);
    EXPECT_EQ(Position(1).y, 5000.0f);
}

} // namespace

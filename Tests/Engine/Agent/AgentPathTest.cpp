// Agents on a real path map: an obstacle circle on the way is walked around, one that holds the
// target stops the agent.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Tests/Engine/Agent/AgentTestSupport.h"
#include "Tests/Engine/Map/Path/PathTestMaps.h"

#include <cmath>

namespace
{

// The room R of the shared test map (x 0..2000, y 2000..3000) with its obstacle of radius 100 at
// (1000, 2500); the obstacle grid spans x 0..8192, y 0..4096.
class AgentPathTest : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        MapPathRegister();
        MapData* map = UseTwoPlanesMap();
        ASSERT_NE(map, nullptr);
        ASSERT_NE(map->path, nullptr);
        AgentSetWorldRect({0, 0, 8192, 4096});
    }
    void TearDown() override
    {
        AgentClear(true);
        MapDestroy();
        AgentTest::TearDown();
    }
    static void TearDownTestSuite() { MapComponentsResetForTests(); }
};

TEST_F(AgentPathTest, AnAgentWalksAroundAnObstacleOnItsWay)
{
    AgentSendMsg(AgentCreateMsg({.x = 500, .y = 2500, .maxSpeed = 400, .moveSpeed = 0.5f}));
    AgentSendMsg(AgentTick(0));
    AgentMoveTo(1, {{1500, 2500}, 0, nullptr}, 0.5f, 1, 21);
    float closest = INFINITY;
    for (int i = 0; i < 500 && Codes(1).size() < 2; ++i)
    {
        Run(20, 20);
        const Vec2 p = Position(1);
        closest = std::fmin(closest, std::hypot(p.x - 1000, p.y - 2500));
    }
    EXPECT_EQ(Codes(1), (std::vector<uint32_t>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_ARRIVED}));
    EXPECT_EQ(AgentNotes().back().value, 21u);
    EXPECT_FLOAT_EQ(Position(1).x, 1500);
    EXPECT_FLOAT_EQ(Position(1).y, 2500);
    // It kept its bounding radius off the obstacle.
    EXPECT_GE(closest, 100 + 20 - 1.0f);
}

TEST_F(AgentPathTest, AnAgentWhoseTargetLiesInAnObstacleIsBlockedAtItsEdge)
{
    AgentSendMsg(AgentCreateMsg({.x = 500, .y = 2500}));
    AgentSendMsg(AgentTick(0));
    AgentMoveTo(1, {{1000, 2540}, 0, nullptr}, 1.0f, 1, 22);
    Run(3000);
    EXPECT_EQ(Codes(1), (std::vector<uint32_t>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_STOPPED}));
    EXPECT_EQ(AgentNotes().back().value, 22u);
    const Vec2 p = Position(1);
    EXPECT_NEAR(std::hypot(p.x - 1000, p.y - 2500), 120, 1.0);
}

} // namespace

// Ghosts: their life from the sequence length or a given duration, the end callback, recycling
// after a frame, and following a view (middle, water surface).
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AvFlag.h"
#include "Vy/AgentView/AvGhost.h"

namespace
{

// Counts runs of the end callback. It lives outside the fixture because the callback is a lambda
// without captures, and SetUp zeroes it so that counts do not carry over between tests.
unsigned s_ghostEnds;

class AvGhostTest : public emtest::EngineModelTest
{
protected:
    void SetUp() override
    {
        emtest::EngineModelTest::SetUp();
        // Starts from a fresh fake world, so agents, water level and ground set by an earlier test
        // are gone before the manager starts.
        AvFake() = AvFakeWorld();
        AvWorldSetForTests(AvFakeTable());
        AvTriggerResetClock();
        ManagerInitialize();
        s_ghostEnds = 0;
        m_model = Make(4545, emtest::PlainModel(1, 50000)); // sequence 100 of 0.5 s
        // At most 100 updates of zero time: a model that never loads fails the assertion below
        // instead of hanging the test.
        for (int i = 0; i < 100 && !ModelIsLoaded(m_model); ++i)
            Update(m_model, 0);
        ASSERT_TRUE(ModelIsLoaded(m_model));
    }
    void TearDown() override
    {
        HandleClose(m_model);
        AvGhostShutdown();
        AvTriggerShutdown();
        ManagerShutdown();
        AvSelectShutdown();
        AvEffectPoolsDestroy();
        AvWorldSetForTests(nullptr);
        emtest::EngineModelTest::TearDown();
    }
    HModel m_model;
};

} // namespace

TEST_F(AvGhostTest, LastsItsSequenceAndIsRecycledAFrameAfterItEnds)
{
    const Vec3 at = {10, 20, 0};
    // A duration of 0 takes the sequence's length, 0.5 s, so the ghost is alive at 0.45 and over
    // at 0.55.
    AvGhost* ghost = AvGhostCreate(m_model, 100, 0, &at, 0);
    AvGhostSetEndCallback(ghost, [](AvGhost*) { ++s_ghostEnds; });
    AvTriggerUpdate(0.45f);
    EXPECT_EQ(AvGhostGetLiveCount(), 1u);
    AvTriggerUpdate(0.1f); // 0.55: the end starts; no particles, so it ends at once
    EXPECT_EQ(s_ghostEnds, 1u);
    EXPECT_EQ(AvGhostGetLiveCount(), 0u);
    AvGhost* other = AvGhostCreate(m_model, 100, INFINITY, &at, 0);
    EXPECT_NE(other, ghost) << "not reused in the frame it ended";
    TArray<HGrModel> list;
    // This update is what frees the ended ghost for reuse; the create just before it had to take
    // another one.
    AvGhostUpdateAll(0.01f, &list);
    AvGhost* again = AvGhostCreate(m_model, 100, 2, &at, 0);
    EXPECT_EQ(again, ghost) << "reused after the next update";

    // An infinite ghost lives until its end is given; a release calls no end callback.
    AvTriggerUpdate(10);
    // The 2 s ghost has run out after 10 s, so the one left is the infinite one.
    EXPECT_EQ(AvGhostGetLiveCount(), 1u);
    AvGhostDestroyAfter(other, 1);
    AvTriggerUpdate(0.5f);
    EXPECT_EQ(AvGhostGetLiveCount(), 1u);
    AvTriggerUpdate(0.6f);
    EXPECT_EQ(AvGhostGetLiveCount(), 0u);
    // The recycled ghost ended too, yet the count stays at 1: the callback set in its first life
    // did not stay with it.
    EXPECT_EQ(s_ghostEnds, 1u);
}

TEST_F(AvGhostTest, FollowsTheViewsMiddleOrTheWaterSurface)
{
    AvFake().agents[7] = {300, 400, 0, {1, 0}, {0, 0}};
    auto* view = new CAvTestView(7, AV_VIEW_TYPE_GADGET, 30, 100); // stands at z -1
    ManagerAddAgent(view);
    const Vec3 origin = {0, 0, 0};
    AvGhost* body = AvGhostCreate(m_model, 100, INFINITY, &origin, GHOST_FLAG_CENTER_ON_BODY);
    AvGhostFollowAgent(body, 7);
    AvFake().waterLevel = -30;
    AvGhost* wake = AvGhostCreate(m_model, 100, INFINITY, &origin, GHOST_FLAG_WATER_EFFECT);
    AvGhostFollowAgent(wake, 7);
    // Both ghosts follow agent 7, but the lookup gives the water one.
    EXPECT_EQ(AvGhostFindByAgent(7), wake);
    TArray<HGrModel> list;
    AvGhostUpdateAll(0.01f, &list);
    EXPECT_EQ(body->position.x, 300.0f);
    // Up is negative z: -1 - 100 / 2 = -51.
    EXPECT_EQ(body->position.z, -51.0f) << "half the height above the view's point";
    EXPECT_EQ(wake->position.z, -30.5f) << "half a unit above the water";
    // The followed view goes: the ghost stays where it was.
    ManagerDestroyAgent(view);
    AvGhostUpdateAll(0.01f, &list);
    EXPECT_EQ(body->position.x, 300.0f);
    AvGhostDestroyAfter(wake, 0);
    // The body ghost was never ended, yet the lookup does not fall back to it.
    EXPECT_EQ(AvGhostFindByAgent(7), nullptr);
}

TEST_F(AvGhostTest, GroundFlagsMoveAndGoWhileSelectionIsOff)
{
    for (uint32_t file : {254690u, 254695u, 254696u, 254697u})
        PutStream(file, 2, mdlfile::Expanded(emtest::PlainModel(1, 50000)));
    // Plane 0 has its ground at -20 and any other plane at -80, so the height shows which plane
    // was asked for.
    AvFake().ground = [](float, float, uint32_t plane) { return plane ? -80.0f : -20.0f; };
    AvFlagSet(1, {100, 200, 0});
    AvGhost* first = AvFlagGetGhost(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->position.z, -20.0f) << "on the ground of its plane";
    // The third value is the plane, not a height: plane 3 puts the flag at -80.
    AvFlagSet(1, {300, 200, 3});
    AvGhost* moved = AvFlagGetGhost(1);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->position.x, 300.0f);
    EXPECT_EQ(moved->position.z, -80.0f);
    EXPECT_EQ(AvGhostGetLiveCount(), 1u) << "the old ghost went";
    EXPECT_EQ(AvFlagGetModelFile(4), AvFlagGetModelFile(1));
    EXPECT_EQ(AvFlagGetModelFile(7), AvFlagGetModelFile(1));

    ManagerDisableSelection();
    AvFlagSet(1, {500, 200, 0});
    EXPECT_EQ(AvFlagGetGhost(1), nullptr) << "set while selection is off: removed";
    // Selection must be on again here, or the next flag would be refused and clearing it would
    // prove nothing.
    ManagerEnableSelection();
    AvFlagSet(2, {0, 0, 0});
    AvFlagClear(2);
    AvFlagClear(6); // beyond the table: nothing
    EXPECT_EQ(AvGhostGetLiveCount(), 0u);
    // TearDown does not shut the flags down, so the test that uses them does.
    AvFlagShutdown();
}

TEST_F(AvGhostTest, TheTargetCursorReplacesItselfAndIsForgottenWhenItEnds)
{
    PutStream(AV_SELECT_CURSOR_FILE, 2, mdlfile::Expanded(emtest::PlainModel(1, 50000)));
    AvSelectShowTargetCursor({10, 10, 0});
    AvSelectShowTargetCursor({20, 10, 0});
    EXPECT_EQ(AvGhostGetLiveCount(), 1u);
    // Its sequence (0.5 s) ends it: the selection forgets it, and a new one can come.
    for (int i = 0; i < 100 && AvGhostGetLiveCount() != 0; ++i)
    {
        TArray<HGrModel> list;
        AvGhostUpdateAll(0.01f, &list);
        AvTriggerUpdate(0.1f);
    }
    EXPECT_EQ(AvGhostGetLiveCount(), 0u);
    AvSelectShowTargetCursor({30, 10, 0});
    EXPECT_EQ(AvGhostGetLiveCount(), 1u);
}

// The front door: a zero update changes nothing, the draw list's range, queries without a view.
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvShadow.h"

namespace
{

class AgentViewTest : public AvTest
{
};

unsigned s_frontFired;
std::vector<uint32_t> s_cinematicEnded;

} // namespace

TEST_F(AgentViewTest, AZeroUpdateFiresNothingAndMovesNothing)
{
    s_frontFired = 0;
    AddView(3, 100, 100);
    AvTriggerCreate(1, 0, 0, nullptr, [](IAgentView::CTrigger*) { ++s_frontFired; });
    AvFake().agents[3].x = 400;
    AvUpdate(0);
    Vec3 p;
    EXPECT_EQ(AvGetPosition(&p, 3)->x, 100.0f);
    EXPECT_EQ(s_frontFired, 0u);
    AvUpdate(0.05f);
    EXPECT_EQ(AvGetPosition(&p, 3)->x, 400.0f);
    EXPECT_EQ(s_frontFired, 1u);
}

TEST_F(AgentViewTest, QueriesAnswerForViewsAndNothingWithout)
{
    AddView(3, 100, 100, AV_VIEW_TYPE_ITEM, 20, 64);
    EXPECT_EQ(AvGetType(3), AV_VIEW_TYPE_ITEM);
    EXPECT_EQ(AvGetType(4), 0u);
    EXPECT_TRUE(AvValidate(3));
    EXPECT_FALSE(AvValidate(4));
    EXPECT_TRUE(AvMatchQuery(3, AV_VIEW_TYPE_ITEM));
    EXPECT_FALSE(AvMatchQuery(3, AV_VIEW_TYPE_CHAR));
    EXPECT_FALSE(AvMatchQuery(4, 0xFFFFFFFF));
    EXPECT_EQ(AvGetHeight(3), 64.0f);
    AvSetOpacity(3, 10);
    EXPECT_EQ(ManagerFindAgent(3)->m_opacity, 10);

    // The range the views added lies after what was in the list.
    TArray<HGrModel> list;
    list.Add(HGrModel{});
    uint32_t first = 99, count = 99;
    AvBuildDrawList(0.1f, &list, &first, &count);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(count, 0u) << "the plain test views draw nothing";
}

// A cinematic holds the shadows at blobs (level 1) and puts the level in force before back.
TEST_F(AgentViewTest, ACinematicHoldsShadowsAtBlobsUntilItEnds)
{
    AvShadowSetQuality(4);
    AvCinematicBegin();
    EXPECT_TRUE(AvIsCinematic());
    EXPECT_EQ(AvShadowGetQuality(), 1u);
    AvCinematicEnd();
    EXPECT_FALSE(AvIsCinematic());
    EXPECT_EQ(AvShadowGetQuality(), 4u);
    AvShadowSetQuality(AV_SHADOW_QUALITY_START);
}

TEST_F(AgentViewTest, ACinematicTakesSelectionAndShadowsAndGivesThemBack)
{
    AvManagerViewProcs procs = {};
    procs.charCinematicEnd = [](CAvAgent* view) { s_cinematicEnded.push_back(view->m_agentId); };
    ManagerSetViewProcs(&procs);
    s_cinematicEnded.clear();
    AvFake().agents[5] = {};
    ManagerAddAgent(new CAvTestView(5, AV_VIEW_TYPE_CHAR));
    AddView(6, 100, 100); // a gadget
    AvSetPref(AV_PREF_SHADOW_QUALITY, 3);
    AvMapStart(); // not an outpost: the target comes back
    AvSelectSetTarget(6);

    AvCinematicBegin();
    EXPECT_TRUE(AvIsCinematic());
    EXPECT_FALSE(AvSelectionIsEnabled());
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 1u);
    AvCinematicEnd();
    EXPECT_FALSE(AvIsCinematic());
    EXPECT_TRUE(AvSelectionIsEnabled());
    EXPECT_EQ(AvSelectGetTarget(), 6u);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 3u);
    EXPECT_EQ(s_cinematicEnded, std::vector<uint32_t>{5}) << "the character views only";
    AvMapStop();
    ManagerSetViewProcs(nullptr);
    EXPECT_EXIT(AvGetPref(1), testing::ExitedWithCode(1), "No valid case for switch variable 'pref'");
}

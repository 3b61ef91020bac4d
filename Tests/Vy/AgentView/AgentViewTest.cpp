// The front door: a zero update changes nothing, the draw list's range, queries without a view, the
// controlled agent and the observed marker as the server's observer messages set them.
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvShadow.h"
#include "Vy/Char/CharCli.h"

#include <cstring>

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

namespace
{

uint32_t IFloatWord(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

} // namespace

// The server's observer messages reach the view through the character client: the followed agent
// and the followed marker are broadcast, and the selection follows the messages.
TEST_F(AgentViewTest, ObserverMessagesSetTheControlledAgentAndTheObservedMarker)
{
    using namespace Realm;
    CharCliSetAgentViewProc(AvCharOnCharCli);
    AddView(40, 100, 100);
    AddView(41, 300, 100);
    AvMapStart();
    ASSERT_TRUE(m_session.Send(141, {W(6), WS({IFloatWord(10), IFloatWord(20)}), W(1), W(0), W(0), W(0), T(u"")}));

    ASSERT_TRUE(m_session.Send(172, {W(40), W(1)}));
    EXPECT_EQ(AvGetControlledAgent(), 40u);
    EXPECT_EQ(AvSelectGetTarget(), 40u);
    ASSERT_TRUE(m_session.Send(172, {W(41), W(0)}));
    EXPECT_EQ(AvGetControlledAgent(), 41u);
    EXPECT_EQ(AvSelectGetTarget(), 40u) << "without the select byte the target stays";

    ASSERT_TRUE(m_session.Send(173, {W(6), W(0)}));
    EXPECT_EQ(AvGetControlledAgent(), 0u);
    EXPECT_EQ(AvGetObservedMarker(), 6u);
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    Vec3 reference;
    EXPECT_EQ(AvGetReferencePoint(&reference)->x, 10.0f);
    EXPECT_EQ(reference.y, 20.0f);

    // A marker the character client does not know is logged and still observed, its point unknown.
    ASSERT_TRUE(m_session.Send(173, {W(9), W(0)}));
    EXPECT_EQ(AvGetObservedMarker(), 9u);
    EXPECT_TRUE(Logged(u"observed marker 9 is unknown"));

    std::vector<Msg> shown;
    for (const Msg& m : m_msgs)
        if (m.id == UI_MSG_AGENT_CONTROLLED || m.id == UI_MSG_AGENT_OBSERVE_MARKER)
            shown.push_back(m);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].id, 0x10000022u);
    EXPECT_EQ(shown[0].words, std::vector<uint32_t>{40});
    EXPECT_EQ(shown[1].words, std::vector<uint32_t>{41});
    EXPECT_EQ(shown[2].id, 0x10000070u);
    EXPECT_EQ(shown[2].words, (std::vector<uint32_t>{6, IFloatWord(10), IFloatWord(20), 1, 0}));
    EXPECT_EQ(shown[3].words, (std::vector<uint32_t>{9, IFloatWord(INFINITY), IFloatWord(INFINITY), 0, 0}));

    // An observed agent without a view cannot be selected: the target stays, the refusal is logged.
    ASSERT_TRUE(m_session.Send(172, {W(40), W(1)}));
    ASSERT_TRUE(m_session.Send(172, {W(77), W(1)}));
    EXPECT_EQ(AvSelectGetTarget(), 40u);
    EXPECT_TRUE(Logged(u"Selection of agent 77 without a view refused"));
    AvMapStop();
    CharCliSetAgentViewProc(nullptr);
}

namespace
{

std::vector<uint32_t> s_deferred;

} // namespace

// The entries that forward to the character views: the deferred callback runs at once when no
// action is queued, the character view of an agent is found only for a character.
TEST_F(AgentViewTest, DeferredCallbacksAndCharacterLookUp)
{
    s_deferred.clear();
    AvCharInit();
    AvQueueDeferred([](uint32_t v) { s_deferred.push_back(v); }, 7);
    EXPECT_EQ(s_deferred, std::vector<uint32_t>{7});
    AddView(3, 100, 100);
    EXPECT_EQ(AvFindChar(3), nullptr) << "a gadget is no character";
    EXPECT_EQ(AvFindChar(4), nullptr);
    int width = -1, height = -1;
    EXPECT_EQ(AvGetTravelMarks(&width, &height), nullptr) << "no marks before the start";
    EXPECT_EQ(width, 0);
    AvCharShutdown();
}

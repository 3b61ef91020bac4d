// Target selection: the targets' flags, interface records and server messages, hover and the
// selection switch, the target cycler, and auto-targeting by hand-computed scores.
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/Char/CharCli.h"

#include <algorithm>

namespace
{

class AvSelectTest : public AvTest
{
protected:
    std::vector<std::vector<uint32_t>> ServerGot()
    {
        std::vector<std::vector<uint32_t>> out;
        for (const Realm::Message& m : m_session.Sent())
        {
            std::vector<uint32_t> words = {m.id};
            for (const Realm::Value& v : m.values)
                words.insert(words.end(), v.words.begin(), v.words.end());
            out.push_back(words);
        }
        return out;
    }
    std::vector<std::vector<uint32_t>> TargetRecords()
    {
        std::vector<std::vector<uint32_t>> out;
        for (const Msg& m : m_msgs)
            if (m.id == UI_MSG_AGENT_TARGET)
                out.push_back(m.words);
        m_msgs.clear();
        return out;
    }
    static uint32_t Flags(uint32_t agent) { return ManagerFindAgent(agent)->m_flags; }
};

} // namespace

TEST_F(AvSelectTest, TargetsSetFlagsTellTheInterfaceAndTheServer)
{
    AddView(1, 100, 100);
    AddView(2, 200, 100);
    ServerGot();
    m_msgs.clear();

    AvSelectSet(0, 2);
    EXPECT_TRUE(Flags(2) & AV_VIEW_FLAG_TARGET);
    EXPECT_EQ(ServerGot(), (std::vector<std::vector<uint32_t>>{{193, 2, 0}}));
    // target, changed, auto, changed, manual, changed
    EXPECT_EQ(TargetRecords(), (std::vector<std::vector<uint32_t>>{{2, 1, 2, 1, 0, 0}}));

    AvSelectSet(1, 2); // a manual target beside the automatic one: the marker goes on the latter
    EXPECT_TRUE(Flags(1) & AV_VIEW_FLAG_TARGET);
    EXPECT_FALSE(Flags(2) & AV_VIEW_FLAG_TARGET);
    EXPECT_TRUE(Flags(2) & AV_VIEW_FLAG_AUTO_TARGET);
    EXPECT_EQ(ServerGot(), (std::vector<std::vector<uint32_t>>{{193, 1, 2}}));
    EXPECT_EQ(TargetRecords(), (std::vector<std::vector<uint32_t>>{{1, 1, 2, 0, 1, 1}}));

    AvSelectSet(1, 2);
    EXPECT_TRUE(ServerGot().empty());
    EXPECT_TRUE(TargetRecords().empty()) << "the same pair changes nothing";

    AvSelectSet(2, 2); // the manual target is the automatic one: no marker
    EXPECT_FALSE(Flags(2) & AV_VIEW_FLAG_AUTO_TARGET);
    EXPECT_TRUE(Flags(2) & AV_VIEW_FLAG_TARGET);
    EXPECT_EQ(ServerGot(), (std::vector<std::vector<uint32_t>>{{193, 2, 0}}));

    // The target's view goes: the target is dropped.
    ManagerDestroyAgent(ManagerFindAgent(2));
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(ServerGot(), (std::vector<std::vector<uint32_t>>{{193, 0, 0}}));
}

TEST_F(AvSelectTest, SelectionSwitchSavesAndRestoresTargetAndHover)
{
    AvMapStart();
    ASSERT_NE(AvMapGetKind(), 0u) << "not an outpost";
    AddView(1, 100, 100);
    AddView(3, 300, 100);
    AvSelectSetTarget(1);
    AvSelectSetHover(3);
    EXPECT_TRUE(Flags(3) & AV_VIEW_FLAG_HOVER);
    ManagerDisableSelection();
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvSelectGetHover(), 0u);
    EXPECT_FALSE(Flags(1) & AV_VIEW_FLAG_TARGET);
    AvSelectSetTarget(3);
    EXPECT_EQ(AvSelectGetTarget(), 0u) << "nothing changes while selection is off";
    ManagerEnableSelection();
    EXPECT_EQ(AvSelectGetTarget(), 1u);
    EXPECT_EQ(AvSelectGetHover(), 3u);
    EXPECT_TRUE(Flags(1) & AV_VIEW_FLAG_TARGET);
    EXPECT_TRUE(Flags(3) & AV_VIEW_FLAG_HOVER);
    AvMapStop();
}

TEST_F(AvSelectTest, CyclerWalksByAngleAndDistanceAndStartsAfreshForANewQuery)
{
    // The controlled agent at (1000, 1000) faces +x; score = angle x 10/pi + distance.
    AddView(10, 1000, 1000, AV_VIEW_TYPE_ITEM);
    ManagerSetControlledAgent(10);
    AddView(1, 1100, 1000); // 0 + 100
    AddView(2, 1000, 1300); // 5 + 300
    AddView(3, 700, 1000);  // 10 + 300
    AddView(4, 1000, 6000); // beyond 4500
    const uint32_t q = AV_VIEW_TYPE_GADGET;
    EXPECT_EQ(AvSelectNearest(q), 1u);
    EXPECT_EQ(AvSelectNext(q), 2u);
    EXPECT_EQ(AvSelectNext(q), 3u);
    EXPECT_EQ(AvSelectNext(q), 1u) << "round again from the first visited";
    EXPECT_EQ(AvSelectNext(q), 2u);
    EXPECT_EQ(AvSelectPrev(q), 1u);
    EXPECT_EQ(AvSelectGetManualTarget(), 1u);
    // Visited now 3, 1, 2 with 1 current. It goes: its next visited neighbour, 2, becomes
    // current, and the cycle goes on from there, round to 3.
    ManagerDestroyAgent(ManagerFindAgent(1));
    EXPECT_EQ(AvSelectNext(q), 3u);
    EXPECT_EQ(AvSelectNext(q | 0x1000), 2u) << "a new query: the lowest score again";
    ManagerSetControlledAgent(0);
    EXPECT_EQ(AvSelectNext(q | 0x1000), 0u) << "no controlled view, no cycling";
}

namespace
{

// A view that answers queries as a character of a side does: a query of every bit excludes the
// living of every side, so the cycler must not take its candidates from such a query.
class CAvSideView : public CAvTestView
{
public:
    CAvSideView(uint32_t agent, uint8_t allegiance, bool controlled) : CAvTestView(agent, AV_VIEW_TYPE_CHAR)
    {
        m_in = {AV_VIEW_TYPE_CHAR, 0, controlled ? (uint32_t)AV_CHAR_FLAG_CONTROLLED : 0u, 0, allegiance, false};
    }
    bool MatchQuery(uint32_t query, float* penalty) override { return AvCharQueryMatches(m_in, query, penalty); }

private:
    AvCharQueryInput m_in;
};

} // namespace

TEST_F(AvSelectTest, CyclerFindsLivingCharactersOfTheQueriedSide)
{
    const auto add = [&](uint32_t agent, float x, float y, uint8_t allegiance, bool controlled = false) {
        AvFake().agents[agent].x = x;
        AvFake().agents[agent].y = y;
        ManagerAddAgent(new CAvSideView(agent, allegiance, controlled));
    };
    add(10, 1000, 1000, CHAR_ALLEGIANCE_OWN, true); // faces +x
    add(1, 1900, 1000, CHAR_ALLEGIANCE_HOSTILE);
    add(2, 1000, 1200, CHAR_ALLEGIANCE_NONCOMBATANT); // nearer, of another side
    add(3, 1000, 2500, CHAR_ALLEGIANCE_HOSTILE);
    ManagerSetControlledAgent(10);
    const uint32_t foes = 0x8 | 0x2000; // hostile, not dead
    EXPECT_EQ(AvSelectNearest(foes), 1u) << "the hostile 900 ahead";
    EXPECT_EQ(AvSelectNext(foes), 3u);
    EXPECT_EQ(AvSelectPrev(foes), 1u);
    EXPECT_EQ(AvSelectNearest(0x1 | 0x80 | 0x2000000), 2u) << "own side or non-combatant, never the controlled one";
    // Across the screen: the camera behind the controlled agent looks along +x.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 10000, 1.0f, GR_PERSPECTIVE_VERTICAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 1000, -300}, {2000, 1000, 0}, {0, 0, -1});
    ManagerCycleReset();
    EXPECT_EQ(AvSelectRight(foes), 1u) << "the one foe on the screen";
    EXPECT_EQ(AvSelectLeft(foes), 1u);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
}

TEST_F(AvSelectTest, SideCyclingStepsAcrossTheScreenAndWrapsRound)
{
    // The controlled agent at the origin; the camera looks over it along +y (z runs down).
    AddView(10, 0, 0, AV_VIEW_TYPE_ITEM);
    ManagerSetControlledAgent(10);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 10000, 1.0f, GR_PERSPECTIVE_VERTICAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -1000, -300}, {0, 500, 0}, {0, 0, -1});
    const std::vector<uint32_t> onScreen = {1, 2, 3, 4};
    AddView(1, -400, 800);
    AddView(2, -100, 800);
    AddView(3, 200, 800);
    AddView(4, 500, 800);
    AddView(5, 0, -1500);  // behind the eye
    AddView(6, 2500, 800); // off the screen to the side
    AddView(7, 0, 5000);   // on the screen, but scores above 4500
    // Which way the screen's x runs over the ground is the projection's business: the order the
    // cycler follows is taken from it.
    std::vector<std::pair<float, uint32_t>> byX;
    for (uint32_t id : onScreen)
    {
        Vec2 p;
        GrTransformProjectPoint(&p, ManagerFindAgent(id)->m_position);
        ASSERT_LT(std::fabs(p.x), 1.0f);
        ASSERT_LT(std::fabs(p.y), 1.0f);
        byX.push_back({p.x, id});
    }
    std::sort(byX.begin(), byX.end());
    ASSERT_LT(byX[1].first, 0);
    ASSERT_GT(byX[2].first, 0);
    Vec3 p;
    ASSERT_LE(GrTransformProjectPointDepth(&p, ManagerFindAgent(5)->m_position)->z, 0);
    ASSERT_GT(std::fabs(GrTransformProjectPointDepth(&p, ManagerFindAgent(6)->m_position)->x), 1);
    const uint32_t a = byX[0].second, b = byX[1].second, c = byX[2].second, d = byX[3].second;

    const uint32_t q = AV_VIEW_TYPE_GADGET;
    EXPECT_EQ(AvSelectRight(q), c) << "from the middle of the screen without a current view";
    EXPECT_EQ(AvSelectGetManualTarget(), c);
    EXPECT_EQ(AvSelectRight(q), d);
    EXPECT_EQ(AvSelectRight(q), a) << "round to the far left";
    EXPECT_EQ(AvSelectRight(q), b);
    EXPECT_EQ(AvSelectLeft(q), a);
    EXPECT_EQ(AvSelectLeft(q), d) << "round to the far right";
    // The side steps keep the visited list, the winner at its tail: from there the next step
    // takes the lowest scoring view not visited yet, the one behind the eye (1500 + 5).
    EXPECT_EQ(AvSelectNext(q), 5u);
    ManagerCycleReset();
    EXPECT_EQ(AvSelectLeft(q), b) << "from the middle, leftwards";
    ManagerDestroyAgent(ManagerFindAgent(a));
    ManagerDestroyAgent(ManagerFindAgent(d));
    ManagerDestroyAgent(ManagerFindAgent(c));
    EXPECT_EQ(AvSelectLeft(q), b) << "the only candidate stays";
    ManagerSetControlledAgent(0);
    EXPECT_EQ(AvSelectRight(q), 0u) << "no controlled view, no cycling";
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
}

TEST_F(AvSelectTest, NearTargetingTakesTheNearestWithin200EveryThirdFrame)
{
    AvSelectSetPrefs(AV_VIEW_TYPE_GADGET, 0x680); // gadgets join the near query
    AddView(1, 150, 0);
    AddView(2, 100, 0);
    AddView(3, 250, 0); // beyond 200
    AvSelectEnableNearTarget(true); // runs at once
    EXPECT_EQ(AvSelectGetAutoTarget(), 2u);
    EXPECT_TRUE(Flags(2) & AV_VIEW_FLAG_TARGET);
    AvFake().agents[2].x = 190;
    AvUpdate(0.02f); // frame 1 runs, then two frames wait
    EXPECT_EQ(AvSelectGetAutoTarget(), 1u);
    AvFake().agents[1].x = 195;
    AvUpdate(0.02f);
    AvUpdate(0.02f);
    EXPECT_EQ(AvSelectGetAutoTarget(), 1u);
    AvUpdate(0.02f);
    EXPECT_EQ(AvSelectGetAutoTarget(), 2u);
}

TEST_F(AvSelectTest, AheadTargetingScoresNearAndAimedAndSticks)
{
    // The camera looks along +x from the reference point (0, 0).
    AvSelectSetPrefs(0x8, 0x8);
    AddView(1, 0, 50, AV_VIEW_TYPE_CHAR);  // beside: score 0.7372 (no aim)
    AddView(2, 100, 0, AV_VIEW_TYPE_CHAR); // ahead: 0.9343
    AddView(3, -60, 0, AV_VIEW_TYPE_CHAR); // behind: 0.6812
    AvSelectEnableMoveTarget(true);
    EXPECT_EQ(AvSelectGetAutoTarget(), 2u);
    // View 1 moves to (0, 10): 0.9498, above 0.9343 but not above it x 1.1 while the choice sticks.
    AvFake().agents[1].y = 10;
    ManagerUpdate(0.01f);
    AvSelectUpdateAuto(0);
    EXPECT_EQ(AvSelectGetAutoTarget(), 2u);
    AvSelectFrame(0.3f); // the stickiness runs out (and this frame scores again)
    EXPECT_EQ(AvSelectGetAutoTarget(), 1u);
}

// The base view: fading with the eye distance, turning toward the agent's facing, the ground
// query cache, the label messages of the view flags, the ray tests and floating texts.
#include "Tests/Vy/AgentView/AvTestSupport.h"

#include <numbers>

namespace
{

class AvAgentTest : public AvTest
{
};

} // namespace

TEST_F(AvAgentTest, FadesBetween4750And5000FromTheEye)
{
    const Vec3 eye = {0, 0, -1}, target = {1, 0, -1}; // the eye at the views' height (ground 0, z -1)
    AvSetCamera(&eye, &target);
    struct Case
    {
        float distance;
        uint8_t opacity;
        bool cinematic, keep;
        unsigned alpha;
    };
    // fade = round((d - 4750) x target / 250), alpha = target - fade.
    const Case cases[] = {
        {4750, 255, false, false, 255}, {4875, 255, false, false, 127}, {4999, 255, false, false, 1},
        {5001, 255, false, false, 0},   {4875, 100, false, false, 50},  {4875, 100, true, false, 127},
        {4875, 100, true, true, 50},    {1000, 100, false, false, 100}, {1000, 100, true, false, 255},
        {1000, 100, true, true, 100},   {4751, 255, false, false, 254}, {4749, 255, false, false, 255},
    };
    uint32_t agent = 1;
    for (const Case& c : cases)
    {
        CAvTestView* view = AddView(agent++, c.distance, 0);
        view->SetOpacity(c.opacity);
        view->SetKeepOpacity(c.keep);
        if (c.cinematic)
            ManagerSetFlags(AV_MANAGER_FLAG_CINEMATIC);
        view->UpdateAlpha();
        EXPECT_EQ(view->m_alpha, c.alpha) << "distance " << c.distance << " opacity " << (unsigned)c.opacity;
        ManagerClearFlags(AV_MANAGER_FLAG_CINEMATIC);
    }
}

TEST_F(AvAgentTest, TurnsTowardTheAgentsFacingAtABoundedRate)
{
    AvFake().agents[1].direction = {0, 0};
    CAvTestView* view = AddView(1, 100, 100);
    EXPECT_EQ(view->m_facing.x, 1.0f) << "no direction reads as (1, 0)";
    EXPECT_FALSE(view->UpdateFacing(0.1f));

    struct Case
    {
        float from, to, seconds, expect;
        uint32_t flag;
    };
    const float pi = std::numbers::pi_v<float>;
    const Case cases[] = {
        {0, 0.5f * pi / 180, 0.01f, 0.5f * pi / 180, AV_VIEW_FLAG_TURN_LEFT}, // under a degree: snaps
        {0, pi / 2, 0.05f, 0.5f, AV_VIEW_FLAG_TURN_LEFT},   // d x 20/pi = 10 rad/s
        {0, -pi / 2, 0.05f, -0.5f, AV_VIEW_FLAG_TURN_RIGHT},
        {0, 0.2f, 0.01f, 0.05f, AV_VIEW_FLAG_TURN_LEFT},    // at least 5 rad/s
        {0, 0.2f, 0.1f, 0.2f, AV_VIEW_FLAG_TURN_LEFT},      // never past the target
        {3.0f, -3.0f, 0.01f, 3.05f, AV_VIEW_FLAG_TURN_LEFT}, // the short way, across pi
    };
    for (const Case& c : cases)
    {
        view->m_facingAngle = c.from;
        view->m_facing = {std::cos(c.from), std::sin(c.from)};
        view->m_flags &= ~(AV_VIEW_FLAG_TURN_LEFT | AV_VIEW_FLAG_TURN_RIGHT);
        AvFake().agents[1].direction = {std::cos(c.to), std::sin(c.to)};
        EXPECT_TRUE(view->UpdateFacing(c.seconds));
        EXPECT_NEAR(AvWrapAngle(view->m_facingAngle - c.expect), 0, 1e-4) << c.from << " -> " << c.to;
        EXPECT_EQ(view->m_flags & (AV_VIEW_FLAG_TURN_LEFT | AV_VIEW_FLAG_TURN_RIGHT), c.flag);
    }
}

TEST_F(AvAgentTest, AsksTheGroundOnlyWhenTheViewMoves)
{
    AvFake().ground = [](float x, float, uint32_t) { return x < 500 ? 0.0f : -40.0f; }; // a step up at 500
    CAvTestView* view = AddView(1, 100, 100);
    EXPECT_EQ(view->m_position.z, -1.0f) << "one unit above the ground";
    const unsigned asked = AvFake().groundQueries;
    ManagerUpdate(0.1f);
    EXPECT_EQ(AvFake().groundQueries, asked) << "a standing view on plane 0 asks nothing";

    AvFake().agents[1].x = 600;
    AvFake().agents[1].velocity = {100, 0};
    ManagerUpdate(0.1f);
    EXPECT_EQ(view->m_position.z, -41.0f);
    EXPECT_EQ(view->m_velocity.x, 50.0f) << "the mean of the new and the old velocity";

    // No ground there: the last stays, flag 0x1 marks it.
    AvFake().ground = [](float, float, uint32_t) { return NAN; };
    AvFake().agents[1].x = 700;
    ManagerUpdate(0.1f);
    EXPECT_EQ(view->m_position.z, -41.0f);
    EXPECT_TRUE(view->m_flags & AV_VIEW_FLAG_NO_GROUND);
}

TEST_F(AvAgentTest, LabelMessagesFollowTheLabelState)
{
    CAvTestView* view = AddView(9, 100, 100);
    m_msgs.clear();
    view->SetFlag(AV_VIEW_FLAG_TURN_LEFT, true);
    view->SetFlag(AV_VIEW_FLAG_QUERY_B, true); // group only needs the range flag too
    EXPECT_TRUE(m_msgs.empty());

    view->SetHover(true);
    ASSERT_EQ(m_msgs.size(), 1u);
    EXPECT_EQ(m_msgs[0].id, UI_MSG_AGENT_LABEL_SHOW);
    // agent, full, full, text, mode 2, colour, extra, 0x100, second text, colour, extra
    EXPECT_EQ(m_msgs[0].words,
              (std::vector<uint32_t>{9, 1, 1, 42, 2, 0xFF00FF00u, 7, 0x100, 99, 0xFFFFFFFFu, 8}));

    view->SetTargeted(true); // hovered and targeted: the mode stays 2, nothing changes
    EXPECT_EQ(m_msgs.size(), 1u);
    view->SetHover(false); // mode 1 now
    ASSERT_EQ(m_msgs.size(), 2u);
    EXPECT_EQ(m_msgs[1].id, UI_MSG_AGENT_LABEL_UPDATE);
    EXPECT_EQ(m_msgs[1].words[4], 1u);
    EXPECT_EQ(m_msgs[1].words[8], 0u) << "the second label only while hovered";

    view->SetTargeted(false);
    view->SetFlag(AV_VIEW_FLAG_IN_RANGE, true); // in range and in group B: a group label
    ASSERT_EQ(m_msgs.size(), 4u);
    EXPECT_EQ(m_msgs[2].id, UI_MSG_AGENT_LABEL_HIDE);
    EXPECT_EQ(m_msgs[2].words, std::vector<uint32_t>{9}) << "a hide carries only the agent";
    EXPECT_EQ(m_msgs[3].id, UI_MSG_AGENT_LABEL_SHOW);
    EXPECT_EQ(m_msgs[3].words[1], 0u) << "group only: not the full label";
    EXPECT_EQ(m_msgs[3].words[5], 0xFF0000FFu) << "the group colour";

    ManagerDestroyAgent(view);
    ASSERT_EQ(m_msgs.size(), 5u);
    EXPECT_EQ(m_msgs[4].id, UI_MSG_AGENT_LABEL_HIDE) << "destroying a view with a visible label hides it";
}

TEST_F(AvAgentTest, RayCylinderTestUsesTheLateralDistanceAndTakesVerticalRays)
{
    // A view at (500, 25) on flat ground: its cylinder spans z -101 .. -1, radius 30.
    CAvTestView* view = AddView(1, 500, 25);
    const float s = std::sqrt(0.5f);
    struct Case
    {
        Vec3 origin, dir;
        bool hit;
    };
    const Case cases[] = {
        {{0, 0, -551}, {s, 0, s}, true},     // passes 25 to the side at t 707 and height -51
        {{0, 0, -551}, {s, 0, -s}, false},   // climbs away above the top
        {{1000, 0, -51}, {1, 0, 0}, false},  // the view lies behind the origin
        {{510, 25, -1000}, {0, 0, 1}, true}, // vertical, 10 from the axis
        {{540, 25, -1000}, {0, 0, 1}, false},
        {{510, 25, -1000}, {0, 0, -1}, false}, // vertical, pointing away
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->TestRayCylinder(c.origin, c.dir, 5000, 0), c.hit)
            << c.origin.x << "," << c.origin.z << " dir " << c.dir.x << "," << c.dir.z;
    EXPECT_FALSE(view->TestRayCylinder({0, 0, -551}, {s, 0, s}, 700, 0)) << "beyond the reach";
    view->m_alpha = 0;
    EXPECT_FALSE(view->TestRayCylinder({0, 0, -551}, {s, 0, s}, 5000, 0)) << "an invisible view";
}

TEST_F(AvAgentTest, FloatingTextsStayQuietWhenFarOrFaintOrWithoutSelection)
{
    const Vec3 eye = {0, 0, -1}, target = {1, 0, -1};
    AvSetCamera(&eye, &target);
    CAvTestView* near = AddView(1, 1000, 0);
    CAvTestView* far = AddView(2, 5100, 0);
    m_msgs.clear();
    near->PostFloatingNumber(10, 20, 30);
    far->PostFloatingNumber(10, 20, 30);
    ASSERT_EQ(m_msgs.size(), 1u);
    EXPECT_EQ(m_msgs[0].words, (std::vector<uint32_t>{1, 10, 20, 30, 0, 0, 0}));
    const uint16_t text[] = {0x105, 0};
    near->SetOpacity(1);
    near->PostFloatingEvent(text, 2, 3, 4);
    near->SetOpacity(2);
    ManagerDisableSelection();
    near->PostFloatingEvent(text, 2, 3, 4);
    ManagerEnableSelection();
    near->PostFloatingEvent(text, 2, 3, 4);
    ASSERT_EQ(m_msgs.size(), 2u);
    EXPECT_EQ(m_msgs[1].id, UI_MSG_AGENT_EVENT);
    EXPECT_EQ(m_msgs[1].words, (std::vector<uint32_t>{1, 4, 0x105, 2, 3}));
}

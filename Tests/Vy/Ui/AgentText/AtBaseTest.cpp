// The base element under a fixed camera (identity view and projection, so a point (x, y, z)
// projects to (x / z, y / z) with depth z): attachment heights, the screen border, points behind
// the camera, the clamp into a 640 x 480 game view, two-line labels; click and hover.
#include "Vy/Ui/AgentText/AtAvoid.h"

#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrTransform.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

struct IFakeAgent
{
    Vec3 position;
    float height;
    bool raised;
};
// Tests change or erase agents here while a label exists, and the queries read the map afresh on
// each call.
std::map<uint32_t, IFakeAgent> s_agents;

// Apart from the first, these use at(), which throws for a missing agent. An element must
// therefore ask whether its agent exists before it asks for anything else.
const AtAgentQueries s_fakeQueries = {
    [](uint32_t agent) { return s_agents.count(agent) != 0; },
    [](uint32_t agent) { return s_agents.at(agent).position; },
    [](uint32_t agent) { return s_agents.at(agent).height; },
    [](uint32_t agent) { return s_agents.at(agent).raised; },
};

// A label frame: its element is an avoid or edge label by the create record; it measures the
// size the test gives it, and its optional child 0 measures the main line.
struct ITestCreate
{
    bool edge;
    uint32_t agent;
    uint32_t flags;
    Vec2 size;
};

Vec2 s_measure[2]; // [0] the label frame, [1] its child 0
// Set while the label frame is being created. The frame owns the element, so this pointer holds
// only until that frame is destroyed.
CAtBase* s_created;

uintptr_t ITestLabelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            // On creation wparam points to the parameter given to FrameCreate, which is itself a
            // pointer, hence the double dereference.
            const ITestCreate& create = **(const ITestCreate* const*)wparam;
            // The cast gives both branches the common type CAtBase*.
            CAtBase* e = create.edge ? (CAtBase*)new CAtBaseEdge(hdr.frameId) : new CAtAvoid(hdr.frameId);
            e->m_agent = create.agent;
            // Or-ed in, so that flags set by the constructor survive.
            e->m_flags |= create.flags;
            *hdr.param = (uintptr_t)e;
            s_created = e;
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // The element lives exactly as long as its frame. The param is cleared afterwards so
            // that it does not keep a pointer to freed memory.
            delete AtFromFrameParam(hdr);
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_MEASURE:
            ((FrameMsgMeasure*)wparam)->result = s_measure[0];
            return 0;
        default:
            return AtBaseProc(hdr, wparam, lparam);
    }
}

// Serves as the main line and also as the second line; both report the same size.
uintptr_t ITestLineProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        ((FrameMsgMeasure*)wparam)->result = s_measure[1];
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

std::vector<std::pair<uint32_t, std::vector<uintptr_t>>> s_broadcasts;

// Stands for the listeners of the two messages and keeps their arguments in order of arrival.
uintptr_t IRecorderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == AT_UI_MSG_SELECT_AGENT)
    {
        // A selection passes a pointer to two words, the kind of selection and the agent. Hovering
        // passes the agent itself in wparam, with 0 for none.
        const uintptr_t* select = (const uintptr_t*)wparam;
        s_broadcasts.push_back({hdr.msgId, {select[0], select[1]}});
        return 0;
    }
    if (hdr.msgId == AT_UI_MSG_HOVER_AGENT)
    {
        s_broadcasts.push_back({hdr.msgId, {wparam}});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class AtBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FrameInitializeForTests(640, 480);
        GrTransformResetForTests();
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        // The agent queries are in place before AtInit and before any label can ask for its agent.
        AtSetAgentQueries(&s_fakeQueries);
        s_agents.clear();
        s_broadcasts.clear();
        // The sizes are globals, so a value left by an earlier test would change the rectangles of
        // the next.
        s_measure[0] = s_measure[1] = {0, 0};
        AtInit();
        m_view = FrameCreate(0, 0, 1, FrameDefProc, 0, nullptr);
        FrameSetRect(m_view, {0, 0}, {640, 480});
        // Gives the view its 640 x 480 size before any label is projected into it or clamped to
        // it.
        FrameLayoutPass();
    }
    void TearDown() override
    {
        // Frames go first: destroying a label deletes its element, and that should happen while
        // the label state and the queries are still set up.
        FrameShutdown();
        AtDestroy();
        AtSetAgentQueries(nullptr);
    }

    // A label frame in the game view and its element.
    CAtBase& Label(uint32_t agent, uint32_t flags, bool edge = false)
    {
        const ITestCreate create = {edge, agent, flags, {0, 0}};
        // Reset first, so that a creation which makes no element fails the check below and does
        // not return the previous label.
        s_created = nullptr;
        m_frame = FrameCreate(m_view, 0, 0, ITestLabelProc, (uintptr_t)&create, nullptr);
        EXPECT_NE(s_created, nullptr);
        return *s_created;
    }

    // The base procedure as the frame system calls it for the label's element.
    void Call(uint32_t msgId, uintptr_t wparam, uintptr_t lparam)
    {
        // The local takes the place of the frame's param, and the message goes straight to
        // AtBaseProc without passing through ITestLabelProc.
        uintptr_t instance = (uintptr_t)s_created;
        const FrameMsgHdr hdr = {m_frame, msgId, &instance, 0, 0, 0};
        AtBaseProc(hdr, wparam, lparam);
    }

    unsigned m_view = 0;
    unsigned m_frame = 0;
};

} // namespace

TEST_F(AtBaseTest, TheAttachmentHeightDecidesTheProjectedPoint)
{
    // Agent at (10, 0, 1000), 100 high: the depth is the attached z, so nx = 10 / depth.
    struct Case
    {
        uint32_t flags;
        bool raised;
        float depth;
    };
    // Up is towards smaller z. With z 1000 and height 100 the attachments lie 112, 128, 150 and 87
    // above the agent's position, while no attachment lies 2 below it. The raised state changes
    // only the high attachment, from 872 to 850.
    const Case cases[] = {
        {0, false, 1002},
        {AT_FLAG_ABOVE_HEAD, false, 888},
        {AT_FLAG_ABOVE_HEAD | AT_FLAG_HIGH_ABOVE_HEAD, true, 888}, // the first matching row wins
        {AT_FLAG_HIGH_ABOVE_HEAD, false, 872},
        {AT_FLAG_HIGH_ABOVE_HEAD, true, 850},
        {AT_FLAG_CHEST, false, 913},
        {AT_FLAG_CHEST, true, 913},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        s_agents[5] = {{10, 0, 1000}, 100, c.raised};
        CAtBase& e = Label(5, c.flags);
        ASSERT_TRUE(e.Project());
        // The projected range -1 to 1 maps to 0 to 640. For depth 888, 10 / 888 = 0.01126 gives
        // 323.60; depth 872 would give 323.67, well outside the tolerance.
        EXPECT_NEAR(e.m_anchor.x, (10 / c.depth + 1) * 320, 1e-3);
        EXPECT_FLOAT_EQ(e.m_anchor.y, 240);
        FrameDestroy(m_frame);
    }
}

TEST_F(AtBaseTest, PointsOffScreenHideNormalLabelsAndStickToTheEdgeInEdgeMode)
{
    struct Case
    {
        const char* name;
        Vec3 position; // height 0, no attachment: depth is z + 2
        bool edge;
        bool shown;
        Vec2 anchor;
    };
    // The border itself still counts as on screen: 98 / (96 + 2) = 1 gives x 640, while 98.01 is
    // past it. Behind the camera the depth is -10 and -5 / -10 = 0.5; mirrored to -0.5 this gives
    // 160. Far right, 500 / 100 = 5 is cut to 1. At depth 0 the edge label takes x undivided: (0.5
    // + 1) * 320 = 480.
    const Case cases[] = {
        {"right border", {98, 0, 96}, false, true, {640, 240}},
        {"bottom left corner", {-49, -49, 47}, false, true, {0, 0}},
        {"just past the border", {98.01f, 0, 96}, false, false, {}},
        {"at the camera", {0, 0, -2}, false, false, {}},
        {"behind", {-5, 3, -12}, false, false, {}},
        // Behind the camera: x mirrored, at the bottom edge.
        {"edge behind", {-5, 3, -12}, true, true, {160, 0}},
        {"edge far right", {500, 0, 98}, true, true, {640, 240}},
        {"edge at the camera", {0.5f, 0, -2}, true, true, {480, 240}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_agents[7] = {c.position, 0, false};
        CAtBase& e = Label(7, 0, c.edge);
        EXPECT_EQ(e.Project(), c.shown);
        // The return value, the hidden flag and the frame's own visibility must agree in every
        // case.
        EXPECT_EQ((e.m_flags & AT_FLAG_HIDDEN) == 0, c.shown);
        EXPECT_EQ(FrameIsShown(m_frame), c.shown);
        if (c.shown)
        {
            EXPECT_FLOAT_EQ(e.m_anchor.x, c.anchor.x);
            EXPECT_FLOAT_EQ(e.m_anchor.y, c.anchor.y);
        }
        FrameDestroy(m_frame);
    }
}

TEST_F(AtBaseTest, ALabelIsShownAgainWhenItsPointComesBackAndHiddenWhenItsAgentGoes)
{
    s_agents[3] = {{0, 0, 98}, 0, false};
    CAtBase& e = Label(3, 0);
    EXPECT_TRUE(e.Project());
    // The depth becomes -48, behind the camera. The same label is kept, so this covers the change
    // of state and not just the first projection.
    s_agents[3].position.z = -50;
    EXPECT_FALSE(e.Project());
    EXPECT_FALSE(FrameIsShown(m_frame));
    s_agents[3].position.z = 98;
    EXPECT_TRUE(e.Project());
    EXPECT_TRUE(FrameIsShown(m_frame));
    // Project has to notice the missing agent before it asks for its position, since the fake
    // query would throw.
    s_agents.erase(3);
    EXPECT_FALSE(e.Project());
    EXPECT_TRUE(e.m_flags & AT_FLAG_HIDDEN);
}

TEST_F(AtBaseTest, TheRectangleIsCentredOnTheAnchorAndKeptInTheView)
{
    struct Case
    {
        const char* name;
        Vec3 position;
        bool edge;
        Vec2 measure;   // the frame's measured size (+3 each way in the rectangle)
        Vec2 offset;
        Rect rect;
    };
    // The measured 37 x 17 becomes 40 x 20, centred on (320, 240). At the right border the anchor
    // is 640, so 630 to 650 moves left until its right edge is 639. The wide label is 700 across
    // and the right limit wins over the left one, giving -61. In edge mode 475 to 485 moves down
    // to end at 479, and -5 to 5 moves up to start at 1.
    const Case cases[] = {
        {"centre", {0, 0, 98}, false, {37, 17}, {0, 0}, {300, 230, 340, 250}},
        {"offset", {0, 0, 98}, false, {37, 17}, {5, -10}, {305, 220, 345, 240}},
        {"right border", {98, 0, 96}, false, {17, 7}, {0, 0}, {619, 235, 639, 245}},
        {"left border", {-98, 0, 96}, false, {17, 7}, {0, 0}, {1, 235, 21, 245}},
        // Wider than the view: the right edge at W - 1, the left edge below 1.
        {"wide", {0, 0, 98}, false, {697, 7}, {0, 0}, {-61, 235, 639, 245}},
        // Only edge labels are clamped vertically.
        {"top", {0, 98, 96}, false, {17, 7}, {0, 0}, {310, 475, 330, 485}},
        {"top in edge mode", {0, 98, 96}, true, {17, 7}, {0, 0}, {310, 469, 330, 479}},
        {"edge behind", {0, 0, -12}, true, {17, 7}, {0, 0}, {310, 1, 330, 11}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_agents[9] = {c.position, 0, false};
        // Set before the label exists, because its frame answers every measure message from this
        // global.
        s_measure[0] = c.measure;
        CAtBase& e = Label(9, 0, c.edge);
        // The offset shifts the centred rectangle: 300 + 5 = 305 and 230 - 10 = 220.
        e.m_offset = c.offset;
        // Update projects the point as well as placing the rectangle, so no call to Project is
        // needed first.
        e.Update();
        EXPECT_FLOAT_EQ(e.m_rect.x0, c.rect.x0);
        EXPECT_FLOAT_EQ(e.m_rect.y0, c.rect.y0);
        EXPECT_FLOAT_EQ(e.m_rect.x1, c.rect.x1);
        EXPECT_FLOAT_EQ(e.m_rect.y1, c.rect.y1);
        // Without a second line the frame's position is the rectangle's lower left corner.
        EXPECT_FLOAT_EQ(e.m_position.x, c.rect.x0);
        EXPECT_FLOAT_EQ(e.m_position.y, c.rect.y0);
        FrameDestroy(m_frame);
    }
}

TEST_F(AtBaseTest, ASecondLineHangsBelowTheMainLine)
{
    s_agents[4] = {{0, 0, 98}, 0, false};
    s_measure[0] = {57, 25}; // both lines
    s_measure[1] = {37, 10}; // the main line
    CAtBase& e = Label(4, AT_FLAG_CLICKABLE);
    FrameCreate(m_frame, 0, 0, ITestLineProc, 0, nullptr);
    // The main line's 37 x 10 grows by 3 each way to 40 x 13, so y runs from 240 - 6.5 to 240 +
    // 6.5. The frame is lower by the height of the rest, 25 - 10 = 15.
    e.Update();
    // The rectangle is the main line's, centred on (320, 240); the frame goes 15 lower.
    EXPECT_FLOAT_EQ(e.m_rect.x0, 300);
    EXPECT_FLOAT_EQ(e.m_rect.y0, 233.5f);
    EXPECT_FLOAT_EQ(e.m_rect.y1, 246.5f);
    EXPECT_FLOAT_EQ(e.m_position.y, 233.5f - 15);

    // With a shown second line only the main line's corner takes the mouse.
    const unsigned second = FrameCreate(m_frame, 0, 1, ITestLineProc, 0, nullptr);
    struct Hit
    {
        Vec2 point;
        uint32_t result;
    };
    // The limits fit the main line's size plus 10 each way, at the top left of the 60 x 30 client
    // area: x below 47, and y above 30 - 20 = 10. Both limits are themselves outside.
    const Hit hits[] = {{{10, 20}, 1}, {{10, 5}, 0}, {{46.9f, 20}, 1}, {{47, 20}, 0}, {{10, 10}, 0}, {{10, 10.1f}, 1}};
    for (const Hit& h : hits)
    {
        // The result starts at 7, which is neither answer, so the procedure has to write it.
        FrameMsgHitTest test = {h.point, {60, 30}, 7};
        Call(FRAME_MSG_HIT_TEST_CLIENT, (uintptr_t)&test, 0);
        EXPECT_EQ(test.result, h.result) << h.point.x << ", " << h.point.y;
    }
    // Once the second line is hidden the whole client area takes the mouse, and the point (10, 5)
    // refused above is accepted.
    FrameShow(second, false);
    FrameMsgHitTest test = {{10, 5}, {60, 30}, 7};
    Call(FRAME_MSG_HIT_TEST_CLIENT, (uintptr_t)&test, 0);
    EXPECT_EQ(test.result, 1u);
    // The flag decides before the position does: the same point is now refused, and the 1 left in
    // the result must be overwritten.
    e.m_flags &= ~AT_FLAG_CLICKABLE;
    Call(FRAME_MSG_HIT_TEST_CLIENT, (uintptr_t)&test, 0);
    EXPECT_EQ(test.result, 0u);
}

TEST_F(AtBaseTest, AClickSelectsTheAgentAndHoveringMarksIt)
{
    const unsigned recorder = FrameCreate(0, 0, 9, IRecorderProc, 0, nullptr);
    // The recorder must be registered for each message, or the broadcasts would not reach it.
    FrameRegisterMsg(recorder, AT_UI_MSG_SELECT_AGENT);
    FrameRegisterMsg(recorder, AT_UI_MSG_HOVER_AGENT);
    s_agents[21] = {{0, 0, 98}, 0, false};
    CAtBase& e = Label(21, AT_FLAG_CLICKABLE);
    struct Case
    {
        const char* name;
        uint32_t flags; // of the element
        uint32_t button;
        uint32_t mouseFlags;
        uint32_t value;
        uintptr_t select; // 0: nothing broadcast
    };
    // Only a completed left click on a clickable element selects: 2 for a single click, 3 for a
    // double one. Each other row changes one condition and must broadcast nothing.
    const Case cases[] = {
        {"click", AT_FLAG_CLICKABLE, FRAME_MOUSE_BUTTON_LEFT, 0, 1, 2},
        {"double click", AT_FLAG_CLICKABLE, FRAME_MOUSE_BUTTON_LEFT, FRAME_MOUSE_FLAG_DOUBLE, 1, 3},
        {"right button", AT_FLAG_CLICKABLE, FRAME_MOUSE_BUTTON_RIGHT, 0, 1, 0},
        {"not completed", AT_FLAG_CLICKABLE, FRAME_MOUSE_BUTTON_LEFT, 0, 0, 0},
        {"not clickable", 0, FRAME_MOUSE_BUTTON_LEFT, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_broadcasts.clear();
        // Assigned and not or-ed, so no flag carries over from the previous case.
        e.m_flags = c.flags;
        const FrameMouseMsg mouse = {c.button, c.mouseFlags, 1, 1, c.value, 0, 0};
        Call(FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
        if (!c.select)
            EXPECT_TRUE(s_broadcasts.empty());
        else
        {
            ASSERT_EQ(s_broadcasts.size(), 1u);
            EXPECT_EQ(s_broadcasts[0].second, (std::vector<uintptr_t>{c.select, 21}));
        }
    }

    s_broadcasts.clear();
    e.m_flags = AT_FLAG_CLICKABLE;
    Call(FRAME_MSG_MOUSE_HOVER, 1, 0);
    Call(FRAME_MSG_MOUSE_HOVER, 0, 0);
    s_agents.erase(21); // a gone agent is neither selected nor hovered
    Call(FRAME_MSG_MOUSE_HOVER, 1, 0);
    const FrameMouseMsg click = {FRAME_MOUSE_BUTTON_LEFT, 0, 1, 1, 1, 0, 0};
    Call(FRAME_MSG_MOUSE_DOWN, (uintptr_t)&click, 0);
    // Entering sent agent 21 and leaving sent 0. The hover and the click after the erase added
    // nothing, though the element is still clickable.
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(s_broadcasts[0].second, (std::vector<uintptr_t>{21}));
    EXPECT_EQ(s_broadcasts[1].second, (std::vector<uintptr_t>{0}));
}

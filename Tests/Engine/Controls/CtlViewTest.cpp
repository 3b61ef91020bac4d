// The scrolling view: bars by overflow, the page measured again after a bar narrows it, the page
// placed and offset by the bars' positions, wheel and bar scrolling, ensure-visible, the header,
// the content-size notification and messages passed to the page; and the wheel accumulator.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlScroll.h"

#include <cmath>
#include <limits>

namespace
{

using namespace ctltest;

// The page: "area" mode (a reflowing text) measures area / width high, else its fixed size;
// it logs its measures and the control messages it gets.
inline Vec2 s_pageSize = {150, 500};
inline float s_pageArea = 0;

uintptr_t ITestPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE || hdr.msgId == FRAME_MSG_CLASS_INIT ||
        hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
        return 0;
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
        s_log.push_back("page:measure:" + INumText(m.availableWidth) + "x" +
                        INumText(m.availableHeight));
        if (FrameGetChildCode(hdr.frameId) == CTL_VIEW_CHILD_HEADER)
            m.result = {150, 40};
        else
            m.result =
                s_pageArea ? Vec2{m.availableWidth, s_pageArea / m.availableWidth} : s_pageSize;
        return 0;
    }
    if (hdr.msgId >= FRAME_MSG_EX)
    {
        s_log.push_back("page:m" + std::to_string(hdr.msgId));
        return 7;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CtlViewTest : public CtlInputFixture
{
protected:
    void SetUp() override
    {
        CtlInputFixture::SetUp();
        s_pageSize = {150, 500};
        s_pageArea = 0;
    }

    // A 200 x 300 view at (100, 100) of the parent with a page of the test procedure.
    unsigned View(uint32_t styles)
    {
        m_create = {0, ITestPageProc, 0};
        const unsigned view = Make(CtlView, styles, {100, 100, 300, 400}, (uintptr_t)&m_create);
        Step();
        return view;
    }

    static Rect PageRect(unsigned view) { return FrameGetOuterRect(CtlViewGetPageFrame(view)); }

    static CtlViewBarData Vertical(unsigned view)
    {
        CtlViewBarData data;
        CtlViewGetScrollBar3Data(view, (uint32_t*)&data);
        return data;
    }

    CtlViewCreate m_create;
};

TEST_F(CtlViewTest, BarsComeWithOverflowAndTheLastPositionLeavesAUnitBeyond)
{
    struct Case
    {
        const char* what;
        uint32_t styles;
        Vec2 page;
        bool vertical;
        bool horizontal;
    } cases[] = {
        {"fits within 0.1", CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 300.05f}, false, false},
        {"always",
         CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ALWAYS,
         {150, 100},
         true,
         false},
        {"taller", CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 500}, true, false},
        {"wider, no horizontal scrolling",
         CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
         {400, 100},
         false,
         false},
        {"wider", CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, {400, 100}, false, true},
    };
    for (const Case& c : cases)
    {
        s_pageSize = c.page;
        const unsigned view = View(c.styles);
        EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL) != 0, c.vertical) << c.what;
        EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CHILD_HSCROLL) != 0, c.horizontal) << c.what;
        FrameDestroy(view);
    }
    s_pageSize = {150, 500};

    // A 500-high page behind 300 units: page 300, range {0, 500}; the bar (12 wide) and its
    // 4-unit gap come off the clip frame's width; the page's top meets the clip frame's top.
    const unsigned view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    const CtlViewBarData bar = Vertical(view);
    EXPECT_EQ(bar.page, 300u);
    EXPECT_EQ(bar.min, 0);
    EXPECT_EQ(bar.max, 500);
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL)),
                                {288, 100, 300, 400}));
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(FrameGetChild(view, CTL_VIEW_CHILD_CLIP)),
                                {100, 100, 284, 400}));
    EXPECT_TRUE(frtest::IRectEq(PageRect(view), {100, -100, 250, 400}));
    // The last position shows the page's bottom one unit above the clip frame's bottom.
    CtlViewSetScrollBar3Pos(view, 1000);
    Step();
    EXPECT_EQ(Vertical(view).pos, 201);
    EXPECT_TRUE(frtest::IRectEq(PageRect(view), {100, 101, 250, 601}));
}

TEST_F(CtlViewTest, APageIsMeasuredAgainOnlyWhenABarNarrowsIt)
{
    // The widths the page was measured at.
    auto widths = []
    {
        std::set<std::string> out;
        for (const std::string& line : Take({"measure"}))
            out.insert(line.substr(13));
        return out;
    };
    s_pageArea = 200 * 400; // 400 high at the full width
    const unsigned view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    EXPECT_EQ(widths(), (std::set<std::string>{"200x100000", "184x100000"}));
    EXPECT_EQ(Vertical(view).max, 435); // 80000 / 184, rounded up

    s_pageArea = 200 * 200; // fits: no bar, no second measure
    FrameRequestLayout(view);
    Step();
    EXPECT_EQ(widths(), std::set<std::string>{"200x100000"});
    EXPECT_FALSE(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL));
}

TEST_F(CtlViewTest, PagesAlignToTheirStylesEdgesWhenSmaller)
{
    s_pageSize = {100, 100};
    struct Case
    {
        uint32_t styles;
        Rect page;
    } cases[] = {
        {0, {100, 300, 200, 400}},
        {CTL_VIEW_STYLE_ALIGN_BOTTOM, {100, 100, 200, 200}},
        {CTL_VIEW_STYLE_ALIGN_RIGHT, {200, 300, 300, 400}},
    };
    for (const Case& c : cases)
    {
        const unsigned view = View(c.styles);
        EXPECT_TRUE(frtest::IRectEq(PageRect(view), c.page)) << c.styles;
        FrameDestroy(view);
    }
}

TEST_F(CtlViewTest, TheBarsScrollSmoothlyByLinesAndPages)
{
    const unsigned view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    const unsigned bar = FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL);
    CtlViewSetLineStep(view, 20);
    FrameSetFocus(bar);
    struct Case
    {
        uint32_t key;
        int32_t pos;
    } cases[] = {
        {OS_KEY_DOWN, 20},       // a line
        {OS_KEY_PAGE_DOWN, 201}, // a page less a line (280), held at the last position
        {OS_KEY_UP, 181},
        {OS_KEY_PAGE_UP, 0},
    };
    for (const Case& c : cases)
    {
        Key(c.key);
        Steps(40);
        EXPECT_EQ(Vertical(view).pos, c.pos) << c.key;
    }
    // The page follows the position.
    EXPECT_TRUE(frtest::IRectEq(PageRect(view), {100, -100, 250, 400}));
}

TEST_F(CtlViewTest, TheWheelScrollsOneLinePerEventThatMakesAStep)
{
    const unsigned view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    struct Case
    {
        int32_t delta;
        int32_t pos;
    } cases[] = {
        {-60, 0},   // half a step
        {-60, 32},  // the second half: one line down
        {-240, 64}, // two steps at once: one line
        {-60, 64},  // no remainder was kept
        {100, 64},  // reversed: the remainder of -60 is dropped
        {20, 32},
    };
    Move(200, 200);
    for (const Case& c : cases)
    {
        Wheel(200, 200, c.delta);
        Steps(40);
        EXPECT_EQ(Vertical(view).pos, c.pos) << c.delta;
    }
}

TEST_F(CtlViewTest, EnsureVisibleScrollsARectOfThePageIntoView)
{
    const unsigned view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    // Page coordinates are y-up: the page's top is y 500, its bottom 0. Positions 410 to 450
    // from the top lie below the 300 in view: the view moves so that 450 is its last.
    CtlViewEnsureVisible(view, {0, 50, 10, 90});
    Steps(2);
    EXPECT_EQ(Vertical(view).pos, 150);
    // Positions 20 to 80 lie above it: the view moves so that 20 is its first.
    CtlViewEnsureVisible(view, {0, 420, 10, 480});
    Steps(2);
    EXPECT_EQ(Vertical(view).pos, 20);
    EXPECT_ASSERT(CtlViewEnsureVisible(view, {0, 10, 10, 5}), "MathRectIsValid(data)");
}

TEST_F(CtlViewTest, AHeaderTakesTheTopAndTheBarStaysBesideIt)
{
    const unsigned view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    EXPECT_EQ(CtlViewGetHeaderFrame(view), 0u);
    EXPECT_ASSERT(CtlViewShowHeader(view, true), "headerId");
    const CtlViewCreate header = {0, ITestPageProc, 0}; // measures 150 x 40
    CtlViewCreateHeader(view, header);
    Step();
    const unsigned id = CtlViewGetHeaderFrame(view);
    ASSERT_TRUE(id);
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(id), {100, 360, 284, 400}));
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(FrameGetChild(view, CTL_VIEW_CHILD_CLIP)),
                                {100, 100, 284, 360}));
    EXPECT_EQ(Vertical(view).page, 260u);
    CtlViewShowHeader(view, false);
    Step();
    EXPECT_EQ(Vertical(view).page, 300u);
}

TEST_F(CtlViewTest, ThePageSizeChangeIsNotifiedWithTheBarsBeforeAndAfter)
{
    const CtlViewContentSize* seen = nullptr;
    CtlViewContentSize copy = {};
    s_onNotify = [&](const FrameNotifyMsg& n)
    {
        if (n.notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE)
        {
            copy = *(const CtlViewContentSize*)n.wparam;
            seen = &copy;
        }
    };
    const unsigned view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    ASSERT_TRUE(seen);
    EXPECT_EQ(copy.after.pageHeight, 500);
    EXPECT_EQ(copy.after.vertical.max, 500);
    EXPECT_EQ(copy.before.vertical.max, 0); // no bar before
    Take();
    FrameRequestLayout(view);
    Step();
    EXPECT_EQ(Take({"n"}), Log{}) << "an unchanged size tells nothing";
    s_pageSize = {150, 600};
    FrameRequestLayout(view);
    Step();
    EXPECT_EQ(copy.before.pageHeight, 500);
    EXPECT_EQ(copy.after.pageHeight, 600);
    EXPECT_EQ(copy.before.vertical.max, 500);
    EXPECT_EQ(copy.after.vertical.max, 600);
}

TEST_F(CtlViewTest, MessagesTheViewDoesNotKnowGoToThePage)
{
    const unsigned view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    Take();
    EXPECT_EQ(CtlSendMsg95(view, 1), 7u);
    EXPECT_EQ(FrameSendMsg(view, 1000, 0, 0), 7u);
    CtlViewSetLineStep(view, 10);
    CtlViewGetPageFrame(view);
    EXPECT_EQ(Take({"m"}), (Log{"page:m95", "page:m1000"}));
    EXPECT_ASSERT(FrameSendMsg(view, CTL_VIEW_MSG_PAGE_FRAME, 0, 0), "pageId");
}

TEST(CtlWheelAccum, WholeStepsComeOutAndReversalsMayResetTheRemainder)
{
    struct Case
    {
        const char* what;
        float step;
        uint32_t flags;
        std::vector<float> deltas;
        std::vector<float> steps;
        float remainder;
    } cases[] = {
        {"half and half", 120, 1, {60, 60}, {0, 120}, 0},
        {"two steps at once", 120, 1, {240}, {240}, 0},
        {"reversal resets", 120, 1, {100, -150}, {0, -120}, -30},
        {"reversal without reset", 120, 0, {100, -150}, {0, 0}, -50},
        {"a negative step counts as its size", -120, 1, {130}, {120}, 10},
        {"a step of 0 passes deltas through", 0, 1, {50, 20}, {50, 20}, 0},
        {"zero is nothing", 120, 1, {0}, {0}, 0},
        {"a huge delta is one division",
         120,
         1,
         {1e30f},
         {1e30f - std::fmod(1e30f, 120.0f)},
         std::fmod(1e30f, 120.0f)},
    };
    for (const Case& c : cases)
    {
        CtlWheelAccum accum;
        CtlWheelAccumInit(&accum, c.step, c.flags);
        std::vector<float> steps;
        for (float d : c.deltas)
            steps.push_back(CtlWheelAccumAdd(&accum, d));
        EXPECT_EQ(steps, c.steps) << c.what;
        EXPECT_EQ(accum.remainder, c.remainder) << c.what;
    }
    // Deltas that are not numbers are dropped and leave the remainder alone.
    CtlWheelAccum accum;
    CtlWheelAccumInit(&accum, 120, 1);
    CtlWheelAccumAdd(&accum, 50);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(CtlWheelAccumAdd(&accum, bad), 0);
    EXPECT_EQ(accum.remainder, 50);
}

} // namespace

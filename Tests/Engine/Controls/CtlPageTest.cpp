// The page control: the tab row shrinking or wrapping, pages below it, selection by tabs and by
// message, the single-tab row hidden and restyled, notifications and measures.
#include "Tests/Engine/Controls/CtlTestSupport.h"
#include "Tests/Support/ScopeTimeout.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlPage.h"

#include <map>

namespace
{

using namespace ctltest;

// Tabs measure to the width the test gives them (no insets), 20 high.
std::map<unsigned, float> s_tabWidths;

uintptr_t ITabSkin(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        ((FrameMsgMeasure*)wparam)->result = {s_tabWidths[hdr.frameId], 20};
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_GET_INSETS)
    {
        *(Rect*)lparam = {0, 0, 0, 0};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The look of a tab while the tab row is hidden.
uintptr_t IHiddenTabSkin(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITabSkin(hdr, wparam, lparam);
}

// Pages measure to the size the test gives them (their user value is the control's).
std::map<unsigned, Vec2> s_pageSizes;

uintptr_t IPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        ((FrameMsgMeasure*)wparam)->result = s_pageSizes[hdr.frameId];
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CtlPageTest : public CtlFixture
{
protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_tabWidths.clear();
        s_pageSizes.clear();
        m_parent = Parent();
    }

    // A page control whose skin answers the metrics: the tab classes above, spacing 1, tabs 20
    // high, a gap of 5 below them.
    unsigned Pages(uint32_t styles, Rect rect = {0, 0, 300, 200})
    {
        const unsigned id = FrameCreate(m_parent, styles, 1, CtlPage, 0, nullptr);
        Place(id, rect);
        Skin(id);
        m_pages = id;
        s_skinHook =
            [this](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
        {
            if (hdr.frameId != m_pages || hdr.msgId != 92)
                return false;
            *(CtlPageMetrics*)lparam = {
                nullptr, wparam ? IHiddenTabSkin : ITabSkin, m_leftMargin, 1, 5, 20, 0};
            *result = 0;
            return true;
        };
        return id;
    }
    // Adds page `code` measuring w x h with a tab `tabWidth` wide.
    unsigned Add(uint32_t code, float tabWidth, unsigned w = 50, unsigned h = 40)
    {
        const CtlPageRecord record = {(uintptr_t)&m_noCaption, m_pageStyles, code, IPageProc, 0};
        const unsigned page = CtlPageAddPage(m_pages, record);
        s_pageSizes[page] = {(float)w, (float)h};
        s_tabWidths[FrameGetChild(m_pages, ~code)] = tabWidth;
        return page;
    }
    Rect Tab(uint32_t code) { return FrameGetOuterRect(FrameGetChild(m_pages, ~code)); }

    unsigned m_parent = 0;
    unsigned m_pages = 0;
    float m_leftMargin = 0;
    uint32_t m_pageStyles = 0;
    CtlBtnCreateParam m_noCaption = {nullptr};
};

TEST_F(CtlPageTest, TheWidestTabsShrinkToAnEqualShare)
{
    Pages(0);
    const float widths[] = {100, 100, 100, 40, 40};
    for (uint32_t code = 0; code < 5; ++code)
        Add(code, widths[code]);
    Step();
    // 300 units for five tabs with a spacing of 1: the three wide ones get 60 each.
    const Rect expected[] = {{0, 180, 60, 200},
                             {61, 180, 121, 200},
                             {122, 180, 182, 200},
                             {183, 180, 223, 200},
                             {224, 180, 264, 200}};
    for (uint32_t code = 0; code < 5; ++code)
        EXPECT_TRUE(frtest::IRectEq(Tab(code), expected[code])) << code;
    // Pages fill the width below the tabs, less the gap.
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(FrameGetChild(m_pages, 0)), {0, 0, 300, 175}));

    // With no width left the shrinking ends too: the tabs start at the margin (a width of 0
    // leaves each its measured width).
    m_leftMargin = 400;
    FrameRequestLayout(m_pages);
    Step();
    EXPECT_FLOAT_EQ(Tab(0).x0, 400);
    EXPECT_FLOAT_EQ(Tab(4).x0, 404);
}

TEST_F(CtlPageTest, WrappedTabsTakeFurtherRows)
{
    Pages(CTLPAGE_STYLE_WRAP_TABS, {0, 0, 250, 200});
    for (uint32_t code = 0; code < 3; ++code)
        Add(code, 100);
    Step();
    EXPECT_TRUE(frtest::IRectEq(Tab(0), {0, 180, 100, 200}));
    EXPECT_TRUE(frtest::IRectEq(Tab(1), {101, 180, 201, 200}));
    EXPECT_TRUE(frtest::IRectEq(Tab(2), {0, 160, 100, 180}));
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(FrameGetChild(m_pages, 0)), {0, 0, 250, 155}));
    // The largest page plus two rows of tabs.
    EXPECT_EQ(ISize(FrameMeasure(m_pages, {500, 500})), ISize({50, 40 + 2 * 20}));
}

// Pages that lay out the control when they ask for a size: the pass still ends, and the control's
// parent is asked to measure again only when the number of tab rows changed.
TEST_F(CtlPageTest, WrappedTabsAskTheParentAgainOnlyWhenTheirRowsChange)
{
    Pages(CTLPAGE_STYLE_WRAP_TABS, {0, 0, 250, 200});
    m_pageStyles = FRAME_STYLE_PARENT_LAYOUT;
    for (uint32_t code = 0; code < 3; ++code)
        Add(code, 100);
    unsigned requests = 0;
    s_parentHook = [&](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
        if (hdr.msgId == FRAME_MSG_NOTIFY && n->childCode == 1 && n->notifyId == FRAME_NOTIFY_SIZE_REQUEST)
            ++requests;
        return false;
    };
    const auto pass = [&]
    {
        const ScopeTimeout timeout("The page control's layout pass", std::chrono::seconds(20));
        Step();
    };
    pass();
    EXPECT_FLOAT_EQ(Tab(2).y0, 160); // two rows
    const unsigned first = requests;
    EXPECT_GE(first, 1u);
    // The same rows again: nobody is asked.
    FrameRequestLayout(m_pages);
    pass();
    EXPECT_EQ(requests, first);
    // Wide enough for one row: asked again.
    Place(m_pages, {0, 0, 350, 200});
    pass();
    EXPECT_FLOAT_EQ(Tab(2).y0, 180);
    EXPECT_GT(requests, first);
}

TEST_F(CtlPageTest, ASingleTabIsHiddenUntilASecondPageComes)
{
    Pages(CTLPAGE_STYLE_HIDE_SINGLE_TAB);
    const unsigned first = Add(0, 80, 120, 60);
    Step();
    const unsigned tab0 = FrameGetChild(m_pages, ~0u);
    EXPECT_FALSE(FrameIsShown(tab0));
    EXPECT_TRUE(FrameHasClass(tab0, IHiddenTabSkin));
    EXPECT_TRUE(FrameIsShown(first));
    EXPECT_EQ(ISize(FrameMeasure(m_pages, {500, 500})), "120x60");
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(first), {0, 0, 300, 200}));

    Add(1, 80, 100, 90);
    Step();
    EXPECT_TRUE(FrameIsShown(tab0));
    EXPECT_TRUE(FrameHasClass(tab0, ITabSkin));
    EXPECT_FALSE(FrameHasClass(tab0, IHiddenTabSkin));
    EXPECT_EQ(ISize(FrameMeasure(m_pages, {500, 500})), "120x110");
}

TEST_F(CtlPageTest, TabsSelectPagesAndPagesNotifyThroughTheControl)
{
    Pages(0);
    const unsigned one = Add(1, 80);
    const unsigned two = Add(2, 80);
    Step();
    Take();
    EXPECT_EQ(CtlGetMsg87(m_pages), 1u);
    EXPECT_TRUE(FrameIsShown(one));
    EXPECT_FALSE(FrameIsShown(two));
    EXPECT_EQ(CtlGetMsg86(FrameGetChild(m_pages, ~1u)), 1u); // the current tab shows checked

    // A press on the second tab selects its page and tells the parent.
    Down(100, 190);
    EXPECT_EQ(Only(Step(), "1:n"), Trace{"1:n7:2"});
    Up(100, 190);
    Step();
    EXPECT_FALSE(FrameIsShown(one));
    EXPECT_TRUE(FrameIsShown(two));
    EXPECT_EQ(CtlGetMsg86(FrameGetChild(m_pages, ~1u)), 0u);
    // Selecting the current page again sends nothing; by message there is no notification.
    CtlSendMsg91(m_pages, 2);
    CtlSendMsg91(m_pages, 1);
    EXPECT_EQ(Take(), Trace{});
    EXPECT_EQ(CtlGetMsg87(m_pages), 1u);
    EXPECT_EQ(CtlGetMsg88(m_pages, 2), two);
    EXPECT_EQ(CtlPageCodeFromBtn(m_pages, ~2u), 2u);
    CtlSendMsg85(m_pages, 2);
    uint32_t enabled = 1;
    FrameSendMsg(m_pages, 90, 2, (uintptr_t)&enabled);
    EXPECT_EQ(enabled, 0u);

    // A page's own notification reaches the parent as notification 8.
    std::vector<std::string> seen;
    s_parentHook = [&](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
        if (hdr.msgId == FRAME_MSG_NOTIFY && n->notifyId == 8)
        {
            const CtlPageNotify* page = (const CtlPageNotify*)n->wparam;
            seen.push_back(std::to_string(page->pageCode) + ":" + std::to_string(page->notifyId) +
                           ":" + std::to_string(page->wparam));
        }
        return false;
    };
    FrameNotifyParent(two, 12, 34, 0);
    EXPECT_EQ(seen, std::vector<std::string>{"2:12:34"});
}

} // namespace

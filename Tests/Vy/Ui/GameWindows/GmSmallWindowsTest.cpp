// The announcement window (its text in a scrolling view; a long text scrolls; none closes it) and
// the party context menu (Accept hands back the three values and stays, Cancel closes, the
// question wraps at the offered width while the menu stays 300 wide, the buttons' row).
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmAnnouncement.h"
#include "Vy/Ui/GameWindows/GmPartyContext.h"

#include "Base/Rtl/Array.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameText.h"

#include <gtest/gtest.h>

using namespace gwtest;

namespace
{

class GmSmallWindowsTest : public GameWindowFixture
{
protected:
    bool Open(unsigned frame) { return FrameIsValid(frame) && !FrameIsDestroying(frame); }

    static std::vector<uint16_t> CodedOf(unsigned textMl)
    {
        TArray<uint16_t> coded;
        FrameSendMsg(textMl, 88, 0, (uintptr_t)&coded);
        return std::vector<uint16_t>(coded.Ptr(), coded.Ptr() + coded.Count());
    }

    static std::vector<uint16_t> Words(const uint16_t* coded)
    {
        std::vector<uint16_t> out;
        while (*coded)
            out.push_back(*coded++);
        return out;
    }
};

} // namespace

TEST_F(GmSmallWindowsTest, AnnouncementShowsItsTextAndScrollsALongOne)
{
    struct Case
    {
        std::u16string text;
        bool scrolls;
    };
    std::u16string longText;
    for (unsigned i = 0; i < 60; ++i)
        longText += u"The vale gate opens at dusk for every traveller of the road. ";
    const Case cases[] = {{u"Welcome to the vale.", false}, {longText, true}};
    for (const Case& c : cases)
    {
        const uint16_t* coded = Coded(c.text);
        const unsigned window = At(GmAnnouncementProc, {100, 100, 500, 400}, 0, (uintptr_t)coded);
        Steps(3);
        ASSERT_TRUE(Open(window));
        const unsigned view = FrameGetChild(window, GM_ANNOUNCEMENT_CHILD_VIEW);
        ASSERT_NE(view, 0u);
        const unsigned page = CtlViewGetPageFrame(view);
        ASSERT_NE(page, 0u);
        std::vector<uint16_t> shown = CodedOf(page);
        while (!shown.empty() && !shown.back())
            shown.pop_back();
        EXPECT_EQ(shown, Words(coded));
        const Rect viewRect = FrameGetOuterRect(view), pageRect = FrameGetOuterRect(page);
        EXPECT_EQ(pageRect.y1 - pageRect.y0 > viewRect.y1 - viewRect.y0, c.scrolls);
        Do([window] { FrameDestroy(window); });
    }
    // Nothing to show: the window goes at the next tick.
    const unsigned window = At(GmAnnouncementProc, {100, 100, 500, 400}, 0, 0);
    Steps(2);
    EXPECT_FALSE(Open(window));
}

TEST_F(GmSmallWindowsTest, PartyContextAcceptHandsBackTheValuesCancelCloses)
{
    std::vector<std::vector<uint32_t>> accepted;
    ctltest::s_onNotify = [&accepted](const FrameNotifyMsg& n)
    {
        if (n.notifyId == GM_PARTY_CONTEXT_NOTIFY_ACCEPT && n.wparam)
        {
            const uint32_t* v = (const uint32_t*)n.wparam;
            accepted.push_back({v[0], v[1], v[2]});
        }
    };
    struct Case
    {
        uint32_t actions[3];
    };
    // The menu hands back what it was given, zeros included: whether a zero stops the action is
    // the game view's rule, not the menu's.
    const Case cases[] = {{{7, 0, 12}}, {{0, 5, 9}}};
    for (const Case& c : cases)
    {
        const PartyContextOptions options = {Coded(u"Leave the party?"), Coded(u"Leave"), Coded(u"Stay"),
                                             {c.actions[0], c.actions[1], c.actions[2]}};
        const unsigned menu = At(GmPartyContextMenuProc, {300, 300, 600, 420}, 0, (uintptr_t)&options);
        Steps(2);
        ClickOn(FrameGetChild(menu, GM_PARTY_CONTEXT_CHILD_ACCEPT));
        ASSERT_EQ(accepted.size(), 1u);
        EXPECT_EQ(accepted[0], (std::vector<uint32_t>{c.actions[0], c.actions[1], c.actions[2]}));
        EXPECT_TRUE(Open(menu)); // the parent closes it
        accepted.clear();
        ClickOn(FrameGetChild(menu, GM_PARTY_CONTEXT_CHILD_CANCEL));
        Steps(2);
        EXPECT_FALSE(Open(menu));
        EXPECT_TRUE(accepted.empty());
    }
    // A menu without a question closes at the next tick and hands back nothing.
    const PartyContextOptions noHeader = {nullptr, Coded(u"Leave"), Coded(u"Stay"), {1, 2, 3}};
    for (const PartyContextOptions* options : {&noHeader, (const PartyContextOptions*)nullptr})
    {
        const unsigned menu = At(GmPartyContextMenuProc, {300, 300, 600, 420}, 0, (uintptr_t)options);
        Steps(2);
        EXPECT_FALSE(Open(menu));
    }
    EXPECT_TRUE(accepted.empty());
}

TEST_F(GmSmallWindowsTest, PartyContextMeasuresThreeHundredWideAndWrapsItsQuestion)
{
    std::u16string longQuestion;
    for (unsigned i = 0; i < 12; ++i)
        longQuestion += u"Dismiss the hero from the party? ";
    float heights[2] = {}, lineHeight = 0;
    for (unsigned i = 0; i < 2; ++i)
    {
        const PartyContextOptions options = {Coded(i ? longQuestion : u"Dismiss?"), Coded(u"OK"), Coded(u"No"), {1, 0, 1}};
        const unsigned menu = At(GmPartyContextMenuProc, {300, 300, 600, 420}, 0, (uintptr_t)&options);
        Steps(2);
        Vec2 size{0, 0};
        float header = 0, line = 0, button = 0;
        Do(
            [&]
            {
                size = FrameMeasure(menu, {300, 0});
                header = FrameMeasure(FrameGetChild(menu, GM_PARTY_CONTEXT_CHILD_HEADER), {300, 0}).y;
                line = FrameGetTextHeight(menu);
                button = FrameMeasureUnbounded(FrameGetChild(menu, GM_PARTY_CONTEXT_CHILD_ACCEPT)).y;
            });
        EXPECT_EQ(size.x, GM_PARTY_CONTEXT_WIDTH);
        EXPECT_FLOAT_EQ(size.y, header + line + button);
        heights[i] = size.y;
        lineHeight = line;
        // Laid out at its measured size: the question on top, Cancel at the right edge, Accept to
        // its left, both at least 100 wide and below the question by a line.
        Do([&] { Place(menu, {300, 300, 300 + size.x, 300 + size.y}); });
        Steps(2);
        const Rect all = FrameGetOuterRect(menu);
        const Rect q = FrameGetOuterRect(FrameGetChild(menu, GM_PARTY_CONTEXT_CHILD_HEADER));
        const Rect ok = FrameGetOuterRect(FrameGetChild(menu, GM_PARTY_CONTEXT_CHILD_ACCEPT));
        const Rect no = FrameGetOuterRect(FrameGetChild(menu, GM_PARTY_CONTEXT_CHILD_CANCEL));
        EXPECT_FLOAT_EQ(q.y1, all.y1);
        EXPECT_FLOAT_EQ(q.x1 - q.x0, all.x1 - all.x0);
        EXPECT_FLOAT_EQ(no.x1, all.x1);
        EXPECT_FLOAT_EQ(ok.x1, no.x0);
        EXPECT_GE(no.x1 - no.x0, GM_PARTY_CONTEXT_MIN_BUTTON);
        EXPECT_GE(ok.x1 - ok.x0, GM_PARTY_CONTEXT_MIN_BUTTON);
        EXPECT_LE(std::max(ok.y1, no.y1), q.y0 - line + 0.01f);
        Do([menu] { FrameDestroy(menu); });
    }
    // The long question wraps onto more lines within 300.
    EXPECT_GE(heights[1], heights[0] + lineHeight);
}

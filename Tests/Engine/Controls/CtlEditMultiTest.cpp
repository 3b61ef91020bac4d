// The multi-line edit: lines that fit and the scroll bar's page and range, scrolling by line,
// page, wheel and bar without moving the caret, blank lines passed by Line Up, caret moves by
// line and page, and presses on and below the lines.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlScroll.h"

#include <cmath>

namespace
{

using namespace ctltest;

// 200 x 110 at (100, 100): a text area of 192 x 102 holds four lines (24 high, 26 apart); with
// the scroll bar (12) and its gap (a quarter line) lines are 174 wide, 29 characters.
class CtlEditMultiTest : public CtlInputFixture
{
protected:
    void SetUp() override
    {
        CtlInputFixture::SetUp();
        s_logTextMsgs = {93};
    }

    unsigned Edit(const char16_t* text, uint32_t styles = 0)
    {
        m_edit = Make(CtlEditProc, CTL_EDIT_STYLE_MULTILINE | styles, {100, 100, 300, 210});
        Skin(m_edit);
        CtlEditSetText(m_edit, text);
        FrameSetFocus(m_edit);
        Step();
        Key(OS_KEY_HOME, {OS_KEY_CTRL}); // the caret at 0, nothing selected
        return m_edit;
    }

    // The text drawn at a repaint.
    std::string Shown()
    {
        Take();
        FrameClearContent(m_edit);
        Step();
        const Log lines = Take({"t93"});
        if (lines.empty())
            return "<none>";
        const std::string& line = lines.back();
        const size_t a = line.find(":t93:") + 5;
        std::string text = line.substr(a, line.find(":f", a) - a);
        for (char& c : text)
            if (c == '\n')
                c = '|';
        return text;
    }

    // The caret as drawn: "<displayed line>:<column>", "none" when it is not drawn.
    std::string Caret()
    {
        Take();
        FrameClearContent(m_edit);
        Step();
        for (const std::string& line : Take({"e1@"}))
        {
            float r[4];
            sscanf(line.substr(line.find(':', line.find("e1@")) + 1).c_str(), "%f,%f,%f,%f", &r[0],
                   &r[1], &r[2], &r[3]);
            return std::to_string((int)std::lround((102 - r[3]) / 26)) + ":" +
                   std::to_string((int)std::lround((r[0] + r[2]) / 2 / 6));
        }
        return "none";
    }

    CtlViewBarData Bar()
    {
        const unsigned bar = FrameGetChild(m_edit, CTL_EDIT_CHILD_SCROLL);
        CtlScrollRange range;
        CtlScrollGetRange(&range, bar);
        return {CtlGetMsg86(bar), range.min, range.max, (int32_t)CtlGetMsg87(bar)};
    }

    unsigned m_edit = 0;
};

const char16_t* const EIGHT_LINES = u"l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7";

TEST_F(CtlEditMultiTest, ATextThatFitsShowsEveryLine)
{
    Edit(u"a\nb\nc");
    EXPECT_EQ(Shown(), "a|b|c");
    const CtlViewBarData bar = Bar();
    EXPECT_EQ(bar.page, 3u);
    EXPECT_EQ(bar.max, 2);
    // Typing a line feed with Enter adds a line and tells of Enter.
    Key(OS_KEY_END, {OS_KEY_CTRL});
    Take();
    Key(OS_KEY_ENTER);
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:0", "n10:1:0"}));
    EXPECT_EQ(Bar().page, 4u);
}

TEST_F(CtlEditMultiTest, ScrollingMovesTheViewButNotTheCaret)
{
    Edit(EIGHT_LINES);
    EXPECT_EQ(Shown(), "l0|l1|l2|l3|");
    CtlViewBarData bar = Bar();
    EXPECT_EQ(bar.page, 1u);
    EXPECT_EQ(bar.max, 4); // the last page starts at line 4
    // A wheel event worth three steps scrolls one line.
    Move(150, 150);
    Wheel(150, 150, -360);
    Step();
    EXPECT_EQ(Shown(), "l1|l2|l3|l4|");
    EXPECT_EQ(Bar().pos, 1);
    EXPECT_EQ(Caret(), "none"); // still at 0, above the view
    // The bar's notifications: a line up twice (the second at the top does nothing), a page down.
    const unsigned barId = FrameGetChild(m_edit, CTL_EDIT_CHILD_SCROLL);
    FrameSetFocus(barId);
    Key(OS_KEY_UP);
    Key(OS_KEY_UP);
    EXPECT_EQ(Shown(), "l0|l1|l2|l3|");
    Key(OS_KEY_PAGE_DOWN);
    EXPECT_EQ(Shown(), "l4|l5|l6|l7");
    // A position from a drag of the thumb.
    FrameNotifyParent(barId, 11, 2, 0);
    EXPECT_EQ(Shown(), "l2|l3|l4|l5|");
}

TEST_F(CtlEditMultiTest, LineUpPassesBlankLines)
{
    Edit(u"a\n\n\nb\nc\nd\ne");
    const unsigned bar = FrameGetChild(m_edit, CTL_EDIT_CHILD_SCROLL);
    FrameNotifyParent(bar, 11, 3, 0);
    EXPECT_EQ(Shown(), "b|c|d|e");
    std::vector<std::string> views;
    for (int i = 0; i < 3; ++i)
    {
        FrameNotifyParent(bar, 8, 0, 0);
        views.push_back(Shown());
    }
    EXPECT_EQ(views, (std::vector<std::string>{"|b|c|d|", "||b|c|", "a|||b|"}));
}

TEST_F(CtlEditMultiTest, TheCaretMovesByLinesAndPages)
{
    Edit(EIGHT_LINES);
    struct Case
    {
        uint32_t key;
        std::vector<uint32_t> modifiers;
        std::string caret;
        std::string shown;
    } cases[] = {
        {OS_KEY_PAGE_UP, {}, "0:0", "l0|l1|l2|l3|"}, // at 0: nothing
        {OS_KEY_RIGHT, {}, "0:1", "l0|l1|l2|l3|"},
        {OS_KEY_UP, {}, "0:1", "l0|l1|l2|l3|"}, // on the first line: within it
        {OS_KEY_HOME, {}, "0:0", "l0|l1|l2|l3|"},
        {OS_KEY_DOWN, {}, "1:0", "l0|l1|l2|l3|"},
        {OS_KEY_END, {}, "1:2", "l0|l1|l2|l3|"},
        {OS_KEY_DOWN, {}, "2:2", "l0|l1|l2|l3|"},
        {OS_KEY_DOWN, {}, "3:2", "l0|l1|l2|l3|"},
        {OS_KEY_DOWN, {}, "3:2", "l1|l2|l3|l4|"}, // one line down shows it
        // A page down: the lines below the view, the view held at the last page.
        {OS_KEY_PAGE_DOWN, {}, "1:0", "l4|l5|l6|l7"},
        {OS_KEY_END, {OS_KEY_CTRL}, "3:2", "l4|l5|l6|l7"},
        {OS_KEY_DOWN, {}, "3:2", "l4|l5|l6|l7"}, // on the last line: within it
        {OS_KEY_PAGE_UP, {}, "0:0", "l0|l1|l2|l3|"},
    };
    for (const Case& c : cases)
    {
        if (c.modifiers.empty())
            Key(c.key);
        else
            Key(c.key, {c.modifiers[0]});
        EXPECT_EQ(Caret(), c.caret) << c.key;
        EXPECT_EQ(Shown(), c.shown) << c.key;
    }
}

TEST_F(CtlEditMultiTest, APressPutsTheCaretOnItsLineAndBelowTheLinesLeavesIt)
{
    Edit(u"abc\ndefgh\nij");
    Click(104 + 6 * 3 + 2, 100 + 4 + 102 - 26 - 10); // the second line, nearer 3 than 4
    EXPECT_EQ(Caret(), "1:3");
    Click(104 + 6 * 4 + 5, 100 + 4 + 10); // below the three lines: the caret stays
    EXPECT_EQ(Caret(), "1:3");
}

} // namespace

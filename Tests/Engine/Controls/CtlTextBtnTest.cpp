// The text button, the selectable text and the natural string order.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlTextBtn.h"

namespace
{

using namespace ctltest;

TEST(CtlStrCmpNatural, NumbersCompareAsNumbersWhereTheRestMatches)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        int order;
    } cases[] = {
        {u"item 2", u"item 10", -1},
        {u"item 10", u"item 10", 0},
        {u"", u"", 0},
        {u"abc", u"abd", -1},
        {u"ab", u"abc", -1},
        // The numbers decide only when what follows them matches up to the next digits or the end.
        {u"a10b", u"a2c", -1},
        {u"a10b", u"a2b", 1},
        {u"a10b1", u"a2b1", 1},
        {u"a2x", u"a10", 1},
        // A leading zero reads octal, 0x hexadecimal; beyond 32 bits every number is the same.
        {u"x010", u"x9", -1},
        {u"x0x10", u"x15", 1},
        {u"n99999999999", u"n4294967295", 0},
        {u"n99999999999", u"n4294967294", 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CtlStrCmpNatural(c.a, c.b), c.order) << INarrow(c.a) << " / " << INarrow(c.b);
        EXPECT_EQ(CtlStrCmpNatural(c.b, c.a), -c.order) << INarrow(c.b) << " / " << INarrow(c.a);
    }
}

class CtlTextBtnTest : public CtlFixture
{
protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    unsigned Make(FrameProc proc, uint32_t code, uint32_t styles, const uint16_t* coded,
                  Rect rect = {100, 100, 300, 130})
    {
        const unsigned id = FrameCreate(m_parent, styles, code, proc, (uintptr_t)coded, nullptr);
        Place(id, rect);
        return id;
    }
    unsigned m_parent = 0;
};

TEST_F(CtlTextBtnTest, TextButtonsClickOnReleaseInsideOrOnPress)
{
    const unsigned link = Make(CtlTextBtn, 1, 0, Coded(u"link"));
    EXPECT_EQ(Take(), Trace{"1:n9:0"});
    Step();
    // The pointer entering and leaving; a click on release inside.
    Move(150, 115);
    EXPECT_EQ(Step(), Trace{"1:n8:1"});
    Down(150, 115);
    EXPECT_EQ(Step(), Trace{});
    Up(150, 115);
    EXPECT_EQ(Step(), Trace{"1:n7:0"});
    // Moved off while pressed and released outside: no click.
    Down(150, 115);
    Step();
    Move(500, 500);
    Step();
    Up(500, 500);
    EXPECT_EQ(Only(Step(), "1:n7"), Trace{});
    // Keys while focused: Space clicks on its release.
    FrameSetFocus(link);
    KeyDown(OS_KEY_SPACE);
    EXPECT_EQ(Step(), Trace{});
    KeyUp(OS_KEY_SPACE);
    EXPECT_EQ(Step(), Trace{"1:n7:0"});

    // On press: at once, and not again on the release.
    const unsigned press =
        Make(CtlTextBtn, 2, CTLTEXTBTN_STYLE_ON_PRESS, Coded(u"press"), {100, 200, 300, 230});
    Step();
    Take();
    FrameSetFocus(press);
    KeyDown(OS_KEY_SPACE);
    EXPECT_EQ(Step(), Trace{"2:n7:0"});
    KeyUp(OS_KEY_SPACE);
    EXPECT_EQ(Step(), Trace{});
    Down(150, 215);
    EXPECT_EQ(Only(Step(), "2:n7"), Trace{"2:n7:0"});
    Up(150, 215);
    EXPECT_EQ(Only(Step(), "2:n7"), Trace{});
}

TEST_F(CtlTextBtnTest, TextButtonTextsAndColours)
{
    const unsigned id = Make(CtlTextBtn, 1, 0, nullptr);
    uint32_t word = 0;
    FrameSendMsg(id, 85, (uintptr_t)&word, 0);
    EXPECT_EQ(word, CTLTEXTBTN_COLOR);
    FrameSendMsg(id, 86, (uintptr_t)&word, 0);
    EXPECT_EQ(word, CTLTEXTBTN_HOVER_COLOR);
    FrameSendMsg(id, 88, (uintptr_t)&word, 0);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(ISize(FrameMeasure(id, {500, 500})), "0x0");

    // A plain text cut to its maximum; a copy into c characters ends within them.
    CtlTextBtnSetText(id, u"abcdefgh", 6);
    FrameSendMsg(id, 88, (uintptr_t)&word, 0);
    EXPECT_EQ(word, 6u);
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    CtlTextBtnGetText(id, buffer, 4);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(buffer[4], u'#');
    CtlTextBtnGetText(id, buffer, 8);
    EXPECT_EQ(std::u16string(buffer), u"abcdef");
    EXPECT_EQ(ISize(FrameMeasure(id, {500, 500})), ISize({6 * CHAR_W, LINE_H}));

    // A coded text: the stale decode loses to a plain text set meanwhile.
    CtlTextBtnSetCodedText(id, CodedLater(u"late"));
    CtlTextBtnSetText(id, u"now", 10);
    EXPECT_TRUE(Arrive(1));
    CtlTextBtnGetText(id, buffer, 8);
    EXPECT_EQ(std::u16string(buffer), u"now");
    EXPECT_EQ(Take(), Trace{});
}

// "<code>:n<id>" without the wparam (a mouse record's address for clicks).
Trace INotes(const Trace& trace)
{
    Trace out;
    for (const std::string& line : trace)
        out.push_back(line.substr(0, line.rfind(':')));
    return out;
}

TEST_F(CtlTextBtnTest, SelectableItemsAskToBeSelectedAndLoseTheirSelection)
{
    const unsigned item = Make(CtlTextSelectable, 1, 0, Coded(u"first"));
    const unsigned onRelease = Make(CtlTextSelectable, 2, CTLTEXTSEL_STYLE_ON_RELEASE,
                                    Coded(u"second"), {100, 200, 300, 230});
    Make(CtlTextSelectable, 3, CTLTEXTSEL_STYLE_HOVER_SELECT, Coded(u"third"),
         {100, 300, 300, 330});
    EXPECT_EQ(Take(), (Trace{"1:n10:0", "2:n10:0", "3:n10:0"}));
    Step();
    // A press asks for the selection and clicks; the parent selects.
    Down(150, 115);
    EXPECT_EQ(INotes(Step()), (Trace{"1:n8", "1:n9"}));
    Up(150, 115);
    EXPECT_EQ(Step(), Trace{});
    CtlSendMsg85(item, 0);
    EXPECT_TRUE(CtlTextSelectableIsSelected(item));
    EXPECT_EQ(INotes(Click(150, 115)), Trace{"1:n9"}); // selected: only the click
    // With the release style the click comes on the release.
    Down(150, 215);
    EXPECT_EQ(INotes(Step()), Trace{"2:n8"});
    Up(150, 215);
    EXPECT_EQ(INotes(Step()), Trace{"2:n9"});
    // Hovering asks for the selection with the hover style.
    Move(150, 315);
    EXPECT_EQ(INotes(Step()), Trace{"3:n8"});

    // Made unselectable or disabled while selected, an item tells its parent it lost it.
    CtlSendMsg91(item, 0);
    EXPECT_EQ(Take(), Trace{"1:n7:0"});
    EXPECT_FALSE(CtlTextSelectableIsSelected(item));
    EXPECT_FALSE(CtlTextSelectableIsSelectable(item));
    EXPECT_EQ(INotes(Click(150, 115)), Trace{}); // an unselectable item ignores presses
    CtlSendMsg85(onRelease, 0);
    FrameEnable(onRelease, false);
    EXPECT_EQ(Take(), Trace{"2:n7:0"});
    EXPECT_ASSERT(CtlSendMsg84(item), "m_selected");
    EXPECT_ASSERT(CtlSendMsg85(item, 0), "m_selectable");
}

TEST_F(CtlTextBtnTest, SelectableItemsDrawTheirNumberAndTextThroughThemselves)
{
    const unsigned item = Make(CtlTextSelectable, 1, 0, Coded(u"entry"));
    Skin(item, {94, 95, 96}, {94, 95});
    CtlTextSelectableSetNumber(item, 12, 20);
    // The client is the 200 x 30 frame less {1, 0, 1, 2}: 198 x 28.
    EXPECT_EQ(Only(Step(), "1:m"),
              (Trace{"1:m95:12:(0,0,20,28):f0:x0", "1:m94:entry:(20,0,198,28):f0:x0", "1:m96"}));
    CtlMsgPair number = {};
    FrameSendMsg(item, 86, 0, (uintptr_t)&number);
    EXPECT_EQ((int32_t)number.first, 12);
    // Measured: the number's width before the text, at least a line high.
    EXPECT_EQ(ISize(FrameMeasure(item, {500, 500})), ISize({20 + 5 * CHAR_W + 2, LINE_H + 2}));
    EXPECT_EQ(ISize(FrameMeasure(item, {40, 500})), ISize({40, LINE_H + 2}));

    // Plain texts and the natural order of two items.
    const unsigned other =
        Make(CtlTextSelectable, 2, CTLTEXTSEL_STYLE_ONE_LINE, nullptr, {100, 200, 300, 230});
    EXPECT_EQ(ISize(FrameMeasure(other, {500, 500})), ISize({2, LINE_H + 2}));
    FrameSendMsg(other, 93, (uintptr_t)u"entry 10", 0);
    FrameSendMsg(item, 93, (uintptr_t)u"entry 9", 0);
    TArray<char16_t> text;
    CtlTextSelectableGetText(other, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"entry 10");
    EXPECT_TRUE(CtlTextSelectableCompare(other, item));
    EXPECT_FALSE(CtlTextSelectableCompare(item, other));
}

} // namespace

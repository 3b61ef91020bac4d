// The button: the pushed state under the mouse, clicks, check boxes and radio groups, keys and
// hot keys, what it asks of its skin, blinking, its measure and its decodes.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlButton.h"

namespace
{

using namespace ctltest;

class CtlButtonTest : public CtlFixture
{
protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }

    // A button at (x, 100) of 80 x 40 in the parent.
    unsigned Button(uint32_t code, uint32_t styles = 0, const uint16_t* coded = nullptr,
                    float x = 100)
    {
        const CtlBtnCreateParam param = {coded};
        const unsigned id =
            FrameCreate(m_parent, styles, code, CtlBtnProc, (uintptr_t)&param, nullptr);
        Place(id, {x, 100, x + 80, 140});
        return id;
    }
    static uint32_t Pushed(unsigned id) { return CtlGetMsg87(id); }
    static uint32_t Checked(unsigned id) { return CtlGetMsg86(id); }

    // Skin metrics: indicator 16 x 16, a gap of 4.
    static void AnswerMetrics(uint32_t imageMode = 0)
    {
        s_skinHook =
            [imageMode](const FrameMsgHdr& hdr, uintptr_t, uintptr_t lparam, uintptr_t* result)
        {
            if (hdr.msgId != CTLBTN_MSG_METRICS)
                return false;
            *(CtlBtnMetrics*)lparam = {16, 16, 4, imageMode, 1, 2, 3, 4};
            *result = 0;
            return true;
        };
    }

    unsigned m_parent = 0;
};

TEST_F(CtlButtonTest, APressDraggedOutAndBackClicksOnlyWhenReleasedInside)
{
    const unsigned id = Button(1);
    Step();
    Down(120, 120);
    Step();
    EXPECT_EQ(Pushed(id), 1u);
    Move(300, 300);
    Step();
    EXPECT_EQ(Pushed(id), 0u);
    Move(130, 110);
    Step();
    EXPECT_EQ(Pushed(id), 1u);
    Up(130, 110);
    EXPECT_EQ(Step(), Trace{"1:n7:0"});
    EXPECT_EQ(Pushed(id), 0u);

    // Out and released outside: no click.
    Down(120, 120);
    Step();
    Move(300, 300);
    Step();
    Up(300, 300);
    EXPECT_EQ(Step(), Trace{});
    EXPECT_EQ(Pushed(id), 0u);

    // Held pushed, a programmatic click does nothing; released, it clicks.
    Down(120, 120);
    Step();
    CtlSendMsg84(id);
    EXPECT_EQ(Take(), Trace{});
    Up(300, 300);
    Step();
    CtlSendMsg84(id);
    EXPECT_EQ(Take(), Trace{"1:n7:0"});

    // A disabled button is not pushed and does not click.
    FrameEnable(id, false);
    Step();
    EXPECT_EQ(Click(120, 120), Trace{});
    EXPECT_EQ(Pushed(id), 0u);
    CtlSendMsg84(id);
    EXPECT_EQ(Take(), Trace{});
}

TEST_F(CtlButtonTest, ActivatingOnPressClicksOnceOnTheWayDown)
{
    Button(1, CTLBTN_STYLE_ON_PRESS);
    Step();
    Down(120, 120);
    EXPECT_EQ(Step(), Trace{"1:n7:0"});
    Up(120, 120);
    EXPECT_EQ(Step(), Trace{});
}

TEST_F(CtlButtonTest, CheckBoxesToggleAndRadioGroupsEndAtTheirStarts)
{
    const unsigned box = Button(9, CTLBTN_STYLE_CHECKBOX, nullptr, 600);
    CtlSendMsg84(box);
    EXPECT_EQ(Take(), (Trace{"9:n8:0", "9:n7:0"}));
    EXPECT_EQ(Checked(box), 1u);
    CtlSendMsg84(box);
    EXPECT_EQ(Take(), (Trace{"9:n9:0", "9:n7:0"}));
    CtlSendMsg85(box, 1); // set without notification
    EXPECT_EQ(Take(), Trace{});
    EXPECT_EQ(Checked(box), 1u);

    // Five radios; the first and the fourth start groups. All checked, activating the third
    // unchecks the second and the first, nothing after it.
    std::vector<unsigned> radios;
    for (uint32_t code = 1; code <= 5; ++code)
        radios.push_back(
            Button(code, CTLBTN_STYLE_RADIO | (code == 1 || code == 4 ? CTLBTN_STYLE_GROUP : 0u),
                   nullptr, 100.0f * code));
    for (unsigned id : radios)
        CtlSendMsg85(id, 1);
    CtlSendMsg85(radios[2], 0);
    CtlSendMsg84(radios[2]);
    EXPECT_EQ(Take(), (Trace{"3:n8:0", "3:n7:0"}));
    std::vector<uint32_t> checked;
    for (unsigned id : radios)
        checked.push_back(Checked(id));
    EXPECT_EQ(checked, (std::vector<uint32_t>{0, 0, 1, 1, 1}));
    // Activating the fifth walks back to the fourth (its group's start) and stops there.
    CtlSendMsg84(radios[4]);
    EXPECT_EQ(Take(), Trace{"5:n7:0"}); // already checked: only the click
    checked.clear();
    for (unsigned id : radios)
        checked.push_back(Checked(id));
    EXPECT_EQ(checked, (std::vector<uint32_t>{0, 0, 1, 0, 1}));
}

TEST_F(CtlButtonTest, KeysAndHotKeys)
{
    // "_a" makes A the hot key, plain and with Alt; "_!" none; style keys by style.
    const unsigned hot = Button(1, 0, Coded(u"_apply"));
    const unsigned none = Button(2, 0, Coded(u"x_!"), 200);
    Button(3, CTLBTN_STYLE_CANCEL, nullptr, 300);
    Button(4, CTLBTN_STYLE_DEFAULT, nullptr, 400);
    Step();
    EXPECT_EQ(Key('A'), Trace{"1:n7:0"});
    KeyDown(OS_KEY_ALT);
    EXPECT_EQ(Key('A'), Trace{"1:n7:0"});
    KeyUp(OS_KEY_ALT);
    Step();
    EXPECT_EQ(Key('X'), Trace{});
    EXPECT_EQ(Key(OS_KEY_ESCAPE), Trace{"3:n7:0"});
    EXPECT_EQ(Key(OS_KEY_ENTER), Trace{"4:n7:0"});
    EXPECT_EQ(Key(OS_KEY_NUMPAD_ENTER), Trace{"4:n7:0"});
    EXPECT_EQ(Key(OS_KEY_SPACE), Trace{"4:n7:0"});

    // A new caption replaces the hot key; a focused button ignores keys it did not register.
    CtlBtnSetText(hot, u"_Bold");
    EXPECT_EQ(Key('A'), Trace{});
    EXPECT_EQ(Key('B'), Trace{"1:n7:0"});
    FrameSetFocus(none);
    EXPECT_EQ(Key('Q'), Trace{});
}

TEST_F(CtlButtonTest, WhatItAsksOfItsSkin)
{
    const unsigned box = Button(1, CTLBTN_STYLE_CHECKBOX, Coded(u"Check"));
    Skin(box, {CTLBTN_MSG_METRICS, CTLBTN_MSG_DRAW_CAPTION}, {CTLBTN_MSG_DRAW_CAPTION});
    const unsigned push = Button(2, 0, Coded(u"Push"), 300);
    Skin(push, {CTLBTN_MSG_DRAW_CAPTION}, {CTLBTN_MSG_DRAW_CAPTION});
    AnswerMetrics();
    // The client is the 80 x 40 frame less 4 on each side: 72 x 32. The indicator sits at the
    // left, centred; the caption follows it after the gap, centred vertically only.
    Trace trace = Step();
    EXPECT_EQ(Only(trace, "1:"), (Trace{"1:paint:4294967295", "1:m94", "1:e1:4:(0,8,16,24)",
                                        "1:m93:Check:(20,0,72,32):f4:x2"}));
    EXPECT_EQ(Only(trace, "2:m"), (Trace{"2:m94", "2:m93:Push:(0,0,72,32):f5:x2"}));

    // Every drawing asks for the metrics first.
    // Blinking hides the caption at once and shows it again after the period; stopping leaves
    // it shown.
    const float period = 0.5f;
    CtlSendMsg91(push, (uintptr_t)&period);
    EXPECT_EQ(Only(Step(), "2:m"), (Trace{"2:m94", "2:m93:Push:(0,0,72,32):f5:x2:hidden"}));
    EXPECT_EQ(Only(Step(250), "2:m"), Trace{});
    EXPECT_EQ(Only(Step(300), "2:m"), (Trace{"2:m94", "2:m93:Push:(0,0,72,32):f5:x2"}));
    EXPECT_EQ(Only(Step(500), "2:m"), (Trace{"2:m94", "2:m93:Push:(0,0,72,32):f5:x2:hidden"}));
    CtlSendMsg91(push, 0);
    EXPECT_EQ(Only(Step(), "2:m"), (Trace{"2:m94", "2:m93:Push:(0,0,72,32):f5:x2"}));
    EXPECT_EQ(Only(Step(600), "2:m"), Trace{});
}

TEST_F(CtlButtonTest, Measures)
{
    AnswerMetrics();
    const unsigned bare = Button(1);
    const unsigned wide = Button(2, CTLBTN_STYLE_ASPECT_3, Coded(u"OK"));
    const unsigned text = Button(3, 0, Coded(u"Long caption"));
    const unsigned box = Button(4, CTLBTN_STYLE_CHECKBOX, Coded(u"Tick"));
    for (unsigned id : {bare, wide, text, box})
        Skin(id);
    // Outer sizes: the insets add 8 each way.
    EXPECT_EQ(ISize(FrameMeasure(bare, {500, 500})), ISize({LINE_H + 8, LINE_H + 8}));
    EXPECT_EQ(ISize(FrameMeasure(wide, {500, 500})), ISize({3 * LINE_H + 8, LINE_H + 8}));
    EXPECT_EQ(ISize(FrameMeasure(text, {500, 500})), ISize({12 * CHAR_W + 8, LINE_H + 8}));
    EXPECT_EQ(ISize(FrameMeasure(box, {500, 500})), ISize({LINE_H + 20 + 8, LINE_H + 8}));
}

TEST_F(CtlButtonTest, CaptionsFromLateDecodesAndReDecodes)
{
    const unsigned id = Button(1, 0, CodedLater(u"_go"));
    CtlBtnSetText(id, u"_Now");
    EXPECT_TRUE(Arrive(1));
    Step();
    // The stale decode neither replaced the caption nor its hot key.
    EXPECT_EQ(Key('G'), Trace{});
    EXPECT_EQ(Key('N'), Trace{"1:n7:0"});

    const unsigned late = Button(2, 0, CodedLater(u"_k", 2), 300);
    Redecode(true);
    EXPECT_TRUE(Arrive(2));
    Step();
    EXPECT_EQ(Key('K'), Trace{"2:n7:0"});
    EXPECT_EQ(ISize(FrameMeasure(late, {500, 500})), ISize({8 * CHAR_W + 8, LINE_H + 8}));
}

} // namespace

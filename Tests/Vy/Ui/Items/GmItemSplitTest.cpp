// The split dialog's count: typed texts against the C library's automatic-base reading, the
// maximum, the spinner's bounds and a stack that shrinks; the dialog on the real item client.
#include "Tests/Support/GameSession.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Items/GmGoldEdit.h"
#include "Vy/Ui/Items/GmItemSplit.h"
#include "Vy/Ui/Items/GmSpin.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(GmItemSplit, TypedTextsGiveCounts)
{
    struct Row
    {
        const char16_t* text;
        uint32_t current, maximum, count;
    };
    const Row rows[] = {
        {u"300", 1, 250, 1},   // above the stack: the previous count stays
        {u"250", 1, 250, 250},
        {u"010", 1, 250, 8},   // octal
        {u"0x10", 1, 250, 16}, // hexadecimal
        {u"0X1f", 1, 250, 31},
        {u"", 5, 250, 0},      // cleared: 0, OK disabled
        {u"abc", 5, 250, 0},
        {u"12abc", 5, 250, 12},
        {u"-5", 3, 250, 3},    // wraps far above the stack
        {u"099", 4, 250, 0},   // 9 is no octal digit: "0"
        {u"99999999999999999999999", 2, 250, 2},
        {u"7\u00e9", 1, 250, 7},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GmItemSplitParse(r.text, r.current, r.maximum), r.count)
            << std::string(r.text, r.text + std::char_traits<char16_t>::length(r.text));
}

TEST(GmItemSplit, TheSpinnerStaysWithinOneAndTheStack)
{
    EXPECT_EQ(GmItemSplitStep(1, -1, 5), 1u);
    EXPECT_EQ(GmItemSplitStep(1, 1, 5), 2u);
    EXPECT_EQ(GmItemSplitStep(5, 1, 5), 5u);
    EXPECT_EQ(GmItemSplitStep(5, -1, 5), 4u);
    EXPECT_EQ(GmItemSplitStep(3, 2, 5), 3u); // only single steps
    // The stack shrinks below the count while the dialog is open.
    EXPECT_EQ(GmItemSplitClamp(9, 4), 4u);
    EXPECT_EQ(GmItemSplitClamp(3, 4), 3u);
}

namespace
{

std::vector<std::string> s_splitTold;

uintptr_t ISplitParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        const uint32_t* w = (const uint32_t*)n.wparam;
        if (n.notifyId >= 7) // the dialog's own
            s_splitTold.push_back(std::to_string(n.notifyId) + ":" + (w ? std::to_string(w[0]) + "," + std::to_string(w[1]) : ""));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Inventory 7 with a stack of 250 (item 100) in the backpack, and the dialog open on it.
struct SplitSession : GameSession
{
    SplitSession() : GameSession({})
    {
        using Realm::W;
        s_splitTold.clear();
        EXPECT_TRUE(Send(0x144, {W(7), W(0)}));
        EXPECT_TRUE(Send(0x161, {W(100), W(0x1000), W(11), W(0), W(0), W(0), W(0), W(0), W(10), W(0), W(250),
                                 Realm::T(std::u16string(1, (char16_t)0x1F4)), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(1), W(0), W(1), W(5), W(0)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(100), W(1), W(0)}));
        m_parent = FrameCreate(0, 0, 0x7E000004, ISplitParentProc, 0, nullptr);
        const GmItemSplitCreate create = {100, TextEncodeString(GM_ITEM_SPLIT_OK), TextEncodeString(GM_ITEM_SPLIT_PROMPT)};
        m_dialog = FrameCreate(m_parent, 0, 2, GmItemSplitProc, (uintptr_t)&create, nullptr);
    }
    ~SplitSession() { FrameDestroy(m_parent); }
    unsigned Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    uint32_t Count() const { return (uint32_t)FrameSendMsg(m_dialog, GM_ITEM_SPLIT_MSG_COUNT, 0, 0); }
    std::u16string Edit() const
    {
        char16_t text[16] = {};
        CtlEditGetText(Child(GM_ITEM_SPLIT_CHILD_EDIT), text, 16);
        return text;
    }
    void Type(const char16_t* text)
    {
        CtlEditSetText(Child(GM_ITEM_SPLIT_CHILD_EDIT), text);
        FrameNotifyParent(Child(GM_ITEM_SPLIT_CHILD_EDIT), 7, 0, 0);
    }
    void Spin(bool up) { FrameNotifyParent(Child(GM_ITEM_SPLIT_CHILD_SPIN), up ? GM_SPIN_NOTIFY_UP : GM_SPIN_NOTIFY_DOWN, 0, 0); }
    void Click(uint32_t code) { FrameSendMsg(Child(code), CTLBTN_MSG_CLICK, 0, 0); }

    unsigned m_parent = 0, m_dialog = 0;
};

} // namespace

TEST(GmItemSplitDialog, CountsWithinTheStackAndTellsTheParentOnOk)
{
    SplitSession s;
    ASSERT_NE(s.m_dialog, 0u);
    EXPECT_EQ(s.Count(), 1u);
    EXPECT_EQ(s.Edit(), u"1");
    EXPECT_TRUE(FrameIsEnabled(s.Child(GM_ITEM_SPLIT_CHILD_OK)));
    s.Spin(false); // never below 1
    EXPECT_EQ(s.Count(), 1u);
    s.Type(u"300");
    EXPECT_EQ(s.Count(), 1u);
    s.Type(u"");
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_FALSE(FrameIsEnabled(s.Child(GM_ITEM_SPLIT_CHILD_OK)));
    s.Click(GM_ITEM_SPLIT_CHILD_MAX);
    EXPECT_EQ(s.Count(), 250u);
    EXPECT_EQ(s.Edit(), u"250");
    EXPECT_TRUE(FrameIsEnabled(s.Child(GM_ITEM_SPLIT_CHILD_OK)));
    s.Spin(true); // never above the stack
    EXPECT_EQ(s.Count(), 250u);
    // The stack shrinks to 40 while the dialog is open.
    ASSERT_TRUE(s.Send(0x139, {Realm::W(100), Realm::W(40)}));
    EXPECT_EQ(s.Count(), 40u);
    EXPECT_EQ(s.Edit(), u"40");
    s.Type(u"010"); // octal; the number edit keeps no letters, so "0x" comes only through the parser
    EXPECT_EQ(s.Count(), 8u);
    // The opener's two words come back unchanged.
    const uint32_t target[2] = {3, 7};
    FrameSendMsg(s.m_dialog, GM_ITEM_SPLIT_MSG_SET_TARGET, (uintptr_t)target, 0);
    uint32_t back[2] = {};
    FrameSendMsg(s.m_dialog, GM_ITEM_SPLIT_MSG_GET_TARGET, 0, (uintptr_t)back);
    EXPECT_EQ(back[0], 3u);
    EXPECT_EQ(back[1], 7u);
    s.Click(GM_ITEM_SPLIT_CHILD_OK);
    EXPECT_EQ(s_splitTold, (std::vector<std::string>{"7:100,8"}));
    EXPECT_FALSE(FrameIsValid(s.m_dialog));
}

TEST(GmItemSplitDialog, TheStackLeavingItsBagOrCancelClosesItSilently)
{
    {
        SplitSession s;
        const uint32_t other[4] = {7, 101, 1, 1};
        FrameBroadcastMsg(ITEM_MSG_REMOVE, (uintptr_t)other, 0);
        EXPECT_TRUE(FrameIsValid(s.m_dialog));
        const uint32_t gone[4] = {7, 100, 1, 0};
        FrameBroadcastMsg(ITEM_MSG_REMOVE, (uintptr_t)gone, 0);
        EXPECT_FALSE(FrameIsValid(s.m_dialog));
        EXPECT_TRUE(s_splitTold.empty());
    }
    SplitSession s;
    s.Click(GM_ITEM_SPLIT_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(s.m_dialog));
    EXPECT_TRUE(s_splitTold.empty());
}

// Both split dialogs stack from the top: the prompt, the count (or amount) row, then the buttons.
TEST(GmSplitDialogs, ThePromptIsAtTheTopAndTheButtonsAtTheBottom)
{
    SplitSession s;
    const GmGoldSplitCreate create = {TextEncodeString(797), TextEncodeString(798)};
    const unsigned gold = FrameCreate(s.m_parent, 0, 5, GmGoldSplitProc, (uintptr_t)&create, nullptr);
    ASSERT_NE(gold, 0u);
    const struct
    {
        const char* name;
        unsigned dialog;
        uint32_t prompt, row, ok;
    } dialogs[] = {
        {"item split", s.m_dialog, GM_ITEM_SPLIT_CHILD_PROMPT, GM_ITEM_SPLIT_CHILD_EDIT, GM_ITEM_SPLIT_CHILD_OK},
        {"gold split", gold, GM_GOLD_SPLIT_CHILD_PROMPT, GM_GOLD_SPLIT_CHILD_EDIT, GM_GOLD_SPLIT_CHILD_OK},
    };
    float x = 0;
    for (const auto& d : dialogs)
    {
        FrameSetRect(d.dialog, {x, 0}, FrameMeasureUnbounded(d.dialog));
        x += 400;
    }
    FrameLayoutPass();
    for (const auto& d : dialogs)
    {
        const Rect self = FrameGetOuterRect(d.dialog);
        const Rect prompt = FrameGetOuterRect(FrameGetChild(d.dialog, d.prompt));
        const Rect row = FrameGetOuterRect(FrameGetChild(d.dialog, d.row));
        const Rect ok = FrameGetOuterRect(FrameGetChild(d.dialog, d.ok));
        EXPECT_GE(prompt.y0, row.y1) << d.name; // y grows upwards
        EXPECT_GE(row.y0, ok.y1) << d.name;
        EXPECT_LE(prompt.y1, self.y1) << d.name;
        EXPECT_GE(ok.y0, self.y0) << d.name;
    }
}

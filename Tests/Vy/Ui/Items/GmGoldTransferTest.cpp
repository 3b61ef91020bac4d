// Moving gold: the deposit and withdrawal limits, the amount editor's rules for typing and
// stepping, and the split dialog on the real item client with counters the realm sent.
#include "Tests/Support/GameSession.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Items/GmGoldEdit.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Realm;

// A deposit is limited by the carried gold and by the room left in a storage of 1,000,000; a
// withdrawal by the stored gold and by the room left in a purse of 100,000. With 60000 carried and
// 90000 stored, 60000 can go in but only 40000 can come out.
TEST(GmGoldLimits, DepositAndWithdrawStopAtThePurseAndTheStorage)
{
    struct Row
    {
        uint32_t carried, storage, deposit, withdraw;
    };
    // The last row guards the unsigned subtraction: 100000 - 150000 would wrap to a huge room, and
    // the limit must be 0 instead.
    const Row rows[] = {
        {100000, 5000, 100000, 0},   // a full purse takes nothing out of storage
        {0, 1000000, 0, 100000},     // a full storage takes nothing in
        {60000, 90000, 60000, 40000},
        {500, 999999, 1, 99500},
        {99999, 0, 99999, 0},        // nothing stored
        {1, 3, 1, 3},
        {150000, 1200000, 0, 0},     // counters past their limits from the server
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(GmGoldMaxDepositOf(r.carried, r.storage), r.deposit) << r.carried << " " << r.storage;
        EXPECT_EQ(GmGoldMaxWithdrawOf(r.carried, r.storage), r.withdraw) << r.carried << " " << r.storage;
    }
}

// The result tells whether the value changed. Typing a number that leaves the range is refused
// outright, while a step or a new maximum brings the value to the nearest limit.
TEST(GmGoldEditValue, TypingAndSteppingKeepTheValueInRange)
{
    struct Row
    {
        const char* what;
        // In the order value, maximum, minimum.
        GmGoldEditValue start;
        char action; // 'p' platinum typed, 'g' gold typed, '+' / '-' a step, 'm' a new maximum
        // 64 bits wide, so that a typed 9,999,999,999 reaches Type uncut.
        uint64_t number;  // typed number, step or maximum
        bool result;
        uint32_t value;
    };
    // Typing replaces one part and keeps the other: 3 platinum over 1,234 gives 3,234, while 5
    // would give 5,234 and is refused. A step down larger than the value does nothing, but 1,500
    // less 1,000 stops at a minimum of 1,000. In 32 bits 0xFFFFFF00 + 1000 would wrap to 744, so
    // the overflow has to end at the maximum.
    const Row rows[] = {
        {"5 platinum over 1,234 passes the maximum of 4,000", {1234, 4000, 0}, 'p', 5, false, 1234},
        {"3 platinum over 1,234", {1234, 4000, 0}, 'p', 3, true, 3234},
        {"gold keeps the platinum", {1234, 4000, 0}, 'g', 999, true, 1999},
        {"a huge platinum number", {0, 4000, 0}, 'p', 9999999999ull, false, 0},
        {"under the minimum", {1500, 4000, 1200}, 'g', 100, false, 1500},
        {"a platinum step down from 999 does nothing", {999, 4000, 0}, '-', 1000, false, 999},
        {"a platinum step down", {1999, 4000, 0}, '-', 1000, true, 999},
        {"a step down to the minimum", {1001, 4000, 1000}, '-', 1, true, 1000},
        {"a step down below the minimum stops there", {1500, 4000, 1000}, '-', 1000, true, 1000},
        {"a step up stops at the maximum", {3500, 4000, 0}, '+', 1000, true, 4000},
        {"a step up at the maximum", {4000, 4000, 0}, '+', 1, false, 4000},
        {"a step up that overflows gives the maximum", {0xFFFFFF00u, 0xFFFFFFF0u, 0}, '+', 1000, true, 0xFFFFFFF0u},
        {"a lower maximum lowers the value", {3000, 4000, 0}, 'm', 2500, true, 2500},
        {"a maximum under the minimum leaves the minimum", {3000, 4000, 2800}, 'm', 2000, true, 2800},
        {"a higher maximum", {3000, 4000, 0}, 'm', 9000, false, 3000},
    };
    for (const Row& r : rows)
    {
        // A copy, because the calls below change it and the rows are const.
        GmGoldEditValue v = r.start;
        bool result = false;
        switch (r.action)
        {
            case 'p': result = v.Type(true, r.number); break;
            case 'g': result = v.Type(false, r.number); break;
            case '+': result = v.Step((uint32_t)r.number, true); break;
            case '-': result = v.Step((uint32_t)r.number, false); break;
            default: result = v.SetMaximum((uint32_t)r.number); break;
        }
        EXPECT_EQ(result, r.result) << r.what;
        EXPECT_EQ(v.value, r.value) << r.what;
    }
}

namespace
{

// Kept outside the session because the frame procedure is a plain function with no session to
// write to. Entries read "child code:notification:amount".
std::vector<std::string> s_told;

// Stands in as the dialog's parent: it records what the dialog tells it, then hands the message on
// for default handling.
uintptr_t IParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId >= 7) // the dialog's own
            s_told.push_back(std::to_string(n.childCode) + ":" + std::to_string(n.notifyId) + ":" + std::to_string(n.wparam));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The player's inventory 7 with the given counters.
struct GoldSession : GameSession
{
    // Inventory 7 must exist before the counter messages that name it. A counter of zero sends
    // nothing and stays as the new inventory has it.
    GoldSession(uint32_t carried, uint32_t storage) : GameSession({})
    {
        s_told.clear();
        EXPECT_TRUE(Send(0x144, {W(7), W(0)}));
        if (carried)
        {
            EXPECT_TRUE(Send(0x140, {W(7), W(carried)}));
        }
        if (storage)
        {
            EXPECT_TRUE(Send(0x141, {W(7), W(storage)}));
        }
        m_parent = FrameCreate(0, 0, 0x7E000002, IParentProc, 0, nullptr);
    }
    // Runs before the base destructor, so the parent frame goes while the session still exists.
    ~GoldSession() { FrameDestroy(m_parent); }

    // Must come before Click, Type, Value, Field and OkEnabled, which work on the handles stored
    // here. The child code 4 is the first number in the recorded notifications.
    unsigned Dialog(uint32_t styles)
    {
        const GmGoldSplitCreate create = {TextEncodeString(797), TextEncodeString(798)};
        m_dialog = FrameCreate(m_parent, styles, 4, GmGoldSplitProc, (uintptr_t)&create, nullptr);
        m_edit = FrameGetChild(m_dialog, GM_GOLD_SPLIT_CHILD_EDIT);
        return m_dialog;
    }
    void Click(uint32_t code) { FrameSendMsg(FrameGetChild(m_dialog, code), CTLBTN_MSG_CLICK, 0, 0); }
    bool OkEnabled() const { return FrameIsEnabled(FrameGetChild(m_dialog, GM_GOLD_SPLIT_CHILD_OK)); }
    uint32_t Value() const { return (uint32_t)FrameSendMsg(m_edit, GM_GOLD_EDIT_MSG_VALUE, 0, 0); }
    // Setting the text comes first, so that it is in place when the notification reaches the
    // editor. This 7 goes to the editor, not to IParentProc, so it is not recorded as the
    // dialog's.
    void Type(uint32_t field, const char16_t* text)
    {
        const unsigned edit = FrameGetChild(m_edit, field);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, 7, 0, 0);
    }
    // Reads what the field displays, which can differ from Value until the editor has rewritten a
    // refused number.
    std::u16string Field(uint32_t field) const
    {
        char16_t text[16] = {};
        CtlEditGetText(FrameGetChild(m_edit, field), text, 16);
        return text;
    }

    // Zero until Dialog has run. m_dialog keeps its number after the dialog closes, which lets the
    // tests ask whether it is still valid.
    unsigned m_parent = 0, m_dialog = 0, m_edit = 0;
};

} // namespace

// With 100,000 carried the purse has no room, so the maximum is 0 although 5,000 is stored.
TEST(GmGoldSplitDialog, AFullPurseLeavesNothingToWithdraw)
{
    GoldSession s(100000, 5000);
    ASSERT_NE(s.Dialog(GM_GOLD_EDIT_STYLE_WITHDRAW), 0u);
    EXPECT_EQ(FrameSendMsg(s.m_edit, GM_GOLD_EDIT_MSG_MAXIMUM, 0, 0), 0u);
    s.Click(GM_GOLD_SPLIT_CHILD_MAX);
    EXPECT_EQ(s.Value(), 0u);
    // Typing cannot pass the maximum: the fields go back to the value.
    s.Type(GM_GOLD_EDIT_CHILD_PLATINUM, u"3");
    EXPECT_EQ(s.Value(), 0u);
    EXPECT_EQ(s.Field(GM_GOLD_EDIT_CHILD_PLATINUM), u"0");
}

// One session is carried through the whole test, so each step starts from the amount the step
// before it left.
TEST(GmGoldSplitDialog, TheAmountFollowsTheCountersAndOkTellsTheParent)
{
    GoldSession s(1234, 0);
    ASSERT_NE(s.Dialog(GM_GOLD_EDIT_STYLE_DEPOSIT), 0u);
    EXPECT_EQ(FrameSendMsg(s.m_edit, GM_GOLD_EDIT_MSG_MAXIMUM, 0, 0), 1234u);
    EXPECT_FALSE(s.OkEnabled()); // nothing chosen yet
    s.Type(GM_GOLD_EDIT_CHILD_GOLD, u"200");
    EXPECT_EQ(s.Value(), 200u);
    EXPECT_TRUE(s.OkEnabled());
    // 1 platinum joins the 200 gold already there: 1,200, still within 1,234.
    s.Type(GM_GOLD_EDIT_CHILD_PLATINUM, u"1");
    EXPECT_EQ(s.Value(), 1200u);
    s.Type(GM_GOLD_EDIT_CHILD_PLATINUM, u"5"); // 5,200 is more than is carried
    EXPECT_EQ(s.Value(), 1200u);
    EXPECT_EQ(s.Field(GM_GOLD_EDIT_CHILD_PLATINUM), u"1");
    EXPECT_EQ(s.Field(GM_GOLD_EDIT_CHILD_GOLD), u"200");
    s.Type(GM_GOLD_EDIT_CHILD_GOLD, u"0");
    EXPECT_EQ(s.Value(), 1000u);
    // Spending gold elsewhere lowers the maximum and the amount with it.
    ASSERT_TRUE(s.Send(0x14f, {W(7), W(534)}));
    EXPECT_EQ(FrameSendMsg(s.m_edit, GM_GOLD_EDIT_MSG_MAXIMUM, 0, 0), 700u);
    EXPECT_EQ(s.Value(), 700u);
    EXPECT_EQ(s.Field(GM_GOLD_EDIT_CHILD_PLATINUM), u"0");
    EXPECT_EQ(s.Field(GM_GOLD_EDIT_CHILD_GOLD), u"700");
    // The spinners step within the maximum.
    FrameNotifyParent(FrameGetChild(s.m_edit, GM_GOLD_EDIT_CHILD_GOLD_SPIN), GM_SPIN_NOTIFY_DOWN, 0, 0);
    EXPECT_EQ(s.Value(), 699u);
    // A full platinum step from 699 would give 1,699, so it stops at 700.
    FrameNotifyParent(FrameGetChild(s.m_edit, GM_GOLD_EDIT_CHILD_PLATINUM_SPIN), GM_SPIN_NOTIFY_UP, 0, 0);
    EXPECT_EQ(s.Value(), 700u);
    // Drops earlier notifications, so that the comparison below sees only what OK sends.
    s_told.clear();
    s.Click(GM_GOLD_SPLIT_CHILD_OK);
    EXPECT_EQ(s_told, (std::vector<std::string>{"4:7:700"}));
    EXPECT_FALSE(FrameIsValid(s.m_dialog));
}

// The storage holds 90,000, but a purse with 60,000 has room for 40,000, and that is what Max
// takes: 40 platinum and 0 gold.
TEST(GmGoldSplitDialog, MaxTakesTheLimitAndCancelClosesSilently)
{
    GoldSession s(60000, 90000);
    ASSERT_NE(s.Dialog(GM_GOLD_EDIT_STYLE_WITHDRAW), 0u);
    s.Click(GM_GOLD_SPLIT_CHILD_MAX);
    EXPECT_EQ(s.Value(), 40000u);
    EXPECT_TRUE(s.OkEnabled());
    EXPECT_EQ(s.Field(GM_GOLD_EDIT_CHILD_PLATINUM), u"40");
    EXPECT_EQ(s.Field(GM_GOLD_EDIT_CHILD_GOLD), u"0");
    s_told.clear();
    s.Click(GM_GOLD_SPLIT_CHILD_CANCEL);
    // Only notifications numbered 7 and up are recorded, so an empty list means that no amount was
    // reported.
    EXPECT_TRUE(s_told.empty());
    EXPECT_FALSE(FrameIsValid(s.m_dialog));
}

// The account storage window.
#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/Items/GmGoldEdit.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <string>

namespace IInvAccountFile
{

// The same id or style values are used for both the numbered panes and the materials page, which
// is why AddPage can build either from one record.
constexpr uint32_t PAGES_STYLES = 0x22300, TABS_STYLE = 0x1000;
constexpr uint32_t GOLD_STYLES = GM_GOLD_STYLE_STORAGE | 0x300;
constexpr uint32_t TEXT_TITLE = 795, TEXT_DEPOSIT = 796, TEXT_WITHDRAW = 799, TEXT_UNTABBED = 18434;
constexpr uint32_t TEXT_DEPOSIT_PROMPT = 797, TEXT_DEPOSIT_OK = 798, TEXT_WITHDRAW_PROMPT = 800, TEXT_WITHDRAW_OK = 801;
constexpr uint32_t PAGE_MSG_TAB_OFF = 85, PAGE_MSG_SELECT = 91, PAGE_NOTIFY_SELECTED = 7;
constexpr uint32_t PREF_STORAGE_PAGE = 20;
// Holds the page code as it is, without the shift by one used for the open bag, so page 0 and an
// unset value of 0 come to the same page.
const InvBagPref PAGE_PREF = {[] { return PrefGetValue(PREF_STORAGE_PAGE); },
                              [](uint32_t value) { PrefSetValue(PREF_STORAGE_PAGE, value); }};
const InvBagPref* s_pagePref = &PAGE_PREF;

constexpr float GOLD_H = 24, BUTTON_W = 120, BUTTON_H = 24, PAD = 6, LINE = 16;

// The tooltip texts of the pane tabs and the materials tab.
constexpr uint32_t TAB_TEXT[INV_STORAGE_PAGES + 1] = {47760, 47761, 47762, 47763, 87534, 87535, 87536, 87537,
                                                      87538, 100282, 100283, 100284, 100285, 100279, 18435};

// Shows the storage panes as pages, with the stored gold and two buttons above them. Buttons, gold
// dropped on the window and gold dragged out of it all meet in Ask, which goes to Move directly or
// through a dialog; Move only sends a request. The gold messages that follow a change lead back to
// Buttons, so the enabled state follows the counters and not the click.
class CInvAccount : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        // Either counter can switch either button, since each button depends on both the carried
        // and the stored amount.
        if (hdr.msgId != ITEM_MSG_GOLD && hdr.msgId != ITEM_MSG_STORAGE_GOLD)
            return false;
        Buttons();
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        FrameSetTitle(m_frameId, TextEncodeString(TEXT_TITLE));
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        const uint32_t* words = (const uint32_t*)createParam;
        const uint32_t bags = ItemCliGetStoragePaneCount();
        if (!words || !bags)
        {
            // The storage message without its words, or a player without storage panes.
            LogMsg(2, "Storage: opened without %s", words ? "storage panes" : "its words");
            // Leaves the window with its title and no children, which is why OnFrameMeasure tests
            // for the pages before measuring them.
            return;
        }
        const bool materials = words[1] != 0;
        m_extraPane = words[2] != 0;
        const unsigned pages = FrameCreate(m_frameId, PAGES_STYLES, INV_ACCOUNT_CHILD_PAGES, UiCtlPageFrameProc, 0, u"Pages");
        // A single pane without a materials page leaves nothing to switch between, so the pages
        // are made without the tab style and get a title instead.
        const bool tabs = materials || bags > 1;
        const unsigned usable = InvStorageUsablePanes(m_extraPane);
        // A page is added for every possible pane, present or not, so a page's code equals its
        // pane's index and a remembered page keeps its meaning when the number of panes changes.
        for (uint32_t i = 0; i < INV_STORAGE_PAGES; ++i)
        {
            const uint32_t bagSlot = INV_STORAGE_FIRST_BAG + i;
            // With 4 panes, indexes 0 to 3 show a bag if it has any capacity; from 4 on the page
            // stays empty and its tab is switched off.
            const bool real = i < bags && ItemCliGetBagCapacity(bagSlot) != 0;
            AddPage(pages, i, tabs ? TABS_STYLE : 0, real ? InvBagProc : nullptr, bagSlot);
            if (!tabs)
                if (const unsigned page = PageFrame(pages, i))
                    FrameSetTitle(page, TextEncodeString(TEXT_UNTABBED));
            if (!real || i >= usable)
                FrameSendMsg(pages, PAGE_MSG_TAB_OFF, i, 0);
        }
        // Takes the code right after the panes, which is also its index in TAB_TEXT.
        if (materials)
            AddPage(pages, INV_STORAGE_PAGES, TABS_STYLE, InvBagProc, INV_MATERIAL_BAG);
        // Comes after the pages are added, so there is something to select. The stored number is
        // capped at the materials page's code, the highest a page can have.
        FrameSendMsg(pages, PAGE_MSG_SELECT, std::min<uint32_t>(s_pagePref->get(), INV_STORAGE_PAGES), 0);
        FrameCreate(m_frameId, GOLD_STYLES, INV_ACCOUNT_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        const CtlBtnCreateParam deposit = {TextEncodeString(TEXT_DEPOSIT)}, withdraw = {TextEncodeString(TEXT_WITHDRAW)};
        FrameCreate(m_frameId, UI_BTN_STYLE_FRAMED, INV_ACCOUNT_CHILD_DEPOSIT, UiCtlBtnFrameProc, (uintptr_t)&deposit, u"Deposit");
        FrameCreate(m_frameId, UI_BTN_STYLE_FRAMED, INV_ACCOUNT_CHILD_WITHDRAW, UiCtlBtnFrameProc, (uintptr_t)&withdraw,
                    u"Withdraw");
        FrameRegisterMsg(m_frameId, ITEM_MSG_GOLD);
        FrameRegisterMsg(m_frameId, ITEM_MSG_STORAGE_GOLD);
        // Sets the first state without waiting for a gold message; both buttons have to exist by
        // now.
        Buttons();
    }

    void DragOver(const FrameDragMsg& msg)
    {
        // Writes a code for every kind of drag, 0 included, so a drag the window does not take is
        // refused outright.
        if (msg.acceptance)
            *(int32_t*)msg.acceptance = InvStorageDropCode(msg.kind, GmGoldMaxDeposit());
    }

    void Drop(const FrameDragMsg& msg)
    {
        // The limit is not tested here: Deposit looks it up again and does nothing when it is 0.
        if (msg.kind == GM_GOLD_DRAG_KIND_CARRIED)
            Deposit();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            case INV_ACCOUNT_CHILD_PAGES:
                // The upper bound is inclusive because the materials page has the code
                // INV_STORAGE_PAGES.
                if (n.notifyId == PAGE_NOTIFY_SELECTED && n.wparam <= INV_STORAGE_PAGES)
                    s_pagePref->set((uint32_t)n.wparam);
                return;
            case INV_ACCOUNT_CHILD_GOLD:
                // The far end of a drag of storage gold: a nonzero value starts the withdrawal
                // here, in the window the gold came from, not in the one it was dropped on.
                if (n.notifyId == GM_GOLD_NOTIFY_DRAG_ENDED && n.wparam)
                    Withdraw();
                return;
            case INV_ACCOUNT_CHILD_DEPOSIT:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Deposit();
                return;
            case INV_ACCOUNT_CHILD_WITHDRAW:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Withdraw();
                return;
            case INV_ACCOUNT_CHILD_DEPOSIT_DIALOG:
            case INV_ACCOUNT_CHILD_WITHDRAW_DIALOG:
                // The two dialogs send the same notification, so the child code alone tells the
                // direction.
                if (n.notifyId == GM_GOLD_SPLIT_NOTIFY_AMOUNT)
                    Move(n.childCode == INV_ACCOUNT_CHILD_DEPOSIT_DIALOG, (uint32_t)n.wparam);
                return;
            default: return;
        }
    }

    // From the top: the storage gold, half a line, the two buttons one under the other, a line, the
    // pages; a gold dialog on top.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // For 300 by 500: the gold is at y 470, Deposit at 438, Withdraw at 414, and the pages
        // fill from 6 up to 398, a height of 392.
        const float w = layout.clientWidth;
        float y = layout.clientHeight - PAD - GOLD_H;
        FrameSetRect(Child(INV_ACCOUNT_CHILD_GOLD), {(w - 2 * BUTTON_W) / 2, y}, {2 * BUTTON_W, GOLD_H});
        // Deposit, and under it Withdraw, each centred.
        y -= LINE / 2 + BUTTON_H;
        FrameSetRect(Child(INV_ACCOUNT_CHILD_DEPOSIT), {(w - BUTTON_W) / 2, y}, {BUTTON_W, BUTTON_H});
        y -= BUTTON_H;
        FrameSetRect(Child(INV_ACCOUNT_CHILD_WITHDRAW), {(w - BUTTON_W) / 2, y}, {BUTTON_W, BUTTON_H});
        y -= LINE;
        // A window too small for the fixed rows gives the pages a size of 0 instead of a negative
        // one.
        FrameSetRect(Child(INV_ACCOUNT_CHILD_PAGES), {PAD, PAD}, {std::max(0.0f, w - 2 * PAD), std::max(0.0f, y - PAD)});
        for (uint32_t code : {(uint32_t)INV_ACCOUNT_CHILD_DEPOSIT_DIALOG, (uint32_t)INV_ACCOUNT_CHILD_WITHDRAW_DIALOG})
            if (const unsigned dialog = Child(code))
            {
                const Vec2 size = FrameMeasureUnbounded(dialog);
                FrameSetRect(dialog, {(w - size.x) / 2, (layout.clientHeight - size.y) / 2}, size);
            }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const unsigned pages = Child(INV_ACCOUNT_CHILD_PAGES);
        const Vec2 size = pages ? FrameMeasureUnbounded(pages) : Vec2{0, 0};
        // The same rows as in the layout: 6 + 24 + 8 + 48 + 16 + 6 = 108 on top of the pages'
        // height. A row changed in one place must be changed in the other.
        msg->result = {std::max(size.x, 2 * BUTTON_W) + 2 * PAD, PAD + GOLD_H + LINE / 2 + 2 * BUTTON_H + LINE + size.y + PAD};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The pages frame writes the page's frame through the address; 0 remains when it does not
    // answer, and the caller tests for that.
    static unsigned PageFrame(unsigned pages, uint32_t code)
    {
        unsigned frame = 0;
        FrameSendMsg(pages, 88, code, (uintptr_t)&frame);
        return frame;
    }

    void AddPage(unsigned pages, uint32_t code, uint32_t styles, ::FrameProc proc, uint32_t bagSlot)
    {
        const std::string number = std::to_string(code + 1);
        // Widening char by char works because the number is made of plain digits. Page 0 reads
        // "1", and the materials page reads "*".
        const std::u16string caption = code < INV_STORAGE_PAGES ? std::u16string(number.begin(), number.end()) : u"*";
        const CtlBtnCreateParam tab = {TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, caption.c_str(), 0)};
        // Holds the address of the local tab parameters, so the record is good only for the call
        // below. A page without a procedure gets the default one and stays blank.
        const CtlPageRecord record = {(uintptr_t)&tab, styles | 0x300, code, proc ? proc : FrameDefProc, bagSlot};
        // Has to come before the tooltip, as the tab's frame is looked up among the children under
        // the complement of the page's code.
        CtlPageAddPage(pages, record);
        // The tab's tooltip names the pane.
        if (const unsigned tabFrame = FrameGetChild(pages, ~code))
            UiTipSetText(tabFrame, 0, TextEncodeString(TAB_TEXT[code]));
    }

    void Buttons()
    {
        const uint32_t carried = ItemCliGetGold(), storage = ItemCliGetStorageGold();
        // A deposit needs gold in hand and room in storage, a withdrawal the reverse. Carrying 0,
        // or with storage at its maximum, Deposit is off.
        FrameEnable(Child(INV_ACCOUNT_CHILD_DEPOSIT), carried > 0 && storage < GM_GOLD_STORAGE_MAX);
        FrameEnable(Child(INV_ACCOUNT_CHILD_WITHDRAW), storage > 0 && carried < GM_ITEM_GOLD_CARRIED_MAX);
    }

    // Nothing moves when nothing may (a drag or a press can come while the button is disabled);
    // a single coin moves at once; otherwise the dialog asks how much.
    void Deposit() { Ask(true, GmGoldMaxDeposit()); }
    void Withdraw() { Ask(false, GmGoldMaxWithdraw()); }

    void Ask(bool deposit, uint32_t maximum)
    {
        if (!maximum)
            return;
        if (maximum == 1)
        {
            Move(deposit, 1);
            return;
        }
        const uint32_t code = deposit ? INV_ACCOUNT_CHILD_DEPOSIT_DIALOG : INV_ACCOUNT_CHILD_WITHDRAW_DIALOG;
        // A second request in the same direction leaves the open dialog as it is, with whatever
        // was entered there.
        if (Child(code))
            return;
        const GmGoldSplitCreate create = {TextEncodeString(deposit ? TEXT_DEPOSIT_PROMPT : TEXT_WITHDRAW_PROMPT),
                                          TextEncodeString(deposit ? TEXT_DEPOSIT_OK : TEXT_WITHDRAW_OK)};
        FrameCreate(m_frameId, (deposit ? GM_GOLD_EDIT_STYLE_DEPOSIT : GM_GOLD_EDIT_STYLE_WITHDRAW) | 0x300, code,
                    GmGoldSplitProc, (uintptr_t)&create, nullptr);
        // The dialog gets its centred place in OnFrameLayout, so a layout has to follow its
        // creation.
        FrameRequestLayout(m_frameId);
    }

    // The counters may have moved since the dialog opened: the amount is held to the limit now.
    void Move(bool deposit, uint32_t amount)
    {
        const uint32_t carried = ItemCliGetGold(), storage = ItemCliGetStorageGold();
        // Also keeps the unsigned subtractions below from wrapping, as long as the two limits stay
        // within the counters. A dialog opened at 500 carried and confirmed after that fell to 200
        // is cut to the present limit.
        amount = std::min(amount, deposit ? GmGoldMaxDeposit() : GmGoldMaxWithdraw());
        if (!amount)
            return;
        // The request carries both new totals, not the difference, and their sum stays the same:
        // 500 carried and 300 stored with a deposit of 200 asks for 300 and 500.
        if (deposit)
            ItemCliRequestSetGold(carried - amount, storage + amount);
        else
            ItemCliRequestSetGold(carried + amount, storage - amount);
    }

    bool m_extraPane = false;
};

} // namespace IInvAccountFile

void InvSetStoragePagePref(const InvBagPref* pref)
{
    IInvAccountFile::s_pagePref = pref ? pref : &IInvAccountFile::PAGE_PREF;
}

int32_t InvStorageDropCode(uint32_t kind, uint32_t maxDeposit)
{
    // Gold in hand with nothing left to deposit is refused with 0, like any other kind of drag.
    return kind == GM_GOLD_DRAG_KIND_CARRIED && maxDeposit ? 5 : 0;
}

uint32_t InvStorageUsablePanes(bool extraPane)
{
    // Only the last page depends on the extra pane; without it that page is still added, but its
    // tab is off.
    return INV_STORAGE_PAGES - 1 + (extraPane ? 1u : 0u);
}

uintptr_t InvAccountProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Drags are handled on the window object, so they are looked at only once the frame's
    // parameter slot is filled. Either way the message goes on to the common procedure.
    if (hdr.param && *hdr.param)
    {
        IInvAccountFile::CInvAccount* window = UiCtlInstance::Ptr<IInvAccountFile::CInvAccount>(hdr);
        // The cast is made for every message, but the result is read only for the two drag
        // messages, whose wparam has this type.
        if (const FrameDragMsg* msg = (const FrameDragMsg*)wparam)
        {
            if (hdr.msgId == FRAME_MSG_DRAG_OVER)
                window->DragOver(*msg);
            else if (hdr.msgId == FRAME_MSG_DROP)
                window->Drop(*msg);
        }
    }
    return UiCtlInstance::FrameProc<IInvAccountFile::CInvAccount>(hdr, wparam, lparam);
}

// The merchant's sell page: the player's own items (equipped, then the carried bags), the
// selected one in a detail panel with the quantity and what it fetches, and the Sell button.
// Customised, equipped, set and marked items ask first.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Items/GmGold.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>

namespace IVnSellFile
{

enum : uint32_t
{
    CHILD_EXIT = 0,
    CHILD_SELL = 1,
    CHILD_DETAIL = 2,
    CHILD_INVENTORY = 3,
    CHILD_HELP = 4,
    CHILD_MESSAGE_BOX = 5,
    CHILD_CONFIRM = 6,
};
constexpr uint32_t TEXT_SELL = 1045, TEXT_EXIT = 967, TEXT_HELP = 1046, TEXT_CONFIRM = 36303;
constexpr uint32_t DETAIL_STYLES = VN_STYLE_DETAIL | 0x1;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 7, BUTTON_MSG_CLICK = 84, QUESTION_NOTIFY_YES = 12;
// ITEM_FLAGS_ASK joins two bits, 0x20000 and 0x10; either one is enough to make AskOrSell ask.
constexpr uint32_t ITEM_EQUIP_SLOT_NONE = 9, ITEM_FLAGS_ASK = 0x20010;

// The selection reported by the inventory pane drives the page: Select fills the detail and
// enables the button, a click goes to AskOrSell, and Sell sends the transaction, either directly
// or once the question is answered with yes.
class CVnSell : public CVnPage
{
public:
    CVnSell() : CVnPage(CHAR_TRANSACTION_SELL, CHILD_MESSAGE_BOX, u"\x3878\x0102") {}

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_SELL:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    AskOrSell();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Exit();
                break;
            // The question carries no item of its own: yes sells whatever m_selectedItemId names.
            // That holds together because Select destroys an open question before it changes the
            // selection.
            case CHILD_CONFIRM:
                if (msg.notifyId == QUESTION_NOTIFY_YES)
                    Sell();
                break;
            case CHILD_INVENTORY: ListNotify(msg); break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // At the measured 420 by 440, Exit spans x 302 to 412 and Sell 186 to 296. The list runs
        // from y 112 to 412 and the help text starts at 416. The max calls keep a small window
        // from giving negative positions or sizes.
        FrameSetRect(Child(CHILD_EXIT), {std::max(0.0f, w - 118), 6}, {110, 30});
        FrameSetRect(Child(CHILD_SELL), {std::max(0.0f, w - 234), 6}, {110, 30});
        FrameSetRect(Child(CHILD_DETAIL), {4, 42}, {std::max(0.0f, w - 8), 64});
        FrameSetRect(Child(CHILD_HELP), {8, std::max(0.0f, h - 24)}, {std::max(0.0f, w - 16), 20});
        FrameSetRect(Child(CHILD_INVENTORY), {4, 112}, {std::max(0.0f, w - 8), std::max(0.0f, h - 140)});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 440}; }

protected:
    void OnPageCreate(uintptr_t) override
    {
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        VnButton(m_frameId, CHILD_SELL, TEXT_SELL, true);
        const unsigned detail = FrameCreate(m_frameId, DETAIL_STYLES, CHILD_DETAIL, VnSellItemProc, 0, u"ItemDetail");
        // Nothing is selected yet; Select shows the detail with the first item.
        FrameShow(detail, false);
        // No filter function is given, unlike on the trader's sell page, which passes IHides here.
        const VnPlayerInvCreate pane = {0, nullptr, 0, VnSellItemProc};
        FrameCreate(m_frameId, 0, CHILD_INVENTORY, VnPlayerInventoryProc, (uintptr_t)&pane, u"PlayerInventory");
        FrameCreate(m_frameId, 0x40000, CHILD_HELP, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_HELP), u"TxtHelp");
        FrameApplyForm(m_frameId, u"VnSell");
    }

private:
    // The two notifications use wparam differently: a selection passes a pointer to the item id,
    // or null for none, while a double click passes the id itself. The double click counts only
    // for the item already selected.
    void ListNotify(const FrameNotifyMsg& msg)
    {
        if (msg.notifyId == VN_INV_NOTIFY_SELECTION)
            Select(msg.wparam ? *(const uint32_t*)msg.wparam : 0);
        else if (msg.notifyId == VN_INV_NOTIFY_DOUBLE_CLICK && msg.wparam && (uint32_t)msg.wparam == m_selectedItemId)
            FrameSendMsg(Child(CHILD_SELL), BUTTON_MSG_CLICK, 0, 0);
    }

    void Select(uint32_t item)
    {
        // An open question is about the previous item, so it goes before m_selectedItemId changes.
        if (const unsigned confirm = Child(CHILD_CONFIRM))
            FrameDestroy(confirm);
        const unsigned detail = Child(CHILD_DETAIL);
        m_selectedItemId = item;
        if (!item)
        {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, 0);
            FrameShow(detail, false);
            FrameEnable(Child(CHILD_SELL), false);
            return;
        }
        const ItemCliData* data = ItemCliGetData(item);
        // An item without data or with a value of 0 can be looked at but not sold.
        FrameEnable(Child(CHILD_SELL), data && data->value);
        FrameShow(detail, true);
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&item, 0);
    }

    void AskOrSell()
    {
        // The button is enabled only by Select with an item, so a click without a selection breaks
        // a rule of the page.
        ASSERT_TEXT(m_selectedItemId, "m_selectedItemId");
        const ItemCliData* data = ItemCliGetData(m_selectedItemId);
        // Any one of these makes the page ask: custom text, an equip slot other than
        // ITEM_EQUIP_SLOT_NONE, a place in an equip set, or one of the ITEM_FLAGS_ASK bits.
        const bool ask = ItemCliHasCustomText(m_selectedItemId) ||
                         ItemCliGetEquipSlot(m_selectedItemId) != ITEM_EQUIP_SLOT_NONE ||
                         ItemCliGetEquipSetMask(m_selectedItemId) || (data && (data->flags & ITEM_FLAGS_ASK));
        if (!ask)
        {
            Sell();
            return;
        }
        // The new question takes the same child code, so an earlier one is removed first.
        if (const unsigned old = Child(CHILD_CONFIRM))
            FrameDestroy(old);
        UiQuestionCreate(m_frameId, CHILD_CONFIRM,
                         TextEncodeStringArgs(TEXT_CONFIRM, 10u, ItemCliGetName(m_selectedItemId, 255, 0), 0u));
    }

    void Sell()
    {
        if (!m_selectedItemId)
            return;
        // The detail writes its quantity through the pointer; 1 stands if it leaves the variable
        // alone.
        uint32_t quantity = 1;
        FrameSendMsg(Child(CHILD_DETAIL), VN_ITEM_MSG_GET_QUANTITY, 0, (uintptr_t)&quantity);
        const ItemCliData* data = ItemCliGetData(m_selectedItemId);
        // The product is formed in 64 bits because the transaction takes 32. A value of 3000000
        // times 2000 is 6000000000, which is refused below; in 32 bits it would wrap to 1705032704
        // and be sent as a wrong price.
        const uint64_t value = (uint64_t)(data ? data->value : 0) * quantity;
        if (value > 0xFFFFFFFF)
            return;
        const uint32_t item = m_selectedItemId;
        CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 1, &item, &quantity, (uint32_t)value, 0, nullptr, nullptr);
        // The early returns above send nothing and so do not mark the page as pending.
        SetPending();
    }

    uint32_t m_selectedItemId = 0;
};

} // namespace IVnSellFile

using namespace IVnSellFile;

uintptr_t VnSellProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnSell>(hdr, wparam, lparam);
}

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
    CHILD_GOLD = 7,
};
constexpr uint32_t TEXT_SELL = 1045, TEXT_EXIT = 967, TEXT_HELP = 1046, TEXT_CONFIRM = 36303;
constexpr uint32_t LIST_STYLES = 0x18000 | CTL_FRAMELIST_STYLE_RESELECT, DETAIL_STYLES = VN_STYLE_DETAIL | 0x1;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 7, BUTTON_MSG_CLICK = 84, QUESTION_NOTIFY_YES = 12;
constexpr uint32_t LIST_NOTIFY_ITEM = 7, LIST_NOTIFY_CLEARED = 8, LIST_NOTIFY_SELECTED = 9;
constexpr uint32_t ITEM_TYPE_UNLISTED = 6, ITEM_EQUIP_SLOT_NONE = 9, ITEM_FLAGS_ASK = 0x20010;

class CVnSell : public CVnPage
{
public:
    CVnSell() : CVnPage(CHAR_TRANSACTION_SELL, CHILD_MESSAGE_BOX, u"\x3878\x0102") {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case ITEM_MSG_ADD:
            case ITEM_MSG_REMOVE:
            case ITEM_MSG_EQUIP:
            case ITEM_MSG_UNEQUIP:
                *result = 0;
                if (wparam && ((const uint32_t*)wparam)[0] == ItemCliGetPlayerInventoryId())
                    Fill();
                return true;
            default: return CVnPage::OnControlMsg(hdr, wparam, lparam, result);
        }
    }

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
        FrameSetRect(Child(CHILD_EXIT), {std::max(0.0f, w - 118), 6}, {110, 30});
        FrameSetRect(Child(CHILD_SELL), {std::max(0.0f, w - 234), 6}, {110, 30});
        FrameSetRect(Child(CHILD_GOLD), {8, 40}, {std::max(0.0f, w - 16), 24});
        FrameSetRect(Child(CHILD_DETAIL), {4, 70}, {std::max(0.0f, w - 8), 64});
        FrameSetRect(Child(CHILD_HELP), {8, std::max(0.0f, h - 24)}, {std::max(0.0f, w - 16), 20});
        FrameSetRect(Child(CHILD_INVENTORY), {4, 140}, {std::max(0.0f, w - 8), std::max(0.0f, h - 168)});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 440}; }

protected:
    void OnPageCreate(uintptr_t) override
    {
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        VnButton(m_frameId, CHILD_SELL, TEXT_SELL, true);
        const unsigned detail = FrameCreate(m_frameId, DETAIL_STYLES, CHILD_DETAIL, VnSellItemProc, 0, u"ItemDetail");
        FrameShow(detail, false);
        FrameCreate(m_frameId, LIST_STYLES, CHILD_INVENTORY, CtlFrameListSelectProc, 0, u"PlayerInventory");
        FrameCreate(m_frameId, 0x40000, CHILD_HELP, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_HELP), u"TxtHelp");
        FrameCreate(m_frameId, GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_NO_DRAG, CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        for (uint32_t msg : {ITEM_MSG_ADD, ITEM_MSG_REMOVE, ITEM_MSG_EQUIP, ITEM_MSG_UNEQUIP})
            FrameRegisterMsg(m_frameId, msg);
        Fill();
    }

private:
    // The rows follow the player's items.
    void Fill()
    {
        VnFillPlayerItems(Child(CHILD_INVENTORY), VnSellItemProc, [](uint32_t item) { return ItemCliGetType(item) != ITEM_TYPE_UNLISTED; });
        if (m_selectedItemId && !FrameGetChild(Child(CHILD_INVENTORY), m_selectedItemId))
            Select(0);
    }

    void ListNotify(const FrameNotifyMsg& msg)
    {
        if (msg.notifyId == LIST_NOTIFY_SELECTED)
            Select((uint32_t)msg.wparam);
        else if (msg.notifyId == LIST_NOTIFY_CLEARED)
            Select(0);
        else if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam)
        {
            const CtlFrameListNotify& n = *(const CtlFrameListNotify*)msg.wparam;
            if (n.notifyId == VN_NOTIFY_ENTRY_CLICK + 1 && n.itemCode == m_selectedItemId)
                FrameSendMsg(Child(CHILD_SELL), BUTTON_MSG_CLICK, 0, 0);
        }
    }

    void Select(uint32_t item)
    {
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
        FrameEnable(Child(CHILD_SELL), data && data->value);
        FrameShow(detail, true);
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&item, 0);
    }

    void AskOrSell()
    {
        ASSERT_TEXT(m_selectedItemId, "m_selectedItemId");
        const ItemCliData* data = ItemCliGetData(m_selectedItemId);
        const bool ask = ItemCliHasCustomText(m_selectedItemId) ||
                         ItemCliGetEquipSlot(m_selectedItemId) != ITEM_EQUIP_SLOT_NONE ||
                         ItemCliGetEquipSetMask(m_selectedItemId) || (data && (data->flags & ITEM_FLAGS_ASK));
        if (!ask)
        {
            Sell();
            return;
        }
        if (const unsigned old = Child(CHILD_CONFIRM))
            FrameDestroy(old);
        UiQuestionCreate(m_frameId, CHILD_CONFIRM,
                         TextEncodeStringArgs(TEXT_CONFIRM, 10u, ItemCliGetName(m_selectedItemId, 255, 0), 0u));
    }

    void Sell()
    {
        if (!m_selectedItemId)
            return;
        uint32_t quantity = 1;
        FrameSendMsg(Child(CHILD_DETAIL), VN_ITEM_MSG_GET_QUANTITY, 0, (uintptr_t)&quantity);
        const ItemCliData* data = ItemCliGetData(m_selectedItemId);
        const uint64_t value = (uint64_t)(data ? data->value : 0) * quantity;
        if (value > 0xFFFFFFFF)
            return;
        const uint32_t item = m_selectedItemId;
        CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 1, &item, &quantity, (uint32_t)value, 0, nullptr, nullptr);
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

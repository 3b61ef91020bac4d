// The merchant's buy page: the goods in a list, the selected good in a detail panel with its
// quantity and price, and the Buy button while the player can pay.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Items/GmGold.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>

namespace IVnBuyFile
{

enum : uint32_t
{
    CHILD_BUY = 0,
    CHILD_EXIT = 1,
    CHILD_LIST = 2,
    CHILD_GOLD = 3,
    CHILD_DETAIL = 4,
    CHILD_HELP = 5,
    CHILD_GOLD_TEXT = 6,
    CHILD_MESSAGE_BOX = 7,
};
constexpr uint32_t TEXT_BUY = 964, TEXT_EXIT = 967, TEXT_HELP = 965, TEXT_GOLD = 1043;
constexpr uint32_t DETAIL_STYLES = VN_STYLE_DETAIL | 0x1;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 7, BUTTON_MSG_CLICK = 84;
// The value 7 is also BUTTON_NOTIFY_CLICKED, so a notify id means nothing until the child code has
// picked the sender.
constexpr uint32_t LIST_NOTIFY_ITEM = 7, LIST_NOTIFY_CLEARED = 8, LIST_NOTIFY_SELECTED = 9;
constexpr unsigned GOODS_MAX = 256;

// Reads the low 32 bits of a record word as a float's bit pattern, so 0x3F800000 gives 1.0. A
// plain cast would convert the integer's value instead, and memcpy avoids reading one type through
// a pointer to another.
float IFloatOf(uintptr_t word)
{
    const uint32_t bits = (uint32_t)word;
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// The selected good lives in the detail panel, not in the page. A list selection is passed on to
// the detail, the detail reports whether the player can pay, and Buy() asks it for the item and
// quantity when the button is clicked. The page's own state is the price factor, which it lends to
// the rows and the detail on request.
class CVnBuy : public CVnPage
{
public:
    CVnBuy() : CVnPage(CHAR_TRANSACTION_BUY, CHILD_MESSAGE_BOX, u"\x3876\x0102") {}

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_BUY:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Buy();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Exit();
                break;
            case CHILD_LIST: ListNotify(msg); break;
            // The detail decides whether the good is affordable and the page just mirrors that
            // onto the Buy button. A factor request carries the address of a float in wparam,
            // which is filled in before the notify returns.
            case CHILD_DETAIL:
                if (msg.notifyId == VN_NOTIFY_ENTRY_AFFORD)
                    FrameEnable(Child(CHILD_BUY), msg.wparam != 0);
                else if (msg.notifyId == VN_NOTIFY_ENTRY_FACTOR && msg.wparam)
                    *(float*)msg.wparam = m_factor;
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // The two buttons are placed from the right edge: at a width of 420 Exit covers 302 to 412
        // and Buy 186 to 296. The clamps keep a narrow page from producing negative positions or
        // sizes.
        FrameSetRect(Child(CHILD_EXIT), {std::max(0.0f, w - 118), 6}, {110, 30});
        FrameSetRect(Child(CHILD_BUY), {std::max(0.0f, w - 234), 6}, {110, 30});
        FrameSetRect(Child(CHILD_GOLD_TEXT), {8, 40}, {80, 24});
        FrameSetRect(Child(CHILD_GOLD), {90, 40}, {std::max(0.0f, w - 100), 24});
        FrameSetRect(Child(CHILD_DETAIL), {4, 70}, {std::max(0.0f, w - 8), 64});
        FrameSetRect(Child(CHILD_HELP), {8, std::max(0.0f, h - 24)}, {std::max(0.0f, w - 16), 20});
        // The list starts 6 units past the detail, which ends at 134, and stops at h - 28, 4 units
        // short of the help line.
        FrameSetRect(Child(CHILD_LIST), {4, 140}, {std::max(0.0f, w - 8), std::max(0.0f, h - 168)});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 440}; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        // Read before any row or the detail exists, so that an entry asking for the factor gets
        // the record's value and not the default.
        m_factor = IFloatOf(VnServiceWord(record, VN_SERVICE_WORD_FACTOR));
        VnButton(m_frameId, CHILD_BUY, TEXT_BUY, true);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        const unsigned list = VnGoodsList(m_frameId, CHILD_LIST);
        FrameCreate(m_frameId, GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_NO_DRAG, CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        const unsigned detail = FrameCreate(m_frameId, DETAIL_STYLES, CHILD_DETAIL, VnBuyItemProc, 0, u"Detail");
        // Hidden until a row is selected; ListNotify shows and hides it from then on.
        FrameShow(detail, false);
        FrameCreate(m_frameId, 0x40000, CHILD_HELP, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_HELP), u"TxtHelp");
        const unsigned gold =
            FrameCreate(m_frameId, 0x28000, CHILD_GOLD_TEXT, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_GOLD), u"TxtGold");
        FrameSendMsg(gold, CTLTEXT_MSG_SET_COLOR, GM_GOLD_COLOUR, 0);
        FrameApplyForm(m_frameId, u"VnBuy");
        // The goods, in the record's order; a count past what a merchant lists is the server's
        // fault and is cut.
        unsigned count = (unsigned)VnServiceWord(record, VN_SERVICE_WORD_COUNT);
        const uint32_t* items = (const uint32_t*)VnServiceWord(record, VN_SERVICE_WORD_ITEMS);
        // A null array gives an empty list whatever the count says, and a count of 300 with a
        // valid array is logged and cut to 256.
        if (count > GOODS_MAX || (count && !items))
        {
            LogMsg(2, "Merchant: %u goods listed", count);
            count = items ? GOODS_MAX : 0;
        }
        // The item id doubles as the row's child code in the list. Zero ids are skipped, and an id
        // that already has a row is skipped too, because two rows can't share a code.
        for (unsigned n = 0; n < count; ++n)
            if (items[n] && !FrameGetChild(list, items[n]))
                CtlFrameListCreateItem(list, 0, items[n], VnBuyItemProc, (uintptr_t)&items[n]);
    }

private:
    void ListNotify(const FrameNotifyMsg& msg)
    {
        const unsigned list = VnGoodsListOf(Child(CHILD_LIST));
        const unsigned detail = Child(CHILD_DETAIL);
        if (msg.notifyId == LIST_NOTIFY_SELECTED)
        {
            // The selected code is turned into its row frame, and the row itself is asked for the
            // item that the detail then receives. Both messages pass the address of the local, so
            // it must stay alive across the two sends.
            const unsigned row = CtlFrameListGetItemFrameId(list, (uint32_t)msg.wparam);
            ASSERT_TEXT(row, "itemFrame");
            uint32_t item = 0;
            FrameSendMsg(row, VN_ITEM_MSG_GET_INFO, 0, (uintptr_t)&item);
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&item, 0);
            FrameShow(detail, true);
        }
        else if (msg.notifyId == LIST_NOTIFY_CLEARED)
        {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, 0);
            FrameShow(detail, false);
            // With the selection gone the detail has no item to give, and Buy() asserts that there
            // is one.
            FrameEnable(Child(CHILD_BUY), false);
        }
        else if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam)
        {
            const CtlFrameListNotify& n = *(const CtlFrameListNotify*)msg.wparam;
            // A row's action is sent on as a click on the Buy button, so that it reaches Buy() by
            // the button's own notify.
            if (n.notifyId == VN_NOTIFY_ENTRY_CLICK + 1)
                FrameSendMsg(Child(CHILD_BUY), BUTTON_MSG_CLICK, 0, 0);
            else if (n.notifyId == VN_NOTIFY_ENTRY_FACTOR && n.wparam)
                *(float*)n.wparam = m_factor;
        }
    }

    void Buy()
    {
        const unsigned detail = Child(CHILD_DETAIL);
        uint32_t item = 0, quantity = 0;
        FrameSendMsg(detail, VN_ITEM_MSG_GET_ITEM, 0, (uintptr_t)&item);
        ASSERT_TEXT(item, "itemId");
        FrameSendMsg(detail, VN_ITEM_MSG_GET_QUANTITY, 0, (uintptr_t)&quantity);
        const ItemCliData* data = ItemCliGetData(item);
        // The unit price is widened before the multiplication. A price of 100,000 for 50,000
        // pieces is 5,000,000,000, which would wrap in 32 bits. An item without data counts as
        // value 0.
        const uint64_t price = (uint64_t)VnBuyUnitPrice(data ? data->value : 0, m_factor) * quantity;
        // The transaction carries a 32-bit amount of gold, so a larger total is dropped here with
        // nothing sent and nothing marked pending.
        if (price > 0xFFFFFFFF)
            return;
        // The player gives gold and no items, hence the zero count and null arrays, and receives
        // one kind of item in the chosen quantity.
        CharCliSendTransaction(CHAR_TRANSACTION_BUY, (uint32_t)price, 0, nullptr, nullptr, 0, 1, &item, &quantity);
        SetPending();
    }

    float m_factor = 1.0f;
};

} // namespace IVnBuyFile

using namespace IVnBuyFile;

uintptr_t VnBuyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnBuy>(hdr, wparam, lparam);
}

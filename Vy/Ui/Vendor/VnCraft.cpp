// The crafter's page (service 3): what the crafter makes from the player's materials for gold and
// skill points. Each row shows one item's costs, red where the player falls short; the detail
// adds the quantity, and Craft sends the material stacks (smallest first, from the element cache)
// with the gold.
#include "Vy/Ui/Vendor/VnCraftRules.h"
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Items/GmGold.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <memory>

namespace IVnCraftFile
{

constexpr uint32_t TEXT_CRAFT = 972, TEXT_EXIT = 967, TEXT_HELP = 975, TEXT_GOLD = 1043, TEXT_TOO_MANY = 976;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 7, BUTTON_MSG_CLICK = 84;
constexpr uint32_t LIST_NOTIFY_ITEM = 7, LIST_NOTIFY_CLEARED = 8, LIST_NOTIFY_SELECTED = 9;
constexpr unsigned GOODS_MAX = 256;
constexpr const char16_t* SOUND_CRAFTED = u"\x3877\x0102";

// The element cache holds the player's material totals and is shared with the cost controls
// through VnCraftSetCache(). An item message updates the cache first, and if a total changed
// ElementChanged() tells the detail and the rows to refresh. The detail in turn reports whether
// the item can be paid for, which sets the Craft button, and Craft() takes the stacks to send from
// the same cache.
class CVnCraft : public CVnPage
{
public:
    CVnCraft() : CVnPage(CHAR_TRANSACTION_CRAFT, CHILD_MESSAGE_BOX, SOUND_CRAFTED) {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case ITEM_MSG_ADD:
            case ITEM_MSG_REMOVE:
            case ITEM_MSG_CHANGED:
            {
                *result = 0;
                const uint32_t* w = (const uint32_t*)wparam;
                // The message still counts as handled when there is nothing to update, so it isn't
                // passed to the base class.
                if (!w || !m_cache)
                    return true;
                // A change message has the item id in its first word, the add and remove messages
                // in their second, after the inventory id.
                const uint32_t item = hdr.msgId == ITEM_MSG_CHANGED ? w[0] : w[1];
                // Adds and removals count only for the player's own inventory and bags 0 to 4. A
                // change message is not checked for either; the cache's Update() decides whether
                // it matters.
                if (hdr.msgId != ITEM_MSG_CHANGED && (w[0] != ItemCliGetPlayerInventoryId() || w[2] >= CARRIED_BAGS))
                    return true;
                const uint32_t element = ItemCliGetElement(item);
                const bool changed = hdr.msgId == ITEM_MSG_ADD      ? m_cache->Add(item)
                                     : hdr.msgId == ITEM_MSG_REMOVE ? m_cache->Remove(item)
                                                                    : m_cache->Update(item);
                // An element outside the cache's range is sent as VN_CRAFT_ELEMENT_ANY in place of
                // a number the cache has no total for.
                if (changed)
                    ElementChanged(element < VnElementCache::ELEMENTS ? element : VN_CRAFT_ELEMENT_ANY);
                return true;
            }
            default: return CVnPage::OnControlMsg(hdr, wparam, lparam, result);
        }
    }

    void OnFrameDestroy() override
    {
        // The shared pointer is withdrawn before the cache is freed, so that cost controls aren't
        // left with a dangling one. The comparison leaves it alone if another cache has been set
        // since.
        if (VnCraftCache() == m_cache.get())
            VnCraftSetCache(nullptr);
        m_cache.reset();
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_CRAFT:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Craft();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Exit();
                break;
            case CHILD_DETAIL:
                // Affordability is worked out by the detail, which knows the quantity; the page
                // passes the answer to the button.
                if (msg.notifyId == VN_NOTIFY_ENTRY_AFFORD)
                    FrameEnable(Child(CHILD_CRAFT), msg.wparam != 0);
                break;
            case CHILD_LIST: ListNotify(msg); break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(Child(CHILD_EXIT), {std::max(0.0f, w - 118), 6}, {110, 30});
        FrameSetRect(Child(CHILD_CRAFT), {std::max(0.0f, w - 234), 6}, {110, 30});
        FrameSetRect(Child(CHILD_GOLD_TEXT), {8, 40}, {80, 24});
        FrameSetRect(Child(CHILD_GOLD), {90, 40}, {std::max(0.0f, w - 100), 24});
        // The detail as tall as it measures, the list above it.
        const float detailH = FrameMeasure(Child(CHILD_DETAIL), {std::max(0.0f, w - 8), h}).y;
        FrameSetRect(Child(CHILD_DETAIL), {4, 70}, {std::max(0.0f, w - 8), detailH});
        FrameSetRect(Child(CHILD_HELP), {8, std::max(0.0f, h - 24)}, {std::max(0.0f, w - 16), 20});
        // The list begins 6 units past the detail and ends 4 short of the help line. With a detail
        // 120 high on a page of 540 it starts at 196 and is 316 high, so a taller detail shortens
        // the list.
        const float listY = 76 + detailH;
        FrameSetRect(Child(CHILD_LIST), {4, listY}, {std::max(0.0f, w - 8), std::max(0.0f, h - listY - 28)});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {520, 540}; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        for (uint32_t msg : {ITEM_MSG_ADD, ITEM_MSG_REMOVE, ITEM_MSG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
        // Made and shared before the detail and the rows, because the formula controls look up
        // held amounts through VnCraftCache() and count 0 while no cache is set.
        m_cache = std::make_unique<VnElementCache>(VnItemCliSource());
        VnCraftSetCache(m_cache.get());
        VnButton(m_frameId, CHILD_CRAFT, TEXT_CRAFT, true);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        const unsigned list = VnGoodsList(m_frameId, CHILD_LIST);
        FrameCreate(m_frameId, GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_NO_DRAG, CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        const unsigned detail = FrameCreate(m_frameId, VN_STYLE_DETAIL | 0x1, CHILD_DETAIL, VnCraftItemProc, 0, u"Detail");
        FrameShow(detail, false);
        FrameCreate(m_frameId, 0x40000, CHILD_HELP, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_HELP), u"TxtHelp");
        const unsigned gold =
            FrameCreate(m_frameId, 0x28000, CHILD_GOLD_TEXT, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_GOLD), u"TxtGold");
        FrameSendMsg(gold, CTLTEXT_MSG_SET_COLOR, GM_GOLD_COLOUR, 0);
        unsigned count = (unsigned)VnServiceWord(record, VN_SERVICE_WORD_COUNT);
        const uint32_t* items = (const uint32_t*)VnServiceWord(record, VN_SERVICE_WORD_ITEMS);
        // A count that is too large is cut to GOODS_MAX, and a null array means no rows at all.
        if (count > GOODS_MAX || (count && !items))
        {
            LogMsg(2, "Crafter: %u items listed", count);
            count = items ? GOODS_MAX : 0;
        }
        // Rows are coded by item id, so a zero id is left out and a repeated one keeps its first
        // row.
        for (unsigned n = 0; n < count; ++n)
            if (items[n] && !FrameGetChild(list, items[n]))
                CtlFrameListCreateItem(list, 0, items[n], VnCraftItemProc, (uintptr_t)&items[n]);
        FrameApplyForm(m_frameId, u"VnCraft");
    }

private:
    enum : uint32_t
    {
        CHILD_CRAFT = 0,
        CHILD_EXIT = 1,
        CHILD_LIST = 2,
        CHILD_GOLD = 3,
        CHILD_DETAIL = 4,
        CHILD_HELP = 5,
        CHILD_GOLD_TEXT = 6,
        CHILD_MESSAGE_BOX = 7,
    };
    static constexpr unsigned CARRIED_BAGS = 5;

    // Passes the changed element to the detail and then to every row, walking the list's children
    // by sibling. Each of them gets the message whether or not it uses that element.
    void ElementChanged(uint32_t element)
    {
        FrameSendMsg(Child(CHILD_DETAIL), VN_CRAFT_MSG_ELEMENT, element, 0);
        const unsigned list = VnGoodsListOf(Child(CHILD_LIST));
        for (unsigned row = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); row;
             row = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, row))
            FrameSendMsg(row, VN_CRAFT_MSG_ELEMENT, element, 0);
    }

    void ListNotify(const FrameNotifyMsg& msg)
    {
        const unsigned detail = Child(CHILD_DETAIL);
        if (msg.notifyId == LIST_NOTIFY_SELECTED)
        {
            // The notify's wparam is the row's code, which is the item id, so the row itself
            // needn't be asked.
            uint32_t item = (uint32_t)msg.wparam;
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&item, 0);
            FrameShow(detail, true);
        }
        else if (msg.notifyId == LIST_NOTIFY_CLEARED)
        {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, 0);
            FrameShow(detail, false);
            // The detail no longer has an item to report on, so the page disables the button
            // itself.
            FrameEnable(Child(CHILD_CRAFT), false);
        }
        else if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam)
        {
            const CtlFrameListNotify& n = *(const CtlFrameListNotify*)msg.wparam;
            // Routed through the Craft button, so a row's action and a click share one path into
            // Craft().
            if (n.notifyId == VN_NOTIFY_ENTRY_CLICK + 1)
                FrameSendMsg(Child(CHILD_CRAFT), BUTTON_MSG_CLICK, 0, 0);
        }
    }

    void Craft()
    {
        const unsigned detail = Child(CHILD_DETAIL);
        uint32_t item = 0, quantity = 1;
        FrameSendMsg(detail, VN_ITEM_MSG_GET_ITEM, 0, (uintptr_t)&item);
        // Nothing is sent without a selected item, without the cache that supplies the stacks, or
        // while an earlier transaction is pending.
        if (!item || !m_cache || Pending())
            return;
        FrameSendMsg(detail, VN_ITEM_MSG_GET_QUANTITY, 0, (uintptr_t)&quantity);
        VnCraftCost cost;
        // The formula and its argument are turned into materials and gold for one piece. If that
        // fails there is no cost to charge, and the craft is dropped.
        if (!VnCraftCostOf(ItemCliGetFormula(item), ItemCliGetFormulaArg(item), &cost))
            return;
        std::vector<uint32_t> stacks;
        // Picks the stacks that cover the cost for the whole quantity. On failure the player gets
        // a message and nothing is sent.
        if (!VnCraftStacks(cost, quantity, *m_cache, &stacks))
        {
            // The box has a fixed child code, so one still open is destroyed before the new one
            // takes its place.
            if (const unsigned old = Child(CHILD_MESSAGE_BOX))
                FrameDestroy(old);
            UiMessageBoxCreate(m_frameId, CHILD_MESSAGE_BOX, TextEncodeString(TEXT_TOO_MANY), 0, false);
            return;
        }
        // Multiplied in 64 bits: 250 pieces at 20,000,000 gold come to 5,000,000,000, which would
        // wrap in 32 bits and pass the test below.
        const uint64_t gold = (uint64_t)quantity * cost.gold;
        if (gold > 0xFFFFFFFF)
            return;
        // The material stacks go without counts, hence the null pointer after them; the item and
        // its quantity are what the player receives.
        CharCliSendTransaction(CHAR_TRANSACTION_CRAFT, (uint32_t)gold, (unsigned)stacks.size(), stacks.data(), nullptr, 0, 1,
                               &item, &quantity);
        SetPending();
    }

    // Owned by the page. The pointer given to VnCraftSetCache() is only borrowed, so replacing or
    // freeing this must update that one too.
    std::unique_ptr<VnElementCache> m_cache;
};

} // namespace IVnCraftFile

using namespace IVnCraftFile;

uintptr_t VnCraftProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnCraft>(hdr, wparam, lparam);
}

// The trade cart control: a row of seven item slots over GmTradeCartModel and a one-line summary
// of what they hold. Items come in by drops from the carried bags (a stack asks for its count
// first) and leave by a double click, by a drag back to the inventory or when they leave their bag.
#include "Vy/Ui/Items/GmTradeCart.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Items/GmItemDrag.h"
#include "Vy/Ui/Items/GmItemSplit.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"

#include <algorithm>

namespace IGmTradeCartFrameFile
{

// Turns mouse and drag input on a row of item slots into changes of one cart model, then redraws
// the row and its text line from that model. A slot does not touch the model: it sends a request
// up to the cart, which writes the answer into the same struct before the call returns and refuses
// changes while frozen. Refresh then copies the model back into the slots by message, so a slot
// holds only a copy of its item. Messages from outside also go through the model and Refresh, and
// the model's reports are passed on to the cart's parent.
constexpr uint32_t STYLE_FROZEN_AT_CREATION = 0x1000;
constexpr uint32_t TEXT_EMPTY = 1, TEXT_JOIN = 8, TEXT_SINGLE = 75295;
constexpr uint32_t DRAG_KIND_CART = 7, DROP_EFFECT = 3;
// The outcome DragEnd looks for; a drag that ends with another value leaves the item in the cart.
constexpr uint32_t DROP_TO_INVENTORY = 5;
constexpr uint32_t NAME_FLAGS = 255;
constexpr uint32_t VISUAL_BASE = 0x20, VISUAL_DROP = 0x800, VISUAL_DRAGGING = 0x1000;
constexpr uint32_t FROZEN_TINT = 0x80FFFFFF;
constexpr float SLOT_W = 52, SLOT_H = 64, DRAG_DISTANCE2 = 9;
constexpr float ROW_WIDTH = (float)GM_TRADE_CART_SLOTS * SLOT_W;
constexpr uint32_t ITEM_MSG_ICON_READY = 0x10000177;

enum : uint32_t
{
    CHILD_SUMMARY = 0,
    CHILD_SPLIT = 2,
    // Slot i is child 10 + i, so the seven slots take codes 10 to 16. OnFrameNotify subtracts this
    // base to get the model index back.
    CHILD_SLOT_FIRST = 10,
};
// The slots' requests to the cart: wparam -> ISlotAsk.
enum : uint32_t
{
    NOTIFY_SLOT_ASK = 9,
    ASK_FROZEN = 7,
    ASK_MAY_OFFER = 8,
    ASK_CHANGE = 9, // an item: add it; none: remove this slot
};
enum : uint32_t
{
    // Meant for a slot frame. The same number sent to the cart frame is GM_TRADE_CART_MSG_FREEZE,
    // so the receiver decides the meaning.
    SLOT_MSG_SET = 89, // wparam -> GmTradeCartSlot
};

// Lives on the asking slot's stack for the length of one notify. The answer starts at 0, so a
// request the cart does not answer reads as "no".
struct ISlotAsk
{
    uint32_t what;
    uint32_t item;
    uintptr_t answer;
};

// ---- A slot -------------------------------------------------------------------------------------

class CTradeCartSlot : public UiCtlInstance
{
public:
    // A slot destroyed in the middle of a drag must close the drag picture itself, since DragEnd
    // can no longer do it. The flag keeps a slot from closing a picture it did not open.
    ~CTradeCartSlot() override
    {
        if (m_dragImage)
            FrameDestroyDragFrame();
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != SLOT_MSG_SET || !wparam)
            return false;
        // Copied because Refresh passes the address of a loop variable. An item of 0 empties the
        // slot.
        m_slot = *(const GmTradeCartSlot*)wparam;
        const GmItemImageItem image = {0, m_slot.item, GM_ITEM_KIND_ITEM};
        FrameSendMsg(m_image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&image, 0);
        FrameSendMsg(m_image, GM_ITEM_IMAGE_MSG_SET_STACK_COUNT, m_slot.quantity, 0);
        Visual();
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_DROP | FRAME_MOUSE_MOVE, 0);
        const GmItemImageCreate create = {0, 0, 0, GM_ITEM_KIND_ITEM};
        m_image = FrameCreate(m_frameId, 0x300, 0, GmCtlItemImageProc, (uintptr_t)&create, nullptr);
        // The picture covers the whole slot, so it gives up the mouse; otherwise it would stand
        // between the pointer and the slot's own handlers.
        FrameSetMouseFlags(m_image, 0, FRAME_MOUSE_ALL);
        Visual();
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {SLOT_W, SLOT_H}; }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(m_image, {0, 0}, {l.clientWidth, l.clientHeight});
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        // Returning here while frozen leaves m_pressBits at 0, which also keeps OnFrameMouseMove
        // from starting a drag.
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT || Ask(ASK_FROZEN, 0))
            return;
        if (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE)
        {
            // ASK_CHANGE with item 0 means "remove this slot", so an empty slot must not send it.
            if (m_slot.item)
                Ask(ASK_CHANGE, 0);
            return;
        }
        m_press = {mouse.x, mouse.y};
        // Only arms the drag. It starts in OnFrameMouseMove once the pointer has moved far enough,
        // so a plain click has no effect.
        m_pressBits = 1;
    }

    void OnFrameMouseMove(const FrameMouseMsg& mouse) override
    {
        if (m_pressBits != 1 || !m_slot.item)
            return;
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        // Compares squared distances to avoid a root: a move of (2, 2) gives 8 and still waits, a
        // move of (3, 0) gives 9 and starts the drag.
        if (dx * dx + dy * dy < DRAG_DISTANCE2)
            return;
        // The bits become 3, so the test for exactly 1 above fails on later moves and one press
        // starts at most one drag.
        m_pressBits |= 2;
        m_visual |= VISUAL_DRAGGING;
        Visual();
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, DRAG_KIND_CART, &m_slot.item,
                       sizeof(m_slot.item));
        // A count of 0 is shown as no stack number at all.
        m_dragImage = GmItemDragImageOpen(m_slot.item, m_slot.quantity ? m_slot.quantity : GM_ITEM_STACK_NONE) != 0;
    }

    void OnFrameMouseUp(const FrameMouseMsg&) override { m_pressBits = 0; }

    // Restores the slot's look and state first and asks for the removal last, because the cart
    // answers that request with a Refresh that sends new content to this same slot before Ask
    // returns.
    void DragEnd(const FrameDragMsg& msg)
    {
        if (m_dragImage)
            FrameDestroyDragFrame();
        m_dragImage = false;
        FrameClearCursor(m_frameId);
        m_pressBits = 0;
        m_visual &= ~VISUAL_DRAGGING;
        Visual();
        if (msg.acceptance == DROP_TO_INVENTORY)
            Ask(ASK_CHANGE, 0);
    }

    void DragTarget(bool entered)
    {
        // Leaving always clears the highlight; entering sets it only if the cart is not frozen.
        m_visual = entered && !Ask(ASK_FROZEN, 0) ? m_visual | VISUAL_DROP : m_visual & ~VISUAL_DROP;
        Visual();
    }

    void DragOver(const FrameDragMsg& msg)
    {
        // While dragging over, this field carries the address where the verdict is written; in
        // DragEnd the same field is the outcome value itself.
        if (msg.acceptance)
            *(int32_t*)msg.acceptance = Acceptable(msg) ? DROP_EFFECT : 0;
    }

    void Drop(const FrameDragMsg& msg)
    {
        m_visual &= ~VISUAL_DROP;
        Visual();
        // Acceptable is tested again at the drop, since the cart may have changed since the last
        // DragOver. It is also false for null data, so it must stay ahead of the dereference.
        if (Acceptable(msg) && *(const uint32_t*)msg.data != m_slot.item)
            Ask(ASK_CHANGE, *(const uint32_t*)msg.data);
    }

private:
    uintptr_t Ask(uint32_t what, uint32_t item)
    {
        ISlotAsk ask = {what, item, 0};
        FrameNotifyParent(m_frameId, NOTIFY_SLOT_ASK, (uintptr_t)&ask, 0);
        return ask.answer;
    }

    // An item of a carried bag (an unused bag lies in one), not marked untradable, not in yet.
    bool Acceptable(const FrameDragMsg& msg)
    {
        // The drag payload begins with the item id. A missing payload, id 0 or an item without
        // client data is turned down before the cart is asked.
        const uint32_t item = msg.data ? *(const uint32_t*)msg.data : 0;
        const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
        return data && GmTradeCartAccepts(msg.kind, data->flags,
                                          ItemCliIsCarriedBagSlot(ItemCliGetBagSlot(item)),
                                          Ask(ASK_MAY_OFFER, item) != 0);
    }

    // Sends the whole flag set each time, so callers change m_visual first and then call this.
    void Visual()
    {
        FrameSendMsg(m_image, GM_ITEM_IMAGE_MSG_SET_FLAGS, m_visual, 0);
        FrameClearContent(m_frameId);
    }

    unsigned m_image = 0;
    GmTradeCartSlot m_slot = {};
    Vec2 m_press = {};
    // 0 is idle, 1 is pressed, 3 is pressed with a drag started.
    uint32_t m_pressBits = 0;
    uint32_t m_visual = VISUAL_BASE;
    bool m_dragImage = false; // the drag frame is this slot's
};

uintptr_t ISlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Without an instance behind the frame the drag messages have no slot to go to, so they fall
    // through to FrameProc. Drag-over and drop end here with 0, while the other drag messages are
    // passed on after handling.
    if (hdr.param && *hdr.param)
    {
        CTradeCartSlot* slot = UiCtlInstance::Ptr<CTradeCartSlot>(hdr);
        const FrameDragMsg* msg = (const FrameDragMsg*)wparam;
        switch (hdr.msgId)
        {
            case FRAME_MSG_DRAG_OVER:
                if (msg)
                    slot->DragOver(*msg);
                return 0;
            case FRAME_MSG_DROP:
                if (msg)
                    slot->Drop(*msg);
                return 0;
            case FRAME_MSG_DRAG_END:
                if (msg)
                    slot->DragEnd(*msg);
                break;
            case FRAME_MSG_DRAG_TARGET:
                slot->DragTarget(wparam != 0);
                break;
            case FRAME_MSG_DRAG_MOVE:
                if (msg)
                    GmItemDragCursorSet(hdr.frameId, msg->acceptance != 0);
                break;
            default:
                break;
        }
    }
    return UiCtlInstance::FrameProc<CTradeCartSlot>(hdr, wparam, lparam);
}

// ---- The cart -----------------------------------------------------------------------------------

class CTradeCart : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_TRADE_CART_MSG_SHOW:
                if (wparam)
                {
                    const GmTradeCartSlot shown = *(const GmTradeCartSlot*)wparam;
                    // The count is given as stack size too and the item is marked as not the
                    // player's, so this path does not go through the split dialog.
                    m_model.Add(shown.item, shown.quantity, shown.quantity, false);
                }
                break;
            case GM_TRADE_CART_MSG_CONFIRM: m_model.Confirm(); break;
            case GM_TRADE_CART_MSG_EMPTY: m_model.Empty(); break;
            case GM_TRADE_CART_MSG_TAKE_BACK: m_model.TakeBack(); break;
            case GM_TRADE_CART_MSG_LOCK: m_model.Lock(wparam != 0); break;
            case GM_TRADE_CART_MSG_FREEZE: m_model.Freeze(wparam != 0); break;
            case GM_TRADE_CART_MSG_GET:
                // Hands out the address of the live model, valid only as long as this control
                // exists. It returns early because reading changes nothing to redraw.
                if (lparam)
                    *(const GmTradeCartModel**)lparam = &m_model;
                return true;
            case ITEM_MSG_REMOVE:
                if (wparam)
                    m_model.RemoveItem(((const uint32_t*)wparam)[1], true);
                break;
            case ITEM_MSG_CHANGED:
            case ITEM_MSG_ICON_READY:
                break; // the names and pictures may have changed
            default: return false;
        }
        Refresh();
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        m_model.SetReport(IReport, this);
        m_model.Freeze(FrameTestStyles(m_frameId, STYLE_FROZEN_AT_CREATION) != 0);
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        const CtlTextMlCreateParam summary = {nullptr};
        const unsigned text =
            FrameCreate(m_frameId, 0x300, CHILD_SUMMARY, CtlTextMlProc, (uintptr_t)&summary, nullptr);
        FrameSetDepth(text, 21);
        // The slots and the summary must exist before the Refresh at the end, which looks each of
        // them up by child code.
        for (uint32_t i = 0; i < GM_TRADE_CART_SLOTS; ++i)
            FrameCreate(m_frameId, 0, CHILD_SLOT_FIRST + i, ISlotProc, 0, nullptr);
        for (const uint32_t msg : {(uint32_t)ITEM_MSG_REMOVE, (uint32_t)ITEM_MSG_CHANGED, ITEM_MSG_ICON_READY})
            FrameRegisterMsg(m_frameId, msg);
        Refresh();
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float e = FrameGetTextHeight(m_frameId);
        const float rowWidth = ROW_WIDTH;
        const float summary = FrameMeasure(Child(CHILD_SUMMARY), {rowWidth, 0}).y;
        // The 1.5 text lines are three gaps of half a line: above the summary, between it and the
        // slots, and below the slots. The extra line of width is the two side gaps.
        msg->result = {rowWidth + e, SLOT_H + summary + 1.5f * e};
    }

    // Half a text line all round; the summary at the top, half a line, the slots below it.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float e = FrameGetTextHeight(m_frameId), m = e / 2;
        const float w = std::max(0.0f, l.clientWidth - e);
        const unsigned summary = Child(CHILD_SUMMARY);
        const float sh = FrameMeasure(summary, {w, 0}).y;
        // y grows upwards. With a text height of 20, a summary of 20 and the measured height of
        // 114, the summary starts at 114 - 10 - 20 = 84 and the slots at 84 - 74 = 10, which is
        // the lower gap.
        float y = l.clientHeight - m - sh;
        FrameSetRect(summary, {m, y}, {w, sh});
        y -= m + SLOT_H;
        // Kept for OnFramePaint, which veils exactly this area.
        m_row = {m, y, m + ROW_WIDTH, y + SLOT_H};
        for (uint32_t i = 0; i < GM_TRADE_CART_SLOTS; ++i)
            FrameSetRect(Child(CHILD_SLOT_FIRST + i), {m + i * SLOT_W, y}, {SLOT_W, SLOT_H});
    }

    // A frozen cart is veiled in half-transparent white under the summary.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (m_model.Frozen() && (paint.layers & 0x100))
            UiAddSolidQuad(m_frameId, m_row, FROZEN_TINT, 8);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == CHILD_SPLIT && n.notifyId == GM_ITEM_SPLIT_NOTIFY_OK && n.wparam)
        {
            const uint32_t* pair = (const uint32_t*)n.wparam;
            // The dialog may have been open for a while, so its answer goes through Add again and
            // can still be refused. Only a completed add needs a redraw.
            if (m_model.Add(pair[0], pair[1], pair[1], true) == GmTradeCartModel::ADD_DONE)
                Refresh();
            return;
        }
        if (n.notifyId != NOTIFY_SLOT_ASK || !n.wparam || n.childCode < CHILD_SLOT_FIRST)
            return;
        ISlotAsk& ask = *(ISlotAsk*)n.wparam;
        switch (ask.what)
        {
            case ASK_FROZEN: ask.answer = m_model.Frozen(); return;
            case ASK_MAY_OFFER: ask.answer = m_model.MayOffer(ask.item); return;
            case ASK_CHANGE:
                // The slot's own check is not enough: a drag begun before the freeze can end after
                // it and still ask for a change.
                if (m_model.Frozen())
                    return;
                if (ask.item)
                    Offer(ask.item);
                else
                    m_model.Remove(n.childCode - CHILD_SLOT_FIRST, true);
                Refresh();
                return;
            default: return;
        }
    }

private:
    static void IReport(void* context, uint32_t notify, const GmTradeCartSlot& slot)
    {
        const CTradeCart* cart = (const CTradeCart*)context;
        FrameNotifyParent(cart->m_frameId, notify, (uintptr_t)&slot, 0);
    }

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // A stack asks for its count first; the split dialog's answer comes back as a new add.
    void Offer(uint32_t item)
    {
        // Quantity 0 leaves it to the model to judge by the stack size. If it adds or refuses the
        // item there is nothing to ask.
        if (m_model.Add(item, 0, ItemCliGetQuantity(item), true) != GmTradeCartModel::ADD_ASK_COUNT)
            return;
        // One dialog at a time: a new offer replaces the open one, which holds the same child
        // code.
        if (const unsigned open = Child(CHILD_SPLIT))
            FrameDestroy(open);
        const GmItemSplitCreate create = {item, TextEncodeString(GM_TRADE_CART_SPLIT_OK),
                                          TextEncodeString(GM_TRADE_CART_SPLIT_PROMPT)};
        FrameCreate(m_frameId, 0, CHILD_SPLIT, GmItemSplitProc, (uintptr_t)&create, u"GmItemSplit");
    }

    // The slots follow the model; the summary names every item, a single one through its own text.
    void Refresh()
    {
        TArray<uint16_t> text;
        for (unsigned i = 0; i < GM_TRADE_CART_SLOTS; ++i)
        {
            // Places past the count get an empty slot, which clears what a removed item left
            // behind in the last one.
            const GmTradeCartSlot slot = i < m_model.Count() ? m_model.Slot(i) : GmTradeCartSlot{};
            FrameSendMsg(Child(CHILD_SLOT_FIRST + i), SLOT_MSG_SET, (uintptr_t)&slot, 0);
            if (!slot.item)
                continue;
            const uint16_t *name = nullptr, *info = nullptr;
            ItemCliGetNameAndInfo(slot.item, NAME_FLAGS, slot.quantity, 0, &name, &info);
            if (!name || !*name)
                continue;
            // The separator goes in only when a name is already there, so an item without a name
            // leaves no stray one at the start.
            if (text.Count())
                TextAppendEncoded(&text, TEXT_JOIN, TEXT_PARAM_LITERAL_FIRST, u". ", 0);
            if (slot.quantity == 1)
                TextAppendEncoded(&text, TEXT_SINGLE, TEXT_PARAM_CODED_FIRST, name, 0);
            else
                TextAppendCodedInto(&text, name);
        }
        if (!text.Count())
            TextEncodeIntoNoArgs(&text, TEXT_EMPTY);
        CtlTextMlSetCodedText(Child(CHILD_SUMMARY), text.Ptr());
        // A new summary can need a different height, which moves the slots as well.
        FrameRequestLayout(m_frameId);
        FrameClearContent(m_frameId);
    }

    GmTradeCartModel m_model;
    Rect m_row = {};
};

} // namespace IGmTradeCartFrameFile

using namespace IGmTradeCartFrameFile;

uintptr_t GmTradeCartProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CTradeCart>(hdr, wparam, lparam);
}

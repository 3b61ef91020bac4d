// The bag window and the bag bar.
#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Trade/TradeCli.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>

namespace
{

// Shows one bag as a grid of slot frames, and the row of bag buttons with a trash can at its end.
// Both windows keep an array of item ids, filled from the item client when they are created and
// kept current by the ITEM_MSG messages they register for; the slot frames are then told what to
// show. Notifications from the slots travel the other way and become requests or INV_MSG
// broadcasts. A request does not touch the arrays: the picture changes when the message about the
// result arrives.
constexpr uint32_t BAG_STYLE_NO_BACKGROUND = 0x1000;
constexpr uint32_t BAG_PANEL = 0xC0181410, BAG_EDGE = 0xFF6B5D42;
constexpr uint32_t PREF_FLAG_CLEAR_SLOTS = 88;
// Indexed by bar button. The selected button shows BUTTON_SELECTED instead, and gets its own entry
// back when INV_BAR_MSG_SELECT names another.
constexpr uint32_t BUTTON_BACKGROUND[INV_BAG_BUTTONS] = {10, 12, 11, 11, 12};
constexpr uint32_t BUTTON_SELECTED = 13;
constexpr uint32_t BAG_MSG_DROP_IN = 84;
constexpr float BUTTON_GAP = 4, TRASH_SIZE = 32;
constexpr const char16_t* INV_FORM_BAGS = u"Inventory-Bags";
constexpr uint32_t TRASH_BODY = 0xFF6E6E72, TRASH_LID = 0xFF4A4A50, TRASH_TEXT = 793;
constexpr uint32_t TRASH_NOTIFY_YES = 12, TRASH_NOTIFY_NO = 10;

// The payload is a local array passed by address, so a receiver has to read it during the
// broadcast and copy whatever it keeps.
void IBroadcastMove(uint32_t item, uint32_t bagSlot, uint32_t index, bool split)
{
    if (!item || !ItemCliValidate(item))
        return;
    // A split needs at least two pieces: with split set, a stack of 5 sends 1 in the last word, a
    // single item sends 0 and moves whole.
    const uint32_t words[4] = {item, bagSlot, index, split && ItemCliGetQuantity(item) >= 2 ? 1u : 0u};
    FrameBroadcastMsg(INV_MSG_MOVE, (uintptr_t)words, 0);
}

// The dye's cursor picture in the dye's own colour: a copy of the plain one, recoloured unless
// the dye is undyed (the caller closes it).
HGrTexture ITintedDyeCursor(const ItemCliData& dye)
{
    char16_t name[UI_ART_NAME_CHARS];
    const HGrTexture copy = GrTextureCreateFromFile(UiArtName(INV_CURSOR_DYE_ART, name),
                                                    GR_TEXTURE_CURSOR | GR_TEXTURE_ENABLE_MODIFICATION);
    // A copy that failed to load is returned as null, and IUse then falls back to the shared
    // cursor picture.
    if (copy && !ConstItemColorIsDefault(dye.dye, dye.flags))
    {
        ConstDyeRecord tint;
        ConstItemColorDecode(dye.dye, dye.flags, dye.fileIdExt, &tint);
        GrTextureAdjust(copy, tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness);
    }
    return copy;
}

// InvUseOf decides from the item type and tool whether the item is used at once or the slot goes
// into targeting with a cursor picture. Unknown items are ignored.
void IUse(unsigned slotFrame, uint32_t item)
{
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return;
    // Only a detailed item of type 29 has its tool code looked up; all others pass INV_TOOL_KINDS
    // in its place.
    const uint32_t tool = data->type == 29 && ItemCliIsDetailed(item) ? ItemCliGetCode606Arg(item) : INV_TOOL_KINDS;
    const InvUse use = InvUseOf(data->type, tool);
    if (use.action == INV_USE_NOW)
        ItemCliRequestUseItem(item);
    else if (use.action == INV_USE_TARGET)
    {
        // The slot keeps a reference of its own.
        const HGrTexture tinted = use.cursor == INV_CURSOR_DYE_TINTED ? ITintedDyeCursor(*data) : HGrTexture();
        const HGrTexture cursor = tinted ? tinted : InvSlotCursorPicture(use.cursor);
        // The slot receives the address of a local handle, valid only while FrameSendMsg runs; 0
        // means there is no picture.
        const uintptr_t pair[2] = {use.mode, cursor ? (uintptr_t)&cursor : 0};
        FrameSendMsg(slotFrame, INV_SLOT_MSG_TARGET, (uintptr_t)pair, 0);
        // Only the tinted copy is closed here, and only after the slot has been sent it. The
        // picture from InvSlotCursorPicture is not this function's to close.
        HandleCloseSafe(tinted);
    }
    static constexpr uint32_t USE_SOUNDS[] = {0, INV_SOUND_DYE_PICK, INV_SOUND_TOOL_PICK}; // by InvUse::sound
    // Sound 0 means silence, and a number past the table is skipped rather than read out of
    // bounds.
    if (use.action != INV_USE_NOTHING && use.sound && use.sound < arrsize(USE_SOUNDS))
        InvPlaySound(USE_SOUNDS[use.sound]);
}

class CInvBag : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        // A null w makes the item and bag messages below do nothing. The other cases read wparam
        // themselves, some as a pointer and some as a plain number.
        const uint32_t* w = InvPlayerWords(hdr.msgId, wparam);
        switch (hdr.msgId)
        {
            // A drop on the bag as a whole names no slot, so the item goes to the first free one.
            // The words are the item and the split flag.
            case BAG_MSG_DROP_IN:
                if (const uint32_t* drop = (const uint32_t*)wparam)
                    IBroadcastMove(drop[0], m_bagSlot, GM_ITEM_INDEX_FIRST_FREE, drop[1] != 0);
                return true;
            case ITEM_MSG_BAG_COMPACT:
                if (w && w[1] == m_bagSlot)
                    ReadAll();
                return true;
            // The window belongs to a bag slot whose bag has just changed places, so it closes
            // whichever side of the swap it was on.
            case ITEM_MSG_BAG_SWAP:
                if (w && (w[1] == m_bagSlot || w[2] == m_bagSlot))
                    FrameDestroy(m_frameId);
                return true;
            case ITEM_MSG_BAG_REMOVE:
                if (w && w[1] == m_bagSlot)
                    FrameDestroy(m_frameId);
                return true;
            case ITEM_MSG_BAG_RESIZE:
                if (w && w[1] == m_bagSlot)
                {
                    // Build creates the slots under the same child codes, so the old ones have to
                    // be gone first. It also reads the items again, which picks up the new
                    // capacity.
                    FrameDestroyChildren(m_frameId);
                    Build();
                    FrameRequestParentLayout(m_frameId);
                    FrameNotifyParent(m_frameId, 8, 0, 0);
                }
                return true;
            case ITEM_MSG_ADD:
            case ITEM_MSG_REMOVE:
                if (w && w[2] == m_bagSlot)
                {
                    // The array can be shorter than the slot named, for instance empty after a
                    // failed read. Such a message is logged and dropped, since the write below has
                    // no check of its own.
                    if (w[3] >= m_slotItem.size())
                    {
                        LogMsg(2, "Bag %u: item %u at slot %u past its %zu slots", m_bagSlot, w[1], w[3],
                               m_slotItem.size());
                        return true;
                    }
                    // Both messages carry item, bag and slot in w[1] to w[3]. An add of item 77 at
                    // slot 5 stores 77 in m_slotItem[5]; a remove at slot 5 stores 0.
                    m_slotItem[w[3]] = hdr.msgId == ITEM_MSG_ADD ? w[1] : 0;
                    Refresh(w[3]);
                }
                return true;
            case ITEM_MSG_CHANGED:
                // The message gives an item id but no slot, so the whole bag is searched. Empty
                // slots are skipped, which keeps an id of 0 from matching them.
                for (unsigned i = 0; wparam && i < m_slotItem.size(); ++i)
                    if (m_slotItem[i] && m_slotItem[i] == *(const uint32_t*)wparam)
                        Refresh(i);
                return true;
            case INV_MSG_TRADE_ADD:
            case INV_MSG_TRADE_REMOVE:
                for (unsigned i = 0; wparam && i < m_slotItem.size(); ++i)
                    if (m_slotItem[i] && m_slotItem[i] == *(const uint32_t*)wparam)
                        FrameSendMsg(Slot(i), INV_SLOT_MSG_TRADE, hdr.msgId == INV_MSG_TRADE_ADD, 0);
                return true;
            case INV_MSG_PREF_FLAG:
                // Here wparam is the preference number itself, not a pointer.
                if (wparam == PREF_FLAG_CLEAR_SLOTS)
                    for (unsigned i = 0; i < m_slotItem.size(); ++i)
                        FrameClearContent(Slot(i));
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        // Has to be set before Build, which reads the contents of this bag slot.
        m_bagSlot = (uint32_t)createParam;
        Build();
        if (ItemCliIsCarriedBagSlot(m_bagSlot) && FrameTestStyles(m_frameId, BAG_STYLE_NO_BACKGROUND) == 0)
            if (const uint32_t bagItem = ItemCliGetBagItemId(m_bagSlot); bagItem && ItemCliIsDetailed(bagItem))
                FrameSetTitle(m_frameId, ItemCliGetName(bagItem, 2, 0));
        static const uint32_t MSGS[] = {ITEM_MSG_BAG_RESIZE, ITEM_MSG_ADD, ITEM_MSG_REMOVE, ITEM_MSG_CHANGED, INV_MSG_TRADE_ADD,
                             INV_MSG_TRADE_REMOVE, INV_MSG_PREF_FLAG, ITEM_MSG_BAG_COMPACT, ITEM_MSG_BAG_SWAP,
                             ITEM_MSG_BAG_REMOVE};
        for (uint32_t msg : MSGS)
            FrameRegisterMsg(m_frameId, msg);
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeCliItem* offer = nullptr;
        // A trade may already be under way when the window opens, and the trade messages report
        // only later changes. Items already on offer are therefore marked here.
        TradeCliGetPlayerOffer(&gold, &count, &offer);
        for (unsigned o = 0; o < count && offer; ++o)
            for (unsigned i = 0; i < m_slotItem.size(); ++i)
                if (m_slotItem[i] && m_slotItem[i] == offer[o].item)
                    FrameSendMsg(Slot(i), INV_SLOT_MSG_TRADE, 1, 0);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x10))
            return;
        if (FrameTestStyles(m_frameId, BAG_STYLE_NO_BACKGROUND))
            return;
        // The translucent panel and the edge one pixel inside the client on every side, as solid
        // quads (a pixel rect's lines draw nothing on the OpenGL ES back end). The graphics core
        // draws a layer's opaque materials before its translucent ones: the edge shows through
        // the panel.
        const Rect r = paint.client;
        UiAddSolidQuad(m_frameId, r, BAG_PANEL, 4);
        // The upright strips stop one pixel short at both ends, so the corners are not painted
        // twice: in a client 50 high they cover 1 to 49, and the level strips take 0 to 1 and 49
        // to 50.
        for (const Rect& side : {Rect{r.x0, r.y0, r.x1, r.y0 + 1}, Rect{r.x0, r.y1 - 1, r.x1, r.y1},
                                 Rect{r.x0, r.y0 + 1, r.x0 + 1, r.y1 - 1}, Rect{r.x1 - 1, r.y0 + 1, r.x1, r.y1 - 1}})
            UiAddSolidQuad(m_frameId, side, BAG_EDGE, 4);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const uint32_t style = FrameTestStyles(m_frameId, INV_BAG_STYLE_WIDE | INV_BAG_STYLE_CONTINUE);
        // On the touch-screen HUD the slots grow until the bag fills its place one way.
        float scale = 1;
        if (InvTouchHud())
        {
            const Vec2 measured = InvBagMeasure(InvBagGridOf(style, layout.clientWidth, 1, SlotsBefore()), style, 1,
                                                (unsigned)m_slotItem.size(), true);
            // The larger ratio wins. A bag measuring 200 by 100 in a client of 300 by 200 gives
            // 1.5 and 2, so the slots are drawn at twice their size.
            scale = std::max(layout.clientWidth / measured.x, layout.clientHeight / measured.y);
        }
        // Worked out again because the grid above was made for scale 1, and the slot origins below
        // need one that fits the final scale.
        const InvBagGrid grid = InvBagGridOf(style, layout.clientWidth, scale, SlotsBefore());
        for (unsigned i = 0; i < m_slotItem.size(); ++i)
            if (const unsigned slot = Slot(i))
                FrameSetRect(slot, InvBagSlotOrigin(grid, style, layout.clientHeight, scale, i),
                             {INV_SLOT_WIDTH * scale, INV_SLOT_HEIGHT * scale});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const uint32_t style = FrameTestStyles(m_frameId, INV_BAG_STYLE_WIDE | INV_BAG_STYLE_CONTINUE);
        // Measured at scale 1 even on the touch-screen HUD; the enlargement is left to
        // OnFrameLayout, which knows the real client size.
        const InvBagGrid grid = InvBagGridOf(style, msg->availableWidth, 1, SlotsBefore());
        msg->result = InvBagMeasure(grid, style, 1, (unsigned)m_slotItem.size(), InvTouchHud());
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode < INV_BAG_CHILD_FIRST_SLOT)
            return;
        // The check above keeps this unsigned subtraction from wrapping round to a huge index.
        const unsigned index = n.childCode - INV_BAG_CHILD_FIRST_SLOT;
        if (index >= m_slotItem.size())
            return;
        const uint32_t item = m_slotItem[index];
        switch (n.notifyId)
        {
            case INV_SLOT_NOTIFY_PAGE_DROP:
                // A page drop goes straight to the item client with page[1] passed along, whereas
                // an ordinary drop is broadcast through IBroadcastMove.
                if (const uint32_t* page = (const uint32_t*)n.wparam; page && ItemCliValidate(page[0]))
                    ItemCliRequestMoveItem(page[0], page[1], (int)m_bagSlot, index);
                break;
            // The item may be 0 for an empty slot; DoubleClick ignores that.
            case INV_SLOT_NOTIFY_DOUBLE: DoubleClick(n.childId, item); break;
            case INV_SLOT_NOTIFY_DROP:
                if (const uint32_t* w = (const uint32_t*)n.wparam)
                    IBroadcastMove(w[0], m_bagSlot, index, w[1] != 0);
                break;
            case INV_SLOT_NOTIFY_DRAG_ENDED: FrameNotifyParent(m_frameId, 7, 0, 0); break;
            default: break;
        }
    }

private:
    // Child codes are the slot index plus INV_BAG_CHILD_FIRST_SLOT, the reverse of the step in
    // OnFrameNotify. Callers treat a result of 0 as no such frame.
    unsigned Slot(unsigned index) const { return FrameGetChild(m_frameId, index + INV_BAG_CHILD_FIRST_SLOT); }

    // Adds up the capacities of the bag slots in front of this one: for bag slot 2 behind bags of
    // 20 and 10 the result is 30. Layout and measure both hand it to InvBagGridOf, so that they
    // arrive at matching grids.
    unsigned SlotsBefore() const
    {
        unsigned before = 0;
        for (unsigned b = 0; b < m_bagSlot && b < ITEM_BAG_SLOTS; ++b)
            before += ItemCliGetBagCapacity(b);
        return before;
    }

    void ReadItems()
    {
        const uint32_t capacity = ItemCliGetBagCapacity(m_bagSlot);
        m_slotItem.assign(capacity, 0);
        unsigned count = 0;
        // The vector is sized to the capacity beforehand because the call writes into its buffer.
        // A failed read empties it, leaving a bag without slots.
        if (capacity && !ItemCliGetBagItems(m_bagSlot, m_slotItem.data(), capacity, &count))
            m_slotItem.clear();
        // The count can shorten the array but not lengthen it: 12 reported for a capacity of 10
        // stays at 10, and after a failed read the size stays 0.
        m_slotItem.resize(std::min<size_t>(count, m_slotItem.size()));
    }

    // Expects no slot children to exist yet. Refresh finds each slot by its child code, so the
    // frames are created before anything is sent to them.
    void Build()
    {
        ReadItems();
        for (unsigned i = 0; i < m_slotItem.size(); ++i)
            FrameCreate(m_frameId, 0x300, i + INV_BAG_CHILD_FIRST_SLOT, InvSlotProc, 0, nullptr);
        for (unsigned i = 0; i < m_slotItem.size(); ++i)
            Refresh(i);
    }

    void ReadAll()
    {
        const size_t before = m_slotItem.size();
        ReadItems();
        // With an unchanged slot count the frames are kept and just told their new items. Going
        // from 20 slots to 25 replaces them all, and Build then does the refreshing.
        if (m_slotItem.size() != before)
        {
            FrameDestroyChildren(m_frameId);
            Build();
            FrameRequestParentLayout(m_frameId);
            return;
        }
        for (unsigned i = 0; i < m_slotItem.size(); ++i)
            Refresh(i);
    }

    void Refresh(unsigned index)
    {
        const unsigned slot = Slot(index);
        if (!slot)
            return;
        const uint32_t item = m_slotItem[index];
        FrameSendMsg(slot, INV_SLOT_MSG_ITEM, item, 0);
        // The flags start afresh each time, so a set mark left by the slot's previous item
        // disappears.
        uint32_t flags = INV_SLOT_FLAGS_BAG;
        if (item && ItemCliGetEquipSetMask(item))
            flags |= INV_SLOT_SET_ITEM;
        FrameSendMsg(slot, INV_SLOT_MSG_FLAGS, flags, 0);
    }

    // The order of the tests matters: an item flagged as usable is used even if it could also be
    // equipped, and a bag is equipped as a bag only when neither test before it applies. The -1
    // stands where a drop on the bar would give a bag slot.
    void DoubleClick(unsigned slotFrame, uint32_t item)
    {
        const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
        if (!data)
            return;
        if (data->flags & 0x1000000)
            IUse(slotFrame, item);
        else if (ItemCliIsDetailed(item) && ItemCliIsEquippable(item))
        {
            // The controlled agent is the default. Its address goes out with the broadcast, so a
            // receiver can put another agent there before the equip message is built.
            uint32_t agent = CharCliAgentGetControlled();
            FrameBroadcastMsg(INV_MSG_ASK_AGENT, (uintptr_t)&agent, 0);
            const uint32_t words[2] = {item, agent};
            FrameBroadcastMsg(INV_MSG_EQUIP, (uintptr_t)words, 0);
        }
        else if (data->type == ITEM_TYPE_BAG)
            ItemCliRequestEquipBag(item, (uint32_t)-1);
    }

    uint32_t m_bagSlot = ITEM_BAG_SLOTS;
    // Item id by slot index, 0 for an empty slot. Its size equals the number of slot frames, so
    // the two have to be rebuilt together.
    std::vector<uint32_t> m_slotItem;
};

// The trash can at the end of the bag bar: a dropped item (or an empty bag other than the
// backpack) is destroyed once the player confirms.
class CInvTrash : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        // The frame's user data holds the item whose question is open, 0 when none is.
        FrameSetUserData(m_frameId, 0);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x10))
            return;
        // A can: the body, its lid and two ribs.
        const Rect r = paint.client;
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        // The fractions count upwards from the bottom edge: in a 32 pixel square the body spans
        // about 2.6 to 23, the lid 23.7 to 26.9, and the knob sits on top of it.
        UiAddSolidQuad(m_frameId, {r.x0 + w * 0.22f, r.y0 + h * 0.08f, r.x1 - w * 0.22f, r.y0 + h * 0.72f}, TRASH_BODY, 4);
        UiAddSolidQuad(m_frameId, {r.x0 + w * 0.14f, r.y0 + h * 0.74f, r.x1 - w * 0.14f, r.y0 + h * 0.84f}, TRASH_LID, 4);
        UiAddSolidQuad(m_frameId, {r.x0 + w * 0.40f, r.y0 + h * 0.84f, r.x1 - w * 0.40f, r.y0 + h * 0.90f}, TRASH_LID, 4);
        for (const float x : {0.38f, 0.58f})
            UiAddSolidQuad(m_frameId, {r.x0 + w * x, r.y0 + h * 0.16f, r.x0 + w * (x + 0.05f), r.y0 + h * 0.64f}, TRASH_LID, 4);
    }

    void DragOver(const FrameDragMsg& msg)
    {
        // The code is written even when it is 0, so the dragging side learns of a refusal too.
        if (msg.acceptance)
            *(int32_t*)msg.acceptance = Code(msg);
    }

    void Drop(const FrameDragMsg& msg)
    {
        // The same test as in DragOver, made again on the actual drop. Reading msg.data below
        // relies on a drag without an item getting 0 here.
        if (!Code(msg))
            return;
        const uint32_t item = *(const uint32_t*)msg.data;
        // The question uses child code 0, so one still open from an earlier drop is removed before
        // the next takes its place.
        if (const unsigned old = FrameGetChild(m_frameId, 0))
            FrameDestroy(old);
        const uint16_t* name = ItemCliGetName(item, 255, 0);
        const uint16_t* text = TextEncodeStringArgs(TRASH_TEXT, TEXT_PARAM_CODED_FIRST, name, 0);
        if (UiQuestionCreate(m_frameId, 0, text))
            FrameSetUserData(m_frameId, item);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != 0)
            return;
        const uint32_t item = (uint32_t)FrameGetUserData(m_frameId);
        // Time passes between the drop and the answer, so the item is validated again before its
        // destruction is requested.
        if (n.notifyId == TRASH_NOTIFY_YES && item && ItemCliValidate(item))
            ItemCliRequestDestroyItem(item);
        if (n.notifyId == TRASH_NOTIFY_YES || n.notifyId == TRASH_NOTIFY_NO)
            FrameSetUserData(m_frameId, 0);
    }

private:
    static int32_t Code(const FrameDragMsg& msg)
    {
        const uint32_t item = msg.data ? *(const uint32_t*)msg.data : 0;
        // ITEM_BAG_SLOTS is one past the last bag slot and stands for an item that is not a bag in
        // use.
        uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
        if (item)
            ItemCliGetBagSlotAndCount(item, &bagSlot, &count);
        return InvTrashCode(msg.kind, InvReadItem(item), bagSlot);
    }
};

class CInvBags : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        const uint32_t* w = InvPlayerWords(hdr.msgId, wparam);
        switch (hdr.msgId)
        {
            case INV_BAR_MSG_SELECT:
                // A wparam that matches no button leaves all of them on their normal background,
                // which clears the selection.
                for (unsigned b = 0; b < INV_BAG_BUTTONS; ++b)
                    FrameSendMsg(Button(b), INV_SLOT_MSG_BACKGROUND,
                                 b == wparam ? BUTTON_SELECTED : BUTTON_BACKGROUND[b], 0);
                return true;
            case ITEM_MSG_BAG_ADD:
                if (w && IButtonOk(w[1]))
                    Show(w[1], w[2]);
                return true;
            case ITEM_MSG_BAG_SWAP:
                if (w && IButtonOk(w[1]) && IButtonOk(w[2]))
                {
                    // Saved first because the next Show overwrites it. Buttons 1 and 3 holding 40
                    // and 0 end up holding 0 and 40.
                    const uint32_t first = m_bagItem[w[1]];
                    Show(w[1], m_bagItem[w[2]]);
                    Show(w[2], first);
                }
                return true;
            case ITEM_MSG_BAG_REMOVE:
                if (w && IButtonOk(w[1]))
                    Show(w[1], 0);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        static const char16_t* const s_names[INV_BAG_BUTTONS] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4", u"Slot5"};
        for (unsigned b = 0; b < INV_BAG_BUTTONS; ++b)
        {
            FrameCreate(m_frameId, 0x300, b, InvSlotProc, 0, s_names[b]);
            Show(b, ItemCliGetBagItemId(b));
            FrameSendMsg(Button(b), INV_SLOT_MSG_BACKGROUND, BUTTON_BACKGROUND[b], 0);
        }
        FrameCreate(m_frameId, 0x300, INV_BAR_CHILD_TRASH, InvTrashProc, 0, u"Trash");
        m_formed = FrameApplyForm(m_frameId, INV_FORM_BAGS) != nullptr;
        for (uint32_t msg : {ITEM_MSG_BAG_ADD, ITEM_MSG_BAG_SWAP, ITEM_MSG_BAG_REMOVE})
            FrameRegisterMsg(m_frameId, msg);
    }

    // The form places the buttons (on the touch-screen HUD once more at every layout, the bar
    // being grown with the window); without a form file the bar centres them itself.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (m_formed)
        {
            if (InvTouchHud())
                FrameApplyForm(m_frameId, INV_FORM_BAGS);
            return;
        }
        const float step = INV_SLOT_WIDTH + BUTTON_GAP;
        // Only the buttons are centred; the trash can hangs off to the right. With slots 40 wide
        // the step is 44 and the row 216, so a 300 wide client starts it at 42 and puts the can at
        // 262.
        const float left = (layout.clientWidth - ((float)INV_BAG_BUTTONS * step - BUTTON_GAP)) / 2;
        for (unsigned b = 0; b < INV_BAG_BUTTONS; ++b)
            FrameSetRect(Button(b), {left + b * step, 0}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        FrameSetRect(FrameGetChild(m_frameId, INV_BAR_CHILD_TRASH),
                     {left + (float)INV_BAG_BUTTONS * step, (INV_SLOT_HEIGHT - TRASH_SIZE) / 2}, {TRASH_SIZE, TRASH_SIZE});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {(float)INV_BAG_BUTTONS * (INV_SLOT_WIDTH + BUTTON_GAP) + TRASH_SIZE + BUTTON_GAP, INV_SLOT_HEIGHT};
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode >= INV_BAG_BUTTONS)
            return;
        switch (n.notifyId)
        {
            case INV_SLOT_NOTIFY_CLICK: FrameNotifyParent(m_frameId, 7, n.childCode, 0); break;
            case INV_SLOT_NOTIFY_HOVER: FrameNotifyParent(m_frameId, 8, n.childCode, 0); break;
            case INV_SLOT_NOTIFY_DROP:
                if (const uint32_t* w = (const uint32_t*)n.wparam)
                    InvBagsDrop(n.childCode, w[0], w[1] != 0);
                break;
            default: break;
        }
    }

private:
    static bool IButtonOk(uint32_t button)
    {
        if (button < INV_BAG_BUTTONS)
            return true;
        return false; // the storage and auxiliary bags have no button
    }

    unsigned Button(unsigned b) const { return FrameGetChild(m_frameId, b); }

    // The button must be below INV_BAG_BUTTONS, as the array is indexed unchecked; message
    // handlers ask IButtonOk first. Item 0 empties the button.
    void Show(unsigned b, uint32_t item)
    {
        m_bagItem[b] = item;
        FrameSendMsg(Button(b), INV_SLOT_MSG_ITEM, item, 0);
        FrameSendMsg(Button(b), INV_SLOT_MSG_FLAGS, INV_SLOT_FLAGS_BAG_BUTTON, 0);
    }

    uint32_t m_bagItem[INV_BAG_BUTTONS] = {};
    bool m_formed = false; // the form "Inventory-Bags" places the buttons
};

} // namespace

// Decides what a drop on a bag button means. Bags in use swap or are stored, a loose bag fills an
// empty button, worn equipment is taken off into the bag, and anything left is an ordinary move,
// the one case where split counts.
void InvBagsDrop(unsigned button, uint32_t item, bool split)
{
    if (button >= INV_BAG_BUTTONS)
    {
        LogMsg(2, "Bag bar: a drop on button %u", button);
        return;
    }
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    if (!data)
        return;
    const uint32_t shown = ItemCliGetBagId((int)button);
    if (data->type == ITEM_TYPE_BAG)
    {
        uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
        ItemCliGetBagSlotAndCount(item, &bagSlot, &count);
        if (bagSlot != ITEM_BAG_SLOTS)
        {
            // A bag from slot 1 with 3 items dropped on button 2 swaps places with what is there.
            // With no items it is stored inside the bag on button 2, or swapped if that button has
            // none.
            if (count || !shown)
                ItemCliRequestSwapBags((int)bagSlot, (int)button);
            else
                ItemCliRequestMoveBag(item, (int)button, GM_ITEM_INDEX_FIRST_FREE);
            return;
        }
        // A loose bag dropped on a button that already has one falls through to the ordinary move
        // and is stored inside it.
        if (!shown)
        {
            ItemCliRequestEquipBag(item, button);
            return;
        }
    }
    else if (const uint32_t equipSlot = ItemCliGetEquipSlot(item); equipSlot < ITEM_EQUIP_SLOTS)
    {
        // The agent is found through the item's own inventory, so the item comes off whoever wears
        // it, not necessarily the controlled character.
        GmItemUnequipToBag(GmItemInventoryGetAgent(ItemCliGetInventoryId(item)), equipSlot, button,
                           GM_ITEM_INDEX_FIRST_FREE);
        return;
    }
    IBroadcastMove(item, button, GM_ITEM_INDEX_FIRST_FREE, split);
}

uintptr_t InvBagProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInvBag>(hdr, wparam, lparam);
}

uintptr_t InvTrashProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The two drag messages are handed to the object before the normal dispatch, which still
    // follows. A message that comes while the frame has no object skips this part.
    if (hdr.param && *hdr.param)
        if (const FrameDragMsg* msg = (const FrameDragMsg*)wparam)
        {
            CInvTrash* trash = UiCtlInstance::Ptr<CInvTrash>(hdr);
            if (hdr.msgId == FRAME_MSG_DRAG_OVER)
                trash->DragOver(*msg);
            else if (hdr.msgId == FRAME_MSG_DROP)
                trash->Drop(*msg);
        }
    return UiCtlInstance::FrameProc<CInvTrash>(hdr, wparam, lparam);
}

uintptr_t InvBagsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInvBags>(hdr, wparam, lparam);
}

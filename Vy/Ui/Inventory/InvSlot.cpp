// The inventory slot control: one item slot, its drags, drops, clicks and targeting.
#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Items/GmItemDrag.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

namespace
{

// Presents one item and plays both sides of a drag: the source that starts it and sets the cursor,
// and the target that accepts or refuses it. Presses become clicks, double clicks or drags, and a
// targeting message starts a drag without a held button. As a target the slot gathers the facts
// into a query, lets the shared rules answer it, and on a drop notifies its parent, broadcasts a
// message or sends an item request. InvSlotProc hands drag messages to the instance before the
// general procedure sees them. EndDrag undoes what starting a drag set up, and Visual must follow
// each change of state that shows.
constexpr uint32_t DROP_CODE_NONE = 8;
// The square of the distance, 3 units, so that no root is needed in the comparison.
constexpr float DRAG_DISTANCE2 = 9;
constexpr float HOVER_SECONDS = 0.5f;
constexpr uint32_t BACKGROUND_INITIAL = INV_BACKGROUND_NONE;
constexpr uint32_t UI_MSG_UPGRADE_DROP = 0x100001A6;
constexpr uint32_t UI_MSG_DYE_DROP = 0x10000195;
constexpr uint32_t UI_MSG_KIT_DROP = 0x10000102;
constexpr uint32_t SLOT_HIGHLIGHT = 0x60E0C060;
constexpr uint32_t SLOT_GAMEPAD_FLAGS = FRAME_GAMEPAD_FOCUSABLE | FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP;
constexpr unsigned BACKGROUND_LAYER = 4;
// Textures are powers of two a side: the images run nine to a row of a 512 x 256 art.
constexpr Coord2u BACKGROUND_DIMS = {52, 64}, BACKGROUNDS_ART_DIMS = {512, 256};
constexpr uint32_t BACKGROUNDS_TEX_FLAGS = 18;
constexpr uint32_t CURSOR_TEXTURE_FLAGS = GR_TEXTURE_CURSOR | GR_TEXTURE_ENABLE_MODIFICATION;
constexpr FrameCursorHotSpot TARGET_HOT_SPOT = {0, 0};

// Shared by every slot: made with the first, released with the last.
unsigned s_slotCount = 0;
// Empty while no slot exists. Code that uses these handles has to cope with that, as painting does
// by testing the image list.
HFrameImageList s_backgrounds;
HGrTexture s_cursorPictures[INV_CURSOR_DYE_TINTED]; // by cursor; [INV_CURSOR_NONE] stays none
constexpr uint32_t CURSOR_PICTURE_ART[INV_CURSOR_DYE_TINTED] = {0, INV_CURSOR_TOOL1_ART, INV_CURSOR_TOOL2_ART,
                                                                INV_CURSOR_DYE_ART};

// Counts users of the shared art: the step from 0 to 1 loads it and the step from 1 to 0 releases
// it. The counter is plain, so calls must not overlap, and each true needs exactly one matching
// false.
void ISlotShared(bool made)
{
    if (made && s_slotCount++ == 0)
    {
        s_backgrounds = UiImageListCreate(INV_SLOT_BACKGROUNDS_ART, 0, UI_ART_OP, BACKGROUNDS_TEX_FLAGS,
                                          BACKGROUND_DIMS, BACKGROUNDS_ART_DIMS,
                                          INV_SLOT_BACKGROUND_IMAGES);
        char16_t name[UI_ART_NAME_CHARS];
        // Starts at the first tool cursor because entry 0 stands for no cursor and has no art.
        for (uint32_t c = INV_CURSOR_TOOL1; c < INV_CURSOR_DYE_TINTED; ++c)
            s_cursorPictures[c] = GrTextureCreateFromFile(UiArtName(CURSOR_PICTURE_ART[c], name), CURSOR_TEXTURE_FLAGS);
    }
    else if (!made && s_slotCount && --s_slotCount == 0)
    {
        HandleCloseSafe(s_backgrounds);
        // Cleared after closing so that later readers find an empty handle and not a closed one.
        // The pictures below get the same treatment.
        s_backgrounds = {};
        for (HGrTexture& picture : s_cursorPictures)
        {
            HandleCloseSafe(picture);
            picture = {};
        }
    }
}

// The cursor at the source of a targeting drag: its art, with the picture laid over it (the
// refusal mark where the target would refuse).
void ITargetCursorSet(unsigned frameId, uint32_t art, bool accepted, HGrTexture picture)
{
    char16_t name[UI_ART_NAME_CHARS];
    FrameSetCursorArt(frameId, UiArtName(art, name), TARGET_HOT_SPOT);
    // A refusal takes precedence over the picture, so a target that says no shows the mark even if
    // a tinted or tool picture was supplied.
    if (!accepted)
        FrameSetCursorFile(frameId, UiArtName(GmSkSlotDragCursorFor(0).picture, name));
    else if (picture)
        FrameSetCursorTexture(frameId, picture);
}

class CInvSlot : public UiCtlInstance
{
public:
    // Covers a slot destroyed in the middle of a drag, when EndDrag has not run. The drag frame is
    // destroyed only if this slot opened it, and the shared art is released only if OnFrameCreate
    // counted the slot.
    ~CInvSlot() override
    {
        if (m_overlay)
            HandleClose(m_overlay);
        if (m_dragImage)
            FrameDestroyDragFrame();
        if (m_shared)
            ISlotShared(false);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case INV_SLOT_MSG_TARGET: Target(wparam ? (const uintptr_t*)wparam : nullptr); return true;
            case INV_SLOT_MSG_BACKGROUND:
                // A number past the images is logged but still stored. INV_BACKGROUND_NONE is 15,
                // below the limit of 20, so clearing the background logs nothing.
                if (wparam >= INV_SLOT_BACKGROUND_IMAGES)
                    LogMsg(2, "Inventory slot: background %u past the images", (unsigned)wparam);
                m_background = (uint32_t)wparam;
                Visual();
                return true;
            case INV_SLOT_MSG_EQUIP_MASK: m_equipMask = (uint32_t)wparam; return true;
            case INV_SLOT_MSG_FLAGS: m_flags = (uint32_t)wparam; Visual(); return true;
            case INV_SLOT_MSG_KEY:
                if (m_image)
                    FrameSendMsg(m_image, GM_ITEM_IMAGE_MSG_SET_KEY, wparam, 0);
                return true;
            case INV_SLOT_MSG_ITEM: SetItem((uint32_t)wparam); return true;
            case INV_SLOT_MSG_TRADE: m_inTrade = wparam != 0; Visual(); return true;
            case ITEM_MSG_REMOVE:
                // Only targeting is broken off here, not an ordinary drag. The slot's own state is
                // cleared before the cancel, and EndDrag can run again afterwards because it
                // empties the handles it closes.
                if (wparam && ((const uint32_t*)wparam)[1] == m_item && m_targeting)
                {
                    EndDrag();
                    FrameDragCancel();
                }
                return true;
            case INV_MSG_ITEM_UPDATED:
                if (wparam == m_item)
                    FrameClearContent(m_frameId);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameRegisterMsg(m_frameId, INV_MSG_ITEM_UPDATED);
        FrameRegisterMsg(m_frameId, ITEM_MSG_REMOVE);
        ISlotShared(true);
        m_shared = true;
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP | FRAME_MOUSE_MOVE, 0);
        FrameGamepadSetFlags(m_frameId, SLOT_GAMEPAD_FLAGS, 0);
        const GmItemImageCreate create = {0, 0, 0, GM_ITEM_KIND_ITEM};
        m_image = FrameCreate(m_frameId, 0x300, 0, GmCtlItemImageProc, (uintptr_t)&create, nullptr);
        // The image covers the whole slot, so its mouse flags are removed; otherwise it would take
        // the presses and drops meant for the slot.
        if (m_image)
            FrameSetMouseFlags(m_image, 0, FRAME_MOUSE_ALL);
        Visual();
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (m_image)
            FrameSetRect(m_image, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // 0x10 is the bit of layer 4, the one that both the background and the highlight are drawn
        // on.
        if (!(paint.layers & 0x10))
            return;
        const uint32_t background = InvSlotBackground(m_background, m_flags, m_inTrade, m_item != 0);
        if (background != INV_BACKGROUND_NONE && s_backgrounds)
            UiAddImage(m_frameId, paint.client, s_backgrounds, background, BACKGROUND_LAYER);
        if (m_highlight)
            UiAddSolidQuad(m_frameId, paint.client, SLOT_HIGHLIGHT, BACKGROUND_LAYER);
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        // A double click does not set the press state, so the release after it sends no further
        // click and moving the mouse starts no drag.
        if (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE)
        {
            if (m_item)
                Notify(INV_SLOT_NOTIFY_DOUBLE, mouse.x, mouse.y);
            return;
        }
        m_press = {mouse.x, mouse.y};
        m_pressState = 1;
    }

    void OnFrameMouseMove(const FrameMouseMsg& mouse) override
    {
        // State 1 is a press that has not moved far enough. Once a drag starts the state is 3, so
        // the test for exactly 1 keeps further moves from starting it again.
        if (m_pressState != 1 || !m_item || (m_flags & INV_SLOT_NO_DRAG))
            return;
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        // Moving by (2, 2) gives 8 and is still a click; moving by (3, 0) gives 9 and starts the
        // drag.
        if (dx * dx + dy * dy < DRAG_DISTANCE2)
            return;
        m_pressState |= 2;
        const uint32_t kind = ItemCliGetType(m_item) == ITEM_TYPE_BAG ? INV_DRAG_BAG : INV_DRAG_ITEM;
        m_flags |= INV_SLOT_DRAGGING;
        Visual();
        // The picture after the start: a drag still running ends (and closes its own) first.
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, kind, &m_item, sizeof(m_item));
        m_dragImage = GmItemDragImageOpen(m_item, GM_ITEM_STACK_NONE) != 0;
    }

    void OnFrameMouseUp(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        // A press that became a drag has state 3 and gives no click when released.
        if (m_pressState == 1)
            Notify(INV_SLOT_NOTIFY_CLICK, mouse.x, mouse.y);
        m_pressState = 0;
    }

    void OnFrameTimer(const FrameMsgTimer&) override
    {
        // Stopped at once so that one hover is reported once, even if the pointer stays.
        FrameKillTimer(m_frameId, 0);
        const InvItemFacts hovered = InvReadItem(m_hoverItem);
        // While the slot shows the bag of bag slot 4, hovering is reported only for an item that
        // can be equipped. Other slots report whatever item is held over them.
        if (IsFifthBag() && !hovered.equippable)
            return;
        FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_HOVER, m_item, 0);
    }

    void DragOver(const FrameDragMsg& msg)
    {
        const InvDropQuery q = Query(msg);
        const int32_t code = InvDropCode(q);
        // Remembers the item for the hover timer, and only when it could be placed here.
        // Equipping, dyeing and tools give other codes and leave the value alone.
        if ((q.kind == INV_DRAG_ITEM || q.kind == INV_DRAG_BAG) && code == INV_DROP_PLACE)
            m_hoverItem = q.dragged.id;
        // Here acceptance is the address of the answer word, unlike in DragMove, where the same
        // field holds the code itself.
        if (msg.acceptance)
            *(int32_t*)msg.acceptance = code;
        SetHighlight(code != 0);
    }

    void DragTarget(bool entered)
    {
        // Resting on the slot for half a second fires OnFrameTimer. Leaving earlier stops the
        // timer and removes the highlight.
        if (entered)
            FrameSetTimer(m_frameId, 0, HOVER_SECONDS);
        else
        {
            FrameKillTimer(m_frameId, 0);
            SetHighlight(false);
        }
    }

    void Drop(const FrameDragMsg& msg)
    {
        SetHighlight(false);
        // A drop carries the address of the acceptance word the last query wrote.
        if (msg.acceptance && *(const int32_t*)msg.acceptance == (int32_t)DROP_CODE_NONE)
            return;
        // The facts are read again at the drop, because the item or the slot may have changed
        // since the last query. The upgrade, dye, tool and kit cases ask the rules again for the
        // same reason.
        const InvDropQuery q = Query(msg);
        const uint32_t dragged = q.dragged.id;
        const uint32_t split = (msg.modifiers & 4) ? 1 : 0;
        switch (q.kind)
        {
            case INV_DRAG_BOOK_PAGE:
                FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_PAGE_DROP, msg.data, 0);
                break;
            case INV_DRAG_ITEM:
                if (!dragged)
                    break;
                // Equipping is tried first. Only if the slot's equip rule does not apply, and the
                // slot takes items, is the drop passed on as a move with its split mark.
                if (InvDropEquips(q))
                    FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_EQUIP, dragged, 0);
                else if (m_flags & INV_SLOT_ITEMS)
                    NotifyDrop(dragged, split);
                break;
            case INV_DRAG_BAG:
                if (dragged)
                    NotifyDrop(dragged, split);
                break;
            case INV_DRAG_UPGRADE:
                if (InvDropCode(q))
                {
                    const uint32_t f = q.dragged.flags;
                    // The first matching bit decides, so flags 0x110000 give 0 although the bit
                    // for 1 is set too. With none of the three bits the value is 3.
                    const uint32_t e = (f & 0x10000) ? 0 : (f & 0x100000) ? 1 : (f & 0x4000000) ? 2 : 3;
                    InvPlaySound(INV_SOUND_UPGRADE_FIRST + InvUpgradeSoundGroup(q.dragged.code603));
                    const uint32_t words[4] = {0, e, dragged, m_item};
                    FrameBroadcastMsg(UI_MSG_UPGRADE_DROP, (uintptr_t)words, 0);
                }
                break;
            case INV_DRAG_DYE:
                if (InvDropCode(q))
                {
                    // A value of 9 or more means the type has no equip slot, which here is taken
                    // as a dye, so the two are mixed. An item that can be worn goes out as a
                    // broadcast and no request is sent from here.
                    if (ItemCliTypeGetEquipSlot(q.slot.type) >= 9)
                    {
                        ItemCliRequestDyeMix(m_item, 1, &dragged);
                        InvPlaySound(INV_SOUND_DYE_MIX);
                    }
                    else
                    {
                        const uint32_t words[2] = {dragged, m_item};
                        FrameBroadcastMsg(UI_MSG_DYE_DROP, (uintptr_t)words, 0);
                    }
                }
                break;
            case INV_DRAG_TOOL:
                if (InvDropCode(q))
                {
                    ItemCliRequestApplyItem(dragged, m_item);
                    InvPlaySound(INV_SOUND_TOOL_USE);
                }
                break;
            case INV_DRAG_KIT:
                if (InvDropCode(q))
                {
                    // The slot's item comes first and the kit second. The salvage window
                    // broadcasts the same message with two zeros when it closes for an item that
                    // is no stack.
                    const uint32_t words[2] = {m_item, dragged};
                    FrameBroadcastMsg(UI_MSG_KIT_DROP, (uintptr_t)words, 0);
                    ItemCliRequestEquipItem(dragged, ItemCliGetInventoryId(m_item), m_item);
                    InvPlaySound(INV_SOUND_TOOL_USE);
                }
                break;
            default: break;
        }
    }

    // The cursor tells whether the target under the pointer would take what is dragged.
    void DragMove(const FrameDragMsg& msg)
    {
        // In this message the field carries the code by value, so it is cast and not read through.
        const int32_t code = (int32_t)msg.acceptance;
        switch (msg.kind)
        {
            case INV_DRAG_ITEM:
            case INV_DRAG_BAG: GmItemDragCursorSet(m_frameId, code != 0); break;
            case INV_DRAG_UPGRADE:
            case INV_DRAG_DYE:
            case INV_DRAG_TOOL:
            case INV_DRAG_DYE_PLAIN: ITargetCursorSet(m_frameId, INV_CURSOR_TARGET_ART, code != 0, m_overlay); break;
            case INV_DRAG_KIT:
                // Code 11 selects the second kit art. Codes 8 and 12 show the first without a
                // mark, and any other, such as 0, shows the first with the refusal mark.
                if (code == INV_DROP_SALVAGE_ASK)
                    ITargetCursorSet(m_frameId, INV_CURSOR_KIT2_ART, true, {});
                else
                    ITargetCursorSet(m_frameId, INV_CURSOR_KIT1_ART,
                                     code == (int32_t)DROP_CODE_NONE || code == INV_DROP_SALVAGE, {});
                break;
            default: LogMsg(2, "Inventory slot: a drag of kind %u", msg.kind); break;
        }
    }

    void DragEnd()
    {
        // The slot is cleared before the parent is told, so a parent that reacts at once finds it
        // no longer dragging.
        EndDrag();
        FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
    }

private:
    // The test for an item matters when bag slot 4 is empty: an empty slot would otherwise match
    // an id of 0.
    bool IsFifthBag() const { return m_item && m_item == ItemCliGetBagItemId(4); }

    // Collects everything the rules need, from the drag message and the slot's current state. A
    // slot counts as dyeable only if its item lies in the inventory and lacks flag 0x200, and an
    // item of type 10 must not be the very one being dragged.
    InvDropQuery Query(const FrameDragMsg& msg) const
    {
        InvDropQuery q = {};
        q.kind = msg.kind;
        // The data of a book page is not the address of an item id, so it is not read and the
        // dragged item stays 0.
        const uint32_t dragged = msg.data && msg.kind != INV_DRAG_BOOK_PAGE ? *(const uint32_t*)msg.data : 0;
        q.dragged = InvReadItem(dragged);
        q.slot = InvReadItem(m_item);
        q.slotFlags = m_flags;
        q.equipMask = m_equipMask;
        q.slotIsFifthBag = IsFifthBag();
        q.canUpgrade = q.slot.id && q.dragged.id && ItemCliCanApplyComponent(m_item, dragged);
        // A dye takes another dye too: the two are mixed.
        q.slotDyeable = q.slot.id && !(q.slot.flags & 0x200) && (q.slot.type != 10 || q.slot.id != q.dragged.id) &&
                        ItemCliIsInInventory(m_item);
        return q;
    }

    void Notify(uint32_t code, float x, float y)
    {
        // The parent receives the point in its own coordinates. It is a local variable passed by
        // address, so the receiver must copy it during the call.
        const Vec2 p = FrameMapPoint(m_frameId, {x, y}, FrameGetParent(m_frameId));
        FrameNotifyParent(m_frameId, code, (uintptr_t)&p, 0);
    }

    void NotifyDrop(uint32_t item, uint32_t split)
    {
        const uint32_t words[2] = {item, split};
        FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_DROP, (uintptr_t)words, 0);
    }

    void SetItem(uint32_t item)
    {
        m_item = item;
        // A new item starts outside any trade, so a trade message has to be sent after the item
        // message to have an effect.
        m_inTrade = false;
        if (m_image)
        {
            const GmItemImageItem image = {0, item, GM_ITEM_KIND_ITEM};
            FrameSendMsg(m_image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&image, 0);
        }
        GmItemGrabCursorSet(m_frameId, item != 0);
        Visual();
    }

    void SetHighlight(bool on)
    {
        // Queries repeat while the pointer moves, and this avoids a redraw for each one that
        // changes nothing.
        if (on == m_highlight)
            return;
        m_highlight = on;
        Visual();
    }

    // The first word of the pair is the drag kind and the second the address of a texture handle,
    // which may be null. An empty slot, or one already targeting, ignores the request.
    void Target(const uintptr_t* pair)
    {
        if (!pair || !m_item || m_targeting)
            return;
        if (m_overlay)
        {
            LogMsg(2, "Inventory slot: targeting again while its cursor is held");
            return;
        }
        // The slot keeps its own duplicate, so the sender's handle may be closed meanwhile.
        // EndDrag closes the duplicate, or the destructor if the slot goes first.
        if (const HGrTexture* overlay = (const HGrTexture*)pair[1]; overlay && *overlay)
            m_overlay = HandleDuplicate(*overlay);
        m_targeting = true;
        m_flags |= INV_SLOT_DRAGGING;
        Visual();
        // No button is held when targeting begins, so the drag is set to drop on the next press.
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, FRAME_DRAG_DROP_ON_PRESS, (uint32_t)pair[0], &m_item,
                       sizeof(m_item));
    }

    // Returns the slot to rest after either kind of drag. It may run with nothing to undo, since
    // each handle and mark is tested and then cleared.
    void EndDrag()
    {
        m_targeting = false;
        m_pressState = 0;
        m_flags &= ~INV_SLOT_DRAGGING;
        if (m_overlay)
        {
            HandleClose(m_overlay);
            m_overlay = {};
        }
        if (m_dragImage)
        {
            FrameDestroyDragFrame();
            m_dragImage = false;
        }
        // The drag replaced the cursor with its own, so the grab cursor is set again according to
        // whether an item is left.
        GmItemGrabCursorSet(m_frameId, m_item != 0);
        Visual();
    }

    // Sends the combined state to the image child and repaints the slot's own background. Call it
    // after changing the flags, highlight, trade mark, background or item.
    void Visual()
    {
        if (m_image)
            FrameSendMsg(m_image, GM_ITEM_IMAGE_MSG_SET_FLAGS,
                         InvSlotVisual(m_flags, m_highlight, m_inTrade, m_background, m_item != 0), 0);
        FrameClearContent(m_frameId);
    }

    unsigned m_image = 0;
    uint32_t m_background = BACKGROUND_INITIAL;
    Vec2 m_press = {};
    uint32_t m_equipMask = 0;
    uint32_t m_item = 0;
    uint32_t m_flags = 0;
    // 0 is no press, 1 a press that may still be a click, and 3 a press that became a drag.
    uint32_t m_pressState = 0;
    bool m_highlight = false;
    bool m_inTrade = false;
    bool m_targeting = false;
    bool m_dragImage = false; // the drag frame is this slot's
    HGrTexture m_overlay = {}; // the targeting mode's cursor picture
    uint32_t m_hoverItem = 0;
    bool m_shared = false; // counted among the users of the shared art
};

} // namespace

void InvPlaySound(uint32_t fileId)
{
    char16_t name[UI_ART_NAME_CHARS];
    // The returned handle is closed at once, so nothing is kept through which the sound could be
    // stopped later.
    HandleCloseSafe(UiPlaySound(UiArtName(fileId, name), false));
}

HGrTexture InvSlotCursorPicture(uint32_t cursor)
{
    // The tinted dye cursor lies just past the table and so gives an empty handle, as do larger
    // numbers. The other pictures exist only while at least one slot does.
    return cursor < INV_CURSOR_DYE_TINTED ? s_cursorPictures[cursor] : HGrTexture();
}

uintptr_t InvSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Before the instance exists, or once it is gone, there is nothing to call, and the message
    // goes straight to the general procedure. Drag messages handled here are passed on to it as
    // well.
    if (hdr.param && *hdr.param)
    {
        CInvSlot* slot = UiCtlInstance::Ptr<CInvSlot>(hdr);
        const FrameDragMsg* msg = (const FrameDragMsg*)wparam;
        switch (hdr.msgId)
        {
            case FRAME_MSG_DRAG_OVER:
                if (msg)
                    slot->DragOver(*msg);
                break;
            case FRAME_MSG_DROP:
                if (msg)
                    slot->Drop(*msg);
                break;
            case FRAME_MSG_DRAG_MOVE:
                if (msg)
                    slot->DragMove(*msg);
                break;
            case FRAME_MSG_DRAG_END: slot->DragEnd(); break;
            case FRAME_MSG_DRAG_TARGET: slot->DragTarget(wparam != 0); break;
            default: break;
        }
    }
    return UiCtlInstance::FrameProc<CInvSlot>(hdr, wparam, lparam);
}

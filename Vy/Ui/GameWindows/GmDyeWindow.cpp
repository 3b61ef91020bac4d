// The dye window, its dye slots and its preview.
#include "Vy/Ui/GameWindows/GmDye.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"
#include "Vy/Ui/GameWindows/GmIconRow.h"
#include "Vy/Ui/GameWindows/GmWindow.h"
#include "Vy/Ui/Hud/GmItemImage.h"

namespace
{

// Runs the dye window, in which the slots and the preview each hold their own item id and the
// window keeps a copy of them all. A slot or the preview changes itself first and then notifies
// the window, which updates its copy and recomputes the warning line and whether Apply is enabled;
// a changed dye also sends a new mix to the preview. The window's own messages to its children,
// which empty a slot or set the mix, raise no notification back, so the two directions cannot
// loop. Item data, the mix request and the pictures come through the shared s_dyeWorld table.
constexpr uint32_t DYE_BUTTON_STYLES = 0x40000, DYE_PREVIEW_STYLES = 0x1040;
constexpr uint32_t DYE_TEXT_APPLY = 87740, DYE_TEXT_CANCEL = 24;
constexpr uint32_t DYE_WARNING_COLOR = 0xFFFC423B;
constexpr uint32_t DYE_SLOT_FLAGS = 0x400, DYE_SLOT_FLAG_HOVER = 0x800, DYE_SLOT_MSG_EMPTY = 91, DYE_PREVIEW_MSG_MIX = 98;
// A button click and a slot's dye change are both 7, so OnNotify has to look at the child code as
// well as the notification.
constexpr uint32_t DYE_NOTIFY_CLICK = 7, DYE_NOTIFY_DYE = 7, DYE_NOTIFY_ITEM = 9;
constexpr uint32_t DYE_ITEM_FLAG_NO_DYE = 0x200, DYE_ITEM_FLAG_DYED = 0x20000000;
constexpr uint32_t DYE_SLOT_MOUSE_FLAGS = 0x19, DYE_PREVIEW_MOUSE_FLAGS = 9;
constexpr int32_t DYE_DRAG_ACCEPT = 3;
constexpr uint32_t DYE_NO_EQUIP_SLOT = 9;
constexpr uint32_t DYE_TIP_ANCHOR = 12, DYE_TIP_ALIGN = 3;
constexpr Vec2 DYE_TIP_OFFSET = {-20, -20};
constexpr Vec2 DYE_DRAG_SIZE = {52, 64}; // the dragged dye's picture, held at its middle
// Indexed by equip slot, 0 to 8, so it needs one entry for each slot below DYE_NO_EQUIP_SLOT. Slot
// 2 and slot 7, for example, both use preset 9.
constexpr uint32_t s_dyeViewPresets[] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
constexpr const char16_t* s_dyeSlotNames[GM_DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};

// The entries are matched to GmDyeWorld's fields by position, so a field added or moved there must
// be added or moved here too. The first entry treats a component code of 0 as "not a dye", and
// reads the code only after the component call has succeeded.
const GmDyeWorld s_dyeClients = {
    [](uint32_t item, uint32_t* code) { return item && ItemCliGetComponents(item, code) != 0 && *code != 0; },
    ItemCliGetType,
    ItemCliGetQuantity,
    [](uint32_t item) -> uint32_t
    {
        const ItemCliData* data = ItemCliGetData(item);
        return data ? data->flags : 0;
    },
    [](uint32_t item) -> uint32_t
    {
        const ItemCliData* data = ItemCliGetData(item);
        return data ? data->dye : 0;
    },
    [](uint32_t item) { return item && ItemCliGetInventoryId(item) == ItemCliGetPlayerInventoryId(); },
    [](uint32_t item) { return item ? ItemCliGetEquipSlot(item) : DYE_NO_EQUIP_SLOT; },
    ItemCliRequestDyeMix,
    GmCtlItemImageProc,
    GmPlayerAppearance,
};
const GmDyeWorld* s_dyeWorld = &s_dyeClients;

const FrameDragMsg& IDyeDrag(uintptr_t wparam)
{
    return *(const FrameDragMsg*)wparam;
}

// A drag without data gives item 0, which the real clients' dyeCode and GmDyeCanDyeItem both
// refuse.
uint32_t IDyeDraggedItem(const FrameDragMsg& drag)
{
    return drag.data ? *(const uint32_t*)drag.data : 0;
}

// ---- A dye slot -----------------------------------------------------------------------------

class CDyeSlot : public CtlInstance<CDyeSlot>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The picture class is added before Set, which sends it the item and the flags.
        if (s_dyeWorld->slotImage)
            FrameAddClass(m_frameId, s_dyeWorld->slotImage, 0);
        FrameSetMouseFlags(m_frameId, DYE_SLOT_MOUSE_FLAGS, 0);
        FrameSetTipPosition(m_frameId, DYE_TIP_ANCHOR, DYE_TIP_ALIGN, &DYE_TIP_OFFSET);
        FrameRegisterMsg(m_frameId, ITEM_MSG_REMOVE);
        Set((uint32_t)createParam);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case DYE_SLOT_MSG_EMPTY: Set(0); return true;
            case ITEM_MSG_REMOVE:
                // The second word of the message is the removed item's id. Several slots can hold
                // the same stack; each of them clears itself and notifies on its own.
                if (m_dye && wparam && ((const uint32_t*)wparam)[1] == m_dye)
                {
                    Set(0);
                    FrameNotifyParent(m_frameId, DYE_NOTIFY_DYE, 0, 0);
                }
                return false;
            case FRAME_MSG_MOUSE_DOWN:
                if (m_dye && wparam && ((const FrameMouseMsg*)wparam)->button == 0)
                {
                    // The drag data is taken from a local copy because Set(0) clears m_dye. The
                    // slot is emptied as soon as the button goes down, so the dye comes back only
                    // if it is dropped on a slot.
                    const uint32_t dye = m_dye;
                    DragPicture(dye);
                    FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, GM_DYE_DRAG_SLOT, &dye, sizeof dye);
                    Set(0);
                    FrameNotifyParent(m_frameId, DYE_NOTIFY_DYE, 0, 0);
                }
                return false;
            case FRAME_MSG_DRAG_END:
                // The drag frame is destroyed only if it is still the one this slot made; by now
                // another drag's picture may have taken its place.
                if (m_dragPicture && FrameGetChild(0, FRAME_CHILD_DRAG) == m_dragPicture)
                    FrameDestroyDragFrame();
                m_dragPicture = 0;
                return false;
            case FRAME_MSG_DRAG_OVER:
            {
                const FrameDragMsg& drag = IDyeDrag(wparam);
                uint32_t code = 0;
                const uint32_t item = IDyeDraggedItem(drag);
                // Dyes from another slot and from the inventory are both welcome, but the item
                // must have the dye type and a colour code. The drop below repeats the item tests,
                // since it does not rely on an earlier drag-over.
                if ((drag.kind == GM_DYE_DRAG_SLOT || drag.kind == GM_DYE_DRAG_ITEM) && s_dyeWorld->type(item) == GM_DYE_ITEM_TYPE &&
                    s_dyeWorld->dyeCode(item, &code))
                {
                    if (drag.acceptance)
                        *(int32_t*)drag.acceptance = DYE_DRAG_ACCEPT;
                    Flags(m_flags | DYE_SLOT_FLAG_HOVER);
                }
                return false;
            }
            case FRAME_MSG_DRAG_TARGET: Flags(m_flags & ~DYE_SLOT_FLAG_HOVER); return false;
            case FRAME_MSG_DROP:
            {
                const uint32_t item = IDyeDraggedItem(IDyeDrag(wparam));
                uint32_t code = 0;
                if (s_dyeWorld->dyeCode(item, &code) && s_dyeWorld->type(item) == GM_DYE_ITEM_TYPE)
                {
                    // The flag is cleared directly instead of through Flags because Set sends
                    // m_flags to the picture anyway.
                    m_flags &= ~DYE_SLOT_FLAG_HOVER;
                    Set(item);
                    // The window is told last: it may answer by emptying other slots that hold the
                    // same stack, and this slot must already show its dye by then.
                    FrameNotifyParent(m_frameId, DYE_NOTIFY_DYE, item, 0);
                }
                *result = 0;
                return true;
            }
            default: return false;
        }
    }

private:
    // The dye's picture follows the pointer while it is dragged out of the slot.
    void DragPicture(uint32_t dye)
    {
        if (!s_dyeWorld->slotImage || FrameGetChild(0, FRAME_CHILD_DRAG))
            return; // no picture here, or another's still follows the pointer
        const GmItemImageCreate create = {0, 0, dye, GM_ITEM_KIND_ITEM};
        m_dragPicture = FrameCreateDragFrame(0, s_dyeWorld->slotImage, (uintptr_t)&create, DYE_DRAG_SIZE,
                                             {DYE_DRAG_SIZE.x / 2, DYE_DRAG_SIZE.y / 2});
    }

    // Brings the picture, its flags and the tooltip in line with the new dye; 0 empties the slot.
    // It does not notify the window, so a caller that changes the dye on the user's behalf or
    // after a removal must do that itself.
    void Set(uint32_t dye)
    {
        m_dye = dye;
        const GmItemImageItem image = {0, dye, GM_ITEM_KIND_ITEM};
        FrameSendMsg(m_frameId, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&image, 0);
        Flags(m_flags);
        Tip();
    }

    // The dye's colour names; an empty slot has no tooltip.
    void Tip()
    {
        uint32_t code = 0, texts[15];
        // The code is read only when dyeCode succeeded. An empty slot, an item that is no dye and
        // a code whose colours are all past the table each end with a count of 0 and no tooltip.
        const unsigned count = m_dye && s_dyeWorld->dyeCode(m_dye, &code) ? GmDyeTipTexts(code, texts) : 0;
        if (!count)
        {
            FrameClearTip(m_frameId);
            return;
        }
        TArray<uint16_t> text;
        for (unsigned n = 0; n < count; ++n)
            TextAppendEncodedNoArgs(&text, texts[n]);
        UiTipSetText(m_frameId, 0, text.Ptr());
    }

    // Replaces the whole flag word, so callers pass m_flags with a bit added or removed to keep
    // DYE_SLOT_FLAGS set.
    void Flags(uint32_t flags)
    {
        m_flags = flags;
        FrameSendMsg(m_frameId, GM_ITEM_IMAGE_MSG_SET_FLAGS, m_flags, 0);
    }

    uint32_t m_dye = 0, m_flags = DYE_SLOT_FLAGS;
    unsigned m_dragPicture = 0;
};

uintptr_t IDyeSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CDyeSlot::FrameProc(hdr, wparam, lparam);
}

// ---- The preview ----------------------------------------------------------------------------

class CDyePreview : public CtlInstance<CDyePreview>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        m_item = (uint32_t)createParam;
        // The model is attached before anything is sent to it; the look and the equipment that
        // follow are messages to this same frame.
        GmModelPreviewAttach(m_frameId);
        GmDollSend(m_frameId, GM_DOLL_MSG_LOOK, {s_dyeWorld->appearance ? s_dyeWorld->appearance() : 0});
        FrameSetMouseFlags(m_frameId, DYE_PREVIEW_MOUSE_FLAGS, 0);
        FrameRegisterMsg(m_frameId, ITEM_MSG_REMOVE);
        ShowAll();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case DYE_PREVIEW_MSG_MIX:
                // The mix is copied because the sender's struct is a local of CDyeWindow::Mix. A
                // null pointer means no colours.
                m_mix = wparam ? *(const GmDyeMix*)wparam : GmDyeMix{};
                // The item is equipped again because its colour code travels in the equip message;
                // the tint only changes the background.
                ShowItem();
                Tint();
                return true;
            case ITEM_MSG_REMOVE:
                // Losing the item goes through Take, so the window hears of it and disables Apply.
                if (m_item && wparam && ((const uint32_t*)wparam)[1] == m_item)
                    Take(0);
                return false;
            case FRAME_MSG_DRAG_OVER:
            {
                const FrameDragMsg& drag = IDyeDrag(wparam);
                if (drag.kind == GM_DYE_DRAG_ITEM && GmDyeCanDyeItem(IDyeDraggedItem(drag)) && drag.acceptance)
                    *(int32_t*)drag.acceptance = DYE_DRAG_ACCEPT;
                return false;
            }
            case FRAME_MSG_DROP:
                // An item that cannot be dyed is dropped without effect: the drop counts as
                // handled and the current item stays.
                if (const uint32_t item = IDyeDraggedItem(IDyeDrag(wparam)); GmDyeCanDyeItem(item))
                    Take(item);
                *result = 0;
                return true;
            default: return false;
        }
    }

private:
    // Shows the item with the mix already held here, so the window does not need to send the mix
    // again, then reports the item. 0 clears it.
    void Take(uint32_t item)
    {
        m_item = item;
        ShowAll();
        FrameNotifyParent(m_frameId, DYE_NOTIFY_ITEM, item, 0);
    }

    uint32_t ItemSlot() const
    {
        const uint32_t slot = m_item ? s_dyeWorld->equipSlot(m_item) : DYE_NO_EQUIP_SLOT;
        // Anything from 9 up becomes 9, which keeps the slot either a valid index into
        // s_dyeViewPresets or "none".
        return slot < DYE_NO_EQUIP_SLOT ? slot : DYE_NO_EQUIP_SLOT;
    }

    void ShowAll()
    {
        // The equipment is set up first and the chosen item put on afterwards, so the item in its
        // mixed colour is what remains in that slot. Without an item the slot passed is 9 and
        // ShowItem does nothing.
        GmDollShowEquipment(m_frameId, 0, ItemSlot(), 0x20, 0x80);
        ShowItem();
    }

    void ShowItem()
    {
        const uint32_t slot = ItemSlot();
        // An item without an equip slot cannot be shown on the figure, yet it stays in m_item and
        // can still be dyed. This test also guards the preset lookup below.
        if (!m_item || slot >= DYE_NO_EQUIP_SLOT)
            return;
        GmDollSend(m_frameId, GM_DOLL_MSG_EQUIP, {m_item, slot, GmDyeMixCode(m_mix)});
        GmDollSend(m_frameId, GM_DOLL_MSG_CAMERA, {1, 1});
        GmDollSend(m_frameId, GM_DOLL_MSG_VIEW, {s_dyeViewPresets[slot], 0});
    }

    void Tint()
    {
        // The background follows the mix: grey without dyes, otherwise the blended colour of the
        // dyes.
        const uint32_t background[2] = {GmDyeTint(m_mix, GmDyeColorRgb), 0};
        FrameSendMsg(m_frameId, GM_DOLL_MSG_BACKGROUND, (uintptr_t)background, 0);
    }

    uint32_t m_item = 0;
    GmDyeMix m_mix = {};
};

uintptr_t IDyePreviewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CDyePreview::FrameProc(hdr, wparam, lparam);
}

// ---- The window -----------------------------------------------------------------------------

class CDyeWindow : public CGmWindow<CDyeWindow>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const GmDyeCreate create = createParam ? *(const GmDyeCreate*)createParam : GmDyeCreate{};
        UiCtlBtnCreate(m_frameId, DYE_BUTTON_STYLES, GM_DYE_CHILD_APPLY, DYE_TEXT_APPLY, u"Apply");
        UiCtlBtnCreate(m_frameId, DYE_BUTTON_STYLES, GM_DYE_CHILD_CANCEL, DYE_TEXT_CANCEL, u"Cancel");
        uint32_t code = 0;
        // The first dye is checked here, before the slots are created, so slot and window start
        // from the same value. The other three slots start empty.
        m_dyes[0] = create.dye && s_dyeWorld->dyeCode(create.dye, &code) ? create.dye : 0;
        for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot)
            FrameCreate(m_frameId, 0, GM_DYE_CHILD_SLOT_FIRST + slot, IDyeSlotProc, m_dyes[slot], s_dyeSlotNames[slot]);
        // The same rule as for a dropped item; one that fails it leaves the preview empty and the
        // warning line asks for an item through GM_DYE_NO_ITEM.
        m_item = GmDyeCanDyeItem(create.item) ? create.item : 0;
        FrameCreate(m_frameId, DYE_PREVIEW_STYLES, GM_DYE_CHILD_PREVIEW, IDyePreviewProc, m_item, u"Preview");
        const unsigned warning = FrameCreate(m_frameId, 0, GM_DYE_CHILD_WARNING, CtlTextMlProc, 0, u"MixWarning");
        FrameSendMsg(warning, 92, DYE_WARNING_COLOR, 0);
        FrameApplyForm(m_frameId, u"GmView-Dye");
        // These two come last because they look up the preview, the warning line and Apply by
        // child code, so all of those must exist. No child has notified during creation, so this
        // is also the first mix and the first warning.
        Mix();
        Warn();
    }

    void OnMeasure(FrameMsgMeasure* m) { m->result = {400, 600}; }

    // Empty because the class places no child itself; the form applied in OnCreate is the only
    // layout step here.
    void Arrange(const FrameMsgLayout&) {}

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == GM_DYE_CHILD_CANCEL && n.notifyId == DYE_NOTIFY_CLICK)
            FrameDestroy(m_frameId);
        else if (n.childCode == GM_DYE_CHILD_APPLY && n.notifyId == DYE_NOTIFY_CLICK)
            Apply();
        else if (n.childCode == GM_DYE_CHILD_PREVIEW && n.notifyId == DYE_NOTIFY_ITEM)
        {
            m_item = (uint32_t)n.wparam;
            // The mix does not depend on the item, and the preview has already redrawn itself, so
            // only the warning is refreshed.
            Warn();
        }
        else if (n.childCode >= GM_DYE_CHILD_SLOT_FIRST && n.childCode < GM_DYE_CHILD_SLOT_FIRST + GM_DYE_SLOTS &&
                 n.notifyId == DYE_NOTIFY_DYE)
            SlotChanged(n.childCode - GM_DYE_CHILD_SLOT_FIRST, (uint32_t)n.wparam);
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void SlotChanged(unsigned slot, uint32_t dye)
    {
        if (m_dyes[slot] == dye)
            return;
        if (dye)
        {
            // Must run while m_dyes[slot] still holds the old dye, because GmDyeSlotsToEmpty
            // returns 0 for a slot that already has this one. A stack of one held in slot 0 and
            // dropped from the inventory into slot 2 gives mask 0x1, so slot 0 is emptied.
            const uint32_t empty = GmDyeSlotsToEmpty(m_dyes, slot, dye, s_dyeWorld->quantity(dye));
            for (unsigned s = 0; s < GM_DYE_SLOTS; ++s)
                if (empty & (1u << s))
                {
                    // Both copies are cleared here, the window's and the slot's, as the slot does
                    // not report this message back.
                    m_dyes[s] = 0;
                    FrameSendMsg(Child(GM_DYE_CHILD_SLOT_FIRST + s), DYE_SLOT_MSG_EMPTY, 0, 0);
                }
        }
        m_dyes[slot] = dye;
        Mix();
        Warn();
    }

    void Codes(int64_t codes[GM_DYE_SLOTS]) const
    {
        for (unsigned s = 0; s < GM_DYE_SLOTS; ++s)
        {
            uint32_t code = 0;
            // An empty slot must be -1 and not 0, because the rules read 0 as colour 0. The 64-bit
            // type keeps every 32-bit code non-negative.
            codes[s] = m_dyes[s] && s_dyeWorld->dyeCode(m_dyes[s], &code) ? (int64_t)code : -1;
        }
    }

    void Mix()
    {
        int64_t codes[GM_DYE_SLOTS];
        Codes(codes);
        const GmDyeMix mix = GmDyeMixCodes(codes);
        // The address of a local is sent, which works because the preview copies the mix while it
        // handles the message.
        FrameSendMsg(Child(GM_DYE_CHILD_PREVIEW), DYE_PREVIEW_MSG_MIX, (uintptr_t)&mix, 0);
    }

    void Warn()
    {
        int64_t codes[GM_DYE_SLOTS];
        Codes(codes);
        const bool dyed = m_item && (s_dyeWorld->flags(m_item) & DYE_ITEM_FLAG_DYED);
        // The item's flags and colour code are asked for only when there is an item; the code
        // matters to the check only if the item is already dyed.
        const GmDyeWarning warning = GmDyeCheck(m_item != 0, codes, dyed, m_item ? s_dyeWorld->colorCode(m_item) : 0);
        const unsigned line = Child(GM_DYE_CHILD_WARNING);
        static const uint16_t s_noWarning[1] = {0};
        if (warning == GM_DYE_OK)
            CtlTextMlSetCodedText(line, s_noWarning);
        else
            CtlTextMlSetCodedText(line, TextEncodeString((uint32_t)GM_DYE_TEXT_WARNING_FIRST + (uint32_t)warning - (uint32_t)GM_DYE_NO_ITEM));
        FrameEnable(Child(GM_DYE_CHILD_APPLY), warning == GM_DYE_OK);
    }

    void Apply()
    {
        if (!m_item)
        {
            LogMsg(LOG_ERROR, "Dye: Apply without an item to dye");
            return;
        }
        uint32_t dyes[GM_DYE_SLOTS] = {};
        unsigned count = 0;
        // Closes the gaps between filled slots but keeps their order: slots 0, A, 0, B send A, B
        // with a count of 2. A stack used in two slots is sent twice.
        for (const uint32_t dye : m_dyes)
            if (dye)
                dyes[count++] = dye;
        if (count)
        {
            s_dyeWorld->mix(m_item, count, dyes);
            char16_t sound[UI_ART_NAME_CHARS];
            // The sound's handle is closed at once, since nothing here needs to control the sound
            // afterwards.
            HandleCloseSafe(UiPlaySound(UiArtName(GM_LOOK_SOUND_APPLIED, sound), false));
        }
        // Destroying the window comes last, after every use of its members. It also closes when no
        // dye was left to send, in which case neither request nor sound is made.
        FrameDestroy(m_frameId);
    }

    uint32_t m_dyes[GM_DYE_SLOTS] = {};
    uint32_t m_item = 0;
};

} // namespace

void GmDyeSetWorldForTests(const GmDyeWorld* world)
{
    // Only the pointer is kept, so a test's table must live until it is replaced. The slots, the
    // preview, the window and GmDyeCanDyeItem all read it at each use, so a change also affects
    // open windows.
    s_dyeWorld = world ? world : &s_dyeClients;
}

int GmDyeCanDyeItem(uint32_t item)
{
    // Item 0 is refused before any lookup. The window's creation and the preview's drag-over and
    // drop share this rule, so an item the drag accepts is judged the same way when dropped.
    return item && !(s_dyeWorld->flags(item) & DYE_ITEM_FLAG_NO_DYE) && s_dyeWorld->type(item) != GM_DYE_ITEM_TYPE &&
                   s_dyeWorld->playerHolds(item)
               ? 1
               : 0;
}

uintptr_t GmDyeWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CDyeWindow::FrameProc(hdr, wparam, lparam);
}

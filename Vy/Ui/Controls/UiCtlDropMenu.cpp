// The drop menu: a button that opens a list of entries the owner fills, its default entry and
// divider.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t DROP_MENU_BUTTON_STYLES = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t DROP_MENU_LIST_STYLES =
    CTL_FRAMELIST_STYLE_WIDEST | FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
constexpr uint32_t DROP_MENU_ENTRY_ICON_STYLES =
    0x1000 | FRAME_STYLE_PASS_LAYOUT | FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t DROP_MENU_ENTRY_TEXT_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER | FRAME_STYLE_PASS_LAYOUT;
constexpr uint32_t DROP_MENU_GAMEPAD_FLAGS = FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP;
constexpr float DROP_BUTTON_SIDE = 24;

constexpr uint32_t ART_DIVIDER_SHORT = 294789;
constexpr uint32_t ART_DIVIDER_ALT = 329728;
constexpr uint32_t ART_DIVIDER = 143760;

// The button's user word: 1 from the moment the list closed until the next render tick.
constexpr uintptr_t DROP_BUTTON_JUST_CLOSED = 1;

enum : uint32_t
{
    ENTRY_CHILD_ICON = 0,
    ENTRY_CHILD_TEXT = 1,
};

// ---- The menu ---------------------------------------------------------------------------------

unsigned IMenuButton(unsigned menuId)
{
    return FrameGetChild(menuId, UI_DROP_MENU_CHILD_BUTTON);
}

// Runs after the button has already switched itself to checked and sent notification 8. It either
// creates the list and lets the owner fill it, or refuses and switches the button back.
void IMenuOpen(unsigned menuId, unsigned button, const FrameNotifyMsg& n)
{
    // A press on the button of an open menu can close the list before the button sees the press.
    // The button, unchecked by that closing, then checks itself and asks to open again. The mark
    // left by IMenuNotify tells this case apart, so the press closes the menu instead of reopening
    // it.
    if (FrameGetUserData(button) == DROP_BUTTON_JUST_CLOSED)
    {
        FrameSendMsg(button, UI_DROP_BUTTON_MSG_CHECK, 0, 0);
        return;
    }
    ASSERT_TEXT(!FrameGetChild(menuId, UI_DROP_MENU_CHILD_LIST),
                "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
    const unsigned list = FrameCreate(menuId, DROP_MENU_LIST_STYLES, UI_DROP_MENU_CHILD_LIST,
                                      CtlFrameListProc, 0, nullptr);
    // The new frame can be gone by the time FrameCreate returns, so a non-zero id alone is not
    // enough.
    if (!list || !FrameIsValid(list))
        return;
    FrameAddClass(list, UiCtlTipFrameProc, 0);
    // Hangs from the menu's y0 edge, its x0 edge on the menu's.
    FrameSetRectAnchored(list, {0, 0}, {0, 0}, FRAME_PLACE_X0 | FRAME_PLACE_Y1);
    // The owner adds its entries while handling this notification. It has to come after the list
    // is created, because UiCtlDropMenuAddEntry looks the list up as a child of the menu and
    // asserts that it is there.
    FrameNotifyParent(menuId, UI_DROP_MENU_NOTIFY_OPENED, 0, 0);
    const FrameMouseMsg* press = (const FrameMouseMsg*)n.wparam;
    // The button passes its mouse message along as wparam, which is how a gamepad press is
    // recognised here. The list is checked once more because the owner's handler has run since and
    // may have closed the menu.
    if (press && (press->flags & FRAME_MOUSE_FLAG_GAMEPAD) && FrameIsValid(list))
    {
        FrameGamepadSetFlags(list, FRAME_GAMEPAD_FOCUSABLE, 0);
        FrameGamepadRegister(list);
    }
}

// Routes the notifications of the menu's two children. The button asks to open (8) or close (7),
// while the list reports that it is being destroyed or that an entry was clicked. Notifications
// with another child code are dropped.
void IMenuNotify(unsigned menuId, const FrameNotifyMsg& n)
{
    const unsigned button = IMenuButton(menuId);
    if (n.childCode == UI_DROP_MENU_CHILD_BUTTON && button == n.childId)
    {
        // Closing just destroys the list. The bookkeeping is left to the list's own destroying
        // notification below, so it is the same whether the list was closed by the button, by a
        // choice or by disabling the menu.
        if (n.notifyId == 8)
            IMenuOpen(menuId, button, n);
        else if (n.notifyId == 7)
            if (const unsigned list = FrameGetChild(menuId, UI_DROP_MENU_CHILD_LIST))
                FrameDestroy(list);
        return;
    }
    if (n.childCode != UI_DROP_MENU_CHILD_LIST)
        return;
    if (n.notifyId == FRAME_NOTIFY_DESTROYING)
    {
        // Without a button there is no check mark to clear and nothing to carry the just-closed
        // mark.
        if (!button)
            return;
        FrameSetUserData(button, DROP_BUTTON_JUST_CLOSED);
        // The render tick is requested for this one use. Its handler clears the mark and
        // unregisters again, and until then IMenuOpen refuses to open.
        FrameRegisterMsg(menuId, FRAME_MSG_RENDER_TICK);
        // The check message changes the button's state without notifying the menu, so it cannot
        // set off another close. When the button itself asked to close, its flag is already clear
        // and this does nothing.
        FrameSendMsg(button, UI_DROP_BUTTON_MSG_CHECK, 0, 0);
        return;
    }
    // An entry click reaches the menu wrapped by the list: the outer 7 comes from the list, and
    // the 7 inside the item record is the one UiCtlDropMenuEntryFrameProc sends on mouse up.
    if (n.notifyId == 7 && n.wparam)
    {
        const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
        if (item.notifyId != 7 || !FrameIsValid(item.itemFrame))
            return;
        // The value lives in the item's user word, and the item goes away with the list, so it
        // must be read before the list is destroyed.
        const uintptr_t value = FrameGetUserData(item.itemFrame);
        FrameDestroy(n.childId);
        // The owner is told last, when the list is already closed, so it may change or reopen the
        // menu from its handler. The check covers a menu that was itself destroyed while the list
        // closed.
        if (FrameIsValid(menuId))
            FrameNotifyParent(menuId, UI_DROP_MENU_NOTIFY_CHOSEN, value, 0);
    }
}

// ---- The button -------------------------------------------------------------------------------

class CUiDropMenuButton : public UiCtlInstance
{
public:
    enum : uint32_t
    {
        FLAG_HIGHLIGHTED = 0x1,
        FLAG_CHECKED = 0x2,
    };

    // Returns true for the three messages it handles, with a result of 0, and false to let other
    // messages take their usual course.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case UI_DROP_BUTTON_MSG_HIGHLIGHT:
                SetFlag(FLAG_HIGHLIGHTED, wparam != 0);
                return true;
            case UI_DROP_BUTTON_MSG_VALUE:
                // The value is handed to the icon element when painting, so a new one needs a
                // repaint and an equal one does not.
                if (m_value != (uint32_t)wparam)
                {
                    m_value = (uint32_t)wparam;
                    FrameClearContent(m_frameId);
                }
                return true;
            case UI_DROP_BUTTON_MSG_CHECK:
                SetFlag(FLAG_CHECKED, wparam != 0);
                return true;
            default:
                return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        // The argument is the address of a word that holds the starting value, not the value
        // itself. A null argument starts the button at 0.
        m_value = createParam ? (uint32_t) * (const uintptr_t*)createParam : 0;
        if (FrameTestStyles(m_frameId, UI_DROP_BUTTON_STYLE_TRANSPARENT))
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        else
            FrameGamepadSetFlags(m_frameId, DROP_MENU_GAMEPAD_FLAGS, 0);
    }

    // Draws nothing itself but sends element messages, which a face such as UiCtlDropMenuFaceProc
    // turns into art. Elements 1 and 2 are the checked and unchecked background, 4 and 5 the
    // checked and unchecked icon with the current value, and 3 the highlight. The validity checks
    // between them are there because a handler may destroy the frame.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const bool checked = (m_flags & FLAG_CHECKED) != 0;
        const unsigned id = m_frameId;
        if ((paint.layers & 0x1) && !FrameTestStyles(id, UI_DROP_BUTTON_STYLE_TRANSPARENT))
            FrameSendElementMsg(id, checked ? 1 : 2, 0, paint.client, 0, 0);
        if ((paint.layers & 0x2) && FrameIsValid(id))
            FrameSendElementMsg(id, checked ? 4 : 5, m_value, paint.client, 1, 0);
        // A checked button shows no highlight, even with the mouse over it.
        if ((paint.layers & 0x4) && FrameIsValid(id) && !checked &&
            ((m_flags & FLAG_HIGHLIGHTED) || FrameIsUnderMouse(id)))
            FrameSendElementMsg(id, 3, 0, paint.client, 2, 0);
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        // Other buttons, and messages whose buttonState is zero, leave the check mark alone.
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT || !mouse.buttonState)
            return;
        // The flag flips before the parent is notified, so the menu finds the button in its new
        // state and can switch it back with the check message if it refuses to open.
        m_flags ^= FLAG_CHECKED;
        FrameClearContent(m_frameId);
        // The notification comes last because its handler may destroy this button, and no member
        // is touched after it. The mouse message goes along so that IMenuOpen can see whether a
        // gamepad made the press.
        FrameNotifyParent(m_frameId, (m_flags & FLAG_CHECKED) ? 8 : 7, (uintptr_t)&mouse, 0);
    }

    void OnFrameMouseHover(bool entered) override { SetFlag(FLAG_HIGHLIGHTED, entered); }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // The button is square and its side is the smallest of the three numbers: 40 x 18 of space
        // gives 18 x 18, and 100 x 50 gives 24 x 24.
        const float side = std::min({msg->availableWidth, msg->availableHeight, DROP_BUTTON_SIDE});
        msg->result = {side, side};
    }

private:
    // Leaves the content alone when the flag already has the wanted state, so repeated hover or
    // check messages cost no repaint.
    void SetFlag(uint32_t flag, bool on)
    {
        const uint32_t flags = on ? (m_flags | flag) : (m_flags & ~flag);
        if (flags == m_flags)
            return;
        m_flags = flags;
        FrameClearContent(m_frameId);
    }

    uint32_t m_flags = 0;
    uint32_t m_value = 0;
};

// ---- Entries ----------------------------------------------------------------------------------

void IEntryUpdate(unsigned entryId)
{
    const bool enabled = FrameIsEnabled(entryId);
    const bool lit = enabled && FrameIsUnderMouse(entryId);
    if (const unsigned text = FrameGetChild(entryId, ENTRY_CHILD_TEXT))
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR,
                     !enabled ? UI_COLOR_TEXT_DISABLED
                     : lit    ? UI_COLOR_TEXT_HIGHLIGHT
                              : UI_COLOR_TEXT,
                     0);
    // The message to the text may have destroyed the entry, so it is checked before each further
    // use.
    if (!FrameIsValid(entryId))
        return;
    if (const unsigned icon = FrameGetChild(entryId, ENTRY_CHILD_ICON))
        FrameSendMsg(icon, 84, lit ? 1 : 0, 0);
    if (FrameIsValid(entryId))
        FrameClearContent(entryId);
}

// Icon at the x0 edge, vertically centred, a gap, the text in the rest.
void IEntryArrange(unsigned entryId, const Vec2& size, bool measure, Vec2* occupied)
{
    // Two units are kept free on either side. The lower bound stops the rectangle from turning
    // inside out: a width of 3 would put x1 at 1, left of x0, and gives 2 instead.
    Rect margins = {2, 0, std::max(2.0f, size.x - 2), size.y};
    const unsigned icon = FrameGetChild(entryId, ENTRY_CHILD_ICON);
    const unsigned text = FrameGetChild(entryId, ENTRY_CHILD_TEXT);
    constexpr uint32_t iconFlags = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X0 | FRAME_MARGIN_CENTER;
    constexpr uint32_t textFlags = FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y;
    // Measuring and placing walk the same sequence of icon, gap of 4 and text. A change to the
    // icon flags or the gap in one branch has to be made in the other, or the text will not get
    // the room that was measured for it. The starting width of 4 is the two side margins.
    if (measure)
    {
        *occupied = {4, 0};
        if (icon)
        {
            FrameMeasureInMargins(icon, iconFlags, &margins, occupied, nullptr);
            FrameShrinkMargins(4, FRAME_MARGIN_X0, &margins, occupied);
        }
        // The text's natural size: filling would take all the space offered.
        if (text)
            FrameMeasureInMargins(text,
                                  FRAME_MARGIN_X0 | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_X,
                                  &margins, occupied, nullptr);
        return;
    }
    if (icon)
    {
        FramePlaceInMargins(icon, iconFlags, &margins, nullptr);
        FrameMarginsConsume(4, FRAME_MARGIN_X0, &margins);
    }
    if (text)
        FramePlaceInMargins(text, textFlags, &margins, nullptr);
}

// ---- Divider ----------------------------------------------------------------------------------

void IDividerPaint(const FrameMsgHdr& hdr, const FrameMsgContent& paint)
{
    const bool vertical = (hdr.styles & UI_DIVIDER_STYLE_VERTICAL) != 0;
    Rect r = paint.client;
    // An inverted rectangle, or one with a NaN coordinate, fails this test and draws nothing.
    if (!(r.x0 <= r.x1 && r.y0 <= r.y1))
        return;
    // The divider art runs horizontally. For a vertical divider the rectangle is turned first, the
    // art is laid out in it as usual, and the finished model is turned back below. Both steps hang
    // on the same flag because one without the other would misplace the divider.
    const bool turn = vertical && CtlProgressRectIsVertical(r);
    if (turn)
        CtlProgressRectRotate(&r);
    HGrModel model;
    if (hdr.styles & UI_DIVIDER_STYLE_SHORT)
        UiAddNineGridRect(hdr.frameId, {r.x0 - 7, r.y0, r.x1 + 8, r.y1}, {5, 5, 5, 5},
                          ART_DIVIDER_SHORT, {32, 16}, UI_ART_OP, UI_ART_FLAGS, 0, 0, &model);
    else
        UiAddArt(hdr.frameId, r,
                 (hdr.styles & UI_DIVIDER_STYLE_ALT) ? ART_DIVIDER_ALT : ART_DIVIDER, {32, 4},
                 {0, 0}, {32, 1}, UI_ART_OP, UI_ART_FLAGS, 0, 0, &model);
    if (model && turn)
        CtlProgressRotateModels(1, &model);
    // The local handle is released on every path that gets this far, after the last use of the
    // model.
    HandleCloseSafe(model);
}

} // namespace

uintptr_t UiCtlDropMenuFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            // For a create message wparam is the address of the create parameter, so it takes two
            // steps to reach the structure.
            const UiDropMenuCreate* create =
                wparam ? *(const UiDropMenuCreate* const*)wparam : nullptr;
            ASSERT_TEXT(create, "msg.createParam");
            FrameCreate(id, DROP_MENU_BUTTON_STYLES, UI_DROP_MENU_CHILD_BUTTON, create->buttonProc,
                        create->buttonCreateParam, nullptr);
            return 0;
        }
        case FRAME_MSG_ENABLE:
        {
            // A disabled menu must not keep an open list. Destroying the list runs IMenuNotify, so
            // the menu is checked again before its button is looked up.
            if (!wparam)
                if (const unsigned list = FrameGetChild(id, UI_DROP_MENU_CHILD_LIST))
                    FrameDestroy(list);
            if (const unsigned button = FrameIsValid(id) ? IMenuButton(id) : 0)
                FrameEnable(button, wparam != 0);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            // The size of the menu is that of its button alone; an open list takes no part in it.
            if (const unsigned button = IMenuButton(id))
                msg->result = FrameMeasure(button, {msg->availableWidth, msg->availableHeight});
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            IMenuNotify(id, *(const FrameNotifyMsg*)wparam);
            return 0;
        case FRAME_MSG_RENDER_TICK:
            if (const unsigned button = IMenuButton(id))
                FrameSetUserData(button, 0);
            // One tick is enough, so the menu stops listening until the next time its list closes.
            FrameUnregisterMsg(id, FRAME_MSG_RENDER_TICK);
            return 0;
        case UI_DROP_MENU_MSG_ADD:
        case UI_DROP_MENU_MSG_ADD_DISABLED:
            return UiCtlDropMenuAddEntry(id, *(const UiDropMenuEntry*)wparam,
                                         hdr.msgId == UI_DROP_MENU_MSG_ADD_DISABLED);
        case UI_DROP_MENU_MSG_ADD_DIVIDER:
        {
            const unsigned list = FrameGetChild(id, UI_DROP_MENU_CHILD_LIST);
            // Like entries, dividers can be added only while the list exists. The caller may pass
            // its own frame procedure in lparam, and zero picks the standard divider.
            ASSERT_TEXT(list, "listFrame");
            return CtlFrameListCreateItem(list, 0, 0,
                                          lparam ? (FrameProc)lparam : UiCtlDividerFrameProc, 0);
        }
        case UI_DROP_MENU_MSG_GET_BUTTON:
            ASSERT_TEXT(lparam, "buttonFrameId");
            *(unsigned*)lparam = IMenuButton(id);
            return 0;
        case UI_DROP_MENU_MSG_REFRESH:
            if (const unsigned list = FrameGetChild(id, UI_DROP_MENU_CHILD_LIST))
            {
                // The list gets its message first, then the opened notification is repeated. An
                // owner can therefore use one handler both to fill a new list and to bring an open
                // one up to date. With no open list the request does nothing.
                FrameSendMsg(list, 84, 0, 0);
                if (FrameIsValid(id))
                    FrameNotifyParent(id, UI_DROP_MENU_NOTIFY_OPENED, 0, 0);
            }
            return 0;
        case UI_DROP_MENU_MSG_SET_VALUE:
            if (const unsigned button = IMenuButton(id))
                FrameSendMsg(button, UI_DROP_BUTTON_MSG_VALUE, wparam, 0);
            return 0;
        default:
            // Messages not listed above end here with 0 and are not passed on to FrameDefProc.
            return 0;
    }
}

// Creates one item in the open list and returns its frame, or 0 if the item did not survive its
// creation. The entry is passed by address as the create parameter, so it has to stay alive for
// the length of this call.
unsigned UiCtlDropMenuAddEntry(unsigned menuId, const UiDropMenuEntry& entry, bool disabled)
{
    const unsigned list = FrameGetChild(menuId, UI_DROP_MENU_CHILD_LIST);
    ASSERT_TEXT(list, "listFrame");
    const unsigned item = CtlFrameListCreateItem(
        list, 0, 0, entry.entryProc ? entry.entryProc : UiCtlDropMenuEntryFrameProc,
        (uintptr_t)&entry);
    if (!item || !FrameIsValid(item))
        return 0;
    // The value is stored after creation, so an entry procedure cannot read it yet while handling
    // its create message. IMenuNotify reads it back when the entry is chosen.
    FrameSetUserData(item, entry.value);
    if (disabled)
        FrameEnable(item, false);
    return item;
}

uintptr_t UiCtlDropMenuButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiDropMenuButton>(hdr, wparam, lparam);
}

// Shared body for button skins: a skin's own frame procedure calls it with the art tables and
// state of its class. The image lists are made once per class, and what is not answered here falls
// through to the plain drop button.
uintptr_t UiCtlDropMenuFaceProc(UiDropMenuFaces* faces, const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    static const char* const s_unmade[3] = {"!sm_backgroundImageList", "!sm_iconImageList", "!sm_highlightImageList"};
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlDropMenuButtonProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            for (unsigned i = 0; i < 3; ++i)
            {
                const UiDropMenuFaceArt& a = faces->art[i];
                // The names follow the order of the art table, so the text says which list was
                // still there. Shutdown empties the handles, which is what lets a later class init
                // pass this check.
                ASSERT_TEXT(!faces->lists[i], s_unmade[i]);
                faces->lists[i] = UiImageListCreate(a.art, a.format, a.texOp, a.texFlags, {a.imgWidth, a.imgHeight},
                                                    {a.artWidth, a.artHeight}, a.count);
            }
            break;
        case FRAME_MSG_CLASS_SHUTDOWN:
            for (HFrameImageList& list : faces->lists)
            {
                HandleCloseSafe(list);
                list = HFrameImageList();
            }
            break;
        // The face has the last word on drawing: whatever draw leaves out is not drawn by the base
        // either.
        case FRAME_MSG_ELEMENT: faces->draw(hdr.frameId, *(const FrameElementMsg*)wparam, *faces); return 0;
        case FRAME_MSG_MEASURE:
            ((FrameMsgMeasure*)wparam)->result = {faces->side, faces->side};
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlDropMenuEntryFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            const UiDropMenuEntry* entry =
                wparam ? *(const UiDropMenuEntry* const*)wparam : nullptr;
            ASSERT_TEXT(entry, "msg.createParam");
            // Icon and text are each optional. Creating the icon can destroy the entry, hence the
            // check before the text is made, and another before the entry is used further down.
            if (entry->iconProc)
                FrameCreate(id, DROP_MENU_ENTRY_ICON_STYLES, ENTRY_CHILD_ICON, entry->iconProc,
                            entry->iconCreateParam, nullptr);
            if (entry->codedText && FrameIsValid(id))
                if (const unsigned text =
                        FrameCreate(id, DROP_MENU_ENTRY_TEXT_STYLES, ENTRY_CHILD_TEXT, CtlTextProc,
                                    (uintptr_t)entry->codedText, nullptr))
                    if (FrameIsValid(text))
                        FrameSendMsg(text, CTLTEXT_MSG_SET_EFFECTS, 64, 0);
            if (!FrameIsValid(id))
                return 0;
            FrameGamepadSetFlags(id, DROP_MENU_GAMEPAD_FLAGS, 0);
            IEntryUpdate(id);
            break;
        }
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_HOVER:
            IEntryUpdate(id);
            if (!FrameIsValid(id))
                return 0;
            break;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if ((paint.layers & 0x1) && FrameIsUnderMouse(id))
                UiArtDrawHighlight(id, paint.outer, 0, false, true, nullptr);
            break;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 2, 0, 2};
            return 0;
        case FRAME_MSG_MOUSE_UP:
        {
            const FrameMouseMsg& mouse = *(const FrameMouseMsg*)wparam;
            // Sends the 7 that IMenuNotify looks for inside the list's notification. The entry
            // does not pass its value, because the menu reads that from the entry's user word.
            if (mouse.button == FRAME_MOUSE_BUTTON_LEFT && mouse.value)
                FrameNotifyParent(id, 7, 0, 0);
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            IEntryArrange(id, {layout.clientWidth, layout.clientHeight}, false, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            // Left unset here because IEntryArrange assigns it first when measuring.
            Vec2 occupied;
            IEntryArrange(id, {msg->availableWidth, msg->availableHeight}, true, &occupied);
            msg->result = occupied;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlDividerFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            break;
        case FRAME_MSG_PAINT:
            if (((const FrameMsgContent*)wparam)->layers & 0x1)
                IDividerPaint(hdr, *(const FrameMsgContent*)wparam);
            break;
        case FRAME_MSG_GET_INSETS:
        {
            const float s = FrameGetScale();
            Rect insets = {0, 0, 0, 0};
            // The space around a divider lies across its line and grows with the interface scale.
            // At scale 1.5 a horizontal divider gets 6 units at y0 and y1, and a vertical one 4.5
            // at x0 and x1. The short style gets none, whatever its direction.
            if (!(hdr.styles & UI_DIVIDER_STYLE_SHORT))
                insets = (hdr.styles & UI_DIVIDER_STYLE_VERTICAL) ? Rect{3 * s, 0, 3 * s, 0}
                                                                  : Rect{0, 4 * s, 0, 4 * s};
            *(Rect*)lparam = insets;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

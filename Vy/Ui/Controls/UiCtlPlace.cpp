// The placement handle of the interface layout mode, the statistics row and their small skins.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiPlace.h"

#include "Vy/Pref/Pref.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

#include <cstdlib>

namespace
{

// ---- Placement handle -------------------------------------------------------------------------

constexpr uint32_t PLACE_CLIENT_NO_CENTRE = 0x800;
// Painting and hit testing walk this range in steps of one, so the codes must be contiguous and
// each must have a case in UiCtlPlaceHandleRect, which returns the whole rectangle for a code it
// does not know.
constexpr uint32_t PLACE_HANDLE_FIRST = FRAME_ELEMENT_CORNER_FIRST;
constexpr uint32_t PLACE_HANDLE_LAST = FRAME_ELEMENT_BORDER_LAST;
// A squared distance, compared without a square root: 64 stands for a difference of 8 units. A
// difference of 6 by 6 gives 72 and passes, while 8 by 0 gives exactly 64 and does not.
constexpr float PLACE_OUTLINE_SLACK2 = 64;
constexpr uint32_t PLACE_COLOR_FOCUS = 0xFFFFFF00;
constexpr uint32_t PLACE_COLOR_PRESSED = 0xFFFFFFFF;
constexpr uint32_t PLACE_COLOR = 0xFFC8C8C8;
// Alternates four set and four clear bits. The solid outlines pass all bits set in the same
// argument.
constexpr uint32_t PLACE_DASHED = 0x0F0F0F0F;

// State of one handle, allocated on FRAME_MSG_CREATE, kept through hdr.param and deleted on
// FRAME_MSG_DESTROY. The client's frame id is not stored but looked up at each use, so a client
// that is created late or goes away is noticed.
struct IPlaceHandle
{
    uint32_t waiting = 0; // the client has no size yet: the handle hears every update tick
    // The client's child code under the handle's own parent; handle and client are siblings and so
    // share one coordinate space.
    uint32_t clientCode = 0;
    // The element last pressed, set in IPlaceNonclient. IPlacePlaced reads it to know which edges
    // are being dragged.
    uint32_t hitCode = 0;
    unsigned frameId = 0;
    uint32_t windowPref = 0;
    // The preference as it was when the handle was created, which a double click restores.
    PrefWindow stored = {};
};

// Gives 0 when the handle has no parent or the parent has no such child. Callers must test for it.
unsigned IPlaceClient(const IPlaceHandle& handle)
{
    const unsigned parent = FrameGetParent(handle.frameId);
    return parent ? FrameGetChild(parent, handle.clientCode) : 0;
}

// Derives the anchoring from where the rectangle lies in its parent, so it has to be asked again
// after each move or resize. A client with PLACE_CLIENT_NO_CENTRE passes that restriction on.
uint32_t IPlaceAlign(unsigned client, const Vec2& position, const Vec2& size,
                     const Vec2& parentSize)
{
    return UiPlaceAlignFromRect(position, size, parentSize,
                                FrameTestStyles(client, PLACE_CLIENT_NO_CENTRE) != 0);
}

// Stores the client's actual placement, not the handle's. The two can differ when the client did
// not accept the size it was dragged to.
void IPlaceSave(const IPlaceHandle& handle, unsigned client)
{
    FramePlacement placement;
    FrameGetPlacement(client, &placement);
    PrefWindow window;
    PrefWindowFromPosition(handle.windowPref, placement, &window);
    PrefSetWindow(handle.windowPref, window);
}

// Keeps the waiting flag and the tick registration in step. Asking for the state already held does
// nothing, so the message is never registered or unregistered twice in a row.
void IPlaceWait(IPlaceHandle* handle, bool wait)
{
    if (wait == (handle->waiting != 0))
        return;
    handle->waiting = wait ? 1 : 0;
    if (wait)
        FrameRegisterMsg(handle->frameId, FRAME_MSG_UPDATE_TICK);
    else
        FrameUnregisterMsg(handle->frameId, FRAME_MSG_UPDATE_TICK);
}

// Sits on the client once it has a size; waits for it until then.
void IPlaceFollowClient(IPlaceHandle* handle)
{
    const unsigned client = IPlaceClient(*handle);
    Vec2 position, size, parentSize;
    if (client)
        FrameGetMetrics(client, &position, &size, &parentSize, nullptr);
    // Only a client with neither width nor height counts as unsized; 0 by 50 is accepted. The size
    // is looked at only if there is a client, as otherwise it was never filled in.
    if (!client || (size.x <= 0 && size.y <= 0))
    {
        IPlaceWait(handle, true);
        return;
    }
    // Gives the handle the client's rectangle and the same anchoring, so both react alike when the
    // parent changes size.
    FrameSetRectAnchored(handle->frameId, position, size,
                         IPlaceAlign(client, position, size, parentSize));
    IPlaceWait(handle, false);
}

// Redraws only the layers asked for: bit 0x1 holds the outlines and grab squares, bit 0x8 the
// client's title. Other code clears 0x1 alone to refresh the outlines without the text.
void IPlacePaint(const IPlaceHandle& handle, const FrameMsgContent& paint)
{
    const unsigned client = IPlaceClient(handle);
    const unsigned id = handle.frameId;
    if (!client)
        return;
    const Rect& c = paint.outer;
    const bool focused = FrameGetFocus() == id;
    if (paint.layers & 0x1)
    {
        // Focus takes precedence over a press, so a focused handle keeps its focus colour while it
        // is dragged.
        const uint32_t color = focused              ? PLACE_COLOR_FOCUS
                               : paint.clickElement ? PLACE_COLOR_PRESSED
                                                    : PLACE_COLOR;
        // Shifts the client's outer rectangle by the handle's origin into the handle's own
        // coordinates. With the client at {110, 210, 310, 310} and the handle's origin at 100, 200
        // the outline is {10, 10, 210, 110}.
        const Rect outer = FrameGetOuterRect(client);
        const Rect own = FrameGetClientRect(id);
        const Rect mapped = {outer.x0 - own.x0, outer.y0 - own.y0, outer.x1 - own.x0,
                             outer.y1 - own.y0};
        UiAddPixelRect(id, mapped, color, 0xFFFFFFFF, 0);
        const float dx = (outer.x1 - outer.x0) - (c.x1 - c.x0);
        const float dy = (outer.y1 - outer.y0) - (c.y1 - c.y0);
        // The handle's own rectangle gets a second, dashed outline only where its size clearly
        // differs from the client's. Otherwise the two lines would nearly cover each other.
        if (dx * dx + dy * dy > PLACE_OUTLINE_SLACK2)
            UiAddPixelRect(id, c, color, PLACE_DASHED, 0);
        // Shown only with focus, but IPlaceHitTest recognises these spots without it, so the first
        // press can already size the window.
        if (focused)
            for (uint32_t code = PLACE_HANDLE_FIRST; code <= PLACE_HANDLE_LAST; ++code)
                UiAddPixelRect(id, UiCtlPlaceHandleRect(code, c), color, 0xFFFFFFFF, 0);
    }
    if (paint.layers & 0x8)
    {
        const char16_t* title = FrameGetTitle(client);
        UiDrawText(id, title, 0xFFFFFFFF, {c.x0 + 1, c.y0 + 1, c.x1 + 1, c.y1 + 1}, 0x40, 0,
                   PLACE_COLOR_FOCUS, 3);
    }
}

// An arrow key moves the client and the handle one screen pixel and stores the place at once.
void IPlaceKey(IPlaceHandle* handle, uint32_t key)
{
    const unsigned client = IPlaceClient(*handle);
    if (!client)
        return;
    // The step is the frame scale rather than 1, which is what makes it one screen pixel. Up adds
    // to y, because y grows upwards here.
    const float s = FrameGetScale();
    Vec2 position, size, parentSize;
    // The starting point is the handle's rectangle, and both frames are then set to the moved
    // copy, so the client also takes on the handle's size.
    FrameGetMetrics(handle->frameId, &position, &size, &parentSize, nullptr);
    switch (key)
    {
        case OS_KEY_DOWN:
            position.y -= s;
            break;
        case OS_KEY_LEFT:
            position.x -= s;
            break;
        case OS_KEY_RIGHT:
            position.x += s;
            break;
        case OS_KEY_UP:
            position.y += s;
            break;
        // Other keys leave before anything is moved or written to the preferences.
        default:
            return;
    }
    // Worked out from the new position, since even one step can change which side the window is
    // anchored to.
    const uint32_t align = IPlaceAlign(client, position, size, parentSize);
    FrameSetRectAnchored(client, position, size, align);
    FrameSetRectAnchored(handle->frameId, position, size, align);
    IPlaceSave(*handle, client);
}

void IPlaceNonclient(IPlaceHandle* handle, const FrameNonclientMsg& msg)
{
    const unsigned client = IPlaceClient(*handle);
    if (!client)
        return;
    const uint32_t hit = msg.clickElement;
    // Focus also brings out the grab squares. A hit code of 0 means no element is pressed and
    // leaves the focus alone.
    if (hit)
        FrameSetFocus(handle->frameId);
    if ((msg.flags & FRAME_MOUSE_FLAG_DOUBLE) && hit == FRAME_ELEMENT_MOVE)
    {
        // A double click on the move area puts the window back where the mode found it.
        const int open = PrefWindowIsOpen(handle->windowPref);
        // The stored record is written back whole and then the open flag is set again to its
        // present value, so the double click restores the place without opening or closing the
        // window.
        PrefSetWindow(handle->windowPref, handle->stored);
        PrefWindowSetOpen(handle->windowPref, open);
    }
    // Recorded even when it is 0, so that a later placement does not use the edges of an earlier
    // drag.
    handle->hitCode = hit;
    FrameClearContentLayers(handle->frameId, 0x1);
}

// The handle was placed (dragged or sized): the client takes the place it can, keeping the
// edges opposite the dragged ones.
void IPlacePlaced(IPlaceHandle* handle, const FrameMsgMoved& moved)
{
    const unsigned client = IPlaceClient(*handle);
    // While waiting, the handle's rectangle does not yet reflect the client, so a move must not be
    // passed on to it.
    if (handle->waiting || !client)
        return;
    // The client may answer with a size other than the one offered. A 0 in either direction is
    // taken as no answer, and the handle's own extent is used there.
    Vec2 size = FrameMeasure(client, {moved.width, moved.height});
    if (size.x == 0)
        size.x = moved.width;
    if (size.y == 0)
        size.y = moved.height;
    const uint32_t hit = handle->hitCode;
    // Codes 4, 7 and 11 lie on the left edge, so the right edge must stay put. With x 100, width
    // 200 and an accepted width of 180, the client starts at 120 and still ends at 300.
    const float x = (hit == 4 || hit == 7 || hit == 11) ? moved.x + moved.width - size.x : moved.x;
    // Codes 4, 5 and 8 lie on the top edge, so the bottom stays. Every other code, plain moves
    // included, keeps the top: y 50, height 100 and an accepted height of 80 give 70, and the top
    // remains at 150.
    const float y = (hit == 4 || hit == 5 || hit == 8) ? moved.y : moved.y + moved.height - size.y;
    FrameSetRectAnchored(
        client, {x, y}, size,
        IPlaceAlign(client, {x, y}, size, {moved.parentWidth, moved.parentHeight}));
    // The outlines compare the client's size with the handle's, and that relation may just have
    // changed.
    FrameClearContentLayers(handle->frameId, 0x1);
}

// Works in coordinates local to the handle. The grab squares are tested before the body and the
// first match wins, so the corner codes, coming first, beat the edge codes where squares overlap
// on a small window.
uint32_t IPlaceHitTest(const FrameMsgHitTest& test)
{
    const Rect r = {0, 0, test.size.x, test.size.y};
    const float x = test.point.x, y = test.point.y;
    for (uint32_t code = PLACE_HANDLE_FIRST; code <= PLACE_HANDLE_LAST; ++code)
    {
        const Rect s = UiCtlPlaceHandleRect(code, r);
        // Lower bounds are included and upper bounds are not, so a point between two touching
        // rectangles belongs to just one of them.
        if (x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1)
            return code;
    }
    // Inside the body but on no square means a move. A point outside leaves the result the message
    // came in with.
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1 ? FRAME_ELEMENT_MOVE : test.result;
}

// ---- Stat row ---------------------------------------------------------------------------------

constexpr uint32_t STAT_CHILD_NAME = 0;
constexpr uint32_t STAT_CHILD_VALUE = 1;
constexpr uint32_t STAT_ITEM_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PASS_LAYOUT;
// The value goes to the right side and the name to the left. Both consume width from the shared
// margins, so the one placed second gets what the first left over.
constexpr uint32_t STAT_VALUE_PLACE =
    FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X1 | FRAME_MARGIN_CENTER;
constexpr uint32_t STAT_NAME_PLACE = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X0 | FRAME_MARGIN_CENTER;
// The string for numbers from 0 up. Its partner for negative numbers also receives the amount
// without a sign, so that string has to supply the minus itself.
constexpr uint32_t STAT_STRING_NUMBER = 4;
constexpr uint32_t STAT_STRING_NEGATIVE = 5;

struct IStatRow
{
    unsigned frameId;
};

// An extra class laid over the value text: it supplies the insets between box and text and leaves
// the rest to the panel skin.
uintptr_t IStatValueBoxProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_GET_INSETS)
    {
        *(Rect*)lparam = {6, 2, 6, 4};
        return 0;
    }
    return UiCtlPanelFrameProc(hdr, wparam, lparam);
}

// ---- Plus button ------------------------------------------------------------------------------

CtlBtnCreateParam s_plusCaption;

} // namespace

// Centres an 8 by 8 square on a corner or edge middle; y1 is the top. For {0, 0, 200, 100} code 4
// gives {-4, 96, 4, 104} and code 9 gives {196, 46, 204, 54}. Painting and hit testing both use
// it, so what is drawn is what can be grabbed.
Rect UiCtlPlaceHandleRect(uint32_t hitCode, const Rect& r)
{
    const float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
    Vec2 c;
    switch (hitCode)
    {
        case 4:
            c = {r.x0, r.y1};
            break;
        case 5:
            c = {r.x1, r.y1};
            break;
        case 6:
            c = {r.x1, r.y0};
            break;
        case 7:
            c = {r.x0, r.y0};
            break;
        case 8:
            c = {mx, r.y1};
            break;
        case 9:
            c = {r.x1, my};
            break;
        case 10:
            c = {mx, r.y0};
            break;
        case 11:
            c = {r.x0, my};
            break;
        // Any other code, the move area among them, stands for the whole rectangle.
        default:
            return r;
    }
    return {c.x - 4, c.y - 4, c.x + 4, c.y + 4};
}

// During a drag FRAME_MSG_MOVED carries the client along, and only the end of the drag stores the
// place. Outside a drag the handle follows the client through IPlaceFollowClient, waiting on
// update ticks when there is no size to follow yet.
uintptr_t UiCtlPlaceFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Null until FRAME_MSG_CREATE has stored the object and again after FRAME_MSG_DESTROY, so the
    // cases that need it test it first.
    IPlaceHandle* handle = hdr.param ? (IPlaceHandle*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            *((FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_POPUP;
            break;
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!handle, "!*hdr.param");
            // wparam points to the create pointer and not to the record itself, hence the extra
            // dereference.
            const UiPlaceHandleCreate* create =
                wparam ? *(const UiPlaceHandleCreate* const*)wparam : nullptr;
            ASSERT_TEXT(create, "msg.createParam");
            handle = new IPlaceHandle;
            handle->frameId = hdr.frameId;
            handle->clientCode = create->clientCode;
            handle->windowPref = create->windowPref;
            *hdr.param = (uintptr_t)handle;
            // Read before the user can move anything, because this copy is what a double click
            // returns to.
            PrefGetWindow(handle->windowPref, &handle->stored);
            // Needs frameId and clientCode, so it comes after they are set. If the client has no
            // size yet, this starts the wait for update ticks.
            IPlaceFollowClient(handle);
            FrameRegisterMsg(hdr.frameId, UI_MSG_LAYOUT_MODE_END);
            FrameRegisterMsg(hdr.frameId, UI_MSG_LAYOUT_MODE_SHOW);
            FrameRegisterMsg(hdr.frameId, PREF_MSG_WINDOW_CHANGED);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // Clearing the parameter makes any message that arrives later see a null handle
            // instead of freed memory.
            delete handle;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_PAINT:
            if (handle)
                IPlacePaint(*handle, *(const FrameMsgContent*)wparam);
            break;
        case FRAME_MSG_HIT_TEST:
        {
            FrameMsgHitTest* test = (FrameMsgHitTest*)wparam;
            test->result = IPlaceHitTest(*test);
            return 0;
        }
        case FRAME_MSG_KEY_DOWN:
            if (handle)
                IPlaceKey(handle, ((const FrameKeyMsg*)wparam)->key);
            break;
        // Focus changes the outline colour and shows or hides the grab squares, so the content is
        // drawn again.
        case FRAME_MSG_FOCUS:
            FrameClearContent(hdr.frameId);
            break;
        case FRAME_MSG_NONCLIENT:
            if (handle)
                IPlaceNonclient(handle, *(const FrameNonclientMsg*)wparam);
            break;
        case FRAME_MSG_MOVED:
            if (handle)
                IPlacePlaced(handle, *(const FrameMsgMoved*)wparam);
            break;
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_SIZE_END:
            if (handle)
            {
                // The handle first snaps to where the client really ended up, which may differ
                // from where it was dropped. After that the client's place is saved.
                IPlaceFollowClient(handle);
                if (const unsigned client = IPlaceClient(*handle))
                    IPlaceSave(*handle, client);
            }
            break;
        case FRAME_MSG_UPDATE_TICK:
            if (handle)
            {
                // The tick is registered only while waiting, so a tick in any other state means
                // the flag and the registration have come apart.
                ASSERT_TEXT(handle->waiting, "m_waitingForClientPosition");
                IPlaceFollowClient(handle);
            }
            break;
        // Returns at once, without touching the handle object, whose memory belongs to the frame
        // being destroyed.
        case UI_MSG_LAYOUT_MODE_END:
            FrameDestroy(hdr.frameId);
            return 0;
        case UI_MSG_LAYOUT_MODE_SHOW:
            FrameShow(hdr.frameId, wparam != 0);
            return 0;
        // A change to this window's preference does not move the handle directly. It starts a
        // wait, and the next update tick reads the client's position afresh. Changes to other
        // windows are ignored.
        case PREF_MSG_WINDOW_CHANGED:
            if (handle && wparam == handle->windowPref && !handle->waiting)
                IPlaceWait(handle, true);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A row with a name on the left and a boxed value on the right. Messages 84 and 85 set the two
// texts from coded strings, and 86 formats a number into the value.
uintptr_t UiCtlStatFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IStatRow* row = hdr.param ? (IStatRow*)*hdr.param : nullptr;
    const unsigned id = hdr.frameId;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!row, "!*hdr.param");
            *hdr.param = (uintptr_t) new IStatRow{id};
            const unsigned name = FrameCreate(id, STAT_ITEM_STYLES | CTLTEXT_STYLE_SINGLE_LINE,
                                              STAT_CHILD_NAME, CtlTextProc, 0, nullptr);
            if (name && FrameIsValid(name))
            {
                FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, UI_COLOR_TEXT_HIGHLIGHT, 0);
                // The same mouse flags are applied to both children, so neither part of the row
                // behaves differently under the pointer.
                FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
            }
            const unsigned value = FrameCreate(id, STAT_ITEM_STYLES, STAT_CHILD_VALUE,
                                               UiCtlStatValueFrameProc, 0, nullptr);
            if (value && FrameIsValid(value))
                FrameSetMouseFlags(value, 0, 0xFFFFFFFF);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete row;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_GET_INSETS:
            ASSERT_TEXT(lparam, "clientBorder");
            *(Rect*)lparam = {0, 2, 0, 2};
            return 0;
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            // Both calls work on this one rectangle: placing the value first cuts its width off
            // the right, and the name gets the remainder. Swapping them would let a long name take
            // the value's room.
            Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
            if (const unsigned value = FrameGetChild(id, STAT_CHILD_VALUE))
                FramePlaceInMargins(value, STAT_VALUE_PLACE, &margins, nullptr);
            if (const unsigned name = FrameGetChild(id, STAT_CHILD_NAME))
                FramePlaceInMargins(name, STAT_NAME_PLACE, &margins, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            // Follows the same order as the layout, value before name, so that the measured size
            // fits what the layout will do.
            Rect margins = {0, 0, msg->availableWidth, msg->availableHeight};
            Vec2 occupied = {0, 0};
            if (const unsigned value = FrameGetChild(id, STAT_CHILD_VALUE))
                FrameMeasureInMargins(value, STAT_VALUE_PLACE, &margins, &occupied, nullptr);
            // Sets 5 units aside between the value and the name, so the row asks for enough width
            // to keep them apart.
            FrameShrinkMargins(5, FRAME_MARGIN_X1, &margins, &occupied);
            if (const unsigned name = FrameGetChild(id, STAT_CHILD_NAME))
                FrameMeasureInMargins(name, STAT_NAME_PLACE, &margins, &occupied, nullptr);
            msg->result = occupied;
            return 0;
        }
        case 84:
            ASSERT_TEXT(wparam, "codedName");
            if (const unsigned name = FrameGetChild(id, STAT_CHILD_NAME))
                CtlTextSetCodedText(name, (const uint16_t*)wparam);
            return 0;
        case 85:
            ASSERT_TEXT(wparam, "codedText");
            if (const unsigned value = FrameGetChild(id, STAT_CHILD_VALUE))
                CtlTextSetCodedText(value, (const uint16_t*)wparam);
            return 0;
        case 86:
        {
            // Narrows to 32 bits so that a negative number survives the trip through the unsigned
            // parameter: -7 selects STAT_STRING_NEGATIVE with 7. The absolute value is taken in 64
            // bits, because the lowest 32-bit number has no positive counterpart in its own type.
            const int32_t number = (int32_t)(intptr_t)wparam;
            if (const unsigned value = FrameGetChild(id, STAT_CHILD_VALUE))
                CtlTextSetCodedText(
                    value, TextEncodeStringArgs(
                               number >= 0 ? STAT_STRING_NUMBER : STAT_STRING_NEGATIVE,
                               TEXT_PARAM_NUMBER_FIRST, (unsigned)std::abs((int64_t)number), 0));
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Builds on CtlTextProc as a centred single line; the box around the text comes from
// IStatValueBoxProc, added as a further class on creation.
uintptr_t UiCtlStatValueFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            msg->baseProc = CtlTextProc;
            *msg->styles |=
                CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER;
            return 0;
        }
        case FRAME_MSG_CREATE:
            FrameSendMsg(hdr.frameId, CTLTEXT_MSG_SET_COLOR, UI_COLOR_TEXT, 0);
            FrameSendMsg(hdr.frameId, CTLTEXT_MSG_SET_EFFECTS, 64, 0);
            // Tested first so that the box class is not stacked on the frame twice.
            if (!FrameHasClass(hdr.frameId, IStatValueBoxProc))
                FrameAddClass(hdr.frameId, IStatValueBoxProc, 0);
            return 0;
        case FRAME_MSG_MEASURE:
        {
            // The text has to be measured first, as the minimum is applied to its result: a width
            // of 15 becomes 23, while 40 stays. Short numbers thus share one box width.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            if (msg->result.x < 23)
                msg->result.x = 23;
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlHeaderBandFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            const Rect& c = paint.outer;
            // The band hangs from the top edge, 5 in from the sides and 12 above the frame: {0, 0,
            // 300, 200} gives {5, 180, 295, 212}.
            if (paint.layers & 0x1)
                UiAddNineGrid(hdr.frameId, {c.x0 + 5, c.y1 - 20, c.x1 - 5, c.y1 + 12}, 134732,
                              {128, 32}, UI_ART_OP, UI_ART_FLAGS, 0);
            // The title keeps to the 20 units of the band inside the frame, with 32 free at each
            // side so it stays clear of the band's ends.
            if (paint.layers & 0x8)
                UiDrawText(hdr.frameId, FrameGetTitle(hdr.frameId), 0xFFFFFFFF,
                           {c.x0 + 32, c.y1 - 20, c.x1 - 32, c.y1}, 0x40, 0, 0xFFDCDCDC, 3);
            break;
        }
        // Reserves the same 20 units at the top that the band and title use, so that the content
        // starts below them.
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 20};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlPlusBtnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            // The caption record lives until the button reads it, within this creation.
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            *msg->styles |= UI_BTN_STYLE_FRAMED;
            // Turns the frame into the small variant of the standard button; only the caption and
            // the extra width are decided here.
            msg->baseProc = UiCtlBtnFrameProc;
            msg->baseFlags = UI_BTN_CLASS_SMALL;
            s_plusCaption.codedText = TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, u"+", 0);
            // The message carries the record's address out of this function, so the record is
            // static; a local one would be gone before the base class reads it.
            msg->baseCreateParam = (uintptr_t)&s_plusCaption;
            return 0;
        }
        // The base class writes the result first and 16 is then added to its width, so 24 becomes
        // 40. Adding before the call would be overwritten.
        case FRAME_MSG_MEASURE:
        {
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result.x += 16;
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A CtlTextProc text with a fixed text style. Creation is not ended here: after the style is set,
// the message still goes on to FrameDefProc.
uintptr_t UiCtlLabelFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = CtlTextProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetTextStyle(hdr.frameId, 3);
    return FrameDefProc(hdr, wparam, lparam);
}

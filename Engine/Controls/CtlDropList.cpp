// The drop-down list: a box showing the selected item, a popup list under or above it, keys,
// type-ahead and sorting.
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlLocal.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace
{

constexpr uint32_t DROP_NULL = CTL_DROPLIST_INDEX_NULL;
constexpr uint32_t DROP_POPUP = CTL_DROPLIST_CHILD_POPUP;
constexpr uint32_t DROP_POPUP_STYLES =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
// Bounds both the typed prefix and the buffer each item's text is read into for the comparison.
constexpr unsigned DROP_TYPE_AHEAD = 32;
constexpr float DROP_TYPE_AHEAD_SECONDS = 1.0f;
constexpr uint32_t DROP_TIMER = 0;
constexpr float DROP_POPUP_MAX_HEIGHT = 2000;
constexpr float DROP_ARROW_INSET = 16;
constexpr uint32_t DROP_TEXT_FORMAT = FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;

// Decode request ids of every drop list's items, process-wide.
uint32_t s_nextDropRequestId = 1;

// One entry of the list. It keeps its own copy of the coded string, because the string is decoded
// again whenever the scale option changes and is handed to the popup each time that opens.
struct IDropItem
{
    // Matches a decoded text to its item. IDecode never hands out 0, so 0 means that nothing was
    // requested yet.
    uint32_t requestId = 0;
    bool resolved = false;
    uintptr_t value = 0;
    TArray<uint16_t> coded{16};
    TArray<char16_t> decoded{16};
    bool selectable = true;

    // Null until the decoded text arrives. Callers skip such an item or treat its text as empty.
    const char16_t* Text() const { return resolved ? decoded.Ptr() : nullptr; }
};

// The state of one drop list, created on FRAME_MSG_CREATE, kept in the frame's parameter and
// deleted on FRAME_MSG_DESTROY. It owns its items; the array holds pointers, so sorting and
// growing move no item.
struct IDrop
{
    unsigned frame = 0;
    TArray<IDropItem*> items{8};
    char16_t typeAhead[DROP_TYPE_AHEAD] = {};
    uint32_t typeAheadLength = 0;
    float popupMaxHeight = DROP_POPUP_MAX_HEIGHT;
    uint32_t selection = DROP_NULL;
    CtlDropListSortFunc sortFunc = nullptr;
    bool openedByPress = false; // the press that opened the popup is still held

    ~IDrop()
    {
        for (IDropItem* item : items)
            delete item;
    }
};

IDrop* IGetDrop(const FrameMsgHdr& hdr)
{
    return CtlProps<IDrop>(hdr);
}

// The popup is looked up by its child code instead of being remembered, so one that was destroyed
// from elsewhere simply reads as 0.
unsigned IDropPopup(const IDrop& d)
{
    return FrameGetChild(d.frame, DROP_POPUP);
}

// Starts a new decode under a fresh id, so a late answer to an earlier request no longer matches
// the item. The item is reset before the request because the answer may arrive before
// FrameDecodeCodedText returns.
void IDecode(IDrop* d, IDropItem* item)
{
    item->requestId = s_nextDropRequestId++;
    // The counter wraps from 0xFFFFFFFF to 0 and is moved on to 1, which keeps 0 free.
    if (!s_nextDropRequestId)
        s_nextDropRequestId = 1;
    item->resolved = false;
    item->decoded.SetCount(0);
    FrameDecodeCodedText(d->frame, item->coded.Ptr(), item->requestId);
}

// Copies the string up to and including TERM_FINAL. The item joins the array before its decode is
// requested, since FRAME_MSG_TEXT_DECODED finds it by walking that array.
void IAdd(IDrop* d, const uint16_t* coded, uintptr_t value, bool selectable)
{
    ASSERT_TEXT(coded, "text");
    IDropItem* item = new IDropItem;
    item->value = value;
    item->selectable = selectable;
    unsigned n = 0;
    while (coded[n] != TERM_FINAL)
        ++n;
    item->coded.Append(coded, n + 1);
    d->items.Add(item);
    IDecode(d, item);
}

// ---- Sorting ----------------------------------------------------------------------------------

// a before b by the sort function; items not decoded yet are never ordered against others.
bool IBefore(const IDrop& d, const IDropItem* a, const IDropItem* b)
{
    if (!a->resolved || !b->resolved)
        return false;
    return d.sortFunc(a->Text(), a->value, b->Text(), b->value) != 0;
}

// An in-place quicksort with an explicit stack of ranges, the middle element as pivot. Its
// scans stop at the range's ends, so a function that is no strict order (or items it cannot
// order) leave the items permuted, never out of place.
void ISort(IDrop* d)
{
    ASSERT_TEXT(d->sortFunc, "prop->sortFunc");
    TArray<IDropItem*>& items = d->items;
    if (items.Count() < 2)
        return;
    struct Range
    {
        int32_t lo, hi;
    };
    TArray<Range> stack{32};
    stack.Add({0, (int32_t)items.Count() - 1});
    while (stack.Count())
    {
        const Range r = stack.Pop();
        if (r.lo >= r.hi)
            continue;
        // The pivot is held by pointer, so it stays the same item when a swap moves it.
        IDropItem* pivot = items[(unsigned)(r.lo + (r.hi - r.lo) / 2)];
        int32_t i = r.lo, j = r.hi;
        while (i <= j)
        {
            while (i <= r.hi && IBefore(*d, items[(unsigned)i], pivot))
                ++i;
            while (j >= r.lo && IBefore(*d, pivot, items[(unsigned)j]))
                --j;
            // Both indices step past the pair even when it is equal or i == j, so the loop must
            // end. Items 3, 1, 2 have pivot 1: i stays at 0, j moves down to 1, the swap gives 1,
            // 3, 2, and the ranges left are {0, 0} and {1, 2}. The first is dropped when popped;
            // the second sorts to 2, 3.
            if (i <= j)
            {
                std::swap(items[(unsigned)i], items[(unsigned)j]);
                ++i;
                --j;
            }
        }
        // The larger part waits on the stack, so it holds at most log2(count) ranges and more.
        const Range left = {r.lo, j}, right = {i, r.hi};
        if (j - r.lo > r.hi - i)
        {
            stack.Add(left);
            stack.Add(right);
        }
        else
        {
            stack.Add(right);
            stack.Add(left);
        }
    }
}

// ---- Popup ------------------------------------------------------------------------------------

CtlDropListPopupQuery IQuery(unsigned frameId)
{
    // Zeroed first: if nobody answers message 89, the popup gets the default procedure and zero
    // offsets.
    CtlDropListPopupQuery query = {};
    FrameSendMsg(frameId, 89, 0, (uintptr_t)&query);
    return query;
}

// The default popup: a list on a black background.
uintptr_t ICtlDropListPopupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = CtlList;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_ELEMENT && ((const FrameElementMsg*)wparam)->element == 0)
    {
        const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
        CtlDrawSolidQuad(hdr.frameId, e.rect, 0xFF000000, e.layer, (HGrModel*)e.data);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Stacked on the popup: the highlight follows the mouse.
uintptr_t ICtlDropListHoverProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_MOUSE_MOVE)
    {
        const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
        // While the left button is held, the box's own FRAME_MSG_MOUSE_MOVE case does the
        // highlighting, so this one acts only with no button down.
        if (!m.buttonState)
        {
            CtlListHitTest hit = {m.x, m.y, DROP_NULL, DROP_NULL};
            FrameSendMsg(hdr.frameId, 89, (uintptr_t)&hit, 0);
            // The row was preset to DROP_NULL, so a point outside the rows, or an unanswered hit
            // test, leaves the highlight where it is.
            if (hit.row != DROP_NULL)
                FrameSendMsg(hdr.frameId, 102, hit.row, 0);
            // The messages above may run code that closes the popup.
            if (!FrameIsValid(hdr.frameId))
                return 0;
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Creates the popup, fills it and highlights the current selection. The caller must have checked
// that none is open, and must check the box again afterwards, since the messages sent here can
// destroy it. The parent is not told; callers that want notification 9 send it themselves.
void IDropOpen(IDrop* d, uint32_t styles)
{
    const unsigned frameId = d->frame;
    ASSERT_TEXT(!FrameGetChild(frameId, DROP_POPUP), "!FrameGetChild(frameId, CTL_LIST)");
    const CtlDropListPopupQuery query = IQuery(frameId);
    if (!FrameIsValid(frameId))
        return;
    const unsigned popup =
        FrameCreate(frameId, DROP_POPUP_STYLES, DROP_POPUP,
                    query.popupProc ? query.popupProc : ICtlDropListPopupProc, 0, nullptr);
    if (!popup || !FrameIsValid(popup))
        return;
    // The hover class is stacked on a custom popup procedure too, so highlighting by mouse does
    // not depend on which one was chosen.
    FrameAddClass(popup, ICtlDropListHoverProc, 0);
    for (const IDropItem* item : d->items)
    {
        // Rows are added in item order, and the code relies on it: a popup row number is used
        // directly as an item index in IPick, and the selection directly as a row in message 102.
        CtlListItem row = {};
        row.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS;
        row.text.coded = item->coded.Ptr();
        row.userFlags = (item->selectable ? 0 : CTL_LIST_FLAG_UNSELECTABLE) |
                        ((styles & CTL_DROPLIST_STYLE_ONE_LINE) ? CTL_LIST_FLAG_ONE_LINE : 0);
        FrameSendMsg(popup, 84, (uintptr_t)&row, 0);
        if (!FrameIsValid(popup))
            return;
    }
    if (d->selection != DROP_NULL)
        FrameSendMsg(popup, 102, d->selection, 0);
    // With the hook the box can handle arrows, Enter, Escape and type-ahead while the popup is
    // open. IDropClose and the popup's destroying notification both remove it.
    if (styles & CTL_STYLE_TAB_STOP)
        FrameRegisterKeyHook(frameId, FRAME_KEY_PRIORITY);
}

// May be called with no popup open, which callers use to close without asking first.
void IDropClose(IDrop* d, uint32_t styles)
{
    // Destroying the popup comes back to CtlDropList as FRAME_NOTIFY_DESTROYING, where the parent
    // is sent notification 8.
    if (const unsigned popup = IDropPopup(*d))
        FrameDestroy(popup);
    if (FrameIsValid(d->frame) && (styles & CTL_STYLE_TAB_STOP))
        FrameUnregisterKeyHook(d->frame);
    d->openedByPress = false;
}

// Selection by the user: the box redraws and the parent hears of a change.
void IPick(IDrop* d, uint32_t index)
{
    FrameClearContent(d->frame);
    // Picking the selected row again redraws the box but does not notify.
    if (index == d->selection)
        return;
    // Stored before the notification, so a parent that asks for the selection in its handler gets
    // the new one. The drop list is not touched after the notification, because the handler may
    // destroy it.
    d->selection = index;
    FrameNotifyParent(d->frame, 7, index, 0);
}

// The popup row under a point of the box.
uint32_t IPopupRowAt(const IDrop& d, const FrameMouseMsg& m)
{
    const unsigned popup = IDropPopup(d);
    if (!popup)
        return DROP_NULL;
    // The mouse message is in the box's coordinates, while the popup's hit test expects its own.
    const Vec2 p = FrameMapPoint(d.frame, {m.x, m.y}, popup);
    CtlListHitTest hit = {p.x, p.y, DROP_NULL, DROP_NULL};
    FrameSendMsg(popup, 89, (uintptr_t)&hit, 0);
    return hit.row;
}

void ILayoutPopup(IDrop* d, const Rect& box)
{
    ASSERT_TEXT(MathRectIsValid(box), "MathRectIsValid(rect)");
    const unsigned popup = IDropPopup(*d);
    if (!popup)
        return;
    const CtlDropListPopupQuery q = IQuery(d->frame);
    // Asking for the offsets and measuring can both run outside code, so the popup is checked
    // after each.
    if (!FrameIsValid(popup))
        return;
    const float width = box.x1 - box.x0;
    const Vec2 size = FrameMeasure(popup, {width, d->popupMaxHeight});
    if (!FrameIsValid(popup))
        return;
    const float x = box.x0 + q.leftOffset;
    // The left offset moves the left edge alone, and the extra width moves the right one. A box
    // from 10 to 110 with offset 5 and extra 3 gives x 15 and width 98, so the popup ends at 113.
    const float w = width - q.leftOffset + q.widthExtra;
    // The y0 side of the box is tried first. If the result lies below 0 in the coordinates of
    // frame 0, the popup goes to the other side, starting at y1. With y0 50, height 80 and no
    // offset, y is -30; where the box's coordinates equal those of frame 0, that flips it.
    float y = q.bottomOffset + box.y0 - size.y;
    if (FrameMapPoint(d->frame, {x, y}, 0).y < 0)
        y = box.y1 + q.topOffset;
    FrameSetRect(popup, {x, y}, {w, size.y});
}

// ---- Keys -------------------------------------------------------------------------------------

// True when the key was consumed.
bool IDropKey(IDrop* d, uint32_t styles, uint32_t key)
{
    const unsigned frameId = d->frame;
    const bool open = IDropPopup(*d) != 0;
    const uint32_t count = d->items.Count();
    // Kept to tell at the end whether the key changed anything: a key that leaves the selection as
    // it was is consumed without redraw or notification.
    const uint32_t before = d->selection;
    uint32_t selection = before;
    switch (key)
    {
        case OS_KEY_ESCAPE:
        case OS_KEY_ENTER:
        case OS_KEY_NUMPAD_ENTER:
            // A closed list leaves Escape and Enter to others. An open one closes on either, and
            // Escape does not restore the former selection, since each arrow key has already
            // applied and reported its change.
            if (!open)
                return false;
            IDropClose(d, styles);
            return true;
        case OS_KEY_DOWN:
        case OS_KEY_RIGHT:
            // On a closed list Down and Right just open it; the selection moves from the next
            // press on. Left and Up are not consumed then.
            if (!open)
            {
                IDropOpen(d, styles);
                if (FrameIsValid(frameId))
                    FrameNotifyParent(frameId, 9, 0, 0);
                return true;
            }
            // With nothing selected the first item is taken, or none in an empty list. Otherwise
            // the selection stops at the end: with 3 items, index 2 stays 2.
            if (selection == DROP_NULL)
                selection = count ? 0 : DROP_NULL;
            else if (selection + 1 < count)
                ++selection;
            break;
        case OS_KEY_LEFT:
        case OS_KEY_UP:
            if (!open)
                return false;
            // The mirror case: with nothing selected the last item is taken, and index 0 stays 0.
            if (selection == DROP_NULL)
                selection = count ? count - 1 : DROP_NULL;
            else if (selection)
                --selection;
            break;
        default:
        {
            if (!(styles & CTL_STYLE_TAB_STOP) || !open)
                return false;
            // The key code itself serves as the character, and the comparison ignores case. Once
            // the prefix is full, further keys are dropped but still consumed.
            if (d->typeAheadLength < DROP_TYPE_AHEAD)
                d->typeAhead[d->typeAheadLength++] = key == OS_KEY_SPACE ? u' ' : (char16_t)key;
            for (uint32_t i = 0; i < count; ++i)
            {
                char16_t text[DROP_TYPE_AHEAD] = {};
                CtlDropListText read = {i, DROP_TYPE_AHEAD, text};
                FrameSendMsg(frameId, 91, (uintptr_t)&read, 0);
                // The first item in list order that starts with the prefix wins: "be" finds "Bear"
                // but not "B". An item not decoded yet reads as empty and can't match, and with no
                // match the selection stays.
                if (StrLen(text) >= d->typeAheadLength &&
                    StrCmpI(text, d->typeAhead, d->typeAheadLength) == 0)
                {
                    selection = i;
                    break;
                }
            }
            // Restart the second: a timer set by an earlier key would clear the prefix early.
            FrameKillTimer(frameId, DROP_TIMER);
            FrameSetTimer(frameId, DROP_TIMER, DROP_TYPE_AHEAD_SECONDS);
            break;
        }
    }
    if (selection != before)
    {
        d->selection = selection;
        FrameClearContent(frameId);
        FrameNotifyParent(frameId, 7, selection, 0);
        // The parent's handler may have destroyed the box or closed the popup, so both are looked
        // up again.
        if (FrameIsValid(frameId))
            if (const unsigned popup = IDropPopup(*d))
                FrameSendMsg(popup, 102, selection, 0);
    }
    return true;
}

// ---- Messages ---------------------------------------------------------------------------------

uintptr_t IDropControl(IDrop* d, uint32_t styles, uint32_t msgId, uintptr_t wparam)
{
    const unsigned frameId = d->frame;
    switch (msgId)
    {
        case 84:
        case 85:
        {
            // 84 adds a selectable item and 85 an unselectable one. Neither changes the selection,
            // so a list created empty keeps none until one is set.
            const CtlDropListItem& item = *(const CtlDropListItem*)wparam;
            IAdd(d, item.coded, item.value, msgId == 84);
            return 0;
        }
        case 86:
            // The popup goes first, because its rows were filled from the strings of the items
            // deleted below.
            IDropClose(d, styles);
            for (IDropItem* item : d->items)
                delete item;
            d->items.SetCount(0);
            d->selection = DROP_NULL;
            FrameClearContent(frameId);
            // The measured width depends on the items' texts, so the parent has to lay out again.
            FrameRequestParentLayout(frameId);
            return 0;
        case 87:
            IDropClose(d, styles);
            return 0;
        case 88:
            *(uint32_t*)wparam = d->items.Count();
            return 0;
        case 90:
            *(uint32_t*)wparam = d->selection;
            return 0;
        case 91:
        {
            const CtlDropListText& read = *(const CtlDropListText*)wparam;
            ASSERT_TEXT(read.index < d->items.Count(), "index < m_count");
            if (read.buffer && read.chars)
            {
                // An item still waiting for its decode reads as an empty string rather than
                // failing.
                const char16_t* text = d->items[read.index]->Text();
                StrCopy(read.buffer, text ? text : u"", read.chars);
            }
            return 0;
        }
        case 92:
        {
            CtlDropListValue& v = *(CtlDropListValue*)wparam;
            ASSERT_TEXT(v.index < d->items.Count(), "msg->index < prop->items.Count()");
            v.value = d->items[v.index]->value;
            return 0;
        }
        case 93:
            // Asking to open an open list does nothing. The box takes the focus because losing it
            // is what closes the popup again.
            if (!IDropPopup(*d))
            {
                IDropOpen(d, styles);
                if (FrameIsValid(frameId) && (styles & CTL_STYLE_TAB_STOP))
                    FrameSetFocus(frameId);
            }
            return 0;
        case 94:
            d->popupMaxHeight = *(const float*)wparam;
            // A closed list needs no layout now; creating the popup requests one.
            if (IDropPopup(*d))
                FrameRequestLayout(frameId);
            return 0;
        case 95:
        {
            uint32_t index = (uint32_t)wparam;
            // DROP_NULL stands for the last item here: with 3 items it selects index 2, and in an
            // empty list the selection becomes none. Unlike a user's pick, this does not notify
            // the parent.
            if (index == DROP_NULL)
                index = d->items.Count() ? d->items.Count() - 1 : DROP_NULL;
            ASSERT_TEXT(index == DROP_NULL || index < d->items.Count(),
                        "selection == (unsigned)-1 || selection < prop->items.Count()");
            d->selection = index;
            FrameClearContent(frameId);
            if (const unsigned popup = IDropPopup(*d))
                FrameSendMsg(popup, 102, index, 0);
            return 0;
        }
        case 96:
        {
            const CtlDropListSortFunc func = (CtlDropListSortFunc)wparam;
            // Setting the same function again does not sort. A null function keeps the present
            // order and just stops sorting as texts arrive.
            if (func != d->sortFunc)
            {
                d->sortFunc = func;
                if (func)
                {
                    ISort(d);
                    FrameClearContent(frameId);
                }
            }
            return 0;
        }
        case 97:
        {
            const CtlDropListValue& v = *(const CtlDropListValue*)wparam;
            uint32_t index = v.index;
            // As with message 95, DROP_NULL means the last item; here an empty list asserts, as
            // there is no item to hold the value.
            if (index == DROP_NULL && d->items.Count())
                index = d->items.Count() - 1;
            ASSERT_TEXT(index < d->items.Count(),
                        "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
            d->items[index]->value = v.value;
            return 0;
        }
        case 98:
            // The plain drawing of the selected text, which FRAME_MSG_PAINT requests by sending
            // this message to its own frame.
            FrameDrawTextRec(frameId, *(const FrameTextRec*)wparam);
            return 0;
        default:
            return 0;
    }
}

} // namespace

// The procedure of the box. The state pointer is not there until FRAME_MSG_CREATE has run, so
// cases that can come earlier test it. Handlers and notifications may destroy the frame, and the
// state with it, hence the checks with FrameIsValid before going on. Cases that break continue
// into FrameDefProc.
uintptr_t CtlDropList(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IDrop* d = IGetDrop(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
        {
            // The state is stored in the frame's parameter before any item is added: a decode may
            // answer at once, and the answer needs it.
            d = new IDrop;
            d->frame = hdr.frameId;
            *hdr.param = (uintptr_t)d;
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_SCALE_OPTION);
            FrameGamepadSetFlags(hdr.frameId, FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP, 0);
            // The texts lie one after another, each ended by TERM_FINAL, with one more TERM_FINAL
            // closing the list: A, end, B, end, end adds A and B. A null pointer gives an empty
            // list.
            if (const uint16_t* texts = *(const uint16_t* const*)wparam)
            {
                while (*texts != TERM_FINAL)
                {
                    IAdd(d, texts, 0, true);
                    while (*texts != TERM_FINAL)
                        ++texts;
                    ++texts;
                }
                // The first item starts out selected, without a notification.
                if (d->items.Count())
                    d->selection = 0;
            }
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete d;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element != 0 || !d)
                break;
            const Rect& r = e.rect;
            const float square = r.y1 - r.y0;
            // The button part is a square at the right, as wide as the box is high. In a box
            // narrower than that, the split is held at the left edge and the left part has no
            // width.
            const float split = std::max(r.x0, r.x1 - square);
            CtlDrawSolidQuad(hdr.frameId, {r.x0, r.y0, split, r.y1}, 0xFF202020, e.layer, nullptr);
            // The colour shows whether the popup is open, so the content is cleared when the popup
            // is created or destroyed.
            CtlDrawSolidQuad(hdr.frameId, {split, r.y0, r.x1, r.y1},
                             IDropPopup(*d) ? 0xFF8080FF : 0xFF404040, e.layer, nullptr);
            return 0;
        }
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& c = *(const FrameMsgContent*)wparam;
            if (d && (c.layers & (1u << FRAME_CONTENT_TEXT_LAYER)) && d->selection != DROP_NULL &&
                d->selection < d->items.Count())
                if (const char16_t* text = d->items[d->selection]->Text())
                    FrameSendTextMsg(hdr.frameId, 98, text, 0xFFFFFFFF, c.client, DROP_TEXT_FORMAT,
                                     0, 0, 0, 0);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, DROP_ARROW_INSET, 0};
            return 0;
        case FRAME_MSG_MOUSE_DOWN:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (!d || m.button != FRAME_MOUSE_BUTTON_LEFT)
                break;
            // A press on the box toggles the popup.
            if (IDropPopup(*d))
                IDropClose(d, hdr.styles);
            else
            {
                IDropOpen(d, hdr.styles);
                d->openedByPress = true;
                if (FrameIsValid(hdr.frameId))
                    FrameNotifyParent(hdr.frameId, 9, 0, 0);
            }
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        }
        case FRAME_MSG_MOUSE_MOVE:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            // Dragging with the left button held highlights the popup's rows, so an item can be
            // chosen with one press, drag and release.
            if (!d || !(m.buttonState & (1u << FRAME_MOUSE_BUTTON_LEFT)) || !IDropPopup(*d))
                break;
            const uint32_t row = IPopupRowAt(*d, m);
            if (row != DROP_NULL)
                FrameSendMsg(IDropPopup(*d), 102, row, 0);
            break;
        }
        case FRAME_MSG_MOUSE_UP:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (!d || m.button != FRAME_MOUSE_BUTTON_LEFT || !IDropPopup(*d))
                break;
            const uint32_t row = IPopupRowAt(*d, m);
            // Read before it is cleared, because it decides what a release away from the rows
            // means: after the press that opened the popup it stays open, otherwise it closes.
            const bool opening = d->openedByPress;
            d->openedByPress = false;
            if (row != DROP_NULL)
                IPick(d, row);
            // The release of the click that opened the popup away from its rows keeps it open.
            else if (opening)
                break;
            // IPick notifies the parent, whose handler may have destroyed the box, so this is
            // checked before the state is used again.
            if (FrameIsValid(hdr.frameId))
                IDropClose(d, hdr.styles);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Notifications from other children, or from a popup that is no longer the current
            // one, go to the default procedure.
            if (!d || n.childCode != DROP_POPUP || n.childId != IDropPopup(*d))
                break;
            if (n.notifyId == FRAME_NOTIFY_CREATED)
            {
                FrameClearContent(hdr.frameId);
                // The popup is placed by ILayoutPopup in the box's FRAME_MSG_LAYOUT, so opening it
                // needs a layout pass.
                FrameRequestLayout(hdr.frameId);
            }
            else if (n.notifyId == FRAME_NOTIFY_DESTROYING)
            {
                // Repeats the clean-up of IDropClose because the popup may also be destroyed
                // without it.
                if (hdr.styles & CTL_STYLE_TAB_STOP)
                    FrameUnregisterKeyHook(hdr.frameId);
                d->openedByPress = false;
                FrameNotifyParent(hdr.frameId, 8, 0, 0);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
                FrameClearContent(hdr.frameId);
                FrameRequestLayout(hdr.frameId);
            }
            else if (n.notifyId == 11 || n.notifyId == 17)
            {
                const CtlListRowPoint& p = *(const CtlListRowPoint*)n.wparam;
                // A point outside the rows picks nothing, but the popup closes all the same.
                if (p.row != DROP_NULL && p.row < d->items.Count())
                    IPick(d, p.row);
                if (FrameIsValid(hdr.frameId))
                    IDropClose(d, hdr.styles);
            }
            return 0;
        }
        case FRAME_MSG_KEY_DOWN:
            // A key that IDropKey refuses goes on to the default procedure, which moves the focus
            // on Tab.
            if (d && IDropKey(d, hdr.styles, ((const FrameKeyMsg*)wparam)->key))
                return 0;
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_TIMER:
            if (d && ((const FrameMsgTimer*)wparam)->timerId == DROP_TIMER)
                d->typeAheadLength = 0;
            break;
        case FRAME_MSG_FOCUS:
            // Losing the focus closes the popup; the redraw below follows on both gaining and
            // losing it.
            if (d && !wparam)
                IDropClose(d, hdr.styles);
            FrameClearContent(hdr.frameId);
            break;
        case FRAME_MSG_SHOW:
            if (d && !wparam)
                IDropClose(d, hdr.styles);
            break;
        case FRAME_MSG_LAYOUT:
            if (d)
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // The popup follows the box here whenever the box is laid out.
                ILayoutPopup(d, l.outer);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MEASURE:
            if (d)
            {
                FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
                const float line = FrameGetTextHeight(hdr.frameId);
                float widest = 0;
                // The width fits the widest decoded item, not just the selected one, so choosing
                // another does not resize the box. Items not decoded yet are left out and request
                // a new layout when their text arrives.
                for (const IDropItem* item : d->items)
                    if (const char16_t* text = item->Text())
                        widest = std::max(
                            widest,
                            FrameMeasureText(hdr.frameId, text, 0xFFFFFFFF,
                                             {0, 0, m.availableWidth, m.availableHeight},
                                             DROP_TEXT_FORMAT, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                                .x);
                // At least a square of one line: with no decoded text and a line of 14 the result
                // is 14 by 14.
                m.result = {std::max(widest, line), line};
                return 0;
            }
            break;
        case FRAME_MSG_TEXT_STYLE:
            FrameClearContent(hdr.frameId);
            FrameRequestParentLayout(hdr.frameId);
            break;
        case FRAME_MSG_TEXT_DECODED:
            if (d)
            {
                const FrameMsgTextDecoded& t = *(const FrameMsgTextDecoded*)wparam;
                // Ids are unique among items, so at most one matches, and an item that already has
                // its text ignores a repeated answer.
                for (IDropItem* item : d->items)
                    if (item->requestId == t.key && !item->resolved)
                    {
                        item->decoded.Append(t.text, StrLen(t.text) + 1);
                        item->resolved = true;
                        // An item could not be ordered before its text was known, so the list is
                        // sorted again with each arrival.
                        if (d->sortFunc)
                            ISort(d);
                        FrameClearContent(hdr.frameId);
                        FrameRequestParentLayout(hdr.frameId);
                        // Leaving the loop here matters: ISort has just reordered the array it
                        // walks.
                        break;
                    }
            }
            break;
        case FRAME_MSG_SCALE_OPTION:
            // Every text is requested again. The new ids make answers still on their way from
            // before the change go unmatched.
            if (d)
                for (IDropItem* item : d->items)
                    IDecode(d, item);
            break;
        default:
            // 89 is left out because it is the query that IQuery sends to this frame for the
            // popup's procedure and offsets; the box does not answer it itself.
            if (d && hdr.msgId >= 84 && hdr.msgId <= 98 && hdr.msgId != 89)
                return IDropControl(d, hdr.styles, hdr.msgId, wparam);
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t CtlDropListAddItem(unsigned frameId, const uint16_t* coded, uintptr_t value)
{
    ASSERT_TEXT(coded, "text");
    // The record lives on the stack for the length of the call; the list copies the coded string
    // in IAdd, so the caller need not keep it.
    const CtlDropListItem item = {coded, value};
    return FrameSendMsg(frameId, 84, (uintptr_t)&item, 0);
}

uintptr_t CtlDropListAddDisabledItem(unsigned frameId, const uint16_t* coded, uintptr_t value)
{
    ASSERT_TEXT(coded, "text");
    const CtlDropListItem item = {coded, value};
    return FrameSendMsg(frameId, 85, (uintptr_t)&item, 0);
}

uint32_t CtlDropListGetItemCount(unsigned frameId)
{
    uint32_t count = 0;
    FrameSendMsg(frameId, 88, (uintptr_t)&count, 0);
    return count;
}

uint32_t CtlDropListGetSelection(unsigned frameId)
{
    // Preset, so a frame that does not answer reads as having no selection.
    uint32_t selection = DROP_NULL;
    FrameSendMsg(frameId, 90, (uintptr_t)&selection, 0);
    return selection;
}

uintptr_t CtlDropListGetItemValue(unsigned frameId, uint32_t index)
{
    // The index must be below the item count; DROP_NULL is not accepted here, though
    // CtlDropListSetItemValue takes it for the last item.
    CtlDropListValue v = {index, 0};
    FrameSendMsg(frameId, 92, (uintptr_t)&v, 0);
    return v.value;
}

uintptr_t CtlDropListSetItemValue(unsigned frameId, uint32_t index, uintptr_t value)
{
    const CtlDropListValue v = {index, value};
    return FrameSendMsg(frameId, 97, (uintptr_t)&v, 0);
}

uintptr_t CtlDropListOpen(unsigned frameId)
{
    // The parent gets no notification 9 for opening the list this way.
    return FrameSendMsg(frameId, 93, 0, 0);
}

bool CtlDropListIsOpen(unsigned frameId)
{
    ASSERT_TEXT(frameId, "frameId");
    return FrameGetChild(frameId, DROP_POPUP) != 0;
}

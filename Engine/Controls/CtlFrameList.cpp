// The frame list: item frames made, found, ordered, sorted, laid out and measured for an owner;
// and its selection class.
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlLocal.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"

#include <algorithm>

namespace
{

constexpr uint32_t FRAMELIST_ITEM_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PASS_LAYOUT;

// The state of one list. A null layout or measure handler means the default stacking, and a null
// sort leaves the items in the order in which they were placed.
struct IFrameList
{
    unsigned frame = 0;
    CtlFrameListLayoutHandler layout = nullptr;
    CtlFrameListMeasureHandler measure = nullptr;
    // Returns nonzero when its first item belongs after its second. It has to return 0 for equal
    // items, or sorting would swap them.
    CtlFrameListSortHandler sort = nullptr;
};

// The selection is kept as the item's child code. The flag is separate because 0 can be a code
// too.
struct IFrameListSelection
{
    unsigned frame = 0;
    bool has = false;
    uint32_t code = 0;
};

unsigned IFirst(unsigned list)
{
    return FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0);
}

unsigned INext(unsigned list, unsigned item)
{
    return FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item);
}

unsigned IPrev(unsigned list, unsigned item)
{
    return FrameGetRelative(list, FRAME_REL_PREV_SIBLING, item);
}

// Takes a copy of the item ids in sibling order. Layout and measuring both use it, so they agree
// on whether hidden items count.
void IItems(unsigned list, uint32_t styles, TArray<unsigned>* items)
{
    items->Reserve(50);
    const bool all = (styles & CTL_FRAMELIST_STYLE_HIDDEN_TAKE_PART) != 0;
    for (unsigned item = IFirst(list); item; item = INext(list, item))
        if (all || FrameIsShown(item))
            items->Add(item);
}

// Calls the handler without a test, so callers check that sort is set first.
bool IAfter(const IFrameList& l, unsigned a, unsigned b)
{
    return l.sort(a, b) != 0;
}

// Moves one item to its sorted place; true when it moved.
bool IResort(const IFrameList& l, unsigned item)
{
    const unsigned list = l.frame;
    unsigned next = INext(list, item);
    if (next && IAfter(l, item, next))
    {
        unsigned last = next;
        // Goes on while the item belongs after the next one. With keys 2 9 4 7 10, the 9 passes 4
        // and 7, stops at 10 and is put after 7.
        for (unsigned n = INext(list, next); n && IAfter(l, item, n); n = INext(list, n))
            last = n;
        FrameReorder(item, 0, last);
        return true;
    }
    unsigned prev = IPrev(list, item);
    // Equal neighbours do not count as out of order, so an item beside its equals stays where it
    // is.
    if (prev && IAfter(l, prev, item))
    {
        unsigned first = prev;
        for (unsigned p = IPrev(list, prev); p && IAfter(l, p, item); p = IPrev(list, p))
            first = p;
        FrameReorder(item, 1, first);
        return true;
    }
    return false;
}

void IInsertSorted(const IFrameList& l, unsigned item)
{
    const unsigned list = l.frame;
    // Before the first item only when that one belongs after it: an item equal to others goes
    // after them, so insertion is stable.
    const unsigned first = IFirst(list);
    if (first && first != item && IAfter(l, first, item))
    {
        FrameReorder(item, 1, first);
        FrameRequestLayout(list);
        return;
    }
    const unsigned last = FrameGetRelative(list, FRAME_REL_LAST_CHILD, 0);
    // The item is the last one already or belongs before the last, so its place is found step by
    // step. For keys 1 3 5 and a new 3 at the end, the walk back passes 5, stops at the old 3 and
    // gives 1 3 3 5.
    if (!last || last == item || IAfter(l, last, item))
    {
        if (IResort(l, item))
            FrameRequestLayout(list);
        return;
    }
    // The last item does not belong after the new one, so the end is its place and no walk is
    // needed.
    FrameReorder(item, 0, last);
    FrameRequestLayout(list);
}

// A stable bottom-up merge sort of the items in place: neighbouring runs of 1, 2, 4... items
// merge, an item of the right run moving before the left run's current item only when that one
// belongs after it. The passes go on until a run holds every item.
void ISortAll(const IFrameList& l)
{
    // The order lives in the sibling links, so merging needs no second array. Keys 4 2 3 1 become
    // 2 4 1 3 after the pass with runs of 1, and 1 2 3 4 after the pass with runs of 2.
    const unsigned list = l.frame;
    unsigned count = 0;
    for (unsigned item = IFirst(list); item; item = INext(list, item))
        ++count;
    bool moved = false;
    for (unsigned run = 1; run < count; run *= 2)
    {
        unsigned left = IFirst(list);
        while (left)
        {
            unsigned right = left;
            for (unsigned i = 0; i < run && right; ++i)
                right = INext(list, right);
            // A run without a partner is sorted already and waits for a later pass.
            if (!right)
                break;
            unsigned leftCount = run, rightCount = run;
            // The right run may be shorter than run, so the loop also ends when the siblings do.
            while (leftCount && rightCount && right)
            {
                if (IAfter(l, left, right))
                {
                    // Taken before the move, because afterwards the sibling after right is left.
                    const unsigned next = INext(list, right);
                    FrameReorder(right, 1, left);
                    moved = true;
                    right = next;
                    --rightCount;
                }
                else
                {
                    left = INext(list, left);
                    --leftCount;
                }
            }
            // The next pair starts where the right run ended.
            for (; rightCount && right; --rightCount)
                right = INext(list, right);
            left = right;
        }
    }
    if (moved)
        FrameRequestLayout(list);
}

// Stacks the items from the top down at full width; y grows upwards. In a client height of 100,
// items 30 and 20 high get their lower edges at 70 and 50.
void IDefaultLayout(const TArray<unsigned>& items, const FrameMsgLayout& layout)
{
    const float width = layout.clientWidth;
    float y = layout.clientHeight;
    for (unsigned item : items)
    {
        const float h = FrameMeasure(item, {width, 0}).y;
        FrameSetRect(item, {0, y - h}, {width, h});
        y -= h;
    }
}

// Measures each item with the available width, and the sum of the heights is the room a stack
// needs. No items give a height of 0.
void IDefaultMeasure(const TArray<unsigned>& items, FrameMsgMeasure* m, uint32_t styles)
{
    float widest = 0, height = 0;
    for (unsigned item : items)
    {
        const Vec2 size = FrameMeasure(item, {m->availableWidth, 0});
        widest = std::max(widest, size.x);
        height += size.y;
    }
    m->result = {(styles & CTL_FRAMELIST_STYLE_WIDEST) ? widest : m->availableWidth, height};
}

// The item found is returned and also written to r.frame and r.code, either of which may be null.
// With no item the code is written as 0, which may be a real code as well, so the frame id tells
// the two apart.
unsigned IRelated(unsigned list, const CtlFrameListRelated& r, bool shownOnly)
{
    unsigned item = 0;
    switch (r.relation)
    {
        case CTL_FRAMELIST_AFTER:
        case CTL_FRAMELIST_BEFORE:
        {
            const unsigned sibling = FrameGetChild(list, r.siblingCode);
            ASSERT_TEXT(sibling, "siblingFrameId");
            item = sibling;
            // Steps at least once, so the sibling itself is not the answer.
            do
                item = r.relation == CTL_FRAMELIST_AFTER ? INext(list, item) : IPrev(list, item);
            while (item && shownOnly && !FrameIsShown(item));
            break;
        }
        case CTL_FRAMELIST_FIRST:
            for (item = IFirst(list); item && shownOnly && !FrameIsShown(item);)
                item = INext(list, item);
            break;
        case CTL_FRAMELIST_LAST:
            for (item = FrameGetRelative(list, FRAME_REL_LAST_CHILD, 0);
                 item && shownOnly && !FrameIsShown(item);)
                item = IPrev(list, item);
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable 'msg.relation'");
            break;
    }
    if (r.frame)
        *r.frame = item;
    if (r.code)
        *r.code = item ? FrameGetChildCode(item) : 0;
    return item;
}

// Messages 84 to 99 of the list. Most take an item's child code or a record in wparam and write an
// answer through lparam; those that change the order, the handlers or what is shown also ask for
// the layout they need.
uintptr_t IListMsg(IFrameList* l, const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned list = hdr.frameId;
    switch (hdr.msgId)
    {
        case 84:
            FrameDestroyChildren(list);
            return 0;
        case 85:
        {
            const CtlFrameListItemCreate& c = *(const CtlFrameListItemCreate*)wparam;
            const unsigned item = FrameCreate(list, c.styles | FRAMELIST_ITEM_STYLES, c.code,
                                              c.proc, c.createParam, nullptr);
            // Creating an item runs its proc, which may destroy the item or the list, so both are
            // checked before sorting.
            if (item && FrameIsValid(item) && FrameIsValid(list) && l->sort)
                IInsertSorted(*l, item);
            // An item that did not survive is reported as 0 here, while the return value still
            // carries the id it was given. Callers that use the return value have to check it.
            if (lparam)
                *(unsigned*)lparam = FrameIsValid(item) ? item : 0;
            return item;
        }
        case 86:
        {
            const unsigned item = FrameGetChild(list, (uint32_t)wparam);
            ASSERT_TEXT(item, "itemFrameId");
            FrameDestroy(item);
            return 0;
        }
        case 87:
        case 88:
            // The two messages differ in one thing: 88 passes over hidden items.
            return IRelated(list, *(const CtlFrameListRelated*)wparam, hdr.msgId == 88);
        case 89:
            ASSERT_TEXT(lparam, "itemFrameId");
            *(unsigned*)lparam = FrameGetChild(list, (uint32_t)wparam);
            return 0;
        case 90:
        {
            ASSERT_TEXT(lparam, "itemRect");
            const unsigned item = FrameGetChild(list, (uint32_t)wparam);
            ASSERT_TEXT(item, "itemFrameId");
            *(Rect*)lparam = FrameGetOuterRect(item);
            return 0;
        }
        case 91:
            ASSERT_TEXT(lparam, "isEmpty");
            *(uint32_t*)lparam = IFirst(list) ? 0 : 1;
            return 0;
        case 92:
        {
            ASSERT_TEXT(lparam, "isShown");
            const unsigned item = FrameGetChild(list, (uint32_t)wparam);
            *(uint32_t*)lparam = item && FrameIsShown(item) ? 1 : 0;
            return 0;
        }
        case 93:
        {
            // The move does not ask the sort handler, so in a sorted list the item stays there
            // until a later sort.
            const CtlFrameListMove& m = *(const CtlFrameListMove*)wparam;
            const unsigned item = FrameGetChild(list, m.code);
            ASSERT_TEXT(item, "itemFrameId");
            switch (m.relation)
            {
                case CTL_FRAMELIST_AFTER:
                case CTL_FRAMELIST_BEFORE:
                {
                    const unsigned sibling = FrameGetChild(list, m.siblingCode);
                    ASSERT_TEXT(sibling, "siblingFrameId");
                    FrameReorder(item, m.relation == CTL_FRAMELIST_AFTER ? 0 : 1, sibling);
                    break;
                }
                case CTL_FRAMELIST_FIRST:
                    // Without a sibling the meaning of the second argument turns round: 0, after
                    // nothing, is the front, and 1, before nothing, is the end.
                    FrameReorder(item, 0, 0);
                    break;
                case CTL_FRAMELIST_LAST:
                    FrameReorder(item, 1, 0);
                    break;
                default:
                    ASSERT_FAIL("No valid case for switch variable 'msg.relation'");
                    break;
            }
            FrameRequestLayout(list);
            return 0;
        }
        case 94:
            if (l->sort)
                ISortAll(*l);
            return 0;
        case 95:
            // For an item whose sort key has changed: just this one is moved, which expects the
            // others to be in order.
            if (l->sort)
                if (const unsigned item = FrameGetChild(list, (uint32_t)wparam))
                    if (IResort(*l, item))
                        FrameRequestLayout(list);
            return 0;
        case 96:
            if ((CtlFrameListLayoutHandler)wparam != l->layout)
            {
                l->layout = (CtlFrameListLayoutHandler)wparam;
                FrameRequestLayout(list);
            }
            return 0;
        case 97:
            if ((CtlFrameListMeasureHandler)wparam != l->measure)
            {
                l->measure = (CtlFrameListMeasureHandler)wparam;
                // A new measure handler can change the list's own size, so the request goes to the
                // parent.
                FrameRequestParentLayout(list);
            }
            return 0;
        case 98:
            if ((CtlFrameListSortHandler)wparam != l->sort)
            {
                // Clearing the handler leaves the items as they are; a new one sorts them at once.
                l->sort = (CtlFrameListSortHandler)wparam;
                if (l->sort)
                    ISortAll(*l);
            }
            return 0;
        case 99:
        {
            const CtlFrameListShow& s = *(const CtlFrameListShow*)wparam;
            const unsigned item = FrameGetChild(list, s.code);
            ASSERT_TEXT(item, "itemFrameId");
            // Read before FrameShow changes it, so that showing an item already shown asks for no
            // layout.
            const bool changed = FrameIsShown(item) != (s.show != 0);
            FrameShow(item, s.show != 0);
            if (changed && !(hdr.styles & CTL_FRAMELIST_STYLE_HIDDEN_TAKE_PART) &&
                FrameIsValid(list))
            {
                // Without hidden items in the layout, the list's own size changes along with the
                // places of its items, so both requests are needed.
                FrameRequestParentLayout(list);
                FrameRequestLayout(list);
            }
            return 0;
        }
        default:
            return 0;
    }
}

// ---- Selection --------------------------------------------------------------------------------

void IClearSelection(IFrameListSelection* s)
{
    if (!s->has)
        return;
    const uint32_t old = s->code;
    // Cleared before any message goes out, so a handler that asks for the selection finds none,
    // and a nested call returns at once.
    s->has = false;
    const unsigned item = FrameGetChild(s->frame, old);
    ASSERT_TEXT(item, "itemFrameId");
    FrameSendMsg(item, 84, 0, 0);
    if (FrameIsValid(s->frame))
        FrameNotifyParent(s->frame, 8, old, 0);
}

// Selecting the selected item again sends nothing. Otherwise the owner hears notification 8 for
// the old code before 9 for the new one, and the new item must exist and be shown.
void ISelect(IFrameListSelection* s, uint32_t code)
{
    if (s->has && s->code == code)
        return;
    IClearSelection(s);
    // The handlers called while clearing may have destroyed the list.
    if (!FrameIsValid(s->frame))
        return;
    const unsigned item = FrameGetChild(s->frame, code);
    ASSERT_TEXT(item, "itemFrameId");
    ASSERT_TEXT(FrameIsShown(item), "FrameIsShown(itemFrameId)");
    s->has = true;
    s->code = code;
    FrameSendMsg(item, 85, 0, 0);
    if (FrameIsValid(s->frame))
        FrameNotifyParent(s->frame, 9, code, 0);
}

// The selected item goes away: its selection goes to the nearest shown item after it, else
// before it, with the reselect style; else nowhere.
void IReselect(IFrameListSelection* s, uint32_t styles)
{
    if (!s->has)
        return;
    const unsigned list = s->frame;
    const unsigned selected = FrameGetChild(list, s->code);
    unsigned pick = 0;
    if ((styles & CTL_FRAMELIST_STYLE_RESELECT) && selected)
    {
        // With A selected, B hidden and C shown, the choice is C. If no shown item follows, the
        // second loop takes the nearest shown one before.
        for (unsigned n = INext(list, selected); n && !pick; n = INext(list, n))
            if (FrameIsShown(n))
                pick = n;
        for (unsigned p = IPrev(list, selected); p && !pick; p = IPrev(list, p))
            if (FrameIsShown(p))
                pick = p;
    }
    // The replacement is chosen first, while the selected item still marks the place to search
    // from. The messages sent here may destroy it, so it is checked again before it is selected.
    IClearSelection(s);
    if (pick && FrameIsValid(list) && FrameIsValid(pick))
        ISelect(s, FrameGetChildCode(pick));
}

} // namespace

uintptr_t CtlFrameListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IFrameList* l = CtlProps<IFrameList>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            return 0;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!*hdr.param, "!*hdr.param");
            l = new IFrameList;
            l->frame = hdr.frameId;
            *hdr.param = (uintptr_t)l;
            return 0;
        case FRAME_MSG_DESTROY:
            delete l;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_LAYOUT:
            if (l)
            {
                // A handler gets the same filtered items as the default does, so it need not test
                // for hidden ones itself.
                TArray<unsigned> items{64};
                IItems(hdr.frameId, hdr.styles, &items);
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                if (l->layout)
                    l->layout(items, layout);
                else
                    IDefaultLayout(items, layout);
            }
            return 0;
        case FRAME_MSG_MEASURE:
            if (l)
            {
                TArray<unsigned> items{64};
                IItems(hdr.frameId, hdr.styles, &items);
                FrameMsgMeasure* m = (FrameMsgMeasure*)wparam;
                if (l->measure)
                    l->measure(items, m);
                else
                    IDefaultMeasure(items, m, hdr.styles);
            }
            return 0;
        case FRAME_MSG_GAMEPAD_POINT:
            if (lparam)
                ((FrameGamepadPointMsg*)lparam)->redirectId = IFirst(hdr.frameId);
            return 0;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Notifications below FRAME_NOTIFY_EX stop here and do not reach the owner.
            if (n.notifyId < FRAME_NOTIFY_EX)
                return 0;
            // The owner gets notification 7 with a record naming the item and what it sent. The
            // record lives on the stack, so the owner must copy what it wants to keep; its answer
            // goes back to the item.
            CtlFrameListNotify record = {n.childId, n.childCode, n.notifyId, n.wparam, n.lparam};
            return FrameNotifyParent(hdr.frameId, 7, (uintptr_t)&record, 0);
        }
        default:
            if (l && hdr.msgId >= 84 && hdr.msgId <= 99)
                return IListMsg(l, hdr, wparam, lparam);
            return 0;
    }
}

// Adds a selection to CtlFrameListProc, which is set as its base. Messages that remove or hide
// items are looked at here first, so that the selection moves on while its item still exists, and
// then passed down with FrameDefProc.
uintptr_t CtlFrameListSelectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IFrameListSelection* s = CtlProps<IFrameListSelection>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlFrameListProc;
            return 0;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!*hdr.param, "!*hdr.param");
            s = new IFrameListSelection;
            s->frame = hdr.frameId;
            *hdr.param = (uintptr_t)s;
            return 0;
        case FRAME_MSG_DESTROY:
            delete s;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (!s || n.notifyId < FRAME_NOTIFY_EX)
                break;
            // An item's notification 8 selects it, and 7 from the selected item moves the
            // selection on. Both end here; others go to the base, which wraps them for the owner.
            if (n.notifyId == 8)
            {
                ISelect(s, n.childCode);
                return 0;
            }
            if (n.notifyId == 7)
            {
                if (s->has && s->code == n.childCode)
                    IReselect(s, hdr.styles);
                return 0;
            }
            break;
        }
        case 84:
            // The selection is cleared before the base destroys the items, because clearing it
            // sends a message to the selected one.
            if (s)
                IClearSelection(s);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case 85:
        {
            // The base creates and sorts the item first; its id is needed for the test below.
            const uintptr_t item = FrameDefProc(hdr, wparam, lparam);
            // Selects an item that is alone in the list: first child and no sibling after it. A
            // second item therefore leaves the selection as it is.
            if (s && FrameIsValid(hdr.frameId) && (hdr.styles & CTL_FRAMELIST_STYLE_SELECT_FIRST) &&
                item && FrameIsValid((unsigned)item) && IFirst(hdr.frameId) == (unsigned)item &&
                !INext(hdr.frameId, (unsigned)item))
                ISelect(s, FrameGetChildCode((unsigned)item));
            return item;
        }
        case 86:
            // Has to come before the base destroys the item, which is both the place to search
            // from and the receiver of the clearing message.
            if (s && s->has && s->code == (uint32_t)wparam)
                IReselect(s, hdr.styles);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case 99:
        {
            const CtlFrameListShow& show = *(const CtlFrameListShow*)wparam;
            // Hiding the selected item moves the selection; showing an item does not touch it.
            if (s && !show.show && s->has && s->code == show.code)
                IReselect(s, hdr.styles);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        }
        case 100:
            if (s)
                IClearSelection(s);
            return 0;
        case 101:
            // The answer is two 32-bit values, a flag and then the code, so lparam must point to
            // room for both.
            ASSERT_TEXT(lparam, "selection");
            ((uint32_t*)lparam)[0] = s && s->has ? 1 : 0;
            ((uint32_t*)lparam)[1] = s && s->has ? s->code : 0;
            return 0;
        case 102:
            if (s)
                ISelect(s, (uint32_t)wparam);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned CtlFrameListCreateItem(unsigned frameId, uint32_t styles, uint32_t code, FrameProc proc,
                                uintptr_t createParam)
{
    ASSERT_TEXT(frameId, "frameId");
    const CtlFrameListItemCreate create = {styles, code, proc, createParam};
    // The id is read through lparam, so it stays 0 if nothing handles the message and is 0 if the
    // item did not survive its creation.
    unsigned item = 0;
    FrameSendMsg(frameId, 85, (uintptr_t)&create, (uintptr_t)&item);
    return item;
}

unsigned CtlFrameListGetRelatedItem(unsigned frameId, uint32_t relation, uint32_t siblingCode,
                                    uint32_t* code)
{
    unsigned item = 0;
    const CtlFrameListRelated r = {relation, siblingCode, &item, code};
    FrameSendMsg(frameId, 87, (uintptr_t)&r, 0);
    return item;
}

// Like CtlFrameListGetRelatedItem but for shown items. The code pointer may be null, and
// siblingCode matters just for the relations after and before, where it must name an existing
// item.
unsigned CtlFrameListGetRelatedShownItem(unsigned frameId, uint32_t relation, uint32_t siblingCode,
                                         uint32_t* code)
{
    unsigned item = 0;
    const CtlFrameListRelated r = {relation, siblingCode, &item, code};
    FrameSendMsg(frameId, 88, (uintptr_t)&r, 0);
    return item;
}

unsigned CtlFrameListGetItemFrameId(unsigned frameId, uint32_t code)
{
    unsigned item = 0;
    FrameSendMsg(frameId, 89, code, (uintptr_t)&item);
    return item;
}

Rect CtlFrameListGetItemRect(unsigned frameId, uint32_t code)
{
    // Stays all zero if the message is not handled.
    Rect rect = {};
    FrameSendMsg(frameId, 90, code, (uintptr_t)&rect);
    return rect;
}

uintptr_t CtlFrameListMoveItem(unsigned frameId, uint32_t code, uint32_t relation,
                               uint32_t siblingCode)
{
    const CtlFrameListMove move = {code, relation, siblingCode};
    return FrameSendMsg(frameId, 93, (uintptr_t)&move, 0);
}

uintptr_t CtlFrameListShowItem(unsigned frameId, uint32_t code, bool show)
{
    const CtlFrameListShow s = {code, show ? 1u : 0u};
    return FrameSendMsg(frameId, 99, (uintptr_t)&s, 0);
}

bool CtlFrameListGetSelection(unsigned frameId, uint32_t* selectedCode)
{
    ASSERT_TEXT(selectedCode, "selectedCode");
    // The same layout that message 101 fills: the flag, then the code. Without a selection the
    // code is 0, so the caller has to go by the return value.
    uint32_t record[2] = {0, 0};
    FrameSendMsg(frameId, 101, 0, (uintptr_t)record);
    *selectedCode = record[1];
    return record[0] != 0;
}

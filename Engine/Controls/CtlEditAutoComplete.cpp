// The auto-complete class of the edit: candidates offered in a popup list under the edit,
// filtered by the typed text, completed inline and walked with Up and Down.
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextBtn.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace
{

constexpr uint32_t POPUP = CTL_EDIT_CHILD_CANDIDATE_LIST;
// The popup leaves its placement to the parent, so it gets its rect from IAcLayout when the edit
// is laid out.
constexpr uint32_t POPUP_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_LAYOUT |
                                  FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
// Items start hidden; IArrived or the filter loop in ITextChanged shows those that match the typed
// text.
constexpr uint32_t ITEM_STYLES = CTLTEXTSEL_STYLE_HOVER_SELECT | CTLTEXTSEL_STYLE_ONE_LINE |
                                 CTLTEXTSEL_STYLE_ON_RELEASE | FRAME_STYLE_HIDDEN;
constexpr float POPUP_MAX_HEIGHT = 100;
constexpr uint32_t ITEM_NOTIFY_CLICK = FRAME_NOTIFY_EX + 2;
constexpr uint32_t ITEM_NOTIFY_DECODED = FRAME_NOTIFY_EX + 3;

// One candidate. `text` counts its terminator, and `code` also names the candidate's item in the
// popup, so entry and item find each other without holding pointers.
struct IEntry
{
    TArray<char16_t> text{32};
    uint32_t hash = 0; // case-insensitive
    uint32_t generation = 0;
    uint32_t code = 0;
};

// State of one edit, made at create and deleted at destroy. The entries outlive the popup: opening
// builds items from them, closing drops only the items. A call that sends messages may destroy the
// edit and this object with it, so the frame is checked before the object is used again.
struct IAutoComplete
{
    unsigned frame = 0;
    // The edit's text at the last change, terminator included, before any inline completion.
    // ITextChanged compares lengths with it to tell typing from deleting, and IMove puts it back.
    TArray<char16_t> typed{128};
    // Only counts up, so a new candidate does not take the code of a removed one.
    uint32_t nextCode = 0;
    TArray<IEntry*> entries{8}; // in insertion order
    // Flips between 0 and 1 with each new candidate list; ISetCandidates removes the entries left
    // on the old value.
    uint32_t generation = 0;

    ~IAutoComplete()
    {
        for (IEntry* e : entries)
            delete e;
    }
};

int ISortHandler(unsigned a, unsigned b)
{
    return CtlTextSelectableCompare(a, b) ? 1 : 0;
}

// Presets the defaults and lets the edit's top class overwrite them through message 97. It is
// asked anew at each use, so nothing is cached.
CtlEditAutoCompleteMetrics IAcMetrics(unsigned frameId)
{
    CtlEditAutoCompleteMetrics m = {CtlTextSelectable, CtlView, 0, 0, 0, 0, POPUP_MAX_HEIGHT};
    FrameSendMsg(frameId, 97, 0, (uintptr_t)&m);
    return m;
}

unsigned IAcPopup(const IAutoComplete& a)
{
    return FrameGetChild(a.frame, POPUP);
}

void IEditText(unsigned edit, TArray<char16_t>* out)
{
    // The count includes the terminator, so callers take Count() - 1 as the length, and an empty
    // edit gives a count of 1.
    const uint32_t length = CtlGetMsg86(edit);
    out->SetCount(length + 1);
    FrameSendMsg(edit, 85, length + 1, (uintptr_t)out->Ptr());
}

void IItemText(unsigned item, TArray<char16_t>* out)
{
    CtlTextSelectableGetText(item, out);
}

// The first `length` characters of the text equal the typed ones, ignoring case.
bool IAcMatches(const char16_t* text, const TArray<char16_t>& typed)
{
    // The typed count includes the terminator: "ca" has count 3, so 2 characters are compared and
    // "Cat" matches while "c" is too short. With nothing typed the length is 0 and every candidate
    // matches.
    const uint32_t length = typed.Count() ? typed.Count() - 1 : 0;
    return StrLen(text) >= length && StrCmpI(text, typed.Ptr(), length) == 0;
}

// Creates the item under the entry's code and gives it its text. It stays hidden until the caller
// runs IArrived. Returns 0 if the item was not made or did not survive creation.
unsigned IAddItem(const IAutoComplete& a, unsigned popup, const IEntry& e)
{
    const CtlEditAutoCompleteMetrics m = IAcMetrics(a.frame);
    const unsigned item = CtlFrameListCreateItem(popup, ITEM_STYLES, e.code, m.itemProc, 0);
    if (!item || !FrameIsValid(item))
        return 0;
    FrameSendMsg(item, 93, (uintptr_t)e.text.Ptr(), 0);
    return item;
}

// A candidate's text has arrived: its place in the order and whether the typed text shows it.
void IArrived(const IAutoComplete& a, unsigned popup, uint32_t code, const TArray<char16_t>& text)
{
    FrameSendMsg(popup, 95, code, 0);
    TArray<char16_t> itemText{32};
    if (const unsigned item = CtlFrameListGetItemFrameId(popup, code))
        IItemText(item, &itemText);
    // A count of 1 is only the terminator; an item without text stays as it is.
    if (itemText.Count() > 1)
        CtlFrameListShowItem(popup, code, IAcMatches(itemText.Ptr(), text));
}

// Builds the popup from the entries and filters it by what the edit holds now. It reads the edit
// and not `typed`, because ITextChanged updates `typed` only after opening. The popup must not
// exist yet.
void IAcOpen(IAutoComplete* a)
{
    const unsigned frameId = a->frame;
    ASSERT_TEXT(!FrameGetChild(frameId, POPUP), "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
    const CtlEditAutoCompleteMetrics m = IAcMetrics(frameId);
    const CtlViewCreate page = {0, CtlFrameListSelectProc, 0};
    const unsigned popup =
        FrameCreate(frameId, POPUP_STYLES, POPUP, m.popupProc, (uintptr_t)&page, nullptr);
    if (!popup || !FrameIsValid(popup))
        return;
    // The candidates' texts are plain: each arrives as its item is made.
    TArray<char16_t> text{64};
    IEditText(frameId, &text);
    for (const IEntry* e : a->entries)
    {
        if (!IAddItem(*a, popup, *e) || !FrameIsValid(popup))
            return;
        IArrived(*a, popup, e->code, text);
    }
    FrameSendMsg(popup, 98, (uintptr_t)(CtlFrameListSortHandler)ISortHandler, 0);
    FrameRequestLayout(frameId);
}

void IAcClose(IAutoComplete* a)
{
    if (const unsigned popup = IAcPopup(*a))
        FrameDestroy(popup);
}

// Puts a text into the edit and selects [anchor, caret] within what the edit kept of it.
void IPutText(unsigned edit, const char16_t* text, uint32_t caret, uint32_t anchor)
{
    CtlEditSetText(edit, text);
    if (!FrameIsValid(edit))
        return;
    // The edit filters and cuts what it is given, so the length is read back. If 10 characters
    // were set and 8 were kept, a caret of 10 becomes 8.
    const uint32_t length = CtlGetMsg86(edit);
    CtlSendMsg91Pair(edit, std::min(caret, length), std::min(anchor, length));
}

// Runs on each change: closes, opens or refilters the popup, then completes inline if the text
// grew. Without focus, a non-empty text is only recorded in `typed`.
void ITextChanged(IAutoComplete* a, uint32_t styles)
{
    const unsigned frameId = a->frame;
    TArray<char16_t> text{64};
    IEditText(frameId, &text);
    const uint32_t length = text.Count() - 1;
    if (!length && !(styles & CTL_EDIT_AUTOCOMPLETE_STYLE_ALWAYS))
        IAcClose(a);
    else if (FrameHasFocus(frameId))
    {
        unsigned popup = IAcPopup(*a);
        if (!popup)
            IAcOpen(a);
        else
        {
            uint32_t code = 0;
            TArray<char16_t> itemText{32};
            // Walks hidden items too, since a shortened text can match candidates that an earlier,
            // longer one hid.
            for (unsigned item = CtlFrameListGetRelatedItem(popup, CTL_FRAMELIST_FIRST, 0, &code);
                 item; item = CtlFrameListGetRelatedItem(popup, CTL_FRAMELIST_AFTER, code, &code))
            {
                IItemText(item, &itemText);
                if (itemText.Count() > 1)
                    CtlFrameListShowItem(popup, code, IAcMatches(itemText.Ptr(), text));
            }
        }
        // Looked up again because IAcOpen may have made the popup, or failed to.
        popup = IAcPopup(*a);
        const uint32_t typedLength = a->typed.Count() ? a->typed.Count() - 1 : 0;
        // Completes only when the text grew. Typing "ca" gives "cat" with "t" selected and records
        // "ca"; deleting the "t" leaves length 2, not above 2, so the completion does not come
        // straight back.
        if (popup && length > typedLength)
        {
            // Inline completion with the first shown candidate; typing on replaces it.
            uint32_t code = 0;
            if (const unsigned item =
                    CtlFrameListGetRelatedShownItem(popup, CTL_FRAMELIST_FIRST, 0, &code))
            {
                TArray<char16_t> itemText{32};
                IItemText(item, &itemText);
                const uint32_t itemLength = itemText.Count() ? itemText.Count() - 1 : 0;
                // Caret at the candidate's end and anchor at the typed length: for "ca" and "Cat"
                // that is 3 and 2, which selects the "t". The whole text is replaced, so the edit
                // takes on the candidate's letter case.
                if (itemLength >= length)
                    IPutText(frameId, itemText.Ptr(), itemLength, length);
            }
        }
        else if (popup)
            FrameSendMsg(popup, 100, 0, 0);
    }
    // Destroying the edit deletes `a`, so it must not be written after that.
    if (!FrameIsValid(frameId))
        return;
    // `text` was read before the completion, so only the typed part is recorded.
    a->typed.SetCount(0);
    a->typed.Append(text.Ptr(), text.Count());
}

// Moves the selection one shown item up or down and copies its text into the edit. Does nothing
// while the popup is closed.
void IMove(IAutoComplete* a, bool down)
{
    const unsigned frameId = a->frame;
    const unsigned popup = IAcPopup(*a);
    if (!popup)
        return;
    uint32_t selected = 0;
    uint32_t code = 0;
    unsigned item;
    // With nothing selected, Down enters at the first shown item and Up at the last.
    if (!CtlFrameListGetSelection(popup, &selected))
        item = CtlFrameListGetRelatedShownItem(
            popup, down ? CTL_FRAMELIST_FIRST : CTL_FRAMELIST_LAST, 0, &code);
    else
    {
        item = CtlFrameListGetRelatedShownItem(
            popup, down ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_BEFORE, selected, &code);
        // Past either end the walk goes back to the typed text. With A and B shown, Down gives A,
        // then B, then what was typed.
        if (!item)
        {
            FrameSendMsg(popup, 100, 0, 0);
            CtlEditSetText(frameId, a->typed.Ptr());
            return;
        }
    }
    if (!item)
        return;
    FrameSendMsg(popup, 102, code, 0);
    TArray<char16_t> itemText{32};
    IItemText(item, &itemText);
    CtlEditSetText(frameId, itemText.Ptr());
    // Setting the text can run other handlers, so the popup and then the item are checked before
    // they are measured.
    if (!FrameIsValid(popup))
        return;
    // The item's rect in the page's coordinates, for the view to bring into view.
    const unsigned page = CtlViewGetPageFrame(popup);
    if (!page || !FrameIsValid(item))
        return;
    const Rect root = FrameGetOuterRect(item);
    const Vec2 lo = FrameMapPoint(0, {root.x0, root.y0}, page);
    const Vec2 hi = FrameMapPoint(0, {root.x1, root.y1}, page);
    CtlViewEnsureVisible(popup, {lo.x, lo.y, hi.x, hi.y});
}

void IPopupNotify(IAutoComplete* a, const FrameNotifyMsg& n)
{
    if (n.notifyId != 7)
        return;
    // The list wraps its items' notifications in its own number 7; the record inside tells which
    // item sent what.
    const CtlFrameListNotify& r = *(const CtlFrameListNotify*)n.wparam;
    const unsigned frameId = a->frame;
    if (r.notifyId == ITEM_NOTIFY_CLICK)
    {
        TArray<char16_t> itemText{32};
        IItemText(r.itemFrame, &itemText);
        const uint32_t length = itemText.Count() ? itemText.Count() - 1 : 0;
        // Caret at the end and anchor at 0 select the whole text, so further typing replaces it.
        IPutText(frameId, itemText.Ptr(), length, 0);
        if (FrameIsValid(frameId))
            IAcClose(a);
    }
    else if (r.notifyId == ITEM_NOTIFY_DECODED && r.wparam == 0)
    {
        // The edit is read again, as its text may have changed since the item was made.
        TArray<char16_t> text{64};
        IEditText(frameId, &text);
        IArrived(*a, n.childId, r.itemCode, text);
    }
}

// Replaces the candidates by mark and sweep. Entries also in the new list keep their code and
// popup item, new ones are added, the rest removed. From "a", "b" to "b", "c": b is marked again,
// c is added, and a still has the old mark and goes. A null list removes all.
void ISetCandidates(IAutoComplete* a, const char16_t* strings)
{
    a->generation ^= 1;
    const unsigned popup = IAcPopup(*a);
    for (const char16_t* s = strings; s && *s; s += StrLen(s) + 1)
    {
        const uint32_t hash = StrHashI(s);
        IEntry* found = nullptr;
        for (IEntry* e : a->entries)
            if (e->hash == hash && !StrCmpI(e->text.Ptr(), s))
            {
                found = e;
                break;
            }
        if (found)
        {
            found->generation = a->generation;
            continue;
        }
        IEntry* e = new IEntry;
        e->text.Append(s, StrLen(s) + 1);
        e->hash = hash;
        e->generation = a->generation;
        e->code = a->nextCode++;
        a->entries.Add(e);
        // A closed popup needs nothing here; IAcOpen reads the entries when it next opens.
        if (popup && FrameIsValid(popup))
        {
            IAddItem(*a, popup, *e);
            TArray<char16_t> text{64};
            IEditText(a->frame, &text);
            IArrived(*a, popup, e->code, text);
        }
    }
    // Runs backwards because DeleteOrdered moves later entries down; those were already visited,
    // and insertion order is kept.
    for (unsigned i = a->entries.Count(); i-- > 0;)
    {
        IEntry* e = a->entries[i];
        if (e->generation == a->generation)
            continue;
        if (popup && FrameIsValid(popup) && CtlFrameListGetItemFrameId(popup, e->code))
            FrameSendMsg(popup, 86, e->code, 0);
        a->entries.DeleteOrdered(i);
        delete e;
    }
}

// Places the popup under the edit, or above it when there is no room. Only the height comes from
// measuring; the width follows the edit.
void IAcLayout(const IAutoComplete& a, const FrameMsgLayout& l)
{
    const unsigned popup = IAcPopup(a);
    if (!popup)
        return;
    const CtlEditAutoCompleteMetrics m = IAcMetrics(a.frame);
    const Rect& edit = l.outer;
    // An edit 200 wide with xOffset 10 and widthExtra 4 gives 194; the result is not allowed below
    // 0.
    const float width = std::max(edit.x1 - edit.x0 - m.xOffset + m.widthExtra, 0.0f);
    const Vec2 size = FrameMeasure(popup, {width, m.maxHeight});
    if (!FrameIsValid(popup))
        return;
    const float x = edit.x0 + m.xOffset;
    float y = edit.y0 + m.offsetBelow - size.y;
    // Y grows upwards, so a negative root y is past the bottom edge. With no offsets, an edit
    // whose lower edge is at root height 30 and a popup 50 high give -20, and the popup goes
    // above.
    if (FrameMapPoint(a.frame, {x, y}, 0).y < 0)
        y = edit.y1 + m.offsetAbove;
    FrameSetRect(popup, {x, y}, {width, size.y});
}

} // namespace

uintptr_t CtlEditAutoComplete(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IAutoComplete* a = CtlProps<IAutoComplete>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlEditProc;
            return 0;
        case FRAME_MSG_CREATE:
            a = new IAutoComplete;
            a->frame = hdr.frameId;
            // Begins as an empty, terminated string, so its pointer can be passed as text from the
            // start.
            a->typed.Add(0);
            *hdr.param = (uintptr_t)a;
            return 0;
        case FRAME_MSG_DESTROY:
            delete a;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_NOTIFY_SELF:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (a && n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            {
                if (lparam)
                    *(uintptr_t*)lparam = 0;
                ITextChanged(a, hdr.styles);
                // The base class must not get the message for an edit that the handler destroyed.
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_KEY_DOWN:
        {
            const uint32_t key = ((const FrameKeyMsg*)wparam)->key;
            // Both keys stop here, even with the popup closed, and do not reach the edit below.
            if (a && (key == OS_KEY_DOWN || key == OS_KEY_UP))
            {
                IMove(a, key == OS_KEY_DOWN);
                return 0;
            }
            break;
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // The id is compared as well as the code, so only the present popup is heard.
            if (a && n.childCode == POPUP && n.childId == IAcPopup(*a))
            {
                IPopupNotify(a, n);
                return 0;
            }
            break;
        }
        case FRAME_MSG_FOCUS:
            if (a)
            {
                // Losing focus closes the popup; gaining it opens one only under the ALWAYS style,
                // otherwise the next text change does.
                if (!wparam)
                    IAcClose(a);
                else if ((hdr.styles & CTL_EDIT_AUTOCOMPLETE_STYLE_ALWAYS) && !IAcPopup(*a))
                    IAcOpen(a);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_LAYOUT:
        {
            // The edit lays itself out first, then the popup is placed against its outer rect.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            if (a && FrameIsValid(hdr.frameId))
                IAcLayout(*a, *(const FrameMsgLayout*)wparam);
            return result;
        }
        case 96:
            if (a)
            {
                const TArray<char16_t>* list = (const TArray<char16_t>*)wparam;
                // A null or empty array is passed on as null, which clears the candidates.
                ISetCandidates(a, list && list->Count() ? list->Ptr() : nullptr);
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

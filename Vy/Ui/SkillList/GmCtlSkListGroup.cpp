// A skill list group: a collapsible header over a frame list of skill entries.
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include "Vy/Ui/Controls/UiCtlGame.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>

namespace skgroup
{

// Message and notification numbers here belong to the frame that receives or sends them, so equal
// values do not clash: 86 opens the header but destroys an item in the list, and 8 means three
// different things for header, list and group. Check which child a number goes to or comes from
// before reusing it.
enum : uint32_t
{
    HEADER_STYLES = 768,
    ENTRIES_STYLES = 0x8300,
    ITEM_GAMEPAD_FLAGS = 48,
    HEADER_MSG_GET_NAME = 85,
    HEADER_MSG_SET_OPEN = 86,
    HEADER_MSG_SET_TEXT = 87,
    HEADER_NOTIFY_CLICK = 7,
    HEADER_NOTIFY_NAME = 8,
    LIST_NOTIFY_ITEM = 7,
    LIST_NOTIFY_DESELECTED = 8,
    LIST_NOTIFY_SELECTED = 9,
    LIST_MSG_DESTROY_ITEM = 86,
    LIST_MSG_EMPTY = 91,
    LIST_MSG_SORT_ONE = 95,
    LIST_MSG_SET_LAYOUT = 96,
    LIST_MSG_SET_MEASURE = 97,
    LIST_MSG_SET_SORT = 98,
    LIST_MSG_CLEAR_SELECTION = 100,
    LIST_MSG_GET_SELECTION = 101,
    LIST_MSG_SELECT = 102,
    GROUP_NOTIFY_SELECT = 8,
    PLACE_HEADER = FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_FILL_X | FRAME_MARGIN_Y1, // 304
    PLACE_FILL = FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y,                       // 96
};
constexpr float LIST_INDENT = 10;

// The list fills this through a raw pointer when asked for its selection, so the size and order of
// the two words must match what it writes. The code is the child code of the selected item and
// counts only when has is nonzero.
struct ISelection
{
    uint32_t has;
    uint32_t code;
};

// The first item stands for all of them, so the grid functions need entries of equal size. An
// empty list gives zero, which both callers treat as nothing to arrange.
Vec2 IItemSize(const TArray<unsigned>& items)
{
    return items.Count() ? FrameMeasureUnbounded(items[0]) : Vec2{0, 0};
}

// Rows of icons, each row centred, stacked from the top.
void IGridLayout(const TArray<unsigned>& items, const FrameMsgLayout& layout)
{
    const Vec2 item = IItemSize(items);
    if (item.x <= 0 || item.y <= 0)
        return;
    // A 200 wide client with 48 wide items gives 4 columns and a left edge of (200 - 192) / 2 = 4.
    // The edge is worked out from full columns, so a short last row starts under the first column.
    // If one item is wider than the client, the edge turns negative.
    const unsigned columns = GmSkListGridColumns(layout.clientWidth, item.x);
    const float left = (layout.clientWidth - columns * item.x) / 2;
    for (unsigned i = 0; i < items.Count(); ++i)
    {
        const unsigned row = i / columns, column = i % columns;
        // Vertical positions count up from the bottom edge, so the first row sits at clientHeight
        // - item.y. With the numbers above, item 5 is row 1, column 1, at x = 52 and two item
        // heights below the top.
        FrameSetRect(items[i], {left + column * item.x, layout.clientHeight - (row + 1) * item.y}, item);
    }
}

// Must take its column count from the same helper as IGridLayout, or the measured height would not
// fit the rows that are later placed.
void IGridMeasure(const TArray<unsigned>& items, FrameMsgMeasure* measure)
{
    const Vec2 item = IItemSize(items);
    if (!items.Count() || item.x <= 0 || item.y <= 0)
    {
        measure->result = {0, 0};
        return;
    }
    const unsigned columns = GmSkListGridColumns(measure->availableWidth, item.x);
    // Rounds up so a partly filled row still gets its height: 9 items in 4 columns give (9 + 3) /
    // 4 = 3 rows. The division relies on GmSkListGridColumns returning at least 1.
    const unsigned rows = (items.Count() + columns - 1) / columns;
    measure->result = {std::min((float)columns, (float)items.Count()) * item.x, rows * item.y};
    if (items.Count() >= columns)
        measure->result.x = columns * item.x;
}

// Keeps one group's header and entry list in step. The owner drives it with GM_SKGROUP messages:
// Add and Remove change the list, the count and the header text together, while user and view are
// remembered here and passed on to present and later entries. Notifications from the two children
// are translated in OnNotify and sent to the parent. The group does not open itself on a header
// click; it only reports the click and waits for GM_SKGROUP_MSG_SET_EXPANDED.
class CGmSkListGroup : public CtlInstance<CGmSkListGroup>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GmSkListGroupCreate& create = *(const GmSkListGroupCreate*)createParam;
        m_sortCode = create.sortCode;
        // The title is copied because HeaderText needs it again at every count change, long after
        // the creation data has been used. A null title simply adds no characters.
        for (const uint16_t* c = create.title; c && *c; ++c)
            m_title.Add(*c);
        // The terminator is added even for an empty title, so a count of 1 means no text, and the
        // test below then creates no header. The rest of the class therefore has to cope with a
        // missing header.
        m_title.Add(0);
        if (m_title.Count() > 1)
            if (const unsigned header = FrameCreate(m_frameId, HEADER_STYLES, GM_SKGROUP_CHILD_HEADER,
                                                    UiCtlGroupHeaderFrameProc, (uintptr_t)m_title.Ptr(), nullptr))
                FrameSendMsg(header, HEADER_MSG_SET_OPEN, m_expanded, 0);
        const unsigned list =
            FrameCreate(m_frameId, ENTRIES_STYLES, GM_SKGROUP_CHILD_ENTRIES, CtlFrameListSelectProc, 0, nullptr);
        FrameSendMsg(list, LIST_MSG_SET_SORT, (uintptr_t)create.entryComparator, 0);
        // m_expanded is still 0 here, so the list starts hidden and takes no room until the owner
        // expands the group.
        FrameShow(list, m_expanded != 0);
        // Runs after the header exists, so the header shows a count of zero from the start.
        HeaderText();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const unsigned list = List();
        switch (hdr.msgId)
        {
            // Layout and notifications return false, the same answer as for messages the group
            // does not know; the handled GM_SKGROUP messages set the result to 0 and return true.
            case FRAME_MSG_LAYOUT: Layout(*(const FrameMsgLayout*)wparam); return false;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case GM_SKGROUP_MSG_CLEAR_SELECTION: FrameSendMsg(list, LIST_MSG_CLEAR_SELECTION, 0, 0); break;
            // Makes sure something is selected: an existing selection stays as it is, otherwise
            // the first item in the list is chosen. An empty list is left without a selection.
            case GM_SKGROUP_MSG_SELECTED:
                if (!Selection().has)
                {
                    uint32_t code = 0;
                    if (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code))
                        FrameSendMsg(list, LIST_MSG_SELECT, code, 0);
                }
                break;
            case GM_SKGROUP_MSG_ADD: Add(*(const GmSkListEntry*)wparam); break;
            case GM_SKGROUP_MSG_REMOVE: Remove((uint32_t)wparam); break;
            case GM_SKGROUP_MSG_IS_EMPTY:
                ASSERT_TEXT(lparam, "isEmpty");
                *(uint32_t*)lparam = m_entryCount == 0;
                break;
            case GM_SKGROUP_MSG_GET_TITLE:
            {
                ASSERT_TEXT(lparam, "decodedText");
                TArray<char16_t>* out = (TArray<char16_t>*)lparam;
                // Clears the caller's array first, so old text cannot survive when there is no
                // header to answer.
                out->SetCount(0);
                if (const unsigned header = FrameGetChild(m_frameId, GM_SKGROUP_CHILD_HEADER))
                    FrameSendMsg(header, HEADER_MSG_GET_NAME, 0, lparam);
                // The caller gets a terminated string in every case; without a header the result
                // is a lone zero.
                if (!out->Count() || (*out)[out->Count() - 1] != 0)
                    out->Add(0);
                break;
            }
            case GM_SKGROUP_MSG_GET_SELECTION:
            {
                ASSERT_TEXT(lparam, "selection");
                GmSkListEntry* out = (GmSkListEntry*)lparam;
                *out = {};
                const ISelection s = Selection();
                // With nothing selected, or a code that no longer matches a child, the caller
                // receives the zeroed entry written above.
                if (s.has)
                    if (const unsigned item = FrameGetChild(list, s.code))
                        FrameSendMsg(item, GM_SKENTRY_MSG_GET_ENTRY, 0, lparam);
                break;
            }
            case GM_SKGROUP_MSG_COPY_COUNT:
                ASSERT_TEXT(lparam, "copyCount");
                *(uint32_t*)lparam = Copies((uint32_t)wparam);
                break;
            case GM_SKGROUP_MSG_GET_ENTRIES:
            {
                ASSERT_TEXT(lparam, "skillEntries");
                TArray<GmSkListEntry>* out = (TArray<GmSkListEntry>*)lparam;
                // Entries are appended in sibling order and the array is not cleared, unlike the
                // title request, so a caller can gather several groups into one array.
                for (unsigned item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
                     item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
                {
                    GmSkListEntry e = {};
                    FrameSendMsg(item, GM_SKENTRY_MSG_GET_ENTRY, 0, (uintptr_t)&e);
                    out->Add(e);
                }
                break;
            }
            case GM_SKGROUP_MSG_GET_SORT_CODE:
                ASSERT_TEXT(lparam, "sortCode");
                *(uint32_t*)lparam = m_sortCode;
                break;
            case GM_SKGROUP_MSG_SELECT:
                // Only copy 0 of a skill can be selected this way. Ids of 0x10000 and above do not
                // fit the skill part of an item code and are ignored, as are skills the group does
                // not hold; the message still counts as handled.
                if (wparam < 0x10000 && FrameGetChild(list, GmSkListItemCode((uint32_t)wparam, 0)))
                    FrameSendMsg(list, LIST_MSG_SELECT, GmSkListItemCode((uint32_t)wparam, 0), 0);
                break;
            case GM_SKGROUP_MSG_SET_USER:
                if ((uint32_t)wparam != m_user)
                {
                    m_user = (uint32_t)wparam;
                    ToEntries(GM_SKENTRY_MSG_SET_USER, m_user);
                }
                break;
            case GM_SKGROUP_MSG_SET_VIEW: SetView((uint32_t)wparam); break;
            case GM_SKGROUP_MSG_SET_EXPANDED: SetExpanded((uint32_t)wparam != 0); break;
            default: return false;
        }
        *result = 0;
        return true;
    }

    // Measures the header first and gives the list what remains. Heights add up, while the width
    // is the larger of the two: a header of 100 and a list of 95 with the indent of 10 give 105. A
    // hidden list adds nothing, so a collapsed group is as tall as its header.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        Rect m = {0, 0, msg->availableWidth, msg->availableHeight};
        Vec2 occupied = {0, 0};
        const unsigned header = FrameGetChild(m_frameId, GM_SKGROUP_CHILD_HEADER);
        if (header)
            FrameMeasureInMargins(header, PLACE_HEADER, &m, &occupied, nullptr);
        const unsigned list = List();
        if (list && FrameIsShown(list))
        {
            // The indent applies only under a header. Layout takes the same step under the same
            // conditions, and the two must stay alike.
            if (header)
                FrameMarginsConsume(LIST_INDENT, FRAME_MARGIN_X0, &m);
            Vec2 inner = {0, 0};
            FrameMeasureInMargins(list, PLACE_HEADER, &m, &inner, nullptr);
            occupied.x = std::max(occupied.x, inner.x + (header ? LIST_INDENT : 0));
            occupied.y += inner.y;
        }
        msg->result = occupied;
    }

private:
    unsigned List() const { return FrameGetChild(m_frameId, GM_SKGROUP_CHILD_ENTRIES); }

    ISelection Selection() const
    {
        // Zeroed first, so the selection reads as absent if the list writes nothing.
        ISelection s = {};
        FrameSendMsg(List(), LIST_MSG_GET_SELECTION, 0, (uintptr_t)&s);
        return s;
    }

    // Counts copies by probing codes 0, 1, 2 and so on until one is missing. This is right only
    // while the copies of a skill are numbered without gaps, which Add and Remove maintain. Ids
    // too large for an item code give 0.
    uint32_t Copies(uint32_t skill) const
    {
        uint32_t copies = 0;
        if (skill < 0x10000)
            while (copies < 0x10000 && FrameGetChild(List(), GmSkListItemCode(skill, copies)))
                ++copies;
        return copies;
    }

    void ToEntries(uint32_t msg, uint32_t value)
    {
        const unsigned list = List();
        for (unsigned item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
            FrameSendMsg(item, msg, value, 0);
    }

    // Rebuilds the whole header text from the stored title and the current count. Call it after
    // each change of m_entryCount; without a header it does nothing.
    void HeaderText()
    {
        if (const unsigned header = FrameGetChild(m_frameId, GM_SKGROUP_CHILD_HEADER))
            FrameSendMsg(header, HEADER_MSG_SET_TEXT,
                         (uintptr_t)TextEncodeStringArgs(GM_SKGROUP_TEXT_HEADER, TEXT_PARAM_CODED_FIRST, m_title.Ptr(),
                                                         TEXT_PARAM_NUMBER_FIRST, m_entryCount, 0u),
                         0);
    }

    void Add(const GmSkListEntry& entry)
    {
        ASSERT_TEXT(entry.skillId < 0x10000, "skillId < (1 << 16)");
        // The number of copies is also the next free index: with copies 0 and 1 present, the new
        // one becomes 2.
        const uint32_t copy = Copies(entry.skillId);
        ASSERT_TEXT(copy < 0x10000, "copyIndex < (1 << 16)");
        // The group's own no-card style is handed down, so each entry is created with the same
        // setting as its group.
        const uint32_t styles = FrameTestStyles(m_frameId, GM_SKLIST_STYLE_NO_CARD);
        const unsigned item = CtlFrameListCreateItem(List(), styles, GmSkListItemCode(entry.skillId, copy),
                                                     GmCtlSkListEntryProc, (uintptr_t)&entry);
        ASSERT_TEXT(item, "itemFrameId");
        // A new entry knows neither user nor view, and ToEntries reaches only entries that exist
        // when it runs, so both values are sent here.
        FrameSendMsg(item, GM_SKENTRY_MSG_SET_USER, m_user, 0);
        FrameSendMsg(item, GM_SKENTRY_MSG_SET_VIEW, m_view, 0);
        ++m_entryCount;
        HeaderText();
        FrameGamepadSetFlags(item, ITEM_GAMEPAD_FLAGS, 0);
    }

    void Remove(uint32_t skill)
    {
        const uint32_t copies = Copies(skill);
        ASSERT_TEXT(copies, "skillCopyCount");
        // Destroys the highest copy, whichever one the user may have had in mind: from copies 0, 1
        // and 2 it takes 2. Removing a lower one would leave a gap and make Copies stop too early.
        FrameSendMsg(List(), LIST_MSG_DESTROY_ITEM, GmSkListItemCode(skill, copies - 1), 0);
        ASSERT_TEXT(m_entryCount, "m_entryCount");
        --m_entryCount;
        HeaderText();
    }

    void SetView(uint32_t view)
    {
        if (view == m_view)
            return;
        m_view = view;
        ToEntries(GM_SKENTRY_MSG_SET_VIEW, view);
        // Both icon views use the grid functions above. For other views null is sent, which takes
        // the grid functions off the list again.
        const bool grid = view == GM_SKLIST_VIEW_LARGE || view == GM_SKLIST_VIEW_SMALL;
        FrameSendMsg(List(), LIST_MSG_SET_LAYOUT, grid ? (uintptr_t)IGridLayout : 0, 0);
        FrameSendMsg(List(), LIST_MSG_SET_MEASURE, grid ? (uintptr_t)IGridMeasure : 0, 0);
    }

    void SetExpanded(bool expanded)
    {
        // The comparison works because m_expanded holds only 0 or 1; the message handler reduces
        // its argument to a bool before calling.
        if ((uint32_t)expanded == m_expanded)
            return;
        m_expanded = expanded;
        if (const unsigned header = FrameGetChild(m_frameId, GM_SKGROUP_CHILD_HEADER))
            FrameSendMsg(header, HEADER_MSG_SET_OPEN, expanded, 0);
        FrameShow(List(), expanded);
        // Showing or hiding the list changes the group's measured height, so the parent has to
        // arrange its children again as well.
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    // Mirrors OnMeasure, except that the list is placed to fill all the space left by the header
    // rather than take its measured height.
    void Layout(const FrameMsgLayout& layout)
    {
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        const unsigned header = FrameGetChild(m_frameId, GM_SKGROUP_CHILD_HEADER);
        if (header)
            FramePlaceInMargins(header, PLACE_HEADER, &m, nullptr);
        const unsigned list = List();
        if (list && FrameIsShown(list))
        {
            if (header)
                FrameMarginsConsume(LIST_INDENT, FRAME_MARGIN_X0, &m);
            FramePlaceInMargins(list, PLACE_FILL, &m, nullptr);
        }
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // The child is tested before the notification id, because 7 and 8 are used by both header
        // and list with different meanings.
        if (n.childCode == GM_SKGROUP_CHILD_HEADER)
        {
            if (n.notifyId == HEADER_NOTIFY_CLICK)
                FrameNotifyParent(m_frameId, GM_SKGROUP_NOTIFY_TOGGLE, 0, 0);
            else if (n.notifyId == HEADER_NOTIFY_NAME)
                FrameNotifyParent(m_frameId, GM_SKGROUP_NOTIFY_RESORT, 0, 0);
            return;
        }
        if (n.childCode != GM_SKGROUP_CHILD_ENTRIES)
            return;
        switch (n.notifyId)
        {
            case LIST_NOTIFY_DESELECTED: FrameNotifyParent(m_frameId, GM_SKGROUP_NOTIFY_SELECTION_CLEARED, 0, 0); break;
            case LIST_NOTIFY_SELECTED:
            {
                // The entry is read into a local before the parent hears anything, so the second
                // notification does not depend on the item still being there after the first has
                // been handled.
                GmSkListEntry entry = {};
                if (const unsigned item = FrameGetChild(List(), (uint32_t)n.wparam))
                    FrameSendMsg(item, GM_SKENTRY_MSG_GET_ENTRY, 0, (uintptr_t)&entry);
                FrameNotifyParent(m_frameId, GROUP_NOTIFY_SELECT, 0, 0);
                if (FrameIsValid(m_frameId))
                    FrameNotifyParent(m_frameId, GM_SKGROUP_NOTIFY_SELECTION, (uintptr_t)&entry, 0);
                break;
            }
            case LIST_NOTIFY_ITEM:
            {
                // Item notifications arrive wrapped: the list passes a record holding the entry's
                // own id, parameters and item code. Drag notifications go up with their parameters
                // unchanged.
                const CtlFrameListNotify* item = (const CtlFrameListNotify*)n.wparam;
                if (!item)
                    break;
                if (item->notifyId == GM_SKENTRY_NOTIFY_DRAG_SIZE)
                    FrameNotifyParent(m_frameId, GM_SKGROUP_NOTIFY_DRAG_SIZE, item->wparam, item->lparam);
                else if (item->notifyId == GM_SKENTRY_NOTIFY_DRAG_ALLOWED)
                    FrameNotifyParent(m_frameId, GM_SKGROUP_NOTIFY_DRAG_ALLOWED, item->wparam, item->lparam);
                else if (item->notifyId == GM_SKENTRY_NOTIFY_NAME)
                    FrameSendMsg(List(), LIST_MSG_SORT_ONE, item->itemCode, 0);
                break;
            }
            default: break;
        }
    }

    TArray<uint16_t> m_title;
    // Kept for the owner, which reads it back with GM_SKGROUP_MSG_GET_SORT_CODE; the group itself
    // never orders anything by it.
    uint32_t m_sortCode = 0xFFFFFFFF;
    uint32_t m_user = 0;
    // Kept by hand beside the list, so creating or destroying an item anywhere but in Add and
    // Remove would make the header count and the empty answer wrong.
    uint32_t m_entryCount = 0;
    uint32_t m_expanded = 0;
    // Starts at a value SetView is not expected to receive, so the first real view differs from it
    // and gets applied.
    uint32_t m_view = GM_SKLIST_VIEW_MODES;
};

} // namespace skgroup

unsigned GmSkListGridColumns(float width, float itemWidth)
{
    // Written as negated comparisons so that NaN is caught along with zero and negative sizes.
    if (!(itemWidth > 0) || !(width > 0))
        return 1;
    const float columns = std::floor(width / itemWidth);
    // The limits are applied before the conversion, since turning a float too large for unsigned
    // is undefined. An infinite width with a finite item gives 4096; an item wider than the space
    // still gets one column.
    return columns < 1 ? 1 : columns > 4096 ? 4096 : (unsigned)columns;
}

// Returns 1 only when A's name sorts after B's, and 0 for both equal and earlier names, so it is
// an out-of-order test and not a three-way comparison. A frame that supplies no name counts as an
// empty string.
int GmSkListEntryByName(unsigned frameA, unsigned frameB)
{
    TArray<char16_t> a, b;
    FrameSendMsg(frameA, GM_SKENTRY_MSG_GET_NAME, 0, (uintptr_t)&a);
    FrameSendMsg(frameB, GM_SKENTRY_MSG_GET_NAME, 0, (uintptr_t)&b);
    return StrCmp(a.Count() ? a.Ptr() : u"", b.Count() ? b.Ptr() : u"") > 0;
}

uintptr_t GmCtlSkListGroupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return skgroup::CGmSkListGroup::FrameProc(hdr, wparam, lparam);
}

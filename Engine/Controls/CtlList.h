// Lists: the multi-column list, the drop-down list and the frame list.
//
// CtlList shows rows of fields under fixed columns whose widths are fractions of its inner width.
// A field holds any mix of coded text (decoded in the background; re-decoded on a language
// change), images of the list's image list, a user value, user flags, a colour with text
// effects and a block of caller data. The list keeps one selection (a row whose column-0 field
// has user flag bit 0 is never selected), a top row with a vertical scroll bar, the hovered
// field, keys (arrows walk the selectable rows), the wheel (a row per event), an optional header
// row that never scrolls, and an optional bottom origin; it tells its parent of clicks, hovers,
// drags and selection changes. Each field's text is laid out once into models kept with the
// field: scrolling draws only the rows that come into view, and what one frame costs does not
// grow with the number of rows. Texts go through messages 103-105 to its own top class, the
// selection as element 1; with the owner-draw style the parent measures and draws every field.
//
// CtlDropList is a closed box showing the selected item's text that opens a CtlList as a popup
// under it (above it when there is no room below), with arrow keys, type-ahead and an optional
// sort function.
//
// CtlFrameListProc holds item frames made by the list for its owner and addressed by child code:
// it creates, finds, shows, hides, orders and sorts them (a stable sort by a handler), lays them
// out (by default stacked from the top, each as wide as the list) and measures them.
// CtlFrameListSelectProc, stacked on it, adds one selected item.
//
// Interface thread only; nothing is locked. Bad indices and mismatched records are assertions.
#pragma once

#include "Engine/Controls/Ctl.h"

// ---- Multi-column list ------------------------------------------------------------------------

constexpr uint32_t CTL_LIST_STYLE_HEADER = 0x2000;
constexpr uint32_t CTL_LIST_STYLE_SCROLL_LEFT = 0x4000;
constexpr uint32_t CTL_LIST_STYLE_NO_SELECT = 0x8000;
constexpr uint32_t CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000;
constexpr uint32_t CTL_LIST_STYLE_OWNER_DRAW = 0x20000;
constexpr uint32_t CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000;

constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;
constexpr uint32_t CTL_LIST_INDEX_NULL = 0xFFFFFFFF;
constexpr uint32_t CTL_LIST_CHILD_SCROLL = 0;

// User flags of a field.
constexpr uint32_t CTL_LIST_FLAG_UNSELECTABLE = 0x1; // the column-0 field decides for its row
constexpr uint32_t CTL_LIST_FLAG_ONE_LINE = 0x2;

// The record through which callers insert, find, read and change fields.
struct CtlListItem
{
    enum : uint32_t
    {
        FIELD_DATA = 0x1,
        FIELD_FLAGS = 0x2,
        FIELD_IMAGES = 0x4,
        FIELD_INDEX = 0x8, // insert at index
        FIELD_VALUE = 0x10,
        FIELD_TEXT = 0x20,
        FIELD_STYLE = 0x40, // colour and effect flags
    };
    uint32_t fieldMask;
    uint32_t dataBytes;
    void* data;
    uint32_t userFlags;
    uint32_t imageCount;
    uint32_t* images; // indices into the list's image list
    uint32_t index;   // row, in and out
    uint32_t column;  // taken as 0 in a list of one column
    uintptr_t value;
    uint32_t textChars; // capacity of the buffer when reading
    union
    {
        const uint16_t* coded; // writing
        char16_t* buffer;      // reading
    } text;
    uint32_t color; // ARGB
    uint32_t effects;
};

// The create parameter (null: one column of width 1).
struct CtlListCreate
{
    uint32_t columns;
    const float* widths;            // columns - 1 fractions; the last column takes the rest
    const CtlListItem* headerItems; // one per column, with CTL_LIST_STYLE_HEADER
};

// Message 92 to its own top class, zeroed: what a skin answers.
struct CtlListMetrics
{
    FrameProc scrollProc; // stacked on the scroll bar
    float left;
    float bottom;
    float right;
    float top;
    float rowSpacing;
    float columnSpacing;
};

// wparam of messages 87 and 96.
struct CtlListPair
{
    uint32_t a;
    uint32_t b;
};

// wparam of message 89: the hit test of a point of the list.
struct CtlListHitTest
{
    float x;
    float y;
    uint32_t row;    // out, CTL_LIST_INDEX_NULL for none
    uint32_t column; // out
};

// wparam of messages 95 and 97, and of notifications 11 and 17 (the point in the parent's
// coordinates there).
struct CtlListRowPoint
{
    uint32_t row; // CTL_LIST_INDEX_NULL: the selection
    float x;
    float y;
};

// Notification records.
struct CtlListNotifyDoubleClick // 7
{
    uint32_t row;
    uint32_t column;
    Vec2 parentPoint;
};
struct CtlListNotifyPress // 9
{
    uint32_t row;
    uint32_t column;
    uintptr_t value;
    Vec2 parentPoint;
    Vec2 fieldPoint;
    float fieldWidth;
    float rowHeight;
    uint32_t buttons;
    uint32_t modifiers;
};
struct CtlListNotifyDraw // 10
{
    uint32_t row;
    uint32_t column;
    Rect rect;
    Vec2 position;
    TArray<HGrModel>* models;
};
struct CtlListNotifyMeasure // 12
{
    uint32_t row;
    uint32_t column;
    float availableWidth;
    float availableHeight;
    Vec2* size; // preset {0, 0}
};
struct CtlListNotifyDrag // 13-16 for frame messages 38, 39, 40, 42
{
    uint32_t row;
    uintptr_t value;
    Vec2 parentPoint;
    Vec2 fieldPoint;
    const void* drag;
};
struct CtlListNotifyHover // 19 entered, 20 left
{
    uint32_t row;
    uint32_t column;
    uintptr_t value;
    Vec2 parentPoint;
    Vec2 fieldPoint;
};

// Messages (wparam unless said): 84 insert a row (one CtlListItem per column); 85 delete every
// row but the header; 86 delete a row (CTL_LIST_INDEX_NULL: the selection); 87 invalidate
// CtlListPair {row, column} (NULL column: the row, both NULL: everything); 88 find (the row or
// NULL into index); 89 hit test; 90 read a field; 91, 93, 94 row count, top row, selection
// through wparam; 95, 97 notify 11 or 17 about a row; 96 move CtlListPair {source,
// destination}; 98 set the image list (HFrameImageList, 0 clears); 99 change a field's fields;
// 100 set the top row; 101 stack a procedure on the scroll bar; 102 select without notifying.
// Sent to itself: 92 metrics (lparam); 103 / 104 / 105 draw a text record (FrameTextMsg) of a
// field, an unselectable field, a field of the selected row.
uintptr_t CtlList(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Drop-down list ---------------------------------------------------------------------------

constexpr uint32_t CTL_DROPLIST_STYLE_ONE_LINE = 0x2000;
constexpr uint32_t CTL_DROPLIST_INDEX_NULL = 0xFFFFFFFF;
constexpr uint32_t CTL_DROPLIST_CHILD_POPUP = 0;

// Non-zero when item a sorts before item b.
using CtlDropListSortFunc = int (*)(const char16_t* textA, uintptr_t valueA, const char16_t* textB,
                                    uintptr_t valueB);

// Message 89 to its own top class, zeroed: the popup's procedure and where it goes.
struct CtlDropListPopupQuery
{
    FrameProc popupProc;
    float leftOffset;
    float widthExtra;
    float bottomOffset;
    float topOffset;
};

struct CtlDropListItem // wparam of messages 84 and 85
{
    const uint16_t* coded;
    uintptr_t value;
};

struct CtlDropListText // wparam of message 91
{
    uint32_t index;
    uint32_t chars;
    char16_t* buffer;
};

struct CtlDropListValue // wparam of messages 92 and 97
{
    uint32_t index;
    uintptr_t value; // out for 92
};

// Create parameter: zero-terminated coded texts one after the other, ended by an empty one, or
// null. Messages: 84 add, 85 add unselectable, 86 clear, 87 close, 88 item count (wparam out), 90
// selection (wparam out), 91 text, 92 value, 93 open, 94 popup's maximum height (wparam ->
// float), 95 select (NULL: the last item), 96 sort function, 97 set a value; 98 draws the shown
// text (sent to itself). Notifications: 7 the user changed the selection (wparam the index), 8
// the popup closed, 9 the user opened it.
uintptr_t CtlDropList(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlDropListAddItem(unsigned frameId, const uint16_t* coded, uintptr_t value);
uintptr_t CtlDropListAddDisabledItem(unsigned frameId, const uint16_t* coded, uintptr_t value);
uint32_t CtlDropListGetItemCount(unsigned frameId);
uint32_t CtlDropListGetSelection(unsigned frameId);
uintptr_t CtlDropListGetItemValue(unsigned frameId, uint32_t index);
uintptr_t CtlDropListSetItemValue(unsigned frameId, uint32_t index, uintptr_t value);
uintptr_t CtlDropListOpen(unsigned frameId);
bool CtlDropListIsOpen(unsigned frameId);

// ---- Frame list -------------------------------------------------------------------------------

constexpr uint32_t CTL_FRAMELIST_STYLE_HIDDEN_TAKE_PART = 0x2000; // hidden items lay out too
constexpr uint32_t CTL_FRAMELIST_STYLE_WIDEST = 0x4000;   // measured width: the widest item's
constexpr uint32_t CTL_FRAMELIST_STYLE_RESELECT = 0x8000; // a selected item going away passes it on
constexpr uint32_t CTL_FRAMELIST_STYLE_SELECT_FIRST = 0x10000; // the first item selects itself

// Item relations of messages 87, 88 and 93.
enum : uint32_t
{
    CTL_FRAMELIST_AFTER = 0,
    CTL_FRAMELIST_BEFORE = 1,
    CTL_FRAMELIST_FIRST = 2, // 93: to the front
    CTL_FRAMELIST_LAST = 3,  // 93: to the back
};

// The items in child order (the shown ones, or all with the hidden-take-part style).
using CtlFrameListLayoutHandler = void (*)(const TArray<unsigned>& items,
                                           const FrameMsgLayout& layout);
using CtlFrameListMeasureHandler = void (*)(const TArray<unsigned>& items,
                                            FrameMsgMeasure* measure);
// Non-zero when item frame a belongs after item frame b.
using CtlFrameListSortHandler = int (*)(unsigned frameA, unsigned frameB);

struct CtlFrameListItemCreate // wparam of message 85
{
    uint32_t styles;
    uint32_t code;
    FrameProc proc;
    uintptr_t createParam;
};

struct CtlFrameListRelated // wparam of messages 87 and 88
{
    uint32_t relation;
    uint32_t siblingCode;
    unsigned* frame; // out, may be null
    uint32_t* code;  // out, may be null
};

struct CtlFrameListMove // wparam of message 93
{
    uint32_t code;
    uint32_t relation;
    uint32_t siblingCode;
};

struct CtlFrameListShow // wparam of message 99
{
    uint32_t code;
    uint32_t show;
};

// wparam of notification 7: an item's notification passed on.
struct CtlFrameListNotify
{
    unsigned itemFrame;
    uint32_t itemCode;
    uint32_t notifyId;
    uintptr_t wparam;
    uintptr_t lparam;
};

// Messages: 84 destroy every item; 85 create (lparam -> the new frame id); 86 destroy by code;
// 87 related item; 88 related shown item; 89 frame of a code (lparam out); 90 an item's root rect
// (lparam -> Rect); 91 empty (lparam out); 92 shown (lparam out); 93 move; 94 sort all; 95 sort
// one (wparam code); 96, 97, 98 set the layout, measure and sort handlers; 99 show or hide.
// The selection class adds 100 clear, 101 {has selection, code} through lparam, 102 select; it
// sends items 84 (no longer selected) and 85 (selected) and tells the parent 8 (deselected) and 9
// (selected) with the code; items ask for the selection with their notification 8.
uintptr_t CtlFrameListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlFrameListSelectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
unsigned CtlFrameListCreateItem(unsigned frameId, uint32_t styles, uint32_t code, FrameProc proc,
                                uintptr_t createParam);
// The item frame (0 for none) and its code (0 for none) through *code when given.
unsigned CtlFrameListGetRelatedItem(unsigned frameId, uint32_t relation, uint32_t siblingCode,
                                    uint32_t* code);
unsigned CtlFrameListGetRelatedShownItem(unsigned frameId, uint32_t relation, uint32_t siblingCode,
                                         uint32_t* code);
unsigned CtlFrameListGetItemFrameId(unsigned frameId, uint32_t code);
Rect CtlFrameListGetItemRect(unsigned frameId, uint32_t code);
uintptr_t CtlFrameListMoveItem(unsigned frameId, uint32_t code, uint32_t relation,
                               uint32_t siblingCode);
uintptr_t CtlFrameListShowItem(unsigned frameId, uint32_t code, bool show);
// True with a selection, its code through *selectedCode.
bool CtlFrameListGetSelection(unsigned frameId, uint32_t* selectedCode);

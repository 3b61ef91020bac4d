// Scroll bars, the scrolling view and the wheel accumulator.
//
// CtlScroll is a bar over an integer range with a page size and a position: two arrows, a track
// and a thumb whose length is the page's share of the range (at least 32 units, or half the
// track when that is shorter). It never moves itself in answer to the user: presses, held
// presses (repeating after 0.5 s, then every 0.1 s while the pointer still hits the same piece),
// thumb drags, arrow keys, ensure-visible requests and smooth scrolls all become notifications
// to the parent (7/8 a line toward larger/smaller positions, 9/10 a page, 11 a new position),
// and the parent sets the position with message 92. Position `min` is drawn at the top (left);
// the reverse style puts it at the bottom (right) and swaps the line and page notifications.
// Its pieces are drawn as elements 1-4 sent to its own top class (layer 4: arrows 1 and 2,
// track 3; layer 5: the thumb 4); a skin answers message 84 with {thickness, arrow length}.
//
// CtlView shows one page frame through a clipping frame, with scroll bars that come and go as
// the page overflows, an optional header, smooth wheel and arrow scrolling by a line step, and a
// notification 0x7FFFFFFF to its parent when the page's size changed. Control messages it does
// not know go on to the page; its own count down from 0x7FFFFFFF.
//
// CtlWheelAccum turns wheel deltas into whole steps of a step size, optionally forgetting what
// was left over when the direction reverses.
//
// Interface thread only; nothing is locked. Null out pointers and inverted ranges are assertions.
#pragma once

#include "Engine/Controls/Ctl.h"

// ---- Scroll bar -------------------------------------------------------------------------------

constexpr uint32_t CTL_SCROLL_STYLE_HORIZONTAL = 0x2000;
constexpr uint32_t CTL_SCROLL_STYLE_REVERSE = 0x4000;
constexpr uint32_t CTL_SCROLL_STYLE_ARROWS_ONLY = 0x8000;

// Pieces of the bar (message 85 and the element codes of a press).
enum : uint32_t
{
    CTL_SCROLL_ELEMENT_NONE = 0,
    CTL_SCROLL_ELEMENT_MAX_ARROW = 1, // bottom (right) arrow
    CTL_SCROLL_ELEMENT_MIN_ARROW = 2, // top (left) arrow
    CTL_SCROLL_ELEMENT_MAX_TRACK = 3, // track between the thumb and the max arrow
    CTL_SCROLL_ELEMENT_MIN_TRACK = 4, // track between the min arrow and the thumb
    CTL_SCROLL_ELEMENT_THUMB = 5,
};

// Create parameter: a coded caption, or null. An arrows-only bar with a caption is a
// spinner: the caption (a text control, child CTL_SCROLL_CHILD_CAPTION, decoded and drawn as the
// text control does) stands beside the arrows, which a vertical bar then keeps to a column of its
// thickness at its left edge (a press on the caption hits nothing), or between the two arrows of
// a horizontal bar; the bar measures the caption in. Other bars ignore the caption.
constexpr uint32_t CTL_SCROLL_CHILD_CAPTION = 0;

// Messages: 85 out pressed element; 86 out page; 87 out position; 88 out CtlScrollRange;
// 89 smooth scroll by wparam (signed); 90 ensure visible, wparam -> CtlScrollRange {first,
// last}; 91 set the page; 92 set the position; 93 set the range, wparam -> CtlScrollRange.
// Sent to its own top class: 84, wparam -> CtlScrollMetrics (zeroed: the defaults).
struct CtlScrollRange
{
    int32_t min;
    int32_t max;
};

struct CtlScrollMetrics
{
    float thickness;   // across the bar; 0: 12 when measured, the cross size when drawn
    float arrowLength; // along the bar; 0: the cross size
};

uintptr_t CtlScroll(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// True when the page is shorter than the range (page < max - min + 1).
bool CtlScrollIsNeeded(unsigned frameId);
CtlScrollRange* CtlScrollGetRange(CtlScrollRange* out, unsigned frameId);

// ---- Wheel accumulator ------------------------------------------------------------------------

constexpr uint32_t CTL_WHEEL_RESET_ON_REVERSE = 0x1;

struct CtlWheelAccum
{
    float remainder;
    float step; // kept as its magnitude
    uint32_t flags;
};

void CtlWheelAccumInit(CtlWheelAccum* accum, float step, uint32_t flags);
// The whole multiples of the step taken out of the remainder after adding delta (signed); a
// delta that is not finite is dropped.
float CtlWheelAccumAdd(CtlWheelAccum* accum, float delta);

// ---- Scrolling view ---------------------------------------------------------------------------

constexpr uint32_t CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000;
constexpr uint32_t CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000;

// Child codes of the view.
enum : uint32_t
{
    CTL_VIEW_CHILD_CLIP = 0,
    CTL_VIEW_CHILD_HEADER = 1,
    CTL_VIEW_CHILD_HSCROLL = 2,
    CTL_VIEW_CHILD_VSCROLL = 3,
};

// The view's own messages (the getters of Ctl.h and these).
constexpr uint32_t CTL_VIEW_MSG_SCROLL_PROC = 0x7FFFFFFD; // to itself: lparam -> FrameProc
constexpr uint32_t CTL_VIEW_MSG_SET_BARS_SHOWN = 0x7FFFFFFA;
constexpr uint32_t CTL_VIEW_MSG_ENSURE_VISIBLE = 0x7FFFFFF9;
constexpr uint32_t CTL_VIEW_MSG_CREATE_HEADER = 0x7FFFFFF8;
constexpr uint32_t CTL_VIEW_MSG_SET_HPOS = 0x7FFFFFF7;
constexpr uint32_t CTL_VIEW_MSG_SET_LINE_STEP = 0x7FFFFFF6;
constexpr uint32_t CTL_VIEW_MSG_CREATE_PAGE = 0x7FFFFFF5;
constexpr uint32_t CTL_VIEW_MSG_SET_VPOS = 0x7FFFFFF4;
constexpr uint32_t CTL_VIEW_MSG_SHOW_HEADER = 0x7FFFFFF3;
constexpr uint32_t CTL_VIEW_NOTIFY_CONTENT_SIZE = 0x7FFFFFFF;

// The page's or the header's frame: created with the styles (plus 0x300), the procedure and its
// create parameter. Also the view's create parameter (null: no page yet).
struct CtlViewCreate
{
    uint32_t styles;
    FrameProc proc;
    uintptr_t createParam;
};

// {page, min, max, pos} of a bar, zeros without one.
struct CtlViewBarData
{
    uint32_t page;
    int32_t min;
    int32_t max;
    int32_t pos;
};

// wparam of notification 0x7FFFFFFF: the state before the layout, then after it.
struct CtlViewContentSize
{
    struct State
    {
        float pageWidth;
        float pageHeight;
        CtlViewBarData horizontal;
        CtlViewBarData vertical;
    } before, after;
};

uintptr_t CtlView(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlViewSetBarsShown(unsigned frameId, bool shown);
// The rect is in page coordinates, y up.
uintptr_t CtlViewEnsureVisible(unsigned frameId, const Rect& rect);
uintptr_t CtlViewCreateHeader(unsigned frameId, const CtlViewCreate& create);
uintptr_t CtlViewSetScrollBar2Pos(unsigned frameId, int32_t pos);
uintptr_t CtlViewSetLineStep(unsigned frameId, int32_t step);
uintptr_t CtlViewCreatePage(unsigned frameId, const CtlViewCreate& create);
uintptr_t CtlViewSetScrollBar3Pos(unsigned frameId, int32_t pos);
uintptr_t CtlViewShowHeader(unsigned frameId, bool show);

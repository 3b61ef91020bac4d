// The scroll bar: geometry by orientation, presses with repeat, thumb drags, keys, ensure-visible
// and the smooth scroll, all answered by notifications to the parent.
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"

#include <algorithm>
#include <cmath>

namespace
{

// Turns presses, drags, keys and smooth-scroll ticks into notifications to the parent, and draws
// the arrows, track and thumb that belong to the stored range, page and position. IScrollBar does
// the arithmetic along one axis, and its two subclasses map that axis onto y or x. Input does not
// move the stored position: the parent is told a direction (7 to 10) or a position (11), and the
// bar follows when messages 91 to 93 store new values. Hit tests work on the size of the last
// paint and the arrow length of the last metrics query, so handlers refresh the latter first.
constexpr float SCROLL_REPEAT_FIRST = 0.5f;
constexpr float SCROLL_REPEAT_NEXT = 0.1f;
constexpr float SCROLL_SMOOTH_TIME = 0.08f;
// Keeps the thumb large enough to grab on a long range; Thumb lowers it to half the track on a
// short bar.
constexpr float SCROLL_MIN_THUMB = 32;
constexpr float SCROLL_DEFAULT_THICKNESS = 12;
constexpr float SCROLL_DEFAULT_LENGTH = 24;
constexpr float SCROLL_CAPTION_GAP = 4;
constexpr uint32_t SCROLL_LAYER_TRACK = 4;
constexpr uint32_t SCROLL_LAYER_THUMB = 5;
constexpr uint32_t SCROLL_TIMER = 0;

// The state of a running smooth scroll, in positions held as floats so that slow movement is not
// lost to rounding. It exists while the scroll runs and is deleted on arrival or by a press.
struct IScrollSmooth
{
    float smoothTime;
    float current;
    float target;
    float velocity;
};

// The thumb's metrics between the track ends a (max arrow) and b (min arrow).
struct IScrollThumb
{
    float a;
    float b;
    // Length along the axis; the whole track when the page covers the range.
    float len;
    // Distance the thumb moves for one position, 0 when there is nothing to scroll.
    float step;
};

// One bar; the orientation is the variant.
class IScrollBar
{
public:
    IScrollBar(unsigned frameId, uint32_t axis) : m_frame(frameId), m_axis(axis) {}
    // Virtual because FRAME_MSG_DESTROY deletes the bar through this base; a smooth scroll still
    // running goes with it.
    virtual ~IScrollBar() { delete m_smooth; }

    // Full-thickness rects along the axis.
    virtual Rect MaxArrowRect(float c) const = 0;
    // For both arrows c is the end of the track next to that arrow.
    virtual Rect MinArrowRect(float c) const = 0;
    virtual Rect SpanRect(float from, float to) const = 0;
    // p lies beyond q toward the min end.
    virtual bool IsPast(float p, float q) const = 0;
    // An arrow length of 0 means square arrows, as long as the bar is thick. Each arrow gets at
    // most half the bar, so the two cannot overlap.
    virtual float TrackStart(float arrowLength) const = 0;
    virtual float TrackEnd(float a) const = 0;
    // From the edge facing the min end to the one facing the max end.
    virtual float ThumbOtherEdge(float edge, float len) const = 0;
    // The thumb edge that faces b; k is the thumb's offset in positions from its min end.
    virtual float ThumbEdgeAt(float b, float k, float step) const = 0;
    // The edge facing b while the pointer holds the thumb, limited so that both edges stay on the
    // track.
    virtual float ThumbEdgeDragged(float b, float a, float len) const = 0;
    // The distance from b to c toward the max end.
    virtual float FromMinEnd(float b, float c) const = 0;

    // The piece being pressed, NONE between presses. While it is the thumb, ThumbEdge follows the
    // pointer instead of m_pos.
    uint32_t m_element = CTL_SCROLL_ELEMENT_NONE;
    unsigned m_frame;
    // The size at the last paint, which hit tests rely on; layout and gamepad code swap in
    // m_layoutDims for a moment and put it back.
    Vec2 m_dims = {0, 0};
    Vec2 m_layoutDims = {0, 0};
    // The pointer's latest coordinate along the axis while the button is held, not just that of
    // the press.
    float m_pressCoord = 0;
    // Positions visible at once; message 91 stores at least 1.
    uint32_t m_page = 0;
    int32_t m_pos = 0;
    // Both ends inclusive: {0, 99} holds 100 positions.
    CtlScrollRange m_range = {0, 0};
    uint32_t m_axis;
    IScrollSmooth* m_smooth = nullptr;
    // Distance from the pointer to the thumb edge facing the min end, taken by HitTest, so the
    // thumb does not jump when grabbed.
    float m_grabOffset = 0;
    bool m_reversed = false;

    float Extent(const Vec2& dims) const { return m_axis ? dims.y : dims.x; }
    // The positions of the range (unsigned, as the page).
    uint64_t Count() const { return (uint64_t)((int64_t)m_range.max - m_range.min) + 1; }
    // The last position is the one that still shows a full page: with range 0 to 99 and page 10,
    // 95 becomes 90. A page covering the range leaves just its min. The sums are 64-bit because
    // the range ends may lie near the int32_t limits.
    int32_t Clamp(int64_t pos) const
    {
        if (m_page >= Count())
            return m_range.min;
        const int64_t last = (int64_t)m_range.max - m_page + 1;
        return (int32_t)std::clamp<int64_t>(pos, m_range.min, last);
    }
    // Geometry over m_dims with the arrow length of the last metrics query.
    IScrollThumb Thumb() const;
    float ThumbEdge(const IScrollThumb& t) const;
    uint32_t HitTest(float c);
    int32_t PositionAt(float c) const;

    float m_arrowLength = 0;
    // A captioned vertical spinner keeps its arrows to a column this wide (0: the whole width).
    float m_arrowColumn = 0;
};

// The max arrow lies at y = 0 and the min arrow at the far end, so y falls as the offset from the
// min end grows. A bar 12 by 200 without an arrow length has a = 12 and b = 188.
class IScrollVertical final : public IScrollBar
{
public:
    using IScrollBar::IScrollBar;
    Rect MaxArrowRect(float c) const override { return {0, 0, Column(), c}; }
    Rect MinArrowRect(float c) const override { return {0, c, Column(), m_dims.y}; }
    // Narrows the arrows alone; the track and thumb keep the full width.
    float Column() const { return m_arrowColumn > 0 ? std::min(m_arrowColumn, m_dims.x) : m_dims.x; }
    Rect SpanRect(float from, float to) const override
    {
        return {0, std::min(from, to), m_dims.x, std::max(from, to)};
    }
    bool IsPast(float p, float q) const override { return p > q; }
    float TrackStart(float arrowLength) const override
    {
        return std::min(arrowLength ? arrowLength : m_dims.x, m_dims.y / 2);
    }
    float TrackEnd(float a) const override { return m_dims.y - a; }
    float ThumbOtherEdge(float edge, float len) const override { return edge - len; }
    float ThumbEdgeAt(float b, float k, float step) const override { return b - k * step; }
    float ThumbEdgeDragged(float b, float a, float len) const override
    {
        // The min-end edge has the larger y, so it lies the grab offset above the pointer's
        // coordinate. It may go up to b, and down to a + len, where the other edge meets a.
        return std::min(b, std::max(a + len, m_pressCoord + m_grabOffset));
    }
    float FromMinEnd(float b, float c) const override { return b - c; }
};

// The mirror image of the vertical bar: the min arrow lies at x = 0 and the max arrow at the
// right. A bar 200 by 12 without an arrow length has a = 188 and b = 12, so the comparisons and
// signs turn round.
class IScrollHorizontal final : public IScrollBar
{
public:
    using IScrollBar::IScrollBar;
    Rect MaxArrowRect(float c) const override { return {c, 0, m_dims.x, m_dims.y}; }
    Rect MinArrowRect(float c) const override { return {0, 0, c, m_dims.y}; }
    Rect SpanRect(float from, float to) const override
    {
        return {std::min(from, to), 0, std::max(from, to), m_dims.y};
    }
    bool IsPast(float p, float q) const override { return p < q; }
    float TrackStart(float arrowLength) const override
    {
        return std::max(m_dims.x - (arrowLength ? arrowLength : m_dims.y), m_dims.x / 2);
    }
    float TrackEnd(float a) const override { return m_dims.x - a; }
    float ThumbOtherEdge(float edge, float len) const override { return edge + len; }
    float ThumbEdgeAt(float b, float k, float step) const override { return b + k * step; }
    float ThumbEdgeDragged(float b, float a, float len) const override
    {
        return std::max(b, std::min(a - len, m_pressCoord - m_grabOffset));
    }
    float FromMinEnd(float b, float c) const override { return c - b; }
};

// Asks the bar's own frame through message 84, which CtlScroll itself leaves to the default
// handling. Fields left at 0 make the callers use their defaults.
CtlScrollMetrics IScrollMetrics(unsigned frameId)
{
    CtlScrollMetrics metrics = {0, 0};
    FrameSendMsg(frameId, 84, (uintptr_t)&metrics, 0);
    return metrics;
}

// The thumb takes the page's share of the track. With a track of 176, range 0 to 99 and page 25,
// it is 44 long and moves 1.76 per position over the 75 steps left.
IScrollThumb IScrollBar::Thumb() const
{
    IScrollThumb t;
    t.a = TrackStart(m_arrowLength);
    t.b = TrackEnd(t.a);
    const float track = std::fabs(t.b - t.a);
    const uint64_t count = Count();
    if (m_page < count)
    {
        t.len = (float)m_page / (float)count * track;
        if (t.len < SCROLL_MIN_THUMB)
            t.len = std::min(track / 2, SCROLL_MIN_THUMB);
        // Computed from the length after the minimum was applied, so the last position still
        // brings the thumb to the end: page 10 gives a length of 32 and a step of 144 / 90 = 1.6.
        t.step = (track - t.len) / (float)(count - m_page);
    }
    else
    {
        t.len = track;
        t.step = 0;
    }
    return t;
}

float IScrollBar::ThumbEdge(const IScrollThumb& t) const
{
    if (m_element == CTL_SCROLL_ELEMENT_THUMB)
        return ThumbEdgeDragged(t.b, t.a, t.len);
    // The offset of the position from the min end of the range (reversed: from the max end).
    int64_t k = (int64_t)m_pos - m_range.min;
    // Range 0 to 99 with page 25 ends at position 75; reversed, position 0 has offset 75 and lies
    // at the max end.
    if (m_reversed)
        k = (int64_t)m_range.max - m_page + 1 - m_pos;
    return ThumbEdgeAt(t.b, (float)k, t.step);
}

// Tests from the outside in: bar, arrows, track on either side of the thumb, and what remains is
// the thumb. A hit on the thumb also records the grab offset, which is why the method is not
// const.
uint32_t IScrollBar::HitTest(float c)
{
    const IScrollThumb t = Thumb();
    if (c < 0 || c > Extent(m_dims))
        return CTL_SCROLL_ELEMENT_NONE;
    if (IsPast(c, t.b))
        return CTL_SCROLL_ELEMENT_MIN_ARROW;
    if (IsPast(t.a, c))
        return CTL_SCROLL_ELEMENT_MAX_ARROW;
    const float edge = ThumbEdge(t);
    if (IsPast(c, edge))
        return CTL_SCROLL_ELEMENT_MIN_TRACK;
    if (IsPast(ThumbOtherEdge(edge, t.len), c))
        return CTL_SCROLL_ELEMENT_MAX_TRACK;
    m_grabOffset = std::fabs(edge - c);
    return CTL_SCROLL_ELEMENT_THUMB;
}

// The inverse of ThumbEdge. In a vertical bar with b = 188 and step 1.76, a thumb at position 10
// has its edge at 170.4; grabbed at 160, the offset is 10.4. Dragged to 142.4, the distance is
// 45.6, less the offset 35.2, which is position 20.
int32_t IScrollBar::PositionAt(float c) const
{
    const IScrollThumb t = Thumb();
    const float d = FromMinEnd(t.b, c);
    // The step is 0 when the page covers the range, and must not be divided by.
    int64_t k = t.step > 0 ? CtlNearest((d - m_grabOffset) / t.step) : 0;
    // Offsets count from the min end of the range (reversed: from its max end).
    k = m_reversed ? (int64_t)m_range.max - m_page + 1 - k : (int64_t)m_range.min + k;
    return Clamp(k);
}

IScrollBar* IScrollGet(const FrameMsgHdr& hdr)
{
    return CtlProps<IScrollBar>(hdr);
}

// Reversing swaps 7 with 8 and 9 with 10, matching the mirrored thumb. 11 stays, as it carries a
// position and no direction.
uint32_t INotifyCode(const IScrollBar& bar, uint32_t element)
{
    static const uint32_t s_codes[2][5] = {{7, 8, 9, 10, 11}, {8, 7, 10, 9, 11}};
    ASSERT_TEXT(element >= 1 && element <= 5, "No valid case for switch variable 'm_element'");
    return s_codes[bar.m_reversed ? 1 : 0][element - 1];
}

float IAxisCoord(const IScrollBar& bar, const FrameMouseMsg& mouse)
{
    return bar.m_axis ? mouse.y : mouse.x;
}

// A press on an arrow or the track acts while the pointer still hits that piece.
void IElementAction(IScrollBar* bar)
{
    const uint32_t element = bar->m_element;
    ASSERT_TEXT(element >= CTL_SCROLL_ELEMENT_MAX_ARROW && element <= CTL_SCROLL_ELEMENT_MIN_TRACK,
                "No valid case for switch variable 'm_element'");
    // When the parent answers track presses by moving the position, the thumb reaches the pointer
    // in the end, the hit changes and the paging stops there.
    if (bar->HitTest(bar->m_pressCoord) != element)
        return;
    FrameNotifyParent(bar->m_frame, INotifyCode(*bar, element), 0, 0);
}

void IScrollDraw(IScrollBar* bar, uint32_t styles, const FrameMsgContent& content)
{
    // Kept for the mouse handlers, which have no size of their own.
    bar->m_dims = {content.clientWidth, content.clientHeight};
    const IScrollThumb t = bar->Thumb();
    const bool arrowsOnly = (styles & CTL_SCROLL_STYLE_ARROWS_ONLY) != 0;
    struct Piece
    {
        // The layer that must be among those being repainted for the piece to be drawn.
        uint32_t layerBit;
        bool shown;
        // Numbers for FRAME_MSG_ELEMENT: the track is a single piece here, while HitTest splits it
        // at the thumb.
        uint32_t element;
        uint32_t layer;
        Rect rect;
    };
    const float edge = bar->ThumbEdge(t);
    const Piece pieces[] = {
        {1u << SCROLL_LAYER_THUMB, !arrowsOnly, 4, SCROLL_LAYER_THUMB,
         bar->SpanRect(edge, bar->ThumbOtherEdge(edge, t.len))},
        {1u << SCROLL_LAYER_TRACK, !arrowsOnly, 3, SCROLL_LAYER_TRACK, bar->SpanRect(t.a, t.b)},
        {1u << SCROLL_LAYER_TRACK, true, 2, SCROLL_LAYER_TRACK, bar->MinArrowRect(t.b)},
        {1u << SCROLL_LAYER_TRACK, true, 1, SCROLL_LAYER_TRACK, bar->MaxArrowRect(t.a)},
    };
    // Copied out because the bar may be deleted by a handler of the element message, and the test
    // after it needs the id.
    const unsigned frameId = bar->m_frame;
    for (const Piece& p : pieces)
    {
        if (!(content.layers & p.layerBit) || !p.shown)
            continue;
        // Skips pieces without area, such as the track of a bar so short that its arrows meet.
        if (!(p.rect.x0 < p.rect.x1 && p.rect.y0 < p.rect.y1))
            continue;
        FrameSendElementMsg(frameId, p.element, 0, p.rect, p.layer, 0);
        if (!FrameIsValid(frameId))
            return;
    }
}

void ISetMetricsLength(IScrollBar* bar)
{
    const CtlScrollMetrics metrics = IScrollMetrics(bar->m_frame);
    bar->m_arrowLength = metrics.arrowLength;
}

// A captioned vertical spinner's arrows keep to a column of the bar's thickness; the caption
// takes the rest of its width.
void ISetArrowColumn(IScrollBar* bar)
{
    // Stays 0 for a horizontal bar or one without a caption, meaning arrows of full width.
    bar->m_arrowColumn = 0;
    if (!bar->m_axis || !FrameGetChild(bar->m_frame, CTL_SCROLL_CHILD_CAPTION))
        return;
    const CtlScrollMetrics metrics = IScrollMetrics(bar->m_frame);
    bar->m_arrowColumn = metrics.thickness ? metrics.thickness : SCROLL_DEFAULT_THICKNESS;
}

void ILayoutCaption(IScrollBar* bar)
{
    const unsigned caption = FrameGetChild(bar->m_frame, CTL_SCROLL_CHILD_CAPTION);
    if (!caption)
        return;
    ISetMetricsLength(bar);
    if (!FrameIsValid(bar->m_frame))
        return;
    ISetArrowColumn(bar);
    // Layout comes before the paint that updates m_dims, so the new size is taken from
    // m_layoutDims.
    const Vec2 dims = bar->m_layoutDims;
    Rect r;
    if (bar->m_axis)
        r = {bar->m_arrowColumn + SCROLL_CAPTION_GAP, 0, dims.x, dims.y};
    else
    {
        // Between the arrows, as the track would lie.
        const Vec2 saved = bar->m_dims;
        // Thumb reads m_dims, so the new size is put there for this one call; the hit tests need
        // the painted size back.
        bar->m_dims = dims;
        const IScrollThumb t = bar->Thumb();
        bar->m_dims = saved;
        // With a width of 100 and arrows of 12, the track runs from 12 to 88 and the caption from
        // 16 to 84.
        r = {std::min(t.a, t.b) + SCROLL_CAPTION_GAP, 0, std::max(t.a, t.b) - SCROLL_CAPTION_GAP, dims.y};
    }
    // A bar narrower than its arrows and gaps gives a caption of size 0 instead of a negative one.
    FrameSetRect(caption, {r.x0, r.y0}, {std::max(0.0f, r.x1 - r.x0), std::max(0.0f, r.y1 - r.y0)});
}

// Scrolls as little as needed to show the span, by asking the parent. With page 10 at position 20,
// the span 35 to 38 asks for 28 and the span 5 to 8 for 5.
void IScrollEnsureVisible(IScrollBar* bar, const CtlScrollRange& span)
{
    ASSERT_TEXT(span.max >= span.min, "range.max >= range.min");
    const bool below = span.min < bar->m_pos;
    const bool above = (int64_t)span.max > (int64_t)bar->m_pos + bar->m_page;
    // Equal means the span is already visible, or sticks out on both sides, where moving would
    // gain nothing.
    if (below == above)
        return;
    const bool fits = (int64_t)span.max - span.min <= (int64_t)bar->m_page;
    // A span longer than the page is brought in by its nearer end: from 20 with page 10, 25 to 50
    // asks for 25 and 5 to 28 asks for 18.
    const int64_t target = below == fits ? (int64_t)span.min : (int64_t)span.max - bar->m_page;
    FrameNotifyParent(bar->m_frame, 11, (uintptr_t)(intptr_t)bar->Clamp(target), 0);
}

// Further calls add to the target, not to the position, so quick steps sum up: from 10, two calls
// with 3 aim at 16.
void ISmoothScroll(IScrollBar* bar, int32_t delta)
{
    if (!bar->m_smooth)
    {
        bar->m_smooth = new IScrollSmooth;
        bar->m_smooth->smoothTime = SCROLL_SMOOTH_TIME;
        bar->m_smooth->current = (float)bar->m_pos;
        bar->m_smooth->target = (float)bar->Clamp((int64_t)bar->m_pos + delta);
        bar->m_smooth->velocity = 0;
    }
    else
    {
        IScrollSmooth& s = *bar->m_smooth;
        // The position was set to something else than the last tick announced, so the movement
        // goes on from the real one, keeping its velocity.
        if (CtlNearest(s.current) != bar->m_pos)
            s.current = (float)bar->m_pos;
        s.target = (float)bar->Clamp((int64_t)CtlNearest((double)s.target + delta));
    }
    FrameRegisterMsg(bar->m_frame, FRAME_MSG_UPDATE_TICK);
}

// One step of a critically damped spring toward the target.
void ISmoothTick(IScrollBar* bar, float dt)
{
    // Arrival and a press both just delete the state; the tick registration ends here on the next
    // tick.
    if (!bar->m_smooth)
    {
        FrameUnregisterMsg(bar->m_frame, FRAME_MSG_UPDATE_TICK);
        return;
    }
    IScrollSmooth& s = *bar->m_smooth;
    const float omega = 2 / s.smoothTime;
    const float x = omega * dt;
    const float diff = s.current - s.target;
    const float temp = (s.velocity + omega * diff) * dt;
    // Approximates exp(-x) without the call, and shrinks towards 0 for a long step. From 0 to 10
    // at rest with dt 0.016: omega is 25, x 0.4, e about 0.671, and the first step reaches about
    // 0.61, announced as 1.
    const float e = 1 / (1 + x + 0.5f * x * x + 0.16666667f * x * x * x);
    s.current = s.target + (diff + temp) * e;
    s.velocity = (s.velocity - omega * temp) * e;
    const int32_t current = CtlNearest(s.current);
    // Compared after rounding, since the spring only creeps up on its target; the last
    // notification therefore carries the target position.
    const bool done = current == CtlNearest(s.target);
    if (done)
    {
        // Deleted before the parent is notified, whose handler may start a new smooth scroll or
        // end the frame. The reference s is dead from here on, hence the copy in current.
        delete bar->m_smooth;
        bar->m_smooth = nullptr;
    }
    FrameNotifyParent(bar->m_frame, 11, (uintptr_t)(intptr_t)current, 0);
}

// Clamps again after a change of page, position or range, without notifying the parent. Just the
// thumb depends on these values, so the other layer stays.
void IStore(IScrollBar* bar)
{
    bar->m_pos = bar->Clamp(bar->m_pos);
    FrameClearContentLayers(bar->m_frame, 1u << SCROLL_LAYER_THUMB);
}

uintptr_t IControlMsg(IScrollBar* bar, uint32_t msgId, uintptr_t wparam, uintptr_t lparam)
{
    switch (msgId)
    {
        case 85:
            ASSERT_TEXT(lparam, "element");
            *(uint32_t*)lparam = bar->m_element;
            return 0;
        case 86:
            ASSERT_TEXT(lparam, "size");
            *(uint32_t*)lparam = bar->m_page;
            return 0;
        case 87:
            ASSERT_TEXT(lparam, "pos");
            *(int32_t*)lparam = bar->m_pos;
            return 0;
        case 88:
            ASSERT_TEXT(lparam, "range");
            *(CtlScrollRange*)lparam = bar->m_range;
            return 0;
        case 89:
            ISmoothScroll(bar, (int32_t)wparam);
            return 0;
        case 90:
            IScrollEnsureVisible(bar, *(const CtlScrollRange*)wparam);
            return 0;
        case 91:
            // A page of 0 would let Clamp run one position past the range.
            bar->m_page = (uint32_t)wparam < 2 ? 1u : (uint32_t)wparam;
            IStore(bar);
            return 0;
        case 92:
            // Clamped against the page and range stored so far, so a parent that enlarges the
            // range has to send message 93 before a position that lies in the new part.
            bar->m_pos = (int32_t)wparam;
            IStore(bar);
            return 0;
        case 93:
        {
            const CtlScrollRange range = *(const CtlScrollRange*)wparam;
            ASSERT_TEXT(range.max >= range.min, "range.max >= range.min");
            bar->m_range = range;
            IStore(bar);
            return 0;
        }
        default:
            return 0;
    }
}

} // namespace

uintptr_t CtlScroll(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Null until FRAME_MSG_CREATE has stored the bar, hence the tests in the handlers below.
    IScrollBar* bar = IScrollGet(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
        {
            const uint32_t axis = (hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL) ? 0 : 1;
            IScrollBar* created = axis ? (IScrollBar*)new IScrollVertical(hdr.frameId, axis)
                                       : (IScrollBar*)new IScrollHorizontal(hdr.frameId, axis);
            created->m_reversed = (hdr.styles & CTL_SCROLL_STYLE_REVERSE) != 0;
            *hdr.param = (uintptr_t)created;
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            // For arrows-only bars the create parameter points to a caption pointer; a null at
            // either level means no caption. The child is created after the default handling, if
            // the frame still exists.
            if (const uint16_t* caption = wparam ? *(const uint16_t* const*)wparam : nullptr;
                caption && (hdr.styles & CTL_SCROLL_STYLE_ARROWS_ONLY) && FrameIsValid(hdr.frameId))
                FrameCreate(hdr.frameId,
                            CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER | (axis ? 0 : CTLTEXT_STYLE_CENTER),
                            CTL_SCROLL_CHILD_CAPTION, CtlTextProc, (uintptr_t)caption, nullptr);
            return result;
        }
        case FRAME_MSG_DESTROY:
            delete bar;
            *hdr.param = 0;
            break;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // The plain look, indexed by the element numbers of IScrollDraw: two arrows, track,
            // thumb.
            static const uint32_t s_colors[] = {0xFF606060, 0xFF606060, 0xFFC8C8C8, 0xFF808080};
            if (e.element >= 1 && e.element <= 4)
            {
                CtlDrawSolidQuad(hdr.frameId, e.rect, s_colors[e.element - 1], e.layer,
                                 (HGrModel*)e.data);
                return 0;
            }
            break;
        }
        case FRAME_MSG_PAINT:
            if (bar)
            {
                // Length, then column, then drawing: the pieces are computed from both.
                ISetMetricsLength(bar);
                if (FrameIsValid(hdr.frameId))
                {
                    ISetArrowColumn(bar);
                    if (FrameIsValid(hdr.frameId))
                        IScrollDraw(bar, hdr.styles, *(const FrameMsgContent*)wparam);
                }
            }
            break;
        case FRAME_MSG_MOUSE_DOWN:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (!bar || m.buttonState != 1)
                break;
            // A press takes over from a running smooth scroll, whose ticks would otherwise keep
            // moving the content under the pointer.
            delete bar->m_smooth;
            bar->m_smooth = nullptr;
            ISetMetricsLength(bar);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            bar->m_pressCoord = IAxisCoord(*bar, m);
            // Must be cleared before HitTest: with a leftover thumb, ThumbEdge would use the drag
            // formula and the old grab offset.
            bar->m_element = CTL_SCROLL_ELEMENT_NONE;
            ISetArrowColumn(bar);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            // On a captioned spinner only the arrows answer: a press on the caption hits nothing.
            if (!(bar->m_arrowColumn > 0 && m.x > bar->m_arrowColumn))
                bar->m_element = bar->HitTest(bar->m_pressCoord);
            // Horizontal captions lie where the track would be, so track and thumb hits are
            // dropped there as well.
            if (bar->m_element > CTL_SCROLL_ELEMENT_MIN_ARROW && FrameGetChild(hdr.frameId, CTL_SCROLL_CHILD_CAPTION))
                bar->m_element = CTL_SCROLL_ELEMENT_NONE;
            FrameClearContent(hdr.frameId);
            if (bar->m_element >= CTL_SCROLL_ELEMENT_MAX_ARROW &&
                bar->m_element <= CTL_SCROLL_ELEMENT_MIN_TRACK)
            {
                // The first action comes at once; the timer then waits longer before the first
                // repeat than between later ones. The thumb gets no timer, as it acts on movement.
                IElementAction(bar);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
                FrameSetTimer(hdr.frameId, SCROLL_TIMER, SCROLL_REPEAT_FIRST);
            }
            break;
        }
        case FRAME_MSG_TIMER:
        {
            const FrameMsgTimer& t = *(const FrameMsgTimer*)wparam;
            if (!bar || t.timerId != SCROLL_TIMER ||
                bar->m_element < CTL_SCROLL_ELEMENT_MAX_ARROW ||
                bar->m_element > CTL_SCROLL_ELEMENT_MIN_TRACK)
                break;
            IElementAction(bar);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            // Set again even when the action was skipped, so the repeat resumes once the pointer
            // is back on the pressed piece.
            FrameSetTimer(hdr.frameId, SCROLL_TIMER, SCROLL_REPEAT_NEXT);
            break;
        }
        case FRAME_MSG_MOUSE_MOVE:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (!bar || !(m.buttonState & 1))
                break;
            const float coord = IAxisCoord(*bar, m);
            if (bar->m_element != CTL_SCROLL_ELEMENT_THUMB)
            {
                // IElementAction tests this coordinate at the next repeat.
                bar->m_pressCoord = coord;
                break;
            }
            // Both positions come from the same formula, so the parent hears of a drag when the
            // pointer crosses into another position and not on each small movement.
            const int32_t before = bar->PositionAt(bar->m_pressCoord);
            bar->m_pressCoord = coord;
            const int32_t after = bar->PositionAt(coord);
            if (before != after)
            {
                FrameNotifyParent(hdr.frameId, 11, (uintptr_t)(intptr_t)after, 0);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            // The thumb follows the pointer between positions too, so it is redrawn even without a
            // notification.
            FrameClearContentLayers(hdr.frameId, 1u << SCROLL_LAYER_THUMB);
            break;
        }
        case FRAME_MSG_MOUSE_UP:
            if (bar && ((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
            {
                // The thumb now returns from the pointer to the place of the stored position.
                bar->m_element = CTL_SCROLL_ELEMENT_NONE;
                FrameClearContent(hdr.frameId);
                FrameKillTimer(hdr.frameId, SCROLL_TIMER);
            }
            break;
        case FRAME_MSG_KEY_DOWN:
            if (bar)
            {
                uint32_t code = 0;
                switch (((const FrameKeyMsg*)wparam)->key)
                {
                    case OS_KEY_PAGE_DOWN:
                        code = 9;
                        break;
                    case OS_KEY_PAGE_UP:
                        code = 10;
                        break;
                    case OS_KEY_DOWN:
                    case OS_KEY_RIGHT:
                        code = 7;
                        break;
                    case OS_KEY_LEFT:
                    case OS_KEY_UP:
                        code = 8;
                        break;
                    default:
                        break;
                }
                // The same swap as in INotifyCode, so keys and arrows agree on a reversed bar.
                if (code && bar->m_reversed)
                    code = code == 7 ? 8 : code == 8 ? 7 : code == 9 ? 10 : 9;
                if (code)
                {
                    FrameNotifyParent(hdr.frameId, code, 0, 0);
                    if (!FrameIsValid(hdr.frameId))
                        return 0;
                }
            }
            break;
        case FRAME_MSG_UPDATE_TICK:
            if (bar)
            {
                ISmoothTick(bar, ((const FrameMsgUpdateTick*)wparam)->step);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            const CtlScrollMetrics metrics = IScrollMetrics(hdr.frameId);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            const float cross = metrics.thickness ? metrics.thickness : SCROLL_DEFAULT_THICKNESS;
            // Without metrics an arrows-only vertical bar measures 12 by 24; a full one takes the
            // available height if that is more.
            float along = metrics.arrowLength ? 2 * metrics.arrowLength : SCROLL_DEFAULT_LENGTH;
            const bool vertical = !(hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL);
            if (!(hdr.styles & CTL_SCROLL_STYLE_ARROWS_ONLY))
                along = std::max(vertical ? m.availableHeight : m.availableWidth, along);
            m.result = vertical ? Vec2{cross, along} : Vec2{along, cross};
            // A caption: beside the arrow column, or between the arrows of a horizontal bar.
            if (const unsigned caption = FrameGetChild(hdr.frameId, CTL_SCROLL_CHILD_CAPTION))
            {
                const Vec2 c = FrameMeasure(caption, {m.availableWidth, m.availableHeight});
                // A caption of 50 by 14 on default metrics makes an arrows-only bar 66 by 24 when
                // vertical and 82 by 14 when horizontal.
                m.result = vertical ? Vec2{cross + SCROLL_CAPTION_GAP + c.x, std::max(along, c.y)}
                                    : Vec2{along + 2 * SCROLL_CAPTION_GAP + c.x, std::max(cross, c.y)};
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT:
            if (bar)
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                bar->m_layoutDims = {l.clientWidth, l.clientHeight};
                ILayoutCaption(bar);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_GAMEPAD_POINT:
            if (bar && lparam)
            {
                ISetMetricsLength(bar);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
                const Vec2 saved = bar->m_dims;
                // The answer should fit the current layout, which may not have been painted yet;
                // the painted size is restored below.
                bar->m_dims = bar->m_layoutDims;
                const IScrollThumb t = bar->Thumb();
                // Picks the centre of the max arrow: 12 by 200 gives (6, 6), and 200 by 12 gives
                // (194, 6).
                const float v = std::max(std::min(bar->m_layoutDims.x, bar->m_layoutDims.y), t.a);
                const Rect r = bar->MaxArrowRect(v);
                bar->m_dims = saved;
                FrameGamepadPointMsg& answer = *(FrameGamepadPointMsg*)lparam;
                answer.x = (r.x0 + r.x1) / 2;
                answer.y = (r.y0 + r.y1) / 2;
            }
            break;
        default:
            // Message 84 is left out, so the metrics query goes on to the default handling.
            if (hdr.msgId >= 85 && hdr.msgId <= 93 && bar)
                return IControlMsg(bar, hdr.msgId, wparam, lparam);
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// True when the page is smaller than the number of positions: for range 0 to 99, a page of 99
// needs the bar and one of 100 does not. The frame has to answer messages 86 and 88.
bool CtlScrollIsNeeded(unsigned frameId)
{
    const uint32_t page = CtlGetMsg86(frameId);
    CtlScrollRange range;
    CtlScrollGetRange(&range, frameId);
    return (uint64_t)page < (uint64_t)((int64_t)range.max - range.min) + 1;
}

// Returns out so the call can be used inside an expression; out must not be null, as message 88
// asserts it.
CtlScrollRange* CtlScrollGetRange(CtlScrollRange* out, unsigned frameId)
{
    FrameSendMsg(frameId, 88, 0, (uintptr_t)out);
    return out;
}

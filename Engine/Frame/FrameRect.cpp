// Frame rectangles: placement, conversions, pixel snapping, point tests and sizing by a border.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{

// One axis of a placement: the two edges relative to the parent's client extent `size`.
void IPlaceAxis(bool low, bool high, float v1, float v2, float size, float* lo, float* hi)
{
    // With both flags set, v1 and v2 are gaps from the two parent edges: size 100, v1 10 and v2 20
    // give 10 to 80. In a parent of 25 the far edge would fall at 5, so it is held at v1 and the
    // length becomes 0.
    if (low && high)
    {
        *lo = v1;
        *hi = std::max(size - v2, v1);
    }
    else if (low)
    {
        *lo = v1;
        *hi = v2;
    }
    else if (high)
    {
        *lo = size - v1;
        *hi = size - v2;
    }
    else
    {
        *lo = size / 2 - v1;
        *hi = size / 2 + v2;
    }
    *lo = std::min(*lo, *hi);
}

// The placement values of one axis for an edge at `pos` of length `len`.
void IAnchorAxis(bool low, bool high, float pos, float len, float size, float* v1, float* v2)
{
    // Undoes IPlaceAxis for the same flags and size. For pos 10, len 30 and size 100 the pairs are
    // 10 and 60 with both flags, 10 and 40 with low, 90 and 60 with high, 40 and -10 with neither;
    // each places back to 10 to 40.
    if (low && high)
    {
        *v1 = pos;
        *v2 = size - pos - len;
    }
    else if (low)
    {
        *v1 = pos;
        *v2 = pos + len;
    }
    else if (high)
    {
        *v1 = size - pos;
        *v2 = size - pos - len;
    }
    else
    {
        *v1 = size / 2 - pos;
        *v2 = pos + len - size / 2;
    }
}

// A new length on one axis, keeping the anchored edge.
void IResizeAxis(bool low, bool high, float len, float* v1, float* v2)
{
    // A stretched axis takes its length from the parent, so the new length is dropped here.
    if (low && high)
        return;
    if (low)
        *v2 = *v1 + len;
    else if (high)
        *v1 = *v2 + len;
    else
    {
        // c is the offset of the frame's middle from the parent's middle and is kept while the
        // length changes. Values 40 and -10 give c = -25; a length of 50 turns them into 50 and 0,
        // still centred 25 before the parent's middle.
        const float c = (*v2 - *v1) / 2;
        *v1 = len / 2 - c;
        *v2 = len / 2 + c;
    }
}

// A negative width becomes 1, while 0 stays 0. Queueing the layout is left to the caller, so that
// FrameSetDims can change both axes first.
void ISetWidth(FrameObject* frame, float width)
{
    FramePlacement& p = frame->rect.placement;
    IResizeAxis(p.flags & FRAME_PLACE_X0, p.flags & FRAME_PLACE_X1, width < 0 ? 1 : width, &p.x1,
                &p.x2);
}

void ISetHeight(FrameObject* frame, float height)
{
    FramePlacement& p = frame->rect.placement;
    IResizeAxis(p.flags & FRAME_PLACE_Y0, p.flags & FRAME_PLACE_Y1, height < 0 ? 1 : height, &p.y1,
                &p.y2);
}

// The low edges belong to the rectangle and the high ones do not, so a point on the line where two
// rectangles meet lies in one of them, and an empty rectangle holds no point.
bool IInside(const Rect& rect, const Vec2& point)
{
    return point.x >= rect.x0 && point.x < rect.x1 && point.y >= rect.y0 && point.y < rect.y1;
}

Vec2 IClamp(const Rect& rect, const Vec2& point)
{
    // std::clamp requires a low bound no greater than the high one, so an inverted rectangle is
    // treated as having no extent at x0 or y0. The result may lie on x1 or y1, which IInside
    // counts as outside.
    return {std::clamp(point.x, rect.x0, std::max(rect.x0, rect.x1)),
            std::clamp(point.y, rect.y0, std::max(rect.y0, rect.y1))};
}

float IDistance2(const Vec2& a, const Vec2& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Sends one hit-test message with the point and size taken relative to `rect`.
uint32_t IHitTestSend(FrameObject* frame, unsigned msg, const Rect& rect, const Vec2& point,
                      uint32_t result)
{
    FrameMsgHitTest test = {
        {point.x - rect.x0, point.y - rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0}, result};
    // The message carries the address of test, so a handler can replace the preset result; left
    // alone, the preset is what comes back.
    IFrameSend(frame, msg, (uintptr_t)&test, 0);
    return test.result;
}

// Messages 23 and 22 after the preset result.
uint32_t IHitTestMessages(FrameObject* frame, const Vec2& point, uint32_t result)
{
    // The id is taken before the first send because a handler may destroy the frame. The client
    // message needs both a result of 1 and an id that still validates.
    const unsigned id = IFrameId(frame);
    result = IHitTestSend(frame, FRAME_MSG_HIT_TEST, frame->rect.outer, point, result);
    if (result != 1 || !IFrameValidate(id))
        return result;
    return IHitTestSend(frame, FRAME_MSG_HIT_TEST_CLIENT, frame->rect.client, point, result);
}

// Stores one of the frame's sizes, queueing a layout only when it changes.
void ISetSize(unsigned frameId, FrameSize16 CFrameRect::*slot, FrameSize16 size)
{
    FrameObject* frame = IFrameGet(frameId);
    // The member pointer picks the field, so one body serves defSize and maxSize.
    FrameSize16& stored = frame->rect.*slot;
    if (stored.x == size.x && stored.y == size.y)
        return;
    stored = size;
    IFrameQueue(frame);
}

} // namespace

// The result is relative to the origin of the parent's client area, not to the screen.
Rect IFramePlacementRect(const FramePlacement& p, float width, float height)
{
    Rect rect;
    IPlaceAxis(p.flags & FRAME_PLACE_X0, p.flags & FRAME_PLACE_X1, p.x1, p.x2, width, &rect.x0,
               &rect.x1);
    IPlaceAxis(p.flags & FRAME_PLACE_Y0, p.flags & FRAME_PLACE_Y1, p.y1, p.y2, height, &rect.y0,
               &rect.y1);
    return rect;
}

Vec2 IFrameParentClientSize(FrameObject* frame)
{
    FrameObject* parent = frame->relation.parent;
    if (!parent)
        return IFrameScreenSize();
    const Rect& c = parent->rect.client;
    return {c.x1 - c.x0, c.y1 - c.y0};
}

Rect IFrameClipRect(FrameObject* frame)
{
    // Popups, overlays and frames without a parent are clipped by the screen alone. Others get the
    // parent's visible rectangle, widened to whole pixels so that a partly covered pixel still
    // counts.
    FrameObject* parent = frame->relation.parent;
    if (!parent || (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
    {
        const Vec2 screen = IFrameScreenSize();
        return {0, 0, screen.x, screen.y};
    }
    return FrameSnapRectOutward(parent->rect.visible);
}

Rect IFrameInsets(FrameObject* frame)
{
    // Zeroed first, so a frame that does not answer the message has no insets.
    Rect insets = {0, 0, 0, 0};
    IFrameSend(frame, FRAME_MSG_GET_INSETS, 0, (uintptr_t)&insets);
    return insets;
}

// ---- Placement --------------------------------------------------------------------------------

void FrameSetRectAnchored(unsigned frameId, const Vec2& position, const Vec2& size, uint32_t flags)
{
    FrameObject* frame = IFrameGetOrRoot(frameId);
    if (!frame->relation.parent)
        return;
    // The values are worked out from the parent's present client size. When the parent is resized
    // later, the flags decide which edges follow it.
    const Vec2 parent = IFrameParentClientSize(frame);
    FramePlacement& p = frame->rect.placement;
    p.flags = flags;
    IAnchorAxis(flags & FRAME_PLACE_X0, flags & FRAME_PLACE_X1, position.x, size.x, parent.x, &p.x1,
                &p.x2);
    IAnchorAxis(flags & FRAME_PLACE_Y0, flags & FRAME_PLACE_Y1, position.y, size.y, parent.y, &p.y1,
                &p.y2);
    IFrameQueue(frame);
}

// Anchored at the low edges, the frame keeps its position and size when the parent is resized.
void FrameSetRect(unsigned frameId, const Vec2& position, const Vec2& size)
{
    FrameSetRectAnchored(frameId, position, size, FRAME_PLACE_X0 | FRAME_PLACE_Y0);
}

void FrameMoveTo(unsigned frameId, const Vec2& position)
{
    FrameObject* frame = IFrameGet(frameId);
    const Vec2 parent = IFrameParentClientSize(frame);
    // The old placement is resolved to a rectangle before it is overwritten, as the size is known
    // only through it. A frame stretched with gaps 10 and 20 in a parent of 100 is 70 wide; moved
    // to 5 it spans 5 to 75 and no longer stretches.
    const Rect rect = IFramePlacementRect(frame->rect.placement, parent.x, parent.y);
    FramePlacement& p = frame->rect.placement;
    p.x1 = position.x;
    p.y1 = position.y;
    p.x2 = position.x + (rect.x1 - rect.x0);
    p.y2 = position.y + (rect.y1 - rect.y0);
    p.flags = FRAME_PLACE_X0 | FRAME_PLACE_Y0;
    IFrameQueue(frame);
}

void FrameSetWidth(unsigned frameId, float width)
{
    FrameObject* frame = IFrameGet(frameId);
    ISetWidth(frame, width);
    IFrameQueue(frame);
}

void FrameSetHeight(unsigned frameId, float height)
{
    FrameObject* frame = IFrameGet(frameId);
    ISetHeight(frame, height);
    IFrameQueue(frame);
}

void FrameSetDims(unsigned frameId, const Vec2& size)
{
    FrameObject* frame = IFrameGet(frameId);
    ISetWidth(frame, size.x);
    ISetHeight(frame, size.y);
    IFrameQueue(frame);
}

void FrameSetPlacement(unsigned frameId, const FramePlacement* placement)
{
    ASSERT_TEXT(placement, "position");
    FrameObject* frame = IFrameGet(frameId);
    frame->rect.placement = *placement;
    IFrameQueue(frame);
}

void FrameGetPlacement(unsigned frameId, FramePlacement* placement)
{
    ASSERT_TEXT(placement, "position");
    *placement = IFrameGet(frameId)->rect.placement;
}

void FrameSetDefaultSize(unsigned frameId, FrameSize16 size)
{
    ISetSize(frameId, &CFrameRect::defSize, size);
}

FrameSize16 FrameGetDefaultSize(unsigned frameId)
{
    // A dimension the frame leaves at 0 is its form's.
    const FrameObject* frame = IFrameGet(frameId);
    // Each axis falls back on its own: a stored 0 by 20 with a form of 100 by 30 gives 100 by 20.
    FrameSize16 size = frame->rect.defSize;
    const FrameSize16 form = FrameFormGetDefSize(frame);
    if (!size.x)
        size.x = form.x;
    if (!size.y)
        size.y = form.y;
    return size;
}

// The size is stored as the upper limit that FrameSizeByBorder applies; a 0 leaves that axis
// without a limit.
void FrameSetSizeHint(unsigned frameId, FrameSize16 size)
{
    ISetSize(frameId, &CFrameRect::maxSize, size);
}

void FrameSetOffset(unsigned frameId, const Vec2& offset)
{
    FrameObject* frame = IFrameGet(frameId);
    // Rounded before the comparison, so a move too small to change the rounded offset queues
    // nothing.
    const int16_t x = (int16_t)MathRound(offset.x);
    const int16_t y = (int16_t)MathRound(offset.y);
    CFrameRect& rect = frame->rect;
    // The state is tested too, because a first offset of 0, 0 can equal the stored values and must
    // still set FRAME_STATE_OFFSET.
    if (rect.childOffset[0] == x && rect.childOffset[1] == y && (frame->state & FRAME_STATE_OFFSET))
        return;
    rect.childOffset[0] = x;
    rect.childOffset[1] = y;
    if (!(frame->state & FRAME_STATE_OFFSET))
    {
        FrameSetState(frame, FRAME_STATE_OFFSET, 0, 0);
        IFrameQueue(frame);
    }
    // The offset concerns the children, so they are queued on each change, while the frame itself
    // is queued only when it first gets the state.
    TList<FrameObject>& children = frame->relation.childList;
    for (FrameObject* child = children.Head(); child; child = children.Next(child))
        IFrameQueue(child);
}

// ---- Queries and conversions ------------------------------------------------------------------

Rect FrameQueryRect(unsigned frameId)
{
    // What comes back is the insets the frame reports, not a position on the screen.
    return IFrameInsets(IFrameGet(frameId));
}

// The setters above change the placement and queue a layout, so the stored rectangles read here
// and in the next two functions can lag behind a new placement.
Rect FrameGetRect(unsigned frameId)
{
    return IFrameGetOrRoot(frameId)->rect.visible;
}

Rect FrameGetOuterRect(unsigned frameId)
{
    return IFrameGetOrRoot(frameId)->rect.outer;
}

Rect FrameGetClientRect(unsigned frameId)
{
    return IFrameGetOrRoot(frameId)->rect.client;
}

// A null pointer skips that value. The position is relative to the parent's client area, and is 0,
// 0 for a frame without a parent.
void FrameGetMetrics(unsigned frameId, Vec2* position, Vec2* size, Vec2* parentSize,
                     uint32_t* flags)
{
    FrameObject* frame = IFrameGetOrRoot(frameId);
    FrameObject* parent = frame->relation.parent;
    const Rect& outer = frame->rect.outer;
    if (position)
        *position = parent ? Vec2{outer.x0 - parent->rect.client.x0,
                                  outer.y0 - parent->rect.client.y0}
                           : Vec2{0, 0};
    if (size)
        MathRectGetDims(size, outer);
    if (parentSize)
        *parentSize = IFrameParentClientSize(frame);
    if (flags)
        *flags = frame->rect.placement.flags;
}

Vec2 FrameGetScreenDims()
{
    return IFrameScreenSize();
}

// The y value is the gap between the frame's bottom edge and that of the parent's client area: a
// client area ending at 600 and a frame ending at 450 give 150. This is the meaning y2 has in a
// placement anchored at y1 alone, which FrameSizeByBorder relies on.
Vec2 FrameGetBottomLeftOffset(unsigned frameId)
{
    FrameObject* frame = IFrameGet(frameId);
    FrameObject* parent = frame->relation.parent;
    if (!parent)
        return {0, 0};
    return {frame->rect.outer.x0 - parent->rect.client.x0,
            parent->rect.client.y1 - frame->rect.outer.y1};
}

Vec2 FrameMapPoint(unsigned srcId, const Vec2& point, unsigned dstId)
{
    ASSERT_TEXT(srcId != dstId, "srcFrameId != dstFrameId");
    const Rect& src = IFrameGetOrRoot(srcId)->rect.client;
    const Rect& dst = IFrameGetOrRoot(dstId)->rect.client;
    // Client rectangles share one coordinate space, so the point goes through it: x 5 in a source
    // at 100 becomes 75 in a destination at 30.
    return {point.x + src.x0 - dst.x0, point.y + src.y0 - dst.y0};
}

// Maps -1 to 1 onto the client area, with -1 at x0 and y0 and no flip of y: 0.5 across a width of
// 200 gives 150.
Vec2 FrameNormalizedToPixel(unsigned frameId, const Vec2& point)
{
    const Rect& c = IFrameGetOrRoot(frameId)->rect.client;
    return {(point.x + 1) / 2 * (c.x1 - c.x0), (point.y + 1) / 2 * (c.y1 - c.y0)};
}

// The inverse of FrameNormalizedToPixel. It divides by the client extents, so neither may be 0.
Vec2 FramePixelToNormalized(unsigned frameId, const Vec2& point)
{
    const Rect& c = IFrameGetOrRoot(frameId)->rect.client;
    return {point.x / (c.x1 - c.x0) * 2 - 1, point.y / (c.y1 - c.y0) * 2 - 1};
}

Vec2 FrameSnapPoint(const Vec2& point)
{
    const float s = IFramePixelSize();
    return {MathRoundF(point.x / s) * s, MathRoundF(point.y / s) * s};
}

float FrameSnapToPixel(float length)
{
    const float s = IFramePixelSize();
    // The 0.01 keeps a length that is on a pixel, but for rounding error, from going up a whole
    // pixel. With pixels of 0.5, 1.504 stays at 1.5 while 1.6 becomes 2.
    return std::ceil(length / s - 0.01f) * s;
}

// The four edges round the same way, so rectangles that share an edge still share it afterwards.
Rect FrameSnapRectUp(const Rect& rect)
{
    return {FrameSnapToPixel(rect.x0), FrameSnapToPixel(rect.y0), FrameSnapToPixel(rect.x1),
            FrameSnapToPixel(rect.y1)};
}

Rect FrameSnapRectOutward(const Rect& rect)
{
    const float s = IFramePixelSize();
    // The low edges go down and the high ones up, so the result covers the rectangle to within a
    // hundredth of a pixel.
    return {std::floor(rect.x0 / s + 0.01f) * s, std::floor(rect.y0 / s + 0.01f) * s,
            FrameSnapToPixel(rect.x1), FrameSnapToPixel(rect.y1)};
}

Vec2 FrameToScreenFraction(const Vec2& point)
{
    const Vec2 screen = IFrameScreenSize();
    return {point.x / screen.x, point.y / screen.y};
}

// ---- Point tests ------------------------------------------------------------------------------

uint32_t FrameHitTest(unsigned frameId, const Vec2& point)
{
    FrameObject* frame = IFrameGet(frameId);
    if (!IInside(IFrameClipRect(frame), point))
        return 0;
    // A point outside the outer rectangle is still sent, with a preset of 0, so a frame can claim
    // hits beyond its own edges.
    return IHitTestMessages(frame, point, IInside(frame->rect.outer, point) ? 1 : 0);
}

// Distances are squared, so a reach of 5 is passed as 25. On the early return distance2 is left
// unwritten.
uint32_t FrameHitTestNear(unsigned frameId, const Vec2& point, float maxDistance2,
                          float* distance2)
{
    FrameObject* frame = IFrameGet(frameId);
    const Vec2 clipped = IClamp(IFrameClipRect(frame), point);
    if (IDistance2(clipped, point) > maxDistance2)
        return 0;
    const Vec2 nearest = IClamp(frame->rect.outer, clipped);
    // Measured from the original point, not the clipped one, so the way to the clip rectangle
    // counts as well. The messages then get the nearest point instead of the original.
    const float d2 = IDistance2(nearest, point);
    if (distance2)
        *distance2 = d2;
    return IHitTestMessages(frame, nearest, d2 <= maxDistance2 ? 1 : 0);
}

// ---- Sizing by a border -----------------------------------------------------------------------

void FrameSizeByBorderBegin(unsigned frameId, const Vec2& mouse)
{
    FrameObject* frame = IFrameGet(frameId);
    CFrameRect& rect = frame->rect;
    // The mouse is kept as a fraction of the screen; FrameSizeByBorder multiplies the difference
    // by the screen size.
    rect.sizeStartMouse = mouse;
    rect.sizeStartPos = FrameGetBottomLeftOffset(frameId);
    rect.sizeStartSize = {rect.outer.x1 - rect.outer.x0, rect.outer.y1 - rect.outer.y0};
    rect.sizeStepped = false;
}

void FrameSizeByBorderEnd(unsigned frameId)
{
    FrameObject* frame = IFrameGet(frameId);
    frame->rect.sizeStepped = false;
    FrameSetState(frame, 0, FRAME_STATE_SIZING, 0);
}

void FrameSizeByBorder(unsigned frameId, unsigned element, const Vec2& mouse)
{
    FrameObject* frame = IFrameGet(frameId);
    CFrameRect& rect = frame->rect;
    const Vec2 screen = IFrameScreenSize();
    const float dx = (mouse.x - rect.sizeStartMouse.x) * screen.x;
    const float dy = (mouse.y - rect.sizeStartMouse.y) * screen.y;
    // Sizing starts once the mouse is more than 4 units away: 3 and 2 give 13 and are ignored, 4
    // and 1 give 17 and begin it. After that even a move back to the start is applied.
    if (!rect.sizeStepped && dx * dx + dy * dy <= 16)
        return;

    // Sizes are computed from the start of the drag, not from the last step, so limits and
    // rounding do not build up.
    const Vec2 start = rect.sizeStartSize;
    float width = start.x, height = start.y;
    switch (element)
    {
        // These elements move the x0 edge, so a drag to lower x widens the frame; the next group
        // moves x1. Elements 4 to 7 appear in both switches and size both axes.
        case 4: case 7: case 11: width = std::max(start.x - dx, 10.0f); break;
        case 5: case 6: case 9: width = std::max(start.x + dx, 10.0f); break;
        default: break;
    }
    switch (element)
    {
        case 6: case 7: case 10: height = std::max(start.y - dy, 10.0f); break;
        case 4: case 5: case 8: height = std::max(start.y + dy, 10.0f); break;
        default: break;
    }
    const FrameSize16 minimum = IFrameDefaultSize(frame);
    width = std::max(width, (float)minimum.x);
    height = std::max(height, (float)minimum.y);
    // Applied after the minimum, so the maximum wins when the two conflict.
    if (rect.maxSize.x)
        width = std::min(width, (float)rect.maxSize.x);
    if (rect.maxSize.y)
        height = std::min(height, (float)rect.maxSize.y);

    const bool movesX0 = element == 4 || element == 7 || element == 11;
    const bool movesY1 = element == 4 || element == 5 || element == 8;
    // The shift comes from the limited size, not the mouse, so the opposite edge stays put. From x
    // 100 and width 200, dx 30 gives width 170 and x 130; with a minimum of 180, x stops at 120.
    // The right edge is at 300 both times.
    const float x = movesX0 ? rect.sizeStartPos.x - (width - start.x) : rect.sizeStartPos.x;
    const float y = movesY1 ? rect.sizeStartPos.y + (start.y - height) : rect.sizeStartPos.y;

    if (!rect.sizeStepped)
    {
        rect.sizeStepped = true;
        FrameSetState(frame, FRAME_STATE_SIZING, 0, 0);
        IFrameSend(frame, FRAME_MSG_SIZE_BEGIN, 0, 0);
        // A handler of the begin message may destroy the frame, after which rect must not be used.
        if (!IFrameValidate(frameId))
            return;
    }
    // Anchored at x0 and at y1, as stored window placements are.
    FramePlacement& p = rect.placement;
    const float curWidth = rect.outer.x1 - rect.outer.x0;
    const float curHeight = rect.outer.y1 - rect.outer.y0;
    p.flags = FRAME_PLACE_X0 | FRAME_PLACE_Y1 | (p.flags & FRAME_PLACE_KEEP);
    p.x1 = x;
    p.y2 = y;
    p.x2 = x + curWidth;
    p.y1 = y + curHeight;
    // With these anchors IResizeAxis keeps x1 and y2 and rewrites x2 and y1 for the new size; the
    // call also queues the layout.
    FrameSetDims(frameId, {width, height});
}

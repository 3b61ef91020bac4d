// Frame layout: the dirty list and the pass that turns placements into rects, measuring, and
// size requests from children.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"

#include <algorithm>
#include <cmath>

namespace
{

// Every frame waiting for layout hangs here through its own dirtyLink, so queueing allocates
// nothing. The list is built on first use, and IFrameLayoutPass empties it.
TList<FrameObject>& IDirty()
{
    static TList<FrameObject> s_dirty(LinkOffsetOf(&FrameObject::dirtyLink));
    return s_dirty;
}

// The tolerance of 0.1 is inclusive: 10 and 10.05 count as the same edge, 10 and 10.2 do not. This
// keeps rounding noise from setting off messages and repaints.
bool INear(float a, float b)
{
    return std::fabs(a - b) <= FRAME_RECT_TOLERANCE;
}

bool IRectNear(const Rect& a, const Rect& b)
{
    return INear(a.x0, b.x0) && INear(a.y0, b.y0) && INear(a.x1, b.x1) && INear(a.y1, b.y1);
}

// Compares extents only, so (0, 0, 50, 20) and (5, 5, 55, 25) match. IApplyRect uses this to tell
// a move from a resize.
bool ISizeNear(const Rect& a, const Rect& b)
{
    return INear(a.x1 - a.x0, b.x1 - b.x0) && INear(a.y1 - a.y0, b.y1 - b.y0);
}

Rect IScreenRect()
{
    const Vec2 screen = IFrameScreenSize();
    return {0, 0, screen.x, screen.y};
}

// Rects that do not meet give an inverted result: 0..10 with 20..30 yields x0 = 20, x1 = 10.
// Callers must collapse it to an empty rect themselves.
Rect IIntersect(const Rect& a, const Rect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
            std::min(a.y1, b.y1)};
}

// The size a form places the frame's controls in: its parent's client size in whole units.
Vec2 IFormReference(FrameObject* frame)
{
    const Vec2 size = IFrameParentClientSize(frame);
    return {MathRoundF(size.x), MathRoundF(size.y)};
}

// Only queues the children; they are placed later by the loop in IFrameLayoutPass, once this frame
// is finished.
void IQueueChildren(FrameObject* frame)
{
    TList<FrameObject>& children = frame->relation.childList;
    for (FrameObject* child = children.Head(); child; child = children.Next(child))
        IFrameQueue(child);
}

// The outer rect the placement asks for, in root coordinates.
Rect ITargetRect(FrameObject* frame)
{
    FrameObject* parent = frame->relation.parent;
    if (!parent)
        return IScreenRect();
    // Filling takes the parent's client rect as it stands: placement, form, default size and
    // childOffset play no part.
    if (frame->styles & FRAME_STYLE_FILL_PARENT)
        return parent->rect.client;

    const Vec2 screen = IFrameScreenSize();
    const Rect& pc = parent->rect.client;
    const FramePlacement& p = frame->rect.placement;
    const Rect placed = IFramePlacementRect(p, pc.x1 - pc.x0, pc.y1 - pc.y0);
    const Vec2 reference = IFormReference(frame);
    float w = placed.x1 - placed.x0;
    float h = placed.y1 - placed.y0;
    // A missing dimension comes from the frame's form, else from measuring.
    if (w == 0 || h == 0)
    {
        const Vec2 formSize = FrameFormGetSize(frame, reference);
        // Each dimension is filled in separately, so a width given by the placement survives when
        // only the height is missing.
        if (w == 0)
            w = formSize.x;
        if (h == 0)
            h = formSize.y;
    }
    if (w == 0 || h == 0)
    {
        // Measuring sends messages whose handlers may destroy the frame, so its id is kept and
        // checked before the record is touched again. The empty rect returned then is never
        // applied, because the pass validates the id too.
        const unsigned id = IFrameId(frame);
        // A dimension still unknown is measured against the screen's size, a known one against
        // itself.
        const Vec2 measured = FrameMeasure(id, {w ? w : screen.x, h ? h : screen.y});
        if (!IFrameValidate(id))
            return {};
        if (w == 0)
            w = measured.x;
        if (h == 0)
            h = measured.y;
    }
    // The default size acts as a minimum: a placement 40 wide with a default of 64 gives 64.
    const FrameSize16 def = IFrameDefaultSize(frame);
    w = std::max(w, (float)def.x);
    h = std::max(h, (float)def.y);

    float x0 = 0, y0 = 0;
    if (!(p.flags & FRAME_PLACE_UNSET))
    {
        x0 = placed.x0;
        y0 = placed.y0;
        // With only the bottom edge set and no height in the placement, the frame hangs upward
        // from that edge: an edge at 200 and a height of 30 give y0 = 170.
        const bool y1Only = (p.flags & (FRAME_PLACE_Y0 | FRAME_PLACE_Y1)) == FRAME_PLACE_Y1;
        if (y1Only && placed.y1 - placed.y0 == 0)
            y0 = placed.y1 - h;
    }
    else
    {
        // An unset placement takes its corner from the form, which needs the final size. Without a
        // control record the corner stays at the parent's client origin.
        Vec2 formPosition;
        if (FrameFormGetPosition(frame, {pc.x0, pc.y0}, reference, {w, h}, &formPosition))
        {
            x0 = formPosition.x;
            y0 = formPosition.y;
        }
    }
    // Both styles are needed. The frame is then centred on the screen and the position found above
    // is dropped: 300 wide on a screen of 800 gives x0 = 250.
    if ((frame->styles & (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) ==
        (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP))
    {
        x0 = (screen.x - w) / 2;
        y0 = (screen.y - h) / 2;
    }
    else
    {
        // Up to here the corner is relative to the parent's client rect; this turns it into root
        // coordinates.
        x0 += pc.x0 + parent->rect.childOffset[0];
        y0 += pc.y0 + parent->rect.childOffset[1];
    }
    Rect rect = {x0, y0, x0 + w, y0 + h};
    rect.x1 = std::max(rect.x1, rect.x0);
    rect.y1 = std::max(rect.y1, rect.y0);
    return rect;
}

// A rect within +-FRAME_COORD_LIMIT with x0 <= x1 and y0 <= y1: what is not a number becomes 0,
// what lies beyond the limit the limit, an inverted side empty. Sizes and positions come from
// data, so a rect that needed this is logged, never asserted on.
Rect IClampRect(unsigned id, const Rect& rect)
{
    // The NaN test has to come first, because std::clamp compares and would hand a NaN back
    // unchanged.
    const auto clamp = [](float v)
    { return std::isnan(v) ? 0.0f : std::clamp(v, -FRAME_COORD_LIMIT, FRAME_COORD_LIMIT); };
    Rect c = {clamp(rect.x0), clamp(rect.y0), clamp(rect.x1), clamp(rect.y1)};
    c.x1 = std::max(c.x1, c.x0);
    c.y1 = std::max(c.y1, c.y0);
    // Written as a negated equality so that a NaN, which equals nothing, is logged as well.
    if (!(c.x0 == rect.x0 && c.y0 == rect.y0 && c.x1 == rect.x1 && c.y1 == rect.y1))
        LogMsg(LOG_ERROR, "Frame %u: rect (%g, %g, %g, %g) is out of range; clamped to (%g, %g, %g, %g)",
               id, (double)rect.x0, (double)rect.y0, (double)rect.x1, (double)rect.y1, (double)c.x0,
               (double)c.y0, (double)c.x1, (double)c.y1);
    return c;
}

// Stores a new outer rect and tells the frame; false when the frame is gone.
bool IApplyRect(FrameObject* frame, Rect rect)
{
    // Several calls below can run handlers that destroy the frame. The id outlives the record, so
    // it is checked after them before the frame is used again.
    const unsigned id = IFrameId(frame);
    rect = IClampRect(id, rect);
    FrameObject* parent = frame->relation.parent;
    const Rect screen = IScreenRect();
    const bool lifted = (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
    CFrameRect& r = frame->rect;

    if (frame->styles & FRAME_STYLE_POPUP)
    {
        // A popup is first shifted onto the screen, then cut to it. On a screen 800 wide, 700..900
        // moves by -100 to 600..800, while -50..900 moves to 0..950 and is cut to 0..800.
        const float dx = rect.x0 < 0 ? -rect.x0 : rect.x1 > screen.x1 ? screen.x1 - rect.x1 : 0;
        const float dy = rect.y0 < 0 ? -rect.y0 : rect.y1 > screen.y1 ? screen.y1 - rect.y1 : 0;
        rect = {rect.x0 + dx, rect.y0 + dy, rect.x1 + dx, rect.y1 + dy};
        rect = IIntersect(rect, screen);
        rect.x1 = std::max(rect.x1, rect.x0);
        rect.y1 = std::max(rect.y1, rect.y0);
    }

    // A difference within the tolerance leaves r.outer as it was, and everything below works from
    // the stored r.outer.
    const bool moved = !IRectNear(rect, r.outer);
    const bool resized = moved && !ISizeNear(rect, r.outer);
    if (moved)
    {
        // Must run before r.outer is overwritten, since it needs the old rect as well as the new
        // one.
        IFrameMouseOnPlaced(frame, r.outer, rect);
        r.outer = rect;
    }

    // Popups and overlays are held against the screen, so they are not clipped away with their
    // parent.
    const Rect clip = (!parent || lifted) ? screen : FrameSnapRectOutward(parent->rect.visible);
    const bool overlaps = rect.x0 < clip.x1 && clip.x0 < rect.x1 && rect.y0 < clip.y1 &&
                          clip.y0 < rect.y1;
    // The two being equal means the flag is wrong (overlapping yet marked clipped, or outside yet
    // not marked), so a toggle corrects it.
    if (overlaps == ((frame->state & FRAME_STATE_CLIPPED) != 0))
        FrameSetState(frame, 0, 0, FRAME_STATE_CLIPPED);

    const Rect insets = IFrameInsets(frame);
    if (!IFrameValidate(id))
        return false;
    Rect client = {r.outer.x0 + insets.x0, r.outer.y0 + insets.y0, r.outer.x1 - insets.x1,
                   r.outer.y1 - insets.y1};
    // Insets larger than the frame leave an empty client rect: an outer 0..10 with 8 on each side
    // gives 8..2, which becomes 2..2.
    client.x0 = std::min(client.x0, client.x1);
    client.y0 = std::min(client.y0, client.y1);
    bool clientChanged = false, clientResized = false;
    if (!IRectNear(client, r.client))
    {
        clientChanged = true;
        clientResized = !ISizeNear(client, r.client);
        r.client = client;
    }

    // Most of the tree shares the parent's visible rect unchanged; a viewport or offset frame
    // narrows it to its own client rect. Children read the result as their clip.
    Rect visible;
    if (!parent)
        visible = screen;
    else if ((frame->styles & FRAME_STYLE_VIEWPORT) || (frame->state & FRAME_STATE_OFFSET))
        visible = IIntersect(r.client, lifted ? screen : parent->rect.visible);
    else
        visible = lifted ? screen : parent->rect.visible;
    visible.x0 = std::min(visible.x0, visible.x1);
    visible.y0 = std::min(visible.y0, visible.y1);
    const bool visibleChanged = !IRectNear(visible, r.visible);
    if (visibleChanged)
        r.visible = visible;

    if (moved)
        FrameContentNotify(frame, resized ? FRAME_CONTENT_RESIZED : FRAME_CONTENT_MOVED, 0);
    if (moved)
        FrameTipOnApplied(frame, resized);
    if (clientResized)
        FrameContentNotify(frame, FRAME_CONTENT_CLIENT_RESIZED, 0);
    else if (clientChanged || visibleChanged)
        FrameContentNotify(frame, FRAME_CONTENT_CLIENT_MOVED, 0);

    // Children are placed from this frame's client rect and clipped by its visible rect, so a
    // change in either means they must be laid out again.
    if (clientChanged || visibleChanged)
        IQueueChildren(frame);

    if (clientResized || (frame->state & FRAME_STATE_NEEDS_LAYOUT))
    {
        // Cleared before the message goes out, so a request made by the handler itself stays set
        // and is served when the frame is taken from the list again.
        frame->state &= ~FRAME_STATE_NEEDS_LAYOUT;
        // The outer rect is given relative to the client origin: outer x0 at 100 and client x0 at
        // 104 give -4.
        FrameMsgLayout layout = {r.client.x1 - r.client.x0, r.client.y1 - r.client.y0,
                                 {r.outer.x0 - r.client.x0, r.outer.y0 - r.client.y0,
                                  r.outer.x1 - r.client.x0, r.outer.y1 - r.client.y0}};
        IFrameSend(frame, FRAME_MSG_LAYOUT, (uintptr_t)&layout, 0);
        if (!IFrameValidate(id))
            return false;
    }
    // A frame not yet marked placed gets its moved message even when its rect did not change.
    if (!moved && (frame->state & FRAME_STATE_PLACED))
        return true;
    if (parent)
    {
        const Rect& pc = parent->rect.client;
        FrameMsgMoved msg = {r.outer.x0 - pc.x0,  r.outer.y0 - pc.y0,  r.outer.x1 - r.outer.x0,
                             r.outer.y1 - r.outer.y0, pc.x1 - pc.x0, pc.y1 - pc.y0};
        IFrameSend(frame, FRAME_MSG_MOVED, (uintptr_t)&msg, 0);
        if (!IFrameValidate(id))
            return false;
    }
    return true;
}

// Clearing the placed state and zeroing the rects makes the next pass treat the whole subtree as
// new, instead of finding nothing changed.
void IRelayout(FrameObject* frame)
{
    frame->state &= ~FRAME_STATE_PLACED;
    frame->rect.visible = frame->rect.client = frame->rect.outer = {};
    IFrameQueue(frame);
    TList<FrameObject>& children = frame->relation.childList;
    for (FrameObject* child = children.Head(); child; child = children.Next(child))
        IRelayout(child);
}

} // namespace

void IFrameQueue(FrameObject* frame)
{
    IDirty().Link(frame, LIST_LINK_BEFORE);
}

void IFrameUnqueue(FrameObject* frame)
{
    frame->dirtyLink.Unlink();
}

// Id 0 means the root. Nothing is sent here; the flag makes the pass send the layout message even
// if the client size stays the same.
void FrameRequestLayout(unsigned frameId)
{
    FrameObject* frame = IFrameGetOrRoot(frameId);
    frame->state |= FRAME_STATE_NEEDS_LAYOUT;
    IFrameQueue(frame);
}

// Tells the ancestors that this frame may want another size. With the pass-on style the request
// climbs to the parent's own parent first, then this frame's parent is marked and notified.
void IFrameRequestParentLayout(FrameObject* frame)
{
    const unsigned id = IFrameId(frame);
    if (FrameObject* parent = frame->relation.parent)
    {
        if (frame->styles & FRAME_STYLE_PASS_LAYOUT)
            IFrameRequestParentLayout(parent);
        if (frame->styles & FRAME_STYLE_PARENT_LAYOUT)
        {
            parent->state |= FRAME_STATE_NEEDS_LAYOUT;
            IFrameQueue(parent);
        }
        IFrameNotifyParent(frame, FRAME_NOTIFY_SIZE_REQUEST, 0, 0);
        if (!IFrameValidate(id))
            return;
    }
    // The frame itself is queued only when neither placement nor form fixes a dimension, as its
    // size then depends on measuring. Width 120 with no height from either queues it.
    const Vec2 parentSize = IFrameParentClientSize(frame);
    const Rect placed = IFramePlacementRect(frame->rect.placement, parentSize.x, parentSize.y);
    const Vec2 formSize = FrameFormGetSize(frame, IFormReference(frame));
    if ((placed.x1 - placed.x0 == 0 && formSize.x == 0) ||
        (placed.y1 - placed.y0 == 0 && formSize.y == 0))
        IFrameQueue(frame);
}

void FrameRequestParentLayout(unsigned frameId)
{
    IFrameRequestParentLayout(IFrameGet(frameId));
}

// Asks the frame's handler first, then the form, then the anchors, each filling only a dimension
// still 0. Sizes passed in and returned include the insets: 200 available with 5 on each side
// offers the handler 190, and an answer of 80 returns 90.
Vec2 FrameMeasure(unsigned frameId, const Vec2& available)
{
    FrameObject* frame = IFrameGet(frameId);
    const FrameSize16 def = IFrameDefaultSize(frame);
    // Zero or less means unbounded, for which a very large size stands in. A bounded size is
    // raised to the default size.
    const float width = available.x <= 0 ? 100000.0f : std::max(available.x, (float)def.x);
    const float height = available.y <= 0 ? 100000.0f : std::max(available.y, (float)def.y);
    const Rect insets = IFrameInsets(frame);
    if (!IFrameValidate(frameId))
        return {0, 0};
    const float insetX = insets.x0 + insets.x1;
    const float insetY = insets.y0 + insets.y1;
    FrameMsgMeasure msg = {std::max(width - insetX, 0.0f), std::max(height - insetY, 0.0f), {0, 0}};
    // The handler answers by writing msg.result; a dimension left at 0 counts as unanswered.
    IFrameSend(frame, FRAME_MSG_MEASURE, (uintptr_t)&msg, 0);
    if (!IFrameValidate(frameId))
        return {0, 0};
    Vec2 result = msg.result;
    // What is missing comes from the form (within the available size), else from the anchors.
    if (result.x == 0 || result.y == 0)
    {
        const Vec2 formSize = FrameFormGetSize(frame, IFormReference(frame));
        if (result.x == 0)
            result.x = std::min(formSize.x, msg.availableWidth);
        if (result.y == 0)
            result.y = std::min(formSize.y, msg.availableHeight);
    }
    if ((result.x == 0 || result.y == 0) && frame->anchors.Count())
    {
        const Vec2 anchored =
            IFrameMeasureAnchors(frame, msg.availableWidth, msg.availableHeight);
        if (result.x == 0)
            result.x = anchored.x;
        if (result.y == 0)
            result.y = anchored.y;
    }
    return {result.x + insetX, result.y + insetY};
}

Vec2 FrameMeasureUnbounded(unsigned frameId)
{
    return FrameMeasure(frameId, {0, 0});
}

void FrameAddLayoutAnchor(unsigned frameId, uint32_t targetCode, uint32_t flags,
                          uint32_t siblingCode)
{
    FrameObject* frame = IFrameGet(frameId);
    // The flag marks the anchor that opens the frame's list, so it depends on the order in which
    // anchors are added.
    if (!frame->anchors.Count())
        flags |= FRAME_ANCHOR_FIRST;
    // The frame owns its anchors; IFrameLayoutDestroyAnchors deletes them.
    frame->anchors.Add(new CFrameAnchor(targetCode, flags, siblingCode));
    IFrameRequestParentLayout(frame);
    if (IFrameValidate(frameId))
        IFrameQueue(frame);
}

void IFrameLayoutDestroyAnchors(FrameObject* frame)
{
    while (frame->anchors.Count())
        delete frame->anchors.Pop();
}

void FrameRelayoutAll()
{
    if (FrameObject* root = IFrameRoot())
        IRelayout(root);
}

namespace
{

uint32_t s_layoutPass = 0;     // the running pass's number, 0 between passes
uint32_t s_layoutPassLast = 0; // the last number handed out

uint32_t INextLayoutPass()
{
    // Zero is skipped when the counter wraps, because s_layoutPass uses it for "no pass running".
    if (++s_layoutPassLast == 0)
        s_layoutPassLast = 1;
    return s_layoutPassLast;
}

} // namespace

uint32_t FrameGetLayoutPass()
{
    return s_layoutPass;
}

// Runs until the list is empty, including frames queued along the way. A layout handler must
// therefore not request layout for its own frame every time, or the loop would not end.
bool IFrameLayoutPass()
{
    TList<FrameObject>& dirty = IDirty();
    const bool any = !dirty.IsEmpty();
    // A pass run from inside another leaves the outer one a new number: what was kept for the
    // outer one may no longer hold.
    const uint32_t outer = s_layoutPass;
    s_layoutPass = INextLayoutPass();
    while (FrameObject* frame = dirty.Head())
    {
        // Unlinked before the work starts, so that queueing the frame again during its own layout
        // is kept.
        dirty.Unlink(frame);
        FrameObject* parent = frame->relation.parent;
        if (parent && !(parent->state & FRAME_STATE_PLACED))
            continue; // the parent's own pass queues it again
        const unsigned id = IFrameId(frame);
        const Rect target = ITargetRect(frame);
        if (!IFrameValidate(id) || !IApplyRect(frame, target))
            continue;
        // Anchors are arranged after the rect is applied, and the placed state comes last.
        // Children queued meanwhile pass the parent check when the loop reaches them.
        IFrameArrangeAnchors(frame);
        if (IFrameValidate(id))
            FrameSetState(frame, FRAME_STATE_PLACED, 0, 0);
    }
    s_layoutPass = outer ? INextLayoutPass() : 0;
    return any;
}

void FrameLayoutPass()
{
    IFrameLayoutPass();
}

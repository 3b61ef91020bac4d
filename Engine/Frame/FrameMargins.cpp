// Margin placement: children placed one after another against the edges of a shrinking margins
// rect, in the parent's client coordinates.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <algorithm>

namespace
{

// The flags and request bits one axis of a placement reads.
struct IAxis
{
    // fill, edge0, edge1 and consume are tested against the placement flags.
    uint32_t fill;
    uint32_t edge0;
    uint32_t edge1;
    uint32_t consume;
    // exact, most and least are tested against params->inputMask, not the placement flags; mixing
    // up the two sets would compile without complaint.
    uint32_t exact;
    uint32_t most;
    uint32_t least;
    // Assertion text for an axis that has neither a fill, an edge nor a centre flag.
    const char* unplaced;
};

// The two tables let ISize, IPosition and IConsume serve both axes; their entries must stay in the
// order of the fields.
constexpr IAxis I_AXIS_X = {FRAME_MARGIN_FILL_X,
                            FRAME_MARGIN_X0,
                            FRAME_MARGIN_X1,
                            FRAME_MARGIN_CONSUME_X,
                            FrameMarginsParams::INPUT_WIDTH_EXACT,
                            FrameMarginsParams::INPUT_WIDTH_MAX,
                            FrameMarginsParams::INPUT_WIDTH_MIN,
                            "No horizontal placement flags were specified."};
constexpr IAxis I_AXIS_Y = {FRAME_MARGIN_FILL_Y,
                            FRAME_MARGIN_Y0,
                            FRAME_MARGIN_Y1,
                            FRAME_MARGIN_CONSUME_Y,
                            FrameMarginsParams::INPUT_HEIGHT_EXACT,
                            FrameMarginsParams::INPUT_HEIGHT_MAX,
                            FrameMarginsParams::INPUT_HEIGHT_MIN,
                            "No vertical placement flags were specified."};

// The size along one axis: the whole span when filling, else the requested size held against
// the measured one.
float ISize(const IAxis& axis, uint32_t flags, uint32_t mask, float span, float requested,
            float measured)
{
    // The order sets the precedence: filling beats any request, and an exact size beats a maximum
    // or minimum.
    if (flags & axis.fill)
        return span;
    if (mask & axis.exact)
        return requested;
    // A requested maximum of 100 gives 100 for a measured 140, and 60 for a measured 60.
    if (mask & axis.most)
        return std::min(requested, measured);
    // A requested minimum of 100 gives 140 for a measured 140, and 100 for a measured 60.
    if (mask & axis.least)
        return std::max(requested, measured);
    return measured;
}

// The position along one axis of the margins [lo, hi] (span = hi - lo).
float IPosition(const IAxis& axis, uint32_t flags, float lo, float hi, float span, float size)
{
    // The low edge wins when both edge flags are set.
    if (flags & (axis.fill | axis.edge0))
        return lo;
    if (flags & axis.edge1)
        return hi - size;
    // The centre flag is shared by both axes and counts only where no edge is named. Margins
    // 10..110 and a size of 40 give 10 + (100 - 40) / 2 = 40.
    if (flags & FRAME_MARGIN_CENTER)
        return lo + (span - size) / 2;
    ASSERT_FAIL(axis.unplaced);
    return 0;
}

// Takes the placed size off the margins along one axis when the flags ask; a filling frame
// leaves nothing of that axis.
void IConsume(const IAxis& axis, uint32_t flags, float size, float* lo, float* hi, Rect* margins)
{
    if (!(flags & axis.consume))
        return;
    // Both ends meet in the middle, so 0..100 becomes 50..50 and the rect stays valid with no
    // width left.
    if (flags & axis.fill)
        *lo = *hi = (*lo + *hi) / 2;
    else
        FrameMarginsConsume(size, flags & (axis.edge0 | axis.edge1), margins);
}

void IPlace(unsigned frameId, uint32_t flags, Rect* margins, FrameMarginsParams* params,
            bool move)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(margins, "margins");
    ASSERT_TEXT(MathRectIsValid(*margins), "MathRectIsValid(*margins)");
    // Stands in when the caller passes no params, so the request reads and result writes below
    // need no null checks.
    FrameMarginsParams local = {};
    if (!params)
        params = &local;
    ASSERT_TEXT(params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
                "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    const uint32_t mask = params->inputMask;
    const float marginsWidth = margins->x1 - margins->x0;
    const float marginsHeight = margins->y1 - margins->y0;
    // An exact width replaces the margins' width when measuring, so a height that depends on the
    // width is measured for the width the frame will really get.
    const float availableWidth = (mask & I_AXIS_X.exact) ? params->width : marginsWidth;
    const float availableHeight = (mask & I_AXIS_Y.exact) ? params->height : marginsHeight;

    const bool widthFixed = (flags & I_AXIS_X.fill) || (mask & I_AXIS_X.exact);
    const bool heightFixed = (flags & I_AXIS_Y.fill) || (mask & I_AXIS_Y.exact);
    Vec2 measured = {0, 0};
    // Measuring sends messages to the frame, so it is skipped when both dimensions are already
    // settled.
    if (!widthFixed || !heightFixed)
        measured = FrameMeasure(frameId, {availableWidth, availableHeight});

    const float width = ISize(I_AXIS_X, flags, mask, marginsWidth, params->width, measured.x);
    const float height = ISize(I_AXIS_Y, flags, mask, marginsHeight, params->height, measured.y);
    const float x = IPosition(I_AXIS_X, flags, margins->x0, margins->x1, marginsWidth, width);
    const float y = IPosition(I_AXIS_Y, flags, margins->y0, margins->y1, marginsHeight, height);

    // The only step that touches the frame's placement; measuring alone leaves it out.
    if (move)
        FrameSetRectAnchored(frameId, {x, y}, {width, height}, FRAME_PLACE_X0 | FRAME_PLACE_Y0);

    // The margins shrink only after both positions have been worked out from their old edges.
    IConsume(I_AXIS_X, flags, width, &margins->x0, &margins->x1, margins);
    IConsume(I_AXIS_Y, flags, height, &margins->y0, &margins->y1, margins);
    params->resultX = x;
    params->resultY = y;
    params->resultWidth = width;
    params->resultHeight = height;
}

} // namespace

// Each edge stops at the opposite one, so valid margins never invert for an amount of zero or
// more: taking 30 off the right of 0..100 leaves 0..70, and taking 150 leaves 0..0.
void FrameMarginsConsume(float amount, uint32_t marginsFlags, Rect* margins)
{
    ASSERT_TEXT(margins, "margins");
    ASSERT_TEXT(marginsFlags & EDGE_FLAGS, "marginsFlags & EDGE_FLAGS");
    if (marginsFlags & FRAME_MARGIN_Y0)
        margins->y0 = std::min(margins->y0 + amount, margins->y1);
    if (marginsFlags & FRAME_MARGIN_X0)
        margins->x0 = std::min(margins->x0 + amount, margins->x1);
    if (marginsFlags & FRAME_MARGIN_X1)
        margins->x1 = std::max(margins->x1 - amount, margins->x0);
    if (marginsFlags & FRAME_MARGIN_Y1)
        margins->y1 = std::max(margins->y1 - amount, margins->y0);
}

void FrameShrinkMargins(float amount, uint32_t marginsFlags, Rect* margins, Vec2* occupiedDims)
{
    ASSERT_TEXT(occupiedDims, "occupiedDims");
    const Rect before = *margins;
    FrameMarginsConsume(amount, marginsFlags, margins);
    // Adds what the margins really lost, not the amount asked for: 50 taken from margins 20 wide
    // adds only 20.
    occupiedDims->x += (margins->x0 - before.x0) + (before.x1 - margins->x1);
    occupiedDims->y += (margins->y0 - before.y0) + (before.y1 - margins->y1);
}

void FramePlaceInMargins(unsigned frameId, uint32_t flags, Rect* margins,
                         FrameMarginsParams* params)
{
    IPlace(frameId, flags, margins, params, true);
}

// Shrinks the margins just as placing does, so a run of measures with the same flags foretells a
// run of placements. The caller sets occupiedDims before the first call, as results accumulate in
// it.
void FrameMeasureInMargins(unsigned frameId, uint32_t flags, Rect* margins, Vec2* occupiedDims,
                           FrameMarginsParams* params)
{
    ASSERT_TEXT(occupiedDims, "occupiedDims");
    // The results are read below, so a local is needed here too; the one inside IPlace would be
    // out of reach.
    FrameMarginsParams local = {};
    if (!params)
        params = &local;
    IPlace(frameId, flags, margins, params, false);
    // Along a consumed axis sizes add up, along the other the largest counts. Two frames of 80 x
    // 20 and 120 x 30 that consume only height occupy 120 x 50.
    occupiedDims->x = (flags & FRAME_MARGIN_CONSUME_X) ? occupiedDims->x + params->resultWidth
                                                       : std::max(occupiedDims->x,
                                                                  params->resultWidth);
    occupiedDims->y = (flags & FRAME_MARGIN_CONSUME_Y) ? occupiedDims->y + params->resultHeight
                                                       : std::max(occupiedDims->y,
                                                                  params->resultHeight);
}

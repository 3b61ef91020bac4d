// Layout anchors: children docked into a 3 x 3 grid of regions of the client area. Each region
// starts as a point on the client's edges or centre lines and grows as children are placed in
// it, so later children go beside earlier ones. A child in a side column of the middle row spans
// the whole client height (a docked scroll bar); elsewhere it keeps its measured size.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"

#include <algorithm>

// Docks children one after another and derives from the same walk the size a frame needs to hold
// them. IInitState collapses nine regions to points; each CFrameAnchor::Arrange then puts its
// child against the current bounds of one region and enlarges it, so the order of frame->anchors
// decides which child sits nearest an edge. IFrameArrangeAnchors walks with the real client size
// and moves the children. IFrameMeasureAnchors walks with measuring set, leaves them in place and
// combines the region extents by row and by column. The state lives for one walk only.
struct FrameAnchorState
{
    float width;
    float height;
    Rect regions[9];
    // Kept apart from the extents because a child of zero size still claims a gap in ICombine.
    bool used[9];
    TArray<uint32_t> codes;
    TArray<uint32_t> flags;
};

namespace
{

enum : unsigned
{
    // Column 0 is the centre, not the low side, so row * 3 alone indexes the centre region of a
    // row.
    ANCHOR_COL_CENTRE = 0,
    ANCHOR_COL_X0 = 1,
    ANCHOR_COL_X1 = 2,
    ANCHOR_ROW_Y0 = 0,
    ANCHOR_ROW_MIDDLE = 1,
    ANCHOR_ROW_Y1 = 2,
};

unsigned IRow(uint32_t flags)
{
    // Y0 wins when both row flags are set; with neither, the child goes to the middle row. ICol
    // decides the same way.
    return (flags & FRAME_ANCHOR_ROW_Y0)   ? ANCHOR_ROW_Y0
           : (flags & FRAME_ANCHOR_ROW_Y1) ? ANCHOR_ROW_Y1
                                           : ANCHOR_ROW_MIDDLE;
}

unsigned ICol(uint32_t flags)
{
    return (flags & FRAME_ANCHOR_COL_X0)   ? ANCHOR_COL_X0
           : (flags & FRAME_ANCHOR_COL_X1) ? ANCHOR_COL_X1
                                           : ANCHOR_COL_CENTRE;
}

void IInitState(FrameAnchorState* state, float width, float height)
{
    state->width = width;
    state->height = height;
    const float xs[3] = {width / 2, 0, width};
    const float ys[3] = {0, height / 2, height};
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned col = 0; col < 3; ++col)
        {
            state->regions[row * 3 + col] = {xs[col], ys[row], xs[col], ys[row]};
            state->used[row * 3 + col] = false;
        }
}

// The extent of a region along one axis: centre lines count both ways.
float IExtentX(const FrameAnchorState& state, unsigned region)
{
    const Rect& r = state.regions[region];
    // The wider half counts twice: at width 200 a region from 80 to 130 reaches 20 left and 30
    // right of the centre line, which gives 2 * 30 = 60.
    if (region % 3 == ANCHOR_COL_CENTRE)
        return 2 * std::max(r.x1 - state.width / 2, state.width / 2 - r.x0);
    return r.x1 - r.x0;
}

float IExtentY(const FrameAnchorState& state, unsigned region)
{
    const Rect& r = state.regions[region];
    if (region / 3 == ANCHOR_ROW_MIDDLE)
        return 2 * std::max(r.y1 - state.height / 2, state.height / 2 - r.y0);
    return r.y1 - r.y0;
}

// A row or column of side, centre and side extents.
float ICombine(float low, float centre, float high, bool lowUsed, bool centreUsed, bool highUsed,
               float gap)
{
    if (!lowUsed && !centreUsed && !highUsed)
        return 0;
    // Without a centre the sides only have to fit next to each other: 30 and 20 with a gap of 4
    // need 54.
    if (!centreUsed)
        return lowUsed && highUsed ? low + high + gap : lowUsed ? low : high;
    const unsigned used = (lowUsed ? 1 : 0) + 1 + (highUsed ? 1 : 0);
    // The centre stays on the centre line, so both sides reserve the larger side extent: 30, 100
    // and 20 with a gap of 4 need 100 + 60 + 8 = 168.
    return centre + 2 * std::max(low, high) + gap * (float)(used - 1);
}

} // namespace

void CFrameAnchor::MeasureContribution(FrameAnchorState*, Vec2*) const {}

void CFrameAnchor::Arrange(FrameObject* frame, FrameAnchorState* state, bool measuring) const
{
    const unsigned targetId = FrameGetChild(IFrameId(frame), m_targetCode);
    FrameObject* target = IFrameLookup(targetId);
    if (!target)
        return;
    // Popups and overlays are still placed by the arranging walk but do not enlarge the frame that
    // holds them.
    if (measuring && (target->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
        return;

    const unsigned row = IRow(m_flags);
    const unsigned col = ICol(m_flags);
    const unsigned index = row * 3 + col;
    Rect& region = state->regions[index];

    Vec2 size = m_size;
    // A zero component means "use the measured size". The minimum below is then applied to both
    // components, including one that was given explicitly.
    if (size.x == 0 || size.y == 0)
    {
        const Vec2 measured = FrameMeasureUnbounded(targetId);
        // Measuring can destroy the target, so the pointer is checked before it is used again.
        if (!IFrameValidate(targetId))
            return;
        if (size.x == 0)
            size.x = measured.x;
        if (size.y == 0)
            size.y = measured.y;
        const FrameSize16 minimum = IFrameDefaultSize(target);
        size.x = std::max(size.x, (float)minimum.x);
        size.y = std::max(size.y, (float)minimum.y);
    }
    if (row == ANCHOR_ROW_MIDDLE && col != ANCHOR_COL_CENTRE)
        size.y = state->height;

    Vec2 pos;
    // Side columns stack inwards: at width 200 a child 30 wide in column X1 starts at 170, and the
    // next one, 20 wide, at 150. The centre column ignores what its region already holds.
    pos.x = col == ANCHOR_COL_X0   ? region.x1
            : col == ANCHOR_COL_X1 ? region.x0 - size.x
                                   : (state->width - size.x) / 2;
    pos.y = row == ANCHOR_ROW_Y0   ? region.y1
            : row == ANCHOR_ROW_Y1 ? region.y0 - size.y
                                   : (state->height - size.y) / 2;
    pos.x += m_position.x;
    pos.y += m_position.y;

    if (!measuring)
    {
        FrameMoveTo(targetId, pos);
        FrameSetDims(targetId, size);
    }
    // The region grows from the offset position, so the space left by m_position becomes part of
    // it.
    region.x0 = std::min(region.x0, pos.x);
    region.y0 = std::min(region.y0, pos.y);
    region.x1 = std::max(region.x1, pos.x + size.x);
    region.y1 = std::max(region.y1, pos.y + size.y);
    state->used[index] = true;
    state->codes.Add(m_targetCode);
    state->flags.Add(m_flags);
}

Vec2 IFrameMeasureAnchors(FrameObject* frame, float width, float height)
{
    FrameAnchorState state;
    IInitState(&state, width, height);
    const unsigned id = IFrameId(frame);
    for (unsigned i = 0; i < frame->anchors.Count(); ++i)
    {
        frame->anchors[i]->Arrange(frame, &state, true);
        // Arrange may have destroyed the frame; this check has to come before the loop reads
        // frame->anchors again.
        if (!IFrameValidate(id))
            return {0, 0};
    }
    const float gap = IFrameGapHeight();
    Vec2 result = {0, 0};
    for (unsigned row = 0; row < 3; ++row)
    {
        const unsigned base = row * 3;
        result.x = std::max(
            result.x, ICombine(IExtentX(state, base + ANCHOR_COL_X0), IExtentX(state, base),
                               IExtentX(state, base + ANCHOR_COL_X1),
                               state.used[base + ANCHOR_COL_X0], state.used[base],
                               state.used[base + ANCHOR_COL_X1], gap));
    }
    for (unsigned col = 0; col < 3; ++col)
    {
        const unsigned y0 = ANCHOR_ROW_Y0 * 3 + col, mid = ANCHOR_ROW_MIDDLE * 3 + col,
                       y1 = ANCHOR_ROW_Y1 * 3 + col;
        result.y = std::max(result.y, ICombine(IExtentY(state, y0), IExtentY(state, mid),
                                               IExtentY(state, y1), state.used[y0],
                                               state.used[mid], state.used[y1], gap));
    }
    // Runs after the grid result is complete, so a contribution sees the regions, codes and flags
    // of all the anchors placed.
    for (CFrameAnchor* anchor : frame->anchors)
        anchor->MeasureContribution(&state, &result);
    return result;
}

void IFrameArrangeAnchors(FrameObject* frame)
{
    if (!frame->anchors.Count())
        return;
    const Rect& client = frame->rect.client;
    FrameAnchorState state;
    IInitState(&state, client.x1 - client.x0, client.y1 - client.y0);
    const unsigned id = IFrameId(frame);
    for (unsigned i = 0; i < frame->anchors.Count(); ++i)
    {
        frame->anchors[i]->Arrange(frame, &state, false);
        if (!IFrameValidate(id))
            return;
    }
}

// Margin placement: children placed one after another against the edges of a shrinking margins
// rect, in the parent's client coordinates.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <algorithm>

namespace
{

void IPlace(unsigned frameId, uint32_t flags, Rect* margins, FrameMarginsParams* params,
            bool move)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(margins, "margins");
    ASSERT_TEXT(MathRectIsValid(*margins), "MathRectIsValid(*margins)");
    FrameMarginsParams local = {};
    if (!params)
        params = &local;
    ASSERT_TEXT(params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
                "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    const uint32_t mask = params->inputMask;
    const float marginsWidth = margins->x1 - margins->x0;
    const float marginsHeight = margins->y1 - margins->y0;
    const float availableWidth =
        (mask & FrameMarginsParams::INPUT_WIDTH_EXACT) ? params->width : marginsWidth;
    const float availableHeight =
        (mask & FrameMarginsParams::INPUT_HEIGHT_EXACT) ? params->height : marginsHeight;

    const bool widthFixed =
        (flags & FRAME_MARGIN_FILL_X) || (mask & FrameMarginsParams::INPUT_WIDTH_EXACT);
    const bool heightFixed =
        (flags & FRAME_MARGIN_FILL_Y) || (mask & FrameMarginsParams::INPUT_HEIGHT_EXACT);
    Vec2 measured = {0, 0};
    if (!widthFixed || !heightFixed)
        measured = FrameMeasure(frameId, {availableWidth, availableHeight});

    float width = measured.x;
    if (flags & FRAME_MARGIN_FILL_X)
        width = marginsWidth;
    else if (mask & FrameMarginsParams::INPUT_WIDTH_EXACT)
        width = params->width;
    else if (mask & FrameMarginsParams::INPUT_WIDTH_MAX)
        width = std::min(params->width, measured.x);
    else if (mask & FrameMarginsParams::INPUT_WIDTH_MIN)
        width = std::max(params->width, measured.x);
    float height = measured.y;
    if (flags & FRAME_MARGIN_FILL_Y)
        height = marginsHeight;
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_EXACT)
        height = params->height;
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_MAX)
        height = std::min(params->height, measured.y);
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_MIN)
        height = std::max(params->height, measured.y);

    float x = 0, y = 0;
    if (flags & (FRAME_MARGIN_FILL_X | FRAME_MARGIN_X0))
        x = margins->x0;
    else if (flags & FRAME_MARGIN_X1)
        x = margins->x1 - width;
    else if (flags & FRAME_MARGIN_CENTER)
        x = margins->x0 + (marginsWidth - width) / 2;
    else
        ASSERT_FAIL("No horizontal placement flags were specified.");
    if (flags & (FRAME_MARGIN_FILL_Y | FRAME_MARGIN_Y0))
        y = margins->y0;
    else if (flags & FRAME_MARGIN_Y1)
        y = margins->y1 - height;
    else if (flags & FRAME_MARGIN_CENTER)
        y = margins->y0 + (marginsHeight - height) / 2;
    else
        ASSERT_FAIL("No vertical placement flags were specified.");

    if (move)
        FrameSetRectAnchored(frameId, {x, y}, {width, height}, FRAME_PLACE_X0 | FRAME_PLACE_Y0);

    if (flags & FRAME_MARGIN_CONSUME_X)
    {
        if (flags & FRAME_MARGIN_FILL_X)
            margins->x0 = margins->x1 = (margins->x0 + margins->x1) / 2;
        else
            FrameMarginsConsume(width, flags & (FRAME_MARGIN_X0 | FRAME_MARGIN_X1), margins);
    }
    if (flags & FRAME_MARGIN_CONSUME_Y)
    {
        if (flags & FRAME_MARGIN_FILL_Y)
            margins->y0 = margins->y1 = (margins->y0 + margins->y1) / 2;
        else
            FrameMarginsConsume(height, flags & (FRAME_MARGIN_Y0 | FRAME_MARGIN_Y1), margins);
    }
    params->resultX = x;
    params->resultY = y;
    params->resultWidth = width;
    params->resultHeight = height;
}

} // namespace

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
    occupiedDims->x += (margins->x0 - before.x0) + (before.x1 - margins->x1);
    occupiedDims->y += (margins->y0 - before.y0) + (before.y1 - margins->y1);
}

void FramePlaceInMargins(unsigned frameId, uint32_t flags, Rect* margins,
                         FrameMarginsParams* params)
{
    IPlace(frameId, flags, margins, params, true);
}

void FrameMeasureInMargins(unsigned frameId, uint32_t flags, Rect* margins, Vec2* occupiedDims,
                           FrameMarginsParams* params)
{
    ASSERT_TEXT(occupiedDims, "occupiedDims");
    FrameMarginsParams local = {};
    if (!params)
        params = &local;
    IPlace(frameId, flags, margins, params, false);
    occupiedDims->x = (flags & FRAME_MARGIN_CONSUME_X) ? occupiedDims->x + params->resultWidth
                                                       : std::max(occupiedDims->x,
                                                                  params->resultWidth);
    occupiedDims->y = (flags & FRAME_MARGIN_CONSUME_Y) ? occupiedDims->y + params->resultHeight
                                                       : std::max(occupiedDims->y,
                                                                  params->resultHeight);
}

// Grid culling: which cells of a regular grid on the ground plane (x, y; z up) the current view
// frustum can see, as a span of columns per grid row and a rectangle of cells covering the whole
// footprint. The footprint is the frustum projected onto the x-y plane, bounded by the
// projections of its silhouette edges; span ends are rounded outward. An empty span is {0, 0}.
//
// Runs on the thread that builds frames, once per view; needs a device (it asks for the current
// frustum, GrFrustum.h).
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

struct GrCullRange
{
    int32_t min, max; // rows; max exclusive
};

struct GrCullSpan
{
    int32_t x0, x1; // columns
};

struct GrCullRect
{
    int32_t x0, y0, x1, y1; // cells
};

// Fills one span per row of the range (horzLineData may be null only for an empty range, and then
// overallBounds must be given) and the covering rectangle. Cell sizes must be positive.
void GrCullGrid(const Vec2& gridStep, const GrCullRange& horzLineRange, GrCullSpan* horzLineData,
                GrCullRect* overallBounds);

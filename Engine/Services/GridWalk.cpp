// The grid walker: cell by cell along a segment or a ray, crossing the current cell's edges.
#include "Engine/Services/GridWalk.h"

#include "Base/Rtl/Math.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{

// The crossing of the walk's line with an edge: the ray distance when the edge parameter lies in
// [0, 1] and the distance in [0, limit]; negative when there is none.
float IGridCrossDistance(const GridWalker* w, const GridWalkEdge& edge, float limit)
{
    float t, u;
    if (!MathIntersectLines2d(w->point, w->direction, edge.start, edge.vector, &t, &u))
        return -1.0f;
    if (!(u >= 0.0f && u <= 1.0f) || !(t >= 0.0f && t <= limit))
        return -1.0f;
    return t;
}

// The same between cells, where the point has come by rounded steps. The tests are made in world
// units along the edge's own axis: a crossing that misses an edge's end, or the walk's end, by a
// few units in the last place still counts, so that a walk through an exact cell corner, or one
// ending on an edge, does not stop short whatever the direction's slope.
float IGridStepDistance(const GridWalker* w, const GridWalkEdge& edge)
{
    const bool horizontal = edge.vector.y == 0.0f;
    const float along = horizontal ? w->direction.y : w->direction.x;   // toward the edge
    const float across = horizontal ? w->direction.x : w->direction.y;  // along the edge
    const float position = horizontal ? w->point.y : w->point.x;
    const float sidePosition = horizontal ? w->point.x : w->point.y;
    const float edgePosition = horizontal ? edge.start.y : edge.start.x;
    if (along == 0.0f)
        return -1.0f;
    const float gap = edgePosition - position;
    float t = gap / along;
    if (t < 0.0f)
    {
        if (std::fabs(gap) > w->slack)
            return -1.0f;
        t = 0.0f;
    }
    if (t > w->remaining)
    {
        const float end = position + along * w->remaining;
        if (std::fabs(edgePosition - end) > w->slack)
            return -1.0f;
        t = w->remaining;
    }
    const float side = sidePosition + across * t;
    const float a = horizontal ? edge.start.x : edge.start.y;
    const float b = a + (horizontal ? edge.vector.x : edge.vector.y);
    const float lo = a < b ? a : b, hi = a < b ? b : a;
    if (!(side >= lo - w->slack && side <= hi + w->slack))
        return -1.0f;
    return t;
}

void IGridAdvance(GridWalker* w, float t)
{
    w->point.x = w->point.x + w->direction.x * t;
    w->point.y = w->point.y + w->direction.y * t;
    w->remaining -= t;
}

// Moves onto the edge, its own coordinate taken exactly so that errors do not build up.
bool IGridCrossEdge(GridWalker* w, unsigned edge)
{
    const float t = IGridStepDistance(w, w->edges[edge]);
    if (t < 0.0f)
        return false;
    IGridAdvance(w, t);
    if (edge == GRID_WALK_EDGE_TOP || edge == GRID_WALK_EDGE_BOTTOM)
        w->point.y = w->edges[edge].start.y;
    else
        w->point.x = w->edges[edge].start.x;
    return true;
}

void IGridShiftEdges(GridWalker* w, float dx, float dy)
{
    for (GridWalkEdge& edge : w->edges)
    {
        edge.start.x = edge.start.x + dx;
        edge.start.y = edge.start.y + dy;
    }
}

int IGridLocateStart(GridWalker* w)
{
    const Rect& r = w->rect;
    Vec2& p = w->point;
    if (!(r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1))
    {
        if (w->direction.x == 0.0f && w->direction.y == 0.0f)
            return 0;
        GridWalkEdge edges[GRID_WALK_EDGES];
        GridWalkBuildEdges(edges, r);
        float best = w->remaining;
        bool found = false;
        for (unsigned edge : {GRID_WALK_EDGE_TOP, GRID_WALK_EDGE_BOTTOM, GRID_WALK_EDGE_RIGHT, GRID_WALK_EDGE_LEFT})
        {
            const float t = IGridCrossDistance(w, edges[edge], best);
            if (t >= 0.0f)
            {
                best = t;
                found = true;
            }
        }
        if (!found)
            return 0;
        IGridAdvance(w, best);
    }
    p.x = p.x > r.x0 ? p.x : r.x0;
    p.x = p.x < r.x1 ? p.x : r.x1;
    p.y = p.y < r.y1 ? p.y : r.y1;
    p.y = p.y > r.y0 ? p.y : r.y0;
    unsigned column = MathFloorU((p.x - r.x0) / w->cellWidth);
    unsigned row = MathFloorU((r.y1 - p.y) / w->cellHeight);
    column = column < w->cx - 1 ? column : w->cx - 1;
    row = row < w->cy - 1 ? row : w->cy - 1;
    if (w->clipActive && !(column >= w->clipX0 && column < w->clipX1 && row >= w->clipY0 && row < w->clipY1))
        return 0;
    w->cellX = column;
    w->cellY = row;
    Rect cell;
    cell.x0 = w->cellWidth * (float)column + r.x0;
    cell.y1 = r.y1 - w->cellHeight * (float)row;
    cell.y0 = cell.y1 - w->cellHeight;
    cell.x1 = cell.x0 + w->cellWidth;
    GridWalkBuildEdges(w->edges, cell);
    return 1;
}

} // namespace

void GridWalkBuildEdges(GridWalkEdge* edges, const Rect& r)
{
    const float width = r.x1 - r.x0, height = r.y1 - r.y0;
    edges[GRID_WALK_EDGE_TOP] = {{r.x0, r.y1}, {width, 0.0f}};
    edges[GRID_WALK_EDGE_BOTTOM] = {{r.x1, r.y0}, {-width, 0.0f}};
    edges[GRID_WALK_EDGE_LEFT] = {{r.x0, r.y0}, {0.0f, height}};
    edges[GRID_WALK_EDGE_RIGHT] = {{r.x1, r.y1}, {0.0f, -height}};
}

void GridWalkInit(GridWalker* w, const Rect& rect, unsigned cx, unsigned cy)
{
    w->rect = rect;
    w->cx = cx;
    w->cy = cy;
    w->cellWidth = (rect.x1 - rect.x0) / (float)cx;
    w->cellHeight = (rect.y1 - rect.y0) / (float)cy;
    // About eight units in the last place of the largest coordinate or cell size.
    float scale = w->cellWidth > w->cellHeight ? w->cellWidth : w->cellHeight;
    for (float v : {rect.x0, rect.y0, rect.x1, rect.y1})
        scale = std::fabs(v) > scale ? std::fabs(v) : scale;
    w->slack = scale * 1e-6f;
    w->clipActive = 0;
    w->clipX0 = w->clipY0 = w->clipX1 = w->clipY1 = 0;
}

int GridWalkBeginSegment(GridWalker* w, const Vec2& from, const Vec2& to)
{
    const float dx = to.x - from.x, dy = to.y - from.y;
    float length = 0.0f;
    w->direction = {0.0f, 0.0f};
    if (dx != 0.0f || dy != 0.0f)
    {
        length = std::sqrt(dx * dx + dy * dy);
        w->direction = {dx / length, dy / length};
    }
    w->point = from;
    w->remaining = length;
    return IGridLocateStart(w);
}

int GridWalkBeginRay(GridWalker* w, const Vec2& point, const Vec2& unitDirection, const Rect& clip)
{
    w->clipActive = 1;
    w->point = point;
    w->remaining = std::numeric_limits<float>::infinity();
    w->direction = unitDirection;
    const Rect& r = w->rect;
    const float cx0 = clip.x0 > r.x0 ? clip.x0 : r.x0;
    const float cx1 = clip.x1 < r.x1 ? clip.x1 : r.x1;
    const float cy0 = clip.y0 > r.y0 ? clip.y0 : r.y0;
    const float cy1 = clip.y1 < r.y1 ? clip.y1 : r.y1;
    if (!(cx0 <= cx1) || !(cy0 <= cy1))
    {
        // The clip rectangle misses the grid: an empty window.
        w->clipX0 = w->clipY0 = w->clipX1 = w->clipY1 = 0;
        return 0;
    }
    w->clipX0 = MathFloorU((cx0 - r.x0) / w->cellWidth);
    w->clipY0 = MathFloorU((r.y1 - cy1) / w->cellHeight);
    w->clipX1 = MathCeilU((cx1 - r.x0) / w->cellWidth);
    w->clipY1 = MathCeilU((r.y1 - cy0) / w->cellHeight);
    return IGridLocateStart(w);
}

int GridWalkNext(GridWalker* w)
{
    bool crossed = false;
    if (w->direction.y > 0.0f)
    {
        if ((crossed = IGridCrossEdge(w, GRID_WALK_EDGE_TOP)))
        {
            --w->cellY;
            IGridShiftEdges(w, 0.0f, w->cellHeight);
        }
    }
    else if (w->direction.y < 0.0f)
    {
        if ((crossed = IGridCrossEdge(w, GRID_WALK_EDGE_BOTTOM)))
        {
            ++w->cellY;
            IGridShiftEdges(w, 0.0f, -w->cellHeight);
        }
    }
    if (!crossed)
    {
        if (w->direction.x > 0.0f && IGridCrossEdge(w, GRID_WALK_EDGE_RIGHT))
        {
            ++w->cellX;
            IGridShiftEdges(w, w->cellWidth, 0.0f);
        }
        else if (w->direction.x < 0.0f && IGridCrossEdge(w, GRID_WALK_EDGE_LEFT))
        {
            --w->cellX;
            IGridShiftEdges(w, -w->cellWidth, 0.0f);
        }
        else
            return 0;
    }
    if (w->clipActive)
        return w->cellX >= w->clipX0 && w->cellX < w->clipX1 && w->cellY >= w->clipY0 && w->cellY < w->clipY1;
    return w->cellX < w->cx && w->cellY < w->cy;
}

Rect GridWalkGetCellRect(const GridWalker* w)
{
    return {w->edges[GRID_WALK_EDGE_LEFT].start.x, w->edges[GRID_WALK_EDGE_BOTTOM].start.y,
            w->edges[GRID_WALK_EDGE_RIGHT].start.x, w->edges[GRID_WALK_EDGE_TOP].start.y};
}

// The grid walker: every cell of a regular grid that a segment or a ray passes through, in order.
//
// The grid lies over a world rectangle cut into cx x cy equal cells; column 0 starts at the
// rectangle's x0, row 0 at its y1 (rows count toward smaller y, as in the partition). A walk is
// exact: it crosses the current cell's edges by line intersection, so it never skips a cell whose
// inside the line crosses; through an exact corner it goes to the vertically adjacent cell first,
// then to the diagonal one (the horizontal neighbour at that corner is not visited). A point on a
// vertical cell boundary belongs to the cell on its right, one on a horizontal boundary to the
// cell below it, one on the rectangle's far edges to the last column or row. A segment whose end
// lies exactly on the edge being crossed also visits the cell beyond it. Between cells, a
// crossing that misses an edge's end or the walk's end by rounding (a few units in the last place
// of the grid's coordinates) still counts, and the crossed coordinate is taken exactly, so a walk
// through exact corners does not stop halfway. Ray walks are limited to
// the cells a clip rectangle overlaps; a clip rectangle that misses the grid gives no cell.
//
// Usage: GridWalkInit once per grid; Begin...; when it answers 1 visit (cellX, cellY), then call
// GridWalkNext and visit until it answers 0. No allocation, at most two line intersections a
// step. A walker is plain data of its caller; cx and cy must not be 0.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

struct GridWalkEdge
{
    Vec2 start;
    Vec2 vector;
};

enum : unsigned
{
    GRID_WALK_EDGE_TOP = 0,
    GRID_WALK_EDGE_BOTTOM = 1,
    GRID_WALK_EDGE_LEFT = 2,
    GRID_WALK_EDGE_RIGHT = 3,
    GRID_WALK_EDGES = 4,
};

struct GridWalker
{
    uint32_t clipActive;
    uint32_t clipX0, clipY0, clipX1, clipY1; // cells allowed in a ray walk, ends exclusive
    float remaining;                         // +infinity for a ray walk
    uint32_t cx, cy;
    Rect rect;
    Vec2 point;
    Vec2 direction; // unit, or (0, 0) for a zero-length segment
    uint32_t cellX, cellY;
    GridWalkEdge edges[GRID_WALK_EDGES]; // the current cell's top, bottom, left and right
    float cellWidth, cellHeight;
    float slack; // how far a crossing may miss by rounding, in world units
};

void GridWalkInit(GridWalker* walker, const Rect& rect, unsigned cx, unsigned cy);
// 1 when the segment has a first cell (now current).
int GridWalkBeginSegment(GridWalker* walker, const Vec2& from, const Vec2& to);
// An unbounded walk along a unit direction inside the cells the clip rectangle overlaps.
int GridWalkBeginRay(GridWalker* walker, const Vec2& point, const Vec2& unitDirection, const Rect& clip);
// 1 when the walk moved to a next cell (now current), 0 when it ended.
int GridWalkNext(GridWalker* walker);
Rect GridWalkGetCellRect(const GridWalker* walker);
// The four edges of a rectangle: top from (x0, y1) right, bottom from (x1, y0) left, left from
// (x0, y0) up, right from (x1, y1) down.
void GridWalkBuildEdges(GridWalkEdge* edges, const Rect& rect);

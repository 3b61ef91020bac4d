// The ground's walls: the terrain cut into 96-unit cells of two triangles, each classed by its
// slope; a flood from the ground's start points over what can be walked; the flooded area's
// outline traced into closed loops along the triangle edges, simplified, and turned into walls in
// a fixed pseudo-random order.
#include "Engine/Map/Path/PathBuild.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Random.h"
#include "Engine/Services/GridWalk.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

namespace
{

constexpr float CELL = 96.0f;
constexpr float SIMPLIFY_DIST_SQ = 18496.0f; // 136 squared
// Limits the summed distances of all vertices that one simplified edge skips, on top of the limit
// for each single one.
constexpr float SIMPLIFY_SUM = 300.0f;
constexpr unsigned SIMPLIFY_MISSES = 7;
constexpr float ALL_LOW_HEIGHT = 40.0f;

// The two low bits hold one class value, read through CLASS_MASK; the values from 0x04 up are
// independent bits added to it. POLYLINE_END is used in vertices, not in triangles.
enum : uint32_t
{
    CLASS_WALKABLE = 0,
    CLASS_BLOCKED = 1,
    CLASS_STEEP = 2,
    CLASS_MASK = 3,
    FLAG_FLOODED = 0x04,
    FLAG_PROTECTED = 0x10,
    FLAG_NEAR_PROTECTED = 0x20,
    POLYLINE_END = 0x40,
};

// Half of a grid cell. The angle is its slope in radians, 0 when level, and the flags combine one
// class with the flood and protection bits.
struct ITriangle
{
    float angle;
    uint32_t flags;
};

// A directed side between a flooded triangle and one that is not, in grid corner coordinates with
// rows growing downward. The direction keeps the flooded triangle on the right in world space.
// removed is set once a trace has used the edge.
struct IFloodEdge
{
    int32_t gx0, gy0, gx1, gy1;
    int32_t kind;
    int64_t triangle;
    bool removed;
};

// A corner in world units with the flags of the triangle it came from. In polylines, an entry
// flagged POLYLINE_END separates two loops and its coordinates mean nothing.
struct IFloodVertex
{
    float x, y;
    uint32_t flags;
};

// Kind k of the edge; step i: the next edge's kind and the step to its end point.
constexpr int NEXT_KIND[6][5] = {{5, 3, 0, 4, 2}, {4, 2, 1, 5, 3}, {0, 4, 2, 1, 5},
                                 {1, 5, 3, 0, 4}, {3, 0, 4, 2, 1}, {2, 1, 5, 3, 0}};
// Indexed like NEXT_KIND, and both tables must agree. An edge of kind 0 runs by (1, 0); step 2
// gives kind 0 again with (1, 0), which is straight on. The reverse of the edge is left out, so
// there are five choices and not six.
constexpr int STEP[6][5][2] = {{{-1, 1}, {0, 1}, {1, 0}, {1, -1}, {0, -1}},
                               {{1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}},
                               {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}},
                               {{-1, 0}, {-1, 1}, {0, 1}, {1, 0}, {1, -1}},
                               {{0, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, 0}},
                               {{0, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 0}}};

struct IFlood
{
    // For each edge kind, the index offsets of the six triangles around the edge's end point,
    // beginning with the edge's own triangle at 0. The offsets depend on perRow, so they are
    // filled in per grid.
    int64_t fan[6][6];
    float steep, blocked, steepStep;
    int64_t cols, rows; // of the grid, ring included
    int64_t perRow;     // triangles per grid row
    float left, top;
    std::vector<ITriangle> grid;
    std::vector<IFloodEdge> edges; // the edge table, in emission order
    // Finds an edge by its two end points, in order; the value is its index in edges.
    std::unordered_map<uint64_t, size_t> edgeIndex;
    // Every edge before this index has been used, so the hunt for the next loop's start never goes
    // back.
    size_t firstEdge = 0;
    std::vector<IFloodVertex> polylines;

    // Two triangles per cell, the even one first. With 12 columns perRow is 24, so cell (3, 2) has
    // triangles 54 and 55.
    int64_t Tri(int64_t c, int64_t r, int odd) const { return r * perRow + 2 * c + odd; }
    // An index outside the grid counts as not flooded, so callers may pass neighbour offsets
    // without checking them.
    bool Flooded(int64_t t) const { return t >= 0 && t < (int64_t)grid.size() && (grid[t].flags & FLAG_FLOODED); }
    // Packs four 16-bit coordinates, so keys are unique while grid coordinates stay below 65536.
    // An edge and its reverse get different keys.
    static uint64_t Key(int32_t gx0, int32_t gy0, int32_t gx1, int32_t gy1)
    {
        return (uint64_t)(uint16_t)gx0 | (uint64_t)(uint16_t)gy0 << 16 | (uint64_t)(uint16_t)gx1 << 32 |
               (uint64_t)(uint16_t)gy1 << 48;
    }
    Rect GridRect() const { return {left, top - CELL * (float)rows, left + CELL * (float)cols, top}; }
};

// Angle between the triangle's normal and the vertical. A rise of 96 over one cell gives the
// normal (9216, 0, -9216), c = 0.707 and 45 degrees. The cap at 1 keeps rounding from pushing acos
// out of its domain.
float ISlope(float nx, float ny, float nz)
{
    float lengthSq = nx * nx + ny * ny + nz * nz;
    const float inv = MathInvSqrt(&lengthSq);
    const float c = std::min(1.0f, std::fabs(nz) * inv);
    return std::acos(c);
}

// The first matching rule wins, so under the water rule a first corner at 0 or above makes the
// triangle walkable however steep it is. The flags are assigned afresh, so this has to run before
// any protection is marked.
void IClassify(const IFlood& f, const float h[3], float angle, bool waterRule, ITriangle* out)
{
    out->angle = angle;
    if (waterRule && h[0] >= 0)
        out->flags = CLASS_WALKABLE;
    else if (h[0] > ALL_LOW_HEIGHT && h[1] > ALL_LOW_HEIGHT && h[2] > ALL_LOW_HEIGHT)
        out->flags = CLASS_BLOCKED;
    else if (angle > f.blocked)
        out->flags = CLASS_BLOCKED;
    else if (angle > f.steep)
        out->flags = CLASS_STEEP;
    else
        out->flags = CLASS_WALKABLE;
}

void IClassifyTerrain(IFlood* f, const MapPathFloodInput& in)
{
    const int64_t cols = in.cols, rows = in.rows;
    // Reads past the last sample repeat it, which matters for terrain just one sample wide or
    // high.
    auto height = [&](int64_t x, int64_t y) {
        x = std::min(x, cols - 1);
        y = std::min(y, rows - 1);
        return in.heights[y * cols + x];
    };
    for (int64_t y = 0; y < rows; ++y)
        for (int64_t x = 0; x < cols; ++x)
        {
            // Terrain cells are shifted by one in both directions because of the ring around the
            // grid.
            ITriangle* even = &f->grid[f->Tri(x + 1, y + 1, 0)];
            // The last column and row have no next sample: they copy the cell before them.
            if (x == cols - 1 && x > 0)
            {
                // Copies the cell to the left, already filled because the loops run left to right
                // and top to bottom.
                even[0] = even[-2];
                even[1] = even[-1];
                continue;
            }
            if (y == rows - 1 && y > 0)
            {
                even[0] = even[-f->perRow];
                even[1] = even[1 - f->perRow];
                continue;
            }
            const float h00 = height(x, y), h10 = height(x + 1, y), h01 = height(x, y + 1), h11 = height(x + 1, y + 1);
            const float e[3] = {h00, h10, h01};
            IClassify(*f, e, ISlope(CELL * (h10 - h00), -CELL * (h01 - h00), -CELL * CELL), in.waterRule, &even[0]);
            const float o[3] = {h10, h11, h01};
            // The first argument reduces to CELL * (h11 - h01), the rise between the lower
            // corners, and the second holds the rise along the right side.
            IClassify(*f, o, ISlope(CELL * (h11 - h10) - CELL * (h01 - h10), -CELL * (h11 - h10), -CELL * CELL),
                      in.waterRule, &even[1]);
        }
}

// Where a point lies on the grid, clamped into it (a point off the map takes its nearest edge
// cell): its cell and the triangle of that cell, the lower-right (odd) one when the point's
// fractions within the cell add up to more than 1. False for a point that is not finite.
bool ICellOf(const IFlood& f, const Vec2& p, int64_t* c, int64_t* r, bool* odd)
{
    const Rect g = f.GridRect();
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    const float x = std::clamp(p.x, g.x0, g.x1), y = std::clamp(p.y, g.y0, g.y1);
    // Rows count downward from the top. A point 150 right and 60 below the corner has b = 1.5625
    // and a = 0.625: cell (1, 0), and since 0.5625 + 0.625 is above 1, the odd triangle.
    const float a = (f.top - y) / CELL, b = (x - f.left) / CELL;
    *c = std::clamp<int64_t>((int64_t)std::floor(b), 0, f.cols - 1);
    *r = std::clamp<int64_t>((int64_t)std::floor(a), 0, f.rows - 1);
    *odd = (a - std::floor(a)) + (b - std::floor(b)) > 1;
    return true;
}

// Forces one cell to be walkable and marks the 5 by 5 cells around it, cut off at the grid's edge,
// as near it. The cell's flags are replaced, so this belongs before the flood, whose mark it would
// erase; the neighbours just gain a bit and keep their class.
void IProtectCell(IFlood* f, int64_t c, int64_t r)
{
    for (int64_t y = std::max<int64_t>(r - 2, 0); y < std::min(r + 3, f->rows); ++y)
        for (int64_t x = std::max<int64_t>(c - 2, 0); x < std::min(c + 3, f->cols); ++x)
        {
            f->grid[f->Tri(x, y, 0)].flags |= FLAG_NEAR_PROTECTED;
            f->grid[f->Tri(x, y, 1)].flags |= FLAG_NEAR_PROTECTED;
        }
    f->grid[f->Tri(c, r, 0)].flags = CLASS_WALKABLE | FLAG_PROTECTED | FLAG_NEAR_PROTECTED;
    f->grid[f->Tri(c, r, 1)].flags = CLASS_WALKABLE | FLAG_PROTECTED | FLAG_NEAR_PROTECTED;
}

// Breadth-first flood across shared triangle sides. A blocked start floods nothing.
void IFloodFrom(IFlood* f, int64_t start)
{
    if ((f->grid[start].flags & CLASS_MASK) == CLASS_BLOCKED)
        return;
    std::deque<int64_t> fifo = {start};
    while (!fifo.empty())
    {
        const int64_t p = fifo.front();
        fifo.pop_front();
        ITriangle& tp = f->grid[p];
        // The mark is set when a triangle is taken out, so one can be queued several times; the
        // repeats end here.
        if (tp.flags & FLAG_FLOODED)
            continue;
        tp.flags |= FLAG_FLOODED;
        // The neighbours p - 1 and p + 1 lie in the same row. The third side of an odd triangle
        // touches the even one of the cell below, and that of an even triangle the odd one of the
        // cell above. The blocked ring keeps p - 1 and p + 1 from running on into another row.
        const int64_t across = (p & 1) ? p + (f->perRow - 1) : p - (f->perRow - 1);
        for (const int64_t n : {p - 1, p + 1, across})
        {
            if (n < 0 || n >= (int64_t)f->grid.size())
                continue;
            const ITriangle& tn = f->grid[n];
            const uint32_t cls = tn.flags & CLASS_MASK;
            if (cls == CLASS_BLOCKED || (tn.flags & FLAG_FLOODED))
                continue;
            // Steep ground is entered when the slope changes gently. With a steepStep of 0.2618, a
            // triangle of 0.55 is entered from one of 0.30 but not from one of 0.20. One refused
            // here may still be entered from another side.
            if (cls == CLASS_STEEP && std::fabs(tp.angle - tn.angle) >= f->steepStep)
                continue;
            fifo.push_back(n);
        }
    }
}

void IAddEdge(IFlood* f, int kind, int64_t c, int64_t r, int64_t triangle)
{
    // Start and end corner of each kind, relative to the cell. Kinds 0, 2 and 5 are the sides of
    // the even triangle, and 1, 3 and 4 those of the odd one; 4 and 5 are the shared diagonal in
    // its two directions.
    static constexpr int ENDS[6][4] = {{0, 0, 1, 0}, {1, 1, 0, 1}, {0, 1, 0, 0}, {1, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}};
    const int* e = ENDS[kind];
    IFloodEdge edge = {(int32_t)(c + e[0]), (int32_t)(r + e[1]), (int32_t)(c + e[2]), (int32_t)(r + e[3]), kind, triangle,
                  false};
    // Has to come before the push, since the current size is the index the edge is about to get.
    f->edgeIndex.emplace(IFlood::Key(edge.gx0, edge.gy0, edge.gx1, edge.gy1), f->edges.size());
    f->edges.push_back(edge);
}

// Adds one edge for each side of a flooded triangle whose neighbour there is not flooded. The ring
// is skipped, being blocked, so each visited cell has neighbours on all sides. The order of the
// loops decides where traces begin.
void IEmitEdges(IFlood* f)
{
    for (int odd = 0; odd < 2; ++odd)
        for (int64_t r = 1; r < f->rows - 1; ++r)
            for (int64_t c = 1; c < f->cols - 1; ++c)
            {
                const int64_t t = f->Tri(c, r, odd);
                if (!f->Flooded(t))
                    continue;
                if (!odd)
                {
                    if (!f->Flooded(t + 1))
                        IAddEdge(f, 5, c, r, t);
                    if (!f->Flooded(f->Tri(c - 1, r, 1)))
                        IAddEdge(f, 2, c, r, t);
                    if (!f->Flooded(f->Tri(c, r - 1, 1)))
                        IAddEdge(f, 0, c, r, t);
                }
                else
                {
                    if (!f->Flooded(f->Tri(c + 1, r, 0)))
                        IAddEdge(f, 3, c, r, t);
                    if (!f->Flooded(t - 1))
                        IAddEdge(f, 4, c, r, t);
                    if (!f->Flooded(f->Tri(c, r + 1, 0)))
                        IAddEdge(f, 1, c, r, t);
                }
            }
}

// Walks the cells under the segment a..c and reports whether one of them is protected. Both
// triangles of a cell count, even if the segment touches just one.
bool ICrossesProtected(const IFlood& f, const IFloodVertex& a, const IFloodVertex& c)
{
    GridWalker walker;
    GridWalkInit(&walker, f.GridRect(), (unsigned)f.cols, (unsigned)f.rows);
    if (!GridWalkBeginSegment(&walker, {a.x, a.y}, {c.x, c.y}))
        return false;
    do
    {
        const int64_t t = f.Tri(walker.cellX, walker.cellY, 0);
        if ((f.grid[t].flags | f.grid[t + 1].flags) & FLAG_PROTECTED)
            return true;
    } while (GridWalkNext(&walker));
    return false;
}

// Simplifies the closed loop in place; the number of vertices kept, 0 when under 4.
unsigned ISimplify(const IFlood& f, std::vector<IFloodVertex>* loop)
{
    // The loop arrives with its first vertex repeated at the end, and the result keeps that form.
    // A triangle therefore has four entries, which is why fewer than 4 means there is no area
    // left.
    std::vector<IFloodVertex>& v = *loop;
    const size_t n = v.size();
    if (n < 3)
        return 0;
    std::vector<IFloodVertex> out = {v[0]};
    size_t a = 0;
    while (a != n - 1)
    {
        // Going to the very next vertex is always possible, so each round moves forward.
        size_t best = a + 1;
        unsigned misses = 0;
        // Looks for the farthest vertex reachable by one straight edge. A candidate that fails
        // does not end the search, as a later one may pass; seven failures in a row do.
        for (size_t c = a + 2; c < n; ++c)
        {
            const IFloodVertex &pa = v[a], &pc = v[c];
            const float ex = pc.x - pa.x, ey = pc.y - pa.y;
            float lengthSq = ex * ex + ey * ey;
            const float inv = lengthSq > 0 ? MathReciprocal(&lengthSq) : 0.0f;
            float sum = 0;
            bool pass = true;
            for (size_t p = a + 1; p < c && pass; ++p)
            {
                const IFloodVertex& pp = v[p];
                const float px = pp.x - pa.x, py = pp.y - pa.y;
                // Each skipped vertex must lie on the new edge or to its left. Flooded ground is
                // on the right, so a shortcut moves the wall into the flooded side and not out of
                // it.
                if (py * ex - px * ey < 0)
                    pass = false;
                else
                {
                    const float t = std::clamp((px * ex + py * ey) * inv, 0.0f, 1.0f);
                    const float dx = px - t * ex, dy = py - t * ey;
                    const float d2 = dx * dx + dy * dy;
                    sum += std::sqrt(d2);
                    // Three skipped vertices 110 away each pass the single limit, since 12100 is
                    // below 18496, but their sum of 330 exceeds 300 and the edge is refused.
                    if (d2 > SIMPLIFY_DIST_SQ || sum > SIMPLIFY_SUM)
                        pass = false;
                    else if ((pp.flags & FLAG_NEAR_PROTECTED) && ICrossesProtected(f, pa, pc))
                        pass = false;
                }
            }
            if (pass)
            {
                best = c;
                misses = 0;
            }
            else if (++misses == SIMPLIFY_MISSES)
                break;
        }
        const IFloodVertex& b = v[best];
        const IFloodVertex& last = out.back();
        if (!(b.x == last.x && b.y == last.y))
        {
            if (out.size() >= 2)
            {
                const IFloodVertex& prev = out[out.size() - 2];
                const float cross = (last.x - b.x) * (prev.y - last.y) - (last.y - b.y) * (prev.x - last.x);
                // The last two kept vertices and b are on one line, so b takes the middle one's
                // place: (0, 0), (96, 0), (192, 0) becomes (0, 0), (192, 0).
                if (cross == 0)
                    out.back() = b;
                else
                    out.push_back(b);
            }
            else
                out.push_back(b);
        }
        a = best;
    }
    const size_t m = out.size();
    // Blunts sharp corners. The first and last entries are left alone because they are the same
    // point and have to stay equal for the loop to close.
    if (m > 3)
        for (size_t i = 1; i + 1 < m; ++i)
        {
            IFloodVertex& p = out[i];
            const IFloodVertex& prev = out[i - 1];
            const IFloodVertex& next = i == m - 2 ? out[0] : out[i + 1];
            const float ux = prev.x - p.x, uy = prev.y - p.y, wx = next.x - p.x, wy = next.y - p.y;
            const float d = ux * wx + uy * wy;
            const float uu = ux * ux + uy * uy, ww = wx * wx + wy * wy;
            // A right or obtuse corner has d <= 0 and needs no change; the zero tests protect the
            // division below.
            if (d <= 0 || uu == 0 || ww == 0)
                continue;
            const float cos2 = d * d / (uu * ww);
            // Squared cosines: above 0.75 the corner is under 30 degrees, and above about 0.5 it
            // is under 45, which counts when one of its sides is at most 136 long.
            if (cos2 > 0.75f || (cos2 > 0.49999997f && (uu <= SIMPLIFY_DIST_SQ || ww <= SIMPLIFY_DIST_SQ)))
            {
                // Moves p to the foot of the perpendicular from the shorter side's far end onto
                // the longer side. With p = (0, 0), prev = (100, 30) and next = (400, 0), d / ww
                // is 0.25 and p becomes (100, 0).
                if (uu <= ww)
                {
                    p.x += d / ww * wx;
                    p.y += d / ww * wy;
                }
                else
                {
                    p.x += d / uu * ux;
                    p.y += d / uu * uy;
                }
                p.x = (float)MathRound(p.x);
                p.y = (float)MathRound(p.y);
            }
        }
    std::vector<IFloodVertex> kept;
    // Rounding can make neighbours coincide, and such repeats are dropped. The test on i also
    // keeps kept.back() from being called on an empty list.
    for (size_t i = 0; i < out.size(); ++i)
        if (i <= 1 || !(out[i].x == kept.back().x && out[i].y == kept.back().y))
            kept.push_back(out[i]);
    v = kept;
    return v.size() < 4 ? 0 : (unsigned)v.size();
}

// Joins the edges into closed loops, simplifies them and appends them to polylines. Each edge is
// used once, whether or not its loop closes, so the outer loop ends. The edge table is emptied at
// the end for the next flood.
void ITrace(IFlood* f)
{
    std::vector<IFloodVertex> loop;
    for (;;)
    {
        while (f->firstEdge < f->edges.size() && f->edges[f->firstEdge].removed)
            ++f->firstEdge;
        if (f->firstEdge == f->edges.size())
            break;
        IFloodEdge* e0 = &f->edges[f->firstEdge];
        e0->removed = true;
        const IFloodEdge first = *e0;
        struct Lattice
        {
            int32_t gx, gy;
            uint32_t flags;
        };
        std::vector<Lattice> lattice = {{first.gx0, first.gy0, f->grid[first.triangle].flags},
                                        {first.gx1, first.gy1, f->grid[first.triangle].flags}};
        IFloodEdge e = first;
        bool closed = false;
        for (;;)
        {
            int i = 0;
            // Turns around the edge's end point from its own triangle, counting flooded ones. The
            // first that is not flooded gives the next edge: for kind 0 with the other half of the
            // cell dry, i is 0 and the trace continues along the diagonal, kind 5.
            while (i < 5 && f->Flooded(e.triangle + f->fan[e.kind][i + 1]))
                ++i;
            if (i == 5)
                break; // no edge goes on from here: the loop is dropped
            const int kind = NEXT_KIND[e.kind][i];
            const int32_t gx1 = e.gx1 + STEP[e.kind][i][0], gy1 = e.gy1 + STEP[e.kind][i][1];
            // Tested before the lookup, because the first edge is already marked as removed and
            // would look like a dead end. Comparing the whole edge, not just its start point, lets
            // an outline pass through one corner twice.
            if (e.gx1 == first.gx0 && e.gy1 == first.gy0 && gx1 == first.gx1 && gy1 == first.gy1)
            {
                closed = true;
                break;
            }
            const auto found = f->edgeIndex.find(IFlood::Key(e.gx1, e.gy1, gx1, gy1));
            if (found == f->edgeIndex.end() || f->edges[found->second].removed ||
                f->edges[found->second].kind != kind)
                break;
            IFloodEdge& next = f->edges[found->second];
            next.removed = true;
            // The last edge ends at the loop's first point, so the list closes with a repeat of
            // it.
            lattice.push_back({next.gx1, next.gy1, f->grid[next.triangle].flags});
            e = next;
        }
        if (!closed)
        {
            LogMsg(LOG_ERROR, "Path: the ground's outline at (%d, %d) does not close; it is left out", first.gx0,
                   first.gy0);
            continue;
        }
        loop.clear();
        // Grid rows grow downward while world y grows upward, hence the subtraction.
        for (const Lattice& l : lattice)
            loop.push_back({f->left + CELL * (float)l.gx, f->top - CELL * (float)l.gy, l.flags});
        if (ISimplify(*f, &loop) >= 4)
        {
            f->polylines.insert(f->polylines.end(), loop.begin(), loop.end());
            f->polylines.push_back({0, 0, POLYLINE_END});
        }
    }
    f->edges.clear();
    f->edgeIndex.clear();
    f->firstEdge = 0;
}

// Turns each pair of neighbouring vertices into a wall segment. The repeated last vertex supplies
// the closing side, and the end markers keep separate loops from being joined.
void IPolylinesToSegments(const IFlood& f, TArray<MapPathSegment>* segments)
{
    for (size_t i = 0; i + 1 < f.polylines.size(); ++i)
    {
        const IFloodVertex &p = f.polylines[i], &q = f.polylines[i + 1];
        if ((p.flags | q.flags) & POLYLINE_END)
            continue;
        // A segment starts at its higher end, or at its right end when it is level, so dy is never
        // positive. The direction of the trace is lost here.
        const bool pFirst = p.y > q.y || (p.y == q.y && p.x > q.x);
        const IFloodVertex& s = pFirst ? p : q;
        const IFloodVertex& e = pFirst ? q : p;
        MapPathSegment seg = {s.x, s.y, e.x, e.y, (double)e.x - s.x, (double)e.y - s.y, 0, MAPPATH_NO_PORTAL};
        if (seg.dx == 0 && seg.dy == 0)
            continue;
        segments->Add(seg);
    }
}

} // namespace

// Prepares the grid in a fixed order: classes, then protected cells, then the blocked ring, each
// overwriting what came before. After that, every start is flooded and its outlines are appended
// to segments, and finally the array is shuffled. Without samples or starts, segments is left
// untouched.
void MapPathFloodBuildSegments(const MapPathFloodInput& in, TArray<MapPathSegment>* segments)
{
    if (!in.cols || !in.rows || !in.heights || !in.startCount)
        return;
    ASSERT_TEXT(in.protectedCount % 2 == 0, "pointCount % 2 == 0");
    IFlood f;
    // One extra cell on every side makes the ring that encloses the terrain.
    f.cols = (int64_t)in.cols + 2;
    f.rows = (int64_t)in.rows + 2;
    f.perRow = 2 * f.cols;
    const int64_t A = f.perRow;
    const int64_t fan[6][6] = {{0, 1, 2, 3 - A, 2 - A, 1 - A},      {0, -1, -2, A - 3, A - 2, A - 1},
                               {0, 1 - A, -A, -A - 1, -2, -1},      {0, A - 1, A, A + 1, 2, 1},
                               {0, 1, 2 - A, 1 - A, -A, -1},        {0, -1, A - 2, A - 1, A, 1}};
    std::copy(&fan[0][0], &fan[0][0] + 36, &f.fan[0][0]);
    // The limits in degrees are 30, 35 and a step of 15 here, and 40, 45 and a step of 10 in the
    // other branch, which allows steeper ground but a smaller change of slope.
    if (in.slopeMode <= 1)
    {
        f.steep = 0.5235988f;
        f.blocked = 0.6108653f;
        f.steepStep = 0.2617994f;
    }
    else
    {
        f.steep = 0.69813174f;
        f.blocked = 0.7853982f;
        f.steepStep = 0.17453294f;
    }
    // Moves the corner out by the ring's width, so that terrain sample (0, 0) sits at in.origin.
    f.left = in.origin.x - CELL;
    f.top = in.origin.y + CELL;
    f.grid.assign((size_t)(f.cols * f.rows * 2), {0, 0});

    IClassifyTerrain(&f, in);
    // The points come in pairs, each the two ends of a line; all cells under the line are made
    // walkable.
    for (unsigned i = 0; i + 1 < in.protectedCount; i += 2)
    {
        GridWalker walker;
        GridWalkInit(&walker, f.GridRect(), (unsigned)f.cols, (unsigned)f.rows);
        if (!GridWalkBeginSegment(&walker, in.protectedPoints[i], in.protectedPoints[i + 1]))
            continue;
        do
            IProtectCell(&f, walker.cellX, walker.cellY);
        while (GridWalkNext(&walker));
    }
    // The cells of the starts are protected too, so that steep or blocked terrain there does not
    // stop the flood at once.
    for (unsigned i = 0; i < in.startCount; ++i)
    {
        int64_t c, r;
        bool odd;
        if (ICellOf(f, in.starts[i], &c, &r, &odd))
            IProtectCell(&f, c, r);
    }
    // Comes after the protection, which may have opened ring cells. With the ring blocked, no
    // flood reaches the grid's edge.
    for (int64_t r = 0; r < f.rows; ++r)
        for (int64_t c = 0; c < f.cols; ++c)
            if (r == 0 || c == 0 || r == f.rows - 1 || c == f.cols - 1)
                for (int odd = 0; odd < 2; ++odd)
                    f.grid[f.Tri(c, r, odd)] = {(float)(M_PI / 2), CLASS_BLOCKED};

    for (unsigned i = 0; i < in.startCount; ++i)
    {
        int64_t col, row;
        bool odd;
        if (!ICellOf(f, in.starts[i], &col, &row, &odd))
            continue;
        IFloodFrom(&f, f.Tri(col, row, odd ? 1 : 0));
        IEmitEdges(&f);
        f.polylines.clear();
        ITrace(&f);
        IPolylinesToSegments(f, segments);
    }
    f.grid.clear();

    // The fixed seed gives the same order for the same input on every run.
    RandomGen rng;
    RandomGenSeed(&rng, 0);
    const unsigned n = segments->Count();
    for (unsigned i = n; i-- > 0;)
    {
        // j is drawn from the whole array, not from the part still to be visited, so changing the
        // range or the number of draws changes the resulting order. With no segments the loop does
        // not run, and the remainder by zero is never taken.
        const unsigned j = RandomGenUnsigned(&rng) % n;
        std::swap((*segments)[i], (*segments)[j]);
    }
}

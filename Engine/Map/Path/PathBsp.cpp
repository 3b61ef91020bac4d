// Segment splitting while a path map's walls are inserted: every stored wall is kept in a binary
// partition of the plane by the walls' lines, so that inserting the next one meets exactly the
// stored walls of the regions it passes through. Each insertion answers where the new wall must be
// cut (crossings and earlier end points on it) and which of its parts repeat earlier collinear
// walls.
#include "Engine/Map/Path/PathBuild.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Pool.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Finds where a new wall must be cut against the walls already inserted. MapPathBspInsert walks
// the tree from the root, following one side of a node when the wall lies wholly there and both
// when it touches or crosses the node's line. On the way it collects cut points, intervals covered
// by collinear walls, and the empty children it reached. It then reports the remaining cuts in
// order and hangs the clipped wall into those empty children. The tree and the scratch lists live
// in MapPathBsp, so one tree serves one insertion at a time.
struct MapPathBspNode
{
    double sx, sy, ex, ey, vx, vy;
    uint32_t portal;
    MapPathBspNode* front;
    MapPathBspNode* back;
};

struct MapPathBsp
{
    std::vector<MapPathBspNode**> slots; // empty children reached by the current insertion
    std::vector<std::pair<double, double>> ranges; // covered intervals of t, sorted and disjoint
    MapPathBspNode* root = nullptr;
    CPool pool = {};
    std::vector<MapPathBspNode*> stack;
    std::vector<MapPathSplitPoint> work;
};

namespace
{

MapPathBspNode* INewNode(MapPathBsp* bsp, const MapPathSegment& s)
{
    // Nodes belong to the pool and are released together with it, so none is freed singly.
    auto* node = (MapPathBspNode*)PoolAlloc(&bsp->pool, sizeof(MapPathBspNode), "IPath::BspNode");
    *node = {s.x0, s.y0, s.x1, s.y1, s.dx, s.dy, s.portal != MAPPATH_NO_PORTAL ? 1u : 0u, nullptr, nullptr};
    return node;
}

// Merges [a, b] into the sorted, disjoint interval list.
void IAddRange(std::vector<std::pair<double, double>>* ranges, double a, double b)
{
    // Skips the intervals that end before a. One ending exactly at a is kept and merged, so [0,
    // 0.3] and [0.3, 0.5] become [0, 0.5].
    auto it = ranges->begin();
    while (it != ranges->end() && it->second < a)
        ++it;
    if (it == ranges->end() || it->first > b)
    {
        ranges->insert(it, {a, b});
        return;
    }
    it->first = std::min(a, it->first);
    it->second = std::max(b, it->second);
    // The grown interval may now reach those after it, so they are absorbed to keep the list
    // disjoint.
    auto next = it + 1;
    while (next != ranges->end() && next->first <= b)
    {
        it->second = std::max(it->second, next->second);
        next = ranges->erase(next);
    }
}

void IVisit(MapPathBsp* bsp, MapPathBspNode** slot)
{
    if (*slot)
        bsp->stack.push_back(*slot);
    else
        bsp->slots.push_back(slot);
}

} // namespace

MapPathBsp* MapPathBspCreate()
{
    return new MapPathBsp;
}

void MapPathBspDestroy(MapPathBsp* bsp)
{
    if (!bsp)
        return;
    PoolDestroy(&bsp->pool);
    delete bsp;
}

// The splits list must come in empty, and g must have length, because the collinear case divides
// by its larger component. If earlier walls cover g entirely, splits stays empty and the tree is
// unchanged.
void MapPathBspInsert(MapPathBsp* bsp, const MapPathSegment& g, MapPathSegment* clipped,
                      TArray<MapPathSplitPoint>* splits)
{
    ASSERT_TEXT(!splits->Count(), "!splits->Count()");
    *clipped = g;
    if (!bsp->root)
    {
        bsp->root = INewNode(bsp, g);
        splits->Add({0, 1});
        splits->Add({1, 1});
        return;
    }
    bsp->ranges.clear();
    bsp->slots.clear();
    // Entry 0 is the wall's start and entry 1 its end. The walk updates them by index, so the list
    // may be sorted only after it. isNew stays 1 until a stored wall is found to end at that
    // point.
    bsp->work.assign({{0, 1}, {1, 1}});
    bsp->stack.assign(1, bsp->root);
    const double gx = g.x0, gy = g.y0, gdx = g.dx, gdy = g.dy;
    while (!bsp->stack.empty())
    {
        MapPathBspNode* n = bsp->stack.back();
        bsp->stack.pop_back();
        while (n)
        {
            const double d = gdx * n->vy - gdy * n->vx;
            if (d != 0)
            {
                // u is the position of the meeting point along the new wall and v along the stored
                // one. For (0, 4) to (0, 0) against (2, 2) to (-2, 2), d is -16 and both come out
                // as 0.5, a new cut.
                const double u = (n->vx * (gy - n->sy) - n->vy * (gx - n->sx)) / d;
                const double v = (gdx * (gy - n->sy) - gdy * (gx - n->sx)) / d;
                const bool atEnd = v == 0 || v == 1;
                if (u == 0 && atEnd)
                    bsp->work[0].isNew = 0;
                else if (u == 1 && atEnd)
                    bsp->work[1].isNew = 0;
                else if (u > 0 && u < 1)
                {
                    if (atEnd)
                        bsp->work.push_back({u, 0});
                    else if (v > 0 && v < 1)
                        bsp->work.push_back({u, 1});
                    // The wall crosses this node's line: both sides hold walls it may meet.
                    IVisit(bsp, &n->front);
                    IVisit(bsp, &n->back);
                    break;
                }
            }
            else if (gdx * (n->ey - gy) == gdy * (n->ex - gx))
            {
                if ((gx == n->sx && gy == n->sy) || (gx == n->ex && gy == n->ey))
                    bsp->work[0].isNew = 0;
                if ((g.x1 == n->sx && g.y1 == n->sy) || (g.x1 == n->ex && g.y1 == n->ey))
                    bsp->work[1].isNew = 0;
                double t0, t1;
                // Dividing by the larger component avoids a zero divisor. For (0, 8) to (0, 0)
                // against a stored (0, 12) to (0, 4), t0 is -0.5 and t1 is 0.5.
                if (std::fabs(gdy) >= std::fabs(gdx))
                {
                    t0 = (n->sy - gy) / gdy;
                    t1 = (n->ey - gy) / gdy;
                }
                else
                {
                    t0 = (n->sx - gx) / gdx;
                    t1 = (n->ex - gx) / gdx;
                }
                if (t0 > t1)
                    std::swap(t0, t1);
                if (t0 > 0 && t0 < 1)
                    bsp->work.push_back({t0, 0});
                if (t1 > 0)
                {
                    if (t1 < 1)
                        bsp->work.push_back({t1, 0});
                    if (t0 < 1)
                        IAddRange(&bsp->ranges, t0, t1);
                }
            }
            // The signs tell on which side of the node's line each end lies. For a line pointing
            // straight down, larger x gives a negative value and goes to the front.
            const double s0 = (gx - n->sx) * n->vy - (gy - n->sy) * n->vx;
            const double s1 = (g.x1 - n->sx) * n->vy - (g.y1 - n->sy) * n->vx;
            MapPathBspNode** next;
            if (s0 < 0 && s1 < 0)
                next = &n->front;
            else if (s0 > 0 && s1 > 0)
                next = &n->back;
            else
            {
                // An end on the line, or a collinear wall, belongs to neither side alone, so both
                // are searched.
                IVisit(bsp, &n->front);
                IVisit(bsp, &n->back);
                break;
            }
            if (!*next)
            {
                bsp->slots.push_back(next);
                break;
            }
            n = *next;
        }
    }

    for (const auto& [lo, hi] : bsp->ranges)
        if (hi >= 0)
        {
            if (hi >= 1 && lo <= 0)
                return; // covered whole by earlier walls: nothing to add
            break;
        }
    // Equal positions may come out in either order, which does not matter because they are merged
    // below.
    std::sort(bsp->work.begin(), bsp->work.end(),
              [](const MapPathSplitPoint& a, const MapPathSplitPoint& b) { return a.t < b.t; });
    for (const MapPathSplitPoint& p : bsp->work)
    {
        bool covered = false;
        for (const auto& [lo, hi] : bsp->ranges)
            if (lo < p.t && p.t < hi)
            {
                covered = true;
                break;
            }
        if (covered)
            continue;
        // The same point can be found at several nodes. It counts as new only if every finding
        // says so.
        if (splits->Count() && (*splits)[splits->Count() - 1].t == p.t)
            (*splits)[splits->Count() - 1].isNew &= p.isNew;
        else
            splits->Add(p);
    }
    if (!splits->Count())
        return;
    // Parts hidden at the ends are cut away. With [-0.5, 0.5] covered, the cut at 0 is dropped and
    // the wall (0, 8) to (0, 0) is stored as (0, 4) to (0, 0).
    const double tFirst = (*splits)[0].t, tLast = (*splits)[splits->Count() - 1].t;
    clipped->x0 = g.x0 + tFirst * g.dx;
    clipped->y0 = g.y0 + tFirst * g.dy;
    clipped->x1 = g.x0 + tLast * g.dx;
    clipped->y1 = g.y0 + tLast * g.dy;
    clipped->dx = clipped->x1 - clipped->x0;
    clipped->dy = clipped->y1 - clipped->y0;
    // The wall gets a node in each empty region reached, so a later wall meets it whichever region
    // it passes through.
    for (MapPathBspNode** slot : bsp->slots)
        *slot = INewNode(bsp, *clipped);
}

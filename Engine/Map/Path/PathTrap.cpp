// Trapezoid map construction: a path map's walls inserted one by one into a trapezoidal
// decomposition of the plane, with its point-location structure of X nodes (walls), Y nodes
// (vertices) and sinks (trapezoids) kept up to date.
#include "Engine/Map/Path/PathTrapLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/HashKey.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Services/MsProgress.h"

#include <cmath>
#include <cstring>

namespace
{

// Builds the trapezoid map of one plane and writes its record. It starts with a single unbounded
// trapezoid; each wall is cut into pieces by a BSP, and each piece splits the trapezoids it
// crosses. Their sink nodes are turned into branch nodes in place, so the search structure can
// locate the next piece. Later stages remove degenerate and dead parts, attach the portals and
// write the result. An error sets the builder's failed flag, which the insertion loops and the
// later stages check before they go on.
constexpr uint32_t VERTEX_HASH_SEED = 844963502;

// Cuts toward zero to steps of 0.01, so that vertices differing by rounding noise usually share a
// key: 12.345 becomes 12.34.
double IQuantise(double c)
{
    return std::trunc(c / 0.01) * 0.01;
}

bool INearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= MAPPATH_EPS;
}

// p above q: on one line (within MAPPATH_EPS) the one further right, else the higher.
bool IAbove(double px, double py, double qx, double qy)
{
    return std::fabs(py - qy) <= MAPPATH_EPS ? px > qx : py > qy;
}

// Relies on walls running downwards: the result is positive to the right of the wall, negative to
// its left and 0 on its line. For a wall from (0, 10) to (0, 0) and the point (3, 5) it is 30.
// Above a horizontal wall, which runs right to left, counts as left.
double ISideOf(double qx, double qy, const MapPathSegment& s)
{
    return (qy - s.y0) * s.dx - (qx - s.x0) * s.dy;
}

// The x of a (not nearly horizontal) segment at height y.
double ISegmentX(const MapPathSegment& s, double y)
{
    // The ends are returned exactly, not computed, so that corners meeting at a vertex get the
    // same x without rounding.
    if (y == s.y0)
        return s.x0;
    if (y == s.y1)
        return s.x1;
    ASSERT_TEXT(s.dy != 0, "segment.vector.y");
    return s.x0 + (y - s.y0) / s.dy * s.dx;
}

bool IWithin(double x, double lo, double hi)
{
    return (x <= hi || INearlyEqual(x, hi)) && (x >= lo || INearlyEqual(x, lo));
}

// True when the wall runs through the trapezoid's lower edge: the bottom vertex must lie between
// the wall's ends in IAbove's order, and the wall's x at that height must fall on the edge. A
// nearly horizontal wall does not cross.
bool ICrossesBottom(const MapPathSegment& s, const MapPathBTrap* t)
{
    if (std::fabs(s.y1 - s.y0) <= MAPPATH_EPS)
        return false;
    if (!IAbove(s.x0, s.y0, t->bottomX, t->bottomY) || !IAbove(t->bottomX, t->bottomY, s.x1, s.y1))
        return false;
    return IWithin(ISegmentX(s, t->bottomY), t->xBottomLeft, t->xBottomRight);
}

bool ICrossesTop(const MapPathSegment& s, const MapPathBTrap* t)
{
    if (std::fabs(s.y1 - s.y0) <= MAPPATH_EPS)
        return false;
    const double vx = t->topX, vy = t->topY;
    if (std::fabs(s.y1 - vy) <= MAPPATH_EPS)
    {
        if (vx <= s.x1)
            return false;
    }
    else if (s.y0 < vy)
        return false;
    if (std::fabs(s.y0 - vy) <= MAPPATH_EPS)
    {
        if (vx >= s.x1)
            return false;
    }
    else if (vy < s.y1)
        return false;
    return IWithin(ISegmentX(s, vy), t->xTopLeft, t->xTopRight);
}

// A start on a side wall counts as inside, and a side without a wall does not limit. A start at
// the top vertex's height is outside, so it is left to the trapezoid above.
bool IStartInside(const MapPathBTrap* t, const MapPathSegment& s)
{
    if (!(s.y0 < t->topY))
        return false;
    if (IAbove(t->bottomX, t->bottomY, s.x0, s.y0))
        return false;
    if (t->left && ISideOf(s.x0, s.y0, *t->left) < 0)
        return false;
    if (t->right && ISideOf(s.x0, s.y0, *t->right) > 0)
        return false;
    return true;
}

// Climbs from a trapezoid near the wall's upper end to the one that holds this end. It is needed
// because the caller locates a point a tenth of the way along the wall, and vertices may lie
// between that point and the end.
MapPathBTrap* IWalkUp(MapPathBTrap* t, const MapPathSegment& s)
{
    for (;;)
    {
        MapPathBTrap* cand = nullptr;
        MapPathBTrap* a0 = t->above[0];
        MapPathBTrap* a1 = t->above[1];
        // An empty second slot means one neighbour at most, held in slot 0. The code that sets
        // links keeps to this order.
        if (!a1)
        {
            if (a0 && (ICrossesTop(s, a0) || ICrossesBottom(s, a0) || IStartInside(a0, s)))
                cand = a0;
        }
        else if (ICrossesBottom(s, a0))
            cand = a0;
        else if (ICrossesBottom(s, a1))
            cand = a1;
        else if (ICrossesTop(s, a0))
            cand = a0;
        else if (ICrossesTop(s, a1))
            cand = a1;
        else if (IStartInside(a0, s))
            cand = a0;
        else if (IStartInside(a1, s))
            cand = a1;
        // Stops when the start is not above the candidate's bottom vertex, since the current
        // trapezoid then already reaches up to the start.
        if (!cand || !IAbove(s.x0, s.y0, cand->bottomX, cand->bottomY))
            return t;
        t = cand;
    }
}

// The mirror of IWalkUp for the lower end. It prefers candidates whose top edge the wall crosses,
// because it enters them from above.
MapPathBTrap* IWalkDown(MapPathBTrap* u, const MapPathSegment& s)
{
    for (;;)
    {
        MapPathBTrap* cand = nullptr;
        MapPathBTrap* b0 = u->below[0];
        MapPathBTrap* b1 = u->below[1];
        if (!b1)
        {
            if (b0 && (ICrossesTop(s, b0) || ICrossesBottom(s, b0) || IStartInside(b0, s)))
                cand = b0;
        }
        else if (ICrossesTop(s, b0))
            cand = b0;
        else if (ICrossesTop(s, b1))
            cand = b1;
        else if (ICrossesBottom(s, b0))
            cand = b0;
        else if (ICrossesBottom(s, b1))
            cand = b1;
        else if (IStartInside(b0, s))
            cand = b0;
        else if (IStartInside(b1, s))
            cand = b1;
        if (!cand || !IAbove(cand->topX, cand->topY, s.x1, s.y1))
            return u;
        u = cand;
    }
}

void IReplace(MapPathBTrap* links[2], const MapPathBTrap* from, MapPathBTrap* to)
{
    for (int i = 0; i < 2; ++i)
        if (links[i] == from)
            links[i] = to;
}

bool IHasBottom(const MapPathBTrap* t)
{
    // A triangle that narrows to a point has no edge there and so no neighbour. An unbounded side
    // gives an infinite width and passes.
    return std::fabs(t->xBottomLeft - t->xBottomRight) > MAPPATH_EPS;
}
bool IHasTop(const MapPathBTrap* t)
{
    return std::fabs(t->xTopLeft - t->xTopRight) > MAPPATH_EPS;
}

// The single neighbour d across O's edge (its links `back` toward O) gets the pieces that keep
// that edge in O's place.
void IReplaceInSingle(MapPathBTrap* back[2], const MapPathBTrap* orig, MapPathBTrap* a, bool aEdge, MapPathBTrap* b,
                      bool bEdge)
{
    // O shares d's edge with another trapezoid to its right. If the left piece has no edge here,
    // that other one moves down to slot 0, so that slot 0 is not left empty while slot 1 is in
    // use.
    if (back[0] == orig && back[1])
    {
        if (aEdge)
            back[0] = a;
        else
        {
            back[0] = back[1];
            back[1] = nullptr;
        }
    }
    else if (back[1] == orig)
        back[1] = bEdge ? b : nullptr;
    else
    {
        // O was the only neighbour, so the pieces that have an edge fill the slots from 0: two
        // pieces take both, and B alone takes slot 0.
        back[0] = back[1] = nullptr;
        unsigned n = 0;
        if (aEdge)
            back[n++] = a;
        if (bEdge)
            back[n++] = b;
    }
}

// Splits the crossed chain of subsegment s (clipped segment c) into left and right pieces and
// turns the crossed trapezoids' sinks into X nodes, merging pieces that share both sides. False
// when the chain runs out of neighbours (numbers that do not meet: the map fails).
bool ISplitChain(MapPathBuilder* b, MapPathBTrap* u, const MapPathSegment* s, const MapPathSegment& c)
{
    // Runs from the trapezoid at the wall's lower end up to the one at its upper end, with a left
    // piece a and a right piece b for each.
    std::vector<MapPathCrossed>& chain = b->chain;
    chain.clear();
    MapPathBTrap* t = u;
    for (;;)
    {
        MapPathBTrap* a = MapPathNewTrap(b);
        MapPathBTrap* bb = MapPathNewTrap(b);
        chain.push_back({t, a, bb});
        // This trapezoid's top vertex is the wall's upper end, so the chain is complete.
        if (std::fabs(s->y0 - t->topY) <= MAPPATH_EPS && t->topX >= s->x0)
            break;
        if (!t->above[0])
        {
            LogMsg(LOG_ERROR, "Path: map %u: a wall's crossed trapezoids end at (%g, %g)", b->map, t->topX, t->topY);
            b->failed = true;
            return false;
        }
        // The clipped wall decides which upper neighbour comes next. If it does not cross the
        // bottom of the first, it must go into the second.
        MapPathBTrap* next = ICrossesBottom(c, t->above[0]) ? t->above[0] : t->above[1];
        if (!next)
        {
            LogMsg(LOG_ERROR, "Path: map %u: a wall's crossed trapezoids end at (%g, %g)", b->map, t->topX, t->topY);
            b->failed = true;
            return false;
        }
        t = next;
    }
    const size_t m = chain.size();
    // Bounds are set for the whole chain before any links are, because the linking step asks the
    // pieces whether they still have a bottom or top edge.
    for (size_t k = 0; k < m; ++k)
    {
        MapPathCrossed& e = chain[k];
        MapPathBTrap* o = e.orig;
        MapPathSetBounds(e.a, o->left, s, o->topX, o->topY, o->bottomX, o->bottomY);
        MapPathSetBounds(e.b, s, o->right, o->topX, o->topY, o->bottomX, o->bottomY);
        e.a->sink = MapPathNewSink(b, e.a);
        e.b->sink = MapPathNewSink(b, e.b);
    }
    for (size_t k = 0; k < m; ++k)
    {
        MapPathCrossed& e = chain[k];
        MapPathBTrap* o = e.orig;
        MapPathBTrap* A = e.a;
        MapPathBTrap* B = e.b;
        if (k + 1 < m)
        {
            const MapPathCrossed& n = chain[k + 1];
            // The wall leaves through the left upper neighbour, so the right one, if there is one,
            // lies wholly right of the wall and belongs to B alone. The other branch is the mirror
            // case, and the step below does the same toward the previous trapezoid.
            if (n.orig == o->above[0])
            {
                A->above[0] = n.a;
                A->above[1] = nullptr;
                B->above[0] = n.b;
                B->above[1] = o->above[1];
                if (o->above[1])
                    o->above[1]->below[0] = B;
            }
            else
            {
                ASSERT_TEXT(o->above[1] == n.orig, "orig->above[1] == next.orig");
                A->above[0] = o->above[0];
                A->above[1] = n.a;
                B->above[0] = n.b;
                B->above[1] = nullptr;
                if (o->above[0])
                    o->above[0]->below[0] = A;
            }
        }
        if (k > 0)
        {
            const MapPathCrossed& p = chain[k - 1];
            if (p.orig == o->below[0])
            {
                A->below[0] = p.a;
                A->below[1] = nullptr;
                B->below[0] = p.b;
                B->below[1] = o->below[1];
                if (o->below[1])
                    o->below[1]->above[0] = B;
            }
            else
            {
                ASSERT_TEXT(o->below[1] == p.orig, "orig->below[1] == prev.orig");
                A->below[0] = o->below[0];
                A->below[1] = p.a;
                B->below[0] = p.b;
                B->below[1] = nullptr;
                if (o->below[0])
                    o->below[0]->above[0] = A;
            }
        }
        // At the wall's lower end the neighbours below are not split, so they are shared out. With
        // two of them and an edge on both pieces, A gets the left and B the right; with one, both
        // pieces get it. A piece that ends in a point gets none.
        if (k == 0)
        {
            const bool aEdge = IHasBottom(A), bEdge = IHasBottom(B);
            A->below[0] = A->below[1] = B->below[0] = B->below[1] = nullptr;
            if (aEdge && bEdge)
            {
                A->below[0] = o->below[0];
                B->below[0] = o->below[1] ? o->below[1] : o->below[0];
            }
            else if (aEdge)
            {
                A->below[0] = o->below[0];
                A->below[1] = o->below[1];
            }
            else if (bEdge)
            {
                B->below[0] = o->below[0];
                B->below[1] = o->below[1];
            }
            // Two lower neighbours each had O as their upper one in slot 0, so that slot is simply
            // overwritten. A single one may also border another trapezoid and needs the careful
            // replacement.
            if (o->below[1])
            {
                for (MapPathBTrap* d : A->below)
                    if (d)
                        d->above[0] = A;
                for (MapPathBTrap* d : B->below)
                    if (d)
                        d->above[0] = B;
            }
            else if (MapPathBTrap* d = o->below[0])
            {
                ASSERT_TEXT(d->above[0], "below->above[0]");
                ASSERT_TEXT(d->above[0] == o || d->above[1] == o, "below->above[1] == orig");
                IReplaceInSingle(d->above, o, A, aEdge, B, bEdge);
            }
        }
        // The same at the wall's upper end, with above and below exchanged. In a chain of one
        // trapezoid both end steps run on it.
        if (k + 1 == m)
        {
            const bool aEdge = IHasTop(A), bEdge = IHasTop(B);
            A->above[0] = A->above[1] = B->above[0] = B->above[1] = nullptr;
            if (aEdge && bEdge)
            {
                A->above[0] = o->above[0];
                B->above[0] = o->above[1] ? o->above[1] : o->above[0];
            }
            else if (aEdge)
            {
                A->above[0] = o->above[0];
                A->above[1] = o->above[1];
            }
            else if (bEdge)
            {
                B->above[0] = o->above[0];
                B->above[1] = o->above[1];
            }
            if (o->above[1])
            {
                for (MapPathBTrap* d : A->above)
                    if (d)
                        d->below[0] = A;
                for (MapPathBTrap* d : B->above)
                    if (d)
                        d->below[0] = B;
            }
            else if (MapPathBTrap* d = o->above[0])
            {
                ASSERT_TEXT(d->below[0], "above->below[0]");
                ASSERT_TEXT(d->below[0] == o || d->below[1] == o, "above->below[1] == orig");
                IReplaceInSingle(d->below, o, A, aEdge, B, bEdge);
            }
        }
    }

    // X nodes and merging, bottom to top.
    MapPathBTrap* l = chain[0].a;
    MapPathBTrap* r = chain[0].b;
    for (size_t k = 0; k < m; ++k)
    {
        MapPathBTrap* o = chain[k].orig;
        // The old sink node is reused as the X node. Parents in the search structure point at this
        // node, so changing it in place spares finding and updating them.
        MapPathBNode* x = o->sink;
        o->sink = nullptr;
        MapPathFreeTrap(b, o);
        x->type = MAPPATH_X_NODE;
        x->trapezoid = nullptr;
        x->segment = c;
        // Child 0 is the left side and child 1 the right, as MapPathBuildLocate expects.
        x->child[0] = l->sink;
        x->child[1] = r->sink;
        if (k + 1 == m)
            break;
        const MapPathCrossed& n = chain[k + 1];
        MapPathBTrap* pieces[2] = {n.a, n.b};
        MapPathBTrap** kept[2] = {&l, &r};
        for (int side = 0; side < 2; ++side)
        {
            MapPathBTrap* keep = *kept[side];
            MapPathBTrap* piece = pieces[side];
            // Pieces with the same two walls are one trapezoid that was cut by a vertex now on the
            // other side of the wall. If a wall crosses three trapezoids whose vertices all lie to
            // its right, the left pieces merge into one and the right ones stay apart.
            if (keep->left == piece->left && keep->right == piece->right)
            {
                // The kept trapezoid grows upwards: it takes the top and the upper neighbours of
                // the piece and keeps its own bottom.
                keep->above[0] = piece->above[0];
                keep->above[1] = piece->above[1];
                keep->xTopLeft = piece->xTopLeft;
                keep->xTopRight = piece->xTopRight;
                keep->topX = piece->topX;
                keep->topY = piece->topY;
                for (MapPathBTrap* up : keep->above)
                    if (up)
                        IReplace(up->below, piece, keep);
                // No X node points at this sink yet, because children are assigned from l and r,
                // and those still name the kept trapezoid.
                MapPathFreeNode(b, piece->sink);
                piece->sink = nullptr;
                MapPathFreeTrap(b, piece);
                // Later chain entries name this piece as the neighbour of the next ones.
                for (size_t j = k + 1; j < m; ++j)
                    for (MapPathBTrap** link : {&chain[j].a, &chain[j].b})
                        if (*link == piece)
                            *link = keep;
            }
            else
                *kept[side] = piece;
        }
    }
    return true;
}

void IInsertSegment(MapPathBuilder* b, const MapPathSegment& g)
{
    MapPathSegment c;
    b->splits.Clear();
    // Gives the wall clipped by the BSP and the positions at which other walls cut it, as
    // fractions of the wall's length.
    MapPathBspInsert(b->bsp, g, &c, &b->splits);
    const unsigned n = b->splits.Count();
    for (unsigned i = 0; i < n; ++i)
        if (b->splits[i].isNew)
            MapPathRegisterVertex(b, g.x0 + b->splits[i].t * g.dx, g.y0 + b->splits[i].t * g.dy);
    // Neighbouring split positions bound one piece: 0, 0.4 and 1 give two pieces, from 0 to 0.4
    // and from 0.4 to 1. Writing the test as i + 1 < n also covers a wall without splits, where n
    // - 1 would wrap around.
    for (unsigned i = 0; i + 1 < n && !b->failed; ++i)
    {
        const double t0 = b->splits[i].t, t1 = b->splits[i + 1].t;
        b->subsegments.push_back({g.x0 + t0 * g.dx, g.y0 + t0 * g.dy, g.x0 + t1 * g.dx, g.y0 + t1 * g.dy, 0, 0, 0,
                                  g.portal});
        // Trapezoids keep this pointer as their side wall, so the list must not move its elements
        // when it grows.
        MapPathSegment* s = &b->subsegments.back();
        s->dx = s->x1 - s->x0;
        s->dy = s->y1 - s->y0;

        // A point a little inside the piece is located instead of its end, because an end may be a
        // vertex where several trapezoids meet.
        MapPathBTrap* t = MapPathBuildLocate(b, s->x0 + 0.1 * s->dx, s->y0 + 0.1 * s->dy);
        if (!t)
        {
            LogMsg(LOG_ERROR, "Path: map %u: a wall at (%g, %g) lies in no trapezoid", b->map, s->x0, s->y0);
            b->failed = true;
            return;
        }
        t = IWalkUp(t, *s);
        // The comparison is exact. An end shared by two pieces is computed from the same fraction
        // of the same wall, so an existing vertex is recognised and not split again.
        if (s->x0 != t->topX || s->y0 != t->topY)
            MapPathSplitAtVertex(b, t, s->x0, s->y0);
        // Located after the split above, which may have freed t and replaced it with two new
        // trapezoids.
        MapPathBTrap* u = MapPathBuildLocate(b, s->x1 - 0.1 * s->dx, s->y1 - 0.1 * s->dy);
        if (!u)
        {
            LogMsg(LOG_ERROR, "Path: map %u: a wall at (%g, %g) lies in no trapezoid", b->map, s->x1, s->y1);
            b->failed = true;
            return;
        }
        u = IWalkDown(u, *s);
        if (s->x1 != u->bottomX || s->y1 != u->bottomY)
            u = MapPathSplitAtVertex(b, u, s->x1, s->y1);
        // The result can be ignored here, because a failure sets the flag that ends the loop.
        ISplitChain(b, u, s, c);
    }
}

bool ICoordinateOk(double v)
{
    return std::isfinite(v) && std::fabs(v) < MAPPATH_COORD_LIMIT;
}

// Every wall and start point of a plane obeys the builder's rules, or the plane fails.
bool ICheckInput(unsigned map, unsigned segmentCount, const MapPathSegment* segments, unsigned portalCount,
                 unsigned startCount, const MapPathStartPoint* starts)
{
    for (unsigned i = 0; i < segmentCount; ++i)
    {
        const MapPathSegment& s = segments[i];
        const bool finite = ICoordinateOk(s.x0) && ICoordinateOk(s.y0) && ICoordinateOk(s.x1) && ICoordinateOk(s.y1);
        // The stored vector must equal the difference of the ends exactly, and a wall of no length
        // is refused.
        const bool vector = s.dx == s.x1 - s.x0 && s.dy == s.y1 - s.y0 && (s.dx || s.dy);
        // Walls run from top to bottom, and horizontal ones from right to left. ISideOf and the
        // vertex order depend on it, since a reversed wall would exchange left and right.
        const bool oriented = s.dy < 0 || (s.dy == 0 && s.dx < 0);
        const bool portal = s.portal == MAPPATH_NO_PORTAL || s.portal < portalCount;
        if (!finite || !vector || !oriented || !portal)
        {
            LogMsg(LOG_ERROR, "Path: map %u: wall %u from (%g, %g) to (%g, %g) is malformed", map, i, s.x0, s.y0,
                   s.x1, s.y1);
            return false;
        }
    }
    for (unsigned i = 0; i < startCount; ++i)
        if (!ICoordinateOk(starts[i].x) || !ICoordinateOk(starts[i].y))
        {
            LogMsg(LOG_ERROR, "Path: map %u: start point %u lies outside the coordinate bound", map, i);
            return false;
        }
    return true;
}

// Runs after failures as well as after a written map. Dropping the pools releases what is still
// live in them, so nodes and trapezoids are not freed one by one.
void IDestroyBuilder(MapPathBuilder* b)
{
    MapPathBspDestroy(b->bsp);
    b->bsp = nullptr;
    PoolDestroy(&b->nodePool);
    PoolDestroy(&b->trapPool);
    PoolDestroy(&b->tagPool);
}

} // namespace

size_t MapPathVertexSet::KeyHash::operator()(const Key& k) const
{
    // Hashes the bits of the coordinates, so a lookup works for keys that went through IQuantise,
    // as both registering and finding do.
    uint8_t bytes[16];
    memcpy(bytes, &k.x, 8);
    memcpy(bytes + 8, &k.y, 8);
    uint32_t key = VERTEX_HASH_SEED;
    HashKeyFromBytes(&key, bytes, sizeof(bytes));
    return key;
}

MapPathBTrap* MapPathNewTrap(MapPathBuilder* b)
{
    auto* t = new (PoolAlloc(&b->trapPool, sizeof(MapPathBTrap), "IPath::IBuild::Trapezoid")) MapPathBTrap;
    // Live trapezoids form a doubly linked list in the order of creation.
    t->prev = b->tail;
    if (b->tail)
        b->tail->next = t;
    else
        b->head = t;
    b->tail = t;
    ++b->liveTraps;
    return t;
}

void MapPathFreeTrap(MapPathBuilder* b, MapPathBTrap* t)
{
    (t->prev ? t->prev->next : b->head) = t->next;
    (t->next ? t->next->prev : b->tail) = t->prev;
    --b->liveTraps;
    t->dead = true;
    // With deferred freeing the memory stays readable, so code that still holds the pointer can
    // see the dead mark. Otherwise the pointer is invalid on return.
    if (b->deferFree)
        b->graveyard.push_back(t);
    else
        PoolFree(&b->trapPool, t);
}

MapPathBNode* MapPathNewNode(MapPathBuilder* b, uint8_t type)
{
    auto* n = new (PoolAlloc(&b->nodePool, sizeof(MapPathBNode), "IPath::IBuild::QueryNodeContainer")) MapPathBNode;
    n->type = type;
    // Numbers are not reused when nodes are freed, so the highest id may exceed the number of live
    // nodes.
    n->id = b->nextNodeId++;
    ++b->liveNodes;
    return n;
}

void MapPathFreeNode(MapPathBuilder* b, MapPathBNode* n)
{
    --b->liveNodes;
    PoolFree(&b->nodePool, n);
}

MapPathBNode* MapPathNewSink(MapPathBuilder* b, MapPathBTrap* t)
{
    MapPathBNode* n = MapPathNewNode(b, MAPPATH_SINK_NODE);
    // The link goes both ways. Splitting a trapezoid needs its sink to turn that node into a
    // branch.
    n->trapezoid = t;
    t->sink = n;
    return n;
}

// The corners follow from the rest: each side wall's x is taken at the heights of the top and
// bottom vertices.
void MapPathSetBounds(MapPathBTrap* t, const MapPathSegment* left, const MapPathSegment* right, double topX,
                      double topY, double bottomX, double bottomY)
{
    t->left = left;
    t->right = right;
    t->topX = topX;
    t->topY = topY;
    t->bottomX = bottomX;
    t->bottomY = bottomY;
    auto sideAt = [&](const MapPathSegment* s, double y, double vertexX) {
        // A nearly horizontal wall has no single x at a height, so the vertex itself serves as the
        // corner.
        return std::fabs(s->y1 - s->y0) <= MAPPATH_EPS ? vertexX : ISegmentX(*s, y);
    };
    if (!left)
        t->xTopLeft = t->xBottomLeft = -INFINITY;
    else
    {
        t->xTopLeft = sideAt(left, topY, topX);
        t->xBottomLeft = sideAt(left, bottomY, bottomX);
    }
    if (!right)
        t->xTopRight = t->xBottomRight = INFINITY;
    else
    {
        t->xTopRight = sideAt(right, topY, topX);
        t->xBottomRight = sideAt(right, bottomY, bottomX);
    }
}

void MapPathRegisterVertex(MapPathBuilder* b, double x, double y)
{
    const MapPathVertexSet::Key key = {IQuantise(x), IQuantise(y)};
    // The index is the position the key is about to take in the list. A known vertex leaves both
    // containers unchanged.
    if (b->vertices.index.emplace(key, (int32_t)b->vertices.list.size()).second)
        b->vertices.list.push_back(key);
}

int32_t MapPathFindVertex(const MapPathBuilder* b, double x, double y)
{
    const auto found = b->vertices.index.find({IQuantise(x), IQuantise(y)});
    return found == b->vertices.index.end() ? -1 : found->second;
}

MapPathBTrap* MapPathBuildLocate(const MapPathBuilder* b, double x, double y)
{
    const MapPathBNode* node = b->root;
    while (node)
    {
        if (node->type == MAPPATH_SINK_NODE)
            return node->trapezoid;
        if (node->type == MAPPATH_Y_NODE)
            node = (node->y < y || (node->y == y && node->x <= x)) ? node->child[0] : node->child[1];
        else
        {
            ASSERT_TEXT(node->type == MAPPATH_X_NODE, "curr->type == X_NODE");
            // A point exactly on a wall goes to the left side.
            node = ISideOf(x, y, node->segment) <= 0 ? node->child[0] : node->child[1];
        }
    }
    return nullptr;
}

// Cuts t along the horizontal line through (x, y) into two trapezoids with the same side walls. It
// returns the upper one; t is freed, so the caller must not use it again.
MapPathBTrap* MapPathSplitAtVertex(MapPathBuilder* b, MapPathBTrap* t, double x, double y)
{
    MapPathBTrap* upper = MapPathNewTrap(b);
    MapPathBTrap* lower = MapPathNewTrap(b);
    MapPathSetBounds(upper, t->left, t->right, t->topX, t->topY, x, y);
    MapPathSetBounds(lower, t->left, t->right, x, y, t->bottomX, t->bottomY);
    upper->above[0] = t->above[0];
    upper->above[1] = t->above[1];
    upper->below[0] = lower;
    lower->above[0] = upper;
    lower->below[0] = t->below[0];
    lower->below[1] = t->below[1];
    // Neighbours still point back at t and are redirected before it is freed.
    for (MapPathBTrap* n : upper->above)
        if (n)
            IReplace(n->below, t, upper);
    for (MapPathBTrap* n : lower->below)
        if (n)
            IReplace(n->above, t, lower);
    upper->portalLeft = lower->portalLeft = t->portalLeft;
    upper->portalRight = lower->portalRight = t->portalRight;
    MapPathNewSink(b, upper);
    MapPathNewSink(b, lower);
    // Taken before t goes, because this node becomes the Y node in place and keeps its parents
    // valid.
    MapPathBNode* y0 = t->sink;
    MapPathFreeTrap(b, t);
    y0->type = MAPPATH_Y_NODE;
    y0->trapezoid = nullptr;
    y0->x = x;
    y0->y = y;
    y0->child[0] = upper->sink;
    y0->child[1] = lower->sink;
    return upper;
}

void MapPathInsertSegments(MapPathBuilder* b, unsigned count, const MapPathSegment* segments, MsProgress* progress)
{
    b->liveNodes = 0;
    b->nextNodeId = 1;
    b->liveTraps = 0;
    MapPathBTrap* all = MapPathNewTrap(b);
    // Without walls, and with its vertices at infinity, this first trapezoid covers the whole
    // plane, so a finite point can be located from the start.
    MapPathSetBounds(all, nullptr, nullptr, INFINITY, INFINITY, -INFINITY, -INFINITY);
    b->root = MapPathNewSink(b, all);
    b->bsp = MapPathBspCreate();
    for (unsigned k = 0; k < count && !b->failed; ++k)
    {
        IInsertSegment(b, segments[k]);
        if (progress && count)
            MsProgressSetFraction(progress, (float)(k + 1) / (float)count);
    }
    MapPathBspDestroy(b->bsp);
    // Cleared so that IDestroyBuilder does not destroy the same tree again.
    b->bsp = nullptr;
}

MapPathBuildContext* MapPathBuildContextCreate()
{
    return new MapPathBuildContext;
}

void MapPathBuildContextFree(MapPathBuildContext* context)
{
    delete context;
}

bool MapPathBuildMap(unsigned stage, unsigned map, unsigned segmentCount, const MapPathSegment* segments,
                     unsigned portalCount, const MapPathPortalInput* portals, unsigned startCount,
                     const MapPathStartPoint* starts, MsProgress* progress, MapPathBuildContext* context,
                     TArray<uint8_t>* out)
{
    // Checked before the builder exists, so this return has nothing to clean up.
    if (!ICheckInput(map, segmentCount, segments, portalCount, startCount, starts))
        return false;
    MapPathBuilder b;
    b.map = map;
    b.context = context;
    auto stageTask = [&](float weight, auto&& run) {
        if (progress)
            MsProgressBeginTask(progress, weight);
        // A return inside run leaves just that function, so the task is ended even when the stage
        // gives up early.
        run();
        if (progress)
            MsProgressEndTask(progress);
    };
    stageTask(0.8f, [&] { MapPathInsertSegments(&b, segmentCount, segments, progress); });
    stageTask(0.1f, [&] {
        if (b.failed)
            return;
        b.starts.assign(starts, starts + startCount);
        // Repeated until a pass returns false, because removing one trapezoid can change its
        // neighbours.
        while (MapPathRemoveDegenerate(&b))
            ;
        MapPathFloodReachable(&b);
        MapPathMarkDead(b.root);
        MapPathPruneDead(&b);
    });
    stageTask(0.1f, [&] {
        if (b.failed)
            return;
        for (unsigned i = 0; i < portalCount; ++i)
        {
            MapPathPortalDef def;
            def.otherMap = portals[i].otherMap;
            def.portalId = portals[i].portalId;
            def.flags = portals[i].sides & 3;
            // Portals keep their input order, so the portal index stored in a wall stays valid for
            // this list.
            b.portals.push_back(def);
        }
        MapPathBuildPortals(&b);
    });
    bool ok = !b.failed;
    if (ok)
    {
        MapPathWriteMap(&b, stage, out);
        // Writing can itself set the flag, so it is read again.
        ok = !b.failed;
    }
    IDestroyBuilder(&b);
    return ok;
}

// The direction walk: a point moved a distance along a direction through the trapezoids and
// portals of the path maps, stopping at the first wall or sliding along the walls.
#include "Engine/Map/Path/PathLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"

#include <cmath>
#include <limits>

namespace
{

// The order runs clockwise with y upward, and OPPOSITE, NEXT and IWalk::edges are indexed by it.
// EDGE_NONE equals the edge count, so it must be tested before it is used as an index.
enum : unsigned
{
    EDGE_TOP = 0,
    EDGE_RIGHT = 1,
    EDGE_BOTTOM = 2,
    EDGE_LEFT = 3,
    EDGES = 4,
    EDGE_NONE = 4,
};

constexpr unsigned OPPOSITE[EDGES] = {EDGE_BOTTOM, EDGE_LEFT, EDGE_TOP, EDGE_RIGHT};
// Indexed by sliding side, then edge: the edge to test after a follower has moved into a
// neighbour. Sliding up a left wall is side 0; crossing the top gives NEXT[0][EDGE_TOP] = 3, the
// left edge of the trapezoid above, where the wall may go on.
constexpr unsigned NEXT[2][EDGES] = {{3, 0, 1, 2}, {1, 2, 3, 0}};

constexpr unsigned DIR_LIMIT = 500;       // crossings of one move, slides, slide rounds
constexpr unsigned DIR_FOLLOW_LIMIT = 20; // repeats of the wall followers
// Smallest size of a direction component. It keeps the ray from running parallel to the horizontal
// edges and gives d.y a sign, which IChooseAndMove needs to pick top or bottom.
constexpr float DIR_AXIS = 0.001f;
constexpr float DIR_AXIS_MAJOR = 0.9999989867210388f;
constexpr float DIR_EDGE_SLACK = 0.001f;
constexpr float DIR_TIE = 0.01f;
constexpr float DIR_CORNER = 0.01f;
constexpr float DIR_PORTAL_SLACK = 0.01f;
constexpr float DIR_MAP_MARGIN = 1024.0f;
constexpr float DIR_Y_MISMATCH = 0.01f;
constexpr float DIR_MIN_SLIDE_SQ = 0.0001f;

// Shared by all walks and not reset here, so exceeded limits are logged once; lines with a
// negative limit do not use it.
bool s_dirLimitLogged;

struct IEdge
{
    Vec2 start, vector;
};

// A stretch of wall, with A to B running clockwise around its trapezoid so that the walkable
// inside lies to the right of the vector. Its map and trapezoid can run ahead of the walk's own
// until ITake copies them.
struct IBarrier
{
    unsigned side = 0; // 0 sliding toward B, 1 toward A
    Vec2 a = {}, b = {};
    Vec2 vector = {};
    unsigned edge = 0;
    uint32_t map = 0;
    const MapPathTrapezoid* trapezoid = nullptr;
};

// The state of one move. The trapezoid, its map and the edges must change together; p is the
// current position and remaining the distance still to spend.
struct IWalk
{
    MapPath* path;
    IBarrier barrier;
    float remaining;
    Vec2 d;
    IEdge edges[EDGES];
    unsigned exitEdge;
    uint32_t map;
    MapPathPoint* begin;
    MapPathPoint* cursor;
    MapPathPoint* limit;
    MapPathPoint start;
    Vec2 p;
    const MapPathTrapezoid* trapezoid;
    bool haveRect;
    Rect rect;
};

void ILogLine(const IWalk* w, int limit)
{
    if (IPathIsPlayback())
        return;
    if (limit < 0)
    {
        LogMsg(LOG_PERF, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", IPathMissionId(), IPathBits(w->start.x),
               IPathBits(w->start.y), w->start.map, IPathBits(w->d.x), IPathBits(w->d.y));
        return;
    }
    if (s_dirLimitLogged)
        return;
    s_dirLimitLogged = true;
    LogMsg(LOG_PERF, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", IPathMissionId(),
           IPathBits(w->start.x), IPathBits(w->start.y), w->start.map, IPathBits(w->d.x), IPathBits(w->d.y), limit);
}

// The four edges form one closed clockwise ring, each starting where the one before ends. The
// corner choice and the barrier test both depend on this orientation.
void IBuildEdges(IWalk* w)
{
    const MapPathTrapezoid& t = *w->trapezoid;
    w->edges[EDGE_TOP] = {{t.xTopLeft, t.yTop}, {t.xTopRight - t.xTopLeft, 0}};
    w->edges[EDGE_RIGHT] = {{t.xTopRight, t.yTop}, {t.xBottomRight - t.xTopRight, t.yBottom - t.yTop}};
    w->edges[EDGE_BOTTOM] = {{t.xBottomRight, t.yBottom}, {t.xBottomLeft - t.xBottomRight, 0}};
    w->edges[EDGE_LEFT] = {{t.xBottomLeft, t.yBottom}, {t.xTopLeft - t.xBottomLeft, t.yTop - t.yBottom}};
}

void IWritePoint(IWalk* w)
{
    // A full output array drops further points while the walk itself goes on, so the count is
    // capped at maxCount without a failure.
    if (w->cursor >= w->limit)
        return;
    // A repeated position is not stored twice, but a portal crossing at that position replaces the
    // entry, so that the point carries the map the walk continues in.
    if (w->cursor > w->begin && w->cursor[-1].x == w->p.x && w->cursor[-1].y == w->p.y)
    {
        if (w->cursor[-1].map != w->map)
            w->cursor[-1] = {w->p.x, w->p.y, w->map, w->trapezoid};
        return;
    }
    *w->cursor++ = {w->p.x, w->p.y, w->map, w->trapezoid};
}

void ISetBarrier(IWalk* w, const Vec2& a, const Vec2& b, unsigned edge)
{
    IBarrier& r = w->barrier;
    r.a = a;
    r.b = b;
    r.vector = {b.x - a.x, b.y - a.y};
    r.edge = edge;
    r.trapezoid = w->trapezoid;
    r.map = w->map;
    float lengthSq = r.vector.x * r.vector.x + r.vector.y * r.vector.y;
    const float scale = MathInvSqrt(&lengthSq);
    // The sign of the direction's component along the wall picks the end to slide to. On a top
    // wall, which runs toward +x, d = (-0.6, 0.8) gives -0.6, so side 1 and the left end A. A
    // head-on hit gives 0 and also takes side 1.
    r.side = (r.vector.x * scale * w->d.x + r.vector.y * scale * w->d.y) <= 0 ? 1 : 0;
}

void IEnter(IWalk* w, const MapPathTrapezoid* next)
{
    w->trapezoid = next;
    // IChooseAndMove intersects with the stored edges, so a new trapezoid without this call would
    // be left through the old one's outline.
    IBuildEdges(w);
}

// The overlap of T's top (or bottom) edge with a neighbour's bottom (or top) edge.
struct ISpan
{
    float left, right;
};

// The result is the shared x range of both edges. A height difference of 0.01 or more is logged,
// yet the overlap is still returned and used.
ISpan IOverlap(IWalk* w, const MapPathTrapezoid& t, const MapPathTrapezoid& n, bool top)
{
    ISpan e;
    if (top)
    {
        e = {t.xTopLeft > n.xBottomLeft ? t.xTopLeft : n.xBottomLeft, t.xTopRight < n.xBottomRight ? t.xTopRight : n.xBottomRight};
        if (std::fabs(t.yTop - n.yBottom) >= DIR_Y_MISMATCH)
            ILogLine(w, -1);
    }
    else
    {
        e = {t.xBottomLeft > n.xTopLeft ? t.xBottomLeft : n.xTopLeft, t.xBottomRight < n.xTopRight ? t.xBottomRight : n.xTopRight};
        if (std::fabs(t.yBottom - n.yTop) >= DIR_Y_MISMATCH)
            ILogLine(w, -1);
    }
    return e;
}

// Returns true when a barrier was set, false when the walk moved into a neighbour.
bool ICrossHorizontal(IWalk* w, bool top)
{
    const MapPathTrapezoid& t = *w->trapezoid;
    MapPathTrapezoid* const* n = top ? t.above : t.below;
    const float y = top ? t.yTop : t.yBottom;
    const float xl = top ? t.xTopLeft : t.xBottomLeft, xr = top ? t.xTopRight : t.xBottomRight;
    const unsigned edge = top ? EDGE_TOP : EDGE_BOTTOM;
    // A top barrier runs left to right, a bottom one right to left.
    auto piece = [&](float from, float to)
    {
        if (top)
            ISetBarrier(w, {from, y}, {to, y}, edge);
        else
            ISetBarrier(w, {to, y}, {from, y}, edge);
        return true;
    };
    // No neighbour on this side, so the full edge is the barrier.
    if (!n[0])
        return piece(xl, xr);
    const float px = w->p.x;
    if (!n[1])
    {
        // A single neighbour may be narrower than the edge; what sticks out to its left or right
        // is wall.
        const ISpan e = IOverlap(w, t, *n[0], top);
        if (px < e.left)
            return piece(xl, e.left);
        if (px > e.right)
            return piece(e.right, xr);
        // No point is written here: the move stays straight and in the same map, unlike a portal
        // crossing.
        IEnter(w, n[0]);
        return false;
    }
    // The first neighbour must be the left one and the second the right one, since the tests below
    // go from left to right.
    const ISpan e0 = IOverlap(w, t, *n[0], top), e1 = IOverlap(w, t, *n[1], top);
    if (px < e0.left)
        return piece(xl, e0.left);
    if (px > e1.right)
        return piece(e1.right, xr);
    // Exactly where both neighbours meet, the direction decides: with spans 0-4 and 4-10 and px =
    // 4, a positive d.x enters the right one. A px strictly between two separated spans falls
    // through to the wall piece in the gap.
    if (px == e0.right && px == e1.left)
        IEnter(w, w->d.x > 0 ? n[1] : n[0]);
    else if (px <= e0.right)
        IEnter(w, n[0]);
    else if (px >= e1.left)
        IEnter(w, n[1]);
    else
        return piece(e0.right, e1.left);
    return false;
}

// The portal of a side whose far plane is switched on and paired, or null.
const MapPathPortal* IOpenPortal(IWalk* w, const MapPathTrapezoid& t, bool right)
{
    const uint16_t index = right ? t.portalRight : t.portalLeft;
    if (index == MAPPATH_NO_PORTAL)
        return nullptr;
    const MapPathMap& map = w->path->staticData->map[w->map];
    ASSERT_TEXT(index < map.portalCount, "m_trapezoid->portalLeft < pathMap.portalCount");
    const MapPathPortal& portal = map.portals[index];
    // A portal that is switched off or has no pair is treated as a wall by the caller.
    if (!IPathMapEnabled(w->path, portal.otherMap) || !portal.pair)
        return nullptr;
    return &portal;
}

// Crosses to the far side of an open portal, or sets the side as the barrier. The far side may be
// cut into several trapezoids, so the one whose facing side holds p is searched for; when none
// does, the portal acts as a wall.
bool ICrossSide(IWalk* w, bool right)
{
    const MapPathTrapezoid& t = *w->trapezoid;
    if (const MapPathPortal* portal = IOpenPortal(w, t, right))
    {
        const MapPathPortal& pair = *portal->pair;
        for (uint32_t i = 0; i < pair.trapezoidCount; ++i)
        {
            const MapPathTrapezoid& n = *pair.trapezoids[i];
            // Onto N's opposite side: its right side when leaving left, its left side when leaving right.
            const Vec2 a = right ? Vec2{n.xBottomLeft, n.yBottom} : Vec2{n.xTopRight, n.yTop};
            const Vec2 b = right ? Vec2{n.xTopLeft, n.yTop} : Vec2{n.xBottomRight, n.yBottom};
            const Vec2 ab = {b.x - a.x, b.y - a.y};
            const float lengthSq = ab.x * ab.x + ab.y * ab.y;
            // The position of p along the far side, 0 at a and 1 at b. A side of no length counts
            // as 0 and is accepted.
            const float s = lengthSq > 0 ? ((w->p.x - a.x) * ab.x + (w->p.y - a.y) * ab.y) / lengthSq : 0;
            // The slack is relative to the side's length: on a vertical side 10 long, a point 0.05
            // past the end gives 1.005 and passes, while 0.2 past gives 1.02 and does not.
            if (s >= -DIR_PORTAL_SLACK && s <= 1 + DIR_PORTAL_SLACK)
            {
                w->map = pair.map;
                IEnter(w, &n);
                // Written so that the output holds the position where the map changes.
                IWritePoint(w);
                return false;
            }
        }
    }
    if (right)
        ISetBarrier(w, {t.xTopRight, t.yTop}, {t.xBottomRight, t.yBottom}, EDGE_RIGHT);
    else
        ISetBarrier(w, {t.xBottomLeft, t.yBottom}, {t.xTopLeft, t.yTop}, EDGE_LEFT);
    return true;
}

// As with the two functions it calls, true means a barrier was set and false that the walk now
// stands in another trapezoid.
bool ICross(IWalk* w)
{
    switch (w->exitEdge)
    {
    case EDGE_TOP: return ICrossHorizontal(w, true);
    case EDGE_BOTTOM: return ICrossHorizontal(w, false);
    case EDGE_LEFT: return ICrossSide(w, false);
    default: return ICrossSide(w, true);
    }
}

// Finds the edge through which the ray leaves the current trapezoid and moves p there, or as far
// as remaining allows. It records the exit edge for ICross and for the next call. False means that
// no edge could be chosen.
bool IChooseAndMove(IWalk* w)
{
    const MapPathTrapezoid& t = *w->trapezoid;
    // d.y is not 0 after the adjustment in MapPathWalk, so the horizontal edge behind the ray
    // cannot be the exit and is left out.
    const unsigned candidates[3] = {w->d.y > 0 ? (unsigned)EDGE_TOP : (unsigned)EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};
    // The edge the walk has just come in by: after an exit through the top that is the bottom.
    // Without the skip, rounding could send the walk straight back.
    const unsigned skip = w->exitEdge == EDGE_NONE ? EDGE_NONE : OPPOSITE[w->exitEdge];
    const float NEG_INF = -std::numeric_limits<float>::infinity();
    float best = NEG_INF;
    unsigned hits = 0, mask = 0, bestEdge = EDGE_NONE;
    float missBest = std::numeric_limits<float>::infinity(), missRay = 0;
    unsigned missEdge = EDGE_NONE;
    for (unsigned edge : candidates)
    {
        if (edge == skip)
            continue;
        float tRay = 0, tEdge = 0;
        if (!MathIntersectLines2d(w->p, w->d, w->edges[edge].start, w->edges[edge].vector, &tRay, &tEdge))
            continue;
        // An edge missed by more than the slack is no hit, but the nearest miss is kept as a
        // fallback for a ray that rounding lets slip past every edge.
        if (tEdge < -DIR_EDGE_SLACK || tEdge > 1 + DIR_EDGE_SLACK)
        {
            const float miss = tEdge < 0 ? -tEdge : tEdge - 1;
            if (miss < missBest)
            {
                missBest = miss;
                missRay = tRay;
                missEdge = edge;
            }
            continue;
        }
        // The largest ray parameter wins because the line meets the convex outline twice: hits at
        // -3 and 5 mean it came in behind p and leaves at 5. Hits within 0.01 of the best count as
        // a corner.
        if (tRay > best + DIR_TIE)
        {
            best = tRay;
            hits = 1;
            mask = 1u << edge;
            bestEdge = edge;
        }
        else if (tRay >= best - DIR_TIE)
        {
            ++hits;
            mask |= 1u << edge;
        }
    }
    float rayT = best;
    unsigned exit = bestEdge;
    // With no hit at all, the exit is the edge that was missed by the least.
    if (!hits)
    {
        exit = missEdge;
        rayT = missRay;
    }
    else if (hits >= 2)
    {
        // A corner: the end of the nearer horizontal edge (bottom on a tie) at its nearer x (right
        // on a tie); the edge leading away from it most along d wins.
        const bool topNearer = std::fabs(t.yTop - w->p.y) < std::fabs(w->p.y - t.yBottom);
        const float cy = topNearer ? t.yTop : t.yBottom;
        const float lx = topNearer ? t.xTopLeft : t.xBottomLeft, rx = topNearer ? t.xTopRight : t.xBottomRight;
        const float cx = std::fabs(lx - w->p.x) < std::fabs(rx - w->p.x) ? lx : rx;
        const bool flat = t.yTop == t.yBottom;
        float bestScore = NEG_INF;
        exit = EDGE_NONE;
        for (unsigned edge = 0; edge < EDGES; ++edge)
        {
            if (!(mask & (1u << edge)) || edge == skip || (flat && (edge == EDGE_LEFT || edge == EDGE_RIGHT)))
                continue;
            const IEdge& e = w->edges[edge];
            Vec2 away = e.vector;
            // Edges that end at the corner are reversed so that both vectors point away from it.
            // At the top right corner of a rectangle with d = (0.8, 0.6), the top edge scores -0.8
            // and the right edge -0.6, so the right edge is the exit.
            if (!(std::fabs(e.start.x - cx) <= DIR_CORNER && std::fabs(e.start.y - cy) <= DIR_CORNER))
                away = {-away.x, -away.y};
            float lengthSq = away.x * away.x + away.y * away.y;
            const float scale = MathInvSqrt(&lengthSq);
            const float score = (away.x * w->d.x + away.y * w->d.y) * scale;
            if (score > bestScore)
            {
                bestScore = score;
                exit = edge;
            }
        }
    }
    if (exit == EDGE_NONE)
        return false;
    w->exitEdge = exit;
    Vec2 q;
    bool clamped = false;
    if (exit == EDGE_TOP || exit == EDGE_BOTTOM)
    {
        const float lo = exit == EDGE_TOP ? t.xTopLeft : t.xBottomLeft, hi = exit == EDGE_TOP ? t.xTopRight : t.xBottomRight;
        float x = w->p.x + rayT * w->d.x;
        // The slack accepts hits slightly beyond the edge. Clamping puts x back on it, since
        // ICrossHorizontal compares x with the exact spans.
        if (x < lo)
            x = lo, clamped = true;
        else if (x > hi)
            x = hi, clamped = true;
        q = {x, exit == EDGE_TOP ? t.yTop : t.yBottom};
    }
    else
    {
        q = {w->p.x + rayT * w->d.x, w->p.y + rayT * w->d.y};
        // A side hit above or below the trapezoid is moved to the side's corner at that height.
        if (q.y > t.yTop)
            q = {exit == EDGE_LEFT ? t.xTopLeft : t.xTopRight, t.yTop}, clamped = true;
        else if (q.y < t.yBottom)
            q = {exit == EDGE_LEFT ? t.xBottomLeft : t.xBottomRight, t.yBottom}, clamped = true;
    }
    float distance = rayT < 0 ? 0 : rayT;
    // After clamping, the ray parameter no longer matches the move, so the real distance is
    // measured.
    if (clamped)
        distance = std::sqrt((q.x - w->p.x) * (q.x - w->p.x) + (q.y - w->p.y) * (q.y - w->p.y));
    if (distance <= w->remaining)
    {
        w->p = q;
        w->remaining -= distance;
    }
    else
    {
        w->p = {w->p.x + w->d.x * w->remaining, w->p.y + w->d.y * w->remaining};
        // Set to exactly 0, because the callers compare remaining with 0 to see that the move is
        // over.
        w->remaining = 0;
    }
    return true;
}

// Walks freely until the distance is spent or a barrier is set. Both return true, and the caller
// tells them apart by remaining.
bool IMoveToBarrier(IWalk* w)
{
    // A new stretch has not come in through an edge, so none may be skipped. A stale exit edge
    // would hide one from the first choice.
    w->exitEdge = EDGE_NONE;
    unsigned crossings = 0;
    for (;;)
    {
        if (!IChooseAndMove(w))
            return false;
        if (w->remaining == 0)
        {
            const Rect& r = w->rect;
            // An end point more than 1024 units outside the map rectangle is left out, and the
            // walk still succeeds with the points written so far.
            if (!w->haveRect || (w->p.x >= r.x0 - DIR_MAP_MARGIN && w->p.x < r.x1 + DIR_MAP_MARGIN &&
                                 w->p.y >= r.y0 - DIR_MAP_MARGIN && w->p.y < r.y1 + DIR_MAP_MARGIN))
                IWritePoint(w);
            return true;
        }
        if (ICross(w))
        {
            IWritePoint(w);
            return true;
        }
        // Bounds the loop where crossings spend no distance, as can happen around touching
        // corners.
        if (++crossings > DIR_LIMIT)
        {
            ILogLine(w, DIR_LIMIT);
            return false;
        }
    }
}

// Slides toward the end picked by side, by at most the remaining distance. Reaching the end keeps
// the rest for the next barrier.
void IMoveAlongBarrier(IWalk* w)
{
    const IBarrier& r = w->barrier;
    const Vec2 target = r.side == 1 ? r.a : r.b;
    // Horizontal edges change x alone, so y stays exactly on the edge.
    if (r.edge == EDGE_TOP || r.edge == EDGE_BOTTOM)
    {
        const float dx = target.x - w->p.x;
        if (std::fabs(dx) <= w->remaining)
        {
            w->p.x = target.x;
            w->remaining -= std::fabs(dx);
        }
        else
        {
            w->p.x += dx > 0 ? w->remaining : -w->remaining;
            w->remaining = 0;
        }
        return;
    }
    const float dx = target.x - w->p.x, dy = target.y - w->p.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    // With remaining not negative, a point already at the target takes this branch, so the
    // division by dist below does not meet 0.
    if (dist <= w->remaining)
    {
        w->p = target;
        w->remaining -= dist;
    }
    else
    {
        w->p = {w->p.x + dx / dist * w->remaining, w->p.y + dy / dist * w->remaining};
        w->remaining = 0;
    }
}

bool INear(const Vec2& p, float x, float y)
{
    return std::fabs(p.x - x) <= DIR_CORNER && std::fabs(p.y - y) <= DIR_CORNER;
}

// A trapezoid that closes to a point at the top with nothing above it. INextBarrier passes over
// such an edge, as it has no length to slide along.
bool IZeroTop(const MapPathTrapezoid& t)
{
    return !t.above[0] && t.xTopLeft == t.xTopRight;
}
bool IZeroBottom(const MapPathTrapezoid& t)
{
    return !t.below[0] && t.xBottomLeft == t.xBottomRight;
}

// One follower run on the copy: true when it set A and B (done), false when it moved on.
bool IFollowHorizontal(IWalk* w, IBarrier* c, bool top)
{
    const MapPathTrapezoid& t = *c->trapezoid;
    MapPathTrapezoid* const* n = top ? t.above : t.below;
    const float y = top ? t.yTop : t.yBottom;
    const float xl = top ? t.xTopLeft : t.xBottomLeft, xr = top ? t.xTopRight : t.xBottomRight;
    const unsigned edge = top ? EDGE_TOP : EDGE_BOTTOM;
    const unsigned s = c->side;
    // The side that slides toward the left end along this edge: 1 on the top, 0 on the bottom.
    const unsigned towardLeft = top ? 1 : 0;
    auto piece = [&](float from, float to)
    {
        c->edge = edge;
        if (top)
            c->a = {from, y}, c->b = {to, y};
        else
            c->a = {to, y}, c->b = {from, y};
        return true;
    };
    auto into = [&](const MapPathTrapezoid* next)
    {
        // Moving on changes the copy's trapezoid and names the edge to test in the next run.
        c->trapezoid = next;
        c->edge = NEXT[s][edge];
        return false;
    };
    if (!n[0])
        return piece(xl, xr);
    const float px = w->p.x;
    if (!n[1])
    {
        const ISpan e = IOverlap(w, t, *n[0], top);
        // The equality case settles a point exactly on the boundary by the sliding direction. With
        // a top from 0 to 10, a neighbour from 4 to 10 and p at 4, side 1 takes the wall 0-4,
        // while side 0 enters the neighbour and tests its left edge.
        if (px < e.left || (px == e.left && s == towardLeft && xl < e.left))
            return piece(xl, e.left);
        if (px > e.right || (px == e.right && s != towardLeft && e.right < xr))
            return piece(e.right, xr);
        return into(n[0]);
    }
    const ISpan e0 = IOverlap(w, t, *n[0], top), e1 = IOverlap(w, t, *n[1], top);
    if (px < e0.left || (px == e0.left && s == towardLeft && xl < e0.left))
        return piece(xl, e0.left);
    if (px > e1.right || (px == e1.right && s != towardLeft && e1.right < xr))
        return piece(e1.right, xr);
    // At the right end of the first span a leftward slide enters the first neighbour; a rightward
    // one goes on to the second, or to the wall in the gap if there is one.
    if (px < e0.right || (px == e0.right && s == towardLeft))
        return into(n[0]);
    if (px > e1.left || (px == e1.left && s != towardLeft))
        return into(n[1]);
    return piece(e0.right, e1.left);
}

bool IFollowSide(IWalk* w, IBarrier* c, bool right)
{
    const MapPathTrapezoid& t = *c->trapezoid;
    const unsigned edge = right ? EDGE_RIGHT : EDGE_LEFT;
    const float topX = right ? t.xTopRight : t.xTopLeft, bottomX = right ? t.xBottomRight : t.xBottomLeft;
    // The continuing wall must start at p. A side with neither end within 0.01 of p is not it, so
    // the next edge is tried.
    if (!INear(w->p, topX, t.yTop) && !INear(w->p, bottomX, t.yBottom))
    {
        c->edge = NEXT[c->side][edge];
        return false;
    }
    const uint16_t index = right ? t.portalRight : t.portalLeft;
    const MapPathStaticData* data = w->path->staticData;
    ASSERT_TEXT(c->map < data->map.Count(), "barrier->map < m_path.staticData->map.Count()");
    const MapPathPortal* portal = nullptr;
    if (index != MAPPATH_NO_PORTAL)
    {
        const MapPathMap& map = data->map[c->map];
        ASSERT_TEXT(index < map.portalCount, "m_trapezoid->portalLeft < pathMap.portalCount");
        portal = &map.portals[index];
        if (!IPathMapEnabled(w->path, portal->otherMap) || !portal->pair)
            portal = nullptr;
    }
    if (portal)
    {
        // Scan the pair's list: the first with yBottom <= p.y; for the other sliding side the first
        // strictly below, else the last level with it.
        const unsigned firstRule = right ? 0 : 1;
        const MapPathPortal& pair = *portal->pair;
        const MapPathTrapezoid* found = nullptr;
        const MapPathTrapezoid* level = nullptr;
        for (uint32_t i = 0; i < pair.trapezoidCount && !found; ++i)
        {
            const MapPathTrapezoid* n = pair.trapezoids[i];
            if (!(n->yBottom <= w->p.y))
                continue;
            if (c->side == firstRule || n->yBottom < w->p.y)
                found = n;
            else
                level = n;
        }
        if (!found)
            found = level;
        if (found)
        {
            // The edge is left unchanged, so the next run tests the same-named side of the
            // trapezoid beyond the portal.
            c->trapezoid = found;
            c->map = pair.map;
            return false;
        }
    }
    c->edge = edge;
    if (right)
        c->a = {t.xTopRight, t.yTop}, c->b = {t.xBottomRight, t.yBottom};
    else
        c->a = {t.xBottomLeft, t.yBottom}, c->b = {t.xTopLeft, t.yTop};
    return true;
}

// Finds the wall that follows the current barrier in the sliding direction. It first turns to the
// adjacent edge, clockwise for side 0 and counterclockwise for side 1, then follows openings
// through neighbours and portals until an edge proves to be wall. The work is done on a copy: the
// walk's position, map and trapezoid stay as they were.
bool INextBarrier(IWalk* w, IBarrier* next)
{
    *next = w->barrier;
    if (!next->trapezoid)
    {
        ILogLine(w, -1);
        return false;
    }
    const MapPathTrapezoid& t = *next->trapezoid;
    const unsigned s = next->side;
    switch (next->edge)
    {
    case EDGE_TOP: next->edge = s == 1 ? EDGE_LEFT : EDGE_RIGHT; break;
    case EDGE_BOTTOM: next->edge = s == 0 ? EDGE_LEFT : EDGE_RIGHT; break;
    case EDGE_RIGHT:
        // Side 0 on a right wall heads down to the bottom edge. If that edge is a closed point,
        // the left side meets the right one there and comes next.
        if (s == 0)
            next->edge = IZeroBottom(t) ? EDGE_LEFT : EDGE_BOTTOM;
        else
            next->edge = IZeroTop(t) ? EDGE_LEFT : EDGE_TOP;
        break;
    default:
        if (s == 0)
            next->edge = IZeroTop(t) ? EDGE_RIGHT : EDGE_TOP;
        else
            next->edge = IZeroBottom(t) ? EDGE_RIGHT : EDGE_BOTTOM;
        break;
    }
    // Bounds the search around a vertex where many trapezoids meet; running out fails the walk.
    for (unsigned run = 0; run <= DIR_FOLLOW_LIMIT; ++run)
    {
        if (!next->trapezoid)
        {
            ILogLine(w, -1);
            return false;
        }
        bool done;
        switch (next->edge)
        {
        case EDGE_TOP: done = IFollowHorizontal(w, next, true); break;
        case EDGE_BOTTOM: done = IFollowHorizontal(w, next, false); break;
        case EDGE_LEFT: done = IFollowSide(w, next, false); break;
        default: done = IFollowSide(w, next, true); break;
        }
        if (done)
        {
            // The followers set just the end points, so the vector is derived here. The side is
            // carried over from the old barrier, which keeps the slide going the same way around.
            next->vector = {next->b.x - next->a.x, next->b.y - next->a.y};
            return true;
        }
    }
    ILogLine(w, DIR_FOLLOW_LIMIT);
    return false;
}

// Makes the barrier's place the walk's own. The edges are not rebuilt, so callers that resume free
// movement must call IBuildEdges as well.
void ITake(IWalk* w, const IBarrier& next)
{
    w->map = next.map;
    w->trapezoid = next.trapezoid;
}

// Slides from wall to wall. A true result with distance left means the direction leads away from
// the wall or the map has changed, and free movement should resume; with remaining at 0 the move
// is over.
bool ISlide(IWalk* w)
{
    IMoveAlongBarrier(w);
    for (unsigned round = 0;; ++round)
    {
        if (round >= DIR_LIMIT)
        {
            ILogLine(w, DIR_LIMIT);
            return false;
        }
        if (w->remaining == 0)
        {
            IWritePoint(w);
            return true;
        }
        const Vec2 old = w->barrier.vector;
        IBarrier next;
        if (!INextBarrier(w, &next))
            return false;
        unsigned zeros = 0;
        // A barrier of no length has no direction to test. It becomes the current barrier so that
        // the search continues from it.
        while (next.vector.x == 0 && next.vector.y == 0)
        {
            if (!next.trapezoid)
            {
                IWritePoint(w);
                w->remaining = 0;
                return true;
            }
            if (++zeros > DIR_LIMIT)
            {
                ILogLine(w, DIR_LIMIT);
                return false;
            }
            w->barrier = next;
            if (!INextBarrier(w, &next))
                return false;
        }
        const Vec2 n = next.vector;
        const float lengthSq = n.x * n.x + n.y * n.y;
        // Walls shorter than 0.01 units do not decide whether to leave or stop; they are just slid
        // along.
        if (lengthSq >= DIR_MIN_SLIDE_SQ)
        {
            const float length = std::sqrt(lengthSq);
            const Vec2 u = {n.x / length, n.y / length};
            const float c = w->d.y * u.x - w->d.x * u.y;
            // A negative cross product means d points to the right of the wall, into the walkable
            // side. For a top wall u = (1, 0) and d = (0.6, -0.8), c = -0.8, so the walk leaves
            // the wall.
            if (c < 0)
            {
                ITake(w, next);
                IWritePoint(w);
                IBuildEdges(w);
                return true;
            }
            float e = w->d.x * u.x + w->d.y * u.y;
            // For side 1 the slide runs against the vector, so the sign is turned to measure
            // progress in the sliding direction.
            if (next.side == 1)
                e = -e;
            // The next wall would lead backward, so the corner holds the move and the rest of the
            // distance is given up. Sliding right along a top with d = (0.6, 0.8) into a right
            // wall u = (0, -1) gives e = -0.8.
            if (e < 0)
            {
                ITake(w, next);
                IWritePoint(w);
                w->remaining = 0;
                return true;
            }
            // The wall goes on beyond a portal: the crossing is written and free movement restarts
            // in the new map.
            if (next.map != w->map)
            {
                ITake(w, next);
                IWritePoint(w);
                IBuildEdges(w);
                return true;
            }
        }
        // A point is written where the wall changes direction; pieces on one line merge into a
        // single stretch.
        if (n.x * old.y != old.x * n.y)
        {
            ITake(w, next);
            IWritePoint(w);
        }
        w->barrier = next;
        IMoveAlongBarrier(w);
    }
}

} // namespace

// Needs a direction of about unit length: it is not normalised here, and ray parameters are
// subtracted from distance as if they were lengths. False means the walk failed, and count is then
// 0 even if out was partly filled.
bool MapPathWalk(MapPath* path, const MapPathPoint& start, float dirX, float dirY, float distance, bool stopAtWall,
                 uint32_t maxCount, uint32_t* count, MapPathPoint* out)
{
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(out, "pathArray");
    *count = 0;
    IWalk w = {};
    w.path = path;
    w.start = start;
    MapPathPoint located;
    w.trapezoid = MapPathLocate(path, start, &located);
    w.p = {located.x, located.y};
    w.map = located.map;
    w.d = {dirX, dirY};
    // Near-axis directions are tilted slightly: (1, 0) becomes about (0.999999, 0.001), still
    // close to unit length.
    if (std::fabs(w.d.y) < DIR_AXIS)
        w.d = {w.d.x > 0 ? DIR_AXIS_MAJOR : -DIR_AXIS_MAJOR, DIR_AXIS};
    else if (std::fabs(w.d.x) < DIR_AXIS)
        w.d = {DIR_AXIS, w.d.y > 0 ? DIR_AXIS_MAJOR : -DIR_AXIS_MAJOR};
    w.remaining = distance;
    w.begin = w.cursor = out;
    w.limit = out + maxCount;
    w.haveRect = IPathMapRect(&w.rect);
    // A start that cannot be located is no failure: the result is true with no points.
    if (!w.trapezoid)
        return true;
    IBuildEdges(&w);
    bool ok = IMoveToBarrier(&w);
    if (stopAtWall)
    {
        *count = ok ? (uint32_t)(w.cursor - w.begin) : 0;
        return ok;
    }
    const MapPathTrapezoid* beforeSlide = nullptr;
    unsigned slides = 0;
    while (ok)
    {
        // Being back in the trapezoid where the last slide began means that sliding and walking
        // gain nothing more, so the move ends there with the points written so far.
        if (w.remaining == 0 || (beforeSlide && w.trapezoid == beforeSlide))
            break;
        beforeSlide = w.trapezoid;
        if (!ISlide(&w))
        {
            ok = false;
            break;
        }
        if (w.remaining == 0)
            break;
        if (++slides > DIR_LIMIT)
        {
            ILogLine(&w, DIR_LIMIT);
            ok = false;
            break;
        }
        // A slide that ended with distance left has placed the walk in open space or in a new map,
        // with its edges rebuilt for this call.
        ok = IMoveToBarrier(&w);
    }
    *count = ok ? (uint32_t)(w.cursor - w.begin) : 0;
    return ok;
}

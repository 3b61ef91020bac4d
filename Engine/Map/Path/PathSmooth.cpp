// Funnel smoothing: the chain of a search's trapezoids becomes the shortest corner-to-corner
// polyline inside it, with a waypoint wherever it crosses a portal onto another plane.
#include "Engine/Map/Path/PathLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"

#include <cmath>
#include <limits>

namespace
{

// Pulls a string tight through the chain of trapezoids, following the parent links from the
// start's node to the goal's. An apex and two legs span the funnel that is still visible; each
// crossing into the next trapezoid narrows it. When the legs cross, or the goal lies outside them,
// a leg's point becomes a waypoint and the new apex, and the walk resumes from there. Portal edges
// passed since the apex are kept in the path's funnelEdges, so that their crossing points can be
// written before the next corner. That array is shared state of the path, cleared at the start and
// after each emitted stretch.
constexpr float SMOOTH_CROSS_ZERO = 0.01f;
constexpr float SMOOTH_EDGE_SLACK = 0.01f;

// Set once and not reset, so the step limit is logged a single time per run of the program.
bool s_smoothLimitLogged;

struct ILeg
{
    MapPathPoint point;
    // How many portal edges had been crossed when this leg was set, including one the leg itself
    // lies on. IMoveApex uses it to drop the edges beyond the leg.
    uint32_t edgeCount;
    // From the apex to the point. A zero vector means the leg is not set yet, and the next
    // crossing is then taken as it is.
    Vec2 vector;
};

struct ISmoother
{
    MapPath* path;
    ILeg left, right;
    MapPathPoint apex;
    // The plane of the trapezoid being left. IPortalTo looks portals up in it, so it must go back
    // with the walk when the apex moves.
    uint32_t currentMap;
    float lastX, lastY;
    uint32_t lastMap;
    MapPathPoint start, goal;
    MapPathPoint* begin;
    MapPathPoint* cursor;
    MapPathPoint* limit;
    MapPathSearchNode* current;
    MapPathSearchNode* goalNode;
};

bool IIsZero(const Vec2& v)
{
    return v.x == 0 && v.y == 0;
}

// The cross product a x b with tolerances: 0 for a zero vector, below 0.01 in size, or for
// nearly parallel unit vectors when it is below 1.
float ICrossTol(const Vec2& a, const Vec2& b)
{
    // Also keeps the divisions by the lengths below from dividing by zero.
    if (IIsZero(a) || IIsZero(b))
        return 0;
    const float c = a.x * b.y - b.x * a.y;
    const float size = std::fabs(c);
    if (size < SMOOTH_CROSS_ZERO)
        return 0;
    // A small product may come from short vectors or from a small angle, so the sine of the angle
    // decides. (10, 0) and (10, 0.05) give 0.5 with a sine of about 0.005 and count as parallel;
    // (0.5, 0) and (0.5, 0.1) give 0.05 with a sine of about 0.2 and keep it.
    if (size < 1)
    {
        const float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
        const float unit = (a.x / la) * (b.y / lb) - (b.x / lb) * (a.y / la);
        if (std::fabs(unit) <= SMOOTH_CROSS_ZERO)
            return 0;
    }
    return c;
}

// Drops a repeat of the last point. Once the buffer is full, further points are lost without an
// error.
void IWrite(ISmoother* s, float x, float y, uint32_t map, const MapPathTrapezoid* trapezoid)
{
    if (x == s->lastX && y == s->lastY && map == s->lastMap)
        return;
    s->lastX = x;
    s->lastY = y;
    s->lastMap = map;
    if (s->cursor >= s->limit)
        return;
    // The same spot on another plane replaces the waypoint before it: (100, 200) on map 0 followed
    // by (100, 200) on map 1 leaves one waypoint, on map 1.
    if (s->cursor > s->begin && s->cursor[-1].x == x && s->cursor[-1].y == y)
        s->cursor[-1] = {x, y, map, trapezoid};
    else
        *s->cursor++ = {x, y, map, trapezoid};
}

// The portal crossings since the apex, then p itself.
void IEmit(ISmoother* s, const MapPathPoint& p, const MapPathPoint& a)
{
    const Vec2 from = {a.x, a.y}, dir = {p.x - a.x, p.y - a.y};
    for (const MapPathFunnelEdge& edge : s->path->funnelEdges)
    {
        if (s->cursor >= s->limit)
            break;
        const Vec2 start = {edge.x, edge.y}, vector = {edge.dx, edge.dy};
        // t is the position along the portal's edge, 0 at its start and 1 at its end. For an edge
        // from (10, 0) with vector (0, 10) and a line from (0, 0) to (20, 10), t is 0.5 and the
        // waypoint (10, 5).
        float t = 0, tLine = 0;
        // A line parallel to the edge (or a point edge) takes the edge's start.
        if (!IIsZero(vector) && !MathIntersectLines2d(from, dir, start, vector, &tLine, &t))
            t = 0;
        Vec2 point;
        // A hit well past either end is clamped to that end, which keeps the waypoint on the
        // portal.
        if (t > 1 + SMOOTH_EDGE_SLACK)
            point = {start.x + vector.x, start.y + vector.y};
        else if (t < -SMOOTH_EDGE_SLACK)
            point = start;
        else
            point = {start.x + t * vector.x, start.y + t * vector.y};
        IWrite(s, point.x, point.y, edge.map, edge.trapezoid);
    }
    s->path->funnelEdges.SetCount(0);
    IWrite(s, p.x, p.y, p.map, p.trapezoid);
}

MapPathSearchNode* INodeOf(ISmoother* s, const MapPathTrapezoid* trapezoid)
{
    return s->path->searchNodes[trapezoid->id];
}

// The chosen leg's point becomes the apex.
void IMoveApex(ISmoother* s, const ILeg& chosen)
{
    // Edges recorded after the chosen leg lie beyond the new apex. They are dropped here, and the
    // resumed walk adds them again when it reaches them.
    s->path->funnelEdges.SetCount(chosen.edgeCount < s->path->funnelEdges.Count() ? chosen.edgeCount
                                                                                  : s->path->funnelEdges.Count());
    const MapPathPoint point = chosen.point;
    IEmit(s, point, s->apex);
    s->apex = point;
    // Both legs start afresh, so the next crossing opens the funnel to its full width.
    s->left.vector = s->right.vector = {0, 0};
    s->currentMap = point.map;
}

// Called when the new legs cl and cr have crossed. The leg that stayed in place is the corner the
// path bends around, and the walk goes back to the trapezoid entered at that corner.
void IApexAdvance(ISmoother* s, const ILeg& cl, const ILeg& cr)
{
    const float dl = (cl.point.x - s->apex.x) * (cl.point.x - s->apex.x) + (cl.point.y - s->apex.y) * (cl.point.y - s->apex.y);
    const float dr = (cr.point.x - s->apex.x) * (cr.point.x - s->apex.x) + (cr.point.y - s->apex.y) * (cr.point.y - s->apex.y);
    ILeg chosen;
    if (s->left.point.x == cl.point.x && s->left.point.y == cl.point.y)
    {
        s->right = s->left;
        chosen = s->left;
        s->current = INodeOf(s, s->left.point.trapezoid);
    }
    else if (s->right.point.x == cr.point.x && s->right.point.y == cr.point.y)
    {
        s->left = s->right;
        chosen = s->right;
        s->current = INodeOf(s, s->right.point.trapezoid);
    }
    else
        chosen = dl < dr ? s->left : s->right;
    IMoveApex(s, chosen);
}

void IUpdateLegs(ISmoother* s, const Vec2& l, const Vec2& r, const MapPathTrapezoid* next, MapPathSearchNode* successor)
{
    const Vec2 vl = {l.x - s->apex.x, l.y - s->apex.y}, vr = {r.x - s->apex.x, r.y - s->apex.y};
    const uint32_t edges = s->path->funnelEdges.Count();
    // A new left point that lies outside the old left leg would widen the funnel, so the old leg
    // is kept. The right side mirrors this. With a left leg of (-1, 1), a new vector (-2, 1) gives
    // a product of -1 and is refused, while (0, 1) gives 1 and narrows the funnel.
    const ILeg cl = ICrossTol(vl, s->left.vector) < 0 ? s->left : ILeg{{l.x, l.y, s->currentMap, next}, edges, vl};
    const ILeg cr = ICrossTol(vr, s->right.vector) > 0 ? s->right : ILeg{{r.x, r.y, s->currentMap, next}, edges, vr};
    // A positive product means the left leg has passed over to the right of the right one. Just
    // after an apex move no legs exist that could have crossed.
    if (!IIsZero(s->left.vector) && ICrossTol(cl.vector, cr.vector) > 0)
    {
        IApexAdvance(s, cl, cr);
        return;
    }
    s->left = cl;
    s->right = cr;
    s->current = successor;
}

// True when the goal was written; otherwise a leg point became the apex and the walk goes on.
bool IFinal(ISmoother* s)
{
    const Vec2 v = {s->goal.x - s->apex.x, s->goal.y - s->apex.y};
    // The goal lies to the left of the funnel, so the path has to bend at the left leg first. With
    // unset legs both tests give 0 and the goal is written directly.
    if (ICrossTol(v, s->left.vector) < 0)
    {
        s->right = s->left;
        s->current = INodeOf(s, s->left.point.trapezoid);
        IMoveApex(s, s->left);
        return false;
    }
    if (ICrossTol(v, s->right.vector) > 0)
    {
        s->left = s->right;
        s->current = INodeOf(s, s->right.point.trapezoid);
        IMoveApex(s, s->right);
        return false;
    }
    IEmit(s, s->goal, s->apex);
    return true;
}

// The portal of T's side (left or right) in the current map that leads to N, or null.
const MapPathPortal* IPortalTo(ISmoother* s, const MapPathTrapezoid& t, bool right, const MapPathTrapezoid* n)
{
    const uint16_t index = right ? t.portalRight : t.portalLeft;
    if (index == MAPPATH_NO_PORTAL)
        return nullptr;
    const MapPathStaticData* data = s->path->staticData;
    ASSERT_TEXT(s->currentMap < data->map.Count(), "m_map < m_path.staticData->map.Count()");
    const MapPathMap& map = data->map[s->currentMap];
    ASSERT_TEXT(index < map.portalCount, "index < pathMap.portalCount");
    const MapPathPortal& portal = map.portals[index];
    if (!portal.pair)
        return nullptr;
    // A trapezoid may lie behind a portal without touching it elsewhere, so membership in the
    // pair's list is what links it to this one.
    for (uint32_t i = 0; i < portal.pair->trapezoidCount; ++i)
        if (portal.pair->trapezoids[i] == n)
            return &portal;
    return nullptr;
}

void ILogLimit(const ISmoother* s)
{
    if (s_smoothLimitLogged || IPathIsPlayback())
        return;
    s_smoothLimitLogged = true;
    // The coordinates are logged as raw bits so that the exact search can be repeated from the
    // line.
    LogMsg(LOG_PERF, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", IPathMissionId(), IPathBits(s->start.x),
           IPathBits(s->start.y), s->start.map, IPathBits(s->goal.x), IPathBits(s->goal.y), s->goal.map);
}

} // namespace

void IPathSmooth(MapPath* path, const MapPathPoint& start, const MapPathPoint& goal, MapPathSearchNode* startNode,
                 MapPathSearchNode* goalNode, uint32_t maxCount, uint32_t* count, MapPathPoint* out)
{
    ISmoother s;
    s.path = path;
    s.left = s.right = {start, 0, {0, 0}};
    s.apex = start;
    s.currentMap = start.map;
    // Infinity matches no real point, so the first write is not taken for a repeat. The start
    // itself is not written.
    s.lastX = s.lastY = std::numeric_limits<float>::infinity();
    s.lastMap = 0xFFFFFFFF;
    s.start = start;
    s.goal = goal;
    s.begin = s.cursor = out;
    s.limit = out + maxCount;
    s.current = startNode;
    s.goalNode = goalNode;
    path->funnelEdges.SetCount(0);
    for (unsigned step = 0;; ++step)
    {
        // A long chain may take this many steps: the path ends as it stands.
        if (step >= MAPPATH_SMOOTH_LIMIT)
        {
            ILogLimit(&s);
            break;
        }
        MapPathSearchNode* successor = s.current->parent;
        if (!successor || s.current == s.goalNode)
        {
            if (IFinal(&s))
                break;
            continue;
        }
        const MapPathTrapezoid& t = *s.current->point.trapezoid;
        const MapPathTrapezoid* n = successor->point.trapezoid;
        // Facing up, the opening is the overlap of the two edges: a top from 0 to 100 under a
        // bottom from 40 to 160 leaves 40 to 100.
        if (n == t.above[0] || n == t.above[1])
        {
            const float left = n->xBottomLeft > t.xTopLeft ? n->xBottomLeft : t.xTopLeft;
            const float right = n->xBottomRight < t.xTopRight ? n->xBottomRight : t.xTopRight;
            IUpdateLegs(&s, {left, t.yTop}, {right, t.yTop}, n, successor);
        }
        else if (n == t.below[0] || n == t.below[1])
        {
            const float left = n->xTopLeft > t.xBottomLeft ? n->xTopLeft : t.xBottomLeft;
            const float right = n->xTopRight < t.xBottomRight ? n->xTopRight : t.xBottomRight;
            // Facing down, the walker's left hand points to larger x, so the ends are passed in
            // swapped order.
            IUpdateLegs(&s, {right, t.yBottom}, {left, t.yBottom}, n, successor);
        }
        else if (const MapPathPortal* portal = IPortalTo(&s, t, true, n))
        {
            // The opening in the shared side runs from the lower of the two tops to the higher of
            // the two bottoms. Facing right, the upper end is the left leg; through a left portal
            // it is the lower one.
            const Vec2 upper = n->yTop <= t.yTop ? Vec2{n->xTopLeft, n->yTop} : Vec2{t.xTopRight, t.yTop};
            const Vec2 lower = t.yBottom <= n->yBottom ? Vec2{n->xBottomLeft, n->yBottom} : Vec2{t.xBottomRight, t.yBottom};
            s.currentMap = portal->otherMap;
            // Added before the legs are updated, so that a leg set on this portal counts its edge.
            // The map is switched first for the same reason: edge and legs carry the plane being
            // entered.
            path->funnelEdges.Add({upper.x, upper.y, lower.x - upper.x, lower.y - upper.y, s.currentMap, n});
            IUpdateLegs(&s, upper, lower, n, successor);
        }
        else if (const MapPathPortal* portal = IPortalTo(&s, t, false, n))
        {
            const Vec2 upper = n->yTop <= t.yTop ? Vec2{n->xTopRight, n->yTop} : Vec2{t.xTopLeft, t.yTop};
            const Vec2 lower = t.yBottom <= n->yBottom ? Vec2{n->xBottomRight, n->yBottom} : Vec2{t.xBottomLeft, t.yBottom};
            s.currentMap = portal->otherMap;
            path->funnelEdges.Add({upper.x, upper.y, lower.x - upper.x, lower.y - upper.y, s.currentMap, n});
            IUpdateLegs(&s, lower, upper, n, successor);
        }
        else
        {
            if (!IPathIsPlayback())
                LogMsg(LOG_PERF, "Next pathing trapezoid not found");
            // The waypoints written so far are still returned, so the path may end short of the
            // goal.
            break;
        }
    }
    *count = (uint32_t)(s.cursor - s.begin);
}

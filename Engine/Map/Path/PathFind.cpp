// Point location over the trapezoid maps and the A* search between trapezoids.
#include "Engine/Map/Path/PathLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"

#include <cmath>
#include <limits>
#include <new>

namespace
{

// Starting value for the nearest-so-far searches, so that the first finite distance found beats
// it.
constexpr float FIND_INFINITY = std::numeric_limits<float>::infinity();
// Squared once here because the distances it is compared with are squared too, which spares a root
// per trapezoid.
constexpr float FIND_BUFFER_SQ = MAPPATH_BUFFER * MAPPATH_BUFFER;
constexpr float FIND_LOCATE_INSET = 0.01f;
constexpr float FIND_GOAL_INSIDE_BONUS = 0.01f;
// This weight and the next add up to 1: a crossing that cannot be taken from the straight line to
// the goal is blended from a near and a far position.
constexpr float FIND_NEAR_WEIGHT = 0.8999999761581421f;
constexpr float FIND_FAR_WEIGHT = 0.10000002384185791f;

float IDistSq(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    return dx * dx + dy * dy;
}

// The point of segment a..b nearest to p (a segment of zero length is its one point).
Vec2 INearestOnSegment(const Vec2& p, const Vec2& a, const Vec2& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = dx * dx + dy * dy;
    if (length == 0)
        return a;
    // t is the projection of p on the segment as a fraction of its length, clamped to the ends.
    // With a = (0, 0), b = (10, 0) and p = (12, 3) it is 120 / 100 = 1.2, clamped to 1, so the
    // answer is b.
    float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {a.x + t * dx, a.y + t * dy};
}

// Squared distance, to be compared with other squared distances such as FIND_BUFFER_SQ. In the
// example p = (12, 3) against (0, 0)..(10, 0) it gives 4 + 9 = 13.
float ISegmentDistSq(const Vec2& p, const Vec2& a, const Vec2& b)
{
    const Vec2 q = INearestOnSegment(p, a, b);
    return IDistSq(p.x, p.y, q.x, q.y);
}

float IClamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Returns the slot itself by reference, so callers both read and set it. A null slot means the
// current search has not reached that trapezoid; ICleanUp restores the nulls that the next search
// relies on.
MapPathSearchNode*& INodeOf(MapPath* path, const MapPathTrapezoid* trapezoid)
{
    return path->searchNodes[trapezoid->id];
}

// A closed trapezoid has been expanded and is not entered again in this search; one that is still
// queued may get a cheaper way in.
bool IOpenOrAbsent(MapPath* path, const MapPathTrapezoid* trapezoid)
{
    const MapPathSearchNode* node = INodeOf(path, trapezoid);
    return !node || !node->closed;
}

// Each trapezoid has at most one node, so reaching it again either leaves the node alone or
// overwrites it with the new crossing and parent. Callers check IOpenOrAbsent first, because this
// method clears the closed mark and queues the node again.
void IAddNode(MapPath* path, MapPathSearchNode* parent, const MapPathPoint& point, float g, float f)
{
    MapPathSearchNode*& slot = INodeOf(path, point.trapezoid);
    MapPathSearchNode* node = slot;
    if (node)
    {
        // Priorities are negated costs. With a stored f of 12, a new f of 15 gives -15 < -12 and
        // is dropped, while 10 replaces it. An equal f replaces it too. The estimate depends on
        // the trapezoid and the goal alone, so comparing f here amounts to comparing the distance
        // walked.
        if (-f < node->m_priority)
            return;
        // The node leaves the queue before its priority changes, since the queue is ordered by
        // that value; it is added back at the end.
        if (node->IsLinked())
            path->openQueue.Remove(node);
    }
    else
    {
        node = new (PoolAlloc(&path->nodePool, sizeof(MapPathSearchNode), "IPath::PathNode")) MapPathSearchNode;
        slot = node;
        // ICleanUp finds the nodes to destroy through this list, whether they are still queued or
        // already closed.
        path->allocatedNodes.Add(node);
    }
    node->closed = 0;
    node->g = g;
    node->m_priority = -f;
    node->parent = parent;
    node->point = point;
    path->openQueue.Add(node);
}

// h: the distance from the goal to the nearer of the neighbour's top and bottom edges.
float IEstimate(const MapPathTrapezoid& n, const Vec2& goal)
{
    // The goal's x clamped to an edge gives the point of that horizontal edge nearest to the goal.
    const float topX = IClamp(goal.x, n.xTopLeft, n.xTopRight);
    const float bottomX = IClamp(goal.x, n.xBottomLeft, n.xBottomRight);
    float top = IDistSq(goal.x, goal.y, topX, n.yTop);
    float bottom = IDistSq(goal.x, goal.y, bottomX, n.yBottom);
    float h = top < bottom ? top : bottom;
    h = h > 0 ? MathSqrt(&h) : 0;
    // A trapezoid whose height range holds the goal is slightly preferred. For a box 0..10 on both
    // axes and the goal (5, 4), the edges are 6 and 4 away, so h = 4 - 0.01 = 3.99. With the goal
    // on an edge, h is -0.01.
    if (n.yBottom <= goal.y && goal.y <= n.yTop)
        h -= FIND_GOAL_INSIDE_BONUS;
    return h;
}

// Extends the path in a straight line from n's entry point to the crossing. The limit is strict
// and applies to the distance walked up to the crossing, not to the estimate, so a crossing at
// exactly maxDistance is dropped.
void IRelax(MapPath* path, MapPathSearchNode* n, const MapPathPoint& crossing, const Vec2& goal, float maxDistance)
{
    float step = IDistSq(n->point.x, n->point.y, crossing.x, crossing.y);
    step = step > 0 ? MathSqrt(&step) : 0;
    const float g = n->g + step;
    if (g < maxDistance)
        IAddNode(path, n, crossing, g, g + IEstimate(*crossing.trapezoid, goal));
}

// Picks where to cross the horizontal border left..right at height y: where the line from p to the
// goal meets that height, clamped to the border. With p = (0, 0), goal (10, 20) and y = 5, t is
// 0.25 and x is 2.5; a border of 4..8 moves it to 4.
MapPathPoint ICrossingPoint(float left, float right, float y, const MapPathPoint& p, const Vec2& goal,
                            const MapPathTrapezoid* neighbour)
{
    // Stays negative when p and the goal are level, which avoids dividing by zero and selects the
    // blended crossing below.
    float t = -1;
    if (p.y != goal.y)
    {
        float dy = goal.y - p.y;
        t = (y - p.y) * MathReciprocal(&dy);
    }
    float x;
    // The border lies behind p, or the line never reaches it. The crossing then stays mostly
    // beside p: on a border 0..10 with p.x = 2 and goal.x = 20 it is 10 * 0.1 + 2 * 0.9 = 2.8.
    if (t < 0)
        x = IClamp(goal.x, left, right) * FIND_FAR_WEIGHT + IClamp(p.x, left, right) * FIND_NEAR_WEIGHT;
    else
        x = IClamp(p.x + t * (goal.x - p.x), left, right);
    return {x, y, p.map, neighbour};
}

// Side `right` of T against the opposite side of the pair's trapezoids.
void IExpandPortal(MapPath* path, MapPathSearchNode* n, bool right, const Vec2& goal, float maxDistance)
{
    const MapPathTrapezoid& t = *n->point.trapezoid;
    const uint16_t index = right ? t.portalRight : t.portalLeft;
    if (index == MAPPATH_NO_PORTAL)
        return;
    const MapPathMap& map = path->staticData->map[n->point.map];
    const MapPathPortal& portal = map.portals[index];
    // A portal is passable when it is open to the search, the map behind it is enabled and it has
    // a paired portal on that map.
    if ((portal.flags & MAPPATH_PORTAL_NO_SEARCH) || !IPathMapEnabled(path, portal.otherMap) || !portal.pair)
        return;
    const MapPathPortal& pair = *portal.pair;
    for (uint32_t i = 0; i < pair.trapezoidCount; ++i)
    {
        const MapPathTrapezoid* neighbour = pair.trapezoids[i];
        if (!IOpenOrAbsent(path, neighbour))
            continue;
        const MapPathTrapezoid& nb = *neighbour;
        // T's right side faces the left side of the neighbour and the other way round, so the
        // corners are taken from opposite sides.
        const float tTopX = right ? t.xTopRight : t.xTopLeft, tBottomX = right ? t.xBottomRight : t.xBottomLeft;
        const float nTopX = right ? nb.xTopLeft : nb.xTopRight, nBottomX = right ? nb.xBottomLeft : nb.xBottomRight;
        // The shared stretch runs from the lower of the two tops to the higher of the two bottoms,
        // and each end takes its x from the trapezoid that supplied its y. T over 0..10 and a
        // neighbour over 4..20 share 4..10, the upper end being T's corner and the lower end the
        // neighbour's.
        const Vec2 upper = {t.yTop < nb.yTop ? tTopX : nTopX, t.yTop < nb.yTop ? t.yTop : nb.yTop};
        const Vec2 lower = {t.yBottom > nb.yBottom ? tBottomX : nBottomX, t.yBottom > nb.yBottom ? t.yBottom : nb.yBottom};
        // A neighbour that meets T's side in one point (or not at all) is no way through.
        if (!(lower.y < upper.y))
            continue;
        const Vec2 v = {lower.x - upper.x, lower.y - upper.y};
        const Vec2 p = {n->point.x, n->point.y};
        const Vec2 d = {goal.x - p.x, goal.y - p.y};
        float tLine = 0, tSide = 0;
        Vec2 crossing;
        // tSide runs from 0 at the upper end to 1 at the lower end. Past the lower end it is cut
        // to 1.
        if (MathIntersectLines2d(p, d, upper, v, &tLine, &tSide) && tSide >= 0)
        {
            const float s = tSide < 1 ? tSide : 1;
            crossing = {upper.x + s * v.x, upper.y + s * v.y};
        }
        else
        {
            const float vv = v.x * v.x + v.y * v.y;
            const float sU = IClamp((upper.x * v.x + upper.y * v.y) / vv, 0, 1);
            const float sL = IClamp((lower.x * v.x + lower.y * v.y) / vv, 0, 1);
            const float s = FIND_NEAR_WEIGHT * sU + FIND_FAR_WEIGHT * sL;
            crossing = {upper.x + s * v.x, upper.y + s * v.y};
        }
        // The new point carries the pair's map, so the search goes on in the map behind the
        // portal.
        IRelax(path, n, {crossing.x, crossing.y, pair.map, neighbour}, goal, maxDistance);
    }
}

// Reverses the parent links from `last` back to the start so that each names the next node
// toward `last`.
void IReverseChain(MapPathSearchNode* last)
{
    MapPathSearchNode* next = nullptr;
    for (MapPathSearchNode* node = last; node;)
    {
        // The old link is read before it is overwritten. A chain S <- A <- G becomes S -> A -> G,
        // with the start node as its head and a null link at G.
        MapPathSearchNode* parent = node->parent;
        node->parent = next;
        next = node;
        node = parent;
    }
}

// Must run after every search that added nodes: it empties the queue while the nodes still exist,
// and then resets each slot through node->point before the node is destroyed and goes back to the
// pool.
void ICleanUp(MapPath* path)
{
    while (path->openQueue.Count())
        path->openQueue.RemoveAt(path->openQueue.Count() - 1);
    for (MapPathSearchNode* node : path->allocatedNodes)
    {
        INodeOf(path, node->point.trapezoid) = nullptr;
        node->~MapPathSearchNode();
        PoolFree(&path->nodePool, node);
    }
    path->allocatedNodes.SetCount(0);
}

} // namespace

bool MapPathPointInTrapezoid(const Vec2& p, const MapPathTrapezoid& t)
{
    // Strict at the top and bottom, while the slanted sides count as inside. A point exactly on a
    // horizontal edge is therefore in neither of the trapezoids that meet there.
    if (!(t.yBottom < p.y && p.y < t.yTop))
        return false;
    // s(P, A, B) = (P.y - A.y)(B.x - A.x) - (B.y - A.y)(P.x - A.x): right of the left side, left of
    // the right side.
    const float left = (p.y - t.yTop) * (t.xBottomLeft - t.xTopLeft) - (t.yBottom - t.yTop) * (p.x - t.xTopLeft);
    // For a box 0..10 on both axes, p = (3, 5) gives left = 30 and right = -70, which is inside; p
    // = (-1, 5) gives left = -10, which is outside.
    const float right = (p.y - t.yTop) * (t.xBottomRight - t.xTopRight) - (t.yBottom - t.yTop) * (p.x - t.xTopRight);
    return left >= 0 && right <= 0;
}

// Zero inside, otherwise the squared distance to the nearest of the four sides. A point on the top
// or bottom edge fails the inside test but still gets 0 from that edge. A side shrunk to a point
// is handled by INearestOnSegment.
float MapPathTrapezoidDistSq(const Vec2& p, const MapPathTrapezoid& t)
{
    if (MapPathPointInTrapezoid(p, t))
        return 0;
    const Vec2 tl = {t.xTopLeft, t.yTop}, tr = {t.xTopRight, t.yTop};
    const Vec2 br = {t.xBottomRight, t.yBottom}, bl = {t.xBottomLeft, t.yBottom};
    float best = ISegmentDistSq(p, tl, tr);
    const float d1 = ISegmentDistSq(p, tr, br), d2 = ISegmentDistSq(p, br, bl), d3 = ISegmentDistSq(p, bl, tl);
    best = d1 < best ? d1 : best;
    best = d2 < best ? d2 : best;
    return d3 < best ? d3 : best;
}

// Exact lookup: walks from the map's root to a sink by testing the point against each node's line.
// The stack is needed for ties, where both children are pushed and the second is tried only if the
// first leads to a null child. Returns null for an unknown map or when the step limit is passed.
const MapPathTrapezoid* MapPathFindTrapezoid(MapPath* path, const MapPathPoint& point)
{
    if (point.map >= path->staticData->map.Count())
        return nullptr;
    // Scratch storage shared with MapPathFindBufferTrapezoid, so it is emptied before use.
    TArray<const MapPathNode*>& stack = path->locationStack;
    stack.SetCount(0);
    stack.Add(path->staticData->map[point.map].root);
    unsigned count = 0;
    while (stack.Count())
    {
        if (++count > MAPPATH_LOCATE_LIMIT)
        {
            LogMsg(LOG_PERF, "Path: FindTrapezoid loop count exceeded");
            return nullptr;
        }
        const MapPathNode* node = stack.Pop();
        if (!node)
            continue;
        if (node->type == MAPPATH_SINK_NODE)
            return static_cast<const MapPathSinkNode*>(node)->trapezoid;
        if (node->type == MAPPATH_Y_NODE)
        {
            // child[0] is the side above the line and child[1] the side below. A point at the same
            // height is ordered by x, greater x counting as above.
            const MapPathYNode* y = static_cast<const MapPathYNode*>(node);
            if (point.y > y->y)
                stack.Add(y->child[0]);
            else if (point.y < y->y)
                stack.Add(y->child[1]);
            else if (point.x > y->x)
                stack.Add(y->child[0]);
            else if (point.x < y->x)
                stack.Add(y->child[1]);
            else
            {
                stack.Add(y->child[1]);
                stack.Add(y->child[0]);
            }
            continue;
        }
        const MapPathXNode* x = static_cast<const MapPathXNode*>(node);
        // The sign tells the side of the line. With the line going down from (0, 10) by (0, -10),
        // the point (3, 5) gives c = 30 and takes child[1], on its right.
        const float c = (point.y - x->y) * x->dx - (point.x - x->x) * x->dy;
        if (c > 0)
            stack.Add(x->child[1]);
        else if (c < 0)
            stack.Add(x->child[0]);
        else
        {
            stack.Add(x->child[0]);
            stack.Add(x->child[1]);
        }
    }
    return nullptr;
}

// Lookup with tolerance: follows both children wherever the point is within MAPPATH_BUFFER of a
// dividing line, and keeps the nearest trapezoid reached. It finds a place for points lying
// slightly outside the walkable area.
const MapPathTrapezoid* MapPathFindBufferTrapezoid(MapPath* path, const MapPathPoint& point)
{
    if (point.map >= path->staticData->map.Count())
        return nullptr;
    // The cache marks the nodes already visited, as several parents can lead to one node. Every
    // way out past this point must clear it, or this check fails on the next call.
    ASSERT_TEXT(path->nodeCache.IsEmpty(), "nodeCache.IsEmpty()");
    TArray<const MapPathNode*>& stack = path->locationStack;
    stack.SetCount(0);
    stack.Add(path->staticData->map[point.map].root);
    const Vec2 p = {point.x, point.y};
    float best = FIND_INFINITY;
    const MapPathTrapezoid* result = nullptr;
    unsigned count = 0;
    while (stack.Count())
    {
        if (++count > MAPPATH_LOCATE_LIMIT)
        {
            LogMsg(LOG_PERF, "Path: FindBufferTrapezoid loop count exceeded");
            IdCacheClear(&path->nodeCache);
            return nullptr;
        }
        const MapPathNode* node = stack.Pop();
        if (!node || IdCacheContains(&path->nodeCache, node->id))
            continue;
        IdCacheAddMany(&path->nodeCache, 1, &node->id);
        if (node->type == MAPPATH_Y_NODE)
        {
            const MapPathYNode* y = static_cast<const MapPathYNode*>(node);
            // Signed height above the line. Beyond the buffer one side is enough; within it both
            // are pushed.
            const float d = p.y - y->y;
            if (d > MAPPATH_BUFFER)
                stack.Add(y->child[0]);
            else
            {
                stack.Add(y->child[1]);
                if (d >= -MAPPATH_BUFFER)
                    stack.Add(y->child[0]);
            }
        }
        else if (node->type == MAPPATH_X_NODE)
        {
            const MapPathXNode* x = static_cast<const MapPathXNode*>(node);
            float lengthSq = x->dx * x->dx + x->dy * x->dy;
            // Dividing the cross product by the line's length turns it into a signed distance,
            // comparable with the buffer.
            const float f = ((p.y - x->y) * x->dx - (p.x - x->x) * x->dy) * MathInvSqrt(&lengthSq);
            if (f > MAPPATH_BUFFER)
                stack.Add(x->child[1]);
            else
            {
                stack.Add(x->child[0]);
                if (f >= -MAPPATH_BUFFER)
                    stack.Add(x->child[1]);
            }
        }
        else
        {
            const MapPathTrapezoid* trapezoid = static_cast<const MapPathSinkNode*>(node)->trapezoid;
            const float s = MapPathTrapezoidDistSq(p, *trapezoid);
            // Nothing can be nearer than zero, so the search ends here.
            if (s == 0)
            {
                result = trapezoid;
                best = 0;
                break;
            }
            // A trapezoid exactly one buffer away does not count, and of two equally near ones the
            // first found stays.
            if (s < best && s < FIND_BUFFER_SQ)
            {
                best = s;
                result = trapezoid;
            }
        }
    }
    IdCacheClear(&path->nodeCache);
    return result;
}

// Gives the trapezoid for a point and, in out, a position that belongs to it. A point found
// exactly keeps its coordinates, one found through the buffer moves to the trapezoid's boundary,
// and one not found is returned unchanged with a null trapezoid.
const MapPathTrapezoid* MapPathLocate(MapPath* path, const MapPathPoint& point, MapPathPoint* out)
{
    *out = {point.x, point.y, point.map, nullptr};
    if (const MapPathTrapezoid* t = MapPathFindTrapezoid(path, point))
    {
        out->trapezoid = t;
        return t;
    }
    const MapPathTrapezoid* t = MapPathFindBufferTrapezoid(path, point);
    if (!t)
        return nullptr;
    // Onto the nearest boundary point, kept 0.01 inside the corners of edges long enough.
    Vec2 tl = {t->xTopLeft, t->yTop}, tr = {t->xTopRight, t->yTop};
    Vec2 bl = {t->xBottomLeft, t->yBottom}, br = {t->xBottomRight, t->yBottom};
    // An edge 0..5 shrinks to 0.01..4.99. Edges shorter than 0.02 stay as they are, since the
    // inset would turn their ends around.
    if (tr.x - tl.x >= 2 * FIND_LOCATE_INSET)
    {
        tl.x += FIND_LOCATE_INSET;
        tr.x -= FIND_LOCATE_INSET;
    }
    if (br.x - bl.x >= 2 * FIND_LOCATE_INSET)
    {
        bl.x += FIND_LOCATE_INSET;
        br.x -= FIND_LOCATE_INSET;
    }
    const Vec2 p = {point.x, point.y};
    // Ties go to the earlier candidate: top, bottom, right, then left.
    const Vec2 candidates[4] = {INearestOnSegment(p, tl, tr), INearestOnSegment(p, bl, br),
                                INearestOnSegment(p, tr, br), INearestOnSegment(p, tl, bl)};
    Vec2 best = candidates[0];
    float bestSq = IDistSq(p.x, p.y, best.x, best.y);
    for (unsigned i = 1; i < 4; ++i)
    {
        const float d = IDistSq(p.x, p.y, candidates[i].x, candidates[i].y);
        if (d < bestSq)
        {
            bestSq = d;
            best = candidates[i];
        }
    }
    *out = {best.x, best.y, point.map, t};
    return t;
}

// Runs the search from the start's trapezoid until the goal's is taken from the queue, then
// smooths the chain of crossings into out. If the goal is not reached, it ends in the closest
// trapezoid visited when that one contains the goal's position, and otherwise walks straight
// toward the goal. A start without a trapezoid yields a count of 0.
void MapPathFind(MapPath* path, const MapPathPoint& startPoint, const MapPathPoint& goalPoint, float maxDistance,
                 uint32_t maxCount, uint32_t* count, MapPathPoint* out)
{
    ASSERT_TEXT(maxCount, "maxCount");
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(out, "pathArray");
    *count = 0;
    // The start keeps its own coordinates even when it was found through the buffer, whereas
    // MapPathLocate may move the goal.
    const MapPathPoint start = {startPoint.x, startPoint.y, startPoint.map, MapPathFindBufferTrapezoid(path, startPoint)};
    if (!start.trapezoid)
        return;
    MapPathPoint goal;
    MapPathLocate(path, goalPoint, &goal);
    // With no border to cross, the path is the goal alone, and maxDistance is not looked at. A
    // goal without a trapezoid never matches here or in the loop, so the search then runs until
    // the queue is empty.
    if (start.trapezoid == goal.trapezoid)
    {
        out[0] = goal;
        *count = 1;
        return;
    }
    const Vec2 g = {goal.x, goal.y};
    IAddNode(path, nullptr, start, 0, 0);
    float best = FIND_INFINITY;
    const MapPathTrapezoid* bestT = nullptr;
    uint32_t bestMap = 0;
    bool done = false;
    while (path->openQueue.Count() && !done)
    {
        MapPathSearchNode* n = path->openQueue.RemoveAt(0);
        n->closed = 1;
        const MapPathTrapezoid& t = *n->point.trapezoid;
        if (&t == goal.trapezoid)
        {
            // Smoothing starts from the start's node and follows the links forward, so they are
            // turned around first.
            IReverseChain(n);
            IPathSmooth(path, start, goal, INodeOf(path, start.trapezoid), n, maxCount, count, out);
            done = true;
            break;
        }
        // Remembers the expanded trapezoid nearest to the goal for the case where the goal's own
        // is never reached.
        const float s = MapPathTrapezoidDistSq(g, t);
        if (s < best)
        {
            best = s;
            bestT = &t;
            bestMap = n->point.map;
        }
        for (MapPathTrapezoid* neighbour : t.above)
            if (neighbour && IOpenOrAbsent(path, neighbour))
            {
                // The way up is the overlap of T's top edge with the neighbour's bottom edge:
                // 0..10 against 6..20 leaves 6..10.
                const float left = t.xTopLeft > neighbour->xBottomLeft ? t.xTopLeft : neighbour->xBottomLeft;
                const float right = t.xTopRight < neighbour->xBottomRight ? t.xTopRight : neighbour->xBottomRight;
                IRelax(path, n, ICrossingPoint(left, right, t.yTop, n->point, g, neighbour), g, maxDistance);
            }
        for (MapPathTrapezoid* neighbour : t.below)
            if (neighbour && IOpenOrAbsent(path, neighbour))
            {
                const float left = t.xBottomLeft > neighbour->xTopLeft ? t.xBottomLeft : neighbour->xTopLeft;
                const float right = t.xBottomRight < neighbour->xTopRight ? t.xBottomRight : neighbour->xTopRight;
                IRelax(path, n, ICrossingPoint(left, right, t.yBottom, n->point, g, neighbour), g, maxDistance);
            }
        IExpandPortal(path, n, false, g, maxDistance);
        IExpandPortal(path, n, true, g, maxDistance);
    }
    if (!done)
    {
        // The goal's position can lie in a visited trapezoid that is not the goal's own, for
        // instance on another map, so the path ends there with that trapezoid's map.
        if (bestT && MapPathPointInTrapezoid(g, *bestT))
        {
            MapPathSearchNode* last = INodeOf(path, bestT);
            ASSERT_TEXT(last, "ptr");
            IReverseChain(last);
            IPathSmooth(path, start, {g.x, g.y, bestMap, bestT}, INodeOf(path, start.trapezoid), last, maxCount, count,
                        out);
        }
        else
        {
            // The direction aims at the goal as the caller gave it, not at the position
            // MapPathLocate moved it to.
            float dx = goalPoint.x - start.x, dy = goalPoint.y - start.y;
            float lengthSq = dx * dx + dy * dy;
            const float scale = MathInvSqrt(&lengthSq);
            // This branch returns early, so it has to release the search nodes itself.
            ICleanUp(path);
            MapPathWalk(path, start, dx * scale, dy * scale, maxDistance, true, maxCount, count, out);
            return;
        }
    }
    ICleanUp(path);
}

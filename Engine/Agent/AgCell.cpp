// The cell grid that finds an agent's neighbours, and the four event computations of a moving
// agent: leaving its cells, touching an obstacle of the path map, touching another agent, and
// telling approaching neighbours about a new movement.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/AgentLocal.h"

#include <algorithm>
#include <cmath>

namespace
{

// Has no width or height, so ICellsOf visits no cell for it; handing it to AgentCellMap::Move
// takes an agent out of a layer.
constexpr AgentCellRect CELL_EMPTY = {0, 0, 0, 0};

Vec2 ICellNormalise(Vec2 v)
{
    float sq = v.x * v.x + v.y * v.y;
    const float inv = MathInvSqrt(&sq);
    return {v.x * inv, v.y * inv};
}

float IDot(const Vec2& a, const Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}

// Turns cell indices into world units. x1 and y1 are exclusive cell indices, so their product with
// the cell size is the far edge of the last covered cell.
Rect ICellWorldRect(const AgentCellRect& r)
{
    return {(float)r.x0 * AGENT_CELL_SIZE, (float)r.y0 * AGENT_CELL_SIZE, (float)r.x1 * AGENT_CELL_SIZE,
            (float)r.y1 * AGENT_CELL_SIZE};
}

// Rounds up so that an event is not set before the moment it stands for: 0.0123 s gives 13 ms. The
// result is at least 1, so an event set at t plus this value lies after t. The cap is applied
// before the cast because a float beyond the range of uint32_t has no defined conversion, and it
// also catches infinity.
uint32_t IMsCeil(float seconds)
{
    const float ms = std::ceil(std::fmin(seconds * 1000.0f, (float)AGENT_EVENT_CAP_MS));
    return ms < 1 ? 1u : (uint32_t)ms;
}

} // namespace

// ---- The grid ---------------------------------------------------------------------------------

AgentCellRect AgentCellRectOf(const AgentContext* context, Vec2 p, float r)
{
    p = AgentClampToWorld(context, p);
    // Produces a half-open rectangle that also takes in cells the circle merely touches. In units
    // of the cell size, p.x = 2.5 and r = 0.3 give x0 = 2 and x1 = 3, one cell. With r = 0.5 the
    // edges fall exactly on 2 and 3, which gives x0 = 1 and x1 = 4, so the neighbours on both
    // sides are included.
    return {(int32_t)std::ceil((p.x - r) / AGENT_CELL_SIZE) - 1, (int32_t)std::ceil((p.y - r) / AGENT_CELL_SIZE) - 1,
            (int32_t)std::floor((p.x + r) / AGENT_CELL_SIZE) + 1, (int32_t)std::floor((p.y + r) / AGENT_CELL_SIZE) + 1};
}

// Empties every set of every layer, so all links are lost and agents have to be linked again. A
// rectangle with x1 below x0 counts as zero cells.
void AgentCellMap::Resize(const AgentCellRect& rect)
{
    dims = rect;
    const size_t count = (size_t)std::max(0, rect.x1 - rect.x0) * (size_t)std::max(0, rect.y1 - rect.y0);
    for (auto& layer : cells)
    {
        layer.clear();
        layer.resize(count);
    }
}

// A rectangle wholly outside the grid collapses to an empty one: with dims.x0 = 0 and dims.x1 =
// 10, the range 12 to 14 becomes 10 to 10. An inverted rectangle is a caller's error and asserts.
AgentCellRect AgentCellMap::Clamp(AgentCellRect r) const
{
    ASSERT_TEXT(r.x1 >= r.x0, "rect->x1 >= rect->x0");
    ASSERT_TEXT(r.y1 >= r.y0, "rect->y1 >= rect->y0");
    r.x0 = std::clamp(r.x0, dims.x0, dims.x1);
    r.x1 = std::clamp(r.x1, dims.x0, dims.x1);
    r.y0 = std::clamp(r.y0, dims.y0, dims.y1);
    r.y1 = std::clamp(r.y1, dims.y0, dims.y1);
    return r;
}

// Calls fn with the agent set of every cell of the (clamped) rectangle in one link layer.
template <typename F>
static void ICellsOf(AgentCellMap* map, unsigned link, const AgentCellRect& rect, F fn)
{
    ASSERT_TEXT(link < AGENT_LINKS, "link < LINKS");
    const AgentCellRect r = map->Clamp(rect);
    // Cells are stored row by row, relative to the lower corner of dims, which may be negative.
    // With dims from -2 to 2 on both axes the width is 4, and cell (1, -1) has index 1 * 4 + 3 =
    // 7.
    const int32_t width = map->dims.x1 - map->dims.x0;
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
            fn(map->cells[link][(size_t)(y - map->dims.y0) * width + (x - map->dims.x0)]);
}

// Each cell holds a bit set indexed by agent id, grown on demand. Agent 70 sets bit 6 of word 2,
// so the set needs three words. Linking twice changes nothing.
void AgentCellMap::Link(unsigned link, uint32_t agent, const AgentCellRect& rect)
{
    ICellsOf(this, link, rect, [agent](std::vector<uint32_t>& set) {
        if (set.size() <= agent / 32)
            set.resize(agent / 32 + 1, 0);
        set[agent / 32] |= 1u << (agent & 31);
    });
}

void AgentCellMap::Unlink(unsigned link, uint32_t agent, const AgentCellRect& rect)
{
    ICellsOf(this, link, rect, [agent](std::vector<uint32_t>& set) {
        if (agent / 32 < set.size())
            set[agent / 32] &= ~(1u << (agent & 31));
        // Trailing zero words are cut off, so the set of a cell without agents becomes empty again
        // and Collect has less to merge.
        while (!set.empty() && !set.back())
            set.pop_back();
    });
}

// Compares clamped rectangles, so movement within the same cells, or beyond the edge of the grid,
// costs no set update. The old links are removed through *stored, which therefore must hold
// exactly what was last linked.
bool AgentCellMap::Move(unsigned link, uint32_t agent, AgentCellRect* stored, AgentCellRect rect)
{
    rect = Clamp(rect);
    if (rect == *stored)
        return false;
    Unlink(link, agent, *stored);
    Link(link, agent, rect);
    *stored = rect;
    return true;
}

void AgentCellMap::Collect(std::vector<uint32_t>* out, unsigned link, const AgentCellRect& rect) const
{
    out->clear();
    // Merges the sets by OR, so an agent that covers several of the cells appears once. The
    // const_cast is harmless to the map because the callback takes each set as const.
    ICellsOf(const_cast<AgentCellMap*>(this), link, rect, [out](const std::vector<uint32_t>& set) {
        if (out->size() < set.size())
            out->resize(set.size(), 0);
        for (size_t w = 0; w < set.size(); ++w)
            (*out)[w] |= set[w];
    });
}

bool AgentCellMap::Contains(const Vec2& p) const
{
    return p.x >= (float)dims.x0 * AGENT_CELL_SIZE && p.x <= (float)dims.x1 * AGENT_CELL_SIZE &&
           p.y >= (float)dims.y0 * AGENT_CELL_SIZE && p.y <= (float)dims.y1 * AGENT_CELL_SIZE;
}

// Solves |rel + relVel * t|^2 = r2 for the smaller t, given the squares of distance and relative
// speed and the dot product of the two vectors. For distance 10, closing speed 2 and radius 4: d2
// = 100, v2 = 4, dot = -20, r2 = 16, so c = 84, disc = 64 and t = (20 - 8) / 4 = 3 seconds.
float AgentTimeToContact(float d2, float v2, float dot, float r2)
{
    // This comes before the overlap test, so two overlapping agents without relative movement get
    // INFINITY, not 0. It also keeps v2 out of the division below.
    if (v2 == 0)
        return INFINITY;
    const float c = d2 - r2;
    if (c < 0)
        return 0;
    const float disc = dot * dot - v2 * c;
    // A path that merely grazes the circle (disc == 0) counts as a miss.
    if (disc <= 0)
        return INFINITY;
    const float t = (-dot - std::sqrt(disc)) / v2;
    // A negative root means that the contact lies in the past and the two are moving apart.
    return t < 0 ? INFINITY : t;
}

// ---- Events -----------------------------------------------------------------------------------

float CAgent::LinkRadius() const
{
    // Each of two agents with the same def adds half the spacing, so together their link radii
    // equal the contact distance of CombinedRadiusSq. Shrinking this radius could leave touching
    // agents without a common cell.
    return 0.5f * m_context->def[m_def].spacing + m_boundingRadius;
}

// Layer 0 is searched for agents to collide with, layer 1 for agents to tell about a movement. An
// invisible agent is missing from the first, so others do not bump into it.
AgentCellRect CAgent::LinkRect(unsigned link, const Vec2& p) const
{
    if (link == 0 && (m_flags & AGENT_FLAG_INVISIBLE))
        return CELL_EMPTY;
    return AgentCellRectOf(m_context, p, LinkRadius());
}

float CAgent::CombinedRadiusSq(const CAgent* other) const
{
    if (m_def == other->m_def)
    {
        // Members of one team may close in to twice the smaller team radius, unless one of them is
        // the other's target. With bounding radii of 12, spacing 4 and team radii 5 and 8, team
        // mates touch at 10 and others of the def at 28. The result is the same from either side,
        // which RadiusEvent and VisibilityUpdate need, since they ask from opposite ends.
        if (m_teamToken && m_teamToken == other->m_teamToken && m_targetAgent != other->m_id &&
            other->m_targetAgent != m_id)
        {
            const float r = 2 * std::fmin(m_teamRadius, other->m_teamRadius);
            return r * r;
        }
        const float r = m_boundingRadius + other->m_boundingRadius + m_context->def[m_def].spacing;
        return r * r;
    }
    const float r = m_boundingRadius + other->m_boundingRadius;
    return r * r;
}

// Relinks the agent for position p and sets m_timeCellEvent to the time at which its leading edge
// leaves the linked cells; 0 means no such event. An agent with an invalid point or outside the
// world gets empty rectangles, which unlinks it. Returns whether a rectangle changed.
bool CAgent::UpdateCells(uint32_t t, const AgentPoint& p)
{
    m_timeCellEvent = 0;
    AgentCellRect rects[AGENT_LINKS] = {CELL_EMPTY, CELL_EMPTY};
    const bool placed = AgentPointIsValid(p) && IsInWorld();
    if (placed)
        for (unsigned link = 0; link < AGENT_LINKS; ++link)
            rects[link] = LinkRect(link, p.position);
    bool changed = false;
    AgentCellMap& cells = m_context->world[m_world].cells;
    for (unsigned link = 0; link < AGENT_LINKS; ++link)
        changed |= cells.Move(link, m_id, &m_cellRect[link], rects[link]);
    if (!placed)
        return changed;
    const float r = LinkRadius();
    bool any = false;
    uint32_t best = 0;
    const float v[2] = {m_velocity.x, m_velocity.y};
    const float at[2] = {p.position.x, p.position.y};
    for (int axis = 0; axis < 2; ++axis)
    {
        if (v[axis] == 0)
            continue;
        float distance = INFINITY;
        // The layer 0 rectangle of an invisible agent is the empty one at the origin, and a
        // distance to its edges would mean nothing.
        for (unsigned link = (m_flags & AGENT_FLAG_INVISIBLE) ? 1 : 0; link < AGENT_LINKS; ++link)
        {
            const AgentCellRect& rect = rects[link];
            const float lo = (float)(axis ? rect.y0 : rect.x0) * AGENT_CELL_SIZE;
            const float hi = (float)(axis ? rect.y1 : rect.x1) * AGENT_CELL_SIZE;
            // Gap between the agent's leading edge and the border of its cells on this axis. With
            // 25 units left at a speed of 100 the axis yields 250 ms; the earlier of the two axes
            // wins.
            distance = std::fmin(distance, v[axis] > 0 ? hi - (at[axis] + r) : (at[axis] - r) - lo);
        }
        distance = std::fmax(distance, 0.0f);
        const uint32_t ms = IMsCeil(distance / std::fabs(v[axis]));
        if (!any || ms < best)
            best = ms;
        any = true;
    }
    if (any)
        m_timeCellEvent = AgentNonZero(t + best);
    return changed;
}

// Repeats until the next contact is at least a millisecond away, there is none, or no detour is
// found. Each stop or detour changes the movement, so the contact time has to be computed anew.
// Returns true if it changed or tried to change the movement.
bool CAgent::ObstacleEvent(uint32_t t, const AgentPoint& p)
{
    bool acted = false;
    for (;;)
    {
        if ((m_velocity.x == 0 && m_velocity.y == 0) || !(m_flags & AGENT_FLAG_COLLIDE))
        {
            m_timeObstacleEvent = 0;
            return acted;
        }
        const Rect search = ICellWorldRect(AgentCellRectOf(m_context, p.position, LinkRadius()));
        Vec2 center = {0, 0};
        float obstacleRadius = 0;
        const float tau = AgentMapObstacleTime(p, m_velocity, m_boundingRadius, search, &center, &obstacleRadius);
        // Written as a negated comparison so that NaN counts as no contact too. What passes stays
        // below about 5.4e8 ms, which lround and the cast can hold.
        const bool none = !(tau <= 536870.9375f);
        const uint32_t ms = none ? 0 : (uint32_t)std::lround(std::fmax(tau, 0.0f) * 1000.0f);
        if (none || ms > 0)
        {
            m_timeObstacleEvent = none ? 0 : AgentNonZero(t + ms);
            return acted;
        }
        acted = true;
        const float reach = m_boundingRadius + obstacleRadius;
        const float tx = m_targetPoint.position.x - center.x, ty = m_targetPoint.position.y - center.y;
        // The target lies inside the zone that the agent cannot enter around this obstacle, so a
        // detour would not help and the agent stops here.
        if (!(m_flags & AGENT_FLAG_IGNORE_TARGET_OBSTACLE) && tx * tx + ty * ty < reach * reach)
        {
            if (m_world == WORLD_PREDICTED)
            {
                AgentNotifyPost(m_context, AGENT_NOTIFY_STOPPED, this, nullptr, m_moveUserValue);
                m_moveUserValue = 0;
            }
            StopAt(p);
            continue;
        }
        // Failed attempts count too. Once AGENT_MAX_DETOURS is used up, DetourPoint is not called
        // any more.
        const uint32_t taken = m_detourCount++;
        const AgentPoint detour = taken >= AGENT_MAX_DETOURS ? AGENT_INVALID_POSITION
                                                             : DetourPoint(p, center, reach * reach);
        if (!AgentPointIsValid(detour))
        {
            // Keeps moving, without obstacle events for this segment.
            m_timeObstacleEvent = 0;
            return true;
        }
        StartSegment(detour, true, false);
        // The new segment has another velocity, so the time for leaving the cells must be worked
        // out again before the loop tests the segment for obstacles.
        UpdateCells(t, p);
    }
}

// Finds a side step, square to the velocity, that leads away from the centre c. With p = (0, 0),
// target (100, 0), c = (20, 5), r2 = 400 and movement along +x: s = -5, offset = 20 + 10 - 5 = 25,
// and the detour is (0, -25). The line through it parallel to the way passes c at 30, the radius
// plus 10.
AgentPoint CAgent::DetourPoint(const AgentPoint& p, const Vec2& c, float r2)
{
    const AgentPoint& target = m_targetPoint;
    // The second test also keeps length, the divisor below, from being zero.
    if (!AgentPointIsValid(target) ||
        (target.position.x == p.position.x && target.position.y == p.position.y))
        return AGENT_INVALID_POSITION;
    const Vec2 toTarget = {target.position.x - c.x, target.position.y - c.y};
    if (r2 > IDot(toTarget, toTarget))
        return AGENT_INVALID_POSITION;
    const Vec2 d = {target.position.x - p.position.x, target.position.y - p.position.y};
    const float length = std::sqrt(IDot(d, d));
    // Signed distance of c from the line between p and the target; its sign picks the side to step
    // to.
    const float s = ((c.x - p.position.x) * d.y - (c.y - p.position.y) * d.x) / length;
    const float offset = std::sqrt(r2) + 10.0f - std::fabs(s);
    const Vec2 side = ICellNormalise(s >= 0 ? Vec2{-m_velocity.y, m_velocity.x} : Vec2{m_velocity.y, -m_velocity.x});
    const AgentPoint detour = {{p.position.x + offset * side.x, p.position.y + offset * side.y}, p.plane, nullptr};
    if (!AgentInsideWorld(m_context, detour.position) || !AgentMapPointFree(detour) || !CanReach(p, detour))
        return AGENT_INVALID_POSITION;
    AgentPoint nodes[4];
    uint32_t count = 0;
    AgentMapWalk(p, {detour.position.x - p.position.x, detour.position.y - p.position.y}, 4, &count, nodes);
    // The detour was given the plane of p, so a walk that crosses into another plane rules it out.
    for (uint32_t i = 0; i < count; ++i)
        if (nodes[i].plane != p.plane)
            return AGENT_INVALID_POSITION;
    return detour;
}

// Tests whether the agent could set off from p towards q. Blocked means that a visible agent
// within 60 degrees of the way is already at contact distance, or that a map obstacle is touched
// at once. Obstacles further along are left to the later events. Overwrites scratchA.
bool CAgent::CanReach(const AgentPoint& p, const AgentPoint& q)
{
    const AgentCellRect rect = AgentCellRectOf(m_context, p.position, LinkRadius());
    std::vector<uint32_t>& candidates = m_context->scratchA;
    m_context->world[m_world].cells.Collect(&candidates, 0, rect);
    const Vec2 way = ICellNormalise({q.position.x - p.position.x, q.position.y - p.position.y});
    bool blocked = false;
    const uint32_t now = Time();
    AgentForEachId(candidates, [&](uint32_t id) {
        if (blocked || id == m_id)
            return;
        CAgent* other = AgentFind(m_context, m_world, id);
        ASSERT_TEXT(other, "checkPtr");
        const Vec2 o = other->GetPoint(now).position;
        const Vec2 rel = {o.x - p.position.x, o.y - p.position.y};
        if (IDot(ICellNormalise(rel), way) > 0.5f && CombinedRadiusSq(other) >= IDot(rel, rel))
            blocked = true;
    });
    if (blocked)
        return false;
    const float speed = m_maxSpeed * m_moveSpeed;
    Vec2 center;
    float radius;
    const float tau = AgentMapObstacleTime(p, {way.x * speed, way.y * speed}, m_boundingRadius, ICellWorldRect(rect),
                                           &center, &radius);
    // The same limit at which ObstacleEvent's rounding yields 1 ms instead of 0, that is, a
    // contact that need not be handled immediately.
    return tau >= 0.0005f;
}

// Handles contacts that exist at time t, then schedules the next one. Without all, the event
// already set remains the time to beat; with all, the search starts from nothing. force also
// admits neighbours that are moving away. Returns true if the agent was stopped or redirected.
bool CAgent::RadiusEvent(uint32_t t, const AgentPoint& p, bool all, bool force)
{
    uint32_t best = (m_timeRadiusEvent && !all) ? m_timeRadiusEvent - t : AGENT_FAR_FUTURE_MS;
    // An overdue event wraps to a huge number: t = 1000 and an event at 990 give -10 as a signed
    // value, which becomes 0.
    if ((int32_t)best < 0)
        best = 0;
    float bestSec = (float)best * 0.001f;
    bool acted = false;
    // A local set, since DetourPoint reaches CanReach, which refills scratchA while this loop is
    // still walking the candidates.
    std::vector<uint32_t> candidates;
    m_context->world[m_world].cells.Collect(&candidates, 0, AgentCellRectOf(m_context, p.position, LinkRadius()));
    // A stop or detour changes the velocity that the earlier tests used, so the scan starts over
    // from the first candidate.
    bool restart = true;
    while (restart)
    {
        restart = false;
        for (uint32_t w = 0; w < candidates.size() && !restart; ++w)
            for (uint32_t bits = candidates[w]; bits && !restart; bits &= bits - 1)
            {
                const uint32_t id = w * 32 + (uint32_t)__builtin_ctz(bits);
                if (id == m_id)
                    continue;
                CAgent* other = AgentFind(m_context, m_world, id);
                ASSERT_TEXT(other, "checkPtr");
                if (!other->IsInWorld() || (other->m_flags & AGENT_FLAG_INVISIBLE))
                    continue;
                const Vec2 o = AgentClampToWorld(m_context, other->GetPoint(t).position);
                const Vec2 rel = {o.x - p.position.x, o.y - p.position.y};
                const Vec2 relVel = {other->m_velocity.x - m_velocity.x, other->m_velocity.y - m_velocity.y};
                const float d2 = IDot(rel, rel), v2 = IDot(relVel, relVel), dot = IDot(rel, relVel);
                // The order matters: IsMoving and d2 are tested before the vectors are normalised.
                // The last test keeps neighbours within 60 degrees of the direction of movement,
                // so those beside or behind do not block.
                if (!(dot <= 0 || force) || !IsMoving() || !(m_flags & other->m_flags & AGENT_FLAG_COLLIDE) || d2 == 0 ||
                    IDot(ICellNormalise(m_velocity), ICellNormalise(rel)) <= 0.5f)
                    continue;
                const float r2 = other->CombinedRadiusSq(this);
                if (r2 >= d2)
                {
                    // Read before StopAt because the notices below are posted after it.
                    const uint32_t value = m_moveUserValue;
                    if (other->m_id == m_targetAgent)
                    {
                        StopAt(p);
                        if (m_world == WORLD_PREDICTED)
                        {
                            AgentNotifyPost(m_context, AGENT_NOTIFY_ARRIVED, this, other, value);
                            m_moveUserValue = 0;
                        }
                    }
                    else
                    {
                        AgentPoint detour = AGENT_INVALID_POSITION;
                        // An agent already at its target has no use for a detour; the test also
                        // keeps it from using up one of its attempts.
                        const bool atTarget = AgentPointIsValid(m_targetPoint) &&
                                              m_targetPoint.position.x == m_point.position.x &&
                                              m_targetPoint.position.y == m_point.position.y;
                        if (!atTarget && m_detourCount++ < AGENT_MAX_DETOURS)
                            detour = DetourPoint(p, o, r2);
                        if (!AgentPointIsValid(detour))
                        {
                            StopAt(p);
                            if (m_world == WORLD_PREDICTED)
                            {
                                AgentNotifyPost(m_context, AGENT_NOTIFY_STOPPED, this, nullptr, value);
                                m_moveUserValue = 0;
                            }
                        }
                        else
                        {
                            StartSegment(detour, true, false);
                            ObstacleEvent(t, p);
                            UpdateCells(t, p);
                        }
                    }
                    acted = true;
                    restart = true;
                }
                else
                {
                    const float tau = AgentTimeToContact(d2, v2, dot, r2);
                    if (tau < bestSec)
                    {
                        bestSec = tau;
                        // The search compares seconds, while the event is kept in milliseconds
                        // rounded up; both must be updated together.
                        best = IMsCeil(tau);
                    }
                }
            }
    }
    m_timeRadiusEvent = best == AGENT_FAR_FUTURE_MS ? 0 : AgentNonZero(t + best);
    return acted;
}

// The counterpart of RadiusEvent: this agent's movement may bring a contact forward for neighbours
// that are themselves moving, so their event times are pulled in. The contact itself is not
// handled here.
void CAgent::VisibilityUpdate(uint32_t t, const AgentPoint& p, bool all, bool force)
{
    // An invisible agent's collision rectangle is empty: it has no neighbours to tell, whether or
    // not all candidates are asked for (on a client every pass looks at all of them).
    (void)all;
    if ((m_flags & AGENT_FLAG_INVISIBLE) || !IsInWorld())
        return;
    std::vector<uint32_t>& candidates = m_context->scratchB;
    m_context->world[m_world].cells.Collect(&candidates, 1, AgentCellRectOf(m_context, p.position, LinkRadius()));
    // A rescheduled neighbour may run its own pass and reuse the scratch set.
    const std::vector<uint32_t> ids = candidates;
    AgentForEachId(ids, [&](uint32_t id) {
        if (id == m_id)
            return;
        CAgent* other = AgentFind(m_context, m_world, id);
        if (!other || !other->IsInWorld() || !other->IsMoving() ||
            !(m_flags & other->m_flags & AGENT_FLAG_COLLIDE))
            return;
        const Vec2 o = AgentClampToWorld(m_context, other->GetPoint(t).position);
        const Vec2 rel = {p.position.x - o.x, p.position.y - o.y};
        const Vec2 relVel = {m_velocity.x - other->m_velocity.x, m_velocity.y - other->m_velocity.y};
        const float d2 = IDot(rel, rel), v2 = IDot(relVel, relVel), dot = IDot(rel, relVel);
        if (!(dot <= 0 || force) || d2 == 0)
            return;
        const float r2 = CombinedRadiusSq(other);
        const float tau = r2 >= d2 ? 0.0f : AgentTimeToContact(d2, v2, dot, r2);
        // The signed difference keeps the comparison right when the clock wraps. With t = 1000 and
        // an event at 1500, a tau of 0.25 s beats 0.5 s and moves the event to 1250. A neighbour
        // without an event takes any finite time.
        const bool sooner = other->m_timeRadiusEvent
                                ? tau < (float)(int32_t)(other->m_timeRadiusEvent - t) * 0.001f
                                : std::isfinite(tau);
        if (!sooner)
            return;
        other->m_timeRadiusEvent = AgentNonZero(t + IMsCeil(tau));
        other->Reschedule(t);
    });
}

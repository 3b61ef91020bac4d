// One agent in one world: its lazily evaluated straight-line movement, its turn, and the commands
// and timer step that change them.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/AgentLocal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr float AGENT_TWO_PI = 6.28318531f;
constexpr float AGENT_PI = 3.14159265f;

float IWrap(float a)
{
    if (a > AGENT_PI)
        a -= AGENT_TWO_PI;
    else if (a < -AGENT_PI)
        a += AGENT_TWO_PI;
    return a;
}

Vec2 INormalise(Vec2 v)
{
    float sq = v.x * v.x + v.y * v.y;
    const float inv = MathInvSqrt(&sq);
    return {v.x * inv, v.y * inv};
}

// The bit pattern is copied with memcpy, since reading a float through a uint32_t pointer breaks
// the aliasing rules.
uint32_t IBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// A duration in whole ms, never beyond the far future (a tiny speed or rate would overflow).
uint32_t IDurationMs(float ms)
{
    // The comparison is made as float, before the cast, because casting a float that does not fit
    // in uint32_t is undefined. Fractions are dropped, so 347.2 gives 347.
    return ms >= (float)AGENT_FAR_FUTURE_MS ? AGENT_FAR_FUTURE_MS : (uint32_t)std::floor(ms);
}

// The plane is left out, so a caller that cares about it has to compare it as well.
bool ISamePosition(const AgentPoint& a, const AgentPoint& b)
{
    return a.position.x == b.position.x && a.position.y == b.position.y;
}

} // namespace

// Only the agent's own fields, its slot in the world's array and its tracking state are set up
// here. Cells, visibility and the timer wait for Place.
CAgent::CAgent(AgentContext* context, const AgentCreate& c)
    : m_context(context),
      m_id(c.agent),
      m_creationWord(c.creationWord),
      m_def(c.def),
      m_flags(c.flags & ~AGENT_INTERNAL_FLAGS),
      m_world(c.world),
      m_baseTime(c.baseTime),
      m_maxSpeed(c.maxSpeed),
      m_moveSpeed(c.moveSpeed),
      m_direction(c.facing),
      m_facingMode(c.facingMode & AGENT_FACING_MASK),
      m_boundingRadius(c.boundingRadius),
      m_teamToken(c.teamToken),
      m_teamRadius(c.teamRadius)
{
    // Agents due at the same millisecond run in order of their id.
    m_tieBreak = c.agent;
    ASSERT_TEXT(m_teamRadius <= m_boundingRadius, "m_teamRadius <= m_boundingRadius");
    std::vector<CAgent*>& agents = context->world[m_world].agents;
    // The array is indexed by id. Growing it leaves null in the gaps, and the slot itself must be
    // empty because an id can be held once per world.
    if (agents.size() <= m_id)
        agents.resize(m_id + 1, nullptr);
    ASSERT_TEXT(!agents[m_id], "!array[agent]");
    agents[m_id] = this;
    AgentTrackAddAgent(context, m_id);
    if (AgentPointIsValid(c.point))
    {
        m_flags |= INTERNAL_FLAG_IN_WORLD;
        m_point = c.point;
        m_lastValidPoint = c.point;
        // A stop time other than 0 means the agent is created in the middle of a movement.
        // Together with the given base time and velocity, PointAt can then work out where it is
        // now.
        if (c.stopTime)
        {
            m_detourCount = c.detourCount;
            m_velocity = c.velocity;
            m_segmentPoint = c.segmentPoint;
            m_targetPoint = c.targetPoint;
            m_targetAgent = c.targetAgent;
            m_timeStopMovement = c.stopTime;
            // A segment that ends somewhere other than the target, or on another plane, is a
            // detour. The flag makes Update go on to the target when the segment ends instead of
            // reporting an arrival.
            if (!ISamePosition(m_segmentPoint, m_targetPoint) || m_segmentPoint.plane != m_targetPoint.plane)
                m_flags |= INTERNAL_FLAG_DETOUR;
        }
        if (c.turnEnd)
            m_turnEnd = c.turnEnd;
    }
}

void CAgent::Place()
{
    const uint32_t t = Time();
    if (AgentPointIsValid(m_point))
        UpdateCells(t, GetPoint(t));
    // In the event fields 0 means no event, so times pass through AgentNonZero. Setting both
    // events to now makes them due at once, and the next timer step runs them.
    m_timeObstacleEvent = AgentNonZero(t);
    m_timeRadiusEvent = AgentNonZero(t);
    if (AgentPointIsValid(m_point))
        VisibilityUpdate(t, GetPoint(t), true, false);
    Reschedule(t);
}

// RemoveFromWorld must have run first, as it sets the one flag and clears the other. Emptying the
// slot lets the constructor accept the same id again.
CAgent::~CAgent()
{
    ASSERT_TEXT(m_flags & INTERNAL_FLAG_DESTROYING, "m_flags & INTERNAL_FLAG_DESTROYING");
    ASSERT_TEXT(!(m_flags & INTERNAL_FLAG_IN_WORLD), "!(m_flags & INTERNAL_FLAG_IN_WORLD)");
    std::vector<CAgent*>& agents = m_context->world[m_world].agents;
    ASSERT_TEXT(m_id < agents.size() && agents[m_id] == this, "context->world[m_world].agentArray[agent] == this");
    AgentNotifyUnregister(m_context, m_id);
    agents[m_id] = nullptr;
    AgentTrackRemoveAgent(m_context, m_id);
}

uint32_t CAgent::Time() const
{
    return m_context->world[m_world].timerQueue.GetTime();
}

// ---- Time and positions -----------------------------------------------------------------------

AgentPoint CAgent::PointAt(uint32_t t) const
{
    ASSERT_TEXT(AgentPointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    // A stop time the server placed behind the clock holds the agent at the segment's end.
    if (m_timeStopMovement && AgentTimeBefore(m_timeStopMovement, t))
        t = m_timeStopMovement;
    // The signed difference stays right when the millisecond clock wraps: base 0xFFFFFFFB and t 5
    // are 10 ms apart. A t before the base time steps backwards along the line.
    const float seconds = (float)(int32_t)(t - m_baseTime) * 0.001f;
    const Vec2 p = AgentClampToWorld(
        m_context, {m_point.position.x + m_velocity.x * seconds, m_point.position.y + m_velocity.y * seconds});
    return {p, m_point.plane, nullptr};
}

AgentPoint CAgent::GetPoint(uint32_t t) const
{
    // From the stop time on, the exact end of the segment is returned. The stop time is rounded
    // down to whole milliseconds, so the position computed from the velocity could fall slightly
    // short of it.
    if (m_timeStopMovement && !AgentTimeBefore(t, m_timeStopMovement))
        return m_segmentPoint;
    return PointAt(t);
}

float CAgent::FacingAngle(uint32_t t)
{
    // Infinity in the cache means the angle has not been worked out since m_direction was last
    // set. During a turn the cache holds the angle at m_baseTime, from which the turn is counted.
    if (std::isinf(m_angleCache))
        m_angleCache = std::atan2(m_direction.y, m_direction.x);
    const float a = m_angleCache;
    if (!m_turnEnd)
        return a;
    float rate = m_turnRate;
    // An infinite target turns without a goal, in the direction of its sign. A finite one takes
    // the shorter way round: from 3.0 to -3.0 the wrapped difference is about 0.28, so the angle
    // grows.
    if (std::isinf(m_turnTarget) ? m_turnTarget < 0 : IWrap(m_turnTarget - a) < 0)
        rate = -rate;
    // The fmod leaves less than one full turn either way, which IWrap can bring into range in its
    // single step. The end of the turn is not checked here, so a caller that may pass it has to
    // limit t.
    return IWrap(std::fmod(a + rate * 0.001f * (float)(int32_t)(t - m_baseTime), AGENT_TWO_PI));
}

Vec2 CAgent::GetDirection(uint32_t t)
{
    if (!m_turnEnd)
        return m_direction;
    // Time past the end of the turn counts as the end, so the facing does not overshoot before
    // Update has closed the turn.
    const float a = FacingAngle(AgentTimeBefore(m_turnEnd, t) ? m_turnEnd : t);
    return {std::cos(a), std::sin(a)};
}

// The bits of the base point and velocity are combined, not the current position. For a moving
// agent the value therefore changes when Recompute moves the base.
uint32_t CAgent::PositionChecksum() const
{
    return IBits(m_point.position.x) ^ IBits(m_point.position.y) ^ m_point.plane ^ IBits(m_velocity.x) ^
           IBits(m_velocity.y);
}

// Moves the start of both the movement and the turn to the present. It has to run before velocity,
// speed or turn rate change, or the new value would be applied to time that passed under the old
// one.
void CAgent::Recompute()
{
    const uint32_t t = Time();
    if (IsMoving())
        m_point = PointAt(t);
    if (m_turnEnd)
    {
        // The angle must be taken while m_baseTime still holds the old start. Position and turn
        // share that one base, so neither can be moved without the other.
        m_angleCache = FacingAngle(t);
        m_direction = {std::cos(m_angleCache), std::sin(m_angleCache)};
    }
    m_baseTime = t;
}

void CAgent::NoteValidPoint(const AgentPoint& p)
{
    // A point the map does not report as free leaves the previous valid point in place.
    if (AgentMapPointFree(p))
        m_lastValidPoint = p;
}

// ---- Movement ---------------------------------------------------------------------------------

void CAgent::StartSegment(const AgentPoint& p, bool detour, bool applyFacing)
{
    ASSERT_TEXT(AgentPointIsValid(p), "point.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(AgentPointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(m_context->world[m_world].cells.Contains(p.position), "point.position.x >= m_dims.x0 * CELL_SIZE");
    // After this m_point is where the agent is now, and the new segment is measured from there.
    Recompute();
    const uint32_t d = m_baseTime;
    NoteValidPoint(m_point);
    // Without this flag a movement ends any turn, just as TurnTo ignores a turn asked for during a
    // movement.
    if (!(m_flags & AGENT_FLAG_TURN_WHILE_MOVING))
    {
        m_turnRate = 0;
        m_turnTarget = 0;
        m_turnEnd = 0;
    }
    if (detour)
        m_flags |= INTERNAL_FLAG_DETOUR;
    else
    {
        m_flags &= ~INTERNAL_FLAG_DETOUR;
        m_detourCount = 0;
    }
    const Vec2 delta = {p.position.x - m_point.position.x, p.position.y - m_point.position.y};
    const float distSq = delta.x * delta.x + delta.y * delta.y;
    // Within one unit the agent is put on the end directly, which also avoids dividing by a
    // distance of zero. The stop time one millisecond ahead still lets Update handle the arrival
    // in the usual way.
    if (distSq <= 1.0f)
    {
        m_point = p;
        m_segmentPoint = p;
        m_velocity = {0, 0};
        m_timeStopMovement = AgentNonZero(d + 1);
        return;
    }
    const float speed = m_maxSpeed * m_moveSpeed;
    // Written as a negation so that a NaN speed also ends up here and not in the division below.
    if (!(speed > 0))
    {
        // No speed to travel with: the agent stands where it is and keeps its target, which a
        // later maximum speed resumes.
        m_velocity = {0, 0};
        m_timeStopMovement = 0;
        AgentTrackOnChange(this);
        return;
    }
    m_segmentPoint = p;
    const float dist = std::sqrt(distSq);
    // For example 300 units at speed 150 take 2000 ms.
    m_timeStopMovement = AgentNonZero(d + IDurationMs(dist * 1000.0f / speed));
    m_velocity = {delta.x / dist * speed, delta.y / dist * speed};
    if (applyFacing)
        SetFacingByMode({delta.x / dist, delta.y / dist}, m_facingMode);
    // Called after the fields are set, because the tracking reads the point, the segment end, the
    // stop time and the velocity from the agent.
    AgentTrackOnChange(this);
}

void CAgent::MoveTo(const AgentPoint& target, uint32_t targetAgent, int32_t plane)
{
    ASSERT_TEXT(m_flags & INTERNAL_FLAG_IN_WORLD, "m_flags & INTERNAL_FLAG_IN_WORLD");
    // This movement uses the current move speed, so Update need not restart it.
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    if (plane != -1)
        m_point.plane = (uint32_t)plane;
    // Both ends are stored before StartSegment, which returns early at zero speed without setting
    // them. SetMaxSpeed finds the target here when it resumes the agent.
    m_segmentPoint = target;
    m_targetPoint = target;
    m_targetAgent = targetAgent;
    StartSegment(target, false, true);
    const uint32_t t = m_baseTime;
    // The same order as in Update: cells, obstacles, radius, visibility. Reschedule comes last
    // because it reads the event times as the earlier steps have left them.
    UpdateCells(t, m_point);
    ObstacleEvent(t, m_point);
    RadiusEvent(t, m_point, true, false);
    VisibilityUpdate(t, m_point, true, false);
    Reschedule(t);
}

// Does not touch the timer queue or the cells, so callers outside Update must follow with
// Reschedule. A turn in progress goes on, since only its base is moved.
void CAgent::StopAt(const AgentPoint& p)
{
    ASSERT_TEXT(AgentPointIsValid(p), "point.position != AGENT_INVALID_POSITION");
    Recompute();
    m_velocity = {0, 0};
    m_point = p;
    m_segmentPoint = AGENT_INVALID_POSITION;
    m_targetPoint = AGENT_INVALID_POSITION;
    m_targetAgent = 0;
    NoteValidPoint(p);
    m_timeCellEvent = 0;
    m_timeObstacleEvent = 0;
    m_timeStopMovement = 0;
    AgentTrackOnChange(this);
}

void CAgent::StopMovement()
{
    if (!IsInWorld())
        return;
    if (m_world == WORLD_PREDICTED)
    {
        // The user value goes out with the notice and is then cleared, so a later notice does not
        // report it again. The other world's twin stops without a notice.
        AgentNotifyPost(m_context, AGENT_NOTIFY_STOPPED, this, nullptr, m_moveUserValue);
        m_moveUserValue = 0;
    }
    Recompute();
    // StopAt receives a reference to m_point itself. Its own Recompute leaves the point alone
    // because the one above has already moved the base to this time.
    StopAt(m_point);
    ASSERT_TEXT(m_baseTime == Time(), "time == context->world[m_world].timerQueue.GetTime()");
    VisibilityUpdate(m_baseTime, m_point, true, false);
    Reschedule(m_baseTime);
}

// An invalid point is accepted only while the agent is not moving, as StopAt asserts a valid one.
// A movement ended here posts no stopped notice.
void CAgent::Teleport(const AgentPoint& p)
{
    const uint32_t t = Time();
    if (IsMoving())
        StopAt(p);
    else
    {
        Recompute();
        m_point = p;
        if (AgentPointIsValid(p))
            NoteValidPoint(p);
        AgentTrackOnChange(this);
    }
    UpdateCells(t, m_point);
    m_timeObstacleEvent = 0;
    if (AgentPointIsValid(m_point))
    {
        RadiusEvent(t, m_point, true, true);
        VisibilityUpdate(t, m_point, true, true);
    }
    else
        m_timeRadiusEvent = 0;
    Reschedule(t);
}

// rate is a positive speed in radians per second, and the direction follows from the target. The
// call is ignored for a moving agent that may not turn while it moves.
void CAgent::TurnTo(float angle, float rate)
{
    ASSERT_TEXT(m_flags & INTERNAL_FLAG_IN_WORLD, "m_flags & INTERNAL_FLAG_IN_WORLD");
    if (IsMoving() && !(m_flags & AGENT_FLAG_TURN_WHILE_MOVING))
        return;
    // Bring the facing up to date under the old turn before the new one starts from it.
    Recompute();
    const float current = FacingAngle(m_baseTime);
    m_turnTarget = angle;
    m_turnRate = rate;
    // An endless turn still needs an end time, because m_turnEnd other than 0 is what marks a
    // turn. A turn from 0 to 1.5 at rate 3 ends after 500 ms.
    if (std::isinf(angle))
        m_turnEnd = AgentNonZero(m_baseTime + AGENT_FAR_FUTURE_MS);
    else
        m_turnEnd = AgentNonZero(m_baseTime + IDurationMs(std::fabs(IWrap(angle - current)) * 1000.0f / rate));
    m_angleCache = current;
    Reschedule(m_baseTime);
}

void CAgent::StopTurn()
{
    if (!IsInWorld())
        return;
    if (m_world == WORLD_PREDICTED)
    {
        AgentNotifyPost(m_context, AGENT_NOTIFY_TURN_STOPPED, this, nullptr, m_turnUserValue);
        m_turnUserValue = 0;
    }
    // Fixes the facing at the angle reached so far, which must happen before the turn is cleared.
    // The timer is left as it is: if it fires at the old end, Update finds no turn due and
    // reschedules.
    Recompute();
    m_turnRate = 0;
    m_turnTarget = 0;
    m_turnEnd = 0;
}

// v is the unit direction of travel. For v = (1, 0) modes 1 to 8 give (1, 0), (0.89, -0.45),
// (0.89, 0.45), (-1, 0), (-0.71, -0.71), (-0.71, 0.71), (0, -1) and (0, 1). Any other mode, 0
// included, keeps the present facing.
void CAgent::SetFacingByMode(const Vec2& v, uint32_t mode)
{
    Vec2 d;
    switch (mode)
    {
    case 1: d = v; break;
    case 2: d = INormalise({2 * v.x + v.y, 2 * v.y - v.x}); break;
    case 3: d = INormalise({2 * v.x - v.y, 2 * v.y + v.x}); break;
    case 4: d = {-v.x, -v.y}; break;
    case 5: d = INormalise({-v.x + v.y, -v.y - v.x}); break;
    case 6: d = INormalise({-v.x - v.y, -v.y + v.x}); break;
    case 7: d = {v.y, -v.x}; break;
    case 8: d = {-v.y, v.x}; break;
    default: return;
    }
    m_direction = d;
    // Makes FacingAngle work the angle out again from the new direction.
    m_angleCache = INFINITY;
}

void CAgent::SetMoveSpeed(float speed, uint32_t mode)
{
    ASSERT_TEXT(speed >= AGENT_MIN_MOVE_SPEED && speed <= AGENT_MAX_MOVE_SPEED, "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    ASSERT_TEXT(!(mode & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    ASSERT_TEXT(m_flags & INTERNAL_FLAG_IN_WORLD, "m_flags & INTERNAL_FLAG_IN_WORLD");
    // The running velocity was computed from the old speed and stays in force. A MoveTo is
    // expected to follow; otherwise the next Update restarts the movement.
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
    m_facingMode = mode;
    m_moveSpeed = speed;
}

void CAgent::SetMaxSpeed(float speed)
{
    ASSERT_TEXT(speed >= 0, "maxSpeed >= 0");
    Recompute();
    m_maxSpeed = speed;
    // A valid target means the agent is on its way, or was held by a speed of zero. MoveTo starts
    // again from the present point straight for the target, so a detour under way is dropped.
    if (IsInWorld() && AgentPointIsValid(m_targetPoint))
        MoveTo(m_targetPoint, m_targetAgent, -1);
}

void CAgent::SetFlags(uint32_t flags)
{
    ASSERT_TEXT(m_flags & INTERNAL_FLAG_IN_WORLD, "m_flags & INTERNAL_FLAG_IN_WORLD");
    const uint32_t old = m_flags;
    // Callers cannot change the internal bits: they are masked out of the argument and taken over
    // from the old value.
    m_flags = (flags & ~AGENT_INTERNAL_FLAGS) | (old & AGENT_INTERNAL_FLAGS);
    // Relinks the cells; a moving agent stops where it is.
    if ((old ^ m_flags) & AGENT_FLAG_INVISIBLE)
        Teleport(GetPoint(Time()));
}

void CAgent::SetTeamToken(uint32_t token)
{
    m_teamToken = token;
    if (m_world == WORLD_PREDICTED)
        AgentNotifyPost(m_context, AGENT_NOTIFY_TEAM, this, nullptr, token);
}

void CAgent::RemoveFromWorld()
{
    if (IsDestroying())
        return;
    // The position is read before anything is cleared, and only if there is one, since GetPoint
    // may assert on an invalid point.
    const AgentPoint here = AgentPointIsValid(m_point) ? GetPoint(Time()) : AGENT_INVALID_POSITION;
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    m_turnEnd = 0;
    Teleport(here);
    // The notice must be posted before the destroying flag is set, because AgentNotifyPost drops
    // notices about agents that carry it. Its delivery deletes the twins in both worlds, so only
    // one world posts it.
    if (m_world == WORLD_SYNC)
        AgentNotifyPost(m_context, AGENT_NOTIFY_DESTROYED, this, nullptr, 0);
    m_flags |= INTERNAL_FLAG_DESTROYING;
    // Teleport may have put the agent back in the queue. With the flag set, Reschedule will not do
    // so again.
    if (IsLinked())
        m_context->world[m_world].timerQueue.Remove(this);
}

void CAgent::CopyFrom(CAgent* twin, bool takeTurn)
{
    // Each world has its own clock, so the twin's time and this agent's time can differ.
    const uint32_t tp = twin->Time();
    const uint32_t t = Time();
    if (IsMoving())
        StopMovement();
    const AgentPoint sync = twin->GetPoint(tp);
    ASSERT_TEXT(AgentPointIsValid(sync), "syncPoint.position != AGENT_INVALID_POSITION");
    Teleport(sync);
    // The movement is taken over only if this clock is not behind the twin's and the twin's stop
    // time has not passed on it. With the twin at 1000 and its stop at 1500, an agent at 1200
    // moves on, while one at 1600 stays where it was put.
    if (twin->IsMoving() && !AgentTimeBefore(t, tp) && !AgentTimeBefore(twin->m_timeStopMovement, t) && IsInWorld())
    {
        m_moveSpeed = twin->m_moveSpeed;
        m_facingMode = twin->m_facingMode;
        m_moveUserValue = 0;
        MoveTo(twin->m_targetPoint, twin->m_targetAgent, -1);
    }
    if (!takeTurn)
        return;
    if (IsMoving() && m_turnEnd)
        StopTurn();
    // Unlike the position, the facing is read at this agent's time, but no later than the end of
    // the twin's turn.
    const float angle = twin->FacingAngle(twin->m_turnEnd && AgentTimeBefore(twin->m_turnEnd, t) ? twin->m_turnEnd : t);
    m_angleCache = angle;
    m_direction = {std::cos(angle), std::sin(angle)};
    if (twin->m_turnEnd && !AgentTimeBefore(t, tp) && !AgentTimeBefore(twin->m_turnEnd, t) && IsInWorld())
        TurnTo(twin->m_turnTarget, twin->m_turnRate);
}

// ---- The timer step ---------------------------------------------------------------------------

// An event is due at a once a has reached it (a time the server placed in the past is due at once).
static bool IDue(uint32_t eventTime, uint32_t a)
{
    return eventTime && !AgentTimeBefore(a, eventTime);
}

// Times are compared as delays from t, because raw values would sort wrongly once the clock wraps.
// With t = 100 and events at 90, 150 and 400 the delays are 0, 50 and 300, so the agent is due at
// once.
void CAgent::Reschedule(uint32_t t)
{
    // An event not after t is due now, by the same test as IDue; one far ahead is looked at again
    // after AGENT_FAR_FUTURE_MS.
    bool any = false;
    uint32_t next = 0;
    for (const uint32_t time : {m_timeStopMovement, m_turnEnd, m_timeCellEvent, m_timeObstacleEvent, m_timeRadiusEvent})
    {
        if (!time)
            continue;
        const uint32_t delay = AgentTimeBefore(t, time) ? std::min(time - t, AGENT_FAR_FUTURE_MS) : 0;
        if (!any || delay < next)
            next = delay;
        any = true;
    }
    AgentTimerQueue& queue = m_context->world[m_world].timerQueue;
    if (any && !IsDestroying())
    {
        // Never behind the clock: a time taken before the clock moved runs now.
        const uint32_t due = AgentTimeBefore(t + next, queue.GetTime()) ? queue.GetTime() : t + next;
        queue.Set(this, due);
    }
    else if (IsLinked())
        queue.Remove(this);
}

// a may be 0 when the server set the clock there: event times stay non-zero on their own.
void CAgent::Update(uint32_t a)
{
    if (m_flags & INTERNAL_FLAG_MOVEMENT_STALE)
    {
        // A move speed without the movement that should follow it: the movement restarts at the
        // new speed, or the speed waits for the next one.
        m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
        if (IsMoving() && AgentPointIsValid(m_targetPoint) && IsInWorld())
        {
            MoveTo(m_targetPoint, m_targetAgent, -1);
            return;
        }
    }
    if (!AgentPointIsValid(m_point))
    {
        Reschedule(a);
        return;
    }
    // Kept in a variable because the code below changes the stop time, while the later checks must
    // still run for an agent that has just stopped.
    const bool atStop = IDue(m_timeStopMovement, a);
    if (atStop)
    {
        if ((m_flags & INTERNAL_FLAG_DETOUR) && AgentPointIsValid(m_targetPoint))
        {
            // Velocity and stop time are cleared first, so that the Recompute in StartSegment
            // takes this point as it stands. The detour flag goes with the new segment, and the
            // facing is kept.
            m_point = GetPoint(a);
            m_velocity = {0, 0};
            m_timeStopMovement = 0;
            StartSegment(m_targetPoint, false, false);
        }
        else
        {
            const uint32_t value = m_moveUserValue;
            StopAt(AgentPointIsValid(m_targetPoint) ? m_targetPoint : GetPoint(a));
            if (m_world == WORLD_PREDICTED)
            {
                AgentNotifyPost(m_context, AGENT_NOTIFY_ARRIVED, this, nullptr, value);
                m_moveUserValue = 0;
            }
        }
    }
    if (IDue(m_turnEnd, a))
    {
        float angle = m_turnTarget;
        // A turn without a goal ends at the angle it has reached; a finite one ends exactly on its
        // target, free of rounding.
        if (std::isinf(angle))
            angle = FacingAngle(a);
        Recompute();
        m_turnEnd = 0;
        m_angleCache = angle;
        m_direction = {std::cos(angle), std::sin(angle)};
        m_turnRate = 0;
        m_turnTarget = 0;
        if (m_world == WORLD_PREDICTED)
        {
            AgentNotifyPost(m_context, AGENT_NOTIFY_TURN_DONE, this, nullptr, m_turnUserValue);
            m_turnUserValue = 0;
        }
    }
    const AgentPoint p = GetPoint(a);
    // The checks feed one another: a change of cells forces the obstacle check, and either one
    // forces the radius check. An event that is not due and not forced is not evaluated at all.
    const bool c = (IDue(m_timeCellEvent, a) || atStop) && UpdateCells(a, p);
    const bool h = (IDue(m_timeObstacleEvent, a) || atStop || c) && ObstacleEvent(a, p);
    bool l = false;
    bool neighbours = atStop || c || h;
    if (IDue(m_timeRadiusEvent, a) || atStop)
        l = RadiusEvent(a, p, true, false);
    else if (c || h)
        l = RadiusEvent(a, p, h, false);
    neighbours = neighbours || l;
    // The point is asked for again, since p was taken before the checks above ran.
    if (neighbours)
        VisibilityUpdate(a, GetPoint(a), atStop || h || l, false);
    Reschedule(a);
}

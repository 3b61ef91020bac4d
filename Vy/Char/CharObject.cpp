/*
 * Holds the client's characters and steers the controlled one. The factory makes an object, the
 * created notice sets it up and the destroyed notice deletes it. Move calls turn a point or a
 * direction into knots: FollowPath starts the first and queues the rest, and an arrival notice
 * starts the next one while its sequence number matches. One agent timer serves two delayed jobs,
 * kept as bits in m_pending: turning a standing character towards its move direction, and watching
 * the velocity after input. The shared context records which character is controlled and must be
 * kept in step with the object's flag.
 */
#include "Vy/Char/CharObject.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Mission/MissionCli.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Infinity in both coordinates marks an empty knot or a position that is not known. Rotate also
// uses it, with a sign, as the angle of a turn without an end.
constexpr float kNoKnot = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f;
constexpr uint32_t kFacingDelay = 250;
constexpr uint32_t kVelocityDelay = 100;
constexpr uint32_t kInputWindow = 2000;
constexpr float kPathSearchLimit = 10000.0f;
// One more than the queue holds, because the first knot goes straight to the agent and just the
// rest are queued.
constexpr unsigned kPathSearchKnots = CHAR_PATH_KNOTS + 1;
constexpr uint32_t kMsgStopped = 0x1000004F;
constexpr uint32_t kMsgControlLost = 0x10000013;
constexpr uint32_t kMsgControlGained = 0x10000021;

bool IKnotEmpty(const CharMapPoint& k)
{
    return k.x == kNoKnot && k.y == kNoKnot;
}

MapPoint IToMap(const CharMapPoint& p)
{
    return {p.x, p.y, p.plane, 0};
}

// The walking distance between two points: through the path map when a map is current, else the
// straight line (every point is free).
float IWalkDistance(const CharMapPoint& a, const CharMapPoint& b)
{
    if (MapGetCurrent())
        return MapGetPathDistance(IToMap(a), IToMap(b), kPathSearchLimit, false);
    return std::hypot(a.x - b.x, a.y - b.y);
}

float IAngle(const Vec2& v)
{
    return std::atan2(v.y, v.x);
}

// A mismatch is logged and reported in the result, but it does not prevent a character from
// becoming the controlled one.
bool ITeamChecked(uint32_t agent)
{
    const CharCliContext* ctx = CharCliGetContext();
    const uint32_t team = AgentGetTeamToken(agent);
    if (team == ctx->playerTeamToken)
        return true;
    LogMsg(2, "CharObject (agent %u): the controlled character's team %08x is not the player's %08x", agent, team,
           ctx->playerTeamToken);
    return false;
}

void ISend64(float angle, float fraction)
{
    struct
    {
        uint32_t id;
        float angle, fraction;
    } msg = {64, angle, fraction};
    CharCliSend(&msg, sizeof(msg));
}
} // namespace

// Lets one timer stand for several jobs: bit n of pending says whether due[n] counts, and the
// timer is set to the earliest of these. Call it again whenever either changes.
void CharTimerSchedule(CAgentTimer* timer, uint32_t pending, unsigned count, const uint32_t* due)
{
    if (!pending)
    {
        AgentTimerCancel(timer);
        return;
    }
    bool found = false;
    uint32_t earliest = 0;
    // Times are compared by signed difference, so the order survives the clock wrapping. With due
    // times 0xFFFFFFF0 and 0x10, the first is the earlier by 0x20, although its number is larger.
    for (unsigned bit = 0; bit < count; ++bit)
        if ((pending & (1u << bit)) && (!found || (int32_t)(due[bit] - earliest) < 0))
        {
            earliest = due[bit];
            found = true;
        }
    // Reached when pending has bits set only at or above count.
    if (!found)
    {
        AgentTimerCancel(timer);
        return;
    }
    // A due time the clock has passed runs at the next step.
    const uint32_t now = AgentGetTime();
    AgentTimerSet(timer, (int32_t)(earliest - now) < 0 ? now : earliest);
}

CCharacter::CCharacter(uint32_t agent, uint32_t classId)
    : m_agent(agent), m_classId(classId)
{
    ResetPath();
    m_targetPoint = {kNoKnot, kNoKnot, 0};
    CharCliContext* ctx = CharCliGetContext();
    // Status bits are stored by agent id apart from the objects, so a character takes over
    // whatever is already recorded for its agent.
    const std::vector<uint32_t>& words = ctx->tables.statusWords;
    if (agent < words.size())
        m_status = words[agent];
    ctx->characters.push_back(this);
}

CCharacter::~CCharacter()
{
    // Reads the slot directly and tests it, so a character can still be destroyed when no context
    // is left.
    if (CharCliContext* ctx = (CharCliContext*)PropGetSlot(PROP_SLOT_CHARACTER))
    {
        std::vector<CCharacter*>& list = ctx->characters;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (ctx->playerControlledChar == this)
            ctx->playerControlledChar = nullptr;
    }
    // The object is itself the timer, so the timer has to be cancelled before the memory goes.
    AgentTimerCancel(this);
}

// The new object is handed over as a plain pointer, and OnNotify deletes it at the destroyed
// notice.
void* CharObjectFactory(uint32_t agent, uint32_t classId, uint32_t, AgentNotifyFunc* notify, float*, uint32_t*)
{
    *notify = CCharacter::OnNotify;
    return new CCharacter(agent, classId);
}

CCharacter* CharObjectFind(uint32_t agent)
{
    uint32_t def = 0;
    void* object = nullptr;
    // The definition check is what makes the cast below valid: agents of other kinds carry other
    // objects.
    if (!AgentGetDef(agent, &def, &object) || def != VY_AGENTDEF_CHAR)
        return nullptr;
    return (CCharacter*)object;
}

CCharacter* CharObjectControlled()
{
    return (CCharacter*)CharCliGetContext()->playerControlledChar;
}

// ---- Notifications ----------------------------------------------------------------------------

void CCharacter::OnNotify(const AgentNotifyData* data)
{
    CCharacter* self = (CCharacter*)data->object;
    ASSERT_TEXT(self, "targetChar");
    ASSERT_TEXT(data->code == AGENT_NOTIFY_CREATED || data->agent == self->m_agent,
                "(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == targetChar->m_agent)");
    CharCliContext* ctx = CharCliGetContext();
    switch (data->code)
    {
    case AGENT_NOTIFY_CREATED:
        self->OnCreate();
        break;
    case AGENT_NOTIFY_DESTROYED:
    {
        // Control is given up before the view hears of the loss, so receivers no longer find this
        // character as the controlled one.
        if (ctx->playerControlledChar == self)
        {
            ctx->reportedPosition = {kNoKnot, kNoKnot, 0};
            ctx->reportedWord = 0;
            ctx->playerControlledChar = nullptr;
        }
        // Records of monsters that are not announced agents go with their agent.
        if (!self->IsPlayer() && (!(self->m_flags & 0x8) || MissionCliGetMap() == MISSION_MAP_GAME) &&
            !CharCliAgentGetDisplayClass(self->m_agent))
            CharCliAgentRecordClear(self->m_agent);
        CharAgentViewCall call = {CHAR_AV_AGENT_GONE, self->m_agent, {}};
        CharCliAgentViewNotify(call);
        // The view call above still needs m_agent, so the delete comes last, and nothing may use
        // self after it.
        delete self;
        break;
    }
    case AGENT_NOTIFY_EVENT:
        self->OnControl(data->value);
        break;
    case AGENT_NOTIFY_TEAM:
    {
        CharAgentViewCall call = {CHAR_AV_ALLEGIANCE, self->m_agent, {CharCliAgentGetAllegiance(self->m_agent)}};
        CharCliAgentViewNotify(call);
        break;
    }
    case AGENT_NOTIFY_STOPPED:
        self->ResetPath();
        self->ScheduleFacing();
        break;
    case AGENT_NOTIFY_ARRIVED:
        // The sequence number ties an arrival to the latest move. If it differs, or the queue is
        // empty, the path is cleared and a turn is scheduled instead of a further move.
        if (data->value == self->m_pathSequence && !IKnotEmpty(self->m_path[0]))
        {
            AgentPoint from;
            AgentGetPoint(&from, self->m_agent);
            float speed = self->m_speedFactor;
            // In a directional move the speed depends on how well the next leg fits the input.
            // MoveToPoint sets m_inputDir to zero, so its legs keep the plain factor.
            if (self->m_inputDir.x != 0 || self->m_inputDir.y != 0)
                speed *= self->InputSpeed(from, self->m_path[0]);
            // The knot is copied out before the queue shifts down over it, and the freed last
            // place is marked empty so that old knots are not walked twice.
            const CharMapPoint next = self->m_path[0];
            memmove(self->m_path, self->m_path + 1, sizeof(self->m_path) - sizeof(self->m_path[0]));
            self->m_path[CHAR_PATH_KNOTS - 1] = {kNoKnot, kNoKnot, 0};
            // Raised before the move is issued, so that the arrival of this leg carries the number
            // expected above.
            ++self->m_pathSequence;
            AgentMoveTo(self->m_agent, {{next.x, next.y}, next.plane, nullptr},
                        std::clamp(speed, AGENT_MIN_MOVE_SPEED, AGENT_MAX_MOVE_SPEED), self->m_moveMode,
                        self->m_pathSequence);
        }
        else
        {
            self->ResetPath();
            self->ScheduleFacing();
        }
        break;
    default:
        break;
    }
}

void CCharacter::OnCreate()
{
    CharCliContext* ctx = CharCliGetContext();
    AgentGetDirection(&m_moveDir, m_agent);
    // A player id of 0 means that no player is assigned yet. In that case control comes later,
    // through OnControl.
    if (IsPlayer() && m_classId == ctx->controlledPlayerId + CHAR_CLASS_PLAYER_BASE && ctx->controlledPlayerId)
    {
        m_flags |= CHAR_FLAG_CONTROLLED;
        ctx->playerControlledChar = this;
        ITeamChecked(m_agent);
    }
    const uint32_t base = m_classId & CHAR_CLASS_BASE_MASK;
    if ((base != CHAR_CLASS_PLAYER_BASE && base != CHAR_CLASS_MONSTER_BASE) ||
        (base == CHAR_CLASS_PLAYER_BASE && m_classId - CHAR_CLASS_PLAYER_BASE >= CHAR_PLAYER_LIMIT) ||
        (base == CHAR_CLASS_MONSTER_BASE && !CharCliMonsterGetClassData(m_classId - CHAR_CLASS_MONSTER_BASE)))
    {
        // The queries of this agent answer for a class without data.
        LogMsg(2, "CharObject (agent %u): unknown class %08x", m_agent, m_classId);
        // The object stays alive, but no create call goes to the agent view for it.
        return;
    }
    const uint32_t allegiance = CharCliAgentGetAllegiance(m_agent);
    if (IsPlayer())
    {
        CharAgentViewCall call = {CHAR_AV_CREATE, m_agent, {m_classId, m_classId - CHAR_CLASS_PLAYER_BASE, allegiance}};
        CharCliAgentViewNotify(call);
    }
    else if ((m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE)
    {
        const uint32_t index = m_classId - CHAR_CLASS_MONSTER_BASE;
        if (const uint32_t* classData = CharCliMonsterGetClassData(index))
        {
            CharAgentViewCall call = {CHAR_AV_CREATE, m_agent, {m_classId, 0, allegiance}};
            CharCliAgentViewNotify(call);
            // Two fields of this class word become flags: bit 12 goes to 0x20, and bits 4 and 5 go
            // to 0x8 and 0x10. A word of 0x1010 adds 0x28. The destroyed notice tests the 0x8
            // flag.
            const uint32_t w = classData[4];
            m_flags |= ((w >> 12) & 1) << 5;
            m_flags |= ((w >> 4) & 3) << 3;
        }
    }
    if (MissionCliGetMap() == MISSION_MAP_GAME && CharCliAgentGetDisplayClass(m_agent))
        m_flags |= CHAR_FLAG_PLAYER_AGENT;
}

// Bit 2 takes control away and bit 1 gives it. The loss is handled first, so with both bits set
// the character ends up controlled, with the reported position reset.
void CCharacter::OnControl(uint32_t bits)
{
    CharCliContext* ctx = CharCliGetContext();
    if (bits & 2)
    {
        m_flags &= ~CHAR_FLAG_CONTROLLED;
        if (ctx->playerControlledChar == this)
            ctx->playerControlledChar = nullptr;
        ctx->reportedPosition = {kNoKnot, kNoKnot, 0};
        ctx->reportedWord = 0;
    }
    if (bits & 1)
    {
        if (!IsPlayer())
        {
            LogMsg(2, "CharObject (agent %u): control of a character of class %08x that is no player", m_agent,
                   m_classId);
            return;
        }
        m_flags |= CHAR_FLAG_CONTROLLED;
        ctx->playerControlledChar = this;
        ctx->controlledPlayerId = m_classId - CHAR_CLASS_PLAYER_BASE;
        ITeamChecked(m_agent);
    }
    // The broadcasts wait until flags and context are both updated, so a receiver that asks for
    // the controlled character gets the new answer.
    if (bits & 2)
        FrameBroadcastMsg(kMsgControlLost, 0, 0);
    if (bits & 1)
        FrameBroadcastMsg(kMsgControlGained, ctx->controlledPlayerId, 0);
    if (bits & 3)
    {
        CharAgentViewCall call = {CHAR_AV_CONTROLLED, m_agent, {bits & 1}};
        CharCliAgentViewNotify(call);
    }
}

// ---- Steering ---------------------------------------------------------------------------------

void CCharacter::ResetPath()
{
    // Empties just the queue of later knots. The leg under way and the sequence number are not
    // touched.
    for (CharMapPoint& k : m_path)
        k = {kNoKnot, kNoKnot, 0};
}

void CCharacter::Schedule()
{
    CharTimerSchedule(this, m_pending, 2, m_due);
}

// Each call starts the delay afresh: one at time 1000 makes the update due at 1250, and another at
// 1100 moves it to 1350. The turn therefore waits until requests have paused.
void CCharacter::ScheduleFacing()
{
    if (!(m_flags & CHAR_FLAG_CONTROLLED) || (m_flags & CHAR_FLAG_LOCKED) || !IsAlive())
        return;
    m_pending |= 1;
    m_due[0] = AgentGetTime() + kFacingDelay;
    Schedule();
}

void CCharacter::NoteInput()
{
    const uint32_t now = AgentGetTime();
    // The input time is recorded even for a character that is not controlled, and a clock value of
    // 0 is stored as 1.
    m_lastInput = now ? now : 1;
    if (!(m_flags & CHAR_FLAG_CONTROLLED) || !IsAlive())
        return;
    m_pending |= 2;
    m_due[1] = now + kVelocityDelay;
    Schedule();
}

void CCharacter::OnTimer()
{
    const uint32_t now = AgentGetTime();
    uint32_t due = 0;
    // Both jobs are judged against the same time, again by signed difference, so a late timer can
    // run both in one step.
    for (unsigned bit = 0; bit < 2; ++bit)
        if ((m_pending & (1u << bit)) && (int32_t)(m_due[bit] - now) <= 0)
            due |= 1u << bit;
    // The bits are cleared before the jobs run, because a job may set its bit again for a later
    // time. Clearing them afterwards would lose that request.
    m_pending &= ~due;
    if (due & 1)
        FacingUpdate();
    if (due & 2)
        VelocityCheck();
    Schedule();
}

void CCharacter::FacingUpdate()
{
    if (!(m_flags & CHAR_FLAG_CONTROLLED))
        return;
    Vec2 velocity;
    AgentGetVelocity(&velocity, m_agent);
    const bool still = velocity.x == 0 && velocity.y == 0;
    // No polling while the turn cannot happen: each condition that blocks it schedules a new
    // update when it ends (a stop or arrival, the end of a rotation, an unlock, a revival, auto-face
    // or a direction set), so that a long clock step never runs an update every 250 ms.
    if ((m_flags & CHAR_FLAG_NO_TURN) || (m_moveDir.x == 0 && m_moveDir.y == 0) || !(m_flags & CHAR_FLAG_AUTO_FACE) ||
        !still || !IsAlive() || (m_flags & CHAR_FLAG_LOCKED) || m_rotationInput != 0)
        return;
    Vec2 facing;
    AgentGetDirection(&facing, m_agent);
    const float target = IAngle(m_moveDir);
    // The difference is brought into the range -pi to pi, so that it measures the shorter way
    // round. Target 3 and facing -3 differ by 6, which becomes about -0.28.
    float difference = target - IAngle(facing);
    while (difference > kPi)
        difference -= 2 * kPi;
    while (difference < -kPi)
        difference += 2 * kPi;
    // The angle over the turn rate is the time a full-speed turn would take. From 0.5 up the turn
    // runs at full rate, and below that the rate shrinks with the angle: 0.2 gives 0.4. Under 0.05
    // the fraction falls below 0.1, and the character is left as it stands.
    float fraction = std::fabs(difference) / CHAR_TURN_RATE;
    fraction = fraction < 0.5f ? fraction * 2 : 1.0f;
    if (fraction < 0.1f)
        return;
    AgentTurnTo(m_agent, target, CHAR_TURN_RATE * fraction, 0);
    SendTurn(target, fraction);
}

// Remembers what was sent last, so that Rotate can leave out a repeat of the same angle and
// fraction.
void CCharacter::SendTurn(float angle, float fraction)
{
    ISend64(angle, fraction);
    m_lastTurn[0] = angle;
    m_lastTurn[1] = fraction;
}

void CCharacter::VelocityCheck()
{
    if (!(m_flags & CHAR_FLAG_CONTROLLED) || !IsAlive())
        return;
    // A move to a point can bend around obstacles, so the facing direction is taken from the
    // actual velocity. While the agent moves, each check also pushes the facing update further
    // back, as its delay is longer than the time between checks.
    if (m_moveMode == 1)
    {
        Vec2 velocity;
        AgentGetVelocity(&velocity, m_agent);
        if (velocity.x != 0 || velocity.y != 0)
        {
            m_moveDir = velocity;
            ScheduleFacing();
        }
    }
    // The check follows the agent for a while after the player's last input, not for as long as
    // it moves: the velocity is the shown twin's, which moves only with frames, while this clock
    // moves with the server's ticks, so a long tick would otherwise run the check without end.
    if ((int32_t)(AgentGetTime() - m_lastInput) < (int32_t)kInputWindow)
    {
        // Just marks the next check. OnTimer, which calls this, sets the timer afterwards.
        m_pending |= 2;
        m_due[1] = AgentGetTime() + kVelocityDelay;
    }
}

float CCharacter::InputSpeed(const AgentPoint& from, const CharMapPoint& knot) const
{
    Vec2 d = {knot.x - from.position.x, knot.y - from.position.y};
    const float length = std::hypot(d.x, d.y);
    if (length > 0)
        d = {d.x / length, d.y / length};
    return std::clamp(d.x * m_inputDir.x + d.y * m_inputDir.y + 0.01f, 0.33f, 1.0f);
}

// Drops the leading knots at the current point, moves to the first one left and keeps the rest.
bool CCharacter::FollowPath(unsigned count, const CharMapPoint* knots, const AgentPoint& from, float speed)
{
    const CharMapPoint at = {from.position.x, from.position.y, from.plane};
    unsigned first = 0;
    // A knot on another plane is kept even when it is close, since reaching it still needs a move.
    while (first < count && knots[first].plane == at.plane && IWalkDistance(at, knots[first]) <= 1.0f)
        ++first;
    // With no knot left, nothing changes: no move is issued, and the earlier queue and sequence
    // number stay.
    if (first == count)
        return false;
    // A new number makes arrivals of the former path fail the comparison in OnNotify.
    ++m_pathSequence;
    AgentMoveTo(m_agent, {{knots[first].x, knots[first].y}, knots[first].plane, nullptr},
                std::clamp(speed, AGENT_MIN_MOVE_SPEED, AGENT_MAX_MOVE_SPEED), m_moveMode, m_pathSequence);
    ResetPath();
    for (unsigned k = first + 1, index = 0; k < count && index < CHAR_PATH_KNOTS; ++k, ++index)
        m_path[index] = knots[k];
    CharCliContext* ctx = CharCliGetContext();
    // Callers may use this just for the controlled character, because the reported position reset
    // below belongs to the context and not to the object.
    ASSERT_TEXT(this == ctx->playerControlledChar, "this == context->playerControlledChar");
    ctx->reportedPosition = {kNoKnot, kNoKnot, 0};
    ctx->reportedWord = 0;
    return true;
}

bool CCharacter::MoveToPoint(const CharMapPoint& point)
{
    AgentPoint from;
    AgentGetPoint(&from, m_agent);
    // The check keeps length from being zero in the division below. The direction is noted even if
    // the move is then refused, so the character can turn to it later.
    if (point.x != from.position.x || point.y != from.position.y)
    {
        const Vec2 d = {point.x - from.position.x, point.y - from.position.y};
        const float length = std::hypot(d.x, d.y);
        m_moveDir = {d.x / length, d.y / length};
        ScheduleFacing();
    }
    NoteInput();
    if ((m_status & CHAR_STATUS_HALT) || (m_flags & CHAR_FLAG_LOCKED))
    {
        AgentStop(m_agent, m_pathSequence);
        return false;
    }
    const CharMapPoint at = {from.position.x, from.position.y, from.plane};
    CharMapPoint knots[kPathSearchKnots];
    uint32_t count = 0;
    // A point within a walking distance of 1 counts as reached: the count stays 0, FollowPath
    // issues no move, and the call still returns true.
    if (IWalkDistance(point, at) > 1.0f)
    {
        if (MapGetCurrent())
        {
            MapPoint nodes[kPathSearchKnots];
            if (MapFindPath(IToMap(at), IToMap(point), kPathSearchLimit, kPathSearchKnots, &count, nodes))
                for (uint32_t k = 0; k < count && k < kPathSearchKnots; ++k)
                    knots[k] = {nodes[k].x, nodes[k].y, nodes[k].plane};
            else
                count = 0;
        }
        else
        {
            knots[0] = point;
            count = 1;
        }
    }
    // These fields have to be set before FollowPath, which passes m_moveMode on. Mode 1 also makes
    // VelocityCheck follow the velocity.
    m_inputDir = {0, 0};
    m_speedFactor = 1.0f;
    m_facingCode = 1;
    m_moveMode = 1;
    FollowPath(std::min<uint32_t>(count, kPathSearchKnots), knots, from, 1.0f);
    return true;
}

bool CCharacter::MoveInDirection(const Vec2& direction, uint32_t facingCode)
{
    NoteInput();
    if ((m_status & (CHAR_STATUS_HALT | CHAR_STATUS_DEAD)) || (m_flags & CHAR_FLAG_LOCKED))
    {
        AgentStop(m_agent, m_pathSequence);
        return false;
    }
    AgentPoint from;
    AgentGetPoint(&from, m_agent);
    const CharMapPoint at = {from.position.x, from.position.y, from.plane};
    CharMapPoint knots[kPathSearchKnots];
    uint32_t count = 0;
    if (MapGetCurrent())
    {
        MapPoint nodes[kPathSearchKnots];
        if (MapTracePath(IToMap(at), direction, 0, kPathSearchKnots, &count, nodes))
            for (uint32_t k = 0; k < count && k < kPathSearchKnots; ++k)
                knots[k] = {nodes[k].x, nodes[k].y, nodes[k].plane};
        else
            count = 0;
    }
    else
    {
        Rect world;
        AgentGetWorldRect(&world);
        // Without a map the direction serves as an offset from the current point, cut to the
        // world's bounds, so its length decides how far one call can go.
        knots[0] = {std::clamp(at.x + direction.x, world.x0, world.x1), std::clamp(at.y + direction.y, world.y0, world.y1),
                    at.plane};
        count = 1;
    }
    m_moveMode = 0;
    const float dx = direction.x - m_inputDir.x, dy = direction.y - m_inputDir.y;
    // Small changes of direction are left out to avoid repeated facing calls. The limit is a
    // change of about 0.017 in length: 0.02 gives 0.0004 and passes. Because the comparison is
    // with the last direction applied, a slow drift adds up until it passes too.
    if (dx * dx + dy * dy >= 0.0003f || facingCode != m_facingCode)
    {
        m_inputDir = direction;
        m_facingCode = facingCode;
        AgentSetFacing(m_agent, direction, facingCode);
    }
    // Codes up to 3 move at full speed, 4 to 6 at 0.66 and higher ones at 0.75. Just this factor
    // is stored, and the fit to the input is worked out anew for each leg.
    m_speedFactor = facingCode <= 3 ? 1.0f : facingCode <= 6 ? 0.66f : 0.75f;
    // The facing has been updated by now even if there is no way to go. Returning here also keeps
    // knots[0] from being read while unset.
    if (!count)
        return true;
    FollowPath(std::min<uint32_t>(count, kPathSearchKnots), knots, from, m_speedFactor * InputSpeed(from, knots[0]));
    return true;
}

void CCharacter::Rotate(float rate)
{
    if (!(m_flags & CHAR_FLAG_CONTROLLED) || !IsAlive() || (m_flags & CHAR_FLAG_LOCKED))
    {
        m_rotationInput = 0;
        return;
    }
    // A turn ban ignores the input and keeps the former rate, whereas the case above resets it to
    // 0.
    if (m_flags & CHAR_FLAG_NO_TURN)
        return;
    m_rotationInput = rate;
    float angle, fraction;
    // Releasing the input ends the turn and reports the facing reached, then lets the automatic
    // turn towards the move direction resume.
    if (rate == 0)
    {
        Vec2 facing;
        AgentGetDirection(&facing, m_agent);
        angle = IAngle(facing);
        fraction = 1.0f;
        AgentStopTurn(m_agent, 0);
        ScheduleFacing();
    }
    else
    {
        // The sign of the infinite angle gives the direction of a turn that goes on until a new
        // rate arrives.
        angle = rate > 0 ? kNoKnot : -kNoKnot;
        fraction = std::fabs(rate);
        AgentTurnTo(m_agent, angle, fraction * CHAR_TURN_RATE, 0);
    }
    Vec2 velocity;
    AgentGetVelocity(&velocity, m_agent);
    // Sent just while standing still and when something changed. Equal infinities compare as
    // equal, so holding the same rate does not send again.
    if (velocity.x == 0 && velocity.y == 0 && (angle != m_lastTurn[0] || fraction != m_lastTurn[1]))
        SendTurn(angle, fraction);
}

void CCharacter::Stop()
{
    AgentStop(m_agent, m_pathSequence);
    // The queue is emptied as well, or an arrival notice could start the next leg.
    ResetPath();
    NoteInput();
    if (m_flags & CHAR_FLAG_CONTROLLED)
        FrameBroadcastMsg(kMsgStopped, 0, 0);
}

int CCharacter::SetDirection(const Vec2& direction)
{
    m_moveDir = direction;
    ScheduleFacing();
    return 1;
}

void CCharacter::SetAutoFace(bool on)
{
    if (!on)
    {
        // An update already scheduled is left in place, as FacingUpdate tests this flag itself and
        // does nothing without it.
        m_flags &= ~CHAR_FLAG_AUTO_FACE;
        return;
    }
    m_flags |= CHAR_FLAG_AUTO_FACE;
    ScheduleFacing();
}

void CCharacter::SetHeldItem(unsigned slot, uint32_t item)
{
    ASSERT(slot < CHAR_HELD_ITEMS);
    m_held[slot] = item;
    // Just slot 0 decides how the character carries things, and item 0 there means an empty hand.
    // Other slots leave the carry kind as it is.
    if (slot == 0)
        m_carryKind = item ? CharCliItemGetType(item) : CHAR_CARRY_NONE;
}

void CCharacter::SetStatus(uint32_t bits)
{
    // The two masks separate the changes from the bits that stay. Going from 5 to 6 raises 2 and
    // clears 1, while 4 is in neither and triggers nothing.
    const uint32_t raised = bits & ~m_status;
    const uint32_t cleared = m_status & ~bits;
    // Stored before the reactions below, so that what they call reads the new bits.
    m_status = bits;
    if (raised & CHAR_STATUS_DEAD)
    {
        AgentStop(m_agent, m_pathSequence);
        AgentStopTurn(m_agent, 0);
        m_rotationInput = 0;
        // With nothing pending, Schedule cancels the timer, and no turn or velocity check is left
        // to run after death.
        m_pending = 0;
        Schedule();
    }
    if (cleared & CHAR_STATUS_DEAD)
        ScheduleFacing();
    if (raised & CHAR_STATUS_HALT)
        AgentStop(m_agent, m_pathSequence);
}

void CCharacter::OnAgentValue(uint32_t kind, uint32_t agent, uint32_t value)
{
    switch (kind)
    {
    case 4:
    case 50:
        if (AgentIsValid(agent))
        {
            AgentPoint p;
            AgentGetPoint(&p, agent);
            // Keeps a copy of the other agent's position at this moment, so the point does not
            // follow the agent afterwards. The time is stored as at least 1.
            m_targetPoint = {p.position.x, p.position.y, p.plane};
            const uint32_t now = AgentGetTime();
            m_targetTime = now ? now : 1;
        }
        // Reset even if the agent is not valid, in which case the former target point and time
        // remain.
        m_agentValue = 0;
        break;
    case 60:
        m_agentValue = 0;
        break;
    case 8:
        if (value)
        {
            // The lock ends the turn here, while the movement calls test the flag themselves and
            // refuse new moves. Unlocking schedules the facing update that was held back.
            m_flags |= CHAR_FLAG_LOCKED;
            m_rotationInput = 0;
            AgentStopTurn(m_agent, 0);
        }
        else
        {
            m_flags &= ~CHAR_FLAG_LOCKED;
            ScheduleFacing();
        }
        break;
    case 13:
        m_compositeMask = value;
        break;
    default:
        break;
    }
}

// Supplies the value that kinds 4, 50 and 60 reset to 0 in OnAgentValue. Other kinds leave it
// alone.
void CCharacter::OnAgentFloat(uint32_t kind, float value)
{
    if (kind == 5 || kind == 51 || kind == 61)
        m_agentValue = value;
}

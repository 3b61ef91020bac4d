// The agent system's own records: the timer queues, the notification table, the agent object, the
// cell grid, the tracking table and the context that holds them.
#pragma once

#include "Engine/Agent/Agent.h"

#include <vector>

// Ties two copies of the world to one shared context through which timers, cells, notifications
// and tracking cooperate. AgentTimerAdvance brings one world's queue forward; a due CAgent is
// updated at its due time and queued for its next event. The cell grid narrows down which other
// agents can matter, and AgentTimeToContact serves the contact computations. What happened is
// posted as records and handed out later by AgentNotifyFlush. The tracking records link the
// worlds: movement history, the controlled agent, and the remainder and lag used to steer the
// predicted clock.
struct AgentContext;

constexpr float AGENT_CELL_SIZE = 2048.0f;
constexpr uint32_t AGENT_EVENT_CAP_MS = 60000;
// About 6.2 days in ms, well below 2^31, so the current time plus this value still compares as
// later in AgentTimeBefore.
constexpr uint32_t AGENT_FAR_FUTURE_MS = 0x1FFFFFFF;
constexpr unsigned AGENT_MAX_DETOURS = 6;
constexpr unsigned AGENT_LINKS = 2;

// Compares by signed difference so that the order survives the wrap of the 32-bit clock: a =
// 0xFFFFFFF0 and b = 0x10 differ by -32, so a is before b. Valid only for times less than 2^31 ms
// (about 24 days) apart; equal times answer false.
inline bool AgentTimeBefore(uint32_t a, uint32_t b)
{
    return (int32_t)(a - b) < 0;
}

// Zero means "not moving" or "not turning" in fields such as m_timeStopMovement and m_turnEnd. A
// real time that lands on 0 when the clock wraps is moved to 1, so that it isn't taken for none.
inline uint32_t AgentNonZero(uint32_t t)
{
    return t ? t : 1;
}

// ---- Timer queue ------------------------------------------------------------------------------

struct AgentTimerQueue
{
    bool advancing = false;
    bool errorRepsAtTime = false;
    // Each timer keeps its own slot number in m_heapIndex, which lets it be removed without a
    // search. Whatever moves a timer in the heap has to update that number too.
    std::vector<CAgentTimer*> heap;
    uint32_t time = 0;

    uint32_t GetTime() const { return time; }
    void Push(CAgentTimer* timer);
    void RemoveAt(uint32_t index);
    void Insert(CAgentTimer* timer);
    void Set(CAgentTimer* timer, uint32_t due);
    void Remove(CAgentTimer* timer);
    void SetTime(uint32_t newTime);

private:
    // Order of the heap: the earlier due time first, then the smaller m_tieBreak, so timers due in
    // the same millisecond run in a repeatable order.
    static bool Before(const CAgentTimer* a, const CAgentTimer* b);
    void Place(uint32_t index, CAgentTimer* timer);
    void SiftUp(uint32_t index);
    void SiftDown(uint32_t index);
};

// Runs what is due within elapsed ms on world w's clock; -1 or the ms until the next timer.
int AgentTimerAdvance(AgentContext* context, unsigned world, uint32_t elapsedMs);

// ---- Notifications ----------------------------------------------------------------------------

struct AgentNotifyEntry
{
    AgentNotifyFunc func = nullptr;
    void* object = nullptr;
};

// Carries its own function and data, so delivery needs neither the table entry nor a CAgent
// pointer to be looked up again.
struct AgentNotifyRecord
{
    AgentNotifyFunc func;
    AgentNotifyData data;
};

struct AgentNotifyTable
{
    unsigned current = 0;
    std::vector<AgentNotifyEntry> entries;
    std::vector<AgentNotifyRecord> queue[2];

    // Both queues count: records in the queue that current doesn't select are still waiting for
    // delivery.
    bool IsEmpty() const { return queue[0].empty() && queue[1].empty(); }
};

class CAgent;
void AgentNotifyRegister(AgentContext* context, uint32_t agent, AgentNotifyFunc func, void* object);
void AgentNotifyUnregister(AgentContext* context, uint32_t agent);
void AgentNotifyPost(AgentContext* context, uint32_t code, const CAgent* agent, const CAgent* other, uint32_t value);
void AgentNotifyFlush(AgentContext* context);

// ---- Cell grid --------------------------------------------------------------------------------

// Cells {x0, y0, x1, y1}, x1 and y1 exclusive. Coordinates are 32-bit, so any world rectangle
// whose cells the grid can hold fits.
struct AgentCellRect
{
    // With exclusive upper bounds, {0, 0, 2, 1} covers two cells and the default {0, 0, 0, 0}
    // covers none.
    int32_t x0, y0, x1, y1;
    bool operator==(const AgentCellRect&) const = default;
};

struct AgentCellMap
{
    AgentCellRect dims = {0, 0, 0, 0};
    std::vector<std::vector<uint32_t>> cells[AGENT_LINKS];

    void Resize(const AgentCellRect& rect);
    AgentCellRect Clamp(AgentCellRect rect) const;
    void Link(unsigned link, uint32_t agent, const AgentCellRect& rect);
    // Finds the entries through the rectangle it is given, so this must be the one the agent was
    // linked with; another would leave its id behind in cells.
    void Unlink(unsigned link, uint32_t agent, const AgentCellRect& rect);
    bool Move(unsigned link, uint32_t agent, AgentCellRect* stored, AgentCellRect rect);
    void Collect(std::vector<uint32_t>* out, unsigned link, const AgentCellRect& rect) const;
    bool Contains(const Vec2& p) const;
};

// The cells a disc touches, its centre first clamped to the world rectangle: a position computed
// far outside (a long extrapolation) converts to the border cells, never past an index's range.
AgentCellRect AgentCellRectOf(const AgentContext* context, Vec2 p, float radius);
// Contact solves v2·t² + 2·dot·t + (d2 - r2) = 0, where the sign of dot tells approach from
// retreat. Example: distance 10, speed 1 head-on and radius 4 give d2 = 100, v2 = 1, |dot| = 10,
// r2 = 16 and roots 6 and 14; contact begins at 6.
float AgentTimeToContact(float d2, float v2, float dot, float r2);

// Calls fn(id) for every bit set in the set, in ascending order.
template <typename F>
void AgentForEachId(const std::vector<uint32_t>& set, F fn)
{
    // Bit b of word w stands for id w * 32 + b, so set[1] = 0x5 yields 32 and 34. Clearing the
    // lowest bit each round ends the loop at zero, for which __builtin_ctz is undefined. The word
    // is copied first: changes fn makes to the current word aren't seen.
    for (uint32_t w = 0; w < set.size(); ++w)
        for (uint32_t bits = set[w]; bits; bits &= bits - 1)
            fn(w * 32 + (uint32_t)__builtin_ctz(bits));
}

// ---- Agent ------------------------------------------------------------------------------------

struct AgentCreate
{
    unsigned world;
    uint32_t agent;
    uint32_t def;
    uint32_t creationWord;
    uint32_t flags;
    AgentPoint point;
    Vec2 facing;
    uint32_t facingMode;
    float maxSpeed;
    float moveSpeed;
    float boundingRadius;
    uint32_t teamToken;
    float teamRadius;
    uint32_t stopTime;
    uint32_t turnEnd;
    uint32_t baseTime;
    uint32_t detourCount;
    Vec2 velocity;
    AgentPoint targetPoint;
    uint32_t targetAgent;
    AgentPoint segmentPoint;
};

class CAgent final : public CAgentTimer
{
public:
    // The factory and the notification of the synchronised twin are the creator's business.
    CAgent(AgentContext* context, const AgentCreate& create);
    ~CAgent() override;
    // Passes the due time, not the end of the frame's step: a timer due at 1005 while the clock
    // goes from 1000 to 1016 is computed for 1005.
    void OnTimer() override { Update(GetTargetMs()); }

    // Completes construction: links the cells and schedules the first events.
    void Place();

    uint32_t Id() const { return m_id; }
    uint32_t Def() const { return m_def; }
    uint32_t Flags() const { return m_flags; }
    unsigned World() const { return m_world; }
    bool IsMoving() const { return m_timeStopMovement != 0; }
    bool IsTurning() const { return m_turnEnd != 0; }
    bool IsInWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    bool IsDestroying() const { return (m_flags & INTERNAL_FLAG_DESTROYING) != 0; }

    AgentPoint PointAt(uint32_t t) const;
    AgentPoint GetPoint(uint32_t t) const;
    float FacingAngle(uint32_t t);
    Vec2 GetDirection(uint32_t t);
    uint32_t PositionChecksum() const;

    void MoveTo(const AgentPoint& target, uint32_t targetAgent, int32_t plane);
    void StopMovement();
    void StopAt(const AgentPoint& p);
    void Teleport(const AgentPoint& p);
    void TurnTo(float angle, float rate);
    void StopTurn();
    void SetFacingByMode(const Vec2& v, uint32_t mode);
    void SetMoveSpeed(float speed, uint32_t mode);
    void SetMaxSpeed(float speed);
    void SetFlags(uint32_t flags);
    void SetTeamToken(uint32_t token);
    void SetCreationWord(uint32_t word) { m_creationWord = word; }
    void RemoveFromWorld();
    // The timer base forbids plain copying, because queue link and heap index belong to one object
    // in one queue. World and cell links are likewise each twin's own.
    void CopyFrom(CAgent* twin, bool takeTurn);

    uint32_t Time() const;
    // The agent has several event times but only one place in the queue. After one of them
    // changes, this must run, or the timer still goes off at the old moment.
    void Reschedule(uint32_t t);

    // Event computations of the cell grid and avoidance.
    bool UpdateCells(uint32_t t, const AgentPoint& p);
    bool ObstacleEvent(uint32_t t, const AgentPoint& p);
    bool RadiusEvent(uint32_t t, const AgentPoint& p, bool all, bool force);
    void VisibilityUpdate(uint32_t t, const AgentPoint& p, bool all, bool force);
    bool CanReach(const AgentPoint& p, const AgentPoint& q);

    AgentContext* m_context;
    uint32_t m_id;
    uint32_t m_creationWord;
    uint32_t m_def;
    uint32_t m_flags;
    unsigned m_world;
    // The event times are absolute on the clock of m_world. The twins' clocks differ, so a time
    // from one isn't directly valid in the other.
    uint32_t m_timeCellEvent = 0;
    uint32_t m_timeObstacleEvent = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_timeStopMovement = 0;
    uint32_t m_turnEnd = 0;
    uint32_t m_moveUserValue = 0;
    uint32_t m_turnUserValue = 0;
    // Time at which m_point holds; later positions follow from it and m_velocity. The three must
    // change together, or the agent jumps.
    uint32_t m_baseTime;
    float m_maxSpeed;
    float m_moveSpeed;
    uint32_t m_detourCount = 0;
    AgentPoint m_lastValidPoint = AGENT_INVALID_POSITION;
    AgentPoint m_point = AGENT_INVALID_POSITION;
    // End of the current straight stretch. During a detour it differs from m_targetPoint, which
    // keeps the goal of the whole movement.
    AgentPoint m_segmentPoint = AGENT_INVALID_POSITION;
    uint32_t m_targetAgent = 0;
    AgentPoint m_targetPoint = AGENT_INVALID_POSITION;
    uint32_t m_teleportQueueCount = 0;
    Vec2 m_velocity = {0, 0};
    // INFINITY can't be a real angle, so it marks the cache as unfilled.
    float m_angleCache = INFINITY;
    Vec2 m_direction;
    uint32_t m_facingMode;
    float m_turnRate = 0;
    float m_turnTarget = 0;
    float m_boundingRadius;
    uint32_t m_teamToken;
    float m_teamRadius;
    // Rectangles under which the grid holds this agent, one per link; they must stay in step with
    // the grid for unlinking to work.
    AgentCellRect m_cellRect[AGENT_LINKS] = {};

private:
    void StartSegment(const AgentPoint& p, bool detour, bool applyFacing);
    void Recompute();
    void Update(uint32_t a);
    // Squared to fit the r2 that AgentTimeToContact takes, without a square root.
    float CombinedRadiusSq(const CAgent* other) const;
    AgentPoint DetourPoint(const AgentPoint& p, const Vec2& center, float r2);
    AgentCellRect LinkRect(unsigned link, const Vec2& p) const;
    float LinkRadius() const;
    void NoteValidPoint(const AgentPoint& p);
};

// ---- Tracking and the update queue ------------------------------------------------------------

constexpr uint32_t AGENT_TOLERANCE_TIME = 250;
constexpr uint32_t AGENT_RATE_DENOM = 32;
constexpr uint32_t AGENT_LAG_SLOW = 1250;
constexpr uint32_t AGENT_LAG_STOP = 3250;
constexpr unsigned AGENT_HISTORY_BLOCK_NODES = 256;

struct AgentHistoryNode
{
    uint32_t time;
    AgentHistoryNode* older;
    AgentPoint point;
    Vec2 velocity;
    float maxSpeed;
    float moveSpeed;
    uint32_t facingMode;
};

// Nodes live in fixed blocks so that the raw history and older pointers stay valid as more are
// added. Blocks are shared by the agents of a track, so one agent's nodes can't be freed
// separately.
struct AgentHistoryBlock
{
    uint32_t count = 0;
    AgentHistoryNode nodes[AGENT_HISTORY_BLOCK_NODES];
};

struct AgentTrackState
{
    bool clientControlled = false;
    AgentHistoryNode* history = nullptr;
    AgentPoint lastSegmentPoint = AGENT_INVALID_POSITION;
    uint32_t lastSegmentTime = 0;
};

struct AgentTrack
{
    uint32_t agentCount = 0;
    // Carries the part of a 1/32 correction that is less than a millisecond. With 16 ms frames
    // each correction is half a millisecond; integer division alone would give 0 every time, while
    // the kept remainder gives 1 ms every second frame.
    uint32_t rateRemainder = 0;
    std::vector<AgentHistoryBlock*> blocks; // front = the current block
    uint32_t controlledAgent = 0;
    uint32_t previousLag = 0;
    void* connection = nullptr;
    // Growth moves the states, so don't keep a reference to one across adding an agent.
    std::vector<AgentTrackState> states;
};

void AgentTrackAddAgent(AgentContext* context, uint32_t agent);
void AgentTrackRemoveAgent(AgentContext* context, uint32_t agent);
void AgentTrackTakeControl(AgentContext* context, uint32_t agent);
void AgentTrackDropControl(AgentContext* context, uint32_t agent);
bool AgentTrackIsFree(AgentContext* context, uint32_t agent);
void AgentTrackOnChange(CAgent* agent);
void AgentTrackApply(AgentContext* context);
void AgentTrackRate(AgentContext* context, uint32_t* elapsed);
void AgentTrackFree(AgentTrack* track);
void AgentResync(AgentContext* context);
bool AgentUpdateDispatch(AgentContext* context);

struct AgentUpdateQueue
{
    // An offset rather than a pointer, since appending may reallocate bytes. IsEmpty doesn't look
    // at it: a fully dispatched queue counts as filled until bytes is cleared.
    uint32_t dispatchedOffset = 0;
    std::vector<uint8_t> bytes;
    bool IsEmpty() const { return bytes.empty(); }
};

// ---- Context ----------------------------------------------------------------------------------

struct AgentDef
{
    AgentClassFactory classFactoryFunc = nullptr;
    uint32_t zero = 0;
    float spacing = 0;
};

struct AgentWorld
{
    std::vector<CAgent*> agents;
    AgentCellMap cells;
    AgentTimerQueue timerQueue;
};

struct AgentContext
{
    // Kept in the context to reuse its memory between computations; the contents last only until
    // the next user.
    std::vector<uint32_t> scratchA;
    uint32_t apiClearing = 0;
    AgentDef def[AGENT_MAX_DEF_COUNT];
    std::vector<uint32_t> scratchB;
    AgentNotifyTable notifyQueue;
    AgentUpdateQueue updateQueue;
    AgentWorld world[AGENT_WORLDS];
    Rect worldDims = {0, 0, 0, 0};
    int32_t drift = 0;
    uint32_t lag = 0;
    bool syncLogOff = false;
    AgentTrack track;
};

AgentContext* AgentGetContext(); // asserts that the slot holds one
CAgent* AgentFind(AgentContext* context, unsigned world, uint32_t agent); // null when none
bool AgentInsideWorld(const AgentContext* context, const Vec2& p);
Vec2 AgentClampToWorld(const AgentContext* context, Vec2 p);
void AgentSend(AgentContext* context, uint32_t id);

// The map's answers, or the open plane when no map is current.
bool AgentMapPointFree(const AgentPoint& p);
float AgentMapObstacleTime(const AgentPoint& p, const Vec2& velocity, float radius, const Rect& search, Vec2* center,
                           float* obstacleRadius);
// The caller provides nodes with room for maxCount points; count receives the number.
bool AgentMapWalk(const AgentPoint& p, const Vec2& move, uint32_t maxCount, uint32_t* count, AgentPoint* nodes);
float AgentMapPathDistance(const AgentPoint& a, const AgentPoint& b, float limit, bool straight);
bool AgentMapFindPath(const AgentPoint& a, const AgentPoint& b, float limit, uint32_t maxCount, uint32_t* count,
                      AgentPoint* nodes);

// Agents: everything that moves in the game world (characters, gadgets, items, cinematic actors)
// as a numeric id with a def (class), a point on the walkable map, a straight-line movement, a
// facing, radii and a team token.
//
// Every agent exists twice. World 0 (WORLD_SYNC) is changed only by the game server's agent
// messages (AgentMsg.h) and runs on the server's clock, which moves only with the server's time
// messages. World 1 (WORLD_PREDICTED) is what the client shows: its clock advances with the frame
// time (AgentUpdate), slowed when the server's ticks stop and sped up or slowed by 1/32 to close a
// drift; it follows the server's recorded movements, or the local player's commands for the agent
// the player controls. The reads below all read the predicted twin, except AgentGetDef and
// AgentGetTime.
//
// Movement is lazy: an agent stores a point, a base time and a velocity, and is in its world's
// timer queue at its next event (end of a segment or turn, leaving its 2048-unit cells, touching
// an obstacle of the path map or another agent). Nothing is computed per frame for an agent
// without an event due. Touching an obstacle or an agent makes it side-step (at most 6 detours a
// movement) or stop.
//
// What happens to agents (created, destroyed, arrived, blocked, turned...) is collected during a
// step and delivered afterwards to the def's notification function, so that a client never
// re-enters the agent system from inside an agent computation; an agent object is deleted when
// its destruction notification has been delivered.
//
// State: one context per property context (slot PROP_SLOT_AGENT), made by the factory that
// AgentStartup registers; agents left when the context goes are deleted without notifications. The world's walkable map is asked through the current map's queries
// (MapQuery.h); without a current map every point is free, no obstacle is met and walks are
// straight.
//
// Threads: none of its own and no locks: everything, the message handlers included, runs on the
// client's game thread with the property context current.
//
// Failure: misuse by the client's own code (bad def, move speed out of range, unknown id for a
// command) is an assertion. Data from the server never is: AgentMsg.h logs and drops what does not
// fit.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

#include <cmath>

constexpr unsigned AGENT_MAX_DEF_COUNT = 9;
constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr unsigned AGENT_FACING_MASK = 15;
constexpr float AGENT_DEF_SPACING = 56.0f;
constexpr float AGENT_WORLD_MARGIN = 1024.0f;

enum : unsigned
{
    WORLD_SYNC = 0,
    WORLD_PREDICTED = 1,
    AGENT_WORLDS = 2,
};

// Defs this client registers.
enum : uint32_t
{
    VY_AGENTDEF_CHAR = 1,
    VY_AGENTDEF_GADGET = 2,
    VY_AGENTDEF_GADGET_PLAIN = 3, // gadgets without an object of the client
    VY_AGENTDEF_ITEM = 4,
    VY_AGENTDEF_CINEMATIC = 5,
};

// Flags: bits 0..15 and 22..31 come from the server; 16..21 are the system's own.
enum : uint32_t
{
    AGENT_FLAG_COLLIDE = 0x1,
    AGENT_FLAG_INVISIBLE = 0x2,
    AGENT_FLAG_TURN_WHILE_MOVING = 0x4,
    AGENT_FLAG_IGNORE_TARGET_OBSTACLE = 0x8,
    INTERNAL_FLAG_DESTROYING = 0x10000,
    INTERNAL_FLAG_IN_WORLD = 0x20000,
    INTERNAL_FLAG_DETOUR = 0x40000,
    INTERNAL_FLAG_MOVEMENT_STALE = 0x80000,
    AGENT_INTERNAL_FLAGS = 0x3F0000,
};

struct AgentPoint
{
    Vec2 position;
    uint32_t plane;
    const void* pathCache; // always null here
};

constexpr AgentPoint AGENT_INVALID_POSITION = {{INFINITY, INFINITY}, 0, nullptr};

inline bool AgentPointIsValid(const AgentPoint& p)
{
    return !(p.position.x == INFINITY && p.position.y == INFINITY);
}

// Notification codes.
enum : uint32_t
{
    AGENT_NOTIFY_CREATED = 0,
    AGENT_NOTIFY_DESTROYED = 1,
    AGENT_NOTIFY_EVENT = 2,
    AGENT_NOTIFY_TEAM = 3,
    AGENT_NOTIFY_STOPPED = 4, // stopped or blocked
    AGENT_NOTIFY_ARRIVED = 5,
    AGENT_NOTIFY_TURN_STOPPED = 6,
    AGENT_NOTIFY_TURN_DONE = 7,
};

// What a notification function receives.
struct AgentNotifyData
{
    uint32_t code;
    uint32_t agent;
    uint32_t def;
    void* object;
    uint32_t other; // 0 = none
    uint32_t otherDef;
    void* otherObject;
    uint32_t value;
};

using AgentNotifyFunc = void (*)(const AgentNotifyData* data);

// Called when the synchronised twin of a new agent is made: answers the client's object for the
// agent and sets the function that receives its notifications (which must not stay null). The
// visibility radii and def masks arrive zeroed and must stay zero on a client.
using AgentClassFactory = void* (*)(uint32_t agent, uint32_t creationWord, uint32_t reserved, AgentNotifyFunc* notify,
                                    float visibilityRadius[3], uint32_t visibilityDefMask[3]);

struct AgentTimerQueue;

// Base of everything queued on a world clock: agents and the clients' own timers. OnTimer runs
// at the due time with that world's clock at it, the timer already out of its queue (it may set
// itself again).
class CAgentTimer
{
public:
    CAgentTimer() = default;
    CAgentTimer(const CAgentTimer&) = delete;
    CAgentTimer& operator=(const CAgentTimer&) = delete;
    virtual ~CAgentTimer();
    virtual void OnTimer() = 0;

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t GetTargetMs() const { return m_due; }

private:
    friend struct AgentTimerQueue;
    friend void AgentTimerCancel(CAgentTimer* timer);
    AgentTimerQueue* m_queue = nullptr;
    uint32_t m_heapIndex = 0;
    uint32_t m_due = 0;

protected:
    uint32_t m_tieBreak = 0; // timers due together run in ascending order of this word
};

// Registers the context's slot factory; once, at start-up, before property contexts are made.
void AgentStartup();

// Once a frame with the milliseconds since the last frame; answers -1.
int AgentUpdate(uint32_t elapsedMs);
// Removes every agent: with flush the objects go at once (shutdown, leaving a map); without, at
// the next notification flush.
void AgentClear(bool flush);
// The map's rectangle; both worlds' cell grids follow it (grown by 1024 units a side).
void AgentSetWorldRect(const Rect& rect);
// The rectangle agents may stand in: the map's rectangle with its margin.
Rect* AgentGetWorldRect(Rect* out);
// Outgoing messages 12 and 13 go through the registered procedure to this connection (null:
// nothing is sent).
using AgentSendProc = void (*)(void* connection, unsigned bytes, const void* msg);
void AgentRegisterSend(AgentSendProc send);
void AgentSetConnection(void* connection);
void AgentRegisterDef(uint32_t def, AgentClassFactory factory);
void AgentSuppressSyncLog(bool suppress);

// Reads (predicted twin, except where said). An id without an agent asserts, except for the
// two probes AgentIsValid and AgentGetDef.
bool AgentIsValid(uint32_t agent);
bool AgentGetDef(uint32_t agent, uint32_t* def, void** object); // synchronised twin
AgentPoint* AgentGetPoint(AgentPoint* out, uint32_t agent);
Vec2* AgentGetPosition(Vec2* out, uint32_t agent);
Vec2* AgentGetDirection(Vec2* out, uint32_t agent);
Vec2* AgentGetVelocity(Vec2* out, uint32_t agent);
uint32_t AgentGetTeamToken(uint32_t agent);
uint32_t AgentGetTime(); // the synchronised clock
uint32_t AgentGetPredictedTime();

// The local player's commands on the predicted twin.
void AgentMoveTo(uint32_t agent, const AgentPoint& target, float moveSpeed, uint32_t facing, uint32_t userValue);
void AgentStop(uint32_t agent, uint32_t userValue);
void AgentTurnTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t userValue);
void AgentStopTurn(uint32_t agent, uint32_t userValue);
void AgentSetFacing(uint32_t agent, const Vec2& direction, uint32_t facing);
void AgentReleaseControl(uint32_t agent);
void AgentResyncAll();

// A client timer on the synchronised or the predicted clock (due time in that clock's ms).
void AgentTimerSet(CAgentTimer* timer, uint32_t due);
void AgentTimerSetPredicted(CAgentTimer* timer, uint32_t due);
// Takes a timer out of its queue; nothing when it is in none.
void AgentTimerCancel(CAgentTimer* timer);

// Deferred server messages, applied to the synchronised world between timer steps: the unpacked
// message (id, agent, fields) with the movement or turn user value it carries.
void AgentUpdateQueueAdd(uint32_t agent, uint32_t userValue, const void* msg, unsigned bytes);

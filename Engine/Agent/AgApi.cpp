// The agent context in its property slot, the frame step, and the client's reads and commands.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/AgentLocal.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"

#include <cmath>

namespace
{

AgentSendProc s_sendProc = nullptr;

void* IAgentContextCreate()
{
    AgentContext* context = new AgentContext;
    context->scratchA.reserve(64);
    context->scratchB.reserve(64);
    return context;
}

// Agents still there (the shell did not clear them) go without notifications: their clients'
// contexts are going too.
void IAgentContextDestroy(void* slot)
{
    AgentContext* context = (AgentContext*)slot;
    for (AgentWorld& world : context->world)
        for (size_t id = world.agents.size(); id-- > 0;)
            if (CAgent* agent = world.agents[id])
            {
                agent->m_flags = (agent->m_flags | INTERNAL_FLAG_DESTROYING) & ~INTERNAL_FLAG_IN_WORLD;
                delete agent;
            }
    AgentTrackFree(&context->track);
    delete context;
}

CAgent* IRequire(AgentContext* context, unsigned world, uint32_t agent)
{
    ASSERT_TEXT(agent < context->world[world].agents.size(), "index < m_count");
    CAgent* ptr = context->world[world].agents[agent];
    ASSERT_TEXT(ptr, "ptr");
    return ptr;
}

CAgent* IPredicted(uint32_t agent)
{
    return IRequire(AgentGetContext(), WORLD_PREDICTED, agent);
}

void IAssertInside(const AgentContext* context, const Vec2& p)
{
    ASSERT_TEXT(p.x >= context->worldDims.x0, "pos.x >= worldDims.x0");
    ASSERT_TEXT(p.y >= context->worldDims.y0, "pos.y >= worldDims.y0");
    ASSERT_TEXT(p.x <= context->worldDims.x1, "pos.x <= worldDims.x1");
    ASSERT_TEXT(p.y <= context->worldDims.y1, "pos.y <= worldDims.y1");
}

MapPoint IToMap(const AgentPoint& p)
{
    return {p.position.x, p.position.y, p.plane, 0};
}

AgentPoint IFromMap(const MapPoint& p)
{
    return {{p.x, p.y}, p.plane, nullptr};
}

} // namespace

void AgentStartup()
{
    static const bool s_registered = [] {
        PropRegisterFactory(PROP_SLOT_AGENT, IAgentContextCreate);
        PropRegisterDestroy(PROP_SLOT_AGENT, IAgentContextDestroy);
        return true;
    }();
    (void)s_registered;
}

AgentContext* AgentGetContext()
{
    AgentContext* context = (AgentContext*)PropGetSlot(PROP_SLOT_AGENT);
    ASSERT_TEXT(context, "context");
    return context;
}

CAgent* AgentFind(AgentContext* context, unsigned world, uint32_t agent)
{
    const std::vector<CAgent*>& agents = context->world[world].agents;
    return agent < agents.size() ? agents[agent] : nullptr;
}

bool AgentInsideWorld(const AgentContext* context, const Vec2& p)
{
    const Rect& d = context->worldDims;
    return p.x >= d.x0 && p.y >= d.y0 && p.x <= d.x1 && p.y <= d.y1;
}

Vec2 AgentClampToWorld(const AgentContext* context, Vec2 p)
{
    const Rect& d = context->worldDims;
    p.x = std::fmin(std::fmax(p.x, d.x0), d.x1);
    p.y = std::fmin(std::fmax(p.y, d.y0), d.y1);
    return p;
}

void AgentRegisterSend(AgentSendProc send)
{
    s_sendProc = send;
}

void AgentSend(AgentContext* context, uint32_t id)
{
    if (context->track.connection && s_sendProc)
        s_sendProc(context->track.connection, sizeof(id), &id);
}

// ---- The map seam ------------------------------------------------------------------------------

bool AgentMapPointFree(const AgentPoint& p)
{
    return !MapGetCurrent() || MapIsPathPointValid(IToMap(p));
}

float AgentMapObstacleTime(const AgentPoint& p, const Vec2& velocity, float radius, const Rect& search, Vec2* center,
                           float* obstacleRadius)
{
    if (!MapGetCurrent())
    {
        *center = {0, 0};
        *obstacleRadius = 0;
        return INFINITY;
    }
    return MapQueryPathObstacle(IToMap(p), velocity, radius, search, center, obstacleRadius);
}

bool AgentMapWalk(const AgentPoint& p, const Vec2& move, uint32_t maxCount, uint32_t* count, AgentPoint* nodes)
{
    if (!MapGetCurrent())
    {
        nodes[0] = {{p.position.x + move.x, p.position.y + move.y}, p.plane, nullptr};
        *count = 1;
        return true;
    }
    MapPoint found[8];
    ASSERT(maxCount <= 8);
    *count = 0;
    const bool ok = MapTracePath(IToMap(p), move, 1, maxCount, count, found);
    for (uint32_t i = 0; i < *count; ++i)
        nodes[i] = IFromMap(found[i]);
    return ok;
}

float AgentMapPathDistance(const AgentPoint& a, const AgentPoint& b, float limit, bool straight)
{
    if (!MapGetCurrent())
    {
        const float dx = a.position.x - b.position.x, dy = a.position.y - b.position.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        return d <= limit ? d : limit + 1;
    }
    return MapGetPathDistance(IToMap(a), IToMap(b), limit, straight);
}

bool AgentMapFindPath(const AgentPoint& a, const AgentPoint& b, float limit, uint32_t maxCount, uint32_t* count,
                      AgentPoint* nodes)
{
    if (!MapGetCurrent())
    {
        nodes[0] = b;
        *count = 1;
        return true;
    }
    MapPoint found[8];
    ASSERT(maxCount <= 8);
    *count = 0;
    const bool ok = MapFindPath(IToMap(a), IToMap(b), limit, maxCount, count, found);
    for (uint32_t i = 0; i < *count; ++i)
        nodes[i] = IFromMap(found[i]);
    return ok && *count;
}

// ---- Lifecycle --------------------------------------------------------------------------------

static void IUpdateBody(AgentContext* context, uint32_t elapsed)
{
    AgentTrackRate(context, &elapsed);
    AgentTrackApply(context);
    AgentTimerAdvance(context, WORLD_PREDICTED, elapsed);
}

int AgentUpdate(uint32_t elapsedMs)
{
    ASSERT_TEXT((int32_t)elapsedMs >= 0, "(int)elapsedMs >= 0");
    IUpdateBody(AgentGetContext(), elapsedMs);
    return -1;
}

void AgentClear(bool flush)
{
    AgentContext* context = AgentGetContext();
    if (flush)
        AgentUpdate(0);
    else
        ASSERT_TEXT(context->updateQueue.IsEmpty(), "context->updateQueue.IsEmpty()");
    ++context->apiClearing;
    for (unsigned w = 0; w < AGENT_WORLDS; ++w)
    {
        std::vector<CAgent*>& agents = context->world[w].agents;
        for (size_t id = agents.size(); id-- > 0;)
            if (id < agents.size() && agents[id] && !agents[id]->IsDestroying())
                agents[id]->RemoveFromWorld();
    }
    if (flush)
        IUpdateBody(context, 0);
    ASSERT_TEXT(context->apiClearing, "context->apiClearing");
    --context->apiClearing;
}

void AgentSetWorldRect(const Rect& rect)
{
    AgentContext* context = AgentGetContext();
    const Rect d = {rect.x0 - AGENT_WORLD_MARGIN, rect.y0 - AGENT_WORLD_MARGIN, rect.x1 + AGENT_WORLD_MARGIN,
                    rect.y1 + AGENT_WORLD_MARGIN};
    context->worldDims = d;
    const AgentCellRect cells = {(int32_t)std::floor(d.x0 / AGENT_CELL_SIZE), (int32_t)std::floor(d.y0 / AGENT_CELL_SIZE),
                                 (int32_t)std::floor(d.x1 / AGENT_CELL_SIZE) + 1,
                                 (int32_t)std::floor(d.y1 / AGENT_CELL_SIZE) + 1};
    for (AgentWorld& world : context->world)
        world.cells.Resize(cells);
}

void AgentSetConnection(void* connection)
{
    // The connection code also runs in contexts that hold no agents.
    if (AgentContext* context = (AgentContext*)PropGetSlot(PROP_SLOT_AGENT))
        context->track.connection = connection;
}

Rect* AgentGetWorldRect(Rect* out)
{
    *out = AgentGetContext()->worldDims;
    return out;
}

void AgentRegisterDef(uint32_t def, AgentClassFactory factory)
{
    ASSERT_TEXT(def, "agentDef");
    ASSERT_TEXT(def < AGENT_MAX_DEF_COUNT, "agentDef < AGENT_MAX_DEF_COUNT");
    AgentGetContext()->def[def] = {factory, 0, AGENT_DEF_SPACING};
}

void AgentSuppressSyncLog(bool suppress)
{
    AgentGetContext()->syncLogOff = suppress;
}

// ---- Reads ------------------------------------------------------------------------------------

bool AgentIsValid(uint32_t agent)
{
    const CAgent* ptr = AgentFind(AgentGetContext(), WORLD_PREDICTED, agent);
    return ptr && !ptr->IsDestroying();
}

bool AgentGetDef(uint32_t agent, uint32_t* def, void** object)
{
    AgentContext* context = AgentGetContext();
    const CAgent* ptr = AgentFind(context, WORLD_SYNC, agent);
    *def = 0;
    *object = nullptr;
    if (!ptr)
        return false;
    *def = ptr->Def();
    const std::vector<AgentNotifyEntry>& entries = context->notifyQueue.entries;
    *object = agent < entries.size() ? entries[agent].object : nullptr;
    return true;
}

AgentPoint* AgentGetPoint(AgentPoint* out, uint32_t agent)
{
    CAgent* ptr = IPredicted(agent);
    *out = ptr->GetPoint(ptr->Time());
    IAssertInside(AgentGetContext(), out->position);
    return out;
}

Vec2* AgentGetPosition(Vec2* out, uint32_t agent)
{
    AgentPoint p;
    *out = AgentGetPoint(&p, agent)->position;
    return out;
}

Vec2* AgentGetDirection(Vec2* out, uint32_t agent)
{
    CAgent* ptr = IPredicted(agent);
    *out = ptr->GetDirection(ptr->Time());
    return out;
}

Vec2* AgentGetVelocity(Vec2* out, uint32_t agent)
{
    *out = IPredicted(agent)->m_velocity;
    return out;
}

uint32_t AgentGetTeamToken(uint32_t agent)
{
    return IPredicted(agent)->m_teamToken;
}

uint32_t AgentGetTime()
{
    return AgentGetContext()->world[WORLD_SYNC].timerQueue.GetTime();
}

uint32_t AgentGetPredictedTime()
{
    return AgentGetContext()->world[WORLD_PREDICTED].timerQueue.GetTime();
}

// ---- Commands ---------------------------------------------------------------------------------

void AgentMoveTo(uint32_t agent, const AgentPoint& target, float moveSpeed, uint32_t facing, uint32_t userValue)
{
    AgentContext* context = AgentGetContext();
    ASSERT_TEXT(AgentPointIsValid(target), "targetPoint.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(moveSpeed >= AGENT_MIN_MOVE_SPEED, "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    ASSERT_TEXT(moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed <= AGENT_MAX_MOVE_SPEED");
    IAssertInside(context, target.position);
    CAgent* ptr = IRequire(context, WORLD_PREDICTED, agent);
    AgentTrackTakeControl(context, agent);
    if (ptr->m_moveSpeed != moveSpeed || ptr->m_facingMode != (facing & AGENT_FACING_MASK))
        ptr->SetMoveSpeed(moveSpeed, facing & AGENT_FACING_MASK);
    ptr->m_moveUserValue = userValue;
    ptr->MoveTo(target, 0, -1);
    AgentNotifyFlush(context);
}

void AgentStop(uint32_t agent, uint32_t userValue)
{
    CAgent* ptr = IPredicted(agent);
    ptr->m_moveUserValue = userValue;
    ptr->StopMovement();
    AgentNotifyFlush(AgentGetContext());
}

void AgentTurnTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t userValue)
{
    const bool infinite = std::isinf(targetAngle);
    ASSERT_TEXT(infinite || targetAngle >= -(float)M_PI, "infinity || (targetAngle >= -PI)");
    ASSERT_TEXT(infinite || targetAngle <= (float)M_PI, "infinity || (targetAngle <= PI)");
    ASSERT_TEXT(rotationRate > 0, "rotationRate > 0");
    CAgent* ptr = IPredicted(agent);
    ptr->m_turnUserValue = userValue;
    ptr->TurnTo(targetAngle, std::fmax(std::fmin(rotationRate, 62.831856f), 0.03141593f));
}

void AgentStopTurn(uint32_t agent, uint32_t userValue)
{
    CAgent* ptr = IPredicted(agent);
    ptr->m_turnUserValue = userValue;
    ptr->StopTurn();
    AgentNotifyFlush(AgentGetContext());
}

void AgentSetFacing(uint32_t agent, const Vec2& direction, uint32_t facing)
{
    ASSERT_TEXT(!(facing & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    AgentContext* context = AgentGetContext();
    CAgent* ptr = IRequire(context, WORLD_PREDICTED, agent);
    AgentTrackTakeControl(context, agent);
    ptr->SetFacingByMode(direction, facing);
}

void AgentReleaseControl(uint32_t agent)
{
    AgentTrackDropControl(AgentGetContext(), agent);
}

void AgentResyncAll()
{
    AgentContext* context = AgentGetContext();
    AgentResync(context);
    AgentNotifyFlush(context);
}

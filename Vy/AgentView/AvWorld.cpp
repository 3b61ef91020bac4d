/*
 * Binds the agent view's table of world queries to the real engine. Engine calls whose signature
 * already fits are entered directly; those that fill a caller's struct or want an extra argument
 * go through small adapters. g_avWorld starts at this table, so no setup call is needed.
 */
#include "Vy/AgentView/AvWorld.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"

static void IAgentPoint(uint32_t agent, float* x, float* y, uint32_t* plane)
{
    AgentPoint p;
    AgentGetPoint(&p, agent);
    *x = p.position.x;
    *y = p.position.y;
    *plane = p.plane;
}

static Vec2 IAgentDirection(uint32_t agent)
{
    Vec2 v;
    // The dereference copies the vector out before the local v goes away.
    return *AgentGetDirection(&v, agent);
}

static Vec2 IAgentVelocity(uint32_t agent)
{
    Vec2 v;
    return *AgentGetVelocity(&v, agent);
}

static Rect IMapRect()
{
    Rect r;
    return *MapGetRect(&r);
}

static const uint32_t* IVisibilityBits(unsigned kind, unsigned level)
{
    return MapGetVisLevel(kind, level, nullptr);
}

// Entries are matched by position, so they must keep the order of the fields in AvWorld.
static const AvWorld s_real = {IAgentPoint,      IAgentDirection,          IAgentVelocity,
                               AgentIsValid,     MapQueryAltitude,         MapGetAltitude,
                               MapQueryTerrainIntersect, IMapRect,        IVisibilityBits,
                               MapGetWaterSurfaceZ,      MapQueryTerrainLine,      MapGetSurfaceType,
                               MapGetEnvWaterMode};
const AvWorld* g_avWorld = &s_real;

void AvWorldSetForTests(const AvWorld* world)
{
    g_avWorld = world ? world : &s_real;
}

// What the agent view asks of the world: the agents' points, directions and velocities, and the
// map's ground, rays and visible cells. One table of procedures, the real agents and map by
// default; tests put fakes in (a flat or stepped ground, agents that stand where the test says)
// with AvWorldSetForTests, and null restores the real table.
//
// Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

struct MapPoint;

struct AvWorld
{
    // {x, y, plane} of the agent now.
    void (*agentPoint)(uint32_t agent, float* x, float* y, uint32_t* plane);
    Vec2 (*agentDirection)(uint32_t agent); // may be (0, 0)
    Vec2 (*agentVelocity)(uint32_t agent);
    bool (*agentIsValid)(uint32_t agent);
    // Ground under {x, y, plane} within the search radius: altitude (z) and normal.
    bool (*queryAltitude)(const MapPoint& point, float radius, float* altitude, Vec3* normal);
    float (*getAltitude)(const MapPoint& point, float radius);
    // Lowers *distance to the terrain's hit along the unit direction; false without a hit.
    bool (*terrainIntersect)(const Vec3& origin, const Vec3& direction, float* distance);
    Rect (*mapRect)();
    // The map's visibility bits of a kind (0, 1) at a level; null without.
    const uint32_t* (*visibilityBits)(unsigned kind, unsigned level);
    float (*waterLevel)(); // z of the water surface
    // The ground's profile under the segment as (x, y, z) points from start to end; false (the
    // points then meaningless) where there is no terrain.
    bool (*terrainLine)(const Vec2& start, const Vec2& end, TArray<Vec3>* points);
    uint32_t (*surfaceType)(const MapPoint& point); // the ground's surface code
    uint32_t (*waterKind)(); // the map's kind of water: 0 none, 1..3 the kinds with their own effects
};

// The table in use; inline, since every view asks it several times a frame.
extern const AvWorld* g_avWorld;
inline const AvWorld& AvWorldGet()
{
    return *g_avWorld;
}
void AvWorldSetForTests(const AvWorld* world);

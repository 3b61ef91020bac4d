// What the camera asks of the world: the agents' views, the controlled character, the map's
// ground and sight, the game state and the running cinematic. One table of procedures, the real
// agent view, character client and map by default; tests put fakes in (a flat, sloped or walled
// ground, agents that stand where the test says) with GmCamWorldSetForTests, and null restores
// the real table.
//
// Threads: the interface's frame thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/MapComponent.h"

struct GmCamWorld
{
    // Agent views.
    bool (*agentValid)(uint32_t agent);
    Vec3 (*agentPosition)(uint32_t agent);
    Vec2 (*agentDirection)(uint32_t agent);
    float (*agentHeight)(uint32_t agent);
    uint32_t (*agentViewFlags)(uint32_t agent); // bit 0x2000: the follow camera looks lower
    uint32_t (*agentStat)(uint32_t agent);      // bit 0x10: the orbit camera looks at the feet
    uint32_t (*agentTeamToken)(uint32_t agent);
    // The agents of the kinds in the mask, all of them or those inside the rectangle.
    void (*collectAgents)(const Rect* rect, uint32_t kindMask, TArray<uint32_t>* out);
    uint32_t (*controlledAgent)();
    void (*setAgentAlpha)(uint32_t agent, uint8_t alpha);

    // The controlled character.
    Vec2 (*heading)();
    void (*setHeading)(const Vec2& dir);
    void (*setControlledHidden)(bool hidden);
    bool (*headingChangedRecently)(unsigned ms);
    bool (*markerPosition)(uint32_t marker, Vec2* out);

    // The map: altitude at a point of plane 0; the sight line a..b (true and the fraction where
    // it is blocked); the terrain profile (at least two points); the map rectangle; the terrain's
    // vertex rectangle and a reader of its heights; the terrain budget.
    float (*altitude)(const Vec2& point);
    bool (*sight)(const Vec3& a, const Vec3& b, float* fraction);
    bool (*terrainLine)(const Vec2& start, const Vec2& end, TArray<Vec3>* points);
    Rect (*mapRect)();
    MapTileRect (*terrainVertexRect)();
    bool (*terrainHeights)(const MapTileRect& rect, MapHeightCursor* cursor);
    void (*setTerrainBudget)(unsigned budget);

    // Game state.
    uint32_t (*missionId)();
    bool (*cameraFollowsPlayer)(); // the server feature "CameraFollowsPlayer"
    float (*random)();             // [0, 1)
    // Advances the running cinematic: eye, target, field of view and flags (bit 0 ended, bit 1
    // smooth).
    void (*cinematicCamera)(float dt, Vec3* eye, Vec3* target, float* fov, uint32_t* flags);
    void (*postChatLine)(const char* text); // the free camera's position line, chat channel 10
};

const GmCamWorld& GmCamWorldGet();
void GmCamWorldSetForTests(const GmCamWorld* world);

// The proximity tracker: the agents near the controlled character that the player can talk to,
// pick up or use (world actions 2, 3, 5). The game view calls GmProximityUpdate every interface
// frame: an agent farther than 156 (or without a view) leaves at once; five times a second a
// rescan adds the agents within 138. Each change is broadcast game-wide as GM_PROXIMITY_ENTERED
// or GM_PROXIMITY_LEFT with a GmProximityEntry. An agent keeps the action it joined with while it
// stays listed. While the player observes, nothing joins; leaving still runs.
//
// One tracker for the process; GmProximityClear empties it (last first, each broadcast). The
// game is reached through GmProximityWorld (the real agent view by default). Interface thread
// only.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <cstdint>
#include <vector>

enum : uint32_t
{
    GM_PROXIMITY_ENTERED = 0x10000144, // wparam -> GmProximityEntry
    GM_PROXIMITY_LEFT = 0x10000145,    // wparam -> GmProximityEntry
    GM_PROXIMITY_QUERY = 0x0301FEB1,   // the agent view's selection query of the candidates
};

constexpr float GM_PROXIMITY_ENTER = 138, GM_PROXIMITY_LEAVE = 156;
constexpr float GM_PROXIMITY_SCAN_SECONDS = 0.2f;

struct GmProximityEntry
{
    uint32_t agent;
    uint32_t action;
};

struct GmProximityWorld
{
    bool (*valid)(uint32_t agent);
    bool (*position)(uint32_t agent, Vec3* out);
    uint32_t (*controlled)(); // the controlled agent when it is a live agent, else 0
    // The controlled character's position as the agent view last recorded it (AvGetReferencePoint).
    bool (*controlledPosition)(Vec3* out);
    bool (*observing)();
    // The agents matching the query whose points lie in the rectangle of the map plane.
    void (*queryRect)(const Rect& rect, uint32_t query, std::vector<uint32_t>* out);
    uint32_t (*worldAction)(uint32_t agent); // GmGetWorldAction
};

void GmProximitySetWorld(const GmProximityWorld* world); // null: the real agent view

// True for the actions the tracker lists: talk, pick up and use.
bool GmIsProximityAction(uint32_t action);
void GmProximityUpdate(float seconds);
void GmProximityClear();
// The entries in the order they joined.
std::vector<GmProximityEntry> GmProximityEntries();

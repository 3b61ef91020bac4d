// Where a location lies on the world map and whether it may be shown or travelled to: the plain
// queries the map window, the world map, the location tags, the info panel, the frontier and the
// compass share. They keep no state; what they read of the game comes through GmMapWorld, which
// tests replace.
//
// All positions are map units of the world map (x right, y down), as the mission rows hold them.
// Interactive thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/MathTypes.h"
#include "Vy/Char/CharCli.h"

#include <cstdint>

struct GuildCliLocation;

// Mission flags the map reads.
enum : uint32_t
{
    GM_MAP_MISSION_HIDDEN = 0x20,
    GM_MAP_MISSION_NO_TRAVEL = 0x10000, // never counted as "not visited"
    GM_MAP_MISSION_STATIC_IMAGE = 0x40000,
    GM_MAP_MISSION_SUCCESSOR = 0x8000000,
};

// GmMapGetLocationFlags: the low word's bits; the high word is 1 for a location not yet visited.
enum : uint32_t
{
    GM_MAP_LOCATION_TRAVEL = 0x1,
    GM_MAP_LOCATION_TAG = 0x2,
    GM_MAP_LOCATION_QUEST_TAG = 0x4,
    GM_MAP_LOCATION_NOT_VISITED = 0x10000,
};

// Game-wide messages the map's windows take.
enum : uint32_t
{
    GM_MAP_UI_TERRITORY = 0x100000CD, // faction territory or alliance ownership changed
};

constexpr unsigned GM_MAP_CELL = 32;            // map units of one explored cell
constexpr float GM_MAP_WORLD_PER_UNIT = 96.0f;  // world units of one map unit
constexpr unsigned GM_MAP_PORT_MISSION = 857;   // joins the port list of its world once visited

struct GmMapRect
{
    int32_t x0, y0, x1, y1;
};

inline bool GmMapRectIsZero(const GmMapRect& r)
{
    return !r.x0 && !r.y0 && !r.x1 && !r.y1;
}

// What the map reads of a mission's row.
struct GmMapMissionRow
{
    uint32_t world;
    uint32_t type; // 4 = guild hall
    uint32_t flags;
    uint32_t factionThreshold; // 0 = none; else the location is alliance-controlled, this its key
    uint32_t locationKind;
    uint32_t successor; // MISSIONS unless GM_MAP_MISSION_SUCCESSOR
    int32_t pinX, pinY; // (0, 0) = none
    GmMapRect outpostRect;
    GmMapRect gameRect;
    uint32_t staticMapFile; // archive file id, 0 = none
    uint32_t nameText;
    uint32_t challenge; // the quest tied to the location: its done bit redraws the tag
};

struct GmMapWorld
{
    // False for a mission beyond the table.
    bool (*missionRow)(uint32_t mission, GmMapMissionRow* out);
    uint32_t (*chapterPort)(unsigned chapter); // chapters 0-5; MISSIONS = none
    uint32_t (*mapKind)();                     // MISSION_MAP_*
    uint32_t (*world)();
    uint32_t (*mission)();
    uint32_t (*missionFlags)();
    bool (*isObserver)();
    CharBitSet (*visitedMaps)();
    uint32_t (*localPlayerFlag11)();
    uint32_t (*activeQuestMap)(); // MISSIONS without an active quest
    uint32_t (*factionValue)();
    CharMapDims (*exploredDims)();
    CharBitSet (*exploredBits)();
    Rect (*mapRect)(); // the current map's world rectangle
    // The alliance holding an alliance-controlled location, by the row's key; null for none.
    const GuildCliLocation* (*locationOwner)(uint32_t key);
};

// The game's clients (the default); tests pass their own, null restores the default. Every entry
// must be set.
void GmMapSetWorld(const GmMapWorld* world);
const GmMapWorld& GmMapGetWorld();

// The row of a mission, all zero with successor MISSIONS for one beyond the table.
GmMapMissionRow GmMapGetMissionRow(uint32_t mission);

// In an outpost the outpost rectangle (the game rectangle when it is all zero), elsewhere the
// game rectangle (the outpost rectangle when it is all zero).
GmMapRect GmMapGetMissionRect(uint32_t mission);
// A world position on the map whose world rectangle is the area; an empty area gives its corner.
Vec2 GmMapWorldToMap(const GmMapRect& area, Vec2 world);
// Where a mission's pin stands: (+inf, +inf) for none, an empty area or another world.
Vec2 GmMapGetMissionPin(const GmMapRect& area, uint32_t mission);
uint32_t GmMapGetLocationFlags(uint32_t mission);
uint32_t GmMapGetRegionKind(uint32_t mission);
// The alliance holding a location of the guild location list (the row's key), null for a location
// outside the list or held by none.
const struct GuildCliLocation* GmMapGetLocationOwner(uint32_t mission);
uint32_t GmMapRegionStyle(uint32_t kind);
uint32_t GmMapGetActiveQuestMap();
int GmMapFootprintsAllowed(uint32_t mapKind, uint32_t missionFlags);
int GmMapUsesStaticImage();
// Whether the explored grid holds the cell of a map point. An empty grid has everything explored;
// a point outside the grid (negative or beyond it, or not a number) is unexplored.
int GmMapIsExplored(Vec2 point);
// What of the character's progress decides a location's kind.
struct GmMapLocationProgress
{
    CharBitSet completed[2];  // the completion set of each pair of the character's mission sets
    uint32_t completion;      // the mission's completion flags (first pair)
    CharBitSet challengeDone; // the done bits of the character's quests
};
// The kind a location shows as: the game interface's mission status (GmApiMissionStatusOf) of the
// map world's row and the progress.
uint32_t GmMapGetLocationKind(uint32_t mission, const GmMapLocationProgress& progress);
// The ports reachable by sea from the source world (below WORLDS).
void GmMapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* ports);

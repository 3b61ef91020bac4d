// Missions (every map of the game), the world maps and their tiles.
#pragma once

#include "Vy/Const/Const.h"

constexpr unsigned MISSIONS = 877; // also "no mission"
constexpr unsigned WORLDS = 9;
constexpr unsigned CONST_WORLDS_WITH_MISSIONS = 6;
constexpr unsigned CONST_WORLDS_WITH_TILES = 7;
constexpr unsigned CONST_MISSION_CHAPTER_ROWS = 6;

// Mission flags the client reads.
enum : uint32_t
{
    MISSION_FLAG_WORLD_LOCATION = 0x20,
    MISSION_FLAG_PARTY_MIN = 0x100,
    MISSION_FLAG_VIEW = 0x400,
    MISSION_FLAG_PORT = 0x10000,
    MISSION_FLAG_PVP = 0x40000,
    MISSION_FLAG_SUCCESSOR = 0x8000000,
    MISSION_FLAG_EFFECTS = 0x10000000,
};

struct ConstRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct ConstMissionClientData
{
    uint32_t chapter;
    uint32_t world; // 0 to 5; 9 = none
    uint32_t region;
    uint32_t mapType;
    uint32_t flags;
    uint32_t imageFileId;
    uint32_t partyMin;
    uint32_t partySize;
    uint32_t partySizeAdjust;
    uint32_t playerMax;
    uint32_t locationKey;
    uint32_t faction; // 0, 1; 4 = none
    uint32_t levelMin;
    uint32_t levelMax;
    uint32_t challenge;
    uint32_t successor; // MISSIONS unless MISSION_FLAG_SUCCESSOR
    uint32_t iconX;
    uint32_t iconY;
    ConstRect outpostRect;
    ConstRect gameRect;
    uint32_t mapImageFileId;
    uint32_t observeIndex;
    uint32_t name;
    uint32_t description;
};

struct ConstMissionChapterData
{
    uint32_t mission[3]; // the first is the chapter's port; MISSIONS = none
    uint32_t worldCount;
    const uint32_t* worlds;
};

struct ConstWorldData
{
    uint32_t group;
    uint32_t chunkCX;
    uint32_t chunkCY;
    uint32_t parchmentCX;
    uint32_t parchmentCY;
    uint32_t tileSize;
    uint32_t satelliteCX;
    uint32_t satelliteCY;
    uint32_t offsetX;
    uint32_t offsetY;
    uint32_t width;
    uint32_t height;
};

struct ConstWorldMapCoord
{
    uint32_t x;
    uint32_t y;
};

const ConstMissionClientData* ConstMissionGetClientData(unsigned mission);
const ConstMissionChapterData* ConstMissionGetChapterData(unsigned chapter);
const uint32_t* ConstMissionGetWorldMissions(unsigned world, unsigned* count);
// The icon of an observable game of the map: type 3 gives 0, type 16 30, mission 75 3; else
// observeIndex 0 none (-1), 1 to 6 icon 1, 7 and above icon 2.
int ConstMissionGetObserveIcon(unsigned mission);
const ConstWorldData* ConstWorldGetData(unsigned world);
// The archive name of a tile (row-major, y * CX + x); null for worlds 7 and 8 and for a missing
// tile.
const ConstArchiveName* ConstWorldMapGetChunkTile(unsigned world, ConstWorldMapCoord chunk);
const ConstArchiveName* ConstWorldMapGetParchmentTile(unsigned world, ConstWorldMapCoord chunk);
const ConstArchiveName* ConstWorldMapGetSatelliteTile(unsigned world, ConstWorldMapCoord chunk);

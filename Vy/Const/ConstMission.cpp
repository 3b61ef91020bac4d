/*
 * Lookups for missions, worlds and world map tiles, served from static tables. The plain getters
 * assert the index and return a pointer into the table, while the observe icon is chosen by a
 * chain of special cases. The three tile functions share IGetTile, which turns a grid position
 * into a list offset using the world's dimensions. Null from them means that there is no tile, not
 * that an error occurred.
 */
#include "Vy/Const/ConstLocal.h"

#include "Base/Rtl/Err.h"

const ConstMissionClientData* ConstMissionGetClientData(unsigned mission)
{
    ASSERT_TEXT(mission < CONST_ARRSIZE(g_constMission), "index < arrsize(s_missionClientData)");
    return &g_constMission[mission];
}

const ConstMissionChapterData* ConstMissionGetChapterData(unsigned chapter)
{
    ASSERT_TEXT(chapter < CONST_ARRSIZE(g_constMissionChapter),
                "index < arrsize(s_missionChapterData)");
    return &g_constMissionChapter[chapter];
}

const uint32_t* ConstMissionGetWorldMissions(unsigned world, unsigned* count)
{
    ASSERT_TEXT(world < CONST_ARRSIZE(g_constWorldMissions), "index < arrsize(s_worldMissions)");
    *count = g_constWorldMissions[world].count;
    // The pointer refers to the table's own storage and is valid for exactly *count entries.
    return g_constWorldMissions[world].ids;
}

int ConstMissionGetObserveIcon(unsigned mission)
{
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    for (const auto& typeIcon : g_constObserveIconTypes)
    {
        if (row->mapType == typeIcon[0])
            return (int)typeIcon[1];
    }
    // Reached only when no map type matched, so this exception cannot override the type icons.
    if (mission == g_constObserveIconMission[0])
        return (int)g_constObserveIconMission[1];
    if (!row->observeIndex)
        return -1;
    return row->observeIndex <= 6 ? 1 : 2;
}

const ConstWorldData* ConstWorldGetData(unsigned world)
{
    ASSERT_TEXT(world < CONST_ARRSIZE(g_constWorld), "index < arrsize(s_worldData)");
    return &g_constWorld[world];
}

namespace
{

// The values are used directly as the last index of g_constWorldTiles, so their order must match
// that table.
enum IWorldTileKind
{
    WORLD_TILE_CHUNK,
    WORLD_TILE_PARCHMENT,
    WORLD_TILE_SATELLITE,
};

const ConstArchiveName* IGetTile(unsigned world, ConstWorldMapCoord chunk, IWorldTileKind kind)
{
    ASSERT_TEXT(world < WORLDS, "world < WORLDS");
    // Worlds 7 and 8 are valid but have no tile lists; returning here keeps them from indexing
    // past g_constWorldTiles.
    if (world >= CONST_WORLDS_WITH_TILES)
        return nullptr;
    const ConstWorldData& worldData = g_constWorld[world];
    unsigned cx;
    switch (kind)
    {
        case WORLD_TILE_CHUNK:
            ASSERT(chunk.x < worldData.chunkCX);
            ASSERT(chunk.y < worldData.chunkCY);
            cx = worldData.chunkCX;
            break;
        case WORLD_TILE_PARCHMENT:
            ASSERT_TEXT(chunk.x < worldData.parchmentCX, "chunk.x < worldData.parchmentCX");
            ASSERT_TEXT(chunk.y < worldData.parchmentCY, "chunk.y < worldData.parchmentCY");
            cx = worldData.parchmentCX;
            break;
        default:
            ASSERT_TEXT(chunk.x < worldData.satelliteCX, "chunk.x < worldData.satelliteCX");
            ASSERT_TEXT(chunk.y < worldData.satelliteCY, "chunk.y < worldData.satelliteCY");
            cx = worldData.satelliteCX;
            break;
    }
    const ConstNameList& files = g_constWorldTiles[world][kind];
    // In a grid 10 wide, position (2, 3) gives 3 * 10 + 2 = 32.
    const unsigned offset = chunk.y * cx + chunk.x;
    // Catches a tile list shorter than the grid that the world's row describes.
    ASSERT(offset < files.count);
    return files.names[offset].chars[0] ? &files.names[offset] : nullptr;
}

} // namespace

const ConstArchiveName* ConstWorldMapGetChunkTile(unsigned world, ConstWorldMapCoord chunk)
{
    return IGetTile(world, chunk, WORLD_TILE_CHUNK);
}

const ConstArchiveName* ConstWorldMapGetParchmentTile(unsigned world, ConstWorldMapCoord chunk)
{
    return IGetTile(world, chunk, WORLD_TILE_PARCHMENT);
}

const ConstArchiveName* ConstWorldMapGetSatelliteTile(unsigned world, ConstWorldMapCoord chunk)
{
    return IGetTile(world, chunk, WORLD_TILE_SATELLITE);
}

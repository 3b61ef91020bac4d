// Fuzz target of map loading: arbitrary bytes loaded as a bloated client map (container, component
// table, record streams, Dependencies chunks, parameters, mission points, lights, visibility
// heights, locations, cube maps, occluders, map sounds), expanded as a stripped one and, when that
// succeeds, the expansion loaded too; a loaded map's queries of its own components are asked
// (visibility heights of every chunk, occluders and cube maps near a few points, mission starts).
// Any fault shows as a sanitizer report; refusals are expected and only logged. Run with
// FUZZ_MAP_SEEDS=<dir> it writes seed maps from the test-side writer there instead.
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapParams.h"
#include "Engine/Map/Occluders/MapOccluders.h"
#include "Engine/Map/Services/MsProgress.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/MapFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void WriteSeed(const char* folder, const char* name, const mapfile::Bytes& bytes)
{
    const std::string path = std::string(folder) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

// Seeds: the writer's client map in both stages and sizes, and a few with odd components.
void WriteSeeds(const char* folder)
{
    WriteSeed(folder, "bloated.map", mapfile::ClientMap(mapfile::STAGE_BLOATED).Save());
    WriteSeed(folder, "stripped.map", mapfile::ClientMap(mapfile::STAGE_STRIP).Save());
    WriteSeed(folder, "wide.map", mapfile::ClientMap(mapfile::STAGE_BLOATED, 5, 3).Save());
    mapfile::Container withDeps = mapfile::ClientMap(mapfile::STAGE_BLOATED);
    withDeps.Dependencies(mapfile::WATER, mapfile::STAGE_BLOATED, mapfile::Dependencies({u"w1", u"w2"}));
    withDeps.Data(mapfile::TERRAIN, mapfile::STAGE_BLOATED, {1, 2, 3, 4});
    WriteSeed(folder, "deps.map", withDeps.Save());
    mapfile::Container minimal;
    minimal.Data(mapfile::HEADER, mapfile::STAGE_BLOATED, mapfile::Header());
    minimal.Data(mapfile::PARAMS, mapfile::STAGE_BLOATED, mapfile::Params(-3072, -3072, 3072, 3072));
    WriteSeed(folder, "minimal.map", minimal.Save());
}

void Exercise(MapData* map)
{
    const MapParams& p = map->params;
    if (map->visData)
        for (unsigned row = 0; row < map->visData->chunksY && row < 64; ++row)
            for (unsigned column = 0; column < map->visData->chunksX && column < 64; ++column)
            {
                MapVisCell cells[256];
                for (MapVisCell& cell : cells)
                    cell = {0, 0};
                MapVisDataApplyHeights(map->visData, column, row, cells);
            }
    const Vec3 points[3] = {{p.x0, p.y0, 0}, {0, 0, 0}, {p.x1, p.y1, -1000}};
    for (const Vec3& point : points)
    {
        if (map->occluders)
        {
            TArray<Vec3> corners;
            unsigned count = 0;
            MapOccludersGather(map->occluders, point, &corners, &count);
        }
        if (map->cubeMap)
            CubeMapFindNearest(map->cubeMap, point);
    }
    for (unsigned type = 0; type < MAP_MISSION_START_TYPES; ++type)
        MapMissionGetStart(&map->mission, type, MapMissionGetStartCount(&map->mission, type) / 2);
    MapFreeData(map);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("FUZZ_MAP_SEEDS"))
    {
        WriteSeeds(folder);
        exit(0);
    }
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    atexit([] { PropContextSet(nullptr); }); // the process ends on the default context
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    // A block of exactly the input's size, so reads past the end are caught.
    uint8_t* copy = (uint8_t*)MemAlloc(size, 0, __FILE__, __LINE__);
    memcpy(copy, data, size);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    if (MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"fuzz.map", 0, (unsigned)size, copy, &progress))
        Exercise(map);
    TArray<uint8_t> expanded;
    MsProgressInit(&progress, nullptr, 0);
    if (MapBloatData(u"fuzz.map", (unsigned)size, copy, MAP_TYPE_CLIENT, MAP_STAGE_BLOATED, &progress, &expanded,
                     nullptr, nullptr) &&
        expanded.Count())
    {
        MsProgressInit(&progress, nullptr, 0);
        if (MapData* map =
                MapLoadData(MAP_TYPE_CLIENT, u"fuzz.map", 0, expanded.Count(), expanded.Ptr(), &progress))
            Exercise(map);
    }
    TArray<char16_t> names;
    MapDependenciesRead((unsigned)size, copy, &names);
    MemFree(copy);
    return 0;
}

// Handler rows of the header and of the components kept in the module's folders: locations, cube
// maps, occluders and map sounds.
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/Locations/Loc.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapParams.h"
#include "Engine/Map/Occluders/MapOccluders.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Sound/MapSounds.h"

namespace
{

constexpr unsigned MAP_HEADER_BYTES = 8;

void IRequireBloatedStage(unsigned stage)
{
    ASSERT_TEXT(stage == MAP_STAGE_BLOATED, "No valid case for switch variable 'stage'");
}

bool IHeaderLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data, const char16_t*,
                 MsProgress*, MapData*)
{
    const uint8_t* p = (const uint8_t*)data;
    if (!data || bytes < MAP_HEADER_BYTES || LeLoad32(p) != MAP_HEADER_SIGNATURE)
        return false;
    const uint32_t version = LeLoad32(p + 4);
    if (version != MAP_HEADER_VERSION)
    {
        LogMsg(LOG_ERROR, "Map incorrect header version (found %u, expected %u)", version, MAP_HEADER_VERSION);
        return false;
    }
    return true;
}

bool IHeaderWrite(const MapData*, unsigned, unsigned, TArray<uint8_t>* out)
{
    LeAppend32(out, MAP_HEADER_SIGNATURE);
    LeAppend32(out, MAP_HEADER_VERSION);
    return true;
}

void ILocCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->locations, "!map->locations");
    map->locations = LocCreate();
}

void ILocFree(unsigned stage, MapData* map)
{
    IRequireBloatedStage(stage);
    LocDestroy(map->locations);
    map->locations = nullptr;
}

bool ILocLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data, const char16_t*,
              MsProgress*, MapData* map)
{
    IRequireBloatedStage(stage);
    ASSERT_TEXT(!map->locations, "!map->locations");
    map->locations = LocLoad(bytes, data);
    return map->locations != nullptr;
}

bool ILocBloat(unsigned stage, unsigned mapType, unsigned bytes, const void* data, const char16_t*, MapBloatState*,
               MsProgress*, TArray<uint8_t>* out)
{
    if (stage != MAP_STAGE_BLOATED)
        return true;
    ASSERT_TEXT(mapType != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    return LocBloat(bytes, data, out);
}

void ICubeCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    map->cubeMap = CubeMapCreateEmpty();
}

void ICubeFree(unsigned, MapData* map)
{
    CubeMapDestroy(map->cubeMap);
    map->cubeMap = nullptr;
}

bool ICubeLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data, const char16_t*,
               MsProgress*, MapData* map)
{
    IRequireBloatedStage(stage);
    map->cubeMap = CubeMapCreate(bytes, data);
    return map->cubeMap != nullptr;
}

void IOccludersCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    map->occluders = MapOccludersCreateEmpty();
}

void IOccludersFree(unsigned, MapData* map)
{
    MapOccludersDestroy(map->occluders);
    map->occluders = nullptr;
}

bool IOccludersLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                    const char16_t*, MsProgress*, MapData* map)
{
    IRequireBloatedStage(stage);
    map->occluders = MapOccludersCreate(bytes, data);
    return map->occluders != nullptr;
}

void ISoundCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    ASSERT_TEXT(map->environment, "map->environment");
    map->sound = MapSoundsCreateEmpty();
}

void ISoundFree(unsigned, MapData* map)
{
    MapSoundsDestroy(map->sound);
    map->sound = nullptr;
}

bool ISoundLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                const char16_t* dependencies, MsProgress*, MapData* map)
{
    IRequireBloatedStage(stage);
    map->sound = MapSoundsCreate(bytes, data, dependencies);
    return map->sound != nullptr;
}

} // namespace

void IMapBuiltinRows(MapComponentRow* rows)
{
    MapComponentRow& header = rows[MAP_COMPONENT_HEADER];
    header.load = IHeaderLoad;
    header.write = IHeaderWrite;
    MapComponentRow& locations = rows[MAP_COMPONENT_LOCATIONS];
    locations.create = ILocCreate;
    locations.free = ILocFree;
    locations.load = ILocLoad;
    locations.bloat = ILocBloat;
    MapComponentRow& cube = rows[MAP_COMPONENT_CUBEMAP];
    cube.create = ICubeCreate;
    cube.free = ICubeFree;
    cube.load = ICubeLoad;
    MapComponentRow& occluders = rows[MAP_COMPONENT_OCCLUDERS];
    occluders.create = IOccludersCreate;
    occluders.free = IOccludersFree;
    occluders.load = IOccludersLoad;
    MapComponentRow& sound = rows[MAP_COMPONENT_SOUND];
    sound.create = ISoundCreate;
    sound.free = ISoundFree;
    sound.load = ISoundLoad;
    IMapParamsRows(rows);
}

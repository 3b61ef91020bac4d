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

// The row of a component kept in one MapData field: made empty, made from its chunk (bloated
// maps only) and destroyed by three functions of its module.
template <typename T, T* MapData::*Field, T* (*Empty)(), T* (*Make)(unsigned, const void*), void (*Destroy)(T*)>
MapComponentRow IObjectRow()
{
    MapComponentRow row;
    row.create = [](const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
    {
        ASSERT_TEXT(!(map->*Field), "!map->component");
        map->*Field = Empty();
    };
    row.free = [](unsigned, MapData* map)
    {
        Destroy(map->*Field);
        map->*Field = nullptr;
    };
    row.load = [](unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                  const char16_t*, MsProgress*, MapData* map)
    {
        IRequireBloatedStage(stage);
        ASSERT_TEXT(!(map->*Field), "!map->component");
        map->*Field = Make(bytes, data);
        return map->*Field != nullptr;
    };
    return row;
}

bool ILocBloat(unsigned stage, unsigned mapType, unsigned bytes, const void* data, const char16_t*, MapBloatState*,
               MsProgress*, TArray<uint8_t>* out)
{
    if (stage != MAP_STAGE_BLOATED)
        return true;
    ASSERT_TEXT(mapType != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    return LocBloat(bytes, data, out);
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
    rows[MAP_COMPONENT_LOCATIONS] = IObjectRow<LocData, &MapData::locations, LocCreate, LocLoad, LocDestroy>();
    rows[MAP_COMPONENT_LOCATIONS].bloat = ILocBloat;
    rows[MAP_COMPONENT_CUBEMAP] =
        IObjectRow<CubeMapSet, &MapData::cubeMap, CubeMapCreateEmpty, CubeMapCreate, CubeMapDestroy>();
    rows[MAP_COMPONENT_OCCLUDERS] =
        IObjectRow<COccluders, &MapData::occluders, MapOccludersCreateEmpty, MapOccludersCreate, MapOccludersDestroy>();
    MapComponentRow& sound = rows[MAP_COMPONENT_SOUND];
    sound.create = ISoundCreate;
    sound.free = ISoundFree;
    sound.load = ISoundLoad;
    IMapParamsRows(rows);
}

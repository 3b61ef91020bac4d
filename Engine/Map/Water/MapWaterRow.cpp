// The water's row of the map's component table and its services.
#include "Engine/Map/Water/MapWater.h"

#include "Base/Rtl/Err.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/Services/MsChunk.h"

namespace
{

void IWaterRowCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->water, "!map->water");
    map->water = MapWaterCreateEmpty();
}

// Works on a map without water too, since the destroy call ignores null. Clearing the pointer lets
// a later create or load pass its assertion.
void IWaterRowFree(unsigned, MapData* map)
{
    MapWaterDestroy(map->water);
    map->water = nullptr;
}

bool IWaterRowLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                   const char16_t* dependencies, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->water, "!map->water");
    // At other stages the payload and names are ignored and the load succeeds with an empty water.
    if (stage != MAP_STAGE_BLOATED)
    {
        map->water = MapWaterCreateEmpty();
        return true;
    }
    // Null data forces the size to 0, whatever was passed. An empty name string becomes null,
    // meaning no names; passed on as a list, it would hold fewer than 32 and be refused.
    map->water = MapWaterCreate(data ? bytes : 0, data, dependencies && *dependencies ? dependencies : nullptr);
    // On refusal the map is left with a null water.
    return map->water != nullptr;
}

bool IWaterRowBloat(unsigned, unsigned, unsigned, const void*, const char16_t*, MapBloatState*, MsProgress*,
                    TArray<uint8_t>*)
{
    return true; // stored as read
}

} // namespace

void MapWaterRegister()
{
    // Starts from the existing row, so fields not assigned below keep their values.
    MapComponentRow row = MapGetComponentRow(MAP_COMPONENT_WATER);
    row.create = IWaterRowCreate;
    row.free = IWaterRowFree;
    row.load = IWaterRowLoad;
    row.bloat = IWaterRowBloat;
    MapWaterServices services = {};
    services.getSurfaceZ = [](MapWater* water) { return MapWaterGetSurfaceZ(water); };
    services.collectModel = [](MapWater* water, TArray<HGrModel>* models) { MapWaterCollectModel(water, models); };
    // Unpacks the array into the count and pointer that the water's function takes.
    services.renderReflection = [](MapWater* water, TArray<HGrModel>* models)
    { MapWaterRenderReflection(water, models->Count(), models->Ptr()); };
    MapRegisterWater(row, services);
}

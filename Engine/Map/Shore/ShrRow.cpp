/*
 * Connects the shore to the map through a component row and a table of services. ShrRegister fills
 * in both and hands them over together; the map then reaches the shore through these functions.
 * They share the one pointer `map->shore`: create and load expect it to be null, and free clears
 * it so that either can run again.
 */
#include "Engine/Map/Shore/ShrRow.h"

#include "Base/Rtl/Err.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Shore/Shr.h"

namespace
{

void IShrRowCreate(const Vec2* size, unsigned, unsigned, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->shore, "!map->shore");
    map->shore = ShrCreate(MapGetComponentRect(map, size));
}

void IShrRowFree(unsigned, MapData* map)
{
    ShrDestroy(map->shore);
    map->shore = nullptr;
}

bool IShrRowLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                 const char16_t* dependencies, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->shore, "!map->shore");
    const Rect rect = MapGetComponentRect(map, nullptr);
    // No data means an empty shore and success; a refused chunk leaves the pointer null and
    // answers false.
    map->shore = data ? ShrLoad(rect, stage, bytes, data, dependencies) : ShrCreate(rect);
    return map->shore != nullptr;
}

bool IShrRowBloat(unsigned, unsigned, unsigned, const void*, const char16_t*, MapBloatState*, MsProgress*,
                  TArray<uint8_t>*)
{
    return true; // stored as read
}

MapShoreServices IShrServices()
{
    MapShoreServices s = {};
    s.update = [](Shore* shore, float elapsed, float waterZ, const Vec3& eye)
    { ShrUpdate(shore, elapsed, waterZ, eye); };
    s.setLight = [](Shore* shore, const EnvLightGroup* light, const Vec3& sun)
    {
        if (light)
            ShrSetLight(shore, sun, light->sunColor, light->sunIntensity, light->ambientColor,
                        light->ambientIntensity);
    };
    s.getModels = [](Shore* shore, TArray<HGrModel>* models) { ShrGetModels(shore, models); };
    return s;
}

} // namespace

void ShrRegister()
{
    // Starts from the existing row, so fields not set here keep their values.
    MapComponentRow row = MapGetComponentRow(MAP_COMPONENT_SHORE);
    row.create = IShrRowCreate;
    row.free = IShrRowFree;
    row.load = IShrRowLoad;
    row.bloat = IShrRowBloat;
    MapRegisterShore(row, IShrServices());
}

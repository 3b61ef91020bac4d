/*
 * Connects the zones to the map's component table through a row of callbacks. A live map gets its
 * zones from create, or from load, which imports bloated data; both assert that none exist yet,
 * and free destroys them. The expansion step converts the raw data and imports its own output into
 * the bloat state, which has its own release. On each path the terrain is attached once the zones
 * exist.
 */
#include "Engine/Map/Zones/ZnRow.h"

#include "Base/Rtl/Err.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Zones/Zones.h"

namespace
{

void IZnRowCreate(const Vec2* size, unsigned, unsigned, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->zones, "!map->zones");
    map->zones = ZnCreate(MapGetComponentRect(map, size), map->params.flags);
    ZnSetTerrain(map->zones, map->terrain);
}

void IZnRowFree(unsigned, MapData* map)
{
    ZnDestroy(map->zones);
    // Cleared because create and load assert on it.
    map->zones = nullptr;
}

bool IZnRowLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                const char16_t* dependencies, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->zones, "!map->zones");
    const Rect rect = MapGetComponentRect(map, nullptr);
    // No data gives an empty set of zones; data of another stage gives none, and the load fails.
    if (!data || !bytes)
        map->zones = ZnCreate(rect, map->params.flags);
    else if (stage == MAP_STAGE_BLOATED)
        map->zones = ZnImport(rect, map->params.flags, bytes, data, dependencies);
    if (map->zones)
        ZnSetTerrain(map->zones, map->terrain);
    return map->zones != nullptr;
}

bool IZnRowBloat(unsigned stage, unsigned, unsigned bytes, const void* data, const char16_t* dependencies,
                 MapBloatState* state, MsProgress*, TArray<uint8_t>* out)
{
    if (stage != MAP_STAGE_BLOATED || !data || !bytes)
        return true; // kept as it is
    const Rect rect = {state->params.x0, state->params.y0, state->params.x1, state->params.y1};
    // The buffer may already hold bytes, so the import must start where this output begins.
    const unsigned start = out->Count();
    if (!ZnBloat(rect, state->params.flags, bytes, data, out))
        return false;
    // The path and sight expansions collect the placements of the zones just converted.
    state->zones = ZnImport(rect, state->params.flags, out->Count() - start, out->Ptr() + start, dependencies);
    if (state->zones)
        ZnSetTerrain(state->zones, state->terrain);
    return state->zones != nullptr;
}

void IZnRowBloatFree(MapBloatState* state)
{
    ZnDestroy(state->zones);
    state->zones = nullptr;
}

MapZonesServices IZnServices()
{
    MapZonesServices s = {};
    s.setView = ZnSetView;
    s.update = ZnUpdate;
    s.setOcclusionFade = ZnSetOcclusionFade;
    s.setDetailScale = ZnSetDetailScale;
    return s;
}

} // namespace

void ZnRegister()
{
    // Starts from the existing row, so fields not set here keep their values.
    MapComponentRow row = MapGetComponentRow(MAP_COMPONENT_ZONES);
    row.create = IZnRowCreate;
    row.free = IZnRowFree;
    row.load = IZnRowLoad;
    row.bloat = IZnRowBloat;
    row.bloatFree = IZnRowBloatFree;
    MapRegisterZones(row, IZnServices());
}

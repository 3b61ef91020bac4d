// The sight component's map row and services.
#include "Engine/Map/Sight/Sight.h"

#include "Base/Rtl/Err.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Services/MsChunk.h"

namespace
{

void ISightRowCreate(const Vec2* size, unsigned, unsigned, MsProgress*, MapData* map)
{
    // Assigning over a live Sight would lose the pointer that ISightRowFree destroys.
    ASSERT_TEXT(!map->sight, "!map->sight");
    const Rect rect = MapGetComponentRect(map, size);
    map->sight = SightCreate(rect, rect);
}

void ISightRowFree(unsigned, MapData* map)
{
    SightDestroy(map->sight);
    // Cleared so that a later create or load passes its null assertion.
    map->sight = nullptr;
}

bool ISightRowLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                   const char16_t*, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->sight, "!map->sight");
    const Rect rect = MapGetComponentRect(map, nullptr);
    // Data of another stage, or none at all, is no error here: the component then starts from
    // SightCreate, and only bloated data goes to SightLoad.
    if (stage != MAP_STAGE_BLOATED || !data || !bytes)
        map->sight = SightCreate(rect, rect);
    else
        map->sight = SightLoad(bytes, data, rect, rect);
    return map->sight != nullptr;
}

bool ISightRowBloat(unsigned stage, unsigned, unsigned bytes, const void* data, const char16_t*,
                    MapBloatState* state, MsProgress*, TArray<uint8_t>* out)
{
    if (stage != MAP_STAGE_BLOATED || !data || !bytes)
        return true; // kept as it is
    // The state carries the map's bounds as well as the props and zones from which SightStrip
    // rebuilds the data.
    const Rect rect = {state->params.x0, state->params.y0, state->params.x1, state->params.y1};
    return SightStrip(rect, bytes, data, state->props, state->zones, out);
}

bool ISightQueryBetween(Sight* sight, const Vec3& a, const Vec3& b)
{
    // The query needs somewhere to put the fraction; callers of this service get only the bool.
    float fraction;
    return SightQuery(sight, a, b, 0, &fraction, 0);
}

} // namespace

void SightRegister()
{
    // Fields not assigned below keep what MapGetComponentRow returned.
    MapComponentRow row = MapGetComponentRow(MAP_COMPONENT_SIGHT);
    row.create = ISightRowCreate;
    row.free = ISightRowFree;
    row.load = ISightRowLoad;
    row.write = nullptr;
    row.bloat = ISightRowBloat;
    row.bloatFree = nullptr;
    MapRegisterSight(row, {SightQuery, ISightQueryBetween, SightSetPlacementState});
}

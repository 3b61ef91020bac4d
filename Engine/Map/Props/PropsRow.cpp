/*
 * Connects the props object to the map's component table and service table. PropsRegister fills in
 * the callbacks and registers both together. For a map, create or load puts a new object into
 * map->props, which must be empty before, and free destroys it and clears the pointer. In the
 * expansion, bloat appends the computed chunk to the output and imports it again into
 * state->props, where later expansions read the collision data until bloatFree releases it.
 */
#include "Engine/Map/Props/PropsRow.h"

#include "Base/Rtl/Err.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

namespace
{

void IPropsRowCreate(const Vec2* size, unsigned, unsigned, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->props, "!map->props");
    map->props = PropsCreate(MapGetComponentRect(map, size));
}

void IPropsRowFree(unsigned, MapData* map)
{
    PropsDestroy(map->props);
    map->props = nullptr;
}

// A chunk without data still yields an empty props object. Data of a stage other than
// MAP_STAGE_BLOATED leaves map->props null, and the load fails.
bool IPropsRowLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                   const char16_t* dependencies, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->props, "!map->props");
    const Rect rect = MapGetComponentRect(map, nullptr);
    if (!data || !bytes)
        map->props = PropsCreate(rect);
    else if (stage == MAP_STAGE_BLOATED)
        map->props = PropsImport(rect, bytes, data, dependencies, false);
    return map->props != nullptr;
}

bool IPropsRowBloat(unsigned stage, unsigned, unsigned bytes, const void* data, const char16_t* dependencies,
                    MapBloatState* state, MsProgress* progress, TArray<uint8_t>* out)
{
    if (stage != MAP_STAGE_BLOATED || !data || !bytes)
        return true; // kept as it is
    // The output may already hold other bytes, so the import below must begin here: with 100 bytes
    // before and 350 after, it reads 250 from offset 100. The pointer is taken after PropsBloat
    // because the array may move as it grows.
    const unsigned start = out->Count();
    MsProgressBeginTask(progress, 0.9f);
    const bool bloated = PropsBloat(bytes, data, dependencies, progress, out);
    // Ended before the result is checked, so a failure does not leave the task open.
    MsProgressEndTask(progress);
    if (!bloated)
        return false;
    // The path and sight expansions read the collision data just computed.
    MsProgressBeginTask(progress, 0.1f);
    const Rect rect = {state->params.x0, state->params.y0, state->params.x1, state->params.y1};
    state->props = PropsImport(rect, out->Count() - start, out->Ptr() + start, dependencies, true);
    MsProgressEndTask(progress);
    return state->props != nullptr;
}

void IPropsRowBloatFree(MapBloatState* state)
{
    PropsDestroy(state->props);
    state->props = nullptr;
}

MapPropsServices IPropsServices()
{
    MapPropsServices s = {};
    s.intersectVisible = PropsIntersectVisible;
    s.queryAltitude = PropsQueryAltitude;
    // PropsGetCount takes a const Props*, which makes it a different function pointer type from
    // the table's; the lambda adapts it.
    s.getCount = [](Props* props) { return PropsGetCount(props); };
    s.intersectBounds = PropsIntersectBounds;
    s.intersectModel = PropsIntersectModel;
    s.getModel = PropsGetModel;
    s.findById = PropsFindById;
    s.getModelFileName = PropsGetModelFileName;
    s.setView = PropsSetView;
    s.update = PropsUpdate;
    s.setOcclusionFade = PropsSetOcclusionFade;
    s.resetTexture = PropsResetTexture;
    s.playSequence = PropsPlaySequence;
    s.setColorAdjust = PropsSetColorAdjust;
    s.setTextureCallback = PropsSetTextureCallback;
    s.cycleVisMode = PropsCycleVisMode;
    s.setDrawDistanceLevel = PropsSetDrawDistanceLevel;
    return s;
}

} // namespace

void PropsRegister()
{
    // Starts from the component's present row, so the fields not set below keep their values.
    MapComponentRow row = MapGetComponentRow(MAP_COMPONENT_PROPS);
    row.create = IPropsRowCreate;
    row.free = IPropsRowFree;
    row.load = IPropsRowLoad;
    row.bloat = IPropsRowBloat;
    row.bloatFree = IPropsRowBloatFree;
    MapRegisterProps(row, IPropsServices());
}

// The map's overlay system: made with the first overlay, stepped by the frame's render, freed
// with the map; its meshes cut by the terrain, or by the model of the prop under a path plane.
#include "Engine/Map/MapOverlays.h"

#include "Base/Rtl/Err.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapQuery.h"

namespace
{

// Makes the system on first use, so a map that never gets an overlay has a null pointer here. That
// is why the services below test for null instead of calling this function, which would create
// one.
MapOverlaySystem* IOverlaySystem(MapData* map)
{
    if (!map->overlays)
    {
        map->overlays = new MapOverlaySystem;
        MapOverlaySystemInit(map->overlays);
    }
    return map->overlays;
}

// Used for an overlay that lies on a prop's path plane. The plane gives the prop and layer, the
// prop gives the model, and the model cuts the mesh. False comes back when the plane has no prop
// or the prop no model, and otherwise the model service's own answer.
bool IOverlayBuildProp(void* user, const MapOverlayPosition& position, float radius, HGrGeoset* geoset,
                       uint32_t* checksum)
{
    MapData* map = (MapData*)user;
    uint32_t propIndex = 0, layer = 0;
    if (!MapPathApi().getProp(map->path, position.plane, &propIndex, &layer))
        return false;
    const HModel model = MapPropsApi().getModel(map->props, propIndex);
    if (!model)
        return false;
    // The position carries only x, y and a plane, so the height is queried separately before the
    // model can be cut.
    float z = 0;
    MapQueryAltitude({position.x, position.y, position.plane, position.extra}, radius, &z, nullptr);
    // The model service is given the path layer raised by one: layer 0 is passed as 1.
    const bool changed =
        MapModelsApi().buildDecalGeoset(model, {position.x, position.y, z}, layer + 1, radius, geoset, checksum);
    // getModel's handle is this function's to close, and it must stay open until the geoset is
    // built.
    HandleClose(model);
    return changed;
}

// The ground case: the terrain does the cutting. user is the map that collect below puts into the
// builders, and the cast relies on that.
bool IOverlayBuildCircle(void* user, const Circle& circle, HGrGeoset* geoset, uint32_t* checksum)
{
    MapData* map = (MapData*)user;
    return MapTerrainApi().buildDecalCircle(map->terrain, circle, geoset, checksum);
}

bool IOverlayBuildQuad(void* user, const Vec2 corners[4], HGrGeoset* geoset, uint32_t* checksum)
{
    MapData* map = (MapData*)user;
    return MapTerrainApi().buildDecalQuad(map->terrain, corners, geoset, checksum);
}

} // namespace

MapOverlayServices IMapOverlayServices()
{
    // Zeroed first, so that an entry not assigned below is null.
    MapOverlayServices s = {};
    s.setDirty = [](MapData* map)
    {
        if (map->overlays)
            MapOverlaySystemSetDirty(map->overlays);
    };
    s.collect = [](MapData* map, float elapsed, TArray<HGrModel>* models)
    {
        if (!map->overlays)
            return;
        // Rebuilt for each call on the stack; it ties the three builders above to this map, which
        // they receive back as user.
        const MapOverlayBuilders builders = {map, IOverlayBuildProp, IOverlayBuildCircle, IOverlayBuildQuad};
        MapOverlayUpdateAll(map->overlays, builders, elapsed, models);
    };
    s.free = [](MapData* map)
    {
        if (!map->overlays)
            return;
        // The contents are torn down before the memory goes. The pointer is then nulled, which
        // turns a repeated free, or a later collect or setDirty, into a no-op.
        MapOverlaySystemDestroy(map->overlays);
        delete map->overlays;
        map->overlays = nullptr;
    };
    return s;
}

HMapOverlay MapCreateOverlayRect(const Rect& rect, unsigned layerCount, const HGrTexture* textures,
                                 const uint32_t* layerFlags)
{
    CMapOverlay* o = MapOverlayCreateRect(IOverlaySystem(IMapRequire()), rect, layerCount, textures, layerFlags);
    // The overlay arrives with the creator's reference and the handle adds its own. Dropping the
    // first leaves the handle's as the one this call passes on: 1, then 2, then 1.
    const HMapOverlay handle = HandleCreate<HMapOverlay>(o);
    o->DecRef(); // the handle holds it now
    return handle;
}

HMapOverlay MapCreateOverlayCircle(float radius, unsigned layerCount, const HGrTexture* textures,
                                   const uint32_t* layerFlags)
{
    CMapOverlay* o = MapOverlayCreateCircle(IOverlaySystem(IMapRequire()), radius, layerCount, textures, layerFlags);
    const HMapOverlay handle = HandleCreate<HMapOverlay>(o);
    // Releases the creator's reference, as for the rectangle; it must come after HandleCreate, or
    // the count could reach zero before the handle holds the overlay.
    o->DecRef();
    return handle;
}

// The operations below all resolve their handle here, so the kind check and the cast stand in one
// place.
CMapOverlay* MapOverlayFromHandle(HMapOverlay overlay)
{
    return static_cast<CMapOverlay*>(HandleGetObject(overlay));
}

void MapHideOverlay(HMapOverlay overlay)
{
    MapOverlaySetHidden(MapOverlayFromHandle(overlay), true);
}

void MapShowOverlay(HMapOverlay overlay)
{
    MapOverlaySetHidden(MapOverlayFromHandle(overlay), false);
}

void MapSetOverlayColor(HMapOverlay overlay, uint32_t argb)
{
    MapOverlaySetColor(MapOverlayFromHandle(overlay), argb);
}

void MapSetOverlayAlpha(HMapOverlay overlay, uint8_t alpha)
{
    MapOverlaySetAlpha(MapOverlayFromHandle(overlay), alpha);
}

void MapSetOverlayParams(HMapOverlay overlay, unsigned count, const MapOverlayParam* params)
{
    MapOverlaySetParams(MapOverlayFromHandle(overlay), count, params);
}

void MapSetOverlayPosition(HMapOverlay overlay, const MapOverlayPosition& position, const Vec2& direction)
{
    MapOverlaySetPosition(MapOverlayFromHandle(overlay), position, direction);
}

void MapSetOverlayRect(HMapOverlay overlay, const Rect& rect)
{
    MapOverlaySetRect(MapOverlayFromHandle(overlay), rect);
}

void MapSetOverlayRadius(HMapOverlay overlay, float radius)
{
    MapOverlaySetRadius(MapOverlayFromHandle(overlay), radius);
}

void MapSetOverlayLayerTexture(HMapOverlay overlay, unsigned layerIndex, HGrTexture texture)
{
    MapOverlaySetLayerTexture(MapOverlayFromHandle(overlay), layerIndex, texture);
}

void MapSetOverlayScale(HMapOverlay overlay, float scale)
{
    // Exactly 1 is accepted; 1.25 stops here, before the overlay is touched.
    ASSERT_TEXT(scale <= 1.0f, "scale <= 1.0f");
    MapOverlaySetScale(MapOverlayFromHandle(overlay), scale);
}

HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, unsigned layerIndex)
{
    // Not a recursion: the argument is an overlay pointer, which selects the overload that works
    // on the overlay itself.
    return MapOverlayGetLayerTexture(MapOverlayFromHandle(overlay), layerIndex);
}

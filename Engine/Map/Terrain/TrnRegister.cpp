// The terrain as the map's component: its handler row and the services the map calls.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

namespace
{

// The rectangle is copied as it stands, with no check that x1 and y1 lie past x0 and y0, so a
// caller that needs a non-empty area tests it itself, as ICreate does.
Rect IMapRect(const MapParams& p)
{
    return {p.x0, p.y0, p.x1, p.y1};
}

void ICreate(const Vec2* size, unsigned, unsigned, MsProgress*, MapData* map)
{
    Rect rect = IMapRect(map->params);
    // An empty or reversed rectangle in the parameters falls back to one from the origin to size;
    // a null size leaves a zero rectangle for TrnCreateEmpty.
    if (!(rect.x1 > rect.x0) || !(rect.y1 > rect.y0))
        rect = {0, 0, size ? size->x : 0, size ? size->y : 0};
    map->terrain = TrnCreateEmpty(rect, 0);
}

void IFree(unsigned, MapData* map)
{
    if (map->terrain)
        TrnDestroy(map->terrain);
    // Clearing the pointer lets a second call find nothing to destroy.
    map->terrain = nullptr;
}

// Reads just the bloated stage and reports false for another. The result is stored even when it is
// null, and without destroying what was there, so a terrain the map already holds must go through
// IFree first.
bool ILoad(unsigned stage, const char16_t*, unsigned, unsigned flags, unsigned bytes, const void* data,
           const char16_t* dependencies, MsProgress* progress, MapData* map)
{
    if (stage != MAP_STAGE_BLOATED)
        return false;
    map->terrain = TrnLoad(IMapRect(map->params), flags, bytes, data, dependencies, progress);
    return map->terrain != nullptr;
}

// Writes the expanded chunk to out, then loads a terrain from those same bytes into the state.
// False means that either the expansion or the reload failed; a stage left alone counts as
// success.
bool IBloat(unsigned stage, unsigned, unsigned bytes, const void* data, const char16_t*, MapBloatState* state,
            MsProgress* progress, TArray<uint8_t>* out)
{
    if (stage != MAP_STAGE_BLOATED)
        return true; // other stages keep the chunk as it is
    const Rect rect = IMapRect(state->params);
    if (!TrnBloat(rect, bytes, data, progress, out))
        return false;
    // Later components of the expansion (the path maps) read the terrain just written.
    MsProgress local;
    // The reload reports to its own progress record, so its steps are not added to the caller's.
    MsProgressInit(&local, nullptr, 0);
    state->terrain = TrnLoad(rect, 0, out->Count(), out->Ptr(), nullptr, &local);
    return state->terrain != nullptr;
}

// The state's terrain is a separate object from map->terrain, so it has its own release.
void IBloatFree(MapBloatState* state)
{
    if (state->terrain)
        TrnDestroy(state->terrain);
    state->terrain = nullptr;
}

// Gets the flags by two lookups: the vertex at the point gives a tile id, and the id indexes the
// tile table. On false, *flags is left unwritten.
bool IFindCellFlags(Terrain* terrain, const Vec2& point, uint32_t* flags)
{
    uint32_t x = 0, y = 0;
    if (!TrnQueryVertexAt(terrain, point, &x, &y))
        return false;
    // The limit is dims itself, not dims - 1, because vertices run one past the last cell on each
    // axis.
    x = x < terrain->dims.x ? x : terrain->dims.x;
    y = y < terrain->dims.y ? y : terrain->dims.y;
    const uint8_t id = terrain->map.tiles.Cell(x, y);
    if (id >= terrain->map.tileTable.Count())
        return false;
    *flags = terrain->map.tileTable[id];
    return true;
}

HGrTexture ILightTexture(Terrain* terrain, unsigned x, unsigned y)
{
    // TrnGetLightTexture asserts on this range, so a sample outside is answered here with an empty
    // handle.
    if (x >= terrain->dims.x || y >= terrain->dims.y)
        return HGrTexture();
    return TrnGetLightTexture(terrain, x, y, nullptr);
}

MapTerrainServices IServices()
{
    // Zeroed first, so a service that gets no function below stays null. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    MapTerrainServices s = {};
    s.queryAltitude = [](Terrain* t, const Vec3& p, float* altitude, Vec3* normal)
    { return TrnQueryAltitude(t, {p.x, p.y, 0}, altitude, normal); };
    s.queryGeometry = [](Terrain* t, const Vec3& p, Vec3* normal)
    {
        // The caller gets a usable normal even on failure, but the false result still tells it
        // that the terrain gave none.
        if (TrnQueryNormalAt(t, {p.x, p.y}, normal))
            return true;
        *normal = {0, 0, -1};
        return false;
    };
    s.queryIntersect = [](Terrain* t, const Vec3& o, const Vec3& d, float* distance)
    { return TrnQueryIntersectRay(t, o, d, distance); };
    s.querySegment = [](Terrain* t, const Vec3& a, const Vec3& b, float* fraction)
    { return TrnQueryIntersectSegment(t, a, b, fraction); };
    s.findCellFlags = IFindCellFlags;
    s.getVertexRect = [](Terrain* t, MapTileRect* rect) { *rect = TrnQueryFullVertexRect(t); };
    s.heightCursorInit = [](MapHeightCursor* c, Terrain* t, const MapTileRect& r) { return TrnMapHeightCursor(c, t, r); };
    s.tileCursorInit = [](MapTileCursor* c, Terrain* t, const MapTileRect& r) { return TrnMapTileCursor(c, t, r); };
    s.getTileColors = TrnGetTileColors;
    s.getLightTexture = ILightTexture;
    s.setOverlayTexture = TrnSetOverlayTexture;
    // Hiding the overlay goes to the lit mode, not back to the mode shown before: unlit, then
    // overlay on and off, ends lit.
    s.showOverlay = [](Terrain* t, bool show)
    { TrnSetDisplayMode(t, show ? TRN_DISPLAY_OVERLAY : TRN_DISPLAY_LIT); };
    s.setBudget = TrnSetBudget;
    s.setStateFlag = [](Terrain* t, bool on) { TrnEnableUpdates(t, on); };
    s.setLodScale = TrnSetLodScale;
    s.toggleDevSwitch = TrnToggleOverlay;
    s.update = [](Terrain* t, const Vec3& eye, const Vec3& target, bool run) { TrnUpdate(t, eye, target, run); };
    // The environment's light reaches the terrain through its baked light and the shading
    // programs' constants; nothing is kept per frame.
    s.setLighting = [](Terrain*, const EnvLightGroup*, const Vec3&) {};
    s.collectModels = [](Terrain* t, unsigned pass, TArray<HGrModel>* models) { TrnGetModels(t, pass, models); };
    s.setDetailLevel = TrnSetRangeScale;
    s.prefsGet = TrnGetPref;
    s.prefsSet = TrnSetPref;
    s.prefsApply = TrnApplyPrefs;
    s.convertTileTexture = TrnConvertTileTexture;
    s.buildDecalCircle = [](Terrain* t, const Circle& circle, HGrGeoset* geoset, uint32_t* checksum)
    {
        // Starts false, so a query that leaves it alone reports an unchanged decal.
        bool changed = false;
        TrnQueryGeoCircle(t, circle, geoset, checksum, &changed);
        return changed;
    };
    s.buildDecalQuad = [](Terrain* t, const Vec2 corners[4], HGrGeoset* geoset, uint32_t* checksum)
    {
        bool changed = false;
        TrnQueryGeoQuad(t, corners, geoset, checksum, &changed);
        return changed;
    };
    s.queryLine = TrnQueryLine;
    s.queryVertexRect = TrnQueryVertexRect;
    s.getTileFlags = TrnMapGetTileTable;
    return s;
}

} // namespace

void TrnRegister()
{
    // Starts from the row already registered, so the fields not set below keep their values.
    MapComponentRow row = MapGetComponentRow(MAP_COMPONENT_TERRAIN);
    row.create = ICreate;
    row.free = IFree;
    row.load = ILoad;
    row.write = nullptr;
    row.bloat = IBloat;
    row.bloatFree = IBloatFree;
    MapRegisterTerrain(row, IServices());
}

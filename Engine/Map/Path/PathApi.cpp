// The path finder's face to the map: prop planes, switches, the tile map and the component's row
// and services.
#include "Engine/Map/Path/PathLocal.h"
#include "Engine/Map/Path/PathBuild.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Event.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Services/MsChunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Connects the map's component interface to the path finder. MapPathRegister hands the map a row
// of callbacks, which create, load, expand and free map->path, and a table of services that
// receive that path as their first argument. The service wrappers convert points and rectangles
// between the map's types and the path finder's, then call MapPath functions, some of them defined
// further down. Those work on the path's shared static data and on mapFlags, which holds one word
// per plane. Create and load need an empty map->path, which free leaves behind.
constexpr float API_TILE = 96.0f;
constexpr uint32_t API_STOP_AT_WALL = 1;

MapPathPoint IFromMap(const MapPoint& p)
{
    // The pointer in the fourth member starts null, as a map point carries nothing to fill it
    // from.
    return {p.x, p.y, p.plane, nullptr};
}

MapPoint IToMap(const MapPathPoint& p)
{
    return {p.x, p.y, p.map, 0};
}

Rect IRectOf(const MapParams& params)
{
    return {params.x0, params.y0, params.x1, params.y1};
}

// ---- The component row ----------------------------------------------------------------------------

void IRowCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    // The slot must be empty, since the assignment below would overwrite a path still held there
    // without destroying it.
    ASSERT_TEXT(!map->path, "!map->path");
    const Vec2 origin = {0, 0};
    map->path = MapPathCreate(map->params.guid, 1, &origin);
}

void IRowFree(unsigned, MapData* map)
{
    if (map->path)
        MapPathDestroy(map->path);
    // Clearing the slot makes a second free harmless and meets the empty-slot check of a later
    // create or load.
    map->path = nullptr;
}

bool IRowLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data, const char16_t*,
              MsProgress* progress, MapData* map)
{
    ASSERT_TEXT(!map->path, "!map->path");
    // Only the expanded form can be imported; a stripped chunk has to go through IRowBloat first.
    if (stage != MAP_STAGE_BLOATED)
    {
        LogMsg(LOG_ERROR, "Path: No valid case for switch variable 'stage' (%u)", stage);
        return false;
    }
    map->path = MapPathImport(map->params.guid, bytes, data, progress);
    return map->path != nullptr;
}

// The stripped chunk is rebuilt from the components expanded before it: terrain, collision,
// props and zones.
bool IRowBloat(unsigned stage, unsigned, unsigned bytes, const void* data, const char16_t*, MapBloatState* state,
               MsProgress* progress, TArray<uint8_t>* out)
{
    if (stage != MAP_STAGE_BLOATED || !data || !bytes)
        return true; // kept as it is
    MapPathBloatSources sources;
    sources.mapRect = {state->params.x0, state->params.y0, state->params.x1, state->params.y1};
    sources.terrain = state->terrain;
    sources.props = state->props;
    sources.zones = state->zones;
    sources.collision = state->collision;
    return MapPathBloat(sources, bytes, data, progress, out);
}

// ---- Services ---------------------------------------------------------------------------------------

uint32_t ISvcGetPropPlane(MapPath* path, uint32_t propIndex, uint32_t layer)
{
    // The result is 0 when the prop and layer have no plane, and ISvcSetPlaneEnabled ignores that
    // value.
    return MapPathGetMapIndex(path, propIndex, layer);
}

bool ISvcGetProp(MapPath* path, uint32_t plane, uint32_t* propIndex, uint32_t* layer)
{
    int32_t index = -1, propLayer = -1;
    // A plane in range can still belong to no prop, which shows as a negative index. Both outputs
    // then stay untouched.
    if (!PathGetProp(path, plane, &index, &propLayer) || index < 0)
        return false;
    *propIndex = (uint32_t)index;
    *layer = (uint32_t)propLayer;
    return true;
}

bool ISvcFind(MapPath* path, const MapPoint& start, const MapPoint& end, float maxDistance, uint32_t maxNodes,
              uint32_t* nodeCount, MapPoint* nodes)
{
    TArray<MapPathPoint> points(16);
    // The scratch array needs room for maxNodes points before the call, and the caller's nodes
    // array needs the same room for the copy below.
    points.SetCount(maxNodes);
    MapPathFind(path, IFromMap(start), IFromMap(end), maxDistance, maxNodes, nodeCount, points.Ptr());
    for (uint32_t i = 0; i < *nodeCount; ++i)
        nodes[i] = IToMap(points[i]);
    return *nodeCount != 0;
}

bool ISvcTrace(MapPath* path, const MapPoint& start, const Vec2& unitDirection, float length, uint32_t flags,
               uint32_t maxNodes, uint32_t* nodeCount, MapPoint* nodes)
{
    TArray<MapPathPoint> points(16);
    points.SetCount(maxNodes);
    const bool ok = MapPathWalk(path, IFromMap(start), unitDirection.x, unitDirection.y, length,
                                (flags & API_STOP_AT_WALL) != 0, maxNodes, nodeCount, points.Ptr());
    for (uint32_t i = 0; i < *nodeCount; ++i)
        nodes[i] = IToMap(points[i]);
    // Unlike ISvcFind, the result is the walk's own verdict and not whether any nodes came back.
    return ok;
}

bool ISvcIsPointValid(MapPath* path, const MapParams& params, const MapPoint& point)
{
    return MapPathIsPointFree(path, IRectOf(params), IFromMap(point));
}

void ISvcLocatePoint(MapPath* path, MapPoint* point)
{
    MapPathPoint located;
    MapPathLocate(path, IFromMap(*point), &located);
    // Only the position is written back; the plane in *point keeps the caller's value.
    point->x = located.x;
    point->y = located.y;
}

void ISvcSetPlaneEnabled(MapPath* path, uint32_t plane, bool enabled)
{
    // Plane 0 is the ground and cannot be switched here, so a 0 from a failed prop lookup changes
    // nothing.
    if (!plane)
        return;
    if (enabled)
        MapPathEnableMap(path, plane);
    else
        MapPathDisableMap(path, plane);
}

bool ISvcQueryState(MapPath* path)
{
    return MapPathIsInSync(path) != 0;
}

bool ISvcGetImage(MapPath* path, unsigned* width, unsigned* height, TArray<uint8_t>* bytes)
{
    Rect rect;
    // The image covers the current map's rectangle, so without a current map there is no image and
    // the outputs are not set.
    if (!IPathMapRect(&rect))
        return false;
    uint32_t dims[2];
    MapPathBuildTileMap(path, rect, dims, bytes);
    *width = dims[0];
    *height = dims[1];
    return true;
}

void ISvcToggleDebug(MapPath* path, uint32_t, uint32_t color)
{
    MapPathToggleDebugModel(path, color);
}

void ISvcCollectDebugModels(MapPath* path, TArray<HGrModel>* models)
{
    MapPathGetDebugModel(path, models);
}

float ISvcQueryObstacle(MapPath* path, const MapParams& params, const Vec2& start, const Vec2& move, float radius,
                        const Rect& searchRect, Vec2* center, float* obstacleRadius)
{
    return MapPathQueryObstacle(path, IRectOf(params), start, move, radius, searchRect, center, obstacleRadius);
}

} // namespace

uint32_t IPathMissionId()
{
    return MapIsCreated() ? MapGetMissionId() : 0;
}

bool IPathMapRect(Rect* rect)
{
    const MapData* map = MapGetCurrent();
    if (!map)
        return false;
    *rect = IRectOf(map->params);
    return true;
}

// The order of the tests matters: each one is evaluated only if the one before it holds, so the
// event code is not asked without its context.
bool IPathIsPlayback()
{
    // Without an event context (tools, tests) nothing is being played back.
    return PropContextGet() && PropGetSlot(PROP_SLOT_EVENT) && EventIsPlayback();
}

uint32_t IPathBits(float value)
{
    uint32_t bits;
    // Copying the bytes gives the float's exact bit pattern without breaking aliasing rules; 1.0f
    // gives 0x3F800000.
    memcpy(&bits, &value, 4);
    return bits;
}

uint32_t MapPathGetMapIndex(MapPath* path, uint32_t propIndex, uint32_t propLayer)
{
    // The prop index fills the high half and the layer the low half, so prop 5 on layer 2 gives
    // 0x00050002. Both must fit in 16 bits or different pairs would share a key.
    const uint32_t key = propIndex << 16 | propLayer;
    const MapPathPropEntry* entry = path->staticData->props.Find(key, THashKeyVal<uint32_t>(key));
    return entry ? entry->map : 0;
}

void MapPathDisableMap(MapPath* path, uint32_t map)
{
    ASSERT_TEXT(map < path->mapFlags.Count(), "index < m_count");
    // Bit 0 set means the plane is disabled. The other bits are kept, and disabling twice is the
    // same as once.
    path->mapFlags[map] |= 1;
}

void MapPathEnableMap(MapPath* path, uint32_t map)
{
    ASSERT_TEXT(map < path->mapFlags.Count(), "index < m_count");
    path->mapFlags[map] &= ~1u;
}

bool PathGetProp(MapPath* path, uint32_t map, int32_t* propIndex, int32_t* propLayer)
{
    ASSERT_TEXT(propIndex && propLayer, "propIndex && propLayer");
    const MapPathStaticData* data = path->staticData;
    // An index past the last plane is logged with the map's id and mission, and the outputs are
    // left alone.
    if (map >= data->map.Count())
    {
        const uint32_t* id = data->mapId;
        LogMsg(LOG_PERF, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", (int)map, id[0], id[1], id[2], id[3]);
        LogMsg(LOG_PERF, "PathGetProp: mission=%d map=%d", (int)IPathMissionId(), (int)map);
        return false;
    }
    *propIndex = data->map[map].propIndex;
    *propLayer = data->map[map].propLayer;
    return true;
}

int MapPathIsInSync(const MapPath* path)
{
    return path->staticData->outOfSync ? 0 : 1;
}

void MapPathBuildTileMap(MapPath* path, const Rect& mapRect, uint32_t tileDims[2], TArray<uint8_t>* tileMap)
{
    ASSERT_TEXT(tileDims, "tileDims");
    ASSERT_TEXT(tileMap, "tileMap");
    const float width = (mapRect.x1 - mapRect.x0) / API_TILE, height = (mapRect.y1 - mapRect.y0) / API_TILE;
    // The count is rounded to whole tiles, so 1000 units give 10 tiles (10.4). An empty or
    // inverted rectangle gives 0.
    tileDims[0] = width > 0 ? MathRoundU(width) : 0;
    tileDims[1] = height > 0 ? MathRoundU(height) : 0;
    tileMap->SetCount(tileDims[0] * tileDims[1]);
    // Every tile starts as 1, and only those reached by a ground trapezoid are cleared to 0.
    tileMap->Fill(1);
    // The origin is the corner with the smallest x and the largest y, so row 0 lies at the top and
    // rows count towards smaller y.
    MapPathClearGroundTiles(path, {mapRect.x0, mapRect.y1}, tileDims, tileMap->Ptr());
}

void MapPathClearGroundTiles(MapPath* path, const Vec2& origin, const uint32_t tileDims[2], uint8_t* tiles)
{
    const MapPathStaticData* data = path->staticData;
    if (!data->map.Count())
        return;
    const MapPathMap& ground = data->map[0];
    // Signed 64-bit counts let negative rows and columns compare correctly, and cols - 1 is -1 for
    // an empty map.
    const int64_t cols = tileDims[0], rows = tileDims[1];
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i)
    {
        const MapPathTrapezoid& t = ground.trapezoids[i];
        // A trapezoid without height covers no tiles and would make the slopes below divide by
        // zero.
        if (t.yTop == t.yBottom)
            continue;
        double left = t.xTopLeft - origin.x, right = t.xTopRight - origin.x;
        double top = origin.y - t.yTop;
        const double bottom = origin.y - t.yBottom;
        // This is how far the left edge moves per tile row. An edge running from x 0 to 96 over a
        // height of 192 moves 96 * 96 / 192 = 48.
        const double dl = API_TILE * (t.xBottomLeft - t.xTopLeft) / (t.yTop - t.yBottom);
        const double dr = API_TILE * (t.xBottomRight - t.xTopRight) / (t.yTop - t.yBottom);
        for (; top < bottom; left += dl, right += dr, top += API_TILE)
        {
            const int64_t row = (int64_t)std::floor(top / API_TILE);
            // Exactly the tiles the row's span [left, right] touches; tiles outside the map's
            // rectangle (a trapezoid reaching past it) are not written.
            const int64_t first = std::max<int64_t>((int64_t)std::floor(left / API_TILE), 0);
            // A right edge exactly on a tile border does not reach the next tile: 192 / 96 = 2
            // gives last column 1.
            const int64_t last = std::min<int64_t>((int64_t)std::ceil(right / API_TILE) - 1, cols - 1);
            if (row >= 0 && row < rows)
                for (int64_t col = first; col <= std::max(last, first) && col < cols; ++col)
                    tiles[row * cols + col] = 0;
        }
    }
}

void MapPathRegister()
{
    MapComponentRow row;
    row.create = IRowCreate;
    row.free = IRowFree;
    row.load = IRowLoad;
    row.bloat = IRowBloat;
    // The entries are matched by position, so their order must follow the members of
    // MapPathServices.
    const MapPathServices services = {
        ISvcGetPropPlane, ISvcGetProp,         ISvcFind,           ISvcTrace,          ISvcIsPointValid,
        ISvcLocatePoint,  ISvcSetPlaneEnabled, ISvcQueryState,     ISvcGetImage,       ISvcToggleDebug,
        ISvcCollectDebugModels, ISvcQueryObstacle,
    };
    MapRegisterPath(row, services);
}

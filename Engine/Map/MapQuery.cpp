// Map queries over the components' services.
#include "Engine/Map/MapQuery.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapLocal.h"

#include <cmath>

namespace
{

// Answers questions about the current map: altitude, surface, rays, sight and paths. Each query
// that needs map data gets it from IMapRequire and passes the component it concerns to that
// component's service table. A point's plane steers the height and surface queries: 0 means
// terrain, anything else is resolved through the path component to a prop and a layer. Where the
// path engine has a mesh, altitude, tracing and path finding go to it instead of the terrain and
// path components. Up is negative z, so the smaller of two altitudes is the higher one.
constexpr float MAP_PATH_SEARCH_SLACK = 500.0f;
constexpr uint32_t MAP_PATH_DISTANCE_NODES = 20;
// Compared with squared distances, so points closer than about 0.000345 units count as the same.
constexpr float MAP_SAME_POINT_SQ = 1.1920929e-7f;
constexpr uint32_t MAP_SURFACE_MASK = 0x3c;
// Lies inside the mask, so a found terrain cell never yields 0, which MapGetSurfaceType keeps for
// a failed lookup or a prop with none of the tested flags.
constexpr uint32_t MAP_SURFACE_DEFAULT = 4;

float IDistSq2(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    return dx * dx + dy * dy;
}

} // namespace

Rect* MapGetRect(Rect* out)
{
    const MapParams& p = IMapRequire()->params;
    *out = {p.x0, p.y0, p.x1, p.y1};
    return out;
}

Vec2* MapGetElementSize(Vec2* out, unsigned element)
{
    ASSERT_TEXT(element < MAP_ELEMENTS, "element < MAP_ELEMENTS");
    // Element 0 is a chunk; any other valid element is a tile.
    const float size = element ? MAP_TILE_DIMS : CHUNK_DIMS;
    *out = {size, size};
    return out;
}

MapTileRect* MapGetVertexRect(MapTileRect* out)
{
    MapTerrainApi().getVertexRect(IMapRequire()->terrain, out);
    return out;
}

bool MapHeightCursorInit(MapHeightCursor* cursor, const MapTileRect& rect)
{
    *cursor = MapHeightCursor();
    return MapTerrainApi().heightCursorInit(cursor, IMapRequire()->terrain, rect);
}

MapTileCursor* MapGetTerrainRegion(MapTileCursor* out, const MapTileRect& rect)
{
    *out = MapTileCursor();
    // A failed init may have left the cursor half set, so it is reset once more and the caller
    // gets an empty cursor along with the null.
    if (MapTerrainApi().tileCursorInit(out, IMapRequire()->terrain, rect))
        return out;
    *out = MapTileCursor();
    return nullptr;
}

const uint32_t* MapGetTileFlags(unsigned* count)
{
    ASSERT_TEXT(count, "count");
    return MapTerrainApi().getTileFlags(IMapRequire()->terrain, count);
}

bool MapQueryTerrainVertices(const Rect& worldRect, unsigned alignment, MapTileRect* vertexRect, uint32_t* centre,
                             uint32_t* size)
{
    ASSERT_TEXT(vertexRect, "vertexRect");
    return MapTerrainApi().queryVertexRect(IMapRequire()->terrain, worldRect, alignment, vertexRect, centre, size);
}

bool MapQueryAltitude(const MapPoint& point, float heightHint, float* altitude, Vec3* normal)
{
    ASSERT_TEXT(altitude, "altitude");
    MapData* map = IMapRequire();
    if (MapPathEngineApi().hasMesh(map->pathEngine))
    {
        if (normal)
            *normal = {0, 0, -1};
        *altitude = 0;
        // On a mesh the height hint plays no part and the normal is reported as straight up,
        // whatever the slope.
        return MapPathEngineApi().queryAltitude(map->pathEngine, point, altitude);
    }
    float x = point.x, y = point.y;
    const MapParams& r = map->params;
    // Phrased as a negated range test so that a NaN coordinate also lands in this branch.
    if (!(x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1))
    {
        LogMsg(LOG_ERROR, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", x, y,
               point.plane, r.x0, r.y0, r.x1, r.y1);
        // The point is pulled one unit inside the edge, or by the whole side when that is shorter.
        // For a side from -100 to 100, x = 150 becomes 99 and x = -300 becomes -99. A NaN fails
        // the first comparison and ends at the lower inset.
        const float mx = r.x1 - r.x0 < 1.0f ? r.x1 - r.x0 : 1.0f;
        const float my = r.y1 - r.y0 < 1.0f ? r.y1 - r.y0 : 1.0f;
        x = x > r.x0 + mx ? x : r.x0 + mx;
        x = x < r.x1 - mx ? x : r.x1 - mx;
        y = y > r.y0 + my ? y : r.y0 + my;
        y = y < r.y1 - my ? y : r.y1 - my;
    }
    float terrainAltitude = 0;
    const bool found = MapTerrainApi().queryAltitude(map->terrain, {x, y, heightHint}, &terrainAltitude, normal);
    // Drops whatever the failed query may have written, so a miss reads as altitude 0.
    if (!found)
        terrainAltitude = 0;
    *altitude = terrainAltitude;
    if (!point.plane)
        return found;
    if (normal)
        *normal = {0, 0, -1};
    uint32_t propIndex, layer;
    float propAltitude = 0;
    // On failure *altitude keeps the terrain value set above. On success the smaller, that is
    // higher, of the two wins: terrain -100 with prop -250 gives -250, while a prop at -50 lies
    // below the ground and gives -100. A terrain miss takes part as 0 and does not make the result
    // false.
    if (!MapPathApi().getProp(map->path, point.plane, &propIndex, &layer) ||
        !MapPropsApi().queryAltitude(map->props, propIndex, layer, {x, y, terrainAltitude}, heightHint,
                                     &propAltitude))
        return false;
    *altitude = propAltitude <= terrainAltitude ? propAltitude : terrainAltitude;
    return true;
}

float MapGetAltitude(const MapPoint& point, float heightHint)
{
    float altitude = 0;
    // The result is dropped, so a caller that must tell a miss from a real altitude of 0 needs
    // MapQueryAltitude.
    MapQueryAltitude(point, heightHint, &altitude, nullptr);
    return altitude;
}

// Asks the terrain directly: no mesh, no planes and no clamping, so the point must lie where the
// terrain can answer.
float MapQueryTerrainAltitude(const Vec2& point, float heightHint)
{
    float altitude = 0;
    const bool found =
        MapTerrainApi().queryAltitude(IMapRequire()->terrain, {point.x, point.y, heightHint}, &altitude, nullptr);
    ASSERT_TEXT(found, "found");
    return altitude;
}

uint32_t MapGetSurfaceType(const MapPoint& point)
{
    MapData* map = IMapRequire();
    if (point.plane > 0)
    {
        uint32_t propIndex, layer;
        if (!MapPathApi().getProp(map->path, point.plane, &propIndex, &layer))
            return 0;
        const HModel model = MapPropsApi().getModel(map->props, propIndex);
        if (!model)
            return 0;
        const uint32_t flags = MapModelsApi().getDataFlags(model);
        // The model handle obtained above is ours to close, and only after its flags have been
        // read.
        HandleClose(model);
        // The order sets the priority when several bits are set: flags 0x90 give 40, not 12. The
        // three results fit the same mask as the terrain types.
        return flags & 0x100 ? 28 : flags & 0x10 ? 40 : flags & 0x80 ? 12 : 0;
    }
    uint32_t flags;
    if (!MapTerrainApi().findCellFlags(map->terrain, {point.x, point.y}, &flags))
        return 0;
    // Cell flags 0x4b keep 8; 0x41 has no bit under the mask and falls back to 4.
    return flags & MAP_SURFACE_MASK ? flags & MAP_SURFACE_MASK : MAP_SURFACE_DEFAULT;
}

void MapGetSurfaceNormal(const MapPoint& point, float heightHint, Vec3* normal)
{
    // Prop layers count as flat; only plane 0 asks the terrain, and only there does the hint
    // matter.
    if (point.plane)
    {
        *normal = {0, 0, -1};
        return;
    }
    MapTerrainApi().queryGeometry(IMapRequire()->terrain, {point.x, point.y, heightHint}, normal);
}

bool MapQueryRay(const Vec3& origin, const Vec3& direction, Vec3* hit, uint32_t* plane)
{
    MapData* map = IMapRequire();
    // One t is shared by both tests. It starts as the longest reach and holds the prop's hit by
    // the time the terrain is asked, so the order of the two tests matters.
    float t = MAP_RAY_LENGTH;
    bool any = false;
    uint32_t propIndex = 0, layer = 0;
    *plane = 0;
    if (MapPropsApi().intersectVisible(map->props, origin, direction, &t, &propIndex, &layer))
    {
        any = true;
        // The model ray names layers from 1; the path map's prop planes count them from 0.
        *plane = layer ? MapPathApi().getPropPlane(map->path, propIndex, layer - 1) : 0;
    }
    // A true answer means the terrain replaces the prop as the hit, so the plane goes back to 0. t
    // counts in lengths of direction: from z = -100 along (0,0,1), t = 40 gives z = -60.
    if (MapTerrainApi().queryIntersect(map->terrain, origin, direction, &t))
    {
        any = true;
        *plane = 0;
    }
    if (!any)
    {
        *hit = {0, 0, 0};
        *plane = 0;
        return false;
    }
    *hit = {origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
    return true;
}

// distance is both input and output: set it to the furthest hit of interest before the call. Index
// 0 is a real prop as well as the initial value, so only the return value tells whether something
// was hit.
bool MapPickProp(const Vec3& origin, const Vec3& direction, float* distance, uint32_t* propIndex)
{
    MapData* map = IMapRequire();
    const MapPropsServices& props = MapPropsApi();
    *propIndex = 0;
    bool any = false;
    const uint32_t count = props.getCount(map->props);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The bounds test works on a copy, so touching a box cannot shorten the distance the
        // models are measured against. The model test runs only for props whose bounds are hit.
        float bound = *distance;
        if (props.intersectBounds(map->props, i, origin, direction, &bound) &&
            props.intersectModel(map->props, i, origin, direction, distance))
        {
            *propIndex = i;
            any = true;
        }
    }
    return any;
}

bool MapQueryTerrainIntersect(const Vec3& origin, const Vec3& direction, float* distance)
{
    return MapTerrainApi().queryIntersect(IMapRequire()->terrain, origin, direction, distance);
}

bool MapQueryTerrainLine(const Vec2& start, const Vec2& end, TArray<Vec3>* points)
{
    ASSERT_TEXT(points, "lineVertices");
    points->SetCount(0);
    return MapTerrainApi().queryLine(IMapRequire()->terrain, start, end, points);
}

bool MapQuerySight(const Vec3& a, const Vec3& b, uint32_t flags, float* distance, float radius)
{
    // A segment without length is never blocked, and distance is left untouched.
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return false;
    MapData* map = IMapRequire();
    const bool blocked = MapSightApi().query(map->sight, a, b, flags, distance, radius);
    if (flags & MAP_SIGHT_TERRAIN)
    {
        // Starts from *distance even when nothing blocked the sight, so the caller must initialise
        // it. Terrain wins if it is the only blocker or the nearer one: 250 replaces 400, 600 does
        // not.
        float terrainDistance = *distance;
        if (MapTerrainApi().querySegment(map->terrain, a, b, &terrainDistance) &&
            (!blocked || terrainDistance < *distance))
        {
            *distance = terrainDistance;
            return true;
        }
    }
    return blocked;
}

bool MapQuerySightBetween(const Vec3& a, const Vec3& b)
{
    return MapSightApi().queryBetween(IMapRequire()->sight, a, b);
}

void MapSetPlacementState(uint32_t key, uint32_t state)
{
    MapSightApi().setPlacementState(IMapRequire()->sight, key, state);
}

float MapGetPathDistance(const MapPoint& a, const MapPoint& b, float maxDistance, bool straight)
{
    MapData* map = IMapRequire();
    // The search always starts from the same one of the two points.
    bool aFirst = true;
    // Orders the points by plane, then y, then x, the larger first, so swapping the arguments
    // gives the same search and the same distance. On one plane, (3,8) starts before (10,5)
    // because its y is greater.
    if (a.plane != b.plane)
        aFirst = a.plane > b.plane;
    else if (a.y != b.y)
        aFirst = a.y > b.y;
    else if (a.x != b.x)
        aFirst = a.x > b.x;
    const MapPoint& start = aFirst ? a : b;
    const MapPoint& end = aFirst ? b : a;
    // This value is the answer for too far or no path: with a maximum of 1000 the caller gets
    // 1001, so test for a result above maxDistance.
    const float limit = maxDistance + 1.0f;
    const float d2 = IDistSq2(start.x, start.y, end.x, end.y);
    float distance;
    // Points within one unit on the same plane need no search, and straight skips it whatever the
    // planes.
    if ((start.plane == end.plane && d2 <= 1.0f) || straight)
        distance = std::sqrt(d2);
    else
    {
        MapPoint nodes[MAP_PATH_DISTANCE_NODES];
        uint32_t count = 0;
        // The search may run 500 units past the maximum; the final comparison still clips the
        // answer to the limit.
        MapPathApi().find(map->path, start, end, maxDistance + MAP_PATH_SEARCH_SLACK, MAP_PATH_DISTANCE_NODES, &count,
                          nodes);
        if (!count)
            return limit;
        count = count < MAP_PATH_DISTANCE_NODES ? count : MAP_PATH_DISTANCE_NODES;
        // Adds up the legs from start through the nodes to end, in x and y only. A first node
        // equal to start adds nothing. The last leg is a straight line, which also covers whatever
        // the nodes did not reach.
        distance = std::sqrt(IDistSq2(start.x, start.y, nodes[0].x, nodes[0].y));
        for (uint32_t i = 1; i < count; ++i)
            distance += std::sqrt(IDistSq2(nodes[i - 1].x, nodes[i - 1].y, nodes[i].x, nodes[i].y));
        distance += std::sqrt(IDistSq2(nodes[count - 1].x, nodes[count - 1].y, end.x, end.y));
    }
    return distance < limit ? distance : limit;
}

bool MapTracePath(const MapPoint& start, const Vec2& move, uint32_t flags, uint32_t maxCount, uint32_t* count,
                  MapPoint* nodes)
{
    ASSERT_TEXT(maxCount, "maxCount");
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(nodes, "pathArray");
    MapData* map = IMapRequire();
    bool result;
    if (MapPathEngineApi().hasMesh(map->pathEngine))
        result = MapPathEngineApi().trace(map->pathEngine, start, move, flags, maxCount, count, nodes);
    else
    {
        const float length = std::sqrt(move.x * move.x + move.y * move.y);
        // A zero move has no direction and would divide by zero below, so the path is just the
        // start.
        if (length == 0.0f)
        {
            nodes[0] = start;
            *count = 1;
            return true;
        }
        // The path component takes a unit direction and a length, while the mesh takes the raw
        // move. A move of (3,4) becomes (0.6,0.8) with length 5.5.
        result = MapPathApi().trace(map->path, start, {move.x / length, move.y / length}, length + 0.5f, flags,
                                    maxCount, count, nodes);
    }
    ASSERT_TEXT(*count <= maxCount, "*pathCount <= maxCount");
    return result;
}

bool MapFindPath(const MapPoint& start, const MapPoint& end, float maxDistance, uint32_t maxCount, uint32_t* count,
                 MapPoint* nodes)
{
    ASSERT_TEXT(maxCount, "maxCount");
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(nodes, "pathArray");
    MapData* map = IMapRequire();
    const float d2 = IDistSq2(start.x, start.y, end.x, end.y);
    // Planes are not compared: two points above each other count as the same place, and the single
    // node carries the end's plane.
    if (d2 <= MAP_SAME_POINT_SQ)
    {
        nodes[0] = end;
        *count = 1;
        return true;
    }
    if (MapPathEngineApi().hasMesh(map->pathEngine))
        return MapPathEngineApi().find(map->pathEngine, start, end, maxDistance, maxCount, count, nodes);
    const float length = std::sqrt(d2);
    *count = 0;
    // Tries the straight line before the costlier search. The return value is ignored because the
    // nodes decide; count is zeroed first so that a trace that writes nothing reads as no path.
    MapPathApi().trace(map->path, start, {(end.x - start.x) / length, (end.y - start.y) / length}, length + 0.5f, 1,
                       maxCount, count, nodes);
    ASSERT_TEXT(*count <= maxCount, "*pathCount <= maxCount");
    if (*count)
    {
        MapPoint& last = nodes[*count - 1];
        // The line counts as reaching the end if its last node is at least as far from start, on
        // the end's plane, and the end itself is valid. The extra half unit lets the trace get
        // that far.
        if (IDistSq2(start.x, start.y, last.x, last.y) >= d2 && last.plane == end.plane &&
            MapIsPathPointValid(end))
        {
            last = end;
            // Snapping the last node to end can leave earlier nodes at the same x and y. They are
            // folded into one that keeps the end's plane: A, E, E becomes A, E.
            while (*count >= 2 && nodes[*count - 2].x == end.x && nodes[*count - 2].y == end.y)
            {
                nodes[*count - 2].plane = end.plane;
                --*count;
            }
            return true;
        }
    }
    *count = 0;
    // Starts over with an empty path, so no nodes of the rejected trace are counted.
    return MapPathApi().find(map->path, start, end, maxDistance, maxCount, count, nodes);
}

bool MapIsPathPointValid(const MapPoint& point)
{
    MapData* map = IMapRequire();
    return MapPathApi().isPointValid(map->path, map->params, point);
}

float MapQueryPathObstacle(const MapPoint& point, const Vec2& move, float radius, const Rect& searchRect,
                           Vec2* center, float* obstacleRadius)
{
    ASSERT_TEXT(center, "obstacleCenter");
    ASSERT_TEXT(obstacleRadius, "obstacleRadius");
    MapData* map = IMapRequire();
    // Only x and y of the point are passed on, so its plane has no influence.
    return MapPathApi().queryObstacle(map->path, map->params, {point.x, point.y}, move, radius, searchRect, center,
                                      obstacleRadius);
}

void MapLocatePathPoint(MapPoint* point)
{
    MapPathApi().locatePoint(IMapRequire()->path, point);
}

void MapSetPropPathState(uint32_t propId, uint32_t layer, bool on)
{
    MapData* map = IMapRequire();
    // Callers name a prop by id, while the path component works with indices, hence the lookup. An
    // unknown id is silently ignored.
    const int index = MapPropsApi().findById(map->props, propId);
    if (index < 0)
        return;
    // Plane 0 stands for the terrain, so a layer without a plane of its own must not be switched.
    // Layers count from 0 here, unlike those the model ray returns.
    if (const uint32_t plane = MapPathApi().getPropPlane(map->path, (uint32_t)index, layer))
        MapPathApi().setPlaneEnabled(map->path, plane, on);
}

bool MapQueryPathState()
{
    return MapPathApi().queryState(IMapRequire()->path);
}

void MapTogglePathDebug(uint32_t flag, uint32_t argument)
{
    MapPathApi().toggleDebug(IMapRequire()->path, flag, argument);
}

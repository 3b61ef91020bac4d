// Map queries: the geometric questions agents, the camera, the game view and sound ask the
// current map — ground altitude, ray hits, sight, walking distance, paths, surface kinds.
//
// Each takes the current map of the property context (a map must exist) and combines the answers
// of the terrain, the props, the path map, the sight data and the path-finding library, in a
// fixed order, through the components' services (MapComponent.h). Positions are never asserted
// on: an altitude asked outside the map is logged and answered for the nearest point inside; a
// query that finds nothing answers false with zeroed outputs. Missing out-pointers assert.
//
// z grows downward: an altitude is a z value, and the smaller of two is the higher surface. A
// MapPoint's plane 0 is the terrain; other planes are prop surfaces the path map names.
//
// One thread: the one that owns the map.
#pragma once

#include "Engine/Map/MapComponent.h"

constexpr unsigned MAP_ELEMENTS = 2; // 0 the chunk (3072 units), 1 the tile (96)
constexpr float MAP_RAY_LENGTH = 25000.0f;
constexpr uint32_t MAP_SIGHT_TERRAIN = 0x10;

// point {x, y, plane}; the normal may be null.
bool MapQueryAltitude(const MapPoint& point, float heightHint, float* altitude, Vec3* normal);
float MapGetAltitude(const MapPoint& point, float heightHint);
// The terrain alone; the caller asks only where the terrain has an altitude (asserts "found").
float MapQueryTerrainAltitude(const Vec2& point, float heightHint);
uint32_t MapGetSurfaceType(const MapPoint& point);
void MapGetSurfaceNormal(const MapPoint& point, float heightHint, Vec3* normal);
Vec2* MapGetElementSize(Vec2* out, unsigned element);
Rect* MapGetRect(Rect* out);
MapTileRect* MapGetVertexRect(MapTileRect* out);
// The terrain's height samples (z) of a rectangle of vertices, inside MapGetVertexRect.
bool MapHeightCursorInit(MapHeightCursor* cursor, const MapTileRect& rect);
// The terrain's tile type bytes of a rectangle of tiles (the map window and the visibility debug
// view read them): `out`, or null (and `out` empty) when the rectangle leaves the terrain.
MapTileCursor* MapGetTerrainRegion(MapTileCursor* out, const MapTileRect& rect);
// The terrain's table of flag words, indexed by tile type (bits 0x3c the surface kind), and its
// length; null and 0 without a terrain.
const uint32_t* MapGetTileFlags(unsigned* count);
// The terrain vertices of a world rectangle: centred on the vertex nearest the rectangle's centre,
// aligned outwards to `alignment` (a power of two) and clipped to the terrain, into *vertexRect
// (required; x1 and y1 exclusive); the centre vertex and the rectangle's own size in vertices
// (two words each) when asked, else null. False when nothing of it lies on the terrain.
bool MapQueryTerrainVertices(const Rect& worldRect, unsigned alignment, MapTileRect* vertexRect, uint32_t* centre,
                             uint32_t* size);

// The nearest of the visible props and the terrain within 25000 units: the hit point and its
// plane (the prop's layer named by the ray is 1-based; its path plane is looked up with layer - 1).
bool MapQueryRay(const Vec3& origin, const Vec3& direction, Vec3* hit, uint32_t* plane);
bool MapPickProp(const Vec3& origin, const Vec3& direction, float* distance, uint32_t* propIndex);
bool MapQueryTerrainIntersect(const Vec3& origin, const Vec3& direction, float* distance);
// The ground's profile under the segment start..end, as the terrain draws it (at its level of
// detail): `points` is emptied and filled with (x, y, z) points from the start's to the end's,
// the first at the start, a point closer than 0.1 in every coordinate to the next one left out,
// the last kept. True when the terrain built the profile; otherwise (no terrain there, the
// segment off the map) `points` holds just the two end points at z 0 and the answer is false, so
// it always holds at least two points. The camera's terrain pitch and the projectiles' arcs read
// it; each call may run terrain updates until the chunks it crosses are triangulated.
bool MapQueryTerrainLine(const Vec2& start, const Vec2& end, TArray<Vec3>* points);
bool MapQuerySight(const Vec3& a, const Vec3& b, uint32_t flags, float* distance, float radius);
bool MapQuerySightBetween(const Vec3& a, const Vec3& b);
// Switches the sight state of the placement that carries the key (a prop's id); solids that count
// only in state 1 or 2 follow it. An unknown key changes nothing.
void MapSetPlacementState(uint32_t key, uint32_t state);

// The walking distance, never more than maxDistance + 1 (which also stands for "no path").
float MapGetPathDistance(const MapPoint& a, const MapPoint& b, float maxDistance, bool straight);
bool MapTracePath(const MapPoint& start, const Vec2& move, uint32_t flags, uint32_t maxCount, uint32_t* count,
                  MapPoint* nodes);
bool MapFindPath(const MapPoint& start, const MapPoint& end, float maxDistance, uint32_t maxCount, uint32_t* count,
                 MapPoint* nodes);
bool MapIsPathPointValid(const MapPoint& point);
// The path map's obstacle sweep, with the map parameters added: the time, in units of `move`
// (seconds for a velocity in units a second), until a circle of the radius at the point moving
// along `move` first touches an obstacle of the path map, looking in the cells the search
// rectangle overlaps: +infinity when none, 0 when touching now; the obstacle's centre and radius
// go out (both required). The agents' obstacle-time question.
float MapQueryPathObstacle(const MapPoint& point, const Vec2& move, float radius, const Rect& searchRect,
                           Vec2* center, float* obstacleRadius);
void MapLocatePathPoint(MapPoint* point);
void MapSetPropPathState(uint32_t propId, uint32_t layer, bool on);
bool MapQueryPathState();
void MapTogglePathDebug(uint32_t flag, uint32_t argument);

// The adapter to the outside path-finding library: maps that carry a "PathEngine" component hold a
// ground mesh for it, and while the adapter holds a loaded mesh the map's walk, path and altitude
// queries are answered by the library instead of the built-in path finder.
//
// MapPeCreate loads the library ("PathEngine.dll", entry point ordinal 1) when it is installed,
// hands it the adapter's error handler, and makes the agent shape (a convex hexagon 20 units
// across); without the library, or without its entry point, the adapter exists without a root and
// never holds a mesh, and every query falls back to the built-in path finder. Library reports
// reach the error handler, which logs them ("Path error (<type>): <description>") and lets the
// library go on.
//
// The library works in integer coordinates: positions are asked for at (x, y) rounded to the
// nearest integer (halves away from zero) with a probe height above every surface. Points written
// out are on map 0 with no trapezoid. The game's altitude is the negated height of the library.
//
// Costs are the library's (see Platform/PathEngine/PathEngine.h). Everything runs on the map's
// thread. Failures: a mesh the library refuses leaves the adapter without a mesh
// (MapPeCreateFromData then answers null); queries off the mesh write nothing.
#pragma once

#include "Engine/Map/Path/Path.h"

#include <cstdint>

struct PathEngineMesh;
using MapPeObject = PathEngineMesh;

// A new adapter, with the library when it is installed, without a mesh.
MapPeObject* MapPeCreate();
// A new adapter with the chunk's mesh loaded (without a mesh when the library is missing), or
// null when the library refused the data.
MapPeObject* MapPeCreateFromData(uint32_t bytes, const void* data);
void MapPeDestroy(MapPeObject* pe);
bool MapPeHasMesh(const MapPeObject* pe);
// Frees any mesh, then loads the data's; with no data or no library nothing is loaded and the
// answer is true, otherwise true when the library made a mesh.
bool MapPeLoadMesh(MapPeObject* pe, uint32_t bytes, const void* data);

// A straight move by (dx, dy) from start: the end point when the way is free, else the point one
// unit in front of the wall met and, unless stopAtWall, the end of a slide along that wall (at
// most two legs). *count is the number of points written (at most maxCount); 0 off the mesh.
void MapPeWalk(MapPeObject* pe, const MapPathPoint& start, float dx, float dy, bool stopAtWall, uint32_t maxCount,
               uint32_t* count, MapPathPoint* out);
// The library's shortest path from start to goal, its first point the start's position; cut to
// maxCount points. *count is 0 when either end is off the mesh or no path exists.
void MapPeFindPath(MapPeObject* pe, const MapPathPoint& start, const MapPathPoint& goal, uint32_t maxCount,
                   uint32_t* count, MapPathPoint* out);
// True and the altitude when (x, y) is on the mesh, else false and 0.
bool MapPeQueryAltitude(MapPeObject* pe, float x, float y, float* altitude);

// Adds the component's row and services to the map's table (the client's start calls it once).
void MapPeRegister();

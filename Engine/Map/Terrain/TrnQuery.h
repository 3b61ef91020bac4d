// Terrain queries: what the camera, agents, sound and overlays ask of the ground.
//
// Surfaces: each 96 x 96 cell is two triangles split from its top-right to its bottom-left corner,
// (top-left, top-right, bottom-left) and (top-right, bottom-right, bottom-left). The full-resolution
// queries (TrnQueryAltitude, TrnQueryNormalAt, TrnQuerySmoothNormal, the ray and segment) read that
// surface from the height grid; the drawn-surface queries (TrnQueryAltitudeLod, the decal geosets,
// TrnQueryLine) read the triangles the chunks currently draw at their level of detail, and may run
// terrain updates first until the chunk they need has been triangulated once.
//
// z grows downward: an altitude is a z value and the smallest is the highest ground. Circles are
// {x, y, radius} (a radius below 1 counts as 1 where it says so). Places outside the map
// rectangle have no terrain: altitudes read 0 and "not found"; with the water clamp (creation flag
// 0x1) ground below the water plane z = 0 answers 0 and (0, 0, -1), and rays and segments also
// hit the water plane inside the rectangle.
//
// One thread (the map's); the queries share work stacks and scratch arrays. A null terrain, a
// negative radius, missing outputs and a bad element number assert.
#pragma once

#include "Engine/Map/MapComponent.h"

struct Terrain;
struct Coord2u;

// The smallest z under a circle and, when asked, the mean unit normal of the triangles under it;
// false (altitude 0, normal untouched) when nothing of the terrain lies under it.
bool TrnQueryAltitude(Terrain* terrain, const Circle& circle, float* altitude, Vec3* normal);
// The same over the drawn triangles; a chunk whose boxes lie wholly inside the circle counts as
// found (its altitude then comes from the boxes' highest samples).
bool TrnQueryAltitudeLod(Terrain* terrain, const Circle& circle, float* altitude);

// Decal geosets of the drawn triangles under a circle or a convex quadrilateral (four corners in
// order), as positions (format 1, three vertices a triangle): *geoset is replaced only when the
// collected vertices differ from those the signature stands for (*changed then true); nothing
// under it closes the geoset, zeroes the signature and counts as a change. A geoset holds at most
// 16,383 vertices: triangles beyond that are left out with a log line.
void TrnQueryGeoCircle(Terrain* terrain, const Circle& circle, HGrGeoset* geoset, uint32_t* signature, bool* changed);
void TrnQueryGeoQuad(Terrain* terrain, const Vec2 quad[4], HGrGeoset* geoset, uint32_t* signature, bool* changed);
// The surface normal smoothed over a circle (radius below 96: at the centre).
void TrnQuerySmoothNormal(Terrain* terrain, const Circle& circle, Vec3* normal);
// The unit normal of the cell triangle under a point; false outside the terrain.
bool TrnQueryNormalAt(Terrain* terrain, const Vec2& point, Vec3* normal);

// A ray from origin along a unit direction, at most *distance (and 40,000) long: on a hit *distance
// becomes the hit's distance. Surfaces are hit only from above.
bool TrnQueryIntersectRay(Terrain* terrain, const Vec3& origin, const Vec3& direction, float* distance);
// The segment a..b: *fraction (0..1) of the nearest hit.
bool TrnQueryIntersectSegment(Terrain* terrain, const Vec3& a, const Vec3& b, float* fraction);
// A polyline on the drawn surface from `from` to `to`, appended to `points` (points closer than
// 0.1 to the next are dropped, the last is kept); when it cannot be built the two end points at
// z 0 are given instead. True when built.
bool TrnQueryLine(Terrain* terrain, const Vec2& from, const Vec2& to, TArray<Vec3>* points);

// The nearest sample of a point (half a cell beyond the edges still counts); false outside.
bool TrnQueryVertexAt(Terrain* terrain, const Vec2& point, uint32_t* sampleX, uint32_t* sampleY);
// The samples of a world rectangle centred on its nearest sample, aligned outwards to a power of
// two and clipped to the terrain; the centre sample and the rectangle's own size in samples when
// asked. False when empty.
bool TrnQueryVertexRect(Terrain* terrain, const Rect& worldRect, unsigned alignment, MapTileRect* samples,
                        uint32_t* centre, uint32_t* size);
// Element 0 the chunk (3072 x 3072), 1 the sample interval (96 x 96).
Vec2 TrnQueryElementSize(unsigned element);
// {0, 0, columns + 1, rows + 1}.
MapTileRect TrnQueryFullVertexRect(Terrain* terrain);
// Whether the light texture holds 255 (its greatest darkening) at a point of the map rectangle.
bool TrnQueryLightIsMax(Terrain* terrain, const Vec2& point);

// ---- The terrain map ----------------------------------------------------------------------------

// Views of the heights and the tile ids of a sample rectangle (x1 <= columns + 1, y1 <= rows + 1);
// false when the rectangle leaves the grid.
bool TrnMapHeightCursor(MapHeightCursor* cursor, Terrain* terrain, const MapTileRect& rect);
bool TrnMapTileCursor(MapTileCursor* cursor, Terrain* terrain, const MapTileRect& rect);
// The tile table's value of the tile id at a sample (0 when the id has no entry).
uint32_t TrnMapGetTileValue(Terrain* terrain, uint32_t x, uint32_t y);
const uint32_t* TrnMapGetTileTable(Terrain* terrain, unsigned* count);
// The heights of samples (0..columns - 1, 0..rows - 1), row by row.
void TrnMapCopyHeights(Terrain* terrain, uint32_t* columns, uint32_t* rows, TArray<float>* heights);

// The rebuild of a map's path data from its stripped form: the ground's walls from a flood of the
// terrain, the walls and portals of the collision polygons and the props' walkable planes, one
// trapezoid map per plane with its point-location structure, and the expanded "Path" chunk that
// MapPathImport reads.
//
// The build is deterministic to the bit: double-precision geometry with a topology tolerance of
// 0.01 units, one pseudo-random order from a fixed seed, and fixed float-to-32-bit conversions,
// so that the same map data always expands to the same bytes and the checksum the map file
// carries can be compared with the one computed here (a mismatch is recorded, not fatal).
//
// Input is checked on entry (finite coordinates inside the coordinate bound, a consistent
// orientation, portal indices that exist): a plane that breaks the rules fails the map with a log
// line. One thread: the one that expands the map; nothing is shared.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Map/Path/Path.h"

struct MsProgress;
struct PropCollisionPoint;
struct PropsPortalPoint;
struct Terrain;
struct Props;
struct Zones;
struct Collision;

constexpr double MAPPATH_EPS = 0.01;

// A wall: start is the end greater in (y, then x), vector = end - start.
struct MapPathSegment
{
    double x0, y0, x1, y1, dx, dy;
    uint16_t map;
    uint16_t portal; // index among this path map's portals, MAPPATH_NO_PORTAL for a wall
};

struct MapPathStartPoint
{
    double x, y;
    uint16_t map;
};

struct MapPathPortalInput
{
    uint16_t map, otherMap, portalId;
    uint8_t sides; // bit 0 and bit 1: the portal is open from that side
};

// ---- Ground flood -------------------------------------------------------------------------------

struct MapPathFloodInput
{
    unsigned slopeMode = 0; // 0 and 1: steep above 30 degrees; 2 and up: above 40
    uint32_t cols = 0, rows = 0;
    const float* heights = nullptr; // cols x rows samples, row by row
    Vec2 origin = {};               // the map rectangle's left and top: {x0, y1}
    bool waterRule = false;         // a triangle whose first corner's height is 0 or more is walkable
    unsigned startCount = 0;
    const Vec2* starts = nullptr;
    unsigned protectedCount = 0; // even: the points pair into protected lines
    const Vec2* protectedPoints = nullptr;
};

// Appends the ground's wall segments (map 0, no portal), in the builder's shuffled order.
void MapPathFloodBuildSegments(const MapPathFloodInput& input, TArray<MapPathSegment>* segments);

// ---- Segment splitting ---------------------------------------------------------------------------

struct MapPathSplitPoint
{
    double t;         // along the inserted segment: start + t x vector
    uint32_t isNew;   // 1: not yet a vertex of an earlier segment
};

struct MapPathBsp;
MapPathBsp* MapPathBspCreate();
void MapPathBspDestroy(MapPathBsp* bsp);
// The segment's split points, sorted by t (empty when earlier segments cover it whole), and the
// segment cut to the first and last of them. The list must be empty on entry.
void MapPathBspInsert(MapPathBsp* bsp, const MapPathSegment& segment, MapPathSegment* clipped,
                      TArray<MapPathSplitPoint>* splits);

// ---- Trapezoid maps --------------------------------------------------------------------------------

struct MapPathBuildContext;
MapPathBuildContext* MapPathBuildContextCreate();
void MapPathBuildContextFree(MapPathBuildContext* context);
// Builds path map `map` from its own segments, portals and start points and appends its ten
// records to out; false when the map fails (logged). Maps are built in increasing order with one
// context: a prop map's portals are clipped against the openings of the maps built before it.
bool MapPathBuildMap(unsigned stage, unsigned map, unsigned segmentCount, const MapPathSegment* segments,
                     unsigned portalCount, const MapPathPortalInput* portals, unsigned startCount,
                     const MapPathStartPoint* starts, MsProgress* progress, MapPathBuildContext* context,
                     TArray<uint8_t>* out);

// ---- The expansion --------------------------------------------------------------------------------

// What the expansion reads of the map's other components (any may be null).
struct MapPathBloatSources
{
    Rect mapRect = {};
    uint32_t chunkWord = 0; // bits 0-1 the slope mode, bit 2 the water rule
    Terrain* terrain = nullptr;
    Props* props = nullptr;
    Zones* zones = nullptr;
    Collision* collision = nullptr;
};

// The segment input of the props and the collision polygons: a record with flag 1 is a start
// point; the others are polyline vertices, flag 2 ending a polyline, flag 4 making the segment to
// the next vertex a portal (open on its first side with 8, its second with 16).
void MapPathAddSegmentInputs(unsigned count, const PropCollisionPoint* records, TArray<MapPathSegment>* segments,
                             TArray<MapPathPortalInput>* portals, TArray<MapPathStartPoint>* starts);
// The map's walls, portals, start points and prop list gathered from its components.
bool MapPathCollectSegments(const MapPathBloatSources& sources, unsigned startCount, const Vec2* strip,
                            MsProgress* progress, TArray<MapPathSegment>* segments,
                            TArray<MapPathPortalInput>* portals, TArray<MapPathStartPoint>* starts,
                            TArray<uint16_t>* propList);
// Writes the path maps' record (the count, then each map's records).
bool MapPathBuildMaps(unsigned stage, unsigned propCount, const TArray<MapPathSegment>& segments,
                      const TArray<MapPathPortalInput>& portals, const TArray<MapPathStartPoint>& starts,
                      MsProgress* progress, TArray<uint8_t>* out);
// The stripped chunk ({u32 signature, u8 version 12, u32 sequence}, tag 7 {u16 n, n x {f32 x, y}},
// tag 14 {u32 checksum, u8}, tag 255) to the expanded one. False (logged) when it does not read or
// a path map fails.
bool MapPathBloat(const MapPathBloatSources& sources, unsigned bytes, const void* strip, MsProgress* progress,
                  TArray<uint8_t>* out);

// The built-in path finder: the walkable planes of a map as trapezoid maps, read from the map's
// bloated "Path" chunk, and the queries the map asks of them: where a point lies, a straight walk
// with wall sliding, a shortest path, circular obstacles, and switching prop planes on and off.
//
// Data model. A map has one or more path maps (planes): path map 0 is the ground, every further
// one a walkable surface of a placed prop. Each path map is a trapezoidal decomposition of its
// walkable area (horizontal top and bottom edges, slanted sides; y grows toward the top) with a
// point-location graph of X nodes (directed wall segments), Y nodes (vertices) and sinks (the
// trapezoids). Portals join a trapezoid's left or right side to trapezoids of another path map;
// walks and searches pass them unless the far path map is switched off (searches also skip a
// portal flagged MAPPATH_PORTAL_NO_SEARCH). Circular obstacles live in a coarse grid of 1024-unit
// cells beside the trapezoid maps. Trapezoid ids are dense over the whole map, so per-trapezoid
// search data are flat arrays. All of it is built once by MapPathImport and never changes
// afterwards, except the per-plane switches.
//
// Chunk ("Path" component, bloated stage): a 12-byte header {u32 0xEEFE704C, u32 version 12, u32
// sequence}, then tagged records {u8 tag, u32 length, payload}: 7 ground start points (skipped),
// 8 the path maps (u32 count, then ten records per map: 0 counts, 11 start points, 1 vertices,
// 2 trapezoids, 3 root kind, 4 X nodes, 5 Y nodes, 6 sinks, 10 trapezoid list, 9 portals), 12
// the props behind the planes, 13 the obstacle grid, 14 the checksum record, 255 the end. Record
// 11 declares 16 bytes a point but holds 8 (the declared length is kept for the checksum); it is
// read by its count. Node references are -1 (none), an X node index, MAPPATH_FIRST_Y_NODE_INDEX
// plus a Y node index or MAPPATH_FIRST_SINK_NODE_INDEX plus a sink index.
//
// Costs: queries never allocate, except the search's nodes, which come from a pool that keeps
// its blocks; point location walks the graph with an explicit stack (at most 49999 steps); a
// search is A* over trapezoids followed by funnel smoothing (at most 3000 steps).
//
// Failure: nothing read from the chunk is trusted. A record that is missing, does not fit or
// holds an index outside the tables it names fails the import with a log line (MapPathImport
// answers null and frees what it built). Queries report failure through their result count.
// Misuse by the caller (null out-pointers, a zero maxCount) is an assertion.
//
// Threads: a state belongs to the thread that loads and runs the map; nothing is locked.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/IdCache.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/PriQ.h"

#include <memory>

struct MsProgress;

// ---- Chunk constants ----------------------------------------------------------------------------

constexpr uint32_t MAPPATH_CHUNK_SIGNATURE = 0xEEFE704C;
constexpr uint32_t MAPPATH_CHUNK_VERSION = 12;
constexpr uint32_t MAPPATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF; // never accepted

enum : unsigned
{
    MAPPATH_TAG_COUNTS = 0,
    MAPPATH_TAG_VERTICES = 1,
    MAPPATH_TAG_TRAPEZOIDS = 2,
    MAPPATH_TAG_ROOT = 3,
    MAPPATH_TAG_X_NODES = 4,
    MAPPATH_TAG_Y_NODES = 5,
    MAPPATH_TAG_SINKS = 6,
    MAPPATH_TAG_GROUND_STARTS = 7,
    MAPPATH_TAG_MAPS = 8,
    MAPPATH_TAG_PORTALS = 9,
    MAPPATH_TAG_TRAPEZOID_LIST = 10,
    MAPPATH_TAG_START_POINTS = 11,
    MAPPATH_TAG_PROPS = 12,
    MAPPATH_TAG_OBSTACLES = 13,
    MAPPATH_TAG_CHECKSUM = 14,
    MAPPATH_TAG_END = 255,
};

// Record sizes of the bloated chunk.
enum : unsigned
{
    MAPPATH_HEADER_BYTES = 12,
    MAPPATH_COUNTS_BYTES = 32,
    MAPPATH_START_POINT_BYTES = 8,          // as stored; record 11 declares 16 a point
    MAPPATH_START_POINT_DECLARED_BYTES = 16,
    MAPPATH_VERTEX_BYTES = 8,
    MAPPATH_TRAPEZOID_BYTES = 44,
    MAPPATH_X_NODE_BYTES = 16,
    MAPPATH_Y_NODE_BYTES = 12,
    MAPPATH_SINK_BYTES = 4,
    MAPPATH_LIST_ENTRY_BYTES = 4,
    MAPPATH_PORTAL_BYTES = 9,
    MAPPATH_OBSTACLE_CELL_BYTES = 3,
    MAPPATH_OBSTACLE_BYTES = 12,
};

constexpr uint32_t MAPPATH_FIRST_X_NODE_INDEX = 0;
constexpr uint32_t MAPPATH_FIRST_Y_NODE_INDEX = 0x40000000;
constexpr uint32_t MAPPATH_FIRST_SINK_NODE_INDEX = 0x80000000;
constexpr uint32_t MAPPATH_NO_NODE = 0xFFFFFFFF;

constexpr uint16_t MAPPATH_NO_PORTAL = 0xFFFF;
constexpr uint8_t MAPPATH_PORTAL_NO_SEARCH = 4; // portal flag: searches do not pass, walks do
constexpr unsigned MAPPATH_MAX_PORTAL_TRAPEZOIDS = 1024;
constexpr float MAPPATH_COORD_LIMIT = 131071.0f; // |x| and |y| of every built coordinate

// Obstacle grid.
constexpr float MAPPATH_OBSTACLE_CELL = 1024.0f;
constexpr float MAPPATH_OBSTACLE_MARGIN = 100.0f;
constexpr unsigned MAPPATH_OBSTACLE_CELL_MAX = 255;   // obstacles of one cell (8-bit count)
constexpr unsigned MAPPATH_OBSTACLE_RECORD_MAX = 65535; // records, columns and rows (16 bits)

// ---- Runtime records --------------------------------------------------------------------------

enum : uint32_t
{
    MAPPATH_X_NODE = 0,
    MAPPATH_Y_NODE = 1,
    MAPPATH_SINK_NODE = 2,
};

struct MapPathTrapezoid
{
    uint32_t id; // dense over all path maps
    MapPathTrapezoid* above[2];
    MapPathTrapezoid* below[2];
    uint16_t portalLeft, portalRight; // portal index in this path map, MAPPATH_NO_PORTAL none
    float xTopLeft, xTopRight, yTop;
    float xBottomLeft, xBottomRight, yBottom;
};

// Every point entering or leaving the path code; trapezoid null when not located.
struct MapPathPoint
{
    float x, y;
    uint32_t map;
    const MapPathTrapezoid* trapezoid;
};

struct MapPathNode
{
    uint32_t type; // MAPPATH_X_NODE, MAPPATH_Y_NODE or MAPPATH_SINK_NODE
    uint32_t id;   // from 1, dense over all path maps
};

// A directed wall segment: c = (p.y - y) dx - (p.x - x) dy; c < 0 child[0], c > 0 child[1].
struct MapPathXNode : MapPathNode
{
    float x, y, dx, dy;
    const MapPathNode* child[2];
};

// A vertex: above (or, on its line, to the right) child[0], below (or left) child[1].
struct MapPathYNode : MapPathNode
{
    float x, y;
    const MapPathNode* child[2];
};

struct MapPathSinkNode : MapPathNode
{
    const MapPathTrapezoid* trapezoid;
};

struct MapPathPortal
{
    uint16_t map;      // the path map holding this portal
    uint16_t otherMap; // the path map on the far side
    uint8_t flags;     // MAPPATH_PORTAL_NO_SEARCH
    const MapPathPortal* pair; // the paired portal in otherMap, or null
    uint32_t trapezoidCount;   // trapezoids of this path map along the portal
    MapPathTrapezoid* const* trapezoids;
};

struct MapPathMap
{
    int32_t propIndex = 0; // -1 for path map 0
    int32_t propLayer = 0;
    void* block = nullptr; // one allocation for the arrays below
    uint32_t startPointCount = 0;
    Vec2* startPoints = nullptr;
    uint32_t trapezoidCount = 0;
    MapPathTrapezoid* trapezoids = nullptr;
    uint32_t sinkNodeCount = 0;
    MapPathSinkNode* sinkNodes = nullptr;
    uint32_t xNodeCount = 0;
    MapPathXNode* xNodes = nullptr;
    uint32_t yNodeCount = 0;
    MapPathYNode* yNodes = nullptr;
    uint32_t trapezoidListCount = 0;
    MapPathTrapezoid** trapezoidList = nullptr;
    uint32_t portalCount = 0;
    MapPathPortal* portals = nullptr;
    const MapPathNode* root = nullptr;
};

struct MapPathObstacle
{
    float x, y, radius;
};

struct MapPathObstacleCell
{
    uint32_t count;
    uint32_t first; // index of the cell's first record
};

// Cells row-major, row 0 at the map rectangle's top (y1); each cell's obstacles contiguous, so an
// obstacle near a cell border occurs once per cell.
struct MapPathObstacleGrid
{
    uint32_t cols = 0, rows = 0;
    TArray<MapPathObstacleCell> cells{64};
    TArray<MapPathObstacle> obstacles{64};
};

// The prop plane index: key (propIndex << 16 | propLayer) to path map index.
struct MapPathPropEntry : THashKeyVal<uint32_t>
{
    THashLink link;
    uint32_t map = 0;
};

struct MapPathStaticData
{
    uint32_t mapId[4] = {};
    TArray<MapPathMap> map{8};
    MapPathObstacleGrid obstacles;
    std::unique_ptr<MapPathPropEntry[]> propEntries; // one per prop record entry, linked into props
    THash<MapPathPropEntry, THashKeyVal<uint32_t>> props;
    TArray<Vec2> startPoints{8};
    uint32_t trapezoidTotal = 0;
    uint32_t outOfSync = 0;
};

// One node of a search, at most one per trapezoid; the priority is -f.
struct MapPathSearchNode : CPriQElem<float>
{
    uint32_t closed = 0;
    float g = 0;
    MapPathPoint point = {};
    MapPathSearchNode* parent = nullptr;
};

struct MapPathFunnelEdge
{
    float x, y, dx, dy;
    uint32_t map;
    const MapPathTrapezoid* trapezoid;
};

// The map's "path" component: the static data and the scratch state of searches and walks.
struct MapPath
{
    MapPathStaticData* staticData = nullptr;
    TArray<uint32_t> mapFlags{8}; // bit 0: the path map is switched off
    TArray<MapPathSearchNode*> searchNodes{64};
    IdCache nodeCache;
    TPriQ<MapPathSearchNode, float, PriQOrderGreater> openQueue;
    CPool nodePool = {};
    TArray<MapPathSearchNode*> allocatedNodes{64};
    TArray<MapPathFunnelEdge> funnelEdges{10};
    TArray<const MapPathNode*> locationStack{64};
    HGrModel debugModel;
};
using MapPathState = MapPath;

// ---- Life ---------------------------------------------------------------------------------------

// A state without path maps; the start points ({x, y} each) are copied. "!startCount || startPoints".
MapPath* MapPathCreate(const uint32_t mapId[4], unsigned startCount, const Vec2* startPoints);
// A state read from a bloated chunk, or null (logged) when the data do not read. progress may be
// null.
MapPath* MapPathImport(const uint32_t mapId[4], unsigned bytes, const void* data, MsProgress* progress);
void MapPathDestroy(MapPath* path);
// Sizes and clears the per-plane and per-trapezoid arrays (after the static data changed).
void MapPathPrepareState(MapPath* path);
// The node a chunk reference names in a path map, or null (-1 or out of range).
const MapPathNode* MapPathDecodeNode(const MapPathMap& map, uint32_t reference);

// Adds the component's row and services to the map's table (the client's start calls it once).
void MapPathRegister();

// ---- Queries --------------------------------------------------------------------------------------

// The trapezoid holding the point exactly (null when none, or the map index is out of range).
const MapPathTrapezoid* MapPathFindTrapezoid(MapPath* path, const MapPathPoint& point);
// The trapezoid holding the point, else the nearest one within 50 units, else null.
const MapPathTrapezoid* MapPathFindBufferTrapezoid(MapPath* path, const MapPathPoint& point);
// As the buffered location; a point just outside moves onto the trapezoid's boundary (0.01 inside
// its corners). *out gets the point with its trapezoid (null when none was found).
const MapPathTrapezoid* MapPathLocate(MapPath* path, const MapPathPoint& point, MapPathPoint* out);
bool MapPathPointInTrapezoid(const Vec2& point, const MapPathTrapezoid& trapezoid);
float MapPathTrapezoidDistSq(const Vec2& point, const MapPathTrapezoid& trapezoid);

// A walk from start along a unit direction for a distance through the path maps and their
// portals, writing waypoints (each a point with its map) to out. stopAtWall ends it at the first
// wall; otherwise it slides along walls. False (count 0) when the walk fails; a start that lies
// on no path map succeeds with count 0.
bool MapPathWalk(MapPath* path, const MapPathPoint& start, float dirX, float dirY, float distance, bool stopAtWall,
                 uint32_t maxCount, uint32_t* count, MapPathPoint* out);
// The shortest path from start to goal, searched within maxDistance, as corner waypoints ending
// at the goal (or where it lies over another plane, or, without a path, at the end of a straight
// walk toward it). *count 0 when the start lies on no path map.
void MapPathFind(MapPath* path, const MapPathPoint& start, const MapPathPoint& goal, float maxDistance,
                 uint32_t maxCount, uint32_t* count, MapPathPoint* out);

// The path map of a prop's plane (layer from 0), 0 when none.
uint32_t MapPathGetMapIndex(MapPath* path, uint32_t propIndex, uint32_t propLayer);
void MapPathDisableMap(MapPath* path, uint32_t map);
void MapPathEnableMap(MapPath* path, uint32_t map);
// The prop and layer behind a path map (-1, -1 for the ground). An index out of range logs two
// lines and answers false with nothing written.
bool PathGetProp(MapPath* path, uint32_t map, int32_t* propIndex, int32_t* propLayer);
// 1 unless the chunk's checksum record reported a mismatch.
int MapPathIsInSync(const MapPath* path);

// Coarse walkability: width = (x1 - x0) / 96 and height = (y1 - y0) / 96 tiles of the map
// rectangle, each 1, and 0 where path map 0's trapezoids cover a tile.
void MapPathBuildTileMap(MapPath* path, const Rect& mapRect, uint32_t tileDims[2], TArray<uint8_t>* tileMap);
// Writes 0 into the 96-unit tiles that path map 0's trapezoids cover (origin {x0, y1}); tiles
// outside the array are left alone.
void MapPathClearGroundTiles(MapPath* path, const Vec2& origin, const uint32_t tileDims[2], uint8_t* tiles);
// Builds the developer view of the walls and obstacles (colour ARGB) or, when it exists, drops it.
void MapPathToggleDebugModel(MapPath* path, uint32_t color);
void MapPathGetDebugModel(MapPath* path, TArray<HGrModel>* models);

// ---- Obstacles ----------------------------------------------------------------------------------

// The grid of the obstacles (radius 0 makes none) over the map rectangle. False (logged) when a
// cell would hold more than 255 obstacles or the grid more than 65535 records, columns or rows:
// the record could not hold it.
bool MapPathObstacleGridBuild(const Rect& mapRect, unsigned count, const MapPathObstacle* placements,
                              MapPathObstacleGrid* grid);
// The record payload: u16 cols, rows, record count; per cell {u8 count, u16 first}; the records.
void MapPathObstacleGridWrite(const MapPathObstacleGrid& grid, TArray<uint8_t>* out);
// False when the data is short or a cell names records beyond the obstacle count.
bool MapPathObstacleGridRead(const uint8_t** cursor, const uint8_t* end, MapPathObstacleGrid* grid);
bool MapPathPointInObstacle(const MapPathObstacleGrid& grid, const Rect& mapRect, const Vec2& point);
// The first contact of a circle of radius r at start moving along move with an obstacle, as t in
// units of move (+infinity when none, 0 when touching now); the obstacle's centre and radius go
// out ((+infinity, +infinity) and 0 when none). Only the cells the ray crosses inside the search
// rectangle are looked at.
float MapPathSweepObstacles(const MapPathObstacleGrid& grid, const Rect& mapRect, const Vec2& start, const Vec2& move,
                            float radius, const Rect& searchRect, Vec2* center, float* obstacleRadius);
float MapPathQueryObstacle(MapPath* path, const Rect& mapRect, const Vec2& start, const Vec2& move, float radius,
                           const Rect& searchRect, Vec2* center, float* obstacleRadius);
// On a path map, exactly where given (not moved by the location), and in no obstacle.
bool MapPathIsPointFree(MapPath* path, const Rect& mapRect, const MapPathPoint& point);
bool MapPathIsPointOnMap(MapPath* path, const MapPathPoint& point);

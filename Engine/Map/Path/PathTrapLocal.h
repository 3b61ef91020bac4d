// The trapezoid map builder's records, shared by its insertion stage (PathTrap.cpp) and its
// finishing passes and writers (PathTrapOut.cpp).
#pragma once

#include "Base/Rtl/Pool.h"
#include "Engine/Map/Path/PathBuild.h"

#include <deque>
#include <unordered_map>
#include <vector>

struct MapPathBNode;

struct MapPathBTrap
{
    int32_t index = -1;
    MapPathBTrap* above[2] = {};
    MapPathBTrap* below[2] = {};
    uint16_t portalLeft = MAPPATH_NO_PORTAL, portalRight = MAPPATH_NO_PORTAL;
    const MapPathSegment* left = nullptr;  // null: unbounded towards -x
    const MapPathSegment* right = nullptr; // null: unbounded towards +x
    double xTopLeft = 0, xTopRight = 0, topX = 0, topY = 0;
    double xBottomLeft = 0, xBottomRight = 0, bottomX = 0, bottomY = 0;
    MapPathBNode* sink = nullptr;
    MapPathBTrap* prev = nullptr; // the builder's trapezoid list
    MapPathBTrap* next = nullptr;
    bool dead = false; // unlinked while the portal stage walks the list
};

enum : uint8_t
{
    MAPPATH_BFLAG_REACHED = 0x01,
    MAPPATH_BFLAG_DEAD = 0x02,
    MAPPATH_BFLAG_DEGENERATE_SEEN = 0x04,
    MAPPATH_BFLAG_NUMBERED = 0x08,
    MAPPATH_BFLAG_PRUNE_SEEN = 0x10,
};

struct MapPathBNode
{
    uint8_t type = MAPPATH_SINK_NODE;
    uint8_t flags = 0;
    uint32_t id = 0;
    MapPathBTrap* trapezoid = nullptr; // sink
    double x = 0, y = 0;               // Y node: its vertex
    MapPathSegment segment = {};       // X node
    MapPathBNode* child[2] = {};       // Y: above, below; X: left, right
};

struct MapPathTag
{
    MapPathBTrap* trapezoid;
    MapPathTag* next;
};

enum : unsigned
{
    MAPPATH_SIDE_LEFT = 0,
    MAPPATH_SIDE_RIGHT = 1,
};

struct MapPathPortalDef
{
    uint16_t otherMap = 0, portalId = 0;
    uint8_t flags = 0;
    struct
    {
        uint32_t count = 0;
        MapPathTag* head = nullptr; // while collecting
        uint32_t first = 0;         // after: the first index in the portal trapezoid list
    } list[2];
};

struct MapPathPortalOpening
{
    double topX, topY, bottomX, bottomY;
};

struct MapPathBuildContext
{
    std::unordered_multimap<uint32_t, MapPathPortalOpening> openings; // (map << 16) | portal id
};

// Vertices quantised to 0.01, in first-registration order.
struct MapPathVertexSet
{
    struct Key
    {
        double x, y;
        bool operator==(const Key& o) const { return x == o.x && y == o.y; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& k) const;
    };
    std::vector<Key> list;
    std::unordered_map<Key, int32_t, KeyHash> index;
};

struct MapPathCrossed
{
    MapPathBTrap* orig;
    MapPathBTrap* a;
    MapPathBTrap* b;
};

struct MapPathBuilder
{
    MapPathBsp* bsp = nullptr;
    bool failed = false;
    std::vector<MapPathStartPoint> starts;
    uint32_t map = 0;
    uint32_t liveNodes = 0, nextNodeId = 1;
    std::vector<MapPathPortalDef> portals;
    std::vector<MapPathBTrap*> portalList;
    std::vector<MapPathBNode*> nodeList, stack;
    MapPathBNode* root = nullptr;
    TArray<MapPathSplitPoint> splits{16};
    CPool nodePool = {}, trapPool = {}, tagPool = {};
    std::vector<MapPathCrossed> chain;
    MapPathBuildContext* context = nullptr;
    std::deque<MapPathSegment> subsegments; // stable addresses
    uint32_t liveTraps = 0;
    MapPathBTrap* head = nullptr; // the trapezoid list
    MapPathBTrap* tail = nullptr;
    MapPathVertexSet vertices;
    // While the portal stage walks the list, freed trapezoids wait here so that no address is
    // reused under the walk.
    bool deferFree = false;
    std::vector<MapPathBTrap*> graveyard;
};

// ---- Records --------------------------------------------------------------------------------------

MapPathBTrap* MapPathNewTrap(MapPathBuilder* b);
void MapPathFreeTrap(MapPathBuilder* b, MapPathBTrap* t);
MapPathBNode* MapPathNewNode(MapPathBuilder* b, uint8_t type);
void MapPathFreeNode(MapPathBuilder* b, MapPathBNode* n);
MapPathBNode* MapPathNewSink(MapPathBuilder* b, MapPathBTrap* t);
void MapPathSetBounds(MapPathBTrap* t, const MapPathSegment* left, const MapPathSegment* right, double topX,
                      double topY, double bottomX, double bottomY);
// Registers the point (quantised) when absent.
void MapPathRegisterVertex(MapPathBuilder* b, double x, double y);
int32_t MapPathFindVertex(const MapPathBuilder* b, double x, double y);

// ---- Insertion -----------------------------------------------------------------------------------

void MapPathInsertSegments(MapPathBuilder* b, unsigned count, const MapPathSegment* segments, MsProgress* progress);
MapPathBTrap* MapPathBuildLocate(const MapPathBuilder* b, double x, double y);
MapPathBTrap* MapPathSplitAtVertex(MapPathBuilder* b, MapPathBTrap* t, double x, double y);

// ---- Finishing and output -------------------------------------------------------------------------

bool MapPathRemoveDegenerate(MapPathBuilder* b);
void MapPathFloodReachable(MapPathBuilder* b);
bool MapPathMarkDead(MapPathBNode* node);
void MapPathPruneDead(MapPathBuilder* b);
void MapPathBuildPortals(MapPathBuilder* b);
void MapPathWriteMap(MapPathBuilder* b, unsigned stage, TArray<uint8_t>* out);

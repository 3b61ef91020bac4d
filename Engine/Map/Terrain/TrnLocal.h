// The terrain's private interface: the terrain object, its chunks, the terrain map, the task,
// update and texture managers, and the functions the module's files share.
#pragma once

#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnBox.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/Services/MapTileGrid.h"

struct MsProgress;

constexpr float TRN_XY_DIST = 96.0f;
constexpr float TRN_CHUNK_WORLD = 3072.0f;
constexpr float TRN_HALF_CHUNK_WORLD = 1536.0f;
constexpr float TRN_EMPTY_HEIGHT = -100.0f;
constexpr unsigned TRN_MAX_SIDE = 4096;
constexpr unsigned TRN_SHADOW_SIDE_CELLS = 34;
constexpr unsigned TRN_SHADOW_ROW_BITS = TRN_SHADOW_SIDE_CELLS * 8;          // 272
constexpr unsigned TRN_SHADOW_ROW_BYTES = TRN_SHADOW_ROW_BITS / 8;           // 34
constexpr unsigned TRN_SHADOW_AREA_BYTES = TRN_SHADOW_ROW_BYTES * TRN_SHADOW_ROW_BITS; // 9248
constexpr unsigned TRN_SHADOW_BLOCK_BYTES = 128;
constexpr unsigned TRN_SCRATCH_SLOTS = 4;
constexpr unsigned TRN_SCRATCH_BYTES = 16376;
constexpr unsigned TRN_NEAR_VERTICES = 4096;
constexpr unsigned TRN_NEAR_INDICES = 6144;
constexpr unsigned TRN_MAX_LOADED_RADIUS = 12;
constexpr unsigned TRN_TILE_MAX_COUNT = 63;
constexpr unsigned TRN_TILE_LEVELS = 4;
constexpr unsigned TRN_TEXTURE_LEVELS = 4; // chunk texture levels 0..3
constexpr unsigned TRN_INTENSITY_SIDE = 256;

static_assert(TRN_SHADOW_AREA_BYTES == 9248, "34 x 34 cells of 8 x 8 bits");

enum : uint32_t
{
    TERRAIN_TYPE_CLIENT = 0,
};

// Creation flags.
enum : uint32_t
{
    TRN_CREATE_WATER_CLAMP = 0x1,
    TRN_CREATE_SHINE_NAME = 0x8,
    TRN_CREATE_WHOLE_MAPPING = 0x20,
};

enum : uint32_t
{
    CHUNK_FLAG_UPGRADE_PENDING = 0x1,
    CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2,
    CHUNK_FLAG_AWAITING_MODELING = 0x4,
    CHUNK_FLAG_AWAITING_INSTALL = 0x8,
    CHUNK_FLAG_BUILT = 0x10,
    CHUNK_FLAG_GEOSET_DIRTY = 0x20,
    CHUNK_FLAG_LIGHTING = 0x40,
    CHUNK_FLAG_TEXTURING = 0x80,
    CHUNK_FLAG_DESTROYED = 0x100,
    CHUNK_FLAG_NEEDS_FIELDS = 0x200,
    CHUNK_FLAG_MODEL_NEAR = 0x400,
    CHUNK_FLAG_PENDING = 0x800,
    CHUNK_FLAG_GEOSET_MADE = 0x1000,
    CHUNK_FLAG_NEAR = 0x2000,
    CHUNK_FLAG_FULL_DETAIL = 0x4000,
    CHUNK_FLAG_GEOSET_NEAR = 0x8000,
    CHUNK_FLAG_MATERIAL_NEAR = 0x10000,
    CHUNK_FLAG_BUILD_QUEUED = 0x20000,
    CHUNK_FLAG_LIGHT_QUEUED = 0x40000,
    CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000,
    CHUNK_FLAG_TEXTURE_QUEUED = 0x100000,
    CHUNK_FLAGS_START = CHUNK_FLAG_NEEDS_FIELDS | CHUNK_FLAG_PENDING,
};

// Edge types of the triangulation.
enum : uint32_t
{
    EDGE_VERTICAL = 0x10,
    EDGE_HORIZONTAL = 0x20,
    EDGE_LEFT = 0x11,
    EDGE_RIGHT = 0x12,
    EDGE_TOP = 0x24,
    EDGE_BOTTOM = 0x28,
};

// ---- Terrain map --------------------------------------------------------------------------------

struct TrnChunkRange
{
    float min, max;
};

struct TrnShadowRecord
{
    uint32_t bytes;  // encoded bytes
    uint32_t offset; // into the shared encoded data
};

struct TrnMap
{
    Coord2u dims = {};
    MapTileGrid<float> heights;
    TArray<TrnChunkRange> ranges{64};
    MapTileGrid<uint8_t> tiles;
    TArray<uint32_t> tileTable{16};
    TArray<uint8_t> tileBytes{16};
    MapTileGrid<uint8_t> shade;
    Coord2u shadowDims = {};
    TArray<TrnShadowRecord> shadows{256};
    TArray<uint8_t> shadowBlocks{256 * TRN_SHADOW_BLOCK_BYTES}; // 128 bytes a chunk
    TArray<uint8_t> shadowData{4096};
    TArray<uint8_t> cellBits{4096}; // 2 bits a sample, row-major, dims.x / 4 bytes a row
};

void TrnMapInit(TrnMap* map, Coord2u dims);
void TrnMapFree(TrnMap* map);
void TrnMapSetTileTable(TrnMap* map, unsigned count, const uint32_t* values);
void TrnMapSetTileBytes(TrnMap* map, unsigned count, const uint8_t* bytes);
bool TrnMapReadCellBits(TrnMap* map, const uint8_t** cursor, const uint8_t* end);
uint8_t TrnMapCellBits(const TrnMap* map, unsigned x, unsigned y);
// Chunk rectangle {x0, y0, x1, y1} (x1, y1 exclusive).
void TrnMapCalcChunkRanges(TrnMap* map, unsigned x0, unsigned y0, unsigned x1, unsigned y1);
void TrnShadowRecordsInit(TrnMap* map, Coord2u chunkDims);
void TrnShadowRecordsMakeEmpty(TrnMap* map);
bool TrnShadowRecordsRead(TrnMap* map, const uint8_t** cursor, const uint8_t* end);
bool TrnShadowRecordsWrite(const TrnMap* map, TArray<uint8_t>* out);
bool TrnShadowDecodeChunk(const TrnMap* map, unsigned cx, unsigned cy, uint8_t* area);
const uint8_t* TrnShadowChunkBlock(const TrnMap* map, unsigned cx, unsigned cy);
inline float TrnMapHeight(const TrnMap* map, unsigned x, unsigned y)
{
    return map->heights.Cell(x, y);
}

// ---- Chunks -----------------------------------------------------------------------------------

struct TrnEdgeSplitNode
{
    uint32_t box;
    TrnEdgeSplitNode* next;
};

struct TrnEdgeSplitList
{
    uint32_t count = 0;
    TrnEdgeSplitNode* head = nullptr;
};

struct TrnChunk
{
    Coord2u coord = {};
    Vec2 origin = {};
    TrnChunk* neighbors[TRN_SIDES] = {};
    float viewDistance = 0;
    float corners[4] = {}; // (0, 0), (32, 0), (0, 32), (32, 32)
    uint8_t* errorField = nullptr;  // 341 bytes, inside the peak block
    uint32_t indexCount = 0, indexVertexCount = 0;
    uint16_t* indices = nullptr;
    uint16_t* peakField = nullptr;  // 341 entries, then the error field
    float heightMax = 0, heightMin = 0;
    TrnBoxState current, previous;
    TrnBoxState* query = nullptr;
    uint32_t flags = 0;
    int32_t texLevel = -1, texLevelBuilding = -1;
    uint32_t triangleCount = 0;
    TrnEdgeSplitList splits[TRN_SIDES];
    uint8_t seamBits = 0, splitsToBeSent = 0;
    HGrGeoset geoset, pendingGeoset;
    HGrMaterial material, pendingMaterial;
    HGrModel model;
    HGrTexture texture;
    HGrModel overlay;
    uint32_t materialKind = 0, pendingMaterialKind = 0;
    TLink link;

    bool FlagTest(uint32_t f) const { return (flags & f) != 0; }
};

inline bool ChunkIsBuilt(const TrnChunk* chunk)
{
    return chunk->FlagTest(CHUNK_FLAG_BUILT);
}

struct TrnChunkMgr
{
    TrnChainStore store;
    TArray<TrnChunk*> cells{64};
    Coord2u gridDims = {};
    TList<TrnChunk> destroyed;
};

TrnChunk* TrnChunkGet(Terrain* terrain, Coord2u coord);
TrnChunk* TrnChunkGetOrCreate(Terrain* terrain, Coord2u coord);
void TrnChunkUnload(Terrain* terrain, Coord2u coord);
void TrnChunkSetPendingGeoset(TrnChunk* chunk, HGrGeoset geoset);
void TrnChunkSetTexture(TrnChunk* chunk, HGrTexture texture);
void TrnChunkSetPendingMaterial(TrnChunk* chunk, HGrMaterial material, uint32_t kind);
void TrnChunkCalcPeaks(Terrain* terrain, TrnChunk* chunk);
// The cells of a grid rectangle, row by row (x fastest): each a slot, null where no chunk is.
struct TrnChunkRect
{
    unsigned x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};
TrnChunk** TrnChunkSlot(Terrain* terrain, unsigned x, unsigned y);

// Work stacks of the queries.
void* TrnScratchTake(unsigned index);
void* TrnScratchGet(unsigned index);
void TrnScratchGive(unsigned index);

// ---- Tasks ------------------------------------------------------------------------------------

enum : uint32_t
{
    TASK_BUILD = 0,
    TASK_PREDECIMATE = 1,
    TASK_DECIMATE = 2,
    TASK_LIGHT = 3,
    TASK_TEXTURE = 4,
    TASKS = 5,
    TASK_NONE = 5,
};

struct TrnTask
{
    uint32_t key;
    TLink link;
    Coord2u coord;
    uint32_t phase;
    uint32_t work;
};

struct TrnTaskFifo
{
    TList<TrnTask> list;
    uint32_t count = 0;
    uint32_t headKey = 0;
};

struct TrnTaskMgr
{
    TrnTaskFifo queue[TASKS];
    CPool pools[TASKS] = {};
    uint32_t activeKey = 0;
    uint32_t activeTask = TASK_NONE;
    uint32_t total = 0;
};

void TrnTaskMgrInit(TrnTaskMgr* tasks);
void TrnTaskMgrFree(TrnTaskMgr* tasks);
void TrnTaskQueue(TrnTaskMgr* tasks, uint32_t type, uint32_t key, Coord2u coord);
void TrnTaskQueueDecimate(TrnTaskMgr* tasks, uint32_t key);
TrnTask* TrnTaskHead(TrnTaskMgr* tasks, uint32_t type);
void TrnTaskComplete(TrnTaskMgr* tasks, uint32_t type);
// Removes the queued task of a type for a coordinate (not the head of an active step).
void TrnTaskCancel(TrnTaskMgr* tasks, uint32_t type, Coord2u coord);
uint32_t TrnTaskActiveKey(TrnTaskMgr* tasks);

// ---- Update manager ---------------------------------------------------------------------------

enum : uint32_t
{
    TRN_UPDATE_UPGRADE_NEAR = 0x1,
    TRN_UPDATE_OFF = 0x2,
    TRN_UPDATE_EVALUATE = 0x4,
    TRN_UPDATE_KEEP_URGENCY = 0x8,
};

struct TrnSeamEntry
{
    uint32_t x, y, side;
};

struct TrnSharedVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(TrnSharedVertex) == 32, "vertex format 0x105");

struct TrnNearVertex
{
    float x, y, z;
    float nx, ny, nz;
    float uv[3][2];
    float cu, cv;
};
static_assert(sizeof(TrnNearVertex) == 56, "vertex format 0xF05");

struct TrnUpdateMgr
{
    uint32_t installedKey = 0;
    TrnChunkRect loaded = {0, 0, 0, 0};
    uint32_t serial = 0;
    uint32_t urgency = 3;
    uint32_t budget = 3;
    Vec3 view = {-50000.0f, 50000.0f, 0.0f};
    Vec3 second = {};
    int32_t viewChunk[2] = {INT32_MIN, INT32_MIN};
    int32_t viewHalf[2] = {INT32_MIN, INT32_MIN};
    uint32_t flags = 0;
    uint32_t modelingCursor = 0, seamCursor = 0, predecimateCursor = 0;
    TArray<Coord2u> install{32};
    TArray<Coord2u> modeling{32};
    TArray<TrnSeamEntry> seams{32};
    TArray<Coord2u> predecimated{32};
    TrnSharedVertex staging[TRN_VERTICES];
    Coord2u stagingCoord = {0xFFFFFFFF, 0xFFFFFFFF};
    TrnNearVertex* nearBlock = nullptr;
    Coord2u nearCoord = {};
    uint32_t viewRadius = 8;
};

constexpr uint32_t TRN_BUDGET_UNLIMITED = 5000000;

void TrnUpdateMgrFree(Terrain* terrain);
// One update with an allowance in thousands of units (0: the budget setting).
void TrnUpdateRun(Terrain* terrain, uint32_t allowance);
void TrnUpdateFlush(Terrain* terrain);
void TrnUpdateInvalidate(Terrain* terrain, TrnChunkRect rect, uint32_t flags);
void TrnUpdateRetexture(Terrain* terrain, TrnChunkRect rect, uint32_t flags);
void TrnUpdateWaitForChunk(Terrain* terrain, TrnChunk* chunk, uint32_t allowance);
void TrnUpdateSetViewRadius(Terrain* terrain, float distance);
// Adds a coordinate to a list unless the chunk already carries the flag.
void TrnUpdateListOnce(TArray<Coord2u>* list, TrnChunk* chunk, uint32_t flag);

// ---- Level of detail, geometry, triangulation ----------------------------------------------------

extern float g_trnLodReciprocal;
unsigned TrnChunkUpdateDistance(TrnChunk* chunk, Terrain* terrain, Vec2 view);
void TrnChunkPredecimate(Terrain* terrain, TrnChunk* chunk, Vec3 view, TArray<Coord2u>* predecimated);
void TrnChunkModel(Terrain* terrain, TrnChunk* chunk);
void TrnChunkInstall(Terrain* terrain, TrnChunk* chunk);
void TrnChunkBuildOverlay(Terrain* terrain, TrnChunk* chunk);
float TrnLodTolerance(Vec3 view, Vec3 point);
// Emits the three vertex indices of each triangle of a leaf box; returns the new write position.
uint16_t* TrnBoxEmitTriangles(const TrnBoxState* state, unsigned box, uint16_t* out);

void TrnBuildSharedVertices(Terrain* terrain, Coord2u coord);
void TrnBuildNearVertices(Terrain* terrain, Coord2u coord);
void TrnCalcSampleNormal(const Terrain* terrain, unsigned x, unsigned y, Vec3* normal);
void TrnChunkCalcErrors(Terrain* terrain, TrnChunk* chunk);

void TrnChunkTriangulate(Terrain* terrain, TrnChunk* chunk);
void TrnChunkNotifyNeighbors(Terrain* terrain, TrnChunk* chunk);
void TrnChunkSendEdgeSplits(Terrain* terrain, TrnChunk* chunk, TrnChunk* neighbor, unsigned direction);
void TrnEdgeSplitListFree(TrnEdgeSplitList* list);
void TrnEdgeSplitAddLists(unsigned count);
void TrnEdgeSplitReleaseAll();

// The node tree of a leaf box: its bits in a box state.
struct TrnTriView
{
    uint8_t* triMap;
    unsigned bitOffset;
    unsigned nodeCount;

    bool Present(unsigned n) const { return n < nodeCount && TrnTriBit(triMap, bitOffset + n); }
    bool IsSplit(unsigned n) const { return 2 * n + 2 < nodeCount && (Present(2 * n + 2) || Present(2 * n + 3)); }
};
TrnTriView TrnTriViewOf(const TrnBoxState* state, unsigned box);

// Walks the triangle tree of a leaf box from nodes 0 and 1, in drawing order. For each node,
// open(corners, leaf) answers whether to go on with it (corners: its three corners as chunk
// samples); a leaf that goes on is handed to take(corners). A node is a leaf when it is present
// and not split, or on the finest level.
template <typename Open, typename Take>
void TrnForEachTriangle(const TrnBoxState* state, unsigned box, Open open, Take take)
{
    const TrnTables& t = TrnGetTables();
    const TrnTriView tree = TrnTriViewOf(state, box);
    const unsigned size = t.boxSize[box];
    const unsigned finest = 2 * size * size - 2;
    const unsigned shift = TRN_CHUNK_SIZE_LOG2 - (31 - (unsigned)__builtin_clz(size));
    const TrnPoint16 corner = t.boxCorner[box];
    uint16_t stack[64];
    unsigned depth = 0;
    stack[depth++] = 1;
    stack[depth++] = 0;
    while (depth)
    {
        const unsigned n = stack[--depth];
        TrnPoint16 p[3];
        for (unsigned k = 0; k < 3; ++k)
        {
            const TrnPoint16 v = t.vertexCoord[t.triCorners[n][k]];
            p[k] = {(uint8_t)((v.x >> shift) + corner.x), (uint8_t)((v.y >> shift) + corner.y)};
        }
        const bool leaf = n >= finest || (tree.Present(n) && !tree.IsSplit(n));
        if (!open(p, leaf))
            continue;
        if (leaf)
            take(p);
        else
        {
            stack[depth++] = (uint16_t)(2 * n + 3);
            stack[depth++] = (uint16_t)(2 * n + 2);
        }
    }
}

// ---- Texturing -----------------------------------------------------------------------------------

struct TrnTileTexture
{
    TArray<char16_t> name{32};
    void** sheet = nullptr; // DXT3 128 x 128, four levels
    void** full = nullptr;  // DXT3 256 x 256, full chain
    float atlasU = 0, atlasV = 0;
    uint16_t averageColor = 0;
};

struct TrnTileAtlas
{
    HGrTexture texture;
    Coord2u slots = {};  // across and down
    Coord2u next = {};   // the next slot to fill
    float uStep = 0, vStep = 0;
    float emptyU = 0, emptyV = 0; // the centre of slot 0
};

struct TrnTexMgr
{
    uint32_t displayMode = 0;
    uint32_t wholeMapping = 0;
    HGrTexture overlayTexture;
    HGrTexture solidTexture;
    uint32_t quality = 2;
    float lightA = 0.55f, lightB = 0.7f;
    uint32_t lightColor = 0;
    float sunAngle = 0.6981317f;
    Vec3 lightDir = {0.76604f, 0.0f, 0.64279f};
    TArray<uint16_t> tileColors{16};
    TrnTileAtlas atlas;
    TArray<TrnTileTexture*> tiles{16};
    RandomGen random = {};
    uint8_t corners[TRN_CHUNK_SIZE * TRN_CHUNK_SIZE] = {};
    Coord2u cornersCoord = {0xFFFFFFFF, 0xFFFFFFFF};
    uint8_t* intensity = nullptr; // 256 x 256
    void** lightMap = nullptr;    // DXT5 chain
    void** loResBuffer = nullptr; // DXT1 chain
    uint32_t programFlags[3] = {1, 1, 1};
    float normalScale = 1.0f, shineHeight = 0, shineScale = 0, shineStrength = 0;
    HGrTexture shineTexture;
    HGrTexture shinySolid[2]; // near, far
    HGrTextureCube greyCube;  // the reflection without a map, made on first need
    uint8_t shadowArea[TRN_SHADOW_AREA_BYTES] = {};
    bool interactive = false;
};

void TrnTexMgrInit(Terrain* terrain);
void TrnTexMgrFree(Terrain* terrain);
void TrnTexMgrSetQuality(Terrain* terrain, uint32_t quality);
uint32_t TrnTexMgrStageFlags(const Terrain* terrain);
// The texture step of the update manager (phases 0 to 5); false when the units did not suffice.
bool TrnTextureStep(Terrain* terrain, TrnTask* task, int64_t* units);
void TrnTexMgrAbort(Terrain* terrain);
void TrnTexMgrForgetChunk(Terrain* terrain, TrnChunkRect rect);
// The corner byte table of a chunk (made once per chunk).
const uint8_t* TrnTexMgrCorners(Terrain* terrain, Coord2u coord);
void TrnTexMgrSeed(Terrain* terrain, Coord2u coord);
void TrnTexMgrSetTiles(Terrain* terrain, unsigned count, const char16_t* const* names);

// Tiles and atlas.
void TrnTileAtlasSetUp(Terrain* terrain, unsigned count);
void TrnTileAtlasFree(TrnTileAtlas* atlas);
TrnTileTexture* TrnTileLoad(const char16_t* name);
TrnTileTexture* TrnTileMakeSolid(const char16_t* name);
void TrnTileFree(TrnTileTexture* tile);
void TrnTileAtlasPlace(TrnTileAtlas* atlas, TrnTileTexture* tile);
// The 2 x 2 quadrant pairs of the sheet pieces: first and laid-over quadrant (-1 none), turned flags.
struct TrnPieceSource
{
    int8_t first, over;
    uint8_t firstTurned, overTurned;
};
extern const TrnPieceSource g_trnPieces[16];

// Light.
uint8_t TrnShadeSample(const Terrain* terrain, unsigned x, unsigned y, Vec3 lightDir);
void TrnShadeRect(Terrain* terrain, unsigned x0, unsigned y0, unsigned x1, unsigned y1);
void TrnShadeGridWrite(Coord2u dims, const uint8_t* heightTiles, Vec3 lightDir, TArray<uint8_t>* out);
bool TrnShadowStage(Terrain* terrain, TrnTask* task, int64_t* units);
bool TrnLightStage(Terrain* terrain, TrnTask* task, int64_t* units);

// Blending.
struct TrnLayer
{
    uint32_t tile;  // index into the manager's tiles
    uint32_t piece; // sheet piece
};
unsigned TrnCellLayers(Terrain* terrain, const uint8_t tileIds[4], uint8_t cornerByte, unsigned cellBits, TrnLayer* layers);
bool TrnBlendStage(Terrain* terrain, TrnTask* task, int64_t* units);
bool TrnMipStage(Terrain* terrain, TrnTask* task, int64_t* units);
void TrnBlendNearCell(Terrain* terrain, const uint8_t tileIds[4], uint8_t cornerByte, unsigned cellBits, TrnNearVertex* v);

// ---- The terrain --------------------------------------------------------------------------------

struct Terrain
{
    uint32_t type = TERRAIN_TYPE_CLIENT;
    Coord2u dims = {};
    Coord2u gridDims = {};
    uint32_t createFlags = 0;
    Rect mapRect = {};
    TrnMap map;
    uint32_t overlay = 0;
    TrnChunkMgr chunks;
    TrnTaskMgr tasks;
    TrnTexMgr tex;
    TrnUpdateMgr update;
};

// Allocates a terrain of dims (checked by the caller) over a rectangle, its managers set up.
Terrain* TrnAllocate(Coord2u dims, const Rect& mapRect, uint32_t flags);
void TrnAssertClient(const Terrain* terrain);

// Frees the process-wide scratch arrays of the line and geometry queries.
void TrnQueryScratchFree();

// Process-wide preferences.
struct TrnPrefs
{
    uint32_t texQuality = 2;
    uint32_t reflections = 1;
    uint32_t rangeScale = 1;
};
TrnPrefs& TrnPrefsGet();

// Ground cover: grass, flowers, stones and bushes grown inside the zone polygons of a map.
//
// The map file holds only the zone polygons (with a coverage raster of 192-unit cells each) and
// the ground-cover definitions: per definition a list of layers, each with a radius (which picks
// one of five size levels), clearance, density, a density pattern, a scale variation and the
// model (levels 1-4) or texture (level 0) files it chooses from. Every instance is generated at
// run time around the camera, deterministically: a cell of a level offers five candidate spots
// and the layers covering it compete for them with a generator seeded from the cell, the level
// and the zone. Each level keeps a square window of cells around the view in a ring buffer, so a
// camera move clears only the cells leaving it and populates only those entering it (coarse
// levels first, so that the clearance tests always find the coarser instances).
//
// Level-0 instances are cards (a texture number, no model) that the cluster step batches per
// 4 x 4 block; levels 1-4 are models, faded with distance and, from level 2, faded out when they
// stand between the eye and the target.
//
// Nothing from a payload is trusted: sizes are checked in 64 bits, ids, indices, patterns, scale
// variations, polygons and rasters are checked and a payload that breaks them is refused with a
// log line (ZnImport null, ZnBloat false).
//
// Threads: the map's thread only; nothing locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Services/Partition.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct Terrain;
struct Environment;

constexpr unsigned ZONE_LEVEL_COUNT = 5;
constexpr unsigned ZN_SLOTS_PER_CHUNK = 5;
constexpr float ZN_LEVEL0_CELL = 96.0f;
constexpr float ZN_COVER_CELL = 192.0f;
constexpr unsigned ZN_MAX_VERTICES = 100;
constexpr uint32_t ZN_SIGNATURE = 0x59220320u;
constexpr uint32_t ZN_VERSION = 10;
constexpr uint32_t ZN_MAX_DEF_ID = 0xFFFF; // ids from data above it are refused
constexpr uint32_t ZN_MAX_PATTERN = 4;
constexpr float ZN_MAX_SCALE_VARIATION = 0.5f;
constexpr float ZN_DEFAULT_FADE = 3000.0f;
constexpr float ZN_MIN_FADE = 3000.0f;
constexpr float ZN_MAX_FADE = 16000.0f;
constexpr float ZN_FADE_DELAY = 1.5f;
constexpr float ZN_FADE_FLOOR = 0.2f;
constexpr float ZN_FADE_RETURN_WAIT = 0.5f;
constexpr float ZN_FADE_MIN_HEIGHT = 36.0f;
constexpr unsigned ZN_CLUSTER_CELLS = 4;
// ZnCluster::flags: the cards sway; the material adds the terrain's light texture.
constexpr uint8_t ZN_CLUSTER_FLAG_SWAYING = 0x1;
constexpr uint8_t CLUSTER_FLAG_MULTITEXTURED = 0x2;
// ZnMap::clusterMaterialState: the program material is still to be tried; it validated.
constexpr uint32_t ZN_CLUSTER_PROGRAM_UNTRIED = 0x1;
constexpr uint32_t ZN_CLUSTER_PROGRAM_VALID = 0x2;

// Per level: base distance and window margin in cells; cell size 96 x 2^level.
constexpr unsigned ZN_BASE_DISTANCE[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
constexpr unsigned ZN_LEVEL0_HIGH_DETAIL_BASE = 3840;
constexpr unsigned ZN_MARGIN_CELLS[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};
constexpr unsigned ZN_FADE_MARGIN[3] = {500, 1000, 2000};
static_assert(ZONE_LEVEL_COUNT == 5 && ZN_SLOTS_PER_CHUNK <= 5, "a cell word holds five slot bits and a count");

// File flags of a definition layer's files.
enum : uint32_t
{
    ZN_FILE_NO_WATER_TEST = 0x1,
    ZN_FILE_NO_RECORD = 0x2,
    ZN_FILE_ALIGN_NORMAL = 0x4,
    ZN_FILE_CLIFF = 0x8,
    ZN_FILE_FLAT_ONLY = 0x10,
    ZN_FILE_ALIGN_PARTLY = 0x20,
    ZN_FILE_FLOATS = 0x40,
    ZN_FILE_UNDER_WATER = 0x80,
    ZN_FILE_DEEP_WATER = 0x100,
    ZN_FILE_TILE_BIT2_OK = 0x200,
    ZN_FILE_TILE_BIT40_ONLY = 0x400,
    ZN_FILE_SCALE_DOWN = 0x800,
};

struct ZnTexture
{
    std::u16string name;
    uint32_t number; // 1-based, in registration order
    uint32_t width, height;
};

struct ZnModelInfo
{
    std::u16string name;
    float radius = 0, height = 0;
    float fadeDistance = ZN_DEFAULT_FADE;
    uint32_t noFade = 0;
};

struct ZnDefLayer
{
    uint32_t level = 0;
    uint32_t distanceClass = 1;
    float farDistance = 0;
    float radius = 0, clearance = 0, density = 0, scale = 0;
    uint32_t pattern = 0;
    std::vector<float> weights;         // cumulative thresholds, ascending
    std::vector<uint32_t> fileFlags;
    std::vector<std::u16string> names;
    std::vector<const void*> resolved;  // ZnModelInfo (levels 1-4) or ZnTexture (level 0), on first use
    std::vector<float> fadeDistances;   // levels 1-4, on first use
    unsigned FileCount() const { return (unsigned)names.size(); }
};

struct ZnDef
{
    uint32_t refCount = 0;
    uint32_t id = 0;
    std::vector<ZnDefLayer> layers;
};

// The arrays of one definition as the payload gives them.
struct ZnDefDesc
{
    uint32_t id = 0; // 0: a free id
    uint32_t layerCount = 0;
    const uint32_t* distanceClass = nullptr;
    const float* radius = nullptr;
    const float* clearance = nullptr;
    const float* density = nullptr;
    const float* scale = nullptr;
    const uint8_t* pattern = nullptr;
    const uint32_t* fileCounts = nullptr;
    const float* weights = nullptr;
    const uint32_t* fileFlags = nullptr;
    const char16_t* const* names = nullptr;
};

struct ZnDefs
{
    std::vector<std::unique_ptr<ZnDef>> defArray; // by id; slot 0 stays empty
    std::vector<uint32_t> freeIds;
};

struct ZnModels
{
    struct NameHash
    {
        size_t operator()(const std::u16string& s) const;
    };
    struct NameEqual
    {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };
    std::unordered_map<std::u16string, std::unique_ptr<ZnTexture>, NameHash, NameEqual> textures;
    std::unordered_map<std::u16string, std::unique_ptr<ZnModelInfo>, NameHash, NameEqual> infos;
};

// One generated instance.
struct ZnProp
{
    HModel model;         // levels 1-4; null while collecting
    uint32_t texture = 0; // level 0: the texture number
    uint8_t mipLevel = 0;
    uint8_t fileIndex = 0;
    uint8_t lit = 0; // the model was made for fully lit ground
    Vec3 position = {}, forward = {0, 1, 0}, up = {0, 0, -1};
    float scale = 1;
    float timer = ZN_FADE_DELAY;
    float opacity = 1;
    const ZnDefLayer* layer = nullptr;
    uint32_t stamp = 0xFFFFFFFFu;
};

struct ZnPlacement
{
    const char16_t* fileName;
    Vec3 position, forward, up;
    float radius, scale;
};

struct ZnCellRect
{
    int32_t x0, y0, x1, y1; // half-open
};

struct ZnLevelGrid
{
    ZnCellRect active = {};
    ZnCellRect mapCells = {};
    std::vector<uint32_t> cells; // ring buffer, W x H cell words
    uint32_t w = 0, h = 0;
    int32_t originX = 0, originY = 0;
    int32_t ringX = 0, ringY = 0;
};

struct ZnCluster
{
    float cx = 0, cy = 0, cz = 0;
    float lightX = 0, lightY = 0;
    HGrModel model;
    uint8_t alpha = 0;
    uint8_t flags = 0;
};

// A ground-cover texture's card and its place in the atlas (entry 0 holds nothing).
struct ZnClusterTexture
{
    HGrGeoset card;
    float uScale = 0, uOffset = 0, vScale = 0, vOffset = 0;
    uint32_t flags = 0;
};

struct ZnMap
{
    Rect rect = {};
    uint32_t mapFlags = 0;
    bool withGrids = false;
    ZnLevelGrid levels[ZONE_LEVEL_COUNT];
    Vec3 eye = {}, target = {}, viewDir = {}, eyeToTarget = {};
    float viewDistance = 0;
    TArray<ZnProp> pools[ZN_SLOTS_PER_CHUNK]{TArray<ZnProp>(8192), TArray<ZnProp>(8192), TArray<ZnProp>(8192),
                                             TArray<ZnProp>(8192), TArray<ZnProp>(8192)};
    std::vector<uint32_t> freeRuns[ZN_SLOTS_PER_CHUNK];
    // While a view move runs, the models of cleared instances wait here, by file name string and
    // lit flag, for the cells it fills; what is left is closed when the move ends.
    bool keepSpares = false;
    std::unordered_map<uintptr_t, std::vector<HModel>> spareModels;
    uint32_t propsInvalid = 1;
    uint32_t occlusionFadeOff = 0;
    uint32_t detail = 1;
    float swayPhase = 0;
    uint32_t clusterMaterialState = ZN_CLUSTER_PROGRAM_UNTRIED;
    uint32_t swayConstant = UINT32_MAX; // id of "znAfs", fetched on first use
    std::vector<ZnCluster> clusters;
    std::vector<ZnClusterTexture> clusterTextures;
    std::vector<uint32_t> clusterOfTexture; // by texture number: the cluster texture record
    bool clustersPrepared = false;          // the atlas is made by the first view, not the import
    HGrTexture atlas;
    TArray<ZnProp*> visProps[2]{TArray<ZnProp*>(64), TArray<ZnProp*>(64)};
    TArray<ZnCluster*> visClusters[2]{TArray<ZnCluster*>(64), TArray<ZnCluster*>(64)};
};

struct ZnBspNode
{
    float x, y, dx, dy;
    int32_t front, back;
};

struct ZnZone
{
    uint32_t rasterOffset = 0;
    int32_t rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
    int32_t bspRoot = -1;
    ZnDef* def = nullptr;
    PartitionRecord part;
    uint32_t seed = 0;
    float waterLevel = 0;
    uint32_t vertexCount = 0;
    uint32_t firstVertex = 0;
};

struct ZnSegment
{
    int32_t node;
    float x, y, dx, dy;
};

struct ZnSet
{
    TArray<uint8_t> raster{16384};
    TArray<ZnBspNode> nodes{16384};
    Environment* environment = nullptr;
    CPartition partition;
    bool withPartition = false;
    TArray<ZnPlacement>* collect = nullptr;
    bool skipZeroRadius = false;
    std::unordered_set<uint64_t> placementChunks;
    TArray<int32_t> discStack{64};
    TArray<ZnSegment> segmentStack{12};
    TArray<void*> zoneScratch{64};
    Terrain* terrain = nullptr;
    TArray<Vec2> vertices{16384};
    TArray<ZnZone*> zones{64};
};

struct Zones
{
    ZnDefs defs;
    ZnModels models;
    ZnMap map;
    ZnSet set;
};

// ---- The component -------------------------------------------------------------------------------

Zones* ZnCreate(const Rect& mapRect, uint32_t mapFlags);
// From a bloated payload; names: the map's dependency names (the definitions' files in order).
Zones* ZnImport(const Rect& mapRect, uint32_t mapFlags, unsigned bytes, const void* data, const char16_t* names);
// Appends the bloated payload of a stripped one.
bool ZnBloat(const Rect& mapRect, uint32_t mapFlags, unsigned bytes, const void* data, TArray<uint8_t>* out);
void ZnDestroy(Zones* zones);
// The terrain is queried for altitudes, normals, tiles and light; null: flat ground at z 0.
void ZnSetTerrain(Zones* zones, Terrain* terrain);
void ZnSetEnvironment(Zones* zones, Environment* environment);
void ZnSetView(Zones* zones, const Vec3& eye, const Vec3& target);
// pass 0 the main scene, 1 the reflection.
void ZnUpdate(Zones* zones, unsigned pass, float dt, float windFactor, uint32_t frame, TArray<HGrModel>* models);
void ZnSetOcclusionFade(Zones* zones, bool enable);
// Every instance of levels minLevel..4 over the whole map (no models are made for them).
void ZnCollectPlacements(Zones* zones, unsigned minLevel, bool skipZeroRadius, TArray<ZnPlacement>* out);
// Process-wide; 0 counts as 1. Read when a component is made.
void ZnSetDetailScale(unsigned scale);
unsigned ZnGetDetailScale();

// ---- Definitions and registries ------------------------------------------------------------------

// Null (logged) when the payload's values break the rules (id 0 from data is asked with
// allowFreeId false, an id in use or above ZN_MAX_DEF_ID, a pattern above 4, a scale variation
// outside 0..0.5).
ZnDef* ZnDefCreate(ZnDefs* defs, const ZnDefDesc& desc, unsigned detail, bool allowFreeId);
ZnDef* ZnDefFind(ZnDefs* defs, uint32_t id);
void ZnDefAddRef(ZnDef* def);
void ZnDefRelease(ZnDef* def);
void ZnDefPurge(ZnDefs* defs);
void ZnDefsDestroy(ZnDefs* defs);
void ZnDefCollectTextureNames(const ZnDefs* defs, bool referencedOnly, std::vector<std::u16string>* out);
unsigned ZnLevelOfRadius(float radius);
unsigned ZnLevelDistance(unsigned level, unsigned detail);
float ZnFarDistance(unsigned level, unsigned distanceClass, unsigned detail);
// Window radius in cells and cell size of a level.
int32_t ZnWindowRadius(unsigned level, unsigned detail);
float ZnCellSize(unsigned level);

void ZnModelSetTextures(ZnModels* models, unsigned count, const char16_t* const* names, const uint32_t* sizes);
const ZnTexture* ZnModelFindTexture(const ZnModels* models, const char16_t* name);
const ZnModelInfo* ZnModelGetInfo(ZnModels* models, const char16_t* name);
// The information of a model from its bounds records {kind, a, b}: kind 0 bounds (radius,
// height), kind 1 collision (radius, height); noFade from bit 0x40 of the flags word.
struct ZnInfoRecord
{
    uint32_t kind;
    float a, b;
};
void ZnModelInfoFromRecords(uint32_t flags, unsigned count, const ZnInfoRecord* records, ZnModelInfo* info);
// Texture size of a 4-bit code: 8 x 2^ceil(k/2) by 8 x 2^floor(k/2).
void ZnTextureSize(unsigned code, uint32_t* width, uint32_t* height);

// ---- Zones, BSP and coverage -------------------------------------------------------------------

void ZnSetInit(ZnSet* set, const Rect& mapRect, bool withPartition);
void ZnSetDestroy(ZnSet* set, ZnDefs* defs);
// rasterOffset -1: rasterise over the map rectangle. Null (logged) for fewer than 3 vertices.
ZnZone* ZnZoneAdd(ZnSet* set, ZnDef* def, unsigned vertexCount, const Vec2* vertices, uint32_t seed,
                  float waterLevel, int64_t rasterOffset, const ZnCellRect& rasterRect, const Rect& mapRect);
void ZnSetFinish(ZnSet* set);
bool ZnBspPointInside(ZnSet* set, const ZnZone* zone, const Vec2& point);
bool ZnBspDiscInside(ZnSet* set, const ZnZone* zone, const Vec2& point, float radius);
// True when part of the segment p .. p + d lies inside; *whollyInside when none lies outside.
bool ZnBspClipSegment(ZnSet* set, const ZnZone* zone, const Vec2& p, const Vec2& d, bool* whollyInside);
// The raster value (0, 1, 3) of a 192-unit cell of the zone, 0 outside its raster.
unsigned ZnZoneCellValue(const ZnSet* set, const ZnZone* zone, int32_t x, int32_t y);

// ---- Population and the level windows ----------------------------------------------------------

float ZnPopNoise(int32_t a, int32_t b, float frequency);
unsigned ZnPopCoverage(const ZnSet* set, const ZnZone* zone, unsigned level, int32_t x, int32_t y);
void ZnPopFillCell(Zones* zones, unsigned level, int32_t x, int32_t y);
void ZnMapInit(Zones* zones, const Rect& rect, uint32_t mapFlags, bool withGrids);
void ZnMapDestroy(Zones* zones);
void ZnMapMoveWindow(Zones* zones, unsigned level, int32_t cx, int32_t cy);
void ZnMapFinishImport(Zones* zones);
// The props of a cell of the level's window, their count and slot mask.
const ZnProp* ZnMapGetCellProps(const ZnMap* map, unsigned level, int32_t x, int32_t y, unsigned* count,
                                unsigned* slots);
void ZnMapStoreCell(ZnMap* map, unsigned level, int32_t x, int32_t y, unsigned count, unsigned slots,
                    const ZnProp* props);
void ZnMapClearRect(Zones* zones, unsigned level, const ZnCellRect& rect);
void ZnMapFillRect(Zones* zones, unsigned level, const ZnCellRect& rect);
// A model of the file for an instance: a spare one of a cleared instance when a move keeps them.
HModel ZnMapTakeModel(ZnMap* map, const std::u16string* name, bool lit, const Vec3& position);
void ZnMapCloseSpares(ZnMap* map);

// ---- Drawing -------------------------------------------------------------------------------------

void ZnMapBuildVisLists(Zones* zones);
float ZnMapVisibleDistance(const ZnMap* map, unsigned level);
void ZnMapPropFade(const ZnMap* map, ZnProp* prop);
void ZnMapPropOcclusion(Zones* zones, ZnProp* prop, float dt, unsigned partsStart, const TArray<HGrModel>& parts);
// Alpha of a cluster at a squared horizontal distance from the eye.
uint8_t ZnClusterAlpha(unsigned detail, float distanceSq);
// The atlas and cards of the level-0 names in use (by the first ZnSetView, so that the import
// touches no graphics); freed with the map.
void ZnClusterPrepareTextures(Zones* zones);
void ZnClusterFreeTextures(ZnMap* map);
// The cluster of the 4 x 4 level-0 block from (x0, y0); no model when the block has no cover.
void ZnClusterBuild(Zones* zones, int32_t x0, int32_t y0, ZnCluster* cluster);
// The cluster's material from the device's capabilities: the built-in material file, else the
// program material (the first one built by the device to learn whether it can; after a refusal
// never tried again), else the atlas alone; sets the cluster's
// CLUSTER_FLAG_MULTITEXTURED and swaying flags to match. light may be null.
HGrMaterial ZnClusterCreateMaterial(ZnMap* map, HGrTexture atlas, HGrTexture light, ZnCluster* cluster, bool swaying);
// Texture transform 0 of a multitextured cluster: world positions into its terrain tile's light
// texture.
void ZnClusterSetTexTransform(const ZnCluster* cluster);
// Advances the sway phase and sets "znAfs".
void ZnClusterSetSway(ZnMap* map, float dt, float windFactor);
// Atlas packing: sizes (w, h) in, offsets out; the atlas size.
void ZnClusterPackAtlas(unsigned count, const uint32_t* sizes, uint32_t* offsets, uint32_t* atlasWidth,
                        uint32_t* atlasHeight);

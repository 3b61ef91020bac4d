// The small map components of the map module itself: the map parameters (world rectangle, flags,
// guid), the mission points (start lists and a preview camera), the map lights and the
// visibility heights. Their handler rows are built into the component table.
//
// Payloads (little-endian, read field by field with bounds checks):
// - parameters: {u32 0x5943eeef, u8 version 2}, then the 36-byte MapParams image; the stored guid
//   is masked by the file name's hashes; a rectangle that is not whole chunks in order, or too
//   large, is refused with a log line;
// - mission: {u32 0x40010020, u8 10}, camera eye and target (6 f32), then start types 0 and 1 as
//   u16 count + count x {i32 x, i32 y, i8 angle, u32 value}, type 2 as u16 count + count x {f32 x,
//   f32 y}. The payload may end before any count; one that ends inside a count or a list is
//   refused with a log line;
// - lights: {u32 "LITE" 0x4554494c, u8 2, u16 count}, count x 24-byte records;
// - visibility heights: {u32 "VISD" 0x44534956, u32 0, f32 height allowance, u32 n}, n bytes of
//   packed per-chunk heights (offset table, then per chunk base, step and a run-length stream of
//   256 codes). A stream that is not well formed is applied up to its fault, never past the
//   data or the 256 cells.
//
// Readers answer false or null on bad data (the map layer names the chunk). One thread: the map's.
#pragma once

#include "Engine/Map/MapData.h"

constexpr uint32_t MAP_PARAMS_SIGNATURE = 0x5943eeef;
constexpr uint8_t MAP_PARAMS_VERSION = 2;
constexpr uint32_t MAP_MISSION_SIGNATURE = 0x40010020;
constexpr uint8_t MAP_MISSION_VERSION = 10;
constexpr uint32_t MAP_LIGHT_SIGNATURE = 0x4554494c;
constexpr uint8_t MAP_LIGHT_VERSION = 2;
constexpr uint32_t MAP_VISDATA_SIGNATURE = 0x44534956;
constexpr uint32_t MAP_VISDATA_VERSION = 0;
constexpr uint32_t MAP_HEADER_SIGNATURE = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;
constexpr uint32_t MAP_PARAMS_FLAG_V3 = 0x20;
// A loaded rectangle must be whole chunks, x0 < x1 and y0 < y1, at most this many chunks a side
// (the partitions of the map's objects, two cells a chunk, stay below 256 cells a side) and
// within this distance of the origin.
constexpr unsigned MAP_MAX_CHUNKS = 127;
constexpr float MAP_MAX_EXTENT = 1048576.0f;

void MapParamsInit(MapParams* params, const Vec2& size);
bool MapParamsLoad(MapParams* params, const char16_t* fileName, unsigned bytes, const void* data);
unsigned MapParamsGetVersion(const MapParams& params);
// Appends the source unchanged; true.
bool MapCopyChunk(unsigned bytes, const void* data, TArray<uint8_t>* out);

void MapMissionInit(MapMission* mission);
bool MapMissionLoad(MapMission* mission, unsigned bytes, const void* data);
void MapMissionGetCamera(const MapMission* mission, Vec3* eye, Vec3* target);
// Null when the index is not below the type's count.
const MapMissionStart* MapMissionGetStart(const MapMission* mission, unsigned type, unsigned index);
unsigned MapMissionGetStartCount(const MapMission* mission, unsigned type);

struct MapLightRecord
{
    Vec3 position;
    uint8_t color[4]; // file order, fourth zero
    float intensity;
    float innerRange, outerRange;
};

struct MapLight
{
    TArray<MapLightRecord> records{9};
    TArray<HGrLight> handles{64};
};

MapLight* MapLightCreate();
bool MapLightLoad(MapLight* light, unsigned bytes, const void* data);
unsigned MapLightAdd(MapLight* light, const MapLightRecord& record);
void MapLightApply(MapLight* light, unsigned index);
void MapLightFree(MapLight* light); // null is ignored

// One visibility cell's heights: top (the highest z less the allowance) and bottom.
struct MapVisCell
{
    float top, bottom;
};

struct MapVisData
{
    uint32_t chunksX = 0, chunksY = 0;
    TArray<uint8_t> bytes{64};
};

MapVisData* MapVisDataLoad(const MapParams& params, unsigned bytes, const void* data);
// Lowers the tops of a chunk's 16 x 16 cells (row by row) to the stored heights.
void MapVisDataApplyHeights(const MapVisData* visData, unsigned column, unsigned row, MapVisCell* cells);
void MapVisDataFree(MapVisData* visData); // null is ignored

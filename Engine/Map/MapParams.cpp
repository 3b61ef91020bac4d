// Map parameters, mission points, map lights and visibility heights, with their handler rows.
#include "Engine/Map/MapParams.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cmath>
#include <initializer_list>

namespace
{

// Reads the parameters, mission, lights and visibility heights of a map from their chunk payloads,
// and gives new maps their defaults. The static handlers registered at the end of the namespace
// forward to the Map functions below, which work on fields of one MapData. Each reader checks the
// header before storing anything, then bounds the data that follows. The visibility reader takes
// its chunk grid from the parameters, so these must be in place before it runs. Lights and
// visibility heights are heap objects with a free handler, while parameters and mission live
// inside MapData and have none.
constexpr unsigned MAP_LIGHT_RECORD_BYTES = 24;
// Two u32 coordinates, an angle byte and a u32 value: 4 + 4 + 1 + 4. The size check in IReadStarts
// depends on this matching the fields read there.
constexpr unsigned MAP_MISSION_RECORD_BYTES = 13;
constexpr unsigned MAP_MISSION_POINT_BYTES = 8;
constexpr unsigned MAP_VISDATA_HEAD_BYTES = 16;
constexpr unsigned MAP_VISDATA_CELLS = 256;
// Table entry of a chunk that has no stored heights; its cells are left as they are.
constexpr uint32_t MAP_VISDATA_NO_CHUNK = 0xFFFFFFFF;

// Consumes five bytes through p. The comparisons run only after both reads succeed, so s and v are
// never used unset. On false p may already have moved, so callers must give up rather than try
// another format.
bool IReadSignature(const uint8_t** p, const uint8_t* end, uint32_t signature, uint8_t version)
{
    uint32_t s;
    uint8_t v;
    return MsReadU32(p, end, &s) && MsReadU8(p, end, &v) && s == signature && v == version;
}

// A side of whole chunks, within the bound.
bool IValidSide(float lo, float hi)
{
    // Written as !(lo < hi) so that an empty side is refused along with a reversed one.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || std::fabs(lo) > MAP_MAX_EXTENT ||
        std::fabs(hi) > MAP_MAX_EXTENT)
        return false;
    const float chunks = (hi - lo) / CHUNK_DIMS;
    // With lo on a chunk line and a whole number of chunks between, hi lies on a chunk line too. A
    // side from -2 to 3 chunks passes with 5; one starting at -1.5 fails because the floor gives
    // -2.
    return chunks <= (float)MAP_MAX_CHUNKS && std::floor(lo / CHUNK_DIMS) * CHUNK_DIMS == lo &&
           std::floor(chunks) == chunks;
}

void IApplyTextureVariant(const MapParams& params)
{
    MapModelsApi().setTextureVariant(MapParamsGetVersion(params) >= 3);
}

// One start list: false when the payload ends inside its count or records; an end before the
// count leaves the list empty.
bool IReadStarts(TArray<MapMissionStart>* list, unsigned type, const uint8_t** p, const uint8_t* end)
{
    // Missing trailing lists are legal: once the payload is used up, each later type also returns
    // here with its list untouched.
    if (*p == end)
        return true;
    uint16_t count;
    const unsigned recordBytes = type == 2 ? MAP_MISSION_POINT_BYTES : MAP_MISSION_RECORD_BYTES;
    // The product is taken in 64 bits. Once the whole list is known to fit, the reads in the loop
    // cannot run short, which is why their results are ignored.
    if (!MsReadU16(p, end, &count) || !MsFits(*p, end, (uint64_t)count * recordBytes))
    {
        LogMsg(LOG_ERROR, "Map: mission start list %u is cut short", type);
        return false;
    }
    constexpr double pi = (double)3.1415927f;
    for (unsigned i = 0; i < count; ++i)
    {
        // Zeroed first because type 2 records carry only a position; their angle and value stay 0.
        MapMissionStart start = {};
        if (type == 2)
        {
            MsReadF32(p, end, &start.x);
            MsReadF32(p, end, &start.y);
        }
        else
        {
            uint32_t x, y, value;
            uint8_t angle;
            MsReadU32(p, end, &x);
            MsReadU32(p, end, &y);
            MsReadU8(p, end, &angle);
            MsReadU32(p, end, &value);
            // Coordinates are signed although read as u32: 0xFFFFFF9C becomes -100. Without the
            // int32_t step it would become a huge positive number.
            start.x = (float)(int32_t)x;
            start.y = (float)(int32_t)y;
            // Maps the signed byte to radians with 127 as half a turn: 64 gives about 1.583, -127
            // gives -pi, and -128 lands slightly beyond -pi.
            start.angle = (float)((int8_t)angle * pi / 127.0);
            start.value = value;
        }
        // Appends without clearing, so entries already in the list stay ahead of the loaded ones.
        list->Add(start);
    }
    return true;
}

// ---- Handler rows -----------------------------------------------------------------------------

void IParamsCreate(const Vec2* size, unsigned, unsigned, MsProgress*, MapData* map)
{
    MapParamsInit(&map->params, *size);
}

bool IParamsLoad(unsigned, const char16_t* fileName, unsigned, unsigned, unsigned bytes, const void* data,
                 const char16_t*, MsProgress*, MapData* map)
{
    return MapParamsLoad(&map->params, fileName, bytes, data);
}

// Acts at the bloated stage alone; at others it succeeds and adds nothing to out. The payload is
// copied unchanged, guid still masked, and also parsed into the bloat state's own parameters.
bool IParamsBloat(unsigned stage, unsigned, unsigned bytes, const void* data, const char16_t*, MapBloatState* state,
                  MsProgress*, TArray<uint8_t>* out)
{
    if (stage != MAP_STAGE_BLOATED)
        return true;
    MapCopyChunk(bytes, data, out);
    MapParamsLoad(&state->params, u"FILT", bytes, data);
    return true;
}

void IMissionCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    MapMissionInit(&map->mission);
}

bool IMissionLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                  const char16_t*, MsProgress*, MapData* map)
{
    ASSERT_TEXT(stage == MAP_STAGE_BLOATED, "No valid case for switch variable 'stage'");
    return MapMissionLoad(&map->mission, bytes, data);
}

void ILightCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    map->light = MapLightCreate();
}

bool ILightLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data, const char16_t*,
                MsProgress*, MapData* map)
{
    // The loader makes its own object, so one already in the slot would be leaked by the
    // assignment below.
    ASSERT_TEXT(!map->light, "!map->light");
    map->light = MapLightCreate();
    if (MapLightLoad(map->light, bytes, data))
        return true;
    // A failed load frees what it made: the map layer frees only the components before it.
    MapLightFree(map->light);
    map->light = nullptr;
    return false;
}

void ILightFree(unsigned stage, MapData* map)
{
    ASSERT_TEXT(stage == MAP_STAGE_BLOATED, "No valid case for switch variable 'stage'");
    MapLightFree(map->light);
    // Cleared so that a later load finds the slot empty, as ILightLoad asserts.
    map->light = nullptr;
}

void IVisDataCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData*)
{
}

bool IVisDataLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                  const char16_t*, MsProgress*, MapData* map)
{
    ASSERT_TEXT(stage == MAP_STAGE_BLOATED, "No valid case for switch variable 'stage'");
    // Needs map->params already loaded, since the grid size comes from its rectangle.
    map->visData = MapVisDataLoad(map->params, bytes, data); // a bad chunk only leaves it absent
    return true;
}

void IVisDataFree(unsigned, MapData* map)
{
    MapVisDataFree(map->visData);
    map->visData = nullptr;
}

} // namespace

// Sets only the listed members of four rows and leaves the rest of the table untouched, so the
// caller must have given the other members usable values beforehand.
void IMapParamsRows(MapComponentRow* rows)
{
    MapComponentRow& params = rows[MAP_COMPONENT_PARAMS];
    params.create = IParamsCreate;
    params.load = IParamsLoad;
    params.bloat = IParamsBloat;
    MapComponentRow& mission = rows[MAP_COMPONENT_MISSION];
    mission.create = IMissionCreate;
    mission.load = IMissionLoad;
    MapComponentRow& light = rows[MAP_COMPONENT_LIGHT];
    light.create = ILightCreate;
    light.free = ILightFree;
    light.load = ILightLoad;
    MapComponentRow& visData = rows[MAP_COMPONENT_VISDATA];
    visData.create = IVisDataCreate;
    visData.free = IVisDataFree;
    visData.load = IVisDataLoad;
}

// ---- Parameters -------------------------------------------------------------------------------

unsigned MapParamsGetVersion(const MapParams& params)
{
    // The version is the top byte of flags: 0x03000020 is version 3.
    return params.flags >> 24;
}

// Builds a rectangle of whole chunks around the origin. The size must be an exact multiple of
// CHUNK_DIMS, which the assertions check by multiplying the rounded counts back.
void MapParamsInit(MapParams* params, const Vec2& size)
{
    const unsigned cx = MathRoundU(size.x / CHUNK_DIMS);
    const unsigned cy = MathRoundU(size.y / CHUNK_DIMS);
    ASSERT_TEXT((float)cx * CHUNK_DIMS == size.x, "chunkDims.x * CHUNK_DIMS == dims.x");
    ASSERT_TEXT((float)cy * CHUNK_DIMS == size.y, "chunkDims.y * CHUNK_DIMS == dims.y");
    // Integer halving puts the odd chunk on the positive side: 5 chunks run from -2 to 3, 4 chunks
    // from -2 to 2. The origin therefore falls on a chunk line in both cases.
    params->x0 = -(float)(cx / 2) * CHUNK_DIMS;
    params->y0 = -(float)(cy / 2) * CHUNK_DIMS;
    params->x1 = (float)(cx - cx / 2) * CHUNK_DIMS;
    params->y1 = (float)(cy - cy / 2) * CHUNK_DIMS;
    params->flags = 3u << 24 | MAP_PARAMS_FLAG_V3;
    for (uint32_t& word : params->guid)
        word = 0;
    IApplyTextureVariant(*params);
}

bool MapParamsLoad(MapParams* params, const char16_t* fileName, unsigned bytes, const void* data)
{
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    // Checking the full image here lets the field reads below go without tests of their own.
    if (!data || !IReadSignature(&p, end, MAP_PARAMS_SIGNATURE, MAP_PARAMS_VERSION) ||
        !MsFits(p, end, MAP_PARAMS_BYTES))
        return false;
    // Fields go straight into *params, before the rectangle is judged, so a refusal further down
    // still leaves them overwritten.
    MsReadF32(&p, end, &params->x0);
    MsReadF32(&p, end, &params->y0);
    MsReadF32(&p, end, &params->x1);
    MsReadF32(&p, end, &params->y1);
    MsReadU32(&p, end, &params->flags);
    for (uint32_t& word : params->guid)
        MsReadU32(&p, end, &word);
    if (!IValidSide(params->x0, params->x1) || !IValidSide(params->y0, params->y1))
    {
        // Everything that covers the map is sized by this rectangle: refuse what no map can be.
        LogMsg(LOG_ERROR, "Map: parameters rectangle (%f,%f,%f,%f) refused", params->x0, params->y0, params->x1,
               params->y1);
        return false;
    }
    if (!MapParamsGetVersion(*params))
    {
        // The top byte is zero here, so the OR makes the version exactly 1 and keeps the low flag
        // bits.
        params->flags |= 1u << 24;
        MapModelsApi().setTextureVariant(0);
    }
    if (MapParamsGetVersion(*params) >= 3)
        params->flags |= MAP_PARAMS_FLAG_V3;
    ASSERT_TEXT(fileName && fileName[0], "filename[0]");
    // Combines the hash of the whole name with twice the hash of the name less its first
    // character. XOR undoes itself, so the guid comes out right only under the name it was masked
    // with.
    const uint32_t mask = (2 * StrHashI(fileName + 1)) ^ StrHashI(fileName);
    for (uint32_t& word : params->guid)
        word ^= mask;
    return true;
}

bool MapCopyChunk(unsigned bytes, const void* data, TArray<uint8_t>* out)
{
    // An empty chunk never touches data, which may then be null.
    if (bytes)
        out->Append((const uint8_t*)data, bytes);
    return true;
}

// ---- Mission ----------------------------------------------------------------------------------

void MapMissionInit(MapMission* mission)
{
    for (TArray<MapMissionStart>& list : mission->starts)
    {
        // Emptied before the Add, so repeated calls still leave exactly one all-zero start in each
        // list and index 0 is valid for every type.
        list.SetCount(0);
        list.Add({0, 0, 0, 0});
    }
    // Up is negative z in this module, so the eye sits 7000 above the origin. The target is one
    // unit off in y, which keeps the view line from being parallel to the z axis.
    mission->cameraEye = {0, 0, -7000};
    mission->cameraTarget = {0, 1, 0};
}

bool MapMissionLoad(MapMission* mission, unsigned bytes, const void* data)
{
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    // 24 bytes are the six floats of eye and target, which are mandatory; the start lists after
    // them are not.
    if (!data || !IReadSignature(&p, end, MAP_MISSION_SIGNATURE, MAP_MISSION_VERSION) || !MsFits(p, end, 24))
        return false;
    for (Vec3* v : {&mission->cameraEye, &mission->cameraTarget})
    {
        MsReadF32(&p, end, &v->x);
        MsReadF32(&p, end, &v->y);
        MsReadF32(&p, end, &v->z);
    }
    // The lists follow each other without tags, so the loop order is the file order, and type also
    // selects the record layout. On failure the lists read before remain filled.
    for (unsigned type = 0; type < MAP_MISSION_START_TYPES; ++type)
        if (!IReadStarts(&mission->starts[type], type, &p, end))
            return false;
    return true;
}

void MapMissionGetCamera(const MapMission* mission, Vec3* eye, Vec3* target)
{
    *eye = mission->cameraEye;
    *target = mission->cameraTarget;
}

const MapMissionStart* MapMissionGetStart(const MapMission* mission, unsigned type, unsigned index)
{
    ASSERT_TEXT(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    const TArray<MapMissionStart>& list = mission->starts[type];
    // Points into the mission's own list, so use it before that list is changed.
    return index < list.Count() ? &list[index] : nullptr;
}

unsigned MapMissionGetStartCount(const MapMission* mission, unsigned type)
{
    ASSERT_TEXT(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    return mission->starts[type].Count();
}

// ---- Lights -----------------------------------------------------------------------------------

MapLight* MapLightCreate()
{
    return new MapLight;
}

bool MapLightLoad(MapLight* light, unsigned bytes, const void* data)
{
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    uint16_t count;
    // The whole record block is checked before the first light is made, so a false return leaves
    // the light set unchanged.
    if (!data || !IReadSignature(&p, end, MAP_LIGHT_SIGNATURE, MAP_LIGHT_VERSION) || !MsReadU16(&p, end, &count) ||
        !MsFits(p, end, (uint64_t)count * MAP_LIGHT_RECORD_BYTES))
        return false;
    for (unsigned i = 0; i < count; ++i)
    {
        uint32_t x, y, z, inner, outer;
        MapLightRecord record = {};
        uint8_t code;
        MsReadU32(&p, end, &x);
        MsReadU32(&p, end, &y);
        MsReadU32(&p, end, &z);
        MsReadU32(&p, end, &inner);
        MsReadU32(&p, end, &outer);
        // Only three colour bytes are stored; the fourth stays zero from the initialiser, and the
        // next byte in the file is the intensity code.
        for (unsigned c = 0; c < 3; ++c)
            MsReadU8(&p, end, &record.color[c]);
        MsReadU8(&p, end, &code);
        record.position = {(float)(int32_t)x, (float)(int32_t)y, (float)(int32_t)z};
        record.innerRange = (float)inner;
        record.outerRange = (float)outer;
        // Spreads the byte over -30 to just under 30: 0 gives -30, 128 gives 0 and 255 gives
        // 29.765625.
        record.intensity = (float)code * 0.234375f - 30.0f;
        MapLightAdd(light, record);
    }
    return true;
}

unsigned MapLightAdd(MapLight* light, const MapLightRecord& record)
{
    const unsigned index = light->records.Add(record);
    // records and handles are parallel arrays: entry i of one belongs to entry i of the other. The
    // handle must be added before MapLightApply, which looks up both by the same index.
    light->handles.Add(GrLightCreate(GR_LIGHT_POINT, record.color, record.intensity));
    MapLightApply(light, index);
    return index;
}

// Pushes colour, intensity, position and range from the stored record to the graphics light. After
// editing a record, call this to make the change take effect.
void MapLightApply(MapLight* light, unsigned index)
{
    const MapLightRecord& record = light->records[index];
    const HGrLight handle = light->handles[index];
    GrLightSetColor(handle, record.color, record.intensity);
    GrLightSetPosition(handle, &record.position, 0);
    GrLightSetRange(handle, record.innerRange, record.outerRange);
}

void MapLightFree(MapLight* light)
{
    if (!light)
        return;
    for (HGrLight handle : light->handles)
        HandleClose(handle);
    delete light;
}

// ---- Visibility heights -----------------------------------------------------------------------

MapVisData* MapVisDataLoad(const MapParams& params, unsigned bytes, const void* data)
{
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    uint32_t signature, version, count;
    float allowance;
    if (!data || !MsReadU32(&p, end, &signature) || !MsReadU32(&p, end, &version) ||
        !MsReadF32(&p, end, &allowance) || !MsReadU32(&p, end, &count) || signature != MAP_VISDATA_SIGNATURE ||
        version != MAP_VISDATA_VERSION || !MsFits(p, end, count))
        return nullptr;
    MapVisData* visData = new MapVisData;
    // Keeps a copy, so the payload need not outlive this call. Offsets in the chunk table count
    // from the start of these bytes, not from the chunk header.
    visData->bytes.Append(p, count);
    visData->chunksX = (uint32_t)std::ceil((params.x1 - params.x0) / CHUNK_DIMS);
    visData->chunksY = (uint32_t)std::ceil((params.y1 - params.y0) / CHUNK_DIMS);
    // The allowance is not kept in the returned object but handed to the visibility code, and only
    // once every check has passed.
    MapVisSetHeightOffset(allowance);
    return visData;
}

void MapVisDataApplyHeights(const MapVisData* visData, unsigned column, unsigned row, MapVisCell* cells)
{
    if (column >= visData->chunksX || row >= visData->chunksY)
        return;
    const uint8_t* data = visData->bytes.Ptr();
    const uint8_t* end = data + visData->bytes.Count();
    // Table entries are u32, stored row by row. With 10 chunks across, row 2, column 3 is entry 23
    // at byte 92.
    const uint64_t slot = ((uint64_t)row * visData->chunksX + column) * 4;
    if (!MsFits(data, end, slot + 4))
        return;
    const uint32_t offset = LeLoad32(data + slot);
    if (offset == MAP_VISDATA_NO_CHUNK || !MsFits(data, end, offset))
        return;
    const uint8_t* p = data + offset;
    float base, step;
    if (!MsReadF32(&p, end, &base) || !MsReadF32(&p, end, &step))
        return;
    auto apply = [&](unsigned cell, uint8_t code)
    {
        if (!code)
            return;
        // With base -1000 and step 10, code 5 means -950: a top of -900 moves to -950, while one
        // at -980 is already lower and stays. Code 0 carries no height and skips the cell.
        const float height = base + (float)code * step;
        if (height < cells[cell].top)
            cells[cell].top = height;
    };
    // -1 matches no byte, so the first code cannot be mistaken for a repetition.
    int previous = -1;
    for (unsigned cell = 0; cell < MAP_VISDATA_CELLS;)
    {
        uint8_t code;
        if (!MsReadU8(&p, end, &code))
            return;
        apply(cell++, code);
        // Two equal codes in a row announce a run, and the byte after them tells how many more
        // cells follow. The bytes 7 7 3 9 fill five cells with 7 and one with 9.
        if (code != previous)
        {
            previous = code;
            continue;
        }
        uint8_t repeat;
        if (!MsReadU8(&p, end, &repeat))
            return;
        for (unsigned k = 0; k < repeat && cell < MAP_VISDATA_CELLS; ++k)
            apply(cell++, code);
        // After a run the next code starts afresh even if it is equal; otherwise it would be taken
        // as the second of a pair and the byte after it as a count.
        previous = -1;
    }
}

void MapVisDataFree(MapVisData* visData)
{
    delete visData;
}

// The map compiler's step for the path data. A client rebuilds a map's path data from its stripped
// form (walls from the ground's slopes, the collision polygons and the props' models, obstacles
// from the ground cover) and compares the checksum of what it built with the one the map file
// carries: the CRC-32 of the path maps' record XOR the CRC-32 of the obstacle grid's record. The
// realm has no map compiler of its own, so this one value comes from the engine's builder: the
// rows the path data is built from (terrain, ground cover, props, collision and path) expand the
// map as the client's do, and the checksum is read off the records they wrote.
#include "Tools/Content/ContentMapPath.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Props/PropsRow.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Zones/ZnRow.h"

#include <cstdio>
#include <cstring>

namespace
{

// The map expanded as the client expands it, and its expanded path chunk; false with the reason.
bool IContentPathChunk(const std::vector<uint8_t>& map, std::vector<uint8_t>* out, std::string* error,
                       bool* none = nullptr)
{
    TrnRegister();
    ZnRegister();
    PropsRegister();
    CollRegister();
    MapPathRegister();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated(1 << 16);
    // What the expansion logs, to say why it failed.
    LogQueue* log = LogQueueCreate(0);
    const bool expanded = MapBloatData(u"content.map", (unsigned)map.size(), map.data(), MAP_TYPE_CLIENT,
                                       MAP_STAGE_BLOATED, &progress, &bloated, nullptr, nullptr);
    std::string logged;
    int severity = 0;
    while (const char16_t* line = LogQueueRead(log, &severity))
        if (severity >= LOG_ERROR)
            for (logged += logged.empty() ? "" : "; "; *line; ++line)
                logged += *line < 128 ? (char)*line : '?';
    LogQueueDestroy(log);
    if (!expanded)
    {
        *error = "the map does not expand: " + logged;
        return false;
    }
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bloated.Count(), bloated.Ptr());
    const uint32_t id = MapChunkId(MAP_COMPONENT_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOATED);
    unsigned bytes = 0;
    const uint8_t* chunk = riff ? (const uint8_t*)RiffChunkLock(riff, id, &bytes) : nullptr;
    if (chunk)
    {
        out->assign(chunk, chunk + bytes);
        RiffChunkUnlock(riff, id);
    }
    if (riff)
        HandleClose(riff);
    if (!chunk)
    {
        if (none)
            *none = true;
        *error = "the map builds no path data";
        return false;
    }
    return true;
}

} // namespace

bool ContentMapPathChecksum(const std::vector<uint8_t>& map, uint32_t* checksum, std::string* error)
{
    std::vector<uint8_t> chunk;
    if (!IContentPathChunk(map, &chunk, error))
        return false;
    const unsigned bytes = (unsigned)chunk.size();
    // The expanded chunk: a 12-byte header, then records {u8 tag, u32 length, payload}.
    bool maps = false, obstacles = false;
    uint32_t crc = 0;
    for (unsigned at = 12; at + 5 <= bytes;)
    {
        const unsigned tag = chunk[at];
        const uint32_t length = LeLoad32(chunk.data() + at + 1);
        if (length > bytes - at - 5)
            break;
        if (tag == MAPPATH_TAG_MAPS || tag == MAPPATH_TAG_OBSTACLES)
        {
            crc ^= CrcCompute(0, chunk.data() + at + 5, length);
            (tag == MAPPATH_TAG_MAPS ? maps : obstacles) = true;
        }
        at += 5 + length;
    }
    if (!maps || !obstacles)
    {
        *error = "the map builds no path data";
        return false;
    }
    *checksum = crc;
    return true;
}

bool ContentMapWalkable(const std::vector<uint8_t>& map, std::string* out, std::string* error)
{
    std::vector<uint8_t> chunk;
    bool none = false;
    out->clear();
    if (!IContentPathChunk(map, &chunk, error, &none))
        return none; // a map without path data has no walkable area
    const uint32_t mapId[4] = {};
    MapPath* path = MapPathImport(mapId, (unsigned)chunk.size(), chunk.data(), nullptr);
    if (!path || !path->staticData->map.Count())
    {
        if (path)
            MapPathDestroy(path);
        *error = "the map's path data do not read back";
        return false;
    }
    char line[160];
    *out = "# The ground's walkable area: the start points of the path data, then the trapezoids of its\n"
           "# first path map (y bottom, y top, x bottom left, x bottom right, x top left, x top right).\n";
    // The first record after the 12-byte header: the ground's start points {u16 count, {f32 x, y}}.
    const unsigned bytes = (unsigned)chunk.size();
    if (bytes >= 19 && chunk[12] == MAPPATH_TAG_GROUND_STARTS)
    {
        const uint32_t length = LeLoad32(chunk.data() + 13);
        const unsigned count = chunk[17] | chunk[18] << 8;
        for (unsigned s = 0; s < count && length <= bytes - 17 && 2 + 8 * (s + 1) <= length; ++s)
        {
            float x, y;
            const uint32_t xBits = LeLoad32(chunk.data() + 19 + 8 * s), yBits = LeLoad32(chunk.data() + 23 + 8 * s);
            memcpy(&x, &xBits, 4);
            memcpy(&y, &yBits, 4);
            snprintf(line, sizeof(line), "start %.9g %.9g\n", x, y);
            *out += line;
        }
    }
    const MapPathStaticData& data = *path->staticData;
    const MapPathMap& ground = data.map[0];
    for (unsigned t = 0; t < ground.trapezoidCount; ++t)
    {
        const MapPathTrapezoid& z = ground.trapezoids[t];
        snprintf(line, sizeof(line), "trapezoid %.9g %.9g %.9g %.9g %.9g %.9g\n", z.yBottom, z.yTop, z.xBottomLeft,
                 z.xBottomRight, z.xTopLeft, z.xTopRight);
        *out += line;
    }
    MapPathDestroy(path);
    return true;
}

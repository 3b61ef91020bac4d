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

bool ContentMapPathChecksum(const std::vector<uint8_t>& map, uint32_t* checksum, std::string* error)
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
    // The expanded chunk: a 12-byte header, then records {u8 tag, u32 length, payload}.
    bool maps = false, obstacles = false;
    uint32_t crc = 0;
    for (unsigned at = 12; chunk && at + 5 <= bytes;)
    {
        const unsigned tag = chunk[at];
        const uint32_t length = LeLoad32(chunk + at + 1);
        if (length > bytes - at - 5)
            break;
        if (tag == MAPPATH_TAG_MAPS || tag == MAPPATH_TAG_OBSTACLES)
        {
            crc ^= CrcCompute(0, chunk + at + 5, length);
            (tag == MAPPATH_TAG_MAPS ? maps : obstacles) = true;
        }
        at += 5 + length;
    }
    if (chunk)
        RiffChunkUnlock(riff, id);
    if (riff)
        HandleClose(riff);
    if (!maps || !obstacles)
    {
        *error = "the map builds no path data";
        return false;
    }
    *checksum = crc;
    return true;
}

// The path maps the path finder's tests share, written with the test-side chunk writer, and a
// state that frees itself.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Path/Path.h"
#include "Tests/Support/PathChunkWriter.h"

#include <string>
#include <vector>

// Path map 0, the ground: a room R (x 0..2000, y 2000..3000) opens through a corridor C (x 0..800,
// y 1000..2000) into a hall H (x 0..2000, y 0..1000, in three bands split at y 600 and 400);
// beyond a river (x 2000..4000) lies a second hall K (x 4000..6000, y 0..1000). Path map 1 is a
// deck D (x 2000..4000, y 400..600) over the river, joined by portals to H's middle band (pair
// id 1) and to K's middle band (pair id 2). One obstacle of radius 100 stands at (1000, 2500).
//
// Trapezoids of map 0 in reading order: 0 R, 1 C, 2 H top, 3 K top, 4 H middle, 5 K middle,
// 6 H bottom, 7 K bottom; map 1: 0 D.
inline pathchunk::Chunk TwoPlanesChunk()
{
    using namespace pathchunk;
    Chunk c;
    c.groundStarts = {{100, 2500}};
    std::vector<Band> ground = {
        {3000, 2000, {{0, 2000, 0, 2000}}},
        {2000, 1000, {{0, 800, 0, 800}}},
        {1000, 600, {{0, 2000, 0, 2000}, {4000, 6000, 4000, 6000}}},
        {600, 400, {{0, 2000, 0, 2000, -1, 0}, {4000, 6000, 4000, 6000, 1, -1}}},
        {400, 0, {{0, 2000, 0, 2000}, {4000, 6000, 4000, 6000}}},
    };
    PathMap map0 = BandBuilder::Build(ground, {{100, 2500}});
    AddPortal(map0, 1, 1, {4});
    AddPortal(map0, 1, 2, {5});
    PathMap map1 = BandBuilder::Build({{600, 400, {{2000, 4000, 2000, 4000, 0, 1}}}}, {{3000, 500}});
    AddPortal(map1, 0, 1, {0});
    AddPortal(map1, 0, 2, {0});
    c.maps = {map0, map1};
    c.props = {0, 3};
    c.obstacles = GridOf(0, 0, 8192, 4096, {{1000, 2500, 100}});
    c.expectedChecksum = Checksum(c);
    return c;
}

class CPathState
{
public:
    explicit CPathState(const std::vector<uint8_t>& bytes)
    {
        static const uint32_t id[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
        m_path = MapPathImport(id, (unsigned)bytes.size(), bytes.data(), nullptr);
    }
    ~CPathState()
    {
        if (m_path)
            MapPathDestroy(m_path);
    }
    CPathState(const CPathState&) = delete;
    CPathState& operator=(const CPathState&) = delete;
    MapPath* operator->() const { return m_path; }
    MapPath* Get() const { return m_path; }
    const MapPathTrapezoid* Trapezoid(uint32_t map, uint32_t index) const
    {
        return &m_path->staticData->map[map].trapezoids[index];
    }

private:
    MapPath* m_path = nullptr;
};

// Reads the log lines that arrived since the queue was made (or last read).
inline std::vector<std::u16string> ReadLog(LogQueue* queue)
{
    std::vector<std::u16string> lines;
    int severity = 0;
    while (const char16_t* text = LogQueueRead(queue, &severity))
        lines.emplace_back(text);
    return lines;
}

inline unsigned CountLines(const std::vector<std::u16string>& lines, const std::u16string& part)
{
    unsigned n = 0;
    for (const std::u16string& line : lines)
        n += line.find(part) != std::u16string::npos;
    return n;
}

// The shared test map as the current map of the property context: an empty client map of 3 x 2
// chunks whose rectangle is the obstacle grid's (x 0..8192, y 0..4096) and whose path data is
// TwoPlanesChunk, read by the path component (MapPathRegister must have been called). Null when it
// cannot be made; the caller frees it (MapFreeData) after clearing the slot.
inline MapData* UseTwoPlanesMap()
{
    const Vec2 size = {3 * 3072, 2 * 3072}; // whole chunks; the rectangle is the grid's below
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    MapData* map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
    if (!map)
        return nullptr;
    map->params.x0 = 0;
    map->params.y0 = 0;
    map->params.x1 = 8192;
    map->params.y1 = 4096;
    if (map->path)
        MapPathDestroy(map->path);
    const std::vector<uint8_t> bytes = pathchunk::Write(TwoPlanesChunk());
    map->path = MapPathImport(map->params.guid, (unsigned)bytes.size(), bytes.data(), nullptr);
    PropSetSlot(PROP_SLOT_MAP, map);
    return map;
}

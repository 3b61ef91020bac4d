// Fuzz target of path chunk import: arbitrary bytes read as a bloated path chunk and, when they
// read, the queries asked of the result: point location, buffered location, walks with and
// without wall sliding, searches and obstacle sweeps between points spread over every plane.
// Any fault shows as a sanitizer report; refusals are expected and only logged. Run with
// FUZZ_PATH_SEEDS=<dir> it writes seed chunks from the test-side writer there instead.
#include "Engine/Map/Path/Path.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Engine/Map/Path/PathTestMaps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void WriteSeed(const char* folder, const char* name, const pathchunk::Bytes& bytes)
{
    const std::string path = std::string(folder) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

void WriteSeeds(const char* folder)
{
    using namespace pathchunk;
    WriteSeed(folder, "two-planes.path", Write(TwoPlanesChunk()));
    LaneMaze maze;
    maze.lanes = 6;
    maze.bands = 12;
    Chunk c;
    c.maps = {BandBuilder::Build(LaneBands(maze), {})};
    c.obstacles = GridOf(0, 0, 2048, 2048, {{300, 300, 50}, {900, 200, 80}});
    WriteSeed(folder, "maze.path", Write(c));
}

void Exercise(MapPath* path)
{
    const Rect rect = {-1024, -1024, 8192, 4096};
    const uint32_t planes = path->staticData->map.Count();
    MapPathPoint points[8];
    for (uint32_t i = 0; i < 8; ++i)
    {
        const uint32_t plane = planes ? i % planes : 0;
        const MapPathMap& map = path->staticData->map[plane];
        const MapPathTrapezoid* t = map.trapezoidCount ? &map.trapezoids[(i * 7) % map.trapezoidCount] : nullptr;
        points[i] = t ? MapPathPoint{(t->xTopLeft + t->xBottomRight) / 2, (t->yTop + t->yBottom) / 2, plane, nullptr}
                      : MapPathPoint{100.0f * (float)i, 50.0f * (float)i, plane, nullptr};
        MapPathPoint located;
        MapPathLocate(path, points[i], &located);
        MapPathFindBufferTrapezoid(path, points[i]);
        MapPathIsPointFree(path, rect, points[i]);
    }
    MapPathPoint out[16];
    for (uint32_t i = 0; i < 8; ++i)
    {
        const MapPathPoint& a = points[i];
        const MapPathPoint& b = points[(i + 3) % 8];
        uint32_t count = 0;
        MapPathFind(path, a, b, 100000, 16, &count, out);
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0)
        {
            MapPathWalk(path, a, dx / length, dy / length, length, i & 1, 16, &count, out);
            Vec2 center;
            float radius;
            MapPathQueryObstacle(path, rect, {a.x, a.y}, {dx, dy}, 30, rect, &center, &radius);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("FUZZ_PATH_SEEDS"))
    {
        WriteSeeds(folder);
        exit(0);
    }
    static PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    atexit([] { PropContextSet(nullptr); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A block of exactly the input's size, so reads past the end are caught.
    uint8_t* copy = (uint8_t*)MemAlloc(size ? size : 1, 0, __FILE__, __LINE__);
    memcpy(copy, data, size);
    static const uint32_t id[4] = {1, 2, 3, 4};
    if (MapPath* path = MapPathImport(id, (unsigned)size, size ? copy : nullptr, nullptr))
    {
        Exercise(path);
        MapPathDestroy(path);
    }
    MemFree(copy);
    return 0;
}

// Fuzz target of the collision polygons' parser: arbitrary bytes parsed as the map's collision
// chunk and, when they parse, exported as the path expansion reads them. Refusals are expected.
// Run with FUZZ_COLL_SEEDS=<dir> it writes seed chunks there instead.
#include "Engine/Map/Collision/Coll.h"

#include "Tests/Support/MapFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

void WriteSeeds(const char* folder)
{
    const mapfile::Bytes seeds[] = {
        mapfile::CollisionPolygons({}),
        mapfile::CollisionPolygons({{{0, 0, 0}, {100, 0, 1}, {100, 100, 2}, {0, 100, 3}}}),
        mapfile::CollisionPolygons({{{-500, -500, 0}, {500, -500, 0}, {0, 700, 1}}, {{5, 5, 2}}}),
    };
    unsigned n = 0;
    for (const mapfile::Bytes& bytes : seeds)
    {
        const std::string path = std::string(folder) + "/polygons" + std::to_string(n++) + ".coll";
        if (FILE* f = fopen(path.c_str(), "wb"))
        {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("FUZZ_COLL_SEEDS"))
    {
        WriteSeeds(folder);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Collision* coll = CollLoad((unsigned)size, data, true);
    if (!coll)
        return 0;
    TArray<PropCollisionPoint> points;
    TArray<PropsPortalPoint> portals;
    CollExportEdges(coll, &points, &portals);
    CollDestroy(coll);
    return 0;
}

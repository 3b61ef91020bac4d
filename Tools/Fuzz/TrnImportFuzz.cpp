// Fuzz target of the terrain's map chunk: arbitrary bytes expanded as stripped terrain data and
// the expansion imported, or imported directly as bloated data (the first byte chooses); an
// imported terrain is asked for altitudes, normals, rays and a line, and its chunks near one
// point are built. The map rectangle is taken from the dims the data claims, so that the checks
// behind it are reached. Any fault shows as a sanitizer report; refusals are expected and only
// logged. Run with FUZZ_TERRAIN_SEEDS=<dir> it writes seed chunks from the test-side writer there
// instead.
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Base/Rtl/Endian.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Tests/Support/TerrainWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

void WriteSeed(const char* folder, const char* name, uint8_t mode, const terrainfile::Bytes& bytes)
{
    const std::string path = std::string(folder) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fputc(mode, f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

void WriteSeeds(const char* folder)
{
    terrainfile::Terrain t;
    t.z = [](unsigned x, unsigned y) { return -100.0f + 40.0f * (float)((x * 7 + y * 3) % 11); };
    t.tile = [](unsigned x, unsigned y) { return (uint8_t)((x / 9 + y / 5) % 3); };
    t.tileBytes = {0, 1, 2};
    t.tileTable = {1, 2, 3};
    WriteSeed(folder, "stripped", 0, terrainfile::Stripped(t));
    t.shine = true;
    t.shadows.assign(4, terrainfile::MakeShadowRecord([](unsigned x, unsigned y) { return (x ^ y) % 5 == 0; }));
    WriteSeed(folder, "stripped-shadows", 0, terrainfile::Stripped(t));
    std::vector<float> heights;
    terrainfile::EncodeHeights(t.width, t.height, t.z, &heights);
    WriteSeed(folder, "bloated", 1,
              terrainfile::Bloated(t, heights, [](unsigned x, unsigned y) { return (uint8_t)(x + y); }));
}

// The rectangle of the dims the data names (64 x 64 when they are out of range).
Rect RectOf(bool stripped, const uint8_t* data, size_t size)
{
    uint32_t x = 64, y = 64;
    if (stripped && size >= 14)
        x = (data[12] + 1u) * 32, y = (data[11] + 1u) * 32;
    else if (!stripped && size >= 21)
        x = LeLoad32(data + 13), y = LeLoad32(data + 17);
    if (!x || !y || x > 4096 || y > 4096)
        x = y = 64;
    return {0, 0, (float)x * 96, (float)y * 96};
}

void Exercise(Terrain* terrain, const Rect& r)
{
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    float z = 0;
    Vec3 n = {};
    TrnQueryAltitude(terrain, {cx, cy, 300}, &z, &n);
    TrnQueryNormalAt(terrain, {r.x0 + 10, r.y1 - 10}, &n);
    float distance = 50000;
    TrnQueryIntersectRay(terrain, {r.x0, r.y1, -5000}, {0.5f, -0.5f, 0.70710677f}, &distance);
    TrnSetBudget(terrain, 2);
    TrnUpdate(terrain, {cx, cy, -500}, {cx, cy, -500}, true);
    TArray<Vec3> line(64);
    TrnQueryLine(terrain, {r.x0 + 100, r.y0 + 100}, {cx, cy}, &line);
    TrnQueryAltitudeLod(terrain, {cx, cy, 2000}, &z);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("FUZZ_TERRAIN_SEEDS"))
    {
        WriteSeeds(folder);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool stripped = (data[0] & 1) == 0;
    ++data, --size;
    const Rect rect = RectOf(stripped, data, size);
    // Terrains beyond 512 samples a side take too long a run for a fuzzer's input.
    if (rect.x1 > 512 * 96 || rect.y1 > 512 * 96)
        return 0;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated(4096);
    if (stripped)
    {
        if (!TrnBloat(rect, (unsigned)size, data, &progress, &bloated))
            return 0;
    }
    else
        bloated.Append(data, (unsigned)size);
    if (Terrain* terrain = TrnLoad(rect, data[0] & 0x1, bloated.Count(), bloated.Ptr(), nullptr, &progress))
    {
        Exercise(terrain, rect);
        TrnDestroy(terrain);
    }
    return 0;
}

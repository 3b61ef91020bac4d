// Fuzz target of the sight chunk's load: arbitrary bytes read as an expanded sight chunk and, when
// they read, queries with and without a radius across the map and a state change of every key.
// Refusals are expected and only logged. Run with FUZZ_SIGHT_SEEDS=<dir> it writes seed chunks
// there instead: one built from boxes placed over the map, and an empty one.
#include "Engine/Map/Sight/Sight.h"

#include "Base/Rtl/Endian.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

const Rect kRect = {-4096, -4096, 4096, 4096};

void Put(TArray<uint8_t>* out, float v)
{
    uint32_t bits;
    memcpy(&bits, &v, 4);
    LeAppend32(out, bits);
}

// A chunk written from its layout: one node, `count` unit boxes, a few of them keyed.
TArray<uint8_t> Seed(unsigned count)
{
    TArray<uint8_t> nodes, placements, models, out;
    LeAppend32(&models, 1);
    LeAppend32(&models, 8);
    LeAppend32(&models, 8 | 1);
    LeAppend32(&models, 6);
    const float planes[6][4] = {{1, 0, 0, -1}, {-1, 0, 0, 0}, {0, 1, 0, -1}, {0, -1, 0, 0}, {0, 0, 1, -1}, {0, 0, -1, 0}};
    for (const auto& p : planes)
        for (float v : p)
            Put(&models, v);
    LeAppend32(&nodes, 0);
    LeAppend32(&nodes, 0);
    Put(&nodes, 0);
    LeAppend32(&nodes, count);
    for (unsigned i = 0; i < count; ++i)
    {
        LeAppend32(&nodes, i);
        LeAppend32(&placements, 0);
        const float rows[3][4] = {{1, 0, 0, -100.0f * i}, {0, 1, 0, 50.0f * i}, {0, 0, 1, 0}};
        for (const auto& row : rows)
            for (float v : row)
                Put(&placements, v);
        LeAppend32(&placements, i % 2 ? i : SIGHT_NO_KEY);
    }
    LeAppend32(&out, SIGHT_SIGNATURE);
    LeAppend32(&out, SIGHT_VERSION);
    for (auto [tag, blob] : {std::pair{0u, &nodes}, {1u, &placements}, {2u, &models}})
    {
        MsChunkWriteTag(MAP_STAGE_BLOATED, tag, blob->Count(), nullptr, &out);
        out.Append(blob->Ptr(), blob->Count());
    }
    MsChunkWriteTag(MAP_STAGE_BLOATED, SIGHT_TAG_END, 0, nullptr, &out);
    return out;
}

void WriteSeeds(const char* folder)
{
    for (unsigned count : {0u, 5u})
    {
        const TArray<uint8_t> bytes = Seed(count);
        const std::string path = std::string(folder) + "/boxes" + std::to_string(count) + ".sight";
        if (FILE* f = fopen(path.c_str(), "wb"))
        {
            fwrite(bytes.Ptr(), 1, bytes.Count(), f);
            fclose(f);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("FUZZ_SIGHT_SEEDS"))
    {
        WriteSeeds(folder);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sight* sight = SightLoad((unsigned)size, size ? data : nullptr, kRect, kRect);
    if (!sight)
        return 0;
    for (const StPlacement& p : sight->data->placements)
        if (p.key != SIGHT_NO_KEY)
            SightSetPlacementState(sight, p.key, p.key & 3);
    const Vec3 ends[][2] = {{{-5000, 0, 0}, {5000, 0.5f, 0.5f}},
                            {{0.5f, -5000, 0.5f}, {0.5f, 5000, 0.5f}},
                            {{-300, -300, -300}, {300, 300, 300}},
                            {{10, 10, 10}, {10, 10, 10}}};
    for (const auto& e : ends)
        for (float radius : {0.0f, 2.0f})
            for (uint32_t flags : {0u, 4u, 12u})
            {
                float t = 0;
                SightQuery(sight, e[0], e[1], flags, &t, radius);
            }
    SightDestroy(sight);
    return 0;
}

// Fuzz target of the environment's chunk payloads: arbitrary bytes read with a dependency list of
// the first byte's count of names (bits 0-2: 0-7). Bit 3 clear: the environment's payload, read
// by EnvDataImport; an accepted environment has every region weighed at a few points and every
// pair of its tags faded, then is destroyed (its names must all be released). Bit 3 set: the
// shore's payload, read by ShrLoad in the stage of bits 4-5 (3 reads as 2); every chain of an
// accepted shore is cut into strips for the cells of its first, middle and last points, whose
// indices must all address their vertices. Any fault shows as a sanitizer report or an abort;
// refusals are expected and only logged. Run with FUZZ_ENV_SEEDS=<dir> it writes seed payloads
// from the test-side writers there instead.
#include "Engine/Map/Environment/EnvImport.h"
#include "Engine/Map/Shore/Shr.h"

#include "Tests/Support/EnvChunkWriter.h"
#include "Tests/Support/ShoreChunkWriter.h"

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const std::vector<std::u16string> s_fuzzNames = {u"a.dds", u"b.dds", u"c.dds", u"d.dds",
                                                 u"e.dds", u"f.dds", u"g.dds"};

constexpr uint8_t FUZZ_SHORE = 0x08;

void WriteSeed(const char* folder, const char* name, const mapfile::Bytes& payload, uint8_t selector = 7)
{
    const std::string path = std::string(folder) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fwrite(&selector, 1, 1, f);
        fwrite(payload.data(), 1, payload.size(), f);
        fclose(f);
    }
}

void WriteSeeds(const char* folder)
{
    envchunk::Chunk plain;
    WriteSeed(folder, "plain.env", envchunk::Write(plain));
    envchunk::Chunk full;
    full.subVersion = 0;
    full.clouds.push_back({128, 64, 2000, 16, 32, 1});
    full.fog.push_back({{1, 2, 3}, 100, 9000, -50, 300});
    full.sky.push_back({});
    full.sky.back().ramp = 2;
    full.water.push_back({});
    full.water.back().mode = 3;
    full.wind.push_back({64, 100, 128, 2});
    full.global = {1, 0, 1, 0, 0, 1, 1, 1};
    full.regions.push_back({{0, 0, 1, 0, 0, 0, 1, 0}, 100, 100, 10, 50});
    full.regions.push_back({{1, 0, 0, 0, 0, 1, 0, 1}, 0, 0, 5, 0});
    full.tags = {{1, 0, 0}, {2, 1, 1}, {3, envchunk::NONE, 0}};
    full.polygons.push_back({1, {{0, 0}, {40, 0}, {40, 40}}});
    WriteSeed(folder, "full.env", envchunk::Write(full));

    shorechunk::Chain loop;
    loop.loop = true;
    loop.height = 8;
    loop.alpha = 0.75f;
    loop.frequency = 0.5f;
    loop.points = {{100, 100}, {900, 150}, {1000, 900}, {200, 800}};
    loop.texture = 1;
    shorechunk::Chain open;
    open.alpha = 1;
    open.points = {{2900, 100}, {3200, 300}, {3300, 3500}, {-20, 3000}, {500, 500}};
    WriteSeed(folder, "shore.bloated", shorechunk::Write({loop, open}), 7 | FUZZ_SHORE | 2 << 4);
    WriteSeed(folder, "shore.strip", shorechunk::Write({open}, mapfile::STAGE_STRIP), 2 | FUZZ_SHORE | 1 << 4);
}

void FuzzShore(unsigned stage, const uint8_t* data, size_t size, const char16_t* names)
{
    Shore* shore = ShrLoad({0, 0, 6144, 6144}, stage, (unsigned)size, data, names);
    if (!shore)
        return;
    TArray<ShrVertex> vertices{64};
    TArray<uint16_t> indices{64};
    for (ShrChain* chain : shore->chains)
    {
        const unsigned n = chain->GetPointCount();
        uint32_t texture[2] = {1 + (uint32_t)(n % 256), 1 + (uint32_t)(n * 7 % 512)};
        for (unsigned k : {0u, n / 2, n - 1})
        {
            const Vec2 p = chain->points[k];
            const float x0 = std::floor(p.x / SHR_CELL_SIZE) * SHR_CELL_SIZE;
            const float y0 = std::floor(p.y / SHR_CELL_SIZE) * SHR_CELL_SIZE;
            vertices.Clear();
            indices.Clear();
            ShrStripMesh({x0, y0, x0 + SHR_CELL_SIZE, y0 + SHR_CELL_SIZE}, n, chain->points.Ptr(), chain->height,
                         chain->loop != 0, texture, chain->alpha, &vertices, &indices);
            for (uint16_t i : indices)
                if (i >= vertices.Count())
                    abort();
        }
    }
    ShrDestroy(shore);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_seeded = false;
    if (!s_seeded)
    {
        s_seeded = true;
        if (const char* folder = getenv("FUZZ_ENV_SEEDS"))
        {
            WriteSeeds(folder);
            exit(0);
        }
    }
    if (!size)
        return 0;
    std::vector<std::u16string> names(s_fuzzNames.begin(), s_fuzzNames.begin() + data[0] % 8);
    const std::u16string list = envchunk::Names(names);
    if (data[0] & FUZZ_SHORE)
    {
        const unsigned stage = (data[0] >> 4 & 3) == 3 ? 2 : data[0] >> 4 & 3;
        FuzzShore(stage, data + 1, size - 1, list.c_str());
        return 0;
    }
    Environment* env = EnvDataImport((unsigned)(size - 1), data + 1, list.c_str());
    if (!env)
        return 0;
    const Vec2 points[3] = {{0, 0}, {100, 100}, {-5000, 20}};
    for (const EnvRecord* r : env->envArray)
        for (const Vec2& p : points)
        {
            float weight;
            EnvRegionWeight(p, *r, &weight);
        }
    std::vector<uint32_t> tags;
    for (EnvTag* t = env->tagHash.Head(); t && tags.size() < 8; t = env->tagHash.Next(t))
        tags.push_back(t->tagId);
    for (uint32_t a : tags)
        for (uint32_t b : tags)
            EnvFade(env, a, b);
    EnvDestroy(env);
    return 0;
}

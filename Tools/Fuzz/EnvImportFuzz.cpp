// Fuzz target of the environment's chunk payload: arbitrary bytes read by EnvDataImport with a
// dependency list of the first byte's count of names (0-7); an accepted environment has every
// region weighed at a few points and every pair of its tags faded, then is destroyed (its names
// must all be released). Any fault shows as a sanitizer report; refusals are expected and only
// logged. Run with FUZZ_ENV_SEEDS=<dir> it writes seed payloads from the test-side writer there
// instead.
#include "Engine/Map/Environment/EnvImport.h"

#include "Tests/Support/EnvChunkWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const std::vector<std::u16string> s_fuzzNames = {u"a.dds", u"b.dds", u"c.dds", u"d.dds",
                                                 u"e.dds", u"f.dds", u"g.dds"};

void WriteSeed(const char* folder, const char* name, const mapfile::Bytes& payload)
{
    const std::string path = std::string(folder) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        const uint8_t names = 7;
        fwrite(&names, 1, 1, f);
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

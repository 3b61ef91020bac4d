/*
 * Builds environment chunks in memory, writes them to bytes and imports them, then compares the
 * resulting Environment with the values put in. Chunk rows refer to each other and to the name
 * list by index, so the tests follow those indices from the tables to the global record, the
 * regions, tags and polygons. Edited chunks and edited bytes cover the refusals. Interned names
 * are counted outside any one Environment, so each environment has to be destroyed before a later
 * check of the counts can hold.
 */
#include "Engine/Map/Environment/EnvImport.h"

#include "Tests/Support/EnvChunkWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace
{

using envchunk::Chunk;

// A null name becomes the text (none), since building a string from a null pointer is undefined; a
// missing name then shows up as an ordinary mismatch.
std::u16string Text(const char16_t* name)
{
    return name ? std::u16string(name) : std::u16string(u"(none)");
}

constexpr double kPi = 3.14159265358979323846;

// Owns the imported environment and destroys it at the end of the scope, also when a failed ASSERT
// leaves the test early. A null result is allowed.
struct EnvImported
{
    Environment* env = nullptr;
    ~EnvImported()
    {
        if (env)
            EnvDestroy(env);
    }
};

// The payload buffer lives only for this call, so later checks see what the import stored and not
// the bytes it read. By default the name list is empty, which suits chunks that refer to no name.
Environment* Import(const Chunk& chunk, const std::u16string& names = envchunk::Names({}))
{
    const mapfile::Bytes bytes = envchunk::Write(chunk);
    return EnvDataImport((unsigned)bytes.size(), bytes.data(), names.c_str());
}

// Every table with a second row of distinct values; the global takes row 1 of each.
Chunk FullChunk()
{
    // A fresh Chunk already holds row 0 of these tables, so each push_back adds row 1.
    Chunk c;
    // Bytes that stand for fractions are divided by 256, so powers of two give exact floats: 128
    // is 0.5, 64 is 0.25 and 32 is 0.125.
    c.clouds.push_back({128, 64, 2000, 16, 32, 0});
    c.post.push_back({64, 192, 32, {1, 2, 3}});
    c.fog.push_back({{10, 20, 30}, 100, 9000, -50, 300});
    c.light.push_back({{40, 50, 60}, 128, {70, 80, 90}, 192});
    c.extra.push_back(1);
    envchunk::SkyRow sky;
    sky.outer = 128;
    // Ramp, cloud and sun are indices into kNames: 2, 3 and 4 give the ramp, cloud and sun
    // textures. NONE must import as a null name.
    sky.ramp = 2;
    sky.cloud = 3;
    sky.outerCloud = envchunk::NONE;
    sky.sun = 4;
    sky.hazeDistance = 64;
    // Scroll speeds are centred on 0x8000 and scaled by it: 0xC000 gives 0x4000 / 0x8000 = 0.5,
    // and 0x4000 gives -0.5.
    sky.scroll1 = 0xC000;
    sky.scroll2 = 0x4000;
    sky.size = 32;
    sky.hazeOffset = 64;
    c.sky.push_back(sky);
    envchunk::WaterRow water;
    water.mode = 2;
    // Bits 3 to 7 are set on purpose and must be dropped: 0xFD has to import as 5.
    water.reflect = 0xFD;
    water.level = -12.5f;
    // Nine different values in order, so a field filled from the wrong slot shows up.
    water.numbers = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    water.absorption = {1, 2, 3, 4};
    water.tint = {5, 6, 7, 8};
    water.pattern = 0;
    c.water.push_back(water);
    c.wind.push_back({64, 32, 128, 2});
    // One row index per table; index 5 picks the sky row and index 6 the water row.
    c.global = {1, 1, 1, 1, 1, 1, 1, 1};
    // A full turn is 256 units, so 64 is a quarter turn, pi / 2.
    c.sunAngle = 64;
    return c;
}

// The order matters: the chunk's name indices count from 0 in this list, so 0 is the pattern and 4
// the sun.
const std::u16string kNames =
    envchunk::Names({u"Water\\Pattern.dds", u"Extra.dds", u"Sky\\Ramp.dds", u"Sky\\Cloud.dds", u"Sky\\Sun.dds"});

} // namespace

TEST(EnvDataImport, MinimalPayloadGivesTheGlobalRowZeroWithEveryFlag)
{
    EnvImported r{Import(Chunk())};
    ASSERT_TRUE(r.env);
    const EnvParams& g = r.env->envGlobal.params;
    // The global has all its group flags even though it takes row 0 everywhere; in a region, index
    // 0 leaves the flag clear.
    EXPECT_EQ(ENV_GROUP_ALL, g.flags);
    EXPECT_EQ(1.0f, g.cloudTiling);
    EXPECT_EQ(0.0f, g.skyScrollSpeed1) << "0x8000 is no scroll";
    EXPECT_EQ(0u, g.waterMode);
    EXPECT_EQ(nullptr, g.skyRamp);
    EXPECT_EQ(0u, r.env->envArray.Count());
}

TEST(EnvDataImport, ConvertsEveryTable)
{
    EnvImported r{Import(FullChunk(), kNames)};
    ASSERT_TRUE(r.env);
    const EnvParams& g = r.env->envGlobal.params;
    EXPECT_FLOAT_EQ(0.5f, g.cloudOpacity);
    EXPECT_FLOAT_EQ(0.25f, g.cloudFade);
    EXPECT_FLOAT_EQ(2000.0f, g.cloudHeight);
    // The tiling byte runs from 1 upwards in steps of 15 / 256: 16 gives 1.9375.
    EXPECT_FLOAT_EQ(1 + 16 * 15 / 256.0f, g.cloudTiling);
    EXPECT_FLOAT_EQ(0.125f, g.cloudSpeed);
    EXPECT_EQ(std::u16string(u"Water\\Pattern.dds"), Text(g.cloudTexture)) << "cloud name 0";
    EXPECT_FLOAT_EQ(0.25f, g.postBloom);
    EXPECT_FLOAT_EQ(0.75f, g.postSaturation);
    EXPECT_FLOAT_EQ(0.125f, g.postTintAmount);
    EXPECT_EQ(3, g.postTintColor[2]);
    EXPECT_EQ(10, g.fogColor[0]);
    EXPECT_EQ(30, g.fogColor[2]);
    EXPECT_FLOAT_EQ(100.0f, g.fogStart);
    EXPECT_FLOAT_EQ(9000.0f, g.fogEnd);
    EXPECT_FLOAT_EQ(-50.0f, g.heightFogLow);
    EXPECT_FLOAT_EQ(300.0f, g.heightFogHigh);
    EXPECT_EQ(60, g.ambientColor[2]);
    EXPECT_FLOAT_EQ(0.5f, g.ambientIntensity);
    EXPECT_EQ(70, g.sunColor[0]);
    EXPECT_FLOAT_EQ(0.75f, g.sunIntensity);
    EXPECT_FLOAT_EQ((float)(kPi / 2), g.sunAngle);
    EXPECT_EQ(std::u16string(u"Extra.dds"), Text(g.extraTexture));
    EXPECT_FLOAT_EQ(0.5f, g.skyOuterScale);
    EXPECT_EQ(std::u16string(u"Sky\\Ramp.dds"), Text(g.skyRamp));
    EXPECT_EQ(std::u16string(u"Sky\\Cloud.dds"), Text(g.skyCloud));
    EXPECT_EQ(nullptr, g.skyOuterCloud);
    EXPECT_EQ(std::u16string(u"Sky\\Sun.dds"), Text(g.sunTexture));
    EXPECT_FLOAT_EQ(0.25f, g.skyHazeDistance);
    EXPECT_FLOAT_EQ(0.5f, g.skyScrollSpeed1);
    EXPECT_FLOAT_EQ(-0.5f, g.skyScrollSpeed2);
    EXPECT_FLOAT_EQ(0.125f, g.sunSize);
    EXPECT_FLOAT_EQ(0.25f, g.skyHazeOffset);
    EXPECT_EQ(2u, g.waterMode);
    EXPECT_EQ(5u, g.waterReflectFlags);
    EXPECT_FLOAT_EQ(-12.5f, g.waterLevel);
    // Of the water numbers 1 to 9, these three check the first, sixth and ninth slots.
    EXPECT_FLOAT_EQ(1.0f, g.waveAmplitude);
    EXPECT_FLOAT_EQ(6.0f, g.waveSpeed);
    EXPECT_FLOAT_EQ(9.0f, g.reflectScale);
    EXPECT_EQ(4, g.absorption[3]);
    EXPECT_EQ(5, g.tint[0]);
    EXPECT_EQ(std::u16string(u"Water\\Pattern.dds"), Text(g.patternTexture));
    EXPECT_EQ(nullptr, g.perturbationTexture);
    EXPECT_FLOAT_EQ((float)(kPi / 2), g.windYaw);
    EXPECT_FLOAT_EQ((float)(kPi / 4), g.windPitch);
    EXPECT_FLOAT_EQ(0.5f, g.windGust);
    EXPECT_FLOAT_EQ(7.8125f, g.windSpeed);
    // One name serves both the cloud and the pattern field: one entry, two uses.
    EXPECT_EQ(2u, EnvNameUseCount(u"WATER\\PATTERN.DDS"));
}

TEST(EnvDataImport, SkyRowSizeAndWindPitchFollowTheData)
{
    struct Case
    {
        uint16_t subVersion;
        uint8_t pitch;
        float hazeOffset, windPitch;
    };
    // Subversion 0 has no haze offset in its sky row, so the field reads 0, while 1 and 3 carry
    // the 64 that gives 0.25. Pitches above pi / 2 lose a full turn: 100 units are 2.454 and
    // become -3.829, while 32 units stay at pi / 4.
    const Case cases[] = {
        {0, 100, 0.0f, (float)(100 * kPi / 128 - 2 * kPi)},
        {1, 32, 0.25f, (float)(kPi / 4)},
        // 64 units of 0.0245436933 lie just above pi / 2: the turn down is taken.
        {3, 64, 0.25f, (float)(64 * 0.0245436933 - 2 * kPi)},
    };
    for (const Case& c : cases)
    {
        Chunk chunk = FullChunk();
        chunk.subVersion = c.subVersion;
        // Row 1 is the wind row the global picks; a change to row 0 would go unnoticed.
        chunk.wind[1].pitch = c.pitch;
        EnvImported r{Import(chunk, kNames)};
        ASSERT_TRUE(r.env) << c.subVersion;
        EXPECT_FLOAT_EQ(c.hazeOffset, r.env->envGlobal.params.skyHazeOffset) << c.subVersion;
        EXPECT_NEAR(c.windPitch, r.env->envGlobal.params.windPitch, 1e-6) << (int)c.pitch;
    }
}

TEST(EnvDataImport, AngleBytesTakeTheFormatsUnitToTheLastBit)
{
    // Bits of the floats of byte x 0.0245436933 (pitches above pi / 2 less 2 pi), worked out
    // apart; the exact quotient pi / 128 gives other last bits for all but the last row's.
    struct Case
    {
        uint8_t yaw, pitch, sun;
        uint32_t yawBits, pitchBits, sunBits;
    };
    // Only the pitch is turned down. Pitch 200 is 4.909 and becomes -1.374, while sun 112 (2.749)
    // and yaw 128 (3.142) keep their values although they also exceed pi / 2.
    const Case cases[] = {
        {5, 7, 112, 0x3dfb53d2, 0x3e2fede0, 0x402fede0},
        {10, 200, 27, 0x3e7b53d2, 0xbfafedde, 0x3f29a561},
        {128, 32, 128, 0x40490fdb, 0x3f490fdb, 0x40490fdb},
    };
    // Compares the stored bits, because EXPECT_FLOAT_EQ accepts neighbours up to 4 units in the
    // last place and would hide a slightly different angle unit.
    const auto bits = [](float f)
    {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    };
    for (const Case& c : cases)
    {
        Chunk chunk = FullChunk();
        chunk.wind[1].yaw = c.yaw;
        chunk.wind[1].pitch = c.pitch;
        chunk.sunAngle = c.sun;
        EnvImported r{Import(chunk, kNames)};
        ASSERT_TRUE(r.env) << (int)c.yaw;
        const EnvParams& g = r.env->envGlobal.params;
        EXPECT_EQ(c.yawBits, bits(g.windYaw)) << std::hex << (int)c.yaw;
        EXPECT_EQ(c.pitchBits, bits(g.windPitch)) << std::hex << (int)c.pitch;
        EXPECT_EQ(c.sunBits, bits(g.sunAngle)) << std::hex << (int)c.sun;
    }
}

TEST(EnvDataImport, RegionsInheritTheGlobalAndOverrideTheirGroups)
{
    Chunk chunk = FullChunk();
    // Becomes sky row 2. Its outer scale of 64 gives 0.25, which tells it apart from the global's
    // 0.5.
    envchunk::SkyRow keep;
    keep.outer = 64; // names all none: ramp, cloud and outer cloud kept, sun none
    chunk.sky.push_back(keep);
    // Water row 2 is a copy of row 1 except for the level, so the level of 40 proves which row the
    // region took.
    chunk.water.push_back(chunk.water[1]);
    chunk.water[2].level = 40;
    // Water from row 2, fog from row 0 (index 0 sets no flag), sky from row 2.
    chunk.regions.push_back({{0, 0, 0, 0, 0, 2, 2, 0}, -300, 400, 10, 20});
    EnvImported r{Import(chunk, kNames)};
    ASSERT_TRUE(r.env);
    ASSERT_EQ(1u, r.env->envArray.Count());
    const EnvRecord& region = *r.env->envArray[0];
    const EnvParams& p = region.params;
    // Fog is missing from the flags, yet its row 0 is still applied: fogStart below is 0 and not
    // the global's 100.
    EXPECT_EQ(ENV_GROUP_SKY | ENV_GROUP_WATER, p.flags);
    EXPECT_EQ(0, region.index);
    EXPECT_FLOAT_EQ(-300.0f, p.x);
    EXPECT_FLOAT_EQ(400.0f, p.y);
    // Radii are stored squared: 10 becomes 100 and 20 becomes 400.
    EXPECT_FLOAT_EQ(100.0f, p.innerRadiusSq);
    EXPECT_FLOAT_EQ(400.0f, p.outerRadiusSq);
    EXPECT_FLOAT_EQ(40.0f, p.waterLevel);
    EXPECT_FLOAT_EQ(0.0f, p.fogStart) << "row 0 of the fog table";
    EXPECT_FLOAT_EQ((float)(kPi / 2), p.sunAngle) << "inherited";
    EXPECT_EQ(r.env->envGlobal.params.skyRamp, p.skyRamp);
    EXPECT_EQ(r.env->envGlobal.params.skyCloud, p.skyCloud);
    EXPECT_EQ(nullptr, p.sunTexture);
    EXPECT_FLOAT_EQ(0.25f, p.skyOuterScale);
    // The global and the region each hold a use of the ramp, although the region only inherited
    // it.
    EXPECT_EQ(2u, EnvNameUseCount(u"Sky\\Ramp.dds"));
}

TEST(EnvDataImport, TagsNameRegionsOrTheGlobal)
{
    Chunk chunk;
    chunk.regions.push_back({});
    // Each tag holds an id, a region index and a disabled mark. NONE points the tag at the global,
    // which the import stores as index -1.
    chunk.tags = {{7, envchunk::NONE, 0}, {9, 0, 1}};
    EnvImported r{Import(chunk)};
    ASSERT_TRUE(r.env);
    uint32_t id = 7;
    EnvTag* global = HashTableFindKey4Bytes(&r.env->tagHash, &id);
    ASSERT_TRUE(global);
    EXPECT_EQ(-1, global->index);
    EXPECT_EQ(0u, global->disabled);
    // The hash and the record must share one tag object, so a change made through the id lookup is
    // seen by the record.
    EXPECT_EQ(global, r.env->envGlobal.tag);
    id = 9;
    EnvTag* region = HashTableFindKey4Bytes(&r.env->tagHash, &id);
    ASSERT_TRUE(region);
    EXPECT_EQ(0, region->index);
    EXPECT_EQ(1u, region->disabled);
    EXPECT_EQ(region, r.env->envArray[0]->tag);
}

TEST(EnvDataImport, PolygonsConcatenateAndRecentreTheirRegion)
{
    Chunk chunk;
    // The centre 5000, 5000 and the outer radius 99 are placeholders that the polygon must
    // replace.
    chunk.regions.push_back({{}, 5000, 5000, 10, 99});
    chunk.polygons.push_back({0, {{0, 0}, {40, 0}}});
    chunk.polygons.push_back({0, {{40, 20}, {0, 20}}});
    EnvImported r{Import(chunk)};
    ASSERT_TRUE(r.env);
    const EnvRecord& region = *r.env->envArray[0];
    EXPECT_EQ(4u, region.polygon.Count());
    // The four points span 40 by 20, so the centre is 20, 10 and the squared outer radius is 20 x
    // 20 + 10 x 10 = 500. Only the inner radius of 10 survives from the region row.
    EXPECT_FLOAT_EQ(20.0f, region.params.x);
    EXPECT_FLOAT_EQ(10.0f, region.params.y);
    EXPECT_FLOAT_EQ(500.0f, region.params.outerRadiusSq);
    EXPECT_FLOAT_EQ(100.0f, region.params.innerRadiusSq) << "the fade distance stays";
}

TEST(EnvDataImport, RefusesBadDataAndReleasesItsNames)
{
    using ChunkEdit = std::function<void(Chunk&)>;
    using ByteEdit = std::function<void(mapfile::Bytes&)>;
    // A case edits either the chunk before it is written or the bytes afterwards; the unused edit
    // is null and is skipped.
    struct Case
    {
        const char* what;
        ChunkEdit chunkEdit;
        ByteEdit byteEdit;
    };
    const Case cases[] = {
        {"signature", nullptr, [](mapfile::Bytes& b) { b[0] ^= 1; }},
        {"version", nullptr, [](mapfile::Bytes& b) { b[4] = 15; }},
        {"table index", [](Chunk& c) { c.regions[1].row[2] = 9; }, nullptr},
        {"water mode", [](Chunk& c) { c.water[1].mode = 4; }, nullptr},
        {"name index", [](Chunk& c) { c.clouds[1].name = 5; }, nullptr},
        {"tag region", [](Chunk& c) { c.tags.push_back({3, 2, 0}); }, nullptr},
        {"polygon region", [](Chunk& c) { c.polygons.push_back({2, {{0, 0}}}); }, nullptr},
        {"empty polygon", [](Chunk& c) { c.polygons.push_back({0, {}}); }, nullptr},
        {"no end", [](Chunk& c) { c.writeEnd = false; }, nullptr},
        {"short", nullptr, [](mapfile::Bytes& b) { b.erase(b.end() - 2, b.end()); }},
        // A failed reader fails the import even when an end record lies at the cursor: the
        // payload stops after the regions (tag 9), which the tags' reader cannot read.
        {"end after regions", nullptr,
         [](mapfile::Bytes& b)
         {
             b.erase(b.end() - 4, b.end());
             b.push_back(255);
         }},
    };
    for (const Case& c : cases)
    {
        Chunk chunk = FullChunk();
        // Two valid regions give the cases something to break. Region index 2 is then the first
        // one out of range, just as name index 5 is the first past the five names.
        chunk.regions.push_back({{1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 1, 2});
        chunk.regions.push_back({{1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 1, 2});
        if (c.chunkEdit)
            c.chunkEdit(chunk);
        mapfile::Bytes bytes = envchunk::Write(chunk);
        if (c.byteEdit)
            c.byteEdit(bytes);
        EXPECT_EQ(nullptr, EnvDataImport((unsigned)bytes.size(), bytes.data(), kNames.c_str())) << c.what;
        // A refusal can come after names have been interned, so the count must be back at 0. A
        // name left over from one case would also show in the cases after it.
        EXPECT_EQ(0u, EnvNameUseCount(u"Sky\\Ramp.dds")) << c.what;
    }
    // An empty payload is refused even with null pointers for the data and the names.
    EXPECT_EQ(nullptr, EnvDataImport(0, nullptr, nullptr));
}

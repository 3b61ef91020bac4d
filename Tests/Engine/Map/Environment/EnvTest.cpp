/*
 * Imports a small environment from a chunk built in memory and checks what EnvFade copies between
 * tagged records. Further tests cover name interning, the default parameters and how
 * EnvSelectResolve cuts a weighted list down to two entries. Both fade tests start from a fresh
 * import, because EnvFade changes the records in place, and end with EnvDestroy. Name use counts
 * are asked for without an environment, so a name that is not given back would still count in a
 * later test.
 */
#include "Engine/Map/Environment/EnvImport.h"

#include "Tests/Support/EnvChunkWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Regions 0 and 1 with fog rows 1 and 2; tags 1 and 2 name them, tag 3 the global record.
Environment* FadeEnvironment()
{
    envchunk::Chunk c;
    // A new Chunk already holds fog row 0, so these become rows 1 and 2, which the regions select
    // through their third index.
    c.fog.push_back({{1, 1, 1}, 1000, 2000, 0, 0});
    c.fog.push_back({{2, 2, 2}, 3000, 4000, 0, 0});
    c.clouds.push_back({0, 0, 0, 0, 0, 0});
    c.regions.push_back({{0, 0, 1, 0, 0, 0, 0, 0}, 100, 100, 10, 20});
    c.regions.push_back({{1, 0, 2, 0, 0, 0, 0, 0}, 500, 500, 10, 20});
    c.tags = {{1, 0, 0}, {2, 1, 0}, {3, envchunk::NONE, 0}};
    const mapfile::Bytes bytes = envchunk::Write(c);
    const std::u16string names = envchunk::Names({u"Clouds.dds"});
    return EnvDataImport((unsigned)bytes.size(), bytes.data(), names.c_str());
}

} // namespace

TEST(EnvFade, CopiesValuesButKeepsShapeAndFlags)
{
    Environment* env = FadeEnvironment();
    ASSERT_TRUE(env);
    // Both fields get values that the fade must change, so the checks below cannot pass on what
    // the import left there.
    env->cloudKey = 5;
    env->sky.forceRebuild = false;
    // The first tag names the record written and the second the record read: region 0 takes region
    // 1's fog start, 1000 becoming 3000, but keeps its own x of 100 and its flags.
    EnvFade(env, 1, 2);
    const EnvParams& a = env->envArray[0]->params;
    EXPECT_FLOAT_EQ(3000.0f, a.fogStart);
    EXPECT_EQ(std::u16string(u"Clouds.dds"), std::u16string(a.cloudTexture));
    EXPECT_EQ(2u, EnvNameUseCount(u"Clouds.dds")) << "both regions hold it now";
    EXPECT_FLOAT_EQ(100.0f, a.x);
    EXPECT_EQ(ENV_GROUP_FOG, a.flags);
    EXPECT_EQ(-2, env->cloudKey);
    EXPECT_TRUE(env->sky.forceRebuild);
    EnvDestroy(env);
    EXPECT_EQ(0u, EnvNameUseCount(u"Clouds.dds"));
}

TEST(EnvFade, TagTableCases)
{
    struct Case
    {
        const char* what;
        uint32_t from, to;
        float region0, region1, global; // fogStart afterwards
    };
    // In the row {2, 3}, region 1's 3000 becomes the global's 0. An unknown first tag writes to
    // the global, while an unknown second tag changes nothing.
    const Case cases[] = {
        {"to itself", 1, 1, 1000, 3000, 0},
        {"from an unknown tag: into the global", 99, 2, 1000, 3000, 3000},
        {"from the global's tag", 3, 1, 1000, 3000, 1000},
        {"to the global's tag", 2, 3, 1000, 0, 0},
        {"to an unknown tag: nothing", 1, 99, 1000, 3000, 0},
    };
    for (const Case& c : cases)
    {
        Environment* env = FadeEnvironment();
        ASSERT_TRUE(env);
        env->sky.forceRebuild = false;
        EnvFade(env, c.from, c.to);
        EXPECT_FLOAT_EQ(c.region0, env->envArray[0]->params.fogStart) << c.what;
        EXPECT_FLOAT_EQ(c.region1, env->envArray[1]->params.fogStart) << c.what;
        EXPECT_FLOAT_EQ(c.global, env->envGlobal.params.fogStart) << c.what;
        // A fade of a record to itself still asks for a rebuild; only the unknown second tag does
        // not.
        EXPECT_EQ(c.to != 99, env->sky.forceRebuild) << c.what;
        EnvDestroy(env);
    }
}

TEST(EnvNames, InternIgnoresCaseAndKeepsTheFirstSpelling)
{
    const char16_t* a = EnvNameIntern(u"Sky\\Night.dds");
    const char16_t* b = EnvNameIntern(u"SKY\\NIGHT.DDS");
    // The pointers themselves must match. Each intern adds a use, so two releases are needed to
    // bring the count back to 0.
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::u16string(u"Sky\\Night.dds"), std::u16string(b));
    EXPECT_EQ(2u, EnvNameUseCount(u"sky\\night.dds"));
    EXPECT_EQ(nullptr, EnvNameIntern(nullptr));
    EnvNameRelease(a);
    EnvNameRelease(b);
    EXPECT_EQ(0u, EnvNameUseCount(u"Sky\\Night.dds"));
}

TEST(EnvDefaults, ANewGlobalRecordHasTheDefaultLook)
{
    const EnvParams& d = EnvDefaultParams();
    EXPECT_FLOAT_EQ(5000.0f, d.fogStart);
    EXPECT_FLOAT_EQ(15000.0f, d.fogEnd);
    // The bytes run blue, green, red, so index 2 is the red part.
    EXPECT_EQ(0x80, d.fogColor[0]);
    EXPECT_EQ(0x60, d.fogColor[2]);
    EXPECT_EQ(nullptr, d.skyRamp);
    EXPECT_EQ(nullptr, d.cloudTexture);
    EXPECT_EQ(1u, d.waterMode);
    EXPECT_EQ(ENV_GROUP_ALL, d.flags);
}

TEST(EnvSelectResolve, KeepsTheTwoHeaviestAndRebuildsOnAnyKeyChange)
{
    TArray<EnvSelectEntry> list(32);
    TArray<int32_t> built(2);
    list.Add({-1, 1});
    EXPECT_TRUE(EnvSelectResolve(&list, &built, true));
    EXPECT_FALSE(EnvSelectResolve(&list, &built, false)) << "nothing changed";
    EXPECT_TRUE(EnvSelectResolve(&list, &built, true)) << "forced";

    list.SetCount(0);
    list.Add({2, 0.2f});
    list.Add({0, 0.5f});
    list.Add({1, 0.3f});
    // The entry of 0.2 is dropped and the rest scaled to a sum of 1: 0.5 / 0.8 = 0.625 and 0.3 /
    // 0.8 = 0.375.
    EXPECT_TRUE(EnvSelectResolve(&list, &built, false));
    ASSERT_EQ(2u, list.Count());
    EXPECT_EQ(0, list[0].key);
    EXPECT_FLOAT_EQ(0.625f, list[0].weight);
    EXPECT_EQ(1, list[1].key);
    EXPECT_FLOAT_EQ(0.375f, list[1].weight);

    // A region beside the global differs from the global alone, and keys of 256 apart differ.
    struct Case
    {
        std::vector<EnvSelectEntry> before, after;
    };
    // Keys 0 and 256 would look equal if cut to one byte. The last row keeps the same two keys and
    // only swaps their order, which must count as a change too.
    const Case cases[] = {
        {{{-1, 1}}, {{3, 0.6f}, {-1, 0.4f}}},
        {{{0, 1}}, {{256, 1}}},
        {{{1, 0.6f}, {2, 0.4f}}, {{2, 0.6f}, {1, 0.4f}}},
    };
    for (const Case& c : cases)
    {
        list.SetCount(0);
        for (const EnvSelectEntry& e : c.before)
            list.Add(e);
        // The result is ignored, as it depends on the case before; the call only puts the starting
        // keys into built.
        EnvSelectResolve(&list, &built, false);
        list.SetCount(0);
        for (const EnvSelectEntry& e : c.after)
            list.Add(e);
        EXPECT_TRUE(EnvSelectResolve(&list, &built, false)) << c.after[0].key;
    }
}

/*
 * Checks the sky from its dome mesh up to the models it hands to the renderer. The environments
 * are imported from small chunks, then EnvUpdate picks the sky layers by the weight of the regions
 * at the focus and builds the dome, and EnvRender adds the models to a list. Comparing the dome's
 * material between updates shows whether the sky was rebuilt.
 */
#include "Engine/Map/Environment/EnvSky.h"

#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Environment/EnvImport.h"

#include "Tests/Support/EnvChunkWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

const std::u16string kSkyNames = envchunk::Names({u"Sky\\Ramp.dds", u"Sky\\Cloud.dds", u"Sky\\Sun.dds"});

// The global sky has a ramp; region 0 (weight 1 at the focus) and region 1 (weight 0.75 there)
// have skies of their own.
Environment* SkyEnvironment(bool regions, uint8_t sunSize = 0)
{
    envchunk::Chunk c;
    c.sky.push_back({});
    c.sky.back().ramp = 0;
    c.sky.back().cloud = 1;
    c.sky.back().sun = 2;
    c.sky.back().size = sunSize;
    // Index 5 is the sky table, so the global takes the row added above, which names a ramp, a
    // cloud and a sun.
    c.global[5] = 1;
    if (regions)
    {
        c.regions.push_back({{0, 0, 0, 0, 0, 1, 0, 0}, 100, 100, 20, 30});
        // Weights use squared distances: the focus 100, 100 is 10 from this centre, so (400 - 100)
        // / (400 - 0) = 0.75. Region 0 is centred on the focus and has weight 1.
        c.regions.push_back({{0, 0, 0, 0, 0, 1, 0, 0}, 100, 110, 0, 20});
    }
    const mapfile::Bytes bytes = envchunk::Write(c);
    Environment* env = EnvDataImport((unsigned)bytes.size(), bytes.data(), kSkyNames.c_str());
    // EnvInit sets the map rectangle only after a successful import; a null result goes back for
    // the caller to assert on.
    if (env)
        EnvInit(env, {0, 0, 6144, 6144});
    return env;
}

const void* DomeMaterial(const Environment* env)
{
    return IGrModelFromHandle(env->sky.dome)->m_submodel[0]->material;
}

} // namespace

TEST(EnvSkyDomeMesh, WallRoofAndSeam)
{
    // A ring has 24 vertices, so vertex n of ring r is r * 24 + n. Vertex 23 repeats the position
    // of vertex 0 with u 0 instead of 1, so the texture can wrap without a break.
    EnvSkyVertex v[ENV_SKY_DOME_VERTICES];
    uint16_t idx[ENV_SKY_DOME_INDICES];
    EnvSkyDomeMesh(1000, v, idx);
    for (uint16_t i : idx)
        ASSERT_LT(i, ENV_SKY_DOME_VERTICES);
    EXPECT_FLOAT_EQ(1000, v[0].x);
    EXPECT_FLOAT_EQ(0, v[0].z);
    EXPECT_FLOAT_EQ(1, v[0].u);
    EXPECT_NEAR(v[0].x, v[23].x, 1e-3) << "vertex 23 closes the seam";
    EXPECT_NEAR(v[0].y, v[23].y, 1e-3);
    EXPECT_FLOAT_EQ(0, v[23].u);
    // Up is negative z, so the top of the wall lies at -1000.
    EXPECT_FLOAT_EQ(-1000, v[5 * 24].z) << "the wall reaches the radius";
    EXPECT_NEAR(0, std::hypot(v[10 * 24 + 7].x, v[10 * 24 + 7].y), 1e-3) << "the roof closes at the zenith";
    // Grey k = max(1, (1 - v)^2 x 255): 1 at the horizon, 143 at ring 5 (v 0.25).
    EXPECT_EQ(0xFF010101u, v[0].color);
    EXPECT_EQ(0xFF8F8F8Fu, v[5 * 24].color);
    // The first triangle 0, 25, 1 joins ring 0 to ring 1, whose vertices start at 24.
    EXPECT_EQ(0, idx[0]);
    EXPECT_EQ(25, idx[1]);
    EXPECT_EQ(1, idx[2]);
    EXPECT_EQ(24, idx[4]);
}

class EnvSkyTest : public GrCoreTest
{
};

TEST_F(EnvSkyTest, OneLayerIsBuiltOnceAndTheSunNeedsSizeAndTexture)
{
    Environment* env = SkyEnvironment(false);
    ASSERT_TRUE(env);
    EnvUpdate(env, 0.1f, {3000, 3000, 0}, {1, 0, 0});
    ASSERT_TRUE(env->sky.created);
    ASSERT_TRUE(env->sky.dome);
    EXPECT_FALSE(env->sky.sun) << "size 0";
    ASSERT_EQ(1u, env->sky.m_selectArray.Count());
    // Key -1 stands for the global sky; a region's layer has the region's index as its key.
    EXPECT_EQ(-1, env->sky.m_selectArray[0].key);
    const void* material = DomeMaterial(env);
    // The focus moves by 10 units but selects the same layer, so the dome must keep its material.
    EnvUpdate(env, 0.1f, {3010, 3000, 0}, {1, 0, 0});
    EXPECT_FALSE(env->sky.layersChanged);
    EXPECT_EQ(material, DomeMaterial(env)) << "nothing changed: no rebuild";
    TArray<HGrModel> models{4};
    EnvRender(env, {0, 0, -100}, &models);
    EXPECT_EQ(1u, models.Count());
    EnvDestroy(env);

    env = SkyEnvironment(false, 128);
    ASSERT_TRUE(env);
    EnvUpdate(env, 0.1f, {3000, 3000, 0}, {1, 0, 0});
    EXPECT_TRUE(env->sky.sun);
    // The list is emptied so that the count covers this environment alone: the dome and now the
    // sun.
    models.Clear();
    EnvRender(env, {0, 0, -100}, &models);
    EXPECT_EQ(2u, models.Count());
    EnvDestroy(env);
}

TEST_F(EnvSkyTest, TwoLayersBlendThroughTheDomeColourWithoutShaders)
{
    Environment* env = SkyEnvironment(true);
    ASSERT_TRUE(env);
    EnvUpdate(env, 0.1f, {100, 100, 0}, {1, 0, 0});
    ASSERT_EQ(2u, env->sky.m_selectArray.Count());
    EXPECT_EQ(0, env->sky.m_selectArray[0].key);
    // The weights are scaled to add up to 1: 1 / (1 + 0.75) = 0.5714.
    EXPECT_NEAR(1 / 1.75, env->sky.m_selectArray[0].weight, 1e-6);
    EXPECT_EQ(0u, env->sky.useShaders);
    // t = 255 - floor(0.5714 x 255) in every byte of the dome's colour.
    const uint32_t t = 255 - (uint32_t)(env->sky.m_selectArray[0].weight * 255);
    // 0.5714 x 255 is 145.7, cut to 145, which leaves 110.
    EXPECT_EQ(110u, t);
    // The factor repeats the byte in all four channels: 110 is 0x6E, giving 0x6E6E6E6E.
    EXPECT_EQ(t * 0x01010101u, IGrModelFromHandle(env->sky.dome)->m_submodel[0]->color);
    // Moving to region 0 alone gives one layer again: a rebuild.
    const void* material = DomeMaterial(env);
    // This point is 20 from region 0, exactly its inner radius, so the weight is still 1. It is 30
    // from region 1, beyond the outer radius of 20, so that layer drops out.
    EnvUpdate(env, 0.1f, {100, 80, 0}, {1, 0, 0});
    EXPECT_EQ(1u, env->sky.m_selectArray.Count());
    EXPECT_NE(material, DomeMaterial(env));
    EnvDestroy(env);
}

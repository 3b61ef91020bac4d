#include "Engine/Map/Environment/EnvCloud.h"

#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Environment/Env.h"

#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class EnvCloudTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_env = EnvCreate({0, 0, 6144, 6144});
    }
    void TearDown() override
    {
        EnvDestroy(m_env);
        GrCoreTest::TearDown();
    }
    // A region with its own cloud layer (index = its position in envArray).
    EnvRecord* AddRegion(float height, float opacity, float speed = 0, float fade = 0)
    {
        EnvRecord* r = new EnvRecord;
        r->index = (int32_t)m_env->envArray.Count();
        r->params.flags = ENV_GROUP_CLOUDS;
        r->params.cloudTexture = EnvNameIntern(u"Sky\\Cirrus.dds");
        r->params.cloudHeight = height;
        r->params.cloudOpacity = opacity;
        r->params.cloudSpeed = speed;
        r->params.cloudFade = fade;
        r->params.cloudTiling = 1;
        m_env->envArray.Add(r);
        return r;
    }
    void Select(std::initializer_list<EnvSelectEntry> entries)
    {
        m_env->cloudSelect.Clear();
        for (const EnvSelectEntry& e : entries)
            m_env->cloudSelect.Add(e);
        m_env->cloudLayersChanged = true;
        EnvCloudUpdate(m_env, 0, {1, 0, 0});
        m_env->cloudLayersChanged = false;
    }
    std::vector<uint32_t> RenderAlphas(const Vec3& eye)
    {
        TArray<HGrModel> models{4};
        EnvCloudRender(m_env, eye, m_env->mapRect, &models);
        std::vector<uint32_t> alphas;
        for (HGrModel m : models)
            alphas.push_back(IGrModelFromHandle(m)->m_submodel[0]->color >> 24);
        return alphas;
    }

    Environment* m_env = nullptr;
};

} // namespace

TEST(EnvCloudDiscMesh, CentreRingsAndFan)
{
    EnvCloudVertex v[ENV_CLOUD_DISC_VERTICES];
    uint16_t idx[ENV_CLOUD_DISC_INDICES];
    EnvCloudDiscMesh(v, idx);
    for (uint16_t i : idx)
        ASSERT_LT(i, ENV_CLOUD_DISC_VERTICES);
    EXPECT_EQ(0xFFFFFFFFu, v[0].color);
    EXPECT_EQ(255u, v[1].color >> 24) << "ring 0 sits on the centre, opaque";
    const EnvCloudVertex& rim = v[1 + 6 * 24 + 6]; // angle 6 / 23 of a turn on the last ring
    EXPECT_EQ(0u, rim.color >> 24);
    EXPECT_NEAR(ENV_CLOUD_DISC_RADIUS, std::hypot(rim.x, rim.y), 0.05);
    EXPECT_NEAR(0.5, std::hypot(rim.u, rim.v), 1e-6);
    EXPECT_EQ((uint32_t)((1 - 0.25f) * 255), v[1 + 3 * 24].color >> 24) << "ring 3: f = 1/2";
    // The fan closes on the first rim vertex; the first band starts at ring 0.
    EXPECT_EQ(0, idx[69]);
    EXPECT_EQ(24, idx[70]);
    EXPECT_EQ(1, idx[71]);
    EXPECT_EQ(1, idx[72]);
    EXPECT_EQ(26, idx[73]);
}

TEST_F(EnvCloudTest, AFadedLayerSkipsItselfOnly)
{
    AddRegion(3000, 1.0f);
    AddRegion(8000, 0.5f);
    Select({{0, 0.6f}, {1, 0.4f}});
    ASSERT_TRUE(m_env->cloudModel[0]);
    ASSERT_TRUE(m_env->cloudModel[1]);

    // The camera at the first layer's altitude (z grows downward): it fades out, the second
    // still shows.
    std::vector<uint32_t> alphas = RenderAlphas({100, 100, -3000});
    ASSERT_EQ(1u, alphas.size());
    EXPECT_EQ((uint32_t)(0.5f * 0.4f * 255), alphas[0]);

    // 500 units or more from both: full opacity times the weight.
    alphas = RenderAlphas({100, 100, -10000});
    ASSERT_EQ(2u, alphas.size());
    EXPECT_EQ((uint32_t)(0.6f * 255), alphas[0]);
    EXPECT_EQ((uint32_t)(0.5f * 0.4f * 255), alphas[1]);
    // 250 units away: a quarter.
    alphas = RenderAlphas({100, 100, -3250});
    EXPECT_EQ((uint32_t)(0.25f * 0.6f * 255), alphas[0]);
}

TEST_F(EnvCloudTest, GlobalWithoutTextureHasNoLayerAndWindScrollsTheTexture)
{
    Select({{-1, 1.0f}});
    EXPECT_FALSE(m_env->cloudModel[0]);
    EXPECT_TRUE(RenderAlphas({0, 0, -9000}).empty());

    AddRegion(3000, 1.0f, 0.5f);
    Select({{0, 1.0f}});
    EXPECT_TRUE(m_env->cloudModel[0]);
    const float u = m_env->cloudScroll.x;
    EnvCloudUpdate(m_env, 2.0f, {1, 0, 0});
    EXPECT_NEAR(0.01, m_env->cloudScroll.x - u, 1e-7);
    EXPECT_EQ(0.0f, m_env->cloudScroll.y);
}

TEST_F(EnvCloudTest, MasksOnePerHeightAtMostFive)
{
    // A 257 x 257 vertex terrain whose ground rises eastward from altitude 0 to 2560.
    EnvCloudHeights heights = {257, 257, nullptr, [](void*, unsigned x, unsigned) { return -10.0f * (float)x; }};
    for (float h : {1000.0f, 2000.0f, 1000.0f, 3000.0f, 4000.0f, 5000.0f, 6000.0f})
        AddRegion(h, 1, 0, 0.25f);
    AddRegion(7000, 1, 0, 0); // no fade: no mask
    EnvCloudBuildMasks(m_env, heights);
    const float expected[ENV_CLOUD_MASKS] = {1000, 2000, 3000, 4000, 5000};
    for (unsigned m = 0; m < ENV_CLOUD_MASKS; ++m)
    {
        EXPECT_TRUE(m_env->cloudAlpha[m]) << m;
        EXPECT_EQ(expected[m], m_env->cloudAlphaHeight[m]) << m;
    }

    // The mask of 1000 with fade 0.25: opaque below 500, clear from 1000, linear between.
    unsigned w = 0, h = 0;
    TArray<uint32_t> texels{64};
    EnvCloudMaskTexels(1000, 0.25f, heights, &w, &h, &texels);
    ASSERT_EQ(256u, w);
    ASSERT_EQ(256u, h);
    EXPECT_EQ(0xFFFFFFFFu, texels[10]);        // x 10: altitude 100
    EXPECT_EQ(127u, texels[75] >> 24);         // x 75: altitude 750, halfway
    EXPECT_EQ(0x00FFFFFFu, texels[200]);       // x 200: altitude 2000
    EXPECT_EQ(texels[75], texels[255 * w + 75]) << "rows alike";

    // A layer with a mask takes the three-stage material.
    Select({{0, 1.0f}, {7, 0.0f}});
    EXPECT_EQ(1u, m_env->cloudUsesMask[0]);
    EXPECT_EQ(0u, m_env->cloudUsesMask[1]);
}

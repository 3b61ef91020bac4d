#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Capability bits the cluster material looks at: material files, vertex shaders, programs.
constexpr uint32_t kFiles = 0x8000, kVertex = 0x2000000, kPrograms = 0x200;

class ZnClusterMaterialTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        const uint32_t white = 0xFFFFFFFF;
        m_atlas = GrTextureCreateSolidColor(&white);
        m_light = GrTextureCreateSolidColor(&white);
    }
    void TearDown() override
    {
        HandleCloseSafe(m_atlas);
        HandleCloseSafe(m_light);
        HandleClose(m_device);
        GrCoreTest::TearDown();
    }

    HGrDevice m_device;
    HGrTexture m_atlas, m_light;
};

} // namespace

// The material follows the device's capabilities and the light texture: the material file, the
// program material (whose first success is remembered) or the atlas alone; the cluster's flags
// say which cards are light-textured and sway.
TEST_F(ZnClusterMaterialTest, PathFollowsCapabilitiesAndLight)
{
    const struct
    {
        uint32_t caps;
        bool light, swaying;
        uint32_t stateBefore;
        uint8_t flags;
        uint32_t stateAfter;
    } cases[] = {
        {kFiles | kVertex, true, false, 1, CLUSTER_FLAG_MULTITEXTURED, 1},
        {kFiles | kVertex, true, true, 1, CLUSTER_FLAG_MULTITEXTURED | ZN_CLUSTER_FLAG_SWAYING, 1},
        {kFiles | kVertex, false, true, 1, 0, 1},
        {kFiles, true, true, 1, 0, 1},
        {kVertex | kPrograms, true, true, 1, 0, 1},
        {kFiles | kVertex | kPrograms, true, false, 1, CLUSTER_FLAG_MULTITEXTURED, 2},
        {kFiles | kVertex | kPrograms, true, true, 1, CLUSTER_FLAG_MULTITEXTURED | ZN_CLUSTER_FLAG_SWAYING, 2},
        {kFiles | kVertex | kPrograms, true, true, 2, CLUSTER_FLAG_MULTITEXTURED | ZN_CLUSTER_FLAG_SWAYING, 2},
        {kFiles | kVertex | kPrograms, false, true, 1, 0, 1},
        // A program material that failed once is never tried again.
        {kFiles | kVertex | kPrograms, true, true, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << " light " << c.light << " sway " << c.swaying
                                        << " state " << c.stateBefore);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, c.caps);
        ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS), c.caps);
        auto map = std::make_unique<ZnMap>();
        map->clusterMaterialState = c.stateBefore;
        ZnCluster cluster;
        cluster.flags = 0xFF;
        HGrMaterial material =
            ZnClusterCreateMaterial(map.get(), m_atlas, c.light ? m_light : HGrTexture(), &cluster, c.swaying);
        EXPECT_TRUE(material);
        EXPECT_EQ(cluster.flags, c.flags);
        EXPECT_EQ(map->clusterMaterialState, c.stateAfter);
        HandleCloseSafe(material);
    }
}

// The light texture transform is set on every multitextured cluster every frame: far more times
// than the transform stack is deep.
TEST_F(ZnClusterMaterialTest, LightTransformEveryFrameKeepsTheStack)
{
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, kFiles | kVertex);
    auto map = std::make_unique<ZnMap>();
    ZnCluster cluster;
    HGrMaterial material = ZnClusterCreateMaterial(map.get(), m_atlas, m_light, &cluster, false);
    ASSERT_EQ(cluster.flags, CLUSTER_FLAG_MULTITEXTURED);
    const float vertices[3][8] = {{0, 0, 0, 0, 0, -1, 0, 0}, {0, 0, -32, 0, 0, -1, 0, 1}, {32, 0, 0, 0, 0, -1, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    HGrGeoset card = GrGeosetCreate(3, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, vertices, 3, indices, 0);
    const float x[4] = {1, 0, 0, 0}, y[4] = {0, 1, 0, 0}, z[4] = {0, 0, 1, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    cluster.model = GrModelCreateMerged(1, &card, material, &x, &y, &z, &u, &v, 0);
    ASSERT_TRUE(cluster.model);
    cluster.lightX = -3072;
    cluster.lightY = -6144;
    for (unsigned frame = 0; frame < 200; ++frame)
        ZnClusterSetTexTransform(&cluster);
    HandleCloseSafe(cluster.model);
    HandleCloseSafe(card);
    HandleCloseSafe(material);
}

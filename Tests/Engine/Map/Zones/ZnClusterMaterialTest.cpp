#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Tests/Support/Gr/GrRecorder.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
// program material (the first one built by the device to learn whether it can, a refusal final)
// or the atlas alone; the cluster's flags say which cards are light-textured and sway.
TEST_F(ZnClusterMaterialTest, PathFollowsCapabilitiesAndLight)
{
    const unsigned ok = DDI_RESULT_OK, refused = DDI_RESULT_NOT_SUPPORTED;
    const struct
    {
        uint32_t caps;
        bool light, swaying;
        uint32_t stateBefore;
        unsigned answer; // to building a shader
        uint8_t flags;
        uint32_t stateAfter;
        size_t builds;
    } cases[] = {
        {kFiles | kVertex, true, false, 1, ok, CLUSTER_FLAG_MULTITEXTURED, 1, 0},
        {kFiles | kVertex, true, true, 1, ok, CLUSTER_FLAG_MULTITEXTURED | ZN_CLUSTER_FLAG_SWAYING, 1, 0},
        {kFiles | kVertex, false, true, 1, ok, 0, 1, 0},
        {kFiles, true, true, 1, ok, 0, 1, 0},
        {kVertex | kPrograms, true, true, 1, ok, 0, 1, 0},
        {kFiles | kVertex | kPrograms, true, false, 1, ok, CLUSTER_FLAG_MULTITEXTURED, 2, 1},
        {kFiles | kVertex | kPrograms, true, true, 1, ok, CLUSTER_FLAG_MULTITEXTURED | ZN_CLUSTER_FLAG_SWAYING, 2, 1},
        // Once it validated, later clusters take it without asking the device again.
        {kFiles | kVertex | kPrograms, true, true, 2, ok, CLUSTER_FLAG_MULTITEXTURED | ZN_CLUSTER_FLAG_SWAYING, 2, 0},
        {kFiles | kVertex | kPrograms, false, true, 1, ok, 0, 1, 0},
        // A device that cannot build it: the atlas alone, and the program path is closed.
        {kFiles | kVertex | kPrograms, true, true, 1, refused, 0, 0, 1},
        {kFiles | kVertex | kPrograms, true, false, 1, refused, 0, 0, 1},
        // A program material that failed once is never tried again.
        {kFiles | kVertex | kPrograms, true, true, 0, ok, 0, 0, 0},
    };
    const auto builds = [this]
    {
        const std::string dump = m_recorder->TakeDump();
        size_t count = 0;
        for (size_t at = dump.find("CREATE_SHADER"); at != std::string::npos; at = dump.find("CREATE_SHADER", at + 1))
            ++count;
        return count;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << " light " << c.light << " sway " << c.swaying
                                        << " state " << c.stateBefore << " answer " << c.answer);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, c.caps);
        ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS), c.caps);
        m_recorder->SetResult(DDI_CMD_CREATE_SHADER, c.answer);
        auto map = std::make_unique<ZnMap>();
        map->clusterMaterialState = c.stateBefore;
        ZnCluster cluster;
        cluster.flags = 0xFF;
        builds();
        HGrMaterial material =
            ZnClusterCreateMaterial(map.get(), m_atlas, c.light ? m_light : HGrTexture(), &cluster, c.swaying);
        EXPECT_TRUE(material);
        EXPECT_EQ(cluster.flags, c.flags);
        EXPECT_EQ(map->clusterMaterialState, c.stateAfter);
        EXPECT_EQ(builds(), c.builds);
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

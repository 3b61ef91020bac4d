// A ground-cover card through the OpenGL ES 3 back end on Mesa (a pbuffer): the device takes the
// built-in material files, so a cluster gets the light-textured material, and a white card lit
// by a fully lit light texture shows lightDiffusePlusAmbient, by an unlit one lightAmbient.
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/Gr/GrGlesCore.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 64, kHeight = 64;

// Opens a kWidth x kHeight device for each test. DrawCards turns two materials and their clusters
// into two pixels, so a test only has to prepare the materials and compare colours.
class ZnClusterGlesTest : public GrGlesCoreTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        m_device = OpenDevice(kWidth, kHeight);
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(m_device);
    }
    void TearDown() override
    {
        // The device has to go before the base class tears down what it was opened on.
        HandleCloseSafe(m_device);
        GrGlesCoreTest::TearDown();
    }

    // The pixels (ARGB) at the centres of upright 32 x 32 cards at x = -20 and 20, seen from 100
    // units in front, in one frame.
    void DrawCards(const HGrMaterial* materials, ZnCluster* clusters, uint32_t* centres)
    {
        // Created before any model is built, so the loop at the end also sees lines logged while
        // building and drawing.
        LogQueue* log = LogQueueCreate(0);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 1000, 1.0f, GR_PERSPECTIVE_HORIZONTAL);
        // Up is negative z, so z = -32 is a card's top edge and takes v = 0; the camera at z = -16
        // faces its middle.
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -100, -16}, {0, 0, -16}, {0, 0, -1});
        struct Vertex
        {
            float x, y, z, nx, ny, nz, u, v;
        };
        const Vertex card[4] = {{-16, 0, 0, 0, 0, -1, 0, 1},
                                {-16, 0, -32, 0, 0, -1, 0, 0},
                                {16, 0, 0, 0, 0, -1, 1, 1},
                                {16, 0, -32, 0, 0, -1, 1, 0}};
        // Both triangles turn the same way as seen by the camera: 0, 1, 2 is bottom left, top
        // left, bottom right.
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        HGrGeoset geoset =
            GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, card, 6, indices, 0);
        HGrModel models[2];
        for (unsigned i = 0; i < 2; ++i)
        {
            // The fourth entry of each row is the translation. The cards span x = -36 to -4 and 4
            // to 36, so they never overlap.
            const float x[4] = {1, 0, 0, i ? 20.0f : -20.0f}, y[4] = {0, 1, 0, 0}, z[4] = {0, 0, 1, 0};
            const float u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
            ZnCluster* cluster = &clusters[i];
            cluster->model = models[i] = GrModelCreateMerged(1, &geoset, materials[i], &x, &y, &z, &u, &v, 0);
            ASSERT_TRUE(cluster->model);
            GrModelSetPartColor(cluster->model, 0, 0xFFFFFFFFu);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(cluster->model, 0);
            if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
                ZnClusterSetTexTransform(cluster);
            GrModelUpdateFrustum(cluster->model);
        }
        HandleCloseSafe(geoset);
        const uint32_t black = 0xFF000000;
        // Black cannot pass for a card: the darkest expected channel is 0.25 x 255, about 64, so a
        // card that was not drawn fails.
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        GrDeviceDrawModels(m_device, 2, models, 0);
        std::vector<uint32_t> pixels(kWidth * kHeight);
        // Read before the present, since a swap need not keep the back buffer's contents.
        EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()), 1);
        GrDevicePresent(m_device);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        int severity = 0;
        // Reads until the queue returns null; only error lines fail. The length is printed because
        // char16_t text does not stream into a gtest message.
        while (const char16_t* line = LogQueueRead(log, &severity))
            EXPECT_NE(severity, LOG_ERROR) << std::u16string(line).size();
        LogQueueDestroy(log);
        for (unsigned i = 0; i < 2; ++i)
        {
            HandleCloseSafe(models[i]);
            // A view of 1 radian is 2 x 100 x tan(0.5), about 109 units, wide at the cards, or
            // 0.59 pixels per unit. x = 20 therefore lies about 12 pixels from the middle column,
            // and a card reaches about 9 pixels to each side of that.
            centres[i] = pixels[(kHeight / 2) * kWidth + (i ? kWidth / 2 + 12 : kWidth / 2 - 12)];
        }
    }

    HGrDevice m_device;
};

} // namespace

TEST_F(ZnClusterGlesTest, CardTakesTheTerrainLight)
{
    const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    // Bit 0x200 must be absent: with it the cluster would get the program material rather than the
    // material file under test.
    ASSERT_EQ(caps & (0x8000 | 0x2000000 | 0x200), 0x8000u | 0x2000000u) << std::hex << caps;
    // The diffuse channels all differ, so swapped colour channels would show.
    const float ambient[4] = {0.25f, 0.25f, 0.25f, 1}, diffuse[4] = {1.0f, 0.5f, 0.75f, 1};
    GrDeviceSetShaderConstant(m_device, GrMatConstGetId("lightAmbient"), ambient);
    GrDeviceSetShaderConstant(m_device, GrMatConstGetId("lightDiffusePlusAmbient"), diffuse);

    const uint32_t white = 0xFFFFFFFF;
    // A white atlas leaves the light's colour unchanged, so a pixel can be compared with the
    // constant directly.
    HGrTexture atlas = GrTextureCreateSolidColor(&white);
    // Left: an unlit light texture (alpha 0), right: a fully lit one (alpha 255).
    const uint32_t lights[2] = {0x00FFFFFF, 0xFFFFFFFF};
    const float* expected[2] = {ambient, diffuse};
    auto map = std::make_unique<ZnMap>();
    ZnCluster clusters[2];
    HGrMaterial materials[2];
    for (unsigned i = 0; i < 2; ++i)
    {
        HGrTexture light = GrTextureCreateSolidColor(&lights[i]);
        materials[i] = ZnClusterCreateMaterial(map.get(), atlas, light, &clusters[i], false);
        HandleCloseSafe(light);
        ASSERT_TRUE(materials[i]);
        EXPECT_EQ(clusters[i].flags, CLUSTER_FLAG_MULTITEXTURED);
    }
    uint32_t centres[2] = {};
    DrawCards(materials, clusters, centres);
    for (unsigned i = 0; i < 2; ++i)
    {
        HandleCloseSafe(materials[i]);
        const uint32_t p = centres[i];
        // The right card should read 255, 127.5 and 191.25; the margin of 3 absorbs rounding to 8
        // bits.
        EXPECT_NEAR((p >> 16) & 0xFF, expected[i][0] * 255, 3) << i << " " << std::hex << p;
        EXPECT_NEAR((p >> 8) & 0xFF, expected[i][1] * 255, 3) << i << " " << std::hex << p;
        EXPECT_NEAR(p & 0xFF, expected[i][2] * 255, 3) << i << " " << std::hex << p;
    }
    HandleCloseSafe(atlas);
}

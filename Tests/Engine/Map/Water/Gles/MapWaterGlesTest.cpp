// The water through the OpenGL ES 3 back end on Mesa (a pbuffer): seen straight down, the
// default look's water (technique 3, the built-in material on this device) shows its absorption
// colour at its alpha over the clear colour, since the fresnel ramp gives no reflection there and
// the default pattern is black; the reflection pass into its target runs without a GL error.
#include "Engine/Map/Water/MapWater.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/Gr/GrGlesCore.h"

#include <GLES3/gl3.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 96, kHeight = 64;

class MapWaterGlesTest : public GrGlesCoreTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        m_device = OpenDevice(kWidth, kHeight);
        ASSERT_TRUE(m_device);
    }
    void TearDown() override
    {
        MapWaterDestroy(m_water);
        HandleCloseSafe(m_device);
        GrGlesCoreTest::TearDown();
    }

    HGrDevice m_device;
    MapWater* m_water = nullptr;
};

} // namespace

TEST_F(MapWaterGlesTest, SeenFromAboveShowsTheAbsorptionColour)
{
    LogQueue* log = LogQueueCreate(0);
    // z grows downwards: the eye 400 units above the surface, looking down.
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 2000, (float)kWidth / kHeight, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, -400}, {0, 0, 0}, {0, 1, 0});
    m_water = MapWaterCreateEmpty();
    const WaterParams& params = MapWaterGetDefaultParams();
    const uint8_t sun[3] = {255, 255, 255};
    uint32_t reflect = 0;
    MapWaterUpdate(m_water, 0.0f, {0, 0, -400}, {0, 0.6f, 0.8f}, sun, params, &reflect);
    ASSERT_EQ(MapWaterGetTechnique(m_water), 3u);
    ASSERT_EQ(reflect, 1u);

    const uint32_t black = 0xFF000000;
    MapWaterRenderReflection(m_water, 0, nullptr);
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    TArray<HGrModel> models;
    MapWaterCollectModel(m_water, &models);
    GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    ASSERT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()), 1);
    GrDevicePresent(m_device);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    int severity = 0;
    while (const char16_t* line = LogQueueRead(log, &severity))
        EXPECT_NE(severity, LOG_ERROR) << std::u16string(line).size();
    LogQueueDestroy(log);

    // The default absorption B, G, R, A = d0, b0, 80, c0 at alpha 0xc0 over black.
    const uint32_t p = pixels[(kHeight / 2) * kWidth + kWidth / 2];
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    const float a = 0xc0 / 255.0f;
    EXPECT_NEAR(r, 0x80 * a, 6) << std::hex << p;
    EXPECT_NEAR(g, 0xb0 * a, 6) << std::hex << p;
    EXPECT_NEAR(b, 0xd0 * a, 6) << std::hex << p;
}

// The water through the OpenGL ES 3 back end on Mesa (a pbuffer): seen straight down, the
// default look's water (technique 3, the built-in material on this device) shows its absorption
// colour at its alpha over the clear colour, since the fresnel ramp gives no reflection there and
// the default pattern is black, and under the device's fog it fogs by its distance; the
// reflection pass into its target runs without a GL error.
// Seen level, the water mirrors a wall and a backdrop as the golden picture of the reference
// program Tools/GlesGolden/MakeEnvGoldens shows (scripts/make-env-goldens).
#include "Engine/Map/Water/MapWater.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/EnvScene.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/Png.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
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

// The frame has begun on the window when the reflection pass comes (the frame system clears the
// depth after a screen change before the views draw): the pass leaves that work done on the
// window and draws into its own target.
TEST_F(MapWaterGlesTest, AReflectionPassInAFrameBegunOnTheWindowLeavesTheWindowsClearThere)
{
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 2000, (float)kWidth / kHeight, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, -400}, {0, 0, 0}, {0, 1, 0});
    m_water = MapWaterCreateEmpty();
    const uint8_t sun[3] = {255, 255, 255};
    uint32_t reflect = 0;
    MapWaterUpdate(m_water, 0.0f, {0, 0, -400}, {0, 0.6f, 0.8f}, sun, MapWaterGetDefaultParams(), &reflect);
    ASSERT_EQ(reflect, 1u);

    const uint32_t red = 0xFFFF0000;
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &red);
    MapWaterRenderReflection(m_water, 0, nullptr);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    ASSERT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()), 1);
    GrDevicePresent(m_device);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    for (const size_t i : {(size_t)0, pixels.size() / 2 + kWidth / 2, pixels.size() - 1})
        EXPECT_EQ(pixels[i], red) << "pixel " << i;
}

// Under the device's fog the water fogs by its distance as everything else does: the linear fog
// factor (far - d) / (far - near), clamped to 0..1, mixes the fog colour into the water's colour
// before it is blended at the water's alpha. One frame per device: each case a test of its own.
struct IWaterFog
{
    float fogNear, fogFar; // 0, 0: no fog
};

class MapWaterFogGlesTest : public MapWaterGlesTest, public testing::WithParamInterface<IWaterFog>
{
};

TEST_P(MapWaterFogGlesTest, SeenFromAboveShowsTheAbsorptionColourFoggedByItsDistance)
{
    const IWaterFog c = GetParam();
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

    const uint32_t fogColor = 0xFF20E040;
    GrDeviceSetFog(m_device, &fogColor, c.fogNear, c.fogFar);
    GrDeviceSetDepthRange(m_device, 0, 0); // no height haze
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
    const float fog = c.fogFar > c.fogNear ? std::clamp((c.fogFar - 400) / (c.fogFar - c.fogNear), 0.0f, 1.0f) : 1;
    const auto expected = [&](int water, int shift) {
        const int fogged = (fogColor >> shift) & 0xFF;
        return (fogged + (water - fogged) * fog) * (0xc0 / 255.0f);
    };
    const uint32_t p = pixels[(kHeight / 2) * kWidth + kWidth / 2];
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    EXPECT_NEAR(r, expected(0x80, 16), 6) << std::hex << p;
    EXPECT_NEAR(g, expected(0xb0, 8), 6) << std::hex << p;
    EXPECT_NEAR(b, expected(0xd0, 0), 6) << std::hex << p;
}

// The surface is 400 units from the eye: no fog, before the fog, half way into it, and past it.
INSTANTIATE_TEST_SUITE_P(Fog, MapWaterFogGlesTest,
                         testing::Values(IWaterFog{0, 0}, IWaterFog{1000, 2000}, IWaterFog{0, 800},
                                         IWaterFog{100, 200}));

TEST_F(MapWaterGlesTest, SeenLevelTheWaterMirrorsTheScene)
{
    using namespace waterscene;
    HandleClose(m_device);
    m_device = OpenDevice(WIDTH, HEIGHT);
    ASSERT_TRUE(m_device);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
    const Vec3 up = {UP[0], UP[1], UP[2]};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]}, up);

    // The scene's quads, one colour each, drawn from both sides.
    std::vector<HGrModel> quads;
    for (const envscene::Quad& q : QUADS)
    {
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        const HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, q.corners, 6, indices, 0);
        const HGrMaterial material = GrMaterialCreateSolidColorEx(&q.argb, 0x80, 0);
        quads.push_back(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(quads.back(), 0);
        HandleClose(geoset);
        HandleClose(material);
    }

    m_water = MapWaterCreateEmpty();
    MapWaterSetReflectQuality(m_water, 1);
    WaterParams params = MapWaterGetDefaultParams();
    params.waveScale = 0;
    const uint8_t sun[3] = {255, 255, 255};
    uint32_t reflect = 0;
    MapWaterUpdate(m_water, 0.0f, {EYE[0], EYE[1], EYE[2]}, {0, 0.6f, 0.8f}, sun, params, &reflect);
    ASSERT_EQ(MapWaterGetTechnique(m_water), 3u);
    ASSERT_EQ(reflect, 1u);
    uint32_t width = 0, height = 0;
    MapWaterGetReflectionSize(m_water, &width, &height);
    ASSERT_EQ(width, REFLECTION_WIDTH);
    ASSERT_EQ(height, REFLECTION_HEIGHT);

    // The reflection pass from the mirrored eye, as the map's frame makes it.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {MIRRORED_EYE[0], MIRRORED_EYE[1], MIRRORED_EYE[2]},
                      {MIRRORED_TARGET[0], MIRRORED_TARGET[1], MIRRORED_TARGET[2]}, up);
    GrModelUpdateFrustums((unsigned)quads.size(), quads.data());
    MapWaterRenderReflection(m_water, (unsigned)quads.size(), quads.data());
    GrTransformPop(GR_TRANSFORM_VIEW, 1);

    GrModelUpdateFrustums((unsigned)quads.size(), quads.data());
    TArray<HGrModel> models;
    for (HGrModel m : quads)
        models.Add(m);
    MapWaterCollectModel(m_water, &models);
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
    GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
    std::vector<uint32_t> pixels(WIDTH * HEIGHT);
    ASSERT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT, pixels.data()), 1);
    GrDevicePresent(m_device);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    for (HGrModel m : quads)
        HandleClose(m);

    RgbImage image;
    image.width = WIDTH;
    image.height = HEIGHT;
    for (uint32_t p : pixels)
        for (int shift : {16, 8, 0})
            image.rgb.push_back((uint8_t)(p >> shift));
    // By hand: the wall's red just above the horizon; 8 rows below it, its reflection mixed about
    // two to one with the absorption colour (the absorption alone would read 0x60 red, 0x9C blue).
    const uint8_t* wall = &image.rgb[3 * ((HEIGHT / 2 - 3) * WIDTH + WIDTH / 2)];
    EXPECT_EQ(wall[0], 0xC0);
    const uint8_t* mirrored = &image.rgb[3 * ((HEIGHT / 2 + 8) * WIDTH + WIDTH / 2)];
    EXPECT_GT(mirrored[0], 0x80);
    EXPECT_LT(mirrored[2], 0x70);
    // The reflection is a 128 x 64 target stretched over the water, read by Direct3D 9's rules,
    // whose pixel and texel centres sit half a texel apart; the reference reads it where the point
    // lies. That moves the two sharp edges of the reflection (the horizon and the wall's mirrored
    // top) by part of a texel: a few rows there may differ by more than the usual 2.
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_WATER_GOLDEN_DIR) + "/WaterReflection.png", &golden));
    EXPECT_EQ(ImageCountDiffering(image, golden, 32), 0u);
    EXPECT_LE(ImageCountDiffering(image, golden, 2), (size_t)WIDTH * 5);
    if (ImageCountDiffering(image, golden, 2) > (size_t)WIDTH * 5)
        PngWrite("WaterReflection.png", image);
}

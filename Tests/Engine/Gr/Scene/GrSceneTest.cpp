// The graphics core end to end on Mesa through the OpenGL ES 3 back end (a pbuffer of the
// surfaceless platform): the lit and translucent boxes of the model-drawing scene with its light
// zone, a cloud, and a text model in screen space, drawn by GrDeviceDrawModels and read back with
// GrDeviceReadPixels. The picture is compared with Data/Scene.png, each channel within 2 and at
// most 0.5 % of the pixels beyond; the golden is this test's own output, looked at when it was
// made (scripts/make-gr-goldens), and the test first checks the pixels that can be worked out by
// hand: the clear colour, the text's ink and shadow, the white glass box, the dark lit box.
#include "Engine/Gr/Fnt/GrFont.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/Png.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 120;
constexpr uint32_t kClear = 0xFF203040;

// The core with the real back end in place of the recording one.
class GrSceneTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_recorder.reset();
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
    }
    void TearDown() override
    {
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        GrCoreTest::TearDown();
    }
};

HGrTexture SceneWhiteTexture()
{
    uint8_t block[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    void* levels[1] = {block};
    return GrTextureCreate(levels, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_NO_MIPMAP);
}

HGrModel ScenePlaced(HGrGeoset geometry, HGrMaterial material, Vec3 at)
{
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrModelSetTransform(model, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelUpdateFrustum(model);
    return model;
}

// Red, green, blue of a read-back pixel (x from the left, y from the top).
struct SceneRgb
{
    int r, g, b;
};

SceneRgb ScenePixel(const RgbImage& image, unsigned x, unsigned y)
{
    const uint8_t* p = &image.rgb[3 * (y * image.width + x)];
    return {p[0], p[1], p[2]};
}

void ExpectPixel(const RgbImage& image, unsigned x, unsigned y, SceneRgb want, const char* what)
{
    const SceneRgb got = ScenePixel(image, x, y);
    EXPECT_TRUE(std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2)
        << what << " at (" << x << ", " << y << "): got " << got.r << " " << got.g << " " << got.b << ", want "
        << want.r << " " << want.g << " " << want.b;
}

TEST_F(GrSceneTest, BoxesCloudAndTextMatchTheGolden)
{
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(device);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, kWidth);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, kHeight);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);

    // The model-drawing scene: looking along +y from y = -20; two boxes of a material lit by the
    // vertex colour (one in reach of two of the zone's three point lights), two of a blended one,
    // all culled by the default cull mode.
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 100, 1, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -20, 0}, {0, 0, 0}, {0, 0, 1});
    const Vec3 lo = {-1, -1, -1}, hi = {1, 1, 1};
    const HGrGeoset box = GrBuildBox(&lo, &hi);
    HGrTexture textures[3] = {SceneWhiteTexture(), SceneWhiteTexture(), SceneWhiteTexture()};
    const int32_t litOps[2] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE};
    const uint32_t litFlags[2] = {0, GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE};
    const HGrMaterial lit =
        GrMaterialCreate(2, textures, litOps, litFlags, nullptr, nullptr, 0, 0);
    const int32_t blendOp = GR_TEXOP_BLEND;
    const HGrMaterial glass =
        GrMaterialCreate(1, &textures[2], &blendOp, nullptr, nullptr, nullptr, 0, 0);
    const HGrLightZone zone = GrLightZoneCreate(0);
    const Rect world = {-50, -50, 50, 50};
    GrLightZoneSetPartition(zone, &world, 10);
    const uint8_t white[3] = {255, 255, 255};
    std::vector<HGrLight> lights;
    for (Vec3 at : {Vec3{0, 0, 2}, Vec3{1, 0, -2}, Vec3{40, 40, 0}})
    {
        lights.push_back(GrLightCreateInZone(zone, GR_LIGHT_POINT, white, 1));
        GrLightSetPosition(lights.back(), &at, 0);
        GrLightSetRange(lights.back(), 0, 3);
    }
    std::vector<HGrModel> models = {ScenePlaced(box, lit, {0, 0, 0}), ScenePlaced(box, lit, {0, 10, 0}),
                                    ScenePlaced(box, glass, {3, 5, 0}), ScenePlaced(box, glass, {-3, 15, 0})};
    GrModelSetLightZone(2, models.data(), zone);
    GrModelSetColor(models[3], 0x80402010);

    // A cloud of camera-facing quads fading from orange to red, risen for a second and a half
    // from below and beside the near box, blended by the vertex colour.
    const Vec3 none = {0, 0, 0}, rise = {0, 0, 2};
    const GrRange life = {3, 3};
    const HGrCloud cloud = GrCloudCreate(0, 0.8f, &none, &none, 0, &life, 0, HGrCloud(), GR_CLOUD_QUAD_GEOMETRY);
    const GrRange spread = {0, 1.5f}, mass = {1, 1}, zero = {0, 0};
    GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_SPHERE, 0.05f, &spread, &rise, &zero, &zero, &zero, &mass);
    const float times[2] = {0, 3};
    const uint32_t colors[2] = {0xFFFF9020, 0x20FF2000};
    GrCloudSetColorRamp(cloud, 2, times, colors);
    GrEffectRandSeed(4242);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {6, 0, -6});
    GrCloudSetEmitterTransform(cloud, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const int on = 1;
    GrCloudUpdate(cloud, 1.5f, nullptr, 1, &on);
    const int32_t smokeOp = GR_TEXOP_BLEND;
    const uint32_t smokeFlags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE;
    const HGrMaterial smoke = GrMaterialCreate(1, &textures[2], &smokeOp, &smokeFlags, nullptr, nullptr, 0, 0);
    const HGrGeoset cloudGeometry(cloud.rec);
    models.push_back(GrModelCreate(1, &cloudGeometry, &smoke, nullptr, nullptr));
    GrModelSetTransform(models.back(), 0);
    GrModelUpdateFrustum(models.back());

    // Yellow text with its shadow, one unit a pixel, y up from the bottom of the picture.
    const HGrFont font = GrFontCreateDefault();
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {0, 0, (float)kWidth, (float)kHeight}, 1);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float noClip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    const uint32_t yellow = 0xFFFFE040;
    const HGrModel text = GrFontBuildModel(font, u"Hello", 5, 21.0f, {8, 90, 0.5f}, noClip, &yellow, GR_FONT_SHADOW);
    ASSERT_TRUE(text);
    GrModelUpdateFrustum(text);
    models.push_back(text);

    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &kClear);
    GrDeviceDrawModels(device, (unsigned)models.size(), models.data(), 0);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    ASSERT_EQ(GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()), 1);
    GrDevicePresent(device);

    RgbImage got;
    got.width = kWidth;
    got.height = kHeight;
    for (uint32_t p : pixels)
        for (int shift : {16, 8, 0})
            got.rgb.push_back((uint8_t)(p >> shift));

    // The clear colour in a corner nothing covers.
    ExpectPixel(got, kWidth - 1, kHeight - 1, {0x20, 0x30, 0x40}, "background");
    // The text's cell starts at x = 8 + 1 (the band's spare column) and its top row at
    // y = 120 - (90 + 21) = 9; the 'H' has ink from cell row 2 in the page's 4 bits a channel
    // (0xE0 -> 13, 0x40 -> 4, times 17). Its shadow falls one down and right where its doubled
    // stem leaves a blank column: ramp alpha 240 over black, 14 in 4 bits, so the background
    // shows at 1/15.
    ExpectPixel(got, 9, 11, {0xFF, 13 * 17, 4 * 17}, "text ink");
    ExpectPixel(got, 11, 12, {0x20 / 15, 0x30 / 15, 0x40 / 15}, "text shadow");
    // The glass box at x = 3, y = 5: 3 / 25 of the half width left of the centre (world +x is on
    // the left, as the view's x axis is up x forward); the blend of a white opaque texel is white.
    ExpectPixel(got, 80 - 10, 60, {0xFF, 0xFF, 0xFF}, "glass");
    // The near lit box's face toward the camera: neither light reaches it.
    ExpectPixel(got, 80, 60, {0, 0, 0}, "lit box");

    const std::string golden = std::string(VY_SCENE_GOLDEN_DIR) + "/Scene.png";
    if (getenv("VY_UPDATE_GOLDENS"))
    {
        ASSERT_TRUE(PngWrite(golden, got));
    }
    RgbImage want;
    ASSERT_TRUE(PngRead(golden, &want)) << golden;
    const size_t total = (size_t)want.width * want.height;
    const size_t differing = ImageCountDiffering(got, want, 2);
    EXPECT_LE(differing * 200, total) << differing << " of " << total << " pixels differ";
    if (differing * 200 > total)
        PngWrite("Scene.png", got); // beside the test, to look at

    for (HGrModel m : models)
        HandleClose(m);
    HandleClose(cloud);
    HandleClose(font);
    HandleClose(zone);
    for (HGrLight l : lights)
        HandleClose(l);
    HandleClose(lit);
    HandleClose(glass);
    HandleClose(smoke);
    for (HGrTexture t : textures)
        HandleClose(t);
    HandleClose(box);
    HandleClose(device);
}

} // namespace

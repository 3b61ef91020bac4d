// The graphics core end to end on Mesa through the OpenGL ES 3 back end (a pbuffer of the
// surfaceless platform): the lit and translucent boxes of the model-drawing scene with its light
// zone, a cloud, and a text model in screen space, drawn by GrDeviceDrawModels and read back with
// GrDeviceReadPixels. The picture is compared with Data/Scene.png, each channel within 2 and at
// most 0.5 % of the pixels beyond; the golden is this test's own output, looked at when it was
// made (scripts/make-gr-goldens), and the test first checks the pixels that can be worked out by
// hand: the clear colour, the text's ink and shadow, the white glass box, the dark lit box. A
// second scene checks which faces the default cull mode keeps, by the colours of a box's faces.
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
#include "Tests/Support/TestSupport.h"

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

bool SceneNear(SceneRgb a, SceneRgb b)
{
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

void ExpectPixel(const RgbImage& image, unsigned x, unsigned y, SceneRgb want, const char* what)
{
    const SceneRgb got = ScenePixel(image, x, y);
    EXPECT_TRUE(SceneNear(got, want)) << what << " at (" << x << ", " << y << "): got " << got.r << " " << got.g
                                      << " " << got.b << ", want " << want.r << " " << want.g << " " << want.b;
}

HGrDevice SceneDevice()
{
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, kWidth);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, kHeight);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    return device;
}

// Clears, draws the models and reads the picture back (top row first); false when the read-back
// fails.
bool SceneDraw(HGrDevice device, const std::vector<HGrModel>& models, RgbImage* got)
{
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &kClear);
    GrDeviceDrawModels(device, (unsigned)models.size(), models.data(), 0);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    const bool read = GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()) == 1;
    GrDevicePresent(device);
    got->width = kWidth;
    got->height = kHeight;
    got->rgb.clear();
    for (uint32_t p : pixels)
        for (int shift : {16, 8, 0})
            got->rgb.push_back((uint8_t)(p >> shift));
    return read;
}

// The pixels of one colour: how many, and their mean column and row.
struct SceneArea
{
    unsigned count = 0;
    float x = 0, y = 0;
};

SceneArea SceneFind(const RgbImage& image, uint32_t rgb)
{
    const SceneRgb want = {(int)(rgb >> 16 & 0xFF), (int)(rgb >> 8 & 0xFF), (int)(rgb & 0xFF)};
    SceneArea area;
    for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < image.width; ++x)
            if (SceneNear(ScenePixel(image, x, y), want))
            {
                ++area.count;
                area.x += (float)x;
                area.y += (float)y;
            }
    if (area.count)
    {
        area.x /= (float)area.count;
        area.y /= (float)area.count;
    }
    return area;
}

TEST_F(GrSceneTest, BoxesCloudAndTextMatchTheGolden)
{
    const HGrDevice device = SceneDevice();
    ASSERT_TRUE(device);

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

    RgbImage got;
    ASSERT_TRUE(SceneDraw(device, models, &got));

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
    const std::string shot = TestOutputFile("Scene.png");
    EXPECT_LE(differing * 200, total) << differing << " of " << total << " pixels differ; the picture is " << shot;
    if (differing * 200 > total)
        PngWrite(shot, got);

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

// The default cull mode on the core's own geometry and camera (models' axes: forward +y, up -z).
// A closed box whose faces take their colours from the box's texture coordinates: seen from a
// corner, the three faces towards the camera show, each where the camera puts it, and the three
// turned away do not; seen from inside, no face shows, while a cloud's camera-facing quads and a
// text model's quads, both with culling on, do.
TEST_F(GrSceneTest, DefaultCullModeKeepsTheFacesTowardsTheCamera)
{
    const HGrDevice device = SceneDevice();
    ASSERT_TRUE(device);

    // 16 x 16 texels: rows 0-3 (v below 0.25, the bottom's fan) and 12-15 (the top's) of one
    // colour each; between them the sides by quarters of u: -y, +x, +y, -x.
    constexpr uint32_t kBottom = 0xFF0000, kTop = 0x00FFFF, kSouth = 0x00FF00, kEast = 0x0000FF, kNorth = 0xFFFF00,
                       kWest = 0xFF00FF;
    std::vector<uint32_t> texels(16 * 16);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x)
        {
            const uint32_t sides[4] = {kSouth, kEast, kNorth, kWest};
            texels[16 * y + x] = 0xFF000000 | (y < 4 ? kBottom : y >= 12 ? kTop : sides[x / 4]);
        }
    void* levels[1] = {texels.data()};
    const HGrTexture faces = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {16, 16}, 1, GR_TEXTURE_NO_MIPMAP);
    const int32_t load = GR_TEXOP_LOAD;
    const HGrMaterial faceMaterial = GrMaterialCreate(1, &faces, &load, nullptr, nullptr, nullptr, 0, 0);
    const Vec3 lo = {-1, -1, -1}, hi = {1, 1, 1};
    const HGrGeoset boxGeometry = GrBuildBox(&lo, &hi);
    const HGrModel box = ScenePlaced(boxGeometry, faceMaterial, {0, 0, 0});
    const Vec3 up = {0, 0, -1};

    // Outside, above the bottom (-z is up on the screen), south (-y) and east (+x) of the box.
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 100, (float)kWidth / kHeight,
                              GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {2, -3, -2.5f}, {0, 0, 0}, up);
    GrModelUpdateFrustum(box);
    RgbImage outside;
    ASSERT_TRUE(SceneDraw(device, {box}, &outside));
    const SceneArea bottom = SceneFind(outside, kBottom), south = SceneFind(outside, kSouth),
                    east = SceneFind(outside, kEast);
    EXPECT_GT(bottom.count, 100u);
    EXPECT_GT(south.count, 100u);
    EXPECT_GT(east.count, 100u);
    for (uint32_t away : {kTop, kNorth, kWest})
        EXPECT_EQ(SceneFind(outside, away).count, 0u) << std::hex << away;
    // The view's x axis is up x forward: east lies right of south, the bottom above both.
    EXPECT_GT(east.x, south.x);
    EXPECT_LT(bottom.y, south.y);
    EXPECT_LT(bottom.y, east.y);

    // Inside, looking north at a white cloud of camera-facing quads; a text model in black in
    // screen space.
    const Vec3 none = {0, 0, 0};
    const GrRange life = {5, 5}, spread = {0, 0.2f}, mass = {1, 1}, zero = {0, 0};
    const HGrCloud cloud = GrCloudCreate(0, 0.3f, &none, &none, 0, &life, 0, HGrCloud(), GR_CLOUD_QUAD_GEOMETRY);
    GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_SPHERE, 0.05f, &spread, &none, &zero, &zero, &zero, &mass);
    GrEffectRandSeed(77);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0.3f, 0});
    GrCloudSetEmitterTransform(cloud, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const int on = 1;
    GrCloudUpdate(cloud, 0.5f, nullptr, 1, &on);
    const uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
    const HGrMaterial whiteMaterial = GrMaterialCreateSolidColor(&white);
    const HGrMaterial blackMaterial = GrMaterialCreateSolidColor(&black);
    const HGrGeoset cloudGeometry(cloud.rec);
    const HGrModel smoke = GrModelCreate(1, &cloudGeometry, &whiteMaterial, nullptr, nullptr);
    GrModelSetTransform(smoke, 0);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -0.5f, 0}, {0, 1, 0}, up);
    GrModelUpdateFrustum(box);
    GrModelUpdateFrustum(smoke);

    const HGrFont font = GrFontCreateDefault();
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {0, 0, (float)kWidth, (float)kHeight}, 1);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float noClip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    const HGrModel text = GrFontBuildModel(font, u"Hello", 5, 21.0f, {8, 90, 0.5f}, noClip, &white, 0);
    ASSERT_TRUE(text);
    GrModelSetAllMaterials(text, blackMaterial);
    GrModelUpdateFrustum(text);

    RgbImage inside;
    ASSERT_TRUE(SceneDraw(device, {box, smoke, text}, &inside));
    for (uint32_t face : {kBottom, kTop, kSouth, kEast, kNorth, kWest})
        EXPECT_EQ(SceneFind(inside, face).count, 0u) << std::hex << face;
    const SceneArea cloudArea = SceneFind(inside, white), textArea = SceneFind(inside, black);
    EXPECT_GT(cloudArea.count, 100u);
    EXPECT_NEAR(cloudArea.x, kWidth / 2.0f, 20.0f); // straight ahead
    // The text's quads cover its cell from x = 8 and rows 9 to 30 from the top.
    EXPECT_GT(textArea.count, 100u);
    EXPECT_LT(textArea.y, 31.0f);

    for (HGrModel m : {box, smoke, text})
        HandleClose(m);
    HandleClose(cloud);
    HandleClose(font);
    for (HGrMaterial m : {faceMaterial, whiteMaterial, blackMaterial})
        HandleClose(m);
    HandleClose(faces);
    HandleClose(boxGeometry);
    HandleClose(device);
}

} // namespace

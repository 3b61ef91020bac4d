// The map's frame: what the update tells the sound listener and the overlays, which models the
// reflection and the scene collect, and 100 frames of update and scene rendering with a moving
// camera on the OpenGL ES 3 back end (Mesa), one of which is compared with Data/MapScene.png (the
// test's own output, looked at when made: scripts/make-map-golden) after the pixels that can be
// worked out by hand are checked.
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapVis.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDevice.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/Gr/GrTestModels.h"
#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/Png.h"

#include <cmath>
#include <cstdlib>

namespace
{

constexpr uint32_t kWidth = 200;
constexpr uint32_t kHeight = 150;
constexpr uint32_t kClear = 0xFF405060;
const Vec3 kUp = {0, 0, -1};

class MapFrameTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        MapTestRegister();
        SndSetDevicePref(SND_DEVICE_PREF_MUTE);
        SndInit(1);
    }
    void TearDown() override
    {
        MapDestroy();
        for (HGrModel m : m_models)
            HandleClose(m);
        if (m_device)
            HandleClose(m_device);
        MapTestUnregister();
        SndShutdown();
        SndSetDevicePref(0);
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        GrCoreTest::TearDown();
        ExeIoShutdown();
    }
    void OpenDevice()
    {
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, kWidth);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, kHeight);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 30000, (float)kWidth / kHeight,
                                  GR_PERSPECTIVE_HORIZONTAL);
    }
    // The caller's view, then the map's update.
    void Look(const Vec3& eye, const Vec3& target, const Vec3& up = kUp)
    {
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        Vec3 direction;
        MapUpdate(0.033f, eye, target, up, &direction);
    }
    HGrModel Box(const Vec3& at, float size, uint32_t argb)
    {
        const HGrModel model = GrTestSolidBox({at.x - size, at.y - size, at.z - size},
                                              {at.x + size, at.y + size, at.z + size}, argb);
        m_models.push_back(model);
        return model;
    }

    HGrDevice m_device;
    std::vector<HGrModel> m_models;
};

} // namespace

TEST_F(MapFrameTest, ListenerAndOverlayMarks)
{
    OpenDevice();
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, 0));
    MapDoubles& d = MapTestDoubles();
    // 1000 units from the target: the listener 360 from it toward the eye.
    Look({0, -1000, -200}, {0, 0, -200});
    Vec3 listener = SndGetListenerPosition();
    EXPECT_NEAR(listener.y, -360.0f, 0.01f);
    EXPECT_NEAR(listener.z, -200.0f, 0.01f);
    // 100 units away: at the eye.
    Look({0, -100, -200}, {0, 0, -200});
    listener = SndGetListenerPosition();
    EXPECT_NEAR(listener.y, -100.0f, 0.01f);
    // In a cinematic, at the eye whatever the distance.
    MapCinematicBegin();
    Look({0, -1000, -200}, {0, 0, -200});
    EXPECT_NEAR(SndGetListenerPosition().y, -1000.0f, 0.01f);
    MapCinematicEnd();

    // An unchanged camera leaves the overlays alone; another up vector marks them dirty.
    const unsigned marks = d.overlayDirty;
    Look({0, -1000, -200}, {0, 0, -200});
    EXPECT_EQ(d.overlayDirty, marks);
    Look({0, -1000, -200}, {0, 0, -200}, {0, 0, 1});
    EXPECT_EQ(d.overlayDirty, marks + 1);
    // The terrain hears of the first update and of unchanged visibility as "changed".
    EXPECT_GT(d.terrainUpdates, 0u);
}

TEST_F(MapFrameTest, ReflectionAndSceneCollectByLevelAndWater)
{
    OpenDevice();
    MapDoubles& d = MapTestDoubles();
    d.height = [](int, int) { return 50.0f; }; // under water everywhere: water is in view
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, 0));
    d.waterFlag = true;
    d.reflectMask = 7;
    d.skyModels = {Box({0, 0, -5000}, 10, 0xFF0000FF)};
    d.terrainModels = {Box({0, 300, 0}, 50, 0xFF00FF00)};
    const HGrModel extra[2] = {Box({50, 300, 0}, 5, 0xFFFFFFFF), Box({-50, 300, 0}, 5, 0xFFFFFFFF)};
    Look({0, -500, -300}, {0, 0, 0});
    ASSERT_TRUE(MapGetCurrent()->renderFlags & MAP_RENDER_WATER_IN_VIEW);
    struct Case
    {
        int level;
        uint32_t mask;
        unsigned models; // handed to the water's reflection
    } cases[] = {
        {0, 7, 1},     // the sky alone, whatever the mask
        {1, 4, 2},     // terrain and sky
        {1, 3, 1},     // no terrain bit: the sky alone
        {2, 1, 3},     // the caller's models and the sky
        {3, 0, 4},     // everything: extras, terrain, sky
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        MapSetPref(MAP_PREF_REFLECTIONS, c.level);
        d.reflectMask = c.mask;
        const unsigned before = d.reflections;
        MapRenderReflection(0.033f, 2, extra);
        EXPECT_EQ(d.reflections, before + 1);
        EXPECT_EQ(d.reflectionModels, c.models);
        EXPECT_EQ(MapGetCurrent()->renderModels.Count(), 0u);
    }
    // With water in view the scene asks for a clear in the fog colour.
    TArray<HGrModel> models;
    bool clear = false;
    uint32_t color = 0;
    MapRenderScene(0.033f, &models, nullptr, &clear, &color);
    EXPECT_TRUE(clear);
    EXPECT_EQ(color, 0xFF123456u);
    EXPECT_EQ(models.Count(), 2u) << "terrain and sky";

    // Ground above the water everywhere, and the map's edges (beyond which the sea lies) out of the
    // window: no water in view, no reflection, no clear.
    d.height = [](int, int) { return -100.0f; };
    MapTestUseEmptyMap(40, 40);
    Look({0, -500, -300}, {0, 0, 0});
    EXPECT_FALSE(MapGetCurrent()->renderFlags & MAP_RENDER_WATER_IN_VIEW);
    const unsigned before = d.reflections;
    MapRenderReflection(0.033f, 0, nullptr);
    EXPECT_EQ(d.reflections, before);
    models.SetCount(0);
    MapRenderScene(0.033f, &models, nullptr, &clear, &color);
    EXPECT_FALSE(clear);

    // A view on request leaves the camera, the render flags and the collected models as they were.
    MapData* map = MapGetCurrent();
    const Vec3 eye = map->cameraEye;
    const uint32_t flags = map->renderFlags;
    unsigned drawn = 0;
    static unsigned* s_drawn;
    s_drawn = &drawn;
    MapRegisterFrameRender([](unsigned count, const HGrModel*, bool, uint32_t) { *s_drawn = count; });
    MapRenderView({1000, 1000, -800}, {0, 0, 0}, kUp, HGrTexture());
    EXPECT_EQ(drawn, 2u);
    EXPECT_EQ(map->cameraEye.x, eye.x);
    EXPECT_EQ(map->renderFlags, flags);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_EQ(d.animForce, 0);
    EXPECT_EQ(d.textureForce, 0);
}

TEST_F(MapFrameTest, PreferencesApplyOnceAndReadBack)
{
    MapDoubles& d = MapTestDoubles();
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    EXPECT_EQ(d.animForce, 1) << "applied once";
    EXPECT_EQ(d.rateForce, 1);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_EQ(d.animForce, 0);
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    MapSetPref(MAP_PREF_REFLECTIONS, 3);
    EXPECT_EQ(MapGetPref(MAP_PREF_VIS_DEBUG), 1);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), 3);
    EXPECT_ASSERT(MapGetPref(MAP_PREF_HIGH_DETAIL), "No valid case for switch variable 'pref'");
}

// ---- On the OpenGL ES 3 back end ------------------------------------------------------------------

namespace
{

class MapSceneTest : public MapFrameTest
{
protected:
    void SetUp() override
    {
        MapFrameTest::SetUp();
        m_recorder.reset();
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
    }
};

// Grass-coloured hills with water in the hollows, and a few tall towers on them.
float SceneHeight(int x, int y)
{
    return -150.0f - 120.0f * std::sin((float)x * 0.3f) * std::cos((float)y * 0.23f) +
           (x % 9 == 4 && y % 7 == 3 ? -900.0f : 0.0f);
}

RgbImage SceneRead(HGrDevice device)
{
    std::vector<uint32_t> pixels(kWidth * kHeight);
    EXPECT_EQ(GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()), 1);
    RgbImage image;
    image.width = kWidth;
    image.height = kHeight;
    for (uint32_t p : pixels)
        for (int shift : {16, 8, 0})
            image.rgb.push_back((uint8_t)(p >> shift));
    return image;
}

} // namespace

TEST_F(MapSceneTest, AHundredFramesWithAMovingCameraAndAGoldenOne)
{
    OpenDevice();
    MapDoubles& d = MapTestDoubles();
    d.height = SceneHeight;
    d.tileType = [](int x, int y) { return (uint8_t)((x / 4 + y / 4) % 4); };
    // A bloated map file of 8 x 8 chunks with every component of the module, read as a plain file.
    TempDir dir;
    WriteFileBytes(dir.File("scene.map"), mapfile::ClientMap(mapfile::STAGE_BLOATED, 8, 8).Save());
    ASSERT_TRUE(MapCreate(FromUtf8(dir.File("scene.map")).c_str(), 0, nullptr, 0));
    ASSERT_EQ(MapGetMissionStartCount(0), 2u) << "the file loaded";
    // The terrain's models: a red box ahead of the camera, a blue one to its right.
    d.terrainModels = {Box({0, 600, -200}, 120, 0xFFE02020), Box({500, 900, -300}, 150, 0xFF2040E0)};
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);

    RgbImage golden;
    TArray<HGrModel> models;
    for (int frame = 0; frame < 100; ++frame)
    {
        const float a = (float)frame * 0.02f;
        const Vec3 eye = {400.0f * std::sin(a), -800.0f + 3.0f * (float)frame, -600.0f};
        Look(eye, {0, 600, -200});
        MapRenderReflection(0.033f, 0, nullptr);
        models.SetCount(0);
        bool clear = false;
        uint32_t color = 0;
        MapRenderScene(0.033f, &models, nullptr, &clear, &color);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &kClear);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == 5)
            golden = SceneRead(m_device);
        GrDevicePresent(m_device);
    }
    // The debug picture's corner sits in the screen's top-left; the red box straight ahead; the
    // clear colour in the bottom-right corner, which nothing covers.
    auto pixel = [&](unsigned x, unsigned y)
    {
        const uint8_t* p = &golden.rgb[3 * (y * kWidth + x)];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), (std::array<int, 3>{0x40, 0x50, 0x60}));
    const auto ahead = pixel(kWidth / 2, kHeight / 2);
    EXPECT_GT(ahead[0], 0xA0);
    EXPECT_LT(ahead[1], 0x40);
    const auto corner = pixel(2, 2);
    EXPECT_NE(corner, (std::array<int, 3>{0x40, 0x50, 0x60})) << "the debug picture";

    const std::string path = std::string(VY_MAP_GOLDEN_DIR) + "/MapScene.png";
    if (getenv("VY_UPDATE_GOLDENS"))
    {
        ASSERT_TRUE(PngWrite(path, golden));
    }
    EXPECT_TRUE(ImageMatchesGolden(golden, path, "MapScene.png"));
    MapSetPref(MAP_PREF_VIS_DEBUG, 0);
}



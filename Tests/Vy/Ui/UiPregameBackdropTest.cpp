// The backdrop scenes: the chapter of each preference value, what each chapter asks of the
// pregame, the wind, the light direction, the birds' places, and stand points read from small
// generated models; each frame of a scene cleared to its fog colour on the OpenGL ES 3 back end.
#include "Vy/Ui/UiPregameBackdrop.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Vy/Ui/UiChModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr uint32_t CHAPTER1_MARKER = 386738;
constexpr uint32_t CHAPTER2_ENVIRONMENT = 386797;
constexpr uint32_t CHAPTER2_BIRDS = 164367;
constexpr uint32_t CHAPTER3_ENVIRONMENT = 164364;
constexpr uint32_t CHAPTER4_HALO = 301072;

// A model whose transform 1 lies 5 along x and transform 3 lies 7 along y, with the given points
// on its transforms.
mdlfile::Model IPointModel(const std::vector<std::pair<uint32_t, uint32_t>>& points)
{
    mdlfile::Model m = emtest::PlainModel(4);
    m.skeleton->tracks[1].base[0] = 5;
    m.skeleton->tracks[3].base[1] = 7;
    for (const auto& [key, transform] : points)
        m.skeleton->actionPoints.push_back(emtest::Point(key, transform));
    return m;
}

// Closes a device the scenes drew on, the bloom's plain quad of their frames first (its frustum
// goes back while the device lives).
void ICloseDevice(HGrDevice device)
{
    PostProcResetForTests();
    HandleClose(device);
}

class PreBackdropTest : public emtest::EngineModelTest
{
protected:
    static void Put(uint32_t id, const mdlfile::Model& m) { PutStream(id, 2, mdlfile::Expanded(m)); }
};

} // namespace

TEST(PreEnvironment, EachPreferenceValueBuildsItsChapter)
{
    struct Row
    {
        uint32_t scene;
        unsigned chapter;
        bool locks;
        uint32_t textureWish;
    };
    const Row rows[] = {{0, 1, true, 0}, {1, 2, false, 0}, {2, 3, false, 1}, {3, 4, false, 1}, {77, 4, false, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        EXPECT_EQ(PreChapterOfScene(row.scene), row.chapter);
        PreEnvironment* scene = PreEnvironmentCreate(row.scene);
        EXPECT_EQ(scene->LocksCamera(), row.locks);
        EXPECT_EQ(scene->TextureModeWish(), row.textureWish);
        EXPECT_FALSE(scene->IsLoaded());
        scene->Release();
    }
}

TEST(PreEnvironment, TheWindWandersWithItsPhase)
{
    ModelResetForTests();
    PreEnvironment* scene = PreEnvironmentCreate(0);
    EXPECT_EQ(scene->WindPhase(), 0);
    scene->UpdateWind(0.25f);
    scene->UpdateWind(0.5f);
    EXPECT_FLOAT_EQ(scene->WindPhase(), 0.75f);
    const double a = std::sin(2.223 * 0.75), b = std::sin(3.223 * 0.75 + 0.1243123);
    const double length = std::sqrt(a * a + b * b);
    const Vec3 wind = ModelGetWindForTests();
    EXPECT_NEAR(wind.x, 5.6 * a / length, 1e-4);
    EXPECT_NEAR(wind.y, 5.6 * b / length, 1e-4);
    EXPECT_EQ(wind.z, 0);
    scene->Release();
}

TEST(PreEnvironment, LightDirectionsFollowTheirTwoAngles)
{
    struct Row
    {
        float alpha, beta;
        Vec3 direction;
    };
    const Row rows[] = {{0, 0, {1, 0, 0}}, {0, 1.5707964f, {0, 1, 0}}, {1.5707964f, 0.7f, {0, 0, 1}},
                        {0.5235988f, 3.1415927f, {-0.8660254f, 0, 0.5f}}};
    for (const Row& row : rows)
    {
        const Vec3 d = PreLightDirection(row.alpha, row.beta);
        EXPECT_NEAR(d.x, row.direction.x, 1e-6);
        EXPECT_NEAR(d.y, row.direction.y, 1e-6);
        EXPECT_NEAR(d.z, row.direction.z, 1e-6);
    }
}

TEST(PreEnvironment, BirdsNeedExactlyTenPointsOfEachKind)
{
    for (unsigned count : {0u, 9u, 10u, 11u})
    {
        SCOPED_TRACE(count);
        TArray<Vec3> positions(16), directions(16);
        for (unsigned i = 0; i < count; ++i)
        {
            positions.Add({(float)i, 0, -100});
            directions.Add({3, 4, 7});
        }
        Vec3 place[BIRD_MODELS], facing[BIRD_MODELS];
        ASSERT_EQ(PreBirdPlaces(positions, directions, place, facing), count == BIRD_MODELS);
        if (count != BIRD_MODELS)
            continue;
        EXPECT_EQ(place[9].x, 9);
        EXPECT_EQ(place[9].z, -100);
        EXPECT_FLOAT_EQ(facing[9].x, 0.6f); // the heading loses its height and is normalised
        EXPECT_FLOAT_EQ(facing[9].y, 0.8f);
        EXPECT_EQ(facing[9].z, 0);
    }
}

TEST(PreEnvironment, TheFourthScenesLandmarkFollowsTheDevicesShadersAndMaterialLevel)
{
    // The high variant wants pixel shaders 1.4 (capability bit 0x10000) and a material level of
    // at least 2; anything less draws the low one.
    const struct
    {
        uint32_t caps, level, file;
    } rows[] = {{0x10000, 2, 300851}, {0x10000 | 0x200, 7, 300851}, {0x10000, 1, 300852},
                {0x20000 | 0x8000, 3, 300852}, {0, 0, 300852}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.caps);
        EXPECT_EQ(PreFourthSceneVariant(row.caps, row.level), row.file);
    }
}

TEST_F(PreBackdropTest, TheCharacterStandsAtTheEnvironmentsFirstStandPoint)
{
    // Chapter 2: the first point 0x8EBF of its environment; chapter 3 without one: the origin.
    Put(CHAPTER2_ENVIRONMENT, IPointModel({{0x1111, 3}, {PRE_POINT_STAND, 1}, {PRE_POINT_STAND, 3}}));
    Put(CHAPTER3_ENVIRONMENT, IPointModel({{0x1111, 3}}));
    for (uint32_t sceneValue : {1u, 2u})
    {
        SCOPED_TRACE(sceneValue);
        PreEnvironment* scene = PreEnvironmentCreate(sceneValue);
        scene->Load();
        scene->Start();
        Vec3 position = {9, 9, 9}, facing = {9, 9, 9};
        scene->StandPoint(&position, nullptr);
        scene->StandPoint(nullptr, &facing);
        EXPECT_FLOAT_EQ(position.x, sceneValue == 1 ? 5 : 0);
        EXPECT_FLOAT_EQ(position.y, 0);
        EXPECT_FLOAT_EQ(facing.z, 0);
        // A heading to place the character by: without a stand point it faces along x.
        EXPECT_NEAR(facing.x * facing.x + facing.y * facing.y, 1.0f, 1e-5f);
        if (sceneValue == 2)
        {
            EXPECT_EQ(facing.x, 1);
        }
        scene->Release();
        EXPECT_EQ(ModelGetLiveCount(), 0u);
    }
}

TEST_F(PreBackdropTest, TooFewMarkerPointsAreLoggedAndTheFirstSceneStillStands)
{
    Put(CHAPTER1_MARKER, IPointModel({{PRE_POINT_MARKER, 1}, {PRE_POINT_MARKER, 2}, {PRE_POINT_MARKER, 3}}));
    PreEnvironment* scene = PreEnvironmentCreate(0);
    scene->Load();
    scene->Start();
    Vec3 position = {9, 9, 9};
    scene->StandPoint(&position, nullptr);
    EXPECT_EQ(position.x, 0);
    EXPECT_TRUE(Logged(u"marker points"));
    // The login camera path answers in the first scene only.
    Vec3 eye, lookAt;
    float fov = 0;
    EXPECT_TRUE(scene->CameraPath(0, &eye, &lookAt, &fov));
    EXPECT_FLOAT_EQ(lookAt.y, eye.y - 1);
    scene->Release();

    PreEnvironment* other = PreEnvironmentCreate(2);
    EXPECT_FALSE(other->CameraPath(0, &eye, &lookAt, &fov));
    other->Release();
}

TEST_F(PreBackdropTest, EachSceneBringsItsPostProcessingLookAndReleasingItTakesItAway)
{
    // Bloom 0.337, 0.48, 0.5, 0.5; the first two scenes tint towards 0xF79C43 as strongly, with
    // the saturation untouched. Whatever an earlier screen left (a strong smooth bloom, another
    // tint) is replaced on load, and after the scene nothing of its look is left.
    const struct
    {
        uint32_t scene;
        float bloom;
        bool tinted;
    } kCases[] = {{0, 0.337f, true}, {1, 0.48f, true}, {2, 0.5f, false}, {3, 0.5f, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.scene);
        PostProcSetBloom(3.0f, 1);
        PostProcSetTintBase(0.9f, 0xFF0000FF, 0.2f);
        PreEnvironment* scene = PreEnvironmentCreate(c.scene);
        scene->Load();
        scene->Start();
        PostProcUpdate(0);
        PostProcFrameValues v = PostProcGetFrameValues();
        EXPECT_FLOAT_EQ(v.bloom, c.bloom);
        EXPECT_FLOAT_EQ(v.color[0], c.tinted ? c.bloom : 0.0f);
        EXPECT_FLOAT_EQ(v.color[1], 1.0f);
        const float tint[3] = {c.tinted ? 0xF7 / 255.0f : 1, c.tinted ? 0x9C / 255.0f : 1, c.tinted ? 0x43 / 255.0f : 1};
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(v.tintColor[i], tint[i]) << i;
        scene->Release();
        PostProcUpdate(0);
        v = PostProcGetFrameValues();
        EXPECT_EQ(v.bloom, 0);
        EXPECT_EQ(v.color[0], 0);
        EXPECT_EQ(v.color[1], 1);
        EXPECT_EQ(v.effects & (POST_EFFECT_BLOOM | POST_EFFECT_COLOR), 0u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(v.tintColor[i], 1) << i;
    }
}

TEST_F(PreBackdropTest, TheFourthScenesHaloFacesAUnitHeadingOverACharacterWithoutAHeadPoint)
{
    // A character whose model has no point 0x9A20: the halo takes the default heading (1, 1, 0),
    // which the model layer refuses unless it is made a unit direction.
    Put(CHAPTER4_HALO, IPointModel({}));
    PreEnvironment* scene = PreEnvironmentCreate(3);
    scene->Load();
    scene->Start();
    CUiChModel* character = new CUiChModel;
    character->IncRef();
    scene->Select(character);
    EXPECT_FALSE(Logged(u"Invalid forward"));
    scene->Select(nullptr);
    character->DecRef();
    scene->Release();
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

TEST_F(PreBackdropTest, ABirdPathWithoutTenBirdsIsLoggedAndTheSceneDrawsOn)
{
    // Nine birds on the path: logged, no birds; the scene renders its other models.
    std::vector<std::pair<uint32_t, uint32_t>> points;
    for (unsigned i = 0; i < 9; ++i)
        points.push_back({PRE_POINT_MARKER, i % 4});
    for (unsigned i = 0; i < 10; ++i)
        points.push_back({PRE_POINT_HEADING, i % 4});
    Put(CHAPTER2_BIRDS, IPointModel(points));
    Put(CHAPTER2_ENVIRONMENT, IPointModel({}));
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    PreEnvironment* scene = PreEnvironmentCreate(1);
    scene->Load();
    scene->Start();
    for (int frame = 0; frame < 3; ++frame)
    {
        scene->Render(0.1f, {0, 200, -50}, {0, 0, -50});
        GrDeviceFlush(device);
    }
    EXPECT_TRUE(Logged(u"no birds"));
    scene->Release();
    ICloseDevice(device);
}

namespace
{

// Whether a pixel shows a colour as a frame without post-processing on the device shows it under
// a scene's bloom b: each channel times 2 g / 255, at most 255, g = floor(b x 0.25 x 255 + 128)
// (the post-processing's plain quad), within 1.
bool IShowsBloomed(uint32_t pixel, uint32_t argb, float bloom)
{
    const double gain = 2.0 * std::floor(bloom * 0.25 * 255 + 128) / 255;
    for (int shift : {16, 8, 0})
    {
        const double want = std::min(255.0, ((argb >> shift) & 0xFF) * gain);
        if (std::fabs(((pixel >> shift) & 0xFF) - want) > 1.0)
            return false;
    }
    return true;
}

// The scenes drawn through the OpenGL ES 3 back end on a Mesa pbuffer and read back.
class PreBackdropGlesTest : public PreBackdropTest
{
protected:
    void SetUp() override
    {
        PreBackdropTest::SetUp();
        m_recorder.reset();
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
    }
    void TearDown() override
    {
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        PreBackdropTest::TearDown();
    }

    static constexpr uint32_t kWidth = 64, kHeight = 48;

    static HGrDevice OpenDevice() { return GrGlesCoreTest::OpenDevice(kWidth, kHeight); }

    // Three frames of t seconds seen from 200 along y and 50 above the ground, looking along -y
    // with a vertical field of view of 1 radian; the last one read back into `pixels` (if given).
    static void RenderFrames(HGrDevice device, PreEnvironment* scene, float t, std::vector<uint32_t>* pixels)
    {
        for (int frame = 0; frame < 3; ++frame)
        {
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 48000, (float)kWidth / kHeight,
                                      GR_PERSPECTIVE_VERTICAL);
            scene->Render(t, {0, 200, -50}, {0, 0, -50});
            if (frame == 2 && pixels)
            {
                pixels->assign(kWidth * kHeight, 0);
                EXPECT_EQ(GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels->data()), 1);
            }
            GrDevicePresent(device);
        }
    }
};

} // namespace

TEST_F(PreBackdropGlesTest, EachFrameCoversWhatTheLastLeftWithTheChaptersFogColour)
{
    // The interface drew a dialog (here: red over everything) and closed it; the scene, whose
    // models are not in the archive yet, must not leave the dialog on the screen. Without
    // post-processing on the device, the scene's bloom brightens the frame (IShowsBloomed). The
    // fourth scene sets its bloom again every frame, so a bloom taken away after its load is back
    // in its first frame.
    const HGrDevice device = OpenDevice();
    ASSERT_TRUE(device);
    const struct
    {
        uint32_t scene;
        uint32_t fog; // the chapter's fog colour, 0xAARRGGBB
        float bloom;
    } kCases[] = {{0, 0xFF242A2A, 0.337f}, {1, 0xFF242A2A, 0.48f}, {2, 0xFF0E162B, 0.5f}, {3, 0xFF111523, 0.5f}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.scene);
        const uint32_t red = 0xFFFF0000;
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &red);
        GrDevicePresent(device);
        PreEnvironment* scene = PreEnvironmentCreate(c.scene);
        scene->Load();
        scene->Start();
        if (c.scene == 3)
            PostProcSetBloom(0, 0);
        scene->Render(0.1f, {0, 200, -50}, {0, 0, -50});
        std::vector<uint32_t> pixels(kWidth * kHeight);
        ASSERT_EQ(GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()), 1);
        GrDevicePresent(device);
        size_t fogged = 0;
        for (uint32_t p : pixels)
            fogged += IShowsBloomed(p, c.fog, c.bloom);
        EXPECT_EQ(fogged, pixels.size()) << std::hex << "first pixel 0x" << pixels[0];
        scene->Release();
    }
    ICloseDevice(device);
}

TEST_F(PreBackdropGlesTest, TheSecondAndThirdScenesMirrorThemselvesInTheirWaterOnceAFrame)
{
    // The water of the second and third scenes wants a reflection every frame; the models (here:
    // the wind) advance by the frame's time once, in the mirrored pass, not again in the main one.
    m_archive->Put(154525, ddsfile::OneColour(0xFF3060A0));
    m_archive->Put(157020, ddsfile::OneColour(0xFF808080));
    const HGrDevice device = OpenDevice();
    ASSERT_TRUE(device);
    const struct
    {
        uint32_t scene;
        bool water;
    } kCases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.scene);
        PreEnvironment* scene = PreEnvironmentCreate(c.scene);
        scene->Load();
        scene->Start();
        RenderFrames(device, scene, 0.25f, nullptr);
        EXPECT_EQ(scene->Reflections(), c.water ? 3u : 0u);
        EXPECT_FLOAT_EQ(scene->WindPhase(), 0.75f);
        scene->Release();
        EXPECT_EQ(ModelGetLiveCount(), 0u);
    }
    ICloseDevice(device);
}

TEST_F(PreBackdropGlesTest, GlassIsDrawnOnlyOverAFinishedSceneItCanShow)
{
    // The fourth scene's glass right before the eye. Without post-processing there is no finished
    // scene (surface 6) to show through it, so it is not drawn: the frame keeps its fog colour
    // (under the scene's bloom of 0.5).
    constexpr uint32_t kFog = 0xFF111523, kTexture = 0x7100;
    m_archive->Put(kTexture, ddsfile::OneColour(0xFF40B0B0));
    mdlfile::Model glass = emtest::PlainModel(1);
    glass.geometry->layered = {mdlfile::OneTextureMtl()};
    glass.geometry->geosets = {mdlfile::BoxGeoset(0, {-100, -100, -100}, {100, 100, 0}, 0)};
    glass.texturePaths = {mdlfile::ArchiveName(kTexture)};
    Put(229360, glass);
    const HGrDevice device = OpenDevice();
    ASSERT_TRUE(device);
    ASSERT_FALSE(PostProcGetSurface(POST_SURFACE_SCENE));
    PreEnvironment* scene = PreEnvironmentCreate(3);
    scene->Load();
    scene->Start();
    std::vector<uint32_t> pixels;
    RenderFrames(device, scene, 0.1f, &pixels);
    ASSERT_EQ(pixels.size(), kWidth * kHeight);
    // The glass's near face fills the view; the left edge at mid-height shows what is drawn.
    const uint32_t left = pixels[(kHeight / 2) * kWidth + 4];
    EXPECT_TRUE(IShowsBloomed(left, kFog, 0.5f)) << std::hex << "pixel 0x" << left;
    scene->Release();
    ICloseDevice(device);
}

// The pregame's four backdrop scenes through the OpenGL ES 3 back end on Mesa (a pbuffer): each
// scene built from its model files (boxes of one colour, Tests/Support/BackdropScene.h), loaded,
// started and drawn by the pregame camera's render step in the camera the scene gets (the first
// scene's login camera from its camera model, the others the selection's camera round the stand
// point), as in the pictures the reference program draws from the same values
// (scripts/make-backdrop-goldens), within the picture tests' tolerance.
#include "Tests/Support/BackdropScene.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrGlesModels.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Png.h"
#include "Vy/Ui/UiPregameBackdrop.h"
#include "Vy/Ui/UiPregameCamera.h"
#include "Vy/Ui/UiPregameScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace backdropscene;

constexpr uint32_t SIGNATURE = 0x4E5A0500;
constexpr uint32_t POINT_STAND = 0x8EBF, POINT_MARKER = 0x5F84D798;
constexpr uint32_t SEQ_CAMERA = 0x300016BD, SEQ_MARKER = 0x3001B0A7;
constexpr uint32_t FIRST_TEXTURE = 0x7100; // the boxes' one-colour textures, one a box

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class BackdropGlesTest : public GrGlesModelTest, public ::testing::WithParamInterface<unsigned>
{
protected:
    void SetUp() override
    {
        GrGlesModelTest::SetUp();
        m_resetModelTextures = true;
        OpenPicture(WIDTH, HEIGHT, m_dir.File("Vy.dat"));
    }
    void TearDown() override
    {
        PostProcResetForTests(); // the bloom's plain quad the scene's frames drew
        GrGlesModelTest::TearDown();
    }

    // Writes the model file as the file servers deliver it and expands it into the archive as a
    // download is.
    void PutModel(uint32_t file, const mdlfile::Model& model)
    {
        const std::vector<uint8_t> packed = mdlfile::Packed(model);
        ASSERT_TRUE(MdlBloat(file, (unsigned)packed.size(), packed.data(), nullptr)) << file;
    }

    // The scene's model files: a box each, the landscape with the stand point, and the first
    // scene's marker and camera model.
    void PutScene(const Scene& scene)
    {
        for (unsigned i = 0; i < scene.boxCount; ++i)
        {
            const Box& box = scene.boxes[i];
            const uint32_t texture = FIRST_TEXTURE + i;
            m_archive->Put(texture, ddsfile::OneColour(box.argb));
            mdlfile::Model m;
            mdlfile::Geometry g;
            g.modelSig = g.visSig = SIGNATURE;
            g.layered = {mdlfile::OneTextureMtl()};
            g.geosets = {mdlfile::BoxGeoset(0, {box.lo[0], box.lo[1], box.lo[2]},
                                            {box.hi[0], box.hi[1], box.hi[2]}, 0)};
            m.geometry = g;
            m.skeleton = mdlfile::StillSkeleton(
                {{0, 0, 0}, {scene.stand[0], scene.stand[1], scene.stand[2]}}, {1}, SIGNATURE);
            if (i == 0) // the landscape
                m.skeleton->actionPoints = {{{POINT_STAND, 0, 0, 0, 1, 0}}};
            m.texturePaths = {mdlfile::ArchiveName(texture)};
            PutModel(box.file, m);
        }
        if (!scene.loginCamera)
            return;
        // The marker: three points round the field and the stand, fourth, at its middle.
        mdlfile::Model marker;
        marker.geometry = mdlfile::Geometry{};
        marker.geometry->modelSig = marker.geometry->visSig = SIGNATURE;
        marker.geometry->layered = {mdlfile::OneTextureMtl()};
        marker.geometry->geosets = {mdlfile::QuadGeoset(0, -1, -1, 2, 0)};
        marker.skeleton = mdlfile::StillSkeleton(
            {{0, 0, 0}, {-200, -100, 0}, {200, -100, 0}, {0, -300, 0}, {0, -200, 0}}, {SEQ_MARKER},
            SIGNATURE);
        for (uint32_t i = 1; i <= 4; ++i)
            marker.skeleton->actionPoints.push_back({POINT_MARKER, 0, 0, 0, i, 0});
        marker.texturePaths = {mdlfile::ArchiveName(FIRST_TEXTURE)};
        PutModel(FILE_MARKER_1, marker);
        // The camera model: its camera 0 at the scene's position, turned as the file's default,
        // with the scene's field of view.
        mdlfile::Model camera = marker;
        camera.skeleton = mdlfile::StillSkeleton({{0, 0, 0}}, {SEQ_CAMERA}, SIGNATURE);
        mdlfile::Camera record;
        record.id = 0;
        const float words[8] = {
            scene.cameraPosition[0], scene.cameraPosition[1], scene.cameraPosition[2], 0, 0, 0, 1,
            scene.cameraFov};
        for (unsigned w = 0; w < 8; ++w)
            record.words[w] = FloatBits(words[w]);
        camera.cameras = std::vector<mdlfile::Camera>{record};
        PutModel(FILE_CAMERA_1, camera);
    }

    // The scene drawn by the pregame's render step: the login camera as the scene's path gives
    // it, or the selection camera once its springs have settled; the fourth frame read back.
    RgbImage Draw(const Scene& scene)
    {
        FrameInitializeForTests(WIDTH, HEIGHT);
        std::vector<uint32_t> pixels(WIDTH * HEIGHT);
        {
            UiPregameScene pregame(FrameCreate(0, 0, 5, FrameDefProc, 0, nullptr));
            FrameSetRect(pregame.frameId, {0, 0}, {(float)WIDTH, (float)HEIGHT});
            FrameLayoutPass();
            pregame.chapter = PreEnvironmentCreate(scene.preference);
            pregame.chapter->Load();
            pregame.chapter->Start();
            if (!scene.loginCamera)
            {
                UiPregameSetCameraMode(&pregame, PREGAME_CAMERA_MODE_SELECT);
                for (int second = 0; second < 60; ++second)
                    UiPregameCameraUpdate(&pregame, 1.0f);
                // The default height 70 is framed at its half: the span the camera sees is taller.
                EXPECT_FLOAT_EQ(pregame.lookAtOffset.target.y, SELECT_HEIGHT);
            }
            for (int frame = 0; frame < 4; ++frame)
            {
                UiPregameCameraRender(&pregame, 0);
                if (frame == 3)
                {
                    EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT,
                                                 pixels.data()),
                              1);
                }
                GrDevicePresent(m_device);
            }
        }
        FrameShutdown();
        return ImageFromArgb(WIDTH, HEIGHT, pixels.data());
    }

    TempDir m_dir;
};

} // namespace

TEST_P(BackdropGlesTest, TheSceneShowsItsModelsInItsCamera)
{
    const Scene& scene = SCENES[GetParam()];
    PutScene(scene);
    ASSERT_FALSE(HasFatalFailure());
    const RgbImage got = Draw(scene);
    PngWrite(TestOutputFile(scene.name), got);
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_BACKDROP_GOLDEN_DIR) + "/" + scene.name,
                                   TestOutputFile(std::string("failed-") + scene.name)));
}

INSTANTIATE_TEST_SUITE_P(Chapters, BackdropGlesTest, ::testing::Range(0u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& info)
                         { return "Chapter" + std::to_string(info.param + 1); });

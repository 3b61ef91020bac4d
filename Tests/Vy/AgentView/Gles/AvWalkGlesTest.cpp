// A character that has walked over sand, through the OpenGL ES 3 back end on Mesa (a pbuffer): its
// steps' footprints (cut along the ground's grid into their chunk and drawn with the footprint
// material from plain print art), its box, and its targeted overheads (the bar half full and the
// pointer, facing the eye) seen from behind and above, match the picture the reference program
// draws from Tests/Support/WalkScene.h (scripts/make-walk-golden), within the picture tests'
// tolerance (every channel within 2, at most 0.5 % of the pixels beyond: a print 1 unit narrower
// on each side differs over 0.8 %).
#include "Tests/Support/WalkScene.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Tests/Vy/AgentView/Gles/AvGlesScene.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvFootprint.h"

#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrTestModels.h"
#include "Tests/Support/Png.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace walkglestest
{

using namespace walkscene;
namespace oh = overheadscene;

class AvWalkGlesTest : public AvGlesSceneTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        StartScene(walkscene::WIDTH, walkscene::HEIGHT);
        if (HasFatalFailure())
            return;
        AvFake() = AvFakeWorld();
        AvWorldSetForTests(AvFakeTable());
        m_archive->Put(AV_FOOTPRINT_TEXTURE_FILE, ddsfile::Argb(PRINT_ART_WIDTH, PRINT_ART_HEIGHT, PrintArt));
        m_archive->Put(AV_CHAR_BAR_TEXTURE_FILE, ddsfile::Argb(256, 128, oh::BarArt));
        m_archive->Put(AV_CHAR_POINTER_TEXTURE_FILE,
                       ddsfile::Argb(oh::POINTER_ART_WIDTH, oh::POINTER_ART_HEIGHT, oh::PointerArt));
        AvFootprintInitialize();
        AvCharOverheadInit();
    }
    void TearDown() override
    {
        AvCharOverheadShutdown();
        AvFootprintShutdown();
        AvWorldSetForTests(nullptr);
        EndScene();
    }
};

TEST_F(AvWalkGlesTest, FootprintsBehindAWalkerWithItsBarAndPointer)
{
    const Vec3 eye = {EYE[0], EYE[1], EYE[2]}, target = {TARGET[0], TARGET[1], TARGET[2]};
    AvSetCamera(&eye, &target);
    // The steps as the character's footstep handling hands them on: the foot's point on the
    // ground, the walk's facing, the model's scale and the foot's kind (2 + the foot).
    const float facing[2] = {1, 0};
    for (const Step& s : STEPS)
    {
        const Vec3 foot = {s.x, s.y, 0};
        AvFootprintAdd(MapPoint{s.x, s.y, 0, 0}, &foot, facing, 1, 2 + (int)s.foot);
    }
    AvFootprintChunkInfo chunk;
    ASSERT_TRUE(AvFootprintGetChunk(0, 0, &chunk)) << "the steps' chunk";
    EXPECT_EQ(chunk.footprints, STEP_COUNT);
    EXPECT_GT(chunk.indices, 6 * STEP_COUNT) << "prints over grid lines are cut into more than two triangles";

    const HGrModel ground = GrTestSolidBox({STAND[0] - 1000, STAND[1] - 1000, 0}, {STAND[0] + 1000, STAND[1] + 1000, 10},
                                           SAND_ARGB);
    const HGrModel body = GrTestSolidBox({STAND[0] - CHAR_HALF, STAND[1] - CHAR_HALF, -CHAR_HEIGHT},
                                         {STAND[0] + CHAR_HALF, STAND[1] + CHAR_HALF, 0}, BODY_ARGB);
    AvCharOverhead overhead;
    AvCharOverheadCreate(&overhead);
    ASSERT_TRUE(overhead.bar && overhead.pointer);
    const Vec3 top = {STAND[0], STAND[1], -CHAR_HEIGHT};
    std::vector<uint32_t> pixels(walkscene::WIDTH * walkscene::HEIGHT);
    // The art loads from the archive over the first frames.
    for (unsigned frame = 1; frame <= 30; ++frame)
    {
        TArray<HGrModel> models(8);
        models.Add(ground);
        AvFootprintCollect(&models);
        ASSERT_EQ(models.Count(), 2u) << "the ground and the footprints' chunk";
        models.Add(body);
        AvCharOverheadDraw(&overhead, oh::FILL, top, AV_VIEW_FLAG_TARGET, CHAR_ARGB, &models);
        ASSERT_EQ(models.Count(), 5u) << "the bar and the pointer";
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)walkscene::WIDTH / walkscene::HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {UP[0], UP[1], UP[2]});
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &SAND_ARGB);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == 30)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, walkscene::WIDTH, walkscene::HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    AvCharOverheadClose(&overhead);
    HandleClose(body);
    HandleClose(ground);

    const RgbImage got = ImageFromArgb(walkscene::WIDTH, walkscene::HEIGHT, pixels.data());
    PngWrite(TestOutputFile("Walk.png"), got);
    // A print missing, misplaced, turned across the walk, drawn from the wrong row of its art or
    // with a gap where it was cut, and a bar or pointer out of place, differ over far more than
    // the tolerance's share of the picture.
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_AGENT_VIEW_GOLDEN_DIR) + "/Walk.png", "Walk.png"));
}

} // namespace walkglestest

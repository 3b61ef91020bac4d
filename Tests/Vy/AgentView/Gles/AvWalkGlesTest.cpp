// A character that has walked over sand, through the OpenGL ES 3 back end on Mesa (a pbuffer): its
// steps' footprints (cut along the ground's grid into their chunk and drawn with the footprint
// material from plain print art), its box, and its targeted overheads (the bar half full and the
// pointer, facing the eye) seen from behind and above, match the picture the reference program
// draws from Tests/Support/WalkScene.h (scripts/make-walk-golden), within the picture tests'
// tolerance (every channel within 2, at most 0.5 % of the pixels beyond: a print 1 unit narrower
// on each side differs over 0.8 %). The back end reads material files, so the prints take the
// detailed format and the module's material file; on a device that takes shader programs they
// take the layered material over the simple format. Both must draw the same picture.
#include "Tests/Support/WalkScene.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Tests/Vy/AgentView/Gles/AvGlesScene.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvFootprint.h"

#include "Engine/Gr/GrDevice.h"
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
        m_archive->Put(AV_CHAR_BAR_TEXTURE_FILE, ddsfile::Argb(256, 128, oh::BarArt));
        m_archive->Put(AV_CHAR_POINTER_TEXTURE_FILE,
                       ddsfile::Argb(oh::POINTER_ART_WIDTH, oh::POINTER_ART_HEIGHT, oh::PointerArt));
    }
    // The prints' art goes only into the file of the format's own picture. The print art's second
    // row is what the sand takes: the simple format takes it on most surfaces (code 0 here), the
    // detailed one only on code 48.
    void Start(bool detailed)
    {
        m_archive->Put(detailed ? AV_FOOTPRINT_DETAILED_TEXTURE_FILE : AV_FOOTPRINT_TEXTURE_FILE,
                       ddsfile::Argb(PRINT_ART_WIDTH, PRINT_ART_HEIGHT, PrintArt));
        AvFake().surface = detailed ? 48 : 0;
        // The back end takes shader programs as well as material files: a device that takes them
        // (or has no vertex shaders) draws prints with the layered material.
        const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS) | GR_CAPS_PROGRAMS;
        AvFootprintSetCapsForTests(detailed ? nullptr : &caps);
        AvFootprintInitialize();
        AvCharOverheadInit();
    }
    void WalkAndCompare(bool detailed);
    void TearDown() override
    {
        AvCharOverheadShutdown();
        AvFootprintShutdown();
        AvFootprintSetCapsForTests(nullptr);
        AvWorldSetForTests(nullptr);
        EndScene();
    }
};

void AvWalkGlesTest::WalkAndCompare(bool detailed)
{
    Start(detailed);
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
    EXPECT_EQ(chunk.detailed, detailed) << "the vertex format the device's capabilities ask for";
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
    const char* name = detailed ? "Walk.png" : "WalkLayered.png";
    PngWrite(TestOutputFile(name), got);
    // A print missing, misplaced, turned across the walk, drawn from the wrong row of its art or
    // with a gap where it was cut, and a bar or pointer out of place, differ over far more than
    // the tolerance's share of the picture.
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_AGENT_VIEW_GOLDEN_DIR) + "/Walk.png", name));
}

TEST_F(AvWalkGlesTest, FootprintsBehindAWalkerWithItsBarAndPointer)
{
    WalkAndCompare(true);
}

TEST_F(AvWalkGlesTest, FootprintsOfTheLayeredMaterialLookTheSame)
{
    WalkAndCompare(false);
}

// The detailed format's vertices carry the ground's normal and the print's frame: the tangent
// across the print (n x forward, half its width; against it for odd kinds) and the binormal
// against the walk (half its length), both times the surface's scale, and the surface's atlas row.
TEST_F(AvWalkGlesTest, DetailedPrintsCarryTheGroundsFrameScaledByTheSurface)
{
    Start(true);
    struct Case
    {
        uint32_t surface;
        int kind;
        float scale;
        unsigned row;
    } const cases[] = {
        {0, 2, 0.0f, 0}, {4, 2, 1.0f, 0}, {16, 3, 4.0f, 0}, {24, 2, 0.1f, 0}, {36, 0, 1.0f, 0},
        {44, 2, 0.15f, 0}, {48, 3, 4.0f, 1}, {52, 2, 1.0f, 0}, {200, 1, 1.0f, 0},
    };
    const float facing[2] = {1, 0};
    float x = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "surface " << c.surface << ", kind " << c.kind);
        AvFake().surface = c.surface;
        AvFootprintChunkInfo before{};
        AvFootprintGetChunk(0, 0, &before);
        // Inside one 96-unit cell, clear of its diagonal: the print is cut once along it, and its
        // first vertex is its first corner, c - R + F.
        const Vec3 foot = {x, 70, 0};
        x += 96;
        AvFootprintAdd(MapPoint{foot.x, foot.y, 0, 0}, &foot, facing, 1, c.kind);
        FootprintDetailedVertex v;
        ASSERT_TRUE(AvFootprintGetVertex(0, 0, before.vertices, &v)) << "the print's first vertex";
        const float side = (c.kind & 1) ? -1.0f : 1.0f;
        EXPECT_NEAR(v.position.x, foot.x + 7, 1e-3);
        EXPECT_NEAR(v.position.y, foot.y + 3.5f, 1e-3);
        EXPECT_NEAR(v.normal.z, -1, 1e-6);
        EXPECT_NEAR(v.tangent.x, 0, 1e-6);
        EXPECT_NEAR(v.tangent.y, -3.5f * c.scale * side, 1e-4);
        EXPECT_NEAR(v.binormal.x, -7.0f * c.scale, 1e-4);
        EXPECT_NEAR(v.binormal.y, 0, 1e-6);
        EXPECT_FLOAT_EQ(v.v, 0.5f * (float)c.row);
    }
}

} // namespace walkglestest

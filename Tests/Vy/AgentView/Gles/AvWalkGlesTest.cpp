// A character that has walked over sand, through the OpenGL ES 3 back end on Mesa (a pbuffer): its
// steps' footprints (cut along the ground's grid into their chunk and drawn with the footprint
// material from plain print art), its box, and its targeted overheads (the bar half full and the
// pointer, facing the eye) seen from behind and above, match the picture the reference program
// draws from Tests/Support/WalkScene.h (scripts/make-walk-golden), within the picture tests'
// tolerance (every channel within 2, at most 0.5 % of the pixels beyond: a print 1 unit narrower
// on each side differs over 0.8 %). The back end reads material files, so the prints take the
// detailed format and the module's material file; on a device that takes shader programs they
// take the layered material over the simple format. Both must draw the same picture. A foe's
// character view walking up to the same place over the same prints draws its own model, bar and
// pointer where the reference program's second picture (WalkView.png) has them.
#include "Tests/Support/WalkScene.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Tests/Vy/AgentView/Gles/AvGlesScene.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvFootprint.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvTrigger.h"
#include "Vy/Composite/Composite.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Gr/GrTestModels.h"
#include "Tests/Support/Png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

// The body of the walking character's view: a box model of the scene's measures about its point,
// its faces both ways round, one solid texture of the body's colour (file + 1), its pick cylinder
// as tall as the box.
void IWriteBoxModel(CTestArchive* files, uint32_t file)
{
    files->Put(file + 1, ddsfile::Argb(4, 4, [](unsigned, unsigned) { return BODY_ARGB; }));
    mdlfile::Geoset g;
    const float h = CHAR_HALF, top = -CHAR_HEIGHT;
    // Four corners per face: bottom, top, -x, +x, -y, +y.
    const float faces[6][4][3] = {
        {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}},
        {{-h, -h, top}, {h, -h, top}, {h, h, top}, {-h, h, top}},
        {{-h, -h, 0}, {-h, h, 0}, {-h, h, top}, {-h, -h, top}},
        {{h, -h, 0}, {h, h, 0}, {h, h, top}, {h, -h, top}},
        {{-h, -h, 0}, {h, -h, 0}, {h, -h, top}, {-h, -h, top}},
        {{-h, h, 0}, {h, h, 0}, {h, h, top}, {-h, h, top}},
    };
    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    std::vector<float> n, uv;
    for (unsigned f = 0; f < 6; ++f)
    {
        const uint16_t b = (uint16_t)(4 * f);
        for (unsigned c = 0; c < 4; ++c)
        {
            g.positions.insert(g.positions.end(), faces[f][c], faces[f][c] + 3);
            n.insert(n.end(), normals[f], normals[f] + 3);
        }
        uv.insert(uv.end(), {0, 0, 1, 0, 1, 1, 0, 1});
        for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
            g.indices.push_back((uint16_t)(b + i));
    }
    g.normals = mdlfile::PackDirections(n);
    mdlfile::SetTexCoords(&g, 1, uv);
    g.groupVertexCounts = {24};
    g.groupTransformCounts = {1};
    g.transforms = {0};
    mdlfile::Model m;
    mdlfile::Geometry geometry;
    geometry.layered = {mdlfile::OneTextureMtl()};
    geometry.geosets = {g};
    m.geometry = geometry;
    m.skeleton = mdlfile::Skeleton{};
    m.skeleton->tracks.resize(1);
    mdlfile::Sequence still;
    still.id = 0;
    still.end = 100000;
    m.skeleton->sequences = {still};
    m.skeleton->cylinders = {{0, CHAR_HALF, 0, 0}, {1, CHAR_HALF, CHAR_HEIGHT, 0}, {2, CHAR_HALF, CHAR_HEIGHT, 0}};
    m.texturePaths = {mdlfile::ArchiveName(file + 1)};
    HFile out = FileOpenArchiveId(HArchive(), file, 2, FILE_OPEN_WRITE, nullptr);
    const mdlfile::Bytes bytes = mdlfile::Expanded(m);
    FileWrite(out, bytes.data(), (unsigned)bytes.size());
    HandleClose(out);
}

// A foe's character view walking along +x up to STAND over the prints, targeted and half hurt:
// its model is stepped and drawn by the view where its agent stands, and the view places its bar
// (its health) and pointer over the top of its pick cylinder in its side's colour. The picture is
// the reference program's of the same scene with a foe's overheads.
TEST_F(AvWalkGlesTest, AWalkingFoesViewDrawsItsBodyBarAndPointerWhereItsAgentStands)
{
    Start(true);
    // No character client here: the view's class and composite record are nobody's.
    static const CompositeAgentProcs s_noCharClient = {
        [](uint32_t) -> const uint32_t* { return nullptr; },
        [](uint32_t, unsigned*, uint32_t*) { return false; },
        [](uint32_t) -> const uint32_t* { return nullptr; },
        [](uint32_t) { return 100u << 24; },
        nullptr,
    };
    CompositeSetAgentProcsForTests(&s_noCharClient);
    // The labels ask the character client for the name: a game session's, the scene's archive kept.
    std::unique_ptr<GameSession> session;
    const std::vector<unsigned> borrowed = AvSessionStart(&session, [this] {
        PropContextSet(nullptr);
        FileSetDefaultArchive(m_archive->Get());
    });
    ManagerInitialize();
    AvTriggerResetClock();
    AvCharInit();
    AvMapStop(); // out of town: a foe's bar shows
    const Vec3 eye = {EYE[0], EYE[1], EYE[2]}, target = {TARGET[0], TARGET[1], TARGET[2]};
    AvSetCamera(&eye, &target);
    const float facing[2] = {1, 0};
    for (const Step& s : STEPS)
    {
        const Vec3 foot = {s.x, s.y, 0};
        AvFootprintAdd(MapPoint{s.x, s.y, 0, 0}, &foot, facing, 1, 2 + (int)s.foot);
    }
    constexpr uint32_t kBodyFile = 0x4780, kAgent = 12;
    IWriteBoxModel(m_archive.get(), kBodyFile);
    const HModel body = ModelCreateFromFile(mdlfile::ArchiveName(kBodyFile).c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    for (int i = 0; i < 200 && !ModelIsLoaded(body); ++i)
    {
        TArray<HGrModel> list(8);
        ModelUpdate(body, 0, &list, 0);
    }
    ASSERT_TRUE(ModelIsLoaded(body));
    // The walk: 60 units a second along +x, from 90 short of where it stops.
    constexpr float kSpeed = 60, kDt = 0.05f;
    float x = STAND[0] - 90;
    AvFake().agents[kAgent] = {x, STAND[1], 0, {1, 0}, {kSpeed, 0}};
    AvCharDataGet(kAgent)->stats[AV_CHAR_STAT_HEALTH].value = oh::FILL; // half hurt before its view came
    auto* view = new CAvChar(kAgent, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_HOSTILE, 0);
    ManagerAddAgent(view);
    view->AttachModel(body, false);
    HandleClose(body);
    EXPECT_NEAR(view->PickHeight(), CHAR_HEIGHT, 1e-4) << "the model's pick cylinder";
    view->m_flags |= AV_VIEW_FLAG_TARGET; // as the selection marks it (its label is not drawn here)
    const HGrModel ground = GrTestSolidBox({STAND[0] - 1000, STAND[1] - 1000, 0}, {STAND[0] + 1000, STAND[1] + 1000, 10},
                                           SAND_ARGB);
    std::vector<uint32_t> pixels(walkscene::WIDTH * walkscene::HEIGHT);
    bool walked = false;
    // Until it stands at STAND, then the art loads from the archive over further frames.
    for (unsigned frame = 1; frame <= 60; ++frame)
    {
        x = std::min(x + kSpeed * kDt, STAND[0]);
        AvFake().agents[kAgent] = {x, STAND[1], 0, {1, 0}, {x < STAND[0] ? kSpeed : 0, 0}};
        view->Update(kDt);
        walked = walked || (view->m_animFlags & AV_CHAR_ANIM_MOVING);
        TArray<HGrModel> models(8);
        models.Add(ground);
        AvFootprintCollect(&models);
        ASSERT_TRUE(view->Draw(false, kDt, &models));
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)walkscene::WIDTH / walkscene::HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {UP[0], UP[1], UP[2]});
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &SAND_ARGB);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == 60)
        {
            EXPECT_EQ(models.Count(), 5u) << "the ground, the prints' chunk, the body, the bar and the pointer";
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, walkscene::WIDTH, walkscene::HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    EXPECT_TRUE(walked) << "the view took its agent's walk";
    EXPECT_NEAR(view->m_barFill, oh::FILL, 1e-3) << "the bar shows the health";
    EXPECT_NEAR(view->m_position.z, -VIEW_LIFT, 1e-3) << "over the scene's ground";
    EXPECT_NEAR(view->m_position.x, STAND[0], 1e-3);
    ManagerDestroyAgent(view);
    HandleClose(ground);
    AvCharShutdown();
    AvTriggerShutdown();
    ManagerShutdown();
    AvEffectPoolsDestroy();
    CompositeSetAgentProcsForTests(nullptr);
    AvSessionEnd(&session, borrowed);

    const RgbImage got = ImageFromArgb(walkscene::WIDTH, walkscene::HEIGHT, pixels.data());
    PngWrite(TestOutputFile("WalkView.png"), got);
    // A body drawn away from its agent's point, a bar over the wrong height or not filled by the
    // health, or overheads in another colour, differ over far more than the tolerance's share.
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_AGENT_VIEW_GOLDEN_DIR) + "/WalkView.png", "WalkView.png"));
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

// Agent views through the OpenGL ES 3 back end on Mesa (a pbuffer): three views over flat ground,
// gathered by the manager's visibility pass, the middle one targeted with its selection circle laid
// on the ground by the map overlay, a ground flag's ghost and a streak's ribbon, seen from straight
// above; it matches the picture the reference
// program draws from Tests/Support/AgentViewScene.h (scripts/make-agent-view-golden).
#include "Tests/Support/AgentViewScene.h"
#include "Tests/Vy/AgentView/AvShadowWorld.h"
#include "Tests/Vy/AgentView/Gles/AvGlesScene.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AvFlag.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvProj.h"
#include "Vy/AgentView/AvStreak.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Const/ConstSmall.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/Overlay/MapOverlay.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/Gr/GrTestModels.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace av = avscene;

namespace
{

constexpr uint32_t kPlateFile = 0x4700; // a plate's model, its texture at + 1 (two ids per view)

// A view standing on its agent that draws one plate model.
class CAvPlateView : public CAvAgent
{
public:
    CAvPlateView(uint32_t agent, HModel model) : CAvAgent(agent, AV_VIEW_TYPE_GADGET), m_plate(model)
    {
        m_shape[1] = {av::PICK_RADIUS, 100};
    }
    ~CAvPlateView() override { HandleCloseSafe(m_plate); }
    bool Draw(bool culled, float, TArray<HGrModel>* models) override
    {
        if (culled)
            return false;
        ModelMoveTo(m_plate, m_position);
        ModelUpdate(m_plate, 0, models, 0);
        return true;
    }
    bool Loaded() const { return ModelIsLoaded(m_plate); }
    void GetSelectStyle(bool, AvSelectStyle* style) override { *style = {av::RING_ARGB, AV_SELECT_ART_PLAIN}; }

private:
    HModel m_plate;
};

// A plate: a flat square of the half side, the scene's height over the model's point, on
// transform 0, drawn both ways up.
mdlfile::Geoset IPlateGeoset(float half)
{
    mdlfile::Geoset g;
    const float z = -av::BOX_HEIGHT;
    g.positions = {-half, -half, z, half, -half, z, half, half, z, -half, half, z};
    g.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    g.normals = mdlfile::PackDirections({0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1});
    mdlfile::SetTexCoords(&g, 1, {0, 0, 1, 0, 1, 1, 0, 1});
    g.groupVertexCounts = {4};
    g.groupTransformCounts = {1};
    g.transforms = {0};
    return g;
}

class AvSceneGlesTest : public AvGlesSceneTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        StartScene(av::WIDTH, av::HEIGHT);
        if (HasFatalFailure())
            return;
        AvFake() = AvFakeWorld();
        AvWorldSetForTests(AvFakeTable());
        AvTriggerResetClock();
        ManagerInitialize();
        m_archive->Put(AV_SELECT_TEX_FILE, ddsfile::Argb(av::RING_TEXELS, av::RING_TEXELS, av::RingTexel));
        AvSelectInitialize();
    }
    void TearDown() override
    {
        AvStreakShutdown();
        AvUtilShutdown();
        AvGhostShutdown(); // the flags' ghosts first
        AvFlagShutdown();
        AvTriggerShutdown();
        ManagerShutdown();
        AvSelectShutdown();
        AvEffectPoolsDestroy();
        AvWorldSetForTests(nullptr);
        EndScene();
    }

    // A plate model of the half side, standing still (sequence 0), its texture at file + 1.
    static mdlfile::Model IPlateModel(uint32_t file, float half)
    {
        mdlfile::Model m;
        mdlfile::Geometry geometry;
        geometry.layered = {mdlfile::OneTextureMtl()};
        geometry.geosets = {IPlateGeoset(half)};
        m.geometry = geometry;
        m.skeleton = mdlfile::Skeleton{};
        m.skeleton->tracks.resize(1);
        mdlfile::Sequence still;
        still.id = 0;
        still.end = 100000;
        m.skeleton->sequences = {still};
        m.texturePaths = {mdlfile::ArchiveName(file + 1)};
        return m;
    }

    // A plate model of one colour in the archive.
    void WritePlate(uint32_t file, float half, uint32_t argb)
    {
        m_archive->Put(file + 1, ddsfile::Argb(4, 4, [argb](unsigned, unsigned) { return argb; }));
        IWriteExpanded(file, IPlateModel(file, half));
    }

    // A model file as expanded on download.
    static void IWriteExpanded(uint32_t file, const mdlfile::Model& m)
    {
        HFile out = FileOpenArchiveId(HArchive(), file, 2, FILE_OPEN_WRITE, nullptr);
        const mdlfile::Bytes bytes = mdlfile::Expanded(m);
        FileWrite(out, bytes.data(), (unsigned)bytes.size());
        HandleClose(out);
    }

    // A model of the archive, loaded.
    static HModel ILoad(uint32_t file)
    {
        const HModel model = ModelCreateFromFile(mdlfile::ArchiveName(file).c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
        TArray<HGrModel> list(8);
        for (int i = 0; i < 100 && !ModelIsLoaded(model); ++i)
        {
            list.SetCount(0);
            ModelUpdate(model, 0, &list, 0);
        }
        return model;
    }

    // A view's plate, loaded.
    HModel LoadPlate(uint32_t file, uint32_t argb)
    {
        WritePlate(file, av::BOX_HALF, argb);
        return ILoad(file);
    }

    // What leaves the streak: a plate whose two transforms beside it carry the edge's action
    // points, EDGE_HALF to each side along y at the streak's height; the streak class's texture
    // of one colour beside it.
    HModel LoadStreakSource(uint32_t file)
    {
        m_archive->Put(av::STREAK_TEXTURE_FILE, ddsfile::Argb(4, 4, [](unsigned, unsigned) { return av::STREAK_ARGB; }));
        m_archive->Put(file + 1, ddsfile::Argb(4, 4, [](unsigned, unsigned) { return 0xFF000000u; }));
        mdlfile::Model m = IPlateModel(file, 1);
        m.skeleton->tracks.resize(3);
        m.skeleton->tracks[1].base[1] = -av::EDGE_HALF;
        m.skeleton->tracks[2].base[1] = av::EDGE_HALF;
        for (mdlfile::Track& t : m.skeleton->tracks)
            t.base[2] = -av::STREAK_HEIGHT;
        m.skeleton->actionPoints = {{AV_STREAK_EDGE_KEY, 0, 0, 0, 1, 0}, {AV_STREAK_EDGE_KEY, 0, 0, 0, 2, 0}};
        IWriteExpanded(file, m);
        return ILoad(file);
    }

};

} // namespace

TEST_F(AvSceneGlesTest, ThreeViewsTheTargetsCircleAFlagAndAStreakFromAbove)
{
    std::vector<CAvPlateView*> views;
    for (unsigned i = 0; i < 3; ++i)
    {
        const av::View& v = av::VIEWS[i];
        AvFakeAgent& agent = AvFake().agents[v.agent];
        agent.x = av::CENTRE[0] + v.x;
        agent.y = av::CENTRE[1] + v.y;
        views.push_back(new CAvPlateView(v.agent, LoadPlate(kPlateFile + 2 * i, v.argb)));
        ManagerAddAgent(views.back());
        ASSERT_TRUE(views.back()->Loaded()) << i;
    }
    const Vec3 eye = {av::CENTRE[0], av::CENTRE[1], -1000}, target = {av::CENTRE[0], av::CENTRE[1], 0};
    AvSetCamera(&eye, &target);
    ManagerUpdate(0.01f);
    views[av::TARGET]->SetTargeted(true);
    WritePlate(AvFlagGetModelFile(0), av::FLAG_HALF, av::FLAG_ARGB);
    const HModel source = LoadStreakSource(kPlateFile + 8);
    ASSERT_TRUE(ModelIsLoaded(source));
    const ConstStreakClass* streakClass = ConstStreakGetClass(av::STREAK_CLASS);
    ASSERT_EQ(streakClass->textureFileId, av::STREAK_TEXTURE_FILE) << "the scene's class";
    ASSERT_EQ(streakClass->alpha, av::STREAK_ALPHA);
    ASSERT_EQ(streakClass->hue | streakClass->saturation | streakClass->value, 0);
    AvFlagSet(0, {av::CENTRE[0] + av::FLAG[0], av::CENTRE[1] + av::FLAG[1], 0});

    std::vector<uint32_t> pixels(av::WIDTH * av::HEIGHT);
    const HGrModel ground = GrTestSolidBox({av::CENTRE[0] - 2 * av::HALF_VIEW, av::CENTRE[1] - 2 * av::HALF_VIEW, 0},
                                           {av::CENTRE[0] + 2 * av::HALF_VIEW, av::CENTRE[1] + 2 * av::HALF_VIEW, 10}, av::GROUND_ARGB);
    // The flag's model loads from its file over the first frames.
    const unsigned frames = 20;
    for (unsigned frame = 1; frame <= frames; ++frame)
    {
        ManagerUpdate(0.01f);
        // From straight above: the picture's x is the world's x and its up the world's y.
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-av::HALF_VIEW, -av::HALF_VIEW, av::HALF_VIEW, av::HALF_VIEW}, 2000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 1, 0});
        TArray<HGrModel> models(16);
        models.Add(ground);
        const MapOverlayBuilders builders = AvFlatGroundBuilders();
        if (m_map->overlays) // made with the map's first overlay
            MapOverlayUpdateAll(m_map->overlays, builders, 0.01f, &models);
        EXPECT_EQ(2u, models.Count()) << "the ground and the target's circle";
        TArray<HGrModel> gathered(16);
        ManagerGatherModels(0.01f, &gathered);
        EXPECT_EQ(3u, gathered.Count()) << "the three plates";
        for (HGrModel model : gathered)
            models.Add(model);
        if (frame == frames)
        {
            // Within this one frame the source moves the whole way: every segment is emitted at
            // the class's full alpha, none faded yet.
            const Vec3 from = {av::CENTRE[0] + av::STREAK_FROM[0], av::CENTRE[1] + av::STREAK_FROM[1], 0};
            TArray<HGrModel> unused(4);
            ModelMoveTo(source, from);
            ModelUpdate(source, 0, &unused, 0);
            AvStreakCreate(av::STREAK_CLASS, source, 0.05f, AV_STREAK_FLAG_LIST_ONLY, false);
            ASSERT_EQ(1u, AvStreakGetLiveCount()) << "the source's edge points found";
            ModelMoveTo(source, {av::CENTRE[0] + av::STREAK_TO, from.y, 0});
            unused.SetCount(0);
            ModelUpdate(source, 0, &unused, 0);
            TArray<HGrModel> streaks(4);
            EXPECT_TRUE(AvStreakUpdateAll(0.1f, &streaks));
            EXPECT_EQ(1u, streaks.Count()) << "the streak";
            for (HGrModel model : streaks)
                models.Add(model);
        }
        TArray<HGrModel> ghosts(4);
        AvGhostUpdateAll(0.01f, &ghosts);
        if (frame == frames)
        {
            EXPECT_EQ(1u, ghosts.Count()) << "the flag";
        }
        for (HGrModel model : ghosts)
            models.Add(model);
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        const uint32_t clear = 0xFF000000;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == frames)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, av::WIDTH, av::HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device); // the gathered models stay the manager's
    }
    HandleClose(ground);
    HandleClose(source);

    const RgbImage got = ImageFromArgb(av::WIDTH, av::HEIGHT, pixels.data());
    PngWrite(TestOutputFile("AgentViews.png"), got);
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_AGENT_VIEW_GOLDEN_DIR) + "/AgentViews.png", &golden));
    // The plates' edges fall on pixel edges; the ring's texture is filtered over its rim, where
    // the reference's ring is sharp: a pixel or so along each of its two edges may differ (some
    // 500 pixels), well under the ring's own 1700.
    const size_t differing = ImageCountDiffering(got, golden, 2);
    EXPECT_LE(differing, av::WIDTH * av::HEIGHT / 100) << "differing pixels; see " << TestOutputFile("AgentViews.png");
    // Inside each plate, in the middle of the ring and between the ring and the plate, the pictures
    // match within 2: a missing view, circle or one in the wrong place fails here.
    const auto near = [&](unsigned x, unsigned y)
    {
        for (unsigned c = 0; c < 3; ++c)
        {
            const int a = got.rgb[3 * (y * av::WIDTH + x) + c], b = golden.rgb[3 * (y * av::WIDTH + x) + c];
            if (a - b > 2 || b - a > 2)
                return false;
        }
        return true;
    };
    const double scale = av::WIDTH / (2 * av::HALF_VIEW);
    const float ringMiddle = av::PICK_RADIUS * (av::RING_INNER + av::RING_OUTER) / 2;
    const struct
    {
        double x, y; // world units from av::CENTRE, y up
        const char* what;
    } probes[] = {
        {av::VIEWS[0].x, av::VIEWS[0].y, "the first plate"},
        {av::VIEWS[1].x, av::VIEWS[1].y, "the target's plate"},
        {av::VIEWS[2].x, av::VIEWS[2].y, "the third plate"},
        {av::VIEWS[1].x + ringMiddle, av::VIEWS[1].y, "the ring, east"},
        {av::VIEWS[1].x, av::VIEWS[1].y - ringMiddle, "the ring, south"},
        {av::VIEWS[1].x + 20, av::VIEWS[1].y + 20, "inside the ring, beside the plate"},
        {av::VIEWS[0].x, av::VIEWS[0].y - ringMiddle, "no ring round the first plate"},
        {av::FLAG[0], av::FLAG[1], "the flag"},
        {av::STREAK_FROM[0] + 10, av::STREAK_FROM[1], "the streak's start"},
        {av::STREAK_TO - 10, av::STREAK_FROM[1], "the streak's end"},
        {(av::STREAK_FROM[0] + av::STREAK_TO) / 2, av::STREAK_FROM[1] + av::EDGE_HALF + 4, "beside the streak"},
    };
    for (const auto& p : probes)
    {
        const unsigned x = (unsigned)(av::WIDTH / 2 + p.x * scale), y = (unsigned)(av::HEIGHT / 2 - p.y * scale);
        EXPECT_TRUE(near(x, y)) << p.what << " (" << x << ", " << y << ")";
    }
}

// A bolt in flight, seen from the side: a projectile over the flat ground from 240 units before
// the centre to 240 after it in one second flies the arc of gravity 720 (z = t (-720 + 720 t) over
// the ground, z growing downward), so half way it passes over the centre 180 units up and a
// quarter of the way 120 units before it 135 up. The bolt is two upright squares of one colour
// across each other, so the side view shows it whole; probes find it at those places
// and not on the straight line between the ends.
TEST_F(AvSceneGlesTest, ABoltInFlightFollowsItsArc)
{
    constexpr uint32_t kBoltFile = kPlateFile + 20, kBoltArgb = 0xFFE03020, kSky = 0xFF000000;
    constexpr float kHalf = 8, kSpan = 240, kViewHalf = 160, kViewZ = -150;
    mdlfile::Model m = IPlateModel(kBoltFile, kHalf);
    mdlfile::Geoset& g = m.geometry->geosets[0];
    // Two squares across each other, upright: whichever of the model's axes flies forward, one
    // faces the side.
    g.positions = {-kHalf, 0, -kHalf, kHalf, 0, -kHalf, kHalf, 0, kHalf, -kHalf, 0, kHalf,
                   0, -kHalf, -kHalf, 0, kHalf, -kHalf, 0, kHalf, kHalf, 0, -kHalf, kHalf};
    g.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 4, 6, 5, 4, 7, 6};
    g.normals = mdlfile::PackDirections({0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0});
    mdlfile::SetTexCoords(&g, 1, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1});
    g.groupVertexCounts = {8};
    m_archive->Put(kBoltFile + 1, ddsfile::Argb(4, 4, [](unsigned, unsigned) { return kBoltArgb; }));
    IWriteExpanded(kBoltFile, m);
    const std::u16string name = mdlfile::ArchiveName(kBoltFile);
    ASSERT_TRUE(WaitUntil([&] {
        ModelPreloadUpdate();
        return ModelPreload(name.c_str());
    })) << "the bolt's model read";
    const Vec3 start = {av::CENTRE[0] - kSpan, av::CENTRE[1], 0}, end = {av::CENTRE[0] + kSpan, av::CENTRE[1], 0};
    const Projectile* flying = AvProjCreate(name.c_str(), &start, &end, 1.0f, 0);
    ASSERT_NE(flying, nullptr);
    // Its model and texture load over the first frames, before it leaves.
    for (int frame = 0; frame < 100 && !ModelIsLoaded(flying->model); ++frame)
    {
        TArray<HGrModel> loading(4);
        AvProjUpdateAll(0, &loading);
    }
    ASSERT_TRUE(ModelIsLoaded(flying->model));

    // From the side, level with kViewZ: the picture's up is the world's up (-z).
    const Vec3 eye = {av::CENTRE[0], av::CENTRE[1] - 1000, kViewZ}, target = {av::CENTRE[0], av::CENTRE[1], kViewZ};
    const auto picture = [&](float dt) {
        TArray<HGrModel> models(4);
        AvProjUpdateAll(dt, &models);
        EXPECT_EQ(models.Count(), 1u) << "the bolt";
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-kViewHalf, -kViewHalf, kViewHalf, kViewHalf}, 2000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &kSky);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        std::vector<uint32_t> pixels(av::WIDTH * av::HEIGHT);
        EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, av::WIDTH, av::HEIGHT, pixels.data()), 1);
        GrDevicePresent(m_device);
        return pixels;
    };
    // The pixel of a point of the flight's plane, `along` from the centre and `height` over the ground.
    const auto at = [&](const std::vector<uint32_t>& pixels, float along, float height) {
        const float scale = (float)av::WIDTH / (2 * kViewHalf);
        const int px = (int)std::lround(av::WIDTH / 2.0f + along * scale);
        const int py = (int)std::lround(av::HEIGHT / 2.0f - (height + kViewZ) * scale);
        return pixels[(size_t)py * av::WIDTH + (size_t)px] & 0xFFFFFF;
    };
    const uint32_t bolt = kBoltArgb & 0xFFFFFF;
    // A quarter of the way: the left or right side of the picture, as the view's axes turn it.
    std::vector<uint32_t> quarter = picture(0.25f);
    EXPECT_NE(at(quarter, -120, 135) == bolt, at(quarter, 120, 135) == bolt)
        << "on one side of the centre, 135 up: " << PngWrite(TestOutputFile("BoltQuarter.png"), ImageFromArgb(av::WIDTH, av::HEIGHT, quarter.data()));
    EXPECT_NE(at(quarter, -120, 0), bolt);
    EXPECT_NE(at(quarter, 120, 0), bolt);
    const std::vector<uint32_t> half = picture(0.25f);
    EXPECT_EQ(at(half, 0, 180), bolt) << "over the centre, 180 up: "
                                      << PngWrite(TestOutputFile("BoltHalf.png"), ImageFromArgb(av::WIDTH, av::HEIGHT, half.data()));
    EXPECT_NE(at(half, 0, 0), bolt) << "not on the straight line";
    EXPECT_NE(at(half, 0, 150), bolt) << "nor below its arc";
    AvProjShutdown();
}


// The loading screen's picture of the loaded map, as the player sees it: under the private X
// server, through the graphics core and the OpenGL ES 3 back end on the X11 main window, a map
// whose terrain shows the boxes of LoadingScene.h is loaded, and a travel within it starts the
// loading screen, which draws the map from its mission camera, reads the screen back, shrinks it
// to its texture and shows it stretched over the screen. The window read back matches the golden
// picture that the reference program draws from the scene's values with raw OpenGL ES
// (Tools/UiGolden/MakeLoadingGolden, scripts/make-loading-golden): every channel within 16, at
// most 1 % of the pixels beyond. The round trip through a 1024 x 512 texture softens every edge
// by a row or two (about 0.5 % of the picture); the marker alone covers about 5 %, so a mirrored
// picture (about 10 % beyond), a flipped one, or the region's art in its place fails.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/Loading/LdFrame.h"

#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Map/Map.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Support/Gr/GrTestModels.h"
#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/LoadingScene.h"

#include <string>
#include <vector>

namespace
{

namespace scene = loadingscene;

// Shows through wherever nothing covers the screen.
constexpr uint32_t GROUND_CLEAR = 0xFFFF00FF;

struct ILoadingShot
{
    frwin::GroundFrame ground;
    std::string mapFile;
    std::vector<HGrModel> boxes;
};

ILoadingShot* s_shot = nullptr;

// The map's terrain shows the scene's boxes.
void ICollectBoxes(Terrain*, unsigned, TArray<HGrModel>* models)
{
    for (HGrModel box : s_shot->boxes)
        models->Add(box);
}

void IBuildScene()
{
    CtlStartup();
    PrefResetForTests();
    s_shot->ground.clear = GROUND_CLEAR;
    s_shot->ground.Create(scene::WIDTH, scene::HEIGHT);

    for (const scene::Box& box : scene::BOXES)
        s_shot->boxes.push_back(GrTestSolidBox({box.lo[0], box.lo[1], box.lo[2]},
                                               {box.hi[0], box.hi[1], box.hi[2]}, box.argb));
    MapTerrainServices terrain = MapTerrainApi();
    terrain.collectModels = ICollectBoxes;
    MapRegisterTerrain(MapGetComponentRow(MAP_COMPONENT_TERRAIN), terrain);
    ASSERT_TRUE(MapCreate(FromUtf8(s_shot->mapFile).c_str(), 0, nullptr, 0));
}

class LdMapPicture : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        ASSERT_TRUE(m_archive.Open(m_dir.File("Vy.dat")));
        // A map of four chunks around the origin whose mission camera is the scene's.
        using namespace mapfile;
        Container map;
        map.Data(HEADER, STAGE_BLOATED, Header());
        map.Data(PARAMS, STAGE_BLOATED, Params(-6144, -6144, 6144, 6144));
        map.Data(MISSION, STAGE_BLOATED,
                 Mission({scene::EYE[0], scene::EYE[1], scene::EYE[2]},
                         {scene::TARGET[0], scene::TARGET[1], scene::TARGET[2]}, {}, {}, {}));
        m_shot.mapFile = m_dir.File("scene.map");
        WriteFileBytes(m_shot.mapFile, map.Save());
    }

    void TearDown() override
    {
        if (m_started)
        {
            evtest::IRunInContext(
                []
                {
                    MapDestroy();
                    for (HGrModel box : s_shot->boxes)
                        HandleClose(box);
                    s_shot->boxes.clear();
                    MapComponentsResetForTests();
                });
            Schedule();
        }
        FrameWindowFixture::TearDown();
        CtlShutdown();
        s_shot = nullptr;
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            ScheduleAfter(16);
    }

    TempDir m_dir;
    ILoadingShot m_shot;
    CTestArchive m_archive;
};

TEST_F(LdMapPicture, ATravelWithinTheLoadedMapShowsItFromTheMissionCamera)
{
    Start(scene::WIDTH, scene::HEIGHT, true, IBuildScene);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != scene::WIDTH; ++i)
        ScheduleAfter(16);
    ASSERT_EQ(FrameGetScreenDims().x, (float)scene::WIDTH);
    ASSERT_EQ(FrameGetScreenDims().y, (float)scene::HEIGHT);
    Frames(2);

    evtest::IRunInContext(
        []
        {
            ASSERT_TRUE(MapIsCreated());
            const LdFrameParam param = {12, 1, 0};
            const unsigned loading =
                FrameCreate(s_shot->ground.frame, 0, 1, LdFrameProc, (uintptr_t)&param, nullptr);
            FrameSetRect(loading, {0, 0}, {(float)scene::WIDTH, (float)scene::HEIGHT});
            // The one child that draws over the picture here (the archive holds no art and no
            // strings): the progress bar.
            FrameShow(FrameGetChild(loading, LD_CHILD_PROGRESS), false);
        });
    Frames(10);
    m_shot.ground.capture = true;
    ScheduleAfter(16);
    m_shot.ground.capture = false;
    ASSERT_FALSE(m_shot.ground.picture.Empty());
    const RgbImage got = m_shot.ground.picture.Rgb();
    PngWrite(TestOutputFile("LdMapPicture.png"), got);
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_LOADING_GOLDEN_DIR) + "/LdMapPicture.png", &golden));
    const size_t differing = ImageCountDiffering(got, golden, 16);
    EXPECT_LE(differing, (size_t)scene::WIDTH * scene::HEIGHT / 100);
    if (HasFailure())
        PngWrite(TestOutputFile("LdMapPicture-failed.png"), got);
}

} // namespace

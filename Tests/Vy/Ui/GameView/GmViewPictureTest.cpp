// The game view's picture as the player sees it: under the private X server, through the
// graphics core and the OpenGL ES 3 back end on the X11 main window, a map whose terrain shows the
// boxes of GameViewScene.h is loaded, the game view is created under the Game frame and given the
// scene's camera, and draws the map through its view transform. The window read back matches the
// golden picture that the reference program draws from the scene's values with raw OpenGL ES
// (Tools/UiGolden/MakeGameViewGolden, scripts/make-game-view-golden) within the picture
// tolerance. A mirrored, flipped or wrongly fitted picture moves the box and the marker.
//
// The desktop HUD over the same map: the view builds its HUD with the parts of HudScene.h drawn as
// flat boxes and the form of the game view's content laying them out; the golden is the map's
// picture with the boxes painted at the form's rects by the same reference program. A part the
// HUD does not build, places elsewhere or draws under another shows as a wrong box.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/GameView/GmView.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Map/Map.h"
#include "Vy/Pref/Pref.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Support/Gr/GrTestModels.h"
#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/CamWorldFake.h"
#include "Tests/Support/Ui/ViewWorldQuiet.h"
#include "Tests/Support/Ui/HudWorldFake.h"
#include "Tests/Support/Ui/GameViewScene.h"
#include "Tests/Support/Ui/HudScene.h"
#include "Tests/Support/Ui/UiContent.h"

#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/UiDraw.h"

#include <string>
#include <vector>

namespace
{

namespace scene = gameviewscene;

struct IViewShot
{
    unsigned game = 0;
    unsigned view = 0;
    bool capture = false;
    std::string mapFile;
    std::vector<HGrModel> boxes;
    frwin::WindowPicture picture;
};

IViewShot* s_viewShot = nullptr;
uint32_t s_viewEntry = 0;

uintptr_t IShotGameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
            return 0;
        case FRAME_MSG_RENDER_DONE:
            if (s_viewShot->capture)
                s_viewShot->picture.Read(scene::WIDTH, scene::HEIGHT);
            return 0;
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

void IShotCollectBoxes(Terrain*, unsigned, TArray<HGrModel>* models)
{
    for (HGrModel box : s_viewShot->boxes)
        models->Add(box);
}

const GmViewWorld s_shotViewWorld = ViewWorldQuiet();

// The HUD parts the scene draws, by the form name of the child that holds each.
struct IHudSceneChild
{
    GmHudPart part;
    uint32_t code;
    const char16_t* name;
};
const IHudSceneChild HUD_SCENE_CHILDREN[] = {
    {GM_HUD_PART_START_MENU_BAR, 121, u"StartMenuBar"}, {GM_HUD_PART_WEAPON_BAR, 125, u"WeaponBar"},
    {GM_HUD_PART_SKILL_BAR, 112, u"SkillBar"},          {GM_HUD_PART_BUNDLE, 11, u"Bundle"},
    {GM_HUD_PART_STAT_HEALTH, 120, u"StatHealth"},      {GM_HUD_PART_STAT_ENERGY, 119, u"StatEnergy"},
    {GM_HUD_PART_EFFECTS, 77, u"Effects"},              {GM_HUD_PART_SKILL_UPKEEP, 114, u"SkillUpkeep"},
    {GM_HUD_PART_SKILL_WARMUP, 115, u"SkillWarmup"},    {GM_HUD_PART_SKILL_MONITOR, 113, u"SkillMonitor"},
    {GM_HUD_PART_DAMAGE_MONITOR, 15, u"DamageMonitor"}, {GM_HUD_PART_NET_STATUS, 79, u"DnStat"},
    {GM_HUD_PART_TASK_TRACKER, 123, u"TaskTracker"},    {GM_HUD_PART_COMPASS, 14, u"Compass"},
    {GM_HUD_PART_MISSION_PROGRESS, 90, u"MissionProgress"}, {GM_HUD_PART_TARGET, 122, u"Target"},
    {GM_HUD_PART_LEVEL_PROGRESS, 85, u"LevelProgress"},
};

uint32_t IHudBoxColour(uint32_t code)
{
    for (const IHudSceneChild& child : HUD_SCENE_CHILDREN)
        if (child.code == code)
            for (const hudscene::Box& box : hudscene::BOXES)
                if (std::u16string(box.name) == child.name)
                    return box.argb;
    return 0;
}

// A HUD part of the scene: its rect in its box's colour.
uintptr_t IHudBoxProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
        if (content.layers & 1)
            UiAddSolidQuad(hdr.frameId, content.client, IHudBoxColour(FrameGetChildCode(hdr.frameId)), 0);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void IBuildViewScene()
{
    CtlStartup();
    PrefResetForTests();
    s_viewShot->game = FrameCreate(0, 0, 2, IShotGameProc, 0, u"Game");
    FrameSetRect(s_viewShot->game, {0, 0}, {(float)scene::WIDTH, (float)scene::HEIGHT});
    FrameRegisterMsg(s_viewShot->game, FRAME_MSG_RENDER_DONE);
    for (const scene::Box& box : scene::BOXES)
        s_viewShot->boxes.push_back(
            GrTestSolidBox({box.lo[0], box.lo[1], box.lo[2]}, {box.hi[0], box.hi[1], box.hi[2]}, box.argb));
    MapTerrainServices terrain = MapTerrainApi();
    terrain.collectModels = IShotCollectBoxes;
    MapRegisterTerrain(MapGetComponentRow(MAP_COMPONENT_TERRAIN), terrain);
    ASSERT_TRUE(MapCreate(FromUtf8(s_viewShot->mapFile).c_str(), 0, nullptr, 0));
}

class GmViewPicture : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_viewShot = &m_shot;
        m_camWorld.Install();
        GmViewWorldSetForTests(&s_shotViewWorld);
        GmViewResetForTests();
        // The world alone: the HUD's parts draw nothing here.
        GmHudWorldSetForTests(&HudWorldQuiet());
        GmMsgWorldSetForTests(&MsgWorldQuiet());
        GmKeyWorldSetForTests(&KeyWorldPlayer());
        HudQuietParts();
        ASSERT_TRUE(m_archive.Open(m_dir.File("Vy.dat")));
        using namespace mapfile;
        Container map;
        map.Data(HEADER, STAGE_BLOATED, Header());
        map.Data(PARAMS, STAGE_BLOATED, Params(-6144, -6144, 6144, 6144));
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
                    if (s_viewShot->view && FrameIsValid(s_viewShot->view))
                        FrameDestroy(s_viewShot->view);
                    MapDestroy();
                    for (HGrModel box : s_viewShot->boxes)
                        HandleClose(box);
                    s_viewShot->boxes.clear();
                    MapComponentsResetForTests();
                });
            Schedule();
        }
        FrameWindowFixture::TearDown();
        CtlShutdown();
        GmCamReset();
        GmViewWorldSetForTests(nullptr);
        GmHudWorldSetForTests(nullptr);
        GmMsgWorldSetForTests(nullptr);
        GmKeyWorldSetForTests(nullptr);
        GmHudPartsResetForTests();
        GmViewResetForTests();
        s_viewShot = nullptr;
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            ScheduleAfter(16);
    }

    // The window with the scene's map, the game view made on it with the scene's camera (the
    // game view's form loaded first when `withForm`), then its picture after a few frames against
    // the golden `name` of the game view's data.
    void ShowViewAgainstGolden(bool withForm, const std::string& name)
    {
        Start(scene::WIDTH, scene::HEIGHT, true, IBuildViewScene);
        for (int i = 0; i < 100 && FrameGetScreenDims().x != scene::WIDTH; ++i)
            ScheduleAfter(16);
        ASSERT_EQ(FrameGetScreenDims().x, (float)scene::WIDTH);
        ASSERT_EQ(FrameGetScreenDims().y, (float)scene::HEIGHT);
        evtest::IRunInContext(
            [withForm]
            {
                ASSERT_TRUE(MapIsCreated());
                if (withForm)
                    FrameLoadFormFile(CTestArchive::Name(uicontent::FORM_FILE_ID).c_str());
                s_viewShot->view = FrameCreate(s_viewShot->game, GM_VIEW_STYLES, 6, GmViewFrameProc,
                                               (uintptr_t)&s_viewEntry, nullptr);
                FrameSetDepth(s_viewShot->view, GM_VIEW_DEPTH);
                GmViewSetCamera(s_viewShot->view, {scene::EYE[0], scene::EYE[1], scene::EYE[2]},
                                {scene::TARGET[0], scene::TARGET[1], scene::TARGET[2]}, (float)scene::FOV);
            });
        Frames(10);
        m_shot.capture = true;
        ScheduleAfter(16);
        m_shot.capture = false;
        ASSERT_FALSE(m_shot.picture.Empty());
        const RgbImage got = m_shot.picture.Rgb();
        PngWrite(TestOutputFile(name), got);
        EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_GAME_VIEW_GOLDEN_DIR) + "/" + name,
                                       TestOutputFile(name.substr(0, name.size() - 4) + "-failed.png")));
    }

    CamWorldFake m_camWorld;
    TempDir m_dir;
    IViewShot m_shot;
    CTestArchive m_archive;
};

TEST_F(GmViewPicture, TheViewDrawsTheMapThroughItsCamera)
{
    ShowViewAgainstGolden(false, "GmViewScene.png");
    if (HasFatalFailure())
        return;
    // The ground under the middle of the view, as the player would stand on it.
    EXPECT_EQ(m_shot.picture.At(scene::WIDTH / 2.0f, scene::HEIGHT / 4.0f), 0x42A242u);
}

TEST_F(GmViewPicture, TheDesktopHudOverTheMap)
{
    m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
    // Every HUD element at the preferences' default of an open window: the form places them.
    static GmViewWorld s_openWorld = ViewWorldQuiet();
    s_openWorld.windowGet = [](unsigned, PrefWindow* w) { *w = {3, 0, 0, 0, 0}; };
    GmViewWorldSetForTests(&s_openWorld);
    for (const IHudSceneChild& child : HUD_SCENE_CHILDREN)
    {
        ASSERT_NE(IHudBoxColour(child.code), 0u);
        GmHudPartSetProc(child.part, IHudBoxProc);
    }
    ShowViewAgainstGolden(true, "GmViewHud.png");
    if (HasFatalFailure())
        return;
    // The skill bar's box along the bottom middle, the compass's at the lower right.
    EXPECT_EQ(m_shot.picture.At(500, 30), 0x0000FFu);
    EXPECT_EQ(m_shot.picture.At(930, 640), 0xFFFFFFu);
}

} // namespace

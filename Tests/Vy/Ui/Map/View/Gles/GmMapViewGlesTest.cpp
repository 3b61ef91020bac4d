// The map view's pictures through the graphics core and the OpenGL ES 3 back end on Mesa (a
// pbuffer): the scene of Tests/Support/Ui/MapViewScene.h (world 2, every parchment, satellite and
// chunk tile a flat colour of its own, a rectangle of explored cells) drawn as the world map draws
// it, its view rectangles from the world map's own camera:
// - the whole world (blend 0): the parchment tiles, the satellite tiles over them where the
//   character has been, and the fade border round the world's bounds;
// - the close view on a location (blend 1, one map unit a pixel): the chunk tiles around it;
// - the close view with the quest marker (the view's first marker: the right half of the marker
//   texture), upright at its point.
// Each is read back and compared with the golden picture the reference program draws with plain
// OpenGL ES from the scene's numbers (Tools/UiGolden/MakeMapViewGolden,
// scripts/make-map-view-golden), not from the view.
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (1,536 of the view's pictures, 3,932 of the window's). On Mesa the pictures match their
// goldens within 2 everywhere (the window's outside its turning marker), the explored area's soft
// edge and the filtered marker and arrow edges included; the allowance is for other rasterisers'
// rounding at those edges. A tile put one place off, mirrored or upside down
// changes a region of tens of thousands of pixels, the marker drawn upside down or from the
// wrong half its 576.
//
// Location tags and the player's arrow are frames of the world map, not the view's, and are not
// drawn here; the view's own layers with no art in the scene (overlay, drift, frontier) draw
// nothing.
//
// The map window, under the private X server on the main window: the window frame at its place on
// the screen, following the player at the game's zoom, its area map (the same view over the
// area's part of the world) with the active quest's marker, and the player's arrow, against the
// reference program's picture of the same tiles and arrow. The quest marker of the area map turns
// slowly (a turn in 16 seconds) with the frames drawn: the picture is compared outside the circle
// it turns in, and inside its inner circle it must show its half of the marker texture. The
// marker and the arrow are small beside the allowance, so their colours are probed as well.
// Beside the window stands a location's tag image (the image stack a world map tag shows) for a
// location an alliance holds: of its images only the owner's emblem has art that shows, and its
// four quarters are probed too (brightened, the mask unpacked, upright, at the frame's centre).
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/Map/View/GmMapView.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/MapViewScene.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Map/GmMapAreaLayers.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Ui/Map/GmMapHelpers.h"
#include "Vy/Ui/Map/GmMapLocationTag.h"
#include "Vy/Ui/Map/GmMapTagImages.h"
#include "Vy/Ui/Map/GmMapMarkerLayer.h"
#include "Vy/Ui/Map/GmMapViewport.h"
#include "Vy/Ui/Map/GmMapWindow.h"
#include "Vy/Ui/Map/GmMapWorld.h"
#include "Vy/Ui/UiDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace
{

using namespace mapviewscene;

constexpr uint32_t SHADING_FILE = 52024, MARKER_FILE = 111829, ARROW_FILE = 23867;
constexpr unsigned SHADING_SIDE = 64;
// The art of the layers laid over the tiles, neutral: the overlay and the second drift layer darken
// the map by their colour (black leaves it), the first drift layer blends by its alpha (clear).
constexpr struct
{
    uint32_t file, argb;
} OVERLAY_FILES[] = {{72168, 0xFF000000}, {72304, 0xFF000000}, {78880, 0x00000000}, {78881, 0x00000000}};

std::vector<uint32_t> s_explored;

const MapChunkFiles kSceneFiles = {
    [](uint32_t, uint32_t x, uint32_t y) -> void* { return (void*)(uintptr_t)(y * 1000 + x + 1); },
    [](void*) { return true; },
    [](void* file) {
        const uint32_t key = (uint32_t)(uintptr_t)file - 1;
        const uint32_t colour = ChunkColour(key % 1000, key / 1000);
        return GrTextureCreateSolidColor(&colour);
    },
    [](void*) {},
    [](HGrMaterial material) { return GrDeviceValidateMaterial(HGrDevice(), material); },
    [] { return MapExploredGrid{s_explored.data(), (unsigned)s_explored.size(), GRID_X, GRID_Y}; },
};

const GmMapViewEnv kSceneEnv = {&kSceneFiles, nullptr, nullptr, nullptr};

uint32_t IArchiveId(const ConstArchiveName* name)
{
    const char16_t path[5] = {name->chars[0], name->chars[1], name->chars[2], name->chars[3], 0};
    return ExtractArchiveFileId(path, nullptr);
}

// The scene's files in the archive (the tiles, the chunk shading, the marker and the neutral art
// of the overlay and drift layers) and its explored cells.
void IPutScene(CTestArchive* archive)
{
    for (unsigned y = 0; y < PARCHMENT_Y; ++y)
        for (unsigned x = 0; x < PARCHMENT_X; ++x)
        {
            const uint32_t colour = ParchmentColour(x, y);
            archive->Put(IArchiveId(ConstWorldMapGetParchmentTile(WORLD, {x, y})),
                           ddsfile::Dxt3(PARCHMENT_FILE_SIDE, PARCHMENT_FILE_SIDE,
                                         [colour](unsigned, unsigned) { return colour; }));
        }
    for (unsigned y = 0; y < SATELLITE_Y; ++y)
        for (unsigned x = 0; x < SATELLITE_X; ++x)
        {
            const uint32_t colour = SATELLITE_COLOURS[y][x];
            archive->Put(IArchiveId(ConstWorldMapGetSatelliteTile(WORLD, {x, y})),
                           ddsfile::Dxt3(SATELLITE_SIDE, SATELLITE_SIDE,
                                         [colour](unsigned, unsigned) { return colour; }));
        }
    // The chunk tiles' shading as the content writes it: clear at u 0, full at u 1.
    archive->Put(SHADING_FILE, ddsfile::Dxt3(SHADING_SIDE, SHADING_SIDE, [](unsigned x, unsigned) {
                       return (0xFF * x / (SHADING_SIDE - 1)) << 24 | 0xFFFFFF;
                   }));
    archive->Put(MARKER_FILE, ddsfile::Dxt3(MARKER_FILE_WIDTH, MARKER_FILE_HEIGHT, [](unsigned x, unsigned y) {
                       if (x < MARKER_FILE_WIDTH / 2)
                           return MARKER_OTHER_HALF;
                       return y < MARKER_FILE_HEIGHT / 2 ? MARKER_UPPER : MARKER_LOWER;
                   }));
    archive->Put(ARROW_FILE, ddsfile::Dxt3(ARROW_FILE_SIDE, ARROW_FILE_SIDE, [](unsigned, unsigned y) {
                     return y < ARROW_FILE_SIDE / 2 ? ARROW_HEAD : ARROW_TAIL;
                 }));
    for (const auto& overlay : OVERLAY_FILES)
        archive->Put(overlay.file, ddsfile::Dxt3(4, 4, [&](unsigned, unsigned) { return overlay.argb; }));
    s_explored.assign(GRID_X * GRID_Y / 32, 0);
    for (unsigned y = EXPLORED[1]; y < EXPLORED[3]; ++y)
        for (unsigned x = EXPLORED[0]; x < EXPLORED[2]; ++x)
            s_explored[(y * GRID_X + x) / 32] |= 1u << (x % 32);
}

class GmMapViewGles : public GrGlesCoreTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        m_device = OpenDevice(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        IPutScene(m_archive.get());
    }
    void TearDown() override
    {
        m_view.reset();
        HandleCloseSafe(m_device);
        m_archive.reset();
        GrGlesCoreTest::TearDown();
        ExeIoShutdown();
    }

    // The world map's camera over the frame: the whole world at t 0, the close view round the
    // centre at t 1.
    static GmMapRectF CameraRect(float t, Vec2 centre)
    {
        GmMapWorldCamera camera;
        camera.bounds = {(int32_t)BOUNDS[0], (int32_t)BOUNDS[1], (int32_t)BOUNDS[2], (int32_t)BOUNDS[3]};
        camera.viewSize = {(float)WIDTH, (float)HEIGHT};
        camera.t = t;
        camera.centre.current = camera.centre.target = centre;
        return camera.Visible();
    }

    // The view made as the world map makes it, shown over the rectangle at the blend, a few
    // frames drawn (the files load), and the last read back.
    RgbImage Draw(const GmMapRectF& visible, float blend, bool marker)
    {
        // The device's surface is made at its first frame; the view's chunk material is checked
        // against it, as in the game, where the map opens on a running device.
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        GrDevicePresent(m_device);
        m_view = std::make_unique<GmMapView>(WORLD, GM_MAP_VIEW_FLAG_DRIFT, &kSceneEnv);
        m_view->SetBlend(blend);
        m_view->SetVisibleArea(visible);
        m_view->SetViewRect(visible);
        // The player far from the marker, so that it does not fade.
        m_view->SetReferencePoint({BOUNDS[2] - 1, BOUNDS[3] - 1});
        if (marker)
            m_view->SetMarkers(0, {MARKER_POINT[0], MARKER_POINT[1]}, {GM_MAP_ABSENT, GM_MAP_ABSENT});
        m_view->SetTransparency(1);
        std::vector<uint32_t> pixels((size_t)WIDTH * HEIGHT);
        for (unsigned frame = 0; frame < 8; ++frame)
        {
            m_view->Update(0);
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
            m_view->Draw();
            m_view->DrawMarker();
            if (frame == 7)
            {
                EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT, pixels.data()), 1);
            }
            GrDevicePresent(m_device);
        }
        return ImageFromArgb(WIDTH, HEIGHT, pixels.data());
    }

    static void ExpectGolden(const RgbImage& got, const std::string& name)
    {
        PngWrite(TestOutputFile(name), got);
        EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_MAP_VIEW_GOLDEN_DIR) + "/" + name,
                                       TestOutputFile(name.substr(0, name.size() - 4) + "-failed.png")));
    }

    HGrDevice m_device;
    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
    std::unique_ptr<GmMapView> m_view;
};

TEST_F(GmMapViewGles, TheWholeWorldShowsTheSatelliteWhereExploredOverTheParchment)
{
    ExpectGolden(Draw(CameraRect(0, {0, 0}), 0, false), "MapWhole.png");
}

TEST_F(GmMapViewGles, TheCloseViewShowsTheChunkTilesRoundALocation)
{
    ExpectGolden(Draw(CameraRect(1, {CLOSE_CENTRE[0], CLOSE_CENTRE[1]}), 1, false), "MapClose.png");
}

TEST_F(GmMapViewGles, TheQuestMarkerStandsUprightAtItsPoint)
{
    const RgbImage got = Draw(CameraRect(1, {CLOSE_CENTRE[0], CLOSE_CENTRE[1]}), 1, true);
    ExpectGolden(got, "MapMarker.png");
    // The marker is small beside the picture: its halves and its edge are checked on their own.
    // One map unit a pixel, the view's top-left corner at the close centre less half the frame.
    const auto at = [&](float dx, float dy) {
        const unsigned x = (unsigned)(MARKER_POINT[0] + dx - (CLOSE_CENTRE[0] - WIDTH / 2.0f));
        const unsigned y = (unsigned)(MARKER_POINT[1] + dy - (CLOSE_CENTRE[1] - HEIGHT / 2.0f));
        const uint8_t* p = &got.rgb[((size_t)y * got.width + x) * 3];
        return 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    };
    const float quarter = MARKER_SIDE / 4, outside = MARKER_SIDE / 2 + 2;
    EXPECT_EQ(at(0, -quarter), MARKER_UPPER);
    EXPECT_EQ(at(-quarter, quarter), MARKER_LOWER);
    EXPECT_EQ(at(quarter, quarter), MARKER_LOWER);
    const uint32_t ground = ChunkColour((unsigned)(MARKER_POINT[0] / CHUNK_SIDE), (unsigned)(MARKER_POINT[1] / CHUNK_SIDE));
    EXPECT_EQ(at(-outside, 0), ground);
    EXPECT_EQ(at(0, outside), ground);
}

// ---- The map window ---------------------------------------------------------------------------

// The game as the map window reads it: mission 7 of world 2, an outpost (the window asks the
// party and character clients about flags elsewhere), its area AREA, the player and the active
// quest where the scene puts them, the zoom WINDOW_ZOOM; no flags, heroes or markers. Mission
// TAG_MISSION is the tagged location of kind 7 in the guild location list.
const GmMapWorld kWindowGame = {
    [](uint32_t mission, GmMapMissionRow* out) {
        *out = {};
        out->world = WORLD;
        out->successor = MISSIONS;
        if (mission == TAG_MISSION)
        {
            out->type = 7;
            out->factionThreshold = TAG_KEY;
            out->locationKind = 4;
            return true;
        }
        out->gameRect = {(int32_t)AREA[0], (int32_t)AREA[1], (int32_t)AREA[2], (int32_t)AREA[3]};
        return mission == 7;
    },
    [](unsigned) -> uint32_t { return MISSIONS; },
    []() -> uint32_t { return MISSION_MAP_OUTPOST; },
    []() -> uint32_t { return WORLD; },
    []() -> uint32_t { return 7; },
    []() -> uint32_t { return 0; },
    [] { return false; },
    [] { return CharBitSet{nullptr, 0}; },
    []() -> uint32_t { return 0; },
    []() -> uint32_t { return MISSIONS; },
    []() -> uint32_t { return 0; },
    [] { return CharMapDims{GRID_X, GRID_Y}; },
    [] { return CharBitSet{s_explored.data(), (unsigned)s_explored.size()}; },
    [] { return Rect{0, 0, AREA_MAP_SIDE, AREA_MAP_SIDE}; },
    [](uint32_t) -> const GuildCliLocation* { return nullptr; },
};

const GmMapViewWorld kWindowView = {
    [] { return WINDOW_ZOOM; },
    [](float) {},
    [](uint32_t) { return GmMapRect{(int32_t)BOUNDS[0], (int32_t)BOUNDS[1], (int32_t)BOUNDS[2], (int32_t)BOUNDS[3]}; },
    [](Vec2* world) {
        *world = {WorldX(PLAYER[0]), WorldY(PLAYER[1])};
        return true;
    },
    []() -> uint32_t { return 0; },
    [](uint32_t, CharMarker*) { return 0; },
    [](uint32_t frameId) { return FrameGetRect(frameId); },
};

const GmMapLayerWorld kWindowLayers = {
    [](uint32_t* id, Vec2* at) {
        *id = 5;
        *at = {WorldX(QUEST[0]), WorldY(QUEST[1])};
        return true;
    },
    [] { return Vec2{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}; },
    [](unsigned*) -> const CharHero* { return nullptr; },
    [](unsigned*, CharMarker*) { return 0; },
    &kSceneEnv,
};

// The marker layer's game: no map markers.
const GmMapMarkerWorld kWindowMarkers = {
    [](unsigned*, CharMarker*) { return 0; },
    [](uint32_t, CharMarker*) { return 0; },
    [] { return 0; },
    [](uint32_t) {},
    []() -> uint32_t { return 0; },
};

// The tag's game: no mode, nothing completed; the alliance holding TAG_KEY shows emblem TAG_EMBLEM.
GuildCliLocation ITagOwner()
{
    GuildCliLocation owner{};
    owner.key = TAG_KEY;
    owner.emblem[5] = TAG_EMBLEM; // the emblem group: five colours and shapes, the image, the finish
    return owner;
}
const GuildCliLocation s_tagOwner = ITagOwner();

const GmMapTagWorld kWindowTag = {
    [] { return 0; },
    [](unsigned) { return CharBitSet{nullptr, 0}; },
    [](bool, uint32_t) -> uint32_t { return 0; },
    [] { return CharBitSet{nullptr, 0}; },
    [] { return CharBitSet{nullptr, 0}; },
    [](uint32_t mission) { return mission == TAG_MISSION && GmMapGetMissionRow(mission).factionThreshold == TAG_KEY ? &s_tagOwner : nullptr; },
};

// The tag's files: the owner's emblem, and clear art for the location's own image (list 15) and
// the faction background (list 14).
void IPutTagFiles(CTestArchive* archive)
{
    archive->Put(ConstGuildGetEmblem(TAG_EMBLEM), ddsfile::Argb(EMBLEM_FILE_SIDE, EMBLEM_FILE_SIDE, [](unsigned x, unsigned y) {
                     return EMBLEM_QUARTERS[y < EMBLEM_FILE_SIDE / 2 ? 0 : 1][x < EMBLEM_FILE_SIDE / 2 ? 0 : 1];
                 }));
    for (const unsigned list : {14u, 15u})
    {
        const GmMapImageLayout& layout = kGmMapImageLayouts[kGmMapImageLists[list].layout];
        archive->Put(kGmMapImageLists[list].file,
                     ddsfile::Dxt3(layout.artWidth, layout.artHeight, [](unsigned, unsigned) { return 0u; }));
    }
}

struct IWindowShot
{
    unsigned screen = 0, window = 0, tag = 0;
    bool capture = false;
    frwin::WindowPicture picture;
};
IWindowShot* s_windowShot = nullptr;

// The screen: black, the window over it.
uintptr_t IWindowScreenProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
        if (content.layers & 1)
            UiAddSolidQuad(hdr.frameId, content.client, CLEAR, 0);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_RENDER_DONE)
    {
        if (s_windowShot->capture)
            s_windowShot->picture.Read(SCREEN_WIDTH, SCREEN_HEIGHT);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void IBuildWindowScene()
{
    CtlStartup();
    PrefResetForTests();
    // The window asks the mission client whether the player observes.
    PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
    s_windowShot->screen = FrameCreate(0, 0, 2, IWindowScreenProc, 0, u"Screen");
    FrameSetRect(s_windowShot->screen, {0, 0}, {(float)SCREEN_WIDTH, (float)SCREEN_HEIGHT});
    FrameRegisterMsg(s_windowShot->screen, FRAME_MSG_RENDER_DONE);
}

class GmMapWindowPicture : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_windowShot = &m_shot;
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        IPutScene(m_archive.get());
        IPutTagFiles(m_archive.get());
        GmMapSetWorld(&kWindowGame);
        GmMapTagSetWorld(&kWindowTag);
        GmMapViewportSetWorld(&kWindowView);
        GmMapLayerSetWorld(&kWindowLayers);
        GmMapMarkerSetWorld(&kWindowMarkers);
    }
    void TearDown() override
    {
        if (m_started)
        {
            evtest::IRunInContext([] {
                if (s_windowShot->screen && FrameIsValid(s_windowShot->screen))
                    FrameDestroy(s_windowShot->screen);
                if (void* mission = PropGetSlot(PROP_SLOT_MISSION))
                {
                    MissionCliContextDestroy(mission);
                    PropSetSlot(PROP_SLOT_MISSION, nullptr);
                }
            });
            Schedule();
        }
        FrameWindowFixture::TearDown();
        CtlShutdown();
        GmCamReset();
        GmMapTagSetWorld(nullptr);
        GmMapMarkerSetWorld(nullptr);
        GmMapLayerSetWorld(nullptr);
        GmMapViewportSetWorld(nullptr);
        GmMapSetWorld(nullptr);
        m_archive.reset();
        s_windowShot = nullptr;
    }

    IWindowShot m_shot;
    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
};

TEST_F(GmMapWindowPicture, TheWindowShowsTheAreaRoundThePlayerWithTheQuestMarkerAndTheArrow)
{
    Start(SCREEN_WIDTH, SCREEN_HEIGHT, true, IBuildWindowScene);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != SCREEN_WIDTH; ++i)
        ScheduleAfter(16);
    ASSERT_EQ(FrameGetScreenDims().x, (float)SCREEN_WIDTH);
    ASSERT_EQ(FrameGetScreenDims().y, (float)SCREEN_HEIGHT);
    evtest::IRunInContext([] {
        // The arrow's direction in the golden is the untouched camera's.
        Vec3 eye{}, target{};
        float fov = 0;
        GmCamGetTransform(&eye, &target, &fov);
        ASSERT_EQ(eye.x, CAMERA_EYE[0]);
        ASSERT_EQ(eye.y, CAMERA_EYE[1]);
        ASSERT_EQ(target.x, CAMERA_TARGET[0]);
        ASSERT_EQ(target.y, CAMERA_TARGET[1]);
        s_windowShot->window = FrameCreate(s_windowShot->screen, 0, 3, GmMapWindowProc, 0, u"MapWindow");
        ASSERT_TRUE(s_windowShot->window);
        FrameSetRect(s_windowShot->window, {WINDOW_AT[0], WINDOW_AT[1]}, {WINDOW_SIDE, WINDOW_SIDE});
        static const uint32_t s_mission = TAG_MISSION;
        s_windowShot->tag = FrameCreate(s_windowShot->screen, 0x300, 4, GmMapLocationImageProc, (uintptr_t)&s_mission, nullptr);
        ASSERT_TRUE(s_windowShot->tag);
        FrameSetRect(s_windowShot->tag, {TAG_AT[0], TAG_AT[1]}, {TAG_SIZE[0], TAG_SIZE[1]});
    });
    if (HasFatalFailure())
        return;
    for (int i = 0; i < 10; ++i)
        ScheduleAfter(16);
    m_shot.capture = true;
    ScheduleAfter(16);
    m_shot.capture = false;
    ASSERT_FALSE(m_shot.picture.Empty());
    RgbImage got = m_shot.picture.Rgb();
    PngWrite(TestOutputFile("MapWindow.png"), got);

    // The marker's centre on the screen (pixels from the top-left), the window's view centred on
    // the player.
    const float mx = WINDOW_AT[0] + WINDOW_SIDE / 2 + (QUEST[0] - PLAYER[0]) * WINDOW_ZOOM;
    const float my = SCREEN_HEIGHT - WINDOW_AT[1] - WINDOW_SIDE / 2 + (QUEST[1] - PLAYER[1]) * WINDOW_ZOOM;
    const float inner = MARKER_SIDE / 2 * WINDOW_ZOOM, outer = inner * 1.5f + 2; // outer > inner x sqrt 2
    for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {-0.8f, 0.0f}, {0.8f, 0.0f}, {0.0f, -0.8f}, {0.0f, 0.8f}})
        EXPECT_EQ(m_shot.picture.At(mx + dx * inner, SCREEN_HEIGHT - 1 - (my + dy * inner)), MARKER_OTHER_HALF & 0xFFFFFF)
            << dx << ", " << dy;
    // The arrow is small beside the picture too: its head lies ahead of the player along the
    // camera's view (world y up, the screen's down), its tail behind.
    const float px = WINDOW_AT[0] + WINDOW_SIDE / 2, py = WINDOW_AT[1] + WINDOW_SIDE / 2; // y up
    const float vx = CAMERA_TARGET[0] - CAMERA_EYE[0], vy = CAMERA_TARGET[1] - CAMERA_EYE[1];
    const float length = std::sqrt(vx * vx + vy * vy);
    for (const auto& [along, colour] : {std::pair{12.0f, ARROW_HEAD}, {-8.0f, ARROW_TAIL}})
        EXPECT_EQ(m_shot.picture.At(px + along * vx / length, py + along * vy / length), colour & 0xFFFFFF) << along;
    // The tag's emblem is small too: the middle of each quarter shows that quarter's colour as
    // drawn, blended over the black screen, the upper left quarter at the upper left.
    for (unsigned row = 0; row < 2; ++row)
        for (unsigned column = 0; column < 2; ++column)
        {
            const uint32_t shown = EmblemShown(EMBLEM_QUARTERS[row][column]);
            const float quarter = TAG_EMBLEM_SIDE / 4;
            const uint32_t got = m_shot.picture.At(TAG_AT[0] + TAG_SIZE[0] / 2 + (column ? quarter : -quarter),
                                                   TAG_AT[1] + TAG_SIZE[1] / 2 + (row ? -quarter : quarter));
            for (unsigned shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR((int)(got >> shift & 0xFF), (int)((shown >> shift & 0xFF) * (shown >> 24) / 255), 2)
                    << "quarter " << row << "," << column << " bits " << shift;
        }
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_MAP_VIEW_GOLDEN_DIR) + "/MapWindow.png", &golden));
    ASSERT_EQ(golden.width, got.width);
    ASSERT_EQ(golden.height, got.height);
    for (unsigned y = 0; y < got.height; ++y)
        for (unsigned x = 0; x < got.width; ++x)
        {
            const float ex = (float)x + 0.5f - mx, ey = (float)y + 0.5f - my;
            if (ex * ex + ey * ey <= outer * outer)
                for (unsigned k = 0; k < 3; ++k)
                    got.rgb[((size_t)y * got.width + x) * 3 + k] = golden.rgb[((size_t)y * got.width + x) * 3 + k];
        }
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_MAP_VIEW_GOLDEN_DIR) + "/MapWindow.png",
                                   TestOutputFile("MapWindow-failed.png")));
}

} // namespace

// The world map: its camera (visible rectangle, clamp, conversions), which locations get tags and
// how the tags follow the zoom, where the information panel opens; and the panel on a fake game
// of world 2: tags kept 150 pixels beyond the view and dropped at 250, a held press zooming out
// where a move first drags, and travel (by the information panel, by a double click, to a guild
// hall, not to a port) with the panel closing half a second later.
#include "Tests/Vy/Ui/Map/GmMapLayerTestSupport.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Base/Os/OsInput.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vy/Ui/Map/GmMapInfo.h"
#include "Vy/Ui/Map/GmMapLocationTag.h"
#include "Vy/Ui/Map/GmMapWorld.h"
#include "Vy/Ui/UiDistrictCounts.h"
#include "Vy/Ui/UiGame.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <vector>

namespace
{

using namespace maptest;

// ---- Camera -----------------------------------------------------------------------------------

// World 2's bounds (0, 0)-(6144, 4608) in a frame of 600 x 400 pixels.
GmMapWorldCamera Camera(float t, Vec2 centre)
{
    GmMapWorldCamera c;
    c.bounds = {0, 0, 6144, 4608};
    c.viewSize = {600, 400};
    c.t = t;
    c.centre.current = c.centre.target = centre;
    return c;
}

TEST(GmMapWorldCamera, VisibleRectangleBlendsTheWholeWorldIntoTheCloseView)
{
    // Wider than tall: the factor fits the height, s = 4608 / 400 = 11.52.
    struct Case
    {
        float t;
        GmMapRectF expected;
    } cases[] = {
        {1, {700, 800, 1300, 1200}},                   // one map unit a pixel round the centre
        {0, {-384, 0, 6528, 4608}},                    // the bounds' height fills the frame
        // Halfway: centre (2036, 1652), half size (1878, 1252).
        {0.5f, {2036 - 1878.0f, 1652 - 1252.0f, 2036 + 1878.0f, 1652 + 1252.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        GmMapWorldCamera camera = Camera(c.t, {1000, 1000});
        const GmMapRectF r = camera.Visible();
        EXPECT_NEAR(r.x0, c.expected.x0, 0.01f);
        EXPECT_NEAR(r.y0, c.expected.y0, 0.01f);
        EXPECT_NEAR(r.x1, c.expected.x1, 0.01f);
        EXPECT_NEAR(r.y1, c.expected.y1, 0.01f);
    }
    // Cached until invalidated.
    GmMapWorldCamera camera = Camera(1, {1000, 1000});
    camera.Visible();
    camera.centre.current = {2000, 2000};
    EXPECT_EQ(camera.Visible().x0, 700);
    camera.Invalidate();
    EXPECT_EQ(camera.Visible().x0, 1700);
}

TEST(GmMapWorldCamera, ClampKeepsTheViewInsideTheBounds)
{
    struct Case
    {
        GmMapRect bounds;
        Vec2 target, expected;
    } cases[] = {
        {{0, 0, 6144, 4608}, {100, 50}, {300, 200}},        // pushed in from the corner
        {{0, 0, 6144, 4608}, {6100, 4600}, {5844, 4408}},   // and from the far corner
        {{0, 0, 6144, 4608}, {3000, 2000}, {3000, 2000}},   // inside: unchanged
        {{286, 190, 800, 300}, {0, 0}, {543, 245}},         // narrower than the view: centred
    };
    for (const Case& c : cases)
    {
        GmMapWorldCamera camera = Camera(1, c.target);
        camera.bounds = c.bounds;
        camera.centre.current = {1, 1};
        camera.Clamp(false);
        EXPECT_EQ(camera.centre.target.x, c.expected.x);
        EXPECT_EQ(camera.centre.target.y, c.expected.y);
        EXPECT_EQ(camera.centre.current.x, 1); // without snap the centre glides there
        camera.Clamp(true);
        EXPECT_EQ(camera.centre.current.x, c.expected.x);
        EXPECT_EQ(camera.centre.current.y, c.expected.y);
    }
}

TEST(GmMapWorldConversions, MapAndFramePixelsWithYUp)
{
    const GmMapRectF visible{700, 800, 1300, 1200};
    const Vec2 frame{600, 400};
    struct Case
    {
        Vec2 map, pixels;
    } cases[] = {
        {{700, 800}, {0, 400}},   // the map's top-left is the frame's top-left
        {{1300, 1200}, {600, 0}}, // the map's bottom-right at the frame's origin row
        {{1000, 900}, {300, 300}},
    };
    for (const Case& c : cases)
    {
        const Vec2 p = GmMapWorldMapToFrame(visible, frame, c.map);
        EXPECT_FLOAT_EQ(p.x, c.pixels.x);
        EXPECT_FLOAT_EQ(p.y, c.pixels.y);
        const Vec2 back = GmMapWorldFrameToMap(visible, frame, c.pixels);
        EXPECT_FLOAT_EQ(back.x, c.map.x);
        EXPECT_FLOAT_EQ(back.y, c.map.y);
    }
}

TEST(GmMapWorldTags, CompactAndEnabledByStateAndPhase)
{
    struct Case
    {
        uint32_t state, phase;
        bool compact, enabled;
    } cases[] = {
        {GM_MAP_WORLD_WHOLE, 3, true, true},        {GM_MAP_WORLD_CLOSE, 0, false, true},
        {GM_MAP_WORLD_CREATED, 3, false, true},     {GM_MAP_WORLD_DRAGGING, 0, false, false},
        {GM_MAP_WORLD_ZOOMING_IN, 2, true, false},  {GM_MAP_WORLD_ZOOMING_IN, 1, false, false},
        {GM_MAP_WORLD_ZOOMING_IN, 0, false, false}, {GM_MAP_WORLD_ZOOMING_OUT, 0, false, false},
        {GM_MAP_WORLD_ZOOMING_OUT, 1, true, false}, {GM_MAP_WORLD_ZOOMING_OUT, 2, true, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GmMapWorldTagCompact(c.state, c.phase), c.compact) << c.state << "/" << c.phase;
        EXPECT_EQ(GmMapWorldTagEnabled(c.state), c.enabled) << c.state;
    }
}

TEST(GmMapWorldInfoCorner, OpensTowardTheFrameCentre28PixelsFromThePin)
{
    const Vec2 panel{200, 100}, frame{800, 600};
    struct Case
    {
        Vec2 pin, corner;
    } cases[] = {
        {{100, 100}, {128, 128}},  // lower left: right and up
        {{700, 500}, {472, 372}},  // upper right: left and down
        {{400, 300}, {172, 172}},  // the centre itself: the smaller coordinates' side
        {{100, 500}, {128, 372}},
    };
    for (const Case& c : cases)
    {
        const Vec2 at = GmMapWorldInfoCorner(c.pin, panel, frame);
        EXPECT_EQ(at.x, c.corner.x);
        EXPECT_EQ(at.y, c.corner.y);
    }
}

// ---- The panel on a fake game -----------------------------------------------------------------

// World 2's missions 0, 7, 14, 30 and 33 (the first of its list): 0 is where the player is (its
// area the map rectangle (1000, 1000)-(1064, 1064), the map 6144 world units square); the others
// are placed by the tests. Every one is visited.
struct IWorldGame
{
    std::map<uint32_t, GmMapMissionRow> rows;
    std::vector<uint32_t> visited = std::vector<uint32_t>(2, 0xFFFFFFFF);
    std::vector<uint32_t> broadcast; // the last travel message's words
    uint32_t broadcastId = 0;
    uintptr_t hallRecord = 0;
    uint32_t hall = MISSIONS;
    uint8_t member[16] = {1, 2, 3};
    bool gameMaster = false;
    std::vector<Vec2> moves; // the game master's map moves sent
    uint32_t chapterOnePort = MISSIONS;
};
IWorldGame* s_world = nullptr;

const GmMapWorld kWorldGame = [] {
    GmMapWorld w = kLayerGame;
    w.missionRow = [](uint32_t mission, GmMapMissionRow* out) {
        const auto it = s_world->rows.find(mission);
        if (it == s_world->rows.end())
            return false;
        *out = it->second;
        return true;
    };
    w.world = []() -> uint32_t { return 2; };
    w.mission = []() -> uint32_t { return 0; };
    w.visitedMaps = [] { return CharBitSet{s_world->visited.data(), (unsigned)s_world->visited.size()}; };
    w.chapterPort = [](unsigned chapter) { return chapter == 1 ? s_world->chapterOnePort : MISSIONS; };
    return w;
}();

const GmMapPanelGame kPanelFake = {
    [](Vec2* world) {
        *world = {3072, 3072}; // map point (1032, 1032)
        return true;
    },
    [] { return Vec2{0, 1}; },
    [] { return s_world->gameMaster; },
    []() -> uint32_t { return 1; },
    [] { return s_world->hall; },
    []() -> const uint8_t* { return s_world->member; },
    [](uint32_t, int32_t* territory, uint32_t* language) {
        *territory = 2;
        *language = 4;
    },
    [](uint32_t*, Vec2*, uint32_t*) { return false; },
    [](unsigned) -> uint32_t { return 0; },
    [](unsigned, uint32_t) {},
    [](Vec2 world) { s_world->moves.push_back(world); },
    &kNoChunksEnv,
};

const GmMapTagWorld kTagFake = {
    [] { return 0; },
    [](unsigned) { return CharBitSet{nullptr, 0}; },
    [](bool, uint32_t) -> uint32_t { return 0; },
    [] { return CharBitSet{nullptr, 0}; },
    [] { return CharBitSet{nullptr, 0}; },
    [](uint32_t) -> const GuildCliLocation* { return nullptr; },
};

uintptr_t ITravelCatcher(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_TRAVEL_MISSION)
    {
        const uint32_t* w = (const uint32_t*)wparam;
        s_world->broadcast.assign(w, w + 4);
        s_world->broadcastId = hdr.msgId;
        return 0;
    }
    if (hdr.msgId == UI_MSG_TRAVEL_DISTRICT)
    {
        s_world->hallRecord = wparam;
        s_world->broadcastId = hdr.msgId;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

GmMapMissionRow IRowAt(int32_t x, int32_t y)
{
    GmMapMissionRow row{};
    row.world = 2;
    row.type = 5;
    row.successor = MISSIONS;
    row.pinX = x;
    row.pinY = y;
    row.nameText = 1;
    return row;
}

class GmMapWorldPanelTest : public MapLayerFixture
{
protected:
    void SetUp() override
    {
        MapLayerFixture::SetUp();
        // The information panel's forms as the realm serves them.
        const std::string forms = m_dir.File("forms.txt");
        WriteFileBytes(forms, uicontent::Utf16File(uicontent::MapInfoFormText()));
        FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
        s_world = &m_world;
        GmMapMissionRow here = IRowAt(3000, 3000); // its pin far from the view
        here.gameRect = {1000, 1000, 1064, 1064};
        m_world.rows[0] = here;
        GmMapSetWorld(&kWorldGame);
        GmMapPanelSetGame(&kPanelFake);
        GmMapTagSetWorld(&kTagFake);
        InContext([this] {
            DistrictCountsCreate();
            m_catcher = FrameCreate(0, 0, 0x7EEE0002, ITravelCatcher, 0, nullptr);
            FrameRegisterMsg(m_catcher, UI_MSG_TRAVEL_MISSION);
            FrameRegisterMsg(m_catcher, UI_MSG_TRAVEL_DISTRICT);
        });
    }
    void TearDown() override
    {
        InContext([this] {
            if (m_panel && FrameIsValid(m_panel))
                FrameDestroy(m_panel);
            FrameDestroy(m_catcher);
            DistrictCountsDestroy();
        });
        GmMapPanelSetGame(nullptr);
        GmMapTagSetWorld(nullptr);
        s_world = nullptr;
        MapLayerFixture::TearDown();
        FrameFormResetForTests();
    }
    // The panel over 400 x 300 pixels: the close view round the player's point (1032, 1032)
    // shows the map rectangle (832, 882)-(1232, 1182).
    void Open()
    {
        m_panel = At(GmMapWorldProc, {0, 0, 400, 300}, 0, 2);
        ASSERT_TRUE(m_panel);
        Steps(3);
    }
    unsigned Tag(uint32_t mission) const { return FrameGetChild(m_panel, GM_MAP_WORLD_CHILD_TAG_FIRST + mission); }

    TempDir m_dir;
    IWorldGame m_world;
    unsigned m_panel = 0, m_catcher = 0;
};

TEST_F(GmMapWorldPanelTest, TagsOutsideTheViewAreKeptWithin200PixelsAndDroppedBeyond)
{
    m_world.rows[7] = IRowAt(1232 + 150, 1032); // 150 pixels right of the view
    m_world.rows[14] = IRowAt(1232 + 250, 1032); // 250 pixels right
    m_world.rows[30] = IRowAt(1000, 1100);       // inside
    m_world.rows[33] = IRowAt(1100, 1000);       // inside, but never visited
    m_world.visited[1] &= ~(1u << 1);
    Open();
    EXPECT_TRUE(Tag(7));
    EXPECT_FALSE(Tag(14));
    EXPECT_TRUE(Tag(30));
    EXPECT_FALSE(Tag(33));
    // The tag is centred on its location: (1000, 1100) is pixel (168, 82) from the bottom.
    FramePlacement placed{};
    FrameGetPlacement(Tag(30), &placed);
    EXPECT_NEAR((placed.x1 + placed.x2) / 2, 168, 0.5f);
    EXPECT_NEAR((placed.y1 + placed.y2) / 2, 82, 0.5f);
}

// The panel takes whatever room its parent offers, whatever its tags would need.
TEST_F(GmMapWorldPanelTest, TheMeasureRepliesTheRoomGiven)
{
    Open();
    for (const Vec2 room : {Vec2{640, 480}, Vec2{123.5f, 77.25f}, Vec2{20, 900}})
    {
        Vec2 size{-1, -1};
        InContext([&] { size = FrameMeasure(m_panel, room); });
        EXPECT_FLOAT_EQ(size.x, room.x);
        EXPECT_FLOAT_EQ(size.y, room.y);
    }
}

TEST_F(GmMapWorldPanelTest, AHeldPressZoomsOutAndAMoveFirstDragsInstead)
{
    m_world.rows[14] = IRowAt(1232 + 250, 1032); // only the whole world shows it
    Open();
    ASSERT_FALSE(Tag(14));
    // Moved 3 pixels before 0.2 s: a drag, which keeps the close view.
    Move(200, 150);
    Step();
    Down(200, 150);
    Step();
    Move(203, 150);
    Steps(20);
    Up(203, 150);
    Steps(5);
    EXPECT_FALSE(Tag(14));
    // Held still: after 0.2 s the panel zooms out and every location's tag is made.
    Down(200, 150);
    Steps(5); // 0.08 s
    EXPECT_FALSE(Tag(14));
    Steps(15);
    EXPECT_TRUE(Tag(14));
}

// The panel's clock is the frame system's update tick: while it zooms out, one tick of a second
// finishes the zoom: the tags stand where the whole world has them, and later frames leave them.
TEST_F(GmMapWorldPanelTest, TheUpdateTickDrivesThePanel)
{
    m_world.rows[30] = IRowAt(1000, 1100);
    Open();
    Move(200, 150);
    Step();
    Down(200, 150);
    Steps(14); // held past 0.2 s: the zoom out starts
    ASSERT_TRUE(Tag(30));
    const auto centre = [this] {
        FramePlacement placed{};
        FrameGetPlacement(Tag(30), &placed);
        return Vec2{(placed.x1 + placed.x2) / 2, (placed.y1 + placed.y2) / 2};
    };
    const FrameMsgUpdateTick tick{1.0f, 1.0f};
    InContext([&] { IFrameBroadcast(FRAME_MSG_UPDATE_TICK, (uintptr_t)&tick, 0); });
    const Vec2 whole = centre();
    Up(200, 150);
    Steps(40);
    const Vec2 later = centre();
    EXPECT_NEAR(whole.x, later.x, 0.5f);
    EXPECT_NEAR(whole.y, later.y, 0.5f);
}

TEST_F(GmMapWorldPanelTest, TravelByTheInformationPanelAndTheDoubleClick)
{
    m_world.rows[7] = IRowAt(1100, 1100);
    Open();
    ASSERT_TRUE(Tag(7));
    InContext([&] { FrameNotifyParent(Tag(7), GM_MAP_TAG_NOTIFY_CLICK, 0, 0); });
    const unsigned info = FrameGetChild(m_panel, GM_MAP_WORLD_CHILD_INFO);
    ASSERT_TRUE(info);
    // The pin (1100, 1100) is pixel (268, 82): the panel opens left of it and above it.
    const Rect frame = FrameGetRect(m_panel), r = FrameGetOuterRect(info);
    EXPECT_NEAR(r.x1 - frame.x0, 268 - 28, 0.5f);
    EXPECT_NEAR(r.y0 - frame.y0, 82 + 28, 0.5f);
    // At the size of its form (320 x 300 inside its edges), so that it lies wholly beside the pin,
    // not over it.
    EXPECT_GE(r.x1 - r.x0, 320);
    EXPECT_GE(r.y1 - r.y0, 300);

    ctltest::s_log.clear();
    InContext([&] { FrameNotifyParent(FrameGetChild(info, GM_MAP_INFO_CHILD_TRAVEL), 7, 0, 0); });
    EXPECT_EQ(m_world.broadcastId, UI_MSG_TRAVEL_MISSION);
    ASSERT_EQ(m_world.broadcast.size(), 4u);
    EXPECT_EQ(m_world.broadcast[0], 7u);
    EXPECT_FALSE(FrameIsValid(info));
    Steps(20); // 0.32 s
    EXPECT_EQ(Take({"n"}), ctltest::Log{});
    Steps(20);
    EXPECT_EQ(Take({"n"}), (ctltest::Log{"n7:1:0"})); // the close button closes the panel

    // A double click travels at once with the preferred district's territory and language.
    m_world.broadcast.clear();
    InContext([&] { FrameNotifyParent(Tag(7), GM_MAP_TAG_NOTIFY_DOUBLE_CLICK, 0, 0); });
    EXPECT_EQ(m_world.broadcast, (std::vector<uint32_t>{7, 2, 4, 0}));
}

// A frame that, like the game view over the full-screen map, registers the map window's key and
// swallows it; it counts the keys it gets.
unsigned s_swallowed = 0;
uintptr_t IKeySwallower(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_KEY_DOWN)
    {
        ++s_swallowed;
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(GmMapWorldPanelTest, TheMapWindowKeyGoesToThePanelBeforeAnotherFrameThatWantsIt)
{
    // The player's area lies beyond the world's map and its location has a pin: the panel takes
    // the map window's key for its embedded map. Zoomed out to the whole world, where the key changes
    // nothing (the embedded map needs the game).
    m_world.rows[0].gameRect = {1000, 100000, 1064, 100064};
    Open();
    ASSERT_TRUE(FrameGetChild(m_panel, GM_MAP_WORLD_CHILD_EMBED_BUTTON));
    // The physical keys U and Z mean the map window's key (182) and the world map's zoom (314).
    constexpr uint32_t kKeyU = 85, kKeyZ = 90;
    uint32_t remap[KEYS], plain[KEYS];
    FrameGetKeyRemapTable(KEYS, plain);
    std::copy(std::begin(plain), std::end(plain), std::begin(remap));
    remap[kKeyU] = 182;
    remap[kKeyZ] = 314;
    InContext([&] { FrameSetKeyRemapTable(KEYS, remap); });
    m_world.rows[14] = IRowAt(1232 + 250, 1032); // only the whole world shows it
    Key(kKeyZ);
    Steps(40);
    ASSERT_TRUE(Tag(14)) << "zoomed out";
    const unsigned swallower = At(IKeySwallower, {0, 0, 10, 10}, 0, 0, 0x33);
    // Above the panel, so that of two equal registrations its own would win.
    InContext([&] {
        FrameSetDepth(swallower, 5);
        FrameRegisterKey(swallower, 182, 4);
    });
    s_swallowed = 0;
    Key(kKeyU);
    EXPECT_EQ(s_swallowed, 0u);
    // Once the map is gone the other frame gets it.
    InContext([&] { FrameDestroy(m_panel); });
    Key(kKeyU);
    EXPECT_EQ(s_swallowed, 1u);
    InContext([&] {
        FrameDestroy(swallower);
        FrameSetKeyRemapTable(KEYS, plain);
    });
}

TEST_F(GmMapWorldPanelTest, AGuildHallTravelsByTheGuildAndAPortNever)
{
    GmMapMissionRow hall = IRowAt(1100, 1100);
    hall.type = 4;
    m_world.rows[7] = hall;
    m_world.hall = 7;
    GmMapMissionRow port = IRowAt(1000, 1100);
    port.flags = GM_MAP_MISSION_NO_TRAVEL;
    m_world.rows[30] = port;
    Open();
    ASSERT_TRUE(Tag(7));
    EXPECT_FALSE(Tag(30)); // no ports reached: a port shows no tag
    InContext([&] { FrameNotifyParent(Tag(7), GM_MAP_TAG_NOTIFY_DOUBLE_CLICK, 0, 0); });
    EXPECT_EQ(m_world.broadcastId, UI_MSG_TRAVEL_DISTRICT);
    EXPECT_EQ(m_world.hallRecord, (uintptr_t)m_world.member);

    // Another guild's hall shows no tag.
    m_world.hall = MISSIONS;
    InContext([&] { FrameBroadcastMsg(0x100000CB, 0, 0); });
    EXPECT_FALSE(Tag(7));
}

// A port is never travelled to by its own tag; its panel lists the reached ports of the other
// worlds (here chapter 1's, mission 40 on world 0), and Travel goes to the port chosen there,
// although it carries the port flag too.
TEST_F(GmMapWorldPanelTest, APortTravelsToThePortChosenInItsListOnly)
{
    GmMapMissionRow port = IRowAt(1100, 1100);
    port.flags = GM_MAP_MISSION_NO_TRAVEL;
    m_world.rows[30] = port;
    GmMapMissionRow far = IRowAt(500, 500);
    far.world = 0;
    far.flags = GM_MAP_MISSION_NO_TRAVEL;
    m_world.rows[40] = far;
    m_world.chapterOnePort = 40;
    Open();
    ASSERT_TRUE(Tag(30));
    InContext([&] { FrameNotifyParent(Tag(30), GM_MAP_TAG_NOTIFY_DOUBLE_CLICK, 0, 0); });
    EXPECT_EQ(m_world.broadcastId, 0u) << "a port's own tag is no destination";

    InContext([&] { FrameNotifyParent(Tag(30), GM_MAP_TAG_NOTIFY_CLICK, 0, 0); });
    const unsigned info = FrameGetChild(m_panel, GM_MAP_WORLD_CHILD_INFO);
    ASSERT_TRUE(info);
    ASSERT_TRUE(FrameGetChild(info, GM_MAP_INFO_CHILD_PORTS));
    InContext([&] { FrameNotifyParent(FrameGetChild(info, GM_MAP_INFO_CHILD_TRAVEL), 7, 0, 0); });
    EXPECT_EQ(m_world.broadcastId, UI_MSG_TRAVEL_MISSION);
    ASSERT_EQ(m_world.broadcast.size(), 4u);
    EXPECT_EQ(m_world.broadcast[0], 40u);
    EXPECT_EQ(m_world.broadcast[3], 0u); // any district
}

// A game master's Ctrl+Shift+T moves the character to the point under the pointer: pixel
// (300, 225) of the close view is map point (1132, 957), which lies 132 map units east and 43
// north of the area's corner (1000, 1000); at 96 world units a map unit from the map's west and
// north edges that is world point (12672, 6144 + 4128). An observer has no character: a server
// that makes an observer a game master gets a line in the log and no move.
TEST_F(GmMapWorldPanelTest, AGameMastersMoveKeySendsThePointerPointUnlessObserving)
{
    const struct
    {
        bool gameMaster, observer;
        std::vector<uint32_t> held;
        std::vector<Vec2> moves;
        bool logged;
    } cases[] = {
        {true, false, {OS_KEY_CTRL, OS_KEY_SHIFT}, {{12672, 10272}}, false},
        {true, false, {OS_KEY_CTRL}, {}, false}, // Shift not held
        {false, false, {OS_KEY_CTRL, OS_KEY_SHIFT}, {}, false},
        {true, true, {OS_KEY_CTRL, OS_KEY_SHIFT}, {}, true},
    };
    for (const auto& c : cases)
    {
        m_world.gameMaster = c.gameMaster;
        m_game.observer = c.observer;
        m_world.moves.clear();
        Open();
        Move(300, 225);
        Step();
        LogLines();
        for (uint32_t k : c.held)
            KeyDown(k);
        KeyDown('T');
        KeyUp('T');
        for (uint32_t k : c.held)
            KeyUp(k);
        Step();
        ASSERT_EQ(m_world.moves.size(), c.moves.size()) << c.gameMaster << c.observer << c.held.size();
        for (size_t k = 0; k < c.moves.size(); ++k)
        {
            EXPECT_NEAR(m_world.moves[k].x, c.moves[k].x, 1);
            EXPECT_NEAR(m_world.moves[k].y, c.moves[k].y, 1);
        }
        EXPECT_EQ(Logged(u"game master who observes"), c.logged) << c.gameMaster << c.observer;
        InContext([&] { FrameDestroy(m_panel); });
        Step();
    }
}

} // namespace

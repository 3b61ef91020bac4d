// The game view frame and its floating windows on a frame system without a device, with the
// platform, clock and preferences faked.
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmContext.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/GameView/GmViewKeys.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/CamWorldFake.h"
#include "Tests/Support/Ui/HudWorldFake.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Engine/Frame/FrameInput.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/Cinematic/CiScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <map>
#include <vector>

namespace
{

struct ViewFake
{
    static uint64_t now;
    static bool deck, observing, cinematic;
    static std::vector<uint32_t> disconnects;
    static std::map<unsigned, bool> flags;
    static std::map<unsigned, PrefWindow> windows;

    static uint64_t Now() { return now; }
    static bool Deck() { return deck; }
    static void Disconnect(uint32_t reason) { disconnects.push_back(reason); }
    static bool Observing() { return observing; }
    static bool Cinematic() { return cinematic; }
    static uint32_t mapKind, missionFlags;
    static uint32_t MapKind() { return mapKind; }
    static uint32_t MissionFlags() { return missionFlags; }
    static void Duties(float) {}
    static void Nothing() {}
    static void AgentUpdate(float) {}
    static void AgentModels(float, TArray<HGrModel>*) {}
    static uint32_t Controlled() { return 0; }
    static uint32_t player;
    static uint32_t Player() { return player; }
    static bool Flag(unsigned pref) { return flags[pref]; }
    static bool IsOpen(unsigned pref) { return windows[pref].flags & 1; }
    static void SetOpen(unsigned pref, bool open)
    {
        PrefWindow& w = windows[pref];
        w.flags = open ? (w.flags | 1) : (w.flags & ~1u);
    }
    static void Get(unsigned pref, PrefWindow* w)
    {
        auto it = windows.find(pref);
        *w = it == windows.end() ? PrefWindow{2, 0, 0, 0, 0} : it->second;
    }
    static void Set(unsigned pref, const PrefWindow& w) { windows[pref] = w; }
};
uint64_t ViewFake::now;
uint32_t ViewFake::player;
uint32_t ViewFake::mapKind, ViewFake::missionFlags;
bool ViewFake::deck, ViewFake::observing, ViewFake::cinematic;
std::vector<uint32_t> ViewFake::disconnects;
std::map<unsigned, bool> ViewFake::flags;
std::map<unsigned, PrefWindow> ViewFake::windows;

const GmViewWorld s_viewFakeWorld = {ViewFake::Now,      ViewFake::Deck,     ViewFake::Disconnect, ViewFake::Observing,
                                     ViewFake::Cinematic, ViewFake::MapKind, ViewFake::Duties,     ViewFake::Nothing,
                                     ViewFake::Nothing,  ViewFake::AgentUpdate, ViewFake::AgentModels,
                                     ViewFake::Controlled,
                                     ViewFake::Player,   ViewFake::Flag,     ViewFake::IsOpen,     ViewFake::SetOpen,
                                     ViewFake::Get,      ViewFake::Set,      ViewFake::MissionFlags,
                                     [](uint32_t, uint32_t) {}, []() {}, [](bool) {}};

// What the movement input told the character client, and where the camera's ray met the ground.
std::vector<std::string> s_walkCalls;
Vec2 s_rayScreen;

const GmWalkWorld s_viewWalkRecorder = {
    []() { return 1000u; },
    [](uint32_t player) { return player == 7 ? 1u : 0u; },
    [](uint32_t agent) { return agent == 1; },
    [](uint32_t) { return Vec2{0, 0}; },
    [](uint32_t) { return true; },
    []() { return Vec2{0, 1}; },
    []() { return Vec3{0, 1, 0}; },
    [](const Vec2& screen, Vec3* hit, uint32_t* plane)
    {
        s_rayScreen = screen;
        *hit = {120, 340, 0};
        *plane = 0;
        return true;
    },
    [](uint32_t) { return false; },
    []() { return 45.0f; },
    [](const Vec2& u, float, int forward, int strafe, bool)
    {
        char line[64];
        std::snprintf(line, sizeof line, "move %.0f,%.0f %d %d", u.x, u.y, forward, strafe);
        s_walkCalls.push_back(line);
    },
    [](const GmWalkPoint& p)
    {
        char line[64];
        std::snprintf(line, sizeof line, "point %.0f,%.0f", p.x, p.y);
        s_walkCalls.push_back(line);
    },
    [](float) {},
    []() { s_walkCalls.push_back("stop"); },
    [](const Vec2&) {},
    [](const GmWalkPoint&) {},
    [](unsigned, Vec2*) { return false; },
    [](const Vec3&) {},
    [](const Vec2&) {},
};

class GmViewTest : public ::testing::Test
{
protected:
    CamWorldFake m_camWorld;

    void SetUp() override
    {
        m_camWorld.Install();
        GmWalkWorldSetForTests(&WalkWorldQuiet());
        ViewFake::now = 1000000000;
        ViewFake::player = 0;
        ViewFake::mapKind = 1;
        ViewFake::missionFlags = 0;
        ViewFake::deck = ViewFake::observing = ViewFake::cinematic = false;
        ViewFake::disconnects.clear();
        ViewFake::flags.clear();
        ViewFake::windows.clear();
        ViewFake::flags[23] = ViewFake::flags[21] = true;
        GmViewWorldSetForTests(&s_viewFakeWorld);
        GmHudWorldSetForTests(&HudWorldQuiet());
        GmMsgWorldSetForTests(&MsgWorldQuiet());
        GmKeyWorldSetForTests(&KeyWorldPlayer());
        GmViewResetForTests();
        PrefResetForTests(); // the dialog skin reads its preferences
        FrameInitializeForTests(1024, 768);
        GrTransformResetForTests();
        m_game = FrameCreate(0, 0, 2, FrameDefProc, 0, u"Game");
        FrameSetRect(m_game, {0, 0}, {1024, 768});
    }

    void TearDown() override
    {
        FrameShutdown();
        GmCamReset();
        GmWalkWorldSetForTests(nullptr);
        GmKeyWorldSetForTests(nullptr);
        GmViewWorldSetForTests(nullptr);
        GmHudWorldSetForTests(nullptr);
        GmMsgWorldSetForTests(nullptr);
        GmViewDialogSetStartMenuUsable(nullptr);
        GmViewResetForTests();
        TextRecycleBuffers();
    }

    unsigned CreateView(uint32_t entry = 0)
    {
        m_entry = entry;
        m_view = FrameCreate(m_game, GM_VIEW_STYLES, 6, GmViewFrameProc, (uintptr_t)&m_entry, nullptr);
        return m_view;
    }

    // The game frame and a view over the whole of a 1280 x 1024 screen.
    unsigned CreateScreenView()
    {
        m_game = FrameCreate(0, 0, 2, FrameDefProc, 0, u"Game");
        FrameSetRect(m_game, {0, 0}, {1280, 1024});
        const unsigned view = CreateView();
        FrameSetRect(view, {0, 0}, {1280, 1024});
        return view;
    }

    // An engine message as the frame system delivers it to the view's procedure.
    uintptr_t Deliver(uint32_t msgId, uintptr_t wparam)
    {
        const FrameMsgHdr hdr = {m_view, msgId, nullptr, GM_VIEW_STYLES, 0, 0};
        return GmViewFrameProc(hdr, wparam, 0);
    }

    void Tick(float dt)
    {
        FrameMsgRenderTick tick = {dt, dt, nullptr};
        Deliver(FRAME_MSG_RENDER_TICK, (uintptr_t)&tick);
    }

    unsigned m_game = 0;
    unsigned m_view = 0;
    uint32_t m_entry = 0;
};

TEST_F(GmViewTest, AChildIsShownOnlyWhenEveryShowTypeLetsIt)
{
    const unsigned view = CreateView();
    const unsigned child = FrameCreate(view, 0, 50, FrameDefProc, 0, nullptr);
    GmViewSetShowMask(view, 50, false, GM_SHOW_GAME);
    GmViewSetShowMask(view, 50, false, GM_SHOW_HUD_LAYOUT);
    EXPECT_FALSE(FrameIsShown(child));
    GmViewSetShowMask(view, 50, true, GM_SHOW_GAME);
    EXPECT_EQ(GmViewGetShowMask(50), 1u << GM_SHOW_HUD_LAYOUT);
    EXPECT_FALSE(FrameIsShown(child));
    GmViewSetShowMask(view, 50, true, GM_SHOW_HUD_LAYOUT);
    EXPECT_TRUE(FrameIsShown(child));
    EXPECT_ASSERT(GmViewSetShowMask(view, 146, false, 0), "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    EXPECT_ASSERT(GmViewSetShowMask(view, 50, false, 4), "showType < SHOW_TYPES");
}

TEST_F(GmViewTest, TheHudRangesOfTheCinematicAndTheWorldMap)
{
    const unsigned view = CreateView();
    GmViewShowHud(view, GM_SHOW_WORLD_MAP, false);
    for (uint32_t code : {10u, 144u, 145u})
        EXPECT_EQ(GmViewGetShowMask(code), 0u) << code;
    for (uint32_t code : {11u, 99u, 143u})
        EXPECT_EQ(GmViewGetShowMask(code), 1u << GM_SHOW_WORLD_MAP) << code;
    GmViewShowHud(view, GM_SHOW_WORLD_MAP, true);
    GmViewShowHud(view, GM_SHOW_CINEMATIC, false);
    for (uint32_t code : {10u, 144u, 145u})
        EXPECT_EQ(GmViewGetShowMask(code), 1u << GM_SHOW_CINEMATIC) << code;
    EXPECT_EQ(GmViewGetShowMask(9), 0u);
    EXPECT_ASSERT(GmViewShowHud(view, GM_SHOW_GAME, false), "No valid case for switch variable '\"\"'");
}

TEST_F(GmViewTest, AnOpeningCinematicHidesTheHudUntilItEnds)
{
    const unsigned view = CreateView(GM_VIEW_ENTRY_CINEMATIC);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_AWAIT_CINEMATIC);
    EXPECT_EQ(GmViewGetShowMask(10), 1u << GM_SHOW_CINEMATIC);
    EXPECT_TRUE(FrameGetChild(view, GM_VIEW_CHILD_CINEMATIC_FX));
    FrameDestroy(view);
    CreateView(0);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_AWAIT_CINEMATIC);
    EXPECT_EQ(GmViewGetShowMask(10), 0u); // a new view starts from clear masks
}

// The cinematic client captures the game camera with its own record: the eye in the record, the
// look-at point and the field of view behind its two pointers. The view fills all three and
// writes nowhere else.
TEST_F(GmViewTest, TheCinematicCameraCaptureIsAnsweredInItsOwnRecord)
{
    const unsigned view = CreateView(0);
    const float inf = INFINITY;
    float lookAt[4] = {inf, inf, inf, 12345};
    float fov = inf;
    CinematicCameraQuery query = {{inf, inf, inf}, lookAt, &fov};
    FrameBroadcastMsg(CINE_MSG_CAMERA_QUERY, (uintptr_t)&query, 0);
    EXPECT_FALSE(std::isinf(query.position[0]) || std::isinf(query.position[2]));
    EXPECT_FALSE(std::isinf(lookAt[0]) || std::isinf(lookAt[2]));
    EXPECT_FALSE(std::isinf(fov));
    EXPECT_EQ(lookAt[3], 12345.0f);
    FrameDestroy(view);
}

// A game map whose mission has flag 0x20000 gives the game master's map view; an outpost never.
TEST_F(GmViewTest, TheGameMastersMapViewNeedsAGameMapAndTheMissionsFlag)
{
    struct Row
    {
        uint32_t mapKind, missionFlags;
        bool expected;
    };
    const Row rows[] = {
        {1, 0x20000, true}, {1, 0x20000 | 0x40000, true}, {1, 0x40000, false}, {0, 0x20000, false}, {0, 0, false},
    };
    for (const Row& row : rows)
    {
        ViewFake::mapKind = row.mapKind;
        ViewFake::missionFlags = row.missionFlags;
        const unsigned view = CreateView();
        EXPECT_EQ((GmViewGetFlags() & GM_VIEW_FLAG_GM_MAP_VIEW) != 0, row.expected)
            << row.mapKind << " " << std::hex << row.missionFlags;
        FrameDestroy(view);
    }
}

TEST_F(GmViewTest, AHandheldThatSleptPastFiveSecondsDropsTheGame)
{
    CreateView();
    ViewFake::deck = true;
    ViewFake::now += GM_VIEW_SUSPEND_LIMIT; // exactly 5 s
    Tick(0.016f);
    EXPECT_TRUE(ViewFake::disconnects.empty());
    ViewFake::now += GM_VIEW_SUSPEND_LIMIT + 1; // 5 s and 100 ns
    Tick(0.016f);
    EXPECT_EQ(ViewFake::disconnects, std::vector<uint32_t>{1});
    ViewFake::deck = false;
    ViewFake::now += 10 * GM_VIEW_SUSPEND_LIMIT;
    Tick(0.016f);
    EXPECT_EQ(ViewFake::disconnects.size(), 1u);
}

// Where the view transform puts a world point.
Vec3 InView(Vec3 p)
{
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, &p);
    return p;
}

TEST_F(GmViewTest, TheViewTransformLooksFromTheEyeAndKeepsTheLastCameraOnAServerFovOfZero)
{
    const unsigned view = CreateView();
    const Vec3 eye = {100, 200, -300}, target = {400, 200, -300};
    GmViewSetCamera(view, eye, target, 1.0f);
    Vec3 e = InView(eye), t = InView(target);
    EXPECT_NEAR(e.x, 0, 1e-3);
    EXPECT_NEAR(e.y, 0, 1e-3);
    EXPECT_NEAR(e.z, 0, 1e-3);
    EXPECT_NEAR(t.z, 300, 1e-2); // straight ahead, 300 units away
    EXPECT_NEAR(t.x, 0, 1e-3);
    // Up is -z in the world: a point above the target lies up on the screen.
    EXPECT_GT(InView({400, 200, -400}).y, 0);

    GmViewSetCamera(view, {0, 0, 0}, {1, 0, 0}, 0.0f); // a cinematic's fov of 0
    Vec3 keptEye, keptTarget;
    float keptFov = 0;
    GmViewGetCamera(&keptEye, &keptTarget, &keptFov);
    EXPECT_EQ(keptEye.x, eye.x);
    EXPECT_EQ(keptFov, 1.0f);
    EXPECT_NEAR(InView(eye).x, 0, 1e-3);
    GmViewSetCamera(view, {5, 5, 5}, {5, 5, 5}, 1.0f); // no direction
    GmViewSetCamera(view, {NAN, 0, 0}, {1, 0, 0}, 1.0f);
    GmViewGetCamera(&keptEye, &keptTarget, &keptFov);
    EXPECT_EQ(keptTarget.x, target.x);

}

// Between the view's frames the interface draws its other frames with transforms of their own.
// A message that changes nothing leaves the transforms as it found them; the pointer's messages,
// the drawing and the per-frame update read the world through the camera and make it current
// again, unless the camera has no direction (eye on the target).
TEST_F(GmViewTest, OnlyMessagesThatLookThroughTheCameraMakeItCurrent)
{
    const unsigned view = CreateView();
    const Vec3 eye = {100, 200, -300}, target = {400, 200, -300};
    GmViewSetCamera(view, eye, target, 1.0f);
    FrameMouseMsg move = {FRAME_MOUSE_BUTTON_LEFT, 0, 0.25f, -0.5f, 0, 0, 0};
    FrameMsgUpdateTick update = {0.016f, 0.016f};
    const float prepareDt = 0.016f;
    FrameMsgTimer timer = {};
    timer.timerId = 7; // no timer of the view's
    struct Row
    {
        const char* name;
        uint32_t msgId;
        uintptr_t wparam;
        bool looks;
    };
    const Row rows[] = {
        {"cursor shown", FRAME_MSG_CURSOR_SHOW, 1, false},
        {"keys remapped", FRAME_MSG_KEY_REMAP, 0, false},
        {"a timer of another", FRAME_MSG_TIMER, (uintptr_t)&timer, false},
        {"a game message the view does not hear", 0x1FFFFFF0, 0, false},
        {"mouse moved", FRAME_MSG_MOUSE_MOVE, (uintptr_t)&move, true},
        {"update tick", FRAME_MSG_UPDATE_TICK, (uintptr_t)&update, true},
        {"prepare", FRAME_MSG_PREPARE, (uintptr_t)&prepareDt, true},
    };
    for (const Row& row : rows)
    {
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        Deliver(row.msgId, row.wparam);
        if (row.looks)
            EXPECT_NEAR(InView(eye).x, 0, 1e-3) << row.name;
        else
            EXPECT_EQ(InView(eye).x, eye.x) << row.name;
    }
    GmViewResetForTests(); // eye and target both at the origin
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    Deliver(FRAME_MSG_MOUSE_MOVE, (uintptr_t)&move);
    EXPECT_EQ(InView(eye).x, eye.x);
}

// The view is made when the controlled agent is being set up; the agent itself may come later:
// once the agent view says which agent the player controls, the camera follows it (it looks at
// the agent's place from a field of view above 0).
TEST_F(GmViewTest, TheCameraFollowsTheAgentThePlayerControlsOnceItIsSet)
{
    CreateView();
    CamWorldFake::Agent agent;
    agent.position = {500, 600, 0};
    m_camWorld.agents[40] = agent;
    m_camWorld.controlled = 40;
    FrameBroadcastMsg(UI_MSG_AGENT_CONTROLLED, 40, 0);
    for (int i = 0; i < 10; ++i)
        Tick(0.1f);
    Vec3 eye, target;
    float fov = 0;
    GmViewGetCamera(&eye, &target, &fov);
    EXPECT_GT(fov, 0.0f);
    EXPECT_NEAR(target.x, 500, 50);
    EXPECT_NEAR(target.y, 600, 50);
}

TEST_F(GmViewTest, AViewVolumeBeyondAMillionUnitsLeavesTheViewAtIdentity)
{
    const unsigned view = CreateView();
    GmViewSetCamera(view, {2000000, 0, 0}, {2000100, 0, 0}, 1.0f);
    EXPECT_EQ(InView({7, 8, 9}).x, 7);
    EXPECT_EQ(InView({7, 8, 9}).z, 9);
}

TEST_F(GmViewTest, AClickOnTheGroundWalksThereAndTheForwardKeyWalksAhead)
{
    GmWalkWorldSetForTests(&s_viewWalkRecorder);
    s_walkCalls.clear();
    ViewFake::player = 7;
    CreateView();
    FrameLayoutPass();
    // A click three quarters across and a quarter up the view, in the camera's screen
    // coordinates as the frame system gives them to a viewport frame.
    FrameMouseMsg click = {FRAME_MOUSE_BUTTON_LEFT, 0, 0.5f, -0.5f, 0, 1, 0};
    EXPECT_EQ(Deliver(FRAME_MSG_MOUSE_DOWN, (uintptr_t)&click), 1u);
    EXPECT_FLOAT_EQ(s_rayScreen.x, 0.5f);
    EXPECT_FLOAT_EQ(s_rayScreen.y, -0.5f);
    EXPECT_EQ(s_walkCalls, std::vector<std::string>{"point 120,340"});
    click.buttonState = 0;
    Deliver(FRAME_MSG_MOUSE_UP, (uintptr_t)&click);

    // With click-to-move off the click only presses the button.
    FrameDestroy(m_view);
    ViewFake::flags[23] = false;
    s_walkCalls.clear();
    CreateView();
    FrameLayoutPass();
    click.buttonState = 1;
    Deliver(FRAME_MSG_MOUSE_DOWN, (uintptr_t)&click);
    EXPECT_TRUE(s_walkCalls.empty());
    click.buttonState = 0;
    Deliver(FRAME_MSG_MOUSE_UP, (uintptr_t)&click);

    const FrameKeyMsg forward = {GM_WALK_CMD_FORWARD, 0, 0};
    EXPECT_EQ(Deliver(FRAME_MSG_KEY_DOWN, (uintptr_t)&forward), 1u);
    FrameMsgUpdateTick tick = {0.016f, 0.016f};
    Deliver(FRAME_MSG_UPDATE_TICK, (uintptr_t)&tick);
    ASSERT_FALSE(s_walkCalls.empty());
    EXPECT_EQ(s_walkCalls.back().rfind("move 0,1 1 0", 0), 0u) << s_walkCalls.back();
    FrameDestroy(m_view);
    GmWalkWorldSetForTests(&WalkWorldQuiet());
}

TEST_F(GmViewTest, EveryWindowOpensTogglesAndClosesAsChild19PlusItsRow)
{
    const unsigned view = CreateView();
    for (unsigned row = 0; row < GM_VIEW_DIALOGS; ++row)
    {
        const GmViewDialogInfo& info = GmViewDialogGetInfo(row);
        const unsigned window = GmViewDialogShow(view, row, true, 0);
        ASSERT_NE(window, 0u) << row;
        EXPECT_EQ(FrameGetChildCode(window), 19 + row);
        EXPECT_EQ(DialogGetFrame(view, row), window);
        const bool remembered = (info.flags & GM_DLG_FLAG_REMEMBER_OPEN) != 0;
        EXPECT_TRUE(!remembered || ViewFake::IsOpen(info.windowPref)) << row;
        EXPECT_EQ(GmViewDialogShow(view, row, true, 0), window) << "raised, not made again";
        const unsigned again = GmViewDialogShow(view, row, true, 7);
        EXPECT_NE(again, window) << "a new create parameter makes it again";
        GmViewDialogToggle(view, row, 0);
        EXPECT_EQ(DialogGetFrame(view, row) && !FrameIsDestroying(DialogGetFrame(view, row)), false) << row;
        EXPECT_TRUE(!remembered || !ViewFake::IsOpen(info.windowPref)) << row;
        GmViewDialogToggle(view, row, 0);
        EXPECT_NE(DialogGetFrame(view, row), 0u) << row;
        EXPECT_EQ(GmViewDialogShow(view, row, false, 0), 0u);
    }
    EXPECT_ASSERT(GmViewDialogShow(view, GM_VIEW_DIALOGS, true, 0), "dialog < arrsize(s_floatingDialogs)");
    EXPECT_EQ(GmViewTemplateDialog(0), 47u);
    EXPECT_EQ(GmViewTemplateDialog(6), 53u);
    EXPECT_ASSERT(GmViewTemplateDialog(7), "templatesDialog < arrsize(templateToDialogMap)");
}

// The "oldfov" command-line flag keeps the plain perspective a cinematic gets: the field of view
// is not converted for a screen wider than the reference.
TEST_F(GmViewTest, TheOldFovFlagKeepsThePlainPerspective)
{
    FrameSetRect(m_game, {0, 0}, {1024, 576});
    const unsigned view = CreateView();
    FrameLayoutPass();
    const auto projection = [&]
    {
        float v[16], p[16];
        GmViewSetCamera(view, {0, -400, -300}, {0, 0, 0}, 1.0f);
        GrTransformGetViewProjection(v, p);
        return std::vector<float>(p, p + 16);
    };
    const std::vector<float> converted = projection();
    ViewFake::cinematic = true;
    const std::vector<float> plain = projection();
    ViewFake::cinematic = false;
    ASSERT_NE(converted, plain);
    ParamSetFlag(PARAM_OLDFOV, 1);
    EXPECT_EQ(projection(), plain);
    ParamSetFlag(PARAM_OLDFOV, 0);
    EXPECT_EQ(projection(), converted);
}

TEST_F(GmViewTest, AWindowThePlayerPinnedOutlastsClosingAll)
{
    const unsigned view = CreateView();
    GmViewDialogShow(view, 13, true, 0);
    const unsigned quest = GmViewDialogShow(view, 40, true, 0);
    FramePlacement placement;
    FrameGetPlacement(quest, &placement);
    placement.flags |= FRAME_PLACE_KEEP;
    FrameSetPlacement(quest, &placement);
    const auto open = [&](unsigned row)
    {
        const unsigned w = DialogGetFrame(view, row);
        return w && !FrameIsDestroying(w);
    };
    EXPECT_TRUE(GmViewCloseAllDialogs(view, false));
    EXPECT_FALSE(open(13));
    EXPECT_TRUE(open(40));
    // Only the pinned window is left: no close is started.
    EXPECT_FALSE(GmViewCloseAllDialogs(view, false));
    EXPECT_EQ(DialogGetFrame(view, 40), quest);
}

TEST_F(GmViewTest, ClosingAllKeepsTheTradeWindowAndTheMinionsWhenAsked)
{
    const unsigned view = CreateView();
    for (unsigned row : {13u, 29u, 54u, 57u})
        GmViewDialogShow(view, row, true, 0);
    EXPECT_TRUE(GmViewCloseAllDialogs(view, true));
    auto open = [&](unsigned row) {
        const unsigned w = DialogGetFrame(view, row);
        return w && !FrameIsDestroying(w);
    };
    EXPECT_FALSE(open(13));
    EXPECT_FALSE(open(57));
    EXPECT_TRUE(open(29));
    EXPECT_TRUE(open(54));
    EXPECT_TRUE(GmViewCloseAllDialogs(view, false));
    EXPECT_FALSE(open(29));
    EXPECT_TRUE(open(54));
    EXPECT_FALSE(GmViewCloseAllDialogs(view, false));

    for (unsigned row : {25u, 28u, 56u, 13u})
        GmViewDialogShow(view, row, true, 0);
    GmViewClosePopups(view);
    EXPECT_FALSE(open(25));
    EXPECT_FALSE(open(28));
    EXPECT_FALSE(open(56));
    EXPECT_TRUE(open(13));
}

TEST_F(GmViewTest, OnAHandheldTheInventoryBringsTheAggregateAndIsMadeAfresh)
{
    const unsigned view = CreateView();
    ViewFake::deck = true;
    const unsigned first = GmViewDialogShow(view, GM_DLG_INVENTORY, true, 0);
    const unsigned aggregate = DialogGetFrame(view, GM_DLG_INV_AGGREGATE);
    EXPECT_NE(aggregate, 0u);
    const unsigned second = GmViewDialogShow(view, GM_DLG_INVENTORY, true, 0);
    EXPECT_NE(second, first);
    EXPECT_NE(DialogGetFrame(view, GM_DLG_INV_AGGREGATE), aggregate);
    GmViewDialogShow(view, GM_DLG_INVENTORY, false, 0);
    EXPECT_EQ(DialogGetFrame(view, GM_DLG_INV_AGGREGATE), 0u);
}

// What the inventory window hears from the view: 84 (keep to the fifth bag), 85 (back to the
// remembered bag).
std::vector<uint32_t> s_inventoryHeard;

uintptr_t IInventoryStandIn(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == 84 || hdr.msgId == 85)
        s_inventoryHeard.push_back(hdr.msgId);
    return FrameDefProc(hdr, wparam, lparam);
}

// While the aggregate view shows bags 0 to 3 the inventory keeps to the fifth bag: the view tells
// the inventory when the aggregate opens and closes, answers the inventory's query, and closes the
// aggregate when the player opens a bag by key or bag bar; on a handheld the aggregate's end ends
// the inventory too.
TEST_F(GmViewTest, TheAggregateViewHoldsTheInventoryOnTheFifthBagWhileItIsOpen)
{
    GmViewDialogSetProc(GM_DLG_INVENTORY, IInventoryStandIn);
    s_inventoryHeard.clear();
    const unsigned view = CreateView();
    const unsigned inventory = GmViewDialogShow(view, GM_DLG_INVENTORY, true, 0);
    ASSERT_EQ(inventory, FrameGetChild(view, GM_VIEW_CHILD_INVENTORY));
    const auto query = [&] {
        uint32_t answer = 0;
        FrameNotifyParent(inventory, 9, (uintptr_t)&answer, 0);
        return answer;
    };
    const auto aggregateOpen = [&] {
        const unsigned w = DialogGetFrame(view, GM_DLG_INV_AGGREGATE);
        return w && !FrameIsDestroying(w);
    };
    const unsigned aggregatePref = GmViewDialogGetInfo(GM_DLG_INV_AGGREGATE).windowPref;
    EXPECT_EQ(query(), 0u);

    GmViewDialogShow(view, GM_DLG_INV_AGGREGATE, true, 0);
    EXPECT_EQ(s_inventoryHeard, (std::vector<uint32_t>{84}));
    EXPECT_EQ(query(), 1u);
    GmViewDialogShow(view, GM_DLG_INV_AGGREGATE, false, 0);
    EXPECT_EQ(s_inventoryHeard, (std::vector<uint32_t>{84, 85}));
    EXPECT_EQ(query(), 0u);

    // A bag opened by key or bag bar (notification 8) closes the aggregate and forgets it was open.
    GmViewDialogShow(view, GM_DLG_INV_AGGREGATE, true, 0);
    EXPECT_TRUE(ViewFake::IsOpen(aggregatePref));
    FrameNotifyParent(inventory, 8, 0, 0);
    EXPECT_FALSE(aggregateOpen());
    EXPECT_FALSE(ViewFake::IsOpen(aggregatePref));
    EXPECT_EQ(s_inventoryHeard, (std::vector<uint32_t>{84, 85, 84, 85}));
    EXPECT_EQ(query(), 0u);
    FrameNotifyParent(inventory, 8, 0, 0); // nothing to close
    EXPECT_EQ(FrameGetChild(view, GM_VIEW_CHILD_INVENTORY), inventory);

    // On a handheld, closing the aggregate closes the inventory instead of restoring its bag.
    ViewFake::deck = true;
    s_inventoryHeard.clear();
    const unsigned handheld = GmViewDialogShow(view, GM_DLG_INVENTORY, true, 0);
    ASSERT_TRUE(aggregateOpen());
    GmViewDialogShow(view, GM_DLG_INV_AGGREGATE, false, 0);
    EXPECT_FALSE(FrameIsValid(handheld) && !FrameIsDestroying(handheld));
    EXPECT_TRUE(std::find(s_inventoryHeard.begin(), s_inventoryHeard.end(), 85u) == s_inventoryHeard.end());
    GmViewDialogSetProc(GM_DLG_INVENTORY, nullptr);
}

TEST_F(GmViewTest, PinningNeedsAWindowPreferenceAndThePinningPreference)
{
    // Rows 0 (preference 54) and 12 (none) have the pinnable flag, row 8 (preference 57) too.
    EXPECT_EQ(GmViewDialogClassFlags(0) & 0x100, 0u);
    ViewFake::flags[GM_VIEW_PREF_DIALOG_PINNING] = true;
    EXPECT_EQ(GmViewDialogClassFlags(0) & 0x100, 0x100u);
    EXPECT_EQ(GmViewDialogClassFlags(8), 0x159u);
    EXPECT_EQ(GmViewDialogClassFlags(12) & 0x100, 0u);
    EXPECT_EQ(GmViewDialogClassFlags(12), 0x059u);
}

TEST_F(GmViewTest, WindowRecordsAndFramePlacementsConvertBothWays)
{
    struct Case
    {
        uint32_t windowBit, placementBit;
    };
    const Case bits[] = {{0x2, 0x1}, {0x4, 0x2}, {0x8, 0x10}, {0x10, 0x8}, {0x20, 0x4}, {0x40, 0x20}};
    for (const Case& c : bits)
    {
        FramePlacement placement;
        PrefWindowToPosition({c.windowBit | 1, 1, 2, 3, 4}, &placement);
        EXPECT_EQ(placement.flags, c.placementBit) << c.windowBit;
        EXPECT_EQ(placement.x1, 1);
        EXPECT_EQ(placement.y1, 4);
        EXPECT_EQ(placement.x2, 3);
        EXPECT_EQ(placement.y2, 2);
        PrefWindow back;
        PrefWindowFromPosition(65, placement, &back);
        EXPECT_EQ(back.flags & ~1u, c.windowBit);
        EXPECT_EQ(back.a, 1);
        EXPECT_EQ(back.b, 2);
        EXPECT_EQ(back.c, 3);
        EXPECT_EQ(back.d, 4);
    }
}

TEST_F(GmViewTest, APlacedWindowIsSavedAndRestoredButNotWithTheMobileHud)
{
    const unsigned view = CreateView();
    const unsigned window = GmViewDialogShow(view, 13, true, 0);
    const FramePlacement placed = {FRAME_PLACE_X0 | FRAME_PLACE_Y0, 40, 60, 440, 360};
    FrameSetPlacement(window, &placed);
    GmViewSavePlacement(window, 61);
    ASSERT_TRUE(ViewFake::windows.count(61));
    FramePlacement got;
    PrefWindowToPosition(ViewFake::windows[61], &got);
    EXPECT_EQ(got.flags, placed.flags);
    EXPECT_EQ(got.x1, 40);
    EXPECT_EQ(got.y2, 360);

    GmViewDialogShow(view, 13, false, 0);
    const unsigned reopened = GmViewDialogShow(view, 13, true, 0);
    FramePlacement restored;
    FrameGetPlacement(reopened, &restored);
    EXPECT_EQ(restored.flags, placed.flags);
    EXPECT_EQ(restored.x1, 40);
    EXPECT_EQ(restored.y1, 60);

    GmViewSetMobileHud(true);
    ViewFake::windows.erase(61);
    GmViewSavePlacement(reopened, 61);
    EXPECT_FALSE(ViewFake::windows.count(61));
    GmViewSetMobileHud(false);
}

TEST_F(GmViewTest, RememberedWindowsReopenAtCreationUnlessTheirItemIsNotUsableHere)
{
    ViewFake::windows[61] = {3, 0, 0, 0, 0};  // Friends (item 4)
    ViewFake::windows[62] = {3, 0, 0, 0, 0};  // Guild (item 5)
    ViewFake::windows[96] = {3, 0, 0, 0, 0};  // PartyMinions: no item, reopens by its flag
    ViewFake::windows[54] = {3, 0, 0, 0, 0};  // AgentCommander0: no item, not reopened here
    GmViewDialogSetStartMenuUsable([](unsigned item) { return item != 5; });
    const unsigned view = CreateView();
    EXPECT_NE(DialogGetFrame(view, 13), 0u);
    EXPECT_EQ(DialogGetFrame(view, 14), 0u);
    EXPECT_NE(DialogGetFrame(view, 29), 0u);
    EXPECT_EQ(DialogGetFrame(view, 0), 0u);
}

} // namespace

// A window that measures W x H.
template <int W, int H>
uintptr_t IMeasuredWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        ((FrameMsgMeasure*)wparam)->result = {W, H};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A window as tall as the inventory with its three-row bag open (selector, equipment panel, bag
// bar and bag, inside the dialog's frame).
constexpr FrameProc ITallWindowProc = IMeasuredWindowProc<263, 640>;
// A window that asks for more than the screen's width, as the attributes window does with its
// bars stretched to what they are given.
constexpr FrameProc IWideWindowProc = IMeasuredWindowProc<4000, 400>;
// The hero and pet command panels as they measure themselves (GmCommanderKit.h).
constexpr FrameProc IHeroPanelProc = IMeasuredWindowProc<300, 100>;
constexpr FrameProc IPetPanelProc = IMeasuredWindowProc<300, 60>;
// A window that leaves its size to its placement, as the mission selection window does.
constexpr FrameProc IUnmeasuredWindowProc = IMeasuredWindowProc<0, 0>;

// The kit's forms loaded and the frames on a 1280 x 1024 screen, with a view over it; the frames
// go before the forms they were placed by when the guard ends.
struct DialogsFormScreen
{
    explicit DialogsFormScreen(TempDir& dir)
    {
        const std::string forms = dir.File("forms.txt");
        WriteFileBytes(forms, uicontent::FormFile());
        FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
        FrameShutdown();
        FrameInitializeForTests(1280, 1024);
    }
    ~DialogsFormScreen()
    {
        FrameShutdown();
        FrameFormResetForTests();
        FrameInitializeForTests(1024, 768);
    }
};

// The registry windows are placed by the kit's "GmView-Dialog" form, clear of every edge of a
// 1280 x 1024 screen: the inventory with its measured height hanging from near the view's top
// edge on the right, not in the view's bottom-left corner over the bottom bars; the windows a key
// opens centred in the view, the attributes window no wider than its row; the mission selection
// window, which does not measure itself, at the form's size: room for its list of two entries
// (100 each), its foe panel (160) and its button row.
TEST_F(GmViewTest, TheRegistryWindowsOpenInsideTheScreenByTheDialogsForm)
{
    TempDir dir;
    const DialogsFormScreen screen(dir);
    const unsigned view = CreateScreenView();
    constexpr unsigned ATTRIBUTES = 8;
    const struct
    {
        unsigned dialog;
        FrameProc proc;
        bool centred;
    } cases[] = {
        {GM_DLG_INVENTORY, ITallWindowProc, false},
        {ATTRIBUTES, IWideWindowProc, true},
        {GM_DLG_MAP, ITallWindowProc, true},
        {GM_DLG_PARTY_SEARCH, ITallWindowProc, true},
        {GM_DLG_SELECT_MISSION, IUnmeasuredWindowProc, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dialog);
        GmViewDialogSetProc(c.dialog, c.proc);
        // A player who never moved the window: its preference as it starts.
        const unsigned pref = GmViewDialogGetInfo(c.dialog).windowPref;
        PrefWindowGetDefault(pref, &ViewFake::windows[pref]);
        const unsigned window = GmViewDialogShow(view, c.dialog, true, 0);
        ASSERT_NE(window, 0u);
        FrameLayoutPass();
        const Rect r = FrameGetOuterRect(window);
        EXPECT_GE(r.x0, 0.0f);
        EXPECT_GE(r.y0, 48.0f) << "the bottom bars";
        EXPECT_LE(r.x1, 1280.0f);
        EXPECT_LE(r.y1, 1024.0f);
        if (c.proc == ITallWindowProc)
        {
            EXPECT_GT(r.y1 - r.y0, 640.0f); // the measured client and the dialog's frame
        }
        if (c.proc == IUnmeasuredWindowProc)
        {
            const Rect client = FrameGetClientRect(window);
            EXPECT_GE(client.x1 - client.x0, 400.0f);
            EXPECT_GE(client.y1 - client.y0, 2 * 100.0f + 160.0f + 24.0f);
        }
        if (c.centred)
        {
            EXPECT_NEAR(r.x0 + r.x1, 1280.0f, 2.0f);
            EXPECT_NEAR(r.y0 + r.y1, 1024.0f, 2.0f);
        }
        else
            EXPECT_GT(r.x0, 640.0f) << "the right side";
        GmViewDialogShow(view, c.dialog, false, 0);
        GmViewDialogSetProc(c.dialog, nullptr);
    }
}

// Seven hero panels and eight pet panels open together where the dialogs form puts them: each on
// the screen above the bottom bars, none over another (a player who never moved one would find
// only the last opened).
TEST_F(GmViewTest, TheCommanderPanelsOpenOnScreenApart)
{
    TempDir dir;
    const DialogsFormScreen screen(dir);
    const unsigned view = CreateScreenView();
    constexpr unsigned PET_PLAYER = 31, PET_HERO6 = 38;
    std::vector<unsigned> rows;
    for (unsigned row = GM_DLG_AGENT_COMMANDER0; row < GM_DLG_AGENT_COMMANDER0 + GM_COMMANDER_SLOTS; ++row)
        rows.push_back(row);
    for (unsigned row = PET_PLAYER; row <= PET_HERO6; ++row)
        rows.push_back(row);
    std::vector<unsigned> windows;
    for (const unsigned row : rows)
    {
        GmViewDialogSetProc(row, row < PET_PLAYER ? IHeroPanelProc : IPetPanelProc);
        const unsigned pref = GmViewDialogGetInfo(row).windowPref;
        PrefWindowGetDefault(pref, &ViewFake::windows[pref]);
        windows.push_back(GmViewDialogShow(view, row, true, 0));
        ASSERT_NE(windows.back(), 0u) << row;
    }
    FrameLayoutPass();
    std::vector<Rect> rects;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(rows[i]);
        const Rect r = FrameGetOuterRect(windows[i]);
        EXPECT_GT(r.x1 - r.x0, 300.0f) << "the measured client and the dialog's frame";
        EXPECT_GE(r.x0, 0.0f);
        EXPECT_GE(r.y0, 48.0f) << "the bottom bars";
        EXPECT_LE(r.x1, 1280.0f);
        EXPECT_LE(r.y1, 1024.0f);
        for (size_t j = 0; j < rects.size(); ++j)
            EXPECT_FALSE(r.x0 < rects[j].x1 && rects[j].x0 < r.x1 && r.y0 < rects[j].y1 && rects[j].y0 < r.y1)
                << "over row " << rows[j];
        rects.push_back(r);
    }
    for (const unsigned row : rows)
    {
        GmViewDialogShow(view, row, false, 0);
        GmViewDialogSetProc(row, nullptr);
    }
}

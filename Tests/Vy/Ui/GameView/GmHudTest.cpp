// The HUD the game view builds: the desktop, observer and touch variants as dumps of child
// codes, names, styles and hide masks against the HUD's tables, the HUD layout preferences, the
// touch layout, the proximity panel and the touch button, on a frame system without a device.
#include "Tests/Vy/Ui/GameView/HudFixture.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameGamepadLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Engine/Controls/CtlButton.h"
#include "Tests/Support/Ui/CamWorldFake.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Options/District.h"
#include "Vy/Ui/UiStart.h"
#include "Vy/Ui/Hud/GmHudParts.h"

#include <string>

using namespace hudtest;

namespace
{

// What the HUD asked of the agent view's interaction filter, in order.
std::vector<std::string> FilterCalls()
{
    std::vector<std::string> calls;
    for (const std::string& call : HudFake::calls)
        if (call.rfind("filter", 0) == 0)
            calls.push_back(call);
    return calls;
}

// The children every HUD has after the player's own: from the blurb queue to the target panel.
const std::vector<Child> s_commonTail = {
    {1, nullptr, 0x80, false},
    {105, u"Blurb", 0, false},
    {13, u"Chat", 0, false},
    {15, u"DamageMonitor", 0, false},
    {79, u"DnStat", 0, false},
    {16, u"StClock", 0x800, false},
    {91, u"MissionStatus", 0, false},
    {107, u"NotifyText", 0, false},
    {113, u"SkillMonitor", 0, false},
    {121, u"StartMenuBar", 0x20, false},
    {122, u"Target", 0, false},
};

std::vector<Child> With(std::vector<Child> head, const std::vector<Child>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

} // namespace

TEST_F(GmHudTest, TheDesktopHudOfAGameMap)
{
    CreateView();
    ExpectHud(With(
        {
            {103, u"NpcDialogue1", 0, false},
            {104, u"NpcDialogue2", 0, false},
            {11, u"Bundle", 0, false},
            {14, u"Compass", 0, false},
            {77, u"Effects", 0x1000, false},
            {106, u"Hint", 0, false},
            {85, u"LevelProgress", 0, false},
            {90, u"MissionProgress", 0, false},
            {112, u"SkillBar", 0xC000, false},
            {115, u"SkillWarmup", 0, false},
            {114, u"SkillUpkeep", 0x3000, false},
            {119, u"StatEnergy", 0x92000, false},
            {120, u"StatHealth", 0xA2000, false},
            {124, u"BtnTrade", 0x40000, true}, // until a trade partner is targeted
            {125, u"WeaponBar", 0, false},
            {123, u"TaskTracker", 0, false},
            {82, u"InputGuide", 0, false},
        },
        s_commonTail));
    EXPECT_EQ(GmViewGetShowMask(124), 1u << GM_SHOW_GAME);
    EXPECT_FALSE(GmViewIsMobileHud());
    GmHudLayoutList list = {};
    GmViewCustomizeGetList(m_view, &list);
    EXPECT_EQ(list.count, 29u);
    EXPECT_EQ(list.word, 147u);
}

// Which optional children exist by map kind, district, chapter-5 mission, the auxiliary bag and
// the "perf" flag.
TEST_F(GmHudTest, OptionalChildrenByMapAndFlags)
{
    struct Case
    {
        uint32_t mapKind, district;
        bool chapter5, auxBag, perf;
        bool selector, weaponBar, auxWindow, perfGraph, skillBarOutpostStyles;
    } cases[] = {
        {1, 0, false, false, false, false, true, false, false, false},
        {1, 3, true, true, false, false, false, false, false, false}, // no selector or bag window in a game map
        {0, 3, true, true, true, true, true, true, true, true},        // chapter 5 keeps the weapon bar in outposts
        {0, 0, false, false, false, false, true, false, false, true},  // district 0: no selector
    };
    for (const Case& c : cases)
    {
        HudFake::mapKind = c.mapKind;
        HudFake::districtNumber = c.district;
        HudFake::chapter5 = c.chapter5;
        HudFake::auxBag = c.auxBag;
        HudFake::perf = c.perf;
        CreateView();
        const std::set<uint32_t> codes = ChildCodes();
        const std::string at = "map " + std::to_string(c.mapKind) + " district " + std::to_string(c.district);
        EXPECT_EQ(codes.count(78) == 1, c.selector) << at;
        EXPECT_EQ(codes.count(125) == 1, c.weaponBar) << at;
        EXPECT_EQ(codes.count(19 + 20) == 1, c.auxWindow) << at;
        EXPECT_EQ(codes.count(7) == 1, c.perfGraph) << at;
        EXPECT_EQ(FrameTestStyles(FrameGetChild(m_view, 112), 0xE000), c.skillBarOutpostStyles ? 0xE000u : 0xC000u)
            << at;
        if (c.selector)
        {
            EXPECT_EQ(FrameTestStyles(FrameGetChild(m_view, 78), 0x2000), 0x2000u);
        }
        FrameDestroy(m_view);
    }
}

TEST_F(GmHudTest, AnObserverGetsItsOwnSmallHud)
{
    HudFake::observing = true;
    HudFake::mobile = true; // never for observers
    CreateView();
    ExpectHud(With(
        {
            {96, u"ObserveAuto", 0, false},
            {98, u"ObservedPartiesHud", 0, false},
        },
        s_commonTail));
    EXPECT_FALSE(GmViewIsMobileHud());
    GmHudLayoutList list = {};
    GmViewCustomizeGetList(m_view, &list);
    ASSERT_EQ(list.count, 9u);
    const uint32_t codes[9] = {13, 15, 91, 96, 98, 113, 115, 121, 122};
    const uint32_t prefs[9] = {5, 9, 17, 19, 20, 24, 27, 29, 34};
    for (unsigned i = 0; i < 9; ++i)
    {
        EXPECT_EQ(list.codes[i], codes[i]);
        EXPECT_EQ(list.windowPrefs[i], prefs[i]);
        EXPECT_EQ(list.kinds[i], i == 7 ? 1u : 0u);
    }
    // Observed parties' windows follow the party window through a cinematic.
    const unsigned spawned = FrameCreate(m_view, 0, CONTROL_PARTY_SPAWNED, FrameDefProc, 0, nullptr);
    GmViewSetShowMask(m_view, GM_VIEW_CHILD_PARTY, false, GM_SHOW_GAME);
    GmViewShowHud(m_view, GM_SHOW_CINEMATIC, false);
    EXPECT_FALSE(FrameIsShown(spawned));
    GmViewSetShowMask(m_view, GM_VIEW_CHILD_PARTY, true, GM_SHOW_GAME);
    GmViewShowHud(m_view, GM_SHOW_CINEMATIC, true);
    EXPECT_TRUE(FrameIsShown(spawned));
}

TEST_F(GmHudTest, TheTouchHudHasNoNamesWhereTheDesktopHasThem)
{
    HudFake::mobile = true;
    HudFake::mapKind = 0;
    static std::vector<uint32_t>* s_cluster;
    std::vector<uint32_t> cluster;
    s_cluster = &cluster;
    GmHudPartSetProc(GM_HUD_PART_ACTION_CLUSTER,
                     [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam) -> uintptr_t
                     {
                         if (hdr.msgId == FRAME_MSG_CREATE)
                         {
                             const uint32_t* p = *(const uint32_t* const*)wparam;
                             s_cluster->assign(p, p + 2);
                         }
                         return FrameDefProc(hdr, wparam, lparam);
                     });
    CreateView();
    EXPECT_TRUE(GmViewIsMobileHud());
    ExpectHud({
        {103, u"NpcDialogue1", 0, false},
        {104, u"NpcDialogue2", 0, false},
        {11, u"Bundle", 0, false},
        {84, u"JoystickRegion", 0, false},
        {12, u"CameraSwipeZone", 0, false},
        {93, u"MobileActionCluster", 0, false},
        {94, nullptr, 0, false},
        {95, nullptr, 0, false},
        {14, nullptr, 0, false},
        {77, nullptr, 0x1000, false},
        {106, u"Hint", 0, false},
        {85, nullptr, 0, false},
        {90, nullptr, 0, false},
        {115, u"SkillWarmup", 0, false},
        {114, nullptr, 0x3000, false},
        {119, nullptr, 0x1092000, false},
        {120, nullptr, 0x8A2000, false},
        {124, u"BtnTrade", 0x40000, true},
        {123, u"TaskTracker", 0, false},
        {82, u"InputGuide", 0, false},
        {1, nullptr, 0x80, false},
        {105, u"Blurb", 0, false},
        {13, nullptr, 0, false},
        {15, u"DamageMonitor", 0, false},
        {79, u"DnStat", 0, false},
        {16, u"StClock", 0x800, false},
        {91, u"MissionStatus", 0, false},
        {107, u"NotifyText", 0, false},
        {113, nullptr, 0, false},
        {121, nullptr, 0x20, false},
        {122, nullptr, 0x1000, false},
    });
    ExpectNoDesktopNames();
    // The cluster gets the controlled agent and the outpost's slot styles.
    EXPECT_EQ(cluster, (std::vector<uint32_t>{42, 0x6000}));
}

// The touch layout of a 1200 x 900 view, step by step from the touch HUD's table.
TEST_F(GmHudTest, TheTouchLayoutPlacesEveryChild)
{
    HudFake::mobile = true;
    CreateView();
    GmViewLayoutMobile(m_view, {1200, 900});
    struct Case
    {
        uint32_t code;
        float x, y, w, h;
    } cases[] = {
        {84, 0, 0, 360, 900},        {12, 360, 180, 840, 720},   {85, 445, 4, 310, 20},
        {120, 445, 29, 155, 20},     {119, 600, 29, 155, 20},    {122, 440, 54, 320, 32},
        {113, 440, 91, 320, 40},     {93, 940, 4, 256, 320},     {114, 1032, 328, 164, 84},
        {13, 4, 4, 432, 256},        {14, 24, 684, 176, 176},    {90, 24, 632, 412, 48},
        {123, 24, 272, 412, 356},    {94, 0, 828, 72, 72},       {95, 1128, 828, 72, 72},
    };
    for (const Case& c : cases)
    {
        const Vec2 position = Position(c.code), size = Size(c.code);
        EXPECT_NEAR(position.x, c.x, 0.01) << c.code;
        EXPECT_NEAR(position.y, c.y, 0.01) << c.code;
        EXPECT_NEAR(size.x, c.w, 0.01) << c.code;
        EXPECT_NEAR(size.y, c.h, 0.01) << c.code;
    }
    // The effect icons fill the strip between the left quarter and the right 72 units, on its
    // bottom edge (their height is their own).
    EXPECT_NEAR(Position(77).x, 229, 0.01);
    EXPECT_NEAR(Size(77).x, 895, 0.01);
    EXPECT_NEAR(Position(77).y + Size(77).y, 876, 0.01);
    // A party window takes the column under the cluster, 4 units from the right edge.
    const unsigned party = FrameCreate(m_view, 0, GM_VIEW_CHILD_PARTY, FrameDefProc, 0, nullptr);
    FrameSetDefaultSize(party, {100, 50});
    GmViewLayoutMobile(m_view, {1200, 900});
    EXPECT_NEAR(Position(GM_VIEW_CHILD_PARTY).x, 764, 0.01);
    EXPECT_NEAR(Size(GM_VIEW_CHILD_PARTY).x, 172, 0.01); // the cluster took 940..1196
    EXPECT_NEAR(Position(GM_VIEW_CHILD_PARTY).y, 4, 0.01);
    EXPECT_GE(Size(GM_VIEW_CHILD_PARTY).y, 192);
}

// The desktop party window, its stored placement at its default (the form's place): the content's
// form puts it at the view's right edge under the compass, as wide as the window's own preferred
// size, clear of the skill bar, the chat and the compass; a larger party grows it downward from
// the same top edge. (Without its form it spread over the whole width along the bottom, over the
// skill bar and the chat's newest lines.)
TEST_F(GmHudTest, TheDesktopPartyWindowLiesAtTheRightEdgeUnderTheCompass)
{
    TempDir dir;
    const std::string forms = dir.File("forms.txt");
    WriteFileBytes(forms, uicontent::Utf16File(uicontent::GameViewFormText()));
    FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
    // Every window preference at its default record: flags 3 for the rows open by default (0 to
    // 53), else 2, and no floats (the form places the window).
    for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref)
        HudFake::windows[pref] = {pref < 54 ? 3u : 2u, 0, 0, 0, 0};
    HudFake::party = true;
    CreateView();
    GmViewPartyWindowShow(m_view, true);
    const unsigned party = FrameGetChild(m_view, GM_VIEW_CHILD_PARTY);
    ASSERT_TRUE(party);
    const auto rect = [this](uint32_t code)
    {
        const Vec2 at = Position(code), size = Size(code);
        return Rect{at.x, at.y, at.x + size.x, at.y + size.y};
    };
    const auto apart = [](const Rect& a, const Rect& b)
    { return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0; };
    const Rect compass = rect(GM_HUD_CHILD_COMPASS);
    for (uint16_t height : {120, 300})
    {
        SCOPED_TRACE(height);
        FrameSetDefaultSize(party, {200, height}); // the window's preferred size, as it sets it
        const Rect window = rect(GM_VIEW_CHILD_PARTY);
        EXPECT_NEAR(window.x1 - window.x0, 200, 0.01);
        EXPECT_NEAR(window.y1 - window.y0, height, 0.01);
        EXPECT_NEAR(window.x1, compass.x1, 0.01) << "the compass's right edge";
        EXPECT_NEAR(window.y1, compass.y0 - 8, 0.01) << "8 under the compass";
        for (uint32_t code : {GM_HUD_CHILD_SKILL_BAR, GM_HUD_CHILD_CHAT, GM_HUD_CHILD_COMPASS})
            EXPECT_TRUE(apart(window, rect(code))) << code;
    }
}

// A HUD layout preference: its placement bits and floats, and whether the element shows.
TEST_F(GmHudTest, LayoutPreferencesPlaceAndHideElements)
{
    // Compass (pref 7, kind 0), bundle (pref 3, kind 1), task tracker (pref 35, kind 4), input
    // guide (pref 14, kind 2), all with the open bit clear.
    HudFake::windows[7] = {0x2 | 0x8 | 0x40, 10, 20, 30, 40};
    HudFake::windows[3] = {0x4 | 0x10 | 0x20, 1, 2, 3, 4};
    HudFake::windows[35] = {0, 0, 0, 0, 0};
    HudFake::windows[14] = {0, 0, 0, 0, 0};
    CreateView();
    struct Case
    {
        uint32_t code;
        bool shown;
    } cases[] = {{14, false}, {11, true}, {123, true}, {82, false}, {13, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FrameIsShown(FrameGetChild(m_view, c.code)), c.shown) << c.code;
        EXPECT_EQ(GmViewGetShowMask(c.code), c.shown ? 0u : 1u << GM_SHOW_HUD_LAYOUT) << c.code;
    }
    FramePlacement compass = {}, bundle = {};
    FrameGetPlacement(FrameGetChild(m_view, 14), &compass);
    FrameGetPlacement(FrameGetChild(m_view, 11), &bundle);
    EXPECT_EQ(compass.flags, 0x1u | 0x10u | 0x20u);
    EXPECT_EQ(bundle.flags, 0x2u | 0x8u | 0x4u);
    // The placement's floats are the preference's first, fourth, third and second.
    EXPECT_EQ(compass.x1, 10);
    EXPECT_EQ(compass.y1, 40);
    EXPECT_EQ(compass.x2, 30);
    EXPECT_EQ(compass.y2, 20);
    // Opening the element again clears only the layout bit.
    HudFake::windows[7].flags |= 1;
    GmHudLayoutList list = {};
    GmViewCustomizeGetList(m_view, &list);
    EXPECT_EQ(list.codes[2], 14u);
    EXPECT_EQ(GmViewCustomizeApply(m_view, 2), 1);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, 14)));
    EXPECT_ASSERT(GmViewCustomizeApply(m_view, 29), "customizeIndex < create.codeCount");
    // An element the view lacks (the district selector in a game map) is skipped.
    EXPECT_EQ(list.codes[5], 78u);
    EXPECT_EQ(GmViewCustomizeApply(m_view, 5), 0);
}

TEST_F(GmHudTest, TheGamepadBringsTheProximityPanelAndItsNoticesGoNewestFirst)
{
    HudFake::gamepad = true;
    HudFake::gamepadActive = true;
    CreateView();
    EXPECT_TRUE(GmViewProximityShown());
    EXPECT_TRUE(FrameGetChild(m_view, 102));
    EXPECT_EQ(FilterCalls(), std::vector<std::string>{"filter+1777"});
    GmViewProximityUpdate(m_view, false); // no change: nothing happens
    EXPECT_EQ(FilterCalls().size(), 1u);

    static std::vector<uint32_t> s_notices;
    s_notices.clear();
    const unsigned listener = FrameCreate(
        m_game, 0, 9, [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam) -> uintptr_t
        {
            if (hdr.msgId == UI_MSG_PROXIMITY_NOTICE)
            {
                s_notices.push_back(((const uint32_t*)wparam)[0]);
                s_notices.push_back(((const uint32_t*)wparam)[1]);
            }
            return FrameDefProc(hdr, wparam, lparam);
        },
        0, nullptr);
    FrameRegisterMsg(listener, UI_MSG_PROXIMITY_NOTICE);
    GmViewProximityQueue(1, 2, 3);
    GmViewProximityQueue(4, 5, 6);
    HudFake::gamepadActive = false;
    GmViewProximityUpdate(m_view, false);
    EXPECT_FALSE(FrameGetChild(m_view, 102));
    EXPECT_FALSE(GmViewProximityShown());
    EXPECT_EQ(FilterCalls(), (std::vector<std::string>{"filter+1777", "filter-1777"}));
    EXPECT_EQ(s_notices, (std::vector<uint32_t>{4, 5, 1, 2}));
    // Once gone, nothing more is broadcast; a cinematic keeps it away in an outpost too.
    GmViewProximityUpdate(m_view, false);
    EXPECT_EQ(s_notices.size(), 4u);
    HudFake::gamepadActive = true;
    HudFake::cinematic = true;
    GmViewProximityUpdate(m_view, false);
    EXPECT_FALSE(FrameGetChild(m_view, 102));
    HudFake::cinematic = false;
    HudFake::mapKind = 0;
    GmViewProximityUpdate(m_view, false);
    EXPECT_TRUE(FrameGetChild(m_view, 102));
    EXPECT_EQ(FilterCalls().back(), "filter+1696");
}

TEST_F(GmHudTest, WithoutTheGamepadFeatureOrAsObserverNoProximityPanel)
{
    for (const bool observing : {false, true})
    {
        HudFake::gamepad = observing;
        HudFake::observing = observing;
        HudFake::gamepadActive = true;
        CreateView();
        GmViewProximityUpdate(m_view, false);
        EXPECT_FALSE(FrameGetChild(m_view, 102)) << observing;
        EXPECT_TRUE(FilterCalls().empty()) << observing;
        FrameDestroy(m_view);
    }
}

TEST_F(GmHudTest, PartsAreTheirRegisteredProceduresOrStandInsNamingThem)
{
    GmHudPartSetProc(GM_HUD_PART_WEAPON_BAR, FrameDefProc);
    CreateView();
    EXPECT_EQ(GmHudStandInGetPart(FrameGetChild(m_view, 125)), GM_HUD_PARTS);
    EXPECT_EQ(GmHudStandInGetPart(FrameGetChild(m_view, 112)), GM_HUD_PART_SKILL_BAR);
    EXPECT_EQ(GmHudStandInGetPart(FrameGetChild(m_view, 14)), GM_HUD_PART_COMPASS);
    EXPECT_EQ(std::u16string(GmHudPartName(GM_HUD_PART_COMPASS)), u"Compass");
    // The mission status stands in inside its placement container.
    const unsigned status = FrameGetChild(m_view, 91);
    const unsigned item = FrameGetRelative(status, FRAME_REL_FIRST_CHILD, 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(GmHudStandInGetPart(item), GM_HUD_PART_MISSION_STATUS);
    // A stand-in forgets its frame when it goes.
    const unsigned compass = FrameGetChild(m_view, 14);
    FrameDestroy(compass);
    EXPECT_EQ(GmHudStandInGetPart(compass), GM_HUD_PARTS);
}

TEST_F(GmHudTest, StartMenuShortcutsForShownItemsOnly)
{
    static std::vector<unsigned> s_created;
    s_created.clear();
    GmHudPartSetFns({[](unsigned item) { return item != 3; }, [](unsigned item) { return item % 2 == 1; },
                     [](unsigned item, unsigned parent, uint32_t code)
                     {
                         s_created.push_back(item);
                         return FrameCreate(parent, 0, code, FrameDefProc, item, nullptr);
                     },
                     nullptr});
    CreateView();
    EXPECT_EQ(s_created, (std::vector<unsigned>{15, 13, 11, 9, 7, 5, 1}));
    EXPECT_TRUE(FrameGetChild(m_view, 126 + 15));
    GmViewCreateShortcuts(m_view); // existing shortcuts are not made again
    EXPECT_EQ(s_created.size(), 7u);
}

TEST_F(GmHudTest, TheTouchButtonAnswersItsFace)
{
    HudFake::mobile = true;
    CreateView();
    const unsigned button = FrameGetChild(m_view, 95);
    ASSERT_TRUE(button);
    struct
    {
        uint32_t param;
        float scale;
    } face = {0, 0};
    FrameSendMsg(button, 95, 0, (uintptr_t)&face);
    EXPECT_EQ(face.param, 1u);
    EXPECT_FLOAT_EQ(face.scale, 0.65f);
}

namespace
{

// The notifications the view hears from its children, by child code and notification.
std::vector<std::pair<uint32_t, uint32_t>> s_viewNotes;
uintptr_t IViewNotesProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        s_viewNotes.push_back({n.childCode, n.notifyId});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

FrameTouchMsg ITouch(float x, float y)
{
    return {3, 0, x, y, 1, 0};
}

// A touch message as the frame system's input routing hands it to the frame under the finger.
uintptr_t ITouchTo(unsigned frame, uint32_t msg, const FrameTouchMsg& touch, uintptr_t* handled = nullptr)
{
    return IFrameSend(FrameGetObject(frame), msg, (uintptr_t)&touch, (uintptr_t)handled);
}

} // namespace

// With the controls registered as the client registers them, the touch HUD's joystick region is
// the virtual joystick, ready for presses: a drag up steers the movement input forward along the
// view and the release stops it. Button A is the game skin's button, whose press the view hears.
TEST_F(GmHudTest, TheTouchHudsJoystickSteersAndItsButtonAIsPressed)
{
    GmHudPartSetProc(GM_HUD_PART_JOYSTICK, GmCtlVirtualJoystickProc);
    GmHudPartSetProc(GM_HUD_PART_SKIN_BUTTON, UiCtlBtnFrameProc);
    std::vector<Vec2> s_aims;
    GmWalkWorldSetForTests(&WalkWorldRecordingAims(&s_aims)); // looking along +y
    HudFake::mobile = true;
    CreateView();
    GmViewLayoutMobile(m_view, {1200, 900});

    const unsigned joystick = FrameGetChild(m_view, GM_HUD_CHILD_JOYSTICK);
    ASSERT_TRUE(joystick);
    EXPECT_EQ(GmHudStandInGetPart(joystick), GM_HUD_PARTS);
    EXPECT_TRUE(FrameGetObject(joystick)->touch.flags & FRAME_TOUCH_TAKES) << "enabled for touches";
    FrameTouchMsg touch = ITouch(100, 100);
    uintptr_t handled = 0;
    ITouchTo(joystick, FRAME_MSG_TOUCH_DOWN, touch, &handled);
    EXPECT_EQ(handled, 1u);
    EXPECT_TRUE(FrameGetChild(joystick, GM_JOYSTICK_CHILD_STICK));
    touch = ITouch(100, 130); // a whole range up
    ITouchTo(joystick, FRAME_MSG_TOUCH_MOVE, touch);
    ASSERT_EQ(s_aims.size(), 1u);
    EXPECT_NEAR(s_aims[0].x, 0, 1e-5);
    EXPECT_NEAR(s_aims[0].y, 1, 1e-5);
    ITouchTo(joystick, FRAME_MSG_TOUCH_UP, touch);
    ASSERT_EQ(s_aims.size(), 2u);
    EXPECT_EQ(s_aims[1].x, 0);
    EXPECT_EQ(s_aims[1].y, 0);
    EXPECT_FALSE(FrameGetChild(joystick, GM_JOYSTICK_CHILD_STICK));

    const unsigned buttonA = FrameGetChild(m_view, GM_HUD_CHILD_TOUCH_BUTTON_A);
    ASSERT_TRUE(buttonA);
    EXPECT_EQ(GmHudStandInGetPart(buttonA), GM_HUD_PARTS);
    s_viewNotes.clear();
    FrameAddClass(m_view, IViewNotesProc, 0);
    FrameSendMsg(buttonA, CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_viewNotes, (std::vector<std::pair<uint32_t, uint32_t>>{{GM_HUD_CHILD_TOUCH_BUTTON_A, CTLBTN_NOTIFY_CLICK}}));
    GmWalkWorldSetForTests(&WalkWorldQuiet());
    GmHudPartSetProc(GM_HUD_PART_JOYSTICK, nullptr);
    GmHudPartSetProc(GM_HUD_PART_SKIN_BUTTON, nullptr);
}

// In an outpost with a district number child 78 is the district selector, told the district the
// player is in: its list offers that district.
TEST_F(GmHudTest, TheOutpostsDistrictSelectorIsTheRealOne)
{
    UiContextCreate(); // the district counts the selector reads
    GmHudPartSetProc(GM_HUD_PART_DISTRICT, UiCtlDistrictProc);
    HudFake::mapKind = 0;
    HudFake::districtNumber = 2;
    CreateView();
    const unsigned selector = FrameGetChild(m_view, GM_HUD_CHILD_DISTRICT);
    ASSERT_TRUE(selector);
    EXPECT_EQ(GmHudStandInGetPart(selector), GM_HUD_PARTS);
    EXPECT_TRUE(FrameGetChild(selector, DISTRICT_CHILD_LIST));
    FrameDestroy(m_view);
    m_view = 0;
    GmHudPartSetProc(GM_HUD_PART_DISTRICT, nullptr);
    UiContextDestroy();
}

// The question is the game skin's message box, made as the client registers it: it shows its text
// and takes the skin's accept and cancel captions.
TEST_F(GmHudTest, LeavingObservationAsksFirst)
{
    const FrameProc registered = GmHudPartGetProc(GM_HUD_PART_CONFIRM_BOX);
    GmHudPartSetProc(GM_HUD_PART_CONFIRM_BOX, UiCtlDlgMsgProc);
    HudFake::observing = true;
    CreateView();
    GmViewObserveExitConfirm(m_view);
    const unsigned box = FrameGetChild(m_view, 97);
    ASSERT_TRUE(box);
    EXPECT_EQ(FrameTestStyles(box, 0x254000), 0x254000u);
    EXPECT_EQ(GmHudStandInGetPart(box), GM_HUD_PARTS);
    const unsigned text = FrameGetChild(box, DLG_MSG_CHILD_TEXT);
    ASSERT_TRUE(text);
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(text, &coded);
    std::u16string shown(coded.Ptr(), coded.Count());
    while (!shown.empty() && shown.back() == 0)
        shown.pop_back();
    EXPECT_EQ(shown, std::u16string((const char16_t*)TextEncodeString(830)));
    EXPECT_TRUE(FrameGetChild(box, DLG_MSG_CHILD_BUTTON6));
    EXPECT_TRUE(FrameGetChild(box, DLG_MSG_CHILD_BUTTON4));
    GmHudPartSetProc(GM_HUD_PART_CONFIRM_BOX, registered);
}

// The view, and so its HUD, is made while the controlled agent is being set up: its parts of the
// controlled agent are made with none and take the agent once the player controls it.
TEST_F(GmHudTest, ThePartsOfTheControlledAgentTakeItOnceThePlayerControlsIt)
{
    static std::vector<std::pair<GmHudPart, uintptr_t>>* s_told;
    std::vector<std::pair<GmHudPart, uintptr_t>> told;
    s_told = &told;
    // Each part records the agent it is told (the skill bar by message 85, the others by 84).
    static constexpr GmHudPart PARTS[] = {GM_HUD_PART_SKILL_BAR, GM_HUD_PART_EFFECTS, GM_HUD_PART_SKILL_UPKEEP,
                                          GM_HUD_PART_STAT_ENERGY, GM_HUD_PART_STAT_HEALTH};
    static std::map<unsigned, GmHudPart> s_partOf;
    s_partOf.clear();
    GmHudPartSetProc(GM_HUD_PART_SKILL_BAR,
                     [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam) -> uintptr_t
                     {
                         if (hdr.msgId == 85)
                             s_told->push_back({GM_HUD_PART_SKILL_BAR, wparam});
                         return FrameDefProc(hdr, wparam, lparam);
                     });
    const FrameProc other = [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam) -> uintptr_t
    {
        if (hdr.msgId == 84)
            s_told->push_back({s_partOf[FrameGetChildCode(hdr.frameId)], wparam});
        return FrameDefProc(hdr, wparam, lparam);
    };
    for (const GmHudPart part : {GM_HUD_PART_EFFECTS, GM_HUD_PART_SKILL_UPKEEP, GM_HUD_PART_STAT_ENERGY,
                                 GM_HUD_PART_STAT_HEALTH})
        GmHudPartSetProc(part, other);
    s_partOf = {{GM_HUD_CHILD_EFFECTS, GM_HUD_PART_EFFECTS},
                {GM_HUD_CHILD_SKILL_UPKEEP, GM_HUD_PART_SKILL_UPKEEP},
                {GM_HUD_CHILD_STAT_ENERGY, GM_HUD_PART_STAT_ENERGY},
                {GM_HUD_CHILD_STAT_HEALTH, GM_HUD_PART_STAT_HEALTH}};
    HudFake::controlled = 0;
    CreateView();
    for (const auto& [part, agent] : told)
        EXPECT_EQ(agent, 0u) << part;
    told.clear();

    HudFake::controlled = m_camWorld.controlled = 40;
    FrameBroadcastMsg(UI_MSG_CAMERA_AGENT, 40, 0);
    std::map<GmHudPart, uintptr_t> last;
    for (const auto& [part, agent] : told)
        last[part] = agent;
    for (const GmHudPart part : PARTS)
        EXPECT_EQ(last[part], 40u) << part;
}

// Taking up the gamepad in the world, or putting it down, switches the agent view's automatic
// targeting and brings the proximity panel or takes it away; the view starts with the input's.
TEST_F(GmHudTest, TakingUpTheGamepadBringsItsTargetingAndProximityPanel)
{
    HudFake::gamepad = true; // the server's feature switch
    HudFake::gamepadActive = false;
    CreateView();
    EXPECT_EQ(HudFake::autoTargetGamepad, 0);
    EXPECT_FALSE(FrameGetChild(m_view, 102));
    for (const bool active : {true, false})
    {
        HudFake::gamepadActive = active;
        const FrameMsgPair change = {0, active ? 1u : 0u};
        const FrameMsgHdr hdr = {m_view, FRAME_MSG_GAMEPAD_ACTIVE, nullptr, GM_VIEW_STYLES, 0, 0};
        GmViewFrameProc(hdr, (uintptr_t)&change, 0);
        EXPECT_EQ(HudFake::autoTargetGamepad, active ? 1 : 0) << active;
        EXPECT_EQ(FrameGetChild(m_view, 102) != 0, active) << active;
    }
}

// With the server's gamepad switch on, the left stick reaches the view (it steers, and steering
// closes the interaction popups) and the floating windows join the pad's navigation, but those
// rows that stay out of it.
TEST_F(GmHudTest, TheGamepadSteersThroughTheViewAndNavigatesItsWindows)
{
    constexpr uint32_t BINDING_STEER = 1;
    FrameGamepadEnable();
    const uint32_t axes[GAMEPAD_AXIS_COUNT] = {BINDING_STEER};
    const FrameGamepadBinding buttons[GAMEPAD_BUTTON_COUNT] = {};
    FrameGamepadSetBindings(FRAME_GAMEPAD_MODIFIER_NONE, GAMEPAD_BUTTON_COUNT, buttons, GAMEPAD_AXIS_COUNT, axes);
    HudFake::gamepad = true;
    CreateView();
    const auto registered = [](unsigned frame) { return IFrameGet(frame)->gamepad.registered != 0; };
    const auto open = [&](unsigned row)
    {
        const unsigned w = DialogGetFrame(m_view, row);
        return w && !FrameIsDestroying(w);
    };

    const unsigned popup = GmViewDialogShow(m_view, GM_DLG_NPC_INTERACT, true, 0);
    ASSERT_TRUE(popup);
    const EventGamepadAxisMsg stick = {0, 0, 0.8f, 0};
    const EventHandlerHdr hdr = {0, EVENT_GAMEPAD_AXIS, sizeof stick, nullptr, nullptr};
    IFrameGamepadButtonEvent(&hdr, &stick);
    EXPECT_FALSE(open(GM_DLG_NPC_INTERACT));

    const unsigned friends = GmViewDialogShow(m_view, 13, true, 0);
    const unsigned minions = GmViewDialogShow(m_view, GM_DLG_PARTY_MINIONS, true, 0); // flags 0x4
    EXPECT_TRUE(registered(friends));
    EXPECT_FALSE(registered(minions));
    // A new window is neither focusable nor a container itself.
    EXPECT_EQ(IFrameGet(friends)->gamepad.flags & (FRAME_GAMEPAD_FOCUSABLE | FRAME_GAMEPAD_NAV_CONTAINER), 0u);
    // A window hidden by its mask stays out until it is raised again.
    GmViewSetShowMask(m_view, 19 + 40, false, GM_SHOW_HUD_LAYOUT);
    const unsigned quest = GmViewDialogShow(m_view, 40, true, 0);
    EXPECT_FALSE(registered(quest));
    GmViewSetShowMask(m_view, 19 + 40, true, GM_SHOW_HUD_LAYOUT);
    EXPECT_EQ(GmViewDialogShow(m_view, 40, true, 0), quest);
    EXPECT_TRUE(registered(quest));

    // Closing all but the minion roster drops each window from the navigation, even one the
    // player pinned, which stays open.
    FramePlacement pinned;
    FrameGetPlacement(friends, &pinned);
    pinned.flags |= FRAME_PLACE_KEEP;
    FrameSetPlacement(friends, &pinned);
    EXPECT_TRUE(GmViewCloseAllDialogs(m_view, true));
    EXPECT_TRUE(open(13));
    EXPECT_FALSE(registered(friends));
    EXPECT_FALSE(open(40));
    EXPECT_TRUE(open(GM_DLG_PARTY_MINIONS));
}


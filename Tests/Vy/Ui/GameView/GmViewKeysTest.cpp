// The game view's key commands, row by row from the command table, on the HUD fixture: which
// window opens, which message a HUD part gets and what the game is asked.
#include "Tests/Vy/Ui/GameView/HudFixture.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/GameView/GmSkill.h"

using namespace hudtest;

namespace
{

// A HUD part that records the control messages it gets ("code msg wparam").
uintptr_t RecorderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId >= 84 && hdr.msgId <= 89)
    {
        HudFake::Call("part " + std::to_string(FrameGetChildCode(hdr.frameId)) + " " + std::to_string(hdr.msgId),
                      (uint32_t)wparam);
        if (hdr.msgId == 86 && FrameGetChildCode(hdr.frameId) == 13)
            return 1; // the chat window says it is open
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmViewKeysTest : public GmHudTest
{
protected:
    void SetUp() override
    {
        GmHudTest::SetUp();
        for (const GmHudPart part : {GM_HUD_PART_WEAPON_BAR, GM_HUD_PART_COMPASS, GM_HUD_PART_CHAT})
            GmHudPartSetProc(part, RecorderProc);
    }

    std::vector<std::string> PressAndRecord(uint32_t key, uint32_t modifiers = 0)
    {
        HudFake::calls.clear();
        Press(key, modifiers);
        return HudFake::calls;
    }

    // The debug lines a developer key wrote.
    std::vector<std::u16string> DevLogged(uint32_t key)
    {
        LogQueue* reader = LogQueueCreate(0);
        Press(key, 6);
        std::vector<std::u16string> lines;
        int severity = 0;
        while (const char16_t* text = LogQueueRead(reader, &severity))
            if (severity == LOG_DEBUG)
                lines.push_back(text);
        LogQueueDestroy(reader);
        return lines;
    }
};

using Calls = std::vector<std::string>;

} // namespace

// Keys that open a window of the registry, by row.
TEST_F(GmViewKeysTest, WindowKeysToggleTheirRows)
{
    struct Case
    {
        uint32_t key;
        unsigned row;
        uint32_t mapKind;
    } cases[] = {
        {138, 8, 1},  {139, 17, 1}, {310, 17, 1}, {142, 40, 1}, {143, 10, 1}, {182, 23, 1}, {184, 19, 1},
        {185, 13, 1}, {186, 14, 1}, {189, 42, 1}, {191, 30, 0}, {194, 26, 1}, {228, 16, 1}, {253, 29, 1},
    };
    for (const Case& c : cases)
    {
        HudFake::mapKind = c.mapKind;
        CreateView();
        Press(c.key);
        EXPECT_TRUE(DialogGetFrame(m_view, c.row)) << c.key;
        Press(c.key);
        EXPECT_FALSE(DialogGetFrame(m_view, c.row)) << c.key << " closes it again";
        FrameDestroy(m_view);
    }
}

TEST_F(GmViewKeysTest, WindowKeysWithConditions)
{
    // 184 on a handheld opens the inventory itself; 218 needs an outpost and character flag 11.
    HudFake::steamDeck = true;
    CreateView();
    Press(184);
    EXPECT_TRUE(DialogGetFrame(m_view, 17));
    Press(218);
    EXPECT_FALSE(DialogGetFrame(m_view, 39));
    FrameDestroy(m_view);
    HudFake::steamDeck = false;
    HudFake::mapKind = 0;
    CreateView();
    Press(218);
    EXPECT_FALSE(DialogGetFrame(m_view, 39));
    HudFake::pvpFlag = true;
    Press(218);
    EXPECT_TRUE(DialogGetFrame(m_view, 39));
    FrameDestroy(m_view);
    // With the touch HUD a window key opens the mobile menu instead.
    HudFake::mobile = true;
    CreateView();
    Press(139);
    EXPECT_TRUE(FrameGetChild(m_view, GM_VIEW_CHILD_MOBILE_MENU));
    EXPECT_FALSE(DialogGetFrame(m_view, 17));
}

// Keys that ask the game: targets, interaction, skills, party slots, the character's actions.
TEST_F(GmViewKeysTest, GameKeysAskTheGame)
{
    HudFake::target = 77;
    HudFake::nearest = 31;
    HudFake::next = 32;
    HudFake::previous = 33;
    CreateView();
    struct Case
    {
        uint32_t key, modifiers;
        Calls calls;
    } cases[] = {
        {128, 0, {"action 2 77"}},
        {204, 0, {"action 1 77"}}, // a key command approaches
        {147, 0, {"nearest 8200", "select 31"}},
        {149, 0, {"next 8200", "select 32"}},
        {149, 4, {"previous 8200", "select 33"}},
        {158, 0, {"previous 8200", "select 33"}},
        {158, 4, {"next 8200", "select 32"}},
        {195, 0, {"nearest 16778752", "select 31"}},
        {196, 0, {"next 16778752", "select 32"}},
        {197, 4, {"next 16778752", "select 32"}},
        {188, 0, {"nearest 167772307", "select 31"}},
        {305, 0, {"next 8200", "select 32"}},
        {306, 0, {"previous 8200", "select 33"}},
        {160, 0, {"select 42"}},
        {227, 0, {"select 0"}},
        {150, 0, {"party slot 0"}},
        {157, 0, {"party slot 7"}},
        {198, 0, {"party slot 8"}},
        {201, 0, {"party slot 11"}},
        {159, 0, {"party first"}},
        {202, 0, {"party next"}},
        {202, 4, {"party previous"}},
        {203, 0, {"party previous"}},
        {203, 4, {"party next"}},
        {164, 0, {"hot key 0"}},
        {171, 0, {"hot key 7"}},
        {205, 0, {"drop bundle"}},
        {175, 0, {"cancel", "part 14 88 8"}},
        {300, 0, {"nearest 8200", "select 31"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PressAndRecord(c.key, c.modifiers), c.calls) << c.key << " mods " << c.modifiers;
}

// Keys that speak to HUD parts: the weapon bar, the compass's hero commands, the chat window.
TEST_F(GmViewKeysTest, HudKeysMessageTheirParts)
{
    CreateView();
    struct Case
    {
        uint32_t key, modifiers;
        Calls calls;
    } cases[] = {
        {129, 0, {"part 125 84 0"}},
        {132, 0, {"part 125 84 3"}},
        {134, 0, {"part 125 85 1"}},
        {134, 4, {"part 125 85 0"}},
        {315, 0, {"part 125 85 1"}},
        {316, 0, {"part 125 85 0"}},
        {214, 0, {"part 14 88 0"}},
        {215, 0, {"part 14 88 1"}},
        {217, 0, {"part 14 88 3"}},
        {258, 0, {"part 14 88 4"}},
        {261, 0, {"part 14 88 7"}},
        {219, 0, {"part 14 89 0"}},
        {136, 0, {"part 13 88 0", "part 13 85 0"}},
        {161, 0, {"part 13 86 0", "part 13 87 0"}},
        {190, 0, {"part 13 88 0", "part 13 89 0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PressAndRecord(c.key, c.modifiers), c.calls) << c.key << " mods " << c.modifiers;
    EXPECT_ASSERT(GmViewHeroCommand(m_view, 220),
                  "CONST_KEY_COMMAND_HENCHMEN, HERO1..HERO7, PARTY_CANCEL or ACTION_CANCEL");
}

TEST_F(GmViewKeysTest, AKeyOfUnusableStartMenuItemsDoesNothing)
{
    // Inventory (item 7) unusable: its key does nothing; 194 is shared by items 10 and 11, one
    // usable is enough.
    GmViewDialogSetStartMenuUsable([](unsigned item) { return item != 7 && item != 10; });
    CreateView();
    EXPECT_EQ(Press(139), 0u);
    EXPECT_FALSE(DialogGetFrame(m_view, 17));
    Press(194);
    EXPECT_TRUE(DialogGetFrame(m_view, 26));
    GmViewDialogSetStartMenuUsable([](unsigned item) { return item != 10 && item != 11; });
    Press(194);
    EXPECT_TRUE(DialogGetFrame(m_view, 26)); // still open: the key did nothing
}

TEST_F(GmViewKeysTest, TheFullWorldMapLetsOnlyEscapeAndItsKeyThrough)
{
    CreateView();
    Press(GM_KEY_WORLD_MAP);
    const unsigned map = FrameGetChild(m_view, GM_VIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(map);
    EXPECT_FALSE(GmViewWorldMapIsFull(m_view)); // still fading in
    const FrameMsgTimer timer = {1};
    const FrameMsgHdr hdr = {m_view, FRAME_MSG_TIMER, nullptr, GM_VIEW_STYLES, 0, 0};
    GmViewFrameProc(hdr, (uintptr_t)&timer, 0);
    EXPECT_TRUE(GmViewWorldMapIsFull(m_view));
    EXPECT_EQ(GmViewGetShowMask(112), 1u << GM_SHOW_WORLD_MAP);
    EXPECT_EQ(PressAndRecord(147), Calls{});
    Press(138);
    EXPECT_FALSE(DialogGetFrame(m_view, 8));
    Press(GM_KEY_ESCAPE);
    EXPECT_FALSE(GmViewWorldMapIsFull(m_view));
    EXPECT_EQ(GmViewGetShowMask(112), 0u);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP);
    // Closing: the map key opens it again.
    Press(GM_KEY_WORLD_MAP);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(m_view, GM_VIEW_CHILD_WORLD_MAP)), 0u);
}

// Escape closes one thing at a time: the target, then the bundle, then the windows, and with
// nothing left it cancels the action.
TEST_F(GmViewKeysTest, EscapeClosesOneThingAtATime)
{
    CreateView();
    HudFake::manualTarget = 5;
    HudFake::bundle = true;
    Press(138);
    EXPECT_EQ(PressAndRecord(GM_KEY_ESCAPE), Calls{"select 0"});
    HudFake::manualTarget = 0;
    EXPECT_EQ(PressAndRecord(GM_KEY_ESCAPE), Calls{"drop bundle"});
    HudFake::bundle = false;
    // Closing the windows tells the chat window (84) each time.
    EXPECT_EQ(PressAndRecord(GM_KEY_ESCAPE), Calls{"part 13 84 0"});
    EXPECT_FALSE(DialogGetFrame(m_view, 8));
    EXPECT_EQ(PressAndRecord(GM_KEY_ESCAPE), (Calls{"part 13 84 0", "cancel", "part 14 88 8"}));
}

TEST_F(GmViewKeysTest, BagKeysOpenTheInventoryOnlyWhenClosed)
{
    static std::vector<uint32_t> s_bags;
    s_bags.clear();
    GmViewDialogSetProc(17, [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam) -> uintptr_t
                        {
                            if (hdr.msgId == 86)
                                s_bags.push_back((uint32_t)wparam);
                            return GmViewDialogStandInProc(hdr, wparam, lparam);
                        });
    CreateView();
    Press(180);
    EXPECT_EQ(s_bags, std::vector<uint32_t>{2});
    Press(181);
    EXPECT_EQ(s_bags.size(), 1u); // already open
    Press(139);
    HudFake::chapter5 = true;
    Press(178);
    EXPECT_FALSE(DialogGetFrame(m_view, 17));
    GmViewDialogSetProc(17, nullptr);
}

// Held switches: names, reverse camera, free look, suppressed actions; and the forced names.
TEST_F(GmViewKeysTest, HeldKeysSwitchUntilReleased)
{
    HudFake::flags[89] = false;
    HudFake::flags[90] = true;
    CreateView();
    EXPECT_EQ(PressAndRecord(137), Calls{"names " + std::to_string(8200 | 0xA000693)}); // group 1 on while held
    HudFake::calls.clear();
    Release(137);
    EXPECT_EQ(HudFake::calls, Calls{"names 8200"});
    EXPECT_EQ(PressAndRecord(148), Calls{"names 0"}); // group 2 off while held
    HudFake::calls.clear();
    Release(148);
    EXPECT_EQ(HudFake::calls, Calls{"names 8200"});
    EXPECT_EQ(PressAndRecord(304), Calls{"names " + std::to_string(8200 | 0xA000693)});
    EXPECT_EQ(PressAndRecord(304), Calls{"names 8200"});
    Press(208);
    EXPECT_TRUE(GmViewActionsSuppressed());
    Release(208);
    EXPECT_FALSE(GmViewActionsSuppressed());
}

TEST_F(GmViewKeysTest, ACinematicSwallowsEveryKey)
{
    CreateView();
    HudFake::cinematic = true;
    EXPECT_EQ(PressAndRecord(147), Calls{});
    Press(138);
    EXPECT_FALSE(DialogGetFrame(m_view, 8));
}

TEST_F(GmViewKeysTest, ObserversLeaveThroughAConfirmation)
{
    HudFake::observing = true;
    CreateView();
    Press(194);
    EXPECT_TRUE(FrameGetChild(m_view, 97));
    EXPECT_FALSE(DialogGetFrame(m_view, 26));
}

// The start menu's world map and leave items do what their keys do: the map opens and closes
// again, and an observer is asked before leaving.
TEST_F(GmViewKeysTest, TheStartMenusMapAndLeaveItemsRunLikeTheirKeys)
{
    constexpr unsigned ITEM_WORLD_MAP = 8, ITEM_LEAVE_OBSERVING = 11;
    constexpr uintptr_t MAP_OPENING = 0, MAP_CLOSING = 1;
    CreateView();
    EXPECT_EQ(GmViewStartMenuRun(m_view, ITEM_WORLD_MAP), 1u);
    const unsigned map = FrameGetChild(m_view, GM_VIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(map);
    EXPECT_EQ(FrameGetUserData(map), MAP_OPENING);
    EXPECT_EQ(GmViewStartMenuRun(m_view, ITEM_WORLD_MAP), 1u);
    EXPECT_EQ(FrameGetUserData(map), MAP_CLOSING);
    FrameDestroy(m_view);

    HudFake::observing = true;
    CreateView();
    EXPECT_FALSE(FrameGetChild(m_view, GM_HUD_CHILD_OBSERVE_EXIT));
    EXPECT_EQ(GmViewStartMenuRun(m_view, ITEM_LEAVE_OBSERVING), 1u);
    EXPECT_TRUE(FrameGetChild(m_view, GM_HUD_CHILD_OBSERVE_EXIT));
}

// The agents' names the player chose to see (flag preferences 89 and 90) show from the moment the
// view is made, not only after the first name key.
TEST_F(GmViewKeysTest, TheChosenNamesShowOnEntry)
{
    constexpr uint32_t GROUP_B = 8200, GROUP_A = 0xA000693; // a game map, playing
    struct Row
    {
        bool a, b;
        uint32_t mask;
    } rows[] = {{false, false, 0}, {false, true, GROUP_B}, {true, false, GROUP_A}, {true, true, GROUP_A | GROUP_B}};
    for (const Row& row : rows)
    {
        HudFake::flags[89] = row.a;
        HudFake::flags[90] = row.b;
        HudFake::calls.clear();
        CreateView();
        Calls names;
        for (const std::string& call : HudFake::calls)
            if (call.rfind("names", 0) == 0)
                names.push_back(call);
        EXPECT_EQ(names, Calls{"names " + std::to_string(row.mask)}) << row.a << row.b;
        FrameDestroy(m_view);
    }
}

// A game master's developer keys act with modifiers 6 only, and only for a game master; 82 is
// registered but left to the view's own commands.
TEST_F(GmViewKeysTest, DeveloperKeysAreAGameMastersWithTheirModifiers)
{
    constexpr uint32_t DEV = 6;
    CreateView();
    EXPECT_EQ(PressAndRecord(41, DEV), Calls{}) << "a player";
    EXPECT_EQ(Press(33, DEV), 0u);
    HudFake::gameMaster = true;
    FrameDestroy(m_view);
    CreateView();
    EXPECT_EQ(PressAndRecord(41, 0), Calls{}) << "other modifiers";
    struct Case
    {
        uint32_t key;
        Calls calls;
    } cases[] = {
        {41, {"chat command /.write"}},
        {90, {"chat command /.hotkey 1 4"}},
        {69, {}},
    };
    for (const Case& c : cases)
    {
        HudFake::calls.clear();
        EXPECT_EQ(Press(c.key, DEV), 1u) << c.key;
        EXPECT_EQ(HudFake::calls, c.calls) << c.key;
    }
    EXPECT_EQ(Press(82, DEV), 0u);

    // The dialogs toggle; the free camera and the skill-use lines flip.
    for (const uint32_t key : {36u, 37u})
    {
        const uint32_t code = key == 36 ? GM_VIEW_CHILD_DEV_SOUND : GM_VIEW_CHILD_DEV_TEXT;
        Press(key, DEV);
        EXPECT_TRUE(FrameGetChild(m_view, code)) << key;
        Press(key, DEV);
        EXPECT_FALSE(FrameGetChild(m_view, code)) << key;
    }
    const bool free = GmCamGetModeFlag(2) != 0;
    Press(70, DEV);
    EXPECT_NE(GmCamGetModeFlag(2) != 0, free);
    Press(70, DEV);
    EXPECT_EQ(GmCamGetModeFlag(2) != 0, free);
    const bool skillUse = (GmViewGetFlags() & GM_VIEW_FLAG_SKILL_USE_TEXTS) != 0;
    Press(76, DEV);
    EXPECT_NE((GmViewGetFlags() & GM_VIEW_FLAG_SKILL_USE_TEXTS) != 0, skillUse);

    // The concise skill texts while 68 is held: one flip on the press, none on a repeat, back on
    // the release.
    HudFake::flags[GM_SK_PREF_CONCISE] = false;
    Press(68, DEV);
    EXPECT_TRUE(HudFake::flags[GM_SK_PREF_CONCISE]);
    Press(68, DEV);
    EXPECT_TRUE(HudFake::flags[GM_SK_PREF_CONCISE]);
    Release(68);
    EXPECT_FALSE(HudFake::flags[GM_SK_PREF_CONCISE]);
    HudFake::flags[GM_SK_PREF_CONCISE] = true;
    Release(68); // not engaged: the preference stays
    EXPECT_TRUE(HudFake::flags[GM_SK_PREF_CONCISE]);
}

namespace
{
Calls s_devCalls;
const char16_t* s_propFile; // the prop under the cursor's file; null: no prop there
unsigned s_points;          // the map's point list
std::vector<float> s_movedTo; // the x of each map move sent

const GmDevTools s_devTools = {
    [] { s_devCalls.push_back("paths"); },
    [] { s_devCalls.push_back("props"); },
    [] { s_devCalls.push_back("terrain"); },
    [] { s_devCalls.push_back("visibility"); },
    [] { return s_points; },
    [](const Vec2&, const char16_t** file)
    {
        *file = s_propFile;
        return s_propFile != nullptr;
    },
    [] { s_devCalls.push_back("resync"); },
};

// The quiet movement input, whose point list's entry n lies at x = 100 n.
GmWalkWorld IWalkWorldWithPoints()
{
    GmWalkWorld w = WalkWorldQuiet();
    w.missionPoint = [](unsigned index, Vec2* out)
    {
        if (index >= s_points)
            return false;
        *out = {100.0f * index, 0};
        return true;
    };
    w.sendMapMove = [](const GmWalkPoint& point) { s_movedTo.push_back(point.x); };
    return w;
}
} // namespace

// The developer keys that reach the map and the agents: each its own tool, keys without a tool
// taken all the same; 26 and 27 walk the map's point list both ways, wrapping; 42 names the prop
// under the cursor by its archive file id or its path.
TEST_F(GmViewKeysTest, DeveloperKeysReachTheMapAndTheAgents)
{
    HudFake::gameMaster = true;
    GmDevToolsSetForTests(&s_devTools);
    CreateView();
    const struct
    {
        uint32_t key;
        Calls calls;
    } cases[] = {
        {33, {"paths"}}, {39, {"props"}}, {75, {"terrain"}}, {86, {"visibility"}}, {83, {"resync"}},
        {79, {}},        {80, {}},        {34, {}},          {35, {}},            {65, {}},
    };
    for (const auto& c : cases)
    {
        s_devCalls.clear();
        EXPECT_EQ(Press(c.key, 6), 1u) << c.key;
        EXPECT_EQ(s_devCalls, c.calls) << c.key;
    }

    const GmWalkWorld walk = IWalkWorldWithPoints();
    GmWalkWorldSetForTests(&walk);
    s_movedTo.clear();
    s_points = 0;
    EXPECT_EQ(Press(27, 6), 1u);
    EXPECT_TRUE(s_movedTo.empty()) << "a map without points";
    s_points = 3;
    for (const uint32_t key : {27u, 27u, 27u, 27u, 26u, 26u})
        Press(key, 6);
    EXPECT_EQ(s_movedTo, (std::vector<float>{0, 100, 200, 0, 200, 100}));
    GmWalkWorldSetForTests(&WalkWorldQuiet());

    s_propFile = nullptr;
    EXPECT_EQ(DevLogged(42), std::vector<std::u16string>{u"No prop intersection found"});
    char16_t archiveName[8];
    FileMakeArchivePath(0x1A2B3, archiveName);
    s_propFile = archiveName;
    EXPECT_EQ(DevLogged(42), std::vector<std::u16string>{u"Intersection with prop file 0x1a2b3 found"});
    s_propFile = u"Props/Well.mdl";
    EXPECT_EQ(DevLogged(42), std::vector<std::u16string>{u"Intersection with prop file \"Props/Well.mdl\" found"});
}

// Key 38 steps through the nine post-processing presets at full intensity, then resets the effect.
TEST_F(GmViewKeysTest, TheDeveloperPresetKeyCyclesThroughTheNinePresetsAndOff)
{
    HudFake::gameMaster = true;
    HudFake::postProc = true;
    CreateView();
    // Each preset's first group at intensity 1 (x = 1): its darkening and its contrast.
    const char* const firstGroups[9] = {"pp1 0.6 1.01", "pp1 0.8 1.02", "pp1 0.6 1.01", "pp1 0.6 1.01", "pp1 0.8 1.02",
                                        "pp1 0.9 1.04", "pp1 0.7 1.04", "pp1 0.6 1.01", "pp1 0.6 1.01"};
    // The cycle's place lives as long as the client: first step to its reset.
    for (unsigned press = 0; press < 10 && PressAndRecord(38, 6) != Calls{"pp final 1"}; ++press)
    {
    }
    for (unsigned press = 0; press < 2 * 10; ++press)
    {
        const Calls calls = PressAndRecord(38, 6);
        ASSERT_FALSE(calls.empty()) << press;
        EXPECT_EQ(calls[0], press % 10 == 9 ? "pp final 1" : firstGroups[press % 10]) << press;
    }
}

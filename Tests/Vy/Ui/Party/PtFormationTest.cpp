// The formation panel's entry flow over the fake party world: the small-party question, the
// request by kind of mission and entry mode, the server's answers in the panel's message box, the
// event that waits for the party's lock and the start's answer; the party-mode panel; the ready
// menu of the local player's own entry; the party window's tint; the invitation entry's tooltip.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Party/PtButtons.h"
#include "Vy/Ui/Party/PtRoster.h"
#include "Vy/Ui/Party/PtWindow.h"
#include "Vy/Ui/Ui.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
std::vector<uintptr_t> s_battleWindow; // the wparams of the party battle window's message
std::vector<uint32_t> s_tints;         // the colours sent to the window's skin

uintptr_t IBattleWindowCatcher(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr.frameId, PT_MSG_BATTLE_WINDOW);
    if (hdr.msgId == PT_MSG_BATTLE_WINDOW)
        s_battleWindow.push_back(wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t ITintSpy(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_CTL_MSG_SET_COLOR && wparam)
        s_tints.push_back(*(const uint32_t*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

class PtFormationTest : public PtFixture
{
protected:
    void SetUp() override
    {
        PtFixture::SetUp();
        s_battleWindow.clear();
        s_tints.clear();
    }

    unsigned Open(uint32_t code)
    {
        const unsigned window = At(PtFrameProc, {700, 100, 1000, 600}, 0, 0, code);
        Steps(2);
        return window;
    }

    static unsigned Formation(unsigned window) { return FrameGetChild(window, PT_WINDOW_CHILD_FORMATION); }
    static unsigned Child(unsigned window, uint32_t code) { return FrameGetChild(Formation(window), code); }
    // The member panel's children: the roster's view and the invite control.
    static unsigned Member(unsigned window, uint32_t code)
    {
        return FrameGetChild(Child(window, PT_FORMATION_CHILD_MEMBERS), code);
    }

    // Presses the confirming button of one of the panel's message boxes.
    void Confirm(unsigned window, uint32_t code)
    {
        const unsigned box = Child(window, code);
        ASSERT_TRUE(box);
        ClickOn(FrameGetChild(box, DLG_MSG_CHILD_BUTTON6));
    }

    void Members(unsigned n)
    {
        s_own.players.clear();
        for (unsigned i = 1; i <= n; ++i)
            s_own.players.push_back({i, 0, 1});
    }
};
} // namespace

// A mission that asks before a small party enters (flag 0x100) asks a party below its confirmation
// size; confirming enters with argument 1. A party of that size, or a mission without the flag,
// enters at once.
TEST_F(PtFormationTest, ASmallPartyIsAskedBeforeEntering)
{
    s_confirmSize = 4;
    struct Case
    {
        uint32_t flags;
        unsigned members;
        bool asks;
    };
    const Case cases[] = {{0x100, 3, true}, {0x100, 4, false}, {0, 1, false}};
    for (const Case& c : cases)
    {
        s_flags = c.flags;
        Members(c.members);
        const unsigned window = Open(80 + c.members);
        ClickOn(Child(window, PT_FORMATION_CHILD_ENTER));
        EXPECT_EQ(Child(window, PT_FORMATION_CHILD_CONFIRM) != 0, c.asks) << c.flags << " " << c.members;
        if (c.asks)
        {
            EXPECT_TRUE(ITakeRequests().empty());
            EXPECT_TRUE(FrameIsEnabled(Child(window, PT_FORMATION_CHILD_ENTER)));
            Confirm(window, PT_FORMATION_CHILD_CONFIRM);
        }
        EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"enter 1"}) << c.flags << " " << c.members;
        EXPECT_FALSE(FrameIsEnabled(Child(window, PT_FORMATION_CHILD_ENTER)));
        FrameDestroy(window);
        Step();
    }
}

// While the party waits for a match the enter button asks the second entry; a mission that is
// started asks the start, which holds the button until the game view releases it: a refusal
// does not free it. Every other request frees it with the refusal.
TEST_F(PtFormationTest, TheEntryRequestFollowsTheMissionAndTheEntryMode)
{
    Members(1);
    struct Case
    {
        uint32_t flags;
        bool entryMode;
        const char* request;
        bool freedByRefusal;
    };
    const Case cases[] = {
        {0, false, "enter 1", true},
        {0, true, "alt-enter 0", true},
        {0x100000, false, "start 0", false},
        {0x100000, true, "alt-enter 0", true},
    };
    for (const Case& c : cases)
    {
        s_flags = c.flags, s_entryMode = c.entryMode;
        const unsigned window = Open(90);
        const unsigned enter = Child(window, PT_FORMATION_CHILD_ENTER);
        ClickOn(enter);
        EXPECT_EQ(ITakeRequests(), std::vector<std::string>{c.request}) << c.flags << " " << c.entryMode;
        EXPECT_FALSE(FrameIsEnabled(enter));
        Broadcast(PARTY_MSG_NOTICE, 43, 0);
        EXPECT_EQ(FrameIsEnabled(enter), c.freedByRefusal) << c.flags << " " << c.entryMode;
        FrameSendMsg(window, PT_WINDOW_MSG_BLOCK_ENTER, 0, 0);
        Step();
        EXPECT_TRUE(FrameIsEnabled(enter));
        FrameDestroy(window);
        Step();
    }
}

// The start's answer holds the enter button and reaches the game view as notification 9.
TEST_F(PtFormationTest, TheStartsAnswerHoldsTheButtonAndReachesTheGameView)
{
    Members(1);
    const unsigned window = Open(91);
    const unsigned enter = Child(window, PT_FORMATION_CHILD_ENTER);
    ctltest::s_log.clear();
    Broadcast(PARTY_MSG_LIST_INFO, 0x1234);
    EXPECT_FALSE(FrameIsEnabled(enter));
    bool told = false;
    for (const std::string& line : ctltest::s_log)
        told |= line.rfind("n9:91:", 0) == 0;
    EXPECT_TRUE(told);
}

// The server's reason for refusing an entry shows to the leader in the panel's box, whose
// confirmation asks again with argument 0; answers of kind 8, answers to others and answers
// without a text open none (the last is logged).
TEST_F(PtFormationTest, TheServersAnswerIsShownToTheLeader)
{
    Members(1);
    static const uint16_t s_text[] = {0x0108, 0x0101, 0};
    struct Case
    {
        uint32_t kind;
        bool leader;
        const uint16_t* text;
        bool shown;
        unsigned errors;
    };
    const Case cases[] = {
        {2, true, s_text, true, 0},
        {8, true, s_text, false, 0},
        {2, false, s_text, false, 0},
        {2, true, nullptr, false, 1},
    };
    for (const Case& c : cases)
    {
        s_leader = c.leader;
        const unsigned window = Open(92);
        ClickOn(Child(window, PT_FORMATION_CHILD_ENTER));
        ITakeRequests();
        Broadcast(PARTY_MSG_JOIN_ANSWER, 5, c.kind, (uintptr_t)c.text);
        EXPECT_EQ(Child(window, PT_FORMATION_CHILD_ANSWER) != 0, c.shown) << c.kind << " " << c.leader;
        EXPECT_EQ(ErrorLines(), c.errors);
        if (c.shown)
        {
            EXPECT_TRUE(FrameIsEnabled(Child(window, PT_FORMATION_CHILD_ENTER)));
            Confirm(window, PT_FORMATION_CHILD_ANSWER);
            EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"enter 0"});
        }
        FrameDestroy(window);
        Step();
    }
}

// An event chosen while the party is unlocked waits for the lock and is entered then; a refusal
// drops it, and a lock without one shows the leader the party battle window. While the party is
// locked an event is entered at once and the battle window goes.
TEST_F(PtFormationTest, AnEventWaitsForThePartysLock)
{
    Members(1);
    At(IBattleWindowCatcher, {0, 0, 1, 1});
    const unsigned window = Open(93);
    ASSERT_TRUE(window);
    const auto choose = [&](uint32_t event)
    {
        FrameBroadcastMsg(PT_MSG_ENTER_EVENT, (uintptr_t)&event, 0);
        Step();
    };
    choose(7);
    EXPECT_TRUE(ITakeRequests().empty());
    Broadcast(PARTY_MSG_LOCKED, 1);
    EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"event 7"});
    EXPECT_TRUE(s_battleWindow.empty());

    choose(8);
    Broadcast(PARTY_MSG_NOTICE, 43, 0);
    Broadcast(PARTY_MSG_LOCKED, 1);
    EXPECT_TRUE(ITakeRequests().empty());
    EXPECT_EQ(s_battleWindow, std::vector<uintptr_t>{1});
    Broadcast(PARTY_MSG_LOCKED, 0);
    EXPECT_EQ(s_battleWindow.size(), 1u);

    s_locked = true;
    choose(9);
    EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"event 9"});
    EXPECT_EQ(s_battleWindow, (std::vector<uintptr_t>{1, 0}));
}

// A mode button's face by its value, whether its mode is the party's and whether the local player
// may change it.
TEST(PtModeButtonImage, ByValueModeAndLeadership)
{
    struct Case
    {
        uint32_t value;
        bool current, mayChange;
        unsigned image;
    };
    const Case cases[] = {
        {0, false, true, 0}, {0, true, true, 1}, {0, false, false, 2}, {0, true, false, 1},
        {1, false, true, 3}, {1, true, true, 4}, {1, false, false, 5}, {1, true, false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PtModeButtonImage(c.value, c.current, c.mayChange), c.image) << c.value << c.current << c.mayChange;
}

// The mode panel exists while the character may choose the mode, enabled for a leader only; a
// press asks for that mode even when it is the current one, and the faces follow the mode.
TEST_F(PtFormationTest, TheModePanelFollowsTheCharactersChoice)
{
    Members(2);
    const unsigned window = Open(94);
    EXPECT_FALSE(Child(window, PT_FORMATION_CHILD_MODE));
    s_modeChoice = true;
    Broadcast(CHAR_MSG_PARTY_WINDOW, 1);
    const unsigned mode = Child(window, PT_FORMATION_CHILD_MODE);
    ASSERT_TRUE(mode);
    EXPECT_TRUE(FrameIsEnabled(mode));
    const Rect panel = FrameGetOuterRect(mode), roster = FrameGetOuterRect(Member(window, PT_MEMBERS_CHILD_VIEW));
    EXPECT_GE(panel.y0 + 0.5f, roster.y1); // above the roster (y counts up)
    s_partyMode = true;
    ClickOn(FrameGetChild(mode, PT_MODE_CHILD_ON));
    ClickOn(FrameGetChild(mode, PT_MODE_CHILD_OFF));
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"mode 1", "mode 0"}));
    const auto face = [&](uint32_t code)
    {
        for (const std::string& line : Redraw(FrameGetChild(mode, code)))
            if (line.rfind("image:919270:", 0) == 0)
                return line.substr(13, line.find('@', 13) - 13);
        return std::string("none");
    };
    Broadcast(PARTY_MSG_OPTION, 1);
    EXPECT_EQ(face(PT_MODE_CHILD_ON), "4");
    EXPECT_EQ(face(PT_MODE_CHILD_OFF), "0");

    s_leader = false;
    Broadcast(PARTY_MSG_LEADER, 0);
    EXPECT_FALSE(FrameIsEnabled(mode));
    EXPECT_EQ(face(PT_MODE_CHILD_OFF), "2");
    s_modeChoice = false;
    Broadcast(CHAR_MSG_PARTY_WINDOW, 0);
    EXPECT_FALSE(Child(window, PT_FORMATION_CHILD_MODE));
}

// The ready menu lists ready and not ready; choosing ready asks for it unless the player is
// ready, not ready only while the player is. Only the local player's own entry has the menu.
TEST_F(PtFormationTest, TheReadyMenuAsksOnlyForAChange)
{
    Members(2);
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 400}, 0, 0);
    Step();
    EXPECT_FALSE(FrameGetChild(Entry(roster, PT_ROSTER_LIST_PLAYERS, 2), PT_PLAYER_CHILD_READY));
    const unsigned menu = FrameGetChild(Entry(roster, PT_ROSTER_LIST_PLAYERS, 1), PT_PLAYER_CHILD_READY);
    ASSERT_TRUE(menu);
    ClickOn(FrameGetChild(menu, UI_DROP_MENU_CHILD_BUTTON));
    const unsigned list = FrameGetChild(menu, UI_DROP_MENU_CHILD_LIST);
    ASSERT_TRUE(list);
    unsigned items = 0;
    for (unsigned i = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); i; i = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, i))
        ++items;
    EXPECT_EQ(items, 2u);
    struct Case
    {
        bool ready;
        uint32_t value;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {false, PT_READY_ENTRY_READY, {"ready 1"}},
        {true, PT_READY_ENTRY_READY, {}},
        {true, PT_READY_ENTRY_NOT_READY, {"ready 0"}},
        {false, PT_READY_ENTRY_NOT_READY, {}},
    };
    for (const Case& c : cases)
    {
        s_ready = c.ready;
        FrameNotifyParent(menu, UI_DROP_MENU_NOTIFY_CHOSEN, c.value, 0);
        Step();
        EXPECT_EQ(ITakeRequests(), c.requests) << c.ready << " " << c.value;
    }
}

// The menu's face shows the local player's ready state and follows the flag's messages for the
// local player.
TEST_F(PtFormationTest, TheReadyFaceFollowsTheLocalPlayer)
{
    Members(2);
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 400}, 0, 0);
    Step();
    const unsigned menu = FrameGetChild(Entry(roster, PT_ROSTER_LIST_PLAYERS, 1), PT_PLAYER_CHILD_READY);
    ASSERT_TRUE(menu);
    const unsigned button = FrameGetChild(menu, UI_DROP_MENU_CHILD_BUTTON);
    const auto icon = [&]
    {
        for (const std::string& line : Redraw(button))
            if (line.rfind("image:919272:", 0) == 0)
                return line.substr(13, line.find('@', 13) - 13);
        return std::string("none");
    };
    EXPECT_EQ(icon(), "20");
    s_ready = true;
    PartyPlayer local = {1, 0, 5};
    Broadcast(PARTY_MSG_PLAYER_FLAG2_SET, 0, (uintptr_t)&local);
    EXPECT_EQ(icon(), "19");
}

// The tint message picks colour (random & 7) + 1 at alpha 190.
TEST_F(PtFormationTest, TheTintMessagePicksARandomTeamColour)
{
    s_observer = true, s_map = 1;
    s_teams = {0, 1};
    s_teamColors = {{0, 3}};
    const unsigned window = At(PtFrameProc, {700, 100, 1000, 600}, 0, 0, 95);
    FrameAddClass(window, ITintSpy, 0);
    Steps(2);
    uint32_t argb = 0;
    ConstColorGetArgb(&argb, 6);
    s_random = 0xFD; // 0xFD & 7 = 5: colour 6
    FrameBroadcastMsg(PT_MSG_TINT, 0, 0);
    Step();
    ASSERT_FALSE(s_tints.empty());
    EXPECT_EQ(s_tints.back(), (argb & 0xFFFFFF) | 0xBE000000);
}

// The mobile HUD's wrapper: a compact party window without skin or tint along the bottom at the
// height it is given, the party window's messages passed on, and the side panel above it only
// while the party mode may be chosen.
TEST_F(PtFormationTest, TheCompactWrapperStacksTheSidePanelOverThePartyWindow)
{
    Members(2);
    const unsigned wrapper = At(PtCompactProc, {100, 100, 400, 700}, 0, 0, 97);
    Steps(2);
    const unsigned party = FrameGetChild(wrapper, PT_COMPACT_CHILD_PARTY);
    const unsigned side = FrameGetChild(wrapper, PT_COMPACT_CHILD_SIDE);
    ASSERT_TRUE(party && side);
    EXPECT_FALSE(FrameHasClass(party, UiCtlDlgFrameProc));
    EXPECT_TRUE(FrameTestStyles(Formation(party), PT_WINDOW_STYLE_COMPACT));
    EXPECT_FALSE(FrameGetChild(Formation(party), PT_FORMATION_CHILD_JOIN)); // the side panel has it
    EXPECT_TRUE(FrameHasClass(side, UiCtlTipFrameProc));
    EXPECT_FALSE(FrameIsShown(side));
    FrameBroadcastMsg(PT_MSG_TINT, 0, 0);
    Step();
    EXPECT_EQ(ErrorLines(), 0u);

    uint32_t placement = 0;
    FrameSendMsg(wrapper, PT_WINDOW_MSG_PLACEMENT, (uintptr_t)&placement, 0);
    EXPECT_EQ(placement, (uint32_t)PT_PLACEMENT_FORMATION);

    PtCompactSetWidth(wrapper, 120);
    Steps(2);
    const Rect w = FrameGetOuterRect(wrapper), p = FrameGetOuterRect(party);
    EXPECT_EQ(p.y1 - p.y0, 120.0f);
    EXPECT_EQ(p.y0, w.y0); // y counts up: the bottom edge

    s_modeChoice = true;
    Broadcast(CHAR_MSG_PARTY_WINDOW, 1);
    Steps(2);
    ASSERT_TRUE(FrameIsShown(side));
    EXPECT_TRUE(FrameGetChild(side, PT_SIDE_CHILD_MODE));
    const Rect sr = FrameGetOuterRect(side);
    EXPECT_EQ(sr.y0, p.y1);
    EXPECT_GT(sr.y1, sr.y0);
    s_modeChoice = false;
    Broadcast(CHAR_MSG_PARTY_WINDOW, 0);
    EXPECT_FALSE(FrameIsShown(side));
}

// Leaving the party sends the player's heroes back with it (hero id 38: all of them).
TEST_F(PtFormationTest, LeavingSendsEveryHeroBack)
{
    Members(2);
    const unsigned window = Open(98);
    ClickOn(Child(window, PT_FORMATION_CHILD_LEAVE));
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"leave 0", "remove-hero 38"}));
}

// Picture probes of the formation panel of a leader in an outpost that offers the party search
// and the mode: the mode panel half a line below the top edge at the left; the search, enter,
// leave and remove buttons stacked up from the bottom edge, each centred; above them the member
// panel up to the mode panel: its invite control at the bottom and the roster's view filling the
// rest, 2 units above the invite control.
TEST_F(PtFormationTest, FormationPanelPictureProbes)
{
    Members(2);
    s_searchUsable = true, s_modeChoice = true;
    s_agentNames = {{40, {0x0108, 0x0101, 0}}};
    const unsigned window = Open(99);
    Steps(3);
    const unsigned formation = Formation(window);
    const Rect f = FrameGetOuterRect(formation);
    const float half = FrameGetTextHeight(formation) / 2;
    const Rect mode = FrameGetOuterRect(Child(window, PT_FORMATION_CHILD_MODE));
    EXPECT_NEAR(f.y1 - mode.y1, half > 0 ? half : 2.0f, 0.5f);
    EXPECT_NEAR(mode.x0, f.x0, 0.5f);
    float below = f.y0;
    for (const uint32_t code : {PT_FORMATION_CHILD_SEARCH, PT_FORMATION_CHILD_ENTER, PT_FORMATION_CHILD_LEAVE,
                                PT_FORMATION_CHILD_REMOVE, PT_FORMATION_CHILD_MEMBERS})
    {
        const unsigned child = code == PT_FORMATION_CHILD_MEMBERS ? Member(window, PT_MEMBERS_CHILD_INVITE) : Child(window, code);
        ASSERT_TRUE(child && FrameIsShown(child)) << code;
        const Rect r = FrameGetOuterRect(child);
        EXPECT_GE(r.y0 + 0.5f, below) << code;
        EXPECT_NEAR((r.x0 + r.x1) / 2, (f.x0 + f.x1) / 2, 0.5f) << code;
        below = r.y1;
    }
    const Rect invite = FrameGetOuterRect(Member(window, PT_MEMBERS_CHILD_INVITE));
    const Rect roster = FrameGetOuterRect(Member(window, PT_MEMBERS_CHILD_VIEW));
    const Rect members = FrameGetOuterRect(Child(window, PT_FORMATION_CHILD_MEMBERS));
    EXPECT_NEAR(roster.y0 - invite.y1, 2.0f, 0.5f);
    EXPECT_NEAR(members.y1, mode.y0, 0.5f);
    EXPECT_NEAR(members.x0, f.x0, 0.5f);
    EXPECT_NEAR(members.x1, f.x1, 0.5f);
    // The enter button wears a button's face as the others do.
    const auto faces = [&](uint32_t code)
    {
        unsigned n = 0;
        for (const std::string& line : Redraw(Child(window, code)))
            n += line.rfind("nine:", 0) == 0 || line.rfind("art:", 0) == 0;
        return n;
    };
    EXPECT_GT(faces(PT_FORMATION_CHILD_LEAVE), 0u);
    EXPECT_EQ(faces(PT_FORMATION_CHILD_ENTER), faces(PT_FORMATION_CHILD_LEAVE));
    // The member panel wears the tooltip box: its roster and invite control keep inside its
    // margins {7, 9, 7, 9}.
    EXPECT_NEAR(roster.x0 - members.x0, 7.0f, 0.5f);
    EXPECT_NEAR(members.y1 - roster.y1, 9.0f, 0.5f);
}

// The invite control's button draws face 8 while disabled and 6 once it may invite.
TEST_F(PtFormationTest, TheInviteButtonsFaceFollowsItsState)
{
    const unsigned invite = At(PtInviteProc, {100, 100, 400, 130}, 0, 0);
    Steps(2);
    const unsigned button = FrameGetChild(invite, PT_INVITE_CHILD_BUTTON);
    const auto face = [&]
    {
        for (const std::string& line : Redraw(button))
            if (line.rfind("image:919272:", 0) == 0)
                return line.substr(13, line.find('@', 13) - 13);
        return std::string("none");
    };
    EXPECT_EQ(face(), "8");
    const uint32_t target[2] = {PT_INVITE_KIND_PLAYER, 3};
    FrameSendMsg(invite, PT_INVITE_MSG_TARGET, (uintptr_t)target, 0);
    Step();
    EXPECT_EQ(face(), "6");
    const Rect r = FrameGetOuterRect(button);
    EXPECT_EQ(r.x1 - r.x0, 22.0f);
}

// The invite control's button keeps its 22 x 22 in the top-left corner of a taller control; the
// edit box spans the rest at its own height, against the top.
TEST_F(PtFormationTest, TheInviteButtonKeepsItsSizeInTheTopLeftCorner)
{
    const unsigned invite = At(PtInviteProc, {100, 100, 400, 140}, 0, 0);
    Steps(2);
    const unsigned edit = FrameGetChild(invite, PT_INVITE_CHILD_EDIT);
    const Rect b = FrameGetOuterRect(FrameGetChild(invite, PT_INVITE_CHILD_BUTTON)), e = FrameGetOuterRect(edit);
    EXPECT_EQ(b.x0, 100.0f);
    EXPECT_EQ(b.x1, 122.0f);
    EXPECT_EQ(b.y0, 118.0f); // y counts up: the top edge is 140
    EXPECT_EQ(b.y1, 140.0f);
    const float editHeight = FrameMeasure(edit, {278, 0}).y;
    ASSERT_LT(editHeight, 40.0f);
    EXPECT_EQ(e.x0, 122.0f);
    EXPECT_EQ(e.x1, 400.0f);
    EXPECT_EQ(e.y1, 140.0f);
    EXPECT_EQ(e.y1 - e.y0, editHeight);
}

// A targeted character that joins as henchman is no longer proposed to the invite control.
TEST_F(PtFormationTest, AJoinedTargetIsNoLongerProposed)
{
    Members(1);
    s_invitable = {40};
    s_target = 40;
    const unsigned window = Open(100);
    const unsigned button = FrameGetChild(Member(window, PT_MEMBERS_CHILD_INVITE), PT_INVITE_CHILD_BUTTON);
    EXPECT_TRUE(FrameIsEnabled(button));
    s_own.henchmen = {{40, {}, 0, 0}};
    Broadcast(PT_MSG_HENCHMAN_ADDED, 0, (uintptr_t)&s_own.henchmen[0]);
    EXPECT_FALSE(FrameIsEnabled(button));
}

// A compact panel lays its buttons in one row of 48 x 48 squares along the bottom and has no
// invite control.
TEST_F(PtFormationTest, ACompactPanelRowsItsButtons)
{
    Members(2);
    s_searchUsable = true;
    const unsigned formation = At(PtFormationProc, {100, 100, 400, 500}, PT_WINDOW_STYLE_COMPACT | 0x300, 0, 101);
    Steps(3);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(FrameGetChild(formation, PT_FORMATION_CHILD_MEMBERS), PT_MEMBERS_CHILD_INVITE)));
    float right = 0;
    for (const uint32_t code : {PT_FORMATION_CHILD_SEARCH, PT_FORMATION_CHILD_LEAVE, PT_FORMATION_CHILD_REMOVE,
                                PT_FORMATION_CHILD_ENTER})
    {
        const Rect r = FrameGetOuterRect(FrameGetChild(formation, code));
        EXPECT_EQ(r.x1 - r.x0, 48.0f) << code;
        EXPECT_EQ(r.y1 - r.y0, 48.0f) << code;
        EXPECT_GT(r.x0, right) << code; // left to right in this order
        right = r.x1;
    }
}

// An invitation entry of a party of two or more carries a tooltip listing its members: each
// player (professions with level, name or "no name"), right after it its heroes (text 50540),
// then the henchmen, separated by text 2; a party of one has none.
TEST_F(PtFormationTest, AnInvitationEntryListsItsMembersInItsTooltip)
{
    FakeParty other;
    other.players = {{7, 0, 1}, {8, 0, 1}};
    other.heroes = {{70, 7, 3, {}, 0}};
    other.henchmen = {{90, {}, 0, 0}};
    s_otherParties = {{5, other}};
    // Coded texts of their own (string ids 5001-5003), with their terminator.
    const auto coded = [](unsigned id)
    {
        TArray<uint16_t> words;
        TextEncodeIntoNoArgs(&words, id);
        return std::vector<uint16_t>(words.Ptr(), words.Ptr() + StrLen((const char16_t*)words.Ptr()) + 1);
    };
    const std::vector<uint16_t> name7 = coded(5001), name70 = coded(5002), prof = coded(5003);
    s_playerNames = {{7, name7}};
    s_agentNames = {{70, name70}};
    s_agentPlayers = {{700, 7}};
    s_professions = {{700, prof}};

    TArray<uint16_t> expected, line, empty, none, text;
    TextEncodeIntoNoArgs(&empty, 1);
    TextEncodeIntoNoArgs(&none, 704);
    TextEncodeIntoNoArgs(&expected, 1);
    const auto add = [&](uint32_t id, const uint16_t* professions, const uint16_t* name, bool last)
    {
        TextEncodeInto(&line, id, TEXT_PARAM_CODED_FIRST, professions, TEXT_PARAM_CODED_FIRST + 1, name, 0u);
        TextAppendCodedInto(&expected, line.Ptr());
        if (!last)
            TextAppendEncodedNoArgs(&expected, 2);
    };
    add(1222, prof.data(), name7.data(), false);
    add(50540, empty.Ptr(), name70.data(), false);
    add(1222, empty.Ptr(), none.Ptr(), false);
    add(1222, empty.Ptr(), none.Ptr(), true);
    PtPartyTipText(&text, 5);
    EXPECT_EQ(std::vector<uint16_t>(text.Ptr(), text.Ptr() + text.Count()),
              std::vector<uint16_t>(expected.Ptr(), expected.Ptr() + expected.Count()));

    const unsigned entry = At(PtPartyEntryProc, {100, 100, 300, 120}, 0, 5);
    Step();
    EXPECT_TRUE(FrameHasTip(entry));
    s_otherParties[0].second.players.resize(1);
    s_otherParties[0].second.heroes.clear();
    s_otherParties[0].second.henchmen.clear();
    Broadcast(PT_MSG_PLAYER_REMOVED, 5, 8);
    EXPECT_FALSE(FrameHasTip(entry));
}

// An invitation entry takes the form with the member count while the inviting party counts two or
// more and the one without it otherwise: the name then spans the entry.
TEST_F(PtFormationTest, AnInvitationEntryTakesTheFormOfItsCount)
{
    const uitest::KitForms forms;
    FakeParty other;
    other.players = {{7, 0, 1}, {8, 0, 1}};
    s_otherParties = {{5, other}};
    const unsigned entry = At(PtPartyEntryProc, {100, 100, 300, 120}, 0, 5);
    Steps(2);
    const unsigned name = FrameGetChild(entry, PT_PARTY_ENTRY_CHILD_LABEL);
    const unsigned count = FrameGetChild(entry, PT_PARTY_ENTRY_CHILD_COUNT);
    ASSERT_TRUE(name && count);
    // The form's 100 units across, the entry's 200: the name stretches, the count keeps to the
    // right end.
    EXPECT_TRUE(FrameIsShown(count));
    EXPECT_EQ(FrameGetOuterRect(name).x1, 100.0f + 162);
    EXPECT_EQ(FrameGetOuterRect(count).x0, 100.0f + 166);
    EXPECT_EQ(FrameGetOuterRect(count).x1, 300.0f);

    s_otherParties[0].second.players.resize(1);
    Broadcast(PT_MSG_PLAYER_REMOVED, 5, 8);
    Steps(2);
    EXPECT_FALSE(FrameIsShown(count));
    EXPECT_EQ(FrameGetOuterRect(name).x1, 300.0f);
}

// The member panel holds the roster in a scrolling view: a party longer than the panel scrolls
// rather than pushing the buttons off, and a player chosen in the roster is what the remove button
// removes.
TEST_F(PtFormationTest, TheMemberPanelScrollsTheRosterAndHandsItsSelectionToTheRemoveButton)
{
    Members(8);
    const unsigned formation = At(PtFormationProc, {100, 100, 400, 350}, 0x300, 0, 105);
    Steps(3);
    const unsigned members = FrameGetChild(formation, PT_FORMATION_CHILD_MEMBERS);
    const unsigned view = FrameGetChild(members, PT_MEMBERS_CHILD_VIEW);
    const unsigned roster = CtlViewGetPageFrame(view);
    ASSERT_TRUE(roster);
    const Rect viewRect = FrameGetOuterRect(view);
    EXPECT_GT(FrameMeasureUnbounded(roster).y, viewRect.y1 - viewRect.y0);
    const unsigned remove = FrameGetChild(formation, PT_FORMATION_CHILD_REMOVE);
    EXPECT_GE(FrameGetOuterRect(remove).y0, FrameGetOuterRect(formation).y0);

    EXPECT_FALSE(FrameIsEnabled(remove));
    ClickOn(BarButton(Entry(roster, PT_ROSTER_LIST_PLAYERS, 2)));
    ASSERT_TRUE(FrameIsEnabled(remove));
    ClickOn(remove);
    EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"kick 2"});
}

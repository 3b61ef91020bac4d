// The party window, its formation panel and the invite control over the fake party world: the
// content and title by situation, the invite hotkey's questions and the confirmed actions (a
// player invited by player id, a henchman by agent id), and the invite throttle.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Party/PtWindow.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
class PtWindowTest : public PtFixture
{
protected:
    // A party window at the right of the screen as the fake world stands, and the enter button of
    // its formation panel.
    unsigned Open(uint32_t code)
    {
        const unsigned window = At(PtFrameProc, {900, 100, 1100, 400}, 0, 0, code);
        Steps(2);
        return window;
    }
    static unsigned EnterButton(unsigned window)
    {
        return FrameGetChild(FrameGetChild(window, PT_WINDOW_CHILD_FORMATION), PT_FORMATION_CHILD_ENTER);
    }

    static std::u16string Coded(const uint16_t* coded)
    {
        std::u16string out;
        for (; coded && *coded; ++coded)
            out += (char16_t)*coded;
        return out;
    }
};

uint32_t s_askAction[3] = {};
unsigned s_asks = 0;

unsigned s_searchToggles = 0;
uintptr_t ISearchCatcherProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == PT_MSG_SEARCH_TOGGLE)
        ++s_searchToggles;
    return FrameDefProc(hdr, wparam, lparam);
}
} // namespace

TEST_F(PtWindowTest, ContentAndTitleFollowTheSituationAtCreation)
{
    // 2 players, 3 heroes and 1 henchman in a mission of party size 8 count 6 of 8.
    s_own.players = {{1, 0, 1}, {2, 0, 1}};
    s_own.heroes = {{11, 1, 300, {}, 0}, {12, 1, 301, {}, 0}, {13, 2, 302, {}, 0}};
    s_own.henchmen = {{40, {}, 0, 0}};
    const std::u16string counts = Coded(TextEncodeStringArgs(52068, TEXT_PARAM_NUMBER_FIRST, 6u, TEXT_PARAM_NUMBER_FIRST + 1, 8u, 0));
    const std::u16string plain = Coded(TextEncodeString(1207));
    struct Case
    {
        uint32_t map, flags;
        uint32_t content;
        std::u16string title;
        float width;
    };
    const Case cases[] = {
        {0, 0, PT_WINDOW_CHILD_FORMATION, counts, 200},
        {1, 0, PT_WINDOW_CHILD_ROSTER, plain, 200},
        {0, PT_MISSION_FLAG_NO_PARTY_WINDOW, PT_WINDOW_CHILD_FORMATION, plain, 150}, // a small box
    };
    for (const Case& c : cases)
    {
        s_map = c.map, s_flags = c.flags;
        const unsigned window = At(PtFrameProc, {100, 100, 400, 600}, 0, 0, 40 + c.map);
        Step();
        SCOPED_TRACE("map " + std::to_string(c.map) + " flags " + std::to_string(c.flags));
        EXPECT_TRUE(FrameGetChild(window, c.content));
        EXPECT_EQ(Coded(PtFrameTitle(c.content == PT_WINDOW_CHILD_FORMATION)), c.title);
        Vec2 size = {};
        FrameSendMsg(window, PT_WINDOW_MSG_SIZE, (uintptr_t)&size, 0);
        EXPECT_EQ(size.x, c.width);
        FrameDestroy(window);
        Step();
    }
    s_map = 0, s_flags = 0;
    s_own.extra = 1;
    EXPECT_EQ(Coded(PtFrameTitle(true)),
              Coded(TextEncodeStringArgs(52068, TEXT_PARAM_NUMBER_FIRST, 7u, TEXT_PARAM_NUMBER_FIRST + 1, 8u, 0)));
}

// The invite hotkey asks about the current target; the confirmed invitation of a player goes by
// its player id, a henchman's by its agent id, and a removal only where the leader may act.
TEST_F(PtWindowTest, TargetQuestionsAndConfirmedActionsCarryTheRightIds)
{
    s_own.players = {{1, 0, 1}, {2, 0, 1}};
    s_own.henchmen = {{41, {}, 0, 0}};
    s_agentPlayers = {{100, 2}, {101, 3}};
    s_invitable = {40, 41};
    s_asks = 0;
    ctltest::s_onNotify = [](const FrameNotifyMsg& n)
    {
        if (n.notifyId == PT_WINDOW_NOTIFY_CONFIRM && n.wparam)
        {
            ++s_asks;
            std::copy(((const PtConfirm*)n.wparam)->action, ((const PtConfirm*)n.wparam)->action + 3, s_askAction);
        }
    };
    const unsigned window = At(PtFrameProc, {100, 100, 400, 600}, 0, 0);
    Step();
    struct Case
    {
        uint32_t target;
        bool leader;
        unsigned asks;
        uint32_t action[3];
        const char* request; // after confirming
    };
    const Case cases[] = {
        {101, true, 1, {PT_CONFIRM_INVITE, MEMBER_TYPE_PLAYER, 3}, "invite-player 3"}, // agent 101 is player 3
        {40, true, 1, {PT_CONFIRM_INVITE, MEMBER_TYPE_HENCHMAN, 40}, "add-henchman 40"},
        {100, true, 1, {PT_CONFIRM_REMOVE, MEMBER_TYPE_PLAYER, 2}, "kick 2"},
        {41, true, 1, {PT_CONFIRM_REMOVE, MEMBER_TYPE_HENCHMAN, 41}, "remove-henchman 41"},
        {100, false, 0, {}, nullptr}, // only the leader removes
        {42, true, 0, {}, nullptr},   // nobody to invite: the search window instead
    };
    for (const Case& c : cases)
    {
        s_target = c.target, s_leader = c.leader;
        s_asks = 0;
        FrameSendMsg(window, PT_WINDOW_MSG_TARGET, 0, 0);
        SCOPED_TRACE("target " + std::to_string(c.target));
        ASSERT_EQ(s_asks, c.asks);
        if (!c.asks)
            continue;
        EXPECT_EQ(std::vector<uint32_t>(s_askAction, s_askAction + 3), std::vector<uint32_t>(c.action, c.action + 3));
        FrameSendMsg(window, PT_WINDOW_MSG_CONFIRMED, (uintptr_t)c.action, 0);
        EXPECT_EQ(ITakeRequests(), std::vector<std::string>{c.request});
    }
    // In a game map the hotkey does nothing.
    ctltest::s_onNotify = nullptr;
}

// Clicks of the invite button within a second of an accepted one are ignored; a new target
// resets the clock; a typed name wins over the proposed target.
TEST_F(PtWindowTest, InviteControlThrottlesAndPrefersATypedName)
{
    const unsigned invite = At(PtInviteProc, {100, 100, 400, 130}, 0, 0);
    Steps(2);
    const unsigned button = FrameGetChild(invite, PT_INVITE_CHILD_BUTTON);
    EXPECT_FALSE(FrameIsEnabled(button)); // no name, no target
    const uint32_t target[2] = {PT_INVITE_KIND_PLAYER, 3};
    FrameSendMsg(invite, PT_INVITE_MSG_TARGET, (uintptr_t)target, 0);
    Step();
    EXPECT_TRUE(FrameIsEnabled(button));
    struct Case
    {
        uint32_t advanceMs;
        unsigned sent;
    };
    const Case cases[] = {{0, 1}, {500, 0}, {499, 0}, {1, 1}, {1000, 1}};
    for (const Case& c : cases)
    {
        s_clock += c.advanceMs;
        ClickOn(button);
        EXPECT_EQ(ITakeRequests().size(), c.sent) << s_clock;
    }
    FrameSendMsg(invite, PT_INVITE_MSG_TARGET, (uintptr_t)target, 0);
    ClickOn(button);
    EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"invite-player 3"});

    s_clock += 2000;
    CtlEditSetText(FrameGetChild(invite, PT_INVITE_CHILD_EDIT), u"Brannoc Tye   ");
    Step();
    ClickOn(button);
    EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"invite-name Brannoc Tye"});
    s_clock += 2000;
    CtlEditSetText(FrameGetChild(invite, PT_INVITE_CHILD_EDIT), u"");
    const uint32_t agent[2] = {PT_INVITE_KIND_AGENT, 40};
    FrameSendMsg(invite, PT_INVITE_MSG_TARGET, (uintptr_t)agent, 0);
    ClickOn(button);
    EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"add-henchman 40"});
    const uint32_t none[2] = {0, 0};
    FrameSendMsg(invite, PT_INVITE_MSG_TARGET, (uintptr_t)none, 0);
    Step();
    EXPECT_FALSE(FrameIsEnabled(button));
}

namespace
{
// The prompts an edit is given (empty: removed).
std::vector<std::vector<uint16_t>> s_hints;

uintptr_t IHintSpy(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == 90)
    {
        std::vector<uint16_t> words;
        for (const uint16_t* w = (const uint16_t*)wparam; w && *w; ++w)
            words.push_back(*w);
        s_hints.push_back(words);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

std::vector<uint16_t> IWords(const uint16_t* coded)
{
    std::vector<uint16_t> words;
    for (; coded && *coded; ++coded)
        words.push_back(*coded);
    return words;
}
} // namespace

// The edit prompts with the proposed target's name (the no-name text when it has none; nothing
// without a target). Typing can be switched off, optionally emptying the edit; the button then
// follows the target alone. Escape empties the edit.
TEST_F(PtWindowTest, InviteControlPromptsWithTheTargetAndCanStopTyping)
{
    s_playerNames = {{3, IWords(TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, u"Aren Vale", 0))}};
    s_agentNames = {{40, IWords(TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, u"Hireling", 0))}};
    const std::vector<uint16_t> player3 = s_playerNames[0].second, agent40 = s_agentNames[0].second;
    s_playerNames[0].second.push_back(0);
    s_agentNames[0].second.push_back(0);
    const unsigned invite = At(PtInviteProc, {100, 100, 400, 130}, 0, 0);
    Steps(2);
    const unsigned button = FrameGetChild(invite, PT_INVITE_CHILD_BUTTON);
    const unsigned edit = FrameGetChild(invite, PT_INVITE_CHILD_EDIT);
    FrameAddClass(edit, IHintSpy, 0);
    s_hints.clear();
    struct Case
    {
        uint32_t kind, id;
        std::vector<uint16_t> hint;
    };
    const Case cases[] = {
        {PT_INVITE_KIND_PLAYER, 3, player3},
        {PT_INVITE_KIND_AGENT, 40, agent40},
        {PT_INVITE_KIND_PLAYER, 4, IWords(TextEncodeString(704))},
        {PT_INVITE_KIND_AGENT, 41, IWords(TextEncodeString(704))},
        {0, 3, {}},
    };
    for (const Case& c : cases)
    {
        const uint32_t target[2] = {c.kind, c.id};
        FrameSendMsg(invite, PT_INVITE_MSG_TARGET, (uintptr_t)target, 0);
        ASSERT_FALSE(s_hints.empty());
        EXPECT_EQ(s_hints.back(), c.hint) << c.kind << " " << c.id;
    }
    s_hints.clear();
    FrameSendMsg(invite, PT_INVITE_MSG_REFRESH, 0, 0);
    EXPECT_EQ(s_hints.size(), 1u);

    auto typing = [&]
    {
        uint32_t enabled = 7;
        FrameSendMsg(invite, PT_INVITE_MSG_GET_ENABLED, 0, (uintptr_t)&enabled);
        return enabled;
    };
    auto typed = [&]
    {
        char16_t text[32];
        CtlEditGetText(edit, text, 32);
        return std::u16string(text);
    };
    EXPECT_EQ(typing(), 1u);
    CtlEditSetText(edit, u"Brannoc");
    FrameSendMsg(invite, PT_INVITE_MSG_REFRESH, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(button));
    const uint32_t offKeep[2] = {0, 0}, onClear[2] = {1, 1}, offClear[2] = {0, 1};
    FrameSendMsg(invite, PT_INVITE_MSG_SET_ENABLED, (uintptr_t)offKeep, 0);
    EXPECT_EQ(typing(), 0u);
    EXPECT_FALSE(FrameIsEnabled(edit));
    EXPECT_FALSE(FrameIsEnabled(button)); // a name that cannot be typed does not count
    EXPECT_EQ(typed(), u"Brannoc");
    const uint32_t target[2] = {PT_INVITE_KIND_PLAYER, 3};
    FrameSendMsg(invite, PT_INVITE_MSG_TARGET, (uintptr_t)target, 0);
    EXPECT_TRUE(FrameIsEnabled(button));
    FrameSendMsg(invite, PT_INVITE_MSG_SET_ENABLED, (uintptr_t)onClear, 0);
    EXPECT_EQ(typing(), 1u);
    EXPECT_TRUE(FrameIsEnabled(edit));
    EXPECT_EQ(typed(), u"");
    CtlEditSetText(edit, u"Brannoc");
    FrameSendMsg(invite, PT_INVITE_MSG_SET_ENABLED, (uintptr_t)onClear, 0); // no change: kept
    EXPECT_EQ(typed(), u"Brannoc");
    FrameSendMsg(invite, PT_INVITE_MSG_SET_ENABLED, (uintptr_t)offClear, 0);
    EXPECT_EQ(typed(), u"");
    FrameSendMsg(invite, PT_INVITE_MSG_SET_ENABLED, (uintptr_t)onClear, 0);

    CtlEditSetText(edit, u"Brannoc");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ESCAPE, 0, 0);
    EXPECT_EQ(typed(), u"");
}

// The members' names stand one above the other in the formation panel, whether the second
// player was there when the window opened or joined later, and the window grows to show them.
TEST_F(PtWindowTest, PlayersOfTheFormationPanelStandOneAboveTheOther)
{
    static const PartyPlayer second = {2, 0, 1}, third = {3, 0, 1};
    for (const uint32_t map : {0u, 1u})
    for (const bool late : {false, true})
    {
        s_map = map;
        s_own.players = {{1, 0, 1}};
        if (!late)
            s_own.players.push_back(second);
        const unsigned window = At(PtFrameProc, {900, 100, 1100, 300}, 0, 0, 50 + late + 2 * map);
        Steps(3);
        if (late)
        {
            s_own.players.push_back(second);
            Broadcast(PT_MSG_PLAYER_ADDED, 0, (uintptr_t)&second);
        }
        s_own.players.push_back(third);
        Broadcast(PT_MSG_PLAYER_ADDED, 0, (uintptr_t)&third);
        Steps(3);
        SCOPED_TRACE(late ? "joined later" : "there at opening");
        const unsigned formation = FrameGetChild(window, PT_WINDOW_CHILD_FORMATION);
        const unsigned view = formation ? FrameGetChild(FrameGetChild(formation, PT_FORMATION_CHILD_MEMBERS), PT_MEMBERS_CHILD_VIEW)
                                        : FrameGetChild(window, PT_WINDOW_CHILD_ROSTER);
        const unsigned roster = CtlViewGetPageFrame(view);
        ASSERT_TRUE(roster);
        const Rect box = FrameGetOuterRect(window);
        std::vector<Rect> names;
        for (const uint32_t player : {1u, 2u, 3u})
        {
            const unsigned button = BarButton(Entry(roster, PT_ROSTER_LIST_PLAYERS, player));
            ASSERT_TRUE(button) << player;
            const Rect r = FrameGetOuterRect(button);
            EXPECT_GT(r.y1 - r.y0, 10) << player;
            EXPECT_GE(r.y0, box.y0) << player;
            EXPECT_LE(r.y1, box.y1) << player;
            names.push_back(r);
        }
        for (unsigned a = 0; a < names.size(); ++a)
            for (unsigned b = a + 1; b < names.size(); ++b)
                EXPECT_TRUE(names[a].y1 <= names[b].y0 || names[b].y1 <= names[a].y0)
                    << "players " << a + 1 << " and " << b + 1 << ": " << names[a].y0 << ".." << names[a].y1 << " and "
                    << names[b].y0 << ".." << names[b].y1;
        FrameDestroy(window);
        Step();
    }
}

// What the game view tells the party window reaches its content: the mission selection window
// holds the enter button while open (91) and its choice enters that mission (89), releasing the
// hold; a mission number beyond the table is logged and dropped. The placement code follows the
// content, and the minion roster shows under a game map's roster (88).
TEST_F(PtWindowTest, TheGameViewsMessagesReachTheContent)
{
    s_own.players = {{1, 0, 1}};
    const unsigned window = Open(60);
    const unsigned enter = EnterButton(window);
    ASSERT_TRUE(enter);
    const auto enabled = [&] { Step(); return FrameIsEnabled(enter); };
    EXPECT_TRUE(enabled());
    FrameSendMsg(window, PT_WINDOW_MSG_BLOCK_ENTER, 1, 0);
    EXPECT_FALSE(enabled());
    FrameSendMsg(window, PT_WINDOW_MSG_BLOCK_ENTER, 0, 0);
    EXPECT_TRUE(enabled());

    FrameSendMsg(window, PT_WINDOW_MSG_BLOCK_ENTER, 1, 0);
    FrameSendMsg(window, PT_WINDOW_MSG_MISSION_CHOSEN, 877, 0);
    EXPECT_TRUE(ITakeRequests().empty());
    EXPECT_EQ(ErrorLines(), 1u);
    EXPECT_FALSE(enabled());
    FrameSendMsg(window, PT_WINDOW_MSG_MISSION_CHOSEN, 12, 2);
    EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"enter-at 12 2"});
    EXPECT_FALSE(enabled()); // waiting for the server
    Broadcast(PARTY_MSG_JOIN_ANSWER, 3, 8);
    EXPECT_TRUE(enabled()); // answered, and the hold went with the choice

    struct Case
    {
        uint32_t map, flags;
        bool observer;
        uint32_t placement;
    };
    const Case cases[] = {
        {0, 0, false, PT_PLACEMENT_FORMATION},
        {0, PT_MISSION_FLAG_NO_PARTY_WINDOW, false, PT_PLACEMENT_UNAVAILABLE},
        {1, 0, false, PT_PLACEMENT_NONE},
    };
    for (const Case& c : cases)
    {
        s_map = c.map, s_flags = c.flags, s_observer = c.observer;
        const unsigned other = At(PtFrameProc, {100, 100, 400, 600}, 0, 0, 61);
        Step();
        uint32_t placement = 9;
        FrameSendMsg(other, PT_WINDOW_MSG_PLACEMENT, (uintptr_t)&placement, 0);
        EXPECT_EQ(placement, c.placement) << "map " << c.map << " flags " << c.flags;
        if (c.map == 1) // a game map
        {
            const unsigned roster = CtlViewGetPageFrame(FrameGetChild(other, PT_WINDOW_CHILD_ROSTER));
            FrameSendMsg(other, PT_WINDOW_MSG_MINIONS, 1, 0);
            Step();
            EXPECT_TRUE(FrameGetChild(roster, PT_ROSTER_MINIONS));
            FrameSendMsg(other, PT_WINDOW_MSG_MINIONS, 0, 0);
            Step();
            EXPECT_FALSE(FrameGetChild(roster, PT_ROSTER_MINIONS));
        }
        FrameDestroy(other);
        Step();
    }
}

// The enter button asks for the current mission in an outpost, for the party's lock in a
// match-type outpost and for the unlock while locked; a request waits for its answer.
TEST_F(PtWindowTest, TheEnterButtonAsksByTheKindOfOutpost)
{
    s_own.players = {{1, 0, 1}};
    struct Case
    {
        uint32_t type;
        bool locked;
        const char* request;
    };
    const Case cases[] = {{0, false, "enter 1"}, {4, false, "lock 1"}, {15, true, "unlock 0"}};
    for (const Case& c : cases)
    {
        s_type = c.type, s_locked = c.locked;
        const unsigned window = Open(70 + c.type);
        const unsigned enter = EnterButton(window);
        ClickOn(enter);
        EXPECT_EQ(ITakeRequests(), std::vector<std::string>{c.request}) << c.type;
        EXPECT_FALSE(FrameIsEnabled(enter));
        ClickOn(enter);
        EXPECT_TRUE(ITakeRequests().empty());
        FrameDestroy(window);
        Step();
    }
}

// Parties that invite ours show the join panel along the formation panel's bottom, below the
// buttons and the roster, and the placement code says so; the last one leaving hides it.
TEST_F(PtWindowTest, InvitingPartiesShowTheJoinPanel)
{
    s_own.players = {{1, 0, 1}};
    const unsigned window = Open(80);
    const unsigned formation = FrameGetChild(window, PT_WINDOW_CHILD_FORMATION);
    const unsigned join = FrameGetChild(formation, PT_FORMATION_CHILD_JOIN);
    ASSERT_TRUE(join);
    const auto placement = [&]
    {
        uint32_t code = 9;
        FrameSendMsg(window, PT_WINDOW_MSG_PLACEMENT, (uintptr_t)&code, 0);
        return code;
    };
    EXPECT_FALSE(FrameIsShown(join));
    EXPECT_EQ(placement(), (uint32_t)PT_PLACEMENT_FORMATION);

    s_invitesIn = {5};
    Broadcast(PT_MSG_INVITE_IN_ADDED, 5);
    Steps(2);
    EXPECT_TRUE(FrameIsShown(join));
    EXPECT_EQ(placement(), (uint32_t)PT_PLACEMENT_JOIN);
    const Rect panel = FrameGetOuterRect(join);
    const Rect roster = FrameGetOuterRect(FrameGetChild(FrameGetChild(formation, PT_FORMATION_CHILD_MEMBERS), PT_MEMBERS_CHILD_VIEW));
    const Rect leave = FrameGetOuterRect(FrameGetChild(formation, PT_FORMATION_CHILD_REMOVE));
    EXPECT_GT(panel.y1 - panel.y0, 20);
    // Upward from the window's bottom edge: the join panel half a line up, half a line more, its
    // header band across the panel, the buttons, the roster. The join panel wears the tooltip box.
    const unsigned header = FrameGetChild(formation, PT_FORMATION_CHILD_JOIN_HEADER);
    ASSERT_TRUE(header && FrameIsShown(header));
    const Rect band = FrameGetOuterRect(header), f = FrameGetOuterRect(formation);
    const float half = FrameGetTextHeight(formation) / 2;
    EXPECT_NEAR(panel.y0 - f.y0, half, 0.5f);
    EXPECT_NEAR(band.y0 - panel.y1, half, 0.5f);
    EXPECT_GT(band.y1, band.y0);
    EXPECT_NEAR(band.x0, f.x0, 0.5f);
    EXPECT_NEAR(band.x1, f.x1, 0.5f);
    EXPECT_GE(roster.y0, leave.y1);
    EXPECT_GE(leave.y0, band.y1);
    EXPECT_TRUE(FrameHasClass(join, UiCtlTipFrameProc));

    s_invitesIn.clear();
    Broadcast(PT_MSG_INVITE_REMOVED, 5, 0);
    Steps(2);
    EXPECT_FALSE(FrameIsShown(join));
    EXPECT_FALSE(FrameIsShown(header));
    EXPECT_EQ(placement(), (uint32_t)PT_PLACEMENT_FORMATION);
}

// The party search's button is there only where the start menu offers the party search; it stands
// below the enter button, shows for a leader and any other member alike, and its click asks the
// game view to open or close the search window.
TEST_F(PtWindowTest, ThePartySearchButtonTogglesTheSearchWindowWhereTheStartMenuOffersIt)
{
    s_own.players = {{1, 0, 1}, {2, 0, 1}};
    unsigned window = Open(90);
    EXPECT_FALSE(FrameGetChild(FrameGetChild(window, PT_WINDOW_CHILD_FORMATION), PT_FORMATION_CHILD_SEARCH));
    FrameDestroy(window);
    Step();

    s_searchUsable = true;
    const unsigned catcher = FrameCreate(0, 0, 0x7EEE0003, ISearchCatcherProc, 0, nullptr);
    FrameRegisterMsg(catcher, PT_MSG_SEARCH_TOGGLE);
    for (const bool leader : {true, false})
    {
        SCOPED_TRACE(leader);
        s_leader = leader;
        s_searchToggles = 0;
        window = Open(91 + leader);
        const unsigned formation = FrameGetChild(window, PT_WINDOW_CHILD_FORMATION);
        const unsigned search = FrameGetChild(formation, PT_FORMATION_CHILD_SEARCH);
        ASSERT_TRUE(search);
        EXPECT_TRUE(FrameIsShown(search));
        const unsigned enter = FrameGetChild(formation, PT_FORMATION_CHILD_ENTER);
        ASSERT_TRUE(enter);
        EXPECT_EQ(FrameIsShown(enter), leader);
        // The buttons stack upward from the bottom edge: the search button first.
        const unsigned above = leader ? enter : FrameGetChild(formation, PT_FORMATION_CHILD_LEAVE);
        EXPECT_GE(FrameGetOuterRect(above).y0, FrameGetOuterRect(search).y1);
        ClickOn(search);
        EXPECT_EQ(s_searchToggles, 1u);
        EXPECT_TRUE(ITakeRequests().empty());
        FrameDestroy(window);
        Step();
    }
    FrameDestroy(catcher);
}

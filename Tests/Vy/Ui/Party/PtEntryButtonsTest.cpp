// The buttons and clicks of the roster's entries: a player entry's assist button (its called
// target, its side, its click), the commander buttons of the local player's heroes and pets (their
// place, numbers, state and requests), the name and health every entry's bar shows, and a click on
// an invitation.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/CtlButton.h"
#include "Vy/Ui/Party/PtButtons.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
constexpr uint32_t MSG_CALLED = 0x10000115;
constexpr uint32_t MSG_HERO_PANEL_CLOSED = 0x10000186, MSG_HERO_PANEL_QUERY = 0x10000187,
                   MSG_HERO_PANEL_OPENED = 0x10000188, MSG_HERO_PANEL_OPEN = 0x1000019D,
                   MSG_HERO_PANEL_CLOSE = 0x1000019C;
constexpr uint32_t MSG_PET_NUMBER = 0x100001A9, MSG_PET_PANEL_CLOSED = 0x100001B0, MSG_PET_PANEL_QUERY = 0x100001B1,
                   MSG_PET_PANEL_OPENED = 0x100001B3, MSG_PET_PANEL_OPEN = 0x100001B2, MSG_PET_PANEL_CLOSE = 0x100001AF;

// What the command panels are asked and told, as "<msg>:<agent>" lines; the answer to the
// open-state questions for the agents listed.
std::vector<std::string> s_panelRequests;
std::vector<uint32_t> s_openPanels;

uintptr_t IPanelSpy(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case MSG_HERO_PANEL_QUERY:
        case MSG_PET_PANEL_QUERY:
            for (uint32_t agent : s_openPanels)
                if (agent == wparam)
                    *(uint32_t*)lparam = 1;
            break;
        case MSG_HERO_PANEL_OPEN:
        case MSG_HERO_PANEL_CLOSE:
        case MSG_PET_PANEL_OPEN:
        case MSG_PET_PANEL_CLOSE:
        {
            char line[32];
            snprintf(line, sizeof line, "%X:%u", hdr.msgId, (unsigned)wparam);
            s_panelRequests.push_back(line);
            break;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The coded captions buttons are given, by frame.
std::vector<std::pair<unsigned, std::vector<uint16_t>>> s_commanderCaptions;

uintptr_t ICommanderCaptionSpy(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == CTLBTN_MSG_SET_CODED && wparam)
    {
        std::vector<uint16_t> words;
        for (const uint16_t* w = (const uint16_t*)wparam; *w; ++w)
            words.push_back(*w);
        s_commanderCaptions.push_back({hdr.frameId, words});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Text 4 with a number: how an entry's commander button shows its number.
std::vector<uint16_t> INumberCaption(uint32_t number)
{
    std::vector<uint16_t> words;
    for (const uint16_t* w = TextEncodeStringArgs(4, TEXT_PARAM_NUMBER_FIRST, number, 0); *w; ++w)
        words.push_back(*w);
    return words;
}

class PtEntryButtonsTest : public PtFixture
{
protected:
    void SetUp() override
    {
        PtFixture::SetUp();
        s_panelRequests.clear();
        s_openPanels.clear();
        s_commanderCaptions.clear();
        const unsigned spy = FrameCreate(0, 0, 0x7EEE0075, IPanelSpy, 0, nullptr);
        FrameSetMouseFlags(spy, 0, FRAME_MOUSE_ALL);
        for (uint32_t msg : {MSG_HERO_PANEL_QUERY, MSG_PET_PANEL_QUERY, MSG_HERO_PANEL_OPEN, MSG_HERO_PANEL_CLOSE,
                             MSG_PET_PANEL_OPEN, MSG_PET_PANEL_CLOSE})
            FrameRegisterMsg(spy, msg);
    }

    void Called(uint32_t caller, uint32_t target, uint32_t cleared)
    {
        const uintptr_t payload[3] = {caller, target, cleared};
        FrameBroadcastMsg(MSG_CALLED, (uintptr_t)payload, 0);
        Step();
    }

    static unsigned Assist(unsigned entry) { return FrameGetChild(entry, PT_PLAYER_CHILD_ASSIST); }

    // The assist button's icon index (2 x highlighted + right).
    std::string Icon(unsigned entry)
    {
        for (const std::string& line : Redraw(Assist(entry)))
            if (line.rfind("image:886004:", 0) == 0)
                return line.substr(13, line.find('@') - 13);
        return "-";
    }

    static bool Checked(unsigned button)
    {
        uint32_t checked = 0;
        FrameSendMsg(button, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }
};
} // namespace

// A called target shows the assist button beside its player, lit for the latest caller; a newer
// caller dims the others, a cleared call hides the button, a broadcast about nobody changes
// nothing and an absent player's button hides. A click targets the called agent while it is in
// the world.
TEST_F(PtEntryButtonsTest, CalledTargetsShowTheAssistButtonOfTheirPlayer)
{
    s_own.players = {{1, 0, 1}, {2, 77, 1}, {3, 0, 1}};
    s_latestCaller = 2;
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 600}, 0, 0);
    Step();
    const unsigned p1 = Entry(roster, PT_ROSTER_LIST_PLAYERS, 1), p2 = Entry(roster, PT_ROSTER_LIST_PLAYERS, 2);
    ASSERT_TRUE(p1 && p2);
    EXPECT_FALSE(FrameIsShown(Assist(p1)));
    EXPECT_TRUE(FrameIsShown(Assist(p2)));
    // Entries in the left half of the screen put the button on their right: icon 2 x lit + 1.
    EXPECT_EQ(Icon(p2), "3");

    struct Case
    {
        uint32_t caller, target, cleared;
        bool shown1, shown2;
        const char* icon2; // "-": hidden, nothing drawn
    };
    const Case cases[] = {
        {1, 55, 0, true, true, "1"}, // player 1 calls: player 2's button dims
        {0, 0, 3, true, true, "1"},  // player 3's call cleared: nothing here changes
        {0, 0, 2, true, false, "-"}, // player 2's call cleared
        {2, 66, 0, true, true, "3"}, // player 2 calls again and is the latest
    };
    for (const Case& c : cases)
    {
        Called(c.caller, c.target, c.cleared);
        EXPECT_EQ(FrameIsShown(Assist(p1)), c.shown1) << c.caller << "," << c.cleared;
        EXPECT_EQ(FrameIsShown(Assist(p2)), c.shown2) << c.caller << "," << c.cleared;
        if (c.shown2)
        {
            EXPECT_EQ(Icon(p2), c.icon2) << c.caller << "," << c.cleared;
        }
    }

    ITakeRequests();
    ClickOn(Assist(p1));
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"target 55"}));
    s_goneAgents = {55};
    ClickOn(Assist(p1));
    EXPECT_TRUE(ITakeRequests().empty());

    const PartyPlayer absent = {1, 55, 0};
    Broadcast(PT_MSG_PLAYER_ABSENT, 0, (uintptr_t)&absent);
    EXPECT_FALSE(FrameIsShown(Assist(p1)));
}

// The button sits outside its entry beside the agent bar, vertically centred on it: right of an
// entry in the left half of the screen, left of one in the right half, and it changes side when
// the entry moves across the middle.
TEST_F(PtEntryButtonsTest, TheAssistButtonFacesTheMiddleOfTheScreen)
{
    s_own.players = {{1, 9, 1}};
    const PartyHero hero = {20, 1, 100, {}, 0};
    s_own.heroes = {hero};
    const unsigned roster = At(PtRosterProc, {100, 300, 400, 900}, 0, 0);
    Step();
    const unsigned player = Entry(roster, PT_ROSTER_LIST_PLAYERS, 1);
    ASSERT_TRUE(player);
    const unsigned assist = Assist(player);
    const Rect entry = FrameGetOuterRect(player);
    const Rect bar = FrameGetOuterRect(FrameGetChild(player, PT_PLAYER_CHILD_BAR));
    Rect r = FrameGetOuterRect(assist);
    EXPECT_EQ(r.x0, entry.x1);
    EXPECT_EQ(r.x1 - r.x0, 32.0f);
    EXPECT_EQ(r.y1 - r.y0, 16.0f);
    EXPECT_EQ((r.y0 + r.y1) / 2, (bar.y0 + bar.y1) / 2);
    EXPECT_GT(bar.y0, FrameGetOuterRect(FrameGetChild(player, PT_PLAYER_CHILD_HERO0 + 20)).y0); // the bar on top

    FrameSetRect(roster, {900, 300}, {300, 600});
    Step();
    Step();
    r = FrameGetOuterRect(assist);
    const Rect moved = FrameGetOuterRect(player);
    EXPECT_EQ(r.x1, moved.x0);
    uint32_t right = 7;
    FrameSendMsg(assist, PT_ASSIST_MSG_GET_RIGHT, 0, (uintptr_t)&right);
    EXPECT_EQ(right, 0u);
}

// The local player's heroes carry a commander button in the 20 units that other players' heroes
// leave free; both start their agent bar 2 units further. The buttons start in their panel's
// state, number their heroes by place (again after a removal), follow the panel and ask it to
// open and close.
TEST_F(PtEntryButtonsTest, CommanderButtonsOfTheLocalPlayersHeroes)
{
    s_own.players = {{1, 0, 1}, {2, 0, 1}};
    s_own.heroes = {{20, 1, 100, {}, 0}, {21, 1, 101, {}, 0}, {22, 1, 102, {}, 0}, {30, 2, 130, {}, 0}};
    s_openPanels = {21};
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 600}, 0, 0);
    Step();
    const unsigned p1 = Entry(roster, PT_ROSTER_LIST_PLAYERS, 1), p2 = Entry(roster, PT_ROSTER_LIST_PLAYERS, 2);
    ASSERT_TRUE(p1 && p2);
    auto hero = [](unsigned player, uint32_t agent) { return FrameGetChild(player, PT_PLAYER_CHILD_HERO0 + agent); };
    auto button = [&](unsigned player, uint32_t agent) { return FrameGetChild(hero(player, agent), PT_HERO_CHILD_COMMANDER); };

    EXPECT_FALSE(button(p2, 30));
    for (const auto& [player, agent] : {std::pair{p1, 20u}, std::pair{p2, 30u}})
    {
        const Rect entry = FrameGetOuterRect(hero(player, agent));
        const Rect bar = FrameGetOuterRect(FrameGetChild(hero(player, agent), PT_PLAYER_CHILD_BAR));
        EXPECT_EQ(bar.x0 - entry.x0, 22.0f) << agent;
        EXPECT_EQ(bar.x1, entry.x1) << agent;
    }
    const Rect b20 = FrameGetOuterRect(button(p1, 20));
    EXPECT_EQ(b20.x0, FrameGetOuterRect(hero(p1, 20)).x0);
    EXPECT_EQ(b20.x1 - b20.x0, 20.0f);
    EXPECT_FALSE(Checked(button(p1, 20)));
    EXPECT_TRUE(Checked(button(p1, 21)));

    // Removing the first hero renumbers the others 1 and 2.
    for (uint32_t agent : {21u, 22u})
        FrameAddClass(button(p1, agent), ICommanderCaptionSpy, 0);
    Broadcast(PT_MSG_HERO_REMOVED, 0, 20, 1);
    ASSERT_EQ(s_commanderCaptions.size(), 2u);
    EXPECT_EQ(s_commanderCaptions[0].first, button(p1, 21));
    EXPECT_EQ(s_commanderCaptions[0].second, INumberCaption(1));
    EXPECT_EQ(s_commanderCaptions[1].first, button(p1, 22));
    EXPECT_EQ(s_commanderCaptions[1].second, INumberCaption(2));

    // The panel's own announcements set the buttons without a request back.
    FrameBroadcastMsg(MSG_HERO_PANEL_OPENED, 22, 0);
    FrameBroadcastMsg(MSG_HERO_PANEL_CLOSED, 21, 0);
    Step();
    EXPECT_TRUE(Checked(button(p1, 22)));
    EXPECT_FALSE(Checked(button(p1, 21)));
    EXPECT_TRUE(s_panelRequests.empty());
    ClickOn(button(p1, 21));
    ClickOn(button(p1, 22));
    EXPECT_EQ(s_panelRequests, (std::vector<std::string>{"1000019D:21", "1000019C:22"}));
}

// A pet's entry numbers its commander button after the active heroes (the first pet 4 with three
// heroes), answers the number question, follows its panel and asks it to open and close; a team
// agent that is no pet has no button and its bar fills the entry.
TEST_F(PtEntryButtonsTest, CommanderButtonsOfThePets)
{
    s_pets = {50, 51};
    s_activeHeroes = 3;
    s_openPanels = {51};
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 600}, 0, 0);
    Step();
    for (uint32_t agent : {50u, 51u, 52u})
    {
        const uint32_t id = agent;
        Broadcast(PT_MSG_TEAM_AGENT_ADDED, 0, (uintptr_t)&id);
    }
    const unsigned pet50 = Entry(roster, PT_ROSTER_LIST_PETS, 50), pet51 = Entry(roster, PT_ROSTER_LIST_PETS, 51);
    const unsigned other = Entry(roster, PT_ROSTER_LIST_AGENTS, 52);
    ASSERT_TRUE(pet50 && pet51 && other);
    EXPECT_FALSE(FrameGetChild(other, PT_HERO_CHILD_COMMANDER));
    EXPECT_EQ(FrameGetOuterRect(FrameGetChild(other, PT_PLAYER_CHILD_BAR)).x0, FrameGetOuterRect(other).x0);
    const unsigned b50 = FrameGetChild(pet50, PT_HERO_CHILD_COMMANDER), b51 = FrameGetChild(pet51, PT_HERO_CHILD_COMMANDER);
    ASSERT_TRUE(b50 && b51);
    EXPECT_EQ(FrameGetOuterRect(FrameGetChild(pet50, PT_PLAYER_CHILD_BAR)).x0, FrameGetOuterRect(b50).x1);

    struct Case
    {
        uint32_t agent, number;
    };
    for (const Case c : {Case{50, 4}, Case{51, 5}, Case{52, 0}})
    {
        uint32_t number = 0;
        FrameBroadcastMsg(MSG_PET_NUMBER, c.agent, (uintptr_t)&number);
        EXPECT_EQ(number, c.number) << c.agent;
    }

    EXPECT_FALSE(Checked(b50));
    EXPECT_TRUE(Checked(b51));
    FrameBroadcastMsg(MSG_PET_PANEL_OPENED, 50, 0);
    FrameBroadcastMsg(MSG_PET_PANEL_CLOSED, 51, 0);
    Step();
    EXPECT_TRUE(Checked(b50));
    EXPECT_FALSE(Checked(b51));
    ClickOn(b50);
    ClickOn(b51);
    EXPECT_EQ(s_panelRequests, (std::vector<std::string>{"100001AF:50", "100001B2:51"}));
}

// Every entry's bar shows the member's name over its health: the pet's own (a quarter), a player's
// through its agent, and a full bar for an ally without character data; the name sits above the
// bar, both across the bar's width.
TEST_F(PtEntryButtonsTest, EntriesShowTheNameOverTheHealthBar)
{
    std::vector<uint16_t> ember;
    for (const uint16_t* w = TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, u"Ember", 0); *w; ++w)
        ember.push_back(*w);
    ember.push_back(0);
    s_agentNames = {{50, ember}};
    s_pets = {50};
    s_own.players = {{1, 0, 1}};
    s_playerAgents = {{1, 10}};
    s_health = {{50, {0.25f, 480, 0, 1, 0}}, {10, {0.75f, 600, 0, 1, 0}}};
    const unsigned roster = At(PtRosterProc, {0, 0, 300, 600}, 0, 0);
    Step();
    for (uint32_t agent : {50u, 52u})
    {
        const uint32_t id = agent;
        Broadcast(PT_MSG_TEAM_AGENT_ADDED, 0, (uintptr_t)&id);
    }
    const auto bar = [&](uint32_t list, uint32_t code) { return FrameGetChild(Entry(roster, list, code), PT_PLAYER_CHILD_BAR); };
    const auto health = [](unsigned agentBar)
    {
        uint32_t value = 0xFFFFFFFF;
        FrameSendMsg(FrameGetChild(FrameGetChild(agentBar, PT_BAR_CHILD_HEALTH), GM_STATUS_CHILD_HEALTH), 84, 0,
                     (uintptr_t)&value);
        return value;
    };
    struct Case
    {
        uint32_t list, code, value;
    };
    for (const Case c : {Case{PT_ROSTER_LIST_PETS, 50, 512}, Case{PT_ROSTER_LIST_PLAYERS, 1, 1536},
                         Case{PT_ROSTER_LIST_AGENTS, 52, 2048}})
    {
        const unsigned b = bar(c.list, c.code);
        ASSERT_TRUE(b) << c.code;
        EXPECT_EQ(health(b), c.value) << c.code;
        const Rect whole = FrameGetOuterRect(b), name = FrameGetOuterRect(FrameGetChild(b, PT_BAR_CHILD_NAME));
        const Rect hp = FrameGetOuterRect(FrameGetChild(b, PT_BAR_CHILD_HEALTH));
        EXPECT_GE(name.y1 - name.y0, 20.0f) << c.code;
        EXPECT_GT(hp.y1 - hp.y0, 0.0f) << c.code;
        EXPECT_GE(name.y0 + 0.5f, hp.y1) << c.code; // y grows upward
        EXPECT_EQ(name.x1 - name.x0, whole.x1 - whole.x0) << c.code;
        EXPECT_EQ(hp.x1 - hp.x0, whole.x1 - whole.x0) << c.code;
    }
    bool named = false;
    for (const std::string& line : Redraw(FrameGetChild(bar(PT_ROSTER_LIST_PETS, 50), PT_BAR_CHILD_NAME)))
        named |= line.find("'Ember'") != std::string::npos;
    EXPECT_TRUE(named);
}

// A click on an inviting party's entry selects the party's leader in the world without
// interacting (a double click interacts too) and the entry in its roster; a party without a
// player is only selected in the roster.
TEST_F(PtEntryButtonsTest, ClickingAnInvitationSelectsItsLeader)
{
    static std::vector<std::string> s_selects;
    s_selects.clear();
    const unsigned spy = FrameCreate(
        0, 0, 0x7EEE0076,
        [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam) -> uintptr_t
        {
            if (hdr.msgId == 0x100000B4 && wparam)
            {
                const uintptr_t* select = (const uintptr_t*)wparam;
                s_selects.push_back(std::to_string(select[0]) + "," + std::to_string(select[1]));
            }
            return FrameDefProc(hdr, wparam, lparam);
        },
        0, nullptr);
    FrameSetMouseFlags(spy, 0, FRAME_MOUSE_ALL);
    FrameRegisterMsg(spy, 0x100000B4);
    FakeParty inviting;
    inviting.players = {{30, 0, 1}, {31, 0, 1}};
    s_otherParties = {{8, inviting}, {9, FakeParty{}}};
    s_invitesIn = {8, 9};
    const unsigned incoming = At(PtRosterProc, {300, 0, 600, 300}, PT_ROSTER_STYLE_INCOMING_ONLY, 0, 2);
    Step();
    const unsigned e8 = Entry(incoming, PT_ROSTER_LIST_INVITES_IN, 8), e9 = Entry(incoming, PT_ROSTER_LIST_INVITES_IN, 9);
    ASSERT_TRUE(e8 && e9);
    TakeSelections();
    ClickOn(e9);
    EXPECT_TRUE(s_selects.empty());
    EXPECT_EQ(TakeSelections(), (std::vector<std::string>{"4,1,9"}));
    ClickOn(e8);
    EXPECT_EQ(s_selects, (std::vector<std::string>{"6,30"}));
    EXPECT_EQ(TakeSelections(), (std::vector<std::string>{"4,1,8"}));
    s_selects.clear();
    const Rect r = FrameGetOuterRect(e8);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, true);
    Step();
    ASSERT_FALSE(s_selects.empty());
    EXPECT_EQ(s_selects.back(), "3,30");
}

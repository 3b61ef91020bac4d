// The hero command panel on a fake game: the layout's rectangles worked out from the panel's
// rules, the target button's state, picture, tooltip and send for each case of hero, bundle,
// lock, map and target, the mode buttons' lit picture and sends, the close request that leaves
// the panel open, the open query and the agent broadcast; the pet panel's lock and release with
// the stored behaviour, its lit button, enable rule, layout and closing.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Ui/GameWindows/GmCommander.h"
#include "Vy/Ui/GameWindows/GmWindowsText.h"

#include "Engine/Frame/FrameInput.h"

#include <gtest/gtest.h>

#include <map>

using namespace gwtest;

namespace
{

constexpr uint32_t CMD_HERO = 40, CMD_FOE = 77, CMD_FRIEND = 78, CMD_PLAYER = 10;

struct ICmdGame
{
    std::map<uint32_t, CharPet> pets;
    std::map<uint32_t, CharHero> heroes;
    std::map<uint32_t, uint32_t> bundles;
    uint32_t controlled = CMD_PLAYER;
    uint32_t target = 0;
    uint32_t mapKind = 1;
    int32_t commander = 1;
};
ICmdGame s_cmdGame;
std::vector<std::string> s_commands;

const GmCommanderWorld kCmdWorld = {
    [](uint32_t agent) -> const CharHero*
    {
        const auto at = s_cmdGame.heroes.find(agent);
        return at == s_cmdGame.heroes.end() ? nullptr : &at->second;
    },
    [](uint32_t agent) -> uint32_t
    {
        const auto at = s_cmdGame.bundles.find(agent);
        return at == s_cmdGame.bundles.end() ? 0 : at->second;
    },
    [] { return s_cmdGame.controlled; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [] { return s_cmdGame.target; },
    [](uint32_t agent) { return agent == CMD_FOE; },
    [] { return s_cmdGame.mapKind; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t) { return s_cmdGame.commander; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t agent, uint32_t mode) { s_commands.push_back("mode " + std::to_string(agent) + " " + std::to_string(mode)); },
    [](uint32_t agent, uint32_t target)
    { s_commands.push_back("lock " + std::to_string(agent) + " " + std::to_string(target)); },
    [](uint32_t agent) { s_commands.push_back("hero drops " + std::to_string(agent)); },
    [] { s_commands.push_back("player drops"); },
    [](uint32_t agent, CharPet* out)
    {
        const auto at = s_cmdGame.pets.find(agent);
        if (at == s_cmdGame.pets.end())
            return 0;
        *out = at->second;
        return 1;
    },
};

std::vector<uintptr_t> s_cmdHeard;
uintptr_t ICmdListenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == GM_COMMANDER_MSG_CLOSE_REQUEST || hdr.msgId == GM_COMMANDER_MSG_AGENT_CHANGED)
        s_cmdHeard.push_back(hdr.msgId == GM_COMMANDER_MSG_CLOSE_REQUEST ? 1000000 + wparam : wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

class GmCommanderTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        s_cmdGame = ICmdGame();
        s_commands.clear();
        s_cmdHeard.clear();
        GmCommanderWorldSetForTests(&kCmdWorld);
    }

    void TearDown() override
    {
        GmCommanderWorldSetForTests(nullptr);
        GameWindowFixture::TearDown();
    }

    void AddHero(uint32_t agent, uint32_t mode = 0, uint32_t target = 0)
    {
        CharHero hero = {};
        hero.hero = 3;
        hero.agent = agent;
        hero.aiMode = mode;
        hero.target = target;
        s_cmdGame.heroes[agent] = hero;
    }

    unsigned Panel(uint32_t agent)
    {
        const unsigned panel = At(GmAgentCommanderProc, {100, 300, 400, 400}, 0, 0, 60);
        Do([panel, agent] { FrameSendMsg(panel, GM_COMMANDER_MSG_SET_AGENT, agent, 0); });
        Steps(2);
        return panel;
    }

    // A child's rect relative to the panel's lower-left corner.
    static Rect Local(unsigned panel, uint32_t code)
    {
        const Rect p = FrameGetOuterRect(panel), c = FrameGetOuterRect(FrameGetChild(panel, code));
        return {c.x0 - p.x0, c.y0 - p.y0, c.x1 - p.x0, c.y1 - p.y0};
    }
};

std::string ICmdRect(const Rect& r)
{
    char text[96];
    snprintf(text, sizeof(text), "%g,%g-%g,%g", r.x0, r.y0, r.x1, r.y1);
    return text;
}

} // namespace

TEST_F(GmCommanderTest, TheLayoutFollowsThePanelsRules)
{
    // A 300 x 100 panel whose skill bar and effect bars measure nothing: the bottom line is the
    // 32-unit target button; the doll a square of 100 - 35; the mode buttons 61 - 4 high in the
    // inset 37..98 against the right edge; the status frames between the doll and the buttons.
    AddHero(CMD_HERO);
    const unsigned panel = Panel(CMD_HERO);
    const std::pair<uint32_t, const char*> expected[] = {
        {GM_COMMANDER_CHILD_TARGET, "0,0-32,32"},
        {GM_COMMANDER_CHILD_DOLL, "3,35-68,100"},
        {GM_COMMANDER_CHILD_MODE_FIRST + 2, "243,39-300,96"},
        {GM_COMMANDER_CHILD_MODE_FIRST + 1, "186,39-243,96"},
        {GM_COMMANDER_CHILD_MODE_FIRST + 0, "129,39-186,96"},
        {GM_COMMANDER_CHILD_STATUS_HIGH, "72,67.5-127,98"},
        {GM_COMMANDER_CHILD_STATUS_LOW, "72,37-127,67.5"},
        {GM_COMMANDER_CHILD_UPKEEPS, "0,-9-300,-9"},
        {GM_COMMANDER_CHILD_EFFECTS, "0,-12-300,-12"},
    };
    for (const auto& [code, rect] : expected)
        EXPECT_EQ(ICmdRect(Local(panel, code)), rect) << code;
}

TEST_F(GmCommanderTest, TheTargetButtonFollowsBundleLockMapAndTarget)
{
    struct Case
    {
        const char* name;
        uint32_t mapKind;
        uint32_t lock;
        uint32_t bundle;
        uint32_t target;
        uint32_t controlled;
        bool enabled;
        uint32_t image;
        uint32_t tip;
        const char* sent; // on a click; null: nothing
    };
    const Case cases[] = {
        {"outpost", 0, 0, 0, CMD_FOE, CMD_PLAYER, false, 2, GM_TEXT_COMMANDER_OUTPOST, nullptr},
        {"no target", 1, 0, 0, 0, CMD_PLAYER, false, 2, GM_TEXT_COMMANDER_NO_TARGET, nullptr},
        {"a friend selected", 1, 0, 0, CMD_FRIEND, CMD_PLAYER, false, 2, GM_TEXT_COMMANDER_NO_TARGET, nullptr},
        {"a foe selected", 1, 0, 0, CMD_FOE, CMD_PLAYER, true, 0, GM_TEXT_COMMANDER_ATTACK, "lock 40 77"},
        {"locked, another selected", 1, 55, 0, CMD_FOE, CMD_PLAYER, true, 1, GM_TEXT_COMMANDER_RELEASE, "lock 40 0"},
        {"locked, nothing selected", 1, 55, 0, 0, CMD_PLAYER, true, 1, GM_TEXT_COMMANDER_RELEASE, "lock 40 0"},
        {"a bundle whatever the target", 1, 55, 900, CMD_FOE, CMD_PLAYER, true, 3, GM_TEXT_COMMANDER_DROP_BUNDLE,
         "hero drops 40"},
        {"the player's own bundle", 1, 0, 900, 0, CMD_HERO, true, 3, GM_TEXT_COMMANDER_DROP_BUNDLE, "player drops"},
        {"a bundle in an outpost", 0, 0, 900, 0, CMD_PLAYER, false, 2, GM_TEXT_COMMANDER_DROP_BUNDLE, nullptr},
    };
    for (const Case& c : cases)
    {
        s_cmdGame = ICmdGame();
        s_cmdGame.mapKind = c.mapKind;
        s_cmdGame.target = c.target;
        s_cmdGame.controlled = c.controlled;
        if (c.bundle)
            s_cmdGame.bundles[CMD_HERO] = c.bundle;
        AddHero(CMD_HERO, 0, c.lock);
        const unsigned panel = Panel(CMD_HERO);
        const unsigned button = FrameGetChild(panel, GM_COMMANDER_CHILD_TARGET);
        EXPECT_EQ(FrameIsEnabled(button), c.enabled) << c.name;
        EXPECT_EQ(GmCommanderTargetTipText(CMD_HERO), c.tip) << c.name;
        bool drawn = false;
        for (const std::string& line : Redraw(button))
            if (line.rfind("image:" + std::to_string(GM_COMMANDER_ART_TARGET) + ":", 0) == 0)
            {
                EXPECT_EQ(line.substr(0, line.find('@')),
                          "image:" + std::to_string(GM_COMMANDER_ART_TARGET) + ":" + std::to_string(c.image))
                    << c.name;
                drawn = true;
            }
        EXPECT_TRUE(drawn) << c.name;
        s_commands.clear();
        ClickOn(button);
        EXPECT_EQ(s_commands, c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{}) << c.name;
        Do([panel] { FrameDestroy(panel); });
    }
    // A bundle taken by the hero while the panel is open refreshes the button.
    s_cmdGame = ICmdGame();
    AddHero(CMD_HERO);
    const unsigned panel = Panel(CMD_HERO);
    const unsigned button = FrameGetChild(panel, GM_COMMANDER_CHILD_TARGET);
    EXPECT_FALSE(FrameIsEnabled(button));
    s_cmdGame.bundles[CMD_HERO] = 900;
    Do([] {
        const uint32_t taken[2] = {CMD_HERO, 900};
        FrameBroadcastMsg(0x10000031, (uintptr_t)taken, 0);
    });
    EXPECT_TRUE(FrameIsEnabled(button));
    // Not a hero: no tooltip, nothing to order.
    EXPECT_EQ(GmCommanderTargetTipText(CMD_FRIEND), 0u);
}

TEST_F(GmCommanderTest, TheCurrentModeIsLitAndAClickSendsTheButtonsMode)
{
    AddHero(CMD_HERO, 1);
    const unsigned panel = Panel(CMD_HERO);
    const auto image = [this, panel](uint32_t mode)
    {
        const std::string prefix = "image:" + std::to_string(GM_COMMANDER_ART_MODES) + ":";
        for (const std::string& line : Redraw(FrameGetChild(panel, GM_COMMANDER_CHILD_MODE_FIRST + mode)))
            if (line.rfind(prefix, 0) == 0)
                return std::stoi(line.substr(prefix.size()));
        return -1;
    };
    EXPECT_EQ(image(0), 0);
    EXPECT_EQ(image(1), 3);
    EXPECT_EQ(image(2), 4);
    // The server changes the mode: the buttons follow its broadcast.
    s_cmdGame.heroes[CMD_HERO].aiMode = 2;
    Do([] { FrameBroadcastMsg(CHAR_MSG_HERO_AI_MODE, (uintptr_t)&s_cmdGame.heroes[CMD_HERO], 0); });
    EXPECT_EQ(image(1), 2);
    EXPECT_EQ(image(2), 5);
    ClickOn(FrameGetChild(panel, GM_COMMANDER_CHILD_MODE_FIRST + 0));
    EXPECT_EQ(s_commands, std::vector<std::string>{"mode 40 0"});
    // An agent that is no hero takes no orders.
    s_commands.clear();
    s_cmdGame.heroes.clear();
    ClickOn(FrameGetChild(panel, GM_COMMANDER_CHILD_MODE_FIRST + 1));
    EXPECT_TRUE(s_commands.empty());
}

TEST_F(GmCommanderTest, TheCloseRequestAsksTheGameViewAndTheQueriesAnswer)
{
    AddHero(CMD_HERO);
    const unsigned listener = At(ICmdListenerProc, {0, 0, 1, 1}, 0, 0, 70);
    Do([listener]
       {
           FrameRegisterMsg(listener, GM_COMMANDER_MSG_CLOSE_REQUEST);
           FrameRegisterMsg(listener, GM_COMMANDER_MSG_AGENT_CHANGED);
       });
    const unsigned panel = Panel(CMD_HERO);
    EXPECT_EQ(s_cmdHeard, std::vector<uintptr_t>{CMD_HERO});
    Do([panel] { FrameSendMsg(panel, GM_COMMANDER_MSG_SET_AGENT, CMD_HERO, 0); }); // unchanged: no broadcast
    EXPECT_EQ(s_cmdHeard.size(), 1u);
    Take();
    Do([panel] { FrameClose(panel); });
    EXPECT_TRUE(FrameIsValid(panel) && !FrameIsDestroying(panel));
    EXPECT_EQ(s_cmdHeard.back(), 1000000u + CMD_HERO);
    EXPECT_EQ(Take({"n7"}), ctltest::Log{"n7:60:0"});
    // A panel opened without an agent cannot be closed by the game view: it goes itself.
    const unsigned unbound = At(GmAgentCommanderProc, {100, 300, 400, 400}, 0, 0, 61);
    Steps(2);
    Do([unbound] { FrameClose(unbound); });
    EXPECT_FALSE(FrameIsValid(unbound) && !FrameIsDestroying(unbound));
    for (const uint32_t asked : {CMD_HERO, CMD_FRIEND})
    {
        uint32_t open = 0;
        Do([asked, &open] { FrameBroadcastMsg(GM_COMMANDER_MSG_QUERY_OPEN, asked, (uintptr_t)&open); });
        EXPECT_EQ(open, asked == CMD_HERO ? 1u : 0u);
    }
}

namespace
{

constexpr uint32_t CMD_PET = 90;

class GmPetCommanderTest : public GmCommanderTest
{
protected:
    unsigned PetPanel(float height = 60)
    {
        const unsigned panel = At(GmPetCommanderProc, {100, 300, 400, 300 + height}, 0, CMD_PET, 61);
        Steps(2);
        return panel;
    }

    int Lit(unsigned panel, uint32_t mode)
    {
        const std::string prefix = "image:283999:";
        for (const std::string& line : Redraw(FrameGetChild(panel, GM_PET_CHILD_MODE_FIRST + mode)))
            if (line.rfind(prefix, 0) == 0)
                return std::stoi(line.substr(prefix.size())) % 2;
        return -1;
    }

    void Target(uint32_t agent)
    {
        s_cmdGame.target = agent;
        Do([] { FrameBroadcastMsg(0x10000020, 0, 0); });
    }
};

} // namespace

TEST_F(GmPetCommanderTest, TheFirstBehaviourLocksAndReleasesBackToTheStoredOne)
{
    s_cmdGame.pets[CMD_PET] = {CMD_PET, CMD_PLAYER, u"Fang", 0, 0, 2, 0};
    const unsigned panel = PetPanel();
    const auto click = [this, panel](uint32_t mode)
    {
        s_commands.clear();
        ClickOn(FrameGetChild(panel, GM_PET_CHILD_MODE_FIRST + mode));
        return s_commands;
    };
    using Sent = std::vector<std::string>;
    EXPECT_EQ(Lit(panel, 2), 1);
    EXPECT_EQ(Lit(panel, 0), 0);
    Target(CMD_FOE);
    EXPECT_EQ(click(0), (Sent{"lock 90 77", "mode 90 0"}));
    // Locked: the first button shows lit whatever the stored behaviour; the server's behaviour
    // report while locked leaves the stored one alone.
    EXPECT_EQ(Lit(panel, 0), 1);
    EXPECT_EQ(Lit(panel, 2), 0);
    Do([] {
        const uint32_t mode[2] = {CMD_PET, 0};
        FrameBroadcastMsg(CHAR_MSG_PET_AI_MODE, (uintptr_t)mode, 0);
    });
    // The same target again releases to the stored behaviour, not to the first.
    EXPECT_EQ(click(0), (Sent{"lock 90 0", "mode 90 2"}));
    EXPECT_EQ(Lit(panel, 2), 1);
    // Nothing selected: a release too.
    Target(0);
    s_cmdGame.pets[CMD_PET].target = 55; // the pet still holds a lock: the button stays usable
    Target(0);
    EXPECT_EQ(click(0), (Sent{"lock 90 0", "mode 90 2"}));
    // Another behaviour while locked drops the lock first.
    Target(CMD_FOE);
    EXPECT_EQ(click(0), (Sent{"lock 90 77", "mode 90 0"}));
    EXPECT_EQ(click(1), (Sent{"lock 90 0", "mode 90 1"}));
    // The pet gone from the pet table before its removal reached the panel: nothing is sent for
    // it, by a click or by the party window's selection.
    s_cmdGame.pets.erase(CMD_PET);
    EXPECT_EQ(click(2), Sent{});
    s_commands.clear();
    Do([panel] { FrameSendMsg(FrameGetChild(panel, GM_PET_CHILD_MODE_FIRST + 1), GM_PET_MODE_MSG_SELECT, 0, 0); });
    EXPECT_EQ(s_commands, Sent{});
}

TEST_F(GmPetCommanderTest, WithNothingToAttackTheFirstBehaviourIsDisabled)
{
    s_cmdGame.pets[CMD_PET] = {CMD_PET, CMD_PLAYER, u"Fang", 0, 0, 1, 0};
    const unsigned panel = PetPanel();
    const unsigned first = FrameGetChild(panel, GM_PET_CHILD_MODE_FIRST);
    Target(0);
    EXPECT_FALSE(FrameIsEnabled(first));
    EXPECT_EQ(GmPetTargetTipText(CMD_PET), 56287u);
    Target(CMD_FRIEND);
    EXPECT_FALSE(FrameIsEnabled(first));
    Target(CMD_FOE);
    EXPECT_TRUE(FrameIsEnabled(first));
    EXPECT_EQ(GmPetTargetTipText(CMD_PET), 56285u);
    s_cmdGame.pets[CMD_PET].target = CMD_FOE;
    EXPECT_EQ(GmPetTargetTipText(CMD_PET), 56286u);
    EXPECT_EQ(GmPetTargetTipText(CMD_FRIEND), 0u);
}

TEST_F(GmPetCommanderTest, TheLayoutAndTheWindowsEnds)
{
    s_cmdGame.pets[CMD_PET] = {CMD_PET, CMD_PLAYER, u"Fang", 0, 0, 1, 0};
    // 300 x 60: the doll a 60-unit square 3 in; buttons of 60 - 24 from its edge under the top 2
    // units; the status frame (measuring nothing) 2 below them; the effect bars below the window.
    const unsigned panel = PetPanel();
    const std::pair<uint32_t, const char*> expected[] = {
        {GM_PET_CHILD_DOLL, "3,0-63,60"},
        {GM_PET_CHILD_MODE_FIRST + 0, "63,22-99,58"},
        {GM_PET_CHILD_MODE_FIRST + 1, "99,22-135,58"},
        {GM_PET_CHILD_MODE_FIRST + 2, "135,22-171,58"},
        {GM_PET_CHILD_STATUS, "63,20-300,20"},
        {GM_PET_CHILD_UPKEEPS, "0,-9-300,-9"},
        {GM_PET_CHILD_EFFECTS, "0,-12-300,-12"},
    };
    for (const auto& [code, rect] : expected)
        EXPECT_EQ(ICmdRect(Local(panel, code)), rect) << code;
    // A low window: the buttons lose the 24 units of the rest.
    const unsigned low = PetPanel(30);
    const Rect button = Local(low, GM_PET_CHILD_MODE_FIRST);
    EXPECT_EQ(button.x1 - button.x0, 6.0f);
    Do([low] { FrameDestroy(low); });
    // The query answers for its pet; a close request is told and goes on; the pet leaving the
    // table closes its window; a pet missing at the start closes it at the next tick.
    uint32_t open = 0;
    Do([&open] { FrameBroadcastMsg(GM_PET_MSG_QUERY_OPEN, CMD_PET, (uintptr_t)&open); });
    EXPECT_EQ(open, 1u);
    Do([panel] { FrameClose(panel); });
    EXPECT_FALSE(FrameIsValid(panel) && !FrameIsDestroying(panel));
    const unsigned again = PetPanel();
    ASSERT_TRUE(FrameIsValid(again));
    Do([] { FrameBroadcastMsg(CHAR_MSG_PET_REMOVED, CMD_PET, 0); });
    EXPECT_FALSE(FrameIsValid(again) && !FrameIsDestroying(again));
    s_cmdGame.pets.clear();
    const unsigned gone = PetPanel();
    EXPECT_FALSE(FrameIsValid(gone) && !FrameIsDestroying(gone));
}

TEST_F(GmPetCommanderTest, BothPanelsMeasureASizeTheirLayoutFills)
{
    // The game view opens the panels at their measure (neither is resizable): one that measured
    // nothing would open as an empty frame. At its measure each shows a doll big enough to know
    // the face by and mode buttons a pointer can hit.
    AddHero(CMD_HERO);
    s_cmdGame.pets[CMD_PET] = {CMD_PET, CMD_PLAYER, u"Fang", 0, 0, 1, 0};
    const struct
    {
        FrameProc proc;
        uintptr_t param;
        uint32_t doll, firstMode;
    } cases[] = {
        {GmAgentCommanderProc, 0, GM_COMMANDER_CHILD_DOLL, GM_COMMANDER_CHILD_MODE_FIRST},
        {GmPetCommanderProc, CMD_PET, GM_PET_CHILD_DOLL, GM_PET_CHILD_MODE_FIRST},
    };
    uint32_t code = 62;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(code);
        const unsigned panel = At(c.proc, {100, 300, 101, 301}, 0, c.param, code++);
        Vec2 size = {};
        Do([&] { size = FrameMeasure(panel, {0, 0}); });
        EXPECT_GE(size.x, 200.0f);
        EXPECT_GE(size.y, 48.0f);
        Do([&] { FrameSetRect(panel, {100, 300}, size); });
        Steps(2);
        const Rect doll = Local(panel, c.doll);
        EXPECT_GE(doll.x1 - doll.x0, 48.0f);
        EXPECT_EQ(doll.x1 - doll.x0, doll.y1 - doll.y0);
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        {
            const Rect button = Local(panel, c.firstMode + mode);
            EXPECT_GE(button.x1 - button.x0, 24.0f) << mode;
            EXPECT_LE(button.x1, size.x) << mode;
        }
    }
}

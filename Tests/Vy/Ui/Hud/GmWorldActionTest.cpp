// World actions and the action list on a fake game: the action and menu of each kind of target
// (the hostile character without an attacking weapon, the friendly player in an outpost, items,
// gadgets, the controlled character, observing and invalid targets), what performing sends, and
// the target action button's menu.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmWorldAction.h"

#include "Vy/Ui/Controls/UiCtlGame.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// Answers the fake gives about one agent. The tests fill it by position, as in {219, 0x10, 3,
// false, false}, so a field added or moved here shifts the meaning of those lists.
struct IActionAgentFacts
{
    // In these tests 219 is a character and bit 0x10 of the flags marks it dead; a default agent
    // is therefore a living one of allegiance 3, which the rows treat as hostile.
    uint32_t type = 219, flags = 0, allegiance = 3;
    bool player = false, classFlag = false;
    GmWalkPoint point = {0, 0, 0, 0};
};

// State behind both fake worlds. Their callbacks capture nothing and reach it through
// s_actionGame; requests from either world go into the one `sent` list, so a test can check the
// order of walks and messages together.
struct IFakeActionGame
{
    std::map<uint32_t, IActionAgentFacts> agents;
    // Agent 1 has to match the agent that FAKE_WALK_WORLD gives for player 7. Map kind 0 stands
    // for an outpost in the rows, 1 for a game map.
    uint32_t controlled = 1, mapKind = 1;
    bool observing = false, weapon = false, callKey = false;
    std::vector<std::string> sent;
};

// Set only while an IActionGameScope lives. The callbacks dereference it unchecked, so neither
// fake world may be called outside one.
IFakeActionGame* s_actionGame = nullptr;

// Returns null for an agent the test did not add, which is how a target without a view is played.
// The pointer leads into the map and holds until that entry is erased.
const IActionAgentFacts* IActionAgent(uint32_t agent)
{
    const auto it = s_actionGame->agents.find(agent);
    return it == s_actionGame->agents.end() ? nullptr : &it->second;
}

// The callbacks are matched to the members of GmWorldActionWorld by position, and neighbours share
// a signature, so two swapped lines would still compile. An unknown agent answers type 0, flags 0
// and allegiance 7.
const GmWorldActionWorld FAKE_ACTION_WORLD = {
    [](uint32_t a) { return IActionAgent(a) != nullptr; },
    [](uint32_t a) { return IActionAgent(a) ? IActionAgent(a)->type : 0u; },
    [](uint32_t a) { return IActionAgent(a) ? IActionAgent(a)->flags : 0u; },
    [](uint32_t a) { return IActionAgent(a) ? IActionAgent(a)->allegiance : 7u; },
    [](uint32_t a) { return IActionAgent(a) && IActionAgent(a)->player; },
    [](uint32_t a) { return IActionAgent(a) && IActionAgent(a)->classFlag; },
    [](uint32_t a) { return IActionAgent(a) && IActionAgent(a)->type == 219; },
    [] { return s_actionGame->controlled; },
    [] { return s_actionGame->mapKind; },
    [] { return s_actionGame->observing; },
    [] { return s_actionGame->weapon; },
    [] { return s_actionGame->callKey; },
    [](uint32_t a, GmWalkPoint* out) {
        // For an unknown agent the caller's point stays as it was.
        if (!IActionAgent(a))
            return false;
        *out = IActionAgent(a)->point;
        return true;
    },
    [](uint32_t msg, uint32_t agent, uint32_t flag) {
        // Message, agent, flag: "38 50 1" is message 38 for agent 50 with the call flag set.
        s_actionGame->sent.push_back(std::to_string(msg) + " " + std::to_string(agent) + " " +
                               std::to_string(flag));
    },
    [](uint32_t kind, uint32_t agent) {
        // Here the kind comes before the agent: "35 10 50" is kind 10 for agent 50.
        s_actionGame->sent.push_back("35 " + std::to_string(kind) + " " + std::to_string(agent));
    },
    [](uint32_t agent) { s_actionGame->sent.push_back("player " + std::to_string(agent)); },
};

// The casts cut off fractions, which keeps the expected strings free of float formatting: {300,
// 400, 2, 0} becomes "walk 300,400,2". The point's last field is not printed.
std::string IPointText(const char* what, const GmWalkPoint& p)
{
    return std::string(what) + " " + std::to_string((int)p.x) + "," + std::to_string((int)p.y) + "," +
           std::to_string(p.plane);
}

// The movement input of the local player (player 7, agent 1) standing still at the origin: what it
// hands the character client and the map move it would ask of the server.
const GmWalkWorld FAKE_WALK_WORLD = {
    [] { return 1000u; },
    [](uint32_t player) { return player == 7 ? 1u : 0u; },
    [](uint32_t agent) { return agent == 1; },
    [](uint32_t) { return Vec2{0, 0}; },
    [](uint32_t) { return true; },
    [] { return Vec2{0, 1}; },
    [] { return Vec3{0, 1, 0}; },
    [](const Vec2&, Vec3*, uint32_t*) { return false; },
    [](uint32_t) { return false; },
    [] { return 45.0f; },
    [](const Vec2&, float, int, int, bool) { s_actionGame->sent.push_back("move"); },
    [](const GmWalkPoint& p) { s_actionGame->sent.push_back(IPointText("walk", p)); },
    [](float) {},
    [] { s_actionGame->sent.push_back("stop"); },
    [](const Vec2&) {},
    [](const GmWalkPoint& p) { s_actionGame->sent.push_back(IPointText("mapmove", p)); },
    [](unsigned, Vec2*) { return false; },
    [](const Vec3&) {},
    [](const Vec2&) {},
};

// Installs both fake worlds and switches the walk input on for its lifetime. `game` starts from
// its defaults each time, so nothing carries over from one scope to the next.
struct IActionGameScope
{
    IActionGameScope()
    {
        // The pointer comes first, since a callback made from here on reads through it.
        s_actionGame = &game;
        game.agents[1] = {219, 0, 1, true, false}; // the controlled character
        GmWorldActionSetWorld(&FAKE_ACTION_WORLD);
        GmWalkWorldSetForTests(&FAKE_WALK_WORLD);
        // Player 7 is the one FAKE_WALK_WORLD ties to agent 1; for another player it answers agent
        // 0.
        GmWalkEnable(7);
    }
    ~IActionGameScope()
    {
        // Undone in reverse: the walk input stops while its world is still installed, and the
        // pointer is cleared last.
        GmWalkDisable();
        GmWalkWorldSetForTests(nullptr);
        GmWorldActionSetWorld(nullptr);
        s_actionGame = nullptr;
    }
    IFakeActionGame game;
};

using Codes = std::vector<uint32_t>;

// The list goes in holding 99, so the comparisons also prove that GmBuildActionList replaces old
// content; where no entries are expected, a leftover 99 would fail the test.
Codes IActionList(uint32_t target)
{
    Codes list = {99};
    GmBuildActionList(target, &list);
    return list;
}

} // namespace

// Each row sets up one target and checks the default action and the whole menu in order. The entry
// special to the target (24, 26, 27 or 29) comes first, then 25, then 28 for a friendly player,
// and 3 last.
TEST(GmWorldAction, EachKindOfTargetHasItsActionAndMenu)
{
    const struct
    {
        const char* what;
        IActionAgentFacts agent;
        // Decides the two friendly player rows: the same agent gives action 2 and entry 26 on map
        // kind 0, but action 1 without that entry on map kind 1.
        uint32_t mapKind;
        bool weapon;
        uint32_t action;
        Codes menu;
    } rows[] = {
        {"hostile, weapon without the attack flag", {219, 0, 3, false, false}, 1, false, 1, {25, 3}},
        {"hostile player, attacking weapon", {219, 0, 3, true, false}, 1, true, 0, {24, 25, 3}},
        {"animal, attacking weapon", {219, 0, 2, false, false}, 1, true, 0, {24, 25, 3}},
        {"friendly player in an outpost, class 0x10", {219, 0, 1, true, true}, 0, false, 2,
         {26, 25, 28, 3}},
        {"friendly player on a game map", {219, 0, 1, true, true}, 1, false, 1, {25, 28, 3}},
        {"ally without the class flag", {219, 0, 4, false, false}, 0, false, 1, {25, 3}},
        {"non-combatant", {219, 0, 6, false, false}, 1, false, 2, {26, 25, 3}},
        {"dead non-combatant", {219, 0x10, 6, false, false}, 1, false, 1, {25, 3}},
        {"allegiance out of range", {219, 0, 9, false, false}, 1, false, 6, {25, 3}},
        {"item on the ground", {1024, 0, 0, false, false}, 1, false, 3, {27, 25, 3}},
        {"gadget", {512, 0, 0, false, false}, 1, false, 5, {29, 25, 3}},
        {"another kind of view", {7, 0, 0, false, false}, 1, false, 6, {25, 3}},
    };
    for (const auto& r : rows)
    {
        // A new scope for each row, so the map kind and weapon of the row before are gone.
        IActionGameScope scope;
        // 50 differs from the controlled agent 1, whose own menu is a separate case.
        scope.game.agents[50] = r.agent;
        scope.game.mapKind = r.mapKind;
        scope.game.weapon = r.weapon;
        EXPECT_EQ((uint32_t)GmGetWorldAction(50), r.action) << r.what;
        EXPECT_EQ(IActionList(50), r.menu) << r.what;
    }
}

TEST(GmWorldAction, TheControlledCharacterObservingAndInvalidTargets)
{
    IActionGameScope scope;
    scope.game.agents[50] = {219, 0, 3, false, false};
    EXPECT_EQ(IActionList(1), (Codes{3})); // the controlled character itself
    // Agent 50 is alive, so the short menu here comes from the controlled character's state alone.
    scope.game.agents[1].flags = 0x10; // the controlled character is dead
    EXPECT_EQ(IActionList(50), (Codes{3}));
    // Alive again, so that the empty lists below are due to the target and not to a dead
    // character.
    scope.game.agents[1].flags = 0;
    EXPECT_EQ(IActionList(77), Codes{}); // no view
    EXPECT_EQ(IActionList(0), Codes{});
    scope.game.observing = true;
    EXPECT_EQ(IActionList(50), Codes{});
    EXPECT_EQ(GmCoreActionText(CORE_ACTION_EMPTY, 50), 38889u);
}

// The requests pile up in `sent` and are compared once at the end, so a call that should send
// nothing is proved by the gap it leaves. The weapon answer stays false throughout, yet the attack
// goes out as message 38.
TEST(GmWorldAction, PerformingSendsTheRequestWithTheCallFlag)
{
    IActionGameScope scope;
    auto& g = scope.game;
    g.agents[50] = {219, 0, 3, false, false};
    g.agents[51] = {219, 0x10, 3, false, false, {-120, 80, 0, 0}};
    g.agents[52] = {1024, 0, 0, false, false, {300, 400, 2, 0}};
    g.agents[53] = {512, 0, 0, false, false};
    g.agents[54] = {219, 0, 6, false, false};
    g.agents[55] = {219, 0, 1, true, false};
    // The last argument marks a single click, which keeps the call flag at 0 even with the call
    // key held.
    GmPerformWorldAction(WORLD_ACTION_ATTACK, 50, true);
    g.callKey = true;
    GmPerformWorldAction(WORLD_ACTION_ATTACK, 50, true);  // a single click never calls
    GmPerformWorldAction(WORLD_ACTION_ATTACK, 50, false); // the call key held
    // The map kind stays 0 for the rest of the test; only the attack is refused there, the other
    // requests still go out.
    g.mapKind = 0;
    GmPerformWorldAction(WORLD_ACTION_ATTACK, 50, false); // no attack in an outpost
    // Released so that the requests up to the menu choices carry flag 0.
    g.callKey = false;
    // A living character is approached by message 51, with no walk line.
    GmPerformWorldAction(WORLD_ACTION_APPROACH, 50, false);
    GmPerformWorldAction(WORLD_ACTION_APPROACH, 52, false); // not a character: walk
    GmPerformWorldAction(WORLD_ACTION_TALK, 54, false);
    GmPerformWorldAction(WORLD_ACTION_PICK_UP, 52, false);
    GmPerformWorldAction(WORLD_ACTION_USE, 53, false);
    GmPerformWorldAction(WORLD_ACTION_PLAYER, 55, false);
    // Menu choices: 25 on a dead character walks to it; with the call key, 35 {3} follows.
    g.callKey = true;
    GmPerformCoreAction(25, 51);
    GmPerformCoreAction(CORE_ACTION_CALL_TARGET, 51); // dead: kind 0
    GmPerformCoreAction(CORE_ACTION_CALL_TARGET, 50); // living: kind 10
    // Ends in the same message 57 as WORLD_ACTION_TALK above, now with flag 1 because the call key
    // is held.
    GmPerformCoreAction(26, 54);
    // Anything but a living character is walked to on the player's side, at its own point and
    // plane: the movement input walks there and the server is asked for no map move.
    EXPECT_EQ(g.sent, (std::vector<std::string>{"38 50 0", "38 50 0", "38 50 1", "51 50 0",
                                                "walk 300,400,2", "57 54 0", "63 52 0", "81 53 0",
                                                "player 55", "walk -120,80,0", "35 3 51", "35 0 51",
                                                "35 10 50", "57 54 1"}));
    // Without the local player's movement input nothing walks, and still no map move is sent.
    g.sent.clear();
    // Without this a call line could follow and the list would not be empty.
    g.callKey = false;
    // The scope's destructor disables the input a second time, so GmWalkDisable has to accept
    // repeated calls.
    GmWalkDisable();
    GmPerformWorldAction(WORLD_ACTION_APPROACH, 52, false);
    EXPECT_EQ(g.sent, std::vector<std::string>{});
}

// Only code 25 is tried on several kinds of target: 38890 for the living character, 38891 for the
// dead one and the item. A text does not depend on the menu offering the entry, as 26 on a hostile
// shows; code 5 gives 0.
TEST(GmWorldAction, MenuTexts)
{
    IActionGameScope scope;
    scope.game.agents[50] = {219, 0, 3, false, false};
    scope.game.agents[51] = {219, 0x10, 3, false, false};
    scope.game.agents[52] = {1024, 0, 0, false, false};
    const struct
    {
        uint32_t code, target, text;
    } rows[] = {{3, 50, 38888},  {24, 50, 38887}, {25, 50, 38890}, {25, 51, 38891},
                {25, 52, 38891}, {26, 50, 38892}, {27, 52, 38893}, {28, 50, 38894},
                {29, 50, 38895}, {31, 50, 38889}, {5, 50, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(GmCoreActionText(r.code, r.target), r.text) << r.code << " " << r.target;
}

namespace
{

class GmCoreActionButtonTest : public uitest::UiFixture
{
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the fake answers for
    // as long as the fixture's frames are being set up and torn down.
    IActionGameScope m_scope;
};

} // namespace

TEST_F(GmCoreActionButtonTest, TheMenuListsTheTargetsActionsAndPerformsTheChoice)
{
    m_scope.game.agents[52] = {1024, 0, 0, false, false};
    const unsigned button = At(GmCoreActionButtonProc, {100, 100, 140, 124});
    ASSERT_NE(button, 0u);
    const unsigned menu = FrameGetChild(button, CORE_BUTTON_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    // Reads the codes from the live frames, in sibling order. Without a list frame the result is
    // empty, and children of another class are skipped.
    auto entries = [&] {
        std::vector<uintptr_t> values;
        const unsigned list = FrameGetChild(menu, UI_DROP_MENU_CHILD_LIST);
        for (unsigned child = list ? FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0) : 0; child;
             child = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, child))
            if (FrameHasClass(child, UiCtlDropMenuEntryFrameProc))
                values.push_back(FrameGetUserData(child));
        return values;
    };
    // Clicks the middle of the menu's button, or of the menu itself if no button is reported. The
    // same click closes an open menu.
    auto open = [&] {
        unsigned face = 0;
        FrameSendMsg(menu, UI_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&face);
        const Rect r = FrameGetOuterRect(face ? face : menu);
        Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        Steps(2);

    };
    Steps(2);
    // No target: the single placeholder entry.
    open();
    EXPECT_EQ(entries(), (std::vector<uintptr_t>{CORE_ACTION_EMPTY}));
    open(); // closes it
    // Sent while the menu is closed, so the next open() shows the entries for agent 52.
    evtest::IRunInContext([&] { FrameSendMsg(button, CORE_BUTTON_MSG_AGENT, 52, 0); });
    Step();
    open();
    EXPECT_EQ(entries(), (std::vector<uintptr_t>{27, 25, 3}));
    // Choosing an entry performs it for the target.
    evtest::IRunInContext([&] { FrameNotifyParent(menu, UI_DROP_MENU_NOTIFY_CHOSEN, 27, 0); });
    Step();
    EXPECT_EQ(m_scope.game.sent, (std::vector<std::string>{"63 52 0"}));
}

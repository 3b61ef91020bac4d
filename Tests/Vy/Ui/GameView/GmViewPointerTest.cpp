// The pointer on the world as the view receives it: the agent under the cursor hovered every fourth
// prepare with its cursor art, the drop queries and drops of each drag kind, and the notifications
// of the view's children (shortcuts, the touch camera zone and joystick, the item and gold prompts,
// the party windows, the notification queue), each case a row: what the game was asked and the
// children left.
#include "Base/Rtl/Log.h"
#include "Tests/Vy/Ui/GameView/HudFixture.h"

#include "Vy/Ui/GameView/GmViewInput.h"
#include "Vy/Ui/Hud/GmStartMenuIcon.h"
#include "Vy/Ui/Hud/HudMobile.h"
#include "Vy/Ui/Hud/HudStartMenu.h"
#include "Vy/Ui/Items/GmGoldEdit.h"
#include "Vy/Ui/Items/GmItemSplit.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include <functional>
#include <string>

using namespace hudtest;

namespace
{

using Calls = std::vector<std::string>;

// The pick filters as the pointer rules give them: playing, observing, after the cursor left.
const std::string kPickPlaying = "pick 100673243", kPickObserving = "pick 67118811", kPickLeft = "pick 33554432";

class GmViewPointerTest : public GmHudTest
{
protected:
    void SetUp() override
    {
        GmHudTest::SetUp();
        CreateView();
    }

public:
    uintptr_t Deliver(uint32_t msgId, const void* wparam)
    {
        const FrameMsgHdr hdr = {m_view, msgId, nullptr, GM_VIEW_STYLES, 0, 0};
        return GmViewFrameProc(hdr, (uintptr_t)wparam, 0);
    }
    // The pointer over the view (inside) or leaving it, with the buttons held.
    void Move(float x, float y, bool inside = true, uint32_t buttons = 0)
    {
        const FrameMouseMsg msg = {0, 0, x, y, inside ? 1u : 0u, buttons, 0};
        Deliver(FRAME_MSG_MOUSE_MOVE, &msg);
    }
    void Button(uint32_t msgId, uint32_t button, uint32_t buttons)
    {
        const FrameMouseMsg msg = {button, 0, 0.5f, 0.5f, 1, buttons, 0};
        Deliver(msgId, &msg);
    }
    void Prepare(unsigned times)
    {
        const float dt = 0.016f;
        for (unsigned i = 0; i < times; ++i)
            Deliver(FRAME_MSG_PREPARE, &dt);
    }
    void Notify(uint32_t code, uint32_t notification, uintptr_t data)
    {
        const FrameNotifyMsg msg = {FrameGetChild(m_view, code), code, notification, data, 0, 0};
        Deliver(FRAME_MSG_NOTIFY, &msg);
    }
    int32_t Query(uint32_t kind, const void* data, int32_t start = -1, Vec2 at = {0.25f, 0.5f})
    {
        int32_t out = start;
        const FrameDragMsg msg = {at.x, at.y, kind, (uintptr_t)data, (uintptr_t)&out, 0, 0};
        Deliver(FRAME_MSG_DRAG_OVER, &msg);
        return out;
    }
    void Drop(uint32_t kind, const void* data)
    {
        const FrameDragMsg msg = {0.25f, 0.5f, kind, (uintptr_t)data, 0, 0, 0};
        Deliver(FRAME_MSG_DROP, &msg);
    }
};

// Agents of the rows: 5 a hostile character, 6 a friendly one, 7 a neutral one, 8 a gadget, 9 an
// item on the ground.
void IAgents()
{
    HudFake::viewTypes = {{5, 219}, {6, 219}, {7, 219}, {8, 512}, {9, 1024}};
    HudFake::allegiances = {{5, 3}, {6, 1}, {7, 4}};
}

} // namespace

// Hover picking runs on every fourth prepare: the agent under the cursor becomes the hovered one
// when the pointer moved, and its art is the hostile character's or the plain agent cursor.
TEST_F(GmViewPointerTest, TheAgentUnderTheCursorIsHoveredEveryFourthPrepare)
{
    IAgents();
    struct Row
    {
        uint32_t agent;
        Calls first; // the first prepare after the move
    } rows[] = {
        {5, {kPickPlaying, "hover 5", "cursor 9077"}},
        {6, {kPickPlaying, "hover 6", "cursor 9075"}},
        {7, {kPickPlaying, "hover 7", "cursor 9075"}},
        {8, {kPickPlaying, "hover 8", "cursor 9075"}},
        {9, {kPickPlaying, "hover 9", "cursor 9075"}},
        {0, {kPickPlaying, "hover 0"}},
    };
    for (const Row& row : rows)
    {
        FrameDestroy(m_view);
        CreateView();
        HudFake::picked = row.agent;
        Move(0.1f, 0.2f);
        HudFake::calls.clear();
        Prepare(1);
        EXPECT_EQ(HudFake::calls, row.first) << row.agent;
        // Three prepares pick nothing; the fourth picks again, the pointer still: no new hover.
        HudFake::calls.clear();
        Prepare(3);
        EXPECT_EQ(HudFake::calls, Calls{}) << row.agent;
        Prepare(1);
        EXPECT_EQ(HudFake::calls, Calls{kPickPlaying}) << row.agent;
    }
}

// The art follows the agent under the still cursor: a friend after a foe shows the plain cursor,
// nothing under it the default one.
TEST_F(GmViewPointerTest, TheCursorArtFollowsTheAgentUnderTheCursor)
{
    IAgents();
    Move(0.1f, 0.2f);
    struct Step
    {
        uint32_t picked;
        Calls calls;
    } steps[] = {
        {5, {kPickPlaying, "hover 5", "cursor 9077"}},
        {6, {kPickPlaying, "cursor 9075"}},
        {8, {kPickPlaying}},
        {5, {kPickPlaying, "cursor 9077"}},
        {0, {kPickPlaying, "cursor 0"}},
    };
    for (const Step& step : steps)
    {
        HudFake::picked = step.picked;
        HudFake::calls.clear();
        Prepare(4);
        EXPECT_EQ(HudFake::calls, step.calls) << step.picked;
    }
    // While a cinematic plays the default cursor shows, and nothing is picked.
    HudFake::picked = 5;
    Prepare(4);
    HudFake::cinematic = true;
    HudFake::calls.clear();
    Prepare(4);
    EXPECT_EQ(HudFake::calls, Calls{"cursor 0"});
}

// What keeps the hovered agent: a hidden cursor clears the hover and picks nothing; a pointer
// outside the view picks nothing; a hover held by an element or a button held down keeps it. The
// observer's filter differs, and a drag that took the cursor off the view picks with the
// after-leaving filter.
TEST_F(GmViewPointerTest, HoverRules)
{
    IAgents();
    HudFake::picked = 5;
    struct Row
    {
        const char* name;
        std::function<void(GmViewPointerTest&)> setup;
        Calls calls;
    } rows[] = {
        {"cursor hidden", [](GmViewPointerTest& t) { HudFake::cursorHidden = true; t.Move(0.1f, 0.2f); }, {"hover 0", "hover 0"}},
        {"outside the view", [](GmViewPointerTest& t) { t.Move(0.1f, 0.2f, false); }, {"hover 0"}},
        {"hover held", [](GmViewPointerTest& t) { t.Move(0.1f, 0.2f); GmViewSetFlag(GM_VIEW_FLAG_HOVER_HELD, true); },
         {kPickPlaying, "cursor 9077"}},
        {"middle button held",
         [](GmViewPointerTest& t)
         {
             t.Button(FRAME_MSG_MOUSE_DOWN, FRAME_MOUSE_BUTTON_MIDDLE, 0x4);
             t.Move(0.1f, 0.2f, true, 0x4);
         },
         {kPickPlaying, "cursor 9077"}},
        {"observing", [](GmViewPointerTest& t) { HudFake::observing = true; t.Move(0.1f, 0.2f); },
         {kPickObserving, "hover 5", "cursor 9077"}},
        {"a gadget item dragged in",
         [](GmViewPointerTest& t) { t.Move(0.1f, 0.2f); t.Query(GM_DRAG_GADGET_ITEM, nullptr); },
         {kPickLeft, "hover 5", "cursor 9077"}},
    };
    for (const Row& row : rows)
    {
        FrameDestroy(m_view);
        HudFake::cursorHidden = HudFake::observing = false;
        CreateView();
        row.setup(*this);
        HudFake::calls.clear();
        Prepare(1);
        EXPECT_EQ(HudFake::calls, row.calls) << row.name;
    }
}

// The acceptance a drop query writes, by drag kind and place.
TEST_F(GmViewPointerTest, DropQueriesAnswerByKind)
{
    IAgents();
    HudFake::items = {{50, 1}, {51, 1}, {52, 1}, {53, 1}};
    HudFake::itemFlags = {{51, 0x100}};
    HudFake::bagSlots = {{52, {3, 0}}, {53, {3, 2}}};
    HudFake::gadgetFlags = {{8, 0x4}};
    const uint32_t item50 = 50, item51 = 51, item52 = 52, item53 = 53, item99 = 99;
    const uint32_t skillFromBar[3] = {11, 42, 2}, skillOutside[3] = {11, 42, 8};
    struct Row
    {
        const char* name;
        uint32_t kind;
        const void* data;
        uint32_t mapKind;
        bool cinematic;
        uint32_t hovered; // the agent the last hover step picked
        int32_t expected;
    } rows[] = {
        {"compass marker", 0, nullptr, 1, false, 0, 1},
        {"gold on a game map", 3, nullptr, 1, false, 0, 5},
        {"gold in an outpost", 3, nullptr, 0, false, 0, 0},
        {"gold in a cinematic", 3, nullptr, 1, true, 0, 0},
        {"an item", 5, &item50, 1, false, 0, 5},
        {"an item that may not be dropped", 5, &item51, 1, false, 0, 0},
        {"an item in an outpost", 5, &item50, 0, false, 0, 0},
        {"an item that is not valid", 5, &item99, 1, false, 0, 0},
        {"a bag's item in a slot, no count", 6, &item52, 1, false, 0, 5},
        {"a bag's item with a count", 6, &item53, 1, false, 0, 0},
        {"kind 7", 7, nullptr, 0, false, 0, 5},
        {"a skill from a bar in an outpost", 8, skillFromBar, 0, false, 0, 5},
        {"a skill from outside a bar", 8, skillOutside, 0, false, 0, -1},
        {"a skill on a game map", 8, skillFromBar, 1, false, 0, -1},
        {"a start-menu item", 9, nullptr, 1, false, 0, 9},
        {"a start-menu icon", 10, nullptr, 1, false, 0, 10},
        {"onto a gadget that takes items", 15, nullptr, 1, false, 8, 15},
        {"onto a character", 15, nullptr, 1, false, 5, 0},
        {"onto nothing hovered", 15, nullptr, 1, false, 0, -1},
        {"kind 11", 11, nullptr, 1, false, 0, -1},
    };
    for (const Row& row : rows)
    {
        HudFake::mapKind = row.mapKind;
        HudFake::cinematic = false;
        HudFake::picked = row.hovered;
        Move(0.1f, 0.2f);
        Prepare(4);
        HudFake::cinematic = row.cinematic;
        EXPECT_EQ(Query(row.kind, row.data), row.expected) << row.name;
    }
}

// A gadget item dragged over the world moves the cursor with it: the next hover step picks at
// the drop point.
TEST_F(GmViewPointerTest, AGadgetItemDraggedInMovesTheHoverPoint)
{
    Move(0.1f, 0.2f);
    Prepare(4);
    Query(GM_DRAG_GADGET_ITEM, nullptr, -1, {0.7f, -0.3f});
    EXPECT_EQ(GmViewGetFlags() & 0x301, 0x301u);
}

// Drops on the world: gold at once or through its prompt, an item dropped at once, asked for
// while trading, or split from its stack; what is not valid does nothing.
TEST_F(GmViewPointerTest, DropsOnTheWorld)
{
    HudFake::items = {{50, 1}, {60, 12}};
    const uint32_t single = 50, stack = 60, invalid = 99;
    struct Row
    {
        const char* name;
        uint32_t kind;
        const void* data;
        uint32_t gold;
        Calls calls;
        uint32_t child; // a prompt the drop opens (0: none)
    } rows[] = {
        {"no gold", 3, nullptr, 0, {}, 0},
        {"one gold", 3, nullptr, 1, {"drop gold 1"}, 0},
        {"more gold", 3, nullptr, 40, {}, GM_VIEW_CHILD_GOLD_PROMPT},
        {"a single item", 5, &single, 0, {"drop item 50 1"}, 0},
        {"a bag's single item", 6, &single, 0, {"drop item 50 1"}, 0},
        {"a stack", 5, &stack, 0, {}, GM_VIEW_CHILD_STACK_DROP},
        {"an item that is not valid", 5, &invalid, 0, {}, 0},
        {"no item", 5, nullptr, 0, {}, 0},
        {"kind 16", 16, &single, 0, {}, 0},
    };
    for (const Row& row : rows)
    {
        FrameDestroy(m_view);
        CreateView();
        HudFake::gold = row.gold;
        HudFake::calls.clear();
        Drop(row.kind, row.data);
        EXPECT_EQ(HudFake::calls, row.calls) << row.name;
        for (const uint32_t code : {GM_VIEW_CHILD_GOLD_PROMPT, GM_VIEW_CHILD_STACK_DROP, GM_VIEW_CHILD_ITEM_DROP_CONFIRM})
            EXPECT_EQ(FrameGetChild(m_view, code) != 0, code == row.child) << row.name << " " << code;
    }
}

// Gold dropped on the world asks how much with the gold prompt: its prompt text 808, its OK
// caption 809.
std::u16string s_goldPromptTexts[2];
uintptr_t IGoldPromptProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const GmGoldSplitCreate& create = *(const GmGoldSplitCreate*)*(const uintptr_t*)wparam;
        s_goldPromptTexts[0] = (const char16_t*)create.prompt;
        s_goldPromptTexts[1] = (const char16_t*)create.ok;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(GmViewPointerTest, TheGoldPromptAsksWithItsTexts)
{
    GmHudPartSetProc(GM_HUD_PART_GOLD_PROMPT, IGoldPromptProc);
    HudFake::gold = 40;
    Drop(GM_DRAG_GOLD, nullptr);
    ASSERT_TRUE(FrameGetChild(m_view, GM_VIEW_CHILD_GOLD_PROMPT));
    EXPECT_EQ(s_goldPromptTexts[0], std::u16string((const char16_t*)TextEncodeString(808)));
    EXPECT_EQ(s_goldPromptTexts[1], std::u16string((const char16_t*)TextEncodeString(809)));
}

// An item dragged onto a gadget that takes items is accepted by the drop query, but the drop only
// logs: no message applies an item to an agent.
TEST_F(GmViewPointerTest, AnItemDroppedOnAGadgetIsLoggedAndSendsNothing)
{
    HudFake::items = {{50, 1}};
    const uint32_t item = 50;
    LogQueue* reader = LogQueueCreate(0);
    HudFake::calls.clear();
    Drop(GM_DRAG_GADGET_ITEM, &item);
    EXPECT_EQ(HudFake::calls, Calls{});
    std::vector<std::u16string> lines;
    int severity = 0;
    while (const char16_t* text = LogQueueRead(reader, &severity))
        lines.push_back(text);
    LogQueueDestroy(reader);
    EXPECT_EQ(lines, std::vector<std::u16string>{
                         u"Item 50 dropped on agent 0: applying an item to an agent is not supported"});
}

// A single item dropped while a trade runs asks first; its confirmation drops the item it keeps.
TEST_F(GmViewPointerTest, ASingleItemDroppedWhileTradingAsksFirst)
{
    HudFake::items = {{50, 1}};
    const uint32_t item = 50;
    // The trade window says a trade runs (its message 85).
    GmViewDialogSetProc(GM_DLG_TRADE,
                        [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                        { return hdr.msgId == 85 ? 1 : FrameDefProc(hdr, w, l); });
    GmViewDialogShow(m_view, GM_DLG_TRADE, true, 0);
    HudFake::calls.clear();
    Drop(GM_DRAG_ITEM, &item);
    EXPECT_EQ(HudFake::calls, Calls{});
    const unsigned box = FrameGetChild(m_view, GM_VIEW_CHILD_ITEM_DROP_CONFIRM);
    ASSERT_TRUE(box);
    EXPECT_EQ(FrameGetUserData(box), 50u);
    Notify(GM_VIEW_CHILD_ITEM_DROP_CONFIRM, 12, 0);
    EXPECT_EQ(HudFake::calls, Calls{"drop item 50 1"});
    GmViewDialogSetProc(GM_DLG_TRADE, nullptr);
}

// For a minute after a trade window closed, a single item dropped on the world asks first too;
// later, or with no trade closed, it drops at once.
TEST_F(GmViewPointerTest, ASingleItemDroppedSoonAfterATradeClosedAsksFirst)
{
    HudFake::items = {{50, 1}};
    const uint32_t item = 50;
    constexpr uint64_t second = 10000000;
    const struct
    {
        const char* name;
        bool traded;
        uint64_t after;
        bool asks;
    } rows[] = {
        {"no trade closed", false, 0, false},
        {"just closed", true, 0, true},
        {"59.9 s after", true, 599 * second / 10, true},
        {"60 s after", true, 60 * second, false},
    };
    for (const auto& row : rows)
    {
        FrameDestroy(m_view);
        GmViewInputResetForTests();
        CreateView();
        if (row.traded)
        {
            GmViewDialogShow(m_view, GM_DLG_TRADE, true, 0);
            GmViewDialogShow(m_view, GM_DLG_TRADE, false, 0);
        }
        HudFake::fileTime += row.after;
        HudFake::calls.clear();
        Drop(GM_DRAG_ITEM, &item);
        EXPECT_EQ(FrameGetChild(m_view, GM_VIEW_CHILD_ITEM_DROP_CONFIRM) != 0, row.asks) << row.name;
        EXPECT_EQ(HudFake::calls, row.asks ? Calls{} : Calls{"drop item 50 1"}) << row.name;
    }
}

// The stack prompts answer {item, count}: the drop prompt drops that many (on game maps), the
// split prompt moves them to the {bag, slot} it was given.
TEST_F(GmViewPointerTest, StackPromptsDropOrMoveTheirCount)
{
    HudFake::items = {{60, 12}};
    GmViewItemSplitPrompt(m_view, 60, 2, 7);
    ASSERT_TRUE(FrameGetChild(m_view, GM_VIEW_CHILD_STACK_SPLIT));
    const uint32_t answer[2] = {60, 5}, noItem[2] = {0, 5}, noCount[2] = {60, 0}, invalid[2] = {61, 5};
    struct Row
    {
        uint32_t code;
        const uint32_t* data;
        uint32_t mapKind;
        Calls calls;
    } rows[] = {
        {GM_VIEW_CHILD_STACK_SPLIT, answer, 1, {"move item 60 5 to 2 7"}},
        {GM_VIEW_CHILD_STACK_DROP, answer, 1, {"drop item 60 5"}},
        {GM_VIEW_CHILD_STACK_DROP, answer, 0, {}},
        {GM_VIEW_CHILD_STACK_DROP, noItem, 1, {}},
        {GM_VIEW_CHILD_STACK_DROP, noCount, 1, {}},
        {GM_VIEW_CHILD_STACK_DROP, invalid, 1, {}},
        {GM_VIEW_CHILD_STACK_DROP, nullptr, 1, {}},
    };
    for (const Row& row : rows)
    {
        HudFake::mapKind = row.mapKind;
        HudFake::calls.clear();
        Notify(row.code, GM_ITEM_SPLIT_NOTIFY_OK, (uintptr_t)row.data);
        EXPECT_EQ(HudFake::calls, row.calls) << row.code << " " << (row.data ? row.data[0] : 0);
    }
}

// The item prompts 86 to 89, the gold prompt, the salvage confirmations and the notification
// queue's answer.
TEST_F(GmViewPointerTest, PromptNotifications)
{
    HudFake::items = {{50, 1}, {60, 12}};
    // The prompts answer their target: agent 33, {bag 4, slot 9}.
    const auto promptProc = [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
    {
        if (hdr.msgId == 85)
            return 33;
        if (hdr.msgId == 86 && l)
        {
            ((uint32_t*)l)[0] = 4;
            ((uint32_t*)l)[1] = 9;
        }
        return FrameDefProc(hdr, w, l);
    };
    for (const uint32_t code : {86u, 87u, 88u, 89u})
        FrameCreate(m_view, 0, code, promptProc, 0, nullptr);
    struct Row
    {
        uint32_t code, notification;
        uintptr_t data;
        Calls calls;
        uint32_t child; // a prompt it opens
    } rows[] = {
        {86, 7, 50, {"drop item 50 1"}, 0},
        {86, 7, 60, {}, GM_VIEW_CHILD_STACK_DROP},
        {86, 7, 99, {}, 0},
        {87, 7, 50, {"use item 50 on 33"}, 0},
        {87, 8, 50, {}, 0},
        {88, 7, 60, {"move item 60 12 to 4 9"}, 0},
        {89, 7, 60, {}, GM_VIEW_CHILD_STACK_SPLIT},
        {116, 7, 25, {"drop gold 25"}, 0},
        {116, 7, 0, {}, 0},
        {109, 12, 0, {"item message 122"}, 0},
        {109, 10, 0, {"item message 120"}, 0},
        {110, 12, 0, {"item message 121"}, 0},
        {110, 10, 0, {"item message 120"}, 0},
        {107, 12, 0, {"quit"}, 0},
        {107, 7, 0, {}, 0},
    };
    for (const Row& row : rows)
    {
        GmViewRemoveChild(m_view, GM_VIEW_CHILD_STACK_DROP);
        GmViewRemoveChild(m_view, GM_VIEW_CHILD_STACK_SPLIT);
        HudFake::calls.clear();
        Notify(row.code, row.notification, row.data);
        EXPECT_EQ(HudFake::calls, row.calls) << row.code << "/" << row.notification << " " << row.data;
        for (const uint32_t code : {GM_VIEW_CHILD_STACK_DROP, GM_VIEW_CHILD_STACK_SPLIT})
            EXPECT_EQ(FrameGetChild(m_view, code) != 0, code == row.child) << row.code << " " << code;
    }
    // The split prompt opened from 89 moves to the slot 89 named.
    Notify(89, 7, 60);
    const uint32_t answer[2] = {60, 3};
    HudFake::calls.clear();
    Notify(GM_VIEW_CHILD_STACK_SPLIT, GM_ITEM_SPLIT_NOTIFY_OK, (uintptr_t)answer);
    EXPECT_EQ(HudFake::calls, Calls{"move item 60 3 to 4 9"});
}

// A shortcut removed goes with its window preference; one moved is placed again where it was
// dropped; an item dropped from the start-menu bar becomes its shortcut there.
TEST_F(GmViewPointerTest, ShortcutsAreRemovedAndPlaced)
{
    HudWorldScope hud;
    const uint32_t code = GM_HUD_CHILD_SHORTCUT_FIRST + 7;
    GmStartMenuCreateShortcut(7, m_view, code);
    ASSERT_TRUE(FrameGetChild(m_view, code));
    Notify(code, GM_START_MENU_ICON_NOTIFY_REMOVE, 0);
    EXPECT_FALSE(FrameGetChild(m_view, code));
    const unsigned pref = GmStartMenuGetWindowPref(7);
    EXPECT_EQ(hud.fake.windows[pref].flags & 0x3, 0x3u);

    const Vec2 at = {1100, 40};
    Notify(code, GM_START_MENU_ICON_NOTIFY_MOVED, (uintptr_t)&at);
    EXPECT_TRUE(FrameGetChild(m_view, code));
    EXPECT_EQ(hud.fake.windows[pref].flags & 0x3, 0x1u);

    const GmStartMenuDrop drop = {3, 30, 800};
    Notify(GM_HUD_CHILD_START_MENU_BAR, GM_START_MENU_NOTIFY_DROP, (uintptr_t)&drop);
    EXPECT_TRUE(FrameGetChild(m_view, GM_HUD_CHILD_SHORTCUT_FIRST + 3));
    const GmStartMenuDrop beyond = {17, 30, 800};
    Notify(GM_HUD_CHILD_START_MENU_BAR, GM_START_MENU_NOTIFY_DROP, (uintptr_t)&beyond);
    EXPECT_FALSE(FrameGetChild(m_view, GM_HUD_CHILD_SHORTCUT_FIRST + 17));
}

// The touch camera zone: the tap of the touch it follows is a click on the world, a drag turns
// the camera; another finger's tap does nothing.
TEST_F(GmViewPointerTest, TheTouchCameraZoneClicksAndTurns)
{
    FrameDestroy(m_view);
    HudFake::mobile = true;
    CreateView();
    ASSERT_TRUE(FrameGetChild(m_view, GM_HUD_CHILD_CAMERA_SWIPE));
    FrameLayoutPass();
    HudFake::picked = 5;
    const GmSwipeNotify first = {0, 40, 60}, second = {1, 40, 60};
    struct Step
    {
        uint32_t notification;
        const GmSwipeNotify* data;
        Calls calls;
    } steps[] = {
        {GM_SWIPE_NOTIFY_DOWN, &first, {}},
        {GM_SWIPE_NOTIFY_DOWN, &second, {}},
        {GM_SWIPE_NOTIFY_TAP, &second, {}},
        {GM_SWIPE_NOTIFY_TAP, &first, {kPickPlaying, "select 5", "send select 5"}},
        {GM_SWIPE_NOTIFY_TAP, &first, {}}, // forgotten after its tap
        {GM_SWIPE_NOTIFY_DOWN, &second, {}},
        {GM_SWIPE_NOTIFY_END, &second, {}},
        {GM_SWIPE_NOTIFY_TAP, &second, {}},
    };
    for (const Step& step : steps)
    {
        HudFake::calls.clear();
        Notify(GM_HUD_CHILD_CAMERA_SWIPE, step.notification, (uintptr_t)step.data);
        EXPECT_EQ(HudFake::calls, step.calls) << step.notification << " touch " << step.data->touch;
    }
    EXPECT_EQ(GmCamGetModeFlag(5), 0);
    Notify(GM_HUD_CHILD_CAMERA_SWIPE, GM_SWIPE_NOTIFY_BEGIN, (uintptr_t)&first);
    EXPECT_NE(GmCamGetModeFlag(5), 0);
}

// The party message box opens the party battle for a locked party; the party window opens its
// menu and the mission choice, and an observer's closes for good.
TEST_F(GmViewPointerTest, PartyWindowNotifications)
{
    HudWorldScope hud;
    // The mission status hears that the party locked (its message 84 with 1).
    static std::vector<uintptr_t> s_statusHeard;
    s_statusHeard.clear();
    GmHudPartSetProc(GM_HUD_PART_MISSION_STATUS,
                     [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                     {
                         if (hdr.msgId == 84)
                             s_statusHeard.push_back(w);
                         return FrameDefProc(hdr, w, l);
                     });
    FrameDestroy(m_view);
    CreateView();
    Notify(GM_VIEW_CHILD_PARTY_MESSAGE, 7, 0);
    EXPECT_TRUE(s_statusHeard.empty());
    hud.fake.partyLocked = true;
    Notify(GM_VIEW_CHILD_PARTY_MESSAGE, 8, 0);
    EXPECT_TRUE(s_statusHeard.empty());
    Notify(GM_VIEW_CHILD_PARTY_MESSAGE, 7, 0);
    EXPECT_EQ(s_statusHeard, std::vector<uintptr_t>{1});

    Notify(GM_VIEW_CHILD_PARTY, 10, 0);
    EXPECT_TRUE(DialogGetFrame(m_view, GM_DLG_PARTY_CONTEXT_MENU));
    Notify(CONTROL_PARTY_SPAWNED, 8, 0);
    EXPECT_FALSE(DialogGetFrame(m_view, GM_DLG_SELECT_MISSION));
    Notify(GM_VIEW_CHILD_PARTY, 8, 0);
    EXPECT_TRUE(DialogGetFrame(m_view, GM_DLG_SELECT_MISSION));
    // The party window's answered start (9) opens it too, with the offer it carries; observing,
    // or without an offer, it does not.
    struct
    {
        const char* what;
        bool observing;
        bool offer;
        bool opens;
    } starts[] = {{"playing", false, true, true}, {"observing", true, true, false}, {"no offer", false, false, false}};
    const uint32_t offer[4] = {};
    for (const auto& c : starts)
    {
        SCOPED_TRACE(c.what);
        GmViewDialogShow(m_view, GM_DLG_SELECT_MISSION, false, 0);
        HudFake::observing = c.observing;
        Notify(GM_VIEW_CHILD_PARTY, GM_VIEW_PARTY_NOTIFY_MISSION_CHOICE, c.offer ? (uintptr_t)offer : 0);
        EXPECT_EQ(DialogGetFrame(m_view, GM_DLG_SELECT_MISSION) != 0, c.opens);
    }
    HudFake::observing = false;

    // Playing, a click leaves the window; observing, it hides and stays closed.
    hud.fake.calls.clear();
    Notify(GM_VIEW_CHILD_PARTY, 7, 0);
    EXPECT_EQ(GmViewGetShowMask(GM_VIEW_CHILD_PARTY), 0);
    EXPECT_EQ(hud.fake.calls, std::vector<std::string>{});
    HudFake::observing = true;
    Notify(GM_VIEW_CHILD_PARTY, 7, 0);
    EXPECT_EQ(GmViewGetShowMask(GM_VIEW_CHILD_PARTY), 1);
    EXPECT_EQ(hud.fake.calls, std::vector<std::string>{"pref 36 off"});

    // The party menu's accept goes to the party window only with its first and third values set
    // and a party window there; otherwise the menu stays open.
    ASSERT_TRUE(DialogGetFrame(m_view, GM_DLG_PARTY_CONTEXT_MENU));
    const uint32_t unset[3] = {1, 5, 0}, set[3] = {1, 5, 2};
    GmViewOnDialogNotify(m_view, GM_DLG_PARTY_CONTEXT_MENU, 7, (uintptr_t)unset);
    EXPECT_TRUE(DialogGetFrame(m_view, GM_DLG_PARTY_CONTEXT_MENU));
    FrameDestroy(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY));
    GmViewOnDialogNotify(m_view, GM_DLG_PARTY_CONTEXT_MENU, 7, (uintptr_t)set);
    EXPECT_TRUE(DialogGetFrame(m_view, GM_DLG_PARTY_CONTEXT_MENU));
}

// Observing, a party window's request for a team's own window makes one beside the button it came
// from, while fewer party windows show than the match has teams; closing one destroys it, and the
// party window's closing forgets its preference only once no team window is left. Playing, the
// same notification is the mission choice.
TEST_F(GmViewPointerTest, ObservedTeamsGetWindowsOfTheirOwn)
{
    HudWorldScope hud;
    static std::vector<uint32_t> s_teamsShown;
    s_teamsShown.clear();
    GmHudPartSetProc(GM_HUD_PART_PARTY_WINDOW,
                     [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                     {
                         if (hdr.msgId == GM_VIEW_PARTY_MSG_TEAM && w)
                             s_teamsShown.push_back(((const GmViewPartyRequest*)w)->party);
                         if (hdr.msgId == FRAME_MSG_MEASURE && w)
                             ((FrameMsgMeasure*)w)->result = {200, 150};
                         return hdr.msgId == FRAME_MSG_MEASURE ? 0 : FrameDefProc(hdr, w, l);
                     });
    HudFake::observing = true;
    HudFake::teams = 3;
    FrameCreate(m_view, 0, GM_VIEW_CHILD_PARTY, FrameDefProc, 0, nullptr);
    const GmViewPartyRequest red = {100, 500, 140, 470, 7}, blue = {100, 460, 140, 430, 8};
    Notify(GM_VIEW_CHILD_PARTY, GM_VIEW_PARTY_NOTIFY_OWN_WINDOW, (uintptr_t)&red);
    const unsigned first = FrameGetChild(m_view, CONTROL_PARTY_SPAWNED);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(FrameTestStyles(first, 0x20));
    FrameLayoutPass();
    const Rect at = FrameGetOuterRect(first);
    EXPECT_FLOAT_EQ(at.x0, 140);
    EXPECT_FLOAT_EQ(at.y1, 500);
    EXPECT_FLOAT_EQ(at.x1 - at.x0, 200);
    Notify(CONTROL_PARTY_SPAWNED, GM_VIEW_PARTY_NOTIFY_OWN_WINDOW, (uintptr_t)&blue);
    Notify(GM_VIEW_CHILD_PARTY, GM_VIEW_PARTY_NOTIFY_OWN_WINDOW, (uintptr_t)&red); // three windows for three teams
    Notify(GM_VIEW_CHILD_PARTY, GM_VIEW_PARTY_NOTIFY_OWN_WINDOW, 0);
    EXPECT_EQ(s_teamsShown, (std::vector<uint32_t>{7, 8}));
    EXPECT_FALSE(DialogGetFrame(m_view, GM_DLG_SELECT_MISSION));

    hud.fake.calls.clear();
    Notify(CONTROL_PARTY_SPAWNED, 7, 0);
    EXPECT_FALSE(FrameIsValid(first));
    ASSERT_NE(FrameGetChild(m_view, CONTROL_PARTY_SPAWNED), 0u);
    Notify(GM_VIEW_CHILD_PARTY, 7, 0);
    EXPECT_EQ(GmViewGetShowMask(GM_VIEW_CHILD_PARTY), 1);
    EXPECT_EQ(hud.fake.calls, std::vector<std::string>{}) << "a team window is still open";
    Notify(CONTROL_PARTY_SPAWNED, 7, 0);
    EXPECT_EQ(FrameGetChild(m_view, CONTROL_PARTY_SPAWNED), 0u);
    Notify(GM_VIEW_CHILD_PARTY, 7, 0);
    EXPECT_EQ(hud.fake.calls, std::vector<std::string>{"pref 36 off"});

    HudFake::observing = false;
    Notify(GM_VIEW_CHILD_PARTY, GM_VIEW_PARTY_NOTIFY_OWN_WINDOW, (uintptr_t)&red);
    EXPECT_EQ(FrameGetChild(m_view, CONTROL_PARTY_SPAWNED), 0u);
    EXPECT_TRUE(DialogGetFrame(m_view, GM_DLG_SELECT_MISSION));
    GmHudPartSetProc(GM_HUD_PART_PARTY_WINDOW, nullptr);
}

// The touch joystick steers the movement input while held; its release stops it.
TEST_F(GmViewPointerTest, TheJoystickSteers)
{
    std::vector<Vec2> s_aims;
    GmWalkWorldSetForTests(&WalkWorldRecordingAims(&s_aims)); // looking along +y
    const GmJoystickOutput forward = {0, 0.5f, 0, 1}, right = {0.5f, 0, 1, 0};
    Notify(GM_HUD_CHILD_JOYSTICK, GM_JOYSTICK_NOTIFY_MOVE, (uintptr_t)&forward);
    Notify(GM_HUD_CHILD_JOYSTICK, GM_JOYSTICK_NOTIFY_MOVE, (uintptr_t)&right);
    Notify(GM_HUD_CHILD_JOYSTICK, GM_JOYSTICK_NOTIFY_PRESS, 1); // a press: no change
    Notify(GM_HUD_CHILD_JOYSTICK, GM_JOYSTICK_NOTIFY_MOVE, 0);  // no data: nothing
    Notify(GM_HUD_CHILD_JOYSTICK, GM_JOYSTICK_NOTIFY_PRESS, 0);
    ASSERT_EQ(s_aims.size(), 3u);
    // Straight up moves along the view; right turns a quarter clockwise from it.
    EXPECT_NEAR(s_aims[0].x, 0, 1e-5);
    EXPECT_NEAR(s_aims[0].y, 1, 1e-5);
    EXPECT_NEAR(s_aims[1].x, 1, 1e-5);
    EXPECT_NEAR(s_aims[1].y, 0, 1e-5);
    EXPECT_EQ(s_aims[2].x, 0);
    EXPECT_EQ(s_aims[2].y, 0);
    GmWalkWorldSetForTests(&WalkWorldQuiet());
}

// What the view does when the trade, inventory and mission choice windows tell it something: the
// trade button comes back only for a partner still targeted, the PvP item window opens only in an
// outpost for a character that may make them, and the party window hears the mission choice.
TEST_F(GmViewPointerTest, TradeInventoryAndMissionChoiceNotifications)
{
    constexpr uint32_t TRADE = 19 + GM_DLG_TRADE, INVENTORY = 19 + GM_DLG_INVENTORY;
    constexpr uint32_t SELECT_MISSION = 19 + GM_DLG_SELECT_MISSION;
    HudFake::players = {6, 7, HudFake::controlled};
    HudFake::hostile = {7};
    struct TradeRow
    {
        uint32_t target;
        bool shown;
    } tradeRows[] = {{6, true}, {7, false}, {8, false}, {HudFake::controlled, false}, {0, false}};
    for (const TradeRow& row : tradeRows)
    {
        GmViewSetShowMask(m_view, GM_VIEW_CHILD_TRADE_BUTTON, false, GM_SHOW_GAME);
        HudFake::target = row.target;
        GmViewDialogShow(m_view, GM_DLG_TRADE, true, 0);
        GmViewDialogShow(m_view, GM_DLG_TRADE, false, 0); // the window tells its destruction
        EXPECT_EQ(GmViewGetShowMask(GM_VIEW_CHILD_TRADE_BUTTON) == 0, row.shown) << row.target;
    }
    HudFake::target = 6;
    GmViewSetShowMask(m_view, GM_VIEW_CHILD_TRADE_BUTTON, false, GM_SHOW_GAME);
    Notify(TRADE, 7, 0);
    EXPECT_NE(GmViewGetShowMask(GM_VIEW_CHILD_TRADE_BUTTON), 0) << "only its end brings the button back";

    struct PvpRow
    {
        uint32_t mapKind;
        bool flag, opens;
    } pvpRows[] = {{0, true, true}, {0, false, false}, {1, true, false}};
    for (const PvpRow& row : pvpRows)
    {
        HudFake::mapKind = row.mapKind;
        HudFake::pvpFlag = row.flag;
        FrameDestroy(m_view);
        CreateView();
        GmViewDialogShow(m_view, GM_DLG_INVENTORY, true, 0);
        Notify(INVENTORY, 11, 0);
        EXPECT_EQ(DialogGetFrame(m_view, GM_DLG_PVP_ITEM_CREATE) != 0, row.opens) << row.mapKind << row.flag;
    }

    static std::vector<std::string> s_partyHeard;
    s_partyHeard.clear();
    GmHudPartSetProc(GM_HUD_PART_PARTY_WINDOW,
                     [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
                     {
                         if (hdr.msgId == 89 || hdr.msgId == 91)
                             s_partyHeard.push_back(std::to_string(hdr.msgId) + " " + std::to_string(w) + " " +
                                                    std::to_string(l));
                         return FrameDefProc(hdr, w, l);
                     });
    HudFake::party = true;
    GmViewPartyWindowShow(m_view, true);
    ASSERT_TRUE(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY));
    GmViewDialogShow(m_view, GM_DLG_SELECT_MISSION, true, 0);
    const uint32_t choice[3] = {77, 2, 9};
    Notify(SELECT_MISSION, 7, (uintptr_t)choice);
    GmViewDialogShow(m_view, GM_DLG_SELECT_MISSION, false, 0);
    EXPECT_EQ(s_partyHeard, (std::vector<std::string>{"89 77 2", "91 0 0"}));
}

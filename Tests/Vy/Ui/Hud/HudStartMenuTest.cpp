// The start menu: the 17 items' shown and enabled matrix in the situations the item table tells
// apart, keys shared by two items, labels, shortcuts anchored to the nearest edges and stored in
// the item's window preference, and the bar's popup chosen by press-drag-release.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/GmStartMenuIcon.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Hud/HudStartMenu.h"
#include "Vy/Ui/UiRoot.h"

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Const/ConstKey.h"

#include <gtest/gtest.h>

#include <vector>

using hudtest::HudWorldScope;

namespace
{

std::string IMatrix(bool (*test)(unsigned))
{
    std::string out;
    for (unsigned item = 0; item < START_MENU_ITEMS; ++item)
        out += test(item) ? '1' : '0';
    return out;
}

} // namespace

TEST(GmStartMenuItems, ShownAndEnabledFollowTheMapTheObserverAndTheMission)
{
    struct Row
    {
        const char* what;
        uint32_t mapKind, missionType, missionFlags;
        bool observing, chapter5, steamDeck, hasScore, playerFlag4;
        const char* shown;   // items 0..16
        const char* enabled;
    };
    const Row rows[] = {
        {"outpost", 0, 0, 0, false, false, false, false, false, //
         "11111111111010111", "11111111111111110"},
        {"observing a game of type 4 with score and 80000 flags", 1, 4, 0xC0000, true, true, false,
         false, false, "11111111110111011", "00011110100111001"},
        {"a chapter-5 game on a deck with a score entry", 1, 0, 0, false, true, true, true, true,
         "01111111111011011", "00111110110111111"},
    };
    for (const Row& r : rows)
    {
        HudWorldScope world;
        world.fake.mapKind = r.mapKind;
        world.fake.missionType = r.missionType;
        world.fake.missionFlags = r.missionFlags;
        world.fake.observing = r.observing;
        world.fake.chapter5 = r.chapter5;
        world.fake.steamDeck = r.steamDeck;
        world.fake.hasScore = r.hasScore;
        world.fake.playerFlag4 = r.playerFlag4;
        EXPECT_EQ(IMatrix(GmStartMenuIsItemShown), r.shown) << r.what;
        EXPECT_EQ(IMatrix(GmStartMenuIsItemEnabled), r.enabled) << r.what;
    }
}

TEST(GmStartMenuItems, PartySearchIsListedInOutpostsButUsableOnlyInAParty)
{
    HudWorldScope world;
    EXPECT_TRUE(GmStartMenuIsItemShown(14));
    EXPECT_TRUE(GmStartMenuIsItemEnabled(14));
    EXPECT_FALSE(GmStartMenuIsItemUsable(14));
    world.fake.partyId = 5;
    EXPECT_TRUE(GmStartMenuIsItemUsable(14));
}

TEST(GmStartMenuItems, ASharedKeyRunsWhicheverItemIsUsable)
{
    HudWorldScope world;
    world.fake.partyId = 5; // outpost: item 13 (game maps) is hidden, item 14 usable
    unsigned ordinal = 0, found = START_MENU_ITEM_NONE;
    std::vector<unsigned> tried;
    while ((found = GmStartMenuFindItemByKey(191, &ordinal)) != START_MENU_ITEM_NONE)
    {
        tried.push_back(found);
        if (GmStartMenuIsItemUsable(found))
            break;
    }
    EXPECT_EQ(tried, (std::vector<unsigned>{13, 14}));
    EXPECT_EQ(ordinal, 2u);
    EXPECT_EQ(GmStartMenuFindItemByKey(191, &ordinal), START_MENU_ITEM_NONE);
    ordinal = 0;
    EXPECT_EQ(GmStartMenuFindItemByKey(999, &ordinal), START_MENU_ITEM_NONE);
    EXPECT_EQ(ordinal, 0u);
}

TEST(GmStartMenuItems, LabelsAndBoundKeys)
{
    HudWorldScope world;
    world.fake.boundKeys[139] = 'I';
    EXPECT_EQ(GmStartMenuGetItemTextId(2), 35893u);
    EXPECT_EQ(GmStartMenuGetItemTextId(16), 1151u);
    world.fake.chapter5 = true;
    EXPECT_EQ(GmStartMenuGetItemTextId(2), 78943u);
    uint32_t action = 0, key = 0;
    GmStartMenuGetItemKey(7, &action, &key);
    EXPECT_EQ(action, 139u);
    EXPECT_EQ(key, (uint32_t)'I');
    GmStartMenuGetItemKey(1, nullptr, &key);
    EXPECT_EQ(key, START_MENU_KEY_NONE);
    EXPECT_EQ(GmStartMenuGetWindowPref(11), 48u);
    EXPECT_EQ(GmStartMenuGetWindowPref(16), 53u);
}

TEST(GmStartMenuShortcut, AnchorsToTheNearestEdgeOrCentre)
{
    struct Row
    {
        Vec2 point;
        uint32_t flags;
        float x1, y1, x2, y2;
    };
    // A 24 x 24 icon in a 1000 x 600 parent.
    const Row rows[] = {
        {{10, 20}, FRAME_PLACE_X0 | FRAME_PLACE_Y0, 10, 20, 34, 44},
        {{900, 500}, FRAME_PLACE_X1 | FRAME_PLACE_Y1, 100, 100, 76, 76},
        {{490, 290}, 0, 10, 10, 14, 14}, // the centre in both directions
        {{488, 0}, FRAME_PLACE_Y0, 12, 0, 12, 24},
        {{488, 300}, 0, 12, 0, 12, 24},
    };
    for (const Row& r : rows)
    {
        FramePlacement p = {};
        GmStartMenuAnchor(r.point, {24, 24}, {1000, 600}, &p);
        EXPECT_EQ(p.flags, r.flags) << r.point.x << "," << r.point.y;
        EXPECT_FLOAT_EQ(p.x1, r.x1) << r.point.x;
        EXPECT_FLOAT_EQ(p.y1, r.y1) << r.point.y;
        EXPECT_FLOAT_EQ(p.x2, r.x2) << r.point.x;
        EXPECT_FLOAT_EQ(p.y2, r.y2) << r.point.y;
    }
    // An icon as large as its parent is as far from both edges as from the centre: the low
    // edges win.
    FramePlacement tie = {};
    GmStartMenuAnchor({5, 5}, {24, 24}, {24, 24}, &tie);
    EXPECT_EQ(tie.flags, FRAME_PLACE_X0 | FRAME_PLACE_Y0);
}

namespace
{

class GmStartMenuTest : public uitest::UiFixture
{
protected:
    // The start menu's bar, clicked open: its popup (0 when none opened).
    unsigned OpenPopup()
    {
        m_bar = At(GmStartMenuBarProc, {100, 100, 184, 121}, 0, 0, GM_START_MENU_BAR_CODE);
        if (!m_bar)
            return 0;
        Steps(2);
        Click(140, 110);
        Steps(2);
        return FrameGetChild(m_bar, GM_START_MENU_CHILD_POPUP);
    }

    HudWorldScope m_world;
    unsigned m_bar = 0;
};

} // namespace

TEST_F(GmStartMenuTest, APlainClickOpensThePopupAndPressDragReleaseChoosesARow)
{
    m_world.fake.boundKeys[139] = 'I';
    const unsigned popup = OpenPopup();
    ASSERT_NE(popup, 0u);
    // The inventory's row names the key bound to it by the key's display name; a row without a
    // key has no key label.
    std::vector<uint16_t> keyLabel, keyName;
    evtest::IRunInContext([&] {
        TArray<char16_t> stored;
        FrameSendMsg(FrameGetChild(FrameGetChild(popup, 7), 3), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&stored);
        for (const char16_t c : stored)
            if (c)
                keyLabel.push_back(c);
        for (const uint16_t* n = ConstKeyGetName('I'); *n; ++n)
            keyName.push_back(*n);
    });
    EXPECT_EQ(keyLabel, keyName);
    EXPECT_EQ(FrameGetChild(FrameGetChild(popup, 1), 3), 0u);
    const unsigned bar = m_bar;
    // The rows of the shown items and the three separators; item 11 (observers) and 13 (game
    // maps) are not listed in an outpost.
    unsigned rows = 0, separators = 0;
    for (unsigned c = FrameGetRelative(popup, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(popup, FRAME_REL_NEXT_SIBLING, c))
        ((int32_t)FrameGetChildCode(c) < 0 ? separators : rows)++;
    EXPECT_EQ(rows, 15u);
    EXPECT_EQ(separators, 3u);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(popup, (uint32_t)-16), UiCtlDividerFrameProc)) << "the separators are dividers";
    EXPECT_EQ(FrameGetChild(popup, 11), 0u);
    EXPECT_EQ(FrameGetChild(popup, 13), 0u);
    // The popup opens upward over the bar (the bar lies in the lower half).
    EXPECT_GT(FrameGetOuterRect(popup).y1, FrameGetOuterRect(bar).y1);
    // (The skin button's own clicked and checked notifications are no choice.)
    EXPECT_TRUE(Take({"n10", "n11"}).empty());

    // The bar is the game skin's button and stands pressed while its popup is open: its face is
    // the pressed one of its art (the third), and the popup stands on its nine-grid back.
    EXPECT_TRUE(FrameHasClass(bar, UiCtlBtnFrameProc));
    EXPECT_NE(CtlGetMsg86(bar), 0u);
    const auto starting = [](const std::vector<std::string>& lines, const std::string& head) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind(head, 0) == 0)
                out.push_back(line);
        return out;
    };
    const std::vector<std::string> face = starting(Redraw(bar), "art:919560:");
    ASSERT_EQ(face.size(), 1u);
    // 128 units wide from the bar's left end (it stands left), 3 units over it above and below.
    EXPECT_NE(face[0].find(ctltest::IRectText({0, -3, 128, 24})), std::string::npos) << face[0];
    EXPECT_EQ(starting(Redraw(popup), "nine:919562:").size(), 1u);

    // A second press closes it, and the bar stands out no longer.
    Click(140, 110);
    Steps(2);
    EXPECT_EQ(FrameGetChild(bar, GM_START_MENU_CHILD_POPUP), 0u);
    EXPECT_EQ(CtlGetMsg86(bar), 0u);

    // Press, drag over the row of item 9 and release there: the item is chosen.
    Down(140, 110);
    Step();
    const unsigned open = FrameGetChild(bar, GM_START_MENU_CHILD_POPUP);
    ASSERT_NE(open, 0u);
    Steps(2);
    const Rect row = FrameGetOuterRect(FrameGetChild(open, 9));
    const Vec2 at = {(row.x0 + row.x1) / 2, (row.y0 + row.y1) / 2};
    Move(at.x, at.y);
    Step();
    // The row under the pointer lights its selection highlight, which lies behind it.
    const unsigned selection = FrameGetChild(FrameGetChild(open, 9), 1);
    ASSERT_NE(selection, 0u);
    EXPECT_TRUE(FrameHasClass(selection, GmCtlSelectionProc));
    Up(at.x, at.y);
    Steps(2);
    EXPECT_EQ(Take({"n10", "n11"}), (uitest::Log{"n11:121:9"}));
    EXPECT_EQ(FrameGetChild(bar, GM_START_MENU_CHILD_POPUP), 0u);
}

TEST_F(GmStartMenuTest, ADroppedShortcutIsStoredAndRemovingItClosesIt)
{
    HudWorldScope& w = m_world;
    unsigned icon = 0;
    evtest::IRunInContext([&] { icon = GmStartMenuDropShortcut(7, m_parent, 133, {1250, 930}); });
    Steps(2);
    ASSERT_NE(icon, 0u);
    const PrefWindow stored = w.fake.windows[45];
    EXPECT_EQ(stored.flags & 0x3, 0x1u);
    // Right and top anchors (placement X1 and Y1) in the window bits 0x10 and 0x8.
    EXPECT_EQ(stored.flags & 0x3C, 0x18u);
    const Rect r = FrameGetOuterRect(icon);
    EXPECT_FLOAT_EQ(r.x0, 1250);
    EXPECT_FLOAT_EQ(r.y0, 930);
    EXPECT_TRUE(GmStartMenuIsShortcutShown(7));
    evtest::IRunInContext([&] { GmStartMenuRemoveShortcut(7, m_parent, 133); });
    Step();
    EXPECT_EQ(FrameGetChild(m_parent, 133), 0u);
    EXPECT_EQ(w.fake.windows[45].flags, 0x3u);
    EXPECT_FALSE(GmStartMenuIsShortcutShown(7));
}

// Each row shows its item through the start-menu icon, which leaves clicks to the row: a click
// on a row's icon chooses the row. A shortcut is the same icon, and a click on it is a button's
// click for the game view.
TEST_F(GmStartMenuTest, TheRowsAndShortcutsShowTheStartMenuIcon)
{
    const unsigned popup = OpenPopup();
    ASSERT_NE(popup, 0u);
    const unsigned icon = FrameGetChild(FrameGetChild(popup, 9), 0);
    ASSERT_NE(icon, 0u);
    EXPECT_TRUE(FrameHasClass(icon, GmStartMenuIconProc));
    const Rect r = FrameGetOuterRect(icon);
    const Vec2 at = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    Move(at.x, at.y);
    Step();
    Take({"n"});
    Click(at.x, at.y);
    Steps(2);
    EXPECT_EQ(Take({"n"}), (uitest::Log{"n11:121:9"}));

    unsigned shortcut = 0;
    evtest::IRunInContext([&] { shortcut = GmStartMenuDropShortcut(7, m_parent, 133, {600, 300}); });
    Steps(2);
    ASSERT_NE(shortcut, 0u);
    EXPECT_TRUE(FrameHasClass(shortcut, GmStartMenuIconProc));
    const Rect s = FrameGetOuterRect(shortcut);
    Move((s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2);
    Step();
    Take({"n"});
    Click((s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2);
    Steps(2);
    EXPECT_EQ(Take({"n"}), (uitest::Log{"n7:133:0"}));
}

namespace
{

// Turns a control message into the gamepad's action for the classes below it (the public senders
// take no engine messages).
constexpr uint32_t TEST_MSG_GAMEPAD = 0x7000;

uintptr_t IGamepadRelay(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId != TEST_MSG_GAMEPAD)
        return FrameDefProc(hdr, wparam, lparam);
    FrameMsgHdr action = hdr;
    action.msgId = FRAME_MSG_GAMEPAD_ACTION;
    return FrameDefProc(action, wparam, lparam);
}

} // namespace

// A start-menu shortcut dragged over the bar is taken away (effect 9); nothing else dragged there
// is answered. A row answers the gamepad: its click chooses the row, its back button cancels.
TEST_F(GmStartMenuTest, TheBarTakesAShortcutAwayAndARowAnswersTheGamepad)
{
    const unsigned bar = At(GmStartMenuBarProc, {100, 100, 184, 121}, 0, 0, GM_START_MENU_BAR_CODE);
    ASSERT_NE(bar, 0u);
    Steps(2);
    const uint32_t kinds[] = {GM_START_MENU_ICON_DRAG_KIND, 9, 0};
    const int32_t answers[] = {9, -1, -1};
    for (unsigned i = 0; i < 3; ++i)
    {
        int32_t out = -1;
        const FrameDragMsg over = {140, 110, kinds[i], 0, (uintptr_t)&out, 0, 0};
        evtest::IRunInContext([&] {
            const FrameMsgHdr hdr = {bar, FRAME_MSG_DRAG_OVER, nullptr, 0, 0, 0};
            GmStartMenuBarProc(hdr, (uintptr_t)&over, 0);
        });
        Step();
        EXPECT_EQ(out, answers[i]) << "kind " << kinds[i];
    }

    const unsigned row = At(GmStartMenuItemProc, {300, 300, 500, 324}, 0, 7, 7);
    ASSERT_NE(row, 0u);
    Steps(2);
    Take({"n"});
    struct Case
    {
        uint32_t action;
        const char* heard; // the parent's log, or null
        uintptr_t handled;
    };
    const Case cases[] = {{FRAME_GAMEPAD_ACTION_CLICK, "n8:7:0", 1}, {FRAME_GAMEPAD_ACTION_BACK, "n9:7:0", 1},
                          {FRAME_GAMEPAD_ACTION_LEFT, nullptr, 0}};
    evtest::IRunInContext([&] { FrameAddClass(row, IGamepadRelay, 0); });
    for (const Case& c : cases)
    {
        const FrameGamepadButtonMsg msg = {0, c.action, 1};
        uintptr_t handled = 0;
        evtest::IRunInContext([&] { FrameSendMsg(row, TEST_MSG_GAMEPAD, (uintptr_t)&msg, (uintptr_t)&handled); });
        Step();
        EXPECT_EQ(Take({"n8", "n9"}), c.heard ? uitest::Log{c.heard} : uitest::Log{}) << c.action;
        EXPECT_EQ(handled, c.handled) << c.action;
    }
}

// With the gamepad as the input, the bar shows the button bound to the menu (action 303), 17 x 17
// on layer 9, 4 units inside its outer end and 2 inside its outer edge: left and bottom for a bar
// in the lower left, right and top for one in the upper right. Without the gamepad, none.
TEST_F(GmStartMenuTest, WithAGamepadTheBarShowsTheButtonThatOpensIt)
{
    evtest::IRunInContext([] {
        FrameGamepadEnable();
        FrameGamepadBinding buttons[GAMEPAD_BUTTON_COUNT] = {};
        buttons[9] = {303, 0, 0};
        const uint32_t axes[GAMEPAD_AXIS_COUNT] = {};
        FrameGamepadSetBindings(FRAME_GAMEPAD_MODIFIER_NONE, GAMEPAD_BUTTON_COUNT, buttons, GAMEPAD_AXIS_COUNT, axes);
        FrameGamepadSetActive(true, 0);
    });
    Step();
    const auto glyphs = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind("image:", 0) == 0 && line.find("@9:") != std::string::npos)
                out.push_back(line);
        return out;
    };
    const Vec2 screen = FrameGetScreenDims();
    const unsigned low = At(GmStartMenuBarProc, {100, 100, 184, 121}, 0, 0, GM_START_MENU_BAR_CODE);
    const unsigned high = At(GmStartMenuBarProc, {screen.x - 184, screen.y - 121, screen.x - 100, screen.y - 100}, 0, 0,
                             GM_START_MENU_BAR_CODE + 1);
    ASSERT_NE(low, 0u);
    ASSERT_NE(high, 0u);
    Steps(2);
    const std::string cell = "image:" + std::to_string(UI_INPUT_GAMEPAD_BUTTONS) + ":";
    const std::vector<std::string> lowGlyph = glyphs(Redraw(low)), highGlyph = glyphs(Redraw(high));
    ASSERT_EQ(lowGlyph.size(), 1u);
    EXPECT_EQ(lowGlyph[0].rfind(cell, 0), 0u) << lowGlyph[0];
    EXPECT_NE(lowGlyph[0].find(ctltest::IRectText({4, 2, 21, 19})), std::string::npos) << lowGlyph[0];
    ASSERT_EQ(highGlyph.size(), 1u);
    EXPECT_NE(highGlyph[0].find(ctltest::IRectText({84 - 21, 21 - 19, 84 - 4, 21 - 2})), std::string::npos) << highGlyph[0];

    evtest::IRunInContext([] { FrameGamepadSetActive(false, 0); });
    Step();
    EXPECT_TRUE(glyphs(Redraw(low)).empty());
}

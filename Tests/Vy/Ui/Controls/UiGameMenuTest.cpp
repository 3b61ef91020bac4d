// The game menu and the options window on a root: where the menu may open, what its buttons do,
// and how the options keys toggle the window by state.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Dialog/UiGameMenu.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiRoot.h"

namespace
{

using namespace uitest;

// The state that IStateProc reports; a test sets it before it opens or toggles a window, since the
// windows' rules depend on it.
uint32_t s_state = UI_STATE_NONE;
std::vector<std::pair<uint32_t, uint32_t>> s_leaves;

// Answers the state query as the Game frame would, and records the leave requests.
uintptr_t IStateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The sender passes the address of its own variable in wparam, and the answer is written
    // there; the return value carries nothing.
    if (hdr.msgId == UI_MSG_GET_STATE)
    {
        *(uint32_t*)wparam = s_state;
        return 0;
    }
    if (hdr.msgId == UI_MSG_GAME_LEAVE)
    {
        // Only the first two words of the request are kept. They tell the two ways out apart: {1,
        // 1} for character selection, {1, 0} for logging out.
        const uint32_t* words = (const uint32_t*)wparam;
        s_leaves.push_back({words[0], words[1]});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiGameMenuTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Both statics outlive a fixture, so each test must start them afresh or it would see the
        // state and requests of the one before.
        s_state = UI_STATE_NONE;
        s_leaves.clear();
        const unsigned game = FrameCreate(0, 0, 0x7EEE0003, IStateProc, 0, nullptr);
        FrameRegisterMsg(game, UI_MSG_GET_STATE);
        FrameRegisterMsg(game, UI_MSG_GAME_LEAVE);
        // The root is a plain frame; the class added to it is what reacts to the open, travel and
        // key messages, and the windows become its children under fixed codes.
        m_root = At(FrameDefProc, {0, 0, 1280, 960}, 0, 0, 40);
        FrameAddClass(m_root, UiGameMenuClassProc, 0);
    }

    // Looked up anew at each call, so it gives 0 once the window is gone and a test never holds an
    // old id.
    unsigned Menu() const { return FrameGetChild(m_root, UI_ROOT_CHILD_MENU); }
    unsigned Options() const { return FrameGetChild(m_root, UI_ROOT_CHILD_OPTIONS); }

    unsigned m_root = 0;
};

TEST_F(UiGameMenuTest, TheMenuOpensOutsideLoginLoadingAndLeavingWithCharacterSelectionOnlyInTheGame)
{
    const struct
    {
        uint32_t state;
        bool opens, charSelect;
    } cases[] = {
        {UI_STATE_ACCOUNT_EDIT, false, false}, {UI_STATE_PREGAME_LOGIN, false, false},
        {UI_STATE_PREGAME_CHAR_SELECT, true, false}, {UI_STATE_PREGAME, true, false},
        {UI_STATE_STORE, true, false},          {UI_STATE_LOADING, false, false},
        {UI_STATE_GAME, true, true},            {UI_STATE_GAME_LEAVING, false, false},
        {UI_STATE_NONE, true, false},
    };
    for (const auto& c : cases)
    {
        s_state = c.state;
        FrameBroadcastMsg(UI_MSG_OPEN_GAME_MENU, 0, 0);
        const unsigned menu = Menu();
        EXPECT_EQ(menu != 0, c.opens) << c.state;
        if (!menu)
            continue;
        EXPECT_EQ(FrameGetChild(menu, UI_GAME_MENU_CHILD_CHAR_SELECT) != 0, c.charSelect) << c.state;
        EXPECT_NE(FrameGetChild(menu, UI_GAME_MENU_CHILD_EXIT), 0u) << c.state;
        // A menu left open would spoil the next case: the one from the store state would still be
        // found in the loading state, where none may open.
        FrameDestroy(menu);
        Step();
    }
}

TEST_F(UiGameMenuTest, ButtonsResumeOrLeaveTheGameAndATravelClosesBothWindows)
{
    s_state = UI_STATE_GAME;
    FrameBroadcastMsg(UI_MSG_OPEN_GAME_MENU, 0, 0);
    // 7 is the notification a pressed button sends, given here in the button's name.
    FrameNotifyParent(FrameGetChild(Menu(), UI_GAME_MENU_CHILD_RESUME), 7, 0, 0);
    Step();
    EXPECT_EQ(Menu(), 0u);

    const struct
    {
        uint32_t button;
        std::pair<uint32_t, uint32_t> leave;
    } cases[] = {{UI_GAME_MENU_CHILD_CHAR_SELECT, {1, 1}}, {UI_GAME_MENU_CHILD_LOGOUT, {1, 0}}};
    for (const auto& c : cases)
    {
        // Both windows are open before the button is pressed, so the checks below show that
        // leaving closes the options window as well as the menu.
        FrameBroadcastMsg(UI_MSG_OPEN_OPTIONS, 0, 0);
        FrameBroadcastMsg(UI_MSG_OPEN_GAME_MENU, 0, 0);
        ASSERT_NE(Options(), 0u);
        // Without this the logout case would find {1, 1} from the case before it ahead of its own
        // {1, 0}.
        s_leaves.clear();
        FrameNotifyParent(FrameGetChild(Menu(), c.button), 7, 0, 0);
        Step();
        EXPECT_EQ(s_leaves, (std::vector<std::pair<uint32_t, uint32_t>>{c.leave})) << c.button;
        EXPECT_EQ(Menu(), 0u) << c.button;
        EXPECT_EQ(Options(), 0u) << c.button;
    }

    FrameBroadcastMsg(UI_MSG_OPEN_OPTIONS, 0, 0);
    FrameBroadcastMsg(UI_MSG_OPEN_GAME_MENU, 0, 0);
    const uint32_t travel[3] = {12, 0, 0};
    // The state is still the game, in which both windows may stand, so it is this message that
    // closes them.
    FrameBroadcastMsg(UI_MSG_TRAVEL_STARTED, (uintptr_t)travel, 0);
    Step();
    EXPECT_EQ(Menu(), 0u);
    EXPECT_EQ(Options(), 0u);
}

TEST_F(UiGameMenuTest, TheOptionsKeysToggleTheWindowByState)
{
    // The mask 0x3020 covers three style bits. 0x20 is set on each window that opens, the
    // alternative key adds 0x2000 in the game, and the pregame state adds 0x1000. With no state
    // the options stay shut, though the game menu does open there.
    const struct
    {
        uint32_t state, key;
        bool opens;
        uint32_t styles;
    } cases[] = {
        {UI_STATE_GAME, UI_KEY_OPTIONS, true, 0x20},
        {UI_STATE_GAME, UI_KEY_OPTIONS_ALT, true, 0x2020},
        {UI_STATE_PREGAME, UI_KEY_OPTIONS, true, 0x1020},
        {UI_STATE_PREGAME, UI_KEY_OPTIONS_ALT, false, 0},
        {UI_STATE_LOADING, UI_KEY_OPTIONS, false, 0},
        {UI_STATE_NONE, UI_KEY_OPTIONS, false, 0},
    };
    for (const auto& c : cases)
    {
        s_state = c.state;
        UiOptionsToggle(m_root, c.key);
        const unsigned options = Options();
        EXPECT_EQ(options != 0, c.opens) << c.state << " " << c.key;
        if (!options)
            continue;
        EXPECT_EQ(FrameTestStyles(options, 0x3020), c.styles) << c.state << " " << c.key;
        UiOptionsToggle(m_root, c.key); // the same key again closes it
        Step();
        EXPECT_EQ(Options(), 0u) << c.state << " " << c.key;
    }
}

// The class takes the menu and options actions (above the physical keys) from the physical keys
// the remap table binds to them, whatever modifiers are held.
TEST_F(UiGameMenuTest, PhysicalKeysBoundToTheActionsOpenTheMenuAndToggleTheOptions)
{
    constexpr uint32_t KEY_SHIFT = 2, KEY_F10 = 41, KEY_F11 = 42, KEY_F12 = 43;
    uint32_t table[KEYS];
    // The whole table is read, changed in three places and written back, so the other keys keep
    // their bindings.
    FrameGetKeyRemapTable(KEYS, table);
    table[KEY_F10] = UI_KEY_OPTIONS_ALT;
    table[KEY_F11] = UI_KEY_OPTIONS;
    table[KEY_F12] = UI_KEY_GAME_MENU;
    FrameSetKeyRemapTable(KEYS, table);
    s_state = UI_STATE_GAME;
    Key(KEY_F11);
    ASSERT_NE(Options(), 0u);
    EXPECT_EQ(FrameTestStyles(Options(), 0x3020), 0x20u);
    // Shift is held while the bound key is pressed again: the action must still arrive and close
    // the window.
    KeyDown(KEY_SHIFT);
    Key(KEY_F11);
    KeyUp(KEY_SHIFT);
    Step();
    EXPECT_EQ(Options(), 0u);
    Key(KEY_F10);
    ASSERT_NE(Options(), 0u);
    EXPECT_EQ(FrameTestStyles(Options(), 0x3020), 0x2020u);
    Key(KEY_F12);
    EXPECT_NE(Menu(), 0u);
    // The menu opens over the options window, which is still there, and takes the focus.
    EXPECT_EQ(FrameGetFocus(), Menu());
}

} // namespace

// The game menu and the options window, both children of the root frame. A class added to the
// root (UiGameMenuClassProc) opens the game menu (resume, log out to character selection, log
// out, exit) on UI message 0x10000171 and toggles the options window on 0x10000172; a travel that
// starts closes both.
//
// The menu opens in every interface state but account editing, the login screen, loading and
// leaving a game; "log out to character selection" is offered only in the game. Its buttons tell
// the root 7-10: resume closes the menu; log out to character selection and log out leave the
// game (UI_MSG_GAME_LEAVE {1, 1} / {1, 0}, the latter also forgetting the last login method and
// the platform's automatic login) and close the options; exit ends the client.
//
// The options window opens in the game and, from the main key (141), in the pre-game states;
// never while loading or before the interface has a state; pressing its key again closes it.
// Its content (title, tabs and pages) comes from the procedure the options module registers;
// without one the window holds its title (text 1345) only.
//
// The keys of the two windows (actions 135, 141, 193) lie beyond the frame system's physical
// keys, so they reach the class through UiOptionsToggle only.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_MSG_OPEN_GAME_MENU = 0x10000171,
    UI_MSG_OPEN_OPTIONS = 0x10000172,
    UI_KEY_GAME_MENU = 135,
    UI_KEY_OPTIONS = 141,
    UI_KEY_OPTIONS_ALT = 193,
    UI_GAME_MENU_CHILD_TITLE = 0,
    UI_GAME_MENU_CHILD_RESUME = 1,
    UI_GAME_MENU_CHILD_CHAR_SELECT = 2,
    UI_GAME_MENU_CHILD_LOGOUT = 3,
    UI_GAME_MENU_CHILD_EXIT = 4,
};

uintptr_t UiGameMenuClassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiGameMenuProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t DlgOptionsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The procedure every message of the options window goes to (null: the frame's default).
void UiGameMenuSetOptionsContent(FrameProc proc);
// What the keys do: 135 opens the game menu, 141 and 193 toggle the options window.
void UiOptionsToggle(unsigned rootFrame, uint32_t key);

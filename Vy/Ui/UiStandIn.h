// Stand-ins for the screens that are not part of this build: a frame over its parent's whole
// client rect on a dark backdrop, with a text in the middle saying which screen it holds and that
// the screen is not part of this build. The Game frame creates them where it
// would create the real screens; the pre-game stand-in answers the pre-game's state query.
//
// The pre-game stand-in hosts the login screen when one is set (UiStandInSetLoginScreen): the
// login frame is its child 0 over its whole rect, and the state is UI_STATE_PREGAME_LOGIN. The
// login frame's notifications go up as the pre-game's: 7 (login done, wparam -> a pointer to the
// kept login reply) as UI_PREGAME_NOTIFY_LOGIN with the reply and its bytes, 8 (create an account)
// as 7 and 9 as 10. When the Game frame hands the reply back (UI_GAME_MSG_LOGIN_REPLY) the login
// frame goes and the stand-in says that character selection is not part of this build
// (UI_STATE_PREGAME_CHAR_SELECT). Without a login screen the pre-game stand-in says that both are
// missing (UI_STATE_PREGAME).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

// The screen a stand-in holds (createParam of UiStandInFrameProc).
enum UiStandInScreen : uint32_t
{
    UI_STANDIN_PREGAME = 0,
    UI_STANDIN_ACCOUNT_CREATE,
    UI_STANDIN_ACCOUNT_EDIT,
    UI_STANDIN_CHAR_CREATE,
    UI_STANDIN_STORE,
    UI_STANDIN_GAME_VIEW,
    UI_STANDIN_LOADING,
    UI_STANDIN_CHAR_SELECT, // the pre-game after its login
    UI_STANDIN_SCREENS,
};

// The backdrop's colour.
constexpr uint32_t UI_STANDIN_BACKDROP = 0xFF101820;
// The text keeps this many frame units from the frame's left and right edges, and breaks into
// lines to stay within them.
constexpr float UI_STANDIN_TEXT_MARGIN = 16;

uintptr_t UiStandInFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Places the frame over its parent's whole client rect, following it when it resizes.
void UiFrameFillParent(unsigned frameId);
// The line a stand-in shows.
const char16_t* UiStandInText(UiStandInScreen screen);
// The login frame's procedure the pre-game stand-in hosts (null: none).
void UiStandInSetLoginScreen(FrameProc proc);

// The pre-game stand-in's child that holds the login frame, and the frame's notifications.
enum : uint32_t
{
    UI_STANDIN_CHILD_LOGIN = 0,
    UI_STANDIN_LOGIN_STYLES = 0x80,
    UI_STANDIN_LOGIN_DONE = 7,
    UI_STANDIN_LOGIN_CREATE_ACCOUNT = 8,
    UI_STANDIN_LOGIN_EDIT_ACCOUNT = 9,
    UI_PREGAME_NOTIFY_CREATE_ACCOUNT = 7,
    UI_PREGAME_NOTIFY_EDIT_ACCOUNT = 10,
};

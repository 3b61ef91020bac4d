// Stand-ins for the screens that are not part of this build: a frame over its parent's whole
// client rect on a dark backdrop, with a text in the middle saying which screen it holds and that
// the screen is not part of this build. The Game frame creates them where it
// would create the real screens; the pre-game stand-in answers the pre-game's state query
// (UI_STATE_PREGAME: none of its own screens is open).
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

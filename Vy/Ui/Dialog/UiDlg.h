// The dialog skin: how every game window and dialog looks and is handled as a window. A window
// adds UiCtlDlgFrameProc as a class on its frame (FrameAddClass (frame, UiCtlDlgFrameProc, class
// flags)); the flags choose a title bar, a close box, a collapse box and resize grips. The skin
// draws the window's background art (a titled body with its title band, or an untitled panel),
// the title (with the window's hot key while the gamepad is not the input) and the boxes; reports
// its margins and its non-client hit codes (2 close, 6 / 9 / 10 resize, 12 move, 13 collapse) so
// that the frame system moves, sizes, collapses and closes it; and closes it on Escape, or on the
// gamepad's back button, while it has a close box, is not collapsed and allows close keys
// (preference 69 on: only the gamepad's back button closes it). UI_CTL_MSG_SET_COLOR fills its
// titled body with a colour. Moving or sizing the window, and collapsing it, broadcast
// UI_MSG_WINDOW_ACTIVATED {frame id}.
//
// UiCtlDlgMsgProc is the usual base class of a game dialog frame: over the engine message box
// (DlgMsgProc), it gives the box's buttons and its text view the game's skins, and it stands the
// box above its siblings (depth UI_DLG_MSG_DEPTH; a caller may set another after creation), so
// that it covers the content of the window it is asked over.
//
// UiCtlConfirmProc is the game skin's confirmation box, a class over UiCtlDlgMsgProc: its styles
// choose its buttons and check box as the message box's do (the accept button is button 5, the
// cancel button button 2). UiConfirmCreate (UiErrorDlg.h) makes one with its captions.
//
// Interface thread only; nothing is locked. The shared image list made twice is an assertion.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t UI_DLG_CLOSE = 0x1;
constexpr uint32_t UI_DLG_NO_CLOSE_KEYS = 0x2;
constexpr uint32_t UI_DLG_NO_ACTIVATE_MSG = 0x4;
constexpr uint32_t UI_DLG_RESIZE_X = 0x8;
constexpr uint32_t UI_DLG_RESIZE_Y = 0x10;
constexpr uint32_t UI_DLG_NO_PADDING = 0x20;
constexpr uint32_t UI_DLG_TITLE = 0x40; // implied by UI_DLG_RESIZE_X and UI_DLG_RESIZE_Y
constexpr uint32_t UI_DLG_TRANSLUCENT = 0x80;
constexpr uint32_t UI_DLG_COLLAPSE = 0x100;
constexpr uint32_t UI_DLG_FILL_SCREEN = 0x200; // 8 units inside the screen on every layout

// A message box's depth among its siblings, above the default 0.
constexpr int32_t UI_DLG_MSG_DEPTH = 1;

// The boolean preference that leaves Escape to the game (only the gamepad's back button closes).
constexpr unsigned UI_DLG_PREF_GAMEPAD_CLOSE_ONLY = 69;

uintptr_t UiCtlDlgFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlDlgMsgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

enum : uint32_t
{
    UI_CONFIRM_MSG_GET_CHECK = 85,      // lparam -> uint32_t: the check box's state
    UI_CONFIRM_MSG_CANCEL_CAPTION = 87, // wparam: coded text
    UI_CONFIRM_MSG_CHECK_CAPTION = 89,  // wparam: coded text
    UI_CONFIRM_MSG_ACCEPT_CAPTION = 91, // wparam: coded text
    UI_CONFIRM_NOTIFY_CANCELLED = 8,
    UI_CONFIRM_NOTIFY_ACCEPTED = 11,
};
uintptr_t UiCtlConfirmProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

bool UiCtlDlgIsCollapsed(unsigned frameId);
// The close-key rule for a frame: with a close box and allowed to close by key (close keys not
// refused, not collapsed), Escape is registered unless preference 69 is on and the gamepad's
// back button closes it; otherwise neither.
void UiCtlDlgUpdateCloseKeysFor(unsigned frameId, bool hasCloseBox, bool mayClose);

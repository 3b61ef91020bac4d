// Two message dialogs over the game dialog base (UiCtlDlgMsgProc) with the dialog skin:
//
// DlgNetCancel waits for a server transaction. It is created hidden and shows itself (taking the
// focus) only when the wait passes three seconds, with the text 342 and a cancel button (text 24);
// the button tells the parent 8 (the message box's button 2) and the dialog stays until the parent
// destroys it.
//
// DlgTimeout is a confirmation whose message counts down whole seconds: its create parameter is
// the coded message (or null), shown as text 1416 with the message and the seconds left. Started
// with DlgTimeoutStart (frame, seconds) it shows N at once, then N - 1 ... 1 one second apart; the
// tick that finds the whole count spent tells the parent 10 (the answer of the box's button 4) and
// closes the dialog. A late tick never shows a negative count.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_DLG_NET_WAIT_TEXT = 342,
    UI_DLG_NET_CANCEL_TEXT = 24,
    UI_DLG_TIMEOUT_TEXT = 1416,
    UI_DLG_TIMEOUT_ANSWER = 10,
};

// Seconds a network wait stays hidden.
constexpr float UI_DLG_NET_GRACE = 3.0f;

uintptr_t DlgNetCancel(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t DlgTimeout(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
void DlgTimeoutStart(unsigned frameId, uint32_t seconds);

// The count a DlgTimeout shows now (tests).
uint32_t DlgTimeoutGetShownForTests(unsigned frameId);

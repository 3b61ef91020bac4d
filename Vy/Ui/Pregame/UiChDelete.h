// The character delete dialog: the player confirms the deletion of a character by typing its
// name. The selection screen opens it (its child 15, with the dialog skin) and sends the delete
// request itself when the dialog confirms.
//
// Children: 0 the question (text 469 with the name), 1 the name field (focused at first), 2
// Delete (text 448, usable while the typed text, normalised as character names are, equals the
// name), 3 Cancel (text 24). Delete tells the parent 7 with the name, Cancel 8; the dialog then
// closes itself. The create parameter points to the name, which the dialog copies.
//
// Interface thread only; nothing is locked. A dialog without its name is an assertion.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_CH_DELETE_TEXT = 0,
    UI_CH_DELETE_EDIT = 1,
    UI_CH_DELETE_DELETE = 2,
    UI_CH_DELETE_CANCEL = 3,
};
enum : uint32_t
{
    UI_CH_DELETE_NOTIFY_CONFIRM = 7, // wparam: const char16_t* name
    UI_CH_DELETE_NOTIFY_CANCEL = 8,
};

uintptr_t UiChDeleteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

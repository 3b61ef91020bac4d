// The rename dialog of character selection (child 20): it opens when the server marks a
// character's name as one that must change before the character may play (play-error 107) and
// renames without charge. The create parameter is the current name. Rename is offered while the
// dialog is enabled and the name entry control accepts a name other than the current one; it sends
// the rename request and waits for network event 37 {result, new name[20], old name[20]}: 0 tells
// the parent 7 with {old name[20], new name[20]} and closes, 1 (cancelled) leaves the dialog open,
// any other result shows the error display (child 3). Cancel tells the parent 8 and closes.
//
// The paid rename dialog (child 19, from the "CharRename" button) spends one of the account's
// paid renames: it shows how many are left, asks the player to retype the current name (checked
// as names are normalised), offers Rename only when the retyped name matches, a new name is
// acceptable and a paid rename is left (more bought than used), confirms with a yes/no question (child 13), then sends the
// paid rename request and waits for network event 203; success also counts one paid rename used.
// Two marks of the class's image list (art 157942, made with its first frame) stand beside the
// count of renames left (child 9) and the retyped name's check (child 11): image 1 for yes, 3 for
// no.
//
// Both dialogs wait behind a network-wait dialog (child 2) from the request to its result, and lay
// their rows out top down a text line apart with the two buttons side by side at the bottom; they
// measure the same stack no wider than 450.
//
// A result for another rename (its names are not this dialog's) is logged and ignored. The
// requests go through the selection screen's authentication hook (UiChSelectNet).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_CH_RENAME_CHILD_CANCEL = 0,
    UI_CH_RENAME_CHILD_RENAME = 1,
    UI_CH_RENAME_CHILD_WAIT = 2,
    UI_CH_RENAME_CHILD_ERROR = 3,
    UI_CH_RENAME_CHILD_NAME = 4,
    UI_CH_RENAME_CHILD_TEXT = 5,
    UI_CH_RENAME_NET_RESULT = 37,
    UI_CH_PAID_RENAME_CHILD_PROMPT = 6,
    UI_CH_PAID_RENAME_CHILD_RETYPE_TEXT = 7,
    UI_CH_PAID_RENAME_CHILD_NEW_TEXT = 8,
    UI_CH_PAID_RENAME_CHILD_LEFT_MARK = 9,
    UI_CH_PAID_RENAME_CHILD_LEFT = 10,
    UI_CH_PAID_RENAME_CHILD_CONFIRM_MARK = 11,
    UI_CH_PAID_RENAME_CHILD_RETYPE = 4, // the edit box where the current name is retyped
    UI_CH_PAID_RENAME_CHILD_NAME = 5,
    UI_CH_PAID_RENAME_CHILD_CONFIRM = 12,
    UI_CH_PAID_RENAME_CHILD_QUESTION = 13,
    UI_CH_PAID_RENAME_NET_RESULT = 203,
};

uintptr_t UiChRenameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiChPaidRenameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

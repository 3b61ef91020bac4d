// The rename dialog of character selection (child 20): it opens when the server marks a
// character's name as one that must change before the character may play (play-error 107) and
// renames without charge. The create parameter is the current name. Rename is offered while the
// dialog is enabled and the name entry control accepts a name other than the current one; it sends
// the rename request and waits for network event 37 {result, new name[20], old name[20]}: 0 tells
// the parent 7 with {old name[20], new name[20]} and closes, 1 (cancelled) leaves the dialog open,
// any other result shows the error display (child 3). Cancel tells the parent 8 and closes.
//
// A result for another rename (its names are not this dialog's) is logged and ignored. The
// request goes through the selection screen's authentication hook (UiChSelectNet). The paid
// rename dialog is not built yet.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_CH_RENAME_CHILD_CANCEL = 0,
    UI_CH_RENAME_CHILD_RENAME = 1,
    UI_CH_RENAME_CHILD_ERROR = 3,
    UI_CH_RENAME_CHILD_NAME = 4,
    UI_CH_RENAME_CHILD_TEXT = 5,
    UI_CH_RENAME_NET_RESULT = 37,
};

uintptr_t UiChRenameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The character action menu (GmCharActionProc): a button that panels put next to a character's
// name; a press opens a small menu of up to six actions on that character, each labelled with a
// text naming it. Choosing an action (click then click, or press, drag and release) notifies the
// button's parent GM_CHAR_ACTION_NOTIFY_CHOSEN with the action; the parent carries it out. The
// highlight follows the pointer once it has moved 4 units from the press.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr unsigned CHAR_ACTIONS = 6;
constexpr unsigned CHAR_ACTION_NONE = 6;
constexpr unsigned CHAR_ACTION_NAME_CHARS = 20;

enum : uint32_t
{
    GM_CHAR_ACTION_CHILD_MENU = 0,
    GM_CHAR_ACTION_NOTIFY_CHOSEN = 10,
    GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT = 84,
    GM_CHAR_ACTION_ITEM_COLOR = 0xFFF0F0F0,
    GM_CHAR_ACTION_ITEM_HIGHLIGHT = 0xFFFFEAB8,
};

struct GmCharActionCreate
{
    uint32_t actionMask;  // bits 0..5
    const char16_t* name; // copied, at most 20 characters
};

uint32_t GmCharActionLabel(unsigned action); // the label's text id

uintptr_t GmCharActionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

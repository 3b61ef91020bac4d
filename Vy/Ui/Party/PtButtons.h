// Two small buttons of the party entries.
//
// Commander button: a numbered toggle on the entries of the local player's heroes and pets that
// opens or closes the agent's command panel. Its checked state is the panel's; the owning entry
// sets the number as the caption and follows the button's notifications 8 (on) and 9 (off).
// Drawn from a class-wide image list (off, on) with a highlight under the mouse.
//
// Assist button: beside a player entry while that player has called a target; a click (its
// notification 7) targets the called agent. Messages PT_ASSIST_MSG_GET_RIGHT (lparam -> 32-bit:
// whether it sits on the entry's right side), PT_ASSIST_MSG_SET_RIGHT {flag},
// PT_ASSIST_MSG_SET_HIGHLIGHT {flag} (this player called last). Its caption is the name of the
// first key bound to the assist key action and follows rebinding; it shows only while
// highlighted and only when one or two characters long.
//
// Party-mode panel: the two mode buttons (value 1, value 0) side by side and, outside compact
// panels, a text naming the current mode. A press on a mode button asks the server for that mode
// whether or not it is the current one; the server's answer redraws them. PT_MODE_MSG_REFRESH
// redraws the panel and lays its parents out again.
//
// Party action buttons (PtActionButtonProc, create parameter the PtActionType): framed game
// buttons that act themselves when clicked (after telling the parent PT_ACTION_NOTIFY_CLICKED):
// remove the selected member (PT_ACTION_MSG_SELECTION hands it the roster's selection; enabled
// only while it may be removed), leave the party with every hero, the party event, or open and
// close the party search. The remove and leave buttons show only while the membership is not
// locked, the leave button only in a party of two or more members; each time a button works out
// whether it shows it tells the parent PT_ACTION_NOTIFY_SHOWN. With PT_ACTION_STYLE_SQUARE a
// button is a 48 x 48 square without tooltips (compact panels).
//
// Ready menu faces: the drawing class of the ready menu of the local player's own entry (its
// button shows whether the player is ready, its two entries ready and not ready).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    PT_ASSIST_MSG_GET_RIGHT = 95,
    PT_ASSIST_MSG_SET_RIGHT = 96,
    PT_ASSIST_MSG_SET_HIGHLIGHT = 97,
    PT_ASSIST_KEY_ACTION = 159,
    // The art of the two buttons: images of 20 x 20 (off, on), a 32 x 32 highlight, and the
    // assist icons of 32 x 16 (index 2 x highlighted + right).
    PT_ART_COMMANDER = 886000,
    PT_ART_COMMANDER_HIGHLIGHT = 886002,
    PT_ART_ASSIST = 886004,
    // The mode buttons' six 22 x 22 faces (value 0: 0-2, value 1: 3-5; +1 the current mode, +2
    // not the local player's to change), the ready menu's icons (22 x 22; 19 ready, 20 not) and its
    // three 24 x 24 backgrounds.
    PT_ART_MODE = 919270,
    PT_ART_READY = 919272,
    PT_ART_READY_BACK = 919274,
    PT_MODE_MSG_REFRESH = 84,
    PT_MODE_CHILD_ON = 0,  // the button of value 1
    PT_MODE_CHILD_OFF = 1, // the button of value 0
    PT_MODE_CHILD_TEXT = 2,
    PT_MODE_STYLE_COMPACT = 0x1000,
    PT_READY_IMAGE_READY = 19,
    PT_READY_IMAGE_NOT_READY = 20,
    PT_INVITE_BUTTON_MSG_CLICK = 96,
    PT_INVITE_BUTTON_NOTIFY_CLICK = 10,
};

enum PtActionType : uint32_t
{
    PT_ACTION_REMOVE = 0,
    PT_ACTION_LEAVE = 1,
    PT_ACTION_EVENT = 2,
    PT_ACTION_SEARCH = 3,
    PT_ACTION_TYPES
};
enum : uint32_t
{
    PT_ACTION_MSG_SELECTION = 95, // wparam -> PartySelection
    PT_ACTION_MSG_CLICK = 96,
    PT_ACTION_NOTIFY_CLICKED = 10,
    PT_ACTION_NOTIFY_SHOWN = 11,
    PT_ACTION_STYLE_SQUARE = 0x1000000,
};
uintptr_t PtActionButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A mode button's face: by its value, whether it is the party's current mode and whether the
// local player may change the mode (leads an unlocked party).
unsigned PtModeButtonImage(uint32_t value, bool current, bool mayChange);

uintptr_t PtModePanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtModeButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtReadyFaceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The invite control's small image button: notifies PT_INVITE_BUTTON_NOTIFY_CLICK when released
// after a press or told PT_INVITE_BUTTON_MSG_CLICK; 22 x 22.
uintptr_t PtInviteButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

uintptr_t PtAgentCommanderBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtAssistButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

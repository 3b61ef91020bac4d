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
};

uintptr_t PtAgentCommanderBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtAssistButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

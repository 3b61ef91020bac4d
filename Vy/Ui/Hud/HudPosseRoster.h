// The posse roster (GmPosseRosterProc, `GmPosseRoster`): a strip of eight agent dolls, the
// player's character and the heroes the player owns in the party, then black placeholders; one
// of them is selected. Panels that act on one character (inventory, deck builder) embed a roster
// and follow its selection; all rosters on screen share it (UI_MSG_ROSTER_SELECTION). The dolls
// follow the party's hero list. On the touch HUD (the hook GmPosseRosterSetTouchHudProc answers
// yes) the strip is a column as high as the space it is given, else a row of dolls at most 45 wide.
//
// Data from the party that does not fit (a hero already shown, an agent id out of range, a
// hero leaving that has no doll) is logged; the placeholders are brought up to date and nothing
// else changes. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"

enum : uint32_t
{
    CHILD_DOLL_AGENT_FIRST = 0x1000000,
    CHILD_DOLL_AGENT_TERM = 0x2000000,
    GM_POSSE_ROSTER_DOLLS = 8,
    GM_POSSE_ROSTER_MSG_GET_SELECTED = 84, // lparam -> uint32_t
    GM_POSSE_ROSTER_MSG_SELECT = 85,       // wparam agent
    GM_POSSE_ROSTER_NOTIFY_SELECTED = 7,   // wparam the newly selected agent
    UI_MSG_ROSTER_SELECTION = 0x100001B5,
    GM_DOLL_COLOR_NORMAL = 0xFF100060,
    GM_DOLL_COLOR_SELECTED = 0xFFF0D050,
    GM_DOLL_COLOR_PLACEHOLDER = 0xFF000000,
};

// The doll each roster cell is made of; a plain coloured cell until set (null: the plain one).
void GmPosseRosterSetDollProc(FrameProc proc);
// Whether the touch HUD is up (the game view's answer); null: never.
void GmPosseRosterSetTouchHudProc(uint32_t (*touchHud)());
// The selection shared by the rosters on screen (0 while none exists).
uint32_t GmPosseRosterGetSharedSelection();
uintptr_t GmPosseRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

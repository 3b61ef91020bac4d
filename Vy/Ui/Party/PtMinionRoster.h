// The minion roster: the team agents of one party (create parameter, 0 = the own party) whose
// monster class marks them as minions, which the party roster leaves out: class flag 0x100 in
// the first list, 0x4000 in the second (an agent with both goes to the second), each under a
// collapsible header shown while its list holds anyone. A compact roster lists only agents with
// class flag 0x400 too. It follows the party client's team-agent messages for its party and tells
// its parent 8 {PartySelection*} whenever its selection changes.
// Messages: PT_MINION_MSG_SELECTION (out PartySelection*), PT_MINION_MSG_DIRTY (out uint32_t*: 1
// once after any change), FRAME_MSG_ENABLE.
//
// The "PartyMinions" window: the own party's minion roster in a scrolling view, at least 200 x 50,
// resized as the party changes; its close request goes to the parent as notification 7.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    PT_MINION_MSG_SELECTION = 85,
    PT_MINION_MSG_DIRTY = 86,
    PT_MINION_NOTIFY_SELECTION = 8,
    PT_MINION_WINDOW_NOTIFY_CLOSE = 7,
    PT_MINION_LIST_MINIONS = 1,
    PT_MINION_LIST_SPIRITS = 2,
    PT_MINION_HEADER_MINIONS = 4,
    PT_MINION_HEADER_SPIRITS = 5,
};

uintptr_t PtMinionRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtMinionWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The join panel: the parties that invited the own party, with accept and decline buttons for
// the leader (children PT_JOIN_CHILD_*). Other players see the list without buttons. Both
// buttons are enabled only with an inviting party selected and stay disabled after a click until
// the next refresh (a new selection or a change of leader). It notifies its parent 7 {1} when the
// first inviting party arrives and 7 {0} when the last one goes, for its owner to show or hide it.
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    PT_JOIN_CHILD_VIEW = 0,
    PT_JOIN_CHILD_ACCEPT = 1,
    PT_JOIN_CHILD_DECLINE = 2,
    PT_JOIN_NOTIFY_HAS_PARTIES = 7,
};

uintptr_t PtJoinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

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

// The redirect dialog (the game view's "DlgRedirect" while the party may be redirected): a text
// for every member, 1224 for the leader and 1225 for the others, and for the leader the button
// that asks the party client for the redirect. It follows changes of leader.
enum : uint32_t
{
    PT_REDIRECT_CHILD_BUTTON = 0,
    PT_REDIRECT_CHILD_TEXT = 1,
};
uintptr_t PtRedirectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

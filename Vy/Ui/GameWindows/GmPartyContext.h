// The party context menu (the game view's "PartyContextMenu" row): a question about an action
// the party window offers, with Accept and Cancel. Accept hands the three action values back to
// the parent (the game view, which forwards them to the party window and closes the menu) and
// leaves the menu open; Cancel closes it. The create parameter is read once, at creation; one
// without a header text is logged and the menu closes at the next tick.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

struct PartyContextOptions
{
    const uint16_t* headerText; // coded
    const uint16_t* acceptText;
    const uint16_t* cancelText;
    uint32_t actions[3];
};

enum : uint32_t
{
    GM_PARTY_CONTEXT_CHILD_HEADER = 0,
    GM_PARTY_CONTEXT_CHILD_ACCEPT = 1,
    GM_PARTY_CONTEXT_CHILD_CANCEL = 2,
};
// The notification Accept sends the parent; wparam points to the three action values.
constexpr uint32_t GM_PARTY_CONTEXT_NOTIFY_ACCEPT = 7;
constexpr float GM_PARTY_CONTEXT_WIDTH = 300, GM_PARTY_CONTEXT_MIN_BUTTON = 100;

uintptr_t GmPartyContextMenuProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

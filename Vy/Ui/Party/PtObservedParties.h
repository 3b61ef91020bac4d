// The observed parties HUD (the game view's "ObservedPartiesHud" while observing). The outer
// frame takes no mouse input; once the party client enters the observed-parties state it holds
// the inner frame, which shows the rosters of the watched parties side by side (as many as fit
// at 220 units each, each under its team name) and keeps to the screen corner nearest the HUD.
// The list comes from the character client's observed teams; it is kept while the mouse is over
// the rosters, and an empty one hides them.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    PT_OBSERVED_CHILD_INNER = 0,
};

uintptr_t PtObservedPartiesProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtObservedInnerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

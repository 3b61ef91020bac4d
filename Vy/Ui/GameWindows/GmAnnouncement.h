// The announcement window (the game view's "Announcement" row): one marked-up text the server
// sent, shown in a scrolling view. The game view opens it with the coded text as its create
// parameter; a window opened without one logs and closes at the next tick.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t GM_ANNOUNCEMENT_CHILD_VIEW = 0;

uintptr_t GmAnnouncementProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

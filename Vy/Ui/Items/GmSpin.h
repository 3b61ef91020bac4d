// A spinner (GmSpinProc): a "-" and a "+" button side by side that tell the parent 7 (down) or
// 8 (up). The amount editors step their values with it.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_SPIN_NOTIFY_DOWN = 7,
    GM_SPIN_NOTIFY_UP = 8,
};

uintptr_t GmSpinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

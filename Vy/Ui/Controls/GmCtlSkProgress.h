// The skill progress control (GmCtlSkProgressProc): a skill being used, shown as its icon (a skill
// image) and an action bar labelled with the skill's name that fills until the skill takes
// effect, with short nine-grid art flashes when it takes effect or its use stops. The skill
// monitor and the warm-up display make one per use and drive it by message. With style
// GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY there is no icon and no flash.
//
// Layout: the icon is a square of the smaller side at the top left; a control at least 1.2
// times as wide as high puts the bar beside the icon, vertically centred; a narrower one puts
// the bar under the icon, or above the control while it sits in the lower half of the screen.
//
// Interface thread only. Asking for the skill with a null out word asserts.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    SKILL_PROGRESS_MSG_COMPLETE = 84,
    SKILL_PROGRESS_MSG_COMPLETE_INSTANT = 85,
    SKILL_PROGRESS_MSG_INTERRUPT = 86,
    SKILL_PROGRESS_MSG_GET_SKILL = 87, // lparam -> u32
    SKILL_PROGRESS_MSG_SET_SKILL = 88, // wparam skill
    SKILL_PROGRESS_MSG_START = 89,     // wparam -> float seconds until the effect
};

constexpr uint32_t GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY = 0x1000;

enum : uint32_t
{
    GM_SKPROGRESS_CHILD_ICON = 0,
    GM_SKPROGRESS_CHILD_FLASH_EFFECT = 1,
    GM_SKPROGRESS_CHILD_FLASH_STOP = 2,
    GM_SKPROGRESS_CHILD_FLASH_STOP_GLOW = 3,
    GM_SKPROGRESS_CHILD_BAR = 4,
};

uintptr_t GmCtlSkProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkProgressArtProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The rects of the icon and the bar in a control of w x h (bar height barHeight) for the
// control's centre in the lower half of the screen or not.
void GmSkProgressLayout(float w, float h, float barHeight, bool iconShown, bool lowerHalf,
                        Rect* icon, Rect* bar);

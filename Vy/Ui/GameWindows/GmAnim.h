// The animation monitor: a diagnostic window ("AnimMonitor", a child of the game view) listing the
// agents with the animation sequence and animation each one plays, a row an agent. The game view
// makes it on the first report and forwards that report to it; later reports and an agent's
// leaving arrive as game-wide messages. It shows itself while it has rows and hides when the last
// goes; closing it only hides it.
//
// Interface thread only. A report without its record is logged and dropped.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_ANIM_MSG_REPORT = 0x10000015, // wparam -> GmAnimReport
    GM_ANIM_MSG_GONE = 0x10000016,   // wparam: the agent
    GM_ANIM_CHILD_VIEW = 5,
};

// One report: the agent and its coded name, sequence and animation texts.
struct GmAnimReport
{
    uint32_t agent;
    const uint16_t* name;
    const uint16_t* sequence;
    const uint16_t* animation;
};

uintptr_t GmAnimMonitorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The list of rows (its item codes are the agents).
unsigned GmAnimMonitorList(unsigned monitor);

// The agent status dots (GmAgentStatusDotProc): a strip beside an agent's name with up to four
// 16-unit dots read from the agent's view flags (0x80, 0x2, 0x800, 0x8000 show dots 0 to 3) and
// a combo-state mark (states 1 to 3; 0 none) at its right end. It follows the agent view's
// broadcasts: the flags message only when its changed bits touch those four, the combo message
// only for the strip's own agent. Dot size min(16, height); the strip measures the shown dots'
// width. The mark starts hidden when the agent is set: the view keeps no combo state to read.
//
// Create parameter: the agent id (0 none); control message GM_STATUS_DOTS_MSG_SET_AGENT. A combo
// state above 3 from the server is logged and hides the mark. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t GM_STATUS_DOTS_MSG_SET_AGENT = 84;
constexpr uint32_t UI_MSG_AGENT_COMBO_CHANGED = 0x1000000A; // {agent, combo state}
constexpr uint32_t GM_STATUS_DOTS_FLAG_MASK = 0x8882;
constexpr unsigned GM_STATUS_DOTS_CHILDREN = 5; // 0 the combo mark, 1..4 the dots
constexpr unsigned CHAR_COMBO_STATES = 4;
constexpr uint32_t GM_STATUS_DOT_ART = 143004;   // four 16 x 16 dots in a 32 x 32 art
constexpr uint32_t GM_STATUS_COMBO_ART = 164481; // three 16 x 16 marks in a 32 x 32 art
constexpr float GM_STATUS_DOT_SIZE = 16;

uintptr_t GmAgentStatusDotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The view flag of each dot child (1..4).
uint32_t GmStatusDotFlag(unsigned child);

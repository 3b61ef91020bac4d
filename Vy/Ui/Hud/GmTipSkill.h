// The skill tooltip (GmTipSkillProc): the frame the frame system opens over anything that shows a
// skill (FrameSetTip with a GmTipSkillCreate record). Over the game skin's tooltip box it shows
// the skill's name (child 12, colour 0xFFFFEAB8) at the top and the description (child 11,
// 0xFFF0F0F0) under it, with a hint line for a hero's skill: how to use it (text 54515) or how to
// give it back to the hero's own judgement (56680), naming the key of action 208. The
// description follows the agent's attribute changes while open (power type 0) and the concise
// description preference (50).
//
// Beside the name, from the right, a stat icon (GmCtlSkStat.h, child code = stat type) for each
// cost and time the skill's row has: recharge, activation, adrenaline, energy, exhaustion,
// sacrifice and energy upkeep, each in a place at least 35 wide.
//
// Width: the name's and the stats', at least 200 or the description's natural width at 200.
// Interface thread only. A missing record, skill 0, an unknown power type or both hint flags are assertions.
#pragma once

#include "Engine/Frame/Frame.h"

struct GmTipSkillCreate
{
    uint32_t skillId;
    uint32_t flags; // GM_TIP_SKILL_FLAG_*
    uint32_t powerType; // 0 the agent's rank, 1 the whole range, 2 the level
    uint32_t agentId;
    uint32_t level;
};

enum : uint32_t
{
    GM_TIP_SKILL_FLAG_SHOW_KEY_HINT = 0x1,
    GM_TIP_SKILL_FLAG_SHOW_ENABLE_AI_HINT = 0x2,
};

enum : uint32_t
{
    GM_TIP_SKILL_CHILD_DESCRIPTION = 11,
    GM_TIP_SKILL_CHILD_NAME = 12,
};

constexpr uint32_t GM_TIP_SKILL_NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t GM_TIP_SKILL_TEXT_COLOR = 0xFFF0F0F0;
constexpr float GM_TIP_SKILL_MIN_WIDTH = 200;

uintptr_t GmTipSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The description text the tooltip shows (coded, in the text buffers).
const uint16_t* GmTipSkillDescription(const GmTipSkillCreate& create);

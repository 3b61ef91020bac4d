// What the HUD's widgets take from the game view above them, registered once at start (the
// client's start joins them; tests may pass their own): whether a skill may be used in the
// current mission, and the skill description a tooltip shows. Without a registration every skill
// is usable and a tooltip shows the skill's plain description.
//
// This header names no world table, so it may be included beside the game view's own.
// Interface thread only.
#pragma once

#include "Base/Rtl/Types.h"

using GmSkUsableHereProc = bool (*)(unsigned skill);
// The coded description of a skill for a power type (0: at the agent's attribute rank, 1: over
// the whole range, 2: at `level`).
using GmTipSkillDescribeProc = const uint16_t* (*)(unsigned skill, uint32_t powerType,
                                                   uint32_t agent, uint32_t level);

// Null restores the default.
void GmSkSetUsableHereProc(GmSkUsableHereProc proc);
void GmTipSkillSetDescribeProc(GmTipSkillDescribeProc proc);

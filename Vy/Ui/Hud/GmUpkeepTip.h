// The tooltip of an upkeep icon (GmUpkeepInfoProc, for FrameSetTip with a GmUpkeepTipCreate):
// three lines over the game skin's tooltip box: the skill's name (pale yellow), the agent it is
// kept on (its name when it has a character view, else string 704) and the caption 1114. A skill
// id past the table (it comes from the server) is logged and shows an empty name. Interface
// thread only; a missing record is an assertion.
#pragma once

#include "Engine/Frame/Frame.h"

struct GmUpkeepTipCreate
{
    uint32_t buffId;
    uint32_t skillId;
    uint32_t targetAgent;
};

enum : uint32_t
{
    GM_UPKEEP_TIP_CHILD_SKILL = 0,
    GM_UPKEEP_TIP_CHILD_TARGET = 1,
    GM_UPKEEP_TIP_CHILD_CAPTION = 2,
};

constexpr uint32_t GM_UPKEEP_TIP_SKILL_COLOR = 0xFFFFFF80;
constexpr unsigned GM_UPKEEP_TIP_NO_TARGET = 704;
constexpr unsigned GM_UPKEEP_TIP_CAPTION = 1114;

uintptr_t GmUpkeepInfoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

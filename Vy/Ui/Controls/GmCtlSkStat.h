// The skill stat icon (GmCtlSkStatProc): one number of a skill (cost, activation, recharge,
// sacrifice...) as a 16 x 16 icon and its value, with a tooltip naming the stat. The skill
// lists' detailed rows and the skill card make them; create parameter -> GmSkStatCreate.
//
// Layout: the icon and then the value are placed against the right edge, the value 4 lower;
// the measured size is both widths side by side and the taller height.
//
// Interface thread only. A missing create record, a skill past the table or a stat type past
// GM_CTL_SKILL_STAT_TYPES asserts.
#pragma once

#include "Engine/Frame/Frame.h"

struct ConstSkillData;

enum : uint32_t
{
    GM_SKSTAT_NONE = 0,
    GM_SKSTAT_ADRENALINE = 1,
    GM_SKSTAT_FIXED = 2,
    GM_SKSTAT_ENERGY = 3,
    GM_SKSTAT_SACRIFICE = 4,
    GM_SKSTAT_ACTIVATION = 5,
    GM_SKSTAT_RECHARGE = 6,
    GM_SKSTAT_UPKEEP = 7,
    GM_SKSTAT_UNUSED = 8,
    GM_SKSTAT_EXHAUSTION = 9,
    GM_CTL_SKILL_STAT_TYPES = 10,
};

enum : uint32_t
{
    GM_SKSTAT_CHILD_ICON = 0,
    GM_SKSTAT_CHILD_VALUE = 1,
};

constexpr uint32_t GM_SKSTAT_ART = 9131; // 128 x 32: eleven 16 x 16 icons
constexpr uint32_t GM_SKILL_UPKEEP_MARK = 0x20000; // duration0 of an energy-upkeep skill

struct GmSkStatCreate
{
    uint32_t skillId;
    uint32_t statType;
};

uintptr_t GmCtlSkStatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The icon index, the tooltip's text id and the coded value text of a stat of a skill row.
uint32_t GmSkStatIcon(uint32_t statType);
uint32_t GmSkStatTipText(uint32_t statType);
const uint16_t* GmSkStatValueText(const ConstSkillData& row, uint32_t statType);

// Which stats a skill shows (skill cards and detailed rows): the cost (energy or adrenaline),
// activation, recharge and the upkeep slot (energy upkeep, sacrifice or exhaustion), each
// GM_SKSTAT_NONE when the skill has none. A row with both an energy and an adrenaline cost shows
// the energy, one with both an upkeep and a sacrifice the upkeep (logged).
struct GmSkStats
{
    uint32_t cost, activation, recharge, upkeep;
};
GmSkStats GmSkStatsOf(const ConstSkillData& row);

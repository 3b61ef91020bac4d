/*
 * Looks up rows of the constant skill, energy and effect tables and applies the rules built on
 * them: scaling a value by attribute rank, and finding which bar slots clash with a skill. An
 * index past a table asserts. The image and model getters go through the row getters, so they
 * share those checks, and then choose between regional and ordinary files.
 */
#include "Vy/Const/ConstLocal.h"

#include "Base/Rtl/Err.h"

#include <cmath>

const ConstSkillData* ConstSkillGetData(unsigned skill)
{
    ASSERT_TEXT(skill < CONST_ARRSIZE(g_constSkill), "index < arrsize(s_skill)");
    return &g_constSkill[skill];
}

const int32_t* ConstSkillGetEnergy(unsigned index)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constEnergy), "index < arrsize(s_energyTable)");
    return &g_constEnergy[index];
}

int32_t ConstSkillScale(uint32_t rank, int32_t value0, int32_t value15)
{
    // The product is a 32-bit integer as the servers compute it (wrapping, not undefined).
    const int32_t product = (int32_t)(((uint32_t)value15 - (uint32_t)value0) * rank);
    // With value0 10, value15 40 and rank 12 the product is 360, which gives 24 and a result of
    // 34. Ranks above 15 extrapolate: rank 16 gives 42.
    const float f = std::round((float)product / 15.0f); // half away from zero
    const int32_t result = (int32_t)((uint32_t)value0 + (uint32_t)(int32_t)f);
    return result < 0 ? 0 : result;
}

// Tests run in a fixed order and a slot is judged by the first that matches. The duplicate and
// title tests also apply to the target slot itself, while the elite and limited tests skip it
// because its skill is replaced anyway.
uint32_t ConstSkillGetBarConflicts(unsigned skill, unsigned slot,
                                   const uint32_t bar[CONST_SKILL_BAR_SLOTS])
{
    ASSERT_TEXT(skill < CONST_ARRSIZE(g_constSkill), "skill < arrsize(s_skill)");
    const ConstSkillData& placed = g_constSkill[skill];
    constexpr unsigned limitedPerBar = 3;
    uint32_t conflicts = 0;
    unsigned limitedCount = 0;
    for (int i = CONST_SKILL_BAR_SLOTS - 1; i >= 0; --i)
    {
        const uint32_t other = bar[i];
        // Empty slots are checked too, so they must hold an index the table has.
        ASSERT_TEXT(other < CONST_ARRSIZE(g_constSkill), "hotkeySkills[hotkey] < arrsize(s_skill)");
        const ConstSkillData& s = g_constSkill[other];
        const bool otherSlot = (unsigned)i != slot;
        if (other == skill && !(placed.flags & SKILLFLAG_TWICE_PER_BAR))
            conflicts |= 1u << i;
        else if ((placed.flags & SKILLFLAG_ELITE) && (s.flags & SKILLFLAG_ELITE) && otherSlot)
            conflicts |= 1u << i;
        else if ((placed.flags & SKILLFLAG_LIMITED) && (s.flags & SKILLFLAG_LIMITED) && otherSlot)
        {
            // The placed skill counts toward the limit of three, so two others may stay. The walk
            // runs from the last slot down: with limited skills in slots 2, 4 and 6 and a fourth
            // going into slot 0, only slot 2 is flagged.
            if (++limitedCount >= limitedPerBar)
                conflicts |= 1u << i;
        }
        else if ((placed.title == 5 && s.title == 6) || (placed.title == 6 && s.title == 5))
            conflicts |= 1u << i;
    }
    return conflicts;
}

int ConstSkillTypeKeepsMovement(uint32_t type)
{
    for (uint32_t t : g_constSkillKeepsMovementTypes)
    {
        if (t == type)
            return 1;
    }
    return 0;
}

uint32_t ConstSkillGetImageFileId(unsigned skill, bool large)
{
    const ConstSkillData* row = ConstSkillGetData(skill);
    uint32_t fileId = row->icon;
    if (row->iconRegional && ConstIsRegionType5or6())
        fileId = row->iconRegional;
    if (large && row->iconLarge)
        fileId = row->iconLarge;
    return fileId;
}

const ConstEffectData* ConstEffectGetData(unsigned effect)
{
    ASSERT_TEXT(effect < CONST_ARRSIZE(g_constEffect), "index < arrsize(s_effect)");
    return &g_constEffect[effect];
}

uint32_t ConstEffectGetModelFileId(unsigned effect)
{
    const ConstEffectData* row = ConstEffectGetData(effect);
    if (row->modelFileIdRegional && ConstIsRegionType5or6())
        return row->modelFileIdRegional;
    return row->modelFileId;
}

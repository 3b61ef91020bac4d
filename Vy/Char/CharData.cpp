/*
 * Packs and unpacks the fields of the appearance word and answers attribute, experience and price
 * questions from constant tables and two formulas. The appearance calls share one slot table,
 * whose layout is checked at compile time. The range call inverts the requirement formula and then
 * corrects its estimate against it, so the two must change together. No state is kept between
 * calls.
 */
#include "Vy/Char/CharData.h"

#include "Base/Rtl/Err.h"

#include <cmath>

namespace
{

struct IAppearanceSlot
{
    unsigned slot;
    unsigned shift;
    unsigned bits;
};

// The slots cover the 32 bits of the word exactly once.
constexpr IAppearanceSlot s_appearanceSlot[CHAR_APPEARANCE_SLOTS] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

// Returns 0 as soon as two slots overlap, so the assertion below fails on an overlap as well as on
// a gap.
constexpr uint32_t ICoveredBits()
{
    uint32_t covered = 0;
    for (const IAppearanceSlot& s : s_appearanceSlot)
    {
        const uint32_t mask = (uint32_t)(((uint64_t)1 << s.bits) - 1) << s.shift;
        if (covered & mask)
            return 0;
        covered |= mask;
    }
    return covered;
}
static_assert(ICoveredBits() == 0xFFFFFFFFu);

// Indexed by the current rank, so entry 0 is the step from 0 to 1; a refund reads the entry one
// lower.
constexpr int s_attribPoints[CHAR_ATTRIB_RANK_MAX + 1] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};

constexpr uint32_t s_skillCost[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                    300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

// Below this count the quadratic rule holds; both rules give 182600 at it.
constexpr uint32_t CHAR_SKILL_LINEAR_FIRST = 22;
constexpr uint32_t CHAR_SKILL_LINEAR_EXPERIENCE = 182600;

const IAppearanceSlot& IGetSlot(unsigned slot)
{
    ASSERT_TEXT(slot < CHAR_APPEARANCE_SLOTS, "slot < arrsize(s_appearanceSlot)");
    const IAppearanceSlot& data = s_appearanceSlot[slot];
    ASSERT(data.slot == slot);
    return data;
}

uint32_t IMask(const IAppearanceSlot& data)
{
    return (uint32_t)(((uint64_t)1 << data.bits) - 1);
}

} // namespace

// The other slots' bits are zero, so the results can be joined with OR. Slot 2 is 6 bits wide:
// value 65 is cut to 1 and gives 0x01000000.
uint32_t CharDataAppearanceMake(unsigned slot, uint32_t value)
{
    const IAppearanceSlot& data = IGetSlot(slot);
    return (value & IMask(data)) << data.shift;
}

uint32_t CharDataAppearanceGet(unsigned slot, uint32_t word)
{
    const IAppearanceSlot& data = IGetSlot(slot);
    return (word >> data.shift) & IMask(data);
}

int CharDataAttribGetRankCost(unsigned rank)
{
    ASSERT_TEXT(rank <= CHAR_ATTRIB_RANK_MAX, "level < arrsize(s_attribPoints)");
    return s_attribPoints[rank];
}

int CharDataAttribGetRefund(unsigned rank)
{
    ASSERT_TEXT(rank <= CHAR_ATTRIB_RANK_MAX, "level < arrsize(s_attribPoints)");
    return rank ? s_attribPoints[rank - 1] : 0;
}

uint64_t CharDataExperienceGetSkillRequirement(uint32_t n)
{
    const uint64_t wide = n;
    if (n < CHAR_SKILL_LINEAR_FIRST)
        return (300 * wide + 1700) * wide;
    return 15000 * wide - 147400;
}

void CharDataExperienceGetRange(uint32_t experience, uint64_t* low, uint64_t* high)
{
    uint32_t skills;
    if (experience >= CHAR_SKILL_LINEAR_EXPERIENCE)
    {
        // In 64 bits: experience + 147400 passes 2^32 for the largest experiences.
        skills = (uint32_t)(((uint64_t)experience + 147400) / 15000);
    }
    else
    {
        // The positive root of 300n² + 1700n = experience, still multiplied by 600. For 4600 the
        // square root is 2900, which leaves 1200 and so n = 2.
        const double root = std::sqrt(1200.0 * experience + 2890000.0) - 1700.0;
        // Rounding can lift the estimate over a threshold: 4599 gives 1199.8, rounded to 1200 and
        // n = 2, and the comparison below takes it back to 1.
        skills = (uint32_t)std::lround(root) / 600;
        if (experience < CharDataExperienceGetSkillRequirement(skills))
            --skills;
        else if (experience >= CharDataExperienceGetSkillRequirement(skills + 1))
            ++skills;
    }
    ASSERT_TEXT(experience >= CharDataExperienceGetSkillRequirement(skills),
                "experience >= CharDataExperienceGetSkillRequirement(skills)");
    *low = CharDataExperienceGetSkillRequirement(skills);
    *high = CharDataExperienceGetSkillRequirement(skills + 1);
}

uint32_t CharDataGetSkillCost(unsigned index)
{
    constexpr unsigned last = sizeof(s_skillCost) / sizeof(s_skillCost[0]) - 1;
    return s_skillCost[index < last ? index : last];
}

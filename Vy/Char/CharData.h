// Character data rules: the packed appearance word, attribute rank costs, the experience of each
// skill point and the skill trainer's prices.
//
// Pure functions over constant tables; any thread. A slot above 7 or a rank above 12 is a caller's
// fault and asserts.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned CHAR_APPEARANCE_SLOTS = 8;
constexpr unsigned CHAR_ATTRIB_RANK_MAX = 12;

// (value cut to the slot's width) at the slot's position.
uint32_t CharDataAppearanceMake(unsigned slot, uint32_t value);
uint32_t CharDataAppearanceGet(unsigned slot, uint32_t word);

// Points to raise an attribute from `rank` to rank + 1; -1 at rank 12, which cannot be raised.
int CharDataAttribGetRankCost(unsigned rank);
// Points returned by lowering from `rank` to rank - 1 (0 at rank 0).
int CharDataAttribGetRefund(unsigned rank);

// The experience at which the n-th skill point is earned. 64-bit: the thresholds past the largest
// 32-bit experience do not fit 32 bits.
uint64_t CharDataExperienceGetSkillRequirement(uint32_t n);
// The thresholds [low, high) around the experience: requirement(n) and requirement(n + 1) for the
// number n of skill points earned at it.
void CharDataExperienceGetRange(uint32_t experience, uint64_t* low, uint64_t* high);

// The trainer's price of a skill (gold); indices above 20 read the price of 20.
uint32_t CharDataGetSkillCost(unsigned index);

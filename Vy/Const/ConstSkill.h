// Skills, the energy-cost table, the attribute scaling rule, the bar rules and visual effects.
#pragma once

#include "Vy/Const/Const.h"

constexpr unsigned SKILLS = 3436;  // also "no skill"
constexpr unsigned EFFECTS = 2077; // also "no effect"
constexpr unsigned CONST_SKILL_ENERGY_ENTRIES = 19;
constexpr unsigned CONST_SKILL_EFFECTS = 6;
constexpr unsigned CONST_SKILL_BAR_SLOTS = 8;
constexpr uint32_t CONST_SKILL_UPKEEP = 0x20000;         // duration0 of an energy-upkeep skill
constexpr uint32_t CONST_SKILL_NO_RECHARGE = 0x7FFFFFFF; // as 0: no recharge

enum : uint32_t
{
    SKILLFLAG_EXHAUSTION = 0x1,
    SKILLFLAG_TOUCH = 0x2,
    SKILLFLAG_ELITE = 0x4,
    SKILLFLAG_HALF_RANGE = 0x8,
    SKILLFLAG_TWICE_PER_BAR = 0x10,
    SKILLFLAG_FIXED_CAST_ANIM = 0x100,
    SKILLFLAG_LIMITED = 0x80000,
    SKILLFLAG_COUNTERPART = 0x400000,
    SKILLFLAG_KEEPS_MOVEMENT = 0x800000,
    SKILLFLAG_NOT_PVP = 0x2000000,
};

struct ConstSkillData
{
    uint32_t id;
    uint32_t chapter;
    uint32_t type;
    uint32_t flags;
    uint32_t requirement;
    uint32_t weaponType;
    uint8_t profession;
    uint8_t attribute;    // CHAR_ATTRIBS = none
    uint8_t title;        // CHAR_TITLES = none
    uint32_t counterpart; // SKILLS = none
    uint8_t comboLink;
    uint8_t target;
    uint8_t animStyle;
    uint8_t category; // 1: learnt and placed on a bar
    uint8_t exhaustion;
    uint8_t energy; // index into the energy table
    uint8_t healthSacrifice;
    uint16_t adrenaline;
    float activation;
    uint32_t duration0;
    uint32_t duration15;
    uint32_t recharge;
    uint32_t animation1;
    uint32_t animation2;
    int32_t scale0;
    int32_t scale15;
    int32_t bonusScale0;
    int32_t bonusScale15;
    uint32_t effects[CONST_SKILL_EFFECTS]; // EFFECTS = none (and 0 for the first)
    uint32_t icon;
    uint32_t iconLarge;
    uint32_t iconRegional;
    uint32_t name;
    uint32_t concise;
    uint32_t description;
};

struct ConstEffectData
{
    uint32_t id;
    uint32_t modelFileId;
    uint32_t modelFileIdRegional; // 0 = none
    uint32_t unread;
};

const ConstSkillData* ConstSkillGetData(unsigned skill);
const int32_t* ConstSkillGetEnergy(unsigned index);
// The value at an attribute rank between the values at ranks 0 and 15, never below 0.
int32_t ConstSkillScale(uint32_t rank, int32_t value0, int32_t value15);
// Bit i set for each bar slot that must be emptied before `skill` goes into `slot`.
uint32_t ConstSkillGetBarConflicts(unsigned skill, unsigned slot,
                                   const uint32_t bar[CONST_SKILL_BAR_SLOTS]);
int ConstSkillTypeKeepsMovement(uint32_t type);
// The image a caller shows: the regional image in territories 5 and 6, the large one when the
// caller wants it (it wins).
uint32_t ConstSkillGetImageFileId(unsigned skill, bool large);
const ConstEffectData* ConstEffectGetData(unsigned effect);
// The model of an effect, the regional one in territories 5 and 6 when it has one.
uint32_t ConstEffectGetModelFileId(unsigned effect);

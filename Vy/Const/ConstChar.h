// The character vocabulary: professions, conditions, damage types, factions, creature kinds,
// medals, appearance choices at creation, weekly rotations, attributes, heroes, titles, costumes
// and the checkout's country and state codes.
#pragma once

#include "Vy/Const/Const.h"

constexpr unsigned CHAR_PROFESSIONS = 11;
constexpr unsigned CHAR_ATTRIBS = 51; // also "no attribute"
constexpr unsigned CHAR_HEROES = 38;  // also "no hero"
constexpr unsigned CHAR_TITLES = 48;  // also "no title"
constexpr unsigned CHAR_APPEARANCES = 8;
constexpr unsigned CHAR_APPEARANCE_PROFESSION = 3;
constexpr unsigned CHAR_APPEARANCE_RACE = 4;
constexpr unsigned CHAR_APPEARANCE_SEX = 6;
constexpr unsigned CHAR_APPEARANCE_SEXES = 2;
constexpr unsigned CHAR_CREATION_CHAPTERS = 3;
constexpr unsigned CHAR_MISSION_MEDAL_NONE = 0;
constexpr unsigned CHAR_CONDITIONS = 9;
constexpr unsigned CHAR_DAMAGE_TYPES = 14;
constexpr unsigned CHAR_FACTIONS = 4;
constexpr unsigned CHAR_KINDS = 12;
constexpr unsigned COSTUME_BODY_COUNT = 23;
constexpr unsigned COSTUME_HAT_COUNT = 59;
constexpr unsigned COSTUME_BODY_SLOTS = 4;
constexpr unsigned CONST_CHAR_COUNTRIES = 196;
constexpr unsigned CONST_CHAR_STATES = 61;

struct ConstAttribRow
{
    uint32_t profession; // 1 to 10; 11 = no profession
    uint32_t id;
    uint32_t name;
    uint32_t description;
    uint32_t primary;
};

struct ConstHeroClientData
{
    uint32_t id;
    uint32_t cost; // in character stat 11
    uint32_t fileId;
    uint32_t name;
    uint32_t unread;
    uint32_t description;
};

struct ConstTitleClientData
{
    uint32_t id;
    uint32_t name;
};

uint32_t ConstCharGetProfessionName(unsigned profession);
uint32_t ConstCharGetProfessionAbbrev(unsigned profession);
uint32_t ConstCharGetProfessionName2(unsigned profession);
uint32_t ConstCharGetProfessionChapter(unsigned profession);
uint32_t ConstCharGetConditionName(unsigned condition);
uint32_t ConstCharGetDamageName(unsigned damage);
uint32_t ConstCharGetDamageName2(unsigned damage);
uint32_t ConstCharGetFactionName(unsigned faction);
uint32_t ConstCharGetKindName(unsigned kind);
uint32_t ConstCharGetKindSlayingName(unsigned kind);
uint32_t ConstCharGetMissionMedalName(unsigned missionMedal);

// Choices of an appearance property at creation (0 for properties without a list).
unsigned ConstCharGetAppearanceCount(unsigned appearance, unsigned chapter, unsigned profession,
                                     unsigned sex);
// The chapter list (0, 1 or 2) and the index in it of a creation choice; a choice of 32 or more
// counts as 0. A choice outside the profession's total leaves the outputs unchanged.
void ConstCharMapHairColorChoice(unsigned choice, unsigned profession, unsigned* list,
                                 unsigned* index);
void ConstCharMapSecondStyleChoice(unsigned choice, unsigned profession, unsigned sex,
                                   unsigned* list, unsigned* index);
void ConstCharMapSkinColorChoice(unsigned choice, unsigned profession, unsigned* list,
                                 unsigned* index);
// The creation choice that entry `index` of a chapter's list stands for.
unsigned ConstCharMapHairColorChoiceFromChapter(unsigned index, unsigned chapter,
                                                unsigned profession);
unsigned ConstCharMapSecondStyleChoiceFromChapter(unsigned index, unsigned chapter,
                                                  unsigned profession, unsigned sex);
unsigned ConstCharMapSkinColorChoiceFromChapter(unsigned index, unsigned chapter,
                                                unsigned profession);
unsigned ConstCharGetHairColorChoiceTotal(unsigned profession);
unsigned ConstCharGetSecondStyleChoiceTotal(unsigned profession, unsigned sex);
unsigned ConstCharGetSkinColorChoiceTotal(unsigned profession);

// This week's rotations; weeks start at minute 222660 after 2001 and last 10080 minutes.
uint32_t ConstCharGetWeeklyA();
uint32_t ConstCharGetWeeklyB();
uint32_t ConstCharGetWeeklyAAt(uint32_t minutes2001);
uint32_t ConstCharGetWeeklyBAt(uint32_t minutes2001);
uint32_t ConstCharGetMercenaryHero(unsigned slot);
int ConstCharIsNonCode(uint32_t code);

uint32_t ConstAttribGetProfession(unsigned attribute);
uint32_t ConstAttribGetNameTextId(unsigned attribute);
uint32_t ConstAttribGetDescriptionTextId(unsigned attribute);
uint32_t ConstAttribIsPrimary(unsigned attribute);
// The next attribute of the profession in its fixed order (cursor 0 starts); CHAR_ATTRIBS when
// done. Needs ConstStartup.
uint32_t ConstAttribNextOfProfession(unsigned profession, unsigned* cursor);
const ConstHeroClientData* ConstHeroGetClientData(unsigned hero);
const ConstTitleClientData* ConstTitleGetClientData(unsigned title);

uint32_t ConstCostumeGetBodyValue(unsigned set);
uint32_t ConstCostumeGetHatValue(unsigned set);
uint32_t ConstCostumeGetBodyPart(unsigned set, unsigned slot, unsigned profession);
uint32_t ConstCostumeGetHat(unsigned set, unsigned profession);
// First set (1-based) whose slot-0 part (or hat) for the profession is the key; 0 when none.
unsigned ConstCostumeFindBodySet(uint32_t key, unsigned profession);
unsigned ConstCostumeFindHatSet(uint32_t key, unsigned profession);

// Checkout codes; null from the table's size on (no assertion).
const char16_t* ConstCharGetCountryCode(unsigned index);
const uint16_t* ConstCharGetCountryName(unsigned index);
const char16_t* ConstCharGetStateCode(unsigned index);
const uint16_t* ConstCharGetStateName(unsigned index);

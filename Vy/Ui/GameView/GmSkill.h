// Skill description helpers shared by every window that shows skills: the description text (type
// label, the description with its rank-dependent numbers, the attribute or title label), the
// type label's text id from a skill's type and flags, the rank that drives a skill's numbers for
// an agent, and whether a skill may be used in the current mission. Times in quarters are
// GmSkFormatQuarters (Vy/Ui/Controls/GmSkFormat.h), which the skill controls share.
//
// Texts are coded strings (Engine/Text/Text.h) in the calling thread's text buffers, valid until
// the next TextRecycleBuffers. Skill rows, preferences, the mission and the character client are
// reached through GmSkWorld, which tests replace. A skill row whose type or flag combination has
// no label is logged and labelled with string 3. Interface thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vy/Ui/Controls/GmSkFormat.h" // times in quarters

struct ConstSkillData;
struct ConstMissionClientData;

// Text ids the helpers use.
enum : uint32_t
{
    GM_SK_TEXT_EMPTY = 1,
    GM_SK_TEXT_MISSING = 3,
    GM_SK_TEXT_NUMBER = 4,
    GM_SK_TEXT_RANGE = 859,
    GM_SK_TEXT_TYPE_DESC_LABEL = 876,
    GM_SK_TEXT_DESC_LABEL = 877,
    GM_SK_TEXT_ATTRIBUTE_LABEL = 878,
    GM_SK_TEXT_TITLE_LABEL = 97702,
};

constexpr unsigned GM_SK_PREF_CONCISE = 50; // flag preference: concise skill descriptions
constexpr unsigned GM_SK_PREF_DECK = 34;    // value preference: the selected sealed deck

struct GmSkWorld
{
    const ConstSkillData* (*skill)(unsigned skill);
    bool (*concise)();
    uint32_t (*mission)(); // MISSIONS when none
    const ConstMissionClientData* (*missionRow)(uint32_t mission);
    bool (*chapter5Mission)();
    bool (*allowsAllSkills)(uint32_t mission);
    bool (*deckMission)(uint32_t mission);
    uint32_t (*deck)();
    bool (*deckHasSkill)(uint32_t skill, uint32_t deck, uint32_t profession, bool elite);
    uint32_t (*controlled)();
    uint32_t (*profession)(uint32_t agent);
    int32_t (*attribute)(uint32_t agent, uint32_t attribute); // current value, 0 when unknown
    bool (*isHero)(uint32_t agent);
    // The character's current tier of a title: false when the character has not got the title.
    bool (*titleTier)(uint32_t title, uint32_t* tierFlags, uint32_t* maxPoints, uint32_t* divisor);
    uint32_t (*attributeName)(uint32_t attribute);
    uint32_t (*titleName)(uint32_t title);
};
const GmSkWorld& GmSkWorldGet();
void GmSkWorldSetForTests(const GmSkWorld* world); // null: the real one

bool GmSkHasTitle(unsigned skill);
const uint16_t* GmSkBuildDescription(unsigned skill, uint32_t rankA, uint32_t rankB, bool concise);
// Ranks 0 to 12 (15 for a title skill) with the concise preference.
const uint16_t* GmSkGetDescriptionRange(unsigned skill);
const uint16_t* GmSkGetDescriptionAt(unsigned skill, uint32_t rank);
uint32_t GmSkGetTypeTextId(unsigned skill, bool withoutQualifiers); // 1: none, 3: missing (logged)
const uint16_t* GmSkGetTypeLabel(unsigned skill); // without elite, touch or half range
const uint16_t* GmSkGetAttributeLabel(unsigned skill);
uint32_t GmSkGetAttributeRank(unsigned skill, uint32_t agent); // 0..15 for titles
float GmSkGetTimeValue(unsigned skill);
bool GmSkIsUsableHere(unsigned skill);

// Where a hot key's skill goes: the targets as the selection has them (each 0 when none or
// without a valid view) and the skill's test of an agent (CharCliSkillCanTarget's form).
struct GmSkTargets
{
    uint32_t self, manual, automatic;
    bool autoActive; // automatic targeting is running
};
struct GmSkTargetChoice
{
    uint32_t target;
    bool makeManual; // the target becomes the manual target
};
GmSkTargetChoice GmSkChooseTarget(const GmSkTargets& targets, uint32_t targetType,
                                  int (*canTarget)(uint32_t targetType, uint32_t agent));
// Uses the controlled character's hot key (0-7) on the chosen target, calling the target in chat
// while the call key is held: CharCliSkillUseHotKey, the skill-use request. An empty key does
// nothing.
void GmSkUseHotKey(uint32_t agent, unsigned hotKey);

// The same helpers under the names the skill windows use.
inline bool GmSkIsAvailable(unsigned skill) { return GmSkIsUsableHere(skill); }
inline float GmSkGetActivationTime(unsigned skill) { return GmSkGetTimeValue(skill); }
inline const uint16_t* GmSkGetAttributeText(unsigned skill) { return GmSkGetAttributeLabel(skill); }
inline const uint16_t* GmSkGetTypeText(unsigned skill) { return GmSkGetTypeLabel(skill); }
inline const uint16_t* GmSkGetDescription(unsigned skill) { return GmSkGetDescriptionRange(skill); }
inline uint32_t GmSkGetAttributeLevel(unsigned skill, uint32_t agent) { return GmSkGetAttributeRank(skill, agent); }

// The skill list of a skill-pack store item: every skill the pack contains, grouped by profession
// under a header, two skills a row with icon and name, sorted by name within each group.
//
// The details page creates it hidden and asks it for an item's counts with message 84 (wparam the
// store item, lparam -> StoreSkillCounts); that also fills the list. Skill names are coded texts
// decoded asynchronously: a group's rows are filled, in name order, once all of its names have
// arrived; names meant for an earlier fill find no record and are dropped. The list asks its
// parent to close it with notification 8 (value 1).
//
// Interface thread only.
#pragma once

#include "Vy/Const/ConstSkill.h"

#include "Engine/Frame/Frame.h"

constexpr uint32_t STORE_SKILL_MSG_FILL = 84;
constexpr unsigned STORE_SKILL_CHAPTERS = 6;
constexpr unsigned STORE_SKILL_PROFESSIONS = 11;
constexpr unsigned STORE_SKILL_NAME_UNITS = 128;
constexpr uint32_t STORE_SKILL_KEY_NONE = 0xFFFFFFFFu;

struct StoreSkillCounts
{
    uint32_t core;  // chapter-0 skills listed in the groups that include them
    uint32_t other; // every other skill listed
};

// The chapter and the professions 0 to last of a skill pack; false for any other item.
bool StoreSkillPackOf(uint32_t item, uint32_t* chapter, uint32_t* lastProfession, bool* core);

// The key a decoded name comes back with; STORE_SKILL_KEY_NONE (logged) out of its bounds.
uint32_t StoreSkillDecodeKey(uint32_t chapter, uint32_t profession, uint32_t skill);

// Where the skills and their names come from (null: the skill table and the text decoder).
struct StoreSkillSource
{
    // The next player skill id after the cursor of the chapter and profession; 0 when none is left.
    uint32_t (*next)(uint32_t chapter, uint32_t profession, uint32_t cursor);
    const ConstSkillData* (*data)(unsigned skill);
    // Asks for the skill's name; it arrives as FRAME_MSG_TEXT_DECODED with the key.
    void (*decode)(unsigned frameId, uint32_t skill, uint32_t key);
    // The archive file of the skill's icon (0: none).
    uint32_t (*iconFile)(uint32_t skill);
};
void StoreSkillListSetSource(const StoreSkillSource* source);
uint32_t StoreSkillNextOf(uint32_t chapter, uint32_t profession, uint32_t cursor);

uintptr_t StoreSkillListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A decoded name for the list (what FRAME_MSG_TEXT_DECODED delivers): stored in the record of
// the key's group and skill; the group's rows are filled once none of its names is missing.
void StoreSkillListOnName(unsigned listFrame, uint32_t key, const char16_t* text);

// For tests: the skills of a list entry's two cells (0 for an empty cell or a header); false when
// the entry is not a row.
bool StoreSkillListRowSkills(unsigned listFrame, uint32_t entry, uint32_t skills[2]);

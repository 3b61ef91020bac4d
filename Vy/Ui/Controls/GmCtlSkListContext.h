// The skill lists' memory of which groups are open: for the player's character and each hero
// (by agent), per list kind, sort method and group code. Attribute groups of the deck builder
// start closed and follow the attribute's points (open while it has some); every other group
// starts open. A change is broadcast as GM_SKILL_LIST_MSG_GROUP_STATE so that every open list
// follows. Nothing is stored: the states last while the program runs.
//
// Agents other than the controlled character and the heroes, list kinds or sort methods outside
// their tables and attributes above 50 are logged and ignored (a group then shows open).
// Interface thread only.
#pragma once

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GM_SKILL_LIST_PREF_TYPES = 5,      // list kinds 0-4; 5 none (always open)
    GM_SKILL_LIST_PREF_DECK_BUILDER = 1,
    GM_SKILL_LIST_SORT_METHODS = 8,
    GM_SKILL_LIST_SORT_ATTRIBUTE = 0,
    GM_SKILL_LIST_USERS = 39,          // the character and 38 heroes
    GM_SKILL_LIST_ATTRIBUTES = 51,
    // {agent, list kind, sort method, group code, new state}
    GM_SKILL_LIST_MSG_GROUP_STATE = 0x100001B8,
};

uint32_t SkillListContextGetGroupState(uint32_t agent, uint32_t kind, uint32_t sortMethod, uint32_t value);
void SkillListContextToggleGroupState(uint32_t agent, uint32_t kind, uint32_t sortMethod, uint32_t value);
// Opens or closes the deck builder's group of an attribute as the agent gains or loses its
// points (only when that differs from what it did last).
void SkillListContextUpdateAttribute(uint32_t agent, uint32_t attribute);
void SkillListContextUpdateUser(uint32_t agent);
// The character and every hero; for the game view when a map is entered.
void SkillListContextInit();
// The player's attributes changed ({agent, player id}): only the local player's count.
void SkillListContextOnPlayerAttributes(uint32_t agent, uint32_t playerId);
void SkillListContextClear();

// What the context asks of the character client; tests give their own (null: the client's).
struct SkillListCharQueries
{
    uint32_t (*controlled)();
    // The hero index of an agent, or ~0 when it is no hero.
    uint32_t (*heroOf)(uint32_t agent);
    // The agent of the hero at a cursor (0 at the end), advancing the cursor.
    uint32_t (*nextHero)(unsigned* cursor);
    int32_t (*attribute)(uint32_t agent, uint32_t attribute); // the value, 0 without one
    uint32_t (*localPlayer)();
};
void SkillListContextSetChar(const SkillListCharQueries* queries);

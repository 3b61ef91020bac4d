// The rules the template windows share: whether a skill or an equipment template can be applied
// to a character (and why not), applying it, the explanation of a failure, the type names, and a
// skill template taken from a character. The checks never change state; the apply operations only
// send requests (the character and item clients report what the server made of them).
//
// What they read and send goes through TemplatesWorld, which tests replace. Interface thread
// only. A null target, an apply whose check fails or an explanation asked of professions past the
// table are the caller's faults and assert.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vy/Account/AcctTemplate.h"

enum : uint32_t
{
    TEMPLATE_APPLY_ERROR_NOT_HERE = 0x01,
    TEMPLATE_APPLY_ERROR_SECONDARY = 0x02,
    TEMPLATE_APPLY_ERROR_PROFESSION = 0x10,
    TEMPLATE_PROFESSION_ANY = 11,
};

bool TemplatesSkillsCanApply(uint32_t agent, const AccountTemplateDataSkill& data, uint32_t* flags);
bool TemplatesEquipmentCanApply(uint32_t agent, const AccountTemplateDataEquip& data, uint32_t* flags,
                                uint32_t* profession);
void TemplatesSkillsApply(uint32_t agent, const AccountTemplateDataSkill& data);
void TemplatesEquipmentApply(uint32_t agent, const AccountTemplateDataEquip& data);
// Null when no flag explains the failure.
const uint16_t* TemplatesGetApplyErrorText(uint32_t agent, uint32_t flags, uint32_t primary, uint32_t secondary);
const uint16_t* TemplatesGetTypeName(unsigned store, unsigned type);
void TemplatesSkillsFromAgent(uint32_t agent, AccountTemplateDataSkill* data);
// An equipment record from the server made fit to be a template: at most seven entries,
// and an entry naming a slot, item, upgrade or colour past the tables cleared (logged). False when
// anything was changed.
bool TemplatesEquipKeepValid(AccountTemplateDataEquip* data);
// The template a character's equipment record makes: its valid entries in order, less those of the
// costume slots (7 and 8), counted as kept.
AccountTemplateDataEquip TemplatesEquipFromRecord(AccountTemplateDataEquip record);
// A bar skill as a template stores it: its paired skill when its row is marked so, and 3068 as 411.
uint32_t TemplatesSkillStoredForm(uint32_t skill);

struct CharAttrib;
struct TemplatesWorld
{
    bool (*observing)();
    bool (*outpost)();
    uint32_t (*controlled)();
    uint32_t (*primary)(uint32_t agent);
    uint32_t (*secondary)(uint32_t agent);
    uint32_t (*secondaryBits)(uint32_t agent);
    bool (*pvpAllowed)(); // the local player's flag 11
    const uint16_t* (*agentName)(uint32_t agent);
    const CharAttrib* (*attribEnum)(uint32_t agent, unsigned* cursor); // null: none
    uint32_t (*barSkill)(uint32_t agent, unsigned slot);
    void (*sendSecondary)(uint32_t agent, uint32_t profession);
    void (*sendAttribs)(uint32_t agent, unsigned count, const uint32_t* ids, const uint32_t* ranks);
    void (*sendBar)(uint32_t agent, const uint32_t* skills);
    uint32_t (*inventory)(uint32_t agent); // 0: none
    uint32_t (*equipped)(uint32_t inventory, unsigned slot);
    uint32_t (*itemFlags)(uint32_t item);
    uint32_t (*pvpIndex)(uint32_t item);
    void (*requestPvpItem)(uint32_t inventory, uint32_t index, unsigned count, const uint32_t* unlocks, uint32_t color,
                           uint32_t slot);
    bool (*partyLocked)(); // the party's membership is locked
    void (*requestEquipSpec)(uint32_t inventory);
    bool (*equipSpec)(uint32_t inventory, AccountTemplateDataEquip* out);
    uint32_t (*missionFlags)(); // null: 0
    uint32_t (*missionType)();  // null: 0
    bool (*sealedDeck)();       // null: false; the current mission deals sealed decks
    void (*postSystem)(const uint16_t* coded); // a system line in the chat
};
const TemplatesWorld& TemplatesWorldGet();
void TemplatesSetWorldForTests(const TemplatesWorld* world);

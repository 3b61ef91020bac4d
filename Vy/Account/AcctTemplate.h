// Template codes: skill templates (professions, attribute ranks, an eight-skill bar) and equipment
// templates (up to seven PvP items with their upgrades) as short printable codes that players
// share in chat and that the template store keeps in text files.
//
// A code is one bit stream, fields lowest bit first, written as 6-bit groups over the alphabet
// "A-Za-z0-9+/" (each character its alphabet index, lowest bit first); not the byte encoding of
// base64. Decoding stops at the first character outside the alphabet. The readers take untrusted
// text: they never assert and report invalid input as false (or kind 2) with error 0. The writers
// assert on fields out of range. Pure functions over the constant tables; any thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr unsigned ACCOUNT_TEMPLATE_ATTRIBS = 12;
constexpr unsigned ACCOUNT_TEMPLATE_SKILLS = 8;
constexpr unsigned ACCOUNT_TEMPLATE_ITEMS = 7;
constexpr unsigned ACCOUNT_TEMPLATE_UNLOCKS = 3;

enum AccountTemplateError : unsigned
{
    ACCOUNT_TEMPLATE_ERROR_INVALID = 0,
    ACCOUNT_TEMPLATE_ERROR_NAME = 1,
    ACCOUNT_TEMPLATE_ERROR_FILE = 2,
    ACCOUNT_TEMPLATE_ERROR_NONE = 3,
};

enum AccountTemplateKind : unsigned
{
    ACCOUNT_TEMPLATE_KIND_SKILL = 0,
    ACCOUNT_TEMPLATE_KIND_EQUIP = 1,
    ACCOUNT_TEMPLATE_KIND_INVALID = 2,
};

struct AccountTemplateDataSkill
{
    uint32_t profPrimary;   // 1 to 10
    uint32_t profSecondary; // 0 (none) to 10
    uint32_t attribCount;   // 0 to 11
    uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];
    uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS]; // ranks 0 to 12
    uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];        // 0 = empty slot
};
static_assert(sizeof(AccountTemplateDataSkill) == 35 * 4);

struct AccountTemplateDataEquipItem
{
    uint32_t slot;
    uint32_t pvpItemIndex;
    uint32_t unlockCount;
    uint32_t unlockId[ACCOUNT_TEMPLATE_UNLOCKS];
    uint32_t color; // 0 or 2 to 13
};

struct AccountTemplateDataEquip
{
    uint32_t itemCount;
    AccountTemplateDataEquipItem item[ACCOUNT_TEMPLATE_ITEMS];
};
static_assert(sizeof(AccountTemplateDataEquip) == 50 * 4);

// The code, held in `code` with a terminating 0 (count = length + 1).
const char16_t* AccountTemplateSkillToCode(const AccountTemplateDataSkill* data,
                                           TArray<char16_t>* code);
const char16_t* AccountTemplateEquipToCode(const AccountTemplateDataEquip* data,
                                           TArray<char16_t>* code);

// true for a valid template; otherwise false, error 0 and the whole record cleared. The error is
// preset to ACCOUNT_TEMPLATE_ERROR_NONE.
bool AccountTemplateSkillFromCode(const char16_t* code, AccountTemplateDataSkill* skillData,
                                  unsigned* error);
bool AccountTemplateEquipFromCode(const char16_t* code, AccountTemplateDataEquip* equipData,
                                  unsigned* error);
// The same over 8-bit text of `chars` characters (a template file's bytes).
bool AccountTemplateSkillFromText(const char* text, unsigned chars,
                                  AccountTemplateDataSkill* skillData, unsigned* error);
bool AccountTemplateEquipFromText(const char* text, unsigned chars,
                                  AccountTemplateDataEquip* equipData, unsigned* error);
// The kind of a code (AccountTemplateKind); ACCOUNT_TEMPLATE_KIND_INVALID when it reads as neither.
unsigned AccountTemplateDecode(const char16_t* templateCode);

// Whether the secondary profession is non-zero and used by an attribute or a bar skill.
bool AccountTemplateSkillUsesSecondary(const AccountTemplateDataSkill* data);
void AccountTemplateSkillDropUnusedSecondary(AccountTemplateDataSkill* data);

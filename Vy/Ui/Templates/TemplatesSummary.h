// The template summary: one template at a glance. A skill template shows its eight bar skills, its
// professions and its attribute ranks (highest first); an equipment template one row per shown
// item with its upgrades and the profession the items belong to. Profession names the target
// character cannot use are drawn in the warning colour. The load, save and code windows embed it;
// TemplatesTipProc wraps it as the tooltip of a template in the template list. With the code-button
// style it carries a button that opens the code window for what it shows.
//
// Interface thread only. The code and tooltip styles together, or the code button pressed with
// nothing shown, are the caller's faults and assert.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Account/AcctTemplate.h"

#include <vector>

enum : uint32_t
{
    TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000,
    TEMPLATES_SUMMARY_STYLE_TIP = 0x2000,
    TEMPLATES_SUMMARY_CHILD_CODE = 0,
    TEMPLATES_SUMMARY_CHILD_SKILL = 1,
    TEMPLATES_SUMMARY_CHILD_EQUIP = 2,
    TEMPLATES_SUMMARY_CHILD_ERROR = 4,
    TEMPLATES_SUMMARY_CHILD_TITLE = 5,
    // Messages to the summary frame.
    TEMPLATES_SUMMARY_MSG_CAPTION = 84,  // wparam: coded text or null
    TEMPLATES_SUMMARY_MSG_NAME = 85,     // wparam: const char16_t*
    TEMPLATES_SUMMARY_MSG_AGENT = 86,    // wparam: target agent (0 the controlled character)
    TEMPLATES_SUMMARY_MSG_EQUIP = 87,    // wparam: const AccountTemplateDataEquip*
    TEMPLATES_SUMMARY_MSG_TEMPLATE = 88, // wparam: template id (0 shows nothing)
    TEMPLATES_SUMMARY_MSG_SKILL = 89,    // wparam: const AccountTemplateDataSkill*
    // Skill sub-summary children.
    TEMPLATES_SKILL_CHILD_ATTRIBS = 9,
    TEMPLATES_SKILL_CHILD_PROFESSIONS = 10,
    // Equipment sub-summary children: 0 the profession line, k + 1 row k's item, k + 11, k + 21 and
    // k + 31 its upgrades.
    TEMPLATES_EQUIP_CHILD_PROFESSION = 0,
};

struct TemplatesTipCreate
{
    uint32_t templateId; // not 0
    uint32_t agent;
};

uintptr_t TemplatesSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesTipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The order the attribute line names the template's attributes in (indices into the record):
// ranks highest first (equal ranks keep their order), then read from the lowest up.
std::vector<unsigned> TemplatesSummaryAttribOrder(const AccountTemplateDataSkill& data);
// A bar skill as the summary shows it where the mission is PvP (mission flag 0x40000 or mission
// type 4) or deals sealed decks: the reverse of the stored form.
uint32_t TemplatesSkillShownForm(uint32_t skill, bool pvp, bool sealedDeck);

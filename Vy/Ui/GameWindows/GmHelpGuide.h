// The help guide (the game view's row "HelpGuide"): wiki links chosen for what the player does
// now, in groups (quests and mission, professions and skill bar, recent skills, recent missions,
// guilds, and five general topics), each group hidden while none of its links has a page, and a
// search box that opens the wiki's search for any text (at most 256 characters; an empty text
// opens the wiki's start page). A group's open state outlives the window while any group exists.
//
// What the guide reads of the game goes through GmHelpGuideWorld, which tests replace. Ids from
// the server past their tables are logged and make no link. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <string>
#include <vector>

enum : uint32_t
{
    GM_HELP_CHILD_SEARCH = 0,
    GM_HELP_CHILD_EDIT = 1,
    GM_HELP_CHILD_PANEL = 2,
    GM_HELP_CHILD_VIEW = 3,
    GM_HELP_PAGE_CHILD_GENERAL = 0, // frame list of the general group
    GM_HELP_PAGE_CHILD_GROUPS = 1,  // frame list of the other groups
    GM_HELP_GROUP_CHILD_HEADER = 0,
    GM_HELP_GROUP_CHILD_ENTRIES = 1,
    GM_HELP_GROUP_MSG_AVAILABLE = 84, // lparam -> uint32_t

    GM_HELP_GROUP_QUESTS = 0,
    GM_HELP_GROUP_GUILDS = 1,
    GM_HELP_GROUP_MISSIONS = 2,
    GM_HELP_GROUP_SKILLS = 3,
    GM_HELP_GROUP_CHARACTER = 4,
    GM_HELP_GROUP_GENERAL = 5,
    GM_HELP_GROUP_TYPES = 6,
};
constexpr unsigned GM_HELP_SEARCH_CHARS = 256;
constexpr unsigned GM_HELP_RECENT_SKILLS = 10;

struct GmHelpGuideWorld
{
    uint32_t (*questEnum)(unsigned* cursor); // 0xFFFFFFFF at the end
    const uint16_t* (*questName)(uint32_t quest);
    bool (*hasQuestGroups)();
    uint32_t (*mission)();
    uint32_t (*mapKind)();
    uint32_t (*controlled)();
    uint32_t (*profession)(uint32_t agent, bool secondary);
    uint32_t (*hotKeySkill)(uint32_t agent, unsigned slot);
    std::vector<std::u16string> (*guildNames)();
    void (*openUrl)(const char* url);
};
const GmHelpGuideWorld& GmHelpGuideWorldGet();
void GmHelpGuideWorldSetForTests(const GmHelpGuideWorld* world); // null: the real one

uintptr_t GmHelpGuideProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmHelpGuidePageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmHelpEntryGroupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The skills of the recent-skills group: the history newest first, without the controlled
// character's skill-bar skills, at most GM_HELP_RECENT_SKILLS.
std::vector<uint32_t> GmHelpGuideRecentSkills();
// The search address of a text (the start page for an empty one), cut to 256 characters.
std::string GmHelpGuideSearchUrl(const char16_t* text);

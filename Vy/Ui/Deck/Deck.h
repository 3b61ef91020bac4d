// The character build window (GmDeckBuilderProc, the game view's "DeckBuilder" row): for one agent,
// the player's character or one of the heroes, the hero chooser, the secondary-profession list with
// the skill template menu, the attribute panel (GmAttribPanelProc) and the skill deck panel
// (GmSkillDeckPanelProc). One procedure serves the whole window (part mask -1) and the pieces a
// host window embeds (a mask of the DECK_PART_* bits); every build frame follows the others' agent.
//
// The deck panel shows either the summary of the agent's eight bar skills (GmSkillSummaryProc) or,
// switched by its toggle (preference flag 12), the agent's skill bar over the list of every skill
// the agent may equip: the character's own skills with their copies, the account's unlocked skills
// a hero may take, a sealed deck drawn from the mission's seed, or the bar alone in a chapter-5
// mission; alternate versions replace skills in missions that ask for them.
//
// An agent the window cannot show (neither the controlled character nor a current hero, a
// secondary profession past the table, or no professions yet) leaves the profession list and the
// deck empty and disabled until the character client's data arrives; nothing asserts on it.
//
// Interface thread only. What the windows read and ask goes through DeckWorld, which tests replace.
#pragma once

#include "Engine/Frame/Frame.h"

#include <vector>

enum : uint32_t
{
    DECK_PART_HEROES = 0x1,     // hero chooser and panel frame
    DECK_PART_SKILLS = 0x2,     // skill deck panel
    DECK_PART_ATTRIBS = 0x8,    // attribute panel
    DECK_PART_PROFESSION = 0x10, // secondary profession, template menu, caption
    DECK_PART_ALL = 0xFFFFFFFF, // the standalone window

    DECK_CHILD_ATTRIBS = 0,
    DECK_CHILD_PROFESSION = 1,
    DECK_CHILD_PANEL = 2,
    DECK_CHILD_CAPTION = 3,
    DECK_CHILD_HEROES = 4,
    DECK_CHILD_SKILLS = 5,
    DECK_CHILD_TEMPLATES = 6,

    DECK_ATTRIB_CHILD_LIST = 0,
    DECK_ATTRIB_CHILD_HEADER = 1,

    DECK_SKILLS_CHILD_TOGGLE = 0,
    DECK_SKILLS_CHILD_SUMMARY = 1, // a scrolling view whose page is the summary
    DECK_SKILLS_CHILD_BAR = 2,
    DECK_SKILLS_CHILD_LIST = 3,
    DECK_SKILLS_CHILD_EMPTY = 4,
    DECK_SKILLS_CHILD_MAP = 5,

    DECK_SUMMARY_CHILD_IMAGE = 0, // 0-7
    DECK_SUMMARY_CHILD_TEXT = 8,  // 8-15

    DECK_MSG_SET_AGENT = 84,          // to the pieces: wparam agent
    DECK_MSG_AGENT = 0x10000190,      // broadcast: wparam the agent a build frame now shows
    DECK_MSG_QUERY_AGENT = 0x10000191, // wparam -> u32: a build frame's agent
    DECK_MSG_SEALED_DECK = 0x10000094, // wparam -> DeckSealed (eight words)

    DECK_PREF_ATTRIBS_OPEN = 11,
    DECK_PREF_DECK_VIEW = 12,
    DECK_PREF_ATTRIBS_SEEN = 49,
    DECK_PREF_CONCISE = 50,
    DECK_PREF_SEED = 34,
    DECK_PREF_SIZE = 35,
    DECK_PREF_SWITCH_FIRST = 73, // 73-77
};

// The create record of a build frame (null: {0, 0}; parts 0: every part).
struct GmDeckBuilderCreate
{
    uint32_t agent;
    uint32_t parts;
};

// The sealed-deck parameters as the mission client sends them.
struct DeckSealed
{
    uint32_t seed; // 0: no sealed deck
    uint32_t size;
    uint32_t switches[5];
    uint32_t allProfessions;
};

uintptr_t GmDeckBuilderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmAttribPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkillDeckPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkillSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The deck panel's toggle skin over the game button: a check box pressed while the summary shows.
uintptr_t GmDeckToggleProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- What the windows read and ask -------------------------------------------------------------

struct DeckWorld
{
    uint32_t (*controlled)();
    int (*heroIndex)(uint32_t agent); // position in the hero table (0-6), -1 not a current hero
    uint32_t (*heroAgent)(unsigned index); // 0 past the heroes
    bool (*heroFlag)(uint32_t agent);      // the hero data's flag that picks the row suffix
    uint32_t (*primary)(uint32_t agent);
    uint32_t (*secondary)(uint32_t agent);
    uint32_t (*secondaryBits)(uint32_t agent);
    const uint16_t* (*name)(uint32_t agent); // coded, null: none
    int32_t (*pointsAvail)(uint32_t agent);
    int32_t (*pointsExtra)(uint32_t agent);
    void (*sendProfession)(uint32_t agent, uint32_t profession); // message 65
    uint32_t (*map)();                                          // 0: an outpost
    uint32_t (*mission)();
    uint32_t (*missionFlags)();
    uint32_t (*missionType)();
    bool (*chapter5)();
    bool (*ownedEnum)(uint32_t* cursor, uint32_t* skill, uint32_t* copies);
    const std::vector<uint32_t>* (*unlocked)();
    uint32_t (*hotKeySkill)(uint32_t agent, unsigned key);
    void (*sealedDeck)(std::vector<uint32_t>* out, uint32_t seed, uint32_t size);
    bool (*sealedMission)(uint32_t mission);
    uint32_t (*prefFlag)(unsigned flag);
    void (*setPrefFlag)(unsigned flag, uint32_t value);
    uint32_t (*prefValue)(unsigned value);
    uint32_t* (*savedSelection)(unsigned entry); // the game context's word, null without one
    void (*postChat)(const uint16_t* coded);
};
const DeckWorld& DeckWorldGet();
void DeckSetWorldForTests(const DeckWorld* world); // null: the clients'

// ---- The rules, as plain functions ----------------------------------------------------------------

// Whether the window can show the agent's build: the controlled character or a current hero, with
// professions known (primary not equal to secondary, the secondary within the table).
bool DeckAgentShowable(uint32_t agent);

// The profession rows (values) of an agent in list order; empty for an agent not showable.
std::vector<uint32_t> DeckProfessionRows(uint32_t agent);
// Whether the profession list takes a choice: in an outpost with more than one row.
bool DeckProfessionListEnabled(size_t rows, uint32_t map);

// The skill a mission shows in place of another (alternate versions on).
uint32_t DeckSubstitute(uint32_t skill);
// The deck of an agent, each copy listed once, in the order the list receives them.
std::vector<uint32_t> DeckSkills(uint32_t agent, const DeckSealed& sealed);

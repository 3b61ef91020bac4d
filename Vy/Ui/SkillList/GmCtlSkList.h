// The skill lists of the skill windows (deck builder, skill capture, tome, trainer, unlock): a
// list control (GmCtlSkListProc) of collapsible groups (GmCtlSkListGroupProc) of skill entries
// (GmCtlSkListEntryProc), with a detail card of the selected skill (GmCtlSkCardProc), menu
// buttons for the sort method, the view mode, the rarity filter and the sealed deck, and a text
// line.
//
// The owner adds and removes entries {skill, flags}; the list groups them by one of eight sort
// methods (attribute, chapter, cost, elite, profession, recharge, type, activation) and shows
// them as large icons, small icons or detailed rows (name and stat icons). Sort method and view
// mode are the account's value preferences SkillListSortMethod (17) and SkillListViewMode (18):
// every open list follows a change. Which groups are open is the skill list context's
// (GmCtlSkListContext.h), per character or hero, list kind (message 93) and sort method.
//
// The owner is told (FrameNotifyParent): 7 the drag size of an entry or the card (lparam ->
// Vec2, preset 56 x 56), 8 whether a drag may start (lparam -> u32, preset 0), 9 the selection
// (wparam -> GmSkListEntry, zeroed when it is cleared). Menu buttons the owner makes itself
// (GmCtlSkListMenuButtonProc, modes 1 and 2) tell it 7 (rarity) and 8 (two-state) directly.
//
// Interface thread only. An entry without a skill, a sort method or view mode out of range, a
// missing create record or answer pointer asserts; a skill row whose chapter, attribute or title
// is outside its table is logged and grouped as "other".
#pragma once

#include "Engine/Frame/Frame.h"

struct GmSkListEntry
{
    uint32_t skillId;
    uint32_t flags; // GM_SKLIST_FLAG_*
};

enum : uint32_t
{
    GM_SKLIST_FLAG_DESATURATED = 0x1,
    GM_SKLIST_FLAG_MARK_A = 0x2, // tag text 903
    GM_SKLIST_FLAG_MARK_B = 0x4, // tag text 904
};

enum : uint32_t
{
    GM_SKLIST_SORT_ATTRIBUTE = 0,
    GM_SKLIST_SORT_CHAPTER = 1,
    GM_SKLIST_SORT_COST = 2,
    GM_SKLIST_SORT_ELITE = 3,
    GM_SKLIST_SORT_PROFESSION = 4,
    GM_SKLIST_SORT_RECHARGE = 5,
    GM_SKLIST_SORT_TYPE = 6,
    GM_SKLIST_SORT_ACTIVATION = 7,
    GM_SKLIST_SORT_METHODS = 8,
    GM_SKLIST_VIEW_LARGE = 0,
    GM_SKLIST_VIEW_SMALL = 1,
    GM_SKLIST_VIEW_DETAILED = 2,
    GM_SKLIST_VIEW_MODES = 3,
};

// The list's messages and children.
enum : uint32_t
{
    GM_SKLIST_MSG_CLEAR = 84,
    GM_SKLIST_MSG_ADD = 85,             // wparam -> GmSkListEntry
    GM_SKLIST_MSG_REMOVE = 86,          // wparam -> GmSkListEntry
    GM_SKLIST_MSG_IS_EMPTY = 87,        // lparam -> u32
    GM_SKLIST_MSG_GET_SELECTION = 88,   // lparam -> GmSkListEntry
    GM_SKLIST_MSG_COPY_COUNT = 89,      // wparam skill, lparam -> u32
    GM_SKLIST_MSG_SELECT = 90,          // wparam skill
    GM_SKLIST_MSG_SET_USER = 91,        // wparam agent
    GM_SKLIST_MSG_SET_REBUILD = 92,     // wparam GM_SKLIST_REBUILD_*
    GM_SKLIST_MSG_SET_PREF_TYPE = 93,   // wparam list kind (GmCtlSkListContext.h)
    GM_SKLIST_MSG_SET_TEXT = 94,        // wparam coded text
    GM_SKLIST_CHILD_GROUPS = 0,
    GM_SKLIST_CHILD_SEALED_DECK = 1,
    GM_SKLIST_CHILD_SORT = 2,
    GM_SKLIST_CHILD_VIEW = 3,
    GM_SKLIST_CHILD_CARD = 4,
    GM_SKLIST_CHILD_TEXT = 5,
    GM_SKLIST_NOTIFY_DRAG_SIZE = 7,
    GM_SKLIST_NOTIFY_DRAG_ALLOWED = 8,
    GM_SKLIST_NOTIFY_SELECTION = 9,
    GM_SKLIST_REBUILD_PREF_FLAG = 0x1, // preference flag 53
    GM_SKLIST_REBUILD_RARITY = 0x2,    // SkillListFilterRarity
};
constexpr uint32_t GM_SKLIST_STYLE_NO_CARD = 0x1000;
constexpr uint32_t GM_SKLIST_PREF_FILTER_RARITY = 16;
constexpr uint32_t GM_SKLIST_PREF_SORT_METHOD = 17;
constexpr uint32_t GM_SKLIST_PREF_VIEW_MODE = 18;

uintptr_t GmCtlSkListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Grouping ---------------------------------------------------------------------------------

struct GmSkListGroupKey
{
    uint32_t code;     // which group
    uint32_t sortCode; // groups by rising sort code, then by title
    const uint16_t* title; // coded, in the thread's text buffers
};
// The group of a skill under a sort method for a user (0: none).
GmSkListGroupKey GmSkListGroupOf(uint32_t sortMethod, uint32_t skillId, uint32_t user);

// What the profession grouping asks of the character client; tests pass their own.
struct GmSkListWorld
{
    uint32_t (*primary)(uint32_t agent);   // the agent's primary profession, 0 none
    uint32_t (*secondary)(uint32_t agent); // its secondary profession, 0 none
    uint32_t (*mission)();                 // the current mission (sealed-deck button)
};
void GmSkListSetWorld(const GmSkListWorld* world); // null: the client's

// ---- Menu buttons -------------------------------------------------------------------------------

enum : uint32_t
{
    GM_SKMENU_RARITY = 1,     // message 84, value 0-2; notifies 7
    GM_SKMENU_TWO_STATE = 2,  // message 85, bool; notifies 8
    GM_SKMENU_SORT = 3,       // message 86, sort method; notifies 9
    GM_SKMENU_VIEW = 4,       // message 87, view mode; notifies 10
    GM_SKMENU_SEALED_DECK = 5, // message 88, 0 or 1; notifies 10
};
// Create parameter: the menu mode.
uintptr_t GmCtlSkListMenuButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkListMenuIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The values a mode offers in menu order, with each value's menu icon and texts (item, tip);
// the count.
struct GmSkMenuValue
{
    uint32_t value, icon, itemText, tipText;
};
unsigned GmSkListMenuValues(uint32_t mode, const GmSkMenuValue** values);
// The image of a menu icon in the icon list (enabled; element 4 adds 1).
uint32_t GmSkListMenuImage(uint32_t icon);

// ---- Groups -----------------------------------------------------------------------------------

struct GmSkListGroupCreate
{
    uint32_t sortCode;
    const uint16_t* title; // coded or null; copied
    int (*entryComparator)(unsigned frameA, unsigned frameB);
};

enum : uint32_t
{
    GM_SKGROUP_MSG_CLEAR_SELECTION = 84,
    GM_SKGROUP_MSG_SELECTED = 85,
    GM_SKGROUP_MSG_ADD = 86,            // wparam -> GmSkListEntry
    GM_SKGROUP_MSG_REMOVE = 87,         // wparam skill
    GM_SKGROUP_MSG_IS_EMPTY = 88,       // lparam -> u32
    GM_SKGROUP_MSG_GET_TITLE = 89,      // lparam -> TArray<char16_t>
    GM_SKGROUP_MSG_GET_SELECTION = 90,  // lparam -> GmSkListEntry
    GM_SKGROUP_MSG_COPY_COUNT = 91,     // wparam skill, lparam -> u32
    GM_SKGROUP_MSG_GET_ENTRIES = 92,    // lparam -> TArray<GmSkListEntry>, appended
    GM_SKGROUP_MSG_GET_SORT_CODE = 93,  // lparam -> u32
    GM_SKGROUP_MSG_SELECT = 94,         // wparam skill
    GM_SKGROUP_MSG_SET_USER = 95,
    GM_SKGROUP_MSG_SET_VIEW = 96,
    GM_SKGROUP_MSG_SET_EXPANDED = 97,
    GM_SKGROUP_CHILD_HEADER = 0,
    GM_SKGROUP_CHILD_ENTRIES = 1,
    // What a group tells the list (through the group list's notification 7).
    GM_SKGROUP_NOTIFY_SELECTION_CLEARED = 9,
    GM_SKGROUP_NOTIFY_DRAG_SIZE = 10,
    GM_SKGROUP_NOTIFY_DRAG_ALLOWED = 11,
    GM_SKGROUP_NOTIFY_TOGGLE = 12,
    GM_SKGROUP_NOTIFY_RESORT = 13,
    GM_SKGROUP_NOTIFY_SELECTION = 14, // wparam -> GmSkListEntry
    GM_SKGROUP_TEXT_HEADER = 59833,
};
uintptr_t GmCtlSkListGroupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The item code of copy `copy` of a skill inside a group.
constexpr uint32_t GmSkListItemCode(uint32_t skill, uint32_t copy)
{
    return (copy << 16) + skill;
}
// Columns of a grid of items w wide in a width (at least 1).
unsigned GmSkListGridColumns(float width, float itemWidth);
// Orders entry frames by their decoded names.
int GmSkListEntryByName(unsigned frameA, unsigned frameB);

// ---- Entries ----------------------------------------------------------------------------------

enum : uint32_t
{
    GM_SKENTRY_MSG_CLEAR_SELECTION = 84,
    GM_SKENTRY_MSG_SELECTED = 85,
    GM_SKENTRY_MSG_GET_NAME = 86,  // lparam -> TArray<char16_t>
    GM_SKENTRY_MSG_GET_ENTRY = 87, // lparam -> GmSkListEntry
    GM_SKENTRY_MSG_SET_USER = 88,
    GM_SKENTRY_MSG_SET_VIEW = 89,
    GM_SKENTRY_CHILD_SELECTION = 0,
    GM_SKENTRY_CHILD_IMAGE = 1,
    GM_SKENTRY_CHILD_COST = 2,
    GM_SKENTRY_CHILD_ACTIVATION = 3,
    GM_SKENTRY_CHILD_RECHARGE = 4,
    GM_SKENTRY_CHILD_UPKEEP = 5,
    GM_SKENTRY_CHILD_NAME = 6,
    GM_SKENTRY_CHILD_TAG = 7,
    GM_SKENTRY_NOTIFY_SELECT = 8,
    GM_SKENTRY_NOTIFY_DRAG_SIZE = 9,
    GM_SKENTRY_NOTIFY_DRAG_ALLOWED = 10,
    GM_SKENTRY_NOTIFY_NAME = 11,
    GM_SKENTRY_TEXT_MARK_A = 903,
    GM_SKENTRY_TEXT_MARK_B = 904,
    GM_SKENTRY_TEXT_MARKED_NAME = 31485,
};
constexpr uint32_t GM_SKENTRY_COLOR_SPECIAL = 0xFFB932E6;
constexpr uint32_t GM_SKENTRY_COLOR_ELITE = 0xFFE6B932;
constexpr uint32_t GM_SKILL_DRAG_KIND = 8;

// The data of a skill drag from a list or a card.
struct GmSkListDrag
{
    uint32_t skillId;
    uint32_t agentId;
    uint32_t kind; // 8
};

uintptr_t GmCtlSkListEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The size an entry measures in a view mode for an offered width.
Vec2 GmSkListEntrySize(uint32_t viewMode, float offeredWidth);

// ---- Card -------------------------------------------------------------------------------------

enum : uint32_t
{
    GM_SKCARD_MSG_SET_AGENT = 84,
    GM_SKCARD_MSG_SET_FLAGS = 85,
    GM_SKCARD_MSG_SET_SKILL = 86,
    GM_SKCARD_CHILD_ICON = 0,
    GM_SKCARD_CHILD_COST = 1,
    GM_SKCARD_CHILD_ACTIVATION = 2,
    GM_SKCARD_CHILD_RECHARGE = 3,
    GM_SKCARD_CHILD_UPKEEP = 4,
    GM_SKCARD_CHILD_DESCRIPTION = 5,
    GM_SKCARD_CHILD_TAG = 6,
    GM_SKCARD_CHILD_NAME = 7,
    GM_SKCARD_NOTIFY_DRAG_SIZE = 7,
    GM_SKCARD_NOTIFY_DRAG_ALLOWED = 8,
};
uintptr_t GmCtlSkCardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The card's description of a skill for an agent (0: the plain one; no skill: the empty text).
const uint16_t* GmSkCardDescription(uint32_t skillId, uint32_t agentId);

// The quest windows: the quest log (its list of quest groups and entries, the page of the selected
// quest or of the current mission's objectives, the abandon button) and the HUD's task tracker
// (what to do next: the mission's open objectives, else the active quest's open steps).
//
// Everything shown is read from the character client each time through a QuestSource (the real
// one calls the character and mission clients; tests give their own); the windows keep only ids.
// They follow the character client's quest broadcasts (CHAR_MSG_QUEST_*).
//
// A line of the log is named by a quest tag {type, id}: type 0 a quest (id its quest id), 1 the
// single entry of the current mission's objectives, 2 nothing. Lines are grouped by a group code
// (QuestGroupOf): the mission entry and primary quests first, then quests of flag 0x20, then one
// group per category name. A group remembers whether it is expanded, by its heading, until the
// program exits.
//
// A quest description marks its steps with "{s}" (open) and "{sc}" (done), in any case:
// QuestStepNext cuts it into steps for the pages and the tracker.
//
// On the mobile HUD the log stacks its parts in a column, and its styles are the skin's nearest
// existing ones, as the skin has none of their own: the list's heading keeps the headings' plain
// variant (text style 8, colour 0xFFFFEAB8) and the page's view wears the panel border
// art (UiCtlPanelFrameProc without class flags) like the list's.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCli.h"

#include <string>

enum : uint32_t
{
    QUEST_TYPE_CHALLENGE = 0,
    QUEST_TYPE_MISSION = 1,
    QUEST_TYPE_NONE = 2,
    QUEST_FLAG_DESC_FILLED = 0x01,
    QUEST_FLAG_NAME_WRAPPED = 0x02,
    QUEST_FLAG_GUIDE = 0x04,
    QUEST_FLAG_KEEP = 0x08,
    QUEST_FLAG_PRIMARY = 0x10,
    QUEST_FLAG_GROUP1 = 0x20,
    QUEST_FLAG_CATEGORY_ALT = 0x40,
    QUEST_ITEM_CODE_CHALLENGE_FIRST = 0x80000000,
    QUEST_ITEM_CODE_CHALLENGE_TERM = 0xFFFFFFFF,
    QUEST_GROUP_FLAG_BULLET = 0x01,
    QUEST_GROUP_FLAG_DONE = 0x02,
};

struct QuestTag
{
    uint32_t questType;
    uint32_t id;
    bool operator==(const QuestTag&) const = default;
};

// Children of the log window, of the tracker's container and of the tracker.
enum : uint32_t
{
    QUEST_LOG_CHILD_ABANDON = 0,
    QUEST_LOG_CHILD_CONFIRM = 1,
    QUEST_LOG_CHILD_LIST = 3,
    QUEST_LOG_CHILD_LIST_HEADING = 4,
    QUEST_LOG_CHILD_PAGE_HEADING = 5,
    QUEST_LOG_CHILD_PAGE = 6,
    QUEST_TRACKER_CHILD_TRACKER = 0,
    QUEST_TRACKER_CHILD_HINTS = 1000,
    QUEST_TRACKER_CHILD_PICTURE = 0,
    QUEST_TRACKER_CHILD_LABEL = 1,
    QUEST_PAGE_CHILD_TASKS = 0,
    QUEST_PAGE_CHILD_SUMMARY = 1,
    QUEST_PAGE_CHILD_LOCATION = 2,
    QUEST_TASK_CHILD_BULLET = 0,
    QUEST_TASK_CHILD_TEXT = 1,
    QUEST_GROUP_CHILD_HEADER = 0,
    QUEST_GROUP_CHILD_ENTRIES = 1,
    QUEST_ENTRY_CHILD_SELECTION = 0,
    QUEST_ENTRY_CHILD_NAME = 1,
};

// Control messages of the list, the groups and the pages (wparam / lparam point to a QuestTag).
enum : uint32_t
{
    QUEST_LIST_MSG_ADD = 84,
    QUEST_LIST_MSG_GET_SELECTED = 85,
    QUEST_LIST_MSG_REMOVE = 86,
    QUEST_LIST_MSG_SELECT = 87,
    QUEST_LIST_NOTIFY_DESELECTED = 7,
    QUEST_LIST_NOTIFY_SELECTED = 8,
    QUEST_PAGE_MSG_GET_TAG = 84,
    QUEST_TASK_MSG_SET_DONE = 84,
    QUEST_TASK_MSG_SET_TEXT = 85,
};

// The group a tag's line goes in and the groups' order (0 first).
struct QuestGroupKey
{
    uint32_t code;
    uint32_t sortCode;
};
// flags and category are the quest's (ignored for the mission tag). A category hashing to 0 or 1
// (the codes of the two fixed groups) is moved to 2 or 3.
QuestGroupKey QuestGroupOf(const QuestTag& tag, uint32_t flags, const char16_t* category);

// The next step of a decoded description. *cursor starts null (the start of the text); returns
// false at the end, else fills *step and *completed and moves the cursor to the next '{'.
bool QuestStepNext(const char16_t* text, const char16_t** cursor, std::u16string* step, bool* completed);

// What the quest windows read and ask (the character and mission clients by default).
struct QuestSource
{
    uint32_t (*questEnum)(unsigned* cursor);
    bool (*questExists)(uint32_t id);
    void (*questInfo)(uint32_t id, CharChallengeInfo* out); // name, category (text2), flags
    int (*questTexts)(uint32_t id, CharChallengeTexts* out); // summary, description, location, mission
    int (*questActive)(uint32_t* id, CharLocation* marker, uint32_t* mapId);
    void (*setActive)(uint32_t id);
    void (*clearActive)();
    void (*abandon)(uint32_t id);
    void (*requestDesc)(uint32_t id);
    uint32_t (*groupEnum)(unsigned* cursor);
    void (*groupInfo)(uint32_t id, const char16_t** name, uint32_t* flags);
    uint32_t (*mapKind)();               // MISSION_MAP_OUTPOST (0) in an outpost
    uint32_t (*missionNameText)();       // the current mission's name text; 0 for none
    uint32_t (*missionPictureFile)(uint32_t mission); // CHAR_MISSION_NONE: the current one; 0 for none
    bool (*windowOpen)(unsigned pref);
    bool (*gamepad)();
    bool (*mobileHud)(); // the game view shows the mobile HUD
};
const QuestSource& QuestGetSource();
void QuestSetSourceForTests(const QuestSource* source); // null: the real one
// Forgets which groups were collapsed.
void QuestListResetForTests();

// The frame that takes the focus first when the focus enters a quest log (its list's view), the
// list in it (its first group) or one of the list's groups (its first entry while the group is
// expanded, else its heading); 0 for any other frame or when there is none.
unsigned QuestFirstFocusFrame(unsigned frameId);

// The window registry row "Quest".
uintptr_t QuestLogProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestChallengePageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestMissionPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestTaskProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The HUD part "TaskTracker": the container of the tracker and the gamepad hint panel (the
// panel's procedure given, null: none).
uintptr_t QuestTaskTrackerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
void QuestTrackerSetHintPanelProc(FrameProc proc);

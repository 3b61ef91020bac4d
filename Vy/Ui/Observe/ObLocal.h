// What the observer's files share among themselves: the fields of an observe-table record by
// their meaning, and the messages between the selection window, its game list, the list's
// categories and the card.
#pragma once

#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Ui/Observe/Observe.h"

// The record's three small values: the game type (0-9), the event number and the team kind
// (1 one team, 2 two teams).
inline uint32_t ObGameType(const MissionObserveGame& g)
{
    return g.value3;
}
inline uint32_t ObGameEvent(const MissionObserveGame& g)
{
    return g.value4;
}
inline uint32_t ObGameTeamKind(const MissionObserveGame& g)
{
    return g.value5;
}
inline uint32_t ObGameCategoryOf(const MissionObserveGame& g)
{
    return ObGameCategory(ObGameType(g), ObGameEvent(g));
}

enum : uint32_t
{
    // A category's messages.
    OB_CATEGORY_MSG_CLEAR_SELECTION = 84,
    OB_CATEGORY_MSG_ADD = 86,      // wparam: const MissionObserveGame*
    OB_CATEGORY_MSG_KEYS = 87,     // wparam: kind; lparam: std::vector<uint32_t>*
    OB_CATEGORY_MSG_EMPTY = 88,    // lparam: bool*
    OB_CATEGORY_MSG_SELECTED = 90, // lparam: uint32_t*
    OB_CATEGORY_MSG_REMOVE = 91,   // wparam: game key
    OB_CATEGORY_MSG_SELECT_FIRST =
        92, // lparam: uint32_t* (may be null)
            // A category's notifications, passed on by the list's frame list.
    OB_CATEGORY_NOTIFY_DOUBLE = 9,
    OB_CATEGORY_NOTIFY_EXPANDED = 10, // wparam: expanded
    OB_CATEGORY_NOTIFY_SELECTED = 12, // wparam: game key
                                      // An entry's messages and notifications.
    OB_ENTRY_MSG_DESELECT = 84,
    OB_ENTRY_MSG_SELECT = 85,
    OB_ENTRY_NOTIFY_CLICK = 8,
    OB_ENTRY_NOTIFY_DOUBLE = 9,
    // The card's message: wparam the game key, 0 for none.
    OB_CARD_MSG_SHOW = 85,
    // The category's children.
    OB_CATEGORY_CHILD_HEADER = 0,
    OB_CATEGORY_CHILD_GAMES = 1,
};

// The key kinds of OB_LIST_MSG_KEYS and OB_CATEGORY_MSG_KEYS.
enum : uint32_t
{
    OB_KEYS_COLLAPSED = 1,
    OB_KEYS_EXPANDED = 2,
    OB_KEYS_ALL = 3,
};


// Whether a category keeps its collapsed state in a preference flag.
inline bool ObCategoryHasFlag(uint32_t category)
{
    return category < OB_CATEGORY_FLAGGED;
}

uintptr_t ObGameCategoryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ObGameEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ObGameCardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ObAutoPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

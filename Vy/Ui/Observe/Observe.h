// The observer's choice of games: the category a game of the observe table is listed under, its
// caption and its entry icon, and the automatic choice among the games of the expanded
// categories, which never picks the same game twice in a row.
//
// Interface thread only.
#pragma once

#include "Base/Rtl/Types.h"

#include <vector>

struct MissionObserveGame;

constexpr uint32_t OB_CATEGORY_EVENTS = 0, OB_CATEGORY_NO_EVENT = 10, OB_CATEGORY_LATE_EVENTS = 12;
// Games of a type with no category of its own: type 6 and every type above 9.
constexpr uint32_t OB_CATEGORY_OTHER = 13;
constexpr uint32_t OB_CATEGORY_FLAGGED = 9; // categories below this keep a collapsed flag
constexpr uint32_t OB_PREF_COLLAPSED_FIRST = 27; // preference flag of category 0
constexpr uint32_t OB_NO_ICON = 0xFFFFFFFF;
constexpr unsigned OB_ENTRY_ICONS = 31;

// The category code (0-13) of a game by its type and event number.
uint32_t ObGameCategory(uint32_t type, uint32_t event);
// The caption's text id and its number argument (0 for none) of the category a game creates.
struct ObCaption
{
    uint32_t text;
    uint32_t number; // the event number of text 2670, else 0
};
ObCaption ObCategoryCaption(uint32_t category, uint32_t type, uint32_t event);
// The event's name text, or 100298 for an event with none.
uint32_t ObEventName(uint32_t event);
// The entry icon by event, else by the map's row (type, icon count); OB_NO_ICON for none.
uint32_t ObEntryIcon(uint32_t event, uint32_t mission, bool hasRow, uint32_t mapType, uint32_t iconCount);

// The automatic choice's state: the excluded keys (collapsed categories), the pool of keys not
// yet picked in this round, shuffled, and the history of picks.
struct ObPickState
{
    std::vector<uint32_t> excluded; // sorted
    std::vector<uint32_t> pool;
    std::vector<uint32_t> history;
    size_t cursor = 0;
    uint32_t last = 0;
};
using ObRandomProc = uint32_t (*)();
void ObPickSetExcluded(ObPickState* state, std::vector<uint32_t> keys);
// The keys of the expanded categories: keys gone leave the pool and the history, new ones join
// the pool, which is shuffled.
void ObPickUpdate(ObPickState* state, std::vector<uint32_t> keys, ObRandomProc random);
// The next key, 0 for none.
uint32_t ObPickNext(ObPickState* state, ObRandomProc random);
ObPickState& ObPickGlobal(); // the one state of the process

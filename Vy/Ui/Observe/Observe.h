// The observer's choice of games: the category a game of the observe table is listed under, its
// caption and its entry icon, and the automatic choice among the games of the expanded
// categories, which never picks the same game twice in a row.
//
// The observer game selection window (the game view's "ObserveSelect"): the observable games by
// category with a card of the selected one, the observe button, and the automatic choice that
// counts 15 seconds down and then observes a game of the expanded categories. It asks for the
// observe table when it opens and every 15 seconds while open (the mission client answers from its
// cache within 15 s). The observer HUD panel ("ObserveAuto") holds the observer camera's tick box
// and the hide-interface button.
//
// The windows read the mission client and preferences through ObWorld (tests set their own).
// Interface thread only. Unknown game types and events are listed, never asserted on.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <vector>

struct MissionObserveGame;

constexpr uint32_t OB_CATEGORY_EVENTS = 0, OB_CATEGORY_NO_EVENT = 10, OB_CATEGORY_LATE_EVENTS = 12;
// Games of a type with no category of its own: type 6 and every type above 9.
constexpr uint32_t OB_CATEGORY_OTHER = 13;
constexpr uint32_t OB_CATEGORY_FLAGGED = 9; // categories below this keep a collapsed flag
constexpr uint32_t OB_PREF_COLLAPSED_FIRST = 27; // preference flag of category 0
constexpr uint32_t OB_NO_ICON = 0xFFFFFFFF;
constexpr unsigned OB_ENTRY_ICONS = 31;
// The entries' icons: 24 x 24 images in a 256 x 128 art file, ten to a row.
constexpr uint32_t OB_ENTRY_ICON_ART = 916600;
constexpr float OB_ENTRY_ICON_SIDE = 24;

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
// The entry icon of a game of the observe table: the icon count of its map's row is the row's
// party size (up to 6 the small party's icon, then the large one's).
uint32_t ObGameIcon(const MissionObserveGame& game);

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

// ---- Windows ----

enum : uint32_t
{
    // Children of the selection window.
    OB_SELECT_CHILD_HEADING = 0,
    OB_SELECT_CHILD_LIST = 1,
    OB_SELECT_CHILD_NO_GAMES = 2,
    OB_SELECT_CHILD_CLOSE = 3,
    OB_SELECT_CHILD_OBSERVE = 4,
    OB_SELECT_CHILD_AUTO = 5,
    // Children of the automatic-choice panel.
    OB_AUTO_CHILD_TICK = 0,
    OB_AUTO_CHILD_COUNTDOWN = 1,
    OB_AUTO_MSG_RESTART = 84,
    OB_AUTO_NOTIFY_DUE = 7,
    // The game list's messages and notifications.
    OB_LIST_MSG_ADD = 84,          // wparam: const MissionObserveGame*
    OB_LIST_MSG_CLEAR = 85,
    OB_LIST_MSG_KEYS = 86,         // wparam: kind (1 collapsed, 2 expanded, 3 all); lparam: std::vector<uint32_t>*
    OB_LIST_MSG_REMOVE = 87,       // wparam: game key
    OB_LIST_MSG_SELECT_FIRST = 88, // lparam: uint32_t* (may be null)
    OB_LIST_NOTIFY_EXPANDED = 7,
    OB_LIST_NOTIFY_DOUBLE = 8,
    OB_LIST_NOTIFY_SELECTED = 9, // wparam: game key, 0 none
    OB_LIST_CHILD_VIEW = 0,
    OB_LIST_CHILD_CARD = 1,
    // Children of the card.
    OB_CARD_CHILD_TEAM1 = 0,
    OB_CARD_CHILD_TEAM2 = 1,
    OB_CARD_CHILD_VERSUS = 2,
    OB_CARD_CHILD_MISSION = 3,
    OB_CARD_CHILD_TIME = 4,
    OB_CARD_CHILD_TABARD1 = 5,
    OB_CARD_CHILD_TABARD2 = 6,
    OB_CARD_CHILD_IMAGE = 7, // the map's picture
    // Children of an entry.
    OB_ENTRY_CHILD_ICON = 0,
    OB_ENTRY_CHILD_SELECT = 1,
    OB_ENTRY_CHILD_EVENT = 2,
    OB_ENTRY_CHILD_TITLE = 3,
    // Children of the HUD panel.
    OB_HUD_CHILD_CAMERA = 0,
    OB_HUD_CHILD_HIDE_UI = 1,
    // Game-wide messages: an observe request was answered; the observe table changed.
    OB_MSG_OBSERVE_ANSWERED = 0x1000010D,
    OB_MSG_OBSERVE_LIST = 0x1000010F,
};

constexpr uint32_t OB_PREF_CAMERA = 24, OB_PREF_HIDE_UI = 25, OB_PREF_AUTO = 26;
constexpr float OB_REFRESH_SECONDS = 15, OB_AUTO_SECONDS = 15;
constexpr uint32_t OB_CAMERA_MODE = 8;

// What the observer windows read and ask for.
struct ObWorld
{
    unsigned (*count)();
    const MissionObserveGame* (*byIndex)(unsigned index);
    const MissionObserveGame* (*find)(uint32_t key); // null when not listed
    void (*requestList)();
    void (*observe)(uint32_t key);
    uint32_t (*random)();
    uint32_t (*prefFlag)(unsigned flag);
    void (*setPrefFlag)(unsigned flag, uint32_t value);
    bool (*cameraOn)();
    void (*setCamera)(bool on); // tells the character client and switches the camera mode
    uint32_t (*clockMs)();      // the interface's millisecond clock
};
const ObWorld& ObWorldGet();
void ObWorldSetForTests(const ObWorld* world); // null: the real one

uintptr_t ObGameSelectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ObGameListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ObserveAutoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The observer's part of the game interface's context: it exists while a game state does.
void ObContextCreate();
void ObContextReset();
void ObContextDestroy();
bool ObContextExists();

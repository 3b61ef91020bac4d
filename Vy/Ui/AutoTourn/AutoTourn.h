// The automated tournament window: the tournaments the game server runs by itself.
//
// AtnMainProc is the game view's "AutoTourn" window. It has two pages: the tournament list with
// the detail of the selected tournament, and the party view of one tournament (the detail on top,
// an instance choice, a sort choice and the parties registered in that instance, in pairs of
// opponents or one by one, under collapsible categories). Everything it shows is read from the
// mission client's tournament table at the moment it is shown; the window keeps only which
// tournament and instance it shows and which page is up. The game UI context keeps the instance
// last chosen per tournament (AtnContext*), so a tournament opened again shows it.
//
// While the party view is up the window asks for its party list every 5 seconds (the mission
// client drops a request for the same instance within 2 s). A tournament that is gone when it is
// opened or refreshed sends the window back to the list (or closes a window opened for that
// tournament alone); records from the server that cannot be shown (a tournament id of 0, an
// unknown type or period, an opponent index naming no party) are logged and shown neutrally.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

#include <vector>

enum : uint32_t
{
    // Messages the window answers (game-wide).
    ATN_MSG_IS_SHOWN = 0x1000018B,    // lparam -> uint32_t set to 1 while a window exists
    ATN_MSG_SHOW_TOURNAMENT = 0x1000018C, // wparam -> the tournament id: the game view opens it
    ATN_MSG_WINDOW_OPEN = 0x1000018D, // wparam 1 opened, 0 closed
    ATN_MSG_SHOW_PARTIES = 84,        // control message: wparam -> the tournament id
    // Children of the window.
    ATN_CHILD_PARTY_VIEW = 0,
    ATN_CHILD_LIST_PAGE = 1,
    // Pages.
    ATN_PAGE_PARTIES = 0,
    ATN_PAGE_LIST = 1,
    ATN_PAGE_NONE = 2,
    // Children of the list page.
    ATN_LIST_CHILD_CLOSE = 0,
    ATN_LIST_CHILD_VIEW = 1,
    ATN_LIST_CHILD_HEADING = 2,
    ATN_LIST_CHILD_PANE = 3,
    ATN_PANE_CHILD_LIST = 0,
    ATN_PANE_CHILD_DETAIL = 1,
    ATN_ENTRY_CHILD_HIGHLIGHT = 0,
    ATN_ENTRY_CHILD_TEXT = 1,
    ATN_ENTRY_CHILD_MARK = 2,
    // Children of the detail panel.
    ATN_DETAIL_CHILD_DESCRIPTION = 0,
    ATN_DETAIL_CHILD_EXTRA = 1,
    ATN_DETAIL_CHILD_TICKETS = 2,
    ATN_DETAIL_CHILD_NAME = 3,
    ATN_DETAIL_CHILD_ENTRY = 4,
    ATN_DETAIL_CHILD_PERIOD = 5,
    // Children of the party view page.
    ATN_VIEW_CHILD_DETAIL = 0,
    ATN_VIEW_CHILD_BACK = 1,
    ATN_VIEW_CHILD_CLOSE = 2,
    ATN_VIEW_CHILD_HEADING = 3,
    ATN_VIEW_CHILD_INSTANCES = 4,
    ATN_VIEW_CHILD_SORT = 5,
    ATN_VIEW_CHILD_PARTIES = 6,
    ATN_PARTIES_CHILD_VIEW = 0,
    ATN_PARTIES_CHILD_EMPTY = 1,
    ATN_CATEGORY_CHILD_HEADER = 0,
    ATN_CATEGORY_CHILD_ROWS = 1,
    // Party row children (left to right on screen: position, name, rating, wins, status).
    ATN_ROW_CHILD_NAME = 0,
    ATN_ROW_CHILD_POSITION = 1,
    ATN_ROW_CHILD_WINS = 2,
    ATN_ROW_CHILD_RATING = 3,
    ATN_ROW_CHILD_STATUS = 4,
    ATN_ROW_CHILDREN = 5,
    // The party sort preference (numeric preference 0): 0 in pairs, 1 one by one.
    ATN_PREF_PARTY_SORT = 0,
    ATN_SORT_PAIRS = 0,
    ATN_SORT_SINGLE = 1,
    // The collapsed flags of categories 1 and 2 (boolean preferences 0 and 1).
    ATN_PREF_FLAG_CATEGORY1 = 0,
    ATN_PREF_FLAG_CATEGORY2 = 1,
};

constexpr float ATN_REFRESH_SECONDS = 5.0f;
constexpr uint32_t ATN_TEXT_NONE = 100298;
constexpr unsigned ATN_STANDINGS = 6;
constexpr unsigned ATN_PARTY_NAME_CHARS = 32, ATN_PARTY_TAG_CHARS = 5;

// A tournament as the window reads it.
struct AtnTourn
{
    uint32_t id;
    uint32_t type;        // 0 or 1
    uint32_t nameText;
    uint32_t description; // text of the description template; 100298 none
    uint32_t startTime, endTime, nextTime; // server Unix seconds
    uint32_t rounds, roundKind, round;
    uint32_t instanceCount; // instances are numbered 1..count
    uint32_t entry[2];
    uint32_t extraCount, ticketCount, ticketType;
    uint32_t period; // 0..5
};

// A registered party of one instance.
struct AtnParty
{
    char16_t name[ATN_PARTY_NAME_CHARS];
    char16_t tag[ATN_PARTY_TAG_CHARS];
    int32_t opponent; // index of the opposing party in the same list, -1 none
    uint32_t standingA[ATN_STANDINGS], standingB[ATN_STANDINGS];
    uint32_t extra;
    uint32_t active;
    uint32_t position; // 1-based place in the list as received; 0 none
    uint32_t status;
};

// Where the window reads tournaments from and sends its requests (the mission client unless
// replaced; null restores it).
struct AtnSource
{
    bool (*tournament)(uint32_t id, AtnTourn* out);
    uint32_t (*count)();
    bool (*enumerate)(uint32_t* cursor, AtnTourn* out); // the next tournament at or after *cursor
    uint32_t (*joinedInstance)(uint32_t id);            // 0 none
    uint32_t (*partyCount)(uint32_t id, uint32_t instance);
    bool (*party)(uint32_t id, uint32_t instance, uint32_t index, AtnParty* out);
    void (*requestParties)(uint32_t id, uint32_t instance);
};
const AtnSource& AtnSourceGet();
void AtnSourceSetForTests(const AtnSource* source);

// ---- Rules ------------------------------------------------------------------------------------

// 0 while registering (period 1), 1 before the first round, 2 during the rounds, 3 when done.
uint32_t AtnPhase(const AtnTourn& tourn);
// The instance to show when none was asked for: the one chosen last while it still exists, else
// the one the player's party is registered in, else the first.
uint32_t AtnChooseInstance(uint32_t remembered, uint32_t instanceCount, uint32_t joined);

// One row of the party list: its category (0 none, 1 active, 2 all), its kind (0/1 and 2/3 the
// two rows of alternate pairs, 4 a party on its own) and the party's index.
struct AtnRowPlan
{
    uint32_t category, kind, party;
    bool operator==(const AtnRowPlan&) const = default;
};
std::vector<AtnRowPlan> AtnPlanRows(uint32_t phase, uint32_t sort, const std::vector<AtnParty>& parties);

// The five texts of a type 1 description by the month (1..12) its tournament ends in; others
// give five neutral fillers.
struct AtnMonthTexts
{
    uint32_t r, p, q, b, c;
};
AtnMonthTexts AtnDescriptionMonth(unsigned month);
unsigned AtnMonthOf(uint32_t unixSeconds); // 1..12, UTC

uint32_t AtnEntryLineText(uint32_t type);    // 100298 for an unknown type
uint32_t AtnPeriodText(uint32_t period);     // 100298 for an unknown period
uint32_t AtnHeadingText(uint32_t period);
uint32_t AtnStatusText(uint32_t status);
uint32_t AtnSortTipText(uint32_t sort);
uint32_t AtnInstanceText(uint32_t phase, bool joined);
uint32_t AtnNameColumnText(uint32_t type);
uint32_t AtnCategoryHeading(uint32_t category, uint32_t phase); // 0: none
// The sort menu's icon cell for element kind 4 or 5 of an item of that value.
unsigned AtnSortIconCell(uint32_t value, uint32_t elementKind);

// Columns of the header and the rows across a width (position, name, rating, wins, status).
struct AtnColumn
{
    float x, width;
};
void AtnColumnsPlace(float width, AtnColumn out[ATN_ROW_CHILDREN]);

// ---- Frames -----------------------------------------------------------------------------------

uintptr_t AtnMainProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The game UI context's choices: created, reset (map change) and destroyed with it.
void AtnContextCreate();
void AtnContextDestroy();
void AtnContextReset();
bool AtnContextExists();
// The instance last chosen for a tournament, 0 none.
uint32_t AtnContextGetInstance(uint32_t tournament);
void AtnContextSetInstance(uint32_t tournament, uint32_t instance);

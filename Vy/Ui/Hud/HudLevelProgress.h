// The experience bar (GmLevelProgressProc, child 85 of the game view): the character's
// experience inside its current range, with a one-time hint (while boolean preference 49 is on)
// that comes back after each level-up. A click on the bar targets the player's own agent; with
// the chat's call key held it also reports the experience to the party (game-server message 35
// {2, agent}).
//
// The team match intro (GmMatchShow, GmMatchProc): one card per team on a circle, the ranked
// teams first, fading in one after another (2 s, then 0.2 s apart with more than two teams) and
// away after ten seconds. Each card (child code = the team's token) shows the team's name, its
// territory, its rank and rating and its cape on a character doll; the intro ends with its last
// card. A team whose token names no party is logged and left out.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <vector>

enum : uint32_t
{
    GM_LEVEL_CHILD_CODE = 85,
    GM_LEVEL_TITLE = 739,
    GM_LEVEL_CHILD_HINT = 0,
    GM_LEVEL_CHILD_BAR = 1,
    GM_LEVEL_PREF_HINT = 49,
    GM_LEVEL_HINT_TEXT = 822,
    GM_LEVEL_BAR_TEXT = 821,
    GM_LEVEL_NOTIFY_HINT = 7,
};

// The bar's value and range for experience x in [start, end]: x - start of end - start, or a full
// bar (1 of 1) outside it.
void GmLevelProgressValues(uint64_t x, uint64_t start, uint64_t end, uint32_t* value, uint32_t* range);
// The bar's thickness: 8 % of its length, at least 4, at most the space across.
float GmLevelProgressThickness(float length, float across);

// One team of a match intro: its sort key is its party's rank (-1 without one).
struct GmMatchTeam
{
    uint32_t token;
    int32_t rank;
};
struct GmMatchCard
{
    uint32_t token;
    float delay;
    float x, y; // centre, from the intro's centre
};
// The cards in order with their delays and places on the circle (the first at the top, the
// others clockwise); unranked teams last.
std::vector<GmMatchCard> GmMatchArrange(std::vector<GmMatchTeam> teams);

enum : uint32_t
{
    GM_MATCH_STYLES = 0xA0,
    GM_MATCH_CHILD_CODE = 0,
    GM_MATCH_CARD_CHILD_NAME = 0,
    GM_MATCH_CARD_CHILD_TERRITORY = 1,
    GM_MATCH_CARD_CHILD_RANK = 2,
    GM_MATCH_CARD_CHILD_CAPE = 3,
    GM_MATCH_TIMER_SHOW = 0,
    GM_MATCH_TIMER_HIDE = 1,
    GM_MATCH_RANK_TEXT = 531,
    GM_MATCH_RANK_TEXT_TYPE16 = 61746, // the rank line's wording on mission type 16
    GM_MATCH_RANK_NUMBER_TEXT = 4,
    GM_MATCH_UNRANKED_TEXT = 537,
    GM_MATCH_DEFAULT_RATING = 1000,
};
constexpr float GM_MATCH_CARD_WIDTH = 300, GM_MATCH_CARD_HEIGHT = 96;

// The intro's create parameter: the match's team tokens.
struct GmMatchCreate
{
    const uint32_t* tokens;
    unsigned count;
};

// On a game map with a team match (mission type 3, 12 or 16) and more than one team: the intro
// as child GM_MATCH_CHILD_CODE of the parent; else 0.
unsigned GmMatchShow(unsigned parent);
uintptr_t GmMatchProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The cards' doll (the character doll unless a test replaces it; null restores it).
void GmMatchSetDollProc(FrameProc proc);

uintptr_t GmLevelProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

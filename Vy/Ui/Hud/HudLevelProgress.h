// The experience bar (GmLevelProgressProc, child 85 of the game view): the character's
// experience inside its current range, with a one-time hint (while boolean preference 49 is on)
// that comes back after each level-up. A click on the bar targets the player's own agent; with
// the chat's call key held it also reports the experience to the party (game-server message 35
// {2, agent}).
//
// The team match intro (GmMatchShow, GmMatchProc): one card per team on a circle, the ranked
// teams first, fading in one after another (2 s, then 0.2 s apart with more than two teams) and
// away after ten seconds.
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

uintptr_t GmLevelProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

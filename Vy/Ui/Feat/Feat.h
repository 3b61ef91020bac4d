// The feat board and the credits list.
//
// The feat board (FeatBoardProc, the game view's "FeatBoard" window) shows the best results of
// one activity at a board object: a description and three rankings, one per tab. The character
// client announces the board used (FEAT_MSG_BOARD_USED {agent, board}); the window titles itself
// with the board's name, asks the mission client for the selected ranking and fills the tab's
// list when the ranking arrives (MISSION_MSG_FEATS {board, ranking type}); it asks again on a
// tab change and every 30 seconds. A board index or ranking type from the server outside the
// tables is logged and ignored.
//
// Each line (FeatEntryProc, child code = the place) shows a medal for the first three places or
// the place number, the score and the name, every other line shaded; a line with details gets
// the FeatDetailProc tooltip: a medal picture, the place and score in words, the location and
// the names of everyone who shares the entry, flowing over as many lines as they need.
//
// The credits list (CreditsFillCategory, the credits frame's chapter procedure) fills a list
// with the credits rows of a category: a heading, a title and up to two lists of names (one in a
// single column, one in two columns), the names a ";"-separated text decoded afresh when the
// interface scale changes.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <string>
#include <vector>

struct MissionFeat;

enum : uint32_t
{
    FEAT_BOARDS = 13, // also the index of "no board"
    FEAT_RANKINGS = 3,
    FEAT_NAMES = 8,
    FEAT_REFRESH_MS = 30000,
    FEAT_MSG_BOARD_USED = 0x10000042, // {agent, board}
    FEAT_BOARD_CHILD_DESCRIPTION = 0,
    FEAT_BOARD_CHILD_PAGES = 1,
    FEAT_RANKING_CHILD_HEADER = 0,
    FEAT_RANKING_CHILD_LIST = 1,
    FEAT_RANKING_MSG_ADD = 84, // wparam: const MissionFeat*
    FEAT_RANKING_MSG_CLEAR = 85,
    FEAT_ENTRY_CHILD_PLACE = 0,
    FEAT_ENTRY_CHILD_SCORE = 1,
    FEAT_ENTRY_CHILD_NAME = 2,
    FEAT_ENTRY_CHILD_MEDAL = 3,
    FEAT_DETAIL_CHILD_MEDAL = 0,
    FEAT_DETAIL_CHILD_CAPTION = 1,
    FEAT_DETAIL_CHILD_LOCATION = 2,
    FEAT_DETAIL_CHILD_NAME = 3,   // + name index
    FEAT_DETAIL_CHILD_BULLET = 11, // + index of the name before it
    FEAT_SHADE_COLOR = 0x20FFFFFF,
};

// The caption of a ranking type (100298 for none).
uint32_t FeatRankingCaption(uint32_t type);
// The description text of a board (100298 for none or a board outside the table).
uint32_t FeatBoardDescription(uint32_t board);
// The text style of a line's texts, whether it is shaded, and the tooltip's medal picture.
int32_t FeatEntryTextStyle(uint32_t rank);
bool FeatEntryShaded(uint32_t rank);
unsigned FeatDetailMedal(uint32_t rank);

// Where the tooltip's names go: each after the one before it with a bullet in the gap, or at the
// start of a new line (and no bullet) when it would not fit in `width`.
struct FeatNamePlace
{
    float x;
    unsigned line;
    bool bullet;   // a bullet stands before the name
    float bulletX; // its left edge
};
std::vector<FeatNamePlace> FeatDetailFlowNames(const std::vector<float>& widths, float width);

// Where the window gets rankings from (the mission client unless replaced; null restores it).
struct FeatSource
{
    void (*request)(uint32_t board, uint32_t type);
    const MissionFeat* (*entry)(uint32_t board, uint32_t type, uint32_t index);
    const uint16_t* (*agentName)(uint32_t agent); // null for an agent that is no longer valid
};
void FeatSetSource(const FeatSource* source);

uintptr_t FeatBoardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t FeatRankingListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t FeatEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t FeatDetailProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Credits ----
enum : uint32_t
{
    CREDITS_NONE = 100298,
    CREDITS_CHILD_HEADING = 0,
    CREDITS_CHILD_TITLE = 1,
    CREDITS_CHILD_SINGLE = 2,             // the single-column lines, up to (not including) ...
    CREDITS_CHILD_DOUBLE = 0x1000003,     // the two-column lines, odd codes left, even right,
    CREDITS_CHILD_DOUBLE_END = 0x11000003, // up to (not including) this
};
// The lines of a names text: its pieces between ";".
std::vector<std::u16string> CreditsSplitLines(const std::u16string& text);
// Empties the list and adds an entry for every credits row of the category, in table order.
void CreditsFillCategory(unsigned listFrameId, unsigned category);
uintptr_t CreditsEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The character info panel of character selection (child 14, "Info"): the shown character's
// name, professions, PvE or PvP line, chapter, level and last location, or, when its summary does
// not decode, its name and the invalid-summary text. It answers what it shows: 84 the chapter (-1
// when the summary is invalid), 85 whether the character is a PvP character, 86 and 87 the
// primary and secondary profession (11: none), 88 whether the summary is valid (all through
// lparam); 89 shows the character named by wparam. The create parameter is the first name.
// The shown lines stand one under another from the top at a left margin of 15, half a line
// apart; the panel measures at least 256 x 140.
//
// The invalid-summary text, the PvE line, the chapter and the level take the grammatical form of
// the character's sex (string 10 when appearance field 6 is set, else 11, after the text).
//
// Beside the name stand up to two badges: the mode icons 0 and 3 (children 7 and 10) for the
// summary's badge bits 0 and 1, squares of the name line's height and half a line; children 8
// and 9 show no icon. They go with the other lines when the summary does not decode.
//
// The record is read through the selection screen's authentication hook (UiChSelectNet).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_CH_INFO_MSG_CHAPTER = 84,
    UI_CH_INFO_MSG_PVP = 85,
    UI_CH_INFO_MSG_PROF_PRIMARY = 86,
    UI_CH_INFO_MSG_PROF_SECONDARY = 87,
    UI_CH_INFO_MSG_VALID = 88,
    UI_CH_INFO_MSG_SHOW = 89, // wparam -> name
    UI_CH_INFO_CHILD_CHAPTER = 0,
    UI_CH_INFO_CHILD_LEVEL = 1,
    UI_CH_INFO_CHILD_LOCATION = 2,
    UI_CH_INFO_CHILD_NAME = 3,
    UI_CH_INFO_CHILD_PROFESSIONS = 4,
    UI_CH_INFO_CHILD_INVALID = 5,
    UI_CH_INFO_CHILD_PVP = 6,
    UI_CH_INFO_CHILD_BADGE = 7, // the badges: 7 to 10
    UI_CH_INFO_NONE = 11, // no profession
};

// The text ids of a shown character (0: the line stays empty).
struct UiChInfoTexts
{
    uint32_t location; // 511 a guild hall, 455 with the mission's name
    uint32_t mode;     // 456 PvE, 457 PvP
    uint32_t chapter;  // the chapter's name; 0 for PvP or a chapter outside 1-5
    uint32_t professions; // 767 both names, 3 none, else the primary's name
};

struct UiChSummary;
// What a valid summary shows.
UiChInfoTexts UiChInfoTextsFor(const UiChSummary& summary);
uintptr_t UiChInfoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

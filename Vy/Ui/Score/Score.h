// The match's score displays.
//
// The score summary (HUD child 111, ScoreSummaryProc): one white line, or two scores side by side
// each in its team's colour; a score whose text changes gets a pulse drawn over it. Its record
// is the character client's text relay (CHAR_MSG_TEXTS, five pointer-sized words {colour A,
// colour B, value, text A, text B}, the texts coded or null); a colour of 0 is none. The numbers
// are read only as colours, the texts only as texts: a text that does not validate shows empty.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    SCORE_SUMMARY_CHILD_TEXT_A = 0,
    SCORE_SUMMARY_CHILD_TEXT_B = 1,
    SCORE_SUMMARY_CHILD_PULSE_A = 2,
    SCORE_SUMMARY_CHILD_PULSE_B = 3,
    SCORE_SUMMARY_CHILD_LINE = 4,
    SCORE_SUMMARY_MSG_SET = 84, // wparam: the record
};

struct ScoreSummaryRecord
{
    uintptr_t colorA;
    uintptr_t colorB;
    uintptr_t value;
    const char16_t* textA;
    const char16_t* textB;
};
static_assert(sizeof(ScoreSummaryRecord) == 5 * sizeof(uintptr_t));

uintptr_t ScoreSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The pulse drawn over a changed score or box value: the compass's quest pulse
// (CompassQuestEffectProc) unless replaced; null restores it. Its create parameter points to its
// size (a float).
void ScoreSetPulseProc(FrameProc proc);

// The score boxes of the mission status (ScoreBoxContainerProc, the status's child 0): up to six
// boxes, each a label, an optional tinted icon, a value and an optional running clock, made and
// changed by the mission client's MISSION_MSG_SCORE {box code, MissionScoreRecord*} and removed
// by MISSION_MSG_SCORE_REMOVED {box code}. The record's fields read as the box's: flags, (limit,
// unread), label, label colour (ARGB), value, value colour (ARGB), icon index, icon colour id.
// Codes of 6 or more have no cell: logged and not shown.
//
// The container lays the boxes out in cells of 150 x 100 (gaps of 8) from the screen edge it is
// nearest: wide (466 x 208), boxes 1, 0 and 2 in the first row and 3 centred in the next one;
// tall (308 x 316), the same turned by a quarter. Boxes 4 and 5 stand centred in the first row
// when none of 0 to 2 is there, else beside box 3's cell in the next row.
enum : uint32_t
{
    SCORE_BOXES = 6,
    SCORE_BOX_FLAG_BIG_VALUE = 0x1,
    SCORE_BOX_FLAG_CLOCK = 0x2,
    SCORE_BOX_FLAG_HIGHLIGHT = 0x4,
    SCORE_BOX_CHILD_PULSE = 0,
    SCORE_BOX_CHILD_ICON = 1,
    SCORE_BOX_CHILD_CLOCK = 2,
    SCORE_BOX_CHILD_VALUE = 3,
    SCORE_BOX_CHILD_LABEL = 4,
    SCORE_BOX_MSG_SET = 84, // wparam: the payload {box code, MissionScoreRecord*}
    SCORE_BOX_ICONS = 18,   // the sheet's cells; 11, 12, 13 and 15 show none
    SCORE_BOX_ICON_ART = 888000,
    SCORE_QUADRANT_RIGHT = 0x1,
    SCORE_QUADRANT_LOW = 0x2, // below the screen's middle (frame coordinates grow upwards)
    SCORE_QUADRANT_TALL = 0x4,
};
constexpr float SCORE_BOX_WIDTH = 150, SCORE_BOX_HEIGHT = 100, SCORE_BOX_GAP = 8;

// The lower-left corner of box `code`'s cell in a container of `size` with the quadrant flags,
// `present` the bit set of the boxes there (bit n: box n).
Vec2 ScoreBoxCell(uint32_t code, uint32_t quadrant, uint32_t present, const Vec2& size);
// Whether the icon index shows an icon of the sheet.
bool ScoreBoxIconShown(uint32_t icon);

uintptr_t ScoreBoxContainerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ScoreBoxProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The clock of a box in milliseconds (MissionCliScoreGetTimer unless replaced; null restores it).
void ScoreBoxSetClockProc(uint32_t (*clockMs)(uint32_t code));

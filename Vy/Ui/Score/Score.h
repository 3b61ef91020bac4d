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
// The pulse drawn over a changed score (create parameter: its size); null: none is drawn.
void ScoreSummarySetPulseProc(FrameProc proc);

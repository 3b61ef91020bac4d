// The mission status ("MissionStatus", GmMissionStatusProc): the match's score box and up to
// two status rows above it, the party redirect row (child 1), the party wait row (child 2) and
// the game clock row (child 3), driven by the mission client's clock messages, the party's
// notices and the tournament's notices. A row has a description, an optional timer (countdown,
// count-up or the mission clock) and up to three buttons whose requests go back as game-wide
// messages. The score box is shown exactly while rows 1 and 2 are both absent.
//
// At most two rows stand at once: a row that would be the third is not made (logged), the two
// already there stay. What the rows ask of the party and the mission goes through HudWorld.
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    TIMER_TYPE_NONE = 0,
    TIMER_TYPE_COUNTDOWN = 1,
    TIMER_TYPE_COUNTUP = 2,
    TIMER_TYPE_GAME_CLOCK = 3,
};

enum : uint32_t
{
    GM_STATUS_ROW_TINTED = 0x1,
    GM_STATUS_ROW_BUTTON_0 = 0x2,
    GM_STATUS_ROW_FLASH = 0x4,
    GM_STATUS_ROW_BUTTON_1 = 0x8,
    GM_STATUS_ROW_TOOLTIP_SKIN = 0x10,
    GM_STATUS_ROW_LEADER_WAIT = 0x20,
    GM_STATUS_ROW_BUTTON_2 = 0x40,
};

enum : uint32_t
{
    GM_STATUS_CHILD_SCORE = 0,
    GM_STATUS_CHILD_REDIRECT = 1,
    GM_STATUS_CHILD_PARTY_WAIT = 2,
    GM_STATUS_CHILD_CLOCK = 3,
    GM_STATUS_ROW_CHILD_TIMER = 3,
    GM_STATUS_ROW_CHILD_TEXT = 4,
    GM_STATUS_MSG_ROW = 84,      // to a row: wparam -> GmStatusRowMsg
    GM_STATUS_MSG_LEADER_WAIT = 84, // to the status: wparam waiting
    UI_MSG_STATUS_ROW_REQUEST_A = 0x100001A7, // wparam -> the row's value
    UI_MSG_STATUS_ROW_REQUEST_C = 0x1000018C,
    UI_MSG_STATUS_AUTO_TOURNAMENT = 0x1000018D,
    UI_MSG_STATUS_QUERY_BUTTON_C = 0x1000008B,
    UI_MSG_STATUS_CHAR_QUERY = 0x100000B6,
    GM_STATUS_LEADER_WAIT_TEXT = 59834,
};

struct GmStatusRowMsg
{
    uint32_t clockSeconds;
    uint32_t reserved;
    uint32_t flags;
    const uint16_t* description; // coded or null
    uint32_t timerType;
    uint32_t value;
};

// A row's timer without its frame: its seconds, the shown whole seconds and the flash flag.
struct GmStatusRowTimer
{
    uint32_t type = TIMER_TYPE_NONE;
    double seconds = 0;
    uint32_t shown = 0xFFFFFFFF; // the whole seconds last shown
    uint32_t flags = 0;

    void Start(uint32_t timerType, uint32_t clockSeconds, uint32_t rowFlags);
    // One tick; true when the shown seconds changed (or `forced`). *flashChanged tells whether
    // flag GM_STATUS_ROW_FLASH changed.
    bool Update(bool forced, float elapsed, float missionClockSeconds, bool* flashChanged);
};

uintptr_t GmMissionStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmMissionStatusRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

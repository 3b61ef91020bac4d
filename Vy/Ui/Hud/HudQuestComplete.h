// The quest and mission completion window (GmQuestCompleteProc): when the player completes a
// quest or a mission a trophy plays one animation sequence, the completion notes appear near the
// top and the rewards near the bottom (inside the cinematic letterbox), both also posted to the
// chat log; each text fades after 7 s and the window closes itself once the sequence and both
// texts are gone. It lives on the character client's completion messages (0x10000155 to
// 0x10000159).
//
// The trophy and its sequence follow the message, the party's option flag, the mission's kind
// and the medal or completion flags (GmQuestCompleteChoose). Server data that fits no case (a
// medal above 3, a mission kind other than 2, 4 and 5, a non-medal completion that gained
// nothing) shows nothing and is logged; a trophy without its sequence is logged and left out.
// The trophy is drawn in the window's own viewport. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

// The trophy models.
enum GmTrophy : uint32_t
{
    GM_TROPHY_QUEST = 0,      // Q
    GM_TROPHY_108 = 1,        // R
    GM_TROPHY_PARTY = 2,      // S
    GM_TROPHY_MISSION_2 = 3,  // T
    GM_TROPHY_MISSION_45 = 4, // U
    GM_TROPHY_NON_MEDAL = 5,  // V
    GM_TROPHIES = 6,
};

// The trophies' model file: one model carries the sequences of every trophy.
constexpr uint32_t GM_TROPHY_FILE = 919242;
uint32_t GmTrophyFile(uint32_t trophy);

// The sequences, as the trophy models name them.
enum : uint32_t
{
    GM_SEQ_CELEBRATE = 0x35E6AE29,
    GM_SEQ_FLOURISH = 0xD08981E2,
    GM_SEQ_BRONZE = 0x31E4DA33,
    GM_SEQ_SILVER = 0x36375250,
    GM_SEQ_GOLD = 0x3000A470,
    GM_SEQ_PRIMARY_ONLY = 0xEED59343,
    GM_SEQ_SECONDARY_ONLY = 0xEFFC3528,
    GM_SEQ_BOTH = 0xCB8A2E7F,
    GM_SEQ_SECONDARY_AFTER_PRIMARY = 0xB23844D1,
};

enum : uint32_t
{
    UI_MSG_QUEST_COMPLETE = 0x10000155,
    UI_MSG_QUEST_COMPLETE_108 = 0x10000156,
    UI_MSG_QUEST_COMPLETE_MISSION_MEDAL = 0x10000157,
    UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL = 0x10000158,
    UI_MSG_QUEST_COMPLETE_159 = 0x10000159,
    COMPLETION_FLAG_PRIMARY = 0x1,
    COMPLETION_FLAG_SECONDARY = 0x2,
    CHAR_MISSION_MEDALS = 4,
    GM_COMPLETE_CHILD_NOTES = 0,
    GM_COMPLETE_CHILD_REWARDS = 1,
    GM_COMPLETE_TIMER_MODEL = 0,
    GM_COMPLETE_TIMER_NOTES = 1,
    GM_COMPLETE_TIMER_REWARDS = 2,
    GM_COMPLETE_TIMER_CLOSE = 3,
    GM_COMPLETE_CHAT_CHANNEL = 10,
};

struct GmCompletionChoice
{
    bool valid;
    uint32_t trophy;
    uint32_t sequence;
};

// The trophy and sequence of a completion message: `medal` for the medal message, `held` and
// `gained` the completion flags of the non-medal one. Not valid for data no case fits.
GmCompletionChoice GmQuestCompleteChoose(uint32_t msg, bool partyOption, uint32_t missionKind,
                                         uint32_t medal, uint32_t held, uint32_t gained);

// A reward record: kind (1..3 a medal, 4 a simple reward) and three values.
struct GmReward
{
    uint32_t kind, a, b, c;
};
// The text id of a simple reward by its values: 61803, 61802, 64899, 1237, or 3 when a is 0.
uint32_t GmQuestCompleteSimpleText(const GmReward& reward);

uintptr_t GmQuestCompleteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The vote dialog (the game view's "Vote" row): a vote about another player with one of six
// reasons, the chosen one's description below them, Vote and Cancel, beside the vote picture.
// The reason lives in numeric preference 29, so the next vote starts with it. The leech reason may
// be refused (disabled, with a tip that says why): a remembered leech vote then shows the third
// reason, and Vote sends the reason shown.
//
// Interface thread only. A missing create parameter or a missing or empty name is logged and the
// dialog closes at the next tick.
#pragma once

#include "Engine/Frame/Frame.h"

struct GmVoteCreate
{
    uintptr_t allowLeech;
    const char16_t* name;
};

constexpr unsigned GM_VOTE_PREF_REASON = 29;
constexpr uint32_t GM_VOTE_REASONS = 6;
constexpr uint32_t GM_VOTE_LEECH = 3;
constexpr uint32_t GM_VOTE_FALLBACK = 2;

// The vote art: four 64 x 64 images side by side (the dialog shows the second).
constexpr uint32_t GM_VOTE_ART = 919470;

enum : uint32_t
{
    GM_VOTE_CHILD_CANCEL = 6,
    GM_VOTE_CHILD_VOTE = 7,
    GM_VOTE_CHILD_IMAGE = 8,
    GM_VOTE_CHILD_DESCRIPTION = 9,
    GM_VOTE_CHILD_TITLE = 10,
};

// The child code of each reason's button, and its label and description texts.
uint32_t GmVoteReasonChild(uint32_t reason);
uint32_t GmVoteDescriptionText(uint32_t reason);

uintptr_t GmVoteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The vote's send (null: the character client's).
void GmVoteSetSendForTests(void (*send)(const char16_t* name, uint32_t reason));

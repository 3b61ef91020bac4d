// The agent dialogue (GmAgentDialogueProc): the speech panel of a character that talks to the
// player, an item of the game view's dialogue queue (UiFrameQueueProc, one item shows at a time).
// It fades in when the queue shows it, copies its title and text into the chat log as a channel
// 11 line, stays for the time its text needs (1 s and 0.075 s per character, plus 1 s; cut to 4 s
// while another waits, and ended at once when another arrives after 4 s shown), then fades out
// and hands the turn on. A double click ends it at once, and it tells the queue first, so the
// next dialogue still shows. The speaker's portrait is not drawn (no portrait model yet).
//
// Create parameter: GmAgentDialogueCreate*. Style 0x1000: the portrait's side is the right.
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

struct GmAgentDialogueCreate
{
    uint32_t agent;
    const uint16_t* codedTitle;
    const uint16_t* codedText;
    uint32_t durationMs; // 0: from the text
};

constexpr uint32_t GM_DIALOGUE_CHAT_LINE = 0x10000080; // {11, text, title, agent, 1}

// The seconds a text of that many characters is shown for: 1 + 0.075 per character.
float GmDialogueTextSeconds(unsigned chars);
// The time a dialogue stays once shown: cut to 4 s while another waits, else one more second.
float GmDialogueShownSeconds(float duration, bool siblingWaiting);

uintptr_t GmAgentDialogueProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The agent dialogue (GmAgentDialogueProc): the speech panel of a character that talks to the
// player, an item of the game view's dialogue queue (UiFrameQueueProc, one item shows at a time).
// It fades in when the queue shows it, copies its title and text into the chat log as a channel
// 11 line, stays for the time its text needs (1 s and 0.075 s per character, plus 1 s; cut to 4 s
// while another waits, and ended at once when another arrives after 4 s shown), then fades out
// and hands the turn on. A double click ends it at once, and it tells the queue first, so the
// next dialogue still shows. It plays the dialogue sound as it shows.
//
// The speaker's portrait (child 2, 70 x 70 beside the text, on the right with style 0x1000) is a
// character doll of a posed copy of the speaker's model, dressed in the speaker's composite
// record and pieces when the character client has them; it fades with the panel. While the agent
// view cannot give that copy yet (the speaker's model is still loading or out of sight) the
// dialogue asks again every frame until it can.
//
// Create parameter: GmAgentDialogueCreate*. Interface thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Engine/Frame/Frame.h"

struct GmAgentDialogueCreate
{
    uint32_t agent;
    const uint16_t* codedTitle;
    const uint16_t* codedText;
    uint32_t durationMs; // 0: from the text
};

constexpr uint32_t GM_DIALOGUE_CHAT_LINE = 0x10000080; // {11, text, title, agent, 1}
constexpr uint32_t GM_DIALOGUE_STYLE_PORTRAIT_RIGHT = 0x1000;
constexpr uint32_t GM_DIALOGUE_CHILD_PORTRAIT = 2;
constexpr float GM_DIALOGUE_PORTRAIT_SIDE = 70, GM_DIALOGUE_PORTRAIT_GAP = 4;
constexpr uint32_t GM_DIALOGUE_SOUND = 898004; // the interface sound as a dialogue shows

// What the dialogue asks of the game. The real clients by default; tests install their own.
struct GmAgentDialogueWorld
{
    // A posed copy of the speaker's model for its portrait: both null while it cannot be built;
    // the caller closes both.
    void (*portrait)(uint32_t agent, HModel* model, HComposite* composite);
    bool (*isPlayer)(uint32_t agent);
    // The speaker's composite record (0: none) and the file id and dye of its five pieces.
    uint32_t (*look)(uint32_t agent);
    uint32_t (*piece)(uint32_t agent, unsigned slot, uint32_t* dye);
    void (*playSound)();
    FrameProc doll; // the character doll's procedure
};
void GmAgentDialogueSetWorldForTests(const GmAgentDialogueWorld* world); // null: the real clients

// The seconds a text of that many characters is shown for: 1 + 0.075 per character.
float GmDialogueTextSeconds(unsigned chars);
// The time a dialogue stays once shown: cut to 4 s while another waits, else one more second.
float GmDialogueShownSeconds(float duration, bool siblingWaiting);

uintptr_t GmAgentDialogueProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

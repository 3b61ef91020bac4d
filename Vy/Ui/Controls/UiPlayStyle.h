// The play-style choice shown before character creation: two large cards, the role-playing
// character (card 0) and the player-versus-player character (card 1). Back hands the choice back
// to the pre-game (notification UI_PLAY_STYLE_NOTIFY_BACK, the frame disables itself); Next, or a
// double-click on a card, confirms (UI_PLAY_STYLE_NOTIFY_CHOSEN with the card). Card 0 starts
// selected, so Next without touching the cards reports card 0. Interface thread.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_PLAY_STYLE_CHILD_TITLE = 1,
    UI_PLAY_STYLE_CHILD_CARDS = 2,
    UI_PLAY_STYLE_CHILD_BACK = 3,
    UI_PLAY_STYLE_CHILD_NEXT = 4,
};

enum : uint32_t
{
    UI_PLAY_STYLE_NOTIFY_BACK = 7,
    UI_PLAY_STYLE_NOTIFY_CHOSEN = 8, // wparam the card
};

uintptr_t UiPlayStyleFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

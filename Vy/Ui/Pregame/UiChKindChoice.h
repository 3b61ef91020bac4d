// The choice of the kind of character before creation: the pregame's child 2 (form
// "CharCreate-PvpPvm"), a title, two cards (0: a character of the whole game, 1: a character for
// player-against-player play only) and the buttons Back and Next. Card 0 starts selected.
//
// Notifications to the parent: UI_CH_KIND_NOTIFY_BACK after Back (the frame disables itself
// first); UI_CH_KIND_NOTIFY_CHOSEN with the selected card's index after Next or a card chosen with
// its default action (a double click or Enter).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_CH_KIND_CHILD_CARDS = 0,
    UI_CH_KIND_CHILD_TITLE = 1,
    UI_CH_KIND_CHILD_BACK = 2,
    UI_CH_KIND_CHILD_NEXT = 3,
};
enum : uint32_t
{
    UI_CH_KIND_NOTIFY_BACK = 7,
    UI_CH_KIND_NOTIFY_CHOSEN = 8, // wparam: the card's index
};

uintptr_t UiCharKindChoiceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

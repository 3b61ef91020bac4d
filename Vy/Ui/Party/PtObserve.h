// The observer party panel: while the player observes a match the party window shows a row of
// team buttons (the team switch, one button per team in team-token order, then the open-window
// button) above the roster of the selected team. The open-window button asks for the selected
// team in a window of its own.
//
// Panel messages: PT_OBSERVE_MSG_LIST_HEIGHT (out float*: the roster view's height measured
// without width), PT_OBSERVE_MSG_SHOW (const PtObserveRequest*: show that record's team).
// Notifications to the parent: PT_OBSERVE_NOTIFY_TEAM {party id} whenever a team is shown,
// PT_OBSERVE_NOTIFY_WINDOW {const PtObserveRequest*} for the open-window button,
// PT_OBSERVE_NOTIFY_CHANGED when the roster changed.
// Switch messages: PT_OBSERVE_SWITCH_MSG_SELECTED (out uint32_t*), PT_OBSERVE_SWITCH_MSG_SELECT
// (const PtObserveRequest*). A team token of no party is logged and passed over.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/GameView/GmViewInput.h"

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    PT_OBSERVE_CHILD_SWITCH = 0,
    PT_OBSERVE_CHILD_VIEW = 1,
    PT_OBSERVE_MSG_LIST_HEIGHT = 84,
    PT_OBSERVE_MSG_SHOW = 85,
    PT_OBSERVE_NOTIFY_TEAM = 7,
    PT_OBSERVE_NOTIFY_WINDOW = 8,
    PT_OBSERVE_NOTIFY_CHANGED = 9,
    PT_OBSERVE_SWITCH_MSG_SELECTED = 84,
    PT_OBSERVE_SWITCH_MSG_SELECT = 85,
    PT_OBSERVE_SWITCH_CHILD_WINDOW = 0, // team buttons are party id + 1
    PT_OBSERVE_BUTTON_MSG_ON = 85,      // wparam: on
};

constexpr float PT_OBSERVE_BUTTON = 24, PT_OBSERVE_ROW = 25, PT_OBSERVE_GAP = 1,
                PT_OBSERVE_WINDOW_GAP = 8, PT_OBSERVE_PANEL_GAP = 8;

// The open-window request: the button's screen rectangle and the selected team's party id, as
// the game view takes it.
using PtObserveRequest = GmViewPartyRequest;

// The switch's size for a width with `teams` team buttons and the open-window button.
Vec2 PtObserveSwitchMeasure(unsigned teams, float width);

uintptr_t PtObserveProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtObserveSwitchProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtObserveButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

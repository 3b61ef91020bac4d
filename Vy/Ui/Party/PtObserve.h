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
// The buttons are engine buttons (the team buttons radio buttons that act on the press). A team
// button shows its team's look: a plate of the team's colour (neutral grey for a team without
// one) with the team's guild emblem over it when the team has one, inside a frame that lights up
// while it is on; on or pushed, its face and content move by the game button's pressed offset.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/GameView/GmViewInput.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"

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
    PT_OBSERVE_BUTTON_MSG_TEAM = 95,    // wparam: party id; builds the button's look of that team
    // The buttons' art: six 32 x 32 images (0 the frame at rest, 1 on, 2 pushed, 3 under the
    // mouse; 4 the open-window button, 5 that button on) and the light over a button under the
    // mouse.
    PT_ART_OBSERVE_BUTTONS = 919600,
    PT_ART_OBSERVE_HIGHLIGHT = 919602,
};

constexpr float PT_OBSERVE_BUTTON = 24, PT_OBSERVE_ROW = 25, PT_OBSERVE_GAP = 1,
                PT_OBSERVE_WINDOW_GAP = 8, PT_OBSERVE_PANEL_GAP = 8;

// The open-window request: the button's screen rectangle and the selected team's party id, as
// the game view takes it.
using PtObserveRequest = GmViewPartyRequest;

// The switch's size for a width with `teams` team buttons and the open-window button.
Vec2 PtObserveSwitchMeasure(unsigned teams, float width);

// A team's look: a modifiable solid texture turned to the team's colour row (a little darker),
// and over it the team's guild emblem (brighter) when it has one, as one material. The caller
// closes it.
HGrMaterial PtObserveTeamMaterial(uint32_t party);

uintptr_t PtObserveProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtObserveSwitchProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtObserveButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

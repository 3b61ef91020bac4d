// Small controls of the game's windows: the badge list, the selection frame, the edit box that
// lets go of the keyboard focus, the virtual joystick and the player label.
//
// GmCtlBadgeListProc: a row of square badge icons (mode icons) scaled to the space given, 64
// units a side at most, each with its own tooltip or a shared one. Create parameter: the badge
// mask (bit i shows badge i). Messages: 84 (mask), 85 (shared tooltip flag: non-zero shows the
// icons' own tooltips), 86 (wparam -> GmBadgeText: a badge's coded tooltip text, copied).
//
// GmCtlSelectionProc: a mouse-transparent child list entries lay behind their content; it draws
// the highlight (message 84) and selection (85) border and nothing else; message 86 (lparam ->
// uint32_t) tells which it shows (GM_SELECTION_STATE_*).
//
// GmCtlEditFocusProc: the game edit box (UiCtlEditFrameProc) that clears the keyboard focus when
// editing ends by Enter, Escape or Tab (its notifications 10, 11, 12), unless its class flags
// keep it for that key (GM_EDIT_KEEP_*).
//
// GmCtlVirtualJoystickProc: an area that turns a press (mouse or touch, enabled by message 84)
// into a floating stick (child GM_JOYSTICK_CHILD_STICK, 60 x 60 around the press) that follows
// the drag and reports {v.x, v.y, output.x, output.y} to the owner (notification 7) on every
// move: v is the drag over 30 units, its length at most 1; the output is v x |v|^exponent in
// mode 1 (the response curve), else v. Notification 8 tells 1 when a press starts, 0 when it
// ends. A second finger while a stick exists is ignored.
//
// GmCtlPlayerLabelProc: a player's character name, a text control (CtlTextProc) underneath.
// Messages: 88 (player id) shows that player's name, nothing for a player the character client
// does not know; 85 (pointer to an ARGB colour) the name's colour (without one, the text
// control's 85: the colour out through lparam); 87 (effect flags) the text effects ORed with the
// style's. The other messages are the text control's. The
// names are the character client's (CharCliPlayerGetCharName) unless a test gives its own
// (GmCtlPlayerLabelSetNames). The party signs over players alone show it.
//
// Interface thread only. A badge index out of range and a second object on one frame are
// assertions.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr unsigned CHAR_BADGES = 2;

struct GmBadgeText
{
    uint32_t badgeIndex;
    const uint16_t* codedText; // null removes the badge's own tooltip
};

enum : uint32_t
{
    GM_BADGE_MSG_MASK = 84,
    GM_BADGE_MSG_TIP_PARAM = 85,
    GM_BADGE_MSG_TEXT = 86,
};

uintptr_t GmCtlBadgeListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

enum : uint32_t
{
    GM_SELECTION_MSG_HIGHLIGHT = 84,
    GM_SELECTION_MSG_SELECT = 85,
    GM_SELECTION_MSG_GET_STATE = 86,
};
constexpr uint32_t GM_SELECTION_STATE_HIGHLIGHTED = 0x1;
constexpr uint32_t GM_SELECTION_STATE_SELECTED = 0x2;
uintptr_t GmCtlSelectionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

constexpr uint32_t GM_EDIT_KEEP_ON_ENTER = 0x1;
constexpr uint32_t GM_EDIT_KEEP_ON_ESCAPE = 0x2;
constexpr uint32_t GM_EDIT_KEEP_ON_TAB = 0x4;
uintptr_t GmCtlEditFocusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

struct GmJoystickSettings
{
    uint32_t mode; // 1: the response curve
    float exponent;
};

struct GmJoystickOutput
{
    float vx, vy;
    float outputX, outputY;
};

constexpr uint32_t GM_JOYSTICK_CHILD_STICK = 1;
constexpr uint32_t GM_JOYSTICK_MSG_ENABLE = 84;  // wparam -> uint32_t enabled
constexpr uint32_t GM_JOYSTICK_NOTIFY_MOVE = 7;  // wparam -> GmJoystickOutput
constexpr uint32_t GM_JOYSTICK_NOTIFY_PRESS = 8; // wparam 1 began, 0 ended
constexpr float GM_JOYSTICK_RANGE = 30;

uintptr_t GmCtlVirtualJoystickProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlVirtualJoystickStickProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

enum : uint32_t
{
    GM_PLAYER_LABEL_MSG_COLOUR = 85,  // wparam -> uint32_t ARGB
    GM_PLAYER_LABEL_MSG_EFFECTS = 87, // wparam effect flags
    GM_PLAYER_LABEL_MSG_PLAYER = 88,  // wparam player id
};
uintptr_t GmCtlPlayerLabelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The names the labels show, by player id (null for none); null restores the character client's.
using GmPlayerNameFn = const char16_t* (*)(uint32_t player);
void GmCtlPlayerLabelSetNames(GmPlayerNameFn names);

// The cinematic effects overlay (GmCinematicEffectsProc): during an in-game cinematic the screen
// gets letterbox bars, a skip button with the count of skip votes, subtitles, caption labels and
// full-screen colour fades, each driven by the cinematic client's game-wide messages. A cinematic
// started with intro flag 0 starts from black with the intro caption, which lasts until the end.
// The skip button asks the game server to skip once (it is disabled on the press); key 302 and
// Escape press it. The button, and with it its Escape, exists only while a cinematic shows:
// before, after and once it was pressed Escape is the game view's. With the mission's player
// flag 4, key 66 turns the bars on and off. A start while a cinematic runs, or an end of one that
// did not start here (the overlay was made meanwhile), is logged and handled as far as it makes
// sense, never asserted on.
//
// GmCinematicBarHeight is the bar rule other screens use to keep clear of the bars. Texts from the
// server that are not valid coded strings are logged and not shown. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_CINE_CHILD_SKIP = 0,
    GM_CINE_CHILD_BAR_BOTTOM = 1, // the bar at y = 0
    GM_CINE_CHILD_BAR_TOP = 2,    // the bar at y = height - bar
    GM_CINE_CHILD_FADE = 3,
    GM_CINE_CHILD_CAPTION = 4,
    GM_CINE_CHILD_SKIP_COUNT = 5,
    GM_CINE_CHILD_SUBTITLE = 6,

    GM_CINE_MSG_VOTES = 0x10000075,     // {votes, total}
    GM_CINE_MSG_START = 0x10000076,     // wparam: the intro flag
    GM_CINE_MSG_SUBTITLE = 0x10000077,  // {coded text, ms}
    GM_CINE_MSG_CAPTION = 0x10000078,   // {coded title, coded subtitle, ms}
    GM_CINE_MSG_BARS = 0x10000079,      // wparam: on or off
    GM_CINE_MSG_END = 0x1000007A,
    GM_CINE_MSG_SKIP_OFF = 0x1000007B,
    GM_CINE_MSG_FADE_OUT = 0x1000007C,  // {seconds}
    GM_CINE_MSG_FADE = 0x1000007D,      // {seconds, ARGB, blend}
    GM_CINE_MSG_BAR_KEY = 0x1000008C,   // register the bar key again

    GM_CINE_TEXT_SKIP = 755,
    GM_CINE_TEXT_VOTES = 756,
    GM_CINE_TEXT_INTRO_TITLE = 47340,
    GM_CINE_TEXT_INTRO_SUB = 47341,
};

// The height of each letterbox bar for a viewport: half the band the picture loses at an aspect
// of 1.85, the band kept between an eighth and a half of the height.
float GmCinematicBarHeight(float width, float height);
// The margins {0, bar, 0, bar} of the current viewport.
Rect GmCinematicBarMargins();

uintptr_t GmCinematicEffectsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The skip request (null: the cinematic client's).
void GmCinematicSetSkipProc(void (*skip)());
// Whether the gamepad is the input (null: the frame system's).
void GmCinematicSetGamepadProc(bool (*active)());
// The skip button: the game's button that key 302 presses, showing that key's icon at its left
// while the gamepad is the input; it is framed, and Escape presses it too. Create parameter:
// CtlBtnCreateParam.
uintptr_t GmCinematicSkipButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The damage monitor ("DamageMonitor", GmDmgMonitorProc): a HUD list of the skills that recently
// damaged the player's character, one row per skill (GmDmgMonitorRowProc) with the skill's icon,
// its name and, from the second hit on, the hit count. It follows the character's damage message
// (UI_MSG_DAMAGE_TAKEN, {amount, skill}): a skill already on a row adds to it, otherwise a free
// row takes it, else a new row while the monitor has room for it, else the row idle longest. A row
// fades out GM_DMGMON_LINGER_SECONDS after its skill's last hit and is then free; rows hold while
// the player's own character lies dead (unless observing) and while the mouse is over the icon.
// A monitor whose right edge lies in the screen's right quarter mirrors its rows (icon at the
// right, tooltip opening to the left).
//
// The icon is the skill image control (GmCtlSkImage.h) with the skill tooltip. A new icon pops in
// (GmDmgMonitorPopIn): it grows from GM_DMGMON_POP_SCALE of its side to the whole side about its
// centre and from transparent to opaque over GM_DMGMON_POP_SECONDS on a smooth step, then rests.
// A skill id of 0 is ignored; one past the skill table is logged and ignored. Interface thread
// only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_DMGMON_CHILD_LIST = 0,
    GM_DMGROW_CHILD_ICON = 0,
    GM_DMGROW_CHILD_NAME = 1,
    GM_DMGROW_CHILD_COUNT = 2,
};

// Row control messages (the monitor sends them).
enum : uint32_t
{
    GM_DMGROW_MSG_RESET = 84, // the count back to 1, its text hidden
    GM_DMGROW_MSG_IDLE = 85,  // lparam -> float: seconds since the last hit
    GM_DMGROW_MSG_GET = 86,   // lparam -> GmDmgEvent: the summed amount and the skill (0: free)
    GM_DMGROW_MSG_HIT = 87,   // one hit more: the count shown
    GM_DMGROW_MSG_SET = 88,   // wparam -> GmDmgEvent: the row shows it, opaque, from now
};

constexpr float GM_DMGMON_LINGER_SECONDS = 4.75f;
constexpr float GM_DMGMON_FADE_SECONDS = 0.25f;
constexpr float GM_DMGMON_ICON_SIDE = 32;
constexpr float GM_DMGMON_COUNT_WIDTH = 25;
constexpr float GM_DMGMON_NAME_MIN_WIDTH = 100;
constexpr float GM_DMGMON_MIRROR_FROM = 0.75f; // rows mirror when the monitor's right edge lies past it
constexpr float GM_DMGMON_POP_SECONDS = 0.15f;
constexpr float GM_DMGMON_POP_SCALE = 0.85f;

struct GmDmgEvent
{
    uint32_t amount;
    uint32_t skill;
};

uintptr_t GmDmgMonitorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmDmgMonitorRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

struct GmDmgPopIn
{
    float scale;
    float opacity;
};
// The icon's pop-in the given seconds after it was made: 3t^2 - 2t^3 of the way from
// {GM_DMGMON_POP_SCALE, 0} to {1, 1}, t the share of GM_DMGMON_POP_SECONDS; {1, 1} after.
GmDmgPopIn GmDmgMonitorPopIn(float seconds);

// A row's height for the monitor's line height.
float GmDmgMonitorRowHeight(float lineHeight);

// What the monitor asks of the game; tests replace it (null: the game's).
struct GmDmgMonitorWorld
{
    bool (*holdRows)(); // the player's own character lies dead and the player does not observe
    float (*lineHeight)(unsigned frame);
};
void GmDmgMonitorSetWorld(const GmDmgMonitorWorld* world);

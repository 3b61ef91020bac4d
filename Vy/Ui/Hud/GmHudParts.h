// The procedures of the HUD's parts, by part: the game view builds its HUD from this table, and
// each part's module registers its procedure at start (GmHudPartSetProc, in Main). A part that no
// module registered is created as a stand-in that names it, so the HUD keeps its shape while its
// parts are built one by one. Interface thread only; a part of GM_HUD_PARTS or more asserts.
#pragma once

#include "Engine/Frame/Frame.h"

enum GmHudPart : unsigned
{
    GM_HUD_PART_OBSERVE_AUTO,       // observer auto-camera panel
    GM_HUD_PART_OBSERVED_PARTIES,   // observed parties
    GM_HUD_PART_CHAT,               // chat window
    GM_HUD_PART_DAMAGE_MONITOR,
    GM_HUD_PART_DISTRICT,           // district selector
    GM_HUD_PART_NET_STATUS,         // network status indicator
    GM_HUD_PART_CLOCK,
    GM_HUD_PART_MISSION_STATUS,     // held by the placement container "MissionStatus"
    GM_HUD_PART_PERF,               // performance graph
    GM_HUD_PART_SKILL_MONITOR,
    GM_HUD_PART_START_MENU_BAR,
    GM_HUD_PART_TARGET,
    GM_HUD_PART_START_MENU_ICON,    // a start-menu shortcut icon
    GM_HUD_PART_BUNDLE,             // carried bundle
    GM_HUD_PART_JOYSTICK,           // virtual joystick (touch HUD)
    GM_HUD_PART_CAMERA_SWIPE,       // touch camera zone
    GM_HUD_PART_ACTION_CLUSTER,     // touch action buttons
    GM_HUD_PART_SKIN_BUTTON,        // the game skin's button
    GM_HUD_PART_COMPASS,
    GM_HUD_PART_EFFECTS,            // effect icons
    GM_HUD_PART_LEVEL_PROGRESS,     // experience bar
    GM_HUD_PART_MISSION_PROGRESS,
    GM_HUD_PART_PROXIMITY,          // proximity interactions (gamepad)
    GM_HUD_PART_SKILL_BAR,
    GM_HUD_PART_SKILL_WARMUP,
    GM_HUD_PART_SKILL_UPKEEP,       // maintained effects
    GM_HUD_PART_STAT_ENERGY,
    GM_HUD_PART_STAT_HEALTH,
    GM_HUD_PART_TEXT_BUTTON,        // the game skin's text button
    GM_HUD_PART_WEAPON_BAR,
    GM_HUD_PART_TASK_TRACKER,
    GM_HUD_PART_CONFIRM_BOX,        // the game skin's confirmation box
    GM_HUD_PART_WORLD_MAP,          // full-screen world map
    GM_HUD_PART_MONOLOGUE,          // speech over an agent
    GM_HUD_PART_DIALOGUE_ITEM,      // an NPC's line in a dialogue queue
    GM_HUD_PART_HINT_ITEM,          // a hint in the hint queue
    GM_HUD_PART_NOTIFY_ITEM,        // a notice in the notification queue
    GM_HUD_PART_UNLOCK_ITEM,        // an unlock notice
    GM_HUD_PART_PROMOTION,          // store promotion or hint box
    GM_HUD_PART_COMPLETION,         // quest-complete announcement
    GM_HUD_PART_SCORE_SUMMARY,
    GM_HUD_PART_NOTICE_BLURB,       // the server's notices in the "Blurb" queue
    GM_HUD_PART_CINEMATIC,          // cinematic bars, skip button, subtitles and fades
    GM_HUD_PART_ANIM_MONITOR,       // the diagnostic animation monitor, made on the first report
    GM_HUD_PART_FLOAT_NUMBER,       // a floating model number over an agent
    GM_HUD_PART_FLOAT_TEXT,         // a floating model text over an agent
    GM_HUD_PART_PARTY_TAG,          // another player's party tag over the agent
    GM_HUD_PART_COLOR_OVERLAY,      // the screen's colour overlay
    GM_HUD_PART_PARTY_WINDOW,       // the party window
    GM_HUD_PART_PARTY_WINDOW_MOBILE, // the party window of the touch HUD
    GM_HUD_PART_PARTY_REDIRECT,     // the party's redirect box
    GM_HUD_PART_GOLD_PROMPT,        // how much gold to drop
    GM_HUD_PART_CONTROL_PANEL,      // the game's control panel, as a panel or as a dialog
    GM_HUD_PARTS,
};

// The part's name as its stand-in shows it.
const char16_t* GmHudPartName(GmHudPart part);
// The registered procedure, or null.
FrameProc GmHudPartGetProc(GmHudPart part);
// The registered procedure, or the stand-in naming the part.
FrameProc GmHudPartProc(GmHudPart part);
void GmHudPartSetProc(GmHudPart part, FrameProc proc);
void GmHudPartsResetForTests();

// The stand-in of a part not part of this build: a small dark box with the part's name. Its
// create parameter is passed on untouched; its part is read from the user data set right after
// creation (GmHudStandInSetPart), the name shown until then is the frame's own.
uintptr_t GmHudStandInProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The part a frame made by GmHudPartProc stands for, or GM_HUD_PARTS for a real part.
GmHudPart GmHudStandInGetPart(unsigned frame);
void GmHudStandInSetPart(unsigned frame, GmHudPart part);

// What the game view asks of the start menu and the touch controls when it builds and lays out
// the HUD; registered with their procedures (null members: none shown, the touch grid 4 x 5).
struct GmHudPartFns
{
    bool (*startItemShown)(unsigned item);
    bool (*shortcutShown)(unsigned item);
    // Creates item's shortcut icon as child `code` of `parent`, placed from the item's window
    // preference; its frame.
    unsigned (*createShortcut)(unsigned item, unsigned parent, uint32_t code);
    void (*clusterGrid)(unsigned* rows, unsigned* columns);
    // Shows a mission label (area name, mission text) over the view from its record.
    void (*labelShow)(unsigned view, const void* record);
    // What the view shows once on entering, after an opening cinematic: a team match's
    // introduction of its teams (nothing on other maps); its frame or 0.
    unsigned (*entryShow)(unsigned view);
};
constexpr unsigned GM_HUD_CLUSTER_COLUMNS = 4, GM_HUD_CLUSTER_ROWS = 5;
const GmHudPartFns& GmHudPartGetFns();
void GmHudPartSetFns(const GmHudPartFns& fns);

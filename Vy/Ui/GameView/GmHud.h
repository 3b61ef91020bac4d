// The HUD: every permanent child of the game view, built once when the view is created, in a
// fixed order, each with its frame name (the form entry that lays it out), title, styles, depth
// and create parameter. Observers get a small HUD of their own; players the desktop HUD, or the
// touch HUD when the server's feature switch "MobileHUD" is on (its children have no names and
// are placed by GmViewLayoutMobile on every layout of the view). Also here: the HUD layout
// preferences (which elements the player moved or switched off), the start-menu shortcut icons,
// the proximity-interaction panel that appears while the gamepad is used, the touch button and
// the confirmation box for leaving observation.
//
// The children's procedures come from their parts (Vy/Ui/Hud/GmHudParts.h); a part not built yet
// is a stand-in naming it. What the HUD asks of the game beyond the view's own world goes through
// GmHudWorld, which tests replace. Interface thread only.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Ui/Hud/GmHudParts.h"

// Child codes the HUD creates (see GmView.h for the others).
enum : uint32_t
{
    GM_HUD_CHILD_ANIM_MONITOR = 0,
    GM_HUD_CHILD_PERF = 7,
    GM_HUD_CHILD_BUNDLE = 11,
    GM_HUD_CHILD_CAMERA_SWIPE = 12,
    GM_HUD_CHILD_CHAT = 13,
    GM_HUD_CHILD_COMPASS = 14,
    GM_HUD_CHILD_DAMAGE_MONITOR = 15,
    GM_HUD_CHILD_CLOCK = 16,
    GM_HUD_CHILD_EFFECTS = 77,
    GM_HUD_CHILD_DISTRICT = 78,
    GM_HUD_CHILD_NET_STATUS = 79,
    GM_HUD_CHILD_INPUT_GUIDE = 82,
    GM_HUD_CHILD_JOYSTICK = 84,
    GM_HUD_CHILD_LEVEL_PROGRESS = 85,
    GM_HUD_CHILD_MISSION_PROGRESS = 90,
    GM_HUD_CHILD_MISSION_STATUS = 91,
    GM_HUD_CHILD_ACTION_CLUSTER = 93,
    GM_HUD_CHILD_TOUCH_BUTTON_A = 94,
    GM_HUD_CHILD_TOUCH_BUTTON_B = 95,
    GM_HUD_CHILD_OBSERVE_AUTO = 96,
    GM_HUD_CHILD_OBSERVE_EXIT = 97,
    GM_HUD_CHILD_OBSERVED_PARTIES = 98,
    GM_HUD_CHILD_PROXIMITY = 102,
    GM_HUD_CHILD_NPC_DIALOGUE1 = 103,
    GM_HUD_CHILD_NPC_DIALOGUE2 = 104,
    GM_HUD_CHILD_BLURB = 105,
    GM_HUD_CHILD_HINT = 106,
    GM_HUD_CHILD_NOTIFY_TEXT = 107,
    GM_HUD_CHILD_SKILL_BAR = 112,
    GM_HUD_CHILD_SKILL_MONITOR = 113,
    GM_HUD_CHILD_SKILL_UPKEEP = 114,
    GM_HUD_CHILD_SKILL_WARMUP = 115,
    GM_HUD_CHILD_STAT_ENERGY = 119,
    GM_HUD_CHILD_STAT_HEALTH = 120,
    GM_HUD_CHILD_START_MENU_BAR = 121,
    GM_HUD_CHILD_TARGET = 122,
    GM_HUD_CHILD_TASK_TRACKER = 123,
    GM_HUD_CHILD_WEAPON_BAR = 125,
    GM_HUD_CHILD_SHORTCUT_FIRST = 126, // start-menu item n's shortcut is 126 + n
};

constexpr unsigned GM_HUD_START_ITEMS = 17;
constexpr uint32_t GM_HUD_LIST_WORD = 147;
constexpr uint32_t GM_HUD_PROXIMITY_FILTER_GAME = 1777;
constexpr uint32_t GM_HUD_PROXIMITY_FILTER_OUTPOST = 1696;
constexpr uint32_t UI_MSG_PROXIMITY_NOTICE = 0x1000014d;

// What the HUD asks of the game; the real client by default.
struct GmHudWorld
{
    bool (*feature)(unsigned feature); // the server's feature switches (FEATURE_*)
    bool (*perf)();                    // the command-line flag "perf"
    // {mission, territory, district language, district}
    void (*district)(uint32_t info[4]);
    bool (*auxBagHasItems)(); // the inventory bag in slot 6
    bool (*chapter5Mission)();
    bool (*gamepadActive)(); // the gamepad is the active input
    void (*interactionFilter)(uint32_t bits, bool add); // the agent view's interaction filter
    float (*effectIconSize)();
    void (*autoTargetMode)(bool gamepad); // the agent view's automatic targeting follows the input
};
const GmHudWorld& GmHudWorldGet();
void GmHudWorldSetForTests(const GmHudWorld* world); // null: the real one

// The HUD layout list the options' HUD layout dialog edits.
struct GmHudLayoutList
{
    uint32_t view;
    uint32_t count;
    const uint32_t* codes;
    const uint32_t* kinds;
    const uint32_t* windowPrefs;
    uint32_t word; // GM_HUD_LIST_WORD
};
constexpr unsigned GM_HUD_DESKTOP_ELEMENTS = 29;
constexpr unsigned GM_HUD_OBSERVER_ELEMENTS = 9;

void GmViewCreateHud(unsigned view);
void GmViewCreatePlayerHud(unsigned view);
// The HUD's parts of the controlled agent (skill bar, effects, upkeep, health and energy) take
// the agent the player now controls: the view, and so the HUD, is made before the agent is known.
void GmViewHudSetAgent(unsigned view, uint32_t agent);
void GmViewCreateShortcuts(unsigned view);
void GmViewCustomizeGetList(unsigned view, GmHudLayoutList* list);
// Applies element index's layout preference: its placement and whether it shows. 0 when the
// view has no such child.
int GmViewCustomizeApply(unsigned view, unsigned index);
void GmViewCustomizeApplyAll(unsigned view);
void GmViewLayoutMobile(unsigned view, const Vec2& size);
void GmViewProximityUpdate(unsigned view, bool applyForm);
// The gamepad became the input or stopped being it: the agent view's automatic targeting and the
// proximity panel follow.
void GmViewGamepadActiveChanged(unsigned view);
// A pending proximity notice; the queue is drained, newest first, when the panel goes.
void GmViewProximityQueue(uint32_t word0, uint32_t word1, uint32_t word2);
bool GmViewProximityShown();
// Forgets the panel and its pending notices (each map starts without them).
void GmViewProximityClear();
bool GmViewGamepadFeature();
uintptr_t GmViewTouchButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
void GmViewObserveExitConfirm(unsigned view);
// A confirmation box of the game skin as child `code` (styles given) with a coded text and the
// accept and cancel captions; it notifies 12 accepted, 10 cancelled. 0 when it was not made.
unsigned GmViewConfirmBox(unsigned view, uint32_t styles, uint32_t code, const uint16_t* text);
// A HUD part as child `code`: its procedure, or a stand-in naming it.
unsigned GmViewCreatePart(unsigned view, uint32_t styles, uint32_t code, GmHudPart part, uintptr_t createParam);
void GmHudResetForTests();

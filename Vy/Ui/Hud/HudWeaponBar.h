// The weapon bar ("WeaponBar", GmWeaponBarProc): one weapon set slot (GmWeaponSlot.h: the set's
// weapons and its key) per set the player shows (character preferences 13 to 16), holding the
// slots' shared background while it lives. A click, a key command (message
// GM_WEAPON_BAR_MSG_SELECT) or a cycle command (GM_WEAPON_BAR_MSG_CYCLE) asks the game server to
// switch (game-server message 50); the slots show the requested set, which stays pending, and
// every further request is ignored, until the item client reports the active set
// (ITEM_MSG_EQUIP_SET_ACTIVE) or a refusal (ITEM_MSG_EQUIP_SET_RESET), after which they show the
// current set. Choosing the active set again drops a carried bundle; with the chat's call key held
// the set's weapons are shown to the party (game-server message 37) either way.
//
// The slots overlap by a quarter cell in a grid of 4 x 1, 2 x 2 or 1 x 4 (the one whose aspect
// is nearest the space's), filled from the top row down. What it asks of the game goes through
// HudWorld. A set of 4 or more asserts. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr unsigned WEAPON_BAR_SETS = 4;
constexpr int WEAPON_BAR_NONE = -1;
constexpr float WEAPON_BAR_SLOT_STEP = 0.75f;

enum : uint32_t
{
    GM_WEAPON_BAR_MSG_SELECT = 84, // wparam set
    GM_WEAPON_BAR_MSG_CYCLE = 85,  // wparam: non-zero next, zero previous
    GM_WEAPON_BAR_MSG_GET_STATE = 86, // answers the GmWeaponBarState
    // A row of four equal slots over the whole frame (the mobile cluster's weapon row).
    GM_WEAPON_BAR_STYLE_ROW = 0x1000,
    GM_WEAPON_BAR_SLOT_FIRST = 0x10000000,
    GM_WEAPON_BAR_PREF_FIRST = 13, // the set's show preference is 13 + set
    GM_WEAPON_SLOT_NOTIFY_CLICK = 7,
};

struct GmWeaponBarGrid
{
    unsigned columns, rows;
    float cell;
};

// The bar's state without its frame: what the bar does for each request and message.
struct GmWeaponBarState
{
    unsigned current = 0;
    int pending = WEAPON_BAR_NONE;

    void Reset(); // the item client's active set, nothing pending
    // Returns true when a switch was requested.
    bool SelectSet(unsigned set);
    bool CycleSet(bool next);
    // The item client's reports; true when the current set changed.
    bool OnSetChanged(unsigned set);
    void OnSetFailed();
};

uint32_t GmWeaponBarSlotCode(unsigned set);
GmWeaponBarGrid GmWeaponBarCalcGrid(float width, float height);
uintptr_t GmWeaponBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The bar's state (null when the frame is not a weapon bar).
const GmWeaponBarState* GmWeaponBarGetState(unsigned frame);

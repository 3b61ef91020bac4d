// The proximity interaction list (GmProximityListProc): while the gamepad is the input, the game
// view shows the agents the proximity tracker lists (GmProximity.h) as rows of an icon and the
// agent name label (GmNamePlate.h). One row is selected whenever the list is not empty; key 312
// moves the selection to the next row, key 311 asks the parent (notification GM_PROXLIST_NOTIFY_PERFORM, lparam ->
// GmProximityEntry) to carry out the selected agent's world action. Every change of the
// selection is broadcast as GM_PROXIMITY_SELECTED ({0, 0}: none). The key icon of 312 shows
// beside the rows only with two rows or more while the gamepad is active.
//
// GmProximitySelection is the list's bookkeeping without frames (rows, codes, the selected
// index); the window follows it. The game is reached through GmProximityListWorld (the real
// clients by default). Interface thread only.
#pragma once

#include "Vy/Ui/Hud/GmProximity.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"

#include <cstdint>
#include <vector>

enum : uint32_t
{
    GM_PROXIMITY_SELECTED = 0x10000146, // wparam -> GmProximityEntry
    GM_PROXLIST_CHILD_KEY_ICON = 0,
    GM_PROXLIST_CHILD_ITEMS = 2,
    GM_PROXLIST_KEY_INTERACT = 311,
    GM_PROXLIST_KEY_NEXT = 312,
    GM_PROXLIST_NOTIFY_PERFORM = 7,
    GM_PROXLIST_TITLE = 79569,
    // Art: the row (256 x 64), the talk icons (32 x 16 in 64 x 32), the use icons (64 x 64).
    GM_PROXLIST_ART_ROW = 898000,
    GM_PROXLIST_ART_TALK = 898001,
    GM_PROXLIST_ART_USE = 898002,
};

constexpr float GM_PROXLIST_ITEM_HEIGHT = 28.8f;
constexpr float GM_PROXLIST_KEY_SIDE = 28;

// The rows and the selection. Each change says what the window must do with it.
struct GmProximitySelection
{
    struct Row
    {
        GmProximityEntry entry;
        uint32_t code;
    };
    // What a change did: the rows whose selected flag went off and on (-1 none), the code of a
    // removed row, and whether the selection is to be broadcast (with `selected` then current;
    // -1 broadcasts {0, 0}).
    struct Change
    {
        int deselected = -1;
        int newlySelected = -1;
        bool broadcast = false;
        bool removed = false;
        uint32_t removedCode = 0;
    };

    // A new row at the end (codes count up and are never reused); selects row 0 when nothing was.
    Change Add(const GmProximityEntry& entry);
    // The first row of the agent goes; the selection stays on the row it was on, moves to the row
    // that took the removed one's place, or to the new last row.
    Change Remove(uint32_t agent);
    // The next row (from none, the first); nothing when empty.
    Change Next();
    Change Select(int index);
    // The selected entry, or null.
    const GmProximityEntry* Selected() const;

    std::vector<Row> rows;
    int selected = -1;
    uint32_t nextCode = 0;
};

struct GmProximityListWorld
{
    bool (*valid)(uint32_t agent);
    bool (*gamepadActive)();
    // The key or button icon of a key action; false when it has none.
    bool (*hotkeyIcon)(uint32_t action, HFrameImageList* list, unsigned* cell);
    uint32_t (*agentItem)(uint32_t agent);   // the item an item agent shows, 0 for none
};

void GmProximityListSetWorld(const GmProximityListWorld* world); // null: the real clients

uintptr_t GmProximityListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// One row of the list; create parameter -> GmProximityEntry. Message 84: wparam the selected flag.
uintptr_t GmProximityItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

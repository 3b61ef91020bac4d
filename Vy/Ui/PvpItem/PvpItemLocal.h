// What the PvP item window, its pages and lists share: the entries' create record and messages.
#pragma once

#include "Vy/Ui/PvpItem/PvpItem.h"

enum : uint32_t
{
    PVP_ENTRY_MSG_GET_ID = 84,       // lparam -> uint32_t
    PVP_ENTRY_MSG_SET_SELECTED = 85, // wparam 0 or 1
    PVP_ENTRY_MSG_REFRESH = 86,
    PVP_ENTRY_MSG_SORT_KEY = 87,     // lparam -> PvpItemSortKey
    PVP_ENTRY_NOTIFY_PRESSED = 7,    // wparam id
    PVP_ENTRY_NOTIFY_DOUBLE = 8,     // wparam id
    PVP_ENTRY_NOTIFY_LOADED = 9,
};

struct PvpItemEntryCreate
{
    uint32_t agent;
    uint32_t id;   // the row index; 0 the held item, or no upgrade
    uint32_t held; // the item entry 0 of an item list shows (0 none)
    uint32_t slot;
    uint32_t upgrade; // 1 an upgrade list's entry
};

// The inventory of an agent (the controlled character's or a hero's), and the item it holds in a
// slot; 0 for none.
uint32_t PvpItemHeldItem(uint32_t agent, uint32_t slot);
uint32_t PvpItemFlags(uint32_t item);

// PvP item creation: the window (PvpItemCreateProc, the game view's "PvpItemCreate" row) in which
// the player picks, for the own character or a hero, an item of the PvP catalogue in one of eight
// equipment kinds, up to three upgrades and a colour, and asks the server to make it (game message
// 134); and its lists (PvpItemListProc): the catalogue items of a kind, or the upgrades of one
// upgrade kind that fit an item type, each row a PvpItemListEntryProc.
//
// The window is built only for a local player with character flag 11. It enables its create
// button once the account's PvP unlocks and the agent's equipment record have arrived and
// the current page has a choice; the server answers with a new equipment record, which refreshes
// every page. Upgrades the account has not unlocked are listed, drawn disabled and cannot be
// chosen.
//
// The rules below are pure (they read only the constant tables, and the account's unlocks where
// said) so that tests can check them as tables. Interface thread only. A list set up with a slot
// or profession past the tables, or a kind past 7 asked for its slot, asserts.
#pragma once

#include "Engine/Frame/Frame.h"

#include <vector>

enum : uint32_t
{
    PVP_ITEM_KINDS = 8,
    PVP_ITEM_NO_KIND = 8,
    PVP_ITEM_NO_TYPE = 46,
    PVP_ITEM_NO_PROFESSION = 11,
    PVP_ITEM_NO_SLOT = 9,
    PVP_ITEM_FLAG_MADE = 0x10000000, // item flag: made as a PvP item
    PVP_ITEM_FLAG_KEPT = 0x10,       // item flag: the slot keeps this item
    PVP_ITEM_MASK_ALL = 0xFFFFFFFF,
    PVP_ITEM_MASK_UPGRADE_1 = 0x10000,
    PVP_ITEM_MASK_UPGRADE_2 = 0x100000,
    PVP_ITEM_MASK_UPGRADE_3 = 0x4000000,
    PVP_ITEM_REQUEST_EQUIP = 0,  // the request's final byte when the item goes to its slot
    PVP_ITEM_REQUEST_BAG = 255,  // ... and when it goes to the bag
};

// List messages and notification.
enum : uint32_t
{
    PVP_LIST_MSG_GET_SELECTION = 84, // lparam -> int32_t, -1 none
    PVP_LIST_MSG_HAS_ENTRIES = 85,   // lparam -> uint32_t
    PVP_LIST_MSG_SELECT = 86,        // wparam id, without notification
    PVP_LIST_MSG_SETUP = 87,         // wparam -> PvpItemListSetup
    PVP_LIST_MSG_REFRESH = 88,       // every entry refreshes
    PVP_LIST_NOTIFY_SELECTED = 7,    // wparam id
};

struct PvpItemListCreate
{
    uint32_t agent;
    uint32_t mask;    // the row mask bits the list accepts
    uint32_t upgrade; // 0 an item list, 1 an upgrade list
};

struct PvpItemListSetup
{
    uint32_t agent;
    uint32_t kind;
    uint32_t itemType;
    uint32_t profession;
    uint32_t slot;
};

uintptr_t PvpItemCreateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PvpItemListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PvpItemListEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Rules ------------------------------------------------------------------------------------

bool PvpItemTypeFitsKind(uint32_t kind, uint32_t type); // false for a kind past 7
uint32_t PvpItemKindSlot(uint32_t kind);
// The item type standing for what a slot holds when the equipment record names no PvP item.
uint32_t PvpItemSlotDefaultType(uint32_t slot);
// Whether an upgrade row made for rowType fits an item of listType.
bool PvpItemUpgradeFits(uint32_t listType, uint32_t rowType);
// A bit of an unlock bit array is clear (also past its words); PvpItemUnlockIsLocked asks it of
// the account's PvP unlocks.
bool PvpItemBitClear(const std::vector<uint32_t>& bits, uint32_t index);
bool PvpItemUnlockIsLocked(uint32_t unlockIndex);

// The catalogue rows a list shows, in row order (without entry 0). `controlled`: the list's agent
// is the controlled character (a hero's armour lists no items).
std::vector<uint32_t> PvpItemFillIds(const PvpItemListSetup& setup, uint32_t mask, bool upgrade, bool controlled);

// What a row is sorted by: its group (0 first), then its order.
struct PvpItemSortKey
{
    uint32_t group;
    uint32_t order;
};
bool PvpItemSortsAfter(const PvpItemSortKey& a, const PvpItemSortKey& b);
// Items: entry 0, then those whose requirement the agent meets, then the rest, by index.
PvpItemSortKey PvpItemItemSortKey(uint32_t id, bool hasRequirement, bool met);
// Upgrades: unlocked ones (and entry 0) before locked ones, by the row's unlock id.
PvpItemSortKey PvpItemUpgradeSortKey(uint32_t id, bool locked);

// Selecting an id in a list whose entries are, in list order, {id, shown}.
struct PvpItemEntryShown
{
    uint32_t id;
    bool shown;
};
struct PvpItemSelectResult
{
    int32_t selection;
    bool notify;      // the list tells its parent ...
    int32_t notified; // ... this id
};
PvpItemSelectResult PvpItemSelect(const std::vector<PvpItemEntryShown>& entries, int32_t current, int32_t id,
                                  bool notify);

// An entry counts as loaded once every text it has is decoded (bit 1 the name, bit 2 the second
// text; an entry without a second text waits for its name alone).
constexpr uint32_t PVP_ENTRY_DECODED_NAME = 0x2, PVP_ENTRY_DECODED_SECOND = 0x4;
bool PvpItemEntryLoaded(uint32_t decodedBits, bool hasSecond);

// The page a window opens on for the type of its agent's weapon (PVP_ITEM_NO_TYPE: none).
uint32_t PvpItemWeaponPage(uint32_t weaponType);
// Whether a page shows its colour picker (profession PVP_ITEM_NO_PROFESSION: unknown).
bool PvpItemColorPickShown(bool controlled, uint32_t kind, uint32_t profession);
// Whether the create button may be pressed: the equipment record and the unlocks arrived and the
// current page has a choice (its item list a selection).
bool PvpItemCreateEnabled(bool specReady, bool unlocksReady, int32_t pageSelection);

// A page's choice and what the request made of it carries.
struct PvpItemChoice
{
    uint32_t item;
    uint32_t upgrades[3];
    uint32_t color;
};
struct PvpItemRequest
{
    uint32_t item;
    unsigned upgradeCount;
    uint32_t upgrades[3];
    uint32_t color;
    uint32_t slot;
    uint32_t extra;
};
// toSlot: the item goes to the kind's slot (the tick box hidden, or ticked).
PvpItemRequest PvpItemMakeRequest(const PvpItemChoice& choice, uint32_t kind, bool toSlot);

// The colour codes of the picker, by index.
constexpr unsigned PVP_ITEM_COLORS = 8;
extern const uint32_t kPvpItemColors[PVP_ITEM_COLORS];

// The item client's context and records (module-internal).
#pragma once

#include "Base/Rtl/Array.h"
#include "Vy/Account/AcctTemplate.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Item/ItemName.h"
#include "Vy/Item/ItemTimer.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

// Holds the item state as plain records that point at one another, plus the calls that change
// them. An item names the bag that holds it, a bag names its inventory and keeps its items by
// slot, and an inventory keeps its bags by bag slot. The context holds the tables through which
// ids are turned into these records. The links are raw pointers kept in both directions, so a
// change to one side has to be matched on the other.
enum : uint32_t
{
    ITEM_FLAG_INTERNAL_ASSIGNED = 0x1,
    ITEM_FLAG_INTERNAL_DETAIL_HIGH = 0x2,
    ITEM_FLAG_INTERNAL_INVENTORY = 0x4,
    ITEM_ID_LIMIT = 0x100000,   // item ids at or past this are refused
    ITEM_BAG_KIND_BASIC = 1,
    ITEM_BAG_KIND_EQUIP = 2,
    ITEM_BAG_KIND_AUX = 3,
    ITEM_BAG_KIND_STORAGE = 4,
    ITEM_BAG_KIND_SINGLE = 5,
    // The bag kinds above are values of one field, while the internal flags are single bits that
    // can be combined.
    ITEM_CODES_MAX = 64,
    ITEM_FORMULA_NONE = 1498,
    ITEM_PROFESSION_NONE = 11,
};

struct ItemBag;
struct ItemInventory;

struct ItemRec
{
    uint32_t id = 0;
    uint32_t agentId = 0;
    // Set only when the item is itself a bag; ItemBag::bagItem is the link back. Do not confuse it
    // with parentBag: a bag item can have both.
    ItemBag* bag = nullptr;       // the bag a bag item forms
    ItemBag* parentBag = nullptr; // the bag that holds the item
    std::vector<uint32_t> code;   // ends with ITEM_CODE_TERMINATOR; empty without details
    TArray<uint16_t> customText;
    ItemCliData data = {};
    uint32_t auxValue = 0;
    TArray<uint16_t> description;
    TArray<uint16_t> nameCode;
    TArray<uint16_t> name;
    TArray<uint16_t> nameSingle;
    uint32_t internalFlags = 0;
    uint32_t price = 0;
    // The marker is not zero, so formula 0 stays distinct from having none; profession works the
    // same way with 11.
    uint32_t formula = ITEM_FORMULA_NONE;
    uint32_t formulaArg = 0;
    uint32_t quantity = 1;
    uint32_t equipSetMask = 0;
    uint32_t profession = ITEM_PROFESSION_NONE;
    uint32_t slot = 0;

    bool IsDetailed() const { return internalFlags & ITEM_FLAG_INTERNAL_DETAIL_HIGH; }
    bool IsAssigned() const { return internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED; }
    bool IsInInventory() const { return internalFlags & ITEM_FLAG_INTERNAL_INVENTORY; }
    // The fallback is returned when the item has no such word, which lets a getter choose its own
    // "none" value, such as 41 for the element.
    uint32_t FindCodeArg(unsigned code, uint32_t fallback) const;
    uint32_t FindCodeValue(unsigned code, uint32_t fallback) const;
    ItemInventory* GetInventory() const;
};

struct ItemBag
{
    // The default lies outside the ITEM_BAG_KIND_* values 1 to 5, and slot starts at 21, "no bag
    // slot", so a new bag matches no kind and no place.
    uint32_t type = 7;
    uint32_t slot = ITEM_BAG_SLOTS;
    uint32_t id = 0;
    ItemRec* bagItem = nullptr;
    uint32_t itemCount = 0;
    ItemInventory* inventory = nullptr;
    // One entry per slot, null where empty, so the size is the capacity and not the number of
    // items held; itemCount is kept separately.
    std::vector<ItemRec*> items;
    unsigned index = 0; // in the bag table

    // Answers null both for an empty slot and for one past the capacity: in a bag of 5, slot 5
    // gives null without touching the vector.
    ItemRec* GetItem(unsigned at) const { return at < items.size() ? items[at] : nullptr; }
};

// The members have no defaults, so value-initialise a new one; otherwise ready is indeterminate.
struct ItemEquipSpec
{
    AccountTemplateDataEquip equip;
    uint32_t ready;
};

struct ItemInventory
{
    uint32_t id = 0;
    ItemBag* bag[ITEM_BAG_SLOTS] = {};
    ItemBag* bagEquip = nullptr;
    ItemRec* bundleItem = nullptr;
    uint32_t storagePaneCount = 0;
    // Indexed by set, 0 to 3, then by one of two places in the pair. These pointers do not own the
    // items, so a destroyed item must not stay here.
    ItemRec* equipSets[ITEM_PLAYER_EQUIP_SETS][2] = {};
    uint32_t activeEquipSet = 0;
    std::unique_ptr<ItemEquipSpec> equipSpec;
    uint32_t isOther = 0;
    uint32_t gold = 0;
    uint32_t storageGold = 0;
};

struct ItemAssignTimer;

struct ItemFileTable
{
    std::map<uint32_t, uint32_t> files; // file id -> ready
    std::vector<uint32_t> pending;      // item ids to announce
    bool callbackArmed = false;
    bool notifyEnabled = false;
};

struct ItemMarketEntry
{
    uint32_t key, b, c, time;
};
struct ItemMarketList
{
    std::vector<ItemMarketEntry> entries;
    uint32_t tag = 0;
};

struct ItemCliContext
{
    std::map<uint32_t, ItemAssignTimer*> assignTimers;
    std::vector<ItemBag*> bags;
    std::vector<unsigned> releasedBags;
    // Indexed by book, then page, then one of the four texts; check both sizes before indexing.
    std::vector<std::vector<std::array<TArray<uint16_t>, 4>>> bookTexts;
    ItemFileTable fileTable;
    std::vector<ItemRec*> items;
    std::map<uint32_t, ItemInventory*> inventories;
    // Also a plain pointer, so it must not outlive the inventory it points to.
    ItemInventory* playerInventory = nullptr;
    // Entries wait here because ItemMarketAppend is not told a list; ItemMarketCommit names the
    // list and its tag.
    std::vector<ItemMarketEntry> marketPending;
    std::unique_ptr<ItemMarketList> market[ITEM_MARKET_LISTS];
    ItemNameComposer composer;
    // Shared by all callers in the context, so a later call can overwrite a text returned earlier.
    TArray<uint16_t> scratchName, scratchSingle, scratchDesc; // texts handed to callers
};

ItemCliContext* ItemCliGetContext();
ItemRec* ItemFind(uint32_t id);
ItemBag* ItemBagFind(uint32_t bagId);
ItemInventory* ItemInventoryFind(uint32_t id);
void ItemSend(const void* record, unsigned bytes);
// The words live only until the end of the calling statement, so a receiver must copy what it
// wants to keep.
void ItemBroadcast(uint32_t msg, std::initializer_list<uint32_t> words);
void ItemBroadcastValue(uint32_t msg, uintptr_t value);
void ItemViewNotify(uint32_t op, uint32_t agent, uint32_t arg);

// Records.
ItemRec* ItemCreate(uint32_t id);
void ItemDestroy(ItemRec* item);
void ItemRebuildTexts(ItemRec* item, bool all);
void ItemNotifyChanged(ItemRec* item);
ItemBag* ItemBagNew();
void ItemBagRelease(ItemBag* bag);

// Inventories (ItemInventory.cpp).
ItemInventory* ItemInventoryCreate(uint32_t id, uint32_t isOther);
void ItemInventoryDestroy(ItemInventory* inv);
void ItemInvAddBag(ItemInventory* inv, ItemBag* bag);
void ItemInvSetBag(ItemInventory* inv, ItemBag* bag, unsigned bagSlot);
void ItemInvRemoveBag(ItemInventory* inv, ItemBag* bag);
void ItemInvRemoveBasicBag(ItemInventory* inv, ItemBag* bag);
void ItemInvSwapBagSlots(ItemInventory* inv, unsigned slot1, unsigned slot2);
void ItemInvCompactBag(ItemInventory* inv, ItemBag* bag);
void ItemInvResizeBag(ItemInventory* inv, ItemBag* bag, unsigned capacity);
void ItemInvAddItem(ItemInventory* inv, ItemRec* item, ItemBag* bag, unsigned slot);
void ItemInvRemoveFromBag(ItemInventory* inv, ItemRec* item, ItemBag* bag, unsigned slot);
void ItemInvRemoveItem(ItemInventory* inv, ItemRec* item);
void ItemInvMoveItem(ItemInventory* inv, ItemRec* item, ItemBag* bag, unsigned slot);
void ItemInvSwapItems(ItemInventory* inv, ItemRec* item1, ItemRec* item2);
void ItemInvSetEquipSet(ItemInventory* inv, unsigned set, ItemRec* item0, ItemRec* item1);
void ItemInvSetActiveEquipSet(ItemInventory* inv, unsigned set);
void ItemInvDropFromEquipSets(ItemInventory* inv, ItemRec* item);
void ItemInvSetBundle(ItemInventory* inv, ItemRec* item);
uint32_t ItemInvIsShown(const ItemInventory* inv, const ItemRec* item);
// The amount is signed and wider than the 32-bit balances, so a change of up to 4294967295 either
// way can be passed without wrapping.
void ItemInvAddGold(ItemInventory* inv, int64_t amount, bool storage);
unsigned ItemInvFirstBasicBagWithRoom(const ItemInventory* inv);

// Assignment, item agents, files, books and market lists (ItemAssign.cpp).
void ItemAssign(ItemRec* item, uint32_t assignee, uint32_t delay);
void ItemUnassign(ItemRec* item);
void ItemAgentRegister();
void ItemFileRegister(uint32_t item, unsigned count, const uint32_t* fileIds);
void ItemFileRequestComposite(uint32_t compositeItem);
void ItemFileReset();
void ItemMarketAppend(uint32_t key, uint32_t b, uint32_t c, uint32_t age);
void ItemMarketCommit(uint32_t list, uint32_t tag);
void ItemMarketRemoveItem(uint32_t item);
void ItemMarketReset();
void ItemBookStore(uint32_t book, uint32_t page, const uint16_t* const texts[4]);

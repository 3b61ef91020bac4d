/*
 * Keeps the client's inventories consistent: which bag is in which slot, which item is in which
 * cell, the weapon sets, the bundle and the two gold counters. An item's place is stored twice, in
 * its bag's items array and in the item's own parentBag, slot and inventory flag, so adding and
 * removing write both sides together. Moves and swaps are built from those two steps, and a change
 * in equipment slot 0 or 1 also refreshes the weapon display and the active weapon set. Listeners
 * learn of changes through item broadcasts. Many preconditions are only asserted or assumed, so
 * callers must check ids, ranges and occupancy first.
 */
#include "Base/Rtl/Err.h"
#include "Vy/Item/ItemCliLocal.h"

namespace
{
// The bag is announced before its items, so a listener knows the bag slot by the time the item
// messages arrive. Kinds other than basic send nothing, and a bag without a bag item sends 0 as
// the item id.
void IInvBagAdded(ItemInventory* inv, ItemBag* bag)
{
    if (bag->type != ITEM_BAG_KIND_BASIC)
        return;
    ItemBroadcast(ITEM_MSG_BAG_ADD, {inv->id, bag->slot, bag->bagItem ? bag->bagItem->id : 0});
    for (unsigned at = 0; at < bag->items.size(); ++at)
        if (ItemRec* item = bag->items[at])
            ItemBroadcast(ITEM_MSG_ADD, {inv->id, item->id, bag->slot, at});
}

// Runs in the reverse order of IInvBagAdded: items first, bag last. It reads bag->slot, which must
// still hold the old slot when this is called.
void IInvBagRemoved(ItemInventory* inv, ItemBag* bag)
{
    if (bag->type != ITEM_BAG_KIND_BASIC)
        return;
    for (unsigned at = 0; at < bag->items.size(); ++at)
        if (ItemRec* item = bag->items[at])
            ItemBroadcast(ITEM_MSG_REMOVE, {inv->id, item->id, bag->slot, at});
    ItemBroadcast(ITEM_MSG_BAG_REMOVE, {inv->id, bag->slot});
}

// Repeats the equip message for one position, because its visibility can depend on the other
// position or on the bundle. A bundle of type 6 is sent last for position 0, as shown, and so
// overrides the item just reported as hidden.
void IInvRefreshWeaponDisplay(ItemInventory* inv, unsigned position)
{
    if (inv->bagEquip)
        if (ItemRec* item = inv->bagEquip->GetItem(position))
            ItemBroadcast(ITEM_MSG_EQUIP, {inv->id, item->id, position, ItemInvIsShown(inv, item)});
    if (position == 0 && inv->bundleItem && inv->bundleItem->data.type == 6)
        ItemBroadcast(ITEM_MSG_EQUIP, {inv->id, inv->bundleItem->id, 0, 1});
}

void IInvSyncActiveEquipSet(ItemInventory* inv)
{
    if (inv->isOther || !inv->bagEquip)
        return;
    ItemInvSetEquipSet(inv, inv->activeEquipSet, inv->bagEquip->GetItem(0), inv->bagEquip->GetItem(1));
}
} // namespace

ItemInventory* ItemInventoryCreate(uint32_t id, uint32_t isOther)
{
    ItemCliContext* ctx = ItemCliGetContext();
    ItemInventory* inv = new ItemInventory{};
    inv->id = id;
    inv->isOther = isOther ? 1 : 0;
    ctx->inventories[id] = inv;
    if (!isOther)
        ctx->playerInventory = inv;
    return inv;
}

void ItemInventoryDestroy(ItemInventory* inv)
{
    ItemCliContext* ctx = ItemCliGetContext();
    // Must happen before the delete, or the shared context would keep a dangling pointer.
    if (ctx->playerInventory == inv)
        ctx->playerInventory = nullptr;
    for (ItemBag*& bag : inv->bag)
    {
        if (!bag)
            continue;
        // The item records outlive the inventory. They lose their place here because the bag that
        // parentBag points to is released next.
        for (ItemRec* item : bag->items)
            if (item)
            {
                item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
                item->parentBag = nullptr;
                item->slot = 0;
            }
        ItemBagRelease(bag);
        bag = nullptr;
    }
    // The equipment bag stays in the bag table, but no longer belongs to an inventory.
    if (inv->bagEquip)
        inv->bagEquip->inventory = nullptr;
    ctx->inventories.erase(inv->id);
    delete inv;
}

void ItemInvAddBag(ItemInventory* inv, ItemBag* bag)
{
    if (bag->type == ITEM_BAG_KIND_EQUIP)
    {
        ASSERT(!inv->bagEquip); // the handler refuses a second one
        inv->bagEquip = bag;
    }
    else
    {
        if (bag->slot >= ITEM_BAG_SLOTS)
            return;
        ASSERT(!inv->bag[bag->slot]);
        inv->bag[bag->slot] = bag;
        if (bag->type == ITEM_BAG_KIND_STORAGE)
            ++inv->storagePaneCount;
    }
    for (ItemRec* item : bag->items)
        if (item)
            item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    bag->inventory = inv;
    IInvBagAdded(inv, bag);
}

// Turns an item into a worn bag: it counts as held but has no parent bag, since it no longer lies
// in a cell. The slot is written unchecked, so the caller must test its range and that it is free.
void ItemInvSetBag(ItemInventory* inv, ItemBag* bag, unsigned bagSlot)
{
    if (ItemRec* bagItem = bag->bagItem)
    {
        bagItem->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
        bagItem->bag = bag;
        bagItem->parentBag = nullptr;
    }
    bag->slot = bagSlot;
    inv->bag[bagSlot] = bag;
    bag->inventory = inv;
    IInvBagAdded(inv, bag);
}

// Unlinks the bag without releasing it. Its items stay in their cells with parentBag set and lose
// only the inventory flag; the 0x13e path of IRecvPlace later resolves that state.
void ItemInvRemoveBag(ItemInventory* inv, ItemBag* bag)
{
    for (ItemRec* item : bag->items)
        if (item)
        {
            item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            if (item->equipSetMask)
                ItemInvDropFromEquipSets(inv, item);
        }
    if (bag->type == ITEM_BAG_KIND_EQUIP)
        inv->bagEquip = nullptr;
    else
    {
        inv->bag[bag->slot] = nullptr;
        if (bag->type == ITEM_BAG_KIND_STORAGE)
            --inv->storagePaneCount;
    }
    bag->inventory = nullptr;
    IInvBagRemoved(inv, bag);
}

void ItemInvRemoveBasicBag(ItemInventory* inv, ItemBag* bag)
{
    inv->bag[bag->slot] = nullptr;
    bag->inventory = nullptr;
    IInvBagRemoved(inv, bag);
}

// Either slot may be empty. With a bag in slot 1 and nothing in slot 3, the bag ends with slot 3
// and the table entry for slot 1 is null.
void ItemInvSwapBagSlots(ItemInventory* inv, unsigned slot1, unsigned slot2)
{
    std::swap(inv->bag[slot1], inv->bag[slot2]);
    if (inv->bag[slot1])
        inv->bag[slot1]->slot = slot1;
    if (inv->bag[slot2])
        inv->bag[slot2]->slot = slot2;
    ItemBroadcast(ITEM_MSG_BAG_SWAP, {inv->id, slot1, slot2});
}

// Closes gaps in place and keeps the order: cells A, empty, B, empty, C become A, B, C, with B now
// at slot 1 and C at slot 2. The write index never passes the read index, so no unvisited item is
// overwritten.
void ItemInvCompactBag(ItemInventory* inv, ItemBag* bag)
{
    unsigned to = 0;
    for (unsigned at = 0; at < bag->items.size(); ++at)
        if (ItemRec* item = bag->items[at])
        {
            // Cleared before the write: until the first gap both indexes are equal, and the
            // reverse order would erase the item.
            bag->items[at] = nullptr;
            bag->items[to] = item;
            item->slot = to++;
        }
    if (bag->type == ITEM_BAG_KIND_BASIC)
        ItemBroadcast(ITEM_MSG_BAG_COMPACT, {inv->id, bag->slot});
}

void ItemInvResizeBag(ItemInventory* inv, ItemBag* bag, unsigned capacity)
{
    // Items in the part that is cut off leave the bag: no later operation reads past the capacity.
    for (unsigned at = capacity; at < bag->items.size(); ++at)
        if (ItemRec* item = bag->items[at])
        {
            item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            item->parentBag = nullptr;
            item->slot = 0;
            if (item->equipSetMask)
                ItemInvDropFromEquipSets(inv, item);
            --bag->itemCount;
        }
    bag->items.resize(capacity, nullptr);
    ItemBroadcast(ITEM_MSG_BAG_RESIZE, {inv->id, bag->slot, capacity});
}

// The cell must exist and be empty, and the item must already have left its former bag, because
// nothing here clears an old cell.
void ItemInvAddItem(ItemInventory* inv, ItemRec* item, ItemBag* bag, unsigned slot)
{
    ASSERT(bag && slot < bag->items.size() && !bag->items[slot]);
    bag->items[slot] = item;
    ++bag->itemCount;
    item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->parentBag = bag;
    item->slot = slot;
    if (bag->type == ITEM_BAG_KIND_EQUIP)
    {
        ItemBroadcast(ITEM_MSG_EQUIP, {inv->id, item->id, slot, ItemInvIsShown(inv, item)});
        if (slot <= 1)
        {
            IInvRefreshWeaponDisplay(inv, 1 - slot);
            IInvSyncActiveEquipSet(inv);
        }
    }
    else
        ItemBroadcast(ITEM_MSG_ADD, {inv->id, item->id, bag->slot, slot});
}

// Leaves weapon sets other than the active one alone, so a move can keep them; ItemInvRemoveItem
// drops them afterwards. The old bag and slot come in by value, so the messages still name them
// after the item's fields are cleared.
void ItemInvRemoveFromBag(ItemInventory* inv, ItemRec* item, ItemBag* bag, unsigned slot)
{
    ASSERT(bag && bag->GetItem(slot) == item);
    bag->items[slot] = nullptr;
    --bag->itemCount;
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->parentBag = nullptr;
    item->slot = 0;
    if (bag->type == ITEM_BAG_KIND_EQUIP)
    {
        ItemBroadcast(ITEM_MSG_UNEQUIP, {inv->id, item->id, slot});
        if (slot <= 1)
            IInvRefreshWeaponDisplay(inv, 1 - slot);
        // ITEM_BAG_SLOTS, one past the last table slot, takes the place of a bag slot for the
        // equipment bag.
        ItemBroadcast(ITEM_MSG_REMOVE, {inv->id, item->id, ITEM_BAG_SLOTS, slot});
        if (slot <= 1)
            IInvSyncActiveEquipSet(inv);
    }
    else
        ItemBroadcast(ITEM_MSG_REMOVE, {inv->id, item->id, bag->slot, slot});
}

void ItemInvRemoveItem(ItemInventory* inv, ItemRec* item)
{
    ItemInvRemoveFromBag(inv, item, item->parentBag, item->slot);
    if (item->equipSetMask)
        ItemInvDropFromEquipSets(inv, item);
}

// An item may stay in a weapon set while it lies in another kind of bag, but storage ends its
// membership.
void ItemInvMoveItem(ItemInventory* inv, ItemRec* item, ItemBag* bag, unsigned slot)
{
    if (item->parentBag)
        ItemInvRemoveFromBag(inv, item, item->parentBag, item->slot);
    ItemInvAddItem(inv, item, bag, slot);
    if (bag->type == ITEM_BAG_KIND_STORAGE && item->equipSetMask)
        ItemInvDropFromEquipSets(inv, item);
}

void ItemInvSwapItems(ItemInventory* inv, ItemRec* item1, ItemRec* item2)
{
    ItemBag* bag1 = item1->parentBag;
    ItemBag* bag2 = item2->parentBag;
    // Saved first, because removal clears parentBag and slot. Both items then leave before either
    // is added, since adding needs an empty cell.
    const unsigned slot1 = item1->slot, slot2 = item2->slot;
    if (bag1->type == ITEM_BAG_KIND_STORAGE && item2->equipSetMask)
        ItemInvDropFromEquipSets(inv, item2);
    if (bag2->type == ITEM_BAG_KIND_STORAGE && item1->equipSetMask)
        ItemInvDropFromEquipSets(inv, item1);
    ItemInvRemoveFromBag(inv, item1, bag1, slot1);
    ItemInvRemoveFromBag(inv, item2, bag2, slot2);
    ItemInvAddItem(inv, item1, bag2, slot2);
    ItemInvAddItem(inv, item2, bag1, slot1);
}

// Keeps the table and each item's mask in step: bit n is set while the item belongs to set n. For
// set 1 the bit is 2, so removal turns a mask of 3 into 1. A null item empties the position.
void ItemInvSetEquipSet(ItemInventory* inv, unsigned set, ItemRec* item0, ItemRec* item1)
{
    if (inv->isOther)
        return;
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    ItemRec* items[2] = {item0, item1};
    for (unsigned position = 0; position < 2; ++position)
    {
        ItemRec* old = inv->equipSets[set][position];
        ItemRec* now = items[position];
        if (old == now)
            continue;
        if (old)
        {
            old->equipSetMask &= ~(1u << set);
            ItemBroadcast(ITEM_MSG_EQUIP_SET_MASK, {inv->id, old->id, old->equipSetMask});
        }
        if (now)
        {
            now->equipSetMask |= 1u << set;
            ItemBroadcast(ITEM_MSG_EQUIP_SET_MASK, {inv->id, now->id, now->equipSetMask});
        }
        inv->equipSets[set][position] = now;
    }
    ItemBroadcast(ITEM_MSG_EQUIP_SET, {inv->id, set});
}

void ItemInvSetActiveEquipSet(ItemInventory* inv, unsigned set)
{
    if (inv->isOther)
        return;
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    if (inv->activeEquipSet == set)
        return;
    inv->activeEquipSet = set;
    ItemBroadcast(ITEM_MSG_EQUIP_SET_ACTIVE, {inv->id, set});
}

void ItemInvDropFromEquipSets(ItemInventory* inv, ItemRec* item)
{
    if (inv->isOther)
        return;
    const unsigned position = ItemTypeGetEquipSlot(item->data.type);
    if (position > 1)
        return;
    // Copied before the loop, because each ItemInvSetEquipSet call clears a bit in the item's own
    // mask.
    const uint32_t mask = item->equipSetMask & ((1u << ITEM_PLAYER_EQUIP_SETS) - 1);
    for (unsigned set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
        if (mask & (1u << set))
        {
            // The call replaces both positions, so the partner is read and passed back unchanged.
            ItemRec* pair[2] = {inv->equipSets[set][0], inv->equipSets[set][1]};
            pair[position] = nullptr;
            ItemInvSetEquipSet(inv, set, pair[0], pair[1]);
        }
}

void ItemInvSetBundle(ItemInventory* inv, ItemRec* item)
{
    inv->bundleItem = item;
    IInvRefreshWeaponDisplay(inv, 0);
    IInvRefreshWeaponDisplay(inv, 1);
}

uint32_t ItemInvIsShown(const ItemInventory* inv, const ItemRec* item)
{
    if (!item->IsInInventory())
        return 0;
    if (item->slot == 0)
        return inv->bundleItem ? 0 : 1;
    if (item->slot == 1)
    {
        if (inv->bundleItem)
            return 0;
        const ItemRec* first = inv->bagEquip ? inv->bagEquip->GetItem(0) : nullptr;
        // An item in slot 0 with flag 0x200000 hides the one in slot 1.
        return first && (first->data.flags & 0x200000) ? 0 : 1;
    }
    return 1;
}

// The amount is signed and added in 64 bits, so 100 and -30 give 70; the result is stored modulo
// 2^32.
void ItemInvAddGold(ItemInventory* inv, int64_t amount, bool storage)
{
    uint32_t& counter = storage ? inv->storageGold : inv->gold;
    counter = (uint32_t)((int64_t)counter + amount);
    ItemBroadcast(storage ? ITEM_MSG_STORAGE_GOLD : ITEM_MSG_GOLD, {inv->id, counter});
}

// Relies on itemCount matching the filled cells. ITEM_BAG_SLOTS as the result means that no basic
// bag has room.
unsigned ItemInvFirstBasicBagWithRoom(const ItemInventory* inv)
{
    for (unsigned slot = ITEM_BAG_SLOT_BASIC_FIRST; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot)
        if (const ItemBag* bag = inv->bag[slot])
            if (bag->itemCount < bag->items.size())
                return slot;
    return ITEM_BAG_SLOTS;
}

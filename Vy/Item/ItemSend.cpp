// The item client's requests. A request that names an item, bag or inventory that does not exist
// sends nothing (logged at severity 2).
#include "Base/Rtl/Log.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCliLocal.h"

#include <cstring>

namespace
{
// N is deduced from the braced list, so the byte count matches the words written: {0x72, itemId,
// bag->id, slot} goes out as 16 bytes. The first word tells the requests apart and the arguments
// follow in order.
template <unsigned N>
void ISendWords(const uint32_t (&words)[N])
{
    ItemSend(words, sizeof(words));
}

// Id 0 is turned away before the lookup; it and an unknown id both log under the name in what, so
// callers simply drop the request.
bool IHas(uint32_t item, const char* what)
{
    if (item && ItemFind(item))
        return true;
    LogMsg(2, "Item request %s: item %u does not exist", what, item);
    return false;
}

ItemInventory* IPlayerInv(const char* what)
{
    ItemInventory* inv = ItemCliGetContext()->playerInventory;
    if (!inv)
        LogMsg(2, "Item request %s: no player inventory", what);
    return inv;
}

// The target bag of a move: -1 picks the first basic bag with room. Null when none.
const ItemBag* ITargetBag(ItemInventory* inv, int bagSlot)
{
    // Any negative bagSlot takes the automatic choice, and the range check below covers the
    // finder's result as well as the caller's slot before either indexes inv->bag.
    const unsigned slot = bagSlot < 0 ? ItemInvFirstBasicBagWithRoom(inv) : (unsigned)bagSlot;
    return slot < ITEM_BAG_SLOTS ? inv->bag[slot] : nullptr;
}
} // namespace

int ItemCliRequestMoveToBag(uint32_t itemId, int bagSlot, uint32_t slot)
{
    ItemInventory* inv = IPlayerInv("move to bag");
    const ItemBag* bag = inv ? ITargetBag(inv, bagSlot) : nullptr;
    const ItemRec* item = ItemFind(itemId);
    // A move to the place the item already occupies sends nothing; the same slot number in another
    // bag is still a move.
    if (!bag || !item || (item->parentBag == bag && item->slot == slot))
        return 0;
    ISendWords({0x72, itemId, bag->id, slot});
    return 1;
}

int ItemCliRequestSplitStack(uint32_t itemId, uint32_t quantity, int bagSlot, uint32_t slot)
{
    ItemInventory* inv = IPlayerInv("split");
    const ItemBag* bag = inv ? ITargetBag(inv, bagSlot) : nullptr;
    const ItemRec* item = ItemFind(itemId);
    // The whole stack may be asked for: with 10 in the stack, 10 is sent and 11 is refused.
    if (!bag || !item || (item->parentBag == bag && item->slot == slot) || item->quantity < quantity)
        return 0;
    ISendWords({0x75, itemId, quantity, bag->id, slot});
    return 1;
}

void ItemCliRequestEquipSpec(uint32_t inventory)
{
    ItemInventory* inv = ItemInventoryFind(inventory);
    if (!inv)
    {
        LogMsg(2, "Item request equipment spec: no inventory %u", inventory);
        return;
    }
    if (!inv->equipSpec)
        inv->equipSpec = std::make_unique<ItemEquipSpec>();
    // Cleared before the request goes out, because a spec left from an earlier request is reused
    // and could otherwise still read as ready.
    inv->equipSpec->ready = 0;
    ISendWords({0x85, inventory});
}

void ItemCliSendBookItem(uint32_t item)
{
    if (IHas(item, "book"))
        ISendWords({0x65, item});
}

void ItemCliRequestBookInsert(uint32_t source, uint32_t target, uint32_t page)
{
    if (IHas(source, "book insert") && IHas(target, "book insert"))
        ISendWords({0x66, source, target, page});
}

void ItemCliRequestMoveItem(uint32_t item, uint32_t page, int bagSlot, uint32_t slot)
{
    ItemInventory* inv = IPlayerInv("move item");
    if (!inv || !IHas(item, "move item") || page >= 18)
        return;
    // Bag id 0 goes out when bagSlot is outside the bag slots, such as -1. A slot inside the range
    // that holds no bag ends the request instead.
    uint32_t bagId = 0;
    if (bagSlot >= 0 && bagSlot < (int)ITEM_BAG_SLOTS)
    {
        if (!inv->bag[bagSlot])
            return;
        bagId = inv->bag[bagSlot]->id;
    }
    ISendWords({0x67, item, page, bagId, slot});
}

void ItemCliRequestDestroyItem(uint32_t item)
{
    if (IHas(item, "destroy"))
        ISendWords({0x69, item});
}

void ItemCliRequestDyeMix(uint32_t dstItem, unsigned count, const uint32_t* dyeItems)
{
    if (!IHas(dstItem, "dye mix") || !count || count > ITEM_DYE_MIX_MAX)
        return;
    for (unsigned at = 0; at < count; ++at)
        if (!IHas(dyeItems[at], "dye mix"))
            return;
    // The message is 28 bytes whatever the count: three leading words and room for four ids. With
    // count 2 the last two words stay 0. ITEM_DYE_MIX_MAX must not exceed 4, or the copy would run
    // past the array.
    uint32_t msg[7] = {0x6a, dstItem, count};
    memcpy(msg + 3, dyeItems, count * 4);
    ItemSend(msg, sizeof(msg));
}

void ItemCliRequestEquipBag(uint32_t itemId, uint32_t bagSlot)
{
    const ItemRec* item = ItemFind(itemId);
    // The item must be of the bag type with its bag pointer still null; ItemCliRequestMoveBag
    // takes the opposite case.
    if (!item || item->data.type != ITEM_TYPE_BAG || item->bag)
        return;
    // Slots travel one-based here: bagSlot 0 is sent as 1.
    ISendWords({0x6b, itemId, bagSlot + 1});
}

void ItemCliRequestApplyItem(uint32_t src, uint32_t dst)
{
    if (IHas(src, "apply") && IHas(dst, "apply"))
        ISendWords({0x6c, src, dst});
}

void ItemCliRequestUseTome(uint32_t item, uint32_t skill)
{
    if (IHas(item, "tome"))
        ISendWords({0x6d, item, skill});
}

void ItemCliRequestUseItem(uint32_t item)
{
    if (IHas(item, "use"))
        ISendWords({0x70, item});
}

void ItemCliRequestAcceptAux(uint32_t bagSlot)
{
    ItemInventory* inv = IPlayerInv("accept");
    // Only ITEM_BAG_SLOT_AUX passes, so bagSlot confirms the bag rather than choosing it; the
    // bag's id is what goes out.
    if (inv && bagSlot == ITEM_BAG_SLOT_AUX && inv->bag[bagSlot])
        ISendWords({0x73, inv->bag[bagSlot]->id});
}

void ItemCliRequestSwapBags(int bagSlot, int otherBagSlot)
{
    ItemInventory* inv = IPlayerInv("swap bags");
    if (inv && bagSlot >= 0 && otherBagSlot >= 0 && bagSlot < (int)ITEM_BAG_SLOTS && inv->bag[bagSlot])
        ISendWords({0x74, (uint32_t)bagSlot, (uint32_t)otherBagSlot});
}

void ItemCliRequestEquipItem(uint32_t source, uint32_t targetInventory, uint32_t target)
{
    if (!targetInventory || !ItemInventoryFind(targetInventory) || !IHas(source, "equip") || !IHas(target, "equip"))
        return;
    ISendWords({0x77, targetInventory, source, target});
}

void ItemCliSalvageCancel()
{
    ISendWords({0x78});
}

void ItemCliSalvageConfirm()
{
    ISendWords({0x79});
}

void ItemCliSalvageProceed()
{
    ISendWords({0x7a});
}

void ItemCliSalvageChoose(uint32_t part)
{
    ISendWords({0x7b, part});
}

void ItemCliRequestSetGold(uint32_t gold, uint32_t storageGold)
{
    ISendWords({0x7c, gold, storageGold});
}

void ItemCliRequestMoveBag(uint32_t itemId, int bagSlot, uint32_t slot)
{
    const ItemRec* item = ItemFind(itemId);
    ItemInventory* inv = IPlayerInv("move bag");
    if (!inv || !item || item->data.type != ITEM_TYPE_BAG || !item->bag)
        return;
    const ItemBag* bag = bagSlot >= 0 && bagSlot < (int)ITEM_BAG_SLOTS ? inv->bag[bagSlot] : nullptr;
    // An empty or out-of-range bagSlot becomes bag id 0, where ItemCliRequestMoveItem refuses an
    // empty one. Slot 255 is sent as 0 and others move up by one, so slot 3 is sent as 4.
    ISendWords({0x7d, itemId, bag ? bag->id : 0, slot == 255 ? 0 : slot + 1});
}

void ItemCliRequestOpenItem(uint32_t item)
{
    if (IHas(item, "open"))
        ISendWords({0x7e, item});
}

void ItemCliRequestUpgrade(uint32_t choice, uint32_t upgradeItem)
{
    if (IHas(upgradeItem, "upgrade"))
        ISendWords({0x7f, choice, upgradeItem});
}

void ItemCliRequestUpgradeTarget(uint32_t targetInventory, uint32_t target)
{
    if (targetInventory && ItemInventoryFind(targetInventory) && IHas(target, "upgrade target"))
        ISendWords({0x80, targetInventory, target});
}

void ItemCliUpgradeClose()
{
    ISendWords({0x81});
}

void ItemCliSendMsg82()
{
    ISendWords({0x82});
}

void ItemCliRequestEquipColor(uint32_t equipSlot, uint32_t color)
{
    if (equipSlot < ITEM_EQUIP_SLOTS && color < ITEM_COLORS)
        ISendWords({0x84, equipSlot, color});
}

void ItemCliRequestPvpItem(uint32_t inventory, uint32_t pvpItemIndex, unsigned unlockCount, const uint32_t* unlockIds,
                           uint32_t color, uint32_t equipSlot, uint32_t extra)
{
    // equipSlot may equal ITEM_EQUIP_SLOTS, which stands for no slot; ItemCliRequestEquipColor
    // does not accept that value.
    if (!ItemInventoryFind(inventory) || unlockCount > ITEM_UPGRADE_SLOTS || pvpItemIndex >= ITEM_PVP_ITEM_COUNT ||
        equipSlot > ITEM_EQUIP_SLOTS)
        return;
    // Four words, four 16-bit ids and three words pack without padding into 16 + 8 + 12 = 36
    // bytes. Unused ids stay 0, and ITEM_UPGRADE_SLOTS must not exceed 4.
    struct
    {
        uint32_t id, inventory, pvpItemIndex, count;
        uint16_t unlocks[4];
        uint32_t color, equipSlot, extra;
    } msg = {0x86, inventory, pvpItemIndex, unlockCount, {}, color, equipSlot, extra};
    static_assert(sizeof(msg) == 36);
    for (unsigned at = 0; at < unlockCount; ++at)
    {
        // The range is checked before the id is narrowed to 16 bits, and one bad id drops the
        // whole request, since nothing is sent until the loop ends.
        if (unlockIds[at] >= ITEM_PVP_UNLOCK_COUNT)
            return;
        msg.unlocks[at] = (uint16_t)unlockIds[at];
    }
    ItemSend(&msg, sizeof(msg));
}

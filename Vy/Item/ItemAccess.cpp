/*
 * Answers read queries about items, bags and inventories by id, turning a missing record, bag or
 * inventory into a neutral value such as 0, null or an out-of-range count. Item getters go through
 * ItemFind, or through IDetailed when they also need IsDetailed to hold; player getters start from
 * the context's playerInventory, while a few take an inventory id. Names and descriptions come
 * either from texts cached on the record or from the context's composer. Composed texts and item
 * descriptions are built in the context's scratch arrays, so a returned pointer holds only until a
 * later call refills the same array.
 */
#include "Base/Rtl/Err.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCliLocal.h"

#include <cstring>

namespace
{
// Folds two failures into one null, an unknown id and a record that is not detailed, so callers
// need a single check.
const ItemRec* IDetailed(uint32_t id)
{
    const ItemRec* item = ItemFind(id);
    return item && item->IsDetailed() ? item : nullptr;
}

ItemInventory* IPlayer()
{
    return ItemCliGetContext()->playerInventory;
}

ItemBag* IPlayerBag(unsigned bagSlot)
{
    ItemInventory* inv = IPlayer();
    // Null covers a missing player inventory, a slot at or past ITEM_BAG_SLOTS, and a slot that
    // holds no bag.
    return inv && bagSlot < ITEM_BAG_SLOTS ? inv->bag[bagSlot] : nullptr;
}

// Decorates a description with the custom text (flag 4) and the marker text (flag 0x10).
const uint16_t* IDecorate(const ItemRec* item, uint32_t flags, TArray<uint16_t>* desc)
{
    // Text 2 is appended only when something already stands in the description, so it separates
    // parts and never leads. The custom text needs both the caller's flag and a non-empty text on
    // the record.
    if ((flags & ITEM_NAME_CUSTOM_TEXT) && item->customText.Count())
    {
        if (desc->Count())
            TextAppendEncoded(desc, 2, 0u);
        TextAppendEncoded(desc, 2503, TEXT_PARAM_LITERAL_FIRST, (const char16_t*)item->customText.Ptr(), 0u);
    }
    // The marker needs the caller's flag and the item's own bit 0x40000000; either one alone adds
    // nothing.
    if ((flags & ITEM_NAME_MARKER) && (item->data.flags & 0x40000000))
    {
        if (desc->Count())
            TextAppendEncoded(desc, 2, 0u);
        TextAppendEncodedNoArgs(desc, 77462);
    }
    // An empty result becomes null, which callers read as no description. Otherwise the pointer
    // leads into the array passed in, which must outlive its use.
    return desc->Count() ? desc->Ptr() : nullptr;
}

// Composes texts for one record under the caller's flags. Compose has two name outputs, the same
// pair ItemRebuildTexts fills as name and nameSingle, and ITEM_NAME_QUANTITY picks which one is
// written to the caller's array.
void IComposeItem(const ItemRec* item, uint32_t flags, uint32_t quantity, uint32_t arg, TArray<uint16_t>* name,
                  TArray<uint16_t>* desc)
{
    ItemCliContext* ctx = ItemCliGetContext();
    ItemNameInput in = {};
    in.baseName = item->nameCode.Ptr();
    // A quantity of 0 means the item's own: for a stack of 5, passing 0 composes for 5 and passing
    // 3 composes for 3.
    in.quantity = quantity ? quantity : item->quantity;
    in.type = item->data.type;
    in.arg = arg;
    in.callerFlags = flags;
    in.itemFlags = item->data.flags;
    in.value = item->data.value;
    in.price = item->price;
    in.codeCount = (unsigned)item->code.size();
    in.codes = item->code.data();
    if (flags & ITEM_NAME_QUANTITY)
        ctx->composer.Compose(in, name, nullptr, desc);
    else
        ctx->composer.Compose(in, nullptr, name, desc);
}

// Maps an empty array to null so that callers test one thing only.
const uint16_t* IText(const TArray<uint16_t>& text)
{
    return text.Count() ? text.Ptr() : nullptr;
}
} // namespace

bool ItemCliValidate(uint32_t item)
{
    return ItemFind(item) != nullptr;
}

// The pointer leads into the record itself, so it must not be kept past ItemDestroy.
const ItemCliData* ItemCliGetData(uint32_t id)
{
    const ItemRec* item = ItemFind(id);
    return item ? &item->data : nullptr;
}

uint32_t ItemCliGetType(uint32_t id)
{
    const ItemRec* item = ItemFind(id);
    return item ? item->data.type : 0;
}

// Generates getters on ItemFind, so they also answer for records that are not detailed. The
// expression is evaluated only when the record exists and may use the local item; the last
// argument is the answer for an unknown id.
#define ITEM_FIELD(fn, expr, none)                                                                                     \
    uint32_t fn(uint32_t id)                                                                                           \
    {                                                                                                                  \
        const ItemRec* item = ItemFind(id);                                                                            \
        return item ? (uint32_t)(expr) : (none);                                                                       \
    }
// Where 0 is a possible slot, the fallback is a count just past the valid range. An item without a
// parent bag gives ITEM_BAG_SLOTS, and an item in a bag that is not the equip bag gives
// ITEM_EQUIP_SLOTS, the same answers as for an unknown id.
ITEM_FIELD(ItemCliGetQuantity, item->quantity, 0)
ITEM_FIELD(ItemCliGetSlot, item->slot, 0)
ITEM_FIELD(ItemCliGetEquipSetMask, item->equipSetMask, 0)
ITEM_FIELD(ItemCliGetFormula, item->formula, ITEM_FORMULA_NONE)
ITEM_FIELD(ItemCliGetFormulaArg, item->formula == ITEM_FORMULA_NONE ? 0 : item->formulaArg, 0)
ITEM_FIELD(ItemCliGetBagSlot, item->parentBag ? item->parentBag->slot : ITEM_BAG_SLOTS, ITEM_BAG_SLOTS)
ITEM_FIELD(ItemCliGetEquipSlot,
           item->parentBag && item->parentBag->type == ITEM_BAG_KIND_EQUIP ? item->slot : ITEM_EQUIP_SLOTS,
           ITEM_EQUIP_SLOTS)
ITEM_FIELD(ItemCliGetPrice, item->price, 0)
ITEM_FIELD(ItemCliGetAgentId, item->agentId, 0)
#undef ITEM_FIELD

bool ItemCliIsInInventory(uint32_t id)
{
    const ItemRec* item = ItemFind(id);
    return item && item->IsInInventory();
}

bool ItemCliIsAssigned(uint32_t id)
{
    const ItemRec* item = ItemFind(id);
    return item && item->IsAssigned();
}

bool ItemCliIsDetailed(uint32_t id)
{
    return IDetailed(id) != nullptr;
}

// Reports on the bag that the item itself is (item->bag), not the bag it lies in (parentBag). Both
// outputs get their fallback first, so an item of another type leaves ITEM_BAG_SLOTS and 0.
void ItemCliGetBagSlotAndCount(uint32_t id, uint32_t* bagSlot, uint32_t* count)
{
    const ItemRec* item = ItemFind(id);
    *bagSlot = ITEM_BAG_SLOTS;
    *count = 0;
    if (item && item->data.type == ITEM_TYPE_BAG && item->bag)
    {
        *bagSlot = item->bag->slot;
        *count = item->bag->itemCount;
    }
}

uint32_t ItemCliGetInventoryId(uint32_t id)
{
    const ItemRec* item = ItemFind(id);
    // GetInventory tries the parent bag first and then the item's own bag, so a bag item that lies
    // in no other bag can still lead to an inventory.
    const ItemInventory* inv = item ? item->GetInventory() : nullptr;
    return inv ? inv->id : 0;
}

uint32_t ItemCliGetProfession(uint32_t id)
{
    const ItemRec* item = IDetailed(id);
    return item ? item->profession : ITEM_PROFESSION_NONE;
}

bool ItemCliHasCustomText(uint32_t id)
{
    const ItemRec* item = IDetailed(id);
    return item && item->customText.Count();
}

bool ItemCliIsCustomizable(uint32_t id)
{
    const ItemRec* item = ItemFind(id);
    // A quantity of 0 or 1 passes, while a stack of 2 is refused, as is an item that already has
    // custom text.
    if (!item || item->quantity > 1 || item->customText.Count())
        return false;
    return !(item->data.flags & 0x80);
}

bool ItemCliIsEquippable(uint32_t id)
{
    const ItemRec* item = IDetailed(id);
    // An item with no parent bag may still qualify; only lying in the ITEM_BAG_SLOT_AUX bag rules
    // it out by place.
    if (!item || (item->parentBag && item->parentBag->slot == ITEM_BAG_SLOT_AUX))
        return false;
    // A result of ITEM_EQUIP_SLOTS or more means the type has no equip slot.
    if (ItemTypeGetEquipSlot(item->data.type) >= ITEM_EQUIP_SLOTS)
        return false;
    // Type 0 is refused separately, whatever slot the lookup gave for it.
    return item->data.type != 0;
}

uint32_t ItemCliGetEquipSlotMask(uint32_t id)
{
    const ItemRec* item = IDetailed(id);
    return item ? ItemTypeGetEquipSlotMask(item->data.type) : 0;
}

// Shares auxValue with ItemCliGetFlaggedValue, with item bit 0x40 deciding which of the two
// answers. For a detailed item exactly one of them returns 1, and the other leaves the value at 0.
int ItemCliGetValue(uint32_t id, uint32_t* value)
{
    const ItemRec* item = IDetailed(id);
    *value = 0;
    if (!item || (item->data.flags & 0x40))
        return 0;
    *value = item->auxValue;
    return 1;
}

// The counterpart of ItemCliGetValue: it answers only when bit 0x40 is set.
int ItemCliGetFlaggedValue(uint32_t id, uint32_t* value)
{
    const ItemRec* item = IDetailed(id);
    *value = 0;
    if (!item || !(item->data.flags & 0x40))
        return 0;
    *value = item->auxValue;
    return 1;
}

uint32_t ItemCliTypeGetEquipSlot(uint32_t type)
{
    return ItemTypeGetEquipSlot(type);
}

// ---- Code words ----

#define ITEM_CODE(fn, call, none)                                                                                      \
    uint32_t fn(uint32_t id)                                                                                           \
    {                                                                                                                  \
        const ItemRec* item = IDetailed(id);                                                                           \
        return item ? item->call : (none);                                                                             \
    }
// Arg getters read a 10-bit field and value getters the low 18 bits of the first code word with
// the given id. The fallback serves both for an item that is not detailed and for one without that
// code, so ITEM_ELEMENTS or ITEM_BOOKS means there is none.
ITEM_CODE(ItemCliGetCode587Arg, FindCodeArg(587, 14), 14)
ITEM_CODE(ItemCliGetElement, FindCodeArg(592, ITEM_ELEMENTS), ITEM_ELEMENTS)
ITEM_CODE(ItemCliGetCode598Value, FindCodeValue(598, 0), 0)
ITEM_CODE(ItemCliGetCode606Arg, FindCodeArg(606, 10), 10)
ITEM_CODE(ItemCliGetCode614Value, FindCodeValue(614, 0), 0)
ITEM_CODE(ItemCliGetBookIndex, FindCodeValue(647, ITEM_BOOKS), ITEM_BOOKS)
ITEM_CODE(ItemCliGetCode648Value, FindCodeValue(648, 0), 0)
#undef ITEM_CODE

uint32_t ItemCliGetComponents(uint32_t id, uint32_t* components)
{
    ASSERT(components);
    const ItemRec* item = IDetailed(id);
    *components = item ? item->FindCodeValue(590, 0) : 0;
    // Same code and field as the output above, but with 14 instead of 0 as the fallback. The two
    // results differ only when the item is not detailed or carries no code 590.
    return item ? item->FindCodeValue(590, 14) : 14;
}

uint32_t ItemCliGetCode603Arg(uint32_t id)
{
    const ItemRec* item = IDetailed(id);
    // Code 603 is looked up only on type 8, the type ItemCliCanApplyComponent also requires; any
    // other item gives 46, as does a missing code.
    return item && item->data.type == 8 ? item->FindCodeArg(603, 46) : 46;
}

uint32_t ItemCliGetPvpItemIndex(uint32_t id)
{
    const ItemRec* item = IDetailed(id);
    if (!item || !(item->data.flags & 0x10000000))
        return 0;
    // An item without code 630 falls back to index 0, so the result is 0 whether or not that row
    // is usable.
    const uint32_t index = item->FindCodeValue(630, 0);
    if (index >= ITEM_PVP_ITEM_COUNT)
        return 0;
    const ConstItemPvpItem* row = ConstItemPvpGetItem(index);
    // A row whose fileId is 0 counts as no item.
    return row && row->fileId ? index : 0;
}

int ItemCliGetBookPageTexts(uint32_t id, unsigned page, const uint16_t* texts[4])
{
    // Cleared before any check, so each failure path leaves four null texts.
    for (unsigned at = 0; at < 4; ++at)
        texts[at] = nullptr;
    const ItemRec* item = IDetailed(id);
    if (!item)
        return 0;
    ItemCliContext* ctx = ItemCliGetContext();
    const uint32_t book = item->FindCodeValue(647, ITEM_BOOKS);
    // Both tables grow only as far as ItemBookStore has written, so the indexes are checked
    // against the current sizes. With only page 2 of a book stored, page 1 exists but is empty:
    // the call returns 1 with four nulls.
    if (book >= ctx->bookTexts.size() || page >= ctx->bookTexts[book].size())
        return 0;
    for (unsigned at = 0; at < 4; ++at)
        texts[at] = IText(ctx->bookTexts[book][page][at]);
    return 1;
}

// ---- Texts ----

const uint16_t* ItemCliGetName(uint32_t id, uint32_t flags, uint32_t quantity)
{
    const ItemRec* item = IDetailed(id);
    if (!item)
        return nullptr;
    // The cached name fits only when both low flag bits are set and no quantity is forced: flags 3
    // with quantity 0 returns it, flags 3 with quantity 5 composes afresh.
    if ((flags & 3) == 3 && !quantity)
        return IText(item->name);
    ItemCliContext* ctx = ItemCliGetContext();
    // Fills the shared scratchName, which replaces the text behind any pointer returned from it
    // earlier.
    IComposeItem(item, flags, quantity, 0, &ctx->scratchName, nullptr);
    return IText(ctx->scratchName);
}

// Fetches name and description together. Either output may be null, and both are set to null
// before the item check, so an unknown item leaves no stale pointers behind.
void ItemCliGetNameAndInfo(uint32_t id, uint32_t flags, uint32_t quantity, uint32_t arg, const uint16_t** name,
                           const uint16_t** description)
{
    const ItemRec* item = IDetailed(id);
    if (name)
        *name = nullptr;
    if (description)
        *description = nullptr;
    if (!item)
        return;
    ItemCliContext* ctx = ItemCliGetContext();
    TArray<uint16_t>& desc = ctx->scratchDesc;
    // Bit 0x02 is left out of the test, so flags 0xFD and 0xFF both take the cached texts while
    // 0xFC composes. A forced quantity or a nonzero arg composes too, because the cache was built
    // without them.
    if ((flags & 0xFD) == 0xFD && !quantity && !arg)
    {
        // The record caches two names; ITEM_NAME_QUANTITY chooses between them just as it chooses
        // the composer output in IComposeItem.
        if (name)
            *name = IText((flags & ITEM_NAME_QUANTITY) ? item->name : item->nameSingle);
        // The cached description is copied into the scratch array because IDecorate appends to
        // what it is given. Decorating the record's own text would lengthen it on each call.
        desc.SetCount(0);
        if (item->description.Count())
            desc.Append(item->description.Ptr(), item->description.Count());
    }
    else
    {
        IComposeItem(item, flags, quantity, arg, &ctx->scratchName, &desc);
        if (name)
            *name = IText(ctx->scratchName);
    }
    if (description)
        *description = IDecorate(item, flags, &desc);
}

void ItemCliGetNameAndInfoSimple(uint32_t id, uint32_t flags, uint32_t quantity, const uint16_t** name,
                                 const uint16_t** description)
{
    // An arg of 0 keeps the cached path available.
    ItemCliGetNameAndInfo(id, flags, quantity, 0, name, description);
}

// Gives the description alone. When it has to compose, it also overwrites scratchName, so a name
// pointer from an earlier composing call no longer shows its old text.
const uint16_t* ItemCliGetInfoText(uint32_t id, uint32_t flags, uint32_t arg)
{
    const ItemRec* item = IDetailed(id);
    if (!item)
        return nullptr;
    ItemCliContext* ctx = ItemCliGetContext();
    TArray<uint16_t>& desc = ctx->scratchDesc;
    // The test ignores bits 0x02, 0x08 and 0x10, so flags 0xE5 and 0xFF both reuse the cached
    // description.
    if (!arg && (flags & 0xE5) == 0xE5)
    {
        desc.SetCount(0);
        if (item->description.Count())
            desc.Append(item->description.Ptr(), item->description.Count());
    }
    else
        IComposeItem(item, flags | ITEM_NAME_QUANTITY, 0, arg, &ctx->scratchName, &desc);
    return IDecorate(item, flags, &desc);
}

const uint16_t* ItemCliGetElementName(uint32_t element)
{
    // The fallback of ItemCliGetElement, ITEM_ELEMENTS, fails the range test and so yields null
    // here.
    const ConstItemElement* row = element < ITEM_ELEMENTS ? ConstItemGetElement(element) : nullptr;
    return row ? TextEncodeString(row->name) : nullptr;
}

const uint16_t* ItemCliFormatGold(uint32_t amount, uint32_t flag)
{
    return ItemFormatGold(amount, flag != 0);
}

// Both outputs are required here, unlike in ItemCliGetPvpUnlockName. No item record is involved:
// the name input is filled from a constant table row.
void ItemCliGetPvpItemName(uint32_t index, uint32_t flags, const uint16_t** name, const uint16_t** description)
{
    *name = *description = nullptr;
    const ConstItemPvpItem* row = index < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(index) : nullptr;
    if (!row)
        return;
    ItemCliContext* ctx = ItemCliGetContext();
    // The composer input points into this local array, so it has to live until Compose returns.
    // The results go to the scratch arrays, which outlast the call.
    TArray<uint16_t> base;
    TextEncodeIntoNoArgs(&base, row->name);
    ItemNameInput in = {};
    in.baseName = base.Ptr();
    in.quantity = 1;
    in.type = row->type;
    in.callerFlags = flags;
    // Bit 0 of the row's flags is masked off before composing; the other bits pass through.
    in.itemFlags = row->itemFlags & ~1u;
    in.codeCount = row->codeCount;
    in.codes = row->codes;
    ctx->composer.Compose(in, &ctx->scratchName, nullptr, &ctx->scratchDesc);
    *name = IText(ctx->scratchName);
    *description = IText(ctx->scratchDesc);
}

int ItemCliGetPvpItemRequirement(uint32_t index, uint32_t* attribute, uint32_t* level)
{
    *attribute = CHAR_ATTRIBS;
    *level = 0;
    const ConstItemPvpItem* row = index < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(index) : nullptr;
    if (!row)
        return 0;
    // Code 633 settles the search and returns 1. Code 1 also fills the outputs, but the loop goes
    // on in case a 633 follows, and the function returns 0 if none does.
    for (unsigned at = 0; at < row->codeCount; ++at)
    {
        const uint32_t w = row->codes[at];
        // The id sits in bits 20 to 29, the attribute in bits 8 to 17 and the level in the low 8
        // bits. For example, 0x27900D09 is code 633 with attribute 13 and level 9.
        const unsigned code = (w >> 20) & 0x3FF;
        if (code == 633 || code == 1)
        {
            *attribute = (w >> 8) & 0x3FF;
            *level = w & 0xFF;
            if (code == 633)
                return 1;
        }
    }
    return 0;
}

// Differs from ItemCliGetPvpItemName in that the code words come from the caller rather than the
// row, the type is fixed at 8, and either output may be null.
void ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t flags, unsigned codeCount, const uint32_t* codes,
                             const uint16_t** name, const uint16_t** description)
{
    if (name)
        *name = nullptr;
    if (description)
        *description = nullptr;
    const ConstItemPvpUnlock* row = unlockIndex < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(unlockIndex) : nullptr;
    if (!row)
        return;
    ItemCliContext* ctx = ItemCliGetContext();
    TArray<uint16_t> base;
    TextEncodeIntoNoArgs(&base, row->name);
    ItemNameInput in = {};
    in.baseName = base.Ptr();
    in.quantity = 1;
    in.type = 8;
    in.callerFlags = flags;
    in.itemFlags = row->itemFlags & ~1u;
    in.codeCount = codeCount;
    in.codes = codes;
    ctx->composer.Compose(in, &ctx->scratchName, nullptr, &ctx->scratchDesc);
    if (name)
        *name = IText(ctx->scratchName);
    if (description)
        *description = IText(ctx->scratchDesc);
}

// ---- The player's inventory ----

bool ItemCliHasPlayerInventory()
{
    return IPlayer() != nullptr;
}

uint32_t ItemCliGetPlayerInventoryId()
{
    return IPlayer() ? IPlayer()->id : 0;
}

uint32_t ItemCliGetGold()
{
    return IPlayer() ? IPlayer()->gold : 0;
}

uint32_t ItemCliGetStorageGold()
{
    return IPlayer() ? IPlayer()->storageGold : 0;
}

uint32_t ItemCliGetStoragePaneCount()
{
    return IPlayer() ? IPlayer()->storagePaneCount : 0;
}

uint32_t ItemCliGetActiveEquipSet()
{
    // Without a player inventory the answer is one past the last set, which
    // ItemCliGetEquipSetWeapons turns into a pair of zeros.
    return IPlayer() ? IPlayer()->activeEquipSet : ITEM_PLAYER_EQUIP_SETS;
}

void ItemCliGetEquipSetWeapons(unsigned set, uint32_t pair[2])
{
    pair[0] = pair[1] = 0;
    ItemInventory* inv = IPlayer();
    if (!inv || set >= ITEM_PLAYER_EQUIP_SETS)
        return;
    const ItemRec* first = inv->equipSets[set][0];
    const ItemRec* second = inv->equipSets[set][1];
    pair[0] = first ? first->id : 0;
    // When the first weapon has bit 0x200000, the second position reads as 0 even if an item is
    // stored there.
    pair[1] = second && !(first && (first->data.flags & 0x200000)) ? second->id : 0;
}

uint32_t ItemCliGetBagId(int bagSlot)
{
    if (bagSlot < 0)
        return 0;
    const ItemBag* bag = IPlayerBag((unsigned)bagSlot);
    return bag ? bag->id : 0;
}

uint32_t ItemCliGetBagItemCount(unsigned bagSlot)
{
    const ItemBag* bag = IPlayerBag(bagSlot);
    return bag ? bag->itemCount : 0;
}

// The items vector has one entry per position, with null for an empty one, so its size is the
// capacity whereas itemCount tells how many are filled.
uint32_t ItemCliGetBagCapacity(unsigned bagSlot)
{
    const ItemBag* bag = IPlayerBag(bagSlot);
    return bag ? (uint32_t)bag->items.size() : 0;
}

uint32_t ItemCliGetBagItemId(unsigned bagSlot)
{
    const ItemBag* bag = IPlayerBag(bagSlot);
    return bag && bag->bagItem ? bag->bagItem->id : 0;
}

// Keeps positions: ids[3] is the item at position 3, or 0 if that is empty. A bag of 20 with max
// 10 reports 10. On false neither ids nor count is written.
bool ItemCliGetBagItems(unsigned bagSlot, uint32_t* ids, unsigned max, unsigned* count)
{
    const ItemBag* bag = IPlayerBag(bagSlot);
    if (!bag)
        return false;
    unsigned n = 0;
    for (; n < bag->items.size() && n < max; ++n)
        ids[n] = bag->items[n] ? bag->items[n]->id : 0;
    *count = n;
    return true;
}

bool ItemCliIsCarriedBagSlot(unsigned bagSlot)
{
    return bagSlot < 5;
}

uint32_t ItemCliGetEquippedItem(uint32_t inventory, unsigned slot, uint32_t* shown)
{
    if (shown)
        *shown = 0;
    const ItemInventory* inv = ItemInventoryFind(inventory);
    // The equip bag may be absent even when the inventory exists, so it is tested before use.
    if (!inv || slot >= ITEM_EQUIP_SLOTS || !inv->bagEquip)
        return 0;
    const ItemRec* item = inv->bagEquip->GetItem(slot);
    if (!item)
        return 0;
    if (shown)
        *shown = ItemInvIsShown(inv, item);
    return item->id;
}

namespace
{
// Appends at *count and does not reset it, so calls for several kinds fill one list; the caller
// must set it to 0 first.
void ICollect(const ItemInventory* inv, unsigned kind, unsigned max, uint32_t* ids, unsigned* count)
{
    auto bagItems = [&](const ItemBag* bag)
    {
        if (!bag)
            return;
        // Empty positions are skipped, unlike in ItemCliGetBagItems, and once max ids are stored
        // the remaining items are dropped.
        for (const ItemRec* item : bag->items)
            if (item && *count < max)
                ids[(*count)++] = item->id;
    };
    switch (kind)
    {
    case ITEM_BAG_KIND_BASIC:
        for (unsigned slot = 0; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot)
            bagItems(inv->bag[slot]);
        break;
    case ITEM_BAG_KIND_EQUIP: bagItems(inv->bagEquip); break;
    case ITEM_BAG_KIND_AUX: bagItems(inv->bag[ITEM_BAG_SLOT_AUX]); break;
    case ITEM_BAG_KIND_STORAGE:
        for (unsigned slot = 7; slot < ITEM_BAG_SLOTS; ++slot)
            bagItems(inv->bag[slot]);
        break;
    case ITEM_BAG_KIND_SINGLE: bagItems(inv->bag[5]); break;
    default: ASSERT_FAIL("No valid case for switch variable 'bagType'");
    }
}
} // namespace

void ItemCliGetCarriedItems(uint32_t inventory, unsigned max, uint32_t* ids, unsigned* count)
{
    *count = 0;
    const ItemInventory* inv = ItemInventoryFind(inventory);
    if (!inv)
        return;
    // Both calls share one limit and the basic bags go first: with max 10 and 8 items in them, at
    // most 2 equipped items fit.
    ICollect(inv, ITEM_BAG_KIND_BASIC, max, ids, count);
    ICollect(inv, ITEM_BAG_KIND_EQUIP, max, ids, count);
}

// Works as a repeated search: pass 0 for the first match, then each returned id to get the next,
// until 0 comes back.
uint32_t ItemCliFindItemByAuxValue(uint32_t auxValue, uint32_t previousItem)
{
    const ItemInventory* inv = IPlayer();
    if (!inv)
        return 0;
    unsigned startSlot = 0, startAt = 0;
    if (previousItem)
    {
        const ItemRec* prev = ItemFind(previousItem);
        // The previous item must still lie in a basic bag of the player's inventory; once it has
        // moved elsewhere there is no place to resume from, and the search ends.
        if (!prev || !prev->parentBag || prev->parentBag->inventory != inv)
            return 0;
        if (prev->parentBag->type != ITEM_BAG_KIND_BASIC)
            return 0;
        startSlot = prev->parentBag->slot;
        startAt = prev->slot + 1;
    }
    for (unsigned slot = startSlot; slot < ITEM_BAG_SLOTS; ++slot)
    {
        const ItemBag* bag = inv->bag[slot];
        if (!bag)
            continue;
        // Relies on the basic bags coming before those of higher kinds in slot order, since the
        // first higher kind ends the whole scan.
        if (bag->type > ITEM_BAG_KIND_BASIC)
            break;
        if (bag->type != ITEM_BAG_KIND_BASIC)
            continue;
        // The offset applies only to the bag where the search resumes. After a match in slot 1 at
        // position 4, slot 1 continues at position 5 and slot 2 starts at 0.
        for (unsigned at = slot == startSlot ? startAt : 0; at < bag->items.size(); ++at)
            if (const ItemRec* item = bag->items[at])
                if (item->auxValue == auxValue)
                    return item->id;
    }
    return 0;
}

int ItemCliGetEquipSpec(uint32_t inventory, AccountTemplateDataEquip* out)
{
    const ItemInventory* inv = ItemInventoryFind(inventory);
    if (!inv || !inv->equipSpec || !inv->equipSpec->ready)
    {
        // The caller's struct is zeroed instead of keeping old contents, so it is defined even
        // when 0 is returned.
        memset(out, 0, sizeof(*out));
        return 0;
    }
    *out = inv->equipSpec->equip;
    return 1;
}

bool ItemCliIsEquipSpecReady(uint32_t inventory)
{
    const ItemInventory* inv = ItemInventoryFind(inventory);
    return inv && inv->equipSpec && inv->equipSpec->ready;
}

bool ItemCliCanApplyComponent(uint32_t baseId, uint32_t componentId)
{
    const ItemRec* base = IDetailed(baseId);
    const ItemRec* component = IDetailed(componentId);
    if (!base || !component || component->data.type != 8)
        return false;
    // A component without a profession fits any base; otherwise the two professions must be equal.
    if (component->profession != ITEM_PROFESSION_NONE && component->profession != base->profession)
        return false;
    if (!ItemComponentFitsFlags(component->data.flags, base->data.type, base->data.flags, true))
        return false;
    // A component may carry several words with code 603, and one fitting type is enough.
    // FindCodeArg would see only the first, hence the separate loop. Words after the terminator do
    // not count.
    for (uint32_t w : component->code)
    {
        if (w == ITEM_CODE_TERMINATOR)
            break;
        if (((w >> 20) & 0x3FF) == 603 && ItemComponentFitsType((w >> 8) & 0x3FF, base->data.type))
            return true;
    }
    return false;
}

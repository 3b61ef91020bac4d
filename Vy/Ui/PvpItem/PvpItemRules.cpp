// The rules of PvP item creation: kinds, fits, what a list holds and in which order, selection,
// and the request a page's choice makes.
#include "Vy/Ui/PvpItem/PvpItem.h"

#include "Base/Rtl/Err.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCli.h"

#include <algorithm>
#include <initializer_list>

namespace
{

// Stateless functions turn catalogue rows, unlock bits and a page's choice into plain values. A
// kind is an index into s_kinds, which ties an equip slot to the item types that go there; the
// fit, slot and weapon page functions read that table. PvpItemFillIds filters the catalogue into
// row ids, the two sort key functions give those ids a rank for PvpItemSortsAfter, and
// PvpItemSelect settles which entry ends up chosen. PvpItemMakeRequest then packs the choice for
// sending.
struct IKind
{
    uint32_t slot;
    std::initializer_list<uint32_t> types;
};
// The position is the kind, so order matters: PvpItemWeaponPage searches kinds 0 to 2 and
// PvpItemFillIds treats 3 and up as armour. Kinds do not equal slots: kinds 0 and 1 share slot 0,
// and kind 3 goes in slot 4.
const IKind s_kinds[PVP_ITEM_KINDS] = {
    {0, {5, 15, 26, 32, 35}}, {0, {2, 22, 27, 28, 36}}, {1, {12, 24, 39}}, {4, {16}},
    {2, {7}},                 {6, {13}},                {3, {19}},        {5, {4}},
};

bool IIn(uint32_t value, std::initializer_list<uint32_t> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

} // namespace

const uint32_t kPvpItemColors[PVP_ITEM_COLORS] = {9, 2, 3, 4, 5, 6, 7, 8};

bool PvpItemTypeFitsKind(uint32_t kind, uint32_t type)
{
    return kind < PVP_ITEM_KINDS && IIn(type, s_kinds[kind].types);
}

uint32_t PvpItemKindSlot(uint32_t kind)
{
    ASSERT_TEXT(kind < PVP_ITEM_KINDS, "0");
    return kind < PVP_ITEM_KINDS ? s_kinds[kind].slot : PVP_ITEM_NO_SLOT;
}

// The inverse of s_kinds for slots 2 to 6, whose kinds hold one type each. Slots 0 and 1 accept
// several types and so have no default.
uint32_t PvpItemSlotDefaultType(uint32_t slot)
{
    switch (slot)
    {
        case 2: return 7;
        case 3: return 19;
        case 4: return 16;
        case 5: return 4;
        case 6: return 13;
        default: return PVP_ITEM_NO_TYPE;
    }
}

// A list without a type takes every row, and a row of the list's own type fits before the groups
// are looked at. Otherwise the list type picks the set: list 27 takes row 38, list 22 does not but
// takes row 41.
bool PvpItemUpgradeFits(uint32_t listType, uint32_t rowType)
{
    if (listType == PVP_ITEM_NO_TYPE || rowType == listType)
        return true;
    if (IIn(listType, {2, 5, 15, 27, 32, 35, 36}))
        return IIn(rowType, {37, 38, 40});
    if (IIn(listType, {4, 7, 13, 16, 19}))
        return rowType == 0;
    if (IIn(listType, {12, 24, 39}))
        return IIn(rowType, {39, 40});
    if (IIn(listType, {22, 26}))
        return IIn(rowType, {37, 40, 41});
    return false;
}

bool PvpItemBitClear(const std::vector<uint32_t>& bits, uint32_t index)
{
    const uint32_t word = index / 32;
    // An index past the stored words counts as clear: with two words, index 70 is word 2, bit 6,
    // and gives true.
    return word >= bits.size() || !(bits[word] >> (index % 32) & 1);
}

bool PvpItemUnlockIsLocked(uint32_t unlockIndex)
{
    ASSERT_TEXT(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    const std::vector<uint32_t>* bits = nullptr;
    AccountCliGetPvpUnlocks(&bits);
    // Until the account has unlock bits to give, everything reads as locked.
    return !bits || PvpItemBitClear(*bits, unlockIndex);
}

std::vector<uint32_t> PvpItemFillIds(const PvpItemListSetup& setup, uint32_t mask, bool upgrade, bool controlled)
{
    std::vector<uint32_t> ids;
    // A hero's armour can only be changed in its upgrades.
    if (!upgrade && setup.kind >= 3 && setup.kind < PVP_ITEM_KINDS && !controlled)
        return ids;
    const uint32_t rows = upgrade ? ITEM_PVP_UNLOCK_COUNT : ITEM_PVP_ITEM_COUNT;
    // Row 0 is skipped because id 0 stands for the held item or for no upgrade.
    for (uint32_t index = 1; index < rows; ++index)
    {
        uint32_t enabled = 0, type = 0, profession = 0, rowMask = 0;
        if (upgrade)
        {
            const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(index);
            if (row->listFlags & 1)
                continue;
            enabled = row->fileId, type = row->type, profession = row->profession, rowMask = row->itemFlags;
        }
        else
        {
            const ConstItemPvpItem* row = ConstItemPvpGetItem(index);
            enabled = row->fileId, type = row->type, profession = row->profession, rowMask = row->itemFlags;
        }
        if (!enabled || !(rowMask & mask) || (profession != PVP_ITEM_NO_PROFESSION && profession != setup.profession))
            continue;
        const bool fits = upgrade ? PvpItemUpgradeFits(setup.itemType, type)
                                  : ItemCliTypeGetEquipSlot(type) == setup.slot && PvpItemTypeFitsKind(setup.kind, type);
        if (fits)
            ids.push_back(index);
    }
    return ids;
}

bool PvpItemSortsAfter(const PvpItemSortKey& a, const PvpItemSortKey& b)
{
    return a.group != b.group ? a.group > b.group : a.order > b.order;
}

// Id 0 comes first, then items whose requirement is met. An item without a requirement shares
// group 2 with the unmet ones, so a met item 40 {1, 40} precedes item 12 {2, 12}.
PvpItemSortKey PvpItemItemSortKey(uint32_t id, bool hasRequirement, bool met)
{
    return {id == 0 ? 0u : hasRequirement && met ? 1u : 2u, id};
}

PvpItemSortKey PvpItemUpgradeSortKey(uint32_t id, bool locked)
{
    // The order within a group is the row's unlockId, not its index. An id outside the table gets
    // 0 instead of being looked up.
    const uint32_t order = id < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(id)->unlockId : 0;
    return {id != 0 && locked ? 1u : 0u, order};
}

PvpItemSelectResult PvpItemSelect(const std::vector<PvpItemEntryShown>& entries, int32_t current, int32_t id,
                                  bool notify)
{
    // Asking for the current id changes and reports nothing, even if that entry is hidden by now.
    if (id == current)
        return {current, false, 0};
    if (id == -1)
        return {-1, notify, -1};
    for (const PvpItemEntryShown& e : entries)
        if ((int32_t)e.id == id && e.shown)
            return {id, notify, id};
    // Another entry stands in for a missing or hidden one, and the parent always hears of it.
    for (const PvpItemEntryShown& e : entries)
        if (e.shown)
            return {(int32_t)e.id, true, (int32_t)e.id};
    return {0, notify, 0};
}

bool PvpItemEntryLoaded(uint32_t decodedBits, bool hasSecond)
{
    const uint32_t wanted = PVP_ENTRY_DECODED_NAME | (hasSecond ? PVP_ENTRY_DECODED_SECOND : 0);
    return (decodedBits & wanted) == wanted;
}

uint32_t PvpItemWeaponPage(uint32_t weaponType)
{
    for (uint32_t kind = 0; kind < 3; ++kind)
        if (PvpItemTypeFitsKind(kind, weaponType))
            return kind;
    return 3;
}

// Kinds 0 to 2 show the pick for any agent, later kinds for the controlled one; kind 3 is refused
// to professions 6 and 9 in either case.
bool PvpItemColorPickShown(bool controlled, uint32_t kind, uint32_t profession)
{
    return (controlled || kind <= 2) && !(kind == 3 && (profession == 6 || profession == 9));
}

bool PvpItemCreateEnabled(bool specReady, bool unlocksReady, int32_t pageSelection)
{
    // A page never refreshed has no choice: its request would name no catalogue row.
    return specReady && unlocksReady && pageSelection >= 0 && (uint32_t)pageSelection < ITEM_PVP_ITEM_COUNT;
}

PvpItemRequest PvpItemMakeRequest(const PvpItemChoice& choice, uint32_t kind, bool toSlot)
{
    PvpItemRequest request = {choice.item, 0, {}, choice.color, PVP_ITEM_NO_SLOT, PVP_ITEM_REQUEST_BAG};
    if (toSlot)
    {
        request.slot = PvpItemKindSlot(kind);
        request.extra = PVP_ITEM_REQUEST_EQUIP;
    }
    // Empty places are closed up: upgrades {0, 31} are sent as 31 in place 0 with a count of 1.
    for (const uint32_t upgrade : choice.upgrades)
        if (upgrade)
            request.upgrades[request.upgradeCount++] = upgrade;
    return request;
}

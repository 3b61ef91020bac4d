// The rules of PvP item creation as tables: the equipment kinds and their slots, the upgrade fit,
// which catalogue rows a list holds, the lists' order and selection, when an entry counts as
// loaded, the window's first page, the colour picker, the create button and the request a choice
// makes.
#include "Vy/Ui/PvpItem/PvpItem.h"

#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCli.h"

#include <gtest/gtest.h>

#include <set>

// Each kind is tried against every type number, so its set is the complete list of what it
// accepts: adding a type to a kind means adding it here too. The sets share no type, although
// kinds 0 and 1 both go to slot 0.
TEST(PvpItemKinds, EachKindHasItsSlotAndItsItemTypes)
{
    struct Case
    {
        uint32_t kind, slot;
        std::set<uint32_t> types;
    };
    const Case cases[] = {
        {0, 0, {5, 15, 26, 32, 35}}, {1, 0, {2, 22, 27, 28, 36}}, {2, 1, {12, 24, 39}}, {3, 4, {16}},
        {4, 2, {7}},                 {5, 6, {13}},                {6, 3, {19}},        {7, 5, {4}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PvpItemKindSlot(c.kind), c.slot) << c.kind;
        // The bound is inclusive, so the marker for no type is put to each kind as well.
        for (uint32_t type = 0; type <= PVP_ITEM_NO_TYPE; ++type)
            EXPECT_EQ(PvpItemTypeFitsKind(c.kind, type), c.types.count(type) != 0) << "kind " << c.kind << " type " << type;
    }
    // 5, 2 and 7 are accepted by kinds 0, 1 and 4 above; with no kind chosen even these must be
    // refused.
    for (const uint32_t type : {2u, 5u, 7u, 46u})
        EXPECT_FALSE(PvpItemTypeFitsKind(PVP_ITEM_NO_KIND, type));
}

TEST(PvpItemKinds, ASlotWithoutAPvpItemStandsForItsDefaultType)
{
    // Indexed by slot. Slots 2 to 6 give the single type of the one kind that uses them, for
    // example slot 2 gives 7, from kind 4. Slots 0 and 1 take several types and slots 7 to 9
    // belong to no kind in the table above, so they give 46.
    const uint32_t expected[] = {46, 46, 7, 19, 16, 4, 13, 46, 46, 46};
    for (uint32_t slot = 0; slot < 10; ++slot)
        EXPECT_EQ(PvpItemSlotDefaultType(slot), expected[slot]) << slot;
}

TEST(PvpItemUpgrades, FitByTheListsItemType)
{
    struct Case
    {
        uint32_t listType;
        std::set<uint32_t> accepted; // besides the list's own type
    };
    // The fit is looked up from the list's side and need not hold in reverse: list 12 takes row
    // 39, but list 39 does not take row 12. List 22 takes 22, 37, 40 and 41 and refuses 38, which
    // list 2 accepts. Lists 28 and 11 take only their own type.
    const Case cases[] = {
        {2, {37, 38, 40}},  {35, {37, 38, 40}}, {4, {0}},       {19, {0}},       {12, {39, 40}},
        {39, {39, 40}},     {22, {37, 40, 41}}, {26, {37, 40, 41}}, {28, {}},    {11, {}},
    };
    for (const Case& c : cases)
        for (uint32_t row = 0; row <= PVP_ITEM_NO_TYPE; ++row)
            EXPECT_EQ(PvpItemUpgradeFits(c.listType, row), row == c.listType || c.accepted.count(row) != 0)
                << "list " << c.listType << " row " << row;
    // A list without an item type does not filter by type at all; the fill test further down
    // relies on this to get every upgrade of a mask.
    for (uint32_t row = 0; row <= PVP_ITEM_NO_TYPE; ++row)
        EXPECT_TRUE(PvpItemUpgradeFits(PVP_ITEM_NO_TYPE, row)) << row;
}

TEST(PvpItemUpgrades, AnUnlockIsLockedWhileItsBitIsClearOrPastTheArray)
{
    // Bit i sits in word i / 32 at position i % 32, so these two words set the indices 1, 31 and
    // 32. Index 33 is a clear bit of the second word, while 64 and 389 fall in words 2 and 12,
    // which do not exist and must read as clear.
    const std::vector<uint32_t> bits = {0x80000002, 0x1};
    struct Case
    {
        uint32_t index;
        bool clear;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, true}, {31, false}, {32, false}, {33, true}, {64, true}, {389, true}};
    for (const Case& c : cases)
        EXPECT_EQ(PvpItemBitClear(bits, c.index), c.clear) << c.index;
    // With no words at all, every index counts as clear, so an absent unlock array means locked.
    EXPECT_TRUE(PvpItemBitClear({}, 1));
}

TEST(PvpItemFill, AHerosArmourListsNoItemsButItsWeaponsDo)
{
    // Professions start at 1 and stop before PVP_ITEM_NO_PROFESSION, which in a catalogue row
    // means that the row suits every profession.
    for (uint32_t kind = 0; kind < PVP_ITEM_KINDS; ++kind)
        for (uint32_t profession = 1; profession < PVP_ITEM_NO_PROFESSION; ++profession)
        {
            const PvpItemListSetup setup = {40, kind, PVP_ITEM_NO_TYPE, profession, PvpItemKindSlot(kind)};
            // The two fills differ only in the last argument, true for the own character and false
            // for a hero, so any difference between the lists comes from it.
            const std::vector<uint32_t> own = PvpItemFillIds(setup, PVP_ITEM_MASK_ALL, false, true);
            const std::vector<uint32_t> hero = PvpItemFillIds(setup, PVP_ITEM_MASK_ALL, false, false);
            // Kinds 0 to 2 are the weapon kinds and must give a hero the same ids in the same
            // order; kinds 3 to 7 must give nothing.
            if (kind >= 3)
                EXPECT_TRUE(hero.empty()) << kind;
            else
                EXPECT_EQ(hero, own) << kind;
            for (const uint32_t id : own)
            {
                const ConstItemPvpItem* row = ConstItemPvpGetItem(id);
                EXPECT_NE(row->fileId, 0u) << id;
                EXPECT_TRUE(PvpItemTypeFitsKind(kind, row->type)) << id;
                // Ties the kind's slot to the slot the item code gives for the row's type: the two
                // mappings are separate and have to agree for every listed item.
                EXPECT_EQ(ItemCliTypeGetEquipSlot(row->type), setup.slot) << id;
                EXPECT_TRUE(row->profession == profession || row->profession == PVP_ITEM_NO_PROFESSION) << id;
            }
        }
}

TEST(PvpItemFill, TheTypeOfNoItemListsEveryUpgradeOfTheMaskAndNoneOfAnotherMask)
{
    const uint32_t profession = 3;
    const PvpItemListSetup any = {10, 0, PVP_ITEM_NO_TYPE, profession, 0};
    const std::vector<uint32_t> ids = PvpItemFillIds(any, PVP_ITEM_MASK_UPGRADE_1, true, true);
    std::vector<uint32_t> expected;
    // Starts at 1 because id 0 stands for no upgrade. The vectors are compared in order, so the
    // fill has to return ascending catalogue indices; sorting is a separate step.
    for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
    {
        const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(i);
        // A row is listed when it has a file, bit 0 of its list flags is clear, it shares a bit
        // with the mask, and it is for this profession or for all.
        if (row->fileId && !(row->listFlags & 1) && (row->itemFlags & PVP_ITEM_MASK_UPGRADE_1) &&
            (row->profession == profession || row->profession == PVP_ITEM_NO_PROFESSION))
            expected.push_back(i);
    }
    // Without this, two empty lists would compare equal and the test would prove nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ids, expected);
    // A narrower item type keeps only the rows that fit it.
    const PvpItemListSetup helm = {10, 3, 16, profession, 4};
    // Rows of type 0 stay in a list of type 16, as they do for types 4 and 19 in the fit table.
    for (const uint32_t id : PvpItemFillIds(helm, PVP_ITEM_MASK_UPGRADE_1, true, true))
        EXPECT_TRUE(ConstItemPvpGetUnlock(id)->type == 0 || ConstItemPvpGetUnlock(id)->type == 16) << id;
    // No upgrade row of the catalogue is of the third kind: that list stays empty.
    EXPECT_TRUE(PvpItemFillIds(any, PVP_ITEM_MASK_UPGRADE_3, true, true).empty());
}

TEST(PvpItemSort, ItemsByEntryZeroThenMetRequirementThenIndex)
{
    struct Case
    {
        PvpItemSortKey a, b;
        bool aAfterB;
    };
    // These keys sort as 0, 5, 9, 1, 2: entry zero, then the items with both flags true by index,
    // then the rest by index. Either flag being false puts an item in that last group, so 1 and 2
    // are ordered only by their index.
    const PvpItemSortKey zero = PvpItemItemSortKey(0, false, false);
    const PvpItemSortKey met5 = PvpItemItemSortKey(5, true, true), met9 = PvpItemItemSortKey(9, true, true);
    const PvpItemSortKey unmet2 = PvpItemItemSortKey(2, true, false), none1 = PvpItemItemSortKey(1, false, true);
    // The comparison is strict: a key does not sort after itself, as the last case checks.
    const Case cases[] = {
        {met5, zero, true},   {zero, met5, false}, {unmet2, met9, true}, {met9, unmet2, false},
        {none1, met9, true},  {met9, met5, true},  {met5, met9, false},  {none1, unmet2, false},
        {unmet2, none1, true}, {met5, met5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PvpItemSortsAfter(c.a, c.b), c.aAfterB) << c.a.group << "/" << c.a.order << " vs " << c.b.group << "/" << c.b.order;
}

TEST(PvpItemSort, UpgradesUnlockedFirstByTheirUnlockIdWithNoUpgradeAtTheTop)
{
    const uint32_t a = 1, b = 2;
    // The unlock ids come from the catalogue, so the expected direction is worked out from them
    // instead of being fixed here.
    const bool aFirst = ConstItemPvpGetUnlock(a)->unlockId < ConstItemPvpGetUnlock(b)->unlockId;
    EXPECT_EQ(PvpItemSortsAfter(PvpItemUpgradeSortKey(a, false), PvpItemUpgradeSortKey(b, false)), !aFirst);
    // The second argument marks a locked upgrade. It outweighs the unlock id: a locked row goes
    // below an unlocked one whichever id is smaller.
    EXPECT_TRUE(PvpItemSortsAfter(PvpItemUpgradeSortKey(a, true), PvpItemUpgradeSortKey(b, false)));
    EXPECT_FALSE(PvpItemSortsAfter(PvpItemUpgradeSortKey(a, false), PvpItemUpgradeSortKey(b, true)));
    for (const uint32_t id : {a, b})
    {
        // Id 0 stays on top even when it is passed as locked.
        EXPECT_TRUE(PvpItemSortsAfter(PvpItemUpgradeSortKey(id, false), PvpItemUpgradeSortKey(0, true)));
        EXPECT_FALSE(PvpItemSortsAfter(PvpItemUpgradeSortKey(0, true), PvpItemUpgradeSortKey(id, false)));
    }
}

TEST(PvpItemSelect, ByIdOrTheFirstShownEntryWhichAlwaysTells)
{
    // The order matters: 7 is the first shown entry, so it is the fallback even when 3 was
    // selected before.
    const std::vector<PvpItemEntryShown> entries = {{0, false}, {7, true}, {3, true}, {9, false}};
    struct Case
    {
        int32_t current, id;
        bool notify;
        PvpItemSelectResult expected;
    };
    const Case cases[] = {
        {7, 7, true, {7, false, 0}},   // already selected: nothing happens
        {7, -1, false, {-1, false, -1}}, {7, -1, true, {-1, true, -1}},
        {-1, 3, false, {3, false, 3}}, {-1, 3, true, {3, true, 3}},
        {-1, 0, false, {7, true, 7}},  // hidden: the first shown entry, told even unasked
        {3, 9, false, {7, true, 7}},   {3, 42, false, {7, true, 7}}, // missing
    };
    for (const Case& c : cases)
    {
        const PvpItemSelectResult r = PvpItemSelect(entries, c.current, c.id, c.notify);
        EXPECT_EQ(r.selection, c.expected.selection) << c.current << " -> " << c.id;
        EXPECT_EQ(r.notify, c.expected.notify) << c.current << " -> " << c.id;
        // The notified value has a meaning only when a notification is due, so the 0 in the first
        // case is never compared.
        if (r.notify)
        {
            EXPECT_EQ(r.notified, c.expected.notified) << c.current << " -> " << c.id;
        }
    }
    // Nothing shown: selection 0, told only when asked.
    const std::vector<PvpItemEntryShown> hidden = {{0, false}};
    EXPECT_EQ(PvpItemSelect(hidden, -1, 5, false).selection, 0);
    EXPECT_FALSE(PvpItemSelect(hidden, -1, 5, false).notify);
    EXPECT_TRUE(PvpItemSelect(hidden, -1, 5, true).notify);
}

// The scroll to the selection waits for every entry: one without a second text ("None", or a
// name that comes alone) used never to count and held the scroll back for ever.
TEST(PvpItemEntry, CountsAsLoadedOnceTheTextsItHasAreDecoded)
{
    struct Case
    {
        uint32_t bits;
        bool hasSecond, loaded;
    };
    // The name is needed in every case, the second text only when the entry has one; a decoded
    // second text never makes up for a missing name.
    const Case cases[] = {
        {0, false, false},
        {PVP_ENTRY_DECODED_NAME, false, true},
        {PVP_ENTRY_DECODED_NAME, true, false},
        {PVP_ENTRY_DECODED_SECOND, true, false},
        {PVP_ENTRY_DECODED_NAME | PVP_ENTRY_DECODED_SECOND, true, true},
        {PVP_ENTRY_DECODED_SECOND, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PvpItemEntryLoaded(c.bits, c.hasSecond), c.loaded) << c.bits << " " << c.hasSecond;
}

TEST(PvpItemWindow, OpensOnThePageOfTheEquippedWeapon)
{
    // Pages 0 to 2 match the weapon kinds: 5 and 35 are of kind 0, 2 and 36 of kind 1, 12 and 39
    // of kind 2. Other types, including 0 and 46, open page 3.
    const uint32_t cases[][2] = {{5, 0}, {35, 0}, {2, 1}, {36, 1}, {12, 2}, {39, 2}, {16, 3}, {7, 3}, {46, 3}, {0, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(PvpItemWeaponPage(c[0]), c[1]) << c[0];
}

TEST(PvpItemWindow, TheColourPickerShowsForTheOwnCharacterAndEveryonesWeapons)
{
    struct Case
    {
        bool controlled;
        uint32_t kind, profession;
        bool shown;
    };
    // For a character that is not controlled, kind 2 still shows the picker and kinds 3 and 7 do
    // not. The own character loses it for kind 3 with professions 6 and 9, but keeps it for kind 3
    // with profession 5 and for kind 4 with profession 6.
    const Case cases[] = {
        {true, 0, 1, true},  {true, 5, 1, true},  {false, 2, 1, true}, {false, 3, 1, false}, {false, 7, 4, false},
        {true, 3, 6, false}, {true, 3, 9, false}, {true, 3, 5, true},  {true, 4, 6, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PvpItemColorPickShown(c.controlled, c.kind, c.profession), c.shown)
            << c.controlled << " kind " << c.kind << " profession " << c.profession;
}

// Before a page's first refresh its item list has no selection: the request would name a row
// past the catalogue, so the button stays disabled until the page has one.
TEST(PvpItemWindow, CreateWantsTheEquipmentRecordTheUnlocksAndAChoice)
{
    struct Case
    {
        bool spec, unlocks;
        int32_t selection;
        bool enabled;
    };
    // Selection 0 is a valid choice and -1 is none. The index is bounded above as well: 340 is
    // refused even with both records present.
    const Case cases[] = {
        {true, true, 0, true},    {true, true, 12, true},   {true, true, -1, false}, {false, true, 12, false},
        {true, false, 12, false}, {true, true, 340, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PvpItemCreateEnabled(c.spec, c.unlocks, c.selection), c.enabled)
            << c.spec << c.unlocks << " " << c.selection;
}

TEST(PvpItemWindow, TheRequestGoesToTheKindsSlotOrToTheBag)
{
    // Item 27 with three upgrade places and colour 4. The empty place, 0, is left out and the
    // others move up in order, giving two upgrades, 14 and 5. Kind 4 leads to slot 2.
    const PvpItemChoice choice = {27, {0, 14, 5}, 4};
    const PvpItemRequest equip = PvpItemMakeRequest(choice, 4, true);
    EXPECT_EQ(equip.item, 27u);
    EXPECT_EQ(equip.slot, 2u);
    EXPECT_EQ(equip.extra, 0u);
    EXPECT_EQ(equip.color, 4u);
    // Asserted, so the two entries below are read only when the request really holds two.
    ASSERT_EQ(equip.upgradeCount, 2u);
    EXPECT_EQ(equip.upgrades[0], 14u);
    EXPECT_EQ(equip.upgrades[1], 5u);
    // A request for the bag ignores the kind's own slot, which would be 0 here, and uses slot 9
    // with extra 255.
    const PvpItemRequest bag = PvpItemMakeRequest({27, {}, 0}, 0, false);
    EXPECT_EQ(bag.slot, 9u);
    EXPECT_EQ(bag.extra, 255u);
    EXPECT_EQ(bag.upgradeCount, 0u);
}

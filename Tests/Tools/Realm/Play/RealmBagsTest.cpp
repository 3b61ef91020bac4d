// The player's bags in the vale over a loopback game session: the client's item and character
// clients ask to move, split, equip and unequip items and to equip and swap bags, the realm
// answers with its own codec, and the item client shows every item where the realm put it.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"

#include <algorithm>
#include <vector>

namespace
{


constexpr uint32_t kBagsDropModel = 730010;

class RealmBagsTest : public RealmValeFixture
{
protected:
    RealmBagsTest() : RealmValeFixture(Content()) {}

    static Realm::PlayContent Content()
    {
        Realm::PlayContent content = ValeContent(kBagsDropModel);
        content.itemModels[0] = 868000; // the satchel's picture; the store has the others' too
        content.itemModels[2] = 868004; // the journal's
        return content;
    }
};

} // namespace

TEST_F(RealmBagsTest, TheJourneysDropLiesInTwoBagsAndMovesWhereTheClientAsks)
{
    const uint32_t base = 0x50000 + 2 * 16; // the second player's
    const uint32_t satchel = base, pouch = base + 1, journal = base + 2, ore = base + 3, blade = base + 4,
                   spare = base + 5, pouchOre = base + 6, amber = base + 7, slate = base + 8, tome = base + 9;
    auto items = [](unsigned bagSlot)
    {
        uint32_t ids[20] = {};
        unsigned count = 0;
        EXPECT_TRUE(ItemCliGetBagItems(bagSlot, ids, 20, &count)) << bagSlot;
        return std::vector<uint32_t>(ids, ids + count);
    };
    EXPECT_EQ(ItemCliGetBagItemId(1), satchel);
    EXPECT_EQ(ItemCliGetBagItemId(2), pouch);
    // Then a book of each other kind, two with a loose page of their own (RealmBooks.cpp).
    const uint32_t clasped = 0x61000 + 2 * 16 + 1, board = 0x61000 + 2 * 16 + 2, letter = 0x61000 + 2 * 16 + 3;
    const uint32_t tomePage = 0x62000 + 2 * 64 + 16 + 1, boardPage = 0x62000 + 2 * 64 + 32 + 2;
    EXPECT_EQ(items(1), (std::vector<uint32_t>{journal, ore, blade, spare, clasped, tomePage, board, boardPage, letter, 0, amber, slate}));
    // Two journal pages, then the skill tome and the salvage kit at the pouch's end.
    EXPECT_EQ(items(2), (std::vector<uint32_t>{pouchOre, 0x60000 + 2 * 16 + 2, 0x60000 + 2 * 16 + 3, 0, tome, base + 10}));
    EXPECT_EQ(ItemCliGetType(journal), 43u);
    // Each item shows its own picture where the store has one, else the crate's.
    const auto file = [](uint32_t item) { const ItemCliData* d = ItemCliGetData(item); return d ? d->fileId : 0u; };
    EXPECT_EQ(file(satchel), 868000u);
    EXPECT_EQ(file(journal), 868004u);
    EXPECT_EQ(file(ore), kBagsDropModel);
    // In their own colours: the undyed word, not dye 0.
    EXPECT_EQ(ItemCliGetData(journal)->dye, 57400u);
    EXPECT_EQ(ItemCliGetQuantity(ore), 30u);
    const uint32_t kitOre = Realm::PlayInstance::KitItem(2, 3), kitBlade = Realm::PlayInstance::KitItem(2, 0),
                   offHand = Realm::PlayInstance::KitItem(2, 1);

    // The ore to the backpack's first free slot, then 10 of it split off into the satchel.
    ASSERT_EQ(ItemCliRequestMoveToBag(ore, 0, 255), 1);
    Serve();
    EXPECT_EQ(ItemCliGetBagSlot(ore), 0u);
    EXPECT_EQ(ItemCliGetSlot(ore), 2u);
    ASSERT_EQ(ItemCliRequestSplitStack(ore, 10, 1, 9), 1);
    Serve();
    EXPECT_EQ(ItemCliGetQuantity(ore), 20u);
    const uint32_t part = items(1)[9];
    ASSERT_NE(part, 0u);
    EXPECT_EQ(ItemCliGetQuantity(part), 10u);
    // Onto a taken slot: the two change places.
    ASSERT_EQ(ItemCliRequestMoveToBag(ore, 0, 1), 1);
    Serve();
    EXPECT_EQ(ItemCliGetSlot(ore), 1u);
    EXPECT_EQ(ItemCliGetSlot(kitOre), 2u);

    // The blade equipped: the kit's weapon takes its place in the satchel; the off-hand goes to
    // the pouch.
    CharCliSendEquipItem(blade);
    Serve();
    uint32_t shown = 0;
    EXPECT_EQ(ItemCliGetEquippedItem(ItemCliGetPlayerInventoryId(), 0, &shown), blade);
    EXPECT_EQ(items(1)[2], kitBlade);
    CharCliSendUnequipItem(1, ItemCliGetBagId(2), 255);
    Serve();
    EXPECT_EQ(ItemCliGetEquippedItem(ItemCliGetPlayerInventoryId(), 1, &shown), 0u);
    EXPECT_EQ(items(2)[3], offHand); // after the journal's two loose pages

    // The spare pouch becomes bag slot 3; bag slots 1 and 2 change places.
    ItemCliRequestEquipBag(spare, 3);
    Serve();
    EXPECT_EQ(ItemCliGetBagItemId(3), spare);
    EXPECT_EQ(ItemCliGetBagCapacity(3), 5u);
    ItemCliRequestSwapBags(1, 2);
    Serve();
    EXPECT_EQ(ItemCliGetBagItemId(1), pouch);
    EXPECT_EQ(ItemCliGetBagItemId(2), satchel);
    // An empty bag in use put away into another bag.
    ItemCliRequestMoveBag(spare, 0, 255);
    Serve();
    EXPECT_EQ(ItemCliGetBagId(3), 0u);
    EXPECT_EQ(ItemCliGetBagSlot(spare), 0u);

    // The trash: the journal is destroyed and leaves its bag.
    const uint32_t journalBag = ItemCliGetBagSlot(journal);
    ItemCliRequestDestroyItem(journal);
    Serve();
    EXPECT_FALSE(ItemCliIsInInventory(journal));
    const std::vector<uint32_t> left = items(journalBag);
    EXPECT_EQ(std::count(left.begin(), left.end(), journal), 0);

    // What the realm cannot do is noted and ignored: a bag that holds items, a slot past a bag, a
    // bag in use destroyed.
    ItemCliRequestMoveBag(pouch, 0, 255);
    ASSERT_EQ(ItemCliRequestMoveToBag(ore, 0, 40), 1);
    ItemCliRequestDestroyItem(pouch);
    EXPECT_TRUE(Serve().empty());
    EXPECT_EQ(ItemCliGetBagItemId(1), pouch);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// The journal is book 7 holding pages 1 and 2; pages 3 and 4 lie loose in the pouch. Using it opens
// the book; a loose page goes in and a page in it comes out into the backpack.
TEST_F(RealmBagsTest, TheJournalOpensTakesItsLoosePagesAndGivesThemBack)
{
    const uint32_t journal = 0x50000 + 2 * 16 + 2, page3 = 0x60000 + 2 * 16 + 2;
    EXPECT_EQ(ItemCliGetBookIndex(journal), 7u);
    EXPECT_EQ(ItemCliGetCode648Value(journal), 0x3u);
    uint32_t value = 0;
    ASSERT_EQ(ItemCliGetValue(page3, &value), 1);
    EXPECT_EQ(value, 0x0B000000u | 7 << 8 | 2);
    const uint16_t* texts[4] = {};
    EXPECT_EQ(ItemCliGetBookPageTexts(journal, 11, texts), 1);
    EXPECT_NE(texts[0], nullptr);

    ItemCliRequestUseItem(journal);
    EXPECT_EQ(Serve(), std::vector<uint16_t>{0x137});
    ItemCliRequestUseItem(page3); // not the book: the realm has nothing to do
    EXPECT_EQ(Serve(), std::vector<uint16_t>{});

    ItemCliRequestBookInsert(journal, page3, 3); // page 4 is not this item
    EXPECT_EQ(Serve(), std::vector<uint16_t>{});
    ItemCliRequestBookInsert(journal, page3, 2);
    Serve();
    EXPECT_EQ(ItemCliGetCode648Value(journal), 0x7u);
    EXPECT_FALSE(ItemCliIsInInventory(page3));

    ItemCliRequestMoveItem(journal, 0, -1, 255);
    Serve();
    EXPECT_EQ(ItemCliGetCode648Value(journal), 0x6u);
    const uint32_t page1 = 0x60000 + 2 * 16 + 0;
    ASSERT_TRUE(ItemCliValidate(page1));
    EXPECT_EQ(ItemCliGetBagSlot(page1), 0u);
    ItemCliRequestMoveItem(journal, 0, -1, 255); // no longer in the book
    EXPECT_EQ(Serve(), std::vector<uint16_t>{});
}

TEST_F(RealmBagsTest, ADyeMixColoursTheItemAndUsesTheDyesUp)
{
    const uint32_t base = 0x50000 + 2 * 16;
    const uint32_t blade = base + 4, amber = base + 7, slate = base + 8;
    uint32_t code = 0;
    // Each dye carries its colour; the blade is in its own colours.
    EXPECT_NE(ItemCliGetComponents(amber, &code), 14u);
    EXPECT_EQ(code, 3u);
    ItemCliGetComponents(slate, &code);
    EXPECT_EQ(code, 9u);
    const uint32_t dyes[2] = {slate, amber};
    ItemCliRequestDyeMix(blade, 2, dyes);
    Serve();
    ASSERT_TRUE(ItemCliGetData(blade));
    EXPECT_EQ(ItemCliGetData(blade)->dye, 0x39u); // the first dye in the lowest four bits
    EXPECT_TRUE(ItemCliGetData(blade)->flags & 0x20000000u);
    EXPECT_FALSE(ItemCliIsInInventory(amber));
    EXPECT_FALSE(ItemCliIsInInventory(slate));
    // Dyes it does not have colour nothing.
    ItemCliRequestDyeMix(blade, 1, dyes);
    EXPECT_EQ(Serve(), std::vector<uint16_t>{});
}

// A book of each other kind lies in the satchel with a loose page of its own: the opening book
// (book 4, no page in it), the board (book 10, its first page in it) and the single sheet (book 5).
TEST_F(RealmBagsTest, ABookOfEachKindTakesItsOwnPages)
{
    const uint32_t tome = 0x61000 + 2 * 16 + 1, board = 0x61000 + 2 * 16 + 2, letter = 0x61000 + 2 * 16 + 3;
    const uint32_t tomePage2 = 0x62000 + 2 * 64 + 16 + 1, boardPage3 = 0x62000 + 2 * 64 + 32 + 2;
    const struct
    {
        uint32_t item, index, mask;
    } books[] = {{tome, 4, 0}, {board, 10, 0x1}, {letter, 5, 0}};
    for (const auto& b : books)
    {
        EXPECT_EQ(ItemCliGetBagSlot(b.item), 1u) << b.item;
        EXPECT_EQ(ItemCliGetBookIndex(b.item), b.index) << b.item;
        EXPECT_EQ(ItemCliGetCode648Value(b.item), b.mask) << b.item;
        ItemCliRequestUseItem(b.item);
        EXPECT_EQ(Serve(), std::vector<uint16_t>{0x137}) << b.item;
    }
    uint32_t value = 0;
    ASSERT_EQ(ItemCliGetValue(boardPage3, &value), 1);
    EXPECT_EQ(value, 0x0B000000u | 10 << 8 | 2);
    ItemCliRequestBookInsert(tome, boardPage3, 2); // the board's page is not the tome's
    EXPECT_EQ(Serve(), std::vector<uint16_t>{});
    ItemCliRequestBookInsert(tome, tomePage2, 1);
    Serve();
    EXPECT_EQ(ItemCliGetCode648Value(tome), 0x2u);
    EXPECT_FALSE(ItemCliIsInInventory(tomePage2));
    ItemCliRequestBookInsert(board, boardPage3, 2);
    Serve();
    EXPECT_EQ(ItemCliGetCode648Value(board), 0x5u);
}

// The salvage kit in the pouch, used on the blade (an item with a formula), proposes a salvage the
// client may cancel or go on with: going on takes the blade and gives three iron ore in the
// backpack. A kit used on an item without a formula, or going on without a proposal, does nothing.
TEST_F(RealmBagsTest, TheKitSalvagesTheBladeIntoOre)
{
    const uint32_t base = 0x50000 + 2 * 16;
    const uint32_t journal = base + 2, blade = base + 4, kit = base + 10;
    EXPECT_EQ(ItemCliGetType(kit), 29u);
    EXPECT_EQ(ItemCliGetCode606Arg(kit), 2u); // a salvage kit
    // The blade is marked salvageable, so the client opens the salvage window for its proposal
    // rather than going on by itself; the journal is not.
    ASSERT_TRUE(ItemCliGetData(blade) && ItemCliGetData(journal));
    EXPECT_NE(ItemCliGetData(blade)->flags & 0x4110000u, 0u);
    EXPECT_EQ(ItemCliGetData(journal)->flags & 0x4110000u, 0u);
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    const auto backpack = []
    {
        uint32_t ids[32] = {};
        unsigned count = 0;
        EXPECT_TRUE(ItemCliGetBagItems(0, ids, 32, &count));
        return std::vector<uint32_t>(ids, ids + count);
    };
    const std::vector<uint32_t> before = backpack();

    ItemCliRequestEquipItem(kit, inventory, journal); // no formula
    ItemCliSalvageProceed();
    Serve();
    EXPECT_TRUE(ItemCliIsInInventory(journal));
    ItemCliRequestEquipItem(kit, inventory, blade);
    ItemCliSalvageCancel();
    ItemCliSalvageProceed(); // the proposal is gone
    Serve();
    EXPECT_TRUE(ItemCliIsInInventory(blade));
    EXPECT_EQ(backpack(), before);

    ItemCliRequestEquipItem(kit, inventory, blade);
    ItemCliSalvageProceed();
    Serve();
    EXPECT_FALSE(ItemCliIsInInventory(blade));
    EXPECT_TRUE(ItemCliIsInInventory(kit));
    const std::vector<uint32_t> after = backpack();
    uint32_t ore = 0;
    for (size_t n = 0; n < after.size(); ++n)
        if (after[n] && (n >= before.size() || !before[n]))
            ore = after[n];
    ASSERT_NE(ore, 0u);
    EXPECT_EQ(ItemCliGetType(ore), 11u);
    EXPECT_EQ(ItemCliGetQuantity(ore), 3u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// With the backpack full and the blade in the satchel the ore has no place: the blade stays and
// nothing is given.
TEST_F(RealmBagsTest, AFullBackpackKeepsTheBladeFromTheSalvage)
{
    const uint32_t base = 0x50000 + 2 * 16;
    const uint32_t blade = base + 4, kit = base + 10;
    const auto items = [](unsigned bagSlot)
    {
        uint32_t ids[32] = {};
        unsigned count = 0;
        EXPECT_TRUE(ItemCliGetBagItems(bagSlot, ids, 32, &count)) << bagSlot;
        return std::vector<uint32_t>(ids, ids + count);
    };
    const auto taken = [&](unsigned bagSlot)
    {
        unsigned n = 0;
        for (const uint32_t id : items(bagSlot))
            n += id != 0;
        return n;
    };
    // Everything else in the satchel and the pouch goes to the backpack until it is full.
    for (const unsigned bag : {1u, 2u})
        for (const uint32_t id : items(bag))
            if (id && id != blade && id != kit && taken(0) < 20)
            {
                ItemCliRequestMoveToBag(id, 0, 255);
                Serve();
            }
    // The rest of the backpack with ore split off its stack, one to a slot.
    const uint32_t ore = base + 3;
    for (unsigned tries = 0; tries < 20 && taken(0) < 20; ++tries)
    {
        const std::vector<uint32_t> now = items(0);
        const unsigned free = (unsigned)(std::find(now.begin(), now.end(), 0u) - now.begin());
        ASSERT_EQ(ItemCliRequestSplitStack(ore, 1, 0, free), 1);
        Serve();
    }
    ASSERT_EQ(taken(0), 20u);
    const std::vector<uint32_t> backpack = items(0);

    ItemCliRequestEquipItem(kit, ItemCliGetPlayerInventoryId(), blade);
    ItemCliSalvageProceed();
    Serve();
    EXPECT_TRUE(ItemCliIsInInventory(blade));
    EXPECT_EQ(ItemCliGetBagSlot(blade), 1u);
    EXPECT_EQ(items(0), backpack);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

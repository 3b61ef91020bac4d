// The crafter's element cache on a fake inventory: stacks in quantity order, totals, updates,
// removals, node reuse and an inventory larger than any old cap.
#include "Vy/Ui/Vendor/VnElementCache.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

struct FakeItem
{
    // Type 11 is the one the cache lists as a material. The fields are filled by position in Carry
    // and in the tests, so their order matters.
    uint32_t type, quantity, element;
    bool inInventory = true;
};
std::map<uint32_t, FakeItem> s_items;
// The listing is kept apart from the details in s_items, so an item can have details without being
// part of the inventory the cache is built from, as items 4 and 77 do below.
std::vector<uint32_t> s_inventory;

const VnItemSource s_fake = {
    [](uint32_t item) { return s_items.count(item) ? s_items[item].type : 0u; },
    [](uint32_t item) { return s_items.count(item) ? s_items[item].quantity : 0u; },
    [](uint32_t item) { return s_items.count(item) ? s_items[item].element : 41u; },
    [](uint32_t item) { return s_items.count(item) && s_items[item].inInventory; },
    [](std::vector<uint32_t>* items) { *items = s_inventory; },
};

// Walks one element's list through the cursor, which starts at 0 and becomes -1 with the last
// stack. The bound of 1000 ends the loop if a faulty list never reaches -1.
std::vector<uint32_t> Stacks(const VnElementCache& cache, uint32_t element)
{
    std::vector<uint32_t> items;
    int32_t cursor = 0;
    while (cursor != -1 && items.size() < 1000)
        items.push_back(cache.Enumerate(element, &cursor));
    // An element without stacks still costs one call, which returns item 0. That single 0 means an
    // empty list, not a stack.
    if (items.size() == 1 && !items[0])
        items.clear();
    return items;
}

class VnElementCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both containers are static and outlive each test, so they are emptied before the next
        // one fills them.
        s_items.clear();
        s_inventory.clear();
    }
    void Carry(uint32_t item, uint32_t type, uint32_t quantity, uint32_t element)
    {
        s_items[item] = {type, quantity, element};
        // The order of the Carry calls is the arrival order that decides between stacks of equal
        // quantity.
        s_inventory.push_back(item);
    }
};

} // namespace

TEST_F(VnElementCacheTest, StacksComeSmallestFirstAndEqualOnesInArrivalOrder)
{
    Carry(10, 11, 5, 3);
    Carry(11, 11, 250, 3);
    Carry(12, 11, 5, 3);
    Carry(13, 11, 7, 4);
    Carry(14, 2, 99, 3); // a weapon: not a material
    const VnElementCache cache(s_fake);
    EXPECT_EQ(Stacks(cache, 3), (std::vector<uint32_t>{10, 12, 11}));
    // 5 + 250 + 5 = 260; the 99 of the weapon is not in it, though its element is also 3.
    EXPECT_EQ(cache.Total(3), 260u);
    EXPECT_EQ(cache.Total(4), 7u);
    EXPECT_EQ(cache.Total(0), 0u);
    EXPECT_TRUE(Stacks(cache, 0).empty());
    // A cursor past the end reads nothing and stays there.
    int32_t cursor = -1;
    EXPECT_EQ(cache.Enumerate(3, &cursor), 0u);
    EXPECT_EQ(cursor, -1);
}

TEST_F(VnElementCacheTest, EveryCarriedMaterialCountsOnAFullInventory)
{
    // 120 stacks: more than the 89 items an inventory walk once stopped at.
    for (uint32_t item = 1; item <= 120; ++item)
        Carry(item, 11, 2, 7);
    const VnElementCache cache(s_fake);
    EXPECT_EQ(cache.Total(7), 240u);
    EXPECT_EQ(Stacks(cache, 7).size(), 120u);
}

TEST_F(VnElementCacheTest, ChangesMoveStacksAndTotals)
{
    Carry(1, 11, 1, 2);
    Carry(2, 11, 5, 2);
    Carry(3, 11, 9, 2);
    VnElementCache cache(s_fake);

    struct Row
    {
        const char* what;
        uint32_t item, quantity;
        bool inInventory;
        bool changed;
        std::vector<uint32_t> stacks;
        uint32_t total;
    };
    // The rows run in order on one cache, and each starts from the lists the row before has left.
    // Growing item 1 from 1 to 20 gives 5 + 9 + 20 = 34, then shrinking item 3 from 9 to 2 gives
    // 27. A refused update must leave both order and total as they were.
    const Row rows[] = {
        {"grows past the others", 1, 20, true, true, {2, 3, 1}, 34},
        {"same quantity", 1, 20, true, false, {2, 3, 1}, 34},
        {"shrinks to the front", 3, 2, true, true, {3, 2, 1}, 27},
        {"not in an inventory", 2, 50, false, false, {3, 2, 1}, 27},
        {"never listed", 77, 4, true, false, {3, 2, 1}, 27},
    };
    for (const Row& r : rows)
    {
        // For item 77 these writes create the details but no inventory entry, so the cache has no
        // stack of it to update.
        s_items[r.item].type = 11;
        s_items[r.item].element = 2;
        s_items[r.item].quantity = r.quantity;
        s_items[r.item].inInventory = r.inInventory;
        EXPECT_EQ(cache.Update(r.item), r.changed) << r.what;
        // The flag is set back so that the next row does not inherit an item outside the
        // inventory.
        s_items[r.item].inInventory = true;
        if (r.item == 2) // what the server later confirms: still 5 while outside
            s_items[2].quantity = 5;
        EXPECT_EQ(Stacks(cache, 2), r.stacks) << r.what;
        EXPECT_EQ(cache.Total(2), r.total) << r.what;
    }
}

TEST_F(VnElementCacheTest, RemovalsAndTheReuseOfNodes)
{
    Carry(1, 11, 1, 2);
    Carry(2, 11, 5, 2);
    Carry(3, 11, 9, 2);
    VnElementCache cache(s_fake);
    EXPECT_FALSE(cache.Remove(99)); // never added
    EXPECT_FALSE(cache.Add(0));
    EXPECT_EQ(cache.Total(2), 15u);

    EXPECT_TRUE(cache.Remove(2));
    // A second removal finds nothing and must not take the quantity 5 off the total again: 15 - 5
    // stays 10.
    EXPECT_FALSE(cache.Remove(2));
    EXPECT_EQ(Stacks(cache, 2), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(cache.Total(2), 10u);

    // The new stack takes the freed node (2): after the first stack the cursor names it.
    s_items[4] = {11, 3, 2};
    EXPECT_TRUE(cache.Add(4));
    int32_t cursor = 0;
    EXPECT_EQ(cache.Enumerate(2, &cursor), 1u);
    EXPECT_EQ(cursor, 2);
    // Quantity 3 sorts between the 1 and the 9, so the reused node sits in the middle of the list,
    // whatever its number.
    EXPECT_EQ(cache.Enumerate(2, &cursor), 4u);

    // An item that lost its details (element unknown) still leaves its list.
    s_items[3].element = 41;
    // The source now answers 41 for this item, so the removal cannot depend on asking for its
    // element again.
    EXPECT_TRUE(cache.Remove(3));
    EXPECT_EQ(Stacks(cache, 2), (std::vector<uint32_t>{1, 4}));
}

TEST_F(VnElementCacheTest, AMaterialWithoutAnElementIsNotListed)
{
    // Both stacks have the material type 11, so it is their element alone that keeps them out.
    Carry(1, 11, 4, 41);
    Carry(2, 11, 4, 0xFFFFFFFF);
    VnElementCache cache(s_fake);
    for (uint32_t element = 0; element < VnElementCache::ELEMENTS; ++element)
        EXPECT_EQ(cache.Total(element), 0u) << element;
}

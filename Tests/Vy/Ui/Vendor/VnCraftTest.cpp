// The crafter's maximum and stacks, the collector's lacking count and given stacks, and the skill
// trainer's gold costs.
#include "Vy/Ui/Vendor/VnCraftRules.h"

#include "Vy/Char/CharCli.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

struct CraftStack
{
    // Both values belong to the item id that keys the map below. Each test assigns the whole map
    // before it builds a cache, so no stack is left over from an earlier test.
    uint32_t quantity, element;
};
std::map<uint32_t, CraftStack> s_craftStacks;

// An item missing from the map answers type 0, quantity 0 and element 41, which stands for no
// element. The count checks come first because operator[] on the map would insert the missing item
// and so make it exist.
const VnItemSource s_craftFake = {
    [](uint32_t item) { return s_craftStacks.count(item) ? 11u : 0u; },
    [](uint32_t item) { return s_craftStacks.count(item) ? s_craftStacks[item].quantity : 0u; },
    [](uint32_t item) { return s_craftStacks.count(item) ? s_craftStacks[item].element : 41u; },
    [](uint32_t item) { return s_craftStacks.count(item) != 0; },
    [](std::vector<uint32_t>* items) {
        items->clear();
        // The map walks in id order, not in quantity order, so any order by size in the results is
        // the cache's own work.
        for (const auto& [item, stack] : s_craftStacks)
            items->push_back(item);
    },
};

VnCraftCost OneMaterial(uint32_t gold, uint32_t points, uint32_t element, uint32_t count, uint32_t multiplier)
{
    VnCraftCost cost;
    cost.gold = gold;
    cost.points = points;
    cost.multiplier = multiplier;
    // Only the first material slot is in use. A test that wants a second one raises this count as
    // well as filling the slot.
    cost.materials = 1;
    cost.material[0] = {element, count};
    return cost;
}

} // namespace

TEST(VnCraft, MaximumByGoldPointsMaterialsAndKind)
{
    s_craftStacks = {{1, {20, 6}}, {2, {15, 6}}, {3, {250, 9}}};
    const VnElementCache cache(s_craftFake); // element 6: 35; element 9: 250
    struct Row
    {
        const char* what;
        VnCraftCost cost;
        uint32_t gold, points, flags, maximum;
    };
    // The lowest limit wins. In the first row 35 of element 6 at 5 x 2 per craft gives 3; in the
    // second 1000 gold at 400 gives 2; in the third 7 points at 3 gives 2. A cost of 0 gold or
    // points sets no limit, while a material count of 0 gives a maximum of 0.
    const Row rows[] = {
        {"gold 100 each, materials 3 each", OneMaterial(10, 0, 6, 5, 2), 1000, 0, 0x80000, 3},
        {"gold is shortest", OneMaterial(400, 0, 6, 1, 1), 1000, 0, 0x80000, 2},
        {"points are shortest", OneMaterial(0, 3, 9, 1, 1), 0, 7, 0x80000, 2},
        {"no points at all", OneMaterial(0, 3, 9, 1, 1), 0, 0, 0x80000, 0},
        {"stackable cap", OneMaterial(0, 0, 9, 1, 1), 0, 0, 0x80000, 250},
        {"single items cap at ten", OneMaterial(0, 0, 9, 1, 1), 0, 0, 0, 10},
        {"one only, even when short", OneMaterial(0, 0, 6, 100, 1), 0, 0, 0x2, 1},
        {"a material the player lacks", OneMaterial(0, 0, 7, 1, 1), 1000, 0, 0, 0},
        {"a material of no element", OneMaterial(0, 0, 41, 1, 1), 1000, 0, 0, 0},
        {"a material counted 0", OneMaterial(0, 0, 6, 0, 1), 1000, 0, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnCraftMaximum(r.cost, r.gold, r.points, cache, r.flags), r.maximum) << r.what;
}

TEST(VnCraft, StacksSmallestFirstAndNoMoreThanSixteen)
{
    s_craftStacks = {{1, {20, 6}}, {2, {15, 6}}, {3, {5, 6}}};
    // Twenty single stacks are held, so a refusal at seventeen comes from the limit of sixteen and
    // not from a shortage.
    for (uint32_t item = 100; item < 120; ++item)
        s_craftStacks[item] = {1, 8};
    const VnElementCache cache(s_craftFake);
    std::vector<uint32_t> stacks;
    // 2 x 2 x 5 = 20 of element 6: the stacks of 5 and 15 are enough.
    EXPECT_TRUE(VnCraftStacks(OneMaterial(0, 0, 6, 5, 2), 2, cache, &stacks));
    EXPECT_EQ(stacks, (std::vector<uint32_t>{3, 2}));
    // More than the player has: every stack goes and the server answers.
    EXPECT_TRUE(VnCraftStacks(OneMaterial(0, 0, 6, 50, 1), 1, cache, &stacks));
    // The vector still held {3, 2} from the call before, so the exact match also shows that a call
    // replaces the old contents.
    EXPECT_EQ(stacks, (std::vector<uint32_t>{3, 2, 1}));
    // Sixteen single stacks fit; seventeen do not.
    EXPECT_TRUE(VnCraftStacks(OneMaterial(0, 0, 8, 16, 1), 1, cache, &stacks));
    EXPECT_EQ(stacks.size(), 16u);
    EXPECT_FALSE(VnCraftStacks(OneMaterial(0, 0, 8, 17, 1), 1, cache, &stacks));
    // Two materials share the sixteen.
    VnCraftCost two = OneMaterial(0, 0, 8, 15, 1);
    two.materials = 2;
    two.material[1] = {6, 20}; // the stacks of 5 and 15
    // Fifteen single stacks plus the two of element 6 make seventeen. One less of element 8 brings
    // the sum to exactly sixteen, which passes below.
    EXPECT_FALSE(VnCraftStacks(two, 1, cache, &stacks));
    two.material[0].count = 14;
    EXPECT_TRUE(VnCraftStacks(two, 1, cache, &stacks));
    EXPECT_EQ(stacks.size(), 16u);
}

TEST(VnCollect, LackingAndTheStacksGiven)
{
    using Stacks = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Row
    {
        uint32_t wanted;
        Stacks held;
        uint32_t lacking;
        Stacks given;
    };
    // Held and given are pairs of item and quantity. Smaller stacks are used up first and the last
    // one is split: for 5 out of 4, 1 and 3, the 1 and the 3 go whole and the 4 gives 1. When too
    // little is held, all of it is given and the rest is counted as lacking. An empty stack is
    // left out.
    const Row rows[] = {
        {5, {{10, 3}, {11, 4}}, 0, {{10, 3}, {11, 2}}},
        {5, {{10, 4}, {11, 1}, {12, 3}}, 0, {{11, 1}, {12, 3}, {10, 1}}},
        {5, {{10, 2}}, 3, {{10, 2}}},
        {5, {}, 5, {}},
        {1, {{10, 0}, {11, 7}}, 0, {{11, 1}}},
        {0, {{10, 2}}, 0, {}},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(VnCollectLacking(r.wanted, r.held), r.lacking) << r.wanted << " of " << r.held.size();
        EXPECT_EQ(VnCollectGive(r.wanted, r.held), r.given) << r.wanted << " of " << r.held.size();
    }
}

TEST(VnLearnSkill, GoldCostsRiseWithTheSkillsBought)
{
    const uint32_t costs[21] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
    // The price follows the first argument minus the second, so adding 4 to both sides must leave
    // it unchanged.
    for (uint32_t spent = 0; spent < 21; ++spent)
        EXPECT_EQ(CharCliSkillGoldCost(spent + 4, 4), costs[spent]) << spent;
    EXPECT_EQ(CharCliSkillGoldCost(10, 0), 250u);
    // Past the last entry of the table the price stays at 1000.
    EXPECT_EQ(CharCliSkillGoldCost(200, 0), 1000u);
    EXPECT_EQ(CharCliSkillGoldCost(0xFFFFFFFF, 0), 1000u);
    // Unsigned 3 - 9 would wrap to a huge number and cost 1000. The expected 50 is the price with
    // nothing spent.
    EXPECT_EQ(CharCliSkillGoldCost(3, 9), 50u); // more unspent than earned
}

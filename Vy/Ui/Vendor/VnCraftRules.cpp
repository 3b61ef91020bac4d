// The crafter's and the collector's arithmetic.
#include "Vy/Ui/Vendor/VnCraftRules.h"

#include "Vy/Const/ConstItem.h"

#include "Base/Rtl/Log.h"

#include <algorithm>

// Works out what a craft costs, how many can be made and which stacks pay, and splits trophy
// stacks for a collector. VnCraftCostOf turns a table row into a VnCraftCost, which VnCraftMaximum
// and VnCraftStacks then measure against an element cache. Those two must multiply count by
// multiplier alike, or the number offered and the stacks chosen would disagree. The collector
// functions work on plain item and quantity pairs, and nothing here keeps state between calls.
bool VnCraftCostOf(uint32_t formula, uint32_t multiplier, VnCraftCost* cost)
{
    *cost = {};
    if (formula >= ITEM_FORMULAS)
        return false;
    const ConstItemFormula* row = ConstItemGetFormula(formula);
    if (!row)
        return false;
    cost->gold = row->goldCost;
    cost->points = row->statCost;
    cost->multiplier = multiplier;
    // Components beyond the VN_CRAFT_MATERIALS entries of material[] are dropped.
    cost->materials = std::min<unsigned>(row->components, VN_CRAFT_MATERIALS);
    for (unsigned n = 0; n < cost->materials; ++n)
        cost->material[n] = {row->componentList[n].element, row->componentList[n].quantity};
    return true;
}

uint32_t VnCraftMaximum(const VnCraftCost& cost, uint32_t gold, uint32_t points, const VnElementCache& cache,
                        uint32_t itemFlags)
{
    if (itemFlags & 0x2)
        return 1;
    // Starting from the largest 32-bit value lets a cost of zero gold or points set no limit, and
    // the tests below avoid dividing by zero.
    uint64_t most = 0xFFFFFFFF;
    if (cost.gold)
        most = gold / cost.gold;
    if (cost.points)
        most = std::min<uint64_t>(most, points / cost.points);
    for (unsigned n = 0; n < cost.materials && n < VN_CRAFT_MATERIALS; ++n)
    {
        // With count 10 and multiplier 5 one item takes 50, so a total of 240 pays for 4.
        const uint64_t each = (uint64_t)cost.material[n].count * cost.multiplier;
        const uint32_t element = cost.material[n].element;
        if (!each || element >= VnElementCache::ELEMENTS)
        {
            // A formula row that asks for nothing of a material, or of no element, cannot be paid.
            LogMsg(2, "Crafter: material %u of %u needs %llu", n, element, (unsigned long long)each);
            return 0;
        }
        most = std::min<uint64_t>(most, cache.Total(element) / each);
    }
    if (itemFlags & 0x80000)
        return (uint32_t)std::min<uint64_t>(most, 250);
    return (uint32_t)std::min<uint64_t>(most, 10);
}

bool VnCraftStacks(const VnCraftCost& cost, uint32_t quantity, const VnElementCache& cache, std::vector<uint32_t>* stacks)
{
    stacks->clear();
    for (unsigned n = 0; n < cost.materials && n < VN_CRAFT_MATERIALS; ++n)
    {
        const uint32_t element = cost.material[n].element;
        if (element >= VnElementCache::ELEMENTS)
            return false;
        const uint64_t needed = (uint64_t)quantity * cost.multiplier * cost.material[n].count;
        uint64_t taken = 0;
        int32_t cursor = 0;
        while (taken < needed && cursor != -1)
        {
            const uint32_t item = cache.Enumerate(element, &cursor);
            if (!item)
                break;
            taken += cache.Quantity(item);
            stacks->push_back(item);
            // The limit counts the stacks of all materials together, and the list still holds the
            // 17th when false is returned.
            if (stacks->size() > VN_TRANSACT_ITEMS)
                return false;
        }
    }
    return true;
}

uint32_t VnCollectLacking(uint32_t wanted, const std::vector<std::pair<uint32_t, uint32_t>>& stacks)
{
    uint32_t lacking = wanted;
    for (const auto& [item, quantity] : stacks)
    {
        if (!lacking)
            break;
        lacking -= std::min(lacking, quantity);
    }
    return lacking;
}

std::vector<std::pair<uint32_t, uint32_t>> VnCollectGive(uint32_t wanted, std::vector<std::pair<uint32_t, uint32_t>> stacks)
{
    // stacks is a copy, so the caller's order is untouched. Wanting 10 from stacks of 7, 2 and 5
    // takes 2, then 5, then 3 of the 7.
    std::stable_sort(stacks.begin(), stacks.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::pair<uint32_t, uint32_t>> given;
    for (const auto& [item, quantity] : stacks)
    {
        if (!wanted)
            break;
        const uint32_t take = std::min(wanted, quantity);
        if (!take)
            continue;
        given.emplace_back(item, take);
        wanted -= take;
    }
    return given;
}

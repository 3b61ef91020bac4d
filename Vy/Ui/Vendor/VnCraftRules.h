// The crafter's and the collector's arithmetic: how many of an item the player can afford, which
// material stacks pay for a craft, and which trophy stacks pay a collector.
#pragma once

#include "Vy/Ui/Vendor/VnElementCache.h"

#include <cstdint>
#include <utility>
#include <vector>

constexpr unsigned VN_CRAFT_MATERIALS = 4;
constexpr unsigned VN_TRANSACT_ITEMS = 16; // stacks a transaction may carry

// One item's formula: per item the gold, the skill points and count x multiplier of each material.
struct VnCraftCost
{
    uint32_t gold = 0, points = 0;
    uint32_t multiplier = 1;
    unsigned materials = 0;
    struct
    {
        uint32_t element, count;
    } material[VN_CRAFT_MATERIALS] = {};
};

// The formula of an item from the tables; false for an item without one.
bool VnCraftCostOf(uint32_t formula, uint32_t multiplier, VnCraftCost* cost);
// The most the player can craft: by gold, points and every material's total; an item with data
// flag 0x2 always offers one, a stackable one (0x80000) at most 250, any other at most 10.
uint32_t VnCraftMaximum(const VnCraftCost& cost, uint32_t gold, uint32_t points, const VnElementCache& cache,
                        uint32_t itemFlags);
// The stacks that pay for q items, smallest first per material; false when they would be more than
// a transaction carries (nothing is to be sent then).
bool VnCraftStacks(const VnCraftCost& cost, uint32_t quantity, const VnElementCache& cache, std::vector<uint32_t>* stacks);

// A collector's trophies: (item, quantity) stacks. What is still lacking of `wanted`, walking the
// stacks in the order given.
uint32_t VnCollectLacking(uint32_t wanted, const std::vector<std::pair<uint32_t, uint32_t>>& stacks);
// The stacks given for `wanted`, smallest first, each with the count taken from it.
std::vector<std::pair<uint32_t, uint32_t>> VnCollectGive(uint32_t wanted, std::vector<std::pair<uint32_t, uint32_t>> stacks);

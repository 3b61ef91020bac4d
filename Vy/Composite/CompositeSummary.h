// The summary of a player composite's look, so that another composite (or the character's
// summary record) can be dressed the same way: the appearance word it was built from and up to
// five composite items with their dyes, collected from equip slots 4, 2, 6, 3 and 5 in that order.
// A dye tint is the item's tint byte (43 for 0) when it carries the custom-colour flag, else 0.
// Entries beyond the count are not set.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned COMPOSITE_SUMMARY_ITEMS = 5;

struct CompositeSummary
{
    uint32_t appearance;
    uint32_t count; // 0 to 5
    uint32_t itemIds[COMPOSITE_SUMMARY_ITEMS];
    uint32_t dyeColors[COMPOSITE_SUMMARY_ITEMS]; // 16-bit dye colours
    uint32_t dyeTints[COMPOSITE_SUMMARY_ITEMS];
};
static_assert(sizeof(CompositeSummary) == 68);

// The word trie of the chat filter.
#pragma once

#include "Base/Rtl/Types.h"

struct FilterRec
{
    uint16_t ch;         // in normalised form
    uint16_t firstChild;
    uint16_t childCount; // children are contiguous and sorted by character
    uint8_t action[3];   // at levels 1, 2 and 3
    uint8_t unused;
};
static_assert(sizeof(FilterRec) == 10);

extern const FilterRec g_filterNodes[];
extern const unsigned g_filterNodeCount;
// The root's children are nodes 0 .. g_filterRootCount - 1.
extern const unsigned g_filterRootCount;

// IdCache: a set of non-zero 32-bit ids with fast membership tests.
//
// Open addressing on a power-of-two array of slots (0 marks an empty slot), probing one slot at a
// time from id AND mask. The load stays below two thirds: adding past it rebuilds the set at twice
// the number of ids, rounded up to a power of two. Ids are never removed one by one, only all at
// once. The id 0 cannot be stored: adding it does nothing. One owner at a time; no locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct IdCache
{
    TArray<uint32_t> m_slots;
    uint32_t m_mask = 0;
    unsigned m_count = 0;

    bool IsEmpty() const { return !m_count; }
};

// Only on an empty cache: 2n slots rounded up to a power of two, all cleared.
void IdCacheReserve(IdCache* cache, unsigned n);
void IdCacheAddMany(IdCache* cache, unsigned count, const uint32_t* ids);
int IdCacheContains(const IdCache* cache, uint32_t id);
// Empties the set; its size stays.
void IdCacheClear(IdCache* cache);

/*
 * Finds an id by walking neighbouring slots from its home slot until the id or an empty slot turns
 * up. Adding and lookup share this walk, so both depend on the same mask, and a new table size
 * means inserting every id again. Bulk adding checks the load first, which leaves the walk an
 * empty slot to end on.
 */
#include "Base/Rtl/IdCache.h"

#include "Base/Rtl/Err.h"

namespace
{

// For example, 5 ids need 10 slots and get 16; 0 ids get none.
unsigned IIdCacheSlotsFor(unsigned n)
{
    unsigned size = 1;
    while (size < 2 * n)
        size *= 2;
    return n ? size : 0;
}

void IIdCacheResize(IdCache* cache, unsigned size)
{
    cache->m_slots.SetCount(0);
    cache->m_slots.SetCountZero(size);
    cache->m_mask = size ? size - 1 : 0;
    cache->m_count = 0;
}

void IIdCacheInsert(IdCache* cache, uint32_t id)
{
    if (!id)
        return;
    uint32_t* slots = cache->m_slots.Ptr();
    const unsigned start = id & cache->m_mask;
    unsigned index = start;
    for (;;)
    {
        if (slots[index] == id)
            return;
        if (!slots[index])
        {
            slots[index] = id;
            ++cache->m_count;
            return;
        }
        index = (index + 1) & cache->m_mask;
        ASSERT_TEXT(index != start, "index != start");
    }
}

} // namespace

void IdCacheReserve(IdCache* cache, unsigned n)
{
    ASSERT(cache);
    if (cache->m_count)
        return;
    IIdCacheResize(cache, IIdCacheSlotsFor(n));
}

void IdCacheAddMany(IdCache* cache, unsigned count, const uint32_t* ids)
{
    ASSERT(cache);
    ASSERT(ids || !count);
    const unsigned size = cache->m_slots.Count();
    // Zeros and duplicates in the input count too, so a rebuild can come early. With 8 slots, a
    // total of 5 fits (15 < 16) and 6 rebuilds.
    if ((uint64_t)(cache->m_count + count) * 3 < (uint64_t)size * 2)
    {
        for (unsigned i = 0; i < count; ++i)
            IIdCacheInsert(cache, ids[i]);
        return;
    }
    // Rebuild with room for the stored ids and the new ones.
    TArray<uint32_t> all;
    // The stored ids are copied out before the resize, which discards them and restarts the count.
    all.Reserve(cache->m_count + count);
    for (uint32_t id : cache->m_slots)
        if (id)
            all.Add(id);
    all.Append(ids, count);
    IIdCacheResize(cache, IIdCacheSlotsFor(all.Count()));
    for (uint32_t id : all)
        IIdCacheInsert(cache, id);
}

int IdCacheContains(const IdCache* cache, uint32_t id)
{
    ASSERT(cache);
    if (!cache->m_count || !id)
        return 0;
    const uint32_t* slots = cache->m_slots.Ptr();
    const unsigned start = id & cache->m_mask;
    unsigned index = start;
    do
    {
        if (slots[index] == id)
            return 1;
        // Ids are never removed singly, so no gap can open before a stored id.
        if (!slots[index])
            return 0;
        index = (index + 1) & cache->m_mask;
    } while (index != start);
    return 0;
}

void IdCacheClear(IdCache* cache)
{
    ASSERT(cache);
    cache->m_count = 0;
    cache->m_slots.Zero();
}

/*
 * Checks a set of non-zero ids held in a slot array: repeats count once, the array grows with the
 * load, and clearing keeps its size.
 */
#include "Base/Rtl/IdCache.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <set>

TEST(IdCache, SizesItselfAndIgnoresRepeats)
{
    IdCache cache;
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_EQ(IdCacheContains(&cache, 5), 0);

    const uint32_t ids[] = {5, 9, 13};
    IdCacheAddMany(&cache, 3, ids);
    EXPECT_EQ(cache.m_slots.Count(), 8u);
    EXPECT_EQ(cache.m_count, 3u);
    // Adding them again passes the load limit and rebuilds (3 + 3 ids: 16 slots).
    IdCacheAddMany(&cache, 3, ids);
    EXPECT_EQ(cache.m_count, 3u);
    // Growth is decided from the incoming ids before repeats are known. With 8 slots, (3 + 3) * 3
    // = 18 is not below 8 * 2 = 16, so the array doubles although three distinct ids remain.
    EXPECT_EQ(cache.m_slots.Count(), 16u);
    for (uint32_t id : ids)
        EXPECT_EQ(IdCacheContains(&cache, id), 1);
    EXPECT_EQ(IdCacheContains(&cache, 6), 0);
    EXPECT_EQ(IdCacheContains(&cache, 0), 0);

    // A zero id is the empty mark: it is never stored.
    const uint32_t zero = 0;
    IdCacheAddMany(&cache, 1, &zero);
    EXPECT_EQ(cache.m_count, 3u);

    IdCacheClear(&cache);
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_EQ(cache.m_slots.Count(), 16u);
    EXPECT_EQ(IdCacheContains(&cache, 5), 0);
}

TEST(IdCache, ReservesOnlyWhenEmpty)
{
    IdCache cache;
    IdCacheReserve(&cache, 512);
    // To stay under two thirds full, 512 ids need more than 768 slots, and the next power of two
    // is 1024.
    EXPECT_EQ(cache.m_slots.Count(), 1024u);
    const uint32_t id = 77;
    IdCacheAddMany(&cache, 1, &id);
    // The cache holds an id by now, so this request changes nothing and 77 stays where it can be
    // found.
    IdCacheReserve(&cache, 4);
    EXPECT_EQ(cache.m_slots.Count(), 1024u);
    EXPECT_EQ(IdCacheContains(&cache, 77), 1);
}

TEST(IdCache, MatchesASetOnRandomIds)
{
    IdCache cache;
    std::set<uint32_t> oracle;
    TestRng rng(88172645u);
    for (int round = 0; round < 200; ++round)
    {
        uint32_t ids[7];
        for (uint32_t& id : ids)
        {
            const uint32_t x = rng.Next();
            id = x % 3000; // repeats, collisions and the odd zero
            // Zeros are kept out of the oracle as well, so the probe for 0 expects a miss.
            if (id)
                oracle.insert(id);
        }
        IdCacheAddMany(&cache, 7, ids);
        ASSERT_EQ(cache.m_count, oracle.size());
        ASSERT_LT(cache.m_count * 3, cache.m_slots.Count() * 2);
        for (uint32_t probe = 0; probe < 3000; probe += 7)
            ASSERT_EQ(IdCacheContains(&cache, probe), (int)oracle.count(probe)) << probe;
    }
}

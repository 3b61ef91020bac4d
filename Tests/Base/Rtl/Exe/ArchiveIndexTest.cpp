/*
 * Checks the archive's space allocator and its id directory in memory, without a file. Fixed
 * scenarios pin down exact offsets and slots, and long random runs compare both structures with
 * plain std::map models. In the space tests a freed extent comes back into use only through a
 * begin and release pair, which the Flush helper runs in one go. The random runs use fixed seeds,
 * so a failure repeats at the same step.
 */
#include "Base/Rtl/Exe/ArchiveIndex.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

// The order matters: the release hands out only what had been freed before the flush began.
void Flush(ArchiveSpace* space)
{
    ArchiveSpaceBeginFlush(space);
    ArchiveSpaceRelease(space);
}

} // namespace

TEST(ArchiveSpace, AllocatesBestFitAndAtTheEnd)
{
    ArchiveSpace space;
    ASSERT_TRUE(ArchiveSpaceRebuild(&space, 512, nullptr, 0, 0));
    EXPECT_EQ(ArchiveSpaceAlloc(&space, 1), 0u);     // one block
    EXPECT_EQ(ArchiveSpaceAlloc(&space, 513), 512u); // two blocks
    EXPECT_EQ(ArchiveSpaceAlloc(&space, 512), 1536u);
    EXPECT_EQ(ArchiveSpaceAlloc(&space, 2048), 2048u);
    EXPECT_EQ(space.m_end, 4096u);
    // Free a 2-block hole and a 1-block hole; a 1-block request takes the exact fit.
    ArchiveSpaceFree(&space, 512, 1024);
    ArchiveSpaceFree(&space, 1536, 512);
    Flush(&space);
    // The freed extents 512 to 1535 and 1536 to 2047 touch, so they count as a single hole of
    // three blocks.
    EXPECT_EQ(ArchiveSpaceFreeBytes(&space), 1536u); // merged into one extent 512..2048
    // Takes the front of the hole and leaves 1536 to 2047. The next request, 600 bytes, needs two
    // blocks and goes to the end at 4096; the one for 100 bytes then fills the rest.
    EXPECT_EQ(ArchiveSpaceAlloc(&space, 1024), 512u);
    EXPECT_EQ(ArchiveSpaceAlloc(&space, 600), 4096u); // the 512-byte rest is too small
    EXPECT_EQ(ArchiveSpaceAlloc(&space, 100), 1536u);
}

// An extent freed during a flush may still be named by the state on disk. It must survive that
// flush's completion and become free with the next one.
TEST(ArchiveSpace, FreedExtentsWaitForTheFlushThatFollows)
{
    ArchiveSpace space;
    ASSERT_TRUE(ArchiveSpaceRebuild(&space, 512, nullptr, 0, 0));
    ArchiveSpaceAlloc(&space, 512);
    // Lies between two live blocks, so freeing it leaves a hole instead of lowering the end.
    const uint64_t x = ArchiveSpaceAlloc(&space, 512);
    ArchiveSpaceAlloc(&space, 512);
    ArchiveSpaceBeginFlush(&space); // a flush is running
    ArchiveSpaceFree(&space, x, 512);
    EXPECT_NE(ArchiveSpaceAlloc(&space, 512), x);
    ArchiveSpaceRelease(&space); // that flush completes: x was freed after it began
    EXPECT_NE(ArchiveSpaceAlloc(&space, 512), x);
    Flush(&space); // the next one
    EXPECT_EQ(ArchiveSpaceAlloc(&space, 512), x);
}

TEST(ArchiveSpace, FreeingTheTailLowersTheEndPastFreeNeighbours)
{
    ArchiveSpace space;
    ASSERT_TRUE(ArchiveSpaceRebuild(&space, 512, nullptr, 0, 0));
    for (int i = 0; i < 4; ++i)
        ArchiveSpaceAlloc(&space, 512);
    ArchiveSpaceFree(&space, 1024, 512);
    Flush(&space);
    // The free block 1024 to 1535 lies below the live one at 1536, so the end stays at 2048.
    EXPECT_EQ(space.m_end, 2048u);
    ArchiveSpaceFree(&space, 1536, 512);
    Flush(&space);
    // Freeing the last block lowers the end past it and past the hole before it, from 2048 to
    // 1024. Both leave the free list, hence 0 free bytes.
    EXPECT_EQ(space.m_end, 1024u);
    EXPECT_EQ(ArchiveSpaceFreeBytes(&space), 0u);
}

TEST(ArchiveSpace, RebuildFreesGapsAndRefusesOverlapsAndOverruns)
{
    ArchiveSpace space;
    // Sizes round up to blocks: 0 to 511, 1024 to 2047 and 4096 to 4607 are in use. That leaves
    // gaps of 512 and 2048 bytes and an end of 4608, within the file's 5000 bytes.
    const ArchiveExtent good[] = {{0, 32}, {1024, 600}, {4096, 512}};
    ASSERT_TRUE(ArchiveSpaceRebuild(&space, 512, good, 3, 5000));
    EXPECT_EQ(space.m_end, 4608u);
    EXPECT_EQ(ArchiveSpaceFreeBytes(&space), 512u + 2048u);
    EXPECT_EQ(ArchiveSpaceAlloc(&space, 2048), 2048u);

    // The second extent runs to 1536, past the third one's start at 1024.
    const ArchiveExtent overlap[] = {{0, 32}, {512, 1024}, {1024, 10}};
    EXPECT_FALSE(ArchiveSpaceRebuild(&space, 512, overlap, 3, 1 << 20));
    // The extent would end at 1536, but the file has only 1000 bytes.
    const ArchiveExtent past[] = {{0, 32}, {512, 1024}};
    EXPECT_FALSE(ArchiveSpaceRebuild(&space, 512, past, 2, 1000));
}

TEST(ArchiveSpace, RandomOperationsNeverHandOutOverlappingExtents)
{
    ArchiveSpace space;
    ASSERT_TRUE(ArchiveSpaceRebuild(&space, 64, nullptr, 0, 0));
    std::map<uint64_t, uint64_t> live; // offset -> rounded size
    std::vector<std::pair<uint64_t, uint64_t>> pending;
    TestRng rng(12345);
    for (int step = 0; step < 20000; ++step)
    {
        const uint32_t x = rng.Next();
        // At 500 live extents every step frees one, which keeps the model small and makes holes
        // for later requests.
        if (x % 3 && live.size() < 500)
        {
            const uint64_t size = 1 + x % 5000;
            const uint64_t offset = ArchiveSpaceAlloc(&space, size);
            const uint64_t rounded = (size + 63) / 64 * 64;
            ASSERT_EQ(offset % 64, 0u);
            // Extents in the model do not overlap, so checking the neighbour on either side is
            // enough.
            auto next = live.lower_bound(offset);
            ASSERT_TRUE(next == live.end() || next->first >= offset + rounded);
            if (next != live.begin())
            {
                auto prev = std::prev(next);
                ASSERT_LE(prev->first + prev->second, offset);
            }
            // Extents freed since the last flush are out of the model but must not be handed out
            // yet.
            for (const auto& p : pending)
                ASSERT_TRUE(p.first + p.second <= offset || offset + rounded <= p.first);
            live[offset] = rounded;
        }
        else if (!live.empty())
        {
            auto it = live.begin();
            std::advance(it, x % live.size());
            ArchiveSpaceFree(&space, it->first, it->second);
            pending.push_back(*it);
            live.erase(it);
        }
        if (step % 97 == 0)
        {
            Flush(&space);
            // From here on the allocator may reuse these extents, so they no longer restrict it.
            pending.clear();
        }
    }
}

TEST(ArchiveDir, MatchesAMapOracleOverRandomOperations)
{
    ArchiveDir dir;
    ArchiveDirRehash(&dir);
    std::map<uint32_t, uint32_t> oracle; // id -> entry
    TestRng rng(777);
    for (int step = 0; step < 30000; ++step)
    {
        const uint32_t x = rng.Next();
        const uint32_t id = 1 + x % 3000;
        // 400 entries for up to 3000 ids, so many entries are shared and removals meet both cases:
        // other ids remain, or the last one goes.
        const uint32_t entry = 16 + (x >> 12) % 400;
        if (oracle.count(id))
        {
            uint32_t freed = 0;
            ASSERT_TRUE(ArchiveDirRemove(&dir, id, &freed));
            const uint32_t named = oracle[id];
            oracle.erase(id);
            bool stillNamed = false;
            for (const auto& kv : oracle)
                stillNamed = stillNamed || kv.second == named;
            // Removal reports the entry only when its last id went, which tells the caller to free
            // the chain. 0 can mean "still named" because entries here start at 16.
            EXPECT_EQ(freed, stillNamed ? 0u : named);
        }
        else
        {
            ArchiveDirAdd(&dir, id, entry);
            oracle[id] = entry;
        }
    }
    for (uint32_t id = 1; id <= 3000; ++id)
        EXPECT_EQ(ArchiveDirFind(&dir, id), oracle.count(id) ? oracle[id] : 0u);
    // The record array is what gets stored: every live id once, free slots zero.
    std::map<uint32_t, uint32_t> stored;
    for (const ArchiveDirRecord& record : dir.m_records)
        if (record.fileId)
        {
            // emplace reports false for an id already seen, so a record stored twice fails here.
            EXPECT_TRUE(stored.emplace(record.fileId, record.mftIndex).second);
        }
    EXPECT_EQ(stored, oracle);
    // Link ranges and reference counts.
    std::map<uint32_t, std::set<uint32_t>> byEntry;
    for (const auto& kv : oracle)
        byEntry[kv.second].insert(kv.first);
    // The sets are sorted, so their first and last ids are the expected link range and their size
    // the reference count.
    for (const auto& [entry, ids] : byEntry)
    {
        uint32_t low = 0, high = 0;
        ASSERT_TRUE(ArchiveDirLinkRange(&dir, *ids.begin(), &low, &high));
        EXPECT_EQ(low, *ids.begin());
        EXPECT_EQ(high, *ids.rbegin());
        EXPECT_EQ(ArchiveDirRefCount(&dir, entry), ids.size());
    }
}

TEST(ArchiveDir, LoadRefusesDuplicatesAndKeepsFreeSlots)
{
    ArchiveDir dir;
    const ArchiveDirRecord records[] = {{5, 16}, {0, 0}, {9, 16}, {7, 17}};
    ASSERT_TRUE(ArchiveDirLoad(&dir, records, 4));
    EXPECT_EQ(ArchiveDirFind(&dir, 9), 16u);
    EXPECT_EQ(ArchiveDirRefCount(&dir, 16), 2u);
    // The free slot is reused first.
    EXPECT_EQ(ArchiveDirAdd(&dir, 11, 18), 1u);
    uint32_t freed = 0;
    ASSERT_TRUE(ArchiveDirRemove(&dir, 7, &freed));
    EXPECT_EQ(freed, 17u);
    EXPECT_EQ(dir.m_records.Count(), 3u); // the last record went: the array shrank

    // The same id twice is refused although the two records name different entries.
    const ArchiveDirRecord twice[] = {{5, 16}, {5, 17}};
    EXPECT_FALSE(ArchiveDirLoad(&dir, twice, 2));
}

TEST(ArchiveDir, AddingWithNoSpareNodesRehashesAndKeepsEveryId)
{
    ArchiveDir dir;
    ArchiveDirRehash(&dir);
    const unsigned first = dir.m_nodeCount;
    // Adds 1000 ids more than the first rehash made nodes for, so the directory has to grow on the
    // way. The odd factor scatters the ids and keeps them distinct.
    for (uint32_t id = 1; id <= first + 1000; ++id)
        ArchiveDirAdd(&dir, id * 7919, 16 + id % 50);
    EXPECT_GT(dir.m_nodeCount, first);
    EXPECT_GT(dir.m_buckets.Count(), 512u);
    for (uint32_t id = 1; id <= first + 1000; ++id)
        ASSERT_EQ(ArchiveDirFind(&dir, id * 7919), 16 + id % 50);
}

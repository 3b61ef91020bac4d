/*
 * Checks how the pool carves blocks from chunks: how chunk sizes grow, how blocks are aligned, and
 * in which order freed ones come back. ChunkCounts allocates without freeing and reads the pool's
 * fields after each new chunk, so the growth can be compared with a list.
 */
#include "Base/Rtl/Pool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// Allocates block by block and records the block count of every chunk as it is made.
std::vector<unsigned> ChunkCounts(size_t size, unsigned chunks)
{
    CPool pool;
    PoolInit(&pool);
    std::vector<unsigned> counts;
    std::set<void*> blocks;
    while (counts.size() < chunks)
    {
        // Has to be read before the allocation: an empty free list means the next call must make a
        // chunk.
        const bool fresh = !pool.m_freeList;
        void* block = PoolAlloc(&pool, size, "PoolTest::Block");
        // Nothing is freed in this loop, so an address seen twice would mean a block was handed
        // out while in use.
        EXPECT_TRUE(blocks.insert(block).second);
        EXPECT_EQ((unsigned_ptr)block % 16, 0u);
        if (fresh)
        {
            counts.push_back(pool.m_lastChunkCount);
            // The block handed out is the new chunk's last one.
            EXPECT_EQ((char*)block, (char*)pool.m_chunkList + POOL_CHUNK_HEADER +
                                        (pool.m_lastChunkCount - 1) * size);
        }
    }
    PoolDestroy(&pool);
    return counts;
}
} // namespace

TEST(CPool, ChunksDoubleBetweenTheBounds)
{
    struct Case
    {
        size_t size;
        unsigned chunks;
        std::vector<unsigned> expected;
    };
    // The lists start at 256 / size but at least 1, and double up to the larger of 512 and 32768 /
    // size: 64 goes from 4 to 512, and 32 from 8 to 1024.
    const Case cases[] = {
        {64, 9, {4, 8, 16, 32, 64, 128, 256, 512, 512}},
        {16, 4, {16, 32, 64, 128}},
        {32, 11, {8, 16, 32, 64, 128, 256, 512, 1024, 1024, 1024, 1024}}, // 32768 / 32
        {1024, 4, {1, 2, 4, 8}},
        {4096, 12, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512, 512}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChunkCounts(c.size, c.chunks), c.expected) << c.size;
}

TEST(CPool, BlocksOfOddSizesStayPointerAligned)
{
    for (size_t size : {9u, 12u, 20u, 44u})
    {
        // A zeroed pool is a valid empty one, without a call to PoolInit.
        CPool pool{};
        std::set<void*> blocks;
        for (int i = 0; i < 100; ++i)
        {
            void* block = PoolAlloc(&pool, size, "PoolTest::Odd");
            EXPECT_EQ((unsigned_ptr)block % sizeof(void*), 0u) << size;
            EXPECT_TRUE(blocks.insert(block).second);
        }
        PoolDestroy(&pool);
    }
}

TEST(CPool, ReusesFreedBlocksFirstAndDestroyEmptiesIt)
{
    CPool pool{};
    void* a = PoolAlloc(&pool, 48, "PoolTest::Block");
    void* b = PoolAlloc(&pool, 48, "PoolTest::Block");
    PoolFree(&pool, a);
    PoolFree(&pool, b);
    // Freed blocks come back last in, first out.
    EXPECT_EQ(PoolAlloc(&pool, 48, "PoolTest::Block"), b);
    EXPECT_EQ(PoolAlloc(&pool, 48, "PoolTest::Block"), a);
    // Both blocks are still handed out; destroying releases the chunks whole, so neither pointer
    // may be used afterwards.
    PoolDestroy(&pool);
    EXPECT_EQ(pool.m_freeList, nullptr);
    EXPECT_EQ(pool.m_chunkList, nullptr);
    EXPECT_EQ(pool.m_lastChunkCount, 0u);
    // Reusable: growth starts again from the lower bound.
    PoolAlloc(&pool, 48, "PoolTest::Block");
    // 256 / 48 rounded down.
    EXPECT_EQ(pool.m_lastChunkCount, 5u);
    PoolDestroy(&pool);
}

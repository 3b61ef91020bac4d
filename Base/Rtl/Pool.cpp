#include "Base/Rtl/Pool.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

void PoolInit(CPool* pool)
{
    pool->m_freeList = nullptr;
    pool->m_chunkList = nullptr;
    pool->m_lastChunkCount = 0;
}

void* PoolAlloc(CPool* pool, size_t requested, const char* tag)
{
    ASSERT_TEXT(requested >= sizeof(void*), "size >= sizeof(void*)");
    // Blocks sit a whole number of pointers apart, so that every block (and the free-list link
    // in its first word) stays pointer-aligned whatever size is asked for.
    const size_t size = (requested + sizeof(void*) - 1) & ~(sizeof(void*) - 1);
    if (!pool->m_freeList)
    {
        const size_t low = 256 / size > 1 ? 256 / size : 1;
        const size_t high = 32768 / size > 512 ? 32768 / size : 512;
        size_t count = 2 * (size_t)pool->m_lastChunkCount;
        if (count > high)
            count = high;
        if (count < low)
            count = low;
        ASSERT_TEXT(count <= (MAX_ALLOC - POOL_CHUNK_HEADER) / size, "count * size < MAX_ALLOC");
        char* chunk = (char*)MemAlloc(count * size + POOL_CHUNK_HEADER, 0, tag, 0);
        *(void**)chunk = pool->m_chunkList;
        pool->m_chunkList = chunk;
        pool->m_lastChunkCount = (unsigned)count;
        void* freeList = pool->m_freeList;
        char* block = chunk + POOL_CHUNK_HEADER;
        for (size_t i = 0; i < count; ++i, block += size)
        {
            *(void**)block = freeList;
            freeList = block;
        }
        pool->m_freeList = freeList;
    }
    void* block = pool->m_freeList;
    void* next = *(void**)block;
    pool->m_freeList = next;
    // A free block was last written when it was freed, maybe long ago: the next one is fetched
    // now, so that the next call does not wait on memory for the link it follows.
    __builtin_prefetch(next, 1);
    return block;
}

void PoolFree(CPool* pool, void* block)
{
    ASSERT(block);
    *(void**)block = pool->m_freeList;
    pool->m_freeList = block;
}

void PoolDestroy(CPool* pool)
{
    void* chunk = pool->m_chunkList;
    while (chunk)
    {
        void* next = *(void**)chunk;
        MemFree(chunk);
        chunk = next;
    }
    PoolInit(pool);
}

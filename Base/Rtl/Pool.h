// CPool: a pool of fixed-size blocks carved from growing chunks.
//
// The block size and the type tag (the element type's name) are given on each call; one pool
// serves one block size. Chunks come from MemAlloc with the tag as the source path, so leak and
// out-of-memory reports name the pooled type. Each new chunk holds twice the blocks of the last,
// at least 256 bytes' worth (and at least one block) and at most 32768 bytes' worth or 512
// blocks, whichever is more. Freed blocks go on a free list and are reused first; chunks are only
// released all at once by PoolDestroy. Blocks are 16-byte aligned when the block size is a multiple
// of 16, pointer-aligned otherwise (a size that is not a multiple of the pointer size is rounded
// up to one).
//
// PoolAlloc and PoolFree are O(1) (a new chunk costs one allocation and a pass over its blocks).
// Allocation never fails. No locking: the owner serialises access. A zero-filled CPool is an
// empty pool, so a static pool needs no initialiser.
#pragma once

#include "Base/Rtl/Types.h"

struct CPool
{
    void* m_freeList;          // first free block; each free block's first word links the next
    void* m_chunkList;         // newest chunk; each chunk's first word links the previous one
    unsigned m_lastChunkCount; // blocks in the newest chunk
};

// Bytes of a chunk's header, before its first block.
constexpr size_t POOL_CHUNK_HEADER = 16;

void PoolInit(CPool* pool);
// A block of `size` bytes (at least a pointer's size); not initialised.
void* PoolAlloc(CPool* pool, size_t size, const char* tag);
void PoolFree(CPool* pool, void* block);
// Frees every chunk and leaves the pool empty and reusable; blocks are not visited.
void PoolDestroy(CPool* pool);

// The Space allocator: scratch blocks that are reused instead of freed.
//
// Blocks of up to SPACE_POOL_MAX_BYTES go back into a pool when freed; a request of at most that
// size takes the pool's largest block, returned as it is when it is big enough and grown
// otherwise (in place when the heap allows). Larger requests always get a new block, freed for
// good on release. Repeated requests of similar sizes therefore settle on a few blocks.
//
// Every call takes the allocator's own lock: any thread. Freeing an unknown block or a block
// twice is an assertion failure, and so is a block still handed out when the process ends
// ("spaceReleased").
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned SPACE_POOL_MAX_BYTES = 0x10000;

// bytes > 0; zero-fills the first `bytes` bytes when zero is set.
void* SpaceAlloc(unsigned bytes, int zero);
void SpaceFree(void* block);

// The capacity of a block that SpaceAlloc returned (diagnostics and tests).
unsigned SpaceGetCapacity(const void* block);
// Frees every pooled block; every block must have been released. Tests only.
void SpaceResetForTests();

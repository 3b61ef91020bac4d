/*
 * Decides how far an array's storage grows and obtains the block for it.
 */
#include "Base/Rtl/Array.h"

unsigned ArrayCalcAlloc(unsigned required, unsigned alloc, unsigned* chunk)
{
    unsigned c = *chunk ? *chunk : 1;
    if (!alloc)
        return required;
    const unsigned twice = alloc * 2 > alloc ? alloc * 2 : 0xFFFFFFFFu;
    if (required >= (twice > c ? twice : c))
        return required;
    if (required < c)
        return twice > required ? twice : required;
    // With chunk 64 and capacity 128, asking for 200 rounds up to 256 here, while asking for 129
    // falls through to 128 + 64 = 192.
    if (required >= alloc + c)
        return (required + c - 1) / c * c;
    if (required >= 16 * c)
    {
        c *= 2;
        *chunk = c;
    }
    return alloc + c;
}

void* ArrayReallocBlock(void* oldBlock, size_t bytes)
{
    if (!bytes)
        return nullptr;
    if (oldBlock)
    {
        if (void* same = MemRealloc(oldBlock, bytes, MEM_FLAG_INPLACE, "Base/Rtl/Array", 88))
            return same;
    }
    return MemAlloc(bytes, 0, "Base/Rtl/Array", 88);
}

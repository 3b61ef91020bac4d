/*
 * Edits and searches bit sets a whole 32-bit word at a time. Writers grow the array with zero
 * words before touching a word beyond its end, and those that may leave a zero word last finish in
 * BitArrayTrim. ArrayBitSet needs no trim, as the word it writes cannot be zero. Both searches run
 * one scan that differs only in an inversion mask.
 */
#include "Base/Rtl/BitArray.h"

#include <bit>

void BitArrayTrim(BitArray* array, unsigned count)
{
    ASSERT_TEXT(count <= array->Count(), "count <= this->m_count");
    while (count && !(*array)[count - 1])
        --count;
    array->SetCount(count);
}

void BitArraySetBytes(BitArray* array, const void* source, unsigned bytes)
{
    // The 64-bit product keeps bytes * 8 from wrapping; 5 bytes give (40 + 31) / 32 = 2 words.
    const unsigned words = (unsigned)(((uint64_t)bytes * 8 + 31) / 32);
    // Starting from no words makes them all new and so zero, which clears the last word's bytes
    // past the source.
    array->SetCount(0);
    array->SetCountZero(words);
    ASSERT_TEXT(array->Bytes() >= bytes, "Bytes() >= bytes");
    if (bytes)
        MemCopy(array->Ptr(), source, bytes);
    BitArrayTrim(array, words);
}

void BitArrayOr(BitArray* array, const BitArray* other)
{
    const unsigned words = other->Count();
    if (array->Count() < words)
        array->SetCountZero(words);
    for (unsigned i = words; i--;)
        (*array)[i] |= (*other)[i];
    BitArrayTrim(array, array->Count());
}

static int IBitArrayFind(const BitArray* array, unsigned wordIndex, uint32_t firstMask,
                         uint32_t invert)
{
    const unsigned count = array->Count();
    uint32_t mask = firstMask;
    for (unsigned i = wordIndex; i < count; ++i, mask = 0xFFFFFFFF)
    {
        // Inverting before masking keeps excluded positions from matching: 0xFFFFFFF7 in word 2
        // inverts to 8, giving 2 * 32 + 3 = 67.
        const uint32_t word = ((*array)[i] ^ invert) & mask;
        if (word)
            return (int)(i * 32 + (unsigned)std::countr_zero(word));
    }
    return -1;
}

int BitArrayFindSet(const BitArray* array, unsigned wordIndex, uint32_t firstMask)
{
    return IBitArrayFind(array, wordIndex, firstMask, 0);
}

int BitArrayFindClear(const BitArray* array, unsigned wordIndex, uint32_t firstMask)
{
    return IBitArrayFind(array, wordIndex, firstMask, 0xFFFFFFFF);
}

void BitArraySetBits(BitArray* array, unsigned first, unsigned count, uint32_t value)
{
    ASSERT_TEXT((count == 8 * sizeof(value)) || !(value >> count),
                "(count == 8 * sizeof(value)) || !(value >> count)");
    ASSERT_TEXT(count <= 8 * sizeof(unsigned), "count <= 8 * sizeof(unsigned)");
    if (!count)
        return;
    const unsigned last = first + count - 1;
    ASSERT_TEXT(last >= first, "first + count - 1 >= first");
    const unsigned lastWord = last / 32;
    if (array->Count() <= lastWord)
        array->SetCountZero(lastWord + 1);

    const unsigned word = first / 32;
    const unsigned shift = first & 31;
    // Shifting a 32-bit value by 32 is undefined, hence the separate full mask.
    const uint32_t mask = count == 32 ? 0xFFFFFFFF : (1u << count) - 1;
    uint32_t& low = (*array)[word];
    low = (low & ~(mask << shift)) | (value << shift);
    if (lastWord != word)
    {
        // The run crosses into the next word: its upper part lands at bit 0 there.
        const unsigned highShift = 32 - shift;
        // Crossing implies shift is at least 1, so highShift stays within 1..31. With first 28,
        // count 8 and value 0xAB, low takes 0xB in bits 28..31 and high takes 0xA in bits 0..3.
        uint32_t& high = (*array)[lastWord];
        high = (high & ~(mask >> highShift)) | (value >> highShift);
    }
    if (lastWord == array->Count() - 1)
        BitArrayTrim(array, array->Count());
}

uint32_t ArrayBitSet(BitArray* array, unsigned n)
{
    const unsigned index = n / 32;
    if (array->Count() <= index)
        array->SetCountZero(index + 1);
    uint32_t& word = (*array)[index];
    word |= 1u << (n & 31);
    return word;
}

void BitArrayClearBit(BitArray* array, unsigned n)
{
    const unsigned index = n / 32;
    if (index >= array->Count())
        return;
    (*array)[index] &= ~(1u << (n & 31));
    BitArrayTrim(array, array->Count());
}

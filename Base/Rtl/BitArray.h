// BitArray: a set of bits held in a TArray of 32-bit words. Bit k is bit (k AND 31) of word
// k / 32; a bit beyond the array reads as clear. Operations that trim leave no trailing zero word,
// so two equal sets have equal word counts. All O(words touched). No locking.
#pragma once

#include "Base/Rtl/Array.h"

using BitArray = TArray<uint32_t>;

// The array holds exactly the bits of `bytes` bytes from source (in memory order), trimmed.
void BitArraySetBytes(BitArray* array, const void* source, unsigned bytes);
// ORs other into array (growing it first, new words zero), then trims.
void BitArrayOr(BitArray* array, const BitArray* other);
// The position of the first set bit at or after word `wordIndex`, the first word being ANDed
// with firstMask; -1 when there is none.
int BitArrayFindSet(const BitArray* array, unsigned wordIndex, uint32_t firstMask);
// The same for the first clear bit among the array's words (bits beyond the last word are not
// searched); -1 when there is none.
int BitArrayFindClear(const BitArray* array, unsigned wordIndex, uint32_t firstMask);
// Writes the low `count` bits (1..32) of value at bit `first`, growing the array (new words zero);
// trims when the last word was written.
void BitArraySetBits(BitArray* array, unsigned first, unsigned count, uint32_t value);
// The word count becomes `count` less its trailing zero words.
void BitArrayTrim(BitArray* array, unsigned count);
// Sets bit n, growing the array with zero words; returns the new value of the word holding it.
// Never clears a bit and never shortens the array.
uint32_t ArrayBitSet(BitArray* array, unsigned n);
// Clears bit n and trims; a bit beyond the array is already clear.
void BitArrayClearBit(BitArray* array, unsigned n);

inline bool BitArrayTestBit(const BitArray* array, unsigned n)
{
    return n / 32 < array->Count() && ((*array)[n / 32] >> (n & 31) & 1);
}

// Two-dimensional bit arrays: a growable matrix of small bit fields kept as a chain of word
// arrays. Each level of the chain holds one band of rows, one 32-bit word per column; the owner
// decides how many rows a band holds and how wide a field is (the agents keep 2-bit relations of
// 16 rows per band: entry (i, j) is the field at bit 2 (i mod 16) of word j of level i / 16).
// Columns grow by lengthening every level, rows by appending levels.
//
// Invariant after every operation: all levels have the same word count, and every word an
// operation added is zero. The first level is a member of its owner; the further levels are
// allocated here and freed by BitArray2dFree, which the owner calls when it is done.
//
// Growth costs one reallocation per level at most; reads are O(1) per level. No locking: the
// owner serialises access.
#pragma once

#include "Base/Rtl/Array.h"

constexpr unsigned BIT_ARRAY_2D_GROWTH = 64;

struct BitArray2d
{
    TArray<uint32_t> words{BIT_ARRAY_2D_GROWTH};
    BitArray2d* next = nullptr;
};

// Every level whose word count is at most index grows to index + 1 words, the new ones zero.
void BitArray2dGrow(BitArray2d* first, unsigned index);
// At least `count` levels after the first; new levels have as many zero words as the first.
void BitArray2dEnsureLevels(BitArray2d* first, unsigned count);
// The words of level n (0 = the first); asserts "array" when the chain is shorter.
uint32_t* BitArray2dGetLevel(BitArray2d* first, unsigned n);
// Iteration: a null *cursor starts at the first level; each call answers the words of the level
// it moves to, then null (and a null cursor) past the last level. A level without words yet
// answers an empty pointer that is not null, so the walk never ends early.
uint32_t* BitArray2dNextLevel(BitArray2d* first, BitArray2d** cursor);
// Frees the levels after the first and empties the first.
void BitArray2dFree(BitArray2d* first);

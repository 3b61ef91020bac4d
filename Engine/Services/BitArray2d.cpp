// Two-dimensional bit arrays: a chain of equally long word arrays.
#include "Engine/Services/BitArray2d.h"

#include "Base/Rtl/Err.h"

namespace
{

// The pointer a level without storage answers: a valid, empty word run.
uint32_t s_noWords[1];

} // namespace

// The index counts words, not bits: index 4 leaves every level with at least 5 words. Levels
// already long enough are skipped, so nothing shrinks.
void BitArray2dGrow(BitArray2d* first, unsigned index)
{
    for (BitArray2d* level = first; level; level = level->next)
        if (level->words.Count() <= index)
            level->words.SetCountZero(index + 1);
}

// The count excludes the first level: 2 on a lone first level makes a chain of three. A longer
// chain is left as it is.
void BitArray2dEnsureLevels(BitArray2d* first, unsigned count)
{
    BitArray2d* last = first;
    unsigned have = 0;
    while (last->next)
    {
        last = last->next;
        ++have;
    }
    for (; have < count; ++have)
    {
        BitArray2d* level = new BitArray2d;
        // Matches the first level's length, keeping the chain equally long.
        level->words.SetCountZero(first->words.Count());
        last->next = level;
        last = level;
    }
}

uint32_t* BitArray2dGetLevel(BitArray2d* first, unsigned n)
{
    BitArray2d* level = first;
    for (unsigned i = 0; i < n && level; ++i)
        level = level->next;
    ASSERT_TEXT(level, "array");
    return level->words.Ptr() ? level->words.Ptr() : s_noWords;
}

uint32_t* BitArray2dNextLevel(BitArray2d* first, BitArray2d** cursor)
{
    *cursor = *cursor ? (*cursor)->next : first;
    if (!*cursor)
        return nullptr;
    return (*cursor)->words.Ptr() ? (*cursor)->words.Ptr() : s_noWords;
}

void BitArray2dFree(BitArray2d* first)
{
    BitArray2d* level = first->next;
    while (level)
    {
        // Read before the delete frees the level that holds the link.
        BitArray2d* next = level->next;
        delete level;
        level = next;
    }
    first->next = nullptr;
    first->words.Clear();
}

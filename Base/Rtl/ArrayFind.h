// Lookups in sorted TArrays of fixed-size records.
//
// ArrayFindSorted12: records of 12 bytes kept in ascending (unsigned) order of their third
// 32-bit word. O(log n), no allocation, no locking (the owner of the array serialises access).
#pragma once

#include "Base/Rtl/Array.h"

#include <cstring>
#include <type_traits>

// Records of 12 bytes kept in ascending (unsigned) order of their third 32-bit word: the record
// whose third word is key, or null. *index always receives the lower bound: the first record
// whose third word is not below key, or the count when there is none.
template <typename T>
    requires(sizeof(T) == 12 && std::is_trivially_copyable_v<T>)
T* ArrayFindSorted12(const TArray<T>* array, uint32_t key, unsigned* index)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(array->Ptr());
    const auto thirdWord = [base](unsigned i) {
        uint32_t word;
        std::memcpy(&word, base + (size_t)i * 12 + 8, sizeof(word));
        return word;
    };
    // Halves the remaining count each round: the first `low` records are below the key.
    unsigned low = 0, count = array->Count();
    while (count > 0)
    {
        const unsigned half = count / 2;
        if (thirdWord(low + half) < key)
        {
            low += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    *index = low;
    if (low < array->Count() && thirdWord(low) == key)
        return const_cast<T*>(array->Ptr() + low);
    return nullptr;
}


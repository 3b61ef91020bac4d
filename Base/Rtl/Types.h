// Fixed-width types and the few helpers that every module uses. Kept tiny on purpose: it is
// included almost everywhere and must not pull in anything else.
#pragma once

#include <cstddef>
#include <cstdint>

using unsigned_ptr = uintptr_t;

// Number of elements of a fixed-size array.
template <typename T, size_t N>
constexpr unsigned arrsize(const T (&)[N])
{
    return (unsigned)N;
}

// Number of elements of an array member of a record, without an object.
#define marrsize(type, member) ((unsigned)(sizeof(((type*)nullptr)->member) / sizeof(((type*)nullptr)->member[0])))

// Builds a four-character code with the first character in the most significant byte
// ('file' == 0x66696C65); shorter codes have leading zero bytes.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return ((uint32_t)(uint8_t)s[0] << 24) | ((uint32_t)(uint8_t)s[1] << 16) |
           ((uint32_t)(uint8_t)s[2] << 8) | (uint32_t)(uint8_t)s[3];
}
constexpr uint32_t FourCC(const char (&s)[4])
{
    return ((uint32_t)(uint8_t)s[0] << 16) | ((uint32_t)(uint8_t)s[1] << 8) | (uint32_t)(uint8_t)s[2];
}

// The 32-bit millisecond clock wraps: compare readings by signed difference only.
constexpr bool TimeIsBefore(uint32_t a, uint32_t b)
{
    return (int32_t)(a - b) < 0;
}

// The shared empty callback: the default entry of many operation tables.
void EmptyProc();

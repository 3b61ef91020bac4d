// Private to Base/Rtl/Exe: little-endian field access for the byte-exact formats of the module.
#pragma once

#include "Base/Rtl/Types.h"

// Reads and writes unsigned integers one byte at a time, lowest byte first, so neither the
// machine's byte order nor the pointer's alignment matters.
inline uint16_t LeLoad16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline uint32_t LeLoad32(const uint8_t* p)
{
    // Each byte is widened before its shift, keeping the top one clear of the sign bit. Bytes 78
    // 56 34 12 give 0x12345678.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint64_t LeLoad64(const uint8_t* p)
{
    return (uint64_t)LeLoad32(p) | ((uint64_t)LeLoad32(p + 4) << 32);
}
inline void LeStore16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void LeStore32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
inline void LeStore64(uint8_t* p, uint64_t v)
{
    LeStore32(p, (uint32_t)v);
    LeStore32(p + 4, (uint32_t)(v >> 32));
}

// Little-endian fields of the byte-exact file and wire formats: loads and stores at any
// alignment, and appends to a growing byte array. Every format of the program is read and
// written field by field through these, never by copying a struct.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

inline uint16_t LeLoad16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline uint32_t LeLoad32(const uint8_t* p)
{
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
inline void LeAppend16(TArray<uint8_t>* out, uint16_t v)
{
    LeStore16(out->New(2), v);
}
inline void LeAppend32(TArray<uint8_t>* out, uint32_t v)
{
    LeStore32(out->New(4), v);
}

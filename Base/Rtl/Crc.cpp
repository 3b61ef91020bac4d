// CRC-32: eight-table byte path and carry-less multiplication folding.
//
// Inside this file the running value is the CRC register (the inverted form); CrcCompute inverts
// on entry and on return.
#include "Base/Rtl/Crc.h"

#include "Base/Rtl/Err.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{

struct CrcTables
{
    uint32_t t[8][256];
};

// t[0] is the standard table; t[k][i] is the register after byte i followed by k zero bytes.
constexpr CrcTables ICrcMakeTables()
{
    CrcTables tables = {};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables.t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
        {
            const uint32_t prev = tables.t[k - 1][i];
            tables.t[k][i] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
        }
    return tables;
}

constexpr CrcTables s_crcTables = ICrcMakeTables();
static_assert(s_crcTables.t[0][1] == 0x77073096 && s_crcTables.t[0][255] == 0x2D02EF8D);

bool s_crcPortable;

inline uint32_t ICrcLoad32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint32_t ICrcTablesUpdate(uint32_t reg, const uint8_t* p, size_t bytes)
{
    const auto& t = s_crcTables.t;
    for (; bytes >= 8; bytes -= 8, p += 8)
    {
        const uint32_t lo = ICrcLoad32(p) ^ reg;
        const uint32_t hi = ICrcLoad32(p + 4);
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; bytes; --bytes, ++p)
        reg = t[0][(reg ^ *p) & 0xFF] ^ (reg >> 8);
    return reg;
}

#if defined(__x86_64__)

// x^n mod P for the generator polynomial in its normal (unreflected) form.
constexpr uint32_t ICrcXPowMod(unsigned n)
{
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i)
        r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    return r;
}

constexpr uint64_t ICrcReflect33(uint32_t v)
{
    uint64_t r = 0;
    for (int i = 0; i < 32; ++i)
        if (v & (1u << i))
            r |= (uint64_t)1 << (32 - i);
    return r;
}

// A 128-bit block holds message bits of falling degree from its first byte's bit 0 on. Moving it
// D bits further means multiplying it by x^D modulo P: its first eight bytes (degrees 127..64)
// by x^(D+64), its last eight by x^D. The carry-less product of a half with a 33-bit reflected
// constant c stands, read as a block, for half * c * x^32; so the constants are x^(D+32) and
// x^(D-32), each reduced modulo P.
constexpr uint64_t ICrcFoldConstant(unsigned degree)
{
    return ICrcReflect33(ICrcXPowMod(degree));
}
static_assert(ICrcFoldConstant(512 + 32) == 0x154442BD4 && ICrcFoldConstant(512 - 32) == 0x1C6E41596);
static_assert(ICrcFoldConstant(128 + 32) == 0x1751997D0 && ICrcFoldConstant(128 - 32) == 0x0CCAA009E);

__attribute__((target("pclmul,sse2"))) inline __m128i ICrcFold(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Folds `blocks` 64-byte blocks (at least one) into one 128-bit block that has the same
// remainder, then finishes it through the tables.
__attribute__((target("pclmul,sse2"))) uint32_t ICrcFoldUpdate(uint32_t reg, const uint8_t* p,
                                                                size_t blocks)
{
    const __m128i k512 = _mm_set_epi64x((long long)ICrcFoldConstant(512 - 32),
                                        (long long)ICrcFoldConstant(512 + 32));
    const __m128i k128 = _mm_set_epi64x((long long)ICrcFoldConstant(128 - 32),
                                        (long long)ICrcFoldConstant(128 + 32));
    const __m128i* v = (const __m128i*)p;
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(v), _mm_cvtsi32_si128((int)reg));
    __m128i x1 = _mm_loadu_si128(v + 1);
    __m128i x2 = _mm_loadu_si128(v + 2);
    __m128i x3 = _mm_loadu_si128(v + 3);
    for (v += 4; --blocks; v += 4)
    {
        x0 = _mm_xor_si128(ICrcFold(x0, k512), _mm_loadu_si128(v));
        x1 = _mm_xor_si128(ICrcFold(x1, k512), _mm_loadu_si128(v + 1));
        x2 = _mm_xor_si128(ICrcFold(x2, k512), _mm_loadu_si128(v + 2));
        x3 = _mm_xor_si128(ICrcFold(x3, k512), _mm_loadu_si128(v + 3));
    }
    x1 = _mm_xor_si128(ICrcFold(x0, k128), x1);
    x2 = _mm_xor_si128(ICrcFold(x1, k128), x2);
    x3 = _mm_xor_si128(ICrcFold(x2, k128), x3);
    alignas(16) uint8_t last[16];
    _mm_store_si128((__m128i*)last, x3);
    return ICrcTablesUpdate(0, last, sizeof(last));
}

bool ICrcHasFold()
{
    static const bool s_hasFold = __builtin_cpu_supports("pclmul");
    return s_hasFold;
}

#endif

} // namespace

uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes)
{
    ASSERT_TEXT(data || !bytes, "data || !bytes");
    const uint8_t* p = (const uint8_t*)data;
    uint32_t reg = ~crc;
#if defined(__x86_64__)
    if (bytes >= 256 && !s_crcPortable && ICrcHasFold())
    {
        const size_t blocks = bytes / 64;
        reg = ICrcFoldUpdate(reg, p, blocks);
        p += blocks * 64;
        bytes -= blocks * 64;
    }
#endif
    return ~ICrcTablesUpdate(reg, p, bytes);
}

void CrcSetPortableForTests(bool portable)
{
    s_crcPortable = portable;
}

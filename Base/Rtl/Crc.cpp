// CRC-32: eight-table byte path and carry-less multiplication folding on 128-, 256- and 512-bit
// vectors.
//
// Inside this file the running value is the CRC register (the inverted form); CrcCompute inverts
// on entry and on return.
#include "Base/Rtl/Crc.h"

#include "Base/Rtl/Cpu.h"
#include "Base/Rtl/Err.h"

#include <atomic>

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

using CrcUpdateFn = uint32_t (*)(uint32_t reg, const uint8_t* p, size_t bytes);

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

// The pair of constants that moves a 128-bit lane `distance` bits further (low half first).
#define CRC_FOLD_PAIR(distance)                                                                    \
    (long long)ICrcFoldConstant((distance) - 32), (long long)ICrcFoldConstant((distance) + 32)

#define CRC_TARGET_128 __attribute__((target("pclmul,sse4.1")))
#define CRC_TARGET_256 __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq")))
#define CRC_TARGET_512                                                                             \
    __attribute__((target("pclmul,sse4.1,avx2,avx512f,avx512bw,avx512vl,vpclmulqdq")))

CRC_TARGET_128 inline __m128i ICrcFold(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Folds the rest of the buffer into x 16 bytes at a time, then finishes x and the last bytes
// (fewer than 16) through the tables.
CRC_TARGET_128 uint32_t ICrcFinish128(__m128i x, const uint8_t* p, size_t bytes)
{
    const __m128i k128 = _mm_set_epi64x(CRC_FOLD_PAIR(128));
    for (; bytes >= 16; bytes -= 16, p += 16)
        x = _mm_xor_si128(ICrcFold(x, k128), _mm_loadu_si128((const __m128i*)p));
    alignas(16) uint8_t last[16];
    _mm_store_si128((__m128i*)last, x);
    return ICrcTablesUpdate(ICrcTablesUpdate(0, last, sizeof(last)), p, bytes);
}

// Four 128-bit accumulators, 64 bytes a step.
CRC_TARGET_128 uint32_t ICrcFold128Update(uint32_t reg, const uint8_t* p, size_t bytes)
{
    if (bytes < 64)
        return ICrcTablesUpdate(reg, p, bytes);
    const __m128i k512 = _mm_set_epi64x(CRC_FOLD_PAIR(512));
    const __m128i k128 = _mm_set_epi64x(CRC_FOLD_PAIR(128));
    const __m128i* v = (const __m128i*)p;
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(v), _mm_cvtsi32_si128((int)reg));
    __m128i x1 = _mm_loadu_si128(v + 1);
    __m128i x2 = _mm_loadu_si128(v + 2);
    __m128i x3 = _mm_loadu_si128(v + 3);
    for (p += 64, bytes -= 64; bytes >= 64; p += 64, bytes -= 64)
    {
        v = (const __m128i*)p;
        x0 = _mm_xor_si128(ICrcFold(x0, k512), _mm_loadu_si128(v));
        x1 = _mm_xor_si128(ICrcFold(x1, k512), _mm_loadu_si128(v + 1));
        x2 = _mm_xor_si128(ICrcFold(x2, k512), _mm_loadu_si128(v + 2));
        x3 = _mm_xor_si128(ICrcFold(x3, k512), _mm_loadu_si128(v + 3));
    }
    x1 = _mm_xor_si128(ICrcFold(x0, k128), x1);
    x2 = _mm_xor_si128(ICrcFold(x1, k128), x2);
    x3 = _mm_xor_si128(ICrcFold(x2, k128), x3);
    return ICrcFinish128(x3, p, bytes);
}

CRC_TARGET_256 inline __m256i ICrcFold256(__m256i x, __m256i k)
{
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11));
}

// Four 256-bit accumulators, 128 bytes a step.
CRC_TARGET_256 uint32_t ICrcFold256Update(uint32_t reg, const uint8_t* p, size_t bytes)
{
    if (bytes < 256)
        return ICrcFold128Update(reg, p, bytes);
    const __m256i k1024 = _mm256_set_epi64x(CRC_FOLD_PAIR(1024), CRC_FOLD_PAIR(1024));
    const __m256i k256 = _mm256_set_epi64x(CRC_FOLD_PAIR(256), CRC_FOLD_PAIR(256));
    const __m256i* v = (const __m256i*)p;
    __m256i x0 = _mm256_xor_si256(_mm256_loadu_si256(v), _mm256_zextsi128_si256(_mm_cvtsi32_si128((int)reg)));
    __m256i x1 = _mm256_loadu_si256(v + 1);
    __m256i x2 = _mm256_loadu_si256(v + 2);
    __m256i x3 = _mm256_loadu_si256(v + 3);
    for (p += 128, bytes -= 128; bytes >= 128; p += 128, bytes -= 128)
    {
        v = (const __m256i*)p;
        x0 = _mm256_xor_si256(ICrcFold256(x0, k1024), _mm256_loadu_si256(v));
        x1 = _mm256_xor_si256(ICrcFold256(x1, k1024), _mm256_loadu_si256(v + 1));
        x2 = _mm256_xor_si256(ICrcFold256(x2, k1024), _mm256_loadu_si256(v + 2));
        x3 = _mm256_xor_si256(ICrcFold256(x3, k1024), _mm256_loadu_si256(v + 3));
    }
    x1 = _mm256_xor_si256(ICrcFold256(x0, k256), x1);
    x2 = _mm256_xor_si256(ICrcFold256(x1, k256), x2);
    x3 = _mm256_xor_si256(ICrcFold256(x2, k256), x3);
    const __m128i x = _mm_xor_si128(ICrcFold(_mm256_castsi256_si128(x3), _mm_set_epi64x(CRC_FOLD_PAIR(128))),
                                    _mm256_extracti128_si256(x3, 1));
    return ICrcFinish128(x, p, bytes);
}

CRC_TARGET_512 inline __m512i ICrcFold512(__m512i x, __m512i k, __m512i next)
{
    // 0x96: the exclusive or of all three operands.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                     _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

enum : size_t
{
    // Long buffers are first brought to a 64-byte boundary through the tables, so that no
    // 512-bit load splits a cache line...
    I_CRC_ALIGN_FROM = 4096,
    // ...and the loop asks for the data this far ahead of its loads.
    I_CRC_PREFETCH = 8192,
};

// Four 512-bit accumulators, 256 bytes a step.
CRC_TARGET_512 uint32_t ICrcFold512Update(uint32_t reg, const uint8_t* p, size_t bytes)
{
    if (bytes >= I_CRC_ALIGN_FROM)
    {
        const size_t lead = (size_t)-(uintptr_t)p & 63;
        reg = ICrcTablesUpdate(reg, p, lead);
        p += lead;
        bytes -= lead;
    }
    if (bytes < 512)
        return ICrcFold128Update(reg, p, bytes);
    const __m512i k2048 = _mm512_set_epi64(CRC_FOLD_PAIR(2048), CRC_FOLD_PAIR(2048),
                                           CRC_FOLD_PAIR(2048), CRC_FOLD_PAIR(2048));
    const __m512i k512 = _mm512_set_epi64(CRC_FOLD_PAIR(512), CRC_FOLD_PAIR(512), CRC_FOLD_PAIR(512),
                                          CRC_FOLD_PAIR(512));
    __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, reg));
    __m512i x1 = _mm512_loadu_si512(p + 64);
    __m512i x2 = _mm512_loadu_si512(p + 128);
    __m512i x3 = _mm512_loadu_si512(p + 192);
    for (p += 256, bytes -= 256; bytes >= 256; p += 256, bytes -= 256)
    {
        // A prefetch never faults, so it may run past the end of the buffer.
        for (size_t line = 0; line < 256; line += 64)
            _mm_prefetch((const char*)p + I_CRC_PREFETCH + line, _MM_HINT_T0);
        x0 = ICrcFold512(x0, k2048, _mm512_loadu_si512(p));
        x1 = ICrcFold512(x1, k2048, _mm512_loadu_si512(p + 64));
        x2 = ICrcFold512(x2, k2048, _mm512_loadu_si512(p + 128));
        x3 = ICrcFold512(x3, k2048, _mm512_loadu_si512(p + 192));
    }
    x1 = ICrcFold512(x0, k512, x1);
    x2 = ICrcFold512(x1, k512, x2);
    x3 = ICrcFold512(x2, k512, x3);
    // The four lanes of x3 lie 384, 256 and 128 bits before the end of the last lane. (The
    // zero-masking form of the lane extraction keeps GCC from warning about its undefined
    // filler.)
    __m128i x = _mm512_maskz_extracti32x4_epi32(0xF, x3, 3);
    x = _mm_xor_si128(x, ICrcFold(_mm512_maskz_extracti32x4_epi32(0xF, x3, 2),
                                  _mm_set_epi64x(CRC_FOLD_PAIR(128))));
    x = _mm_xor_si128(x, ICrcFold(_mm512_maskz_extracti32x4_epi32(0xF, x3, 1),
                                  _mm_set_epi64x(CRC_FOLD_PAIR(256))));
    x = _mm_xor_si128(x, ICrcFold(_mm512_maskz_extracti32x4_epi32(0xF, x3, 0),
                                  _mm_set_epi64x(CRC_FOLD_PAIR(384))));
    return ICrcFinish128(x, p, bytes);
}

#endif

// The widest path at most `bits` wide that the processor has.
CrcUpdateFn ICrcChoose(unsigned bits)
{
#if defined(__x86_64__)
    if (bits >= 512 && CpuHas(CPU_VPCLMUL512))
        return ICrcFold512Update;
    if (bits >= 256 && CpuHas(CPU_VPCLMUL256))
        return ICrcFold256Update;
    if (bits >= 128 && CpuHas(CPU_PCLMUL))
        return ICrcFold128Update;
#endif
    return ICrcTablesUpdate;
}

std::atomic<CrcUpdateFn> s_crcUpdate;

} // namespace

uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes)
{
    ASSERT_TEXT(data || !bytes, "data || !bytes");
    CrcUpdateFn update = s_crcUpdate.load(std::memory_order_relaxed);
    if (!update)
    {
        update = ICrcChoose(512);
        s_crcUpdate.store(update, std::memory_order_relaxed);
    }
    return ~update(~crc, (const uint8_t*)data, bytes);
}

unsigned CrcSetWidthForTests(unsigned bits)
{
    const CrcUpdateFn update = ICrcChoose(bits);
    s_crcUpdate.store(update, std::memory_order_relaxed);
#if defined(__x86_64__)
    if (update == ICrcFold512Update)
        return 512;
    if (update == ICrcFold256Update)
        return 256;
    if (update == ICrcFold128Update)
        return 128;
#endif
    return 0;
}

void CrcSetPortableForTests(bool portable)
{
    CrcSetWidthForTests(portable ? 0 : 512);
}

// RC4, the published algorithm: no key stream bytes are skipped at the start.
#include "Base/Crypt/CptLocal.h"

#include <cstring>

void CptRc4Init(CptRc4* state, const void* keyData, unsigned bytes)
{
    ASSERT(bytes);
    ASSERT(keyData);
    const uint8_t* const key = (const uint8_t*)keyData;
    uint8_t* const s = state->s;
    for (unsigned k = 0; k < 256; ++k)
        s[k] = (uint8_t)k;
    uint8_t j = 0;
    for (unsigned k = 0, at = 0; k < 256; ++k)
    {
        j = (uint8_t)(j + s[k] + key[at]);
        const uint8_t t = s[k];
        s[k] = s[j];
        s[j] = t;
        at = at + 1 < bytes ? at + 1 : 0;
    }
    state->i = 0;
    state->j = 0;
}

// x += y modulo 256, for x below 256. The key stream is bound by the chain of additions into j
// (one per byte): on x86-64 the sum is a byte addition into the low byte of a register whose
// upper bits stay zero, so the register indexes S directly, with no masking step in the chain.
#if defined(__x86_64__) && !defined(VY_PORTABLE)
#define CPT_RC4_ADD(x, y) __asm__("addb %b1, %b0" : "+r"(x) : "r"(y))
#else
#define CPT_RC4_ADD(x, y) ((x) = ((x) + (y)) & 0xFF)
#endif

// One key stream byte. Every value stays in a register; S is read and written through a byte
// pointer only.
static inline uint64_t INext(uint8_t* s, uint64_t& i, uint64_t& j)
{
    CPT_RC4_ADD(i, (uint64_t)1);
    const uint64_t si = s[i];
    CPT_RC4_ADD(j, si);
    const uint64_t sj = s[j];
    s[i] = (uint8_t)sj;
    s[j] = (uint8_t)si;
    uint64_t at = si;
    CPT_RC4_ADD(at, sj);
    return s[at];
}

void CptRc4Process(CptRc4* state, void* output, const void* inputData, size_t bytes)
{
    const uint8_t* const input = (const uint8_t*)inputData;
    uint8_t* const out = (uint8_t*)output;
    ASSERT(input || !bytes);
    uint8_t* const s = state->s;
    uint64_t i = state->i, j = state->j;
    // Eight key stream bytes at a time, applied as one word.
    size_t at = 0;
    for (; at + 8 <= bytes; at += 8)
    {
        uint64_t stream = 0;
        for (unsigned b = 0; b < 8; ++b)
            stream |= INext(s, i, j) << (8 * b);
        uint64_t word;
        memcpy(&word, input + at, 8);
        word ^= stream;
        memcpy(out + at, &word, 8);
    }
    for (; at < bytes; ++at)
        out[at] = (uint8_t)(input[at] ^ INext(s, i, j));
    state->i = (uint8_t)i;
    state->j = (uint8_t)j;
}

CptRc4Key::CptRc4Key(const uint8_t* key, unsigned bytes)
{
    CptRc4Init(&m_state, key, bytes);
}

void CptRc4Key::Process(unsigned, TArray<uint8_t>* output, unsigned bytes, const uint8_t* input)
{
    ASSERT(input || !bytes);
    output->SetCount(bytes);
    CptRc4Process(&m_state, output->Ptr(), input, bytes);
}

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

// One key stream byte. Every value stays in a register; S is read and written through a byte
// pointer only.
static inline uint8_t INext(uint8_t* s, unsigned& i, unsigned& j)
{
    i = (i + 1) & 0xFF;
    const unsigned si = s[i];
    j = (j + si) & 0xFF;
    const unsigned sj = s[j];
    s[i] = (uint8_t)sj;
    s[j] = (uint8_t)si;
    return s[(si + sj) & 0xFF];
}

void CptRc4Process(CptRc4* state, void* output, const void* inputData, size_t bytes)
{
    const uint8_t* const input = (const uint8_t*)inputData;
    uint8_t* const out = (uint8_t*)output;
    ASSERT(input || !bytes);
    uint8_t* const s = state->s;
    unsigned i = state->i, j = state->j;
    // Eight key stream bytes at a time, applied as one word.
    size_t at = 0;
    for (; at + 8 <= bytes; at += 8)
    {
        uint64_t stream = 0;
        for (unsigned b = 0; b < 8; ++b)
            stream |= (uint64_t)INext(s, i, j) << (8 * b);
        uint64_t word;
        memcpy(&word, input + at, 8);
        word ^= stream;
        memcpy(out + at, &word, 8);
    }
    for (; at < bytes; ++at)
        out[at] = input[at] ^ INext(s, i, j);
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

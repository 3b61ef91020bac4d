// RC4, the published algorithm: no key stream bytes are skipped at the start.
#include "Base/Crypt/CptLocal.h"

#include <cstring>

CptRc4Key::CptRc4Key(const uint8_t* key, unsigned bytes)
{
    ASSERT(bytes);
    ASSERT(key);
    for (unsigned k = 0; k < 256; ++k)
        m_s[k] = (uint8_t)k;
    uint8_t j = 0;
    for (unsigned k = 0, at = 0; k < 256; ++k)
    {
        j = (uint8_t)(j + m_s[k] + key[at]);
        const uint8_t t = m_s[k];
        m_s[k] = m_s[j];
        m_s[j] = t;
        at = at + 1 < bytes ? at + 1 : 0;
    }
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

void CptRc4Key::Process(unsigned, TArray<uint8_t>* output, unsigned bytes, const uint8_t* input)
{
    ASSERT(input || !bytes);
    output->SetCount(bytes);
    uint8_t* const out = output->Ptr();
    uint8_t* const s = m_s;
    unsigned i = m_i, j = m_j;
    // Eight key stream bytes at a time, applied as one word.
    unsigned at = 0;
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
    m_i = (uint8_t)i;
    m_j = (uint8_t)j;
}

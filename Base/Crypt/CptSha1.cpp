// SHA-1: the hash of FIPS 180-1; its digest keeps the chaining words in host (little-endian)
// byte order.
#include "Base/Crypt/CptLocal.h"

#include <cstring>

namespace
{

// Hashes a message fed in pieces: CptSha1Init, then CptSha1Update as often as needed, then
// CptSha1Final once, all with the same CptShaInfo and digest. The chaining words rest in the
// digest between calls; an update loads them into a local array and stores them back before it
// returns. Input passes through the 64-byte buffer only to complete a started block or to keep a
// tail, and whole blocks are compressed straight from the input.
constexpr uint32_t s_sha1Init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

inline uint32_t IRotl(uint32_t x, unsigned n)
{
    // n must be 1 to 31, because a shift by 32 is undefined; the callers use 1, 5 and 30.
    return (x << n) | (x >> (32 - n));
}

inline uint32_t ILoadBig(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

void IStoreBig(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

void ILoadState(uint32_t* state, const void* digest)
{
    const uint8_t* p = (const uint8_t*)digest;
    // Only the top byte needs the cast: shifted by 24 as a promoted int it could reach the sign
    // bit.
    for (unsigned i = 0; i < 5; ++i)
        state[i] =
            p[4 * i] | (p[4 * i + 1] << 8) | (p[4 * i + 2] << 16) | ((uint32_t)p[4 * i + 3] << 24);
}

void IStoreState(void* digest, const uint32_t* state)
{
    uint8_t* p = (uint8_t*)digest;
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned b = 0; b < 4; ++b)
            p[4 * i + b] = (uint8_t)(state[i] >> (8 * b));
}

} // namespace

void CptSha1BlocksPortable(uint32_t* state, const uint8_t* data, size_t blocks)
{
    for (; blocks--; data += 64)
    {
        uint32_t w[80];
        for (unsigned t = 0; t < 16; ++t)
            w[t] = ILoadBig(data + 4 * t);
        for (unsigned t = 16; t < 80; ++t)
            w[t] = IRotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        // The caller computes f from b, c and d before the body runs, so it sees their values from
        // before this step.
        auto step = [&](uint32_t f, uint32_t k, uint32_t wt)
        {
            const uint32_t temp = IRotl(a, 5) + f + e + k + wt;
            e = d;
            d = c;
            c = IRotl(b, 30);
            b = a;
            a = temp;
        };
        for (unsigned t = 0; t < 20; ++t)
            step((b & c) | (~b & d), 0x5A827999, w[t]);
        for (unsigned t = 20; t < 40; ++t)
            step(b ^ c ^ d, 0x6ED9EBA1, w[t]);
        for (unsigned t = 40; t < 60; ++t)
            step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[t]);
        for (unsigned t = 60; t < 80; ++t)
            step(b ^ c ^ d, 0xCA62C1D6, w[t]);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

void CptSha1Init(CptShaInfo* shsInfo, void* digest)
{
    ASSERT(shsInfo);
    ASSERT(digest);
    shsInfo->countLow = shsInfo->countHigh = 0;
    IStoreState(digest, s_sha1Init);
}

void CptSha1Update(CptShaInfo* shsInfo, void* digest, const void* buffer, unsigned bytes)
{
    ASSERT(shsInfo);
    ASSERT(digest);
    ASSERT(buffer || !bytes);
    if (!bytes)
        return; // a null buffer may come with 0 bytes: nothing to copy from it
    const uint8_t* p = (const uint8_t*)buffer;
    // The fill of the buffer follows from the message length and must be taken before the count
    // advances: after 70 bytes countLow is 560, and (560 >> 3) & 63 = 6.
    unsigned used = (shsInfo->countLow >> 3) & 63;
    // The sum is made in 64 bits so that a carry reaches countHigh: 2^29 bytes are already 2^32
    // bits.
    const uint64_t bits =
        (((uint64_t)shsInfo->countHigh << 32) | shsInfo->countLow) + ((uint64_t)bytes << 3);
    shsInfo->countLow = (uint32_t)bits;
    shsInfo->countHigh = (uint32_t)(bits >> 32);

    uint32_t state[5];
    ILoadState(state, digest);
    const CptBlocksProc blocks = CptGetShaProcs().sha1;
    if (used)
    {
        // With 60 bytes used and 10 arriving, take is 4, which completes the block and leaves 6
        // for the code below.
        const unsigned take = bytes < 64 - used ? bytes : 64 - used;
        memcpy(shsInfo->buffer + used, p, take);
        used += take;
        p += take;
        bytes -= take;
        if (used < 64)
        {
            IStoreState(digest, state);
            return;
        }
        blocks(state, shsInfo->buffer, 1);
    }
    if (bytes >= 64)
    {
        blocks(state, p, bytes / 64);
        p += bytes & ~63u;
        bytes &= 63;
    }
    // The buffer is empty at this point, either from the start or because its block was just
    // compressed, so the tail goes to its beginning.
    if (bytes)
        memcpy(shsInfo->buffer, p, bytes);
    IStoreState(digest, state);
}

void CptSha1Final(CptShaInfo* shsInfo, void* digest)
{
    ASSERT(shsInfo);
    ASSERT(digest);
    // The length is saved first because the update with the padding advances the count too.
    const uint32_t low = shsInfo->countLow, high = shsInfo->countHigh;
    const unsigned used = (low >> 3) & 63;
    uint8_t pad[128] = {0x80};
    // Leaves room for the 8 length bytes at the end of a block: 55 used bytes give 1 + 8 and fill
    // one block, 56 give 64 + 8 and fill a second.
    const unsigned padBytes = (used < 56 ? 56 : 120) - used;
    IStoreBig(pad + padBytes, high);
    IStoreBig(pad + padBytes + 4, low);
    CptSha1Update(shsInfo, digest, pad, padBytes + 8);
}

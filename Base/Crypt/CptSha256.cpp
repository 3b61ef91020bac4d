// SHA-256: FIPS 180-2 unchanged.
#include "Base/Crypt/CptLocal.h"

#include <cstring>

namespace
{

// Computes SHA-256 over a message fed in pieces: CptSha256Init, then updates, then CptSha256Final
// once. All state lives in CptSha256Info, with the chaining words as plain numbers, and the digest
// is written only at the end. Between calls waiting stays below 64, and only that many bytes of
// the buffer have meaning. Updates compress through the block function that CptGetShaProcs
// selects, which may be the portable one here.
constexpr uint32_t s_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t s_init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t IRotr(uint32_t x, unsigned n)
{
    return (x >> n) | (x << (32 - n));
}

} // namespace

void CptSha256BlocksPortable(uint32_t* state, const uint8_t* data, size_t blocks)
{
    for (; blocks--; data += 64)
    {
        uint32_t w[64];
        // Assembling the words from bytes makes the result independent of the host's byte order
        // and of the alignment of data.
        for (unsigned t = 0; t < 16; ++t)
            w[t] = ((uint32_t)data[4 * t] << 24) | ((uint32_t)data[4 * t + 1] << 16) |
                   ((uint32_t)data[4 * t + 2] << 8) | data[4 * t + 3];
        for (unsigned t = 16; t < 64; ++t)
        {
            // The last term of s0 and s1 is a plain shift, not a rotation, so its top bits are
            // zero.
            const uint32_t s0 = IRotr(w[t - 15], 7) ^ IRotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = IRotr(w[t - 2], 17) ^ IRotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (unsigned t = 0; t < 64; ++t)
        {
            const uint32_t s1 = IRotr(e, 6) ^ IRotr(e, 11) ^ IRotr(e, 25);
            const uint32_t t1 = h + s1 + ((e & f) ^ (~e & g)) + s_k[t] + w[t];
            const uint32_t s0 = IRotr(a, 2) ^ IRotr(a, 13) ^ IRotr(a, 22);
            // The XOR of the three products is the bitwise majority, the same value as the OR form
            // in CptSha1BlocksPortable: for bits 1, 1, 0 it is 1 ^ 0 ^ 0 = 1, for 1, 1, 1 it is 1
            // ^ 1 ^ 1 = 1.
            const uint32_t t2 = s0 + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's old value before that
            // neighbour is overwritten, and t1 and t2 were computed from the old values above.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding to the previous words, rather than replacing them, chains this block to the ones
        // before it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

void CptSha256Init(CptSha256Info* info)
{
    info->bitCount = 0;
    info->waiting = 0;
    memcpy(info->state, s_init, sizeof(s_init));
}

void CptSha256Update(CptSha256Info* info, const void* buffer, unsigned bytes)
{
    ASSERT(buffer || !bytes);
    if (!bytes)
        return; // a null buffer may come with 0 bytes: nothing to copy from it
    const uint8_t* p = (const uint8_t*)buffer;
    // Widened before the shift, since 2^29 bytes or more would overflow 32 bits when counted in
    // bits.
    info->bitCount += (uint64_t)bytes << 3;
    const CptBlocksProc blocks = CptGetShaProcs().sha256;
    if (info->waiting)
    {
        // With 50 bytes waiting and 20 arriving, take is 14; the block is compressed and the other
        // 6 bytes are kept below.
        const unsigned take = bytes < 64 - info->waiting ? bytes : 64 - info->waiting;
        memcpy(info->buffer + info->waiting, p, take);
        info->waiting += take;
        p += take;
        bytes -= take;
        if (info->waiting < 64)
            return;
        blocks(info->state, info->buffer, 1);
        info->waiting = 0;
    }
    // Whole blocks straight from the input.
    if (bytes >= 64)
    {
        blocks(info->state, p, bytes / 64);
        p += bytes & ~63u;
        bytes &= 63;
    }
    if (bytes)
        memcpy(info->buffer, p, bytes);
    // Also correct for an input that ends on a block boundary: bytes is then 0 and the buffer
    // counts as empty.
    info->waiting = bytes;
}

void CptSha256Final(CptSha256Info* info, void* digest)
{
    // Read before the padding goes through CptSha256Update, which adds the padding to bitCount as
    // well.
    const uint64_t bits = info->bitCount;
    // 72 bytes is exactly the longest case: 56 waiting bytes need 64 of padding and 8 of length,
    // while 55 need only 1 + 8.
    uint8_t pad[72] = {0x80};
    const unsigned padBytes = (info->waiting < 56 ? 56 : 120) - info->waiting;
    for (unsigned b = 0; b < 8; ++b)
        pad[padBytes + b] = (uint8_t)(bits >> (56 - 8 * b));
    // Waiting bytes, padding and length add up to 64 or 128, so this call compresses everything
    // and state holds the final words.
    CptSha256Update(info, pad, padBytes + 8);
    uint8_t* out = (uint8_t*)digest;
    // Each word is written most significant byte first, the reverse of what IStoreState does for
    // SHA-1.
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned b = 0; b < 4; ++b)
            out[4 * i + b] = (uint8_t)(info->state[i] >> (24 - 8 * b));
}

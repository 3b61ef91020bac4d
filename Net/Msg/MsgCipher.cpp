/*
 * Derives a connection's key material and sets up its stream cipher. MsgKeyAgreement does the
 * client's half of a Diffie-Hellman exchange, giving a shared value and the public value to send;
 * MsgCipherInit later mixes the finished key and starts RC4 with the result.
 */
#include "Base/Crypt/BigNum.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Net/Msg/MsgDeploy.h"
#include "Net/Msg/MsgLocal.h"

#include <cstring>

namespace
{
uint32_t IRotl(uint32_t v, unsigned bits)
{
    // bits must lie in 1 to 31, since a shift by 32 is undefined.
    return (v << bits) | (v >> (32 - bits));
}

void IExport(const BigNum& num, uint8_t out[64], unsigned* outBytes)
{
    unsigned bytes = 0;
    const void* data = BigNumGetBytes(num, &bytes);
    // The callers' buffers hold 64 bytes. A shorter number leaves the tail untouched, so only
    // outBytes tells what is valid.
    if (bytes > 64)
        bytes = 64;
    memcpy(out, data, bytes);
    *outBytes = bytes;
}
} // namespace

void MsgKeyAgreement(unsigned paramBytes, const void* params, unsigned seedBytes, const void* seed,
                     uint8_t shared[64], unsigned* sharedBytes, uint8_t publicValue[64],
                     unsigned* publicBytes)
{
    *sharedBytes = 0;
    *publicBytes = 0;
    const uint8_t* const record = (const uint8_t*)params;
    // On a mismatch both output lengths stay 0.
    if (paramBytes != MSG_KEY_PARAM_BYTES || !record || LeLoad32(record) != MSG_KEY_PARAM_VERSION)
        return;
    const BigNum generator(LeLoad32(record + 4));
    const BigNum modulus(MSG_KEY_NUMBER_BYTES, record + 8);
    const BigNum serverPublic(MSG_KEY_NUMBER_BYTES, record + 8 + MSG_KEY_NUMBER_BYTES);
    if (!modulus.Count())
        return;
    BigNum seedNum(seedBytes, seed);
    BigNum exponent;
    BigNumRandom(&exponent, 512, &seedNum);
    BigNum result;
    BigNumModPow(&result, serverPublic, exponent, modulus);
    IExport(result, shared, sharedBytes);
    // Both powers must use the same exponent, or the server could not reach the same shared value
    // from the public one.
    BigNumModPow(&result, generator, exponent, modulus);
    IExport(result, publicValue, publicBytes);
    // The private exponent and the seed's generator state are secrets.
    MemZeroBytes(exponent.m_val.Ptr(), exponent.m_val.Bytes());
    MemZeroBytes(seedNum.m_val.Ptr(), seedNum.m_val.Bytes());
}

void MsgCipherInit(CptRc4* cipher, const uint8_t* key, unsigned bytes)
{
    ASSERT_TEXT(key && bytes <= MSG_KEY_BYTES, "init");
    uint8_t block[MSG_KEY_BYTES] = {};
    // A key shorter than the block is padded with zeros.
    for (unsigned at = 0; at < bytes; ++at)
        block[at] ^= key[at];
    uint32_t in[5], w[5];
    // in keeps the unmixed words, which are XORed back in after the last round.
    for (unsigned k = 0; k < 5; ++k)
        in[k] = w[k] = LeLoad32(block + 4 * k);
    for (unsigned round = 0; round < MSG_KEY_MIX_ROUNDS; ++round)
    {
        const uint32_t t =
            IRotl(w[0], 5) + (w[1] ^ w[2] ^ w[3]) + w[4] + MSG_KEY_MIX_CONSTANTS[round % 4];
        // Shifted from the top down so that each word takes its neighbour's old value; t was
        // computed before any of them changed.
        w[4] = w[3];
        w[3] = w[2];
        w[2] = IRotl(w[1], 30);
        w[1] = w[0];
        w[0] = t;
    }
    for (unsigned k = 0; k < 5; ++k)
        LeStore32(block + 4 * k, w[k] ^ in[k]);
    CptRc4Init(cipher, block, MSG_KEY_BYTES);
    MemZeroBytes(block, sizeof(block));
    MemZeroBytes(w, sizeof(w));
    MemZeroBytes(in, sizeof(in));
}

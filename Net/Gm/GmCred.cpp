/*
 * Computes the login hash and proof and keeps the entropy pool. The hash covers password and
 * account name, and the proof covers that hash with two nonces, so the hash has to be made first.
 * Both wipe their working copies. The pool is the only state kept between calls: a fill stirs the
 * caller's bytes, clocks and I/O counters into it under a lock, then derives output and the next
 * pool state from one digest.
 */
#include "Base/Crypt/Cpt.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrChar.h"
#include "Net/Gm/Gm.h"

#include <cstring>

namespace
{
CritSect s_entropyLock = CRITSECT_STATIC_INIT;
// Five words, 20 bytes, the width of a SHA-1 digest, so a digest folds back over the whole pool.
uint32_t s_entropyPool[5];

uint32_t IRotl1(uint32_t v)
{
    return (v << 1) | (v >> 31);
}
} // namespace

void GmComputeLoginHash(const char16_t* accountName, const char16_t* password, uint8_t out[20])
{
    ASSERT(accountName && password && out);
    // Sized for both limits together; the loops stop at those limits, so longer input is cut and
    // cannot overrun.
    char16_t chars[GM_PASSWORD_MAX_CHARS + GM_ACCOUNT_NAME_MAX_CHARS];
    unsigned count = 0;
    for (; count < GM_PASSWORD_MAX_CHARS && password[count]; ++count)
        chars[count] = password[count];
    // Only the name is lowered; the password keeps its case. Password "pW" with name "Al" gives
    // "pWal", hashed as 8 bytes.
    for (unsigned at = 0; at < GM_ACCOUNT_NAME_MAX_CHARS && accountName[at]; ++at)
        chars[count++] = StrCharLowerAscii(accountName[at]);
    uint8_t bytes[sizeof(chars)];
    for (unsigned at = 0; at < count; ++at)
        LeStore16(bytes + 2 * at, chars[at]);
    CptDigest(CPT_ALG_SHA1, out, 2 * count, bytes);
    MemZeroBytes(chars, sizeof(chars));
    MemZeroBytes(bytes, sizeof(bytes));
}

void GmComputeLoginProof(uint32_t clientNonce, uint32_t serverValue, const uint8_t loginHash[20],
                         uint8_t out[20])
{
    ASSERT(loginHash && out);
    uint8_t block[28];
    LeStore32(block, clientNonce);
    LeStore32(block + 4, serverValue);
    memcpy(block + 8, loginHash, 20);
    CptDigest(CPT_ALG_SHA1, out, sizeof(block), block);
    MemZeroBytes(block, sizeof(block));
}

void GmEntropyFill(unsigned bytes, void* buffer)
{
    ASSERT(buffer || !bytes);
    if (!bytes)
        return;
    uint8_t* const data = (uint8_t*)buffer;
    // At least 20 steps, so each pool byte and each buffer byte takes part: a 4-byte buffer is
    // mixed in five times over.
    const unsigned steps = bytes > 20 ? bytes : 20;
    CritSectScope lock(&s_entropyLock);
    uint32_t* const w = s_entropyPool;
    uint8_t pool[20];
    for (unsigned k = 0; k < 5; ++k)
        LeStore32(pool + 4 * k, w[k]);
    for (unsigned k = 0; k < steps; ++k)
        pool[k % 20] ^= data[k % bytes];
    for (unsigned k = 0; k < 5; ++k)
        w[k] = LeLoad32(pool + 4 * k);

    // Clocks and counters change the pool even when the caller passes the same bytes again. Each
    // rotated copy of w[0] carries its change into w[1] and w[3].
    w[0] ^= ExeTimeGetMs();
    w[1] ^= IRotl1(w[0]);
    w[2] ^= (uint32_t)ExeTimeGetFileTime();
    w[3] ^= IRotl1(w[0]);
    w[0] ^= IoPerfGetCounter(IOPERF_CONNECTIONS_ACCEPTED);
    w[1] ^= IRotl1(w[0]);
    w[2] ^= IoPerfGetCounter(IOPERF_CONNECTS_STARTED);
    w[3] ^= IRotl1(w[0]);

    for (unsigned k = 0; k < 5; ++k)
        LeStore32(pool + 4 * k, w[k]);
    uint8_t digest[20];
    CptDigest(CPT_ALG_SHA1, digest, sizeof(pool), pool);
    // The digest is XORed over the caller's bytes, not copied. In a 4-byte buffer, byte 0 takes
    // digest bytes 0, 4, 8, 12 and 16.
    for (unsigned k = 0; k < steps; ++k)
        data[k % bytes] ^= digest[k % 20];
    // Feeding the digest back makes the next fill start from a different state.
    for (unsigned k = 0; k < 5; ++k)
        w[k] ^= LeLoad32(digest + 4 * k);
}

// The old value of *out is mixed in, so it must be initialised before the call.
void GmEntropyGetUnsigned(uint32_t* out)
{
    ASSERT(out);
    uint8_t bytes[4];
    LeStore32(bytes, *out);
    GmEntropyFill(sizeof(bytes), bytes);
    *out = LeLoad32(bytes);
}

int GmPasswordIsLongEnough(const char16_t* password)
{
    ASSERT(password);
    return StrLen(password) > 6;
}

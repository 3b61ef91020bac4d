// Digests and the stream cipher behind one small interface that selects the algorithm by number.
//
// CPT_ALG_SHA1 gives the 20-byte SHA-1 digest with each of its five words stored least
// significant byte first (every group of 4 bytes is the reverse of the standard digest's; digests
// sent to the servers use this order). CPT_ALG_SHA256 gives the standard 32-byte SHA-256 digest.
// CPT_ALG_RC4 is the RC4 stream cipher, with the key derivation of keyed text records.
//
// Cost: digests run at memory speed on processors with the SHA extensions (chosen at run time)
// and several hundred MB/s without; RC4 is a few cycles per byte.
//
// Threads: digest calls keep their state on the caller's stack and may run anywhere at once. A
// key keeps its stream position: two users of one key must not process at the same time.
//
// Failure: none is recoverable. An algorithm number an operation does not serve stops with the
// assertion "No valid case for switch variable 'algorithm'"; null pointers with non-zero sizes,
// empty keys and a handle of another kind are assertion failures too.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

enum : unsigned
{
    CPT_ALG_SHA1 = 0,
    CPT_ALG_SHA256 = 1,
    CPT_ALG_RC4 = 2,
};

enum : unsigned
{
    CPT_SHA1_BYTES = 20,
    CPT_SHA256_BYTES = 32,
    CPT_DERIVED_KEY_BYTES = 20,
};

// The digest of bytes at data (20 or 32 bytes written to digest).
void CptDigest(unsigned algorithm, void* digest, unsigned bytes, const void* data);
// The digest of the concatenation of count buffers of the given sizes.
void CptDigestBuffers(unsigned algorithm, void* digest, unsigned count, const unsigned* sizes,
                      const void* const* buffers);

// CPT_ALG_RC4 only: the 20 bytes of cipher key material made from bytes (at least 1) of data;
// key holds exactly those 20 bytes afterwards. reserved is ignored.
void CptKeyDerive(unsigned algorithm, unsigned reserved, unsigned bytes, const void* data,
                  TArray<uint8_t>* key);
// CPT_ALG_RC4 only: a key from bytes (at least 1) of key data. Release it with HandleClose.
HCryptKey CptKeyCreate(unsigned algorithm, unsigned bytes, const void* data);
// Sets output's count to bytes and writes input XOR the key stream into it. The stream continues
// where the previous call on the key stopped; deciphering is the same operation.
void CptProcess(HCryptKey key, TArray<uint8_t>* output, unsigned bytes, const void* input);

// RC4 as a plain value, for owners that keep the cipher state inside their own records (the
// message connections): the stream indices and the permutation, nothing allocated.
struct CptRc4
{
    uint8_t i;
    uint8_t j;
    uint8_t s[256];
};
// The standard key schedule over bytes (at least 1) of key, used cyclically; i = j = 0.
void CptRc4Init(CptRc4* state, const void* key, unsigned bytes);
// XORs the key stream into bytes of input, writing output (which may be input).
void CptRc4Process(CptRc4* state, void* output, const void* input, size_t bytes);

// Makes the digests use the processor's SHA extensions (when present; the default) or the
// portable code. Returns whether the extensions are present. Tests only; not thread-safe.
bool CptSetShaExtensionsForTests(bool enabled);

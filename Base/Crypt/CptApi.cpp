// The algorithm-numbered interface: digests, the key derivation of keyed records, and keys.
#include "Base/Crypt/CptLocal.h"

#include "Base/Rtl/Endian.h"

#include <cstring>

namespace
{

// Routes the numbered algorithms to the digest code and the RC4 key object, and holds the one
// table of block functions that both digests compress through. The table is filled on first use
// and read again by each digest update through CptGetShaProcs, so a swap takes effect at the next
// update. Digest calls keep their working state on the stack, whereas a key lives behind a handle
// and carries its stream position from one CptProcess call to the next.
CptShaProcs& IShaProcs()
{
    static CptShaProcs s_procs = []
    {
        // The portable pair goes in first because the result of the next call is ignored: without
        // SHA extensions these entries are the ones that stay in use.
        CptShaProcs procs{CptSha1BlocksPortable, CptSha256BlocksPortable};
        CptGetShaExtensionProcs(&procs);
        return procs;
    }();
    return s_procs;
}

} // namespace

const CptShaProcs& CptGetShaProcs()
{
    return IShaProcs();
}

bool CptSetShaExtensionsForTests(bool enabled)
{
    CptShaProcs procs{CptSha1BlocksPortable, CptSha256BlocksPortable};
    const bool present = CptGetShaExtensionProcs(&procs);
    IShaProcs() = enabled ? procs : CptShaProcs{CptSha1BlocksPortable, CptSha256BlocksPortable};
    return present;
}

void CptDigestBuffers(unsigned algorithm, void* digest, unsigned count, const unsigned* sizes,
                      const void* const* buffers)
{
    ASSERT(digest);
    // Both arrays may be null only when count is 0, which gives the digest of the empty message.
    ASSERT(!count || (sizes && buffers));
    switch (algorithm)
    {
        case CPT_ALG_SHA1:
        {
            CptShaInfo info;
            // SHA-1 keeps its chaining words in digest from here on, so digest must not overlap an
            // input buffer: this call would overwrite the input before it is read.
            CptSha1Init(&info, digest);
            for (unsigned k = 0; k < count; ++k)
                CptSha1Update(&info, digest, buffers[k], sizes[k]);
            CptSha1Final(&info, digest);
            break;
        }
        case CPT_ALG_SHA256:
        {
            CptSha256Info info;
            CptSha256Init(&info);
            for (unsigned k = 0; k < count; ++k)
                CptSha256Update(&info, buffers[k], sizes[k]);
            CptSha256Final(&info, digest);
            break;
        }
        default:
            CPT_BAD_ALGORITHM();
    }
}

void CptDigest(unsigned algorithm, void* digest, unsigned bytes, const void* data)
{
    // The addresses of the two parameters serve as arrays of one element.
    CptDigestBuffers(algorithm, digest, 1, &bytes, &data);
}

void CptKeyDerive(unsigned algorithm, unsigned reserved, unsigned bytes, const void* data,
                  TArray<uint8_t>* key)
{
    if (algorithm != CPT_ALG_RC4)
        CPT_BAD_ALGORITHM();
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(key);
    const uint8_t* in = (const uint8_t*)data;

    // The data repeated to 20 bytes, with any further bytes folded in by XOR.
    uint8_t folded[CPT_DERIVED_KEY_BYTES];
    // With 3 bytes of data the last one, folded[19], is in[1], since 19 % 3 = 1. The modulo is why
    // bytes must not be 0.
    for (unsigned k = 0; k < CPT_DERIVED_KEY_BYTES; ++k)
        folded[k] = in[k % bytes];
    // Runs only for more than 20 bytes: with 22, in[20] goes into folded[0] and in[21] into
    // folded[1].
    for (unsigned k = CPT_DERIVED_KEY_BYTES; k < bytes; ++k)
        folded[k % CPT_DERIVED_KEY_BYTES] ^= in[k];
    uint32_t w[5];
    for (unsigned k = 0; k < 5; ++k)
        w[k] = LeLoad32(folded + 4 * k);

    // Five steps of the SHA-1 compression function from its initial values.
    uint32_t a = 0x67452301, b = 0xEFCDAB89, c = 0x98BADCFE, d = 0x10325476, e = 0xC3D2E1F0;
    for (unsigned t = 0; t < 5; ++t)
    {
        const uint32_t temp = ((a << 5) | (a >> 27)) + ((b & c) | (~b & d)) + e + 0x5A827999 + w[t];
        e = d;
        d = c;
        c = (b << 30) | (b >> 2);
        b = a;
        a = temp;
    }
    // The message words are added here, where SHA-1 would add its initial values, so the result is
    // not a SHA-1 digest of anything.
    const uint32_t result[5] = {a + w[0], b + w[1], c + w[2], d + w[3], e + w[4]};
    // The data has been read completely by now, so it may lie in key's own storage.
    key->SetCount(CPT_DERIVED_KEY_BYTES);
    for (unsigned k = 0; k < 5; ++k)
        for (unsigned byte = 0; byte < 4; ++byte)
            (*key)[4 * k + byte] = (uint8_t)(result[k] >> (8 * byte));
}

HCryptKey CptKeyCreate(unsigned algorithm, unsigned bytes, const void* data)
{
    if (algorithm != CPT_ALG_RC4)
        CPT_BAD_ALGORITHM();
    ASSERT(bytes);
    ASSERT(data);
    return HandleCreate<HCryptKey>(new CptRc4Key((const uint8_t*)data, bytes));
}

void CptProcess(HCryptKey key, TArray<uint8_t>* output, unsigned bytes, const void* input)
{
    CptRc4Key* object = static_cast<CptRc4Key*>(HandleGetObject(key));
    ASSERT(object);
    object->Process(0, output, bytes, (const uint8_t*)input);
}

// Internals of the digests and the cipher.
#pragma once

#include "Base/Crypt/Cpt.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#define CPT_BAD_ALGORITHM() ASSERT_FAIL("No valid case for switch variable 'algorithm'")

// Compression of whole 64-byte blocks into the chaining words (5 for SHA-1, 8 for SHA-256, as
// numbers).
using CptBlocksProc = void (*)(uint32_t* state, const uint8_t* data, size_t blocks);

struct CptShaProcs
{
    CptBlocksProc sha1;
    CptBlocksProc sha256;
};
// The block functions of this processor: the SHA extensions when present, else portable code.
const CptShaProcs& CptGetShaProcs();

void CptSha1BlocksPortable(uint32_t* state, const uint8_t* data, size_t blocks);
void CptSha256BlocksPortable(uint32_t* state, const uint8_t* data, size_t blocks);
// The SHA-extension variants, or false when this processor has none.
bool CptGetShaExtensionProcs(CptShaProcs* procs);

// SHA-1 working state; the five chaining words live in the caller's 20-byte digest, each stored
// least significant byte first.
struct CptShaInfo
{
    uint32_t countLow, countHigh; // message length in bits
    uint8_t buffer[64];
};
void CptSha1Init(CptShaInfo* shsInfo, void* digest);
void CptSha1Update(CptShaInfo* shsInfo, void* digest, const void* buffer, unsigned bytes);
void CptSha1Final(CptShaInfo* shsInfo, void* digest);

struct CptSha256Info
{
    uint64_t bitCount;
    unsigned waiting; // bytes in buffer
    uint32_t state[8];
    uint8_t buffer[64];
};
void CptSha256Init(CptSha256Info* info);
void CptSha256Update(CptSha256Info* info, const void* buffer, unsigned bytes);
void CptSha256Final(CptSha256Info* info, void* digest);

// The RC4 state behind an HCryptKey.
class CptRc4Key : public CRefObject
{
public:
    CptRc4Key(const uint8_t* key, unsigned bytes);
    // unused is passed as 0 by every caller.
    virtual void Process(unsigned unused, TArray<uint8_t>* output, unsigned bytes,
                         const uint8_t* input);

private:
    CptRc4 m_state;
};

// Small rules of the game library shared by the protocol code and the interface: the login hash
// and proof sent to the authentication server, the entropy pool that seeds key agreements and
// nonces, territories and their languages, and the rights implied by an account type.
//
// Cost: the hash and proof are one SHA-1 each; an entropy fill is one SHA-1 of 20 bytes.
//
// Threads: everything may run on any thread. The entropy pool is shared by the client's context
// and the I/O threads; one lock serialises its fills.
//
// Failure: none; null outputs are assertion failures.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    GM_LOGIN_HASH_BYTES = 20,
    GM_PASSWORD_MAX_CHARS = 100,
    GM_ACCOUNT_NAME_MAX_CHARS = 63,
    GM_TERRITORIES = 7,
};
constexpr int GM_TERRITORY_INTERNATIONAL = -2;

// SHA-1 of the UTF-16LE password (at most 100 characters) followed by the account name (at most
// 63 characters, A-Z lowered), without terminators.
void GmComputeLoginHash(const char16_t* accountName, const char16_t* password, uint8_t out[20]);
// SHA-1 of {client nonce, server value} as 32-bit little-endian words and the login hash.
void GmComputeLoginProof(uint32_t clientNonce, uint32_t serverValue, const uint8_t loginHash[20],
                         uint8_t out[20]);

// Mixes the buffer into the pool and replaces it with fresh random bytes.
void GmEntropyFill(unsigned bytes, void* buffer);
void GmEntropyGetUnsigned(uint32_t* out);

int GmTerritoriesMatch(int territory, int other);
unsigned GmTerritoryGetLanguage(int territory, unsigned language);
const unsigned* GmTerritoryGetLanguages(int territory, unsigned* count);

// Adds the rights an account type implies; only when bit 30 of the access mask's high word is set.
void GmAccountApplyTypeRights(uint32_t accessMask[2], uint32_t featureMask[2], unsigned accountType);

// 1 when the password has more than 6 characters.
int GmPasswordIsLongEnough(const char16_t* password);

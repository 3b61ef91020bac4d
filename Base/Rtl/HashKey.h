// The byte-string hash of the runtime: h starts at HASH_KEY_SEED and every byte b adds
// T[h >> 24] ^ T[b] ^ (h >> 6) (32-bit wrapping), T being a fixed table of 256 well-mixed words.
// It keys in-memory hash tables and mixes seeds; it is not a checksum and never goes to a file.
// Cheap (one table step per byte), no allocation, no failure, any thread.
#pragma once

#include "Base/Rtl/Types.h"

constexpr uint32_t HASH_KEY_SEED = 0x325D1EAE;

extern const uint32_t g_hashKeyTable[256];

// Continues the hash h over more bytes; lets a key made of several runs hash as one string.
inline uint32_t HashKeyContinue(uint32_t h, const void* data, size_t bytes)
{
    const uint8_t* p = (const uint8_t*)data;
    for (size_t i = 0; i < bytes; ++i)
        h += g_hashKeyTable[h >> 24] ^ g_hashKeyTable[p[i]] ^ (h >> 6);
    return h;
}

// Stores the hash of the bytes in *key.
inline void HashKeyFromBytes(uint32_t* key, const void* data, size_t bytes)
{
    *key = HashKeyContinue(HASH_KEY_SEED, data, bytes);
}

// The hash of a 32-bit key's four bytes in memory order (lowest first).
inline uint32_t HashKey4Bytes(const void* key)
{
    return HashKeyContinue(HASH_KEY_SEED, key, 4);
}

// The hash of an 8-byte key (for example two 32-bit cell coordinates).
inline uint32_t HashKey8Bytes(const void* key)
{
    return HashKeyContinue(HASH_KEY_SEED, key, 8);
}

/*
 * Checks the table of hash constants against the rule that generates it, then the byte hash
 * against a step worked by hand and the fixed-size forms against the byte hash.
 */
#include "Base/Rtl/HashKey.h"

#include <gtest/gtest.h>

TEST(HashKey, TableFollowsItsGeneratingRule)
{
    EXPECT_EQ(g_hashKeyTable[0], 0x2EB3C21Du);
    EXPECT_EQ(g_hashKeyTable[1], 0xA6F1D482u);
    EXPECT_EQ(g_hashKeyTable[2], 0xBE24628Fu);
    EXPECT_EQ(g_hashKeyTable[3], 0x35699E30u);
    // The state also advances for the first four entries, which are fixed values checked above and
    // do not come from this rule. Entry 4 therefore uses the fifth state, and the table keeps the
    // upper 32 bits of each result.
    uint64_t x = 0x325D1EAE;
    for (int i = 0; i < 256; ++i)
    {
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        if (i >= 4)
        {
            ASSERT_EQ(g_hashKeyTable[i], (uint32_t)(z >> 32)) << i;
        }
    }
}

TEST(HashKey, HashesBytesInOrderFromTheSeed)
{
    uint32_t key = 0;
    // With a length of 0 no step runs and the key is the bare seed: 844963502 is 0x325D1EAE.
    HashKeyFromBytes(&key, "", 0);
    EXPECT_EQ(key, 844963502u);
    // One step by hand: h = seed + (T[seed >> 24] ^ T['A'] ^ (seed >> 6)).
    const uint32_t seed = 0x325D1EAE;
    HashKeyFromBytes(&key, "A", 1);
    EXPECT_EQ(key, seed + (g_hashKeyTable[0x32] ^ g_hashKeyTable[0x41] ^ (seed >> 6)));

    // The 4- and 8-byte forms are the same rule over the key's bytes, lowest first.
    const uint8_t bytes[8] = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89};
    const uint32_t value = 0x12345678;
    HashKeyFromBytes(&key, bytes, 4);
    EXPECT_EQ(HashKey4Bytes(&value), key);
    const uint32_t pair[2] = {0x12345678, 0x89ABCDEF};
    HashKeyFromBytes(&key, bytes, 8);
    EXPECT_EQ(HashKey8Bytes(pair), key);
    // Going on from the hash of the first four bytes gives the key of all eight, so a key can be
    // hashed in pieces.
    EXPECT_EQ(HashKeyContinue(HashKey4Bytes(&pair[0]), &pair[1], 4), key);
    EXPECT_NE(HashKey4Bytes(&pair[0]), HashKey4Bytes(&pair[1]));
}

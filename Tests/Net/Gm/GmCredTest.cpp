// Login hash and proof against OpenSSL's SHA-1, the entropy pool, territories and account rights.
#include "Net/Gm/Gm.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Digest = std::array<uint8_t, 20>;

// The client's digests store each 32-bit word of SHA-1 least significant byte first.
Digest IClientOrder(const uint8_t standard[20])
{
    Digest out;
    // Byte b of word w comes from the mirrored place in the same word, so out[0] is standard[3]
    // and out[4] is standard[7]. The words themselves keep their order.
    for (unsigned w = 0; w < 5; ++w)
        for (unsigned b = 0; b < 4; ++b)
            out[4 * w + b] = standard[4 * w + 3 - b];
    return out;
}

// Spells each UTF-16 unit out low byte first, so the expected value does not depend on the byte
// order of the machine running the test. No terminator is hashed.
Digest IReferenceHash(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    for (char16_t ch : text)
    {
        bytes.push_back((uint8_t)ch);
        bytes.push_back((uint8_t)(ch >> 8));
    }
    uint8_t standard[20];
    SHA1(bytes.data(), bytes.size(), standard);
    return IClientOrder(standard);
}

Digest IHash(const char16_t* name, const char16_t* password)
{
    Digest out;
    GmComputeLoginHash(name, password, out.data());
    return out;
}

TEST(GmLoginHash, MatchesSha1OfPasswordThenLoweredName)
{
    // The password comes first and the lowered name follows with nothing between them.
    EXPECT_EQ(IHash(u"Kestrel@Mail.Example", u"Secret9"),
              IReferenceHash(u"Secret9kestrel@mail.example"));
    // The case of the name makes no difference; the case of the password does.
    EXPECT_EQ(IHash(u"KESTREL", u"pw"), IHash(u"kestrel", u"pw"));
    EXPECT_NE(IHash(u"kestrel", u"PW"), IHash(u"kestrel", u"pw"));
    // Only A-Z are lowered.
    EXPECT_EQ(IHash(u"\u00C9LAN", u"x"), IReferenceHash(u"x\u00C9lan"));

    // Limits are probed one character past the end: the 101st password character and the 64th name
    // character must not change the hash.
    const std::u16string password100(100, u'p');
    const std::u16string password101 = password100 + u"q";
    EXPECT_EQ(IHash(u"n", password101.c_str()), IHash(u"n", password100.c_str()));
    EXPECT_EQ(IHash(u"n", password101.c_str()), IReferenceHash(password100 + u"n"));
    const std::u16string name64(64, u'a');
    EXPECT_EQ(IHash(name64.c_str(), u"p"), IReferenceHash(u"p" + std::u16string(63, u'a')));
}

TEST(GmLoginProof, IsSha1OfNonceServerValueAndHash)
{
    Digest hash;
    GmComputeLoginHash(u"kestrel", u"Secret9", hash.data());
    // The nonce 0x12345678 and the server value 0xDEADBEEF are laid out least significant byte
    // first, then the 20 hash bytes: 4 + 4 + 20 = 28.
    uint8_t block[28] = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE};
    memcpy(block + 8, hash.data(), 20);
    uint8_t standard[20];
    SHA1(block, sizeof(block), standard);
    Digest proof;
    GmComputeLoginProof(0x12345678, 0xDEADBEEF, hash.data(), proof.data());
    EXPECT_EQ(proof, IClientOrder(standard));
}

TEST(GmEntropy, SameInputAtOnceStillDiffers)
{
    // Both buffers start as zeros, so a fill that wrote nothing would leave them equal and fail.
    uint8_t a[20] = {}, b[20] = {};
    GmEntropyFill(sizeof(a), a);
    GmEntropyFill(sizeof(b), b);
    EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
    uint32_t x = 0, y = 0;
    GmEntropyGetUnsigned(&x);
    GmEntropyGetUnsigned(&y);
    EXPECT_NE(x, y);
}

TEST(GmTerritory, GroupsAndLanguages)
{
    struct Match
    {
        int territory, other, result;
    };
    // Territories 5 and 6 match themselves but not each other, 7 does not match even itself, and
    // -2 matches 2 but not 5.
    const Match matches[] = {{3, 0, 1}, {0, 4, 1}, {5, 6, 0}, {5, 5, 1}, {6, 6, 1}, {5, -2, 0},
                             {2, -2, 1}, {7, 7, 0}, {7, 0, 0}, {0, 7, 0}, {-1, 0, 0}};
    for (const Match& m : matches)
        EXPECT_EQ(GmTerritoriesMatch(m.territory, m.other), m.result)
            << m.territory << " " << m.other;
    // Language 9 is in the list of territory 2 checked below and is returned as asked; 1 is not in
    // it, so the answer falls back to 0.
    EXPECT_EQ(GmTerritoryGetLanguage(2, 9), 9u);
    EXPECT_EQ(GmTerritoryGetLanguage(2, 1), 0u);
    EXPECT_EQ(GmTerritoryGetLanguage(0, 3), 0u);
    unsigned count = 0;
    const unsigned* languages = GmTerritoryGetLanguages(2, &count);
    EXPECT_EQ(std::vector<unsigned>(languages, languages + count),
              (std::vector<unsigned>{0, 2, 3, 4, 5, 9, 10}));
}

TEST(GmAccount, TypeRightsNeedTheAccessBit)
{
    struct Case
    {
        uint32_t accessHigh;
        unsigned type;
        uint32_t accessLow, featureLow, featureHigh;
    };
    // Without bit 0x40000000 in the high access word, type 3 gains nothing. With it, type 3 gets
    // 0x3F, which is the 0x2D of types 10 and 12 plus 0x12, and two feature bits.
    const Case cases[] = {
        {0, 3, 0, 0, 0},
        {0x40000000, 10, 0x2D, 0, 0},
        {0x40000000, 12, 0x2D, 0, 0},
        {0x40000000, 3, 0x3F, 0x20000, 1},
    };
    for (const Case& c : cases)
    {
        // The low access word and both feature words start at zero, so what is compared is exactly
        // what the call added.
        uint32_t access[2] = {0, c.accessHigh};
        uint32_t feature[2] = {0, 0};
        GmAccountApplyTypeRights(access, feature, c.type);
        EXPECT_EQ(access[0], c.accessLow) << c.type;
        EXPECT_EQ(feature[0], c.featureLow) << c.type;
        EXPECT_EQ(feature[1], c.featureHigh) << c.type;
    }
    // Six characters are refused and seven accepted, which pins the limit from both sides.
    EXPECT_EQ(GmPasswordIsLongEnough(u"sixsix"), 0);
    EXPECT_EQ(GmPasswordIsLongEnough(u"seven77"), 1);
}

} // namespace

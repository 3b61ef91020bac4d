/*
 * Checks Base64 encoding and decoding through two helpers that size their buffers with the
 * library's own size functions. Known vectors and OpenSSL's encoder confirm the text, and decoding
 * must bring back the bytes. The remaining tests fix how malformed text ends decoding early while
 * the bytes decoded so far are kept.
 */
#include "Base/Services/Base64.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <string>
#include <vector>

namespace
{

// The returned length includes the terminator, so the last character is checked for 0 and then
// dropped.
std::string Encode(const std::string& bytes)
{
    std::vector<char> text(Base64EncodeSize((unsigned)bytes.size()));
    const unsigned n = Base64Encode((unsigned)bytes.size(), bytes.data(), (unsigned)text.size(), text.data());
    EXPECT_EQ(text[n - 1], 0);
    return std::string(text.data(), n - 1);
}

// The decoder returns a plain byte count with no terminator, and it may be smaller than the
// buffer.
std::string Decode(const std::string& text)
{
    std::vector<char> bytes(Base64DecodeSize((unsigned)text.size()));
    const unsigned n = Base64Decode((unsigned)text.size(), text.data(), (unsigned)bytes.size(), bytes.data());
    return std::string(bytes.data(), n);
}

} // namespace

TEST(Base64, MatchesTheStandardVectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : vectors)
    {
        EXPECT_EQ(Encode(plain), text);
        EXPECT_EQ(Decode(text), plain);
    }
}

TEST(Base64, AgreesWithOpenSsl)
{
    TestRng rng(362436069);
    // The lengths 0 to 199 include every remainder modulo 3, and so each form of padding.
    for (unsigned length = 0; length < 200; ++length)
    {
        const std::string bytes = rng.ByteString(length);
        // Each started group of 3 bytes gives 4 characters, plus one place for the terminator that
        // EVP_EncodeBlock writes but doesn't count: length 4 needs 4 * 2 + 1 = 9.
        std::vector<unsigned char> theirs(4 * ((length + 2) / 3) + 1);
        const int n = EVP_EncodeBlock(theirs.data(), (const unsigned char*)bytes.data(), (int)length);
        const std::string expected((const char*)theirs.data(), (size_t)n);
        ASSERT_EQ(Encode(bytes), expected) << length;
        ASSERT_EQ(Decode(expected), bytes) << length;
    }
}

TEST(Base64, DecodesWholeGroupsOnly)
{
    EXPECT_EQ(Decode("Zg==").size(), 1u);
    // The lone fifth character forms no group of four and is dropped.
    EXPECT_EQ(Decode("Zm9vY"), "foo");
    EXPECT_EQ(Decode("Zm9"), "");
    // '-' stands for 63 like '/'.
    EXPECT_EQ(Decode("-w=="), Decode("/w=="));
    // Padding or junk in the third or fourth place ends the text.
    EXPECT_EQ(Decode("Zm=vZm9v"), "f");
    EXPECT_EQ(Decode("Zm9*Zm9v"), "fo");
}

TEST(Base64, RejectsInvalidCharactersInTheFirstTwoPlaces)
{
    // Such a group yields nothing and ends the decoding; earlier groups stay.
    EXPECT_EQ(Decode("=AAA"), "");
    EXPECT_EQ(Decode("A=AA"), "");
    EXPECT_EQ(Decode("Zm9v*m9v"), "foo");
    EXPECT_EQ(Decode("Zm9vZ!9vZm9v"), "foo");
    EXPECT_EQ(Decode("Zm9v\x80Zm9"), "foo");
}

TEST(Base64DeathTest, NeedsRoomForTheResult)
{
    char text[4];
    EXPECT_DEATH(Base64Encode(1, "x", sizeof(text), text), "Base64EncodeSize");
    char bytes[3];
    // The check goes by Base64DecodeSize, not by the bytes produced: "foo" would fit in 3 bytes,
    // yet the call is refused.
    EXPECT_DEATH(Base64Decode(4, "Zm9v", sizeof(bytes), bytes), "Base64DecodeSize");
}

// SHA-1 (with the words of its digest stored least significant byte first) and SHA-256, with
// the processor's SHA extensions and with the portable code.
#include "Base/Crypt/Cpt.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The published SHA-1 digest in this program's order: each 4-byte group reversed.
Bytes Sha1Order(const Bytes& standard)
{
    // The length must be a multiple of 4, as the 20 bytes of SHA-1 are: a partial last group would
    // be read past its end.
    Bytes out(standard.size());
    // The group's start plus the mirrored position inside it: for i = 5 that is 4 + 3 - 1 = 6, so
    // bytes 4 to 7 come out as 7, 6, 5, 4.
    for (size_t i = 0; i < standard.size(); ++i)
        out[i] = standard[(i & ~(size_t)3) + 3 - (i & 3)];
    return out;
}

Bytes Digest(unsigned algorithm, const Bytes& data)
{
    Bytes out(algorithm == CPT_ALG_SHA1 ? CPT_SHA1_BYTES : CPT_SHA256_BYTES);
    CptDigest(algorithm, out.data(), (unsigned)data.size(), data.data());
    return out;
}

Bytes Reference(unsigned algorithm, const Bytes& data)
{
    // Literal sizes instead of the module's constants: vectors of different length compare
    // unequal, so a wrong constant fails the tests too.
    Bytes out(algorithm == CPT_ALG_SHA1 ? 20 : 32);
    if (algorithm == CPT_ALG_SHA1)
        SHA1(data.data(), data.size(), out.data());
    else
        SHA256(data.data(), data.size(), out.data());
    // OpenSSL writes each word most significant byte first, so SHA-1 has to be reordered before it
    // can be compared with the module's result; SHA-256 is compared as it stands.
    return algorithm == CPT_ALG_SHA1 ? Sha1Order(out) : out;
}

Bytes Sample(size_t bytes)
{
    Bytes data(bytes);
    // A new generator with a fixed seed on each call, so that a failing length fails again with
    // the same data.
    TestRng(12345).Fill(data.data(), bytes);
    return data;
}

// Runs each test with the SHA extensions (when present) and with the portable code.
class CptDigests : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The result matters only when the extensions were asked for; the portable run ignores it
        // and is never skipped.
        if (!CptSetShaExtensionsForTests(GetParam()) && GetParam())
            GTEST_SKIP() << "no SHA extensions on this processor";
    }
    // The choice outlives the test object, so it is put back for tests that don't use this
    // fixture.
    void TearDown() override { CptSetShaExtensionsForTests(true); }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Code, CptDigests, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Extensions" : "Portable"; });

TEST_P(CptDigests, MatchesTheStandardVectors)
{
    const Bytes abc = {'a', 'b', 'c'};
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const Bytes twoBlocks(two.begin(), two.end());
    // Exactly 15625 blocks of 64 bytes, so the padding gets a block to itself after a long run of
    // full ones.
    const Bytes million(1000000, 'a');
    struct Case
    {
        const Bytes* data;
        const char* sha1;
        const char* sha256;
    } cases[] = {
        {&abc, "a9993e36 4706816a ba3e2571 7850c26c 9cd0d89d",
         "ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 96177a9c b410ff61 f20015ad"},
        {&twoBlocks, "84983e44 1c3bd26e baae4aa1 f95129e5 e54670f1",
         "248d6a61 d20638b8 e5c02693 0c3e6039 a33ce459 64ff2167 f6ecedd4 19db06c1"},
        {&million, "34aa973c d4c4daa4 f61eeb2b dbad2731 6534016f",
         "cdc76e5c 9914fb92 81a1c7e2 84d73e67 f1809a48 a497200e 046d39cc c7112cd0"},
    };
    for (const Case& c : cases)
    {
        // The spaces only mark the 4-byte words; the group a9993e36 is expected as the bytes 36 3e
        // 99 a9.
        EXPECT_EQ(Digest(CPT_ALG_SHA1, *c.data), Sha1Order(FromHex(c.sha1))) << c.data->size();
        EXPECT_EQ(Digest(CPT_ALG_SHA256, *c.data), FromHex(c.sha256)) << c.data->size();
    }
    // The empty message (with a null pointer).
    Bytes sha1(20), sha256(32);
    // Called directly instead of through Digest, because data() of an empty vector need not be
    // null.
    CptDigest(CPT_ALG_SHA1, sha1.data(), 0, nullptr);
    CptDigest(CPT_ALG_SHA256, sha256.data(), 0, nullptr);
    EXPECT_EQ(sha1, Sha1Order(FromHex("da39a3ee 5e6b4b0d 3255bfef 95601890 afd80709")));
    EXPECT_EQ(sha256, FromHex("e3b0c442 98fc1c14 9afbf4c8 996fb924 27ae41e4 649b934c a495991b "
                              "7852b855"));
}

TEST_P(CptDigests, MatchesTheReferenceForEveryLengthOfFewBlocks)
{
    const Bytes data = Sample(300);
    // Up to 300 bytes, every remainder from 0 to 63 occurs after 0, 1, 2 and 3 full blocks.
    for (size_t n = 0; n <= data.size(); ++n)
    {
        const Bytes part(data.begin(), data.begin() + (ptrdiff_t)n);
        for (unsigned algorithm : {CPT_ALG_SHA1, CPT_ALG_SHA256})
            ASSERT_EQ(Digest(algorithm, part), Reference(algorithm, part)) << algorithm << " " << n;
    }
}

TEST_P(CptDigests, SplitBuffersGiveTheDigestOfTheWhole)
{
    // 55, 56, 63 and 64 bytes in the last block.
    for (size_t total : {64u + 55u, 64u + 56u, 64u + 63u, 128u, 55u, 56u})
    {
        // Padding needs one marker byte and 8 length bytes: after 55 bytes they just fill the
        // block, after 56 they run into another.
        const Bytes data = Sample(total);
        // Among these, 30 + 34 completes the first block exactly at a buffer's end, and the last
        // split has empty buffers at both ends.
        const std::vector<std::vector<size_t>> splits = {
            {1, total - 1}, {total - 1, 1}, {55, total - 55}, {30, 34, total - 64}, {0, total, 0}};
        for (unsigned algorithm : {CPT_ALG_SHA1, CPT_ALG_SHA256})
        {
            const Bytes whole = Reference(algorithm, data);
            for (const std::vector<size_t>& split : splits)
            {
                // For totals of 55 and 56, total - 64 wraps around to a huge size; 30 + 34 exceeds
                // the total there, so the split is dropped before that size is used.
                if (split[0] > total || (split.size() > 2 && split[0] + split[1] > total))
                    continue;
                std::vector<unsigned> sizes;
                std::vector<const void*> buffers;
                size_t at = 0;
                for (size_t bytes : split)
                {
                    sizes.push_back((unsigned)bytes);
                    // A trailing empty buffer points one past the data's end, which is valid as
                    // long as nothing is read from it.
                    buffers.push_back(data.data() + at);
                    at += bytes;
                }
                Bytes digest(whole.size());
                CptDigestBuffers(algorithm, digest.data(), (unsigned)sizes.size(), sizes.data(),
                                 buffers.data());
                EXPECT_EQ(digest, whole) << algorithm << " " << total << " split at " << split[0];
            }
            // One byte at a time.
            std::vector<unsigned> ones(total, 1);
            std::vector<const void*> each(total);
            for (size_t i = 0; i < total; ++i)
                each[i] = data.data() + i;
            Bytes digest(whole.size());
            CptDigestBuffers(algorithm, digest.data(), (unsigned)total, ones.data(), each.data());
            EXPECT_EQ(digest, whole) << algorithm << " " << total << " byte by byte";
        }
    }
    // A null buffer of 0 bytes while bytes wait in the block buffer adds nothing.
    const Bytes abc = {'a', 'b', 'c'};
    // The pieces are "a", nothing and "bc", so the null buffer arrives when one byte is already
    // waiting.
    const unsigned sizes[3] = {1, 0, 2};
    const void* pieces[3] = {abc.data(), nullptr, abc.data() + 1};
    for (unsigned algorithm : {CPT_ALG_SHA1, CPT_ALG_SHA256})
    {
        Bytes digest(algorithm == CPT_ALG_SHA1 ? CPT_SHA1_BYTES : CPT_SHA256_BYTES);
        CptDigestBuffers(algorithm, digest.data(), 3, sizes, pieces);
        EXPECT_EQ(digest, Reference(algorithm, abc)) << algorithm;
    }
}

TEST(CptDigestDeathTest, OtherAlgorithmsAreAssertionFailures)
{
    uint8_t digest[32];
    EXPECT_ASSERT(CptDigest(CPT_ALG_RC4, digest, 0, nullptr),
                  "No valid case for switch variable 'algorithm'");
}

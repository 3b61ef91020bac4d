/*
 * Checks CrcCompute against zlib's crc32 on every code path the processor offers. CrcPaths runs
 * its tests once with the portable path forced and once without, while the CrcWidths tests step
 * through the folding widths themselves. That choice is global state which outlives a test, so
 * each test that changes it must set it back. The buffers are random but come from fixed seeds, so
 * a failure can be repeated.
 */
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Product.h"

#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

namespace
{

class CrcPaths : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { CrcSetPortableForTests(GetParam()); }
    // Runs after a failed test too, so the portable path does not leak into later tests.
    void TearDown() override { CrcSetPortableForTests(false); }
};

} // namespace

TEST_P(CrcPaths, KnownVectors)
{
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(CrcCompute(0, "123456789", 9), 0xCBF43926u);
    // With no bytes the start value comes back unchanged, and a null pointer is allowed.
    EXPECT_EQ(CrcCompute(0, nullptr, 0), 0u);
    EXPECT_EQ(CrcCompute(0x12345678, nullptr, 0), 0x12345678u);
}

// Random contents, lengths (across the folding threshold and block multiples) and start offsets,
// with a chained split, against zlib.
TEST_P(CrcPaths, MatchesZlibOnRandomBuffers)
{
    std::vector<uint8_t> buffer(1 << 20);
    TestRng rng(0x9E3779B9);
    rng.Fill(buffer.data(), buffer.size());
    // The largest length stops three bytes short of the buffer, so that it still fits at offset 2.
    const size_t lengths[] = {1, 7, 8, 63, 64, 255, 256, 257, 319, 320, 1000, 4096, 65537, buffer.size() - 3};
    for (size_t length : lengths)
        for (size_t offset = 0; offset < 3; ++offset)
        {
            const uint8_t* p = buffer.data() + offset;
            const uint32_t expected = (uint32_t)crc32(0, p, (uInt)length);
            ASSERT_EQ(CrcCompute(0, p, length), expected) << length << "+" << offset;
            // The split runs from 0 to length inclusive, so either piece may be empty.
            const size_t split = rng.Next() % (length + 1);
            // The result of the first piece is the start value of the second; no inversion is
            // needed in between.
            EXPECT_EQ(CrcCompute(CrcCompute(0, p, split), p + split, length - split), expected)
                << length << " split " << split;
        }
    for (int round = 0; round < 200; ++round)
    {
        const size_t length = rng.Next() % 5000;
        const size_t offset = rng.Next() % 4096;
        const uint32_t start = rng.Next();
        EXPECT_EQ(CrcCompute(start, buffer.data() + offset, length),
                  (uint32_t)crc32(start, buffer.data() + offset, (uInt)length))
            << length;
    }
}

// Names the two runs Best and Tables in the test output instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Crc, CrcPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tables" : "Best"; });

// Every folding width the processor has, each on every length up to 4,096 bytes at every offset
// in a cache line, against zlib (whose value for each length follows from the one before).
TEST(CrcWidths, EachWidthMatchesZlibOnEveryLengthAndOffset)
{
    // The spare 64 bytes leave room for the longest length at the last offset: 63 + 4096 = 4159.
    std::vector<uint8_t> buffer(4096 + 64);
    TestRng rng(0x51ED270B);
    rng.Fill(buffer.data(), buffer.size());
    // Matches no real width, so the first one is always tried.
    unsigned tried = ~0u;
    for (unsigned bits : {512u, 256u, 128u, 0u})
    {
        // The call returns the width really in use, which may differ from the one requested. Two
        // requests in a row that end at the same width are tested once.
        const unsigned width = CrcSetWidthForTests(bits);
        if (width == tried)
            continue;
        tried = width;
        for (size_t offset = 0; offset < 64; ++offset)
        {
            const uint8_t* p = buffer.data() + offset;
            // Even offsets start from 0 and odd ones from a random value.
            const uint32_t start = offset & 1 ? rng.Next() : 0;
            uint32_t expected = start;
            for (size_t length = 0; length <= 4096; ++length)
            {
                // Extends zlib's value by the one byte that is new at this length, which avoids
                // computing the whole prefix again for each of the 4,097 lengths.
                if (length)
                    expected = (uint32_t)crc32(expected, p + length - 1, 1);
                const uint32_t crc = CrcCompute(start, p, length);
                if (crc != expected)
                {
                    // FAIL returns from the test at once, so the reset after the loops would be
                    // skipped.
                    CrcSetPortableForTests(false);
                    FAIL() << "width " << width << " length " << length << " offset " << offset;
                }
            }
        }
    }
    CrcSetPortableForTests(false);
}

// Long buffers first step to a 64-byte boundary: lengths past that threshold, the lead before the
// boundary taking every value, and chained pieces, against zlib on each width.
TEST(CrcWidths, LongBuffersFromEveryOffsetMatchZlib)
{
    std::vector<uint8_t> buffer(8192 + 1024);
    TestRng rng(0x6A09E667);
    rng.Fill(buffer.data(), buffer.size());
    unsigned tried = ~0u;
    for (unsigned bits : {512u, 256u, 128u})
    {
        const unsigned width = CrcSetWidthForTests(bits);
        if (width == tried)
            continue;
        tried = width;
        for (size_t offset = 0; offset < 64; ++offset)
            for (size_t length : {4095, 4096, 4097, 4160, 4351, 5000, 8191, 8192 + 600})
            {
                const uint8_t* p = buffer.data() + offset;
                const uint32_t start = rng.Next();
                const uint32_t expected = (uint32_t)crc32(start, p, (uInt)length);
                // A first piece of 1 to 300 bytes is shorter than any length here, and it makes
                // the second piece start at another alignment.
                const size_t split = 1 + rng.Next() % 300;
                const uint32_t chained = CrcCompute(CrcCompute(start, p, split), p + split, length - split);
                const uint32_t whole = CrcCompute(start, p, length);
                if (whole != expected || chained != expected)
                {
                    CrcSetPortableForTests(false);
                    FAIL() << "width " << width << " length " << length << " offset " << offset;
                }
            }
    }
    CrcSetPortableForTests(false);
}

TEST(CrcDeathTest, NullDataWithBytesAsserts)
{
    // The counterpart of the known vectors: null is accepted for zero bytes but not for one.
    EXPECT_ASSERT(CrcCompute(0, nullptr, 1), "data || !bytes");
}

TEST(Product, Identity)
{
    EXPECT_EQ(BuildGetId(), 38024u);
    EXPECT_EQ(ProductGetId(), 1u);
    // Wrapping the result in a string compares the text; two bare char16_t pointers would compare
    // as addresses.
    EXPECT_EQ(std::u16string(ProductGetShortName()), u"Vy");
    EXPECT_EQ(std::u16string(ProductGetName()), u"Orrendel");
    EXPECT_EQ(std::u16string(ProductGetCode()), u"vy1");
    EXPECT_STREQ(ProductGetCodeAnsi(), "vy1");
}

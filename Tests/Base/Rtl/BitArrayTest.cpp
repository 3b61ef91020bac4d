/*
 * Tests an array of 32-bit words used as a growing bit set, where bit n is bit n % 32 of word n /
 * 32. Load and Words move plain word vectors in and out, so the tests can state exact contents,
 * including zero words at the end. The random test applies the same operations to plain bools and
 * compares the two through Trimmed. Much of the checking concerns length: when writes grow the
 * array and when zero words at its end are dropped.
 */
#include "Base/Rtl/BitArray.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<uint32_t> Words(const BitArray& a)
{
    return std::vector<uint32_t>(a.begin(), a.end());
}

void Load(BitArray* a, const std::vector<uint32_t>& words)
{
    // The words are stored directly after sizing, so zero words at the end stay and a test can
    // start from an untrimmed array.
    a->SetCount((unsigned)words.size());
    for (unsigned i = 0; i < words.size(); ++i)
        (*a)[i] = words[i];
}

// A bit set as plain bools; its trimmed word form is what BitArray must hold.
std::vector<uint32_t> Trimmed(const std::vector<bool>& bits)
{
    // Rounds up to whole words: 400 bits give 431 / 32 = 13 words.
    std::vector<uint32_t> words((bits.size() + 31) / 32);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            words[i / 32] |= 1u << (i & 31);
    // All bits clear gives an empty vector, not a single zero word.
    while (!words.empty() && !words.back())
        words.pop_back();
    return words;
}
} // namespace

TEST(BitArray, SetBitsWritesRunsAcrossWords)
{
    struct Case
    {
        std::vector<uint32_t> before;
        unsigned first, count;
        uint32_t value;
        std::vector<uint32_t> after;
    };
    // In the first case bits 30 and 31 fill the top of word 0 (0xC0000000) and the other two land
    // at the bottom of word 1 (0x3). In the unaligned full-width case bit 0 of the value goes to
    // bit 40, word 1 bit 8 (0x100), and bit 31 to bit 71, word 2 bit 7 (0x80).
    const Case cases[] = {
        {{}, 30, 4, 0xF, {0xC0000000, 0x3}}, // touches words 0 and 1
        {{0xFFFFFFFF, 0xFFFFFFFF}, 30, 4, 0x0, {0x3FFFFFFF, 0xFFFFFFFC}},
        {{}, 0, 32, 0xDEADBEEF, {0xDEADBEEF}},
        {{}, 40, 32, 0x80000001, {0, 0x100, 0x80}},          // full-width run, unaligned
        {{0x1, 0xF0}, 36, 4, 0x0, {0x1}},                    // last word cleared: trimmed
        {{0x1, 0xF0, 0x0}, 8, 8, 0xAB, {0xAB01, 0xF0, 0x0}}, // last word untouched: kept
        {{0x5}, 0, 0, 0x0, {0x5}},                           // nothing to write
    };
    for (const Case& c : cases)
    {
        BitArray a;
        Load(&a, c.before);
        BitArraySetBits(&a, c.first, c.count, c.value);
        EXPECT_EQ(Words(a), c.after) << c.first << " " << c.count;
    }
}

TEST(BitArray, FindSetAndFindClear)
{
    BitArray a;
    Load(&a, {0x1, 0x2});
    // The mask applies to the starting word only: it hides bit 0 there, yet bit 33 is found
    // although bit 1 is not in the mask.
    EXPECT_EQ(BitArrayFindSet(&a, 0, 0xFFFFFFF0), 33);
    EXPECT_EQ(BitArrayFindSet(&a, 0, 0xFFFFFFFF), 0);
    EXPECT_EQ(BitArrayFindSet(&a, 1, 0xFFFFFFFC), -1);
    // Starting past the last word finds nothing.
    EXPECT_EQ(BitArrayFindSet(&a, 2, 0xFFFFFFFF), -1);
    Load(&a, {0xFFFFFFFF, 0xFFFFFFF7});
    // Word 1 lacks only bit 3, so the answer is 32 + 3 = 35. Masking that bit out gives -1: the
    // clear bits past the end of the array do not count.
    EXPECT_EQ(BitArrayFindClear(&a, 0, 0xFFFFFFFF), 35);
    EXPECT_EQ(BitArrayFindClear(&a, 1, 0xFFFFFFF0), -1);
}

TEST(BitArray, SingleBitsGrowAndTrim)
{
    BitArray a;
    EXPECT_EQ(ArrayBitSet(&a, 40), 0x100u);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0, 0x100}));
    BitArray b;
    // Bit 31 is the last of word 0, so the array must grow by one word and not two.
    EXPECT_EQ(ArrayBitSet(&b, 31), 0x80000000u);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0x80000000}));
    EXPECT_EQ(ArrayBitSet(&a, 33), 0x102u); // the new value of the word
    BitArrayClearBit(&a, 1000);             // beyond the array: already clear
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0, 0x102}));
    BitArrayClearBit(&a, 40);
    // Word 1 becomes zero and is dropped, and word 0, which was zero all along, goes with it.
    BitArrayClearBit(&a, 33);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_FALSE(BitArrayTestBit(&a, 33));
}

TEST(BitArray, SetBytesHoldsExactlyThoseBytes)
{
    BitArray a;
    Load(&a, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    const uint8_t bytes[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x00};
    // Bytes fill each word from its low end, and the old contents are replaced entirely: the third
    // word disappears.
    BitArraySetBytes(&a, bytes, 5);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x04030201, 0x05}));
    BitArraySetBytes(&a, bytes + 4, 2); // 0x05, 0x00
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x05}));
    BitArraySetBytes(&a, bytes + 5, 1); // a zero byte leaves nothing
    EXPECT_EQ(a.Count(), 0u);
}

TEST(BitArray, OrGrowsAndTrims)
{
    BitArray a, b;
    Load(&a, {0x1});
    Load(&b, {0x10, 0x0, 0x4, 0x0});
    // The result grows to reach the other array's word 2 but does not take over its zero word 3.
    BitArrayOr(&a, &b);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x11, 0x0, 0x4}));
}

TEST(BitArray, MatchesBoolsOnRandomOperations)
{
    BitArray a, other;
    std::vector<bool> bits(400), otherBits(400);
    TestRng rng(7);
    for (int step = 0; step < 4000; ++step)
    {
        const uint32_t r = rng.Next();
        // The highest bit a run can touch is 359 + 31 = 390, within the 400 bools.
        const unsigned n = (r >> 4) % 360;
        switch (r % 4)
        {
            case 0:
                ArrayBitSet(&a, n);
                bits[n] = true;
                break;
            case 1:
                BitArrayClearBit(&a, n);
                bits[n] = false;
                break;
            case 2:
            {
                const unsigned count = 1 + rng.Next() % 32;
                uint32_t value = rng.Next();
                // The value must fit its count or BitArraySetBits asserts. A count of 32 needs no
                // mask, and shifting by 32 would be undefined.
                if (count < 32)
                    value &= (1u << count) - 1;
                BitArraySetBits(&a, n, count, value);
                for (unsigned i = 0; i < count; ++i)
                    bits[n + i] = value >> i & 1;
                break;
            }
            default:
                // The second set only gains bits; about half of these steps merge it into the
                // first.
                ArrayBitSet(&other, n);
                otherBits[n] = true;
                if (r & 0x100)
                {
                    BitArrayOr(&a, &other);
                    for (size_t i = 0; i < bits.size(); ++i)
                        bits[i] = bits[i] || otherBits[i];
                }
        }
        // SetBits and ArrayBitSet may leave zero words at the end until the last word is written;
        // compare after trimming a copy.
        BitArray copy;
        copy.Append(a.Ptr(), a.Count());
        BitArrayTrim(&copy, copy.Count());
        ASSERT_EQ(Words(copy), Trimmed(bits)) << "step " << step;
        // The start may lie beyond the array, where both searches must answer -1.
        const unsigned word = (rng.Next() >> 3) % 14;
        int expectSet = -1, expectClear = -1;
        for (unsigned i = word * 32; i < a.Count() * 32; ++i)
        {
            if (bits[i] && expectSet < 0)
                expectSet = (int)i;
            if (!bits[i] && expectClear < 0)
                expectClear = (int)i;
        }
        ASSERT_EQ(BitArrayFindSet(&a, word, 0xFFFFFFFF), expectSet);
        ASSERT_EQ(BitArrayFindClear(&a, word, 0xFFFFFFFF), expectClear);
    }
}

TEST(BitArrayDeathTest, ValueMustFitTheCount)
{
    BitArray a;
    // 0x10 needs five bits, so 0x10 >> 4 leaves 1 and the check fails. A count of 32 is let
    // through first because that shift would be undefined.
    EXPECT_EXIT(BitArraySetBits(&a, 0, 4, 0x10), testing::ExitedWithCode(1),
                "Assertion: \\(count == 8 \\* sizeof\\(value\\)\\) \\|\\| !\\(value >> count\\)");
    // The array is empty, so a count of 1 is already too large.
    EXPECT_EXIT(BitArrayTrim(&a, 1), testing::ExitedWithCode(1),
                "Assertion: count <= this->m_count");
}

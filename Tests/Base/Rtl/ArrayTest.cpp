/*
 * Checks the growable array and its helpers against standard containers and tables of worked
 * cases. The random tests apply the same change to the array and to a vector or map, and compare
 * the two as they go. Their generators start from fixed numbers, so that a failing run can be
 * repeated. Broken preconditions are tested in a child process, which must exit with code 1 and
 * print the text of the assertion.
 */
#include "Base/Rtl/Array.h"
#include "Base/Rtl/ArrayFind.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

TEST(ArrayCalcAlloc, FollowsTheGrowthRule)
{
    struct Case
    {
        unsigned required, alloc, chunk, expected, chunkAfter;
    };
    // A small block doubles, as 8 to 16 for 10. Otherwise one chunk is added if that is enough:
    // 100 + 64 = 164 holds 150. A larger request is rounded up to whole chunks, as 170 to 192. The
    // last row also doubles the chunk, and 1024 + 128 = 1152.
    const Case cases[] = {
        {1, 0, 64, 1, 64},         {65, 64, 64, 128, 64},     {10, 8, 64, 16, 64},
        {150, 100, 64, 164, 64},   {170, 100, 64, 192, 64},   {1100, 1024, 64, 1152, 64},
        {1050, 1024, 64, 1152, 128},
    };
    for (const Case& c : cases)
    {
        // A copy, because the call may change the chunk through the pointer.
        unsigned chunk = c.chunk;
        EXPECT_EQ(ArrayCalcAlloc(c.required, c.alloc, &chunk), c.expected)
            << c.required << " " << c.alloc << " " << c.chunk;
        EXPECT_EQ(chunk, c.chunkAfter);
    }
}

TEST(TArray, MatchesVectorOnRandomOperations)
{
    TArray<uint32_t> array(4);
    std::vector<uint32_t> oracle;
    TestRng rng(12345);
    for (int step = 0; step < 20000; ++step)
    {
        const uint32_t x = rng.Next();
        // Of the six values three add (0, 1 and 5) and three remove, so the array keeps growing
        // and shrinking. An empty array forces an add, since each removal needs an element.
        const unsigned op = (x >> 16) % 6;
        if (op <= 1 || oracle.empty())
        {
            array.Add(x);
            oracle.push_back(x);
        }
        else if (op == 2)
        {
            const unsigned i = x % oracle.size();
            array.DeleteOrdered(i);
            oracle.erase(oracle.begin() + i);
        }
        else if (op == 3)
        {
            const unsigned i = x % oracle.size();
            array.DeleteUnordered(i);
            // The last element fills the gap, so the order changes; this also holds when i is the
            // last index itself.
            oracle[i] = oracle.back();
            oracle.pop_back();
        }
        else if (op == 4)
        {
            EXPECT_EQ(array.Pop(), oracle.back());
            oracle.pop_back();
        }
        else
        {
            // The index may equal the count, and the insertion is then an append.
            const unsigned i = x % (oracle.size() + 1);
            array.Insert(i, x);
            oracle.insert(oracle.begin() + i, x);
        }
        ASSERT_EQ(array.Count(), oracle.size());
        ASSERT_LE(array.Count(), array.Alloc());
    }
    for (unsigned i = 0; i < oracle.size(); ++i)
        EXPECT_EQ(array[i], oracle[i]);
}

TEST(TArray, MovesElementsThatOwnResources)
{
    TArray<std::string> array(2);
    // Forty characters are too long for the usual in-place storage of short strings, so each
    // element owns memory that has to survive every move.
    for (int i = 0; i < 100; ++i)
        array.Add(std::string(40, (char)('a' + i % 26)));
    array.Add(array[0]); // an element of the array itself, while the storage grows
    EXPECT_EQ(array[100], std::string(40, 'a'));
    // Removes 80 elements from index 10 on, which leaves 101 - 80 = 21. The old element 90 lands
    // at index 10, and 90 % 26 = 12 makes it a row of 'm'.
    array.DeleteRange(10, 80);
    ASSERT_EQ(array.Count(), 21u);
    EXPECT_EQ(array[10], std::string(40, (char)('a' + 90 % 26)));
}

TEST(TArrayDeathTest, IndexBeyondCountIsAnAssertion)
{
    TArray<int> array;
    array.Add(1);
    // Index 1 equals the count and is the first one refused, even if the block has room there.
    EXPECT_EXIT(array[1], testing::ExitedWithCode(1), "Assertion: index < m_count");
}

TEST(ArrayReserve, GrowsByTheRuleNeverShrinksAndSetsTheCount)
{
    TArray<uint16_t> array(8);
    // The capacity comes first, then the count to set.
    ArrayReserve(&array, 4, 4);
    EXPECT_EQ(array.Alloc(), 4u);
    EXPECT_EQ(array.Count(), 4u);
    ArrayReserve(&array, 5, 5); // n below the chunk: max(n, 2a)
    EXPECT_EQ(array.Alloc(), 8u);
    ArrayReserve(&array, 2, 1); // count cut, block kept
    EXPECT_EQ(array.Alloc(), 8u);
    EXPECT_EQ(array.Count(), 1u);
    ArrayResize(&array, 3, 2); // exactly
    EXPECT_EQ(array.Alloc(), 3u);
    EXPECT_EQ(array.Count(), 2u);
    ArrayReserve(&array, 2, 10); // a count above the asked capacity still fits
    EXPECT_EQ(array.Count(), 10u);
    EXPECT_GE(array.Alloc(), 10u);
}

TEST(ArrayNamedOperations, AppendAndPush)
{
    TArray<char16_t> text;
    // The return value is the index of the first element added: 0 for an empty array, then 3.
    EXPECT_EQ(ArrayAppend2(&text, u"abc", 3), 0u);
    EXPECT_EQ(ArrayAppend2(&text, u"de", 2), 3u);
    EXPECT_EQ(std::u16string(text.Ptr(), text.Count()), u"abcde");
    TArray<uint8_t> bytes;
    const uint8_t b = 0x7F;
    EXPECT_EQ(ByteArrayAppendByte(&bytes, &b), 0u);
    EXPECT_EQ(ByteArrayAppendByte(&bytes, &b), 1u);
    ArraySetCount1(&bytes, 70);
    EXPECT_EQ(bytes.Count(), 70u);
    EXPECT_EQ(bytes[1], 0x7F);
    TArray<uint32_t> words;
    const uint32_t w = 9;
    EXPECT_EQ(ArrayPush4(&words, &w), 0u);
    EXPECT_EQ(words[0], 9u);
}

TEST(ArrayNamedOperationsDeathTest, AppendRejectsOverlappingSource)
{
    TArray<char16_t> text;
    ArrayAppend2(&text, u"abcdef", 6);
    // Makes room beforehand, so the append need not move the block. The source covers elements 5
    // and 6 and the destination 6 and 7, so they share element 6.
    text.Reserve(10);
    EXPECT_EXIT(ArrayAppend2(&text, text.Ptr() + 5, 2), testing::ExitedWithCode(1),
                "Assertion: \\(dest \\+ count <= source\\) \\|\\| \\(source \\+ count <= dest\\)");
}

TEST(SortedArray, MatchesAMapOnRandomInserts)
{
    TArray<SortedKeyVal> array;
    std::map<uint32_t, uint32_t> oracle;
    TestRng rng(5);
    for (int step = 0; step < 3000; ++step)
    {
        const uint32_t x = rng.Next();
        // Only 1000 keys over 3000 steps, so both repeated and new keys occur often.
        const uint32_t key = x % 1000;
        // No search can return this value, so an index that was left unset shows up.
        unsigned index = 12345;
        SortedKeyVal* found = SortedArrayFind(&array, key, &index);
        const auto it = oracle.lower_bound(key);
        // The index is the number of smaller keys, which on a miss is the place to insert.
        ASSERT_EQ(index, (unsigned)std::distance(oracle.begin(), it));
        ASSERT_EQ(found != nullptr, it != oracle.end() && it->first == key);
        if (found)
        {
            ASSERT_EQ(found->value, it->second);
        }
        else
        {
            // Uses the index of the failed search, which is valid only while the array stays
            // unchanged.
            SortedKeyVal* added = SortedArrayInsert(&array, key, index);
            ASSERT_EQ(added->key, key);
            ASSERT_EQ(added->value, 0u);
            added->value = x;
            oracle[key] = x;
        }
    }
    ASSERT_EQ(array.Count(), oracle.size());
}

TEST(ArrayFindSorted12, FindsTheLowerBoundByTheThirdWord)
{
    struct Record
    {
        uint32_t a, b, key;
    };
    struct Case
    {
        std::vector<uint32_t> keys;
        uint32_t key;
        // The first of equal keys, so 2 in {1, 2, 2, 2, 9} gives 1. A missing key gives its place
        // of insertion, which is the count when all keys are smaller: 129 gives 7.
        unsigned index;
        bool found;
    };
    // [3, 5] with 5 and [5] with 5 are the cases a search that only moves `low` misses.
    const Case cases[] = {
        {{}, 7, 0, false},
        {{5}, 5, 0, true},
        {{5}, 4, 0, false},
        {{5}, 6, 1, false},
        {{3, 5}, 5, 1, true},
        {{3, 5}, 3, 0, true},
        {{3, 5}, 4, 1, false},
        {{1, 2, 2, 2, 9}, 2, 1, true},
        {{1, 4, 8, 16, 32, 64, 128}, 128, 6, true},
        {{1, 4, 8, 16, 32, 64, 128}, 129, 7, false},
        {{0x7FFFFFFF, 0x80000000, 0xFFFFFFFF}, 0x80000000, 1, true}, // unsigned order
        {{0x7FFFFFFF, 0x80000000, 0xFFFFFFFF}, 0xFFFFFFFF, 2, true},
    };
    for (const Case& c : cases)
    {
        TArray<Record> array;
        // The first two words hold other values, so a search that compared the wrong word would
        // fail.
        for (unsigned i = 0; i < c.keys.size(); ++i)
            array.Add(Record{i * 10, 0xDEAD, c.keys[i]});
        unsigned index = 12345;
        Record* found = ArrayFindSorted12(&array, c.key, &index);
        EXPECT_EQ(index, c.index) << c.keys.size() << " records, key " << c.key;
        EXPECT_EQ(found != nullptr, c.found) << c.keys.size() << " records, key " << c.key;
        if (found && c.found)
        {
            EXPECT_EQ(found, &array[c.index]);
            EXPECT_EQ(found->key, c.key);
        }
    }
}

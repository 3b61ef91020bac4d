#include "Base/Rtl/Array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ArrayCalcAlloc, FollowsTheGrowthRule)
{
    struct Case
    {
        unsigned required, alloc, chunk, expected, chunkAfter;
    };
    const Case cases[] = {
        {1, 0, 64, 1, 64},         {65, 64, 64, 128, 64},     {10, 8, 64, 16, 64},
        {150, 100, 64, 164, 64},   {170, 100, 64, 192, 64},   {1100, 1024, 64, 1152, 64},
        {1050, 1024, 64, 1152, 128},
    };
    for (const Case& c : cases)
    {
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
    uint32_t x = 12345;
    for (int step = 0; step < 20000; ++step)
    {
        x = x * 1103515245 + 12345;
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
    for (int i = 0; i < 100; ++i)
        array.Add(std::string(40, (char)('a' + i % 26)));
    array.Add(array[0]); // an element of the array itself, while the storage grows
    EXPECT_EQ(array[100], std::string(40, 'a'));
    array.DeleteRange(10, 80);
    ASSERT_EQ(array.Count(), 21u);
    EXPECT_EQ(array[10], std::string(40, (char)('a' + 90 % 26)));
}

TEST(TArrayDeathTest, IndexBeyondCountIsAnAssertion)
{
    TArray<int> array;
    array.Add(1);
    EXPECT_EXIT(array[1], testing::ExitedWithCode(1), "Assertion: index < m_count");
}

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Random.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

// A property context current for the life of a test.
class RandomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override
    {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context;
};

} // namespace

// Expected values worked out from the two multiply-with-carry recurrences by hand (outside this
// code): z = 36969 (z & 0xFFFF) + (z >> 16), w = 18000 (w & 0xFFFF) + (w >> 16), (z << 16) + w.
TEST_F(RandomTest, ContextGeneratorStartsFromTheDefaultSeeds)
{
    EXPECT_EQ(RandomUnsigned(), 0x30ED45A2u);
    EXPECT_EQ(RandomUnsigned(), 0x8AF31F06u);
    EXPECT_EQ(RandomUnsigned(), 0xF0696900u);
    RandomSeed(7, 5);
    EXPECT_EQ(RandomUnsigned(), 0xD20EEC30u);
    EXPECT_EQ(RandomUnsigned(), 0xB835EF01u);
    RandomSeed(0, 0);
    EXPECT_EQ(RandomUnsigned(), 0x30ED45A2u);
}

TEST_F(RandomTest, ContextsSeededAlikeGiveTheSameSequence)
{
    RandomSeed(1234, 5678);
    uint32_t first[8];
    for (uint32_t& v : first)
        v = RandomUnsigned();
    PropContext* other = PropContextCreate(0);
    PropContextSet(other);
    RandomSeed(1234, 5678);
    for (uint32_t v : first)
        EXPECT_EQ(RandomUnsigned(), v);
    PropContextSet(m_context);
    PropContextDestroy(other);
}

TEST_F(RandomTest, RangesAndFloats)
{
    for (int i = 0; i < 1000; ++i)
    {
        const uint32_t r = RandomRange(3, 9);
        EXPECT_GE(r, 3u);
        EXPECT_LT(r, 9u);
        const float f = RandomFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        const float g = RandomFloatRange(-2, 2);
        EXPECT_GE(g, -2.0f);
        EXPECT_LT(g, 2.0f);
    }
    EXPECT_ASSERT(RandomRange(4, 4), "max > min");
}

TEST(RandomDeathTest, ContextGeneratorNeedsACurrentContext)
{
    PropContextSet(nullptr);
    EXPECT_ASSERT(RandomUnsigned(), "context");
    PropContext* empty = PropContextCreate(PROP_FLAG_NO_SLOTS);
    PropContextSet(empty);
    EXPECT_ASSERT(RandomUnsigned(), "context");
    PropContextSet(nullptr);
    PropContextDestroy(empty);
}

// Expected values: x' = 48271 x mod (2^31 - 1) worked by hand from 123459876, and the step's own
// correction where 48271 (x mod 44488) < 3399 (x / 44488): there 2^31 is added, one more than
// the textbook's 2^31 - 1.
TEST(RandomGen, FollowsTheDefinedSequence)
{
    RandomGen gen;
    EXPECT_EQ(RandomGenSeed(&gen, 0), 123459876u);
    EXPECT_EQ(gen.state, 123459876u);
    EXPECT_EQ(RandomGenUnsigned(&gen), 264553971u);
    EXPECT_EQ(RandomGenUnsigned(&gen), 1346969079u);
    EXPECT_EQ(RandomGenUnsigned(&gen), 182032190u);

    RandomGenSeed(&gen, 44488); // 48271 * 44488 - (2^31 - 1) = -3399
    EXPECT_EQ(RandomGenUnsigned(&gen), 2147483648u - 3399);

    RandomGenSeed(&gen, 99);
    for (int i = 0; i < 1000; ++i)
    {
        const uint32_t r = RandomGenRange(&gen, 1, 6);
        EXPECT_GE(r, 1u);
        EXPECT_LE(r, 6u);
    }
    EXPECT_ASSERT(RandomGenRange(&gen, 0, 0xFFFFFFFF), "max - min + 1");
}

// A state of 0x7FFFFFC3 rounds to 2^31 as a float: the result must still lie below 1.
TEST(RandomGen, FloatStaysBelowOne)
{
    RandomGen gen;
    RandomGenSeed(&gen, 75184839); // next state 0x7FFFFFC3
    const float f = RandomGenFloat(&gen);
    EXPECT_EQ(gen.state, 0x7FFFFFC3u);
    EXPECT_LT(f, 1.0f);
    EXPECT_GT(f, 0.9999999f);
    RandomGenSeed(&gen, 0);
    EXPECT_FLOAT_EQ(RandomGenFloat(&gen), 264553971 / 2147483648.0f);
}

#include "Base/Rtl/Space.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(Space, ReusesTheLargestPooledBlock)
{
    SpaceResetForTests();
    void* big = SpaceAlloc(4000, 0);
    SpaceFree(big);
    void* small = SpaceAlloc(100, 0);
    EXPECT_EQ(small, big);
    EXPECT_EQ(SpaceGetCapacity(small), 4000u);
    memset(small, 0xAB, 4000);

    // With two blocks pooled the larger one is taken first.
    void* other = SpaceAlloc(200, 0);
    EXPECT_NE(other, small);
    SpaceFree(other);
    SpaceFree(small);
    EXPECT_EQ(SpaceAlloc(10, 1), big);
    EXPECT_EQ(memcmp(big, "\0\0\0\0\0\0\0\0\0\0", 10), 0);
    EXPECT_EQ(((unsigned char*)big)[10], 0xAB);
    EXPECT_EQ(SpaceAlloc(10, 0), other);
    SpaceFree(big);
    SpaceFree(other);
    SpaceResetForTests();
}

TEST(Space, GrowsAPooledBlockThatIsTooSmall)
{
    SpaceResetForTests();
    void* block = SpaceAlloc(64, 0);
    memset(block, 0x5A, 64);
    SpaceFree(block);
    void* grown = SpaceAlloc(5000, 0);
    EXPECT_EQ(SpaceGetCapacity(grown), 5000u);
    memset(grown, 1, 5000);
    SpaceFree(grown);
    // The grown block is the only one: nothing was left behind.
    EXPECT_EQ(SpaceAlloc(1, 0), grown);
    SpaceFree(grown);
    SpaceResetForTests();
}

TEST(Space, NeverPoolsLargeBlocks)
{
    SpaceResetForTests();
    void* pooled = SpaceAlloc(100, 0);
    SpaceFree(pooled);
    void* large = SpaceAlloc(70000, 1);
    EXPECT_NE(large, pooled);
    EXPECT_EQ(SpaceGetCapacity(large), 70000u);
    EXPECT_EQ(((unsigned char*)large)[69999], 0);
    SpaceFree(large);
    // The large block went back to the heap: the pool still holds only the small one, which
    // grows to the largest size the pool keeps and is pooled again.
    void* grown = SpaceAlloc(SPACE_POOL_MAX_BYTES, 0);
    EXPECT_EQ(SpaceGetCapacity(grown), SPACE_POOL_MAX_BYTES);
    SpaceFree(grown);
    EXPECT_EQ(SpaceAlloc(1, 0), grown);
    SpaceFree(grown);
    SpaceResetForTests();
}

TEST(SpaceDeathTest, RejectsUnknownAndRepeatedFrees)
{
    SpaceResetForTests();
    int local = 0;
    EXPECT_DEATH(SpaceFree(&local), "space");
    EXPECT_DEATH(
        {
            void* block = SpaceAlloc(16, 0);
            SpaceFree(block);
            SpaceFree(block);
        },
        "IsLinked");
    EXPECT_DEATH(
        {
            void* block = SpaceAlloc(100000, 0);
            SpaceFree(block);
            SpaceFree(block);
        },
        "space");
}

TEST(SpaceDeathTest, ABlockStillOutAtExitFails)
{
    EXPECT_EXIT(
        {
            SpaceAlloc(32, 0);
            exit(0);
        },
        testing::ExitedWithCode(1), "spaceReleased");
    EXPECT_EXIT(
        {
            SpaceFree(SpaceAlloc(32, 0));
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}

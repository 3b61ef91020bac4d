/*
 * Checks that ids start at 1, that freed ids are reused in last-in, first-out order, and that
 * stale or unknown ids are caught.
 */
#include "Base/Rtl/IdMgr.h"

#include <gtest/gtest.h>

TEST(TIdMgr, GivesIdsFromOneAndReusesTheLastFreed)
{
    TIdMgr<int> ids;
    int a = 1, b = 2, c = 3, d = 4;
    EXPECT_EQ(ids.Add(&a), 1u);
    EXPECT_EQ(ids.Add(&b), 2u);
    EXPECT_EQ(ids.Add(&c), 3u);
    ids.Remove(1);
    ids.Remove(3);
    // Id 0 stands for no object and gives null. For freed and unknown ids GetRef asserts, so
    // Validate is the call that can test them.
    EXPECT_EQ(ids.GetRef(0), nullptr);
    EXPECT_FALSE(ids.Validate(3));
    EXPECT_FALSE(ids.Validate(99));
    EXPECT_EQ(ids.Add(&d), 3u); // last freed, first reused
    EXPECT_EQ(ids.Add(&a), 1u);
    EXPECT_EQ(ids.Add(&c), 4u);
    EXPECT_EQ(ids.GetRef(3), &d);
    EXPECT_TRUE(ids.Validate(2));
}

TEST(TIdMgrDeathTest, StaleAndUnknownIdsAreAssertions)
{
    TIdMgr<int> ids;
    int a = 1;
    ids.Add(&a);
    ids.Remove(1);
    EXPECT_EXIT(ids.Remove(1), testing::ExitedWithCode(1), "Assertion: m_refArray\\[index\\]");
    EXPECT_EXIT(ids.GetRef(1), testing::ExitedWithCode(1),
                "Assertion: !index \\|\\| m_refArray\\[index\\]");
    // Index 0 is reserved, so after one Add the array has entries 0 and 1, and 2 is the first
    // index past its end.
    EXPECT_EXIT(ids.GetRef(2), testing::ExitedWithCode(1),
                "Assertion: index < m_refArray.Count\\(\\)");
    EXPECT_EXIT(ids.Add(nullptr), testing::ExitedWithCode(1), "Assertion: object");
}

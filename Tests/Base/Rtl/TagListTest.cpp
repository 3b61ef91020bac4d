/*
 * Checks a list that adds at the head and searches from there, so the newest node of a tag hides
 * older ones until it is removed.
 */
#include "Base/Rtl/TagList.h"

#include <gtest/gtest.h>

#include <set>

TEST(TTagList, FindsAndRemovesTheNewestNodeOfATag)
{
    TTagList<uint32_t> list;
    list.Add(7, 100);
    list.Add(8, 200);
    list.Add(7, 300);
    EXPECT_EQ(list.Find(7)->value, 300u);
    EXPECT_TRUE(list.Remove(7));
    EXPECT_EQ(list.Find(7)->value, 100u);
    EXPECT_FALSE(list.Remove(9));
    EXPECT_EQ(list.Count(), 2u);
    // Head-first order: 8 then 7.
    EXPECT_EQ(list.Head()->tag, 8u);
    EXPECT_EQ(list.Head()->next->tag, 7u);
    EXPECT_EQ(list.Head()->next->next, nullptr);
}

TEST(TTagList, ReusesRemovedNodesAndSurvivesManyChunks)
{
    TTagList<uint64_t> list;
    std::set<void*> nodes;
    // The set refuses a repeated address, which proves that no two live nodes share memory.
    for (uint32_t i = 0; i < 10000; ++i)
        EXPECT_TRUE(nodes.insert(list.Add(i, i * 3)).second);
    EXPECT_EQ(list.Count(), 10000u);
    EXPECT_EQ(list.Find(1234)->value, 3702u);
    void* freed = list.Find(9999);
    list.Remove(9999);
    // A removed node is handed out again by the next Add, so a pointer kept across Remove may come
    // to name another entry.
    EXPECT_EQ(list.Add(5, 5), freed);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Find(5), nullptr);
}

/*
 * Tests the B-tree against shapes worked out by hand and against std::multimap. Records go in
 * through BTreeInsert and out through BTreeRemove; InOrder then walks the nodes straight from
 * m_root, with CheckNode testing the structure while it collects the records. Both comparison
 * functions look at the key alone, so records that differ in serial count as equal, and Keys drops
 * the serials where they do not matter. A tree must have no attached iterator when it is changed,
 * a rule the death test breaks on purpose.
 */
#include "Base/Rtl/BTree.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace
{
struct Record
{
    uint32_t key;
    uint32_t serial;
};

// Three-way result: once a < b is ruled out, a > b yields 1 or 0. The key is read as a whole
// Record, so a bare integer needs the other comparison.
int CompareKeys(const void* key, const void* record, unsigned_ptr)
{
    const uint32_t a = ((const Record*)key)->key, b = ((const Record*)record)->key;
    return a < b ? -1 : a > b;
}

// Matches a bare 32-bit key plus the user value against a record.
int CompareKeyPlusUser(const void* key, const void* record, unsigned_ptr user)
{
    const uint32_t a = *(const uint32_t*)key + (uint32_t)user, b = ((const Record*)record)->key;
    return a < b ? -1 : a > b;
}

// Checks the node bounds and equal leaf depths; appends the records in order.
int CheckNode(const BTreeNode* node, bool root, std::vector<Record>* out)
{
    EXPECT_LE(node->count, BTREE_MAX_RECORDS);
    // The root is exempt from the usual minimum and may hold a single record, as it does right
    // after the first split.
    EXPECT_GE(node->count, root ? 1u : BTREE_MIN_RECORDS);
    // Records count from 1 and children from 0: child 0 lies before record 1, child i after record
    // i. A null child 0 marks a leaf.
    if (!node->children[0])
    {
        for (unsigned i = 1; i <= node->count; ++i)
            out->push_back(*(const Record*)node->records[i]);
        return 1;
    }
    // The first child sets the height its siblings must match; checked at every level, this puts
    // all leaves at one depth.
    int height = CheckNode(node->children[0], false, out);
    for (unsigned i = 1; i <= node->count; ++i)
    {
        out->push_back(*(const Record*)node->records[i]);
        EXPECT_EQ(CheckNode(node->children[i], false, out), height);
    }
    return height + 1;
}

std::vector<Record> InOrder(const BTree& tree)
{
    std::vector<Record> records;
    // A tree without records has a null root, which CheckNode would dereference.
    if (tree.m_root)
        CheckNode(tree.m_root, true, &records);
    return records;
}

std::vector<uint32_t> Keys(const std::vector<Record>& records)
{
    std::vector<uint32_t> keys;
    for (const Record& r : records)
        keys.push_back(r.key);
    return keys;
}

void InsertKeys(BTree* tree, std::initializer_list<uint32_t> keys)
{
    // Serials restart at 0 in each call, so they tell records apart only within one call.
    uint32_t serial = 0;
    for (uint32_t key : keys)
    {
        const Record r{key, serial++};
        BTreeInsert(tree, &r);
    }
}
} // namespace

TEST(BTree, SeventeenInsertsSplitIntoTwoLeavesOfEight)
{
    for (bool ascending : {true, false})
    {
        BTree tree;
        BTreeInit(&tree, CompareKeys, sizeof(Record));
        for (uint32_t i = 0; i < 17; ++i)
        {
            // Both directions insert keys 0 to 16; descending, i = 0 gives 16 and i = 16 gives 0.
            // The last key meets a full leaf at opposite ends, yet the middle key 8 must move up
            // either way.
            const Record r{ascending ? i : 16 - i, i};
            BTreeInsert(&tree, &r);
        }
        ASSERT_EQ(tree.m_root->count, 1u);
        EXPECT_EQ(((Record*)tree.m_root->records[1])->key, 8u);
        EXPECT_EQ(tree.m_root->children[0]->count, 8u);
        EXPECT_EQ(tree.m_root->children[1]->count, 8u);
        EXPECT_EQ(tree.m_root->children[0]->children[0], nullptr);
    }
}

// The victims cover the left leaf (0, 5), the root's own record (8) and the right leaf (12, 16).
// Sixteen records remain, just what one node can hold.
TEST(BTree, RemovingFromTheSmallestSplitMergesIntoOneLeaf)
{
    // Keys 0..16 give a root holding 8 over leaves 0..7 and 9..16.
    for (uint32_t victim : {0u, 5u, 8u, 12u, 16u})
    {
        BTree tree;
        BTreeInit(&tree, CompareKeys, sizeof(Record));
        InsertKeys(&tree, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        const Record key{victim, 0};
        BTreeRemove(&tree, &key);
        ASSERT_EQ(tree.m_root->count, 16u) << victim;
        EXPECT_EQ(tree.m_root->children[0], nullptr);
        std::vector<uint32_t> expected;
        for (uint32_t k = 0; k < 17; ++k)
            if (k != victim)
                expected.push_back(k);
        EXPECT_EQ(Keys(InOrder(tree)), expected);
    }
}

TEST(BTree, MatchesAMultimapOnRandomOperations)
{
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Record));
    std::multimap<uint32_t, uint32_t> oracle;
    TestRng rng(0xB7EE);
    for (uint32_t step = 0; step < 20000; ++step)
    {
        const uint32_t r = rng.Next();
        // The low three bits pick the operation and the key comes from bit 4 up, so the choice
        // does not skew the keys. Five inserts to three removals let the tree grow.
        const Record record{(r >> 4) % 700, step};
        if (r % 8 < 5)
        {
            BTreeInsert(&tree, &record);
            oracle.emplace(record.key, step);
        }
        else
        {
            // The key may be absent, and then nothing may change. Among duplicates the tree and
            // the multimap may drop different serials, so this test compares keys only.
            BTreeRemove(&tree, &record);
            auto it = oracle.find(record.key);
            if (it != oracle.end())
                oracle.erase(it);
        }
        const Record probe{rng.Next() % 700, 0};
        const Record* found = (const Record*)BTreeFind(&tree, &probe, CompareKeys, 0);
        ASSERT_EQ(found != nullptr, oracle.count(probe.key) != 0) << step;
        if (found)
        {
            ASSERT_EQ(found->key, probe.key);
        }
        // Walking the whole tree is slow, so it is done every 1,000 steps and after each of the
        // last 99.
        if (step % 1000 == 0 || step > 19900)
        {
            std::vector<uint32_t> expected;
            for (const auto& [key, serial] : oracle)
                expected.push_back(key);
            ASSERT_EQ(Keys(InOrder(tree)), expected) << step;
        }
    }
    // Walk backwards from the largest record.
    BTreeIter iter;
    BTreeIterInit(&iter);
    std::vector<uint32_t> backward;
    for (Record* r = (Record*)BTreeIterLast(&iter, &tree); r; r = (Record*)BTreeIterPrev(&iter))
        backward.push_back(r->key);
    // The removals below would assert while the iterator is still attached.
    BTreeIterRelease(&iter);
    std::vector<uint32_t> expected;
    for (auto it = oracle.rbegin(); it != oracle.rend(); ++it)
        expected.push_back(it->first);
    EXPECT_EQ(backward, expected);
    // Emptying the tree leaves no root.
    while (!oracle.empty())
    {
        const Record key{oracle.begin()->first, 0};
        BTreeRemove(&tree, &key);
        oracle.erase(oracle.begin());
    }
    EXPECT_EQ(tree.m_root, nullptr);
}

TEST(BTree, EqualRecordsKeepInsertionOrder)
{
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Record));
    std::multimap<uint32_t, uint32_t> oracle;
    TestRng rng(3);
    for (uint32_t serial = 0; serial < 2000; ++serial)
    {
        // 2,000 records over 20 keys give runs of about 100 equal records, longer than a node, so
        // their order must survive splits.
        const Record r{rng.Next() % 20, serial};
        BTreeInsert(&tree, &r);
        oracle.emplace(r.key, serial);
    }
    // A multimap places a new element after its equals, so its serials rise within each key.
    std::vector<std::pair<uint32_t, uint32_t>> expected(oracle.begin(), oracle.end()), actual;
    for (const Record& r : InOrder(tree))
        actual.emplace_back(r.key, r.serial);
    EXPECT_EQ(actual, expected);
}

TEST(BTree, FindUsesTheComparisonOfTheCall)
{
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Record));
    EXPECT_EQ(BTreeFind(&tree, "", CompareKeys, 0), nullptr);
    InsertKeys(&tree, {10, 20, 30});
    const uint32_t bare = 18;
    // The search compares 18 + 2 = 20 and finds that record; with user value 0 it looks for 18,
    // which is not there.
    const Record* found = (const Record*)BTreeFind(&tree, &bare, CompareKeyPlusUser, 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, 20u);
    EXPECT_EQ(BTreeFind(&tree, &bare, CompareKeyPlusUser, 0), nullptr);
    const Record missing{25, 0};
    BTreeRemove(&tree, &missing); // nothing happens
    EXPECT_EQ(Keys(InOrder(tree)), (std::vector<uint32_t>{10, 20, 30}));
}

TEST(BTree, IteratorsAttachAndDetach)
{
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Record));
    BTreeIter iter;
    BTreeIterInit(&iter);
    // With no record to stand on, the iterator stays unattached and the tree's count stays at 0.
    EXPECT_EQ(BTreeIterLast(&iter, &tree), nullptr);
    EXPECT_EQ(iter.m_tree, nullptr);
    EXPECT_EQ(tree.m_iterators, 0u);
    InsertKeys(&tree, {3, 1, 2});
    EXPECT_EQ(((Record*)BTreeIterLast(&iter, &tree))->key, 3u);
    EXPECT_EQ(((Record*)BTreeIterLast(&iter, &tree))->key, 3u); // again: still one attachment
    EXPECT_EQ(tree.m_iterators, 1u);
    BTreeIterRelease(&iter);
    // A second release must do nothing, or the count would be taken down twice for one attachment.
    BTreeIterRelease(&iter);
    EXPECT_EQ(tree.m_iterators, 0u);
    const Record r{4, 0};
    // Passes simply by not asserting, now that the iterator is gone.
    BTreeInsert(&tree, &r);
}

TEST(BTreeDeathTest, ChangingATreeWithAnAttachedIteratorIsAnAssertion)
{
    BTree tree;
    BTreeInit(&tree, CompareKeys, sizeof(Record));
    InsertKeys(&tree, {1, 2});
    BTreeIter iter;
    BTreeIterInit(&iter);
    BTreeIterLast(&iter, &tree);
    const Record r{5, 0};
    // EXPECT_EXIT runs its statement in a child process, so here the tree is unchanged and the
    // iterator still attached for the next check.
    EXPECT_EXIT(BTreeInsert(&tree, &r), testing::ExitedWithCode(1), "Assertion: !m_iterators");
    // Key 5 is not in the tree: the assertion holds even for a removal that would find nothing.
    EXPECT_EXIT(BTreeRemove(&tree, &r), testing::ExitedWithCode(1), "Assertion: !m_iterators");
    EXPECT_EXIT(BTreeClear(&tree), testing::ExitedWithCode(1), "Assertion: !m_iterators");
    BTreeIterRelease(&iter);
}

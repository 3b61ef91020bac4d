/*
 * Keeps fixed-size records in key order in a B-tree whose nodes point to copies held in the tree's
 * pool. Records in a node count from 1; child 0 lies below record 1, and child i lies between
 * records i and i + 1. Insertion works from the leaf upwards, splitting full nodes, and removal
 * refills nodes that became too small on its way back up. BTreeInit must come before the first
 * insertion, since it sets the comparison and record size. An attached iterator holds a path of
 * nodes, so inserting, removing and clearing assert that none is attached.
 */
#include "Base/Rtl/BTree.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

namespace
{
constexpr unsigned MAX = BTREE_MAX_RECORDS;
constexpr unsigned MIN = BTREE_MIN_RECORDS;

BTreeNode* IBTreeNodeAlloc()
{
    return (BTreeNode*)MemAlloc(sizeof(BTreeNode), MEM_FLAG_ZERO, "Base/Rtl/BTree", 69);
}

// Leaves all lie at the same depth, so a node has either all its children or none, and child 0
// answers for the rest.
bool IBTreeIsLeaf(const BTreeNode* node)
{
    return !node->children[0];
}

// The largest position whose record is not above key (0 when key is below record 1); *found when
// that record equals key.
unsigned IBTreePosition(const BTreeNode* node, const void* key, BTreeCompareProc compare,
                        unsigned_ptr user, bool* found)
{
    // Reads record 1 first, so the node must not be empty. With records 10, 20 and 30, key 25
    // gives position 2, and child 2 is the subtree between 20 and 30. Among equal records in the
    // node the last is chosen.
    if (compare(key, node->records[1], user) < 0)
    {
        *found = false;
        return 0;
    }
    unsigned position = node->count;
    int c;
    while ((c = compare(key, node->records[position], user)) < 0 && position > 1)
        --position;
    *found = c == 0;
    return position;
}

// Puts record with its right subtree after position `after`.
void IBTreeInsertAt(BTreeNode* node, unsigned after, void* record, BTreeNode* right)
{
    for (unsigned i = node->count; i > after; --i)
    {
        node->records[i + 1] = node->records[i];
        node->children[i + 1] = node->children[i];
    }
    node->records[after + 1] = record;
    node->children[after + 1] = right;
    ++node->count;
}

// Inserts into the subtree; true when a record (*up, with right subtree *upRight) is handed up.
bool IBTreeInsert(BTree* tree, BTreeNode* node, void* record, void** up, BTreeNode** upRight)
{
    // The walk ends at a leaf's null child, or at the null root of an empty tree, and the record
    // is handed to the level above.
    if (!node)
    {
        *up = record;
        *upRight = nullptr;
        return true;
    }
    bool found;
    // found is not used: a record equal to a stored one is kept as well and lands after it.
    const unsigned p = IBTreePosition(node, record, tree->m_compare, 0, &found);
    void* r;
    BTreeNode* s;
    if (!IBTreeInsert(tree, node->children[p], record, &r, &s))
        return false;
    if (node->count < MAX)
    {
        IBTreeInsertAt(node, p, r, s);
        return false;
    }

    // Split: both halves end with MIN records and the one between goes up.
    BTreeNode* right = IBTreeNodeAlloc();
    // Where the cut falls depends on the side that takes the new record. Taking MIN as 2 and MAX
    // as 4: for p = 1, right gets records 3 and 4, node grows to three and its last goes up. For p
    // = 4, right gets record 4 and the new one, and record 3 goes up. When p equals MIN, the new
    // record itself goes up.
    const unsigned first = p > MIN ? MIN + 2 : MIN + 1;
    for (unsigned i = first; i <= MAX; ++i)
    {
        right->records[i - first + 1] = node->records[i];
        right->children[i - first + 1] = node->children[i];
    }
    right->count = MAX - first + 1;
    for (unsigned i = first; i <= MAX; ++i)
        node->children[i] = nullptr;
    node->count = first - 1;
    if (p > MIN)
        IBTreeInsertAt(right, p - (MIN + 1), r, s);
    else
        IBTreeInsertAt(node, p, r, s);
    *up = node->records[node->count];
    // The subtree after the record handed up lies below right's first record, so it becomes
    // right's child 0.
    right->children[0] = node->children[node->count];
    node->children[node->count] = nullptr;
    --node->count;
    *upRight = right;
    return true;
}

// Moves separator i + 1 down to the end of child i and the right sibling's first record up.
void IBTreeBorrowRight(BTreeNode* node, unsigned i)
{
    // A rotation through the parent: child 10, separator 20 and right 30, 40, 50 become child 10,
    // 20, separator 30 and right 40, 50. The separator is copied down before it is overwritten.
    BTreeNode* child = node->children[i];
    BTreeNode* right = node->children[i + 1];
    ++child->count;
    child->records[child->count] = node->records[i + 1];
    child->children[child->count] = right->children[0];
    node->records[i + 1] = right->records[1];
    right->children[0] = right->children[1];
    for (unsigned j = 1; j < right->count; ++j)
    {
        right->records[j] = right->records[j + 1];
        right->children[j] = right->children[j + 1];
    }
    right->children[right->count] = nullptr;
    --right->count;
}

// Moves separator i down to the front of child i and the left sibling's last record up.
void IBTreeBorrowLeft(BTreeNode* node, unsigned i)
{
    BTreeNode* child = node->children[i];
    BTreeNode* left = node->children[i - 1];
    for (unsigned j = child->count; j >= 1; --j)
    {
        child->records[j + 1] = child->records[j];
        child->children[j + 1] = child->children[j];
    }
    // The loop above stops at slot 1, so the old child 0 moves here, leaving slot 0 for the left
    // sibling's last subtree.
    child->children[1] = child->children[0];
    child->records[1] = node->records[i];
    child->children[0] = left->children[left->count];
    ++child->count;
    node->records[i] = left->records[left->count];
    left->children[left->count] = nullptr;
    --left->count;
}

// Merges child i - 1, separator i and child i into child i - 1.
void IBTreeMerge(BTreeNode* node, unsigned i)
{
    BTreeNode* left = node->children[i - 1];
    BTreeNode* right = node->children[i];
    ASSERT(left->count + 1 + right->count <= MAX);
    ++left->count;
    left->records[left->count] = node->records[i];
    left->children[left->count] = right->children[0];
    for (unsigned j = 1; j <= right->count; ++j)
    {
        ++left->count;
        left->records[left->count] = right->records[j];
        left->children[left->count] = right->children[j];
    }
    MemFree(right);
    for (unsigned j = i; j < node->count; ++j)
    {
        node->records[j] = node->records[j + 1];
        node->children[j] = node->children[j + 1];
    }
    node->children[node->count] = nullptr;
    // node has lost a record and may now be below MIN itself; the level above repairs that, or
    // BTreeRemove when node is the root.
    --node->count;
}

// Refills child p after a removal below it. A left sibling with records to spare lends one,
// otherwise a right one does, and when neither can, child p is merged with a neighbour. Child 0
// has only its right sibling to turn to.
void IBTreeRebalance(BTreeNode* node, unsigned p)
{
    if (node->children[p]->count >= MIN)
        return;
    if (p > 0)
    {
        const unsigned leftCount = node->children[p - 1]->count;
        if (leftCount <= MIN && p < node->count && node->children[p + 1]->count > MIN)
            IBTreeBorrowRight(node, p);
        else if (leftCount <= MIN)
            IBTreeMerge(node, p);
        else
            IBTreeBorrowLeft(node, p);
    }
    else if (node->children[1]->count <= MIN)
        IBTreeMerge(node, 1);
    else
        IBTreeBorrowRight(node, 0);
}

// Removes one record equal to key from the subtree and returns it, or null.
void* IBTreeRemove(BTree* tree, BTreeNode* node, const void* key)
{
    bool found;
    const unsigned p = IBTreePosition(node, key, tree->m_compare, 0, &found);
    void* removed;
    if (IBTreeIsLeaf(node))
    {
        if (!found)
            return nullptr;
        removed = node->records[p];
        for (unsigned i = p; i < node->count; ++i)
            node->records[i] = node->records[i + 1];
        --node->count;
        return removed;
    }
    if (found)
    {
        // Exchange with the smallest record of child p's subtree, then remove it from there.
        BTreeNode* leaf = node->children[p];
        while (!IBTreeIsLeaf(leaf))
            leaf = leaf->children[0];
        // The record swapped down equals key and becomes the smallest in child p's subtree, so the
        // same key still leads to a match there. The actual removal thus happens in a leaf, where
        // no children need rehoming.
        void* swap = leaf->records[1];
        leaf->records[1] = node->records[p];
        node->records[p] = swap;
    }
    removed = IBTreeRemove(tree, node->children[p], key);
    if (removed)
        IBTreeRebalance(node, p);
    return removed;
}

// Frees the nodes alone; the records belong to the tree's pool.
void IBTreeFreeNodes(BTreeNode* node)
{
    if (!node)
        return;
    for (unsigned i = 0; i <= node->count; ++i)
        IBTreeFreeNodes(node->children[i]);
    MemFree(node);
}

// The stack is the path from the root. In the top step, position is the record last returned; in
// the steps below it, position is the child that was entered. BTreeIterPrev depends on both
// meanings.
void IBTreeIterPush(BTreeIter* iter, BTreeNode* node, unsigned position)
{
    ASSERT_TEXT(iter->m_depth < BTREE_ITER_DEPTH, "m_depth < BTREE_ITER_DEPTH");
    iter->m_stack[iter->m_depth++] = {node, position};
}

// Descends along the last children to the largest record of the subtree.
void* IBTreeIterDescendLast(BTreeIter* iter, BTreeNode* node)
{
    while (!IBTreeIsLeaf(node))
    {
        IBTreeIterPush(iter, node, node->count);
        node = node->children[node->count];
    }
    IBTreeIterPush(iter, node, node->count);
    return node->records[node->count];
}
} // namespace

BTree::~BTree()
{
    BTreeClear(this);
}

void BTreeInit(BTree* tree, BTreeCompareProc compare, unsigned recordSize)
{
    ASSERT_TEXT(!tree->m_root, "!m_root");
    ASSERT_TEXT(!tree->m_iterators, "!m_iterators");
    ASSERT(compare);
    tree->m_compare = compare;
    tree->m_recordSize = recordSize;
    PoolDestroy(&tree->m_pool);
}

void BTreeInsert(BTree* tree, const void* record)
{
    ASSERT_TEXT(!tree->m_iterators, "!m_iterators");
    const size_t blockSize =
        tree->m_recordSize > sizeof(void*) ? tree->m_recordSize : sizeof(void*);
    void* copy = PoolAlloc(&tree->m_pool, blockSize, "BTreeSpare");
    MemCopy(copy, record, tree->m_recordSize);
    void* up;
    BTreeNode* upRight;
    if (IBTreeInsert(tree, tree->m_root, copy, &up, &upRight))
    {
        // Reached when the tree was empty or the root has split; this is where the tree gains a
        // level. In an empty tree both children are null, so the new root is a leaf.
        BTreeNode* root = IBTreeNodeAlloc();
        root->count = 1;
        root->children[0] = tree->m_root;
        root->records[1] = up;
        root->children[1] = upRight;
        tree->m_root = root;
    }
}

// compare may differ from the tree's own, for instance to take a bare key, but must order records
// the same way. The result points at the stored record, whose key must not be changed in place.
void* BTreeFind(const BTree* tree, const void* key, BTreeCompareProc compare, unsigned_ptr user)
{
    for (const BTreeNode* node = tree->m_root; node;)
    {
        bool found;
        const unsigned p = IBTreePosition(node, key, compare, user, &found);
        if (found)
            return node->records[p];
        node = node->children[p];
    }
    return nullptr;
}

// Removes one record even if several equal key. Its block goes back to the pool, so pointers to it
// from BTreeFind must not be used afterwards.
void BTreeRemove(BTree* tree, const void* key)
{
    ASSERT_TEXT(!tree->m_iterators, "!m_iterators");
    if (!tree->m_root)
        return;
    void* removed = IBTreeRemove(tree, tree->m_root, key);
    if (!removed)
        return;
    PoolFree(&tree->m_pool, removed);
    BTreeNode* root = tree->m_root;
    // A merge of the root's last two children leaves it without records, and its one child takes
    // over. An emptied leaf root has a null child 0, which leaves the tree empty.
    if (!root->count)
    {
        tree->m_root = root->children[0];
        MemFree(root);
    }
}

void BTreeClear(BTree* tree)
{
    ASSERT_TEXT(!tree->m_iterators, "!m_iterators");
    IBTreeFreeNodes(tree->m_root);
    tree->m_root = nullptr;
    PoolDestroy(&tree->m_pool);
}

void BTreeIterInit(BTreeIter* iter)
{
    iter->m_tree = nullptr;
    iter->m_depth = 0;
}

// Attaches the iterator, which then blocks changes to the tree until BTreeIterRelease. For an
// empty tree it returns null and stays unattached, so BTreeIterPrev must not follow.
void* BTreeIterLast(BTreeIter* iter, BTree* tree)
{
    BTreeIterRelease(iter);
    if (!tree->m_root)
        return nullptr;
    iter->m_tree = tree;
    ++tree->m_iterators;
    return IBTreeIterDescendLast(iter, tree->m_root);
}

// Steps to the next smaller record. After the smallest it returns null, also when called again,
// but the iterator stays attached until it is released.
void* BTreeIterPrev(BTreeIter* iter)
{
    ASSERT_TEXT(iter->m_tree, "m_tree");
    if (!iter->m_depth)
        return nullptr;
    BTreeIter::Step& top = iter->m_stack[iter->m_depth - 1];
    if (!IBTreeIsLeaf(top.node))
    {
        // The records before record i lie in child i - 1.
        --top.position;
        return IBTreeIterDescendLast(iter, top.node->children[top.position]);
    }
    if (top.position > 1)
    {
        --top.position;
        return top.node->records[top.position];
    }
    // Climb until a step came from a child other than child 0: the record before that child.
    while (--iter->m_depth)
    {
        BTreeIter::Step& step = iter->m_stack[iter->m_depth - 1];
        // Position 0 means the climb came out of child 0 and nothing smaller is left in this node.
        // Otherwise record position comes just before the child that was finished.
        if (step.position)
            return step.node->records[step.position];
    }
    return nullptr;
}

void BTreeIterRelease(BTreeIter* iter)
{
    if (!iter->m_tree)
        return;
    ASSERT_TEXT(iter->m_tree->m_iterators, "m_iterators");
    --iter->m_tree->m_iterators;
    iter->m_tree = nullptr;
    iter->m_depth = 0;
}

// BTree: an in-memory ordered set of fixed-size records.
//
// The tree copies each inserted record into a block of its own pool (tagged "BTreeSpare") and
// keeps pointers to the copies in nodes of up to BTREE_MAX_RECORDS, ordered by the comparison
// given at BTreeInit; every node but the root keeps at least BTREE_MIN_RECORDS. Equal records are
// allowed, a new one going after those that compare equal. Insert, find and remove are
// O(log n); clear is O(n).
//
// An iterator attaches to a tree to walk it from the largest record backwards; while any iterator
// is attached the tree must not change (insert, remove and clear assert "!m_iterators").
// No locking: the owner serialises access.
#pragma once

#include "Base/Rtl/Pool.h"

// (key record, stored record, user value) -> negative, 0 or positive.
using BTreeCompareProc = int (*)(const void* key, const void* record, unsigned_ptr user);

constexpr unsigned BTREE_MAX_RECORDS = 16;
constexpr unsigned BTREE_MIN_RECORDS = 8;
static_assert(BTREE_MAX_RECORDS == 2 * BTREE_MIN_RECORDS);

struct BTreeNode
{
    unsigned count; // records, numbered 1..count
    // Child i holds the records between record i and record i + 1 (child 0: those below record
    // 1); all null in a leaf.
    BTreeNode* children[BTREE_MAX_RECORDS + 1];
    void* records[BTREE_MAX_RECORDS + 1]; // slot 0 unused
};

struct BTree
{
    BTree() = default;
    ~BTree();
    BTree(const BTree&) = delete;
    BTree& operator=(const BTree&) = delete;

    BTreeNode* m_root = nullptr;
    BTreeCompareProc m_compare = nullptr;
    CPool m_pool{};
    unsigned m_recordSize = 0;
    unsigned m_iterators = 0;
};

// Deep enough for any tree that fits in memory (a tree of height 16 holds over 10^13 records).
constexpr unsigned BTREE_ITER_DEPTH = 16;

struct BTreeIter
{
    struct Step
    {
        BTreeNode* node;
        unsigned position; // the current record on the last step, the child taken on the others
    };
    BTree* m_tree = nullptr;
    unsigned m_depth = 0;
    Step m_stack[BTREE_ITER_DEPTH];
};

// An empty tree of records of recordSize bytes.
void BTreeInit(BTree* tree, BTreeCompareProc compare, unsigned recordSize);
// Copies the record into the tree.
void BTreeInsert(BTree* tree, const void* record);
// The stored record equal to key by `compare` (which may differ from the tree's, for example to
// match part of a key), or null.
void* BTreeFind(const BTree* tree, const void* key, BTreeCompareProc compare, unsigned_ptr user);
// Removes one record equal to key (the tree's comparison, user value 0); nothing when none is.
void BTreeRemove(BTree* tree, const void* key);
// Frees every node and record; the tree is empty afterwards.
void BTreeClear(BTree* tree);

void BTreeIterInit(BTreeIter* iter);
// The largest record, with the iterator attached and positioned on it; null (and the iterator
// detached) for an empty tree. An iterator that was attached is released first.
void* BTreeIterLast(BTreeIter* iter, BTree* tree);
// The record before the current one, or null at the start (the iterator stays attached).
void* BTreeIterPrev(BTreeIter* iter);
// Detaches the iterator; nothing for a detached one.
void BTreeIterRelease(BTreeIter* iter);

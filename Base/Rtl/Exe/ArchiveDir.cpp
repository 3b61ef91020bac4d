// The archive's directory index: file id -> MFT entry, with per-entry link counts.
#include "Base/Rtl/Exe/ArchiveIndex.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"

namespace
{

constexpr unsigned DIR_MIN_BUCKETS = 16;
constexpr unsigned DIR_NODE_BLOCK = 512;
// 767 is 512 + 255: rounding down to a multiple of 512 then leaves at least 256 spare nodes. 768
// gives 1535, rounded to 1024; 769 gives 1536.
constexpr unsigned DIR_NODE_SLACK = 767;

// Does not refill the list; callers run ArchiveDirRehash first when it is empty.
ArchiveDirNode* IDirTakeNode(ArchiveDir* dir)
{
    ArchiveDirNode* node = dir->m_hashUnusedList;
    ASSERT_TEXT(node, "m_hashUnusedList");
    dir->m_hashUnusedList = node->next;
    return node;
}

void IDirPutNode(ArchiveDir* dir, ArchiveDirNode* node)
{
    node->next = dir->m_hashUnusedList;
    dir->m_hashUnusedList = node;
}

// Links a node for (fileId, slot, mftIndex) into its bucket and its entry's list.
void IDirLinkNode(ArchiveDir* dir, uint32_t fileId, uint32_t slot, uint32_t mftIndex)
{
    ArchiveDirNode* node = IDirTakeNode(dir);
    node->fileId = fileId;
    node->slot = slot;
    node->mftIndex = mftIndex;
    ArchiveDirNode** bucket = &dir->m_buckets[fileId & dir->m_mask];
    node->next = *bucket;
    *bucket = node;
    if (mftIndex >= dir->m_mftArray.Count())
    {
        const unsigned old = dir->m_mftArray.Count();
        dir->m_mftArray.SetCount(mftIndex + 1);
        // The gap between the old end and the new index must read as entries without links: null
        // head, count 0.
        MemZero(&dir->m_mftArray[old], (mftIndex + 1 - old) * sizeof(ArchiveDirMft));
    }
    // Taken only after the array has grown, since growing may move it.
    ArchiveDirMft& mft = dir->m_mftArray[mftIndex];
    node->prevInMft = nullptr;
    node->nextInMft = mft.head;
    if (mft.head)
        mft.head->prevInMft = node;
    mft.head = node;
    ++mft.refCount;
}

ArchiveDirNode* IDirFindNode(const ArchiveDir* dir, uint32_t fileId)
{
    // Before the first ArchiveDirRehash there are no buckets to index.
    if (!dir->m_buckets.Count())
        return nullptr;
    for (ArchiveDirNode* node = dir->m_buckets[fileId & dir->m_mask]; node; node = node->next)
        if (node->fileId == fileId)
            return node;
    return nullptr;
}

} // namespace

// Nodes are carved from these blocks and not allocated singly, so freeing the blocks releases used
// and unused nodes alike.
ArchiveDir::~ArchiveDir()
{
    for (ArchiveDirNode* block : m_nodeBlocks)
        MemFree(block);
}

uint32_t ArchiveDirFind(const ArchiveDir* dir, uint32_t fileId)
{
    const ArchiveDirNode* node = IDirFindNode(dir, fileId);
    return node ? node->mftIndex : 0;
}

// Returns the record's slot. The id must be new; to rename a link, remove it first.
uint32_t ArchiveDirAdd(ArchiveDir* dir, uint32_t fileId, uint32_t mftIndex)
{
    ASSERT_TEXT(fileId != FILE_ID_UNUSED, "fileId != FILE_ID_UNUSED");
    ASSERT_TEXT(mftIndex, "mftIndex");
    // An empty list means all m_nodeCount nodes are in use, each with a record, so
    // ArchiveDirRehash aims at least 256 nodes higher and must add a block.
    if (!dir->m_hashUnusedList)
        ArchiveDirRehash(dir);
    ASSERT_TEXT(!IDirFindNode(dir, fileId), "curr->fileId != fileId");
    uint32_t slot;
    if (dir->m_freeSlots.Count())
    {
        // Reusing a freed slot keeps the record array from growing.
        slot = dir->m_freeSlots[dir->m_freeSlots.Count() - 1];
        dir->m_freeSlots.SetCount(dir->m_freeSlots.Count() - 1);
    }
    else
    {
        slot = dir->m_records.Count();
        dir->m_records.SetCount(slot + 1);
    }
    dir->m_records[slot] = {fileId, mftIndex};
    IDirLinkNode(dir, fileId, slot, mftIndex);
    return slot;
}

// Reports an entry index only when its last id goes, and the caller then has to free that entry's
// chain. With ids 5 and 9 on entry 20, removing 5 reports 0 and removing 9 reports 20. An unknown
// id returns false.
bool ArchiveDirRemove(ArchiveDir* dir, uint32_t fileId, uint32_t* deleteMftIndex)
{
    *deleteMftIndex = 0;
    if (!dir->m_buckets.Count())
        return false;
    // Points at the link itself, so the first node of a bucket is unhooked like any other.
    ArchiveDirNode** link = &dir->m_buckets[fileId & dir->m_mask];
    while (*link && (*link)->fileId != fileId)
        link = &(*link)->next;
    ArchiveDirNode* node = *link;
    if (!node)
        return false;
    *link = node->next;

    const uint32_t slot = node->slot;
    dir->m_records[slot] = {0, 0};
    // Shrinks by the removed record only, so each slot in the free list stays inside the array.
    if (slot + 1 == dir->m_records.Count())
        dir->m_records.SetCount(slot);
    else
        dir->m_freeSlots.Add(slot);

    ArchiveDirMft& mft = dir->m_mftArray[node->mftIndex];
    ASSERT_TEXT((mft.head == node) == !node->prevInMft, "(mft.head == &hash) == !hash.prevInMft");
    if (node->prevInMft)
        node->prevInMft->nextInMft = node->nextInMft;
    else
        mft.head = node->nextInMft;
    if (node->nextInMft)
        node->nextInMft->prevInMft = node->prevInMft;
    ASSERT_TEXT(mft.refCount, "mft.refCount");
    if (!--mft.refCount)
        *deleteMftIndex = node->mftIndex;
    IDirPutNode(dir, node);
    return true;
}

void ArchiveDirRemoveEntry(ArchiveDir* dir, uint32_t mftIndex)
{
    // Each removal takes the current head off the list, which ends the loop. The reported index is
    // ignored, as the caller named the entry itself.
    while (mftIndex < dir->m_mftArray.Count() && dir->m_mftArray[mftIndex].head)
    {
        uint32_t deleted;
        ArchiveDirRemove(dir, dir->m_mftArray[mftIndex].head->fileId, &deleted);
    }
}

bool ArchiveDirLinkRange(const ArchiveDir* dir, uint32_t fileId, uint32_t* lowest,
                         uint32_t* highest)
{
    const ArchiveDirNode* node = IDirFindNode(dir, fileId);
    if (!node)
    {
        *lowest = *highest = 0;
        return false;
    }
    uint32_t low = fileId;
    uint32_t high = fileId;
    // The list is in order of linking, not of id, so all of it is searched.
    for (const ArchiveDirNode* n = dir->m_mftArray[node->mftIndex].head; n; n = n->nextInMft)
    {
        if (n->fileId < low)
            low = n->fileId;
        if (n->fileId > high)
            high = n->fileId;
    }
    *lowest = low;
    *highest = high;
    return true;
}

uint32_t ArchiveDirRefCount(const ArchiveDir* dir, uint32_t mftIndex)
{
    // The array reaches only to the highest index linked so far; entries beyond it have no ids.
    return mftIndex < dir->m_mftArray.Count() ? dir->m_mftArray[mftIndex].refCount : 0;
}

// Keeps the buckets and node blocks for reuse and returns the nodes to the unused list.
void ArchiveDirClear(ArchiveDir* dir)
{
    dir->m_records.SetCount(0);
    dir->m_freeSlots.SetCount(0);
    dir->m_mftArray.SetCount(0);
    for (ArchiveDirNode*& bucket : dir->m_buckets)
    {
        while (bucket)
        {
            ArchiveDirNode* node = bucket;
            bucket = node->next;
            IDirPutNode(dir, node);
        }
    }
}

// Sizes buckets and nodes from the record count; neither ever shrinks. No records give 512 buckets
// and 1024 nodes; 600 records give 1024 buckets (1112 rounded down to a power of two) and 1536
// nodes.
void ArchiveDirRehash(ArchiveDir* dir)
{
    const unsigned records = dir->m_records.Count();
    unsigned bucketCount = 1u << MathHighBitPos(records + 512);
    if (bucketCount < DIR_MIN_BUCKETS)
        bucketCount = DIR_MIN_BUCKETS;

    const unsigned wanted =
        ((records > bucketCount ? records : bucketCount) + DIR_NODE_SLACK) & ~(DIR_NODE_BLOCK - 1);
    if (dir->m_nodeCount < wanted)
    {
        const unsigned missing = wanted - dir->m_nodeCount;
        ArchiveDirNode* block =
            (ArchiveDirNode*)ALLOCZERO(sizeof(ArchiveDirNode) * (size_t)missing);
        dir->m_nodeBlocks.Add(block);
        // Pushed from the last to the first, so the block is handed out from its start.
        for (unsigned i = missing; i-- > 0;)
            IDirPutNode(dir, &block[i]);
        dir->m_nodeCount = wanted;
    }

    if (dir->m_buckets.Count() < bucketCount)
    {
        // Gather every node, then spread them over the larger array.
        ArchiveDirNode* all = nullptr;
        for (ArchiveDirNode*& bucket : dir->m_buckets)
        {
            while (bucket)
            {
                ArchiveDirNode* node = bucket;
                bucket = node->next;
                node->next = all;
                all = node;
            }
        }
        dir->m_buckets.SetCount(bucketCount);
        // Nodes are pushed in front of what a bucket holds, so each must start out null.
        for (ArchiveDirNode*& bucket : dir->m_buckets)
            bucket = nullptr;
        // Works as a modulus only because the bucket count is a power of two.
        dir->m_mask = bucketCount - 1;
        while (all)
        {
            ArchiveDirNode* node = all;
            all = node->next;
            ArchiveDirNode** bucket = &dir->m_buckets[node->fileId & dir->m_mask];
            node->next = *bucket;
            *bucket = node;
        }
    }
}

// A record's position becomes its slot, so gaps are kept and listed as free. A repeated id returns
// false and leaves the index half built.
bool ArchiveDirLoad(ArchiveDir* dir, const ArchiveDirRecord* records, unsigned count)
{
    ArchiveDirClear(dir);
    dir->m_records.SetCount(count);
    uint32_t maxIndex = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        dir->m_records[i] = records[i];
        if (records[i].fileId == FILE_ID_UNUSED)
        {
            dir->m_records[i].mftIndex = 0;
            dir->m_freeSlots.Add(i);
        }
        else if (records[i].mftIndex > maxIndex)
            maxIndex = records[i].mftIndex;
    }
    // One more than the highest index, so that index itself is valid; no records still give one
    // element.
    dir->m_mftArray.SetCount(maxIndex + 1);
    MemZero(dir->m_mftArray.m_data, (maxIndex + 1) * sizeof(ArchiveDirMft));
    // Follows the record array, from whose count it takes its sizes.
    ArchiveDirRehash(dir);
    for (unsigned i = 0; i < count; ++i)
    {
        const ArchiveDirRecord& record = dir->m_records[i];
        if (record.fileId == FILE_ID_UNUSED || !record.mftIndex)
            continue;
        if (IDirFindNode(dir, record.fileId))
            return false;
        if (!dir->m_hashUnusedList)
            ArchiveDirRehash(dir);
        IDirLinkNode(dir, record.fileId, i, record.mftIndex);
    }
    return true;
}

// The two in-memory structures of the data archive engine (Archive.h): the space allocator and
// the directory index.
//
// The space allocator hands out block-aligned extents of the archive file. A freed extent is not
// reused at once: it waits on the pending list until a flush of the MFT begins, then on the
// in-flush list until that flush (and the header that points at the new MFT) is on disk, and only
// then joins the free sets. So an extent that any on-disk MFT still references is never
// overwritten. Allocation is best fit (logarithmic), else at the archive end.
//
// The directory index maps file ids to MFT entry indices through a hash of its own and counts the
// ids naming each entry (links). Its record array is exactly what the archive stores as its
// directory: 8-byte records {fileId, mftIndex}, free slots zero.
//
// Nothing here touches the file or takes a lock: the archive engine calls it under the file lock.
// Misuse (a size of 0, a block size that is not a power of two, adding an id twice) is an
// assertion; bad extents from a loaded MFT make ArchiveSpaceRebuild answer false.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <set>
#include <utility>

struct ArchiveExtent
{
    uint64_t offset;
    uint64_t size;
};

struct ArchiveSpace
{
    uint32_t m_blockSize = 512;
    uint64_t m_end = 0;                                 // end of the highest allocated block
    std::set<std::pair<uint64_t, uint64_t>> m_bySize;   // (size, offset): best fit
    std::set<std::pair<uint64_t, uint64_t>> m_byOffset; // (offset, size): neighbours
    TArray<ArchiveExtent> m_pending;                    // freed since the current flush began
    TArray<ArchiveExtent> m_inFlush;                    // freed before it began
};

// size > 0; rounded up to whole blocks.
uint64_t ArchiveSpaceAlloc(ArchiveSpace* space, uint64_t size);
void ArchiveSpaceFree(ArchiveSpace* space, uint64_t offset, uint64_t size);
void ArchiveSpaceBeginFlush(ArchiveSpace* space);
void ArchiveSpaceRelease(ArchiveSpace* space);
// Rebuilds from the used extents of a loaded MFT, sorted by offset (size-0 extents are skipped).
// False when two extents overlap or one ends past fileSize.
bool ArchiveSpaceRebuild(ArchiveSpace* space, uint32_t blockSize, const ArchiveExtent* extents,
                         unsigned count, uint64_t fileSize);
// Bytes of free space in the free sets (tests and diagnostics).
uint64_t ArchiveSpaceFreeBytes(const ArchiveSpace* space);

constexpr uint32_t FILE_ID_UNUSED = 0;

struct ArchiveDirRecord
{
    uint32_t fileId; // 0: a free slot
    uint32_t mftIndex;
};

struct ArchiveDirNode
{
    uint32_t fileId;
    uint32_t slot;
    uint32_t mftIndex;
    ArchiveDirNode* next; // in the bucket; in m_hashUnusedList while unused
    ArchiveDirNode* prevInMft;
    ArchiveDirNode* nextInMft;
};

struct ArchiveDirMft
{
    ArchiveDirNode* head;
    uint32_t refCount;
};

struct ArchiveDir
{
    ArchiveDir() = default;
    ~ArchiveDir();
    ArchiveDir(const ArchiveDir&) = delete;
    ArchiveDir& operator=(const ArchiveDir&) = delete;

    TArray<ArchiveDirRecord> m_records;
    TArray<uint32_t> m_freeSlots;
    TArray<ArchiveDirNode*> m_buckets;
    uint32_t m_mask = 0;
    ArchiveDirNode* m_hashUnusedList = nullptr;
    unsigned m_nodeCount = 0;
    TArray<ArchiveDirNode*> m_nodeBlocks;
    TArray<ArchiveDirMft> m_mftArray;
};

uint32_t ArchiveDirFind(const ArchiveDir* dir, uint32_t fileId);
// The record slot used.
uint32_t ArchiveDirAdd(ArchiveDir* dir, uint32_t fileId, uint32_t mftIndex);
// True when the id was present; *deleteMftIndex is its entry when no other id names it, else 0.
bool ArchiveDirRemove(ArchiveDir* dir, uint32_t fileId, uint32_t* deleteMftIndex);
void ArchiveDirRemoveEntry(ArchiveDir* dir, uint32_t mftIndex);
bool ArchiveDirLinkRange(const ArchiveDir* dir, uint32_t fileId, uint32_t* lowest,
                         uint32_t* highest);
// Number of ids naming an entry.
uint32_t ArchiveDirRefCount(const ArchiveDir* dir, uint32_t mftIndex);
void ArchiveDirClear(ArchiveDir* dir);
void ArchiveDirRehash(ArchiveDir* dir);
// Takes the records (a loaded directory); false when a file id occurs twice.
bool ArchiveDirLoad(ArchiveDir* dir, const ArchiveDirRecord* records, unsigned count);

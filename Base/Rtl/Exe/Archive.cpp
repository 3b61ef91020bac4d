// The archive engine: header, loading the MFT and directory, open, create, close and queries.
#include "Base/Rtl/Exe/ArchiveLocal.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"

#include <algorithm>

namespace
{

// A power of two within the limits of IHeaderValid, so that a header built from it loads again.
constexpr uint32_t DEFAULT_BLOCK_SIZE = 512;

// The header, directory and MFT entries are single-stream heads without extra bytes. The flags are
// compared for equality, so one additional bit fails the table.
bool IReservedEntryOk(const MftEntry& entry)
{
    return entry.extraBytes == 0 && entry.flags == (FLAG_ENTRY_USED | FLAG_FIRST_STREAM) &&
           entry.stream == 0 && entry.nextStream == 0;
}

bool IHeaderValid(const ArchiveHeader& header)
{
    // The checksum covers bytes 0..11 only, so the MFT pointer and flags are not vouched for here;
    // ExeArchiveOpen and ArchiveLoadMft check them against the file size. A header size above 32
    // is accepted. The largest block size is 65536, since 65536 - 1 is 0xFFFF; 131072 fails.
    uint8_t signature[4];
    ArchiveMakeSignature(signature);
    return MemCmp(header.signature, signature, 4) == 0 &&
           header.headerBytes >= ARCHIVE_HEADER_BYTES && header.blockSize &&
           MathIsPow2(header.blockSize) && header.blockSize - 1 <= 0xFFFF &&
           header.headerCrc == ArchiveHeaderCrc(header);
}

// Marks a chain's entries as claimed; cuts a link that leaves the chain's own entries (to an
// unused entry, another file's head or an entry that another chain already holds).
void IClaimChain(CArchiveMgr* archive, uint32_t head, TArray<uint8_t>* claimed, bool* needRepair)
{
    (*claimed)[head] = 1;
    MftEntry* entry = &archive->m_entryArray[head];
    while (entry->nextStream)
    {
        // The link is in range, and the chain ends, because ArchiveLoadMft has walked every used
        // entry's links before it claims chains.
        const uint32_t next = entry->nextStream;
        const MftEntry& target = archive->m_entryArray[next];
        // When two chains share a tail, the head with the lower index keeps it, as heads claim in
        // ascending order.
        if (!(target.flags & FLAG_ENTRY_USED) || (target.flags & FLAG_FIRST_STREAM) ||
            (*claimed)[next])
        {
            LogMsgW(LOG_ERROR, u"Entry %u has a broken stream chain", head);
            // The cut changes only the table in memory; needRepair makes ExeArchiveOpen go on to
            // the repair.
            entry->nextStream = 0;
            *needRepair = true;
            break;
        }
        (*claimed)[next] = 1;
        entry = &archive->m_entryArray[next];
    }
}

} // namespace

// The first byte depends on the product: id 1 gives '3'. An archive written under another id
// therefore fails IHeaderValid.
void ArchiveMakeSignature(uint8_t* signature)
{
    signature[0] = (uint8_t)('2' + ProductGetId());
    signature[1] = 'T';
    signature[2] = 'S';
    signature[3] = 0x1A;
}

// Fills exactly 32 bytes. The offsets must agree with ArchiveHeaderLoad, and the first 12 bytes
// are what ArchiveHeaderCrc hashes.
void ArchiveHeaderStore(const ArchiveHeader& header, uint8_t* out)
{
    MemCopy(out, header.signature, 4);
    LeStore32(out + 4, header.headerBytes);
    LeStore32(out + 8, header.blockSize);
    LeStore32(out + 12, header.headerCrc);
    LeStore64(out + 16, header.mftOffset);
    LeStore32(out + 24, header.mftBytes);
    LeStore32(out + 28, header.flags);
}

void ArchiveHeaderLoad(ArchiveHeader* header, const uint8_t* in)
{
    MemCopy(header->signature, in, 4);
    header->headerBytes = LeLoad32(in + 4);
    header->blockSize = LeLoad32(in + 8);
    header->headerCrc = LeLoad32(in + 12);
    header->mftOffset = LeLoad64(in + 16);
    header->mftBytes = LeLoad32(in + 24);
    header->flags = LeLoad32(in + 28);
}

// Covers the signature, header size and block size, which end just before the checksum's own field
// at offset 12. The MFT pointer and flags can thus be rewritten in place without a new checksum,
// and headerCrc need not be set before the call.
uint32_t ArchiveHeaderCrc(const ArchiveHeader& header)
{
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    ArchiveHeaderStore(header, bytes);
    return CrcCompute(0, bytes, 12);
}

// Writes exactly 24 bytes, field by field; ArchiveEntryLoad reads the same offsets.
void ArchiveEntryStore(const MftEntry& entry, uint8_t* out)
{
    LeStore64(out, entry.offset);
    LeStore32(out + 8, entry.size);
    LeStore16(out + 12, entry.extraBytes);
    out[14] = entry.flags;
    out[15] = entry.stream;
    LeStore32(out + 16, entry.nextStream);
    LeStore32(out + 20, entry.crc);
}

void ArchiveEntryLoad(MftEntry* entry, const uint8_t* in)
{
    entry->offset = LeLoad64(in);
    entry->size = LeLoad32(in + 8);
    entry->extraBytes = LeLoad16(in + 12);
    entry->flags = in[14];
    entry->stream = in[15];
    entry->nextStream = LeLoad32(in + 16);
    entry->crc = LeLoad32(in + 20);
}

// Loads one MFT copy in steps: check its head, check its CRC, take over the entries, check the
// chains, claim each head's chain, then rebuild the space map. A failure after the CRC check
// leaves m_entryArray partly filled, so the caller must load another copy or start afresh.
bool ArchiveLoadMft(CArchiveMgr* archive, uint64_t offset, uint64_t bytes, uint32_t* generation,
                    bool* needRepair, TArray<uint32_t>* orphans, bool pastEnd)
{
    const uint64_t fileSize = archive->m_fileSize;
    // The smallest table has 16 entries, 384 bytes. The offset is compared first so that fileSize
    // - offset cannot wrap, and no sum is formed that a damaged 64-bit offset could overflow.
    if (bytes % ARCHIVE_ENTRY_BYTES || bytes / ARCHIVE_ENTRY_BYTES < INDEX_FIRST_FILE ||
        bytes > 0xFFFFFFFFu || offset > fileSize || bytes > fileSize - offset)
        return false;
    const uint32_t count = (uint32_t)(bytes / ARCHIVE_ENTRY_BYTES);

    TArray<uint8_t> image;
    image.SetCount((unsigned)bytes);
    // The first 384 bytes are read alone, so a place that holds no table is rejected before the
    // rest is fetched.
    const uint32_t headBytes = INDEX_FIRST_FILE * ARCHIVE_ENTRY_BYTES;
    archive->m_callbacks.readSync(archive->m_owner, offset, image.Ptr(), headBytes);
    const uint8_t* p = image.Ptr();
    // The descriptor holds the signature at 0, the generation at 4, a zero at 8 and the entry
    // count at 12. The count must match the length the caller was given.
    if (LeLoad32(p) != ARCHIVE_MFT_SIGNATURE || LeLoad32(p + 8) != 0 || LeLoad32(p + 12) != count)
        return false;
    MftEntry reserved[4];
    for (unsigned i = 1; i < 4; ++i)
    {
        ArchiveEntryLoad(&reserved[i], p + i * ARCHIVE_ENTRY_BYTES);
        if (!IReservedEntryOk(reserved[i]))
            return false;
    }
    // The table names its own place and length, so a copy of these bytes found at another offset
    // is not taken for an MFT.
    if (reserved[INDEX_HEADER].offset != 0 || reserved[INDEX_HEADER].size != ARCHIVE_HEADER_BYTES ||
        reserved[INDEX_MFT].offset != offset || reserved[INDEX_MFT].size != bytes)
        return false;
    if (bytes > headBytes)
        archive->m_callbacks.readSync(archive->m_owner, offset + headBytes, image.Ptr() + headBytes,
                                      (uint32_t)bytes - headBytes);
    // Entry 3 holds this very CRC and is left out: the sum runs over bytes 0..71 and then chains
    // on from byte 96. A table of 16 entries hashes 72 + 288 of its 384 bytes.
    uint32_t crc = CrcCompute(0, p, 3 * ARCHIVE_ENTRY_BYTES);
    crc = CrcCompute(crc, p + 4 * ARCHIVE_ENTRY_BYTES, bytes - 4 * ARCHIVE_ENTRY_BYTES);
    if (crc != reserved[INDEX_MFT].crc)
        return false;

    // Entries; the descriptor and the never-used entries 4..15 stay zero in memory. A file's
    // entry past the end of the file fails the load, except in the repair scan (`pastEnd`): there
    // a copy from before a cut still names every file that lies before the cut, and the scan's
    // CRC check drops the ones past it.
    const uint32_t blockMask = archive->m_header.blockSize - 1;
    TArray<MftEntry>& entries = archive->m_entryArray;
    // The loop below skips unused entries and relies on finding them zero, even when an earlier
    // load had filled the array.
    entries.SetCountZero(0);
    entries.SetCountZero(count);
    uint64_t spaceEnd = fileSize;
    for (uint32_t i = 1; i < count; ++i)
    {
        if (i >= 4 && i < INDEX_FIRST_FILE)
            continue;
        MftEntry entry;
        ArchiveEntryLoad(&entry, p + (size_t)i * ARCHIVE_ENTRY_BYTES);
        if (i >= INDEX_FIRST_FILE && !(entry.flags & FLAG_ENTRY_USED))
            continue; // unused entries are zero
        // With 512-byte blocks the mask is 511: offset 1024 passes, 1000 leaves 488 and fails. An
        // empty entry has no extent, so its offset is not tested.
        if (entry.size && (entry.offset & blockMask))
            return false;
        if (entry.size && (entry.offset > fileSize || entry.size > fileSize - entry.offset))
        {
            // The reserved entries must lie inside the file even in the repair scan.
            if (!pastEnd || i < INDEX_FIRST_FILE || entry.offset > ARCHIVE_MAX_OFFSET)
                return false;
            // The space map has to span these extents too: in a file cut to 4096 bytes, an entry
            // of 100 bytes at 8192 moves the end to 8292.
            spaceEnd = std::max(spaceEnd, entry.offset + entry.size);
        }
        // The offset of an empty entry was never checked, so it is not kept.
        if (!entry.size)
            entry.offset = 0;
        entries[i] = entry;
    }
    *generation = LeLoad32(p + 4);

    // Chains: every link within the table and no loop (each entry is walked once overall).
    TArray<uint8_t> state;
    // 0 is not visited, 1 is on the walk in progress, 2 is finished. Meeting a 1 closes a loop: in
    // 16 -> 17 -> 18 -> 17 the last link finds 17 still at 1. Walks start at every used entry,
    // heads or not, so that later code can follow any link without a range check.
    state.SetCountZero(count);
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i)
    {
        if (!(entries[i].flags & FLAG_ENTRY_USED) || state[i])
            continue;
        uint32_t cursor = i;
        for (;;)
        {
            state[cursor] = 1;
            const uint32_t next = entries[cursor].nextStream;
            if (!next)
                break;
            if (next < INDEX_FIRST_FILE || next >= count)
                return false;
            if (state[next] == 1)
                return false; // a loop
            // Running into a finished chain is no loop. If two heads share that tail, IClaimChain
            // cuts the second link.
            if (state[next] == 2)
                break;
            cursor = next;
        }
        // Marks the walk just made as finished; it stops at the chain's end or at the entry of an
        // earlier walk that it joined.
        for (cursor = i; cursor && state[cursor] == 1; cursor = entries[cursor].nextStream)
            state[cursor] = 2;
    }

    TArray<uint8_t> claimed;
    claimed.SetCountZero(count);
    archive->m_freeEntries.SetCount(0);
    // Unused entries go to the free list in the same pass. Orphans are sought in a second pass,
    // because an entry may be claimed by a head with a higher index.
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i)
    {
        if (!(entries[i].flags & FLAG_ENTRY_USED))
            archive->m_freeEntries.Add(i);
        else if (entries[i].flags & FLAG_FIRST_STREAM)
            IClaimChain(archive, i, &claimed, needRepair);
    }
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i)
    {
        if ((entries[i].flags & FLAG_ENTRY_USED) && !claimed[i])
        {
            // An orphan does not fail the load. Its extent still counts as taken in the space map
            // until the entry is freed.
            LogMsgW(LOG_ERROR, u"Entry %u belongs to no file", i);
            if (orphans)
                orphans->Add(i);
        }
    }

    return ArchiveRebuildSpace(archive, spaceEnd);
}

// Derives the space map from the entry table alone. Entry 0 has no extent; the header, directory
// and MFT entries count like files, so their blocks are not handed out again.
bool ArchiveRebuildSpace(CArchiveMgr* archive, uint64_t end)
{
    const TArray<MftEntry>& entries = archive->m_entryArray;
    TArray<ArchiveExtent> extents;
    for (uint32_t i = 1; i < entries.Count(); ++i)
        if (entries[i].size)
            extents.Add({entries[i].offset, entries[i].size});
    // The table is in index order, while the extents are passed on by ascending offset.
    std::sort(extents.begin(), extents.end(),
              [](const ArchiveExtent& a, const ArchiveExtent& b) { return a.offset < b.offset; });
    return ArchiveSpaceRebuild(&archive->m_space, archive->m_header.blockSize, extents.Ptr(),
                               extents.Count(), end);
}

// Needs the entries that ArchiveLoadMft has just loaded. False means the directory cannot be used,
// and ExeArchiveOpen then falls back to the repair. Single bad records are dropped instead of
// failing the whole directory.
bool ArchiveLoadDirectory(CArchiveMgr* archive)
{
    TArray<MftEntry>& entries = archive->m_entryArray;
    bool anyFile = false;
    for (uint32_t i = INDEX_FIRST_FILE; i < entries.Count() && !anyFile; ++i)
        anyFile = (entries[i].flags & FLAG_ENTRY_USED) != 0;
    // Without files there is nothing to index, so the directory's extent is neither needed nor
    // read.
    if (!anyFile)
    {
        ArchiveDirClear(&archive->m_dir);
        ArchiveDirRehash(&archive->m_dir);
        return true;
    }

    const MftEntry& dirEntry = entries[INDEX_DIRECTORY];
    // Once a file exists the directory must hold whole records of 8 bytes, id and head index: 24
    // bytes are three records, 20 bytes fail.
    if (!dirEntry.size || dirEntry.extraBytes || dirEntry.size % 8)
        return false;
    TArray<uint8_t> bytes;
    bytes.SetCount(dirEntry.size);
    archive->m_callbacks.readSync(archive->m_owner, dirEntry.offset, bytes.Ptr(), dirEntry.size);
    if (CrcCompute(0, bytes.Ptr(), dirEntry.size) != dirEntry.crc)
        return false;

    // Records naming anything but a used head entry are dropped before indexing.
    const unsigned count = dirEntry.size / 8;
    TArray<ArchiveDirRecord> records;
    records.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
    {
        ArchiveDirRecord& record = records[i];
        record.fileId = LeLoad32(bytes.Ptr() + i * 8);
        record.mftIndex = LeLoad32(bytes.Ptr() + i * 8 + 4);
        if (record.fileId == FILE_ID_UNUSED)
            continue;
        const uint32_t index = record.mftIndex;
        // The range test comes first, as the index is used on the table right after it. An id must
        // name a chain's first entry, not a later stream.
        const bool head = index >= INDEX_FIRST_FILE && index < entries.Count() &&
                          (entries[index].flags & FLAG_ENTRY_USED) &&
                          (entries[index].flags & FLAG_FIRST_STREAM);
        if (!head)
        {
            LogMsgW(LOG_ERROR, u"Entry %u exists in directory but not mft", index);
            // The record is blanked rather than removed, because a record's position is its slot
            // and the later ones must not move.
            record = {0, 0};
        }
    }
    // Fails when two records carry the same file id.
    if (!ArchiveDirLoad(&archive->m_dir, records.Ptr(), count))
        return false;

    // Has to follow the indexing, whose link counts it uses. A head without any id, perhaps
    // because its record was unusable, gives up its whole chain. Orphans lack the first-stream
    // flag and are not met here.
    for (uint32_t i = INDEX_FIRST_FILE; i < entries.Count(); ++i)
    {
        const MftEntry& entry = entries[i];
        if ((entry.flags & FLAG_ENTRY_USED) && (entry.flags & FLAG_FIRST_STREAM) &&
            !ArchiveDirRefCount(&archive->m_dir, i))
        {
            LogMsgW(LOG_ERROR, u"Entry %u exists in mft but not directory", i);
            ArchiveFreeChain(archive, i);
        }
    }
    return true;
}

namespace
{

// The header of an empty archive of the default block size, with no MFT yet.
void IResetHeader(ArchiveHeader* header, uint32_t flags)
{
    ArchiveMakeSignature(header->signature);
    header->headerBytes = ARCHIVE_HEADER_BYTES;
    header->blockSize = DEFAULT_BLOCK_SIZE;
    // Taken after the three fields it covers are set.
    header->headerCrc = ArchiveHeaderCrc(*header);
    header->mftOffset = 0;
    header->mftBytes = 0;
    header->flags = flags;
}

// Resets the table, free list, generation, space map, header and directory, so it also serves
// after a failed load that left them half filled. The header goes out first with no MFT (mftBytes
// 0); if nothing follows it, the next open finds no table to load and goes to the repair.
void ICreate(CArchiveMgr* archive)
{
    TArray<MftEntry>& entries = archive->m_entryArray;
    entries.SetCountZero(0);
    entries.SetCountZero(INDEX_FIRST_FILE);
    archive->m_freeEntries.SetCount(0);
    archive->m_generation = 0;
    // The next load demands exactly these flags on all three reserved entries, even while the
    // directory is empty.
    for (uint32_t i = INDEX_HEADER; i <= INDEX_MFT; ++i)
        entries[i].flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
    ArchiveSpaceRebuild(&archive->m_space, DEFAULT_BLOCK_SIZE, nullptr, 0, 0);

    ArchiveHeader& header = archive->m_header;
    IResetHeader(&header, HEADER_FLAG_MODIFYING);

    entries[INDEX_HEADER].size = ARCHIVE_HEADER_BYTES;
    // As the first allocation from an empty map this has to yield offset 0: the write below goes
    // there, and ArchiveLoadMft insists on it.
    entries[INDEX_HEADER].offset = ArchiveSpaceAlloc(&archive->m_space, ARCHIVE_HEADER_BYTES);
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    ArchiveHeaderStore(header, bytes);
    archive->m_callbacks.writeSync(archive->m_owner, 0, bytes, ARCHIVE_HEADER_BYTES);

    ArchiveDirClear(&archive->m_dir);
    ArchiveDirRehash(&archive->m_dir);
    archive->m_dirty = true;
    ArchiveFlush(archive);
}

} // namespace

// An empty file becomes a new archive at once. Otherwise the header is checked, then the MFT it
// names, then the directory; if all are good and no repair is asked for, the archive is returned.
// In every other case ArchiveRepair runs, and when that fails too, a writable open starts an empty
// archive and a read-only one returns null. The caller owns the result and ends it with
// ExeArchiveClose.
CArchiveMgr* ExeArchiveOpen(uint64_t fileSize, bool writable, const ArchiveCallbacks* callbacks,
                            void* owner)
{
    ASSERT_TEXT(callbacks && callbacks->readSync && callbacks->readActive, "callbacks");
    ASSERT_TEXT(!writable || (callbacks->flush && callbacks->marker && callbacks->writeSync &&
                              callbacks->writeAsync),
                "writable callbacks");
    CArchiveMgr* archive = new CArchiveMgr;
    // The callback table is copied, so the caller's struct need not outlive the call; the owner
    // pointer is kept as given.
    archive->m_callbacks = *callbacks;
    archive->m_owner = owner;
    archive->m_writable = writable;
    archive->m_fileSize = fileSize;

    if (!fileSize)
    {
        // Like any file too short for a header it is repaired, but the scan has nothing to read
        // and a file just made (a first start) has lost nothing: it is created without an error.
        LogMsg(LOG_PERF, "Repairing corrupt archive");
        if (!writable)
        {
            delete archive;
            return nullptr;
        }
        LogMsg(LOG_DEBUG, "Creating a new archive");
        ICreate(archive);
        return archive;
    }

    bool valid = false;
    // A shorter file is not read at all and counts as having an invalid header.
    if (fileSize >= ARCHIVE_HEADER_BYTES)
    {
        uint8_t bytes[ARCHIVE_HEADER_BYTES];
        callbacks->readSync(owner, 0, bytes, ARCHIVE_HEADER_BYTES);
        ArchiveHeaderLoad(&archive->m_header, bytes);
        valid = IHeaderValid(archive->m_header);
    }
    bool needRepair = false;
    if (!valid)
    {
        // An unreadable header still leaves the MFT copies to search for.
        IResetHeader(&archive->m_header, 0);
        needRepair = true;
    }
    else
    {
        const ArchiveHeader& header = archive->m_header;
        // Comparing the offset first keeps the subtraction from wrapping. In a file of 4096 bytes,
        // a table of 1024 at 3584 is caught, as only 512 bytes remain. The modifying flag alone
        // asks for no repair.
        needRepair = header.mftOffset > fileSize || header.mftBytes > fileSize - header.mftOffset ||
                     (header.flags & HEADER_FLAG_REPAIR);
    }
    // Must come after the test above, which still needs the repair flag.
    archive->m_header.flags &= ~(HEADER_FLAG_MODIFYING | HEADER_FLAG_REPAIR);

    bool mftGood = false;
    // A valid header with mftBytes 0 has no table yet and goes straight to the repair.
    if (valid && archive->m_header.mftBytes)
    {
        bool chainRepair = false;
        uint32_t generation = 0;
        TArray<uint32_t> orphans;
        // The order matters: the directory is found through the entry table, and its records are
        // checked against it.
        if (ArchiveLoadMft(archive, archive->m_header.mftOffset, archive->m_header.mftBytes,
                           &generation, &chainRepair, &orphans) &&
            ArchiveLoadDirectory(archive))
        {
            archive->m_generation = generation;
            mftGood = true;
            // A table can load well and still need the repair, through a cut chain or the header's
            // flag; mftGood passes that on to ArchiveRepair.
            needRepair = needRepair || chainRepair;
            if (!needRepair)
            {
                // A read-only open keeps the orphans (their space stays taken) until a writable
                // open frees them; the repair scan would free them as well.
                if (writable && orphans.Count())
                {
                    // Every entry of an orphan chain is in the list itself, so they are freed one
                    // at a time and not by chain.
                    for (uint32_t index : orphans)
                    {
                        LogMsgW(LOG_ERROR, u"Freeing orphan entry %u", index);
                        ArchiveFreeEntry(archive, index);
                    }
                    ArchiveMarkDirty(archive);
                    ArchiveFlush(archive);
                }
                return archive;
            }
        }
    }

    LogMsg(LOG_PERF, "Repairing corrupt archive");
    if (ArchiveRepair(archive, mftGood))
    {
        if (!valid && writable)
        {
            // The scan found the files; the header's first half is written anew.
            uint8_t bytes[ARCHIVE_HEADER_BYTES];
            // The whole header is written here because the invalid one on disk also needs its
            // signature, sizes and checksum replaced, not just the MFT pointer and flags.
            archive->m_header.flags = HEADER_FLAG_MODIFYING;
            ArchiveHeaderStore(archive->m_header, bytes);
            callbacks->writeSync(owner, 0, bytes, ARCHIVE_HEADER_BYTES);
        }
        // A read-only open keeps the repaired state in memory and leaves the file as it is.
        if (writable)
        {
            ArchiveMarkDirty(archive);
            ArchiveFlush(archive);
        }
        return archive;
    }
    if (!writable)
    {
        delete archive;
        return nullptr;
    }
    LogMsg(LOG_ERROR, "No valid archive found; creating an empty one");
    ICreate(archive);
    return archive;
}

uint64_t ExeArchiveClose(CArchiveMgr* archive)
{
    ASSERT_TEXT(archive, "archive");
    // Read before the delete, since the space map goes with the archive.
    const uint64_t end = archive->m_space.m_end;
    delete archive;
    return end;
}

// Follows the chain from the head that the directory gives. Index 0 is the descriptor and never a
// stream, so 0 can stand for an unknown id, the end of a chain and the result "not found".
uint32_t ExeArchiveFindStream(CArchiveMgr* archive, uint32_t fileId, unsigned stream)
{
    ASSERT_TEXT(archive, "archive");
    ASSERT_TEXT(fileId != FILE_ID_UNUSED, "fileId");
    uint32_t index = ArchiveDirFind(&archive->m_dir, fileId);
    while (index)
    {
        const MftEntry& entry = archive->m_entryArray[index];
        if (entry.stream == stream)
            return index;
        index = entry.nextStream;
    }
    return 0;
}

// Judge a missing stream by the result or a zero index, not by the size: an existing stream may be
// empty and still answers true.
bool ExeArchiveGetStreamInfo(CArchiveMgr* archive, uint32_t fileId, unsigned stream,
                             uint32_t* mftIndex, uint32_t* size, uint32_t* extraBytes)
{
    const uint32_t index = ExeArchiveFindStream(archive, fileId, stream);
    *mftIndex = index;
    *size = index ? archive->m_entryArray[index].size : 0;
    *extraBytes = index ? archive->m_entryArray[index].extraBytes : 0;
    return index != 0;
}

// The read is asynchronous, so the buffer must hold entry.size bytes and stay alive until it
// completes. The CRC is handed out for the caller to compare; nothing is verified here. An empty
// entry has no extent, so reading one is an assertion.
void ExeArchiveReadEntry(CArchiveMgr* archive, uint32_t mftIndex, void* buffer,
                         uint32_t* expectedCrc)
{
    ASSERT_TEXT(archive, "archive");
    ASSERT_TEXT(mftIndex >= INDEX_FIRST_FILE && mftIndex < archive->m_entryArray.Count(),
                "mftIndex");
    const MftEntry& entry = archive->m_entryArray[mftIndex];
    ASSERT_TEXT(entry.flags & FLAG_ENTRY_USED, "entry.flags & FLAG_ENTRY_USED");
    ASSERT_TEXT(entry.size, "entry.size");
    *expectedCrc = entry.crc;
    archive->m_callbacks.readActive(archive->m_owner, entry.offset, buffer, entry.size);
}

bool ExeArchiveGetLinkRange(CArchiveMgr* archive, uint32_t fileId, uint32_t* lowest,
                            uint32_t* highest)
{
    ASSERT_TEXT(archive, "archive");
    return ArchiveDirLinkRange(&archive->m_dir, fileId, lowest, highest);
}

// Appends one record per stream and does not clear the output first. A file with several ids is
// listed once: if ids 5 and 9 name one entry with two streams, two records result, both with the
// range 5..9.
void ExeArchiveEnumerate(CArchiveMgr* archive, TArray<ArchiveEnumRecord>* output)
{
    ASSERT_TEXT(archive, "archive");
    const ArchiveDir& dir = archive->m_dir;
    for (uint32_t index = 0; index < dir.m_mftArray.Count(); ++index)
    {
        const ArchiveDirNode* node = dir.m_mftArray[index].head;
        // Free entries, later streams and orphans have no id of their own. The streams of a named
        // file are reached through its head below.
        if (!node)
            continue;
        uint32_t lowest, highest;
        ArchiveDirLinkRange(&dir, node->fileId, &lowest, &highest);
        for (uint32_t cursor = index; cursor; cursor = archive->m_entryArray[cursor].nextStream)
        {
            const MftEntry& entry = archive->m_entryArray[cursor];
            ArchiveEnumRecord record{};
            record.offset = entry.offset;
            record.size = entry.size;
            record.stream = entry.stream;
            record.lowestFileId = lowest;
            record.highestFileId = highest;
            output->Add(record);
        }
    }
}

void ExeArchiveSetWriteFailed(CArchiveMgr* archive)
{
    ASSERT_TEXT(archive, "archive");
    // The flag is not reset here, so repeated failures log a single line.
    if (archive->m_writeFailed)
        return;
    archive->m_writeFailed = true;
    LogMsg(LOG_ERROR, "Archive: a write failed; the file keeps the state of its last flush");
}

bool ExeArchiveIsClean(const CArchiveMgr* archive)
{
    if (archive->m_writeFailed)
        return false;
    // Both tests are needed: m_dirty tells of changes still to be saved, m_writeState of a flush
    // still on its way.
    return !archive->m_dirty && archive->m_writeState == STATE_READY;
}

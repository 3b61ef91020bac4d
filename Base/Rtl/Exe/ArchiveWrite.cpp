// The archive engine's changes: stream writes, deletes and links, and the flush state machine.
#include "Base/Rtl/Exe/ArchiveLocal.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <utility>

// Keeps an archive's changes in memory and publishes them to disk in ordered steps. A change marks
// the archive dirty and sets the modifying flag in the header; ArchiveFlush then writes the
// directory and MFT into an index slot and requests a flush. ExeArchiveNotify continues from
// there: the header pointing at the new MFT is written once that MFT is flushed, and the marker
// after the header's flush brings back STATE_READY. Changes made meanwhile stay dirty for a later
// flush, while a clean archive has its modifying flag cleared.
void ArchiveWriteHeaderTail(CArchiveMgr* archive)
{
    // After a failed write the header keeps pointing at the last MFT that was made durable.
    if (archive->m_writeFailed)
        return;
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    ArchiveHeaderStore(archive->m_header, bytes);
    archive->m_callbacks.writeAsync(archive->m_owner, 16, bytes + 16, ARCHIVE_HEADER_BYTES - 16);
}

void ArchiveMarkDirty(CArchiveMgr* archive)
{
    ASSERT_TEXT(archive->m_writable, "m_writable");
    archive->m_dirty = true;
    // Outside STATE_READY, m_header may already name an MFT that is not flushed yet, so a header
    // write here would publish it too early.
    if (archive->m_writeState == STATE_READY && !(archive->m_header.flags & HEADER_FLAG_MODIFYING))
    {
        archive->m_header.flags |= HEADER_FLAG_MODIFYING;
        ArchiveWriteHeaderTail(archive);
    }
}

namespace
{

// The mask needs a block size that is a power of two. With 512, 1000 bytes become (1000 + 511) &
// ~511 = 1024, and 0 stays 0.
uint64_t IRound(const CArchiveMgr* archive, uint64_t bytes)
{
    const uint64_t mask = archive->m_header.blockSize - 1;
    return (bytes + mask) & ~mask;
}

ArchiveIndexSlot* ISlotHolding(CArchiveMgr* archive, uint64_t offset, uint64_t size)
{
    // An empty directory has offset 0 and size 0, so its offset must not be compared with the
    // slots.
    if (!size)
        return nullptr;
    for (ArchiveIndexSlot& slot : archive->m_indexSlots)
        if (offset >= slot.offset && offset - slot.offset < slot.capacity)
            return &slot;
    return nullptr;
}

// Frees an extent of the old MFT or directory unless a slot owns it.
void IFreeIndexExtent(CArchiveMgr* archive, const MftEntry& entry)
{
    if (entry.size && !ISlotHolding(archive, entry.offset, entry.size))
        ArchiveSpaceFree(&archive->m_space, entry.offset, entry.size);
}

// The slot for the next copy (`need` bytes): one in turn that fits, else a new one. Of the slots
// too small for it, the one with the newest copy is kept and the others are freed.
ArchiveIndexSlot* ITakeIndexSlot(CArchiveMgr* archive, uint64_t need)
{
    const MftEntry& mft = archive->m_entryArray[INDEX_MFT];
    const ArchiveIndexSlot* current = ISlotHolding(archive, mft.offset, mft.size);
    TArray<ArchiveIndexSlot>& slots = archive->m_indexSlots;
    // The slot with the current MFT is passed over because the header on disk still points there.
    // With two slots that are large enough, the copies alternate between them.
    for (ArchiveIndexSlot& slot : slots)
        if (&slot != current && !slot.kept && slot.capacity >= need)
            return &slot;
    const ArchiveIndexSlot* newest = nullptr;
    // The signed difference keeps the order right when the generation wraps: 1 minus 0xFFFFFFFF
    // gives 2, so generation 1 counts as newer.
    for (const ArchiveIndexSlot& slot : slots)
        if (!slot.kept && slot.capacity < need &&
            (!newest || (int32_t)(slot.generation - newest->generation) > 0))
            newest = &slot;
    TArray<ArchiveIndexSlot> remaining;
    for (const ArchiveIndexSlot& slot : slots)
    {
        if (slot.kept || slot.capacity >= need)
            remaining.Add(slot);
        else if (&slot == newest)
            remaining.Add({slot.offset, slot.capacity, slot.generation, true});
        else
            ArchiveSpaceFree(&archive->m_space, slot.offset, slot.capacity);
    }
    // Twice the need leaves room to grow: a need of 2048 bytes with 512-byte blocks gets a slot of
    // 4096. Its generation stays 0 until ArchiveFlush stamps it.
    const uint64_t capacity = IRound(archive, 2 * need);
    remaining.Add({ArchiveSpaceAlloc(&archive->m_space, capacity), capacity, 0, false});
    slots = std::move(remaining);
    return &slots[slots.Count() - 1];
}

} // namespace

void ArchiveFlush(CArchiveMgr* archive)
{
    ASSERT_TEXT(archive->m_dirty, "m_dirty");
    ASSERT_TEXT(archive->m_writeState == STATE_READY, "m_writeState == STATE_READY");
    ASSERT_TEXT(archive->m_header.flags & HEADER_FLAG_MODIFYING, "HEADER_FLAG_MODIFYING");
    // Cleared at the start, so that a change made while the flush runs counts as new when
    // ExeArchiveNotify looks at it.
    archive->m_dirty = false;
    if (archive->m_writeFailed)
        return; // nothing more is written: the changes live in memory for this run only
    ArchiveSpaceBeginFlush(&archive->m_space);
    TArray<MftEntry>& entries = archive->m_entryArray;
    void* owner = archive->m_owner;

    // The new copy's slot; the old copy's extents outside a slot are freed.
    const TArray<ArchiveDirRecord>& records = archive->m_dir.m_records;
    const uint32_t dirBytes = records.Count() * 8;
    const uint32_t count = entries.Count();
    const uint32_t bytes = count * ARCHIVE_ENTRY_BYTES;
    // The slot holds the MFT first and the directory from the next block boundary. With 512-byte
    // blocks, a 1200-byte MFT and 10 directory records (80 bytes) need 1536 + 512 = 2048 bytes,
    // and the directory starts at 1536.
    ArchiveIndexSlot* slotTaken =
        ITakeIndexSlot(archive, IRound(archive, bytes) + IRound(archive, dirBytes));
    const uint64_t slot = slotTaken->offset;
    // Both calls must come before the entries are overwritten below, since these still hold the
    // old offsets and sizes.
    IFreeIndexExtent(archive, entries[INDEX_DIRECTORY]);
    IFreeIndexExtent(archive, entries[INDEX_MFT]);

    // The directory.
    {
        // The directory is done first because its entry, with offset and CRC, is part of the MFT
        // image.
        MftEntry& dirEntry = entries[INDEX_DIRECTORY];
        dirEntry.size = dirBytes;
        dirEntry.offset = 0;
        dirEntry.crc = 0;
        if (dirBytes)
        {
            TArray<uint8_t> image;
            image.SetCount(dirBytes);
            for (unsigned i = 0; i < records.Count(); ++i)
            {
                LeStore32(image.Ptr() + i * 8, records[i].fileId);
                LeStore32(image.Ptr() + i * 8 + 4, records[i].mftIndex);
            }
            dirEntry.offset = slot + IRound(archive, bytes);
            dirEntry.crc = CrcCompute(0, image.Ptr(), dirBytes);
            archive->m_callbacks.writeAsync(owner, dirEntry.offset, image.Ptr(), dirBytes);
        }
    }

    // The MFT.
    if (++archive->m_generation == 0)
        archive->m_generation = 1;
    slotTaken->generation = archive->m_generation;
    MftEntry& mftEntry = entries[INDEX_MFT];
    mftEntry.size = bytes;
    mftEntry.offset = slot;
    TArray<uint8_t> image;
    image.SetCount(bytes);
    uint8_t* p = image.Ptr();
    MemZero(p, ARCHIVE_ENTRY_BYTES);
    LeStore32(p, ARCHIVE_MFT_SIGNATURE);
    LeStore32(p + 4, archive->m_generation);
    LeStore32(p + 12, count);
    for (uint32_t i = 1; i < count; ++i)
        ArchiveEntryStore(entries[i], p + (size_t)i * ARCHIVE_ENTRY_BYTES);
    // The MFT's own entry stores this CRC and so cannot be covered by it: the sum takes entries 0
    // to 2, then entry 4 to the end, and the finished entry is stored afterwards. The table needs
    // at least 4 entries, or the second length would wrap.
    uint32_t crc = CrcCompute(0, p, 3 * ARCHIVE_ENTRY_BYTES);
    crc = CrcCompute(crc, p + 4 * ARCHIVE_ENTRY_BYTES, bytes - 4 * ARCHIVE_ENTRY_BYTES);
    mftEntry.crc = crc;
    ArchiveEntryStore(mftEntry, p + INDEX_MFT * ARCHIVE_ENTRY_BYTES);
    archive->m_callbacks.writeAsync(owner, mftEntry.offset, p, bytes);

    archive->m_header.mftOffset = mftEntry.offset;
    archive->m_header.mftBytes = bytes;
    archive->m_writeState = STATE_WAIT_MFT_FLUSH;
    archive->m_callbacks.flush(owner);
}

void ArchiveFlushIfAuto(CArchiveMgr* archive)
{
    if (archive->m_autoFlush && archive->m_dirty && archive->m_writeState == STATE_READY)
        ArchiveFlush(archive);
}

// The last entry is cut off the table; one further in becomes a zeroed hole listed in
// m_freeEntries, so the indexes of other streams stay valid. The directory and the chains are left
// to the caller.
void ArchiveFreeEntry(CArchiveMgr* archive, uint32_t index)
{
    TArray<MftEntry>& entries = archive->m_entryArray;
    ASSERT_TEXT(index >= INDEX_FIRST_FILE && index < entries.Count(), "index");
    if (entries[index].size)
        ArchiveSpaceFree(&archive->m_space, entries[index].offset, entries[index].size);
    entries[index] = MftEntry{};
    if (index + 1 == entries.Count())
        entries.SetCount(index);
    else
        archive->m_freeEntries.Add(index);
    if (archive->m_callbacks.entryFreed)
        archive->m_callbacks.entryFreed(archive->m_owner, index);
}

void ArchiveFreeChain(CArchiveMgr* archive, uint32_t head)
{
    uint32_t index = head;
    while (index)
    {
        // Read first, because freeing the entry zeroes it or cuts it off the table.
        const uint32_t next = archive->m_entryArray[index].nextStream;
        ArchiveFreeEntry(archive, index);
        index = next;
    }
}

// Reuses the most recently freed index before growing the table. Growing may move the entries, so
// hold no reference into the table across this call.
uint32_t ArchiveTakeEntry(CArchiveMgr* archive)
{
    TArray<MftEntry>& entries = archive->m_entryArray;
    while (archive->m_freeEntries.Count())
    {
        const uint32_t index = archive->m_freeEntries.Pop();
        if (index < entries.Count())
            return index;
    }
    return entries.Add(MftEntry{});
}

// Linked ids share one chain, so a write through one of them changes the stream for the others
// too. Returns the stream's index in the table.
uint32_t ExeArchiveWrite(CArchiveMgr* archive, uint32_t fileId, unsigned stream, const void* data,
                         uint32_t size, uint32_t extraBytes)
{
    ASSERT_TEXT(archive, "archive");
    ASSERT_TEXT(archive->m_writable, "m_writable");
    ASSERT_TEXT(fileId != FILE_ID_UNUSED, "fileId");
    ASSERT_TEXT(stream < 256, "stream < 256");
    ASSERT_TEXT(extraBytes <= size && extraBytes <= 0xFFFF, "extraBytes <= size");
    ASSERT_TEXT(data || !size, "data");
    if (!archive->m_dirty)
        ArchiveMarkDirty(archive);

    TArray<MftEntry>& entries = archive->m_entryArray;
    uint32_t index = ArchiveDirFind(&archive->m_dir, fileId);
    if (!index)
    {
        index = ArchiveTakeEntry(archive);
        entries[index] = MftEntry{};
        entries[index].flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
        entries[index].stream = (uint8_t)stream;
        ArchiveDirAdd(&archive->m_dir, fileId, index);
    }
    else
    {
        const uint32_t head = index;
        while (index && entries[index].stream != stream)
            index = entries[index].nextStream;
        if (!index)
        {
            index = ArchiveTakeEntry(archive);
            entries[index] = MftEntry{};
            entries[index].flags = FLAG_ENTRY_USED;
            entries[index].stream = (uint8_t)stream;
            // The new stream goes in right behind the head, so directory records keep pointing at
            // the head: A, B becomes A, C, B.
            entries[index].nextStream = entries[head].nextStream;
            entries[head].nextStream = index;
        }
    }

    MftEntry& entry = entries[index];
    if (entry.size)
        ArchiveSpaceFree(&archive->m_space, entry.offset, entry.size);
    entry.offset = size ? ArchiveSpaceAlloc(&archive->m_space, size) : 0;
    entry.size = size;
    entry.extraBytes = (uint16_t)extraBytes;
    entry.crc = size ? CrcCompute(0, data, size) : 0;
    if (size && !archive->m_writeFailed)
        archive->m_callbacks.writeAsync(archive->m_owner, entry.offset, data, size);
    ArchiveFlushIfAuto(archive);
    return index;
}

bool ExeArchiveDelete(CArchiveMgr* archive, uint32_t fileId)
{
    ASSERT_TEXT(archive, "archive");
    ASSERT_TEXT(archive->m_writable, "m_writable");
    ASSERT_TEXT(fileId != FILE_ID_UNUSED, "fileId");
    uint32_t freeIndex;
    // An unknown id leaves before the archive is marked dirty, so it causes no disk write.
    if (!ArchiveDirRemove(&archive->m_dir, fileId, &freeIndex))
        return false;
    if (freeIndex)
        ArchiveFreeChain(archive, freeIndex);
    if (!archive->m_dirty)
        ArchiveMarkDirty(archive);
    ArchiveFlushIfAuto(archive);
    return true;
}

bool ExeArchiveLink(CArchiveMgr* archive, uint32_t linkFileId, uint32_t existingFileId)
{
    ASSERT_TEXT(archive, "archive");
    ASSERT_TEXT(archive->m_writable, "m_writable");
    ASSERT_TEXT(linkFileId != FILE_ID_UNUSED && existingFileId != FILE_ID_UNUSED, "fileId");
    const uint32_t index = ArchiveDirFind(&archive->m_dir, existingFileId);
    if (!index)
        return false;
    // Linking an id to itself must stop here, or the removal below would take out the record being
    // linked to.
    if (linkFileId == existingFileId)
        return true;
    uint32_t freeIndex;
    ArchiveDirRemove(&archive->m_dir, linkFileId, &freeIndex);
    if (freeIndex)
        ArchiveFreeChain(archive, freeIndex);
    ArchiveDirAdd(&archive->m_dir, linkFileId, index);
    if (!archive->m_dirty)
        ArchiveMarkDirty(archive);
    ArchiveFlushIfAuto(archive);
    return true;
}

// Pending changes are flushed whichever way the switch is set. If a flush is already running, they
// follow at its end only with m_autoFlush on; otherwise they stay pending.
void ExeArchiveSetAutoFlush(CArchiveMgr* archive, bool on)
{
    ASSERT_TEXT(archive, "archive");
    archive->m_autoFlush = on;
    if (archive->m_dirty && archive->m_writeState == STATE_READY)
        ArchiveFlush(archive);
}

void ExeArchiveRequestRepair(CArchiveMgr* archive)
{
    ASSERT_TEXT(archive, "archive");
    ASSERT_TEXT(archive->m_writable, "m_writable");
    archive->m_header.flags |= HEADER_FLAG_REPAIR;
    // During STATE_WAIT_MFT_FLUSH the flag is set in memory only, and the header write that
    // follows carries it to disk.
    if (archive->m_writeState == STATE_READY)
        ArchiveWriteHeaderTail(archive);
}

void ExeArchiveNotify(CArchiveMgr* archive, unsigned code)
{
    ASSERT_TEXT(archive, "archive");
    if (code == ARCHIVE_NOTIFY_FLUSH && archive->m_writeState == STATE_WAIT_MFT_FLUSH)
    {
        ArchiveWriteHeaderTail(archive);
        archive->m_writeState = STATE_WAIT_HEADER_FLUSH;
        archive->m_callbacks.flush(archive->m_owner);
        archive->m_callbacks.marker(archive->m_owner);
    }
    else if (code == ARCHIVE_NOTIFY_MARKER && archive->m_writeState == STATE_WAIT_HEADER_FLUSH)
    {
        // Comes only after the header's flush; until then the header on disk may still lead to the
        // old extents, which must not be reused.
        ArchiveSpaceRelease(&archive->m_space);
        archive->m_writeState = STATE_READY;
        if (archive->m_dirty)
        {
            if (archive->m_autoFlush)
                ArchiveFlush(archive);
        }
        else
        {
            // If this last header write does not reach the disk, the file still reads as being
            // modified, although its MFT is complete.
            archive->m_header.flags &= ~HEADER_FLAG_MODIFYING;
            ArchiveWriteHeaderTail(archive);
        }
    }
}

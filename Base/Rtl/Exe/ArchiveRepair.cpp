// The archive's repair scan: find the newest MFT copy that loads (one naming bytes past the end
// of the file does not), then drop every file whose stored bytes fail their CRC and every entry
// that belongs to no file. Every file whose record and bytes check out is kept.
#include "Base/Rtl/Exe/ArchiveLocal.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace
{

void IProgress(CArchiveMgr* archive, uint64_t done, uint64_t total)
{
    if (archive->m_callbacks.progress)
        archive->m_callbacks.progress(done, total);
}

bool ILoadCandidate(CArchiveMgr* archive, uint64_t offset, uint64_t bytes, uint32_t* generation,
                    bool* chainRepair)
{
    return ArchiveLoadMft(archive, offset, bytes, generation, chainRepair) &&
           ArchiveLoadDirectory(archive);
}

// Scans the file for MFT copies and leaves the newest loaded. False when none loads.
bool IFindMft(CArchiveMgr* archive, uint8_t* buffer, uint64_t chunks, uint64_t total)
{
    const uint64_t fileSize = archive->m_fileSize;
    const uint32_t blockSize = archive->m_header.blockSize;
    bool found = false;
    uint64_t bestOffset = 0, bestBytes = 0, lastOffset = 0;
    uint32_t bestGeneration = 0;
    for (uint64_t chunk = 0; chunk < chunks; ++chunk)
    {
        IProgress(archive, chunk, total);
        const uint64_t base = chunk * ARCHIVE_REPAIR_CHUNK;
        const uint32_t bytes =
            (uint32_t)(fileSize - base < ARCHIVE_REPAIR_CHUNK ? fileSize - base
                                                              : ARCHIVE_REPAIR_CHUNK);
        archive->m_callbacks.readSync(archive->m_owner, base, buffer, bytes);
        for (uint32_t at = 0; at + ARCHIVE_ENTRY_BYTES <= bytes; at += blockSize)
        {
            const uint8_t* p = buffer + at;
            if (LeLoad32(p) != ARCHIVE_MFT_SIGNATURE || LeLoad32(p + 8) != 0 ||
                LeLoad32(p + 12) < INDEX_FIRST_FILE)
                continue;
            const uint64_t mftBytes = (uint64_t)LeLoad32(p + 12) * ARCHIVE_ENTRY_BYTES;
            uint32_t generation = 0;
            bool chainRepair = false;
            if (!ILoadCandidate(archive, base + at, mftBytes, &generation, &chainRepair))
            {
                lastOffset = ~(uint64_t)0; // the failed attempt left its partial state
                continue;
            }
            lastOffset = base + at;
            if (!found || (int32_t)(generation - bestGeneration) >= 1)
            {
                found = true;
                bestOffset = base + at;
                bestBytes = mftBytes;
                bestGeneration = generation;
            }
        }
    }
    if (!found)
        return false;
    if (lastOffset != bestOffset)
    {
        uint32_t generation = 0;
        bool chainRepair = false;
        if (!ILoadCandidate(archive, bestOffset, bestBytes, &generation, &chainRepair))
            return false;
    }
    archive->m_generation = bestGeneration;
    archive->m_header.mftOffset = bestOffset;
    archive->m_header.mftBytes = (uint32_t)bestBytes;
    return true;
}

// Frees a damaged entry's whole file: the chain from its head and every id naming the head.
void IDropFile(CArchiveMgr* archive, uint32_t index, const TArray<uint32_t>& prev)
{
    TArray<MftEntry>& entries = archive->m_entryArray;
    uint32_t head = index;
    unsigned steps = 0;
    while (!(entries[head].flags & FLAG_FIRST_STREAM) && prev[head] && steps++ < entries.Count())
        head = prev[head];
    if (!(entries[head].flags & FLAG_FIRST_STREAM))
    {
        ArchiveFreeEntry(archive, index); // an orphan: no file to drop
        return;
    }
    ArchiveDirRemoveEntry(&archive->m_dir, head);
    ArchiveFreeChain(archive, head);
}

} // namespace

bool ArchiveRepair(CArchiveMgr* archive, bool mftGood)
{
    const uint64_t fileSize = archive->m_fileSize;
    static_assert(ARCHIVE_REPAIR_CHUNK % 65536 == 0);
    ASSERT_TEXT(!(ARCHIVE_REPAIR_CHUNK % archive->m_header.blockSize), "!(0x100000 % blockSize)");
    uint8_t* buffer = (uint8_t*)ALLOC(ARCHIVE_REPAIR_CHUNK);
    const uint64_t chunks = (fileSize + ARCHIVE_REPAIR_CHUNK - 1) / ARCHIVE_REPAIR_CHUNK;
    const uint64_t scanSteps = chunks > 10 ? chunks : 10;
    const uint64_t total = (mftGood ? 0 : chunks) + scanSteps;

    if (!mftGood && !IFindMft(archive, buffer, chunks, total))
    {
        FREE(buffer);
        return false;
    }
    uint64_t done = mftGood ? 0 : chunks;

    // Heads of chains: the entry that links to each one.
    TArray<MftEntry>& entries = archive->m_entryArray;
    TArray<uint32_t> prev;
    prev.SetCountZero(entries.Count());
    TArray<uint8_t> reached;
    reached.SetCountZero(entries.Count());
    for (uint32_t i = INDEX_FIRST_FILE; i < entries.Count(); ++i)
    {
        if (entries[i].nextStream)
            prev[entries[i].nextStream] = i;
        if ((entries[i].flags & FLAG_ENTRY_USED) && (entries[i].flags & FLAG_FIRST_STREAM))
            for (uint32_t c = i; c && !reached[c]; c = entries[c].nextStream)
                reached[c] = 1;
    }

    // Entries that belong to no file are freed; they hold nothing anyone can read.
    for (uint32_t i = INDEX_FIRST_FILE; i < reached.Count(); ++i)
    {
        if (i < entries.Count() && (entries[i].flags & FLAG_ENTRY_USED) && !reached[i])
        {
            LogMsgW(LOG_ERROR, u"Freeing orphan entry %u", i);
            ArchiveFreeEntry(archive, i);
        }
    }

    const uint32_t count = entries.Count();
    uint64_t steps = 0;
    for (uint32_t i = INDEX_FIRST_FILE; i < entries.Count(); ++i)
    {
        const MftEntry entry = entries[i];
        if (entry.flags & FLAG_ENTRY_USED)
        {
            uint32_t crc = 0;
            if (entry.offset <= fileSize && entry.size <= fileSize - entry.offset)
            {
                for (uint32_t at = 0; at < entry.size;)
                {
                    const uint32_t piece = entry.size - at < ARCHIVE_REPAIR_CHUNK
                                               ? entry.size - at
                                               : ARCHIVE_REPAIR_CHUNK;
                    archive->m_callbacks.readSync(archive->m_owner, entry.offset + at, buffer,
                                                  piece);
                    crc = CrcCompute(crc, buffer, piece);
                    at += piece;
                }
            }
            if (crc != entry.crc)
            {
                LogMsgW(LOG_ERROR, u"Entry %u fails its CRC; its file is dropped", i);
                IDropFile(archive, i, prev);
            }
        }
        while (steps < scanSteps && (uint64_t)i * 65536 / count >= steps * 65536 / scanSteps)
        {
            ++steps;
            IProgress(archive, done + steps, total);
        }
    }
    IProgress(archive, total, total);
    FREE(buffer);
    return true;
}

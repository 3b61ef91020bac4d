// The archive's repair scan: find the newest MFT copy that loads, then drop every file whose
// stored bytes fail their CRC or lie past the end of a file cut short, and every entry that
// belongs to no file. An id whose file was dropped is given the newest older record of it whose
// bytes are whole, from the other copies the scan found. Every file whose record and bytes check
// out is kept.
#include "Base/Rtl/Exe/ArchiveLocal.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace
{

// An MFT copy that loads: where it lies and its generation.
struct ICopy
{
    uint64_t offset;
    uint64_t bytes;
    uint32_t generation;
};

void IProgress(CArchiveMgr* archive, uint64_t done, uint64_t total)
{
    if (archive->m_callbacks.progress)
        archive->m_callbacks.progress(done, total);
}

bool ILoadCandidate(CArchiveMgr* archive, uint64_t offset, uint64_t bytes, uint32_t* generation,
                    bool* chainRepair)
{
    return ArchiveLoadMft(archive, offset, bytes, generation, chainRepair, nullptr, true) &&
           ArchiveLoadDirectory(archive);
}

// Scans the file for MFT copies, lists those that load and leaves the newest loaded. False when
// none loads.
bool IFindMft(CArchiveMgr* archive, uint8_t* buffer, uint64_t chunks, uint64_t total,
              TArray<ICopy>* copies)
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
            copies->Add({base + at, mftBytes, generation});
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

// Frees a damaged entry's whole file: the chain from its head and every id naming the head, which
// are added to `lost`.
void IDropFile(CArchiveMgr* archive, uint32_t index, const TArray<uint32_t>& prev,
               TArray<uint32_t>* lost)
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
    const ArchiveDir& dir = archive->m_dir;
    if (head < dir.m_mftArray.Count())
        for (const ArchiveDirNode* node = dir.m_mftArray[head].head; node; node = node->nextInMft)
            lost->Add(node->fileId);
    ArchiveDirRemoveEntry(&archive->m_dir, head);
    ArchiveFreeChain(archive, head);
}

bool IInFile(const CArchiveMgr* archive, const MftEntry& entry)
{
    return entry.offset <= archive->m_fileSize && entry.size <= archive->m_fileSize - entry.offset;
}

// Whether an entry's stored bytes lie within the file and match its CRC.
bool IEntryWhole(const CArchiveMgr* archive, const MftEntry& entry, uint8_t* buffer)
{
    if (!IInFile(archive, entry))
        return false;
    uint32_t crc = 0;
    for (uint32_t at = 0; at < entry.size;)
    {
        const uint32_t piece =
            entry.size - at < ARCHIVE_REPAIR_CHUNK ? entry.size - at : ARCHIVE_REPAIR_CHUNK;
        archive->m_callbacks.readSync(archive->m_owner, entry.offset + at, buffer, piece);
        crc = CrcCompute(crc, buffer, piece);
        at += piece;
    }
    return crc == entry.crc;
}

// The extents in use, by start (whole blocks), to keep a restored file off them.
class IUsedExtents
{
public:
    explicit IUsedExtents(const CArchiveMgr* archive) : m_mask(archive->m_header.blockSize - 1)
    {
        for (uint32_t i = 1; i < archive->m_entryArray.Count(); ++i)
            Add(archive->m_entryArray[i]);
    }
    void Add(const MftEntry& entry)
    {
        if (entry.size)
            m_ends[entry.offset] = End(entry);
    }
    bool Overlaps(const MftEntry& entry) const
    {
        if (!entry.size)
            return false;
        const auto after = m_ends.lower_bound(End(entry));
        return after != m_ends.begin() && std::prev(after)->second > entry.offset;
    }

private:
    uint64_t End(const MftEntry& entry) const
    {
        return entry.offset + ((entry.size + m_mask) & ~m_mask);
    }

    uint64_t m_mask;
    std::map<uint64_t, uint64_t> m_ends;
};

// Copies an older copy's chain into the archive when every entry of it is whole and free of the
// extents in use; the new head, or 0.
uint32_t IRestoreChain(CArchiveMgr* archive, const CArchiveMgr& older, uint32_t head,
                       IUsedExtents* used, uint8_t* buffer)
{
    TArray<uint32_t> chain;
    for (uint32_t c = head; c && chain.Count() <= older.m_entryArray.Count();
         c = older.m_entryArray[c].nextStream)
    {
        const MftEntry& entry = older.m_entryArray[c];
        if (used->Overlaps(entry) || !IEntryWhole(archive, entry, buffer))
            return 0;
        chain.Add(c);
    }
    TArray<uint32_t> taken;
    for (uint32_t c : chain)
    {
        const uint32_t index = ArchiveTakeEntry(archive);
        archive->m_entryArray[index] = older.m_entryArray[c];
        archive->m_entryArray[index].nextStream = 0;
        if (taken.Count())
            archive->m_entryArray[taken[taken.Count() - 1]].nextStream = index;
        used->Add(older.m_entryArray[c]);
        taken.Add(index);
    }
    return taken[0];
}

// Gives each lost id the newest older record of it whose bytes are whole: the copies are tried
// from the newest down.
void IRestoreLost(CArchiveMgr* archive, TArray<ICopy>* copies, TArray<uint32_t>* lost,
                  uint8_t* buffer)
{
    const uint32_t newest = archive->m_generation;
    std::sort(copies->begin(), copies->end(),
              [newest](const ICopy& a, const ICopy& b)
              { return newest - a.generation < newest - b.generation; });
    IUsedExtents used(archive);
    for (const ICopy& copy : *copies)
    {
        if (!lost->Count())
            break;
        if (copy.offset == archive->m_header.mftOffset)
            continue;
        CArchiveMgr older;
        older.m_header.blockSize = archive->m_header.blockSize;
        older.m_fileSize = archive->m_fileSize;
        older.m_callbacks = archive->m_callbacks;
        older.m_callbacks.entryFreed = nullptr;
        older.m_owner = archive->m_owner;
        uint32_t generation = 0;
        bool chainRepair = false;
        if (!ILoadCandidate(&older, copy.offset, copy.bytes, &generation, &chainRepair))
            continue;
        TArray<uint32_t> still;
        std::map<uint32_t, uint32_t> restored; // older head -> new head
        for (uint32_t id : *lost)
        {
            const uint32_t head = ArchiveDirFind(&older.m_dir, id);
            uint32_t newHead = 0;
            if (head)
            {
                const auto found = restored.find(head);
                newHead = found != restored.end()
                              ? found->second
                              : IRestoreChain(archive, older, head, &used, buffer);
                restored[head] = newHead;
            }
            if (!newHead)
            {
                still.Add(id);
                continue;
            }
            ArchiveDirAdd(&archive->m_dir, id, newHead);
            LogMsgW(LOG_ERROR, u"File 0x%x keeps its record of generation %u", id, generation);
        }
        *lost = std::move(still);
    }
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

    TArray<ICopy> copies;
    if (!mftGood && !IFindMft(archive, buffer, chunks, total, &copies))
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
    TArray<uint32_t> lost;
    for (uint32_t i = INDEX_FIRST_FILE; i < entries.Count(); ++i)
    {
        const MftEntry entry = entries[i];
        if (entry.flags & FLAG_ENTRY_USED)
        {
            if (!IInFile(archive, entry))
            {
                LogMsgW(LOG_ERROR, u"Entry %u lies past the end of the file; its file is dropped",
                        i);
                IDropFile(archive, i, prev, &lost);
            }
            else if (!IEntryWhole(archive, entry, buffer))
            {
                LogMsgW(LOG_ERROR, u"Entry %u fails its CRC; its file is dropped", i);
                IDropFile(archive, i, prev, &lost);
            }
        }
        while (steps < scanSteps && (uint64_t)i * 65536 / count >= steps * 65536 / scanSteps)
        {
            ++steps;
            IProgress(archive, done + steps, total);
        }
    }
    IRestoreLost(archive, &copies, &lost, buffer);
    IProgress(archive, total, total);
    FREE(buffer);
    // A copy loaded from a cut file counted the space of the files past the cut, which are gone.
    return ArchiveRebuildSpace(archive, fileSize);
}

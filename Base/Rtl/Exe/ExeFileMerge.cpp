// Archive merge: copies the source's stored files that the destination lacks, in stored form,
// reading the source front to back, and gives the copies the source's ids.
//
// A file whose streams the destination holds only in part gets the missing streams added to the
// destination's file of that id, so nothing the destination held is dropped. A file the
// destination lacks is copied under a temporary id (its highest id with bit 31 set) and linked to
// its real ids only when its last stream is in; a cancelled merge leaves such copies under the
// temporary id and the real ids untouched.
#include "Base/Rtl/Exe/ExeFileLocal.h"

#include "Base/Rtl/Err.h"

#include <algorithm>

namespace
{

constexpr uint8_t MARK_COPY = 1;
constexpr uint8_t MARK_LAST = 2;
constexpr uint32_t TEMP_ID_BIT = 0x80000000;
constexpr unsigned MERGE_THROTTLE = 0x4000000;

bool ILessByIdStream(const ArchiveEnumRecord& a, const ArchiveEnumRecord& b)
{
    if (a.lowestFileId != b.lowestFileId)
        return a.lowestFileId < b.lowestFileId;
    return a.stream < b.stream;
}

bool IHasId(CExeArchive* archive, uint32_t fileId)
{
    uint32_t lowest, highest;
    return ExeFileGetLinkRange(archive, fileId, &lowest, &highest) != 0;
}

// Whether the destination holds a file whose lowest id is `lowest`, the file the plan matched.
// An id that is only a link of another file (named by a lower id too) does not count: writing
// through it would change that other file.
bool IHoldsFile(CExeArchive* archive, uint32_t lowest)
{
    uint32_t low, high;
    return ExeFileGetLinkRange(archive, lowest, &low, &high) && low == lowest;
}

// Whether two ids name the same stored stream.
bool ISameStream(CExeArchive* archive, uint32_t a, uint32_t b, unsigned stream)
{
    CritSectScope scope(&g_fileLock);
    const uint32_t index = ExeArchiveFindStream(archive->m_archiveMgr, a, stream);
    return index && index == ExeArchiveFindStream(archive->m_archiveMgr, b, stream);
}

} // namespace

int ExeFileMergeArchives(CExeArchive* source, CExeArchive* dest, TArray<ArchiveEnumRecord>* records,
                         ExeFileMergeProgress progress, void* context, int* cancelled)
{
    ASSERT_TEXT(source, "source");
    ASSERT_TEXT(dest, "dest");
    ASSERT_TEXT(progress, "progress");
    ASSERT_TEXT(cancelled, "cancelled");
    ASSERT_TEXT(records && records->Count(), "records->Count()");
    *cancelled = 0;

    // Plan: what the destination already holds, by (lowest id, stream).
    TArray<ArchiveEnumRecord> held;
    ExeFileEnumerate(dest, &held);
    std::sort(held.begin(), held.end(), ILessByIdStream);
    std::sort(records->begin(), records->end(), ILessByIdStream);
    uint64_t total = 0;
    unsigned d = 0;
    for (ArchiveEnumRecord& record : *records)
    {
        record.marks = MARK_COPY;
        while (d < held.Count() && ILessByIdStream(held[d], record))
            ++d;
        if (d < held.Count() && held[d].lowestFileId == record.lowestFileId &&
            held[d].stream == record.stream)
            record.marks = 0;
        else
            total += record.size;
    }
    // Each file's last record in reading order (the highest offset) finishes the file.
    for (unsigned i = 0; i < records->Count();)
    {
        unsigned end = i, last = i;
        while (end < records->Count() &&
               (*records)[end].highestFileId == (*records)[i].highestFileId &&
               (*records)[end].lowestFileId == (*records)[i].lowestFileId)
        {
            if ((*records)[end].offset >= (*records)[last].offset)
                last = end;
            ++end;
        }
        (*records)[last].marks |= MARK_LAST;
        i = end;
    }
    // A file the destination lacks starts from an empty temporary id (an earlier, cancelled
    // merge may have left streams there).
    for (unsigned i = 0; i < records->Count(); ++i)
    {
        const ArchiveEnumRecord& record = (*records)[i];
        const bool firstOfFile = !i || (*records)[i - 1].lowestFileId != record.lowestFileId;
        if (firstOfFile && (record.marks & MARK_COPY) && !IHoldsFile(dest, record.lowestFileId))
        {
            bool anyCopy = false;
            for (unsigned j = i;
                 j < records->Count() && (*records)[j].lowestFileId == record.lowestFileId; ++j)
                anyCopy = anyCopy || ((*records)[j].marks & MARK_COPY);
            if (anyCopy)
                ExeFileDelete(dest, record.highestFileId | TEMP_ID_BIT);
        }
    }
    std::stable_sort(records->begin(), records->end(),
                     [](const ArchiveEnumRecord& a, const ArchiveEnumRecord& b)
                     { return a.offset < b.offset; });

    // Copy.
    ExeFileSetAutoFlush(dest, 0);
    ExeFileSetThrottle(MERGE_THROTTLE);
    uint64_t done = 0;
    uint64_t previousOffset = 0;
    TArray<uint8_t> stored;
    for (ArchiveEnumRecord& record : *records)
    {
        ASSERT_TEXT(record.offset >= previousOffset, "record.offset >= previousOffset");
        previousOffset = record.offset;
        const uint32_t lowest = record.lowestFileId;
        const uint32_t highest = record.highestFileId;
        const uint32_t temp = highest | TEMP_ID_BIT;
        // Streams of a file the destination already has (by its lowest id) go straight into it.
        // Any other file is copied whole under the temporary id; linking its ids at the end takes
        // them away from a file of the destination that shared them.
        const bool inPlace = IHoldsFile(dest, lowest);
        if (record.marks & MARK_COPY)
        {
            uint32_t extraBytes = 0;
            if (ExeFileStreamReadStored(source, highest, record.stream, &stored, &extraBytes))
                ExeFileStreamWriteStored(dest, inPlace ? lowest : temp, record.stream, stored.Ptr(),
                                         stored.Count(), extraBytes);
            done += record.size;
            if (!progress(context, done, total))
            {
                *cancelled = 1;
                break;
            }
        }
        if (record.marks & MARK_LAST)
        {
            if (!inPlace)
            {
                if (IHasId(dest, temp))
                {
                    ExeFileLink(dest, lowest, temp);
                    if (highest != lowest)
                        ExeFileLink(dest, highest, temp);
                    ExeFileDelete(dest, temp);
                }
            }
            else if (highest != lowest && !ISameStream(dest, lowest, highest, record.stream))
                ExeFileLink(dest, highest, lowest);
        }
    }
    ExeFileSetThrottle(0);
    ExeFileSetAutoFlush(dest, 1);
    return *cancelled ? 0 : 1;
}

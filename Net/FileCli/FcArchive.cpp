// The file client's archive writer: presence checks with the choice of a delta source, work
// records and their queues, verification, expansion, the write and link, saved copies, the
// sweep of old versions.
#include "Net/FileCli/FcArchive.h"

#include "Base/Compress/Cmp.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeIdle.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Event.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcLocal.h"
#include "Net/FileCli/FileCli.h"

#include <algorithm>
#include <atomic>

namespace
{

constexpr uint32_t BLOAT_UNCLASSIFIED = 0x80000000;
constexpr uint32_t BLOAT_CLIENT_CONTEXT = 0x1;
constexpr uint32_t BLOAT_MAY_DEFER = 0x2;
constexpr uint32_t FCARCHIVE_DEPEND_FIRST = 4096; // the dependency table's base ids
constexpr uint32_t FCARCHIVE_MAX_FILE_BYTES = 0x3F00000;
// With 1000 output bytes the packed form is kept only at 992 bytes or less.
constexpr uint32_t FCARCHIVE_PACKED_SAVING = 8; // what storing compressed must save (the size trailer)

// What became of a record in IProcess: idle ends the pass with the record left in place, finished
// deletes it, wait ends the pass and asks for another, and needs-client moves it to the foreground
// queue.
enum ProcessResult : int
{
    PROCESS_IDLE = 0,
    PROCESS_FINISHED = 1,
    PROCESS_WAIT = 2,
    PROCESS_NEEDS_CLIENT = 3,
};

enum PassResult : int
{
    PASS_IDLE = 0,
    PASS_WAIT = 2,
    PASS_FINISHED = 3,
};

// One awaited or arrived file, keyed by file id. While compressedBytes is nonzero, data holds the
// bytes as they came; once it is 0, data holds the decompressed file. After a failed check the
// record stays, emptied, to take the next arrival.
struct FcWork : THashKeyVal<uint32_t>
{
    TLink workLink;
    unsigned priority = 0;
    THashLink hashLink;
    uint32_t baseId = 0;
    uint32_t deltaFileId = 0;
    CExeStream* deltaStream = nullptr; // the delta source's stream 0, opened for reading
    CExeStream* savedStream = nullptr; // stream 255, opened for reading
    bool savedDataOnDisk = false;
    uint32_t checksum = 0;
    uint32_t outputBytes = 0;
    uint32_t compressedBytes = 0; // 0 once decompressed
    void* incrementalBloat = nullptr;
    bool hasData = false;
    bool foreground = false;
    TLink verifyLink;           // waiting for a worker to decompress and verify it
    bool verifyRunning = false; // a worker is at it; the writer leaves the record alone
    bool marker = false;
    TArray<uint8_t> data;
    TArray<uint8_t> expanded;
    TArray<uint8_t> packed; // the verified file as it came, when it can be stored so
    uint32_t bloatFlags = BLOAT_UNCLASSIFIED;

    uint32_t FileId() const { return GetValue(); }
};

// A queue ordered by priority (2 first) and arrival: every group ends with its marker.
struct WorkQueue
{
    TList<FcWork> list{LinkOffsetOf(&FcWork::workLink)};
    FcWork ends[FILECLI_NUM_PRIORITY];

    void Init()
    {
        if (ends[0].workLink.IsLinked())
            return;
        // The highest priority is linked first, so inserting in front of ends[p] puts a record at
        // the tail of its own group.
        for (unsigned p = FILECLI_NUM_PRIORITY; p-- > 0;)
        {
            ends[p].marker = true;
            list.Link(&ends[p], LIST_LINK_BEFORE);
        }
    }
    void Insert(FcWork* work) { list.Link(work, LIST_LINK_BEFORE, &ends[work->priority]); }
    FcWork* NextRecord(FcWork* from)
    {
        for (FcWork* w = from ? list.Next(from) : list.Head(); w; w = list.Next(w))
            if (!w->marker)
                return w;
        return nullptr;
    }
    bool IsEmpty() { return !NextRecord(nullptr); }
};

// Guards the records, queues and archive pointers. Callers may hold the request lock when they
// take it, so code here must let go of it before calling FileCli functions that take the request
// lock.
CritSect s_writerLock = CRITSECT_STATIC_INIT;
THash<FcWork, THashKeyVal<uint32_t>> s_records;
WorkQueue s_queues[2]; // background, foreground
WorkQueue& s_background = s_queues[0];
WorkQueue& s_foreground = s_queues[1];
HArchive s_archiveHandle;
HArchive s_staticHandle;
CExeArchive* s_archive;
CExeArchive* s_static;
EventContext* s_clientContext;
ExeTimer* s_writerTimer;
std::atomic<unsigned> s_threshold;
std::atomic<bool> s_defer;
// Allows one pass at a time, over timer, client poll and drain. A pass lets go of the lock in the
// middle of a record, and this flag keeps another pass from working on or deleting that record.
std::atomic<bool> s_passRunning{false};
// Arrivals decompressed and verified by idle I/O workers, beside the writer's own pass.
TList<FcWork> s_verifyQueue(LinkOffsetOf(&FcWork::verifyLink));
unsigned s_verifyRunning;
bool s_verifyOn;
std::atomic<const FcBloater*> s_bloater{nullptr};

// Runs a call with the writer lock released (the caller holds it once).
template <typename Call> auto IWriterUnlocked(Call call)
{
    // One leave opens a recursive lock only if it was entered once. The destructor of Relock takes
    // it again after the call's result is made.
    CritSectLeave(&s_writerLock);
    struct Relock
    {
        ~Relock() { CritSectEnter(&s_writerLock); }
    } relock;
    return call();
}

void IWriterInit()
{
    if (s_records.SlotCount())
        return;
    s_records.Init(LinkOffsetOf(&FcWork::hashLink), 1024);
    s_records.SetGrowLimit(1u << 16);
    s_background.Init();
    s_foreground.Init();
}

FcWork* IFindWork(uint32_t fileId)
{
    return s_records.Find(HashKey4Bytes(&fileId), THashKeyVal<uint32_t>(fileId));
}

void IKick()
{
    if (s_writerTimer)
        ExeTimerSet(s_writerTimer, 0, 0);
}

bool IOnClientContext()
{
    return s_clientContext && PropContextGet() && PropGetSlot(PROP_SLOT_EVENT) == s_clientContext;
}

// Moves a record to the tail of a priority's group in its queue.
void IMove(FcWork* work, unsigned priority)
{
    work->priority = priority;
    (work->foreground ? s_foreground : s_background).Insert(work);
}

void IDemote(uint32_t id)
{
    // Linked under the kept id first, so that the file is never without an id.
    ExeFileLink(s_archive, id | FCARCHIVE_KEPT_BIT, id);
    ExeFileDelete(s_archive, id);
}

// The older version of the file's base id that a download may use as its delta source; ids that
// stand in the way are deleted, plain ids of other versions demoted to kept ones.
uint32_t IFindDeltaSource(uint32_t fileId, uint32_t baseId)
{
    // Example: file 250 with base 100 is wanted, and the archive has 200 linked with 100. Both ids
    // are plain and neither is 250, so both are demoted. The next round finds no plain 100, moves
    // to its kept id, sees the kept 200 as the highest and returns 200. Each repeated round has
    // removed an id or moved to the kept key.
    uint32_t key = baseId;
    for (;;)
    {
        uint32_t lo, hi;
        if (!ExeFileGetLinkRange(s_archive, key, &lo, &hi))
        {
            if (key == baseId)
            {
                key = baseId | FCARCHIVE_KEPT_BIT;
                continue;
            }
            return 0;
        }
        if (!(lo & FCARCHIVE_KEPT_BIT) && lo < baseId)
        {
            ExeFileDelete(s_archive, lo);
            continue;
        }
        if (!(hi & FCARCHIVE_KEPT_BIT) && hi > fileId)
        {
            ExeFileDelete(s_archive, hi);
            continue;
        }
        const bool demoteLo = !(lo & FCARCHIVE_KEPT_BIT) && lo != fileId;
        const bool demoteHi = !(hi & FCARCHIVE_KEPT_BIT) && hi != fileId && hi != lo;
        if (demoteLo || demoteHi)
        {
            if (demoteLo)
                IDemote(lo);
            if (demoteHi)
                IDemote(hi);
            continue;
        }
        if (hi == fileId)
            return 0;
        // An id without stream 0 has no contents to build on.
        if (!ExeFileIdExists(s_archive, hi, 0))
        {
            ExeFileDelete(s_archive, hi);
            continue;
        }
        // The newest older version is tried first. The result is the plain id, and callers add
        // FCARCHIVE_KEPT_BIT to open it.
        const uint32_t hiPlain = hi & ~FCARCHIVE_KEPT_BIT;
        const uint32_t loPlain = lo & ~FCARCHIVE_KEPT_BIT;
        if (hiPlain < fileId)
            return hiPlain;
        if (loPlain < fileId)
            return loPlain;
        return 0;
    }
}

// Present means that the ids linked to the file run exactly from baseId to fileId and that stream
// 0 is there. A file written but not yet linked to its base id, or one with only a saved copy, is
// not present.
bool IPresentIn(CExeArchive* archive, uint32_t fileId, uint32_t baseId)
{
    uint32_t lo, hi;
    return archive && ExeFileGetLinkRange(archive, fileId, &lo, &hi) && lo == baseId && hi == fileId &&
           ExeFileIdExists(archive, fileId, 0);
}

// The delta stream was opened under deltaFileId, so call this before changing that field.
void ICloseStreams(FcWork* work)
{
    if (work->deltaStream)
        ExeFileStreamClose(s_archive, work->deltaFileId | FCARCHIVE_KEPT_BIT, 0, &work->deltaStream);
    if (work->savedStream)
        ExeFileStreamClose(s_archive, work->FileId(), FCARCHIVE_SAVED_STREAM, &work->savedStream);
}

void IFreeData(FcWork* work)
{
    // An idle worker must not pick up a record whose data is gone.
    work->verifyLink.Unlink();
    work->data.Clear();
    work->expanded.Clear();
    work->packed.Clear();
    work->hasData = false;
}

// Writes the data as the saved copy (stream 255) and frees it.
void ISaveCompressed(FcWork* work)
{
    if (!work->hasData || !s_archive)
    {
        IFreeData(work);
        return;
    }
    // A decompressed file that came plain-compressed is saved in that form again.
    const bool packed = work->packed.Count() != 0;
    const TArray<uint8_t>& bytes = packed ? work->packed : work->data;
    const uint32_t length = bytes.Count();
    // The layout is the data, zeros up to a multiple of 4, then checksum, output size and
    // compressed size as little-endian words. For 10 bytes of data the trailer starts at 12. A
    // compressed size of 0 says that the data is already decompressed.
    const uint32_t padded = (length + 3) & ~3u;
    TArray<uint8_t> copy;
    copy.SetCountZero(padded + FCARCHIVE_SAVED_TRAILER_BYTES);
    MemCopy(copy.Ptr(), bytes.Ptr(), length);
    LeStore32(copy.Ptr() + padded, work->checksum);
    LeStore32(copy.Ptr() + padded + 4, work->outputBytes);
    LeStore32(copy.Ptr() + padded + 8, packed ? length : work->compressedBytes);
    CExeStream* stream = nullptr;
    ExeFileStreamWrite(s_archive, work->FileId(), FCARCHIVE_SAVED_STREAM, copy.Ptr(), copy.Count(), 1, &stream);
    ExeFileStreamClose(s_archive, work->FileId(), FCARCHIVE_SAVED_STREAM, &stream);
    work->savedDataOnDisk = true;
    IFreeData(work);
}

bool IVerify(const uint8_t* data, uint32_t bytes, uint32_t fileId, uint32_t checksum)
{
    uint8_t id[4];
    LeStore32(id, fileId);
    // The checksum runs on over the file id, so correct bytes under the wrong id fail too.
    return CrcCompute(CrcCompute(0, data, bytes), id, sizeof(id)) == checksum;
}

// An idle worker's share: decompresses and verifies one arrival that needs no delta. A file that
// fails is left as it came; the writer's own pass fails it again and fetches it anew.
uint32_t IVerifyIdle(uint32_t, unsigned)
{
    FcWork* work;
    {
        CritSectScope lock(&s_writerLock);
        work = s_verifyQueue.Head();
        if (!work)
            return EXE_IDLE_NO_DEADLINE;
        s_verifyQueue.Unlink(work);
        // While this is set IProcess leaves the record alone, which lets the worker read it
        // without the lock. FcArchiveStop waits for s_verifyRunning to reach 0 before it drains
        // the queues.
        work->verifyRunning = true;
        ++s_verifyRunning;
    }
    TArray<uint8_t> output;
    output.SetCount(work->outputBytes);
    const bool ok =
        CmpDecompress(output.Ptr(), work->outputBytes, work->data.Ptr(), work->compressedBytes, nullptr, 0) &&
        IVerify(output.Ptr(), work->outputBytes, work->FileId(), work->checksum);
    bool more;
    {
        CritSectScope lock(&s_writerLock);
        if (ok)
        {
            if (work->compressedBytes + FCARCHIVE_PACKED_SAVING <= work->outputBytes)
                work->packed = static_cast<TArray<uint8_t>&&>(work->data);
            work->data = static_cast<TArray<uint8_t>&&>(output);
            // A size of 0 lets the writer's pass skip IDecompress.
            work->compressedBytes = 0;
        }
        work->verifyRunning = false;
        --s_verifyRunning;
        more = !s_verifyQueue.IsEmpty();
        IKick();
    }
    return more ? 0 : EXE_IDLE_NO_DEADLINE;
}

// The file failed its check: nothing of it is kept, and it is fetched again (without a delta).
void IRefetch(FcWork* work, const char* why)
{
    LogMsg(LOG_ERROR, "FcArchive: file %#x:%#x %s; fetching it again", work->FileId(), work->baseId, why);
    // The record is emptied in full, since FcArchiveStore refuses one that still has data, a saved
    // copy or expansion state. With deltaFileId 0 the next request is for the whole file.
    ICloseStreams(work);
    IFreeData(work);
    work->incrementalBloat = nullptr;
    work->bloatFlags = BLOAT_UNCLASSIFIED;
    if (work->savedDataOnDisk)
    {
        work->savedDataOnDisk = false;
        ExeFileDelete(s_archive, work->FileId());
    }
    work->deltaFileId = 0;
    const uint32_t fileId = work->FileId(), baseId = work->baseId;
    IWriterUnlocked([&] { FileCliRetryFile(fileId, baseId); });
}

// Reads the saved copy into the record: PROCESS_WAIT while the read runs, PROCESS_IDLE when the
// copy is gone or bad, else -1 (go on).
int IReadSaved(FcWork* work)
{
    const uint32_t fileId = work->FileId();
    if (!work->savedStream &&
        !ExeFileStreamOpen(s_archive, fileId, FCARCHIVE_SAVED_STREAM, FILE_OPEN_READ, &work->savedStream))
    {
        // FcArchiveCheck now no longer reports the file as pending, so the pump can ask a server
        // for it.
        work->savedDataOnDisk = false;
        return PROCESS_IDLE;
    }
    if (!ExeFileStreamIsReady(s_archive, fileId, FCARCHIVE_SAVED_STREAM, work->savedStream))
        return PROCESS_WAIT;
    unsigned bytes = 0;
    const uint8_t* copy =
        (const uint8_t*)ExeFileStreamLock(s_archive, fileId, FCARCHIVE_SAVED_STREAM, work->savedStream, &bytes);
    // A trailer without data is not a copy; the test also keeps the subtraction below from
    // wrapping.
    bool valid = bytes > FCARCHIVE_SAVED_TRAILER_BYTES;
    if (valid)
    {
        const uint8_t* trailer = copy + bytes - FCARCHIVE_SAVED_TRAILER_BYTES;
        work->checksum = LeLoad32(trailer);
        work->outputBytes = LeLoad32(trailer + 4);
        work->compressedBytes = LeLoad32(trailer + 8);
        const uint32_t length = work->compressedBytes ? work->compressedBytes : work->outputBytes;
        valid = length && length <= bytes - FCARCHIVE_SAVED_TRAILER_BYTES &&
                work->outputBytes <= FCARCHIVE_MAX_FILE_BYTES && work->compressedBytes <= work->outputBytes;
        // Decompressed data gets its check here because IDecompress is skipped for it; compressed
        // data is checked there.
        if (valid && !work->compressedBytes)
            valid = IVerify(copy, length, fileId, work->checksum);
        if (valid)
        {
            work->data.Clear();
            work->data.Append(copy, length);
            work->hasData = true;
        }
    }
    ExeFileUnlock(copy);
    ExeFileStreamClose(s_archive, fileId, FCARCHIVE_SAVED_STREAM, &work->savedStream);
    if (!valid)
    {
        IRefetch(work, "has a bad saved copy");
        return PROCESS_IDLE;
    }
    return -1;
}

// The old table's base ids that the new one no longer lists go, in every form.
void IDropRetiredTableIds(const uint8_t* oldTable, unsigned oldBytes, const uint8_t* newTable, unsigned newBytes)
{
    TArray<FcDepPair> oldPairs, newPairs;
    if (!FcDepParsePairs(oldBytes, oldTable, &oldPairs) || !FcDepParsePairs(newBytes, newTable, &newPairs))
        return;
    auto byBase = [](const FcDepPair& a, const FcDepPair& b) { return a.baseId < b.baseId; };
    std::sort(oldPairs.begin(), oldPairs.end(), byBase);
    std::sort(newPairs.begin(), newPairs.end(), byBase);
    // Both lists are sorted by base id, so n only moves forward. Old bases 10, 20, 30 against new
    // 10, 30 drop 20, together with its file id and the kept forms of both. If either table does
    // not parse, nothing is deleted.
    const FcDepPair* n = newPairs.begin();
    for (const FcDepPair& old : oldPairs)
    {
        while (n != newPairs.end() && n->baseId < old.baseId)
            ++n;
        if (n != newPairs.end() && n->baseId == old.baseId)
            continue;
        ExeFileDelete(s_archive, old.fileId);
        ExeFileDelete(s_archive, old.baseId);
        ExeFileDelete(s_archive, old.fileId | FCARCHIVE_KEPT_BIT);
        ExeFileDelete(s_archive, old.baseId | FCARCHIVE_KEPT_BIT);
    }
}

// Decompresses and verifies: -1 to go on, or a process result.
int IDecompress(FcWork* work)
{
    const uint32_t deltaId = work->deltaFileId | FCARCHIVE_KEPT_BIT;
    if (work->deltaFileId)
    {
        if (!work->deltaStream && !ExeFileStreamOpen(s_archive, deltaId, 0, FILE_OPEN_READ, &work->deltaStream))
        {
            LogMsg(LOG_ERROR, "FcArchive: the delta source %#x of file %#x is gone", work->deltaFileId,
                   work->FileId());
            // The work goes on without the source; if the check then fails, IRefetch asks for the
            // whole file.
            work->deltaFileId = 0;
        }
        else if (!ExeFileStreamIsReady(s_archive, deltaId, 0, work->deltaStream))
            return PROCESS_WAIT;
    }
    // The sizes came with the file, so they are bounded before output is allocated: at most
    // 0x3F00000 bytes, which is 63 MiB.
    bool ok = work->compressedBytes <= work->outputBytes && work->outputBytes <= FCARCHIVE_MAX_FILE_BYTES;
    TArray<uint8_t> output;
    if (ok)
        IWriterUnlocked(
            [&]
            {
                unsigned oldBytes = 0;
                const uint8_t* old = nullptr;
                if (work->deltaStream)
                    old = (const uint8_t*)ExeFileStreamLock(s_archive, deltaId, 0, work->deltaStream, &oldBytes);
                output.SetCount(work->outputBytes);
                ok = CmpDecompress(output.Ptr(), work->outputBytes, work->data.Ptr(), work->compressedBytes,
                                   oldBytes ? old : nullptr, oldBytes) &&
                     IVerify(output.Ptr(), work->outputBytes, work->FileId(), work->checksum);
                // The delta source of a dependency table is an older version of it, and this is
                // where both versions are in memory together.
                if (ok && old && work->baseId >= FCARCHIVE_DEPEND_FIRST &&
                    work->baseId <= FILECLI_BASE_DEPEND_TABLE)
                    IDropRetiredTableIds(old, oldBytes, output.Ptr(), output.Count());
                if (old)
                    ExeFileUnlock(old);
            });
    if (!ok)
    {
        IRefetch(work, "failed its check");
        return PROCESS_IDLE;
    }
    // Came without a delta and compressed well enough: the archive may store it as it came.
    if (!work->deltaStream && work->compressedBytes + FCARCHIVE_PACKED_SAVING <= work->outputBytes)
        work->packed = static_cast<TArray<uint8_t>&&>(work->data);
    work->data = static_cast<TArray<uint8_t>&&>(output);
    work->compressedBytes = 0;
    return -1;
}

// Expands (all at once, or one step) and writes the file: a process result.
int IExpandAndWrite(FcWork* work, bool defer, bool force)
{
    const uint32_t fileId = work->FileId();
    const bool dependTable = work->baseId >= FCARCHIVE_DEPEND_FIRST && work->baseId <= FILECLI_BASE_DEPEND_TABLE;
    // Runs on the first step only. Deleting the file id also removes the saved copy in stream 255,
    // so from here on the file is only in memory until it is written.
    if (!work->incrementalBloat)
    {
        ICloseStreams(work);
        work->deltaFileId = 0;
        work->savedDataOnDisk = false;
        ExeFileDelete(s_archive, fileId);
    }
    const FcBloater* bloater = s_bloater.load();
    int failed = 0;
    if (bloater && !dependTable)
    {
        // Without defer a fresh expansion runs to its end in this call. With defer, or once it was
        // started in steps, each pass does one step, unless force asks for the end.
        const bool stepwise = work->incrementalBloat || defer;
        IWriterUnlocked(
            [&]
            {
                do
                    bloater->bloat(fileId, work->data.Count(), work->data.Ptr(), &failed, &work->expanded,
                                   &work->incrementalBloat);
                while (work->incrementalBloat && (force || !stepwise));
            });
        if (work->incrementalBloat)
            return PROCESS_WAIT;
    }
    if (failed)
    {
        // It passed its check, so the server holds it so: fetching it again cannot mend it.
        LogMsg(LOG_ERROR, "FcArchive: file %#x:%#x does not expand: the server's copy is damaged", fileId,
               work->baseId);
        ExeFileDelete(s_archive, fileId);
        IWriterUnlocked([&] { FileCliOnDamagedFile(fileId); });
        return PROCESS_FINISHED;
    }
    const TArray<uint8_t>& out = work->expanded.Count() ? work->expanded : work->data;
    CExeStream* stream = nullptr;
    IWriterUnlocked(
        [&]
        {
            // The packed form stands for the data as it came, so it fits only when the bloater
            // made no expanded version.
            if (!work->expanded.Count() && work->packed.Count())
                ExeFileStreamWritePacked(s_archive, fileId, 0, work->packed.Ptr(), work->packed.Count(),
                                         work->data.Count(), &stream);
            else
                ExeFileStreamWrite(s_archive, fileId, 0, out.Ptr(), out.Count(), 0, &stream);
            ExeFileStreamClose(s_archive, fileId, 0, &stream);
        });
    // The kept older version has served as the delta source.
    const uint32_t keptKey = work->baseId | FCARCHIVE_KEPT_BIT;
    uint32_t lo, hi;
    // Removed only after the new file is written. The loop deletes the highest id each time and
    // ends when the kept base id is gone or no id above fileId is left.
    while (ExeFileGetLinkRange(s_archive, keptKey, &lo, &hi) && hi > fileId)
        ExeFileDelete(s_archive, hi);
    // The link to the base id comes after the write and is what makes IPresentIn true: a run that
    // ends before it finds the file absent.
    if (!ExeFileLink(s_archive, work->baseId, fileId))
        ExeFatal("FcArchive: cannot link %#x to file %#x", work->baseId, fileId);
    if (dependTable)
    {
        const uint32_t baseId = work->baseId;
        // Both calls take the request lock, so the writer lock is released for them. An error of 0
        // makes the second do nothing.
        IWriterUnlocked(
            [&]
            {
                const unsigned error = FileCliOnDependTable(baseId, work->data.Ptr(), work->data.Count());
                FileCliCorruptDependTable(fileId, baseId, error);
            });
    }
    return PROCESS_FINISHED;
}

// One record, with the writer lock held on entry and exit.
int IProcess(FcWork* work, bool defer, bool force)
{
    if (work->verifyRunning)
        return PROCESS_IDLE; // the worker kicks the writer when it is done
    work->verifyLink.Unlink(); // not started yet: the writer does it itself
    // On a drain the record is saved to disk, where FcArchiveCheck finds it in a later run. One
    // already in the middle of its expansion goes on below instead.
    if (force && !work->incrementalBloat)
    {
        ISaveCompressed(work);
        return PROCESS_FINISHED;
    }
    if (work->savedDataOnDisk && !work->hasData)
    {
        const int result = IReadSaved(work);
        if (result >= 0)
            return result;
    }
    if (work->hasData && work->compressedBytes)
    {
        const int result = IDecompress(work);
        if (result >= 0)
            return result;
    }
    if (!work->hasData)
        return PROCESS_IDLE;
    if (work->bloatFlags & BLOAT_UNCLASSIFIED)
    {
        const FcBloater* bloater = s_bloater.load();
        // Asked once per arrival and only after decompression, because onContext looks at the
        // contents.
        work->bloatFlags = bloater ? bloater->onContext(work->data.Count(), work->data.Ptr()) : 0;
    }
    if (work->bloatFlags & BLOAT_CLIENT_CONTEXT)
    {
        // The client's context is gone, so the file waits on disk for a later run.
        if (!s_clientContext)
        {
            ISaveCompressed(work);
            return PROCESS_FINISHED;
        }
        if (!IOnClientContext())
            return PROCESS_NEEDS_CLIENT;
    }
    if (defer && (work->bloatFlags & BLOAT_MAY_DEFER))
        return PROCESS_IDLE;
    return IExpandAndWrite(work, defer, force);
}

void IDeleteRecord(FcWork* work)
{
    ICloseStreams(work);
    s_records.Remove(work);
    work->workLink.Unlink();
    delete work;
}

// Works through a queue until one record is finished or has to wait. The caller can then kick the
// request layer, which asks for more files, before the next pass.
int IWork(WorkQueue& queue, bool force)
{
    CritSectScope lock(&s_writerLock);
    IWriterInit();
    if (!s_archive)
        return PASS_IDLE;
    FcWork cursor;
    cursor.marker = true;
    int result = PASS_IDLE;
    for (FcWork* work = queue.NextRecord(nullptr); work;)
    {
        // Records are ordered by priority, so those behind this one are below the threshold too.
        if (!force && work->priority < s_threshold)
            break;
        if (!force && s_defer && !(work->bloatFlags & BLOAT_UNCLASSIFIED) && (work->bloatFlags & BLOAT_MAY_DEFER))
            break;
        // IProcess may release the lock, and FcArchiveCheck can then move the record within the
        // queue. The cursor keeps the place, so that next is right wherever work has gone.
        queue.list.Link(&cursor, LIST_LINK_AFTER, work);
        int processed = IProcess(work, s_defer && !force, force);
        FcWork* next = queue.NextRecord(&cursor);
        cursor.workLink.Unlink();
        // With force an idle record must not stay behind, or IDrain would never find the queue
        // empty.
        if (processed == PROCESS_IDLE && force)
            processed = PROCESS_FINISHED;
        if (processed == PROCESS_IDLE)
            break;
        if (processed == PROCESS_FINISHED)
        {
            IDeleteRecord(work);
            result = PASS_FINISHED;
            break;
        }
        if (processed == PROCESS_WAIT)
        {
            result = PASS_WAIT;
            break;
        }
        // Needs the client's context: the foreground queue takes it.
        work->foreground = true;
        s_foreground.Insert(work);
        work = next;
    }
    return result;
}

int IBackgroundTimer(void*)
{
    if (s_passRunning.exchange(true))
        return 1;
    const int result = IWork(s_background, false);
    s_passRunning.store(false);
    // Called after the pass flag is cleared and without the writer lock, because it takes the
    // request lock and comes back into FcArchiveCheck.
    if (result == PASS_FINISHED)
        FileCliKick(1);
    if (s_defer)
        return 1;
    // A result of 0 runs the next pass at once, while EXE_TIMER_NONE leaves the timer asleep until
    // IKick. With defer on it keeps polling.
    return result == PASS_WAIT || result == PASS_FINISHED ? 0 : EXE_TIMER_NONE;
}

// Runs a queue with force until it is empty.
void IDrain(WorkQueue& queue)
{
    for (;;)
    {
        {
            CritSectScope lock(&s_writerLock);
            IWriterInit();
            if (queue.IsEmpty() || !s_archive)
                return;
        }
        // Sleeps while another pass ends. Call this without the writer lock, or that pass could
        // not go on.
        if (s_passRunning.exchange(true))
        {
            ExeSleepMs(1);
            continue;
        }
        IWork(queue, true);
        s_passRunning.store(false);
    }
}

// The foreground queue is drained before the context is forgotten. Records found to need it later
// are saved to disk by IProcess.
void IOnClientShutdown(const EventHandlerHdr*, const void*)
{
    IDrain(s_foreground);
    CritSectScope lock(&s_writerLock);
    s_clientContext = nullptr;
}

} // namespace

void FcArchiveSetBloater(const FcBloater* bloater)
{
    s_bloater.store(bloater);
}

// Remembers the caller's event context. The quit handler clears it again, which FcArchiveStop
// asserts.
void FcArchiveSetClientContext()
{
    EventContext* context = PropContextGet() ? (EventContext*)PropGetSlot(PROP_SLOT_EVENT) : nullptr;
    {
        CritSectScope lock(&s_writerLock);
        s_clientContext = context;
    }
    if (context)
        EventRegisterHandler(EVENT_QUIT, IOnClientShutdown, 0);
}

void FcArchiveStart(HArchive archive, HArchive staticArchive)
{
    {
        CritSectScope lock(&s_writerLock);
        IWriterInit();
        s_verifyOn = true;
        s_archiveHandle = archive;
        s_staticHandle = staticArchive;
        s_archive = FileGetExeObject(archive);
        s_static = staticArchive ? FileGetExeObject(staticArchive) : nullptr;
        s_threshold = 0;
        s_defer = false;
    }
    // The timer lives in the file client's own context, so FileCliStart has to make that first.
    ExeTimerCreate(&s_writerTimer, IBackgroundTimer, 0, nullptr, FileCliGetPropContext());
    ExeIdleProcAdd(IVerifyIdle);
}

// The order matters. First no new work goes to idle workers and the running ones end; then the
// timer is deleted with waiting, so that its pass is over. Only then are the queues drained, which
// saves open arrivals to disk, and the archive let go.
void FcArchiveStop()
{
    ASSERT_TEXT(!s_clientContext, "!s_clientContext");
    {
        CritSectScope lock(&s_writerLock);
        s_verifyOn = false;
        while (FcWork* work = s_verifyQueue.Head())
            s_verifyQueue.Unlink(work);
    }
    ExeIdleProcRemove(IVerifyIdle);
    for (;;)
    {
        {
            CritSectScope lock(&s_writerLock);
            if (!s_verifyRunning)
                break;
        }
        ExeSleepMs(1);
    }
    if (s_writerTimer)
    {
        ExeTimerDelete(s_writerTimer, EXE_TIMER_DELETE_WAIT);
        s_writerTimer = nullptr;
    }
    IDrain(s_background);
    IDrain(s_foreground);
    CritSectScope lock(&s_writerLock);
    s_archive = s_static = nullptr;
    s_archiveHandle = s_staticHandle = HArchive();
}

void FcArchiveSetMode(unsigned threshold, bool defer)
{
    {
        CritSectScope lock(&s_writerLock);
        s_threshold = threshold;
        s_defer = defer;
    }
    // A lower threshold may release records that were waiting.
    IKick();
}

// Returns 1 when the file is in either archive, else 0 with a work record found or made for it.
// FcArchiveStore refuses a file without such a record, so the check has to come before the
// request. An existing record is looked at first, so a file being written counts as absent until
// its record is deleted. pending is 1 when the bytes are already here, in memory or as a saved
// copy.
int FcArchiveCheck(FcDepContext** depContext, unsigned priority, uint32_t fileId, uint32_t baseId,
                   uint32_t* deltaFileId, int* pending)
{
    ASSERT_TEXT(priority < FILECLI_NUM_PRIORITY, "priority < FILECLI_NUM_PRIORITY");
    ASSERT_TEXT((int32_t)fileId > 0 && (int32_t)baseId > 0, "fileId > 0 && baseId > 0");
    CritSectScope lock(&s_writerLock);
    IWriterInit();
    *deltaFileId = 0;
    *pending = 0;
    if (FcWork* work = IFindWork(fileId))
    {
        if (work->priority < priority)
        {
            // The file and every file it needs move up to the asked priority.
            IMove(work, priority);
            TArray<FcDepPair> pairs;
            pairs.Add({0, work->baseId});
            if (FcDepExpand(&pairs, depContext, 0))
                for (const FcDepPair& pair : pairs)
                    if (FcWork* dep = IFindWork(pair.fileId); dep && dep->priority < priority)
                        IMove(dep, priority);
            IKick();
        }
        *deltaFileId = work->deltaFileId;
        *pending = work->hasData || work->savedDataOnDisk;
        return 0;
    }
    if (!s_archive || IPresentIn(s_archive, fileId, baseId) || IPresentIn(s_static, fileId, baseId))
        return 1;
    FcWork* work = new FcWork();
    work->SetValue(fileId);
    work->priority = priority;
    work->baseId = baseId;
    work->deltaFileId = IFindDeltaSource(fileId, baseId);
    s_records.Add(work, HashKey4Bytes(&fileId));
    s_background.Insert(work);
    *deltaFileId = work->deltaFileId;
    if (ExeFileIdExists(s_archive, fileId, FCARCHIVE_SAVED_STREAM))
    {
        work->savedDataOnDisk = true;
        *pending = 1;
        if (priority >= s_threshold)
            IKick();
    }
    return 0;
}

int FcArchiveStore(uint32_t fileId, uint32_t deltaFileId, uint32_t checksum, uint32_t outputBytes,
                   uint32_t compressedBytes, TArray<uint8_t>* data)
{
    CritSectScope lock(&s_writerLock);
    IWriterInit();
    FcWork* work = IFindWork(fileId);
    // Only an empty record awaits an arrival; a second copy of the same file is refused.
    if (!work || work->hasData || work->savedDataOnDisk || work->savedStream || work->incrementalBloat)
    {
        LogMsg(LOG_ERROR, "FcArchive: file %#x arrived while none was awaited; refused", fileId);
        return 0;
    }
    if (!s_archive)
        return 1; // shutting down: the data goes
    // After a retry the request may have gone out without the delta that the record names. The
    // record follows what was sent, and the old stream is closed under its own id first.
    if (work->deltaFileId != deltaFileId)
    {
        if (work->deltaStream)
            ExeFileStreamClose(s_archive, work->deltaFileId | FCARCHIVE_KEPT_BIT, 0, &work->deltaStream);
        work->deltaFileId = deltaFileId;
    }
    if (deltaFileId && !work->deltaStream)
        ExeFileStreamOpen(s_archive, deltaFileId | FCARCHIVE_KEPT_BIT, 0, FILE_OPEN_READ, &work->deltaStream);
    work->checksum = checksum;
    work->outputBytes = outputBytes;
    work->compressedBytes = compressedBytes;
    work->data = static_cast<TArray<uint8_t>&&>(*data);
    work->hasData = true;
    work->bloatFlags = BLOAT_UNCLASSIFIED;
    // Below the threshold the file goes to disk as it came and leaves memory; a pass reads it back
    // once its priority or the threshold allows.
    if (work->priority < s_threshold)
    {
        ICloseStreams(work);
        ISaveCompressed(work);
    }
    else
    {
        // Workers decompress without a delta source, so files with one are left to the writer's
        // pass.
        if (s_verifyOn && !deltaFileId)
            s_verifyQueue.Link(work, LIST_LINK_BEFORE);
        IKick();
    }
    return 1;
}

// The foreground counterpart of IBackgroundTimer, run on the client's context. The kick at the end
// also pumps, but looks for completed tasks only when a record was finished.
int FcArchivePoll()
{
    ASSERT_TEXT(FcArchiveIsClientContext(), "s_clientContext");
    if (s_passRunning.exchange(true))
        return 0;
    const int result = IWork(s_foreground, false);
    s_passRunning.store(false);
    FileCliKick(result == PASS_FINISHED);
    return result == PASS_FINISHED;
}

int FcArchiveIsClientContext()
{
    CritSectScope lock(&s_writerLock);
    return IOnClientContext();
}

void FcArchiveLowerPriorities()
{
    CritSectScope lock(&s_writerLock);
    IWriterInit();
    for (WorkQueue& queue : s_queues)
    {
        // Collected first: IMove relinks at the tail of group 0, so moving while walking would
        // meet the same records again without end.
        TArray<FcWork*> records;
        for (FcWork* work = queue.NextRecord(nullptr); work; work = queue.NextRecord(work))
            records.Add(work);
        for (FcWork* work : records)
            IMove(work, 0);
    }
}

bool FcArchiveWriteFailed()
{
    CritSectScope lock(&s_writerLock);
    return s_archive && ExeFileArchiveGetWriteError(s_archive);
}

// Demotes files that the table no longer names as current, so that they can serve as delta
// sources. With 100 paired with 250 in the table, and 100 and 200 linked in the archive, both
// archive ids become kept ones. Files whose base id is not in the table are left alone.
void FcArchiveSweep()
{
    TArray<FcDepPair> table;
    FcDepListAll(&table);
    std::sort(table.begin(), table.end(), [](const FcDepPair& a, const FcDepPair& b) { return a.baseId < b.baseId; });
    CritSectScope lock(&s_writerLock);
    if (!s_archive)
        return;
    ExeFileSetAutoFlush(s_archive, 0);
    TArray<ArchiveEnumRecord> entries;
    ExeFileEnumerate(s_archive, &entries);
    std::sort(entries.begin(), entries.end(),
              [](const ArchiveEnumRecord& a, const ArchiveEnumRecord& b) { return a.lowestFileId < b.lowestFileId; });
    uint32_t previous = 0;
    for (const ArchiveEnumRecord& entry : entries)
    {
        const uint32_t lo = entry.lowestFileId, hi = entry.highestFileId;
        // Entries with the same lowest id are neighbours after the sort and are handled once. Kept
        // ids have been demoted already.
        if (lo == previous || (lo & FCARCHIVE_KEPT_BIT) || lo <= FCARCHIVE_SYSTEM_IDS)
            continue;
        previous = lo;
        const FcDepPair* row =
            std::lower_bound(table.begin(), table.end(), lo, [](const FcDepPair& a, uint32_t b) { return a.baseId < b; });
        if (row == table.end() || row->baseId != lo || row->fileId == hi)
            continue;
        // If hi equals lo there is only one id to demote.
        if (!(hi & FCARCHIVE_KEPT_BIT) && hi != lo)
            IDemote(hi);
        IDemote(lo);
    }
    ExeFileSetAutoFlush(s_archive, 1);
}

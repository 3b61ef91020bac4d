// Files: open, close and the issue of reads, writes, flushes and markers.
#include "Base/Os/Exe/Nt/NtFileLocal.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{

// Seconds from 1601-01-01 (FILETIME) to 1970-01-01.
constexpr uint64_t FILETIME_UNIX_EPOCH_SECONDS = 11644473600ull;
// Stands in when fstatvfs fails or reports a block size of 0 or above 64 KiB.
constexpr unsigned DEFAULT_SECTOR_SIZE = 4096;

// Opens with the cache bypassed when asked; file systems without direct I/O keep the cache but
// the caller's alignment rules still hold.
int IOpen(const char* native, int flags, bool unbuffered)
{
    // Only EINVAL leads to the second, cached open. Any other failure returns at once with errno
    // intact for ExeIoMapError.
    if (unbuffered)
    {
        const int fd = open(native, flags | O_DIRECT, 0644);
        if (fd >= 0 || errno != EINVAL)
            return fd;
    }
    return open(native, flags, 0644);
}

// Counts 100 ns ticks since 1601: one second after the Unix epoch gives 11644473601 * 10000000 =
// 116444736010000000.
uint64_t IFileTime(const timespec& ts)
{
    return ((uint64_t)ts.tv_sec + FILETIME_UNIX_EPOCH_SECONDS) * 10000000ull +
           (uint64_t)ts.tv_nsec / 100;
}

void IFileCheckOpen(NtFile* file)
{
    NtFileCheck(file);
    ASSERT_TEXT(NtFileIsOpen(file),
                "file->fileHandle != INVALID_HANDLE_VALUE");
}

uint32_t IFileIssueRw(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                      void* param, bool write)
{
    IFileCheckOpen(file);
    ASSERT_TEXT((flags & (IO_FILE_RW_NOTIFY | IO_FILE_RW_SYNC)) !=
                    (IO_FILE_RW_NOTIFY | IO_FILE_RW_SYNC),
                "(flags & (IO_FILE_RW_NOTIFY|IO_FILE_RW_SYNC)) != "
                "(IO_FILE_RW_NOTIFY|IO_FILE_RW_SYNC)");
    // With 4096-byte sectors the mask is 0xFFF, so offset 8192 passes and 6144 does not. The
    // length and the buffer address obey the same rule.
    ASSERT_TEXT(!(offset & file->sectorSizeMask), "! (offset & file->sectorSizeMask)");
    ASSERT_TEXT(!(bytes & file->sectorSizeMask), "! (bytes & file->sectorSizeMask)");
    ASSERT_TEXT(!((unsigned_ptr)buffer & file->sectorSizeMask),
                "! ((unsigned_ptr) buffer & file->sectorSizeMask)");

    NtFileRwOp* op = NtOpAlloc<NtFileRwOp>(&file->conn, write ? OP_FILE_WRITE : OP_FILE_READ);
    op->offset = offset;
    op->syncCall = (flags & IO_FILE_RW_SYNC) ? 1 : 0;
    op->notify = (flags & IO_FILE_RW_NOTIFY) ? 1 : 0;
    op->pending = 1;
    op->pieceBytes = op->totalBytes = bytes;
    // The buffer is used in place, so the caller must keep it alive until the operation completes.
    op->pieceBuffer = (uint8_t*)buffer;
    op->notice.param = param;
    op->notice.offset = offset;
    op->notice.buffer = buffer;
    op->notice.bytes = bytes;
    // Each operation holds a reference, dropped when NtConnCompleteOp retires it. It is taken
    // before the operation is linked, so the record outlives an NtFileClose that comes while the
    // transfer runs.
    NtConnAddRef(&file->conn);
    IoPerfAdd(write ? IOPERF_FILE_BYTES_WRITING : IOPERF_FILE_BYTES_READING, (int)bytes);

    // The id and the place in opList are given under one lock, so list order is id order.
    // NtConnCompleteOp relies on this: it advances completedId by one per retired operation
    // instead of reading the operation's id.
    NtConnLock(&file->conn);
    const uint32_t ioId = NtNextIoId(&file->conn);
    op->ioId = op->notice.ioId = ioId;
    file->conn.opList.Link(op, LIST_LINK_BEFORE);
    // queueWrites counts flushes issued but not yet run. A write issued meanwhile is parked, and
    // NtFileRunFlush posts it later; reads are not held back.
    const bool queued = write && file->queueWrites;
    if (queued)
    {
        ASSERT_TEXT(!file->queueWrites || !op->syncCall, "!file->queueWrites || !op->overlapped.hEvent");
        op->opType = OP_QUEUED_FILE_WRITE;
    }
    CritSectLeave(&file->conn.lock);

    // Tests the local flag, not op->opType: once the lock is released, a flush on another thread
    // may already have started the parked write, or it may even be retired and freed. The id is
    // returned from a local for the same reason.
    if (!queued)
        NtFileRunOp(op);
    return ioId;
}

// Appends a flush or marker; posts it when it is the file's first operation.
uint32_t IFileIssueBarrier(NtFile* file, NtOp* op, uint32_t* noticeId, bool flush)
{
    // Must be set before linking: NtConnCompleteOp retires a following operation whose pending is
    // 0 without ever running it.
    op->pending = 1;
    NtConnAddRef(&file->conn);
    g_fileBarriersInFlight.fetch_add(1);
    CritSectEnter(&file->conn.lock);
    // Raised in the same locked section that links the flush, so every write with a later id sees
    // it and queues.
    if (flush)
        ++file->queueWrites;
    const uint32_t ioId = NtNextIoId(&file->conn);
    op->ioId = *noticeId = ioId;
    file->conn.opList.Link(op, LIST_LINK_BEFORE);
    // Decided under the lock so that exactly one side starts the barrier: this call when the list
    // was empty, otherwise NtConnCompleteOp when the operation before it retires.
    const bool first = file->conn.opList.Head() == op;
    CritSectLeave(&file->conn.lock);
    if (first)
        NtPostCompletion(&file->conn, op, 0);
    return ioId;
}

} // namespace

// Guards both the open list and the retry list. It is not held together with a connection's lock,
// and keeping the two apart avoids a lock-order deadlock.
constinit CritSect g_fileListLock = CRITSECT_STATIC_INIT;
std::atomic<int> g_fileBarriersInFlight{0};

TList<NtFile>& NtFileOpenList()
{
    static TLasting<TList<NtFile>> s_openFiles(LinkOffsetOf(&NtFile::openLink));
    return *s_openFiles;
}

// Files whose first operation was refused again after splitting. IRefusedAsync adds them and
// NtFileRetryTimerProc takes them off one at a time.
TList<NtFile>& NtFileRetryList()
{
    static TLasting<TList<NtFile>> s_retryFiles(LinkOffsetOf(&NtFile::pendLink));
    return *s_retryFiles;
}

void NtFileCheck(NtFile* file)
{
    ASSERT_TEXT(file, "file");
    ASSERT_TEXT(file->conn.ioType == NT_FILE, "file->ioType == NT_FILE");
}

unsigned ExeIoMapError(int err)
{
    switch (err)
    {
        case 0:
            return IO_FILE_ERR_NONE;
        case ENOENT:
            return IO_FILE_ERR_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENXIO:
        case ELOOP:
            return IO_FILE_ERR_PATH;
        case EACCES:
        case EPERM:
        case EEXIST:
        case EROFS:
        case EISDIR:
            return IO_FILE_ERR_ACCESS;
        // EWOULDBLOCK equals EAGAIN on Linux, so adding a case for EAGAIN would be a duplicate
        // label.
        case EWOULDBLOCK:
        case ETXTBSY:
        case EBUSY:
            return IO_FILE_ERR_SHARING;
        case ENOSPC:
        case EDQUOT:
            return IO_FILE_ERR_DISK_FULL;
        default:
            LogMsg(LOG_PERF, "Unexpected Win32 error [%#x]", (unsigned)err);
            return IO_FILE_ERR_PATH;
    }
}

// IO_FILE_OPEN_WRITE insists on read-write access with the exclusive lock, IO_FILE_OPEN_READ_ONLY
// goes straight to the shared attempt, and with neither flag a failed first attempt falls back to
// it.
NtFile* NtFileOpen(const char16_t* path, IoFileNotifyProc notify, unsigned* error, unsigned flags,
                   void* param, uint64_t* size, uint64_t* lastWrite)
{
    ASSERT_TEXT((flags & (IO_FILE_OPEN_WRITE | IO_FILE_OPEN_READ_ONLY)) !=
                    (IO_FILE_OPEN_WRITE | IO_FILE_OPEN_READ_ONLY),
                "(flags & FLAGS) != FLAGS");
    char native[PATH_MAX];
    if (!ExePathToNative(path, native, sizeof(native)))
    {
        *error = IO_FILE_ERR_PATH;
        return nullptr;
    }
    const bool unbuffered = (flags & IO_FILE_OPEN_UNBUFFERED) != 0;

    // Read-write and exclusive first (an exclusive lock stands for "no sharing").
    int fd = -1;
    // This preset survives a successful read-only open, so callers must judge success by the
    // returned pointer and not by *error.
    if (flags & IO_FILE_OPEN_READ_ONLY)
        *error = IO_FILE_ERR_SHARING;
    else
    {
        // flock belongs to the open file description, so a descriptor inherited by an executed
        // child would keep the lock alive; O_CLOEXEC prevents that.
        int openFlags = O_RDWR | O_CLOEXEC;
        if ((flags & IO_FILE_OPEN_WRITE) && !(flags & IO_FILE_OPEN_NO_CREATE))
            openFlags |= O_CREAT;
        fd = IOpen(native, openFlags, unbuffered);
        if (fd < 0)
            *error = ExeIoMapError(errno);
        else if (flock(fd, LOCK_EX | LOCK_NB) < 0)
        {
            close(fd);
            fd = -1;
            *error = IO_FILE_ERR_SHARING;
        }
        else
            *error = IO_FILE_ERR_NONE;
    }
    if (fd < 0)
    {
        if (flags & IO_FILE_OPEN_WRITE)
            return nullptr;
        // Read-only with read sharing; the first attempt's error stays in *error.
        fd = IOpen(native, O_RDONLY | O_CLOEXEC, unbuffered);
        if (fd < 0)
        {
            *error = ExeIoMapError(errno);
            return nullptr;
        }
        if (flock(fd, LOCK_SH | LOCK_NB) < 0)
        {
            close(fd);
            *error = IO_FILE_ERR_SHARING;
            return nullptr;
        }
    }

    struct stat st;
    // Here the error is mapped before close, which may change errno.
    if (fstat(fd, &st) < 0)
    {
        *error = ExeIoMapError(errno);
        close(fd);
        return nullptr;
    }
    // A directory can be opened with O_RDONLY, so the read-only attempt lets one get this far.
    if (!S_ISREG(st.st_mode))
    {
        *error = IO_FILE_ERR_NOT_FOUND;
        close(fd);
        return nullptr;
    }

    // Nothing below returns a failure, so from here the record owns the descriptor. It starts with
    // one reference, the owner's, which NtFileClose drops.
    NtFile* file = new NtFile;
    IoPerfAdd(IOPERF_FILES_ALIVE, 1);
    file->conn.ioType = NT_FILE;
    file->conn.handle = fd;
    file->conn.userSlot = param;
    // The descriptor is kept twice: NtFileClose clears conn.handle to mark the file closed, while
    // fd stays usable for the final close in NtFileFree.
    file->fd = fd;
    file->notify = notify;
    if (unbuffered)
    {
        struct statvfs vfs;
        unsigned sectorSize = DEFAULT_SECTOR_SIZE;
        if (fstatvfs(fd, &vfs) == 0 && vfs.f_bsize && vfs.f_bsize <= 0x10000)
            sectorSize = (unsigned)vfs.f_bsize;
        // The mask tests work only for powers of two: 4096 gives 0xFFF.
        ASSERT_TEXT(!(sectorSize & (sectorSize - 1)), "MathIsPow2(sectorSize)");
        file->sectorSizeMask = sectorSize - 1;
    }
    StrCopy(file->path, path, FILE_PATH_CHARS);

    CritSectEnter(&g_fileListLock);
    NtFileOpenList().Link(file, LIST_LINK_BEFORE);
    CritSectLeave(&g_fileListLock);
    if (size)
        *size = (uint64_t)st.st_size;
    if (lastWrite)
        *lastWrite = IFileTime(st.st_mtim);
    return file;
}

void NtFileClose(NtFile* file, uint64_t truncateSize)
{
    NtFileCheck(file);
    CritSectEnter(&file->conn.lock);
    ASSERT_TEXT(!file->pendLink.IsLinked(), "!file->pendLink.IsLinked()");
    // Operations without a notice may still be running; they finish on their own references. The
    // callbacks' callers clear notify first, so an owner may close the file from inside its last
    // notice.
    for (NtOp* op = file->conn.opList.Head(); op; op = file->conn.opList.Next(op))
        ASSERT_TEXT(!op->notify, "IoFileClose");
    if (file->conn.handle != NT_HANDLE_NONE)
    {
        // Truncates while the exclusive lock is still held. A failure is only logged, since the
        // close goes on regardless.
        if (truncateSize != IO_FILE_DONT_TRUNCATE && ftruncate(file->fd, (off_t)truncateSize) < 0)
            LogMsg(LOG_ERROR, "IoFileClose: truncating '%S' failed %u", file->path, (unsigned)errno);
        // The descriptor stays open until the last operation has let go of the record.
        flock(file->fd, LOCK_UN);
        __atomic_store_n(&file->conn.handle, NT_HANDLE_NONE, __ATOMIC_RELEASE);
    }
    CritSectLeave(&file->conn.lock);

    CritSectEnter(&g_fileListLock);
    NtFileOpenList().Unlink(file);
    CritSectLeave(&g_fileListLock);
    // Drops the owner's reference. The record is freed here if no operation is left, otherwise
    // when the last one retires.
    NtConnRelease(&file->conn);
}

// Reached from NtConnRelease at the last reference. Closing the descriptor only now keeps its
// number from being reused under a transfer still in flight.
void NtFileFree(NtConn* conn)
{
    NtFile* file = NtFileOf(conn);
    if (file->fd >= 0)
        close(file->fd);
    file->fd = file->conn.handle = NT_HANDLE_NONE;
    IoPerfAdd(IOPERF_FILES_ALIVE, -1);
    CritSectEnter(&g_fileListLock);
    file->openLink.Unlink();
    file->pendLink.Unlink();
    CritSectLeave(&g_fileListLock);
    file->conn.opList.UnlinkAll();
    delete file;
}

uint32_t NtFileRead(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                    void* param)
{
    return IFileIssueRw(file, offset, buffer, bytes, flags, param, false);
}

uint32_t NtFileWrite(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes,
                     unsigned flags, void* param)
{
    // The cast only fits the shared record: completion zero-fills short transfers for reads, never
    // for writes.
    return IFileIssueRw(file, offset, (void*)buffer, bytes, flags, param, true);
}

// Runs once all earlier operations have retired, then syncs and, if asked, truncates. Writes
// issued after it wait until its notice has been given.
uint32_t NtFileFlush(NtFile* file, uint64_t truncateSize, unsigned notify, void* param)
{
    IFileCheckOpen(file);
    ASSERT_TEXT((truncateSize == IO_FILE_DONT_TRUNCATE) || !(truncateSize & file->sectorSizeMask),
                "(truncateSize == IO_FILE_DONT_TRUNCATE) || !(truncateSize & file->sectorSizeMask)");
    NtFileFlushOp* op = NtOpAlloc<NtFileFlushOp>(&file->conn, OP_FILE_FLUSH);
    op->notify = notify ? 1 : 0;
    op->notice.param = param;
    op->truncateSize = truncateSize;
    return IFileIssueBarrier(file, op, &op->notice.ioId, true);
}

uint32_t NtFileMarker(NtFile* file, unsigned notify, void* param)
{
    NtFileCheck(file);
    NtFileMarkerOp* op = NtOpAlloc<NtFileMarkerOp>(&file->conn, OP_FILE_MARKER);
    op->notify = notify ? 1 : 0;
    op->notice.param = param;
    // Passing false leaves queueWrites alone, so later writes may run before the marker's notice.
    return IFileIssueBarrier(file, op, &op->notice.ioId, false);
}

unsigned NtFileSectorSize(NtFile* file)
{
    NtFileCheck(file);
    // The mask is set only for unbuffered opens, so asking this of a cached file is a caller
    // error.
    ASSERT_TEXT(file->sectorSizeMask, "file->sectorSizeMask");
    return file->sectorSizeMask + 1;
}

void NtFileSetLastWriteTime(NtFile* file, uint64_t lastWrite)
{
    IFileCheckOpen(file);
    // Inverse of IFileTime. A remainder of 15000000 ticks becomes 1 second and 5000000 * 100 =
    // 500000000 ns.
    const uint64_t ticks = lastWrite - FILETIME_UNIX_EPOCH_SECONDS * 10000000ull;
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time unchanged and makes its tv_sec irrelevant.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)(ticks / 10000000ull);
    times[1].tv_nsec = (long)(ticks % 10000000ull) * 100;
    CritSectScope scope(&file->conn.lock);
    futimens(file->fd, times);
}

int NtFileWait(NtFile* file, uint32_t ioId, unsigned waitMs)
{
    NtFileCheck(file);
    ASSERT_TEXT(ioId, "ioId");
    ExeAssertCanWait();
    // The signed difference keeps the test right when ids wrap: completedId 5 against id 7 gives
    // -2, not done, while 2 against 0xFFFFFFFF gives 3, done.
    if ((int32_t)(__atomic_load_n(&file->conn.completedId, __ATOMIC_ACQUIRE) - ioId) >= 0)
        return 1;
    if (!waitMs)
        return 0;
    NtCompleteSignal* signal = nullptr;
    CritSectEnter(&file->conn.lock);
    for (NtOp* op = file->conn.opList.Head(); op; op = file->conn.opList.Next(op))
    {
        if (op->ioId != ioId)
            continue;
        // Waiters on the same operation share one signal. Each takes its own reference, because
        // retirement frees the operation and drops the operation's reference, perhaps before the
        // waiter wakes.
        if (!op->signalComplete)
            op->signalComplete = NtCompleteSignalCreate();
        signal = op->signalComplete;
        NtCompleteSignalAddRef(signal);
        break;
    }
    CritSectLeave(&file->conn.lock);
    // The operation was retired between the unlocked test and the search, so it is complete.
    if (!signal)
        return 1;
    const int done = NtCompleteSignalWait(signal, waitMs);
    NtCompleteSignalRelease(signal);
    return done;
}

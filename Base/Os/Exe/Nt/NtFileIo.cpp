// Files: running transfers on the workers, completion, flushes and markers, the 4 MiB split and
// retry after the system refused a transfer for lack of resources, and the file shutdown.
#include "Base/Os/Exe/Nt/NtFileLocal.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace
{

// Back-off of a synchronous transfer that the system keeps refusing.
constexpr unsigned SYNC_RETRY_MS = 10;
// Poll interval of the file shutdown.
constexpr unsigned SHUTDOWN_POLL_MS = 10;
// Answer of the retry timer while the file-list lock is busy.
constexpr int RETRY_BUSY_MS = 10;

std::atomic<IoFileTransferProc> s_transferProc{nullptr};

int64_t ISystemTransfer(int fd, void* buffer, size_t bytes, int64_t offset, int write)
{
    return write ? pwrite(fd, buffer, bytes, (off_t)offset) : pread(fd, buffer, bytes, (off_t)offset);
}

// The system's "insufficient resources" family.
bool IIsRefusal(const NtFileRwOp* op, uint32_t done)
{
    return !done && (op->osError == ENOMEM || op->osError == ENOBUFS || op->osError == EAGAIN);
}

// Runs the transfer of one piece; answers the bytes moved and leaves the error in osError.
uint32_t ITransfer(NtFile* file, NtFileRwOp* op)
{
    const int write = op->opType == OP_FILE_WRITE;
    IoFileTransferProc proc = s_transferProc.load();
    if (!proc)
        proc = ISystemTransfer;
    const bool open = NtFileIsOpen(file);
    op->osError = 0;
    if (!open)
    {
        op->osError = EBADF; // closed while in flight
        return 0;
    }
    uint32_t done = 0;
    while (done < op->pieceBytes)
    {
        const int64_t moved = proc(file->fd, op->pieceBuffer + done, op->pieceBytes - done,
                                   (int64_t)(op->offset + done), write);
        if (moved > 0)
            done += (uint32_t)moved;
        else if (!moved)
            break; // end of file
        else if (errno != EINTR)
        {
            op->osError = errno;
            break;
        }
    }
    return done;
}

// First refusal: the operation becomes its own parent and, when larger than a piece, keeps the
// first piece and gets one more operation per following piece, placed before it in opList so that
// the pieces retire in order and the parent last. The file lock is held.
void ISplit(NtFile* file, NtFileRwOp* op, TArray<NtFileRwOp*>* pieces)
{
    op->parent = op;
    op->split = 1;
    if (op->pieceBytes <= FILE_PIECE_BYTES)
        return;
    for (uint32_t at = FILE_PIECE_BYTES; at < op->totalBytes; at += FILE_PIECE_BYTES)
    {
        const uint32_t bytes = std::min(FILE_PIECE_BYTES, op->totalBytes - at);
        NtFileRwOp* piece = NtOpAlloc<NtFileRwOp>(&file->conn, op->opType);
        piece->parent = op;
        piece->offset = op->offset + at;
        piece->pieceBuffer = op->pieceBuffer + at;
        piece->pieceBytes = piece->totalBytes = bytes;
        piece->syncCall = op->syncCall;
        piece->pending = 1;
        NtConnAddRef(&file->conn);
        ++op->pending;
        file->conn.opList.Link(piece, LIST_LINK_BEFORE, op);
        pieces->Add(piece);
    }
    op->pieceBytes = FILE_PIECE_BYTES;
}

// Refused on a worker: split the first time and issue every piece; a piece refused again waits
// as a queued operation for the retry timer (when it is the file's first) or for retirement.
void IRefusedAsync(NtFile* file, NtFileRwOp* op)
{
    TArray<NtFileRwOp*> pieces;
    CritSectEnter(&file->conn.lock);
    if (!op->parent)
    {
        ISplit(file, op, &pieces);
        CritSectLeave(&file->conn.lock);
        NtPortPost(op, 0, NT_PACKET_EXECUTE);
        for (NtFileRwOp* piece : pieces)
            NtPortPost(piece, 0, NT_PACKET_EXECUTE);
        return;
    }
    op->opType = op->opType == OP_FILE_READ ? OP_QUEUED_FILE_READ : OP_QUEUED_FILE_WRITE;
    const bool first = file->conn.opList.Head() == op;
    CritSectLeave(&file->conn.lock);
    if (!first)
        return;
    CritSectEnter(&g_fileListLock);
    if (!file->pendLink.IsLinked())
        NtFileRetryList().Link(file, LIST_LINK_BEFORE);
    CritSectLeave(&g_fileListLock);
    ExeTimerSet(NtFileRetryTimer(), 0, EXE_TIMER_SET_EARLIER_ONLY);
}

// Runs a synchronous piece on the calling thread until the system takes it, then posts its
// completion.
void IRunSyncPiece(NtFile* file, NtFileRwOp* op)
{
    for (;;)
    {
        const uint32_t done = ITransfer(file, op);
        if (!IIsRefusal(op, done))
        {
            NtPostCompletion(&file->conn, op, done);
            return;
        }
        ExeSleepMs(SYNC_RETRY_MS);
    }
}

void IRunSync(NtFile* file, NtFileRwOp* op)
{
    const uint32_t done = ITransfer(file, op);
    if (!IIsRefusal(op, done))
    {
        NtPostCompletion(&file->conn, op, done);
        return;
    }
    TArray<NtFileRwOp*> pieces;
    CritSectEnter(&file->conn.lock);
    if (!op->parent)
        ISplit(file, op, &pieces);
    CritSectLeave(&file->conn.lock);
    IRunSyncPiece(file, op);
    for (NtFileRwOp* piece : pieces)
        IRunSyncPiece(file, piece);
}

} // namespace

void IoFileSetTransferProcForTests(IoFileTransferProc proc)
{
    s_transferProc.store(proc);
}

void NtFileStartOp(NtOp* base)
{
    NtFileRwOp* op = static_cast<NtFileRwOp*>(base);
    NtFile* file = NtFileOf(op->conn);
    CritSectEnter(&file->conn.lock);
    if (op->opType == OP_QUEUED_FILE_WRITE)
        op->opType = OP_FILE_WRITE;
    else if (op->opType == OP_QUEUED_FILE_READ)
        op->opType = OP_FILE_READ;
    CritSectLeave(&file->conn.lock);
    NtFileRunOp(op);
}

void NtFileRunOp(NtOp* base)
{
    NtFileRwOp* op = static_cast<NtFileRwOp*>(base);
    if (op->syncCall)
        IRunSync(NtFileOf(op->conn), op);
    else
        NtPortPost(op, 0, NT_PACKET_EXECUTE);
}

void NtFileExecute(NtOp* base)
{
    NtFileRwOp* op = static_cast<NtFileRwOp*>(base);
    NtFile* file = NtFileOf(op->conn);
    const uint32_t done = ITransfer(file, op);
    if (IIsRefusal(op, done))
        IRefusedAsync(file, op);
    else
        NtDispatch(&file->conn, op, done);
}

int NtFileCompleteRw(NtConn* conn, NtOp* base, uint32_t bytes)
{
    NtFile* file = NtFileOf(conn);
    NtFileRwOp* op = static_cast<NtFileRwOp*>(base);
    const bool write = op->opType == OP_FILE_WRITE;
    uint32_t error = IO_FILE_ERR_NONE;
    if (bytes != op->pieceBytes)
    {
        if (!write)
            MemZero(op->pieceBuffer + bytes, op->pieceBytes - bytes);
        if (file->sectorSizeMask && !write && !op->osError)
            bytes = op->pieceBytes; // the tail of the last sector reads as zeros
        else
        {
            // A failed or short transfer is reported to the owner, not fatal.
            char16_t shown[MAX_PATH];
            ExePathToDisplay(file->path, shown, arrsize(shown));
            LogMsg(LOG_ERROR, "Disk %s failed %u: %u of %u bytes at %llu in '%S'",
                   write ? "write" : "read", (unsigned)op->osError, bytes, op->pieceBytes,
                   (unsigned long long)op->offset, shown);
            error = op->osError && op->osError != EBADF ? ExeIoMapError(op->osError)
                                                          : IO_FILE_ERR_PATH;
        }
    }

    if (op->parent)
    {
        CritSectEnter(&conn->lock);
        NtFileRwOp* parent = op->parent;
        parent->notice.transferred += bytes;
        if (error && !parent->notice.error)
            parent->notice.error = error;
        if (op != parent)
        {
            --parent->pending;
            // The parent finished first and waited for this last piece.
            const bool repost = parent->pending == 1 && !parent->parent;
            CritSectLeave(&conn->lock);
            if (repost)
                NtPostCompletion(conn, parent, parent->pieceBytes);
        }
        else if (parent->pending > 1)
        {
            parent->parent = nullptr;
            CritSectLeave(&conn->lock);
            return 0;
        }
        else
            CritSectLeave(&conn->lock);
    }
    else if (!op->split)
    {
        op->notice.transferred = bytes;
        op->notice.error = error;
    }

    if (op->notify)
    {
        op->notify = 0;
        file->notify(file, write ? IO_FILE_NOTIFY_WRITE : IO_FILE_NOTIFY_READ, &op->notice,
                     &conn->userSlot);
    }
    IoPerfAdd(write ? IOPERF_FILE_BYTES_WRITING : IOPERF_FILE_BYTES_READING, -(int)op->pieceBytes);
    return 1;
}

void NtFileRunMarker(NtConn* conn, NtOp* base)
{
    NtFileMarkerOp* op = static_cast<NtFileMarkerOp*>(base);
    if (op->notify)
    {
        op->notify = 0;
        NtFile* file = NtFileOf(conn);
        file->notify(file, IO_FILE_NOTIFY_MARKER, &op->notice, &conn->userSlot);
    }
    g_fileBarriersInFlight.fetch_sub(1);
}

void NtFileRunFlush(NtConn* conn, NtOp* base)
{
    NtFile* file = NtFileOf(conn);
    NtFileFlushOp* op = static_cast<NtFileFlushOp*>(base);
    const bool open = NtFileIsOpen(file);
    uint32_t result = IO_FILE_ERR_PATH;
    if (open)
    {
        result = fsync(file->fd) == 0 ? IO_FILE_ERR_NONE : ExeIoMapError(errno);
        if (op->truncateSize != IO_FILE_DONT_TRUNCATE &&
            ftruncate(file->fd, (off_t)op->truncateSize) < 0 && !result)
            result = ExeIoMapError(errno);
    }
    op->notice.result = result;

    // The flush's notice comes before any write that queued behind it starts: an owner that
    // commits what the flush made durable must not first hear of a later write's failure (a
    // full disk), which has nothing to do with what this flush covers.
    CritSectEnter(&conn->lock);
    --file->queueWrites;
    CritSectLeave(&conn->lock);
    if (op->notify)
    {
        op->notify = 0;
        file->notify(file, IO_FILE_NOTIFY_FLUSH, &op->notice, &conn->userSlot);
    }

    // Writes that queued behind this flush go now, up to the next flush.
    CritSectEnter(&conn->lock);
    for (NtOp* next = conn->opList.Next(op); next && next->opType != OP_FILE_FLUSH;
         next = conn->opList.Next(next))
    {
        if (next->opType == OP_QUEUED_FILE_WRITE)
        {
            next->opType = OP_FILE_WRITE;
            NtPortPost(next, 0, NT_PACKET_EXECUTE);
        }
    }
    CritSectLeave(&conn->lock);
    g_fileBarriersInFlight.fetch_sub(1);
}

int NtFileRetryTimerProc(void*)
{
    if (pthread_mutex_trylock(&g_fileListLock.mutex) != 0)
        return RETRY_BUSY_MS;
    NtFile* file = NtFileRetryList().Head();
    if (!file)
    {
        CritSectLeave(&g_fileListLock);
        return EXE_TIMER_NONE;
    }
    NtFileRetryList().Unlink(file);
    CritSectLeave(&g_fileListLock);

    CritSectEnter(&file->conn.lock);
    NtOp* op = file->conn.opList.Head();
    ASSERT_TEXT(op, "file->opList.Head()");
    ASSERT_TEXT(op->opType == OP_QUEUED_FILE_READ || op->opType == OP_QUEUED_FILE_WRITE,
                "(file->opList.Head()->opType == OP_QUEUED_FILE_READ) || "
                "(file->opList.Head()->opType == OP_QUEUED_FILE_WRITE)");
    CritSectLeave(&file->conn.lock);
    NtFileStartOp(op);
    return 0;
}

void NtFileShutdown()
{
    for (;;)
    {
        CritSectEnter(&g_fileListLock);
        const bool retrying = NtFileRetryList().Head() != nullptr;
        CritSectLeave(&g_fileListLock);
        if (!retrying && !g_fileBarriersInFlight.load() &&
            !IoPerfGetCounter(IOPERF_FILE_BYTES_READING) &&
            !IoPerfGetCounter(IOPERF_FILE_BYTES_WRITING))
            break;
        ExeSleepMs(SHUTDOWN_POLL_MS);
    }
    CritSectEnter(&g_fileListLock);
    if (NtFile* file = NtFileOpenList().Head())
    {
        NtFileOpenList().Unlink(file);
        char16_t shown[MAX_PATH];
        ExePathToDisplay(file->path, shown, arrsize(shown));
        ExeFatal("Error: file '%S' still open", shown);
    }
    CritSectLeave(&g_fileListLock);
}

// Asynchronous disk files.
//
// A file is opened once with a notify procedure. Reads and writes at 64-bit offsets get an
// operation id, run on the I/O workers (pread/pwrite) and are reported to the notify procedure on
// a worker, outside every lock of this layer. Operations retire in issue order: the completed-id
// counter of a file only ever passes ids in order. Notifications of different operations may run
// at the same time on different workers, in any order; a marker's comes after every operation
// before it has retired. A flush is an ordering barrier: writes issued
// while a flush is outstanding wait for it, reads do not. A marker reports when everything
// issued before it has retired. Transfers the system refuses for lack of resources are split
// into 4 MiB pieces and retried.
//
// Threads: any thread may call everything here but IoFileWait, which may block and so fails
// "AssertCanWait" on a worker. Costs: one queue push per operation; a synchronous transfer runs
// on the calling thread.
//
// Failure: opening returns null and an error code; a transfer that fails or moves fewer bytes
// than asked is logged and reported with a non-zero `error` in its notice (the missing tail of a
// read buffer is zero-filled). Misuse is an assertion.
#pragma once

#include "Base/Rtl/Types.h"

struct NtFile;

// Open error codes.
enum : unsigned
{
    IO_FILE_ERR_NONE = 0,
    IO_FILE_ERR_NOT_FOUND = 2,
    IO_FILE_ERR_PATH = 3, // bad path, or any unexpected error
    IO_FILE_ERR_ACCESS = 4,
    IO_FILE_ERR_SHARING = 5,
    IO_FILE_ERR_DISK_FULL = 112, // no room left: a full disk or the user's quota
};

// Open flags.
enum : unsigned
{
    IO_FILE_OPEN_WRITE = 1,      // must be writable (no read-only fallback); created when missing
    IO_FILE_OPEN_UNBUFFERED = 2, // offsets, lengths and buffers are multiples of the sector size
    IO_FILE_OPEN_NO_CREATE = 4,
    IO_FILE_OPEN_READ_ONLY = 8,  // read-only from the start (error out 5)
};

// Read/write flags.
enum : unsigned
{
    IO_FILE_RW_NOTIFY = 1, // report the completion to the notify procedure
    IO_FILE_RW_SYNC = 2,   // return only after the transfer finished
};

constexpr uint64_t IO_FILE_DONT_TRUNCATE = ~(uint64_t)0;

// Notify codes and their notices.
enum : unsigned
{
    IO_FILE_NOTIFY_FLUSH = 0,
    IO_FILE_NOTIFY_READ = 1,
    IO_FILE_NOTIFY_MARKER = 2,
    IO_FILE_NOTIFY_WRITE = 3,
};

struct IoFileRwNotice
{
    void* param;
    uint32_t ioId;
    uint64_t offset;
    void* buffer;
    uint32_t bytes;       // as asked
    uint32_t transferred; // bytes that moved
    uint32_t error;       // 0, or the open error code of the failure (3 for a short transfer)
};

struct IoFileFlushNotice
{
    void* param;
    uint32_t ioId;
    uint32_t result; // 0 or the error code of the flush or truncation
};

struct IoFileMarkerNotice
{
    void* param;
    uint32_t ioId;
};

// Called on a worker as notify(file, code, notice, address of the file's user slot, which holds
// the parameter given at open); the answer is ignored.
using IoFileNotifyProc = int (*)(NtFile* file, unsigned code, void* notice, void** userSlot);

// Opens an absolute, normalised path ("fullPath", "notifyProc" and "error" must be given; the path
// must come back unchanged from PathFromString). Tries read-write first, exclusively; without
// IO_FILE_OPEN_WRITE it falls back to read-only with read sharing and leaves the first failure in
// *error. size and lastWrite (FILETIME: 100 ns units since 1601) may be null.
NtFile* IoFileOpen(const char16_t* fullPath, IoFileNotifyProc notifyProc, unsigned* error,
                   unsigned flags, void* param, uint64_t* size, uint64_t* lastWrite);

// Closes the file, truncating it first unless truncateSize is IO_FILE_DONT_TRUNCATE. No
// operation with a notification may be outstanding. Operations still in flight fail.
void IoFileClose(NtFile* file, uint64_t truncateSize);

uint32_t IoFileRead(NtFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                    void* param);
uint32_t IoFileWrite(NtFile* file, const void* buffer, uint64_t offset, unsigned bytes,
                     unsigned flags, void* param);

// Flushes and (unless IO_FILE_DONT_TRUNCATE) truncates once everything issued before has retired;
// notifies with IO_FILE_NOTIFY_FLUSH when notify is non-zero.
uint32_t IoFileFlush(NtFile* file, unsigned notify, uint64_t truncateSize, void* param);

// Reports IO_FILE_NOTIFY_MARKER (when notify is non-zero) once everything before it retired.
uint32_t IoFileMarker(NtFile* file, unsigned notify, void* param);

// 1 when operation ioId has retired, 0 when it has not within waitMs (~0u: no limit).
int IoFileWait(NtFile* file, uint32_t ioId, unsigned waitMs);

// Sector size of an unbuffered file.
unsigned IoFileGetSectorSize(NtFile* file);

// Sets the last-write time (FILETIME).
void IoFileSetLastWriteTime(NtFile* file, uint64_t lastWrite);

// Deletes a file by path; 1 on success.
int IoFileDelete(const char16_t* fullPath);

// Maps the system error `err` (errno) to an open error code; logs the unexpected ones.
unsigned ExeIoMapError(int err);

// Test seam: replaces the workers' pread (write 0) and pwrite (write 1); answers the bytes moved
// or -1 with errno set. Null restores the system calls.
using IoFileTransferProc = int64_t (*)(int fd, void* buffer, size_t bytes, int64_t offset,
                                       int write);
void IoFileSetTransferProcForTests(IoFileTransferProc proc);

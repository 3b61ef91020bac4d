/*
 * Keeps a last error per thread in the program's own numbers and translates between those and
 * errno. Both directions search one table from the top, so the order of its pairs decides the way
 * back: EPERM becomes EXE_ERROR_ACCESS_DENIED, which returns as EACCES.
 */
#include "Base/Os/Exe/ExeError.h"

#include <cerrno>

namespace
{

thread_local uint32_t s_lastError;

struct IExeErrorPair
{
    int err;
    uint32_t error;
};

// Several errno values share one program number; the first pair of a number is its way back.
constexpr IExeErrorPair s_exeErrorPairs[] = {
    {ENOENT, EXE_ERROR_FILE_NOT_FOUND},
    {ENOTDIR, EXE_ERROR_PATH_NOT_FOUND},
    {EMFILE, EXE_ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, EXE_ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, EXE_ERROR_ACCESS_DENIED},
    {EPERM, EXE_ERROR_ACCESS_DENIED},
    {EISDIR, EXE_ERROR_ACCESS_DENIED},
    {EBADF, EXE_ERROR_INVALID_HANDLE},
    {ENOMEM, EXE_ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, EXE_ERROR_NOT_SAME_DEVICE},
    {EROFS, EXE_ERROR_WRITE_PROTECT},
    {ETXTBSY, EXE_ERROR_SHARING_VIOLATION},
    {EOPNOTSUPP, EXE_ERROR_NOT_SUPPORTED},
    {EINVAL, EXE_ERROR_INVALID_PARAMETER},
    {EPIPE, EXE_ERROR_BROKEN_PIPE},
    {ENOSPC, EXE_ERROR_DISK_FULL},
    {EDQUOT, EXE_ERROR_DISK_FULL},
    {ERANGE, EXE_ERROR_INSUFFICIENT_BUFFER},
    {EILSEQ, EXE_ERROR_INVALID_NAME},
    {ENOTEMPTY, EXE_ERROR_DIR_NOT_EMPTY},
    {EBUSY, EXE_ERROR_BUSY},
    {EEXIST, EXE_ERROR_ALREADY_EXISTS},
    {ENAMETOOLONG, EXE_ERROR_FILENAME_EXCED_RANGE},
    {EIO, EXE_ERROR_IO_DEVICE},
    {ELOOP, EXE_ERROR_CANT_RESOLVE_FILENAME},
};

} // namespace

uint32_t ExeGetLastError()
{
    return s_lastError;
}

void ExeSetLastError(uint32_t error)
{
    s_lastError = error;
}

// An errno value without a pair becomes EXE_ERROR_INVALID_FUNCTION, so a failure is never reported
// as success.
uint32_t ExeErrorFromErrno(int err)
{
    if (!err)
        return EXE_ERROR_SUCCESS;
    for (const IExeErrorPair& pair : s_exeErrorPairs)
        if (pair.err == err)
            return pair.error;
    return EXE_ERROR_INVALID_FUNCTION;
}

int ExeErrorToErrno(uint32_t error)
{
    for (const IExeErrorPair& pair : s_exeErrorPairs)
        if (pair.error == error)
            return pair.err;
    // Success and numbers without a pair both end here, so 0 does not prove that there was no
    // error.
    return 0;
}

// Call it straight after the failing call, before another library call can change errno.
uint32_t ExeSetLastErrorFromErrno()
{
    s_lastError = ExeErrorFromErrno(errno);
    return s_lastError;
}

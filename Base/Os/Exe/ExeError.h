// The thread's last OS error, in the program's numbering.
//
// The program speaks of OS failures in the classic Win32 error numbers (2 file not found, 3 path
// not found, 5 access denied, 183 already exists, ...): callers compare against them and report
// them. The OS layer translates errno once, where a POSIX call fails, and keeps the result per
// thread. Codes without an errno counterpart are kept as they are. Any thread; no locks.
#pragma once

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    EXE_ERROR_SUCCESS = 0,
    EXE_ERROR_INVALID_FUNCTION = 1,
    EXE_ERROR_FILE_NOT_FOUND = 2,
    EXE_ERROR_PATH_NOT_FOUND = 3,
    EXE_ERROR_TOO_MANY_OPEN_FILES = 4,
    EXE_ERROR_ACCESS_DENIED = 5,
    EXE_ERROR_INVALID_HANDLE = 6,
    EXE_ERROR_NOT_ENOUGH_MEMORY = 8,
    EXE_ERROR_NOT_SAME_DEVICE = 17,
    EXE_ERROR_NO_MORE_FILES = 18,
    EXE_ERROR_WRITE_PROTECT = 19,
    EXE_ERROR_SHARING_VIOLATION = 32,
    EXE_ERROR_HANDLE_DISK_FULL = 39,
    EXE_ERROR_NOT_SUPPORTED = 50,
    EXE_ERROR_FILE_EXISTS = 80,
    EXE_ERROR_INVALID_PARAMETER = 87,
    EXE_ERROR_BROKEN_PIPE = 109,
    EXE_ERROR_DISK_FULL = 112,
    EXE_ERROR_INSUFFICIENT_BUFFER = 122,
    EXE_ERROR_INVALID_NAME = 123,
    EXE_ERROR_MOD_NOT_FOUND = 126,
    EXE_ERROR_DIR_NOT_EMPTY = 145,
    EXE_ERROR_BUSY = 170,
    EXE_ERROR_ALREADY_EXISTS = 183,
    EXE_ERROR_FILENAME_EXCED_RANGE = 206,
    EXE_ERROR_DIRECTORY = 267,
    EXE_ERROR_IO_DEVICE = 1117,
    EXE_ERROR_CANT_RESOLVE_FILENAME = 1921,
};

uint32_t ExeGetLastError();
void ExeSetLastError(uint32_t error);

// Program number of an errno value (EXE_ERROR_INVALID_FUNCTION for values without one).
uint32_t ExeErrorFromErrno(int err);
// errno value of a program number, 0 when there is none.
int ExeErrorToErrno(uint32_t error);
// Sets the last error from errno and returns it.
uint32_t ExeSetLastErrorFromErrno();

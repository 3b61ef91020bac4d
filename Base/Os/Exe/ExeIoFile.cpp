// The file front end: argument checks, then the back end's table.
#include "Base/Os/Exe/IoFile.h"

#include "Base/Os/Exe/ExeIoApi.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

namespace
{

constexpr unsigned PATH_CHARS = 260;

} // namespace

// The path must already be in the form PathFromString gives it. A path that differs is a caller's
// error and fails an assertion; it is not quietly corrected.
NtFile* IoFileOpen(const char16_t* fullPath, IoFileNotifyProc notifyProc, unsigned* error,
                   unsigned flags, void* param, uint64_t* size, uint64_t* lastWrite)
{
    ASSERT_TEXT(fullPath, "fullPath");
    ASSERT_TEXT(notifyProc, "notifyProc");
    ASSERT_TEXT(error, "error");
    // Only absolute, normalised paths: the one name a file has.
    char16_t temp[PATH_CHARS];
    ASSERT_TEXT(PathFromString(temp, fullPath, arrsize(temp)),
                "PathFromString(temp, fullPath, arrsize(temp))");
    // temp serves this comparison only. The back end gets the caller's own string.
    ASSERT_TEXT(!StrCmpI(fullPath, temp), "!StrCmpI(fullPath, temp)");
    // An open may be the first I/O of the program, so the back end is started before its table is
    // used.
    ExeIoInitialize();
    return g_ntIoApi.fileOpen(fullPath, notifyProc, error, flags, param, size, lastWrite);
}

void IoFileClose(NtFile* file, uint64_t truncateSize)
{
    ASSERT_TEXT(file, "file");
    g_ntIoApi.fileClose(file, truncateSize);
}

// The table's fileRead takes the offset before the buffer, the other way round from this call. A
// zero bytes count fails the assertion, so an empty read must be left out by the caller.
uint32_t IoFileRead(NtFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                    void* param)
{
    ASSERT_TEXT(file, "file");
    ASSERT_TEXT(buffer, "buffer");
    ASSERT_TEXT(bytes, "bytes");
    return g_ntIoApi.fileRead(file, offset, buffer, bytes, flags, param);
}

uint32_t IoFileWrite(NtFile* file, const void* buffer, uint64_t offset, unsigned bytes,
                     unsigned flags, void* param)
{
    ASSERT_TEXT(file, "file");
    ASSERT_TEXT(buffer, "buffer");
    ASSERT_TEXT(bytes, "bytes");
    return g_ntIoApi.fileWrite(file, offset, buffer, bytes, flags, param);
}

// truncateSize and notify change places on the way to the table. Both are integers, so a mix-up
// here would compile without an error.
uint32_t IoFileFlush(NtFile* file, unsigned notify, uint64_t truncateSize, void* param)
{
    return g_ntIoApi.fileFlush(file, truncateSize, notify, param);
}

uint32_t IoFileMarker(NtFile* file, unsigned notify, void* param)
{
    return g_ntIoApi.fileMarker(file, notify, param);
}

int IoFileWait(NtFile* file, uint32_t ioId, unsigned waitMs)
{
    return g_ntIoApi.fileWait(file, ioId, waitMs);
}

unsigned IoFileGetSectorSize(NtFile* file)
{
    return g_ntIoApi.fileSectorSize(file);
}

void IoFileSetLastWriteTime(NtFile* file, uint64_t lastWrite)
{
    g_ntIoApi.fileSetLastWriteTime(file, lastWrite);
}

// Works on the path alone: it needs no open file, does not use the table and does not start the
// back end.
int IoFileDelete(const char16_t* fullPath)
{
    return PathDeleteFile(fullPath);
}

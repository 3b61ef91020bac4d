// File-system wrappers: folders, files, attributes, moves, the current directory and full path
// names.
#include "Base/Os/Os.h"
#include "Base/Os/OsLocal.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Wraps POSIX file calls behind functions that take UTF-16 paths and report failure through a
// stored last-error code. A path is first turned into its native form in a stack buffer, then one
// system call runs on it, and errno is translated if the call fails. Failure comes back as 0,
// except that opening gives -1 and an attribute query gives OS_INVALID_ATTRIBUTES. The full-path
// function differs: it edits text, and touches the system only to fetch the current directory for
// relative input. The folder search shares the path conversion and the attribute reader.
bool IOsToNative(const char16_t* path, char* native, unsigned nativeBytes)
{
    if (ExePathToNative(path, native, nativeBytes))
        return true;
    // errno must still be the one the conversion left, so nothing may be called between the two.
    ExeSetLastError(errno == ENOENT ? EXE_ERROR_PATH_NOT_FOUND : ExeErrorFromErrno(errno));
    return false;
}

// Fractions below 100 ns are dropped: 1 s and 250 ns after 1970 gives the epoch constant plus
// 10000002. The sum is signed so that times before 1970, with negative seconds, still come out
// right.
uint64_t IOsFileTime(const timespec& time)
{
    // 100-ns intervals from 1601-01-01 to 1970-01-01.
    constexpr int64_t UNIX_EPOCH = 116444736000000000LL;
    return (uint64_t)(UNIX_EPOCH + (int64_t)time.tv_sec * 10000000LL + time.tv_nsec / 100);
}

// On failure data stays untouched and the last error is set. On success everything in data but the
// name is filled, which is left to the caller.
uint32_t IOsStatAttributes(const char* native, OsFindData* data)
{
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone still counts as existing.
    if (lstat(native, &st))
    {
        ExeSetLastErrorFromErrno();
        return OS_INVALID_ATTRIBUTES;
    }
    uint32_t attributes = 0;
    if (S_ISLNK(st.st_mode))
    {
        attributes |= OS_ATTR_REPARSE_POINT;
        // A link takes its target's type, mode, size and times. If the target can't be reached,
        // the link's own record stays in st.
        struct stat target;
        if (!stat(native, &target))
            st = target;
    }
    // S_ISLNK can still hold here only for a link with no reachable target; it must not be marked
    // as a system file the way devices, pipes and sockets are.
    if (S_ISDIR(st.st_mode))
        attributes |= OS_ATTR_DIRECTORY;
    else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        attributes |= OS_ATTR_SYSTEM;
    // Only the owner's write bit counts, the same bit OsSetFileAttributes restores; this is not a
    // test of whether the caller may write.
    if (!(st.st_mode & S_IWUSR))
        attributes |= OS_ATTR_READONLY;
    const char* name = strrchr(native, '/');
    name = name ? name + 1 : native;
    if (name[0] == '.' && strcmp(name, ".") && strcmp(name, ".."))
        attributes |= OS_ATTR_HIDDEN;
    // NORMAL stands alone: it is given only when no other attribute applies.
    if (!attributes)
        attributes = OS_ATTR_NORMAL;
    if (data)
    {
        data->attributes = attributes;
        data->creationTime = IOsFileTime(st.st_ctim);
        data->accessTime = IOsFileTime(st.st_atim);
        data->writeTime = IOsFileTime(st.st_mtim);
        data->size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
        data->alternateName[0] = 0;
    }
    return attributes;
}

// Returns the length without terminator when the text fits, or the size needed with terminator
// when it doesn't, leaving dst untouched. With n = 5, chars = 6 copies and returns 5, while chars
// = 5 returns 6. A result below chars therefore means success.
unsigned IOsCopyOut(const char16_t* src, unsigned n, unsigned chars, char16_t* dst)
{
    if (n + 1 > chars)
        return n + 1;
    MemCopy(dst, src, n * sizeof(char16_t));
    dst[n] = 0;
    return n;
}

int OsCreateDirectory(const char16_t* path)
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (!IOsToNative(path, native, sizeof(native)))
        return 0;
    if (!mkdir(native, 0777))
        return 1;
    // For mkdir, ENOENT means a parent folder is missing, since only the last component is
    // created.
    ExeSetLastError(errno == ENOENT ? EXE_ERROR_PATH_NOT_FOUND : ExeErrorFromErrno(errno));
    return 0;
}

// One POSIX call on the native form of path: 1, or 0 with the last error set.
static int IOsPathCall(const char16_t* path, int (*call)(const char* native))
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (!IOsToNative(path, native, sizeof(native)))
        return 0;
    if (!call(native))
        return 1;
    ExeSetLastErrorFromErrno();
    return 0;
}

int OsRemoveDirectory(const char16_t* path)
{
    return IOsPathCall(path, rmdir);
}

// Unlinking a symbolic link removes the link, not its target.
int OsDeleteFile(const char16_t* path)
{
    return IOsPathCall(path, unlink);
}

// Never copies: a move to another file system fails, because rename works only within one.
int OsMoveFile(const char16_t* from, const char16_t* to)
{
    char nativeFrom[EXE_NATIVE_PATH_BYTES];
    char nativeTo[EXE_NATIVE_PATH_BYTES];
    if (!IOsToNative(from, nativeFrom, sizeof(nativeFrom)) ||
        !IOsToNative(to, nativeTo, sizeof(nativeTo)))
        return 0;
    // The flag makes the existence check and the rename a single step in the kernel.
    if (!renameat2(AT_FDCWD, nativeFrom, AT_FDCWD, nativeTo, RENAME_NOREPLACE))
        return 1;
    if (errno == EINVAL || errno == ENOSYS)
    {
        // A file system without the no-replace flag: check, then rename.
        struct stat st;
        // lstat makes a dangling link at the destination count as existing, so it is not replaced.
        if (!lstat(nativeTo, &st))
        {
            ExeSetLastError(EXE_ERROR_ALREADY_EXISTS);
            return 0;
        }
        if (!rename(nativeFrom, nativeTo))
            return 1;
    }
    // Reached from the first call or from the fallback's rename; errno belongs to whichever failed
    // last.
    ExeSetLastErrorFromErrno();
    return 0;
}

// The current directory belongs to the whole process, so this changes how relative paths resolve
// in every thread.
int OsSetCurrentDirectory(const char16_t* path)
{
    ASSERT_TEXT(path, "dir");
    return IOsPathCall(path, chdir);
}

// Only the read-only attribute has an effect; the other bits are ignored.
int OsSetFileAttributes(const char16_t* path, uint32_t attributes)
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (!IOsToNative(path, native, sizeof(native)))
        return 0;
    struct stat st;
    if (stat(native, &st))
    {
        ExeSetLastErrorFromErrno();
        return 0;
    }
    // Read-only takes write permission from owner, group and others, but clearing it gives write
    // back to the owner alone: 0664 becomes 0444, then 0644.
    mode_t mode = st.st_mode & 07777;
    if (attributes & OS_ATTR_READONLY)
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (!(mode & S_IWUSR))
        mode |= S_IWUSR;
    // Skipping chmod when nothing changes lets the call succeed on a file whose mode the caller
    // may not alter.
    if (mode == (st.st_mode & 07777) || !chmod(native, mode))
        return 1;
    ExeSetLastErrorFromErrno();
    return 0;
}

// openFlags are the flags of open itself, and mode matters only when they create a file. The
// caller owns the returned descriptor.
int OsCreateFile(const char16_t* path, int openFlags, unsigned mode)
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (!IOsToNative(path, native, sizeof(native)))
        return -1;
    // O_CLOEXEC keeps the descriptor from leaking into programs started later.
    const int fd = open(native, openFlags | O_CLOEXEC, (mode_t)mode);
    if (fd < 0)
        ExeSetLastErrorFromErrno();
    return fd;
}

uint32_t OsGetFileAttributes(const char16_t* path)
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (!IOsToNative(path, native, sizeof(native)))
        return OS_INVALID_ATTRIBUTES;
    return IOsStatAttributes(native, nullptr);
}

// A full disk and a failure both return 0; only the failure sets the last error.
uint64_t OsGetDiskFreeBytes(const char16_t* path)
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (!IOsToNative(path, native, sizeof(native)))
        return 0;
    struct statvfs vfs;
    if (statvfs(native, &vfs))
    {
        ExeSetLastErrorFromErrno();
        return 0;
    }
    // Blocks available to an unprivileged caller never exceed the free blocks.
    return (uint64_t)vfs.f_bavail * vfs.f_frsize;
}

// Follows the IOsCopyOut convention for its result, with 0 for failure.
unsigned GetDir(unsigned chars, char16_t* dst)
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (!getcwd(native, sizeof(native)))
    {
        ExeSetLastErrorFromErrno();
        return 0;
    }
    char16_t path[EXE_NATIVE_PATH_BYTES];
    if (!ExePathFromNative(native, path, arrsize(path)))
    {
        ExeSetLastError(EXE_ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    unsigned n = 0;
    while (path[n])
        ++n;
    return IOsCopyOut(path, n, chars, dst);
}

namespace
{

// Appends count characters to a bounded work buffer; false when they do not fit.
bool IOsAppend(char16_t* work, unsigned* used, unsigned capacity, const char16_t* src, unsigned count)
{
    // The extra one keeps a slot free for the closing backslash that OsGetFullPathName may add
    // without a check.
    if (*used + count + 1 > capacity)
        return false;
    MemCopy(work + *used, src, count * sizeof(char16_t));
    *used += count;
    return true;
}

} // namespace

// Works on text alone: the path need not exist and links are not resolved, so "\a\.\b\..\c" gives
// "\a\c". The result follows IOsCopyOut, with 0 for an error.
unsigned OsGetFullPathName(const char16_t* path, unsigned chars, char16_t* dst, char16_t** filePart)
{
    ASSERT(path);
    if (filePart)
        *filePart = nullptr;
    if (!path[0])
    {
        ExeSetLastError(EXE_ERROR_INVALID_NAME);
        return 0;
    }

    // The root: a server-and-share prefix, or the one root "\".
    constexpr unsigned WORK_CHARS = EXE_NATIVE_PATH_BYTES;
    char16_t out[WORK_CHARS];
    unsigned used = 0;
    const char16_t* rest = path;
    char16_t cwd[WORK_CHARS];
    const char16_t* base = nullptr;
    if (IOsIsSlash(path[0]) && IOsIsSlash(path[1]))
    {
        out[used++] = u'\\';
        out[used++] = u'\\';
        rest = path + 2;
        // Copies server and share as the root: "//srv/share/x" leaves "\\srv\share" in out and "x"
        // in rest.
        for (int part = 0; part < 2 && *rest; ++part)
        {
            if (part)
                out[used++] = u'\\';
            while (*rest && !IOsIsSlash(*rest))
            {
                if (used + 2 >= WORK_CHARS)
                {
                    ExeSetLastError(EXE_ERROR_FILENAME_EXCED_RANGE);
                    return 0;
                }
                out[used++] = *rest++;
            }
            while (IOsIsSlash(*rest))
                ++rest;
        }
    }
    else
    {
        // A drive letter is dropped, as there is one root: "C:\x" is read as "\x", and "C:x" as
        // relative to the current directory.
        if (((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
            path[1] == u':')
            rest = path + 2;
        if (!IOsIsSlash(*rest))
        {
            const unsigned n = GetDir(WORK_CHARS, cwd);
            if (!n || n >= WORK_CHARS)
                return 0;
            base = cwd;
        }
    }
    // ".." can't cut below this length, so a share prefix survives any number of them. It is 0 for
    // other paths.
    const unsigned rootLength = used;

    // Components of the base, then of the path: "." vanishes, ".." takes one away.
    const char16_t* sources[2] = {base, rest};
    for (const char16_t* source : sources)
    {
        if (!source)
            continue;
        const char16_t* p = source;
        if (base == source && IOsIsSlash(p[0]) && IOsIsSlash(p[1]))
            p += 2; // a current directory is never a share here
        while (*p)
        {
            while (IOsIsSlash(*p))
                ++p;
            const char16_t* start = p;
            while (*p && !IOsIsSlash(*p))
                ++p;
            const unsigned len = (unsigned)(p - start);
            if (!len || (len == 1 && start[0] == u'.'))
                continue;
            if (len == 2 && start[0] == u'.' && start[1] == u'.')
            {
                // Strips the last component, then its separator: "\a\b" shrinks to "\a\" and then
                // "\a". At the root both steps do nothing.
                while (used > rootLength && out[used - 1] != u'\\')
                    --used;
                if (used > rootLength)
                    --used;
                continue;
            }
            const char16_t sep = u'\\';
            if (!IOsAppend(out, &used, WORK_CHARS, &sep, 1) ||
                !IOsAppend(out, &used, WORK_CHARS, start, len))
            {
                ExeSetLastError(EXE_ERROR_FILENAME_EXCED_RANGE);
                return 0;
            }
        }
    }
    const unsigned pathLength = [&] {
        unsigned n = 0;
        while (path[n])
            ++n;
        return n;
    }();
    // Indexing the last character is valid because an empty path was turned away at the start.
    const bool trailing = IOsIsSlash(path[pathLength - 1]);
    // A bare root needs its backslash, and a trailing slash in the input is kept. One test covers
    // both, so "\" does not become "\\".
    if (used == rootLength || trailing)
        out[used++] = u'\\';

    const unsigned result = IOsCopyOut(out, used, chars, dst);
    // The result equals used only if the text was copied; a path ending in a backslash has no file
    // part.
    if (result == used && filePart && out[used - 1] != u'\\')
    {
        unsigned last = used;
        while (last && dst[last - 1] != u'\\')
            --last;
        *filePart = dst + last;
    }
    return result;
}

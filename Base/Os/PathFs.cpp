// Path routines that ask the file system: full paths, the program's paths, folder creation and
// removal, searches and the special folders.
#include "Base/Os/Os.h"
#include "Base/Os/OsLocal.h"
#include "Base/Os/Path.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace
{

// Turns caller paths into full paths and acts on them through the OS wrappers. Most routines
// resolve into a MAX_PATH stack buffer with PathFromString and then edit that buffer in place, so
// the caller's text is not changed. The program routines form a chain: PathSetCurrentDirToProgram
// asks PathGetProgramDir, which strips the name that PathGetModuleName resolved. PathFindFiles
// hands over to the recursive IPathFindOne, which appends to the caller's array. Nothing is kept
// here between calls; the shared state is the process's current directory and the last OS error,
// which some routines save and put back.
bool IPathIsDots(const char16_t* name)
{
    return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]));
}

bool IPathHasDoubleStar(const char16_t* text)
{
    // Reading text[1] stays inside the string: text[0] is not the terminator, so text[1] is at
    // worst the terminator.
    for (; text[0]; ++text)
        if (text[0] == u'*' && text[1] == u'*')
            return true;
    return false;
}

// Drops the file name (everything after the last separator).
void IPathDropFilename(char16_t* path)
{
    // The result points into path itself, so writing there cuts the buffer. "C:\a\b" becomes
    // "C:\a\"; a path that already ends in a separator stays as it is.
    char16_t* name = (char16_t*)PathFindFilename(path);
    *name = 0;
}

// Works in two passes: first the matches in the pattern's own folder, then, with recurse, one call
// per subfolder with the same name pattern. For "C:\a\*.txt" and a subfolder b the inner call gets
// "C:\a\b\*.txt", so a folder's matches come before those below it.
void IPathFindOne(TArray<PathFoundFile>* files, const char16_t* pattern, unsigned flags, bool recurse)
{
    char16_t folder[MAX_PATH];
    StrCopy(folder, pattern, arrsize(folder));
    IPathDropFilename(folder);
    const char16_t* namePattern = PathFindFilename(pattern);

    OsFindData data;
    if (OsFind* find = OsFindFirstFile(pattern, &data))
    {
        // A continue in this loop jumps to the while condition, so a skipped entry still advances
        // the search.
        do
        {
            const bool isDir = (data.attributes & OS_ATTR_DIRECTORY) != 0;
            if (isDir)
            {
                if (!(flags & PATH_FIND_DIRECTORIES) || IPathIsDots(data.name))
                    continue;
            }
            else if (!(flags & PATH_FIND_FILES))
                continue;
            uint32_t kind = isDir ? PATH_FOUND_DIRECTORY : PATH_FOUND_FILE;
            // An entry that is both hidden and system needs both flags. Such a folder ends up with
            // kind 0x2 | 0x4 | 0x8 = 0xE.
            if (data.attributes & OS_ATTR_HIDDEN)
            {
                if (!(flags & PATH_FIND_HIDDEN))
                    continue;
                kind |= PATH_FOUND_HIDDEN;
            }
            if (data.attributes & OS_ATTR_SYSTEM)
            {
                if (!(flags & PATH_FIND_SYSTEM))
                    continue;
                kind |= PATH_FOUND_SYSTEM;
            }
            // The pointer is taken from the index after Add has run and is not kept beyond this
            // entry, so growth of the array cannot leave it stale.
            PathFoundFile* found = &(*files)[files->Add(PathFoundFile{})];
            found->kind = kind;
            found->size = data.size;
            found->writeTime = data.writeTime;
            PathAddFilename(found->path, folder, data.name, arrsize(found->path));
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    }
    else
    {
        // The error is read before logging and put back afterwards, since logging may change it.
        // The two not-found codes just mean no match and are not logged.
        const uint32_t error = ExeGetLastError();
        if (error != EXE_ERROR_FILE_NOT_FOUND && error != EXE_ERROR_PATH_NOT_FOUND)
            LogMsg(LOG_ERROR, "PathFindFiles(%S) failed %#x", pattern, error);
        ExeSetLastError(error);
    }

    if (!recurse)
        return;
    // The subfolder pass searches for "*" because a folder must be entered even when its own name
    // does not match the pattern.
    char16_t all[MAX_PATH];
    PathAddFilename(all, folder, u"*", arrsize(all));
    OsFind* find = OsFindFirstFile(all, &data);
    if (!find)
        return;
    do
    {
        // Linked folders are not followed: a link cycle would never end.
        if (!(data.attributes & OS_ATTR_DIRECTORY) || (data.attributes & OS_ATTR_REPARSE_POINT) ||
            IPathIsDots(data.name))
            continue;
        // Skipping the folder here leaves out everything below it, including entries that are not
        // hidden or system themselves.
        if ((data.attributes & OS_ATTR_HIDDEN) && !(flags & PATH_FIND_HIDDEN))
            continue;
        if ((data.attributes & OS_ATTR_SYSTEM) && !(flags & PATH_FIND_SYSTEM))
            continue;
        char16_t sub[MAX_PATH];
        char16_t subPattern[MAX_PATH];
        PathAddFilename(sub, folder, data.name, arrsize(sub));
        PathAddFilename(subPattern, sub, namePattern, arrsize(subPattern));
        // recurse is passed on as worked out by PathFindFiles, so inner levels need not find it
        // again. This level's search stays open meanwhile.
        IPathFindOne(files, subPattern, flags, recurse);
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
}

} // namespace

unsigned PathGetModuleName(const void* module, char16_t* dst, unsigned dstChars)
{
    ASSERT_TEXT(dst, "dst");
    ASSERT_TEXT(dstChars, "dstChars");
    char16_t name[MAX_PATH];
    if (!GetModuleName(module, name, arrsize(name)))
    {
        LogMsg(LOG_ERROR, "GetModuleName() failed %#x", ExeGetLastError());
        dst[0] = 0;
        return 0;
    }
    // The length excludes the terminator, so it must be below dstChars: a buffer of 10 takes at
    // most 9 characters.
    const unsigned n = OsGetFullPathName(name, dstChars, dst, nullptr);
    if (!n || n >= dstChars)
    {
        LogMsg(LOG_ERROR, "GetFullPathName() failed %#x", ExeGetLastError());
        dst[0] = 0;
        return 0;
    }
    return n;
}

unsigned PathGetProgramName(char16_t* dst, unsigned dstChars)
{
    return PathGetModuleName(nullptr, dst, dstChars);
}

unsigned PathGetInstanceName(char16_t* dst, unsigned dstChars)
{
    return PathGetModuleName(OsGetInstance(), dst, dstChars);
}

void PathGetProgramDir(char16_t* dst, unsigned dstChars)
{
    ASSERT_TEXT(dst, "dst");
    ASSERT_TEXT(dstChars, "dstChars");
    char16_t program[MAX_PATH];
    PathGetProgramName(program, arrsize(program));
    PathRemoveFilename(dst, program, dstChars);
}

void PathSetCurrentDirToProgram()
{
    char16_t dir[MAX_PATH];
    PathGetProgramDir(dir, arrsize(dir));
    OsSetCurrentDirectory(dir);
}

int PathFromString(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    ASSERT_TEXT(dst, "dst");
    ASSERT_TEXT(src, "src");
    ASSERT_TEXT(dstChars, "dstChars");
    // The copy keeps the OS call from reading its source out of the buffer it is writing.
    char16_t copy[MAX_PATH];
    if (src == dst)
    {
        StrCopy(copy, src, arrsize(copy));
        src = copy;
    }
    const unsigned n = OsGetFullPathName(src, dstChars, dst, nullptr);
    if (!n || n >= dstChars || !dst[0])
    {
        // A result that does not fit gets an error code here, because PathCreateDirectory passes
        // the last error on to its caller.
        if (n >= dstChars)
            ExeSetLastError(EXE_ERROR_FILENAME_EXCED_RANGE);
        dst[0] = 0;
        return 0;
    }
    return 1;
}

int PathFromStringRelative(char16_t* dst, const char16_t* path, unsigned dstChars, const char16_t* baseDir)
{
    ASSERT_TEXT(baseDir, "baseDir");
    ASSERT_TEXT(dstChars, "dstChars");
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(dst, "dst");
    // The base folder must exist, as if it were made current; the process's current directory
    // itself is left alone, so other threads never see it change.
    char16_t base[MAX_PATH];
    // A base that cannot be resolved is treated like a missing one, so the single test below
    // rejects both, and a file as well.
    const uint32_t attributes = PathFromString(base, baseDir, arrsize(base)) ? OsGetFileAttributes(base)
                                                                          : OS_INVALID_ATTRIBUTES;
    if (attributes == OS_INVALID_ATTRIBUTES || !(attributes & OS_ATTR_DIRECTORY))
    {
        dst[0] = 0;
        return 0;
    }
    // The base has been checked by now, so a missing base fails the call even when path is
    // absolute and would not use it.
    if (!PathIsRelative(path))
        return PathFromString(dst, path, dstChars);
    // A drive-relative "X:name" is relative to the base as well: there is one root.
    const char16_t* rest = path[0] && path[1] == u':' ? path + 2 : path;
    // With base "C:\base", both "name" and "D:name" join to "C:\base\name"; the drive letter is
    // dropped.
    char16_t joined[MAX_PATH];
    PathAddFilename(joined, base, rest, arrsize(joined));
    return PathFromString(dst, joined, dstChars);
}

int PathIsFile(const char16_t* path)
{
    const uint32_t attributes = OsGetFileAttributes(path);
    // A missing path and a folder both give 0, so 0 does not tell that the name is free.
    return attributes != OS_INVALID_ATTRIBUTES && !(attributes & OS_ATTR_DIRECTORY);
}

int PathDeleteFile(const char16_t* path)
{
    return OsDeleteFile(path);
}

unsigned PathCreateDirectory(const char16_t* path, unsigned flags)
{
    ASSERT_TEXT(path, "path");
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, arrsize(full)))
        return (flags & PATH_CREATE_OS_ERROR) ? ExeGetLastError() : PATH_CREATE_FAILED;
    if (flags & PATH_CREATE_HAS_FILENAME)
        IPathDropFilename(full);

    int created = 0;
    bool attempted = false;
    if (flags & PATH_CREATE_PARENTS)
    {
        // One level at a time, from the first component after the root.
        const unsigned length = StrLen(full);
        // For "C:\a\b" the loop tries "C:", "C:\a" and "C:\a\b". For "\\srv\share\x" the server
        // and share are stepped over and only the full path is tried.
        unsigned i = (unsigned)(full[0] == u'\\' && full[1] == u'\\' ? 2 : 1);
        if (i == 2)
        {
            // Past the server and share of a share path.
            for (int part = 0; part < 2 && i < length; ++part)
            {
                while (i < length && full[i] != u'\\')
                    ++i;
                ++i;
            }
        }
        for (; i <= length; ++i)
        {
            if (i < length && full[i] != u'\\')
                continue;
            // Doubled or trailing separators name no new level, so "C:\a\" does not try the same
            // folder twice.
            if (i && full[i - 1] == u'\\')
                continue;
            const char16_t saved = full[i];
            full[i] = 0;
            // Failures of upper levels are ignored, as those folders normally exist already. Each
            // pass overwrites created and the last error, so the final level alone decides the
            // result.
            created = OsCreateDirectory(full);
            full[i] = saved;
            attempted = true;
        }
    }
    // Also reached with PATH_CREATE_PARENTS when the path is a bare share, where the loop finds no
    // level to create.
    if (!attempted)
        created = OsCreateDirectory(full);
    if (created)
        return PATH_CREATE_OK;

    const uint32_t error = ExeGetLastError();
    const uint32_t attributes = OsGetFileAttributes(full);
    const bool isDir = attributes != OS_INVALID_ATTRIBUTES && (attributes & OS_ATTR_DIRECTORY);
    // The attribute query may have replaced the error of the failed creation, so that one is put
    // back for the caller.
    ExeSetLastError(error);
    if (flags & PATH_CREATE_OS_ERROR)
    {
        if (error == EXE_ERROR_ALREADY_EXISTS && isDir && !(flags & PATH_CREATE_REPORT_EXISTS))
            return PATH_CREATE_OK;
        return error;
    }
    // Tested before isDir, so a denied creation is reported as such even when the folder exists.
    if (error == EXE_ERROR_ACCESS_DENIED)
        return PATH_CREATE_ACCESS_DENIED;
    if (error == EXE_ERROR_ALREADY_EXISTS)
    {
        if (isDir)
            return (flags & PATH_CREATE_REPORT_EXISTS) ? PATH_CREATE_EXISTS_AS_DIRECTORY : PATH_CREATE_OK;
        return PATH_CREATE_EXISTS_AS_FILE;
    }
    return PATH_CREATE_FAILED;
}

void PathRemoveDirectory(const char16_t* path, unsigned flags)
{
    ASSERT_TEXT(path, "path");
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, arrsize(full)))
        return;
    if (flags & PATH_REMOVE_HAS_FILENAME)
        IPathDropFilename(full);
    unsigned length = StrLen(full);
    for (;;)
    {
        const uint32_t attributes = OsGetFileAttributes(full);
        // Checked again on each level, so the climb also stops at a parent that is a link.
        if (attributes == OS_INVALID_ATTRIBUTES || !(attributes & OS_ATTR_DIRECTORY) ||
            (attributes & OS_ATTR_REPARSE_POINT))
            return;
        if (!OsRemoveDirectory(full) || !(flags & PATH_REMOVE_PARENTS))
            return;
        // Up one level: drop trailing separators, then the last component.
        while (length && IOsIsSlash(full[length - 1]))
            full[--length] = 0;
        // Separators had to go first: in "C:\a\" the file name is empty and nothing would be
        // dropped. Trimmed to "C:\a", it becomes "C:\".
        IPathDropFilename(full);
        const unsigned shorter = StrLen(full);
        // Each round must shorten the path or the loop would not end. "C:\" trims to "C:", which
        // has no name left to drop, so it stops here.
        if (!shorter || shorter >= length)
            return;
        length = shorter;
    }
}

void PathFindFiles(TArray<PathFoundFile>* files, const char16_t* pattern, unsigned flags)
{
    ASSERT(files);
    ASSERT(pattern);
    // The raised chunk stays set in the caller's array after the call.
    if (files->m_chunk < 64)
        files->m_chunk = 64;
    IPathFindOne(files, pattern, flags, (flags & PATH_FIND_RECURSE) || IPathHasDoubleStar(pattern));
}

unsigned GetPersonalDir(char16_t* dst, unsigned dstChars)
{
    ASSERT_TEXT(dst, "dst");
    ASSERT_TEXT(dstChars, "dstChars");
    char16_t folder[MAX_PATH];
    const unsigned n = OsGetPersonalFolder(arrsize(folder), folder);
    if (!n || n >= dstChars)
    {
        LogMsg(LOG_ERROR, "GetPersonalDir() failed %#x", ExeGetLastError());
        dst[0] = 0;
        return 0;
    }
    StrCopy(dst, folder, dstChars);
    return n;
}

void PathGetTempDir(char16_t* dst, unsigned dstChars)
{
    ASSERT_TEXT(dst, "dst");
    ASSERT_TEXT(dstChars, "dstChars");
    const unsigned n = OsGetTempPath(dstChars, dst);
    // An OS failure takes the fallback as well, and the caller gets no sign of it.
    if (!n || n >= dstChars)
        StrCopy(dst, u"\\tmp\\", dstChars);
}

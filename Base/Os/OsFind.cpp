// Folder search: FindFirst/FindNext over opendir, with Win32 wildcards.
#include "Base/Os/Os.h"
#include "Base/Os/OsLocal.h"
#include "Base/Os/Path.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

// Searches a folder by taking a snapshot. The first call collects every match into an array, sorts
// it, closes the folder and hands out the first record; later calls only step through the array,
// so changes made to the folder meanwhile don't show. A pattern without wildcards skips the
// listing and looks up the one name directly. A search with no match returns null and sets the
// last error; any other result must be released with the close call.
struct OsFind
{
    struct Entry
    {
        // The name as the file system spells it, kept as the sort key.
        char native[256];
        OsFindData data;
    };
    TArray<Entry> entries;
    // Index of the record the next call hands out.
    unsigned next = 0;
};

namespace
{

// Win32 wildcard match under the file-name case rule: '*' any run, '?' any one character.
bool IOsWildMatch(const char16_t* pattern, const char16_t* name)
{
    // star is the pattern just after the latest '*', resume the place in the name where that
    // star's run currently ends.
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*name)
    {
        // Tested before the literal comparison, since a file name here may itself contain '*'.
        if (*pattern == u'*')
        {
            while (*pattern == u'*')
                ++pattern;
            star = pattern;
            resume = name;
        }
        else if (*pattern && (*pattern == u'?' || ExePathFoldChar(*pattern) == ExePathFoldChar(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (star)
        {
            // On a mismatch the latest star swallows one more character and matching restarts
            // behind it. With "*ab" on "aab", 'b' fails against the second 'a', so the star takes
            // the first 'a' and "ab" then fits.
            pattern = star;
            name = ++resume;
        }
        else
            return false;
    }
    // Leftover stars match an empty run, but a leftover '?' still needs a character and fails.
    while (*pattern == u'*')
        ++pattern;
    return !*pattern;
}

bool IOsPatternMatches(const char16_t* pattern, const char16_t* name)
{
    if (IOsWildMatch(pattern, name))
        return true;
    // "x.*" also takes "x", as the Win32 search does.
    unsigned n = 0;
    while (pattern[n])
        ++n;
    // Dropping the last two characters turns "*.*" into "*", which is how that pattern also finds
    // names without a dot.
    if (n >= 2 && pattern[n - 2] == u'.' && pattern[n - 1] == u'*')
    {
        char16_t shorter[MAX_PATH];
        if (n - 2 >= MAX_PATH)
            return false;
        MemCopy(shorter, pattern, (n - 2) * sizeof(char16_t));
        shorter[n - 2] = 0;
        return IOsWildMatch(shorter, name);
    }
    return false;
}

bool IOsHasWildcards(const char16_t* text)
{
    for (; *text; ++text)
        if (*text == u'*' || *text == u'?')
            return true;
    return false;
}

// Adds the entry `name` of the native folder; false when its name does not fit a record.
bool IOsAddEntry(OsFind* find, const char* folder, const char* name)
{
    OsFind::Entry entry;
    const size_t nameLen = strlen(name);
    if (nameLen >= sizeof(entry.native))
        return false;
    memcpy(entry.native, name, nameLen + 1);
    if (!ExePathFromNative(name, entry.data.name, arrsize(entry.data.name)))
        return false;
    char full[EXE_NATIVE_PATH_BYTES + 256];
    const size_t folderLen = strlen(folder);
    // The 2 covers the joining slash and the terminator.
    if (folderLen + nameLen + 2 > sizeof(full))
        return false;
    memcpy(full, folder, folderLen);
    size_t used = folderLen;
    // An empty folder gets no slash, which would turn a relative name into one under the root; the
    // root folder already ends in one.
    if (used && full[used - 1] != '/')
        full[used++] = '/';
    memcpy(full + used, name, nameLen + 1);
    // The attribute reader overwrites the last error on failure, so the earlier value is kept to
    // be put back.
    const uint32_t saved = ExeGetLastError();
    if (IOsStatAttributes(full, &entry.data) == OS_INVALID_ATTRIBUTES)
    {
        // Gone between the listing and the look: skip it quietly.
        ExeSetLastError(saved);
        return false;
    }
    find->entries.Add(entry);
    return true;
}

} // namespace

OsFind* OsFindFirstFile(const char16_t* pattern, OsFindData* data)
{
    ASSERT(pattern);
    ASSERT(data);
    const char16_t* namePattern = PathFindFilename(pattern);
    OsFind* find = new OsFind;
    uint32_t missError = EXE_ERROR_FILE_NOT_FOUND;

    if (!IOsHasWildcards(namePattern))
    {
        char native[EXE_NATIVE_PATH_BYTES];
        // The conversion's error is saved because the common exit below sets the last error from
        // missError.
        if (!IOsToNative(pattern, native, sizeof(native)))
            missError = ExeGetLastError();
        else if (*namePattern)
        {
            char* slash = strrchr(native, '/');
            const char* name = slash ? slash + 1 : native;
            char folder[EXE_NATIVE_PATH_BYTES];
            // Leaves out the slash except for the root: "/etc/x" gives "/etc", "/x" gives "/", and
            // a name without a slash gives an empty folder.
            const size_t folderLen = slash ? (size_t)(slash - native + (slash == native)) : 0;
            memcpy(folder, native, folderLen);
            folder[folderLen] = 0;
            struct stat st;
            // If the name is missing, a look at its folder decides between a missing file and a
            // missing path.
            if (!IOsAddEntry(find, folder, name) && stat(folderLen ? folder : ".", &st))
                missError = EXE_ERROR_PATH_NOT_FOUND;
        }
    }
    else
    {
        char16_t folder[MAX_PATH];
        const unsigned folderChars = (unsigned)(namePattern - pattern);
        if (folderChars >= MAX_PATH)
        {
            delete find;
            ExeSetLastError(EXE_ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        MemCopy(folder, pattern, folderChars * sizeof(char16_t));
        folder[folderChars] = 0;
        // A pattern with no folder part searches the current directory.
        if (!folderChars)
        {
            folder[0] = u'.';
            folder[1] = 0;
        }
        char native[EXE_NATIVE_PATH_BYTES];
        DIR* dir = nullptr;
        if (IOsToNative(folder, native, sizeof(native)))
        {
            dir = opendir(native);
            if (!dir)
                ExeSetLastError(errno == ENOENT || errno == ENOTDIR ? EXE_ERROR_PATH_NOT_FOUND
                                                                     : ExeErrorFromErrno(errno));
        }
        if (!dir)
        {
            delete find;
            return nullptr;
        }
        // readdir also lists "." and "..", so a pattern such as "*" returns them and callers must
        // expect them.
        while (const dirent* entry = readdir(dir))
        {
            char16_t name[MAX_PATH];
            if (!ExePathFromNative(entry->d_name, name, arrsize(name)))
                continue;
            if (IOsPatternMatches(namePattern, name))
                IOsAddEntry(find, native, entry->d_name);
        }
        closedir(dir);
    }

    if (!find->entries.Count())
    {
        delete find;
        ExeSetLastError(missError);
        return nullptr;
    }
    // readdir promises no order. Sorting by bytes makes results repeatable, with "B" ahead of "a".
    std::sort(find->entries.begin(), find->entries.end(),
              [](const OsFind::Entry& a, const OsFind::Entry& b) {
                  return strcmp(a.native, b.native) < 0;
              });
    *data = find->entries[0].data;
    find->next = 1;
    return find;
}

int OsFindNextFile(OsFind* find, OsFindData* data)
{
    ASSERT(find);
    ASSERT(data);
    // At the end data is left as it was, and further calls keep failing the same way.
    if (find->next >= find->entries.Count())
    {
        ExeSetLastError(EXE_ERROR_NO_MORE_FILES);
        return 0;
    }
    *data = find->entries[find->next++].data;
    return 1;
}

// Null is accepted, since delete ignores it.
void OsFindClose(OsFind* find)
{
    delete find;
}

// Process and user wrappers: the module path, special folders and error texts.
#include "Base/Os/Os.h"
#include "Base/Os/OsLocal.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Stands for the program's module: its address is the instance handle.
const char s_osInstance = 0;

// Converts in a local buffer and leaves the copy to IOsCopyOut, so dst is untouched when the
// conversion fails and the result is 0. Callers here read a result of chars or more as a buffer
// that was too small.
unsigned IOsFromNativeOut(const char* native, unsigned chars, char16_t* dst, bool trailingSlash)
{
    char16_t path[EXE_NATIVE_PATH_BYTES];
    // One element is held back from the conversion for the backslash that may be added below.
    if (!ExePathFromNative(native, path, arrsize(path) - 1))
    {
        ExeSetLastError(EXE_ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    unsigned n = StrLen(path);
    // An empty path gets the backslash too, and one that already ends in a backslash is not given
    // a second.
    if (trailingSlash && (!n || path[n - 1] != u'\\'))
    {
        path[n++] = u'\\';
        path[n] = 0;
    }
    return IOsCopyOut(path, n, chars, dst);
}

// An empty HOME counts as unset; the user database comes next, and "/" is the last resort, so dst
// ends up with some folder even for a user without an entry.
void IOsHomeDir(char* dst, size_t dstBytes)
{
    const char* home = getenv("HOME");
    if (!home || !*home)
    {
        // The entry lives in storage of the C library that a later lookup may overwrite, so the
        // string is copied out before returning.
        const passwd* pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/";
    }
    snprintf(dst, dstBytes, "%s", home);
}

// An entry of the user-dirs file (key "XDG_DOCUMENTS_DIR=\""): "$HOME/..." or an absolute path.
// False when the file or the entry is missing, or the entry is the home folder itself (the folder
// disabled).
bool IOsUserDirsEntry(const char* key, const char* home, char* dst, size_t dstBytes)
{
    char file[EXE_NATIVE_PATH_BYTES];
    // A relative XDG_CONFIG_HOME is ignored, and the file is then looked for under home.
    const char* config = getenv("XDG_CONFIG_HOME");
    // A path too long for the buffer names no file we could open.
    const int length = config && *config == '/'
                           ? snprintf(file, sizeof(file), "%s/user-dirs.dirs", config)
                           : snprintf(file, sizeof(file), "%s/.config/user-dirs.dirs", home);
    if (length < 0 || (size_t)length >= sizeof(file))
        return false;
    FILE* in = fopen(file, "r");
    if (!in)
        return false;
    bool found = false;
    char line[EXE_NATIVE_PATH_BYTES];
    while (!found && fgets(line, sizeof(line), in))
    {
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        const size_t keyLength = strlen(key);
        // The key carries the equals sign and the opening quote, so a longer variable name with
        // the same start does not match, and p lands on the first character of the value.
        if (strncmp(p, key, keyLength))
            continue;
        p += keyLength;
        const char* end = strchr(p, '"');
        if (!end)
            break;
        const size_t len = (size_t)(end - p);
        int written;
        // The five characters matched hold no quote, so end lies behind them and len - 5 cannot
        // wrap below zero.
        if (!strncmp(p, "$HOME", 5))
        {
            const char* tail = p + 5;
            const size_t tailLen = len - 5;
            if (tailLen == 0 || (tailLen == 1 && tail[0] == '/'))
                break;
            // With home "/home/u" and the value "$HOME/Docs", tail is "/Docs" and dst becomes
            // "/home/u/Docs".
            written = snprintf(dst, dstBytes, "%s%.*s", home, (int)tailLen, tail);
        }
        else if (p[0] == '/')
            written = snprintf(dst, dstBytes, "%.*s", (int)len, p);
        else
            break;
        // snprintf returns the length the whole text needs, so a value of dstBytes or more means
        // dst was cut. Such an entry does not count and the search goes on.
        found = written > 0 && (size_t)written < dstBytes;
    }
    fclose(in);
    return found;
}

} // namespace

const void* OsGetInstance()
{
    return &s_osInstance;
}

// Null and the handle from OsGetInstance both mean the running program; any other handle fails, as
// no other module is known here.
unsigned GetModuleName(const void* module, char16_t* dst, unsigned chars)
{
    if (module && module != OsGetInstance())
    {
        ExeSetLastError(EXE_ERROR_MOD_NOT_FOUND);
        return 0;
    }
    char native[EXE_NATIVE_PATH_BYTES];
    // readlink writes no terminator, so a byte is kept for the one added below.
    const ssize_t n = readlink("/proc/self/exe", native, sizeof(native) - 1);
    // A count that fills the whole space may be a cut path, so it is refused as too long.
    if (n <= 0 || n >= (ssize_t)sizeof(native) - 1)
    {
        // errno is set only for a negative result.
        ExeSetLastError(n < 0 ? ExeErrorFromErrno(errno) : EXE_ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    native[n] = 0;
    const unsigned result = IOsFromNativeOut(native, chars, dst, false);
    if (result >= chars)
    {
        ExeSetLastError(EXE_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return result;
}

namespace
{

// A folder of the user-dirs kind: the variable, else the user-dirs entry, else the home folder
// joined with fallback (which may be empty); created when missing.
unsigned IOsUserFolder(const char* variable, const char* fallback, unsigned chars, char16_t* dst)
{
    ASSERT_TEXT(chars >= MAX_PATH, "chars>=MAX_PATH");
    ASSERT(dst);
    dst[0] = 0;
    char home[EXE_NATIVE_PATH_BYTES];
    IOsHomeDir(home, sizeof(home));
    char folder[EXE_NATIVE_PATH_BYTES];
    char key[64];
    snprintf(key, sizeof(key), "%s=\"", variable);
    const char* env = getenv(variable);
    // Only an absolute path is accepted from the environment; otherwise the file is asked, then
    // the fallback is used.
    if (env && *env == '/')
        snprintf(folder, sizeof(folder), "%s", env);
    else if (!IOsUserDirsEntry(key, home, folder, sizeof(folder)))
        snprintf(folder, sizeof(folder), "%s%s", home, fallback);
    // A folder that is already there reports EEXIST, which is no failure. Only the last component
    // is created, so a missing parent ends the call with an error. Mode 0700 keeps a new folder
    // private to the user.
    if (mkdir(folder, 0700) && errno != EEXIST)
    {
        ExeSetLastErrorFromErrno();
        return 0;
    }
    const unsigned n = IOsFromNativeOut(folder, chars, dst, false);
    if (n >= chars)
    {
        dst[0] = 0;
        ExeSetLastError(EXE_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return n;
}

} // namespace

// With the empty fallback, the home folder itself serves when neither the variable nor the file
// names one.
unsigned OsGetPersonalFolder(unsigned chars, char16_t* dst)
{
    return IOsUserFolder("XDG_DOCUMENTS_DIR", "", chars, dst);
}

unsigned OsGetDesktopFolder(unsigned chars, char16_t* dst)
{
    return IOsUserFolder("XDG_DESKTOP_DIR", "/Desktop", chars, dst);
}

// The folder is neither created nor checked; the result ends in a backslash so a file name can be
// appended directly.
unsigned OsGetTempPath(unsigned chars, char16_t* dst)
{
    const char* env = getenv("TMPDIR");
    return IOsFromNativeOut(env && *env ? env : "/tmp", chars, dst, true);
}

unsigned OsFormatError(uint32_t code, unsigned chars, char16_t* dst)
{
    ASSERT_TEXT(chars, "chars");
    ASSERT(dst);
    char text[256];
    const int err = ExeErrorToErrno(code);
    if (code == EXE_ERROR_SUCCESS)
        snprintf(text, sizeof(text), "%s", "Success");
    else if (err)
    {
        char buffer[200];
        // This strerror_r returns the text's address, which need not be buffer, so the returned
        // pointer is what gets printed.
        snprintf(text, sizeof(text), "%s", strerror_r(err, buffer, sizeof(buffer)));
    }
    else
        snprintf(text, sizeof(text), "Unknown error %u", code);
    // Line breaks become blanks so the message stays on one line.
    for (char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    StrFromUtf8(dst, text, chars);
    return StrLen(dst);
}

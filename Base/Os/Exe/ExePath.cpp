/*
 * Converts paths between the program's UTF-16 form and the UTF-8 form of the file system. On the
 * way out ExePathToNative rewrites the text in one pass, then IExePathResolveCase corrects the
 * case of names in the finished buffer by looking at the disk. On the way in ExePathFromNative
 * uses the same decoder as the name comparison, so a byte that is not UTF-8 means the same in
 * both. ExePathToDisplay and ExePathUserData only build text and never touch the disk.
 */
#include "Base/Os/Exe/ExePath.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace
{

// A failed conversion: an empty result and errno set.
template <typename Char> int IExePathFail(Char* result, int error)
{
    // Writes one element, so the callers must have ruled out a buffer of size zero first.
    result[0] = 0;
    errno = error;
    return 0;
}

bool IExePathIsSlash(char16_t ch)
{
    return ch == u'\\' || ch == u'/';
}

bool IExePathIsLetter(char16_t ch)
{
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

// Appends the UTF-8 form of one code point; false when it does not fit (room counts the
// terminator).
bool IExePathPut(char* native, unsigned room, unsigned* used, uint32_t cp)
{
    char bytes[4];
    unsigned n;
    if (cp < 0x80)
    {
        bytes[0] = (char)cp;
        n = 1;
    }
    else if (cp < 0x800)
    {
        bytes[0] = (char)(0xC0 | (cp >> 6));
        bytes[1] = (char)(0x80 | (cp & 0x3F));
        n = 2;
    }
    else if (cp < 0x10000)
    {
        // U+20AC becomes E2 82 AC: the top 4 bits go in the lead byte, then 6 bits in each byte
        // that follows.
        bytes[0] = (char)(0xE0 | (cp >> 12));
        bytes[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = (char)(0x80 | (cp & 0x3F));
        n = 3;
    }
    else
    {
        bytes[0] = (char)(0xF0 | (cp >> 18));
        bytes[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = (char)(0x80 | (cp & 0x3F));
        n = 4;
    }
    // Checked before the copy, so a character is stored whole or not at all and a byte is always
    // left for the terminator.
    if (*used + n + 1 > room)
        return false;
    memcpy(native + *used, bytes, n);
    *used += n;
    return true;
}

// Decodes one UTF-8 sequence at text (len bytes left, len >= 1): its code point and length. A
// byte that does not start a valid, shortest sequence of a scalar value stands alone as
// U+DC00 + byte.
unsigned IExePathDecode(const unsigned char* text, size_t len, uint32_t* cp)
{
    const unsigned char b = text[0];
    unsigned n;
    uint32_t value, min;
    if (b < 0x80)
    {
        *cp = b;
        return 1;
    }
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF. These and
    // stray continuation bytes get n = 0 and stand alone.
    if (b >= 0xC2 && b <= 0xDF)
        n = 2, value = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3, value = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4, value = b & 0x07, min = 0x10000;
    else
        n = 0, value = 0, min = 0;
    if (n && n <= len)
    {
        unsigned i = 1;
        for (; i < n && (text[i] & 0xC0) == 0x80; ++i)
            value = (value << 6) | (text[i] & 0x3F);
        // i falls short of n when a continuation byte is wrong. min rejects overlong forms: E0 80
        // AF decodes to 0x2F, below 0x800.
        if (i == n && value >= min && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
        {
            *cp = value;
            return n;
        }
    }
    *cp = 0xDC00 + b;
    // Only the lead byte is used up; the bytes after it are decoded afresh by the next call. Real
    // surrogates are refused above, so this value cannot be confused with decoded text.
    return 1;
}

// Compares two native names under the file-name case rule.
bool IExePathNameEqual(const char* a, size_t aLen, const char* b, size_t bLen)
{
    const unsigned char* pa = (const unsigned char*)a;
    const unsigned char* pb = (const unsigned char*)b;
    size_t ia = 0, ib = 0;
    while (ia < aLen && ib < bLen)
    {
        uint32_t ca, cb;
        ia += IExePathDecode(pa + ia, aLen - ia, &ca);
        ib += IExePathDecode(pb + ib, bLen - ib, &cb);
        // The fold takes a 16-bit character; a larger code point would be cut to a wrong one, so
        // it is compared as it is.
        if (ca < 0x10000)
            ca = ExePathFoldChar((char16_t)ca);
        if (cb < 0x10000)
            cb = ExePathFoldChar((char16_t)cb);
        if (ca != cb)
            return false;
    }
    return ia == aLen && ib == bLen;
}

// Replaces each component of native that does not exist by a name of its folder that differs
// only in case. The fold keeps the UTF-8 length of every character, so names change in place.
void IExePathResolveCase(char* native)
{
    struct stat st;
    // The usual case ends here with one call. An error other than ENOENT also leaves the path
    // alone, and a dangling link counts as existing because lstat does not follow it.
    if (!lstat(native, &st) || errno != ENOENT)
        return;

    size_t start = native[0] == '/' ? 1 : 0;
    for (;;)
    {
        while (native[start] == '/')
            ++start;
        if (!native[start])
            return;
        size_t end = start;
        while (native[end] && native[end] != '/')
            ++end;
        const size_t len = end - start;
        const bool dots = (len == 1 && native[start] == '.') ||
                          (len == 2 && native[start] == '.' && native[start + 1] == '.');

        const char saved = native[end];
        // Ends the string after this component, so that lstat sees only the path up to it. Earlier
        // components already have their true names.
        native[end] = 0;
        const int found = lstat(native, &st);
        const int lookErr = errno;
        native[end] = saved;
        // found holds the result of lstat, so nonzero means the lookup failed. The names "." and
        // ".." are never searched for in a folder.
        if (found && !dots)
        {
            if (lookErr != ENOENT)
                return;
            // Scan the folder that holds this component.
            char folderSaved = native[start];
            // Cuts the path just before the component, which leaves its folder, such as "/home/".
            // For the first component of a relative path nothing is left, hence the ".".
            native[start] = 0;
            DIR* dir = opendir(start ? native : ".");
            native[start] = folderSaved;
            if (!dir)
                return;
            char best[256];
            best[0] = 0;
            bool have = false;
            while (const dirent* entry = readdir(dir))
            {
                const size_t n = strlen(entry->d_name);
                // The name is overwritten in place, so only one of the same byte length can
                // replace it.
                if (n != len || n >= sizeof(best))
                    continue;
                if (!IExePathNameEqual(entry->d_name, n, native + start, len))
                    continue;
                // readdir gives no fixed order; taking the smallest name makes the choice the same
                // each time.
                if (!have || strcmp(entry->d_name, best) < 0)
                {
                    memcpy(best, entry->d_name, n + 1);
                    have = true;
                }
            }
            closedir(dir);
            if (!have)
                return;
            // The next component is then looked up inside the folder that really exists.
            memcpy(native + start, best, len);
        }
        if (!saved)
            return;
        start = end + 1;
    }
}

} // namespace

// Small letters lie 0x20 above their capitals in both ranges: U+00C9 becomes U+00E9. U+00D7 is the
// multiplication sign and would turn into the division sign, U+00F7. IExePathResolveCase relies on
// each pair having the same UTF-8 length.
char16_t ExePathFoldChar(char16_t ch)
{
    if (ch >= u'A' && ch <= u'Z')
        return (char16_t)(ch + 0x20);
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)
        return (char16_t)(ch + 0x20);
    return ch;
}

// Success means the text was converted, not that the file exists. "C:\Ab\\c" becomes "/Ab/c", and
// then the case of its names is matched to the disk.
int ExePathToNative(const char16_t* path, char* native, unsigned nativeBytes)
{
    ASSERT(path);
    ASSERT(native || !nativeBytes);
    if (!nativeBytes)
    {
        errno = ENAMETOOLONG;
        return 0;
    }
    native[0] = 0;

    const char16_t* p = path;
    // Tested before the drive is dropped, so only a path that starts with two separators is
    // refused; after a drive they collapse to one.
    if (IExePathIsSlash(p[0]) && IExePathIsSlash(p[1]))
        return IExePathFail(native, ENOENT);
    if (IExePathIsLetter(p[0]) && p[1] == u':')
        p += 2;

    unsigned used = 0;
    while (*p)
    {
        uint32_t cp = *p++;
        if (IExePathIsSlash((char16_t)cp))
        {
            while (IExePathIsSlash(*p))
                ++p;
            cp = '/';
        }
        else if (cp >= 0xD800 && cp <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A high surrogate at the end of
            // the text sees the terminator in *p and does not get here, so the loop cannot run
            // past the end.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*p++ - 0xDC00);
        }
        else if (cp >= 0xDC80 && cp <= 0xDCFF)
        {
            // A raw byte of a native name that is not UTF-8.
            if (used + 2 > nativeBytes)
                return IExePathFail(native, ENAMETOOLONG);
            // Written directly, since IExePathPut would encode the surrogate as three bytes. This
            // case must come before the one that refuses lone surrogates.
            native[used++] = (char)(cp - 0xDC00);
            continue;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            return IExePathFail(native, EILSEQ);
        if (!IExePathPut(native, nativeBytes, &used, cp))
            return IExePathFail(native, ENAMETOOLONG);
    }
    native[used] = 0;
    // An empty path, or a bare "C:", succeeds with an empty result and no lookup.
    if (used)
        IExePathResolveCase(native);
    return 1;
}

unsigned ExePathToDisplay(const char16_t* path, char16_t* display, unsigned displayChars)
{
    ASSERT(path);
    ASSERT(display && displayChars);
    const char16_t* p = path;
    if (IExePathIsLetter(p[0]) && p[1] == u':')
        p += 2;
    unsigned used = 0;
    while (*p && used + 1 < displayChars)
    {
        if (IExePathIsSlash(*p))
        {
            // Stops on the last separator of the run; the ++p below steps over it.
            while (IExePathIsSlash(p[1]))
                ++p;
            display[used++] = u'/';
        }
        else
            display[used++] = *p;
        ++p;
    }
    // Applies only when text is left over. A lone high surrogate at the true end of the path is
    // kept.
    if (*p && used && display[used - 1] >= 0xD800 && display[used - 1] <= 0xDBFF)
        --used; // cut: no half of a surrogate pair at the end
    display[used] = 0;
    return used;
}

// Unlike ExePathToDisplay it never cuts: a path that does not fit gives an empty result and 0.
int ExePathFromNative(const char* native, char16_t* path, unsigned pathChars)
{
    ASSERT(native);
    ASSERT(path || !pathChars);
    if (!pathChars)
    {
        errno = ENAMETOOLONG;
        return 0;
    }
    const unsigned char* text = (const unsigned char*)native;
    const size_t len = strlen(native);
    unsigned used = 0;
    for (size_t i = 0; i < len;)
    {
        uint32_t cp;
        i += IExePathDecode(text + i, len - i, &cp);
        if (cp == '/')
            cp = '\\';
        const unsigned units = cp >= 0x10000 ? 2 : 1;
        // Both halves of a pair are counted together with the terminator, so a pair is never
        // split.
        if (used + units + 1 > pathChars)
            return IExePathFail(path, ENAMETOOLONG);
        if (units == 2)
        {
            cp -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00, the reverse of the step
            // in ExePathToNative.
            path[used++] = (char16_t)(0xD800 + (cp >> 10));
            path[used++] = (char16_t)(0xDC00 + (cp & 0x3FF));
        }
        else
            path[used++] = (char16_t)cp;
    }
    path[used] = 0;
    return 1;
}

int ExePathUserData(char* native, unsigned nativeBytes)
{
    char product[64];
    StrToUtf8(product, ProductGetName(), sizeof(product));
    const char* data = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    // Stays -1 when neither variable can be used, which leads to the failure below.
    int n = -1;
    if (data && *data == '/')
        n = snprintf(native, nativeBytes, "%s/%s", data, product);
    else if (home && *home)
        n = snprintf(native, nativeBytes, "%s/.local/share/%s", home, product);
    // snprintf returns the length it needed, so a value of nativeBytes or more means the text was
    // cut. A shortened folder name would point elsewhere and is refused.
    if (n > 0 && (unsigned)n < nativeBytes)
        return 1;
    if (nativeBytes)
        native[0] = 0;
    return 0;
}

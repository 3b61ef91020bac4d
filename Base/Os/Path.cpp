// The path grammar: pure routines that never touch the file system.
#include "Base/Os/Path.h"
#include "Base/Os/OsLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

namespace
{

// A bounded writer that cuts at capacity - 1 characters.
struct IPathWriter
{
    char16_t* dst;
    // Counts the terminator: a capacity of 4 holds three characters.
    unsigned capacity;
    unsigned used = 0;

    // Characters that no longer fit are dropped silently, which keeps one slot free for Finish.
    void Put(char16_t ch)
    {
        if (used + 1 < capacity)
            dst[used++] = ch;
    }
    void Put(const char16_t* text)
    {
        for (; *text; ++text)
            Put(*text);
    }
    // Text with '/' written as '\'.
    void PutBackslashed(const char16_t* text)
    {
        for (; *text; ++text)
            Put(*text == u'/' ? u'\\' : *text);
    }
    // Looks at what was really written, after slashes were converted; 0 while nothing has been.
    char16_t Last() const { return used ? dst[used - 1] : 0; }
    // The text has no terminator until this runs, so it must be the last call.
    void Finish()
    {
        if (capacity)
            dst[used] = 0;
    }
};

// Length of the drive: a server-and-share prefix or a letter and a colon.
unsigned IPathDriveLength(const char16_t* path)
{
    if (IOsIsSlash(path[0]) && IOsIsSlash(path[1]))
    {
        // For "\\srv\share\dir" the first loop stops at index 5 and the second at 11, so the drive
        // is "\\srv\share" and the rest keeps its leading separator. Without a share the whole
        // text is the drive.
        unsigned i = 2;
        while (path[i] && !IOsIsSlash(path[i]))
            ++i;
        if (IOsIsSlash(path[i]))
        {
            ++i;
            while (path[i] && !IOsIsSlash(path[i]))
                ++i;
        }
        return i;
    }
    const char16_t ch = path[0];
    if (((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z')) && path[1] == u':')
        return 2;
    return 0;
}

// A null part is one the caller does not want. Any other must have room for PATH_PART_CHARS
// characters; longer text is cut and still terminated.
void IPathCopyPart(char16_t* part, const char16_t* src, unsigned count)
{
    if (!part)
        return;
    if (count > PATH_PART_CHARS - 1)
        count = PATH_PART_CHARS - 1;
    for (unsigned i = 0; i < count; ++i)
        part[i] = src[i];
    part[count] = 0;
}

// Both kinds of slash match each other; other characters match when they fold to the same one.
bool IPathCharEqual(char16_t a, char16_t b)
{
    if (IOsIsSlash(a) && IOsIsSlash(b))
        return true;
    return ExePathFoldChar(a) == ExePathFoldChar(b);
}

// Length of the component at text (up to end), its separator included.
unsigned IPathComponent(const char16_t* text, unsigned end)
{
    // For "ab\c" this gives 3, then 1 for the "c", and 0 once the end is reached, which is how
    // PathMakeRelative notices that a path ran out.
    unsigned i = 0;
    while (i < end && !IOsIsSlash(text[i]))
        ++i;
    return i < end ? i + 1 : i;
}

// used carries the length from call to call and must be below dstChars on entry, since the
// terminator is written even when nothing fits.
void IPathAppend(char16_t* dst, unsigned dstChars, unsigned* used, const char16_t* text, unsigned count)
{
    for (unsigned i = 0; i < count && *used + 1 < dstChars; ++i)
        dst[(*used)++] = text[i];
    dst[*used] = 0;
}

// The whole path and its parts are distinct buffers.
void IPathCheckApart(const char16_t* path, const char16_t* drive, const char16_t* dir, const char16_t* fname,
                     const char16_t* ext)
{
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(path != drive, "path != drive");
    ASSERT_TEXT(path != dir, "path != dir");
    ASSERT_TEXT(path != fname, "path != fname");
    ASSERT_TEXT(path != ext, "path != ext");
}

} // namespace

// Joins the parts in order, skipping null and empty ones and cutting at pathChars - 1. "C:",
// "a/b", "f" and "txt" give "C:a\b\f.txt": no separator is put between drive and folder, so a
// rooted folder must bring its own.
void PathMake(char16_t* path, unsigned pathChars, const char16_t* drive, const char16_t* dir,
              const char16_t* fname, const char16_t* ext)
{
    IPathCheckApart(path, drive, dir, fname, ext);
    if (!pathChars)
        return;
    IPathWriter out{path, pathChars};
    if (drive && *drive)
    {
        out.PutBackslashed(drive);
        // The folder supplies the separator after the drive, so a drive that ends in one would
        // double it.
        ASSERT_TEXT(!IOsIsSlash(out.Last()), "!IsSlash(path[-1])");
    }
    if (dir && *dir)
    {
        out.PutBackslashed(dir);
        if (!IOsIsSlash(out.Last()))
            out.Put(u'\\');
    }
    // The folder already ends in a separator, so one leading slash of the name is left out.
    if (fname && *fname)
        out.Put(IOsIsSlash(*fname) ? fname + 1 : fname);
    if (ext && *ext)
    {
        // The extension may come with or without its dot.
        if (*ext != u'.')
            out.Put(u'.');
        out.Put(ext);
    }
    out.Finish();
}

// Cuts the path into four adjoining pieces, so that, unless a part was cut short, joining them
// gives the path back: "C:\dir\a.b.txt" becomes "C:", "\dir\", "a.b" and ".txt".
void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname, char16_t* ext)
{
    IPathCheckApart(path, drive, dir, fname, ext);
    const unsigned driveLength = IPathDriveLength(path);
    const char16_t* rest = path + driveLength;
    const char16_t* name = rest;
    for (const char16_t* p = rest; *p; ++p)
        if (IOsIsSlash(*p))
            name = p + 1;
    // Only dots behind the last separator count, and the last of them wins. A name such as ".cfg"
    // is therefore all extension with an empty file name.
    const char16_t* dot = nullptr;
    const char16_t* end = name;
    for (; *end; ++end)
        if (*end == u'.')
            dot = end;
    // Without a dot the extension is the empty text at the end.
    if (!dot)
        dot = end;
    IPathCopyPart(drive, path, driveLength);
    IPathCopyPart(dir, rest, (unsigned)(name - rest));
    IPathCopyPart(fname, name, (unsigned)(dot - name));
    IPathCopyPart(ext, dot, (unsigned)(end - dot));
}

const char16_t* PathFindFilename(const char16_t* path)
{
    ASSERT_TEXT(path, "path");
    const char16_t* p = path;
    // A server and share are skipped first, so "\\srv\share" has an empty name rather than
    // "share".
    if (IOsIsSlash(p[0]) && IOsIsSlash(p[1]))
        p += IPathDriveLength(p);
    const char16_t* name = p;
    // A colon ends the drive, so "C:a" gives "a". The result points into path, at its terminator
    // when it ends in a separator.
    for (; *p; ++p)
        if (IOsIsSlash(*p) || *p == u':')
            name = p + 1;
    return name;
}

const char16_t* PathFindExtension(const char16_t* path)
{
    ASSERT_TEXT(path, "path");
    const char16_t* p = PathFindFilename(path);
    const char16_t* dot = nullptr;
    for (; *p; ++p)
        if (*p == u'.')
            dot = p;
    // Without an extension this is the path's terminator, so callers get an empty string and never
    // null.
    return dot ? dot : p;
}

// The empty path is relative, a leading slash makes a path absolute, and so does a colon in second
// place, even in "C:x".
int PathIsRelative(const char16_t* path)
{
    ASSERT_TEXT(path, "src");
    if (!path[0])
        return 1;
    if (IOsIsSlash(path[0]))
        return 0;
    return path[1] != u':';
}

// Climbs from the end of from to the common folder, then appends the rest of to. From the folder
// "C:\a\b\" to the file "C:\a\c\f.txt" the prefix is "C:\a\", 5 characters; "b\" gives "..", and
// the result is "..\c\f.txt". Returns 0 with dst empty when the paths share no leading component,
// as on different drives.
int PathMakeRelative(char16_t* dst, unsigned fromFlags, const char16_t* from, unsigned toFlags,
                     const char16_t* to, unsigned dstChars)
{
    ASSERT_TEXT(dst, "dst");
    ASSERT_TEXT(from, "from");
    ASSERT_TEXT(to, "to");
    ASSERT_TEXT(dstChars, "dstChars");
    dst[0] = 0;

    // Only the folder part of a path that names a file takes part in the comparison.
    const unsigned fromEnd = (fromFlags & PATH_REL_DIRECTORY) ? StrLen(from)
                                                              : (unsigned)(PathFindFilename(from) - from);
    // The full length is kept beside toEnd because the file name, left out of the comparison,
    // still belongs in the result.
    const unsigned toLength = StrLen(to);
    const unsigned toEnd = (toFlags & PATH_REL_DIRECTORY) ? toLength
                                                          : (unsigned)(PathFindFilename(to) - to);

    // Components are compared together with their separators; the common prefix runs through
    // the last separator of the matching components.
    unsigned prefix = 0;
    unsigned pos = 0;
    for (;;)
    {
        const unsigned a = IPathComponent(from + pos, fromEnd - pos);
        const unsigned b = IPathComponent(to + pos, toEnd - pos);
        // Stops when from has run out or the components differ in length, so the character loop
        // below stays inside both.
        if (!a || a != b)
            break;
        unsigned i = 0;
        while (i < a && IPathCharEqual(from[pos + i], to[pos + i]))
            ++i;
        if (i < a)
            break;
        pos += a;
        // A component without a separator is the last one; the prefix stays in front of it.
        if (IOsIsSlash(from[pos - 1]))
            prefix = pos;
        else
            break;
    }
    if (!prefix)
        return 0;
    if (prefix == 2 && from[1] == u':')
        prefix = 3;

    // One ".." per component of from left after the prefix; "." when none is left.
    unsigned used = 0;
    unsigned ups = 0;
    for (unsigned i = prefix; i < fromEnd;)
    {
        const unsigned n = IPathComponent(from + i, fromEnd - i);
        // A lone separator, left by a doubled slash, is no folder and adds no "..".
        if (n > 1 || !IOsIsSlash(from[i]))
        {
            // The separator goes before each ".." except the first, so two levels read "..\..".
            if (ups++)
                IPathAppend(dst, dstChars, &used, u"\\", 1);
            IPathAppend(dst, dstChars, &used, u"..", 2);
        }
        i += n;
    }
    if (!ups)
        IPathAppend(dst, dstChars, &used, u".", 1);

    // Nothing of to lies behind the prefix, so the dots alone are the answer.
    if (toLength <= prefix)
        return 1;
    // Steps back onto the separator that ends the prefix, so the appended text brings the
    // backslash between the dots and the rest. In the example above, index 5 is "c" and copying
    // starts at 4.
    unsigned slash = prefix;
    if (!IOsIsSlash(to[slash]))
        --slash;
    ASSERT_TEXT(IOsIsSlash(to[slash]), "IsSlash(to[prefixLength])");
    IPathAppend(dst, dstChars, &used, to + slash, toLength - slash);
    return 1;
}

void PathAddFilename(char16_t* dst, const char16_t* directory, const char16_t* fileName, unsigned dstChars)
{
    ASSERT_TEXT(dst, "dst");
    ASSERT_TEXT(directory, "src");
    ASSERT_TEXT(fileName, "src");
    ASSERT_TEXT(dstChars, "dstChars");
    // PathMake refuses a folder or name that is its output buffer; working from copies lets dst be
    // directory or fileName.
    char16_t dirCopy[MAX_PATH];
    char16_t nameCopy[MAX_PATH];
    StrCopy(dirCopy, directory, arrsize(dirCopy));
    StrCopy(nameCopy, fileName, arrsize(nameCopy));
    PathMake(dst, dstChars, nullptr, dirCopy, nameCopy, nullptr);
}

namespace
{

// The parts of a path IPathRemake keeps.
enum : unsigned
{
    PATH_KEEP_DRIVE = 0x1,
    PATH_KEEP_DIR = 0x2,
    PATH_KEEP_FNAME = 0x4,
    PATH_KEEP_EXT = 0x8,
};

// src split and made again from the parts in `keep`; ext stands for the extension where src has
// none or it is not kept. dst may be src.
void IPathRemake(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars, unsigned keep)
{
    ASSERT_TEXT(dst, "dst");
    ASSERT_TEXT(src, "src");
    ASSERT_TEXT(dstChars, "dstChars");
    // ext is read only while dst is being written, and unlike the parts of src it is not copied
    // first.
    ASSERT_TEXT(dst != ext, "dst != ext");
    // All of src is copied into these before dst is written, which is what allows dst to be src.
    char16_t drive[PATH_PART_CHARS];
    char16_t dir[PATH_PART_CHARS];
    char16_t fname[PATH_PART_CHARS];
    char16_t oldExt[PATH_PART_CHARS];
    PathSplit(src, drive, dir, fname, oldExt);
    // With ext "bak", "a.txt" stays as it is when the extension is kept and becomes "a.bak" when
    // it is not; "a" becomes "a.bak" either way. A null ext adds nothing.
    PathMake(dst, dstChars, (keep & PATH_KEEP_DRIVE) ? drive : nullptr, (keep & PATH_KEEP_DIR) ? dir : nullptr,
             (keep & PATH_KEEP_FNAME) ? fname : nullptr, (keep & PATH_KEEP_EXT) && oldExt[0] ? oldExt : ext);
}

} // namespace

void PathGetFilename(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    IPathRemake(dst, src, nullptr, dstChars, PATH_KEEP_FNAME | PATH_KEEP_EXT);
}

// The separator belongs to the folder part and stays: "C:\d\a.txt" gives "C:\d\".
void PathRemoveFilename(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    IPathRemake(dst, src, nullptr, dstChars, PATH_KEEP_DRIVE | PATH_KEEP_DIR);
}

// Only the last extension goes: "a.tar.gz" gives "a.tar".
void PathRemoveExtension(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    IPathRemake(dst, src, nullptr, dstChars, PATH_KEEP_DRIVE | PATH_KEEP_DIR | PATH_KEEP_FNAME);
}

void PathSetExtension(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars)
{
    IPathRemake(dst, src, ext, dstChars, PATH_KEEP_DRIVE | PATH_KEEP_DIR | PATH_KEEP_FNAME);
}

// A name ending in a dot counts as having an extension, so "a." is left unchanged.
void PathSetDefaultExtension(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars)
{
    IPathRemake(dst, src, ext, dstChars, PATH_KEEP_DRIVE | PATH_KEEP_DIR | PATH_KEEP_FNAME | PATH_KEEP_EXT);
}

// The kinds of install action.
#include "Base/Os/Install/InLocal.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Os.h"
#include "Base/Os/OsSys.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Platform/GameExplorer/GameExplorer.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{

// Writes a whole file: 1 when every byte was written, 0 when the file was made but not filled,
// -1 when it could not be made.
int IInWriteFile(const char16_t* path, const void* data, size_t bytes, unsigned mode)
{
    // O_TRUNC empties a file that is already there, so a shorter new text leaves no tail of the
    // old one behind.
    const int fd = OsCreateFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    const bool written = ExeFdWriteAll(fd, data, bytes);
    close(fd);
    return written ? 1 : 0;
}

// Appends text as UTF-8 and leaves the terminator out of the count. The array first grows by the
// text's bytes plus one to give StrToUtf8 room for the terminator, then shrinks to the text's
// length. For "abc" on an empty array the count goes to 4 and back to 3, and the next append
// overwrites the zero.
void IInAppendUtf8(TArray<char>* out, const char16_t* text)
{
    const unsigned room = StrUtf8Bytes(text) + 1;
    const unsigned at = out->Count();
    out->SetCount(at + room);
    StrToUtf8(out->Ptr() + at, text, room);
    out->SetCount(at + StrLenAnsi(out->Ptr() + at));
}

void IInAppend(TArray<char>* out, const char* text)
{
    out->Append(text, StrLenAnsi(text));
}

// A string value of a desktop entry: backslashes and line breaks escaped.
void IInAppendDesktopString(TArray<char>* out, const char16_t* text)
{
    TArray<char> utf8;
    IInAppendUtf8(&utf8, text);
    for (char ch : utf8)
    {
        // A value in a desktop entry ends with its line, so a raw line break would start a new
        // key. The carriage return is dropped, which turns "\r\n" into one escaped line break.
        if (ch == '\\')
            IInAppend(out, "\\\\");
        else if (ch == '\n')
            IInAppend(out, "\\n");
        else if (ch != '\r')
            out->Add(ch);
    }
}

// A quoted argument of an Exec line: the quoting rules' escapes, then the string value's.
void IInAppendExecArgument(TArray<char>* out, const char* native)
{
    out->Add('"');
    for (const char* p = native; *p; ++p)
    {
        // The entry is unescaped twice: the string value's rules turn the two backslashes into
        // one, and the quoting rules use that one to protect the character. A name such as a$b is
        // therefore written as a\\$b.
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\')
            IInAppend(out, "\\\\");
        // A single percent sign starts a field code in an Exec line, so 50% is written as 50%%.
        if (*p == '%')
            out->Add('%');
        out->Add(*p);
    }
    out->Add('"');
}

// The lines of a desktop entry of the link kind.
void IInAppendLinkEntry(TArray<char>* out, const char16_t* name, const char16_t* url)
{
    IInAppend(out, "Type=Link\nName=");
    IInAppendDesktopString(out, name);
    IInAppend(out, "\nURL=");
    IInAppendDesktopString(out, url);
    IInAppend(out, "\n");
}

// Writes a desktop entry to path; a file that could not be made leaves nothing to undo.
int IInWriteDesktopEntry(char16_t* path, const TArray<char>& text)
{
    if (IInWriteFile(path, text.Ptr(), text.Count(), 0644) < 0)
    {
        // The empty path is the mark that InActionMadeFile::Undo tests, so a rollback leaves alone
        // whatever else lies under that name.
        path[0] = 0;
        return 0;
    }
    return 1;
}

void IInDesktopPath(char16_t* dst, const char16_t* folder, const char16_t* name)
{
    PathAddFilename(dst, folder, name, MAX_PATH);
    PathSetExtension(dst, dst, u".desktop", MAX_PATH);
}

bool IInIsAddress(const char16_t* target)
{
    // A drive path such as C:\Games has a colon and a separator but no "://", so it counts as a
    // program to start and not as an address.
    return StrStr(target, u"://") != nullptr;
}

// Folder paths compared as the file system does for the program: case and separator kind aside.
bool IInSamePath(const char16_t* a, const char16_t* b, unsigned count)
{
    // The count serves two uses: a prefix length, as in IInIsBelow, or MAX_PATH for whole paths,
    // where the loop ends at the terminator both share. A count of 0 compares equal.
    for (unsigned i = 0; i < count; ++i)
    {
        const char16_t x = a[i] == u'/' ? u'\\' : ExePathFoldChar(a[i]);
        const char16_t y = b[i] == u'/' ? u'\\' : ExePathFoldChar(b[i]);
        if (x != y)
            return false;
        if (!x)
            return true;
    }
    return true;
}

// a lies strictly below folder b.
bool IInIsBelow(const char16_t* a, const char16_t* b)
{
    unsigned n = StrLen(b);
    while (n && (b[n - 1] == u'\\' || b[n - 1] == u'/'))
        --n;
    return StrLen(a) > n + 1 && IInSamePath(a, b, n) && (a[n] == u'\\' || a[n] == u'/');
}

bool IInIsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The characters of the root that starts a path with one: 1 for "\\", 3 for a drive's "X:\\".
unsigned IInRootChars(const char16_t* path)
{
    // The tests run left to right and stop at the first failure, so the third character is read
    // only after a drive's colon was found. Relative and empty paths also give 1.
    return path[0] && path[1] == u':' && IInIsSeparator(path[2]) ? 3 : 1;
}

// The folder above a path (no trailing separator); false for a root and a folder right below it.
bool IInParent(char16_t* path)
{
    // Cuts the path in place. C:\Games\A has its last separator at n = 9, beyond the root's 3
    // characters, and becomes C:\Games; a second call finds n = 3 and returns false, with only
    // trailing separators removed. Callers that climb folders end their loop on that false.
    IInTrimSeparators(path);
    unsigned n = StrLen(path);
    while (n && !IInIsSeparator(path[n - 1]))
        --n;
    if (n <= IInRootChars(path))
        return false;
    path[n - 1] = 0;
    return true;
}

bool IInExists(const char16_t* path)
{
    return OsGetFileAttributes(path) != OS_INVALID_ATTRIBUTES;
}

} // namespace

void IInTrimSeparators(char16_t* path)
{
    unsigned n = StrLen(path);
    const unsigned root = IInRootChars(path);
    while (n > root && IInIsSeparator(path[n - 1]))
        path[--n] = 0;
}

// The path is set by the constructors and emptied by an Apply that made no file. Undo therefore
// works after a partly filled file, and also in an uninstallation, where Apply has not run at all.
void InActionMadeFile::Undo()
{
    if (m_path[0])
        OsDeleteFile(m_path);
}

// The path of the shortcut file is settled here and not in Apply, so that
// InBuildGameExplorerActions can put it into another file's text before anything is installed. A
// null args means no arguments.
InActionLink::InActionLink(uint32_t flags, const char16_t* folder, const char16_t* name, const char16_t* target,
                           const char16_t* args)
    : InActionMadeFile(flags)
{
    IInDesktopPath(m_path, folder, name);
    StrCopy(m_name, name, MAX_PATH);
    StrCopy(m_target, target, MAX_PATH);
    StrCopy(m_args, args ? args : u"", MAX_PATH);
}

int InActionLink::Apply()
{
    TArray<char> text;
    IInAppend(&text, "[Desktop Entry]\n");
    if (IInIsAddress(m_target))
        IInAppendLinkEntry(&text, m_name, m_target);
    else
    {
        char native[EXE_NATIVE_PATH_BYTES];
        if (!ExePathToNative(m_target, native, sizeof(native)))
        {
            // Nothing was written yet, so the path is emptied to keep Undo from deleting an older
            // shortcut.
            m_path[0] = 0;
            return 0;
        }
        IInAppend(&text, "Type=Application\nName=");
        IInAppendDesktopString(&text, m_name);
        IInAppend(&text, "\nExec=");
        IInAppendExecArgument(&text, native);
        if (m_args[0])
        {
            TArray<char> args;
            IInAppendUtf8(&args, m_args);
            text.Add(' ');
            // The arguments are not quoted as a whole, so blanks in them still separate one
            // argument from the next. Only the percent sign and the backslash are doubled; "-mce"
            // passes through unchanged.
            for (char ch : args)
            {
                if (ch == '%' || ch == '\\')
                    text.Add(ch);
                text.Add(ch);
            }
        }
        IInAppend(&text, "\nTerminal=false\n");
    }
    // With IN_ACTION_NOTIFY the shell would be told that the folder changed; the desktop watches
    // its menu and desktop folders itself.
    return IInWriteDesktopEntry(m_path, text);
}

InActionUrl::InActionUrl(uint32_t flags, const char16_t* folder, const char16_t* name, const char* url)
    : InActionMadeFile(flags)
{
    IInDesktopPath(m_path, folder, name);
    StrCopy(m_name, name, MAX_PATH);
    StrCopyAnsi(m_url, url, MAX_PATH);
}

int InActionUrl::Apply()
{
    char16_t url[MAX_PATH];
    // The address is stored in its narrow form and widened only here, because IInAppendLinkEntry
    // takes wide text.
    StrFromAnsi(url, m_url, MAX_PATH);
    TArray<char> text;
    IInAppend(&text, "[Desktop Entry]\n");
    IInAppendLinkEntry(&text, m_name, url);
    return IInWriteDesktopEntry(m_path, text);
}

// The bytes are copied, so the caller may pass a buffer on its stack that is gone by the time
// Apply runs.
InActionFile::InActionFile(uint32_t flags, const char16_t* path, const void* data, unsigned bytes)
    : InActionMadeFile(flags)
{
    StrCopy(m_path, path, MAX_PATH);
    m_data.Append((const uint8_t*)data, bytes);
}

int InActionFile::Apply()
{
    const int result = IInWriteFile(m_path, m_data.Ptr(), m_data.Count(), 0644);
    if (result < 0)
        m_path[0] = 0; // not made: nothing to undo
    // A file that was made but not filled counts as a failure too. Its path is kept, so that a
    // rollback removes the partial file.
    return result > 0;
}

// stopAt names a folder that Undo must neither remove nor climb past; null sets no such limit.
InActionDir::InActionDir(uint32_t flags, const char16_t* path, const char16_t* stopAt) : InstallAction(flags)
{
    StrCopy(m_path, path, MAX_PATH);
    StrCopy(m_stopAt, stopAt ? stopAt : u"", MAX_PATH);
    m_made[0] = 0;
    IInTrimSeparators(m_path);
}

// Climbs from path to the first folder that exists and leaves the last missing one in made, or an
// empty string when path itself exists. With only C:\Games there, C:\Games\A\B gives C:\Games\A.
// It must run before the folders are created, as afterwards nothing is missing.
void IInHighestMissing(const char16_t* path, char16_t* made)
{
    char16_t probe[MAX_PATH];
    StrCopy(probe, path, MAX_PATH);
    made[0] = 0;
    while (!IInExists(probe))
    {
        StrCopy(made, probe, MAX_PATH);
        if (!IInParent(probe))
            break;
    }
}

// Removes folders from path upwards and relies on a non-empty folder refusing to go. With made =
// C:\Games\A and path = C:\Games\A\B it removes B, then A, and stops, so C:\Games stays.
void IInRemoveFolders(const char16_t* path, const char16_t* made, const char16_t* stopAt)
{
    char16_t folder[MAX_PATH];
    StrCopy(folder, path, MAX_PATH);
    IInTrimSeparators(folder);
    for (;;)
    {
        if (stopAt[0] && !IInIsBelow(folder, stopAt))
            break;
        if (!OsRemoveDirectory(folder))
            break; // not empty, or gone
        // With made set, the climb ends once that folder is gone. Without it, only stopAt can
        // justify climbing on; when both are empty, one folder is removed and no more.
        if (made[0] ? IInSamePath(folder, made, MAX_PATH) : !stopAt[0])
            break;
        if (!IInParent(folder))
            break;
    }
}

int InActionDir::Apply()
{
    m_applied = true;
    // The missing folders are noted before the call below creates them; Undo needs this to tell
    // its own folders from older ones.
    IInHighestMissing(m_path, m_made);
    return PathCreateDirectory(m_path, PATH_CREATE_PARENTS) == PATH_CREATE_OK;
}

void InActionDir::Undo()
{
    // A folder that was there before this action applied itself is not this action's to remove.
    if (m_applied && !m_made[0])
        return;
    // In an uninstallation Apply has not run and m_made is empty, so m_stopAt alone decides how
    // far up the empty folders go.
    IInRemoveFolders(m_path, m_made, m_stopAt);
}

InActionDeleteFiles::InActionDeleteFiles(uint32_t flags, const char16_t* pattern) : InstallAction(flags)
{
    StrCopy(m_pattern, pattern, MAX_PATH);
}

void InActionDeleteFiles::Undo()
{
    // The matches are collected first and deleted afterwards, so the search does not run over a
    // folder that changes under it. A pattern without wildcards names one file.
    TArray<PathFoundFile> files;
    PathFindFiles(&files, m_pattern, PATH_FIND_FILES | PATH_FIND_HIDDEN);
    for (const PathFoundFile& file : files)
        OsDeleteFile(file.path);
}

InActionDeleteNumbered::InActionDeleteNumbered(uint32_t flags, const char16_t* path)
    : InActionDeleteFiles(flags, path)
{
    // The base constructor stored the plain path; it is replaced here by a pattern for any
    // three-character extension, which Undo narrows down to digits.
    PathSetExtension(m_pattern, path, u".???", MAX_PATH);
}

void InActionDeleteNumbered::Undo()
{
    TArray<PathFoundFile> files;
    PathFindFiles(&files, m_pattern, PATH_FIND_FILES | PATH_FIND_HIDDEN);
    for (const PathFoundFile& file : files)
    {
        const char16_t* ext = PathFindExtension(file.path);
        // The length of 4 counts the dot and three characters, and the loop checks characters 1 to
        // 3. So .001 is deleted, while .txt, which the pattern also matches, stays.
        bool numbered = StrLen(ext) == 4;
        for (unsigned i = 1; numbered && i < 4; ++i)
            numbered = ext[i] >= u'0' && ext[i] <= u'9';
        if (numbered)
            OsDeleteFile(file.path);
    }
}

InActionGameExplorer::InActionGameExplorer(uint32_t flags, const Guid* guid, const char16_t* exePath)
    : InstallAction(flags)
{
    MemCopy(m_guid, guid, sizeof(m_guid));
    StrCopy(m_exePath, exePath, MAX_PATH);
}

void InActionGameExplorer::Undo()
{
    Guid guid;
    MemCopy(&guid, m_guid, sizeof(guid));
    GameExplorerRemoveGame(&guid);
}

// A null or empty valueName stands for the key alone: Apply then makes the key and writes no
// value.
InActionReg::InActionReg(uint32_t flags, RegRoot root, const char16_t* keyPath, const char16_t* valueName)
    : InstallAction(flags), m_root(root)
{
    StrCopy(m_keyPath, keyPath, MAX_PATH);
    StrCopy(m_valueName, valueName ? valueName : u"", MAX_PATH);
}

InActionReg::~InActionReg()
{
    // Apply keeps its key open until here, because Undo deletes the value through the same handle.
    OsRegCloseKey(m_key);
}

int InActionReg::Apply()
{
    m_key = OsRegCreateKey(RegGetRootKey(m_root), m_keyPath, REG_KEY_ALL_ACCESS);
    if (!m_key)
    {
        // The empty key path tells Undo that this action made no key.
        m_keyPath[0] = 0;
        return 0;
    }
    if (m_valueName[0])
        SetValue();
    return 1;
}

void InActionReg::Undo()
{
    if (!m_keyPath[0])
        return;
    // Only an applied action has an open key. An uninstallation skips this step and goes straight
    // to deleting the key by its path.
    if (m_key && m_valueName[0])
        OsRegDeleteValue(m_key, m_valueName);
    OsRegDeleteKey(RegGetRootKey(m_root), m_keyPath);
}

InActionRegString::InActionRegString(uint32_t flags, RegRoot root, const char16_t* keyPath,
                                     const char16_t* valueName, const char16_t* text)
    : InActionReg(flags, root, keyPath, valueName)
{
    StrCopy(m_text, text, MAX_PATH);
}

void InActionRegString::SetValue()
{
    OsRegSetString(m_key, m_valueName, m_text);
}

InActionRegDword::InActionRegDword(uint32_t flags, RegRoot root, const char16_t* keyPath, const char16_t* valueName,
                                   uint32_t value)
    : InActionReg(flags, root, keyPath, valueName), m_value(value)
{
}

void InActionRegDword::SetValue()
{
    OsRegSetDword(m_key, m_valueName, m_value);
}

// The image is not copied, only pointed to, so it must stay valid until Apply has run.
InActionProgram::InActionProgram(uint32_t flags, const char16_t* path, const void* image, unsigned bytes)
    : InstallAction(flags), m_image(image), m_bytes(bytes)
{
    StrCopy(m_path, path, MAX_PATH);
}

int InActionProgram::Apply()
{
    // Without O_TRUNC the old contents stay in place until they are overwritten; ftruncate below
    // then cuts off what an older, longer program leaves past m_bytes. Mode 0755 makes a new file
    // executable.
    int fd = OsCreateFile(m_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
    if (fd < 0)
    {
        // A program that runs cannot be written: it moves aside and the image goes into a new
        // file under the path.
        IInMoveAside(m_path);
        fd = OsCreateFile(m_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
    }
    if (fd < 0)
    {
        m_path[0] = 0;
        return 0;
    }
    const bool ok = ExeFdWriteAll(fd, m_image, m_bytes) && !ftruncate(fd, (off_t)m_bytes) && !fsync(fd);
    close(fd);
    // The path stays set here, unlike in the case above, so that a rollback deletes the
    // half-written program.
    if (!ok)
        return 0;
    OsFileGrantAll(m_path);
    return 1;
}

void InActionProgram::Undo()
{
    // A running program's file can be deleted here: it goes once the program ends.
    if (m_path[0] && !OsDeleteFile(m_path))
        LogMsg(LOG_ERROR, "Uninstall: cannot delete %S [%u]", m_path, ExeGetLastError());
}

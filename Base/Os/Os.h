// The OS wrappers of the file system, the process and the clipboard.
//
// Each wrapper takes UTF-16 program paths (Base/Os/Exe/ExePath.h tells how they reach the file
// system) and makes its POSIX call once. There is no ANSI fallback: the Windows 9x family with its
// wide-call flag and 8-bit calls does not exist here, so nothing is converted through 260-character
// buffers. Failures return the documented failure value and leave the error in the thread's last
// error (ExeGetLastError, in the program's Win32 numbering); successes leave it alone.
//
// Attributes follow the Win32 bits: read-only when the owner may not write, hidden for a name
// that starts with '.', system for anything that is neither a regular file nor a folder (devices,
// pipes, sockets), reparse point for a symbolic link (with the folder bit when it leads to one).
// Times are 64-bit FILETIME values (100 ns since 1601-01-01 UTC).
//
// All of it may be called from any thread; the current directory is process-wide.
// The window-text wrappers belong to the X11 window layer and are not here.
#pragma once

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

enum : uint32_t
{
    OS_ATTR_READONLY = 0x1,
    OS_ATTR_HIDDEN = 0x2,
    OS_ATTR_SYSTEM = 0x4,
    OS_ATTR_DIRECTORY = 0x10,
    OS_ATTR_ARCHIVE = 0x20,
    OS_ATTR_NORMAL = 0x80,
    OS_ATTR_REPARSE_POINT = 0x400,
};
// OsGetFileAttributes: no such path.
constexpr uint32_t OS_INVALID_ATTRIBUTES = 0xFFFFFFFF;

// One entry of a folder search.
struct OsFindData
{
    uint32_t attributes;
    uint64_t creationTime; // the status-change time: Linux keeps no creation time everywhere
    uint64_t accessTime;
    uint64_t writeTime;
    uint64_t size;
    char16_t name[MAX_PATH];
    char16_t alternateName[14]; // no short names here: always empty
};
struct OsFind;

// 1 on success, 0 on failure.
int OsCreateDirectory(const char16_t* path);
int OsRemoveDirectory(const char16_t* path);
int OsDeleteFile(const char16_t* path);
// Fails when `to` exists; a folder moves only within its file system.
int OsMoveFile(const char16_t* from, const char16_t* to);
int OsSetCurrentDirectory(const char16_t* path);
// Only OS_ATTR_READONLY has an effect: it clears or restores the write permission bits.
int OsSetFileAttributes(const char16_t* path, uint32_t attributes);

// Opens or creates a file: open(2) flags and mode passed through. A descriptor, or -1.
int OsCreateFile(const char16_t* path, int openFlags, unsigned mode);

uint32_t OsGetFileAttributes(const char16_t* path);

// Folder search with the wildcards '*' and '?', matched ignoring case by the file-name rule of
// ExePath ("x.*" also matches "x"). A pattern without wildcards finds the one path it names.
// Entries come in byte order of their native names, "." and ".." included. First returns null
// (last error 2 file not found or 3 path not found) when nothing matches; Next returns 0 with
// last error 18 (no more files) at the end.
OsFind* OsFindFirstFile(const char16_t* pattern, OsFindData* data);
int OsFindNextFile(OsFind* find, OsFindData* data);
void OsFindClose(OsFind* find);

// Win32 buffer rule: the length written (terminator excluded) when it fits, else the capacity
// needed (terminator included) and nothing written; 0 on failure.
unsigned GetDir(unsigned chars, char16_t* dst);
// The full, normalised path of `path` against the current directory, computed without touching
// the file system: "." and ".." are resolved, a drive letter gives way to the one root, and a
// trailing separator stays. *filePart (may be null) receives the address of the last component
// in dst, or null when the path ends in a separator.
unsigned OsGetFullPathName(const char16_t* path, unsigned chars, char16_t* dst, char16_t** filePart);
// The running program's path for a null module or the instance handle; other modules fail (126).
unsigned GetModuleName(const void* module, char16_t* dst, unsigned chars);
// The documents folder ($XDG_DOCUMENTS_DIR, or the user-dirs file's entry, else $HOME), created
// when missing. chars must be at least MAX_PATH. The length, or 0 and an empty dst.
unsigned OsGetPersonalFolder(unsigned chars, char16_t* dst);
// The desktop folder ($XDG_DESKTOP_DIR, or the user-dirs file's entry, else $HOME/Desktop), by the
// same rules.
unsigned OsGetDesktopFolder(unsigned chars, char16_t* dst);
// $TMPDIR or /tmp, with a trailing separator; the Win32 buffer rule.
unsigned OsGetTempPath(unsigned chars, char16_t* dst);
// Bytes of the path's file system available to the caller; 0 on failure.
uint64_t OsGetDiskFreeBytes(const char16_t* path);
// The handle that stands for the program's own module.
const void* OsGetInstance();
// The system's text for a program error number, carriage returns and line feeds as spaces.
// Returns the characters written.
unsigned OsFormatError(uint32_t code, unsigned chars, char16_t* dst);

// Clipboard text, shared with other programs through the X11 CLIPBOARD selection (held in the
// process when there is no X server). Set makes the program the selection's owner: other programs
// get the text while the window thread pumps the connection. Get reads the program's own text
// while it owns the selection, and otherwise asks the owner and waits up to a second for it.
// Get copies at most maxChars - 1 characters into the empty array, always appends a terminator,
// and returns the array's text (empty when there is none or the owner does not answer).
const char16_t* OsClipboardGetText(unsigned maxChars, TArray<char16_t>* text);
void OsClipboardSetText(const char16_t* text);
// Empties the clipboard. Tests only.
void OsClipboardResetForTests();

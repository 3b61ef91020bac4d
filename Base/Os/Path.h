// Path routines: build, split, resolve, search, create and remove paths.
//
// Paths are UTF-16 in the Windows grammar (Base/Os/Exe/ExePath.h): '\' or '/' separators, a
// drive "X:" or a server-and-share prefix "\\server\share". The grammar routines (PathMake,
// PathSplit, PathFind*, PathIsRelative, PathMakeRelative and the Path*Filename/Extension helpers)
// never touch the file system and are cheap. The others call the OS wrappers (Os.h): a full path
// is computed from the current directory without touching the disk; searches, folder creation and
// removal cost one system call per entry or level.
//
// Destination sizes are in characters including the terminator; a destination that is too small
// gets a cut result unless a routine says it fails. Argument errors are assertions naming the
// argument; OS failures are logged where a routine says so and give an empty result.
// Any thread; the current directory is process-wide.
#pragma once

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Each part of PathSplit holds at most this many characters with its terminator.
constexpr unsigned PATH_PART_CHARS = 256;

// Kind bits of a found file, and the selection flags of PathFindFiles.
enum : uint32_t
{
    PATH_FOUND_FILE = 0x1,
    PATH_FOUND_DIRECTORY = 0x2,
    PATH_FOUND_HIDDEN = 0x4,
    PATH_FOUND_SYSTEM = 0x8,
};
enum : unsigned
{
    PATH_FIND_FILES = 0x1,
    PATH_FIND_DIRECTORIES = 0x2,
    PATH_FIND_HIDDEN = 0x4,
    PATH_FIND_SYSTEM = 0x8,
    PATH_FIND_RECURSE = 0x10, // also implied by "**" in the pattern
};

struct PathFoundFile
{
    uint32_t kind;
    uint64_t size;
    uint64_t writeTime; // FILETIME
    char16_t path[MAX_PATH];
};

// PathCreateDirectory flags and results.
enum : unsigned
{
    PATH_CREATE_PARENTS = 0x1,     // create every missing level from the root's first component
    PATH_CREATE_REPORT_EXISTS = 0x2, // an existing folder is reported (4, or the OS error)
    PATH_CREATE_OS_ERROR = 0x4,    // return OS error numbers instead of the codes below
    PATH_CREATE_HAS_FILENAME = 0x8, // the path ends in a file name, which is dropped
};
enum : unsigned
{
    PATH_CREATE_OK = 0,
    PATH_CREATE_FAILED = 1,
    PATH_CREATE_ACCESS_DENIED = 2,
    PATH_CREATE_EXISTS_AS_FILE = 3,
    PATH_CREATE_EXISTS_AS_DIRECTORY = 4,
};
// PathRemoveDirectory flags.
enum : unsigned
{
    PATH_REMOVE_PARENTS = 0x1,     // also remove parents that become empty
    PATH_REMOVE_HAS_FILENAME = 0x8,
};
// PathMakeRelative: the path names a folder (else its file name is not compared).
constexpr unsigned PATH_REL_DIRECTORY = 0x2;

// Grammar.
void PathMake(char16_t* path, unsigned pathChars, const char16_t* drive, const char16_t* dir,
              const char16_t* fname, const char16_t* ext);
void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname, char16_t* ext);
// The file name: after the last '\', '/' or ':' (a server-and-share prefix is skipped).
const char16_t* PathFindFilename(const char16_t* path);
// The extension's '.' in the file name, else the terminator.
const char16_t* PathFindExtension(const char16_t* path);
int PathIsRelative(const char16_t* path);
// 1 and the path from `from` to `to`, or 0 (empty) when they share no leading component.
int PathMakeRelative(char16_t* dst, unsigned fromFlags, const char16_t* from, unsigned toFlags,
                     const char16_t* to, unsigned dstChars);

// Helpers built on PathSplit and PathMake. dst may be the same buffer as any input but the
// extension of the two Set forms.
void PathAddFilename(char16_t* dst, const char16_t* directory, const char16_t* fileName, unsigned dstChars);
void PathGetFilename(char16_t* dst, const char16_t* src, unsigned dstChars);
void PathRemoveFilename(char16_t* dst, const char16_t* src, unsigned dstChars);
void PathRemoveExtension(char16_t* dst, const char16_t* src, unsigned dstChars);
void PathSetExtension(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars);
void PathSetDefaultExtension(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars);

// The program and its modules. The length, or 0 and an empty result.
unsigned PathGetModuleName(const void* module, char16_t* dst, unsigned dstChars);
unsigned PathGetProgramName(char16_t* dst, unsigned dstChars);
unsigned PathGetInstanceName(char16_t* dst, unsigned dstChars);
// The program's folder with a trailing separator.
void PathGetProgramDir(char16_t* dst, unsigned dstChars);
void PathSetCurrentDirToProgram();

// Full absolute paths: 1, or 0 and an empty dst. src and dst may be the same buffer.
int PathFromString(char16_t* dst, const char16_t* src, unsigned dstChars);
// Resolves a relative path against baseDir, which must be an existing folder.
int PathFromStringRelative(char16_t* dst, const char16_t* path, unsigned dstChars, const char16_t* baseDir);

int PathIsFile(const char16_t* path);
int PathDeleteFile(const char16_t* path);
unsigned PathCreateDirectory(const char16_t* path, unsigned flags);
void PathRemoveDirectory(const char16_t* path, unsigned flags);
// Appends a record per match (the array's growth chunk raised to at least 64).
void PathFindFiles(TArray<PathFoundFile>* files, const char16_t* pattern, unsigned flags);

// Special folders: the length, or 0 and empty (logged).
unsigned GetPersonalDir(char16_t* dst, unsigned dstChars);
// The temporary folder with a trailing separator; "\tmp\" when the OS answer does not fit.
void PathGetTempDir(char16_t* dst, unsigned dstChars);

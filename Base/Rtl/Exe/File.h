// The File API: how the whole program reads and writes files.
//
// A file is named by an ordinary path or by a file id of the data archive. A file id also has a
// three- or four-character archive name (16-bit characters at or above 0x100, which no ordinary
// path starts with), so every function that takes a path accepts archive files too. HFile is an
// open file, HArchive an opened archive. Reading is asynchronous: FileOpen with FILE_OPEN_READ
// starts reading the whole file; FileIsReady polls; FileLockData waits when it must and answers
// the contents (an archive file comes back expanded). Every lock is paired with FileUnlockData,
// also when it answered 0 bytes (corrupt or deleted data). A handle is closed with HandleClose;
// closing one with a lock still held is an assertion.
//
// The program keeps one default archive and a list of added archives searched after it when a
// file id is opened for reading; both change only outside any property context ("PropIsDefault()")
// and are read without a lock.
//
// Threads: any thread (the file layer below serialises). Expected failures (missing file, bad
// path, sharing) answer a null handle or 0 with an error code (FileFlags.h); misuse asserts.
#pragma once

#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/FileFlags.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

class CExeArchive;
class CExeFile;

constexpr uint32_t FILE_ARCHIVE_NAME_BASE = 0x100;
constexpr uint32_t FILE_ARCHIVE_NAME_RANGE = 65280;

// Archive names: fileId != 0; out receives 3 (stream 0) or 4 characters with the terminator.
void FileMakeArchivePath(uint32_t fileId, char16_t* out);
void FileMakeArchiveStreamPath(uint32_t fileId, unsigned stream, char16_t* out);
// The file id of an archive name (and its stream, when stream is given), or 0 for an ordinary path.
uint32_t ExtractArchiveFileId(const char16_t* text, unsigned* stream);
// How messages show a file: "%#08x" of its archive file id, else the name itself (cut to fit).
constexpr unsigned FILE_DISPLAY_NAME_CHARS = 264;
void FileGetDisplayName(const char16_t* name, char16_t* out, unsigned outChars);

HFile FileOpen(const char16_t* path, unsigned flags, unsigned* error);
HFile FileOpenId(uint32_t fileId, unsigned flags, unsigned* error);
// archive may be null: the default archive, and for reading the added archives after it.
HFile FileOpenArchiveId(HArchive archive, uint32_t fileId, unsigned stream, unsigned flags,
                        unsigned* error);
HArchive FileOpenArchive(const char16_t* path, unsigned flags, unsigned* error,
                         ArchiveProgressProc progress);
void FileAddArchive(HArchive archive);
void FileSetDefaultArchive(HArchive archive);
// 1 while a default archive is set (writing a file id without an archive needs one).
int FileHasDefaultArchive();

// Whether an archive file that no archive holds yet may still come (a reader waits for it, or
// else reports it missing). The program's arrival procedure answers, on the reader's thread (the
// client's: while its downloads run); without one every missing archive file may still come.
using FileArrivalProc = int (*)(uint32_t fileId);
void FileSetArrivalProc(FileArrivalProc proc);
int FileMayArrive(uint32_t fileId);

int FileIsReady(HFile file);
void* FileLockData(HFile file, unsigned* bytes);
// UTF-16 text starting with the byte order mark 0xFEFF.
const char16_t* FileLockText(HFile file, unsigned* bytes);
void FileUnlockData(HFile file, const void* data);
void FileWrite(HFile file, const void* data, unsigned bytes);
// The OS file's last-write time as it was at open (for a file in an archive: the archive's).
uint64_t FileGetWriteTime(HFile file);
uint64_t FileGetWriteTime(HArchive archive);

// For the merge and enumeration calls of the file layer.
CExeArchive* FileGetExeObject(HArchive archive);
void FileGetExeObject(HFile file, CExeArchive** archive, CExeFile** standalone);

int FileDelete(const char16_t* path, unsigned* error);
int FileDeleteId(HArchive archive, uint32_t fileId);
int FileIdExists(HArchive archive, uint32_t fileId, unsigned stream);
int FileNameIdExists(HArchive archive, const char16_t* archiveName);
int FileGetLinkRange(HArchive archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
void FileSetAutoFlush(HArchive archive, int on);

// From the crash handler: no leak report at exit.
void FileOnCrash();

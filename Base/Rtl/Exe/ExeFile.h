// The asynchronous file and stream layer: every open OS file of the program.
//
// Two kinds of file: loose files (read or written whole) and archives (Archive.h lays them out),
// whose numbered streams are opened, read, written and closed here. Reading is asynchronous:
// opening a file or a stream for reading starts one read of the whole item into a shared,
// reference-counted buffer; callers ask whether it is ready or lock its data, waiting if they
// must. Two opens of one stream (or of two linked ids) share one buffer. Stream writes are
// compressed when that saves at least 8 bytes (an 8-byte trailer records the uncompressed size)
// and go from the stream's buffer to the disk without a copy.
//
// Corrupt stored data (a CRC or trailer that does not check out, data that does not expand) never
// fails: the lock answers 0 bytes, "File 0x%x stream 0x%x is corrupt" is logged, and a writable
// archive is marked for repair at its next open. A stream whose file is deleted while it is open
// is logged ("... deleted while open for reading") and locks as 0 bytes.
//
// A write or flush that fails (a full disk) is logged once and kept as the file's write error;
// an archive then writes nothing more, so the file keeps its last flushed state intact.
//
// Threads: any thread; one lock (the file lock) guards this layer and the archive engine, and is
// released only to wait for a read in flight or for the throttle. Waiting calls (locks of data
// still being read) must not run on an I/O worker ("AssertCanWait"). Misuse (locking a stream that
// was never opened, writing a read-only file, closing an archive with streams open) is an
// assertion.
//
// Buffers of 64 KiB and more take whole blocks of a few sizes, reusing the blocks of released
// ones. Test seams: ExeFileIsPathOpenForTests (a file closes only after its last operation) and
// ExeFileArchiveIsFlushed.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/FileFlags.h"
#include "Base/Rtl/Types.h"

class CExeArchive;
class CExeFile;
struct CExeStream;

// Archives.
CExeArchive* ExeFileArchiveOpen(const char16_t* fullPath, unsigned flags, unsigned* error,
                                ArchiveProgressProc progress);
void ExeFileArchiveAddRef(CExeArchive* archive);
void ExeFileArchiveRelease(CExeArchive* archive);
int ExeFileIdExists(CExeArchive* archive, uint32_t fileId, unsigned stream);
int ExeFileLink(CExeArchive* archive, uint32_t linkFileId, uint32_t existingFileId);
int ExeFileDelete(CExeArchive* archive, uint32_t fileId);
int ExeFileGetLinkRange(CExeArchive* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
void ExeFileSetAutoFlush(CExeArchive* archive, int on);
void ExeFileEnumerate(CExeArchive* archive, TArray<ArchiveEnumRecord>* records);
uint64_t ExeFileArchiveGetWriteTime(CExeArchive* archive);
// True when every change of the archive is on disk and no flush is running.
int ExeFileArchiveIsFlushed(CExeArchive* archive);
// 0, or the error of the first write or flush of the archive that failed (FILE_ERROR_DISK_FULL
// when the disk is full). After one, nothing more is written and the file keeps the state of its
// last completed flush: every file in it stays whole, and the next open finds it clean.
unsigned ExeFileArchiveGetWriteError(CExeArchive* archive);

// Copies the source's stored files that the destination lacks (records: ExeFileEnumerate of the
// source). progress(context, done, total) answers 0 to cancel. Answers 0 when cancelled.
using ExeFileMergeProgress = int (*)(void* context, uint64_t done, uint64_t total);
int ExeFileMergeArchives(CExeArchive* source, CExeArchive* dest, TArray<ArchiveEnumRecord>* records,
                         ExeFileMergeProgress progress, void* context, int* cancelled);

// Streams. *opened is the caller's hold on an open stream (null when it holds none): a stream
// opened or first written through it stays open until ExeFileStreamClose.
// Neither read nor write in flags: whether the stream exists. Write only: 1 (the first write
// creates it). Read: starts the read; 0 when missing (1 with FILE_OPEN_WRITE as well).
int ExeFileStreamOpen(CExeArchive* archive, uint32_t fileId, unsigned stream, unsigned flags,
                      CExeStream** opened);
int ExeFileStreamIsReady(CExeArchive* archive, uint32_t fileId, unsigned stream,
                         CExeStream* opened);
// Waits for the data and expands it; unlock with ExeFileUnlock (also after 0 bytes).
void* ExeFileStreamLock(CExeArchive* archive, uint32_t fileId, unsigned stream, CExeStream* opened,
                        unsigned* bytes);
// raw: store the bytes uncompressed.
void ExeFileStreamWrite(CExeArchive* archive, uint32_t fileId, unsigned stream, const void* data,
                        unsigned bytes, int raw, CExeStream** opened);
void ExeFileStreamClose(CExeArchive* archive, uint32_t fileId, unsigned stream,
                        CExeStream** opened);
// Writes a stream whose bytes the caller holds already compressed (the compressor's plain mode:
// packedBytes of it expand to bytes), stored as a compressed write stores them, with no
// compression run. A packed form that does not save 8 bytes is for the caller to write plain.
void ExeFileStreamWritePacked(CExeArchive* archive, uint32_t fileId, unsigned stream,
                              const void* packed, unsigned packedBytes, unsigned bytes,
                              CExeStream** opened);

// Locked data of a file or stream.
void ExeFileUnlock(const void* data);
// UTF-16 text starting with 0xFEFF: as it is, byte-swapped, or converted from the ANSI code page.
// The given lock passes to the result; unlock the result.
const char16_t* ExeFileLockText(const void* data, unsigned bytes, unsigned* outBytes);

// Loose files.
CExeFile* ExeFileOpen(const char16_t* fullPath, unsigned flags, unsigned* error);
int ExeFileIsReady(CExeFile* file);
void* ExeFileLock(CExeFile* file, unsigned* bytes);
// ordered: growing the file writes the new tail first and the rest after a flush; shortening it
// truncates at once. Otherwise the file is truncated to the last length written when it closes.
void ExeFileWrite(CExeFile* file, const void* data, unsigned bytes, int ordered);
uint64_t ExeFileGetWriteTime(CExeFile* file);
void ExeFileAddRef(CExeFile* file);
void ExeFileRelease(CExeFile* file);
int ExeFileDeletePath(const char16_t* fullPath, unsigned* error);

// Caps the bytes of buffer reads and writes in flight (0: no cap); set by the merge.
void ExeFileSetThrottle(unsigned bytes);

// Tests: whether a path is still in the open-file table (a file closes only after its last
// operation has completed).
int ExeFileIsPathOpenForTests(const char16_t* fullPath);

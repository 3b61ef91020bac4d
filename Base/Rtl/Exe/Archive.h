// The data archive engine: the layout of the one content file on disk.
//
// An archive holds files by 32-bit id, each file a chain of numbered streams (0..255) in a
// master file table (MFT) of 24-byte entries; a directory maps ids to the head entries, and
// several ids may name one stored file (links). Layout: a 32-byte header at offset 0 whose bytes
// 16..31 (MFT pointer and flags) are rewritten in place, and block-aligned extents for the data,
// the directory and the MFT.
//
// Crash safety: data, the directory and the MFT are written only to space that no on-disk MFT
// references; the header points at a new MFT only after a flush made it durable, and freed space
// is reused only after that. A torn or stale header is mended by the repair scan, which looks for
// the newest valid MFT copy (by generation) and drops every file whose bytes fail their CRC or
// lie past the end of a file cut short; such a file keeps the newest record of it, in an older
// copy, whose bytes are whole. The writer keeps its MFT copies in slots of their own (a slot
// outgrown keeps its last copy for the session), so that a file cut short still holds a copy
// that names what lies before the cut.
//
// The engine does no I/O of its own: its owner (the file layer, ExeFile.h) hands it callbacks at
// open and calls every operation under its one file lock; flush, marker and write completions
// come back through ExeArchiveNotify. Corrupt content is logged and repaired, never asserted on;
// misuse (a zero file id, a bad entry index, a change to a read-only archive) is an assertion.
// Orphan entries (chains that no directory entry names) alone start no repair scan: the next
// writable open frees them, read-only opens leave them.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct CArchiveMgr;

// Header and MFT constants of the file format.
constexpr unsigned ARCHIVE_HEADER_BYTES = 32;
constexpr unsigned ARCHIVE_ENTRY_BYTES = 24;
constexpr uint32_t ARCHIVE_MFT_SIGNATURE = 0x1A74664D; // 'M', 'f', 't', 0x1A
constexpr uint32_t HEADER_FLAG_MODIFYING = 1;
constexpr uint32_t HEADER_FLAG_REPAIR = 2;
constexpr uint8_t FLAG_ENTRY_USED = 1;
constexpr uint8_t FLAG_FIRST_STREAM = 2;
constexpr uint32_t INDEX_DESCRIPTOR = 0;
constexpr uint32_t INDEX_HEADER = 1;
constexpr uint32_t INDEX_DIRECTORY = 2;
constexpr uint32_t INDEX_MFT = 3;
constexpr uint32_t INDEX_FIRST_FILE = 16;
constexpr uint32_t ARCHIVE_REPAIR_CHUNK = 0x100000;

// Completion codes of ExeArchiveNotify (those of the overlapped-file layer).
enum : unsigned
{
    ARCHIVE_NOTIFY_FLUSH = 0,
    ARCHIVE_NOTIFY_READ = 1,
    ARCHIVE_NOTIFY_MARKER = 2,
    ARCHIVE_NOTIFY_WRITE = 3,
};

using ArchiveProgressProc = void (*)(uint64_t done, uint64_t total);

// The owner's operations; the owner pointer comes first. A read-only archive gets no flush,
// marker, writeAsync or writeSync and is never modified. Flushes and markers complete only after
// everything issued before them; a write issued while a flush is pending waits for it.
struct ArchiveCallbacks
{
    void (*flush)(void* owner);
    void (*marker)(void* owner);
    // Asynchronous read into the owner's active buffer.
    void (*readActive)(void* owner, uint64_t offset, void* buffer, uint32_t bytes);
    // Synchronous; only while opening. Bytes past the end of the file read as zeros.
    void (*readSync)(void* owner, uint64_t offset, void* buffer, uint32_t bytes);
    void (*writeSync)(void* owner, uint64_t offset, const void* data, uint32_t bytes);
    // Queued write; the caller may release the data at once.
    void (*writeAsync)(void* owner, uint64_t offset, const void* data, uint32_t bytes);
    ArchiveProgressProc progress; // may be null
    // An entry's chain was freed (its stream is gone); may be null.
    void (*entryFreed)(void* owner, uint32_t mftIndex);
};

// One record of ExeArchiveEnumerate (in memory only).
struct ArchiveEnumRecord
{
    uint64_t offset;
    uint32_t size; // stored bytes, trailer included
    uint8_t stream;
    uint8_t marks; // 0; the merge fills it
    uint16_t reserved;
    uint32_t lowestFileId;
    uint32_t highestFileId;
};
static_assert(sizeof(ArchiveEnumRecord) == 24);

// Loads, validates and if needed repairs; a writable open of a missing or unreadable archive
// creates an empty one. Null when nothing loads and the archive is read-only.
CArchiveMgr* ExeArchiveOpen(uint64_t fileSize, bool writable, const ArchiveCallbacks* callbacks,
                            void* owner);
// Frees everything; answers the archive end, to which the owner truncates a file it wrote.
uint64_t ExeArchiveClose(CArchiveMgr* archive);

uint32_t ExeArchiveFindStream(CArchiveMgr* archive, uint32_t fileId, unsigned stream);
// False (and zeros) for a missing stream.
bool ExeArchiveGetStreamInfo(CArchiveMgr* archive, uint32_t fileId, unsigned stream,
                             uint32_t* mftIndex, uint32_t* size, uint32_t* extraBytes);
// Reports the entry's CRC and starts readActive of its stored bytes.
void ExeArchiveReadEntry(CArchiveMgr* archive, uint32_t mftIndex, void* buffer,
                         uint32_t* expectedCrc);
// Replaces a stream's stored bytes; answers its entry index (the stream's unique id).
uint32_t ExeArchiveWrite(CArchiveMgr* archive, uint32_t fileId, unsigned stream, const void* data,
                         uint32_t size, uint32_t extraBytes);
bool ExeArchiveDelete(CArchiveMgr* archive, uint32_t fileId);
bool ExeArchiveLink(CArchiveMgr* archive, uint32_t linkFileId, uint32_t existingFileId);
bool ExeArchiveGetLinkRange(CArchiveMgr* archive, uint32_t fileId, uint32_t* lowest,
                            uint32_t* highest);
void ExeArchiveSetAutoFlush(CArchiveMgr* archive, bool on);
void ExeArchiveRequestRepair(CArchiveMgr* archive);
void ExeArchiveEnumerate(CArchiveMgr* archive, TArray<ArchiveEnumRecord>* output);
void ExeArchiveNotify(CArchiveMgr* archive, unsigned code);

// True when every change is on disk and no flush is running (never after a failed write).
bool ExeArchiveIsClean(const CArchiveMgr* archive);
// The owner reports that a write or a flush of the archive failed (a full disk): from now on
// nothing more is written, and no header points at an MFT that may name the lost bytes, so the
// file keeps the state of the last flush that completed, every file in it whole. The in-memory
// archive goes on answering for this run. Logged once.
void ExeArchiveSetWriteFailed(CArchiveMgr* archive);

// Private to the file layer: buffers, OS file objects, archives, streams and the file lock.
#pragma once

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Hash.h"

#include <atomic>

struct NtFile;
class CExeFileObj;
struct CExeStream;

enum : unsigned
{
    OP_READY = 0,
    OP_READING = 1,
    OP_WRITING = 2,
};

enum : unsigned
{
    FILE_KIND_LOOSE = 0,
    FILE_KIND_ARCHIVE = 1,
};

// A reference-counted block of data; the record and its bytes are one allocation, and two zero
// bytes always follow the data.
struct CFileBuffer
{
    std::atomic<int32_t> refCount;
    bool corrupt;
    uint8_t m_block; // 1 + the size class of a block the buffer cache keeps, else 0
    uint32_t m_crc; // expected CRC of a read; 0: no check
    uint32_t extraBytes;
    NtFile* file;
    uint32_t m_ioId;
    int32_t m_lockCount;
    CExeFileObj* owner;     // referenced while an operation is in flight
    CExeFileObj* notifyObj; // told of the completion (loose-file writes)
    CExeStream* writer;     // a stream kept open (and so shared) while its write is in flight
    uint32_t m_totalBytes;
    uint32_t m_capacity;
    uint32_t m_ioBytes; // bytes of the transfer in flight
    unsigned m_op;

    uint8_t* Data() { return (uint8_t*)(this + 1); }
};
static_assert(sizeof(CFileBuffer) % 8 == 0);

// Buffers of 64 KiB and more take whole blocks of a few sizes, and the blocks of released ones
// (up to 32 MiB of them) are kept for the next buffers of their size: a stream of reads reuses
// memory already mapped and warm in the caches instead of faulting fresh pages in for each.
CFileBuffer* FileBufferCreate(uint32_t bytes);
void FileBufferAddRef(CFileBuffer* buffer);
void FileBufferRelease(CFileBuffer* buffer);
CFileBuffer* FileBufferFromData(const void* data);
void FileBufferLock(CFileBuffer* buffer);
void FileBufferUnlock(CFileBuffer* buffer);
// Starts an asynchronous transfer of the whole buffer (read) or of bytes from the buffer's
// start + dataOffset (write) at offset; owner is referenced while it runs.
void FileBufferRead(CFileBuffer* buffer, CExeFileObj* owner, uint64_t offset);
void FileBufferWrite(CFileBuffer* buffer, CExeFileObj* owner, uint64_t offset, uint32_t dataOffset,
                     uint32_t bytes);

// The key of the open-file table: the file's native path, compared byte for byte. The file
// system is case-sensitive, so two names that differ only in case are two files; two program
// paths that name one file (another case that resolves to it, '/' for '\\', a drive) share one key.
class ExeFilePathKey
{
public:
    const char* m_native = nullptr;
    bool operator==(const ExeFilePathKey& other) const;
};

class CExeFileObj : public ExeFilePathKey
{
public:
    virtual ~CExeFileObj();
    // Completion codes of its own flushes, markers and writes.
    virtual void OnNotify(unsigned code) = 0;
    // Called when the last reference goes, before deletion: closes the OS file.
    virtual void OnClose() = 0;

    THashLink m_link;
    int32_t m_refCount = 1;
    unsigned m_kind = FILE_KIND_LOOSE;
    NtFile* m_conn = nullptr;
    unsigned m_openError = 0;
    unsigned m_writeError = 0; // the first failure of a write or flush (IO_FILE_ERR_...)
    uint64_t m_writeTime = 0;
};

// Under the file lock.
// A write or flush of the object's file failed: kept (the first error), logged once, and an
// archive's engine stops writing (ExeArchiveSetWriteFailed).
void FileObjWriteFailed(CExeFileObj* obj, unsigned error);
void FileObjAddRef(CExeFileObj* obj);
void FileObjRelease(CExeFileObj* obj);
CExeFileObj* FileTableFind(const char16_t* fullPath);
// Opens the OS file and enters obj in the table; false with *error on failure.
bool FileObjOpenOs(CExeFileObj* obj, const char16_t* fullPath, unsigned flags, unsigned* error,
                   uint64_t* size);

extern CritSect g_fileLock;
extern std::atomic<uint32_t> g_fileBytesInFlight;
// Waits while the throttle is reached; the file lock is held and released meanwhile.
void FileThrottleWait();

// An open archive stream.
struct CExeStream : public THashKeyVal<uint32_t>
{
    THashLink m_link;
    int32_t m_refCount = 1;
    bool inSet = false;
    uint32_t m_fileId = 0;
    uint8_t m_stream = 0;
    CExeArchive* m_archive = nullptr;
    CFileBuffer* m_buffer = nullptr;
};

class CExeArchive : public CExeFileObj
{
public:
    CExeArchive();
    ~CExeArchive() override;
    void OnNotify(unsigned code) override;
    void OnClose() override;

    CArchiveMgr* m_archiveMgr = nullptr;
    THash<CExeStream, THashKeyVal<uint32_t>> m_set;
    CExeStream* m_activeFile = nullptr;
    bool repairOnCorrupt = false;
    bool modified = false;
    int32_t m_ioCount = 0;
};

class CExeFile : public CExeFileObj
{
public:
    struct Op
    {
        uint64_t offset;
        uint32_t bytes;
        bool flushBeforeIssue;
        CFileBuffer* buffer; // null: a truncation to offset
    };

    ~CExeFile() override;
    void OnNotify(unsigned code) override;
    void OnClose() override;

    CFileBuffer* m_buffer = nullptr;
    TArray<Op> m_queue;
    unsigned m_queueHead = 0;
    int32_t m_flushCount = 0;
    int32_t m_writeCount = 0;
    uint64_t m_highestEnd = 0;
    uint64_t m_targetLength = 0;
};

// Drops a reference to a stream (the file lock is held).
void ExeStreamRelease(CExeStream* stream);

// Internal stream access for the merge (under no lock; each takes the file lock).
// Reads a stream's stored bytes as they are; false when it cannot be opened or is corrupt.
bool ExeFileStreamReadStored(CExeArchive* archive, uint32_t fileId, unsigned stream,
                             TArray<uint8_t>* out, uint32_t* extraBytes);
// Writes stored bytes as they are, updating an open stream of that id.
void ExeFileStreamWriteStored(CExeArchive* archive, uint32_t fileId, unsigned stream,
                              const void* data, uint32_t bytes, uint32_t extraBytes);

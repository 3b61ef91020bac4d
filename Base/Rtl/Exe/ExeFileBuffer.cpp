// The file layer's shared parts: the file lock, buffers and their transfers, the open-file table,
// the completion entry, the throttle and text locks.
#include "Base/Rtl/Exe/ExeFileLocal.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/IoFile.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <bit>
#include <cstring>
#include <sanitizer/asan_interface.h>

// Carries each asynchronous transfer from start to completion and owns the table of open files. A
// start takes references on the buffer and its file object, and the OS layer's notice comes back
// through IExeFileNotifyProc, which informs the object and then drops them. One lock guards the
// table, the object counts and the buffer states; buffer reference counts and the in-flight total
// are atomic. Large buffer blocks are recycled through a cache with a lock of its own.
constinit CritSect g_fileLock = CRITSECT_STATIC_INIT;
// Raised by IStartTransfer and lowered by IBufferComplete by the same m_ioBytes, so it returns to
// zero when nothing is in flight.
std::atomic<uint32_t> g_fileBytesInFlight{0};

namespace
{

// Limit on bytes in flight; 0 turns throttling off.
std::atomic<uint32_t> s_throttle{0};

// The buffer cache: size classes of four steps per doubling from 64 KiB to 16 MiB, each a list
// of free blocks linked through their first word.
constexpr size_t CACHE_MIN_BYTES = 64u << 10;
constexpr unsigned CACHE_CLASSES = 4 * 8 + 1; // up to 64 KiB << 8
constexpr size_t CACHE_KEEP_BYTES = 32u << 20;

// Sizes rise in quarter steps within each doubling: classes 0 to 4 are 64, 80, 96, 112 and 128
// KiB. For k = 5 the base is 128 KiB, a quarter of it is 32, and five of those make 160 KiB.
constexpr size_t IClassBytes(unsigned k)
{
    return (CACHE_MIN_BYTES << (k / 4)) / 4 * (4 + k % 4);
}
static_assert(IClassBytes(0) == CACHE_MIN_BYTES && IClassBytes(5) == 160u << 10);
static_assert(IClassBytes(CACHE_CLASSES - 1) == 16u << 20);

struct IBlockCache
{
    CritSect lock = CRITSECT_STATIC_INIT;
    void* free[CACHE_CLASSES] = {};
    size_t keptBytes = 0;
};
constinit IBlockCache s_cache;

// The class of a block of at least `bytes`, or CACHE_CLASSES when the cache does not serve it.
unsigned IClassOf(size_t bytes)
{
    if (bytes < CACHE_MIN_BYTES || bytes > IClassBytes(CACHE_CLASSES - 1))
        return CACHE_CLASSES;
    // Starts at the doubling at or below the size and steps up at most four classes. For 150 KiB
    // the quotient is 2, so k starts at 4 (128 KiB) and stops at 5 (160 KiB). The range check
    // above guarantees that the loop ends inside the table.
    unsigned k = 4 * (unsigned)(std::bit_width(bytes / CACHE_MIN_BYTES) - 1);
    while (IClassBytes(k) < bytes)
        ++k;
    return k;
}

// Stores in *block what IBlockFree needs to find the class again: the class plus one, or 0 for a
// plain allocation. A fresh block gets the full class size, not the requested one, so that it can
// later serve any request of its class.
void* IBlockAlloc(size_t bytes, uint8_t* block)
{
    const unsigned k = IClassOf(bytes);
    *block = 0;
    if (k == CACHE_CLASSES)
        return ALLOC(bytes);
    *block = (uint8_t)(k + 1);
    void* p;
    {
        CritSectScope scope(&s_cache.lock);
        p = s_cache.free[k];
        if (p)
        {
            // The whole block must be usable again before it is handed out; only its link word was
            // left readable while it was kept.
            ASAN_UNPOISON_MEMORY_REGION(p, IClassBytes(k));
            s_cache.free[k] = *(void**)p;
            s_cache.keptBytes -= IClassBytes(k);
        }
    }
    return p ? p : ALLOC(IClassBytes(k));
}

void IBlockFree(void* p, uint8_t block)
{
    if (block)
    {
        const unsigned k = block - 1u;
        CritSectScope scope(&s_cache.lock);
        // The limit counts class sizes over all classes together. With 24 MiB kept, an 8 MiB block
        // still fits exactly, while a 10 MiB one goes to FREE, which runs after the cache lock is
        // left.
        if (s_cache.keptBytes + IClassBytes(k) <= CACHE_KEEP_BYTES)
        {
            *(void**)p = s_cache.free[k];
            s_cache.free[k] = p;
            s_cache.keptBytes += IClassBytes(k);
            // A kept block is as good as freed to the address sanitizer: any use of it but of
            // its link (which the leak check follows) is reported.
            ASAN_POISON_MEMORY_REGION((uint8_t*)p + sizeof(void*), IClassBytes(k) - sizeof(void*));
            return;
        }
    }
    FREE(p);
}

THash<CExeFileObj, ExeFilePathKey>& IFileTable()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // constructed.
    static THash<CExeFileObj, ExeFilePathKey> s_table(LinkOffsetOf(&CExeFileObj::m_link), 8);
    return s_table;
}

// crcOk: the data of a read matched its expected CRC (checked before the file lock is taken).
void IBufferComplete(CFileBuffer* buffer, unsigned code, const IoFileRwNotice* notice, bool crcOk)
{
    ASSERT_TEXT(code == IO_FILE_NOTIFY_WRITE ? buffer->m_op == OP_WRITING
                                             : buffer->m_op == OP_READING,
                "buffer->m_op");
    buffer->m_op = OP_READY;
    // Subtracts the count noted at the start. m_totalBytes would not do: a write may cover part of
    // the buffer, and a failed read sets it to 0 just below.
    g_fileBytesInFlight.fetch_sub(buffer->m_ioBytes);
    buffer->m_ioBytes = 0;
    if (code == IO_FILE_NOTIFY_READ)
    {
        if (notice->error || !crcOk)
        {
            // A failed read leaves an empty buffer marked corrupt, so ExeFileLock then reports 0
            // bytes.
            buffer->corrupt = true;
            buffer->m_totalBytes = 0;
            buffer->extraBytes = 0;
        }
    }
    // The expected CRC belongs to one read. FileBufferWrite asserts that it is 0, so the buffer
    // could not be written later if it stayed.
    buffer->m_crc = 0;
    // These are copied out and cleared first, because the release below may free the buffer. The
    // owner goes last, since dropping it can close the file and delete the object.
    CExeFileObj* owner = buffer->owner;
    CExeStream* writer = buffer->writer;
    buffer->owner = nullptr;
    buffer->notifyObj = nullptr;
    buffer->writer = nullptr;
    FileBufferRelease(buffer);
    if (writer)
        ExeStreamRelease(writer);
    FileObjRelease(owner);
}

// Entry point for the OS layer's notices. Flushes and markers carry no buffer and find their
// object through the user slot; reads and writes find their buffer in the notice's param.
int IExeFileNotifyProc(NtFile*, unsigned code, void* notice, void** userSlot)
{
    if (code == IO_FILE_NOTIFY_FLUSH || code == IO_FILE_NOTIFY_MARKER)
    {
        CritSectScope scope(&g_fileLock);
        CExeFileObj* obj = (CExeFileObj*)*userSlot;
        if (code == IO_FILE_NOTIFY_FLUSH && ((const IoFileFlushNotice*)notice)->result)
            FileObjWriteFailed(obj, ((const IoFileFlushNotice*)notice)->result);
        obj->OnNotify(code);
        return 0;
    }
    const IoFileRwNotice* rw = (const IoFileRwNotice*)notice;
    CFileBuffer* buffer = (CFileBuffer*)rw->param;
    // Nothing else touches a buffer while its read is in flight, so the check runs unlocked and
    // completions on several workers check in parallel.
    bool crcOk = true;
    if (code == IO_FILE_NOTIFY_READ && buffer->m_crc)
        crcOk = CrcCompute(0, buffer->Data(), buffer->m_totalBytes) == buffer->m_crc;
    CritSectScope scope(&g_fileLock);
    // Every write's notice comes before a later flush starts, so the failure is known before the
    // flush's notice could let the archive commit what it wrote.
    if (code == IO_FILE_NOTIFY_WRITE && rw->error && buffer->owner)
        FileObjWriteFailed(buffer->owner, rw->error);
    // Runs while the transfer still holds its reference on the owner, so a loose file can start
    // its next operation here without being deleted.
    if (buffer->notifyObj)
        buffer->notifyObj->OnNotify(code);
    IBufferComplete(buffer, code, rw, crcOk);
    return 0;
}

// Takes the two references that IBufferComplete drops, so the caller may release its own buffer
// reference as soon as the transfer has started.
void IStartTransfer(CFileBuffer* buffer, CExeFileObj* owner, uint32_t bytes)
{
    FileBufferAddRef(buffer);
    FileObjAddRef(owner);
    buffer->owner = owner;
    buffer->file = owner->m_conn;
    buffer->m_ioBytes = bytes;
    g_fileBytesInFlight.fetch_add(bytes);
}

} // namespace

// Returns a buffer with one reference, the caller's. Only the header and the two bytes after the
// data are cleared; the data itself may hold leftovers from a recycled block.
CFileBuffer* FileBufferCreate(uint32_t bytes)
{
    uint8_t block;
    CFileBuffer* buffer = (CFileBuffer*)IBlockAlloc(sizeof(CFileBuffer) + (size_t)bytes + 2, &block);
    new (buffer) CFileBuffer{};
    buffer->m_block = block;
    buffer->refCount.store(1);
    buffer->m_totalBytes = bytes;
    buffer->m_capacity = bytes;
    buffer->Data()[bytes] = 0;
    buffer->Data()[bytes + 1] = 0;
    return buffer;
}

void FileBufferAddRef(CFileBuffer* buffer)
{
    buffer->refCount.fetch_add(1);
}

void FileBufferRelease(CFileBuffer* buffer)
{
    const int32_t previous = buffer->refCount.fetch_sub(1);
    ASSERT_TEXT(previous > 0, "prevCount");
    if (previous == 1)
    {
        // Both a transfer and a lock hold a reference, so a last release in either state means the
        // counts are out of step.
        ASSERT_TEXT(buffer->m_op == OP_READY && !buffer->m_lockCount, "buffer idle");
        // Read before the destructor, as the header is gone when the block is given back.
        const uint8_t block = buffer->m_block;
        buffer->~CFileBuffer();
        IBlockFree(buffer, block);
    }
}

// Steps back over the header, so data must be exactly the pointer Data() returned, not one further
// into the bytes.
CFileBuffer* FileBufferFromData(const void* data)
{
    ASSERT_TEXT(data, "data");
    return (CFileBuffer*)data - 1;
}

// Nested locks share one reference: three locks add one, and the third unlock drops it. The lock
// count is not atomic, so callers hold g_fileLock.
void FileBufferLock(CFileBuffer* buffer)
{
    if (buffer->m_lockCount++ == 0)
        FileBufferAddRef(buffer);
}

void FileBufferUnlock(CFileBuffer* buffer)
{
    ASSERT_TEXT(buffer->m_lockCount > 0, "m_lockCount");
    if (--buffer->m_lockCount == 0)
        FileBufferRelease(buffer);
}

void FileBufferRead(CFileBuffer* buffer, CExeFileObj* owner, uint64_t offset)
{
    ASSERT_TEXT(buffer->m_op == OP_READY, "buffer->m_op == OP_READY");
    IStartTransfer(buffer, owner, buffer->m_totalBytes);
    // Forgets an earlier failure, so the flag speaks for this read alone.
    buffer->corrupt = false;
    buffer->m_op = OP_READING;
    buffer->m_ioId = IoFileRead(owner->m_conn, buffer->Data(), offset, buffer->m_totalBytes,
                                IO_FILE_RW_NOTIFY, buffer);
}

void FileBufferWrite(CFileBuffer* buffer, CExeFileObj* owner, uint64_t offset, uint32_t dataOffset,
                     uint32_t bytes)
{
    ASSERT_TEXT(buffer->m_op == OP_READY, "buffer->m_op == OP_READY");
    ASSERT_TEXT(dataOffset + bytes <= buffer->m_totalBytes, "bytes <= m_totalBytes");
    ASSERT_TEXT(!buffer->m_crc, "!m_crc");
    IStartTransfer(buffer, owner, bytes);
    buffer->m_op = OP_WRITING;
    buffer->m_ioId = IoFileWrite(owner->m_conn, buffer->Data() + dataOffset, offset, bytes,
                                 IO_FILE_RW_NOTIFY, buffer);
}

bool ExeFilePathKey::operator==(const ExeFilePathKey& other) const
{
    return strcmp(m_native, other.m_native) == 0;
}

CExeFileObj::~CExeFileObj()
{
    FREE((void*)m_native);
}

void FileObjWriteFailed(CExeFileObj* obj, unsigned error)
{
    // Only the first failure is kept and logged; later ones usually follow from it.
    if (obj->m_writeError)
        return;
    obj->m_writeError = error;
    char16_t shown[EXE_NATIVE_PATH_BYTES];
    StrFromUtf8(shown, obj->m_native ? obj->m_native : "", arrsize(shown));
    LogMsg(LOG_ERROR, "File: writing %S failed (error %u%s)", shown, error,
           error == FILE_ERROR_DISK_FULL ? ": the disk is full" : "");
    if (obj->m_kind == FILE_KIND_ARCHIVE)
        if (CArchiveMgr* engine = static_cast<CExeArchive*>(obj)->m_archiveMgr)
            ExeArchiveSetWriteFailed(engine);
}

void FileObjAddRef(CExeFileObj* obj)
{
    ++obj->m_refCount;
}

void FileObjRelease(CExeFileObj* obj)
{
    ASSERT_TEXT(obj->m_refCount > 0, "prevCount");
    if (--obj->m_refCount)
        return;
    // The table links through the object itself, so the entry must go before the delete. OnClose
    // is called here and not from the base destructor, where the derived part would already be
    // gone.
    if (obj->m_link.m_linkToFull.IsLinked())
        IFileTable().Remove(obj);
    obj->OnClose();
    delete obj;
}

namespace
{

// The table's key of a program path: its native form, else (a path with no native form, which
// no open can have entered) the path's UTF-8 text.
void INativeKey(const char16_t* fullPath, char* native, unsigned bytes)
{
    if (!ExePathToNative(fullPath, native, bytes))
        StrToUtf8(native, fullPath, bytes);
}

// Lookup and insertion must hash the same text, so both pass the result of INativeKey through
// here.
uint32_t INativeHash(const char* native)
{
    return CrcCompute(0, native, (unsigned)strlen(native));
}

} // namespace

CExeFileObj* FileTableFind(const char16_t* fullPath)
{
    char native[EXE_NATIVE_PATH_BYTES];
    INativeKey(fullPath, native, sizeof(native));
    ExeFilePathKey key;
    // Borrows the stack array for the lookup only; an entered object owns a copy of its path.
    key.m_native = native;
    return IFileTable().Find(INativeHash(native), key);
}

bool FileObjOpenOs(CExeFileObj* obj, const char16_t* fullPath, unsigned flags, unsigned* error,
                   uint64_t* size)
{
    unsigned ioFlags = 0;
    // Write access wins if both flags are given.
    if (flags & FILE_OPEN_WRITE)
        ioFlags |= IO_FILE_OPEN_WRITE;
    else if (flags & FILE_OPEN_SHARED_READ)
        ioFlags |= IO_FILE_OPEN_READ_ONLY;
    unsigned openError = 0;
    obj->m_conn =
        IoFileOpen(fullPath, IExeFileNotifyProc, &openError, ioFlags, obj, size, &obj->m_writeTime);
    // On failure the object has not entered the table, and the caller deletes it.
    if (!obj->m_conn)
    {
        *error = openError ? openError : FILE_ERROR_BAD_PATH;
        return false;
    }
    // The open can yield a file and an error together; callers then refuse writing.
    obj->m_openError = openError;
    char native[EXE_NATIVE_PATH_BYTES];
    INativeKey(fullPath, native, sizeof(native));
    obj->m_native = StrDupAnsi(native);
    IFileTable().Add(obj, INativeHash(native));
    return true;
}

void FileThrottleWait()
{
    unsigned sleepMs = 0;
    while (s_throttle.load() && g_fileBytesInFlight.load() >= s_throttle.load())
    {
        // Completions need this lock to lower the count, so waiting with it held would never end.
        // Anything the caller looked up before the call may have changed on return.
        CritSectLeave(&g_fileLock);
        ExeSleep(sleepMs);
        sleepMs = 1;
        CritSectEnter(&g_fileLock);
    }
}

void ExeFileSetThrottle(unsigned bytes)
{
    // Waiting threads reload the limit on each turn, so setting 0 lets them go.
    s_throttle.store(bytes);
}

void ExeFileUnlock(const void* data)
{
    CritSectScope scope(&g_fileLock);
    FileBufferUnlock(FileBufferFromData(data));
}

// Turns locked data into UTF-16 text with a leading FF FE mark and hands the caller's lock over to
// the result. The returned pointer, not the old one, is what must be given to ExeFileUnlock.
const char16_t* ExeFileLockText(const void* data, unsigned bytes, unsigned* outBytes)
{
    ASSERT_TEXT(data, "data");
    CritSectScope scope(&g_fileLock);
    CFileBuffer* buffer = FileBufferFromData(data);
    const uint8_t* p = (const uint8_t*)data;
    if (bytes >= 2 && p[0] == 0xFF && p[1] == 0xFE)
    {
        *outBytes = bytes;
        return (const char16_t*)data;
    }
    CFileBuffer* text;
    if (bytes >= 2 && p[0] == 0xFE && p[1] == 0xFF)
    {
        text = FileBufferCreate(bytes);
        uint8_t* out = text->Data();
        MemZero(out, bytes);
        // Swaps whole pairs only; with 5 bytes, the last output byte stays 0.
        for (unsigned i = 0; i + 1 < bytes; i += 2)
        {
            out[i] = p[i + 1];
            out[i + 1] = p[i];
        }
    }
    else
    {
        // Two bytes for each input byte and two for the mark: 3 bytes of text give 8. The
        // terminator falls in the spare zero bytes after the data.
        text = FileBufferCreate(2 * bytes + 2);
        char16_t* out = (char16_t*)text->Data();
        MemZero(out, 2 * (size_t)bytes + 2);
        out[0] = 0xFEFF;
        StrFromAnsi(out + 1, (const char*)data, bytes + 1);
    }
    // Must follow the conversion, since it may free the source bytes.
    FileBufferUnlock(buffer);
    FileBufferLock(text);
    // Leaves the lock's reference as the only one, so the caller's unlock frees the text.
    FileBufferRelease(text);
    *outBytes = text->m_totalBytes;
    return (const char16_t*)text->Data();
}

int ExeFileDeletePath(const char16_t* fullPath, unsigned* error)
{
    ASSERT_TEXT(fullPath, "fullPath");
    CritSectScope scope(&g_fileLock);
    // Checked under the same lock as every open, so no open through this layer can slip in before
    // the delete.
    if (FileTableFind(fullPath))
    {
        if (error)
            *error = FILE_ERROR_SHARING;
        return 0;
    }
    if (!IoFileDelete(fullPath))
    {
        if (error)
            *error = FILE_ERROR_ACCESS;
        return 0;
    }
    if (error)
        *error = FILE_SUCCESS;
    return 1;
}

int ExeFileIsPathOpenForTests(const char16_t* fullPath)
{
    CritSectScope scope(&g_fileLock);
    return FileTableFind(fullPath) != nullptr;
}

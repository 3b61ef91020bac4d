// The file layer's archives: open and close, the engine's I/O callbacks, and the archive-wide
// operations (exists, link, delete, link range, auto-flush, enumerate).
#include "Base/Rtl/Exe/ExeFileLocal.h"

#include "Base/Os/Exe/IoFile.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace
{

// Connects an archive engine to one OS file. Engine requests arrive through the ICb callbacks with
// the archive as owner, and flush and marker notices go back through OnNotify. The exported calls
// take g_fileLock before they reach the engine. A path has at most one entry in the open-file
// table, so a second open shares the first one's object and engine. The last reference closes the
// engine first and then the OS file, because the engine's callbacks work through m_conn.
void IArchiveIoStart(CExeArchive* archive)
{
    // All flushes and markers in flight share one reference. A flush and then a marker raise the
    // count 0, 1, 2 but add one reference; OnNotify drops it when the count returns to 0, so the
    // archive outlives its last notice.
    if (archive->m_ioCount++ == 0)
        FileObjAddRef(archive);
}

void ICbFlush(void* owner)
{
    CExeArchive* archive = (CExeArchive*)owner;
    IArchiveIoStart(archive);
    IoFileFlush(archive->m_conn, 1, IO_FILE_DONT_TRUNCATE, nullptr);
}

void ICbMarker(void* owner)
{
    CExeArchive* archive = (CExeArchive*)owner;
    IArchiveIoStart(archive);
    IoFileMarker(archive->m_conn, 1, nullptr);
}

void ICbReadActive(void* owner, uint64_t offset, void* data, uint32_t bytes)
{
    CExeArchive* archive = (CExeArchive*)owner;
    // The engine reads straight into the active stream's buffer, so m_activeFile must be set
    // before the engine is asked for data. The asserts check that the pointer and size it passes
    // are that buffer's own.
    ASSERT_TEXT(archive->m_activeFile && archive->m_activeFile->m_buffer->Data() == data,
                "buffer == m_activeFile->m_buffer");
    ASSERT_TEXT(archive->m_activeFile->m_buffer->m_totalBytes == bytes, "bytes");
    FileBufferRead(archive->m_activeFile->m_buffer, archive, offset);
}

void ICbReadSync(void* owner, uint64_t offset, void* data, uint32_t bytes)
{
    CExeArchive* archive = (CExeArchive*)owner;
    IoFileRead(archive->m_conn, data, offset, bytes, IO_FILE_RW_SYNC, nullptr);
}

void ICbWriteSync(void* owner, uint64_t offset, const void* data, uint32_t bytes)
{
    CExeArchive* archive = (CExeArchive*)owner;
    IoFileWrite(archive->m_conn, data, offset, bytes, IO_FILE_RW_SYNC, nullptr);
}

void ICbWriteAsync(void* owner, uint64_t offset, const void* data, uint32_t bytes)
{
    CExeArchive* archive = (CExeArchive*)owner;
    CExeStream* active = archive->m_activeFile;
    // When the engine hands back the active stream's own bytes, they are written in place without
    // a copy. Any other memory is copied below, since the caller's bytes need not outlive this
    // call.
    if (active && active->m_buffer && active->m_buffer->Data() == data)
    {
        // Until the bytes are on disk, later opens share this buffer instead of reading.
        ++active->m_refCount;
        // The completion finds the stream here and drops the reference just taken.
        active->m_buffer->writer = active;
        FileBufferWrite(active->m_buffer, archive, offset, 0, bytes);
        return;
    }
    CFileBuffer* buffer = FileBufferCreate(bytes);
    MemCopy(buffer->Data(), data, bytes);
    FileBufferWrite(buffer, archive, offset, 0, bytes);
    // Drops only the creation reference; the transfer holds its own until the write completes.
    FileBufferRelease(buffer);
}

// A freed entry's open stream leaves the set: its data is gone from the archive.
void ICbEntryFreed(void* owner, uint32_t mftIndex)
{
    CExeArchive* archive = (CExeArchive*)owner;
    CExeStream* stream = archive->m_set.Find(mftIndex, THashKeyVal<uint32_t>(mftIndex));
    if (stream)
    {
        // Only the lookup entry goes. Holders of the stream keep their references and its buffer,
        // but a later search for this index no longer finds it.
        archive->m_set.Remove(stream);
        stream->inSet = false;
    }
}

} // namespace

CExeArchive::CExeArchive()
{
    // Opens and the write-failure path cast to CExeArchive on the strength of this value, so it
    // must be right before the object enters the table.
    m_kind = FILE_KIND_ARCHIVE;
    m_set.Init(LinkOffsetOf(&CExeStream::m_link), 8);
    m_set.SetGrowLimit(1u << 20);
}

CExeArchive::~CExeArchive() = default;

// Reached for flushes and markers only, as archive writes leave the buffer's notifyObj null. The
// engine is told first, because dropping the last count may delete this object.
void CExeArchive::OnNotify(unsigned code)
{
    ExeArchiveNotify(m_archiveMgr, code);
    ASSERT_TEXT(m_ioCount > 0, "m_ioCount");
    if (--m_ioCount == 0)
        FileObjRelease(this);
}

void CExeArchive::OnClose()
{
    // Streams still in the set at this point are a caller's leak; their ids are logged before the
    // assert stops on them.
    if (m_set.Head())
    {
        TArray<char> text;
        for (CExeStream* stream = m_set.Head(); stream; stream = m_set.Next(stream))
            StrAppendfAnsi(&text, "File 0x%x:0x%x", stream->m_fileId, stream->m_stream);
        text.Add(0);
        ErrLogSection("Open files", text.Ptr());
        ASSERT_TEXT(!m_set.Head(), "!m_hashTable.Head()");
    }
    // The length changes only after a modification with no write error. If the engine reports an
    // end of 800 for a modified 1000-byte file, the close cuts it to 800; an unmodified file keeps
    // its 1000.
    uint64_t truncate = IO_FILE_DONT_TRUNCATE;
    if (m_archiveMgr)
    {
        const uint64_t end = ExeArchiveClose(m_archiveMgr);
        m_archiveMgr = nullptr;
        // After a failed write the in-memory end may lie before bytes the file's last flushed
        // state still names: the file keeps its length.
        if (modified && !m_writeError)
            truncate = end;
    }
    if (m_conn)
        IoFileClose(m_conn, truncate);
    m_conn = nullptr;
}

// Returns the archive with a reference for the caller, or null with *error set. An archive that is
// already open is shared, and then size, progress and new callbacks play no part.
CExeArchive* ExeFileArchiveOpen(const char16_t* fullPath, unsigned flags, unsigned* error,
                                ArchiveProgressProc progress)
{
    ASSERT_TEXT(fullPath, "path");
    unsigned dummy;
    if (!error)
        error = &dummy;
    *error = FILE_SUCCESS;
    CritSectScope scope(&g_fileLock);
    if (CExeFileObj* found = FileTableFind(fullPath))
    {
        if (found->m_kind != FILE_KIND_ARCHIVE)
        {
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && !((CExeArchive*)found)->repairOnCorrupt)
        {
            // Opened for reading only: its engine never writes.
            *error = found->m_openError ? found->m_openError : FILE_ERROR_SHARING;
            return nullptr;
        }
        FileObjAddRef(found);
        return (CExeArchive*)found;
    }

    CExeArchive* archive = new CExeArchive;
    uint64_t size = 0;
    if (!FileObjOpenOs(archive, fullPath, flags, error, &size))
    {
        delete archive;
        return nullptr;
    }
    // Records that writing was asked for, while writable below also needs an open without error.
    // Later write opens are checked against this flag, not against writable.
    archive->repairOnCorrupt = (flags & FILE_OPEN_WRITE) != 0;
    const bool writable = (flags & FILE_OPEN_WRITE) && !archive->m_openError;
    ArchiveCallbacks callbacks{};
    callbacks.readActive = ICbReadActive;
    callbacks.readSync = ICbReadSync;
    callbacks.progress = progress;
    callbacks.entryFreed = ICbEntryFreed;
    // If the OS open reported an error, the engine gets no write, flush or marker callbacks and
    // runs read-only.
    if (!archive->m_openError)
    {
        callbacks.flush = ICbFlush;
        callbacks.marker = ICbMarker;
        callbacks.writeSync = ICbWriteSync;
        callbacks.writeAsync = ICbWriteAsync;
    }
    archive->m_archiveMgr = ExeArchiveOpen(size, writable, &callbacks, archive);
    if (!archive->m_archiveMgr)
    {
        // The object is in the table and owns an OS file by now, so it is released, not deleted.
        // With m_archiveMgr still null, OnClose leaves the file's length alone.
        FileObjRelease(archive);
        *error = FILE_ERROR_ARCHIVE;
        return nullptr;
    }
    return archive;
}

void ExeFileArchiveAddRef(CExeArchive* archive)
{
    CritSectScope scope(&g_fileLock);
    FileObjAddRef(archive);
}

// May be the last reference, in which case the engine and the file are closed inside this call,
// under the lock.
void ExeFileArchiveRelease(CExeArchive* archive)
{
    ASSERT_TEXT(archive, "archive");
    CritSectScope scope(&g_fileLock);
    FileObjRelease(archive);
}

int ExeFileIdExists(CExeArchive* archive, uint32_t fileId, unsigned stream)
{
    CritSectScope scope(&g_fileLock);
    return ExeArchiveFindStream(archive->m_archiveMgr, fileId, stream) != 0;
}

int ExeFileLink(CExeArchive* archive, uint32_t linkFileId, uint32_t existingFileId)
{
    CritSectScope scope(&g_fileLock);
    // Set before the engine runs and kept even if the link fails, so OnClose will take the
    // engine's end as the file length.
    archive->modified = true;
    return ExeArchiveLink(archive->m_archiveMgr, linkFileId, existingFileId) ? 1 : 0;
}

int ExeFileDelete(CExeArchive* archive, uint32_t fileId)
{
    CritSectScope scope(&g_fileLock);
    archive->modified = true;
    return ExeArchiveDelete(archive->m_archiveMgr, fileId) ? 1 : 0;
}

int ExeFileGetLinkRange(CExeArchive* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest)
{
    ASSERT_TEXT(lowest, "lowestFileId");
    ASSERT_TEXT(highest, "highestFileId");
    CritSectScope scope(&g_fileLock);
    return ExeArchiveGetLinkRange(archive->m_archiveMgr, fileId, lowest, highest) ? 1 : 0;
}

void ExeFileSetAutoFlush(CExeArchive* archive, int on)
{
    CritSectScope scope(&g_fileLock);
    ExeArchiveSetAutoFlush(archive->m_archiveMgr, on != 0);
}

void ExeFileEnumerate(CExeArchive* archive, TArray<ArchiveEnumRecord>* records)
{
    CritSectScope scope(&g_fileLock);
    ExeArchiveEnumerate(archive->m_archiveMgr, records);
}

uint64_t ExeFileArchiveGetWriteTime(CExeArchive* archive)
{
    // Filled in while the file is opened, before the archive is handed out, so it is read without
    // the lock.
    return archive->m_writeTime;
}

int ExeFileArchiveIsFlushed(CExeArchive* archive)
{
    CritSectScope scope(&g_fileLock);
    return ExeArchiveIsClean(archive->m_archiveMgr);
}

unsigned ExeFileArchiveGetWriteError(CExeArchive* archive)
{
    CritSectScope scope(&g_fileLock);
    // Holds the first failure and is not cleared by later successes; 0 means none so far.
    return archive->m_writeError;
}

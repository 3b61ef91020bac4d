// The file layer's archive streams: open, ready, lock (with the trailer and expansion), write
// (with compression) and close.
#include "Base/Rtl/Exe/ExeFileLocal.h"
#include "Base/Rtl/Endian.h"

#include "Base/Compress/Cmp.h"
#include "Base/Os/Exe/IoFile.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace
{

// Keeps a shared, reference-counted object for an open archive entry, found by entry index in the
// archive's set, and swaps whole buffers in and out of it. A read starts at open; the wait, the
// trailer check and the expansion come at lock, and the expanded buffer stays for later locks. A
// write builds the stored form, puts it into the stream and hands it to the archive manager. The
// open, ready, lock, write and close calls take g_fileLock themselves, while the stream helpers
// expect it to be held. A hold can outlive its file, and inSet is then false.
constexpr uint16_t TRAILER_TYPE_SIZE = 0x8001;
// One size record: 2 bytes of record size, 2 of type and 4 of uncompressed length.
constexpr uint32_t TRAILER_BYTES = 8;
// No stream of the compressed format expands by more than this factor (a 258-byte match needs
// at least one bit).
constexpr uint64_t MAX_EXPANSION = 258 * 8;

// Goes through the entry index rather than the file id, so ids linked to the same entry find the
// same open stream. Index 0 means the archive has no such stream.
CExeStream* IFindOpen(CExeArchive* archive, uint32_t fileId, unsigned stream)
{
    const uint32_t index = ExeArchiveFindStream(archive->m_archiveMgr, fileId, stream);
    return index ? archive->m_set.Find(index, THashKeyVal<uint32_t>(index)) : nullptr;
}

// The new stream's first reference belongs to the caller. It also takes an archive reference,
// which ExeStreamRelease gives back, and it is not in the set until IStreamJoinSet runs.
CExeStream* IStreamCreate(CExeArchive* archive, uint32_t fileId, unsigned stream)
{
    CExeStream* s = new CExeStream;
    s->m_archive = archive;
    s->m_fileId = fileId;
    s->m_stream = (uint8_t)stream;
    FileObjAddRef(archive);
    return s;
}

// The index serves both as the stream's value and as its hash key, so lookups must pass the same
// number for both. inSet tells ExeStreamRelease to take the stream out again.
void IStreamJoinSet(CExeArchive* archive, CExeStream* s, uint32_t index)
{
    s->SetValue(index);
    archive->m_set.Add(s, index);
    s->inSet = true;
}

} // namespace

// Drops one reference and, with the last one, the stream's place in the set, its buffer and its
// archive reference. The caller must hold the file lock, since the count is a plain integer.
void ExeStreamRelease(CExeStream* s)
{
    ASSERT_TEXT(s->m_refCount > 0, "prevCount");
    if (--s->m_refCount)
        return;
    // Copied out because the stream is gone by the time the archive is released. That release
    // comes last: it may be the archive's final reference, and the set is still needed above it.
    CExeArchive* archive = s->m_archive;
    if (s->inSet)
        archive->m_set.Remove(s);
    if (s->m_buffer)
        FileBufferRelease(s->m_buffer);
    delete s;
    FileObjRelease(archive);
}

namespace
{

void IStreamRelease(CExeStream* s)
{
    ExeStreamRelease(s);
}

// The stream a caller means: its hold when it has one, else the open stream of that id.
CExeStream* IResolve(CExeArchive* archive, uint32_t fileId, unsigned stream, CExeStream* held)
{
    // The result may be null, or a held stream that has left the set, so callers check both.
    return held ? held : IFindOpen(archive, fileId, stream);
}

void ILogGone(uint32_t fileId, unsigned stream)
{
    LogMsg(LOG_ERROR, "File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
}

// Locks the stream's current buffer once no read is in flight. The file lock is held once and is
// released while waiting.
CFileBuffer* IStreamWaitBuffer(CExeStream* s)
{
    // While the file lock is released a write can give the stream another buffer, so each pass
    // starts again from s->m_buffer. The caller needs its own reference on the stream, or it could
    // be freed during the wait.
    for (;;)
    {
        CFileBuffer* buffer = s->m_buffer;
        FileBufferLock(buffer);
        if (buffer->m_op != OP_READING)
            return buffer;
        // Both values are read before the lock is released, as the buffer's fields may change
        // afterwards.
        NtFile* file = buffer->file;
        const uint32_t ioId = buffer->m_ioId;
        CritSectLeave(&g_fileLock);
        IoFileWait(file, ioId, ~0u);
        CritSectEnter(&g_fileLock);
        if (s->m_buffer == buffer && buffer->m_op != OP_READING)
            return buffer;
        // The stream has moved on to another buffer, or this one is being read again: give up this
        // lock and retry with the current one.
        FileBufferUnlock(buffer);
    }
}

// Reads the trailer records; false when they do not check out.
bool IWalkTrailer(const uint8_t* trailer, uint32_t bytes, uint32_t* uncompressed)
{
    bool found = false;
    *uncompressed = 0;
    uint32_t at = 0;
    while (at < bytes)
    {
        if (bytes - at < 4)
            return false;
        const uint16_t size = LeLoad16(trailer + at);
        const uint16_t type = LeLoad16(trailer + at + 2);
        // A size under 4 could not cover its own header, and 0 would keep the loop on the same
        // record forever. The second test keeps the record inside the trailer, so `bytes - at`
        // cannot wrap.
        if (size < 4 || size > bytes - at)
            return false;
        if (type == TRAILER_TYPE_SIZE)
        {
            if (size != TRAILER_BYTES)
                return false;
            *uncompressed = LeLoad32(trailer + at + 4);
            found = true;
        }
        else if (type >= 0x8000)
            return false;
        // Record types below 0x8000 are skipped by their size, whereas an unknown type from 0x8000
        // up has already failed the whole trailer.
        at += size;
    }
    (void)found;
    return at == bytes;
}

// Marks the buffer so that later locks come straight back here and ExeFileStreamReadStored refuses
// it. The caller still gets a real pointer with a length of 0, and the buffer stays locked, so the
// usual unlock still applies.
void* IReportCorrupt(CExeArchive* archive, CExeStream* s, CFileBuffer* buffer, unsigned* bytes)
{
    LogMsg(LOG_ERROR, "File 0x%x stream 0x%x is corrupt", s->m_fileId, s->m_stream);
    buffer->extraBytes = 0;
    buffer->m_totalBytes = 0;
    buffer->corrupt = true;
    *bytes = 0;
    if (archive->repairOnCorrupt)
        ExeArchiveRequestRepair(archive->m_archiveMgr);
    return buffer->Data();
}

// Replaces the stream's stored bytes with the buffer's; the buffer's creation reference passes to
// the stream. opened may be null (no caller hold).
void IStreamWriteBuffer(CExeArchive* archive, uint32_t fileId, unsigned stream, CFileBuffer* buffer,
                        CExeStream** opened)
{
    archive->modified = true;
    CExeStream* s = opened ? *opened : nullptr;
    if (s && !s->inSet)
    {
        // A hold on a stream whose file was deleted moves to the live stream of the id, if any.
        CExeStream* live = IFindOpen(archive, fileId, stream);
        if (live)
        {
            // The live stream gets the handle's reference before the old one loses it. The
            // handle's archive reference carries over unchanged, so none is added here.
            ++live->m_refCount;
            *opened = live;
            IStreamRelease(s);
            s = live;
        }
    }
    if (!s)
        s = IFindOpen(archive, fileId, stream);
    // One reference for the call.
    if (s)
        ++s->m_refCount;
    else
        s = IStreamCreate(archive, fileId, stream);
    // These two references, one on the stream and one on the archive, are the pair
    // ExeFileStreamClose gives back. A handle opened only for writing gets them here, at its first
    // write.
    if (opened && !*opened)
    {
        // The caller's handle now holds the stream open.
        ++s->m_refCount;
        *opened = s;
        FileObjAddRef(archive);
    }

    CFileBuffer* old = s->m_buffer;
    s->m_buffer = buffer;
    if (old)
        FileBufferRelease(old);
    // Set only around the archive manager's call, as for the read in ExeFileStreamOpen.
    archive->m_activeFile = s;
    const uint32_t index = ExeArchiveWrite(archive->m_archiveMgr, fileId, stream, buffer->Data(),
                                           buffer->m_totalBytes, buffer->extraBytes);
    archive->m_activeFile = nullptr;
    // A new stream learns its index only from the write, so it joins the set here. One that was
    // already in the set must keep its index, or lookups would miss it.
    if (!s->inSet)
    {
        if (!archive->m_set.Find(index, THashKeyVal<uint32_t>(index)))
            IStreamJoinSet(archive, s, index);
    }
    else
        ASSERT_TEXT(s->GetValue() == index, "stream->m_uniqueId == index");
    // Ends the call's own reference. If no handle holds the stream, this frees it and takes it out
    // of the set.
    IStreamRelease(s);
}

// Builds the bytes as the archive stores them: packed data plus a size trailer when that is no
// longer than the input, otherwise a plain copy. Needs no file lock, since the buffer is not
// shared yet.
CFileBuffer* IMakeStored(const void* data, unsigned bytes, int raw)
{
    CFileBuffer* buffer = FileBufferCreate(bytes);
    // With 8 bytes or fewer the trailer alone would use up the whole size.
    if (!raw && bytes > TRAILER_BYTES)
    {
        unsigned packed = 0;
        CmpCompress(buffer->Data(), &packed, data, bytes, nullptr, 0, 0);
        // For 100 bytes of input, 92 packed bytes plus the trailer make 100 and are kept, while 93
        // would make 101, so the plain data is stored.
        if (packed + TRAILER_BYTES <= bytes)
        {
            uint8_t* trailer = buffer->Data() + packed;
            LeStore16(trailer, (uint16_t)TRAILER_BYTES);
            LeStore16(trailer + 2, TRAILER_TYPE_SIZE);
            LeStore32(trailer + 4, bytes);
            buffer->m_totalBytes = packed + TRAILER_BYTES;
            buffer->extraBytes = TRAILER_BYTES;
            // Two zero bytes follow the data without being counted. When the packed form is
            // exactly as long as the input they land just past the requested size, so
            // FileBufferCreate has to leave room for them.
            buffer->Data()[buffer->m_totalBytes] = 0;
            buffer->Data()[buffer->m_totalBytes + 1] = 0;
            return buffer;
        }
    }
    // Overwrites whatever the rejected compression left in the buffer.
    if (bytes)
        MemCopy(buffer->Data(), data, bytes);
    return buffer;
}

} // namespace

// With neither read nor write in the flags this only tests whether the stream exists. Otherwise it
// returns 1 on success, and *opened may still be null: for write alone, or for read and write on a
// stream that does not exist yet.
int ExeFileStreamOpen(CExeArchive* archive, uint32_t fileId, unsigned stream, unsigned flags,
                      CExeStream** opened)
{
    ASSERT_TEXT(archive, "archivePtr");
    ASSERT_TEXT(opened, "opened");
    CritSectScope scope(&g_fileLock);
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE)))
        return ExeArchiveFindStream(archive->m_archiveMgr, fileId, stream) != 0;
    if (!(flags & FILE_OPEN_READ))
        return 1;
    ASSERT_TEXT(!*opened, "!opened");
    FileThrottleWait();
    uint32_t index, size, extraBytes;
    if (!ExeArchiveGetStreamInfo(archive->m_archiveMgr, fileId, stream, &index, &size, &extraBytes))
        return (flags & FILE_OPEN_WRITE) ? 1 : 0;
    CExeStream* s = archive->m_set.Find(index, THashKeyVal<uint32_t>(index));
    if (s)
        ++s->m_refCount;
    else
    {
        s = IStreamCreate(archive, fileId, stream);
        // Joined before the read starts, so another open of the same entry shares this stream and
        // its read.
        IStreamJoinSet(archive, s, index);
        CFileBuffer* buffer = FileBufferCreate(size);
        buffer->extraBytes = extraBytes;
        s->m_buffer = buffer;
        // An empty entry starts no read and is ready at once.
        if (size)
        {
            archive->m_activeFile = s;
            ExeArchiveReadEntry(archive->m_archiveMgr, index, buffer->Data(), &buffer->m_crc);
            archive->m_activeFile = nullptr;
        }
    }
    // The handle's own archive reference, separate from the one the stream took when it was
    // created.
    FileObjAddRef(archive);
    *opened = s;
    return 1;
}

int ExeFileStreamIsReady(CExeArchive* archive, uint32_t fileId, unsigned stream, CExeStream* opened)
{
    ASSERT_TEXT(archive, "archivePtr");
    CritSectScope scope(&g_fileLock);
    CExeStream* s = IResolve(archive, fileId, stream, opened);
    if (!s || !s->inSet || !s->m_buffer)
    {
        ILogGone(fileId, stream);
        // Answers ready, so that a caller polling for a deleted stream stops waiting.
        return 1;
    }
    return s->m_buffer->m_op != OP_READING;
}

// Returns the data with its buffer locked, and the caller must unlock it by that pointer. Deleted
// and corrupt streams give a length of 0, not a null pointer.
void* ExeFileStreamLock(CExeArchive* archive, uint32_t fileId, unsigned stream, CExeStream* opened,
                        unsigned* bytes)
{
    ASSERT_TEXT(archive, "archivePtr");
    ASSERT_TEXT(bytes, "bytes");
    CritSectScope scope(&g_fileLock);
    CExeStream* s = IResolve(archive, fileId, stream, opened);
    ASSERT_TEXT(s && s->m_buffer, "stream");
    ++s->m_refCount; // keeps the stream while the lock is released
    CFileBuffer* buffer = IStreamWaitBuffer(s);
    void* result;
    if (!s->inSet)
    {
        ILogGone(fileId, stream);
        *bytes = 0;
        result = buffer->Data();
    }
    else if (buffer->corrupt)
        result = IReportCorrupt(archive, s, buffer, bytes);
    else if (!buffer->extraBytes)
    {
        *bytes = buffer->m_totalBytes;
        result = buffer->Data();
    }
    else
    {
        const uint32_t total = buffer->m_totalBytes;
        const uint32_t extra = buffer->extraBytes;
        uint32_t uncompressed = 0;
        // The size test comes first, because `total - extra` would wrap for a trailer longer than
        // the entry.
        if (extra > total || !IWalkTrailer(buffer->Data() + total - extra, extra, &uncompressed))
            result = IReportCorrupt(archive, s, buffer, bytes);
        else if (!uncompressed)
        {
            *bytes = total - extra;
            result = buffer->Data();
        }
        else
        {
            const uint32_t packed = total - extra;
            CFileBuffer* expanded = nullptr;
            // Checks the claimed length before allocating it. 10 packed bytes may claim at most 10
            // * 2064 + 64 = 20704. The product is 64-bit because it passes 32 bits once the packed
            // size exceeds about two million.
            if (packed <= uncompressed && uncompressed <= (uint64_t)packed * MAX_EXPANSION + 64 &&
                uncompressed < 0x7FFFFFFF)
            {
                expanded = FileBufferCreate(uncompressed);
                if (!CmpDecompress(expanded->Data(), uncompressed, buffer->Data(), packed, nullptr,
                                   0))
                {
                    FileBufferRelease(expanded);
                    expanded = nullptr;
                }
            }
            if (!expanded)
                result = IReportCorrupt(archive, s, buffer, bytes);
            else
            {
                // The lock moves from the packed buffer to the expanded one under the file lock,
                // so no other thread sees the stream between the two. Later locks find no trailer
                // and skip the expansion.
                FileBufferUnlock(buffer);
                CFileBuffer* old = s->m_buffer;
                s->m_buffer = expanded;
                if (old != expanded)
                    FileBufferRelease(old);
                FileBufferLock(expanded);
                *bytes = uncompressed;
                result = expanded->Data();
            }
        }
    }
    IStreamRelease(s);
    return result;
}

void ExeFileStreamWrite(CExeArchive* archive, uint32_t fileId, unsigned stream, const void* data,
                        unsigned bytes, int raw, CExeStream** opened)
{
    ASSERT_TEXT(archive, "archivePtr");
    ASSERT_TEXT(data || !bytes, "data");
    ASSERT_TEXT(opened, "opened");
    // Compression runs before the file lock is taken, so other threads' file calls do not wait for
    // it.
    CFileBuffer* buffer = IMakeStored(data, bytes, raw);
    CritSectScope scope(&g_fileLock);
    FileThrottleWait();
    IStreamWriteBuffer(archive, fileId, stream, buffer, opened);
}

// Takes data the caller has already packed and lays it out as IMakeStored does. `bytes` is the
// uncompressed length and also the buffer size, which the assertion makes large enough for the
// packed data and its trailer.
void ExeFileStreamWritePacked(CExeArchive* archive, uint32_t fileId, unsigned stream,
                              const void* packed, unsigned packedBytes, unsigned bytes,
                              CExeStream** opened)
{
    ASSERT_TEXT(archive, "archivePtr");
    ASSERT_TEXT(opened, "opened");
    ASSERT_TEXT(packed && packedBytes + TRAILER_BYTES <= bytes, "packedBytes + TRAILER_BYTES <= bytes");
    CFileBuffer* buffer = FileBufferCreate(bytes);
    MemCopy(buffer->Data(), packed, packedBytes);
    uint8_t* trailer = buffer->Data() + packedBytes;
    LeStore16(trailer, (uint16_t)TRAILER_BYTES);
    LeStore16(trailer + 2, TRAILER_TYPE_SIZE);
    LeStore32(trailer + 4, bytes);
    buffer->m_totalBytes = packedBytes + TRAILER_BYTES;
    buffer->extraBytes = TRAILER_BYTES;
    buffer->Data()[buffer->m_totalBytes] = 0;
    buffer->Data()[buffer->m_totalBytes + 1] = 0;
    CritSectScope scope(&g_fileLock);
    FileThrottleWait();
    IStreamWriteBuffer(archive, fileId, stream, buffer, opened);
}

void ExeFileStreamClose(CExeArchive* archive, uint32_t fileId, unsigned stream, CExeStream** opened)
{
    (void)fileId;
    (void)stream;
    ASSERT_TEXT(archive, "archivePtr");
    ASSERT_TEXT(opened, "opened");
    CritSectScope scope(&g_fileLock);
    CExeStream* s = *opened;
    // A handle opened for writing but never written holds nothing. Clearing *opened below makes a
    // second close end here too.
    if (!s)
        return;
    *opened = nullptr;
    IStreamRelease(s);
    FileObjRelease(archive);
}

// Copies the stored bytes, trailer included, without expanding them. If a lock has already
// expanded the stream, the copy is the plain data with extraBytes 0, which is just as valid to
// store. Returns false for a missing, deleted, corrupt or empty stream and then leaves both
// outputs alone.
bool ExeFileStreamReadStored(CExeArchive* archive, uint32_t fileId, unsigned stream,
                             TArray<uint8_t>* out, uint32_t* extraBytes)
{
    CExeStream* s = nullptr;
    if (!ExeFileStreamOpen(archive, fileId, stream, FILE_OPEN_READ, &s) || !s)
        return false;
    bool ok = false;
    {
        // The scope ends before the close, and the lock is held only once inside it, as
        // IStreamWaitBuffer requires.
        CritSectScope scope(&g_fileLock);
        CFileBuffer* buffer = IStreamWaitBuffer(s);
        if (s->inSet && !buffer->corrupt && buffer->m_totalBytes &&
            buffer->extraBytes <= buffer->m_totalBytes)
        {
            out->SetCount(buffer->m_totalBytes);
            MemCopy(out->Ptr(), buffer->Data(), buffer->m_totalBytes);
            *extraBytes = buffer->extraBytes;
            ok = true;
        }
        FileBufferUnlock(buffer);
    }
    ExeFileStreamClose(archive, fileId, stream, &s);
    return ok;
}

// Counterpart of ExeFileStreamReadStored: the bytes go in as they are, and extraBytes says how
// many at the end are trailer. No handle is kept, so the stream closes again after the write
// unless someone else has it open.
void ExeFileStreamWriteStored(CExeArchive* archive, uint32_t fileId, unsigned stream,
                              const void* data, uint32_t bytes, uint32_t extraBytes)
{
    CFileBuffer* buffer = FileBufferCreate(bytes);
    if (bytes)
        MemCopy(buffer->Data(), data, bytes);
    buffer->extraBytes = extraBytes;
    CritSectScope scope(&g_fileLock);
    FileThrottleWait();
    IStreamWriteBuffer(archive, fileId, stream, buffer, nullptr);
}

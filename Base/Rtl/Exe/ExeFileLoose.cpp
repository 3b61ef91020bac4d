// The file layer's loose files: whole-file reads and ordered or plain whole-file writes.
#include "Base/Rtl/Exe/ExeFileLocal.h"

#include "Base/Os/Exe/IoFile.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace
{

// Reads a loose file into a single buffer and writes it back through a queue that lets one write
// or flush run at a time. A write replaces the file's buffer at once and queues its disk
// operations; each completion notice then issues the next one. Work in flight holds references on
// the file, so it stays open until the queue has drained. Two lengths are tracked, the one wanted
// and the furthest end on disk, and closing cuts the file if the second is larger.
void IIssueFlush(CExeFile* file, uint64_t truncateSize)
{
    ++file->m_flushCount;
    FileObjAddRef(file); // released by the flush's completion
    // The cut makes this the furthest end, so OnClose will not truncate again.
    if (truncateSize != IO_FILE_DONT_TRUNCATE)
        file->m_highestEnd = truncateSize;
    IoFileFlush(file->m_conn, 1, truncateSize, nullptr);
}

void IIssue(CExeFile* file, const CExeFile::Op& op)
{
    if (!op.buffer)
    {
        IIssueFlush(file, op.offset);
        return;
    }
    ++file->m_writeCount;
    // Without this the completion would not reach OnNotify, and the queue would stall.
    op.buffer->notifyObj = file;
    // The buffer holds the whole file from byte 0, so the file offset is also the offset into the
    // data.
    FileBufferWrite(op.buffer, file, op.offset, (uint32_t)op.offset, op.bytes);
    if (op.offset + op.bytes > file->m_highestEnd)
        file->m_highestEnd = op.offset + op.bytes;
    FileBufferRelease(op.buffer); // the queue's reference
}

bool IQueueEmpty(const CExeFile* file)
{
    // Issued entries stay in the array and only the head index moves past them; IQueue resets both
    // once all are used.
    return file->m_queueHead == file->m_queue.Count();
}

void IQueue(CExeFile* file, const CExeFile::Op& op)
{
    // The queue's own reference, as a later ExeFileWrite may drop the file's before this operation
    // is issued.
    if (op.buffer)
        FileBufferAddRef(op.buffer);
    const bool idle = !file->m_flushCount && !file->m_writeCount && IQueueEmpty(file);
    if (idle && !op.flushBeforeIssue)
    {
        IIssue(file, op);
        return;
    }
    if (IQueueEmpty(file))
    {
        file->m_queue.SetCount(0);
        file->m_queueHead = 0;
    }
    file->m_queue.Add(op);
    if (idle)
    {
        file->m_queue[file->m_queueHead].flushBeforeIssue = false; // satisfied by this flush
        IIssueFlush(file, IO_FILE_DONT_TRUNCATE);
    }
}

// Issues the next queued operation once nothing is in flight.
void IPump(CExeFile* file)
{
    if (IQueueEmpty(file) || file->m_writeCount || file->m_flushCount)
        return;
    CExeFile::Op& head = file->m_queue[file->m_queueHead];
    if (head.flushBeforeIssue)
    {
        // Cleared so that the next pump, after this flush completes, issues the operation itself.
        head.flushBeforeIssue = false;
        IIssueFlush(file, IO_FILE_DONT_TRUNCATE);
        return;
    }
    const CExeFile::Op op = head;
    ++file->m_queueHead;
    IIssue(file, op);
}

} // namespace

CExeFile::~CExeFile() = default;

void CExeFile::OnNotify(unsigned code)
{
    if (code == IO_FILE_NOTIFY_FLUSH)
    {
        ASSERT_TEXT(m_flushCount > 0, "m_flushCount");
        --m_flushCount;
        // Pumped before the release, so newly issued work takes its reference while the file is
        // still held.
        IPump(this);
        FileObjRelease(this);
    }
    else if (code == IO_FILE_NOTIFY_WRITE)
    {
        ASSERT_TEXT(m_writeCount > 0, "m_writeCount");
        --m_writeCount;
        IPump(this); // the write's buffer still holds this file
    }
}

void CExeFile::OnClose()
{
    for (unsigned i = m_queueHead; i < m_queue.Count(); ++i)
        if (m_queue[i].buffer)
            FileBufferRelease(m_queue[i].buffer);
    m_queue.SetCount(0);
    if (m_buffer)
        FileBufferRelease(m_buffer);
    m_buffer = nullptr;
    // A plain write of 60 bytes over a 100-byte file leaves the end at 100 and the target at 60,
    // so the file is cut here. An ordered one has already been cut by its queued truncation.
    if (m_conn)
        IoFileClose(m_conn, m_highestEnd > m_targetLength ? m_targetLength : IO_FILE_DONT_TRUNCATE);
    m_conn = nullptr;
}

CExeFile* ExeFileOpen(const char16_t* fullPath, unsigned flags, unsigned* error)
{
    ASSERT_TEXT(fullPath, "path");
    unsigned dummy;
    if (!error)
        error = &dummy;
    *error = FILE_SUCCESS;
    CritSectScope scope(&g_fileLock);
    // Comes before the table lookup because it may leave the lock for a while.
    FileThrottleWait();
    CExeFile* file;
    if (CExeFileObj* found = FileTableFind(fullPath))
    {
        if (found->m_kind != FILE_KIND_LOOSE)
        {
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && found->m_openError)
        {
            *error = found->m_openError;
            return nullptr;
        }
        file = (CExeFile*)found;
        FileObjAddRef(file);
    }
    else
    {
        file = new CExeFile;
        uint64_t size = 0;
        if (!FileObjOpenOs(file, fullPath, flags, error, &size))
        {
            delete file;
            return nullptr;
        }
        file->m_highestEnd = file->m_targetLength = size;
    }
    // Also loads the data when a file first opened without reading is opened again for it. The
    // read is only started here; ExeFileLock waits for it.
    if ((flags & FILE_OPEN_READ) && !file->m_buffer)
    {
        const uint64_t size = file->m_targetLength;
        if (size > 0xFFFFFFF0u)
        {
            LogMsg(LOG_ERROR, "ExeFileOpen: '%S' is too large to read whole", fullPath);
            FileObjRelease(file);
            *error = FILE_ERROR_ACCESS;
            return nullptr;
        }
        file->m_buffer = FileBufferCreate((uint32_t)size);
        // An empty file needs no transfer and counts as ready at once.
        if (size)
            FileBufferRead(file->m_buffer, file, 0);
    }
    return file;
}

int ExeFileIsReady(CExeFile* file)
{
    ASSERT_TEXT(file, "filePtr");
    CritSectScope scope(&g_fileLock);
    return !file->m_buffer || file->m_buffer->m_op != OP_READING;
}

void* ExeFileLock(CExeFile* file, unsigned* bytes)
{
    ASSERT_TEXT(file, "filePtr");
    ASSERT_TEXT(bytes, "bytes");
    CritSectScope scope(&g_fileLock);
    ASSERT_TEXT(file->m_buffer, "buffer");
    for (;;)
    {
        CFileBuffer* buffer = file->m_buffer;
        // Locked before the wait so that the buffer survives while g_fileLock is free. The loop
        // then fetches m_buffer again, since a write may have replaced it and the read's
        // completion may still be waiting for the lock.
        FileBufferLock(buffer);
        if (buffer->m_op != OP_READING)
        {
            *bytes = buffer->m_totalBytes;
            return buffer->Data();
        }
        NtFile* conn = buffer->file;
        const uint32_t ioId = buffer->m_ioId;
        CritSectLeave(&g_fileLock);
        IoFileWait(conn, ioId, ~0u);
        CritSectEnter(&g_fileLock);
        FileBufferUnlock(buffer);
    }
}

void ExeFileWrite(CExeFile* file, const void* data, unsigned bytes, int ordered)
{
    ASSERT_TEXT(file, "filePtr");
    ASSERT_TEXT(data || !bytes, "data");
    CritSectScope scope(&g_fileLock);
    FileThrottleWait();
    CFileBuffer* buffer = FileBufferCreate(bytes);
    if (bytes)
        MemCopy(buffer->Data(), data, bytes);
    // Readers that hold a lock on the old buffer keep it alive and go on seeing the old contents.
    if (file->m_buffer)
        FileBufferRelease(file->m_buffer);
    file->m_buffer = buffer;

    const uint64_t length = file->m_targetLength;
    if (!ordered || bytes == length)
    {
        if (bytes)
            IQueue(file, {0, bytes, false, buffer});
    }
    else if (length >= bytes)
    {
        if (bytes)
            IQueue(file, {0, bytes, false, buffer});
        // Shrinking 100 to 60 writes bytes 0 to 59 first and truncates to 60 once that write has
        // completed.
        IQueue(file, {bytes, 0, false, nullptr});
    }
    else
    {
        // Growing 60 to 100 writes bytes 60 to 99 first, flushes, and then writes 0 to 59, so the
        // old contents stay untouched until the new tail is on disk.
        IQueue(file, {length, (uint32_t)(bytes - length), false, buffer});
        if (length)
            IQueue(file, {0, (uint32_t)length, true, buffer});
    }
    // Set last, as the cases above compare with the old length.
    file->m_targetLength = bytes;
}

uint64_t ExeFileGetWriteTime(CExeFile* file)
{
    ASSERT_TEXT(file, "filePtr");
    return file->m_writeTime;
}

void ExeFileAddRef(CExeFile* file)
{
    CritSectScope scope(&g_fileLock);
    FileObjAddRef(file);
}

void ExeFileRelease(CExeFile* file)
{
    ASSERT_TEXT(file, "filePtr");
    CritSectScope scope(&g_fileLock);
    FileObjRelease(file);
}

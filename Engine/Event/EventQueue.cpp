// The event queue: entries copied once into pooled chunks and read in place by a run's reader,
// behind the posts that go on filling the last chunk.
#include "Engine/Event/EventLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <sched.h>

#include <cstring>

namespace
{

constexpr unsigned IAlign4(unsigned n)
{
    return (n + 3) & ~3u;
}

// Most payloads are a few words: copied in two overlapping moves instead of a call.
inline void ICopy(uint8_t* to, const void* from, unsigned bytes)
{
    const uint8_t* src = (const uint8_t*)from;
    if (bytes >= 8 && bytes <= 16)
    {
        memcpy(to, src, 8);
        memcpy(to + bytes - 8, src + bytes - 8, 8);
    }
    else if (bytes >= 4 && bytes < 8)
    {
        memcpy(to, src, 4);
        memcpy(to + bytes - 4, src + bytes - 4, 4);
    }
    else
        memcpy(to, src, bytes);
}

EventChunk* IEventChunkAlloc(unsigned need)
{
    const unsigned dataSize =
        need > EVENT_CHUNK_BYTES ? (need + 1023) & ~1023u : EVENT_CHUNK_BYTES;
    EventChunk* chunk = (EventChunk*)ALLOC(sizeof(EventChunk) + dataSize);
    new (&chunk->link) TLink;
    chunk->dataSize = dataSize;
    chunk->curr = chunk->term = chunk->Data();
    return chunk;
}

void IEventChunkFree(EventChunk* chunk)
{
    chunk->link.~TLink();
    FREE(chunk);
}

void IEventChunkListFree(TList<EventChunk>* list)
{
    while (EventChunk* chunk = list->Head())
        IEventChunkFree(chunk);
}

unsigned IEventChunkSpace(EventChunk* chunk)
{
    return chunk->dataSize - (unsigned)(chunk->term - chunk->Data());
}

// A chunk (queue lock held) with room for need bytes at the end of the filled list.
EventChunk* IEventQueueRoom(EventQueue* queue, unsigned need)
{
    EventChunk* last = queue->filled.Tail();
    if (last && IEventChunkSpace(last) >= need)
        return last;
    EventChunk* chunk = queue->freeChunks.Head();
    while (chunk && chunk->dataSize < need)
        chunk = queue->freeChunks.Next(chunk);
    if (chunk)
        chunk->curr = chunk->term = chunk->Data();
    else
        chunk = IEventChunkAlloc(need);
    queue->filled.Link(chunk, LIST_LINK_BEFORE);
    return chunk;
}

// Where the next entry will go (queue lock held); null before the first chunk.
const uint8_t* IEventQueueEnd(EventQueue* queue)
{
    return queue->end.load(std::memory_order_relaxed);
}

// Takes a chunk read through out of the filled list (queue lock held): one is kept for reuse,
// any other is returned to be freed once the lock is left.
EventChunk* IEventQueueRetire(EventQueue* queue, EventChunk* chunk)
{
    if (!queue->freeChunks.Head())
    {
        queue->freeChunks.Link(chunk, LIST_LINK_BEFORE);
        return nullptr;
    }
    queue->filled.Unlink(chunk);
    return chunk;
}

} // namespace

void EventQueueLock::Wait(unsigned spins)
{
    if (spins < 64)
        __builtin_ia32_pause();
    else
        sched_yield();
}

EventQueue::~EventQueue()
{
    while (EventReader* reader = readers.Head())
    {
        readers.Unlink(reader);
        reader->queue = nullptr;
        reader->chunk = reader->limitChunk = nullptr;
        reader->curr = nullptr;
        reader->limit = nullptr;
    }
    IEventChunkListFree(&filled);
    IEventChunkListFree(&freeChunks);
}

int IEventQueuePut(EventQueue* queue, unsigned id, unsigned bytes, const void* data,
                   unsigned bytes2, const void* data2, bool source)
{
    ASSERT_TEXT(!bytes || data, "!bytes || data");
    ASSERT_TEXT(!bytes2 || data2, "!bytes2 || data2");
    ASSERT_TEXT(id < SOURCE_FLAG, "hdr.id < SOURCE_FLAG");
    const unsigned total = bytes + bytes2;
    if (total > 0xFFFF)
    {
        LogMsg(LOG_ERROR, "Event %u of %u bytes is too large to queue", id, total);
        return 0;
    }
    QueueHdr hdr;
    hdr.id = (uint16_t)(id | ((source || (queue->flags & EVENT_QUEUE_SOURCE)) ? SOURCE_FLAG : 0));
    hdr.bytes = (uint16_t)total;
    const unsigned need = IAlign4(sizeof(QueueHdr) + total);

    EventQueueLockScope lock(&queue->lock);
    if (queue->flags & EVENT_QUEUE_CLOSED)
        return 0;
    if (id == EVENT_QUIT)
        queue->flags |= EVENT_QUEUE_CLOSED;
    const int result = IEventQueueEnd(queue) == queue->taken ? 1 : 2;
    EventChunk* chunk = IEventQueueRoom(queue, need);
    uint8_t* at = chunk->term;
    memcpy(at, &hdr, sizeof(hdr));
    if (bytes)
        ICopy(at + sizeof(hdr), data, bytes);
    if (bytes2)
        ICopy(at + sizeof(hdr) + bytes, data2, bytes2);
    chunk->term = at + need;
    queue->end.store(chunk->term, std::memory_order_release);
    return result;
}

bool IEventQueueIsEmpty(EventQueue* queue)
{
    EventQueueLockScope lock(&queue->lock);
    return IEventQueueEnd(queue) == queue->taken;
}

unsigned IEventQueueBytes(EventQueue* queue)
{
    EventQueueLockScope lock(&queue->lock);
    unsigned bytes = 0;
    for (EventChunk* chunk = queue->filled.Head(); chunk; chunk = queue->filled.Next(chunk))
        bytes += (unsigned)(chunk->term - chunk->curr);
    return bytes;
}

void IEventReaderAttach(EventReader* reader, EventQueue* queue)
{
    ASSERT_TEXT(!reader->queue, "!reader->queue");
    reader->queue = queue;
    // Only the reading thread writes taken.
    if (queue->end.load(std::memory_order_acquire) == queue->taken)
        return;
    EventQueueLockScope lock(&queue->lock);
    ASSERT_TEXT(!queue->readers.Head(), "one reader at a time");
    queue->readers.Link(reader, LIST_LINK_BEFORE);
    reader->chunk = queue->filled.Head();
    reader->curr = reader->chunk ? reader->chunk->curr : nullptr;
    reader->limitChunk = queue->filled.Tail();
    reader->limit = IEventQueueEnd(queue);
    queue->taken = reader->limit;
}

bool IEventReaderNext(EventReader* reader, EventRead* read)
{
    for (;;)
    {
        EventChunk* node = reader->chunk;
        if (!node)
            return false;
        // Only the chunk the limit lies in may still be filling: its end is the limit.
        const bool last = node == reader->limitChunk;
        if (reader->curr == (last ? reader->limit : node->term))
        {
            if (last)
                return false;
            EventChunk* retired;
            {
                EventQueueLockScope lock(&reader->queue->lock);
                node->curr = reader->curr;
                reader->chunk = reader->queue->filled.Next(node);
                reader->curr = reader->chunk->curr;
                retired = IEventQueueRetire(reader->queue, node);
            }
            if (retired)
                IEventChunkFree(retired);
            continue;
        }
        ASSERT_TEXT(reader->curr != nullptr, "node->curr != NULL");
        QueueHdr hdr;
        memcpy(&hdr, reader->curr, sizeof(hdr));
        read->id = hdr.id & ~SOURCE_FLAG;
        read->source = (hdr.id & SOURCE_FLAG) != 0;
        read->bytes = hdr.bytes;
        read->data = reader->curr + sizeof(QueueHdr);
        reader->curr += IAlign4(sizeof(QueueHdr) + hdr.bytes);
        return true;
    }
}

void IEventReaderPutBack(EventReader* reader, const EventRead& read)
{
    EventChunk* node = reader->chunk;
    ASSERT(node);
    ASSERT_TEXT((int)(read.bytes + sizeof(QueueHdr)) <= reader->curr - node->Data(),
                "(int)(bytes + sizeof(QueueHdr)) <= node->curr - node->data");
    ASSERT_TEXT(!(read.bytes & 3), "!(bytes & 3)");
    reader->curr -= read.bytes + sizeof(QueueHdr);
    QueueHdr hdr;
    memcpy(&hdr, reader->curr, sizeof(hdr));
    ASSERT_TEXT(hdr.id == (read.source ? (read.id | SOURCE_FLAG) : read.id),
                "((QueueHdr *)node->curr)->id == source ? id & SOURCE_FLAG : id");
}

void IEventReaderDetach(EventReader* reader)
{
    EventQueue* queue = reader->queue;
    ASSERT(queue);
    if (!reader->link.IsLinked())
    {
        // Attached to an empty queue, or to one destroyed since.
        reader->queue = nullptr;
        return;
    }
    EventQueueLockScope lock(&queue->lock);
    // What the reader left unread waits for the next one.
    if (reader->chunk)
        queue->taken = reader->chunk->curr = reader->curr;
    queue->readers.Unlink(reader);
    reader->queue = nullptr;
    reader->chunk = reader->limitChunk = nullptr;
    reader->curr = nullptr;
    reader->limit = nullptr;
}

// The event queue: entries copied once into pooled chunks, taken by a run's reader in one splice
// and read in place.
#include "Engine/Event/EventLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace
{

constexpr unsigned IAlign4(unsigned n)
{
    return (n + 3) & ~3u;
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

} // namespace

EventQueue::EventQueue()
{
    CritSectInit(&lock);
}

EventQueue::~EventQueue()
{
    while (EventReader* reader = readers.Head())
    {
        IEventChunkListFree(&reader->chunks);
        readers.Unlink(reader);
        reader->queue = nullptr;
    }
    IEventChunkListFree(&filled);
    IEventChunkListFree(&freeChunks);
    CritSectDestroy(&lock);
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

    CritSectScope lock(&queue->lock);
    if (queue->flags & EVENT_QUEUE_CLOSED)
        return 0;
    if (id == EVENT_QUIT)
        queue->flags |= EVENT_QUEUE_CLOSED;
    const int result = queue->filled.Head() ? 2 : 1;
    EventChunk* chunk = IEventQueueRoom(queue, need);
    uint8_t* at = chunk->term;
    MemCopy(at, &hdr, sizeof(hdr));
    if (bytes)
        MemCopy(at + sizeof(hdr), data, bytes);
    if (bytes2)
        MemCopy(at + sizeof(hdr) + bytes, data2, bytes2);
    chunk->term = at + need;
    return result;
}

bool IEventQueueIsEmpty(EventQueue* queue)
{
    CritSectScope lock(&queue->lock);
    return !queue->filled.Head();
}

unsigned IEventQueueBytes(EventQueue* queue)
{
    CritSectScope lock(&queue->lock);
    unsigned bytes = 0;
    for (EventChunk* chunk = queue->filled.Head(); chunk; chunk = queue->filled.Next(chunk))
        bytes += (unsigned)(chunk->term - chunk->curr);
    return bytes;
}

void IEventReaderAttach(EventReader* reader, EventQueue* queue)
{
    ASSERT_TEXT(!reader->queue, "!reader->queue");
    CritSectScope lock(&queue->lock);
    if (queue->filled.Head() && queue->freeChunks.Head())
        IEventChunkListFree(&queue->freeChunks);
    queue->readers.Link(reader, LIST_LINK_BEFORE);
    reader->queue = queue;
    if (queue->filled.Head())
        reader->chunks.Splice(&queue->filled, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

bool IEventReaderNext(EventReader* reader, EventRead* read)
{
    for (;;)
    {
        EventChunk* node = reader->chunks.Head();
        if (!node)
            return false;
        if (node->curr == node->term)
        {
            if (reader->queue)
            {
                CritSectScope lock(&reader->queue->lock);
                reader->queue->freeChunks.Link(node, LIST_LINK_BEFORE);
            }
            else
                IEventChunkFree(node);
            continue;
        }
        ASSERT_TEXT(node->curr != nullptr, "node->curr != NULL");
        QueueHdr hdr;
        MemCopy(&hdr, node->curr, sizeof(hdr));
        read->id = hdr.id & ~SOURCE_FLAG;
        read->source = (hdr.id & SOURCE_FLAG) != 0;
        read->bytes = hdr.bytes;
        read->data = node->curr + sizeof(QueueHdr);
        node->curr += IAlign4(sizeof(QueueHdr) + hdr.bytes);
        return true;
    }
}

void IEventReaderPutBack(EventReader* reader, const EventRead& read)
{
    EventChunk* node = reader->chunks.Head();
    ASSERT(node);
    ASSERT_TEXT((int)(read.bytes + sizeof(QueueHdr)) <= node->curr - node->Data(),
                "(int)(bytes + sizeof(QueueHdr)) <= node->curr - node->data");
    ASSERT_TEXT(!(read.bytes & 3), "!(bytes & 3)");
    node->curr -= read.bytes + sizeof(QueueHdr);
    QueueHdr hdr;
    MemCopy(&hdr, node->curr, sizeof(hdr));
    ASSERT_TEXT(hdr.id == (read.source ? (read.id | SOURCE_FLAG) : read.id),
                "((QueueHdr *)node->curr)->id == source ? id & SOURCE_FLAG : id");
}

void IEventReaderDetach(EventReader* reader)
{
    EventQueue* queue = reader->queue;
    ASSERT(queue);
    CritSectScope lock(&queue->lock);
    EventChunk* first = reader->chunks.Head();
    if (first && first->curr == first->term)
        queue->freeChunks.Link(first, LIST_LINK_BEFORE);
    if (reader->chunks.Head())
        queue->filled.Splice(&reader->chunks, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    queue->readers.Unlink(reader);
    reader->queue = nullptr;
}

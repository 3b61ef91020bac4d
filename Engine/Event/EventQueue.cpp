// The event queue: entries copied once into chunks and read in place by a run's reader, behind
// the posts that go on filling the last chunk; the reader takes no lock.
#include "Engine/Event/EventLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <sched.h>

#include <cstring>

namespace
{

// How far ahead of an entry posts claim the lines they will write.
constexpr unsigned IEVENT_PREFETCH_BYTES = 2048;

// Claims a line for writing. PREFETCHW runs as a no-operation on the x86-64 processors that lack
// it; the compiler emits it for the base instruction set only in this form.
inline void IPrefetchForWrite(const uint8_t* p)
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*(const char*)p));
#else
    __builtin_prefetch(p, 1);
#endif
}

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
    chunk->dataSize = dataSize;
    return chunk;
}

void IEventChunkFree(EventChunk* chunk)
{
    FREE(chunk);
}

// Adds a chunk with room for need bytes to the chain (posting lock held): a spare the reader
// handed back, or a new one. Returns where the entry goes.
[[gnu::noinline]] uint8_t* IEventQueueGrow(EventQueue* queue, unsigned need)
{
    EventChunk* chunk = nullptr;
    for (std::atomic<EventChunk*>& slot : queue->spare)
        if (slot.load(std::memory_order_relaxed) &&
            (chunk = slot.exchange(nullptr, std::memory_order_acquire)))
            break;
    if (chunk && chunk->dataSize < need)
    {
        IEventChunkFree(chunk);
        chunk = nullptr;
    }
    if (!chunk)
        chunk = IEventChunkAlloc(need);
    chunk->next = nullptr;
    // The links and the last chunk's term are seen by the reader only through the end published
    // after this entry.
    if (EventChunk* last = queue->tail)
    {
        last->term = queue->write;
        last->next = chunk;
    }
    else
        queue->head = chunk;
    queue->tail = chunk;
    queue->tailEnd = chunk->Data() + chunk->dataSize;
    return chunk->Data();
}

[[gnu::noinline]] int IEventQueueTooLarge(unsigned id, unsigned total)
{
    LogMsg(LOG_ERROR, "Event %u of %u bytes is too large to queue", id, total);
    return 0;
}

// Hands a chunk the reader read through to the posts: into a free spare slot, else freed.
void IEventRetire(EventQueue* queue, EventChunk* chunk)
{
    for (std::atomic<EventChunk*>& slot : queue->spare)
    {
        EventChunk* empty = nullptr;
        if (!slot.load(std::memory_order_relaxed) &&
            slot.compare_exchange_strong(empty, chunk, std::memory_order_release,
                                         std::memory_order_relaxed))
            return;
    }
    IEventChunkFree(chunk);
}

// Where the readable entries of the chunk end for a reader that stops at limit.
uint8_t* IEventReaderStop(EventChunk* chunk, const uint8_t* limit)
{
    return chunk->Holds(limit) ? (uint8_t*)limit : chunk->term;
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
    // A reader still attached has handed back the chunks before its own.
    EventChunk* first = head;
    if (reader)
    {
        first = reader->chunk;
        reader->queue = nullptr;
        reader->chunk = nullptr;
        reader->curr = reader->stop = nullptr;
        reader->limit = nullptr;
    }
    for (EventChunk* chunk = first; chunk;)
    {
        EventChunk* next = chunk->next;
        IEventChunkFree(chunk);
        chunk = next;
    }
    for (std::atomic<EventChunk*>& slot : spare)
        if (EventChunk* chunk = slot.load(std::memory_order_relaxed))
            IEventChunkFree(chunk);
}

namespace
{

// The posting lock held: where an entry of need bytes goes, null when the queue is closed.
inline uint8_t* IEventQueueReserve(EventQueue* queue, unsigned id, unsigned need)
{
    if (queue->flags & EVENT_QUEUE_CLOSED) [[unlikely]]
        return nullptr;
    if (id == EVENT_QUIT) [[unlikely]]
        queue->flags |= EVENT_QUEUE_CLOSED;
    uint8_t* at = queue->write;
    if ((size_t)(queue->tailEnd - at) < need) [[unlikely]]
        at = IEventQueueGrow(queue, need);
    // The chunk's lines were last read by the reader, on another core: they are claimed for
    // writing well before the posts that fill them, so that the lock's fence does not wait for
    // them one at a time.
    if ((size_t)(queue->tailEnd - at) > IEVENT_PREFETCH_BYTES)
        IPrefetchForWrite(at + IEVENT_PREFETCH_BYTES);
    return at;
}

// The posting lock held: publishes the entries up to end.
inline void IEventQueuePublish(EventQueue* queue, uint8_t* end, bool* first)
{
    queue->write = end;
    if (!first)
    {
        queue->end.store(end, std::memory_order_release);
        return;
    }
    // The previous end, read by this poster alone under the lock.
    const uint8_t* before = queue->end.load(std::memory_order_relaxed);
    queue->end.store(end, std::memory_order_seq_cst);
    *first = queue->taken.load(std::memory_order_seq_cst) == before;
}

} // namespace

int IEventQueuePut(EventQueue* queue, unsigned id, unsigned bytes, const void* data,
                   unsigned bytes2, const void* data2, bool source, bool* first)
{
    ASSERT_TEXT(!bytes || data, "!bytes || data");
    ASSERT_TEXT(!bytes2 || data2, "!bytes2 || data2");
    ASSERT_TEXT(id < SOURCE_FLAG, "hdr.id < SOURCE_FLAG");
    const unsigned total = bytes + bytes2;
    if (total > 0xFFFF) [[unlikely]]
        return IEventQueueTooLarge(id, total);
    const unsigned need = IAlign4(sizeof(QueueHdr) + total);

    EventQueueLockScope lock(&queue->lock);
    QueueHdr hdr;
    hdr.id = (uint16_t)(id | ((source || (queue->flags & EVENT_QUEUE_SOURCE)) ? SOURCE_FLAG : 0));
    hdr.bytes = (uint16_t)total;
    uint8_t* at = IEventQueueReserve(queue, id, need);
    if (!at)
        return 0;
    memcpy(at, &hdr, sizeof(hdr));
    if (bytes)
        ICopy(at + sizeof(hdr), data, bytes);
    if (bytes2)
        ICopy(at + sizeof(hdr) + bytes, data2, bytes2);
    IEventQueuePublish(queue, at + need, first);
    return 1;
}

int IEventQueuePost(EventQueue* queue, const EventPostMsg& header, const void* data, bool* first)
{
    ASSERT_TEXT(!header.bytes || data, "!bytes2 || data2");
    ASSERT_TEXT(header.bytes <= EVENT_POST_MAX_BYTES, "bytes <= EVENT_POST_MAX_BYTES");
    const unsigned total = sizeof(header) + header.bytes;
    const unsigned need = IAlign4(sizeof(QueueHdr) + total);

    EventQueueLockScope lock(&queue->lock);
    const uint32_t source = (queue->flags & EVENT_QUEUE_SOURCE) ? SOURCE_FLAG : 0;
    // The entry header and the post's code as one word, its target and size as another.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && sizeof(EventPostMsg) == 12);
    const uint64_t first8 = (uint64_t)(EVENT_POST | source | total << 16) | (uint64_t)header.code << 32;
    const uint64_t second8 = header.target | (uint64_t)header.bytes << 32;
    uint8_t* at = IEventQueueReserve(queue, EVENT_POST, need);
    if (!at)
        return 0;
    memcpy(at, &first8, 8);
    memcpy(at + 8, &second8, 8);
    if (header.bytes)
        ICopy(at + 16, data, header.bytes);
    IEventQueuePublish(queue, at + need, first);
    return 1;
}

bool IEventQueueIsEmpty(EventQueue* queue)
{
    return queue->end.load(std::memory_order_seq_cst) ==
           queue->taken.load(std::memory_order_relaxed);
}

unsigned IEventQueueBytes(EventQueue* queue)
{
    // The lock holds the posts back while the chunks are counted.
    EventQueueLockScope lock(&queue->lock);
    const uint8_t* end = queue->end.load(std::memory_order_relaxed);
    const uint8_t* from = queue->taken.load(std::memory_order_relaxed);
    if (from == end)
        return 0;
    unsigned bytes = 0;
    for (EventChunk* chunk = queue->head; chunk; chunk = chunk->next)
    {
        const uint8_t* start = from && chunk->Holds(from) ? from : chunk->Data();
        bytes += (unsigned)((chunk == queue->tail ? queue->write : chunk->term) - start);
        from = nullptr;
    }
    return bytes;
}

void IEventReaderAttach(EventReader* reader, EventQueue* queue)
{
    ASSERT_TEXT(!reader->queue, "!reader->queue");
    reader->queue = queue;
    const uint8_t* limit = queue->end.load(std::memory_order_acquire);
    const uint8_t* taken = queue->taken.load(std::memory_order_relaxed);
    if (limit == taken)
        return;
    ASSERT_TEXT(!queue->reader, "one reader at a time");
    queue->reader = reader;
    reader->chunk = queue->head;
    reader->curr = taken ? (uint8_t*)taken : reader->chunk->Data();
    reader->limit = limit;
    reader->stop = IEventReaderStop(reader->chunk, limit);
    // Only the detach's store needs to be ordered before the reader's next look at the end.
    queue->taken.store(limit, std::memory_order_relaxed);
}

bool IEventReaderNext(EventReader* reader, EventRead* read)
{
    while (reader->curr == reader->stop) [[unlikely]]
    {
        if (!reader->chunk || reader->stop == reader->limit)
            return false;
        // Read through: the next chunk exists, since the limit lies beyond this one.
        EventChunk* node = reader->chunk;
        EventChunk* next = node->next;
        reader->chunk = next;
        reader->curr = next->Data();
        reader->stop = IEventReaderStop(next, reader->limit);
        IEventRetire(reader->queue, node);
    }
    QueueHdr hdr;
    memcpy(&hdr, reader->curr, sizeof(hdr));
    read->id = hdr.id & ~SOURCE_FLAG;
    read->source = (hdr.id & SOURCE_FLAG) != 0;
    read->bytes = hdr.bytes;
    read->data = reader->curr + sizeof(QueueHdr);
    reader->curr += IAlign4(sizeof(QueueHdr) + hdr.bytes);
    return true;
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
    reader->queue = nullptr;
    // Attached to an empty queue, or to one destroyed since.
    if (!queue || queue->reader != reader)
        return;
    // What the reader left unread waits for the next one.
    queue->head = reader->chunk;
    queue->taken.store(reader->curr, std::memory_order_seq_cst);
    queue->reader = nullptr;
    reader->chunk = nullptr;
    reader->curr = reader->stop = nullptr;
    reader->limit = nullptr;
}

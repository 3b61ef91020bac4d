// The event log: records of {id byte, optional u16 length, payload} after an 8-byte header
// {magic "rtve", build id}, all little-endian, kept in memory in chunks and written to a file
// when the recording context closes.
#include "Engine/Event/EventLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"

// Sized by its initialisers: a missing or extra entry conflicts with the declaration.
const uint32_t s_sizeof[] = {
    4,  4,  4,  12, EVENT_SIZE_VARIABLE, 4,  0,  16, 0, 0,  8,  4,                  // 0-11
    4,  16, 8,  8,  EVENT_SIZE_VARIABLE, 0,  EVENT_SIZE_VARIABLE, 12, 12, EVENT_SIZE_VARIABLE,
    0,  12,                                                                          // 12-23
    EVENT_SIZE_VARIABLE, 4, 12, 12, 0, 24, 24, 0, 24, 24, 24, 8,                      // 24-35
    EVENT_SIZE_VARIABLE, 0, 0, 8, 0, 8, 20, 20, 20, 20, 4, 8,                          // 36-47
};

namespace
{

// Counts payload space only; the EventLogChunk header is allocated on top of it.
constexpr unsigned EVENT_LOG_CHUNK_BYTES = 8192;

// The link was built by placement new in raw memory, so its destructor is run by hand before the
// block is freed. It also takes the chunk off its list, which the loop in ~EventLog needs in order
// to end.
void IEventLogChunkFree(EventLogChunk* chunk)
{
    chunk->link.~TLink();
    FREE(chunk);
}

// A variable-length record must hold the header its handlers read; the start and posted events
// also give their own byte count, which must match.
bool IVariablePayloadSound(unsigned id, unsigned bytes, const uint8_t* data)
{
    // In the first two cases the length test stands before the load, so the count is read only
    // from bytes that are there. The input method minimums are the fixed headers IMapOsMsg posts:
    // eight words, four words, and eight words plus a total.
    switch (id)
    {
        case EVENT_START:
            return bytes >= sizeof(EventStartMsg) &&
                   LeLoad32(data + 12) == bytes - sizeof(EventStartMsg);
        case EVENT_POST:
            return bytes >= sizeof(EventPostMsg) && LeLoad32(data + 8) == bytes - sizeof(EventPostMsg);
        case EVENT_IME_CANDIDATE_CHANGE:
        case EVENT_IME_CANDIDATE_OPEN:
            return bytes >= 32;
        case EVENT_IME_READING:
            return bytes >= 16;
        case EVENT_IME_COMPOSITION:
            return bytes >= 36;
        default:
            return true;
    }
}

} // namespace

EventLog::~EventLog()
{
    while (EventLogChunk* chunk = chunks.Head())
        IEventLogChunkFree(chunk);
}

int IEventLogAppend(EventLog* log, unsigned id, unsigned bytes, const void* data, bool source)
{
    ASSERT_TEXT(id < arrsize(s_sizeof), "id < arrsize(s_sizeof)");
    // The reader takes a fixed length from s_sizeof, not from the record, so a payload of another
    // length would shift every record after it.
    ASSERT_TEXT(s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes,
                "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    ASSERT_TEXT(id < HDR_ID_FLAG_SOURCE, "id < HDR_ID_FLAG_SOURCE");
    const bool variable = s_sizeof[id] == EVENT_SIZE_VARIABLE;
    ASSERT_TEXT(!variable || bytes <= 0xFFFF, "bytes <= 0xFFFF");
    // One id byte, the payload, and two length bytes for variable ids: a 12-byte fixed payload
    // takes 13 bytes, a 100-byte variable one 103.
    const unsigned size = 1 + bytes + (variable ? 2 : 0);
    // Tested before anything changes, so a refused record leaves the log as it was. The limit does
    // not count the file header.
    if (log->bytes + size > log->limit)
        return 0;

    EventLogChunk* chunk = log->chunks.Tail();
    // A record is not split between chunks. What is left at the end of a chunk stays unused, and
    // the file has no gap there because only `used` bytes are written.
    if (!chunk || chunk->capacity - chunk->used < size)
    {
        // An oversized record gets a chunk of its own, rounded up to 1024 bytes: a size of 10003
        // gives a capacity of 10240.
        const unsigned capacity =
            size > EVENT_LOG_CHUNK_BYTES ? (size + 1023) & ~1023u : EVENT_LOG_CHUNK_BYTES;
        chunk = (EventLogChunk*)ALLOC(sizeof(EventLogChunk) + capacity);
        new (&chunk->link) TLink;
        chunk->used = 0;
        chunk->capacity = capacity;
        log->chunks.Link(chunk, LIST_LINK_BEFORE);
    }
    uint8_t* at = chunk->Data() + chunk->used;
    *at++ = (uint8_t)(id | (source ? HDR_ID_FLAG_SOURCE : 0));
    if (variable)
    {
        LeStore16(at, (uint16_t)bytes);
        at += 2;
    }
    if (bytes)
        MemCopy(at, data, bytes);
    chunk->used += size;
    log->bytes += size;
    return 1;
}

int IEventLogWriteFile(const EventLog* log, const char16_t* filename)
{
    ASSERT_TEXT(filename, "filename");
    HFile file = FileOpen(filename, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return 0;
    // A write of the file layer replaces the whole file: header and chunks go as one block.
    const unsigned bytes = EVENT_LOG_HEADER_BYTES + log->bytes;
    uint8_t* const image = (uint8_t*)ALLOC(bytes);
    LeStore32(image, EVENT_LOG_MAGIC);
    LeStore32(image + 4, BuildGetId());
    uint8_t* at = image + EVENT_LOG_HEADER_BYTES;
    for (EventLogChunk* chunk = log->chunks.Head(); chunk; chunk = log->chunks.Next(chunk))
    {
        MemCopy(at, chunk->Data(), chunk->used);
        at += chunk->used;
    }
    ASSERT_TEXT(at == image + bytes, "bytes == log->bytes");
    FileWrite(file, image, bytes);
    FREE(image);
    HandleClose(file);
    return 1;
}

// Nothing is copied: read->data points into the caller's buffer, at whatever alignment the record
// has, and is good only as long as that buffer. On failure the cursor stays put, though id and
// source may already be filled in.
EventLogReadResult IEventLogReadRecord(const uint8_t** cursor, const uint8_t* end, EventRead* read)
{
    const uint8_t* p = *cursor;
    // A clean end of the data gives the same result as a record cut short; the caller can tell
    // them apart by whether the cursor has reached the end.
    if (p >= end)
        return EVENT_LOG_READ_INCOMPLETE;
    // The top bit is the live mark and the rest is the id: 0x85 reads as id 5, produced live.
    const unsigned id = *p & ~HDR_ID_FLAG_SOURCE;
    if (id >= EVENT_LOG_IDS)
    {
        LogMsg(LOG_ERROR, "Event log file invalid");
        return EVENT_LOG_READ_INVALID;
    }
    read->id = id;
    read->source = (*p & HDR_ID_FLAG_SOURCE) != 0;
    ++p;
    unsigned bytes = s_sizeof[id];
    if (bytes == EVENT_SIZE_VARIABLE)
    {
        if (end - p < 2)
            return EVENT_LOG_READ_INCOMPLETE;
        bytes = LeLoad16(p);
        p += 2;
    }
    if ((size_t)(end - p) < bytes)
        return EVENT_LOG_READ_INCOMPLETE;
    if (s_sizeof[id] == EVENT_SIZE_VARIABLE && !IVariablePayloadSound(id, bytes, p))
    {
        LogMsg(LOG_ERROR, "Event log file invalid");
        return EVENT_LOG_READ_INVALID;
    }
    read->bytes = bytes;
    read->data = p;
    *cursor = p + bytes;
    return EVENT_LOG_READ_OK;
}

int IEventLogReadHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* buildId)
{
    ASSERT_TEXT(buildId, "buildId");
    *buildId = 0;
    if (end - *cursor < (ptrdiff_t)EVENT_LOG_HEADER_BYTES)
        return 0;
    const uint32_t magic = LeLoad32(*cursor);
    *buildId = LeLoad32(*cursor + 4);
    // *buildId is already set here, even when the magic is wrong; it stays 0 only when the header
    // is too short.
    if (magic != EVENT_LOG_MAGIC)
        return 0;
    *cursor += EVENT_LOG_HEADER_BYTES;
    // The cursor is past the header even when the build id differs, so a caller may still read the
    // records.
    return *buildId == BuildGetId() ? 1 : 0;
}

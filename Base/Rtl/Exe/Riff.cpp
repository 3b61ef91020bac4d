// RIFF-style chunk containers.
#include "Base/Rtl/Exe/Riff.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace
{

constexpr unsigned CHUNK_FLAG_WRITE_LOCK = 1;
constexpr unsigned CHUNK_GROWTH = 256;

// data points into the riff's image for a chunk found by RiffOpen, and into the chunk's own array
// once it has been written. bytes is 0 while a write is in progress.
struct RiffChunk : public THashKeyVal<uint32_t>
{
    THashLink m_link;
    unsigned flags = 0;
    unsigned readLock = 0;
    const uint8_t* data = nullptr;
    unsigned bytes = 0;
    TArray<uint8_t> array{CHUNK_GROWTH};
};

// m_bytes is kept equal to the size RiffSave will produce: the file header plus, for each chunk
// with data, its chunk header and data. Whatever changes a chunk's size must adjust it.
class CRiff : public CRefObject
{
public:
    CRiff() { m_chunks.Init(LinkOffsetOf(&RiffChunk::m_link), 8); }
    ~CRiff() override
    {
        while (RiffChunk* chunk = m_chunks.Head())
        {
            m_chunks.Remove(chunk);
            delete chunk;
        }
        // With RIFF_OPEN_NO_COPY the image is the caller's memory, which must stay in place and
        // unchanged as long as the riff uses it.
        if (!(m_flags & RIFF_OPEN_NO_COPY))
            FREE(m_image);
    }

    unsigned m_flags = 0;
    unsigned m_type = 0;
    unsigned m_bytes = 0;
    uint8_t* m_image = nullptr;
    THash<RiffChunk, THashKeyVal<uint32_t>> m_chunks;
};

CRiff* IGet(HRiff riff)
{
    CRiff* object = static_cast<CRiff*>(HandleGetObject(riff));
    ASSERT_TEXT(object, "riff");
    return object;
}

RiffChunk* IFind(CRiff* riff, uint32_t id)
{
    return HashTableFindKey4Bytes(&riff->m_chunks, &id);
}

// Does not look for an existing chunk with this id; callers do that first, so ids stay unique in
// the table.
RiffChunk* IAdd(CRiff* riff, uint32_t id)
{
    RiffChunk* chunk = new RiffChunk;
    chunk->SetValue(id);
    riff->m_chunks.Add(chunk, HashKey4Bytes(&id));
    return chunk;
}

} // namespace

// Takes the chunks in file order without copying them out of the image. A bad header is an
// assertion here, so data of uncertain origin should go through RiffGetType first.
HRiff RiffOpen(unsigned flags, unsigned dataBytes, const void* data)
{
    ASSERT_TEXT(dataBytes, "dataBytes");
    ASSERT_TEXT(data, "data");
    CRiff* riff = new CRiff;
    riff->m_flags = flags;
    if (flags & RIFF_OPEN_NO_COPY)
        riff->m_image = (uint8_t*)data;
    else
        riff->m_image = (uint8_t*)MemDup(data, dataBytes, 0, __FILE__, __LINE__);
    const uint8_t* image = riff->m_image;
    ASSERT_TEXT(dataBytes >= RIFF_HEADER_BYTES, "hdr");
    ASSERT_TEXT(LeLoad32(image) == RIFF_SIGNATURE, "hdr->signature == RIFF_SIGNATURE");
    ASSERT_TEXT(image[4] < RIFF_TYPES, "hdr->type < RIFF_TYPES");
    riff->m_type = image[4];
    riff->m_bytes = RIFF_HEADER_BYTES;
    unsigned at = RIFF_HEADER_BYTES;
    // at never passes dataBytes, because the size test below bounds each step; otherwise this
    // unsigned subtraction would wrap.
    while (dataBytes - at >= RIFF_CHUNK_HEADER_BYTES)
    {
        const uint32_t id = LeLoad32(image + at);
        const uint32_t bytes = LeLoad32(image + at + 4);
        // Compared with the room left instead of adding to at, which could overflow. With 10 bytes
        // left after the chunk header, a size of 12 ends the walk, and the chunks read before it
        // are kept.
        if (bytes > dataBytes - at - RIFF_CHUNK_HEADER_BYTES)
            break;
        const uint8_t* chunkData = image + at + RIFF_CHUNK_HEADER_BYTES;
        // Moved on before the zero-size test, since its continue would otherwise read the same
        // header forever.
        at += RIFF_CHUNK_HEADER_BYTES + bytes;
        if (!bytes)
        {
            LogMsgW(LOG_PERF, u"Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        RiffChunk* chunk = IFind(riff, id);
        // A repeated id replaces the earlier chunk, so its size comes off first. A chunk of 10
        // bytes followed by one of 4 with the same id leaves only the 4 and one chunk header
        // counted.
        if (chunk)
            riff->m_bytes -= chunk->bytes + RIFF_CHUNK_HEADER_BYTES;
        else
            chunk = IAdd(riff, id);
        chunk->data = chunkData;
        chunk->bytes = bytes;
        riff->m_bytes += bytes + RIFF_CHUNK_HEADER_BYTES;
    }
    return HandleCreate<HRiff>(riff);
}

HRiff RiffCreate(unsigned type)
{
    ASSERT_TEXT(type != RIFF_TYPE_INVALID && type < RIFF_TYPES,
                "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    CRiff* riff = new CRiff;
    riff->m_flags = RIFF_CREATE_WRITE;
    riff->m_type = type;
    // A riff with no chunks still saves as a bare header.
    riff->m_bytes = RIFF_HEADER_BYTES;
    return HandleCreate<HRiff>(riff);
}

unsigned RiffGetType(const void* data, unsigned bytes)
{
    ASSERT_TEXT(data, "data");
    const uint8_t* p = (const uint8_t*)data;
    // The length is tested first, so short data is never read past its end.
    if (bytes < RIFF_HEADER_BYTES || LeLoad32(p) != RIFF_SIGNATURE || p[4] >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    return p[4];
}

// Stricter than RiffOpen, which accepts a cut-off tail: the chunks must end exactly at the last
// byte. Leftover bytes too few for a chunk header give false, and a bare header gives true.
// Signature and type are not looked at.
bool RiffIsWhole(const void* data, unsigned bytes)
{
    const uint8_t* image = (const uint8_t*)data;
    if (bytes < RIFF_HEADER_BYTES)
        return false;
    unsigned at = RIFF_HEADER_BYTES;
    while (bytes - at >= RIFF_CHUNK_HEADER_BYTES)
    {
        const uint32_t chunkBytes = LeLoad32(image + at + 4);
        if (chunkBytes > bytes - at - RIFF_CHUNK_HEADER_BYTES)
            return false;
        at += RIFF_CHUNK_HEADER_BYTES + chunkBytes;
    }
    return at == bytes;
}

const void* RiffChunkLock(HRiff handle, uint32_t id, unsigned* bytes)
{
    CRiff* riff = IGet(handle);
    *bytes = 0;
    RiffChunk* chunk = IFind(riff, id);
    // No lock is taken when null is answered, so such a call must not be paired with
    // RiffChunkUnlock. A chunk being written has 0 bytes and also ends here.
    if (!chunk || !chunk->bytes)
        return nullptr;
    ASSERT_TEXT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    // Locks are counted, so several readers may hold one chunk. While any does,
    // RiffChunkBeginWrite asserts, which keeps the answered pointer valid.
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkUnlock(HRiff handle, uint32_t id)
{
    RiffChunk* chunk = IFind(IGet(handle), id);
    ASSERT_TEXT(chunk, "chunk");
    ASSERT_TEXT(chunk->readLock, "chunk->readLock");
    ASSERT_TEXT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    --chunk->readLock;
}

// Answers the chunk's own array, emptied, for the caller to fill until RiffChunkEndWrite. With
// RIFF_CREATE_APPEND only new ids may be written; otherwise an existing chunk is replaced.
TArray<uint8_t>* RiffChunkBeginWrite(HRiff handle, uint32_t id)
{
    CRiff* riff = IGet(handle);
    ASSERT_TEXT(riff->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND),
                "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    RiffChunk* chunk = IFind(riff, id);
    if (chunk)
    {
        ASSERT_TEXT(!(riff->m_flags & RIFF_CREATE_APPEND), "!(riff->flags & RIFF_CREATE_APPEND)");
        ASSERT_TEXT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK),
                    "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
        ASSERT_TEXT(!chunk->readLock, "!chunk->readLock");
        // An empty chunk was never counted in m_bytes, so there is nothing to take off. Rewriting
        // 100 bytes as 30 subtracts 100 and a chunk header here, and RiffChunkEndWrite adds 30 and
        // a header.
        if (chunk->bytes)
        {
            ASSERT_TEXT(riff->m_bytes > chunk->bytes + RIFF_CHUNK_HEADER_BYTES,
                        "riff->bytes > chunk->bytes + sizeof(ChunkHdr)");
            riff->m_bytes -= chunk->bytes + RIFF_CHUNK_HEADER_BYTES;
        }
    }
    else
        chunk = IAdd(riff, id);
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->data = nullptr;
    chunk->bytes = 0;
    chunk->array.SetCount(0);
    return &chunk->array;
}

void RiffChunkEndWrite(HRiff handle, uint32_t id)
{
    CRiff* riff = IGet(handle);
    RiffChunk* chunk = IFind(riff, id);
    ASSERT_TEXT(chunk, "chunk");
    ASSERT_TEXT(chunk->flags & CHUNK_FLAG_WRITE_LOCK, "chunk->flags & CHUNK_FLAG_WRITE_LOCK");
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    // Taken only now because the array may move while it grows. The caller must not change the
    // array after this call, or data and bytes would no longer match it.
    chunk->data = chunk->array.Ptr();
    chunk->bytes = chunk->array.Count();
    // A write that left nothing is not counted, and RiffSave skips it, so writing an empty chunk
    // drops it from the saved form.
    if (chunk->bytes)
        riff->m_bytes += chunk->bytes + RIFF_CHUNK_HEADER_BYTES;
}

void RiffSave(HRiff handle, TArray<uint8_t>* out)
{
    CRiff* riff = IGet(handle);
    ASSERT_TEXT(out, "out");
    const unsigned start = out->Count();
    // Appends behind whatever out already holds. The array is sized once, before its pointer is
    // taken, since resizing may move it.
    out->SetCount(start + riff->m_bytes);
    uint8_t* ptr = out->Ptr() + start;
    uint8_t* const term = ptr + riff->m_bytes;
    LeStore32(ptr, RIFF_SIGNATURE);
    ptr[4] = (uint8_t)riff->m_type;
    ptr += RIFF_HEADER_BYTES;
    for (RiffChunk* chunk = riff->m_chunks.Head(); chunk; chunk = riff->m_chunks.Next(chunk))
    {
        // Must skip the same chunks m_bytes leaves out, or the size would not come out even.
        if (!chunk->bytes)
            continue;
        ASSERT_TEXT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK),
                    "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
        const uint8_t* chunkTerm = ptr + RIFF_CHUNK_HEADER_BYTES + chunk->bytes;
        ASSERT_TEXT(chunkTerm <= term, "chunkTerm <= term");
        LeStore32(ptr, chunk->GetValue());
        LeStore32(ptr + 4, chunk->bytes);
        MemCopy(ptr + RIFF_CHUNK_HEADER_BYTES, chunk->data, chunk->bytes);
        ptr += RIFF_CHUNK_HEADER_BYTES + chunk->bytes;
    }
    // Proves the running size right: the chunks fill the reserved space exactly.
    ASSERT_TEXT(ptr == term, "ptr == term");
}

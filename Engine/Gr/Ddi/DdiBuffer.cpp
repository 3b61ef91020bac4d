/*
 * Bytes are handed out by moving a cursor forward in large buffers; space given back is merely
 * subtracted from a live count, so a hole is not reused until the whole buffer is reset.
 * IDdiBufferAlloc makes a record and places it, draws turn it into an element range and touch its
 * buffer, and IDdiBufferFrameEnd does the releasing, retiring and resetting. A record can outlive
 * its buffer: its buffer pointer is then null, and its holder has to check for that. The triangle
 * sort at the end is separate and shares no state with the allocator.
 */
#include "Engine/Gr/Ddi/DdiBuffer.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>
#include <new>

namespace
{

TList<DdiBuffer>* IDdiBufferKindList(DdiBufferAllocator* allocator, bool isVertex, bool shared)
{
    if (isVertex)
        return shared ? &allocator->vertexShared : &allocator->vertexDedicated;
    return shared ? &allocator->indexShared : &allocator->indexDedicated;
}

// Makes the device object first, so a failure leaves nothing to undo. The new buffer joins two
// lists: the use-ordered one at its tail, as most recently used, and the one of its kind. The
// cursor stays 0 here; the caller advances it for a shared buffer and leaves it at 0 for a
// dedicated one.
DdiBuffer* IDdiBufferCreate(DdiBufferAllocator* allocator, IDdiBufferDevice* device, bool isVertex,
                            uint32_t capacity, bool dynamic, bool shared)
{
    void* object = device->CreateBuffer(isVertex, capacity, dynamic);
    if (!object)
        return nullptr;
    DdiBuffer* buffer = new DdiBuffer;
    buffer->device = object;
    buffer->cursor = buffer->used = 0;
    buffer->dynamic = dynamic;
    buffer->isVertex = isVertex;
    buffer->lastUsedFrame = allocator->frame;
    buffer->lastLockFrame = 0;
    buffer->capacity = capacity;
    allocator->bufferList.Link(buffer, LIST_LINK_BEFORE);
    // Shared buffers newest first, dedicated ones at the tail.
    IDdiBufferKindList(allocator, isVertex, shared)->Link(buffer, shared ? LIST_LINK_AFTER : LIST_LINK_BEFORE);
    return buffer;
}

// Detaches the records without freeing them. They stay in allocList, so a holder's pointer remains
// valid and shows a null buffer until the record itself is released.
void IDdiBufferOrphanAll(DdiBuffer* buffer)
{
    while (DdiBufferAlloc* alloc = buffer->allocations.Head())
    {
        alloc->buffer = nullptr;
        buffer->allocations.Unlink(alloc);
    }
}

void IDdiBufferDestroy(IDdiBufferDevice* device, DdiBuffer* buffer)
{
    IDdiBufferOrphanAll(buffer);
    device->DestroyBuffer(buffer->device);
    delete buffer; // the links unlink themselves
}

// Takes the record out of whichever lists hold it, so it also serves a record that was never
// placed. The destructor is called by hand because the record was built with placement new in pool
// memory.
void IDdiBufferFreeRecord(DdiBufferAllocator* allocator, DdiBufferAlloc* alloc)
{
    alloc->guardValue = BUFFER_GUARD_FREED;
    alloc->bufferLink.Unlink();
    alloc->releaseLink.Unlink();
    alloc->allocLink.Unlink();
    alloc->~DdiBufferAlloc();
    PoolFree(&allocator->allocPool, alloc);
}

} // namespace

DdiBufferAllocator* IDdiBufferCreateAllocator() { return new DdiBufferAllocator; }

DdiBufferAlloc* IDdiBufferAlloc(DdiBufferAllocator* allocator, IDdiBufferDevice* device, bool isVertex,
                                uint32_t stride, uint32_t count, bool dynamic)
{
    ASSERT(stride);
    // The product is taken in 64 bits because a 32-bit one would wrap: 32 x 134,217,728 is exactly
    // 2^32 and would pass as 0 bytes.
    if ((uint64_t)stride * count > UINT32_MAX)
    {
        LogMsg(LOG_ERROR, "Buffer allocation of %u elements of %u bytes refused: larger than 4 GB",
               count, stride);
        return nullptr;
    }
    DdiBufferAlloc* alloc =
        new (PoolAlloc(&allocator->allocPool, sizeof(DdiBufferAlloc), "DdiBufferAlloc")) DdiBufferAlloc;
    alloc->buffer = nullptr;
    alloc->fvf = 0;
    alloc->stride = stride;
    alloc->used = stride * count;
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->offset = alloc->size = 0;
    allocator->allocList.Link(alloc, LIST_LINK_BEFORE);
    if (dynamic)
        allocator->releaseList.Link(alloc, LIST_LINK_BEFORE);

    DdiBuffer* placed = nullptr;
    if (alloc->used < DDI_BUFFER_DEDICATED_MIN)
    {
        TList<DdiBuffer>* shared = IDdiBufferKindList(allocator, isVertex, true);
        for (DdiBuffer* buffer = shared->Head(); buffer; buffer = shared->Next(buffer))
        {
            // Static and dynamic data must not share a buffer: the frame end rewinds dynamic
            // buffers to 0, and later uploads would overwrite static data still in use.
            if (buffer->dynamic != (uint32_t)dynamic)
                continue;
            // Rounds the cursor up to a multiple of this stride, since draws address the buffer by
            // element. With cursor 100 and stride 32 the pad is 28 and the offset 128; the outer
            // remainder turns a pad of 32 into 0 when the cursor is already aligned.
            const uint32_t pad = (stride - buffer->cursor % stride) % stride;
            if (buffer->capacity - buffer->cursor < alloc->used + pad)
                continue;
            alloc->offset = buffer->cursor + pad;
            // The padding is charged to this allocation, so releasing it subtracts exactly what
            // was added to the buffer's live count.
            alloc->size = alloc->used + pad;
            buffer->cursor += alloc->size;
            buffer->used += alloc->size;
            placed = buffer;
            device->PlacedInShared(buffer);
            break;
        }
        if (!placed)
        {
            placed = IDdiBufferCreate(allocator, device, isVertex, DDI_BUFFER_SHARED_SIZE, dynamic, true);
            if (placed)
            {
                alloc->offset = 0;
                alloc->size = alloc->used;
                placed->cursor = placed->used = alloc->size;
            }
        }
    }
    else
    {
        // The capacity equals the request, which is how IDdiBufferFrameEnd recognises a dedicated
        // buffer.
        placed = IDdiBufferCreate(allocator, device, isVertex, alloc->used, dynamic, false);
        if (placed)
        {
            alloc->offset = 0;
            alloc->size = alloc->used;
            placed->used = alloc->size;
        }
    }
    if (!placed)
    {
        // The record is already in allocList, and in releaseList if dynamic, so it must be
        // unlinked as well as freed.
        IDdiBufferFreeRecord(allocator, alloc);
        return nullptr;
    }
    alloc->buffer = placed;
    placed->allocations.Link(alloc, LIST_LINK_BEFORE);
    return alloc;
}

// The record and its bytes stay valid until IDdiBufferFrameEnd, so draws already made this frame
// are not disturbed. Dynamic allocations are in this list from the start.
void IDdiBufferQueueRelease(DdiBufferAllocator* allocator, DdiBufferAlloc* alloc)
{
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    allocator->releaseList.Link(alloc, LIST_LINK_BEFORE);
}

void IDdiBufferTouch(DdiBufferAllocator* allocator, DdiBuffer* buffer)
{
    buffer->lastUsedFrame = allocator->frame;
    allocator->bufferList.Link(buffer, LIST_LINK_BEFORE);
}

// The count comes from used, not size, because size includes the padding. Offset 128 and used 320
// at stride 32 give first 4 and count 10.
void IDdiBufferGetRange(const DdiBufferAlloc* alloc, uint32_t* first, uint32_t* count)
{
    ASSERT((alloc->offset % alloc->stride) == 0);
    ASSERT((alloc->used % alloc->stride) == 0);
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

void IDdiBufferFrameEnd(DdiBufferAllocator* allocator, IDdiBufferDevice* device)
{
    if (!allocator)
        return;
    // Releases come before the buffer pass, so dynamic records are gone before their buffers are
    // rewound and the live counts tested below are current.
    while (DdiBufferAlloc* alloc = allocator->releaseList.Head())
    {
        ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
        if (DdiBuffer* buffer = alloc->buffer)
        {
            // Equality means a dedicated buffer. A shared allocation is always smaller: at cursor
            // 0 it is below the dedicated threshold, and further on it has to fit in what remains.
            if (alloc->size == buffer->capacity)
                IDdiBufferDestroy(device, buffer);
            else
                buffer->used -= alloc->size;
        }
        IDdiBufferFreeRecord(allocator, alloc);
    }

    DdiBuffer* next = nullptr;
    for (DdiBuffer* buffer = allocator->bufferList.Head(); buffer; buffer = next)
    {
        // Fetched first because the buffer may be deleted in this pass.
        next = allocator->bufferList.Next(buffer);
        if (allocator->frame - buffer->lastUsedFrame > DDI_BUFFER_IDLE_FRAMES)
            IDdiBufferDestroy(device, buffer);
        else if (buffer->dynamic)
            buffer->cursor = buffer->used = 0;
        else if (buffer->cursor > ((buffer->capacity * 3) >> 2) && buffer->used < (buffer->capacity >> 2))
        {
            // Orphaning has to accompany the reset: a record still pointing here would later
            // subtract its size from a count restarted at 0 and wrap it. For a shared buffer this
            // happens with the cursor above 196,608 and fewer than 65,536 bytes live; a dedicated
            // buffer's cursor of 0 never qualifies.
            IDdiBufferOrphanAll(buffer);
            buffer->cursor = buffer->used = 0;
            device->DiscardBuffer(buffer);
        }
    }
    // Skips 0 when the counter wraps, so a buffer's initial lastLockFrame of 0 never matches a
    // current frame.
    if (!++allocator->frame)
        allocator->frame = 1;
}

void IDdiBufferDestroyAll(DdiBufferAllocator* allocator, IDdiBufferDevice* device)
{
    if (!allocator)
        return;
    // Buffers go first, which orphans their records; the records are then freed through allocList,
    // which also holds those orphaned earlier. The pool goes last because the records live in it.
    while (DdiBuffer* buffer = allocator->bufferList.Head())
        IDdiBufferDestroy(device, buffer);
    while (DdiBufferAlloc* alloc = allocator->allocList.Head())
        IDdiBufferFreeRecord(allocator, alloc);
    PoolDestroy(&allocator->allocPool);
    delete allocator;
}

void IDdiBufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths, uint32_t depthCount,
                             uint32_t flags)
{
    if (indexCount < 6)
        return;
    ASSERT_TEXT(flags & 0xE0000, "func");
    struct Triangle
    {
        float key;
        uint16_t index[3];
    };
    static thread_local std::vector<Triangle> s_triangles;
    // Indices left over after the last whole triangle keep their place: 7 indices sort as 2
    // triangles and the seventh is untouched.
    const uint32_t count = indexCount / 3;
    s_triangles.resize(count);
    for (uint32_t t = 0; t < count; ++t)
    {
        Triangle& triangle = s_triangles[t];
        float d[3];
        for (int k = 0; k < 3; ++k)
        {
            triangle.index[k] = indices[3 * t + k];
            d[k] = triangle.index[k] < depthCount ? depths[triangle.index[k]] : 0.0f;
        }
        // Depths 1, 5 and 3 give key 1 for the smallest, 9 for the sum and 5 for the largest. The
        // sum orders triangles as their average would, without a division.
        if (flags & 0x20000)
            triangle.key = std::min(d[0], std::min(d[1], d[2]));
        else if (flags & 0x40000)
            triangle.key = (float)(d[0] + d[1] + d[2]);
        else
            triangle.key = std::max(d[0], std::max(d[1], d[2]));
    }
    std::sort(s_triangles.begin(), s_triangles.end(), [](const Triangle& a, const Triangle& b) {
        if (a.key != b.key)
            return a.key > b.key;
        // std::sort does not keep equal elements in order, so the tie-break makes the result
        // independent of the input order of the triangles.
        for (int k = 0; k < 3; ++k)
            if (a.index[k] != b.index[k])
                return a.index[k] < b.index[k];
        return false;
    });
    for (uint32_t t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k)
            indices[3 * t + k] = s_triangles[t].index[k];
}

// The vertex and index buffer allocator of both back ends, free of any graphics API: small
// uploads are placed in shared 262,144-byte buffers (one class per kind and per static or dynamic
// use), large ones get a buffer of their own, dynamic allocations are released at the end of the
// frame that made them, buffers nobody bound for 600 frames are retired and static shared buffers
// that became mostly garbage are rebuilt (their allocations orphaned, so their geosets upload
// again on their next draw).
//
// The back end supplies the buffer objects through an IDdiBufferDevice and keeps whatever it
// needs (a Direct3D buffer, a GL name with its shadow memory) behind DdiBuffer::device. Every
// call runs on the back end's thread; allocation records come from a pool. A failed buffer
// creation answers a null allocation (the caller skips the draw). Misuse (a dead allocation, an
// unaligned range) is an assertion.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Pool.h"

constexpr uint32_t DDI_BUFFER_SHARED_SIZE = 262144;
// Requests of this many bytes and more get a dedicated buffer.
constexpr uint32_t DDI_BUFFER_DEDICATED_MIN = (2 * DDI_BUFFER_SHARED_SIZE) / 3;
constexpr uint32_t DDI_BUFFER_IDLE_FRAMES = 600;
constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t BUFFER_GUARD_FREED = 0xDEADBEEF;
static_assert(DDI_BUFFER_DEDICATED_MIN == 174762);

struct DdiBuffer;

struct DdiBufferAlloc
{
    TLink bufferLink;
    DdiBuffer* buffer; // null when orphaned
    uint32_t fvf;      // the back end's vertex format of the vertices; 0 for indices
    uint32_t guardValue;
    uint32_t offset; // a multiple of stride
    uint32_t size;   // used plus alignment padding
    uint32_t stride; // vertex size, or 2 for 16-bit indices
    uint32_t used;   // stride x element count
    TLink releaseLink;
    TLink allocLink;
};

struct DdiBuffer
{
    void* device; // the back end's buffer object
    uint32_t cursor;
    uint32_t used;
    uint32_t dynamic;
    uint32_t isVertex;
    TLink allocatorLink;
    TLink kindLink;
    uint32_t lastUsedFrame;
    uint32_t lastLockFrame;
    uint32_t capacity;
    TList<DdiBufferAlloc> allocations{LinkOffsetOf(&DdiBufferAlloc::bufferLink)};
};

class IDdiBufferDevice
{
public:
    // A buffer object of `capacity` bytes; null on failure.
    virtual void* CreateBuffer(bool isVertex, uint32_t capacity, bool dynamic) = 0;
    virtual void DestroyBuffer(void* device) = 0;
    // An allocation was placed in an existing shared buffer.
    virtual void PlacedInShared(DdiBuffer* buffer) = 0;
    // A static shared buffer is rebuilt: its contents may be abandoned.
    virtual void DiscardBuffer(DdiBuffer* buffer) = 0;

protected:
    ~IDdiBufferDevice() = default;
};

struct DdiBufferAllocator
{
    TList<DdiBufferAlloc> allocList{LinkOffsetOf(&DdiBufferAlloc::allocLink)};
    TList<DdiBuffer> bufferList{LinkOffsetOf(&DdiBuffer::allocatorLink)}; // least recently used first
    TList<DdiBuffer> indexShared{LinkOffsetOf(&DdiBuffer::kindLink)};     // newest first
    TList<DdiBuffer> indexDedicated{LinkOffsetOf(&DdiBuffer::kindLink)};
    TList<DdiBuffer> vertexShared{LinkOffsetOf(&DdiBuffer::kindLink)};
    TList<DdiBuffer> vertexDedicated{LinkOffsetOf(&DdiBuffer::kindLink)};
    TList<DdiBufferAlloc> releaseList{LinkOffsetOf(&DdiBufferAlloc::releaseLink)};
    uint32_t frame = 1; // never 0
    CPool allocPool = {};
};

DdiBufferAllocator* IDdiBufferCreateAllocator();
// Places stride x count bytes; a dynamic allocation is released at the end of this frame. Null
// when no buffer can be made, or (with a log line) when stride x count exceeds 32 bits.
DdiBufferAlloc* IDdiBufferAlloc(DdiBufferAllocator* allocator, IDdiBufferDevice* device, bool isVertex,
                                uint32_t stride, uint32_t count, bool dynamic);
// Queues a live allocation for release at the end of the frame.
void IDdiBufferQueueRelease(DdiBufferAllocator* allocator, DdiBufferAlloc* alloc);
// The buffer was bound for a draw: it is the most recently used.
void IDdiBufferTouch(DdiBufferAllocator* allocator, DdiBuffer* buffer);
// First element and element count of an allocation.
void IDdiBufferGetRange(const DdiBufferAlloc* alloc, uint32_t* first, uint32_t* count);
// Releases the queued allocations, retires idle buffers, empties dynamic ones, rebuilds static
// shared buffers of which more than 3/4 was placed but less than 1/4 is live; the frame advances.
void IDdiBufferFrameEnd(DdiBufferAllocator* allocator, IDdiBufferDevice* device);
// Destroys every buffer and record and frees the allocator.
void IDdiBufferDestroyAll(DdiBufferAllocator* allocator, IDdiBufferDevice* device);

// Sorts the triangles of 16-bit indices back to front by a key of their vertices' depths: flag
// 0x20000 the smallest, 0x40000 the sum, 0x80000 the largest (tested in that order); larger keys
// first, equal keys by their indices ascending. Fewer than 6 indices are left alone; an index past
// depthCount reads depth 0. A sort flag missing asserts "func".
void IDdiBufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths, uint32_t depthCount,
                             uint32_t flags);

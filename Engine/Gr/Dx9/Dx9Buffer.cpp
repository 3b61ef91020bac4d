// Vertex and index buffers: the shared allocator's buffers as Direct3D buffers, locks, the geoset
// caches, the uploads of geosets (with vertices transformed on the CPU and triangles sorted when
// asked) and dynasets, and the stream and index bindings.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrPerf.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// The Direct3D buffer behind a DdiBuffer.
struct Dx9Buffer
{
    // One of the two is set once creation succeeds and the other stays null; the code below tells
    // the buffer's kind from that.
    IDirect3DVertexBuffer9* vertex;
    IDirect3DIndexBuffer9* index;
};

Dx9Buffer* IBufferOf(const DdiBufferAlloc* alloc)
{
    // An allocation can outlive its buffer: the allocator may have taken it away, which leaves a
    // null here. IDxBufferPrepareGeoset weeds out such allocations before they get this far.
    ASSERT_TEXT(alloc->buffer, "buffer");
    return (Dx9Buffer*)alloc->buffer->device;
}

const GrMatrix* IPartTransform(uint32_t modelId, uint32_t part)
{
    const DdiCallbacks& callbacks = IDx9Callbacks();
    // Stays null without the callback, and the vertex conversion then gets no transform.
    const GrMatrix* records = nullptr;
    if (callbacks.modelGetPartTransform)
        ((DdiModelGetPartTransformProc)callbacks.modelGetPartTransform)(modelId, part, &records);
    return records;
}

uint32_t IStride(uint32_t grFvf)
{
    return GrFvfGetStride((GrFvf)grFvf);
}

} // namespace

// ---- The allocator's buffer objects
// --------------------------------------------------------------

void* CDx9DeviceLink::CreateBuffer(bool isVertex, uint32_t capacity, bool dynamic)
{
    IDirect3DDevice9* device = m_context->device;
    if (!device)
        return nullptr;
    // Every buffer is created dynamic, whatever the caller asks for, because Direct3D accepts the
    // discard and no-overwrite locks used in this file only on dynamic buffers. The dynamic
    // argument matters to the allocator and the lock flags, not to Direct3D.
    const uint32_t usage =
        D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY |
        (m_context->softwareVertexProcessing ? (uint32_t)D3DUSAGE_SOFTWAREPROCESSING : 0u);
    Dx9Buffer* buffer = new Dx9Buffer{nullptr, nullptr};
    const uint32_t pools[3] = {D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM};
    HRESULT result = E_FAIL;
    // Tries the default pool, then the default pool again after managed resources are evicted,
    // then system memory. A driver internal error ends the tries at once, since another pool would
    // not cure it.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (attempt == 1)
            device->EvictManagedResources();
        result = isVertex ? device->CreateVertexBuffer(capacity, usage, 0, pools[attempt],
                                                       &buffer->vertex, nullptr)
                          : device->CreateIndexBuffer(capacity, usage, D3DFMT_INDEX16,
                                                      pools[attempt], &buffer->index, nullptr);
        if (!D3dFailed(result) || result == D3DERR_DRIVERINTERNALERROR)
            break;
    }
    (void)dynamic;
    if (!D3dFailed(result))
        return buffer;
    delete buffer;
    // Only the last try's result counts. A driver error asks for a device reset and exhausted
    // system memory is reported; for other failures the null result is the only sign.
    if (result == D3DERR_DRIVERINTERNALERROR)
        IDx9DeviceSetResetRequested(m_context);
    else if (result == E_OUTOFMEMORY)
        MemOutOfMemory(__FILE__, __LINE__);
    return nullptr;
}

void CDx9DeviceLink::DestroyBuffer(void* object)
{
    Dx9Buffer* buffer = (Dx9Buffer*)object;
    if (buffer->vertex)
        buffer->vertex->Release();
    if (buffer->index)
        buffer->index->Release();
    delete buffer;
}

// Locks the whole buffer (size 0) with discard and writes nothing. The driver can then supply
// fresh memory, so new data can be placed from the start without waiting for draws that still read
// the old contents.
void CDx9DeviceLink::DiscardBuffer(DdiBuffer* object)
{
    Dx9Buffer* buffer = (Dx9Buffer*)object->device;
    void* bits = nullptr;
    if (buffer->vertex && !D3dFailed(buffer->vertex->Lock(0, 0, &bits, D3DLOCK_DISCARD)))
        buffer->vertex->Unlock();
    else if (buffer->index && !D3dFailed(buffer->index->Lock(0, 0, &bits, D3DLOCK_DISCARD)))
        buffer->index->Unlock();
}

DdiBufferAlloc* IDxBufferAlloc(Dx9DeviceContext* context, bool isVertex, uint32_t stride,
                               uint32_t count, bool dynamic)
{
    // Created on first need, and again after IDxBufferDestroyAll has cleared the pointer.
    if (!context->bufferAllocator)
        context->bufferAllocator = IDdiBufferCreateAllocator();
    return IDdiBufferAlloc(context->bufferAllocator, &context->link, isVertex, stride, count,
                           dynamic);
}

void* IDxBufferLock(Dx9DeviceContext* context, DdiBufferAlloc* alloc)
{
    DdiBuffer* owner = alloc->buffer;
    Dx9Buffer* buffer = IBufferOf(alloc);
    const uint32_t frame = context->bufferAllocator->frame;
    // The first lock of a dynamic buffer in a frame throws the old contents away; later locks in
    // that frame promise not to touch data in use. If the last lock was in frame 9, the first in
    // frame 10 discards and the second does not. Dynamic allocations thus last only for their
    // frame. Other buffers are not discarded here, as they hold geosets that are still cached.
    uint32_t flags = owner->dynamic && owner->lastLockFrame != frame
                         ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK
                         : D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    // For these adapters a plain lock is used, which keeps the contents but may wait for the
    // device.
    if (context->adapter.compatFlags & 0x100)
        flags = 0;
    void* bits = nullptr;
    const HRESULT result = buffer->vertex
                               ? buffer->vertex->Lock(alloc->offset, alloc->used, &bits, flags)
                               : buffer->index->Lock(alloc->offset, alloc->used, &bits, flags);
    if (!D3dFailed(result))
    {
        // Recorded only on success, so that a failed discard is tried again by the next lock of
        // the frame.
        owner->lastLockFrame = frame;
        return bits;
    }
    if (result == D3DERR_DRIVERINTERNALERROR)
        IDx9DeviceSetResetRequested(context);
    return nullptr;
}

void IDxBufferUnlock(DdiBufferAlloc* alloc)
{
    // Call only after IDxBufferLock returned a pointer; after a null result nothing is locked.
    Dx9Buffer* buffer = IBufferOf(alloc);
    if (buffer->vertex)
        buffer->vertex->Unlock();
    else
        buffer->index->Unlock();
}

// ---- Geometry ----------------------------------------------------------------------------------

uint32_t IDxBufferPrepareGeoset(Dx9DeviceContext* context, uint32_t drawFlags, DdiDrawItem* item)
{
    // Finds or builds the vertex and index allocations of one geoset draw and returns the Direct3D
    // vertex format, or 0 when it cannot be drawn. The item is filled in only at the end, so a 0
    // leaves it untouched. Plain vertices and unsorted indices are cached by geoset id; vertices
    // transformed on the CPU and sorted indices are made anew for each draw.
    const DdiCallbacks& callbacks = IDx9Callbacks();
    const DdiDrawRecord& draw = item->draw->draw;
    const uint32_t id = draw.geometryId;
    if (!callbacks.geosetGetCounts || !callbacks.geosetGetData || !callbacks.convertFvf)
        return 0;
    if (!context->bufferAllocator)
        context->bufferAllocator = IDdiBufferCreateAllocator();
    DdiBufferAllocator* allocator = context->bufferAllocator;
    // The tables are indexed by geoset id and grow with zeroed entries, which read as "nothing
    // cached". Both must have grown before the references below are taken, because growing can
    // move the elements.
    if (context->geosetIb.Count() <= id)
        context->geosetIb.SetCountZero(id + 1);
    if (context->geosetVb.Count() <= id)
        context->geosetVb.SetCountZero(id + 1);
    Dx9GeosetVb& vb = context->geosetVb[id];
    Dx9GeosetIb& ib = context->geosetIb[id];
    const uint32_t sortFlags = draw.materialFlags & 0xE0000;

    if (vb.vertex)
    {
        ASSERT_TEXT(vb.vertex->guardValue == BUFFER_GUARD_VALUE,
                    "vbAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERT_TEXT(vb.vertex->fvf != 0, "vbAlloc->fvf != 0");
        // The allocator took the buffer back while the cache still held its allocation; the
        // leftover is released and the vertices are uploaded again below.
        if (!vb.vertex->buffer)
        {
            IDdiBufferQueueRelease(allocator, vb.vertex);
            vb.vertex = nullptr;
        }
    }
    if (ib.index)
    {
        ASSERT_TEXT(ib.index->guardValue == BUFFER_GUARD_VALUE,
                    "ibAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERT_TEXT(ib.index->fvf == 0, "ibAlloc->fvf == 0");
        // A draw that wants sorting cannot use the cached order, so the cached indices go as well.
        // The next unsorted draw builds and caches them again.
        if (!ib.index->buffer || sortFlags)
        {
            IDdiBufferQueueRelease(allocator, ib.index);
            ib.index = nullptr;
        }
    }

    uint32_t indexCount = 0, usedVertexCount = 0;
    const uint16_t* indices = nullptr;
    ((DdiGeosetGetCountsProc)callbacks.geosetGetCounts)(id, &indexCount, &indices,
                                                        &usedVertexCount);
    uint32_t vertexCount = 0, sourceFvf = 0;
    const void* vertices = nullptr;
    bool marked = false;
    DdiBufferAlloc* vertexAlloc = vb.vertex;
    bool software = false;
    uint32_t d3dFvf = vb.vertex ? vb.vertex->fvf : 0;
    // The source is fetched only when something must be built. With both parts cached, vertices
    // stays null and vertexCount 0.
    if (!vb.vertex || !ib.index)
        ((DdiGeosetGetDataProc)callbacks.geosetGetData)(id, &vertexCount, &vertices, &sourceFvf);
    if (!vb.vertex)
    {
        // Vertices without a position, or an empty geoset, cannot be drawn.
        if (!sourceFvf || !vertices || !vertexCount || !(sourceFvf & GR_FVF_POSITION))
            return 0;
        uint32_t target = sourceFvf;
        // Normals are requested here only when the source has no vertex colour; flag 0x100000
        // below requests them regardless.
        if ((drawFlags & 0x80000) && !(sourceFvf & GR_FVF_DIFFUSE))
            target |= GR_FVF_NORMAL;
        if (drawFlags & 0x100000)
            target |= GR_FVF_NORMAL;
        const uint32_t frameBits = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
        // The single tangent-frame element replaces normal, tangent and bitangent. A source that
        // has the element already is converted only if it also carries all three vectors.
        if ((drawFlags & 0x200000) &&
            (!(sourceFvf & GR_FVF_TANGENT_FRAME) || (sourceFvf & frameBits) == frameBits))
            target = (target & ~frameBits) | GR_FVF_TANGENT_FRAME;
        // Also takes out a normal added above, so that the target does not carry the frame in both
        // forms.
        if (target & GR_FVF_TANGENT_FRAME)
            target &= ~frameBits;
        const GrMatrix* transform = nullptr;
        if (target & GR_FVF_GROUP)
        {
            uint32_t lastGroup = 0;
            // Reads the group number of the last vertex, which lies at offset 12, after the three
            // position floats. It stands for the highest group in use, so vertices must be ordered
            // by group. vertexCount was checked above, so the subtraction cannot wrap.
            memcpy(&lastGroup,
                   (const uint8_t*)vertices + (size_t)(vertexCount - 1) * IStride(sourceFvf) + 12,
                   4);
            // Group numbers start at 0, so with 20 matrices a last group of 19 still fits the
            // hardware and 20 goes to the CPU.
            if ((context->adapter.compatFlags & 0x20000) ||
                lastGroup >= context->maxSkinningMatrices)
            {
                software = true;
                // Once transformed, the vertices no longer need their group number, so it is left
                // out of the uploaded layout.
                target &= ~GR_FVF_GROUP;
                transform = IPartTransform(draw.modelId, draw.part);
            }
        }
        const uint32_t stride = IStride(target);
        d3dFvf = IDx9FvfFromGrFvf((GrFvf)target);
        ASSERT_TEXT(d3dFvf, "fvf");
        // The CPU path converts only the vertices in use: 300 of 1000 when the used count is 300,
        // or all 1000 when it is 0. The other path uploads everything, because that copy is
        // cached.
        const uint32_t count =
            software ? std::min(usedVertexCount ? usedVertexCount : vertexCount, vertexCount)
                     : vertexCount;
        vertexAlloc = IDxBufferAlloc(context, true, stride, count, software);
        if (!vertexAlloc)
            return 0;
        vertexAlloc->fvf = d3dFvf;
        void* bits = IDxBufferLock(context, vertexAlloc);
        if (!bits)
        {
            // The allocation is not in the cache yet, so it must be given back here or nothing
            // would refer to it.
            IDdiBufferQueueRelease(allocator, vertexAlloc);
            return 0;
        }
        callbacks.convertFvf(bits, target, vertices, sourceFvf, count, transform);
        IDxBufferUnlock(vertexAlloc);
        // CPU results hold one pose and are not cached; the next draw transforms again.
        if (!software)
        {
            ASSERT_TEXT(!vb.vertex, "!geosetVb.vertex");
            vb.vertex = vertexAlloc;
            vb.fvf = d3dFvf;
            vb.softwareTransformed = 0;
            marked = true;
        }
    }

    DdiBufferAlloc* indexAlloc = ib.index;
    // Cached indices come with the vertex count stored when they were built; otherwise the count
    // just fetched applies.
    uint32_t drawVertexCount = ib.index ? ib.vertexCount : usedVertexCount;
    if (!ib.index && indexCount && indices)
    {
        // Scratch arrays kept per thread, so that their memory is reused from draw to draw.
        static thread_local std::vector<uint16_t> s_sorted;
        static thread_local std::vector<float> s_depths;
        const uint16_t* source = indices;
        // Fewer than six indices is at most one triangle, which has no order to change. If a
        // callback or the vertices are missing, the indices go up in their original order.
        if (sortFlags && indexCount >= 6 && callbacks.frustumGetDepthRows &&
            callbacks.fvfPlaneDistances && vertices)
        {
            s_sorted.assign(indices, indices + indexCount);
            const float* planes = nullptr;
            ((DdiFrustumGetDepthRowsProc)callbacks.frustumGetDepthRows)(
                draw.frustumId, draw.modelId, draw.part, &planes);
            // Without planes all depths stay 0, and the sort sees the triangles as equally far
            // away.
            s_depths.assign(vertexCount, 0.0f);
            if (planes)
                callbacks.fvfPlaneDistances(s_depths.data(), vertices, sourceFvf, vertexCount,
                                            planes);
            IDdiBufferSortTriangles(s_sorted.data(), indexCount, s_depths.data(), vertexCount,
                                    sortFlags);
            source = s_sorted.data();
        }
        // Two bytes per index, matching D3DFMT_INDEX16. Sorted indices serve this draw alone and
        // so go into a dynamic buffer.
        indexAlloc = IDxBufferAlloc(context, false, 2, indexCount, sortFlags != 0);
        if (!indexAlloc)
            return 0;
        void* bits = IDxBufferLock(context, indexAlloc);
        if (!bits)
        {
            IDdiBufferQueueRelease(allocator, indexAlloc);
            return 0;
        }
        memcpy(bits, source, (size_t)indexCount * 2);
        IDxBufferUnlock(indexAlloc);
        if (!sortFlags)
        {
            ASSERT_TEXT(!ib.index, "!geosetIb.index");
            ib.index = indexAlloc;
            ib.vertexCount = usedVertexCount;
            ASSERT_TEXT(ib.index->fvf == 0, "geosetIb.index->fvf == 0");
            marked = true;
        }
        drawVertexCount = usedVertexCount;
    }
    // The core is told only when this call added something to the cache, not for data made for one
    // draw.
    if (marked && callbacks.markUsed)
        callbacks.markUsed(context->deviceIndex, DDI_ID_GEOSET, id);
    uint32_t first = 0, elements = 0;
    IDdiBufferGetRange(vertexAlloc, &first, &elements);
    // Counts the vertices of the whole allocation, which can be more than the draw covers.
    if (callbacks.perfAddCount)
        callbacks.perfAddCount(software ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                        : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                               elements);
    item->softwareTransformed = software;
    item->vertexAlloc = vertexAlloc;
    item->indexAlloc = indexAlloc;
    // The vertices the draw covers (the geoset's used count, which bounds its indices), not the
    // allocation's: never more than the allocation holds.
    item->vertexCount = std::min(drawVertexCount, elements);
    return d3dFvf;
}

uint32_t IDxBufferPrepareDynaset(Dx9DeviceContext* context, DdiDrawItem* item)
{
    // Builds the buffers of a dynaset. Nothing is cached: each call allocates from dynamic buffers
    // and has the core write straight into them. Returns the Direct3D vertex format, or 0 when
    // there is nothing to draw or no room for it.
    const DdiCallbacks& callbacks = IDx9Callbacks();
    const DdiDrawRecord& draw = item->draw->draw;
    if (!callbacks.dynamicGetFvf || !callbacks.dynamicGetIndexCount ||
        !callbacks.dynamicGetVertexCount || !callbacks.dynamicFill)
        return 0;
    const uint32_t fvf = ((DdiDynamicGetFvfProc)callbacks.dynamicGetFvf)(draw.geometryId);
    const uint32_t vertexCount =
        ((DdiDynamicGetCountProc)callbacks.dynamicGetVertexCount)(draw.geometryId);
    const uint32_t indexCount =
        ((DdiDynamicGetCountProc)callbacks.dynamicGetIndexCount)(draw.geometryId);
    if (!fvf || !vertexCount || !(fvf & GR_FVF_POSITION))
        return 0;
    const uint32_t d3dFvf = IDx9FvfFromGrFvf((GrFvf)fvf);
    DdiBufferAlloc* vertex = IDxBufferAlloc(context, true, IStride(fvf), vertexCount, true);
    if (!vertex)
        return 0;
    vertex->fvf = d3dFvf;
    // Both locks are taken before the fill, as one callback writes vertices and indices together.
    void* vertexBits = IDxBufferLock(context, vertex);
    const GrMatrix* transform = IPartTransform(draw.modelId, draw.part);
    DdiBufferAlloc* index =
        indexCount ? IDxBufferAlloc(context, false, 2, indexCount, true) : nullptr;
    void* indexBits = index ? IDxBufferLock(context, index) : nullptr;
    int transformed = 0;
    // With no indices the vertices alone suffice; if indices are wanted but were not allocated or
    // locked, the fill is skipped.
    const bool filled = vertexBits && (!indexCount || indexBits);
    if (filled)
        ((DdiDynamicFillProc)callbacks.dynamicFill)(
            vertexCount, vertexBits, fvf, indexCount, (uint16_t*)indexBits, draw.geometryId,
            draw.frustumId, transform, &transformed, draw.materialFlags);
    // Unlocking comes before the test of filled, so that a lock which succeeded is released even
    // when the other one failed.
    if (indexBits)
        IDxBufferUnlock(index);
    if (vertexBits)
        IDxBufferUnlock(vertex);
    if (!filled)
        return 0;
    // The callback decides whether it has applied the part's transform, and the draw must then not
    // apply it again.
    item->softwareTransformed = transformed != 0;
    item->vertexAlloc = vertex;
    item->indexAlloc = index;
    item->vertexCount = vertexCount;
    return d3dFvf;
}

void IDxBufferSetStream(Dx9DeviceContext* context, DdiBufferAlloc* alloc)
{
    ASSERT_TEXT(alloc && alloc->guardValue == BUFFER_GUARD_VALUE,
                "alloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERT_TEXT(context->bufferAllocator, "context->bufferAllocator");
    // Comes before the early return, so the allocator sees the use even when the buffer is already
    // bound.
    IDdiBufferTouch(context->bufferAllocator, alloc->buffer);
    Dx9Buffer* buffer = IBufferOf(alloc);
    ASSERT_TEXT(buffer->vertex, "vertexBuffer->vertex");
    Dx9DrawState& state = context->drawSelected;
    // Only buffer and stride are compared. Allocations sharing both need no new call, because the
    // stream is bound at offset 0 and the draw itself has to select the allocation's first vertex.
    if (state.vertexBuffer == buffer->vertex && state.vertexStride == alloc->stride)
        return;
    DX9_CHECK(context->device->SetStreamSource(0, buffer->vertex, 0, alloc->stride));
    state.vertexBuffer = buffer->vertex;
    state.vertexStride = alloc->stride;
}

void IDxBufferSetIndices(Dx9DeviceContext* context, DdiBufferAlloc* alloc)
{
    ASSERT_TEXT(alloc && alloc->guardValue == BUFFER_GUARD_VALUE,
                "indexAlloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERT_TEXT(context->bufferAllocator, "context->bufferAllocator");
    IDdiBufferTouch(context->bufferAllocator, alloc->buffer);
    Dx9Buffer* buffer = IBufferOf(alloc);
    ASSERT_TEXT(buffer->index, "indexBuffer");
    Dx9DrawState& state = context->drawSelected;
    // As with the stream, the whole buffer is bound and the allocation's place in it is left to
    // the draw.
    if (state.indexBuffer == buffer->index)
        return;
    DX9_CHECK(context->device->SetIndices(buffer->index));
    state.indexBuffer = buffer->index;
}

void IDxBufferFreeGeoset(Dx9DeviceContext* context, uint32_t geosetId)
{
    // An id beyond the table or an empty slot is ignored, so a geoset that was never drawn can be
    // destroyed too. Allocations are queued for release, not freed on the spot, and the cleared
    // slot makes a later draw build them anew.
    if (geosetId < context->geosetIb.Count() && context->geosetIb[geosetId].index)
    {
        IDdiBufferQueueRelease(context->bufferAllocator, context->geosetIb[geosetId].index);
        context->geosetIb[geosetId] = {};
    }
    if (geosetId < context->geosetVb.Count() && context->geosetVb[geosetId].vertex)
    {
        IDdiBufferQueueRelease(context->bufferAllocator, context->geosetVb[geosetId].vertex);
        context->geosetVb[geosetId] = {};
    }
}

void IDxBufferFrameEnd(Dx9DeviceContext* context)
{
    IDdiBufferFrameEnd(context->bufferAllocator, &context->link);
}

void IDxBufferDestroyAll(Dx9DeviceContext* context)
{
    // Not allowed inside a batch, where draw items still point at allocations that would vanish
    // here.
    ASSERT_TEXT(!context->drawInBatch, "!context->drawInBatch");
    Dx9DrawState& state = context->drawSelected;
    if (context->device && (state.vertexBuffer || state.indexBuffer))
    {
        // The device lets go of the buffers that go now.
        context->device->SetStreamSource(0, nullptr, 0, 0);
        context->device->SetIndices(nullptr);
    }
    IDdiBufferDestroyAll(context->bufferAllocator, &context->link);
    context->bufferAllocator = nullptr;
    // The cached entries point at allocations of the allocator just destroyed, so they must go
    // with it.
    context->geosetIb.Clear();
    context->geosetVb.Clear();
    // The record of bound buffers is cleared too: a new buffer could get the address of an old
    // one, and the bind routines would then skip the call the device needs.
    state.indexBuffer = nullptr;
    state.vertexBuffer = nullptr;
    state.vertexStride = 0;
}

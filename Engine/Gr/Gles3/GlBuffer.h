// OpenGL ES 3 buffers under the shared allocator (Engine/Gr/Ddi/DdiBuffer.h): each buffer object
// carries a system-memory shadow that allocations are written into and uploaded from with
// glBufferSubData (GL has no lockable buffers). The shadow is made on the first lock and freed
// after the upload of a static dedicated buffer, which nothing writes again; shared static
// buffers keep theirs, since later allocations upload through it. Vertex array objects remember
// a geometry's attribute layout and bound buffers, so binding respecifies attributes only when a
// different vertex allocation is bound.
//
// Everything runs on the thread whose EGL context is current. A buffer is created only while a
// vertex array object is bound (asserted "context->bufferActiveArray"); GL_OUT_OF_MEMORY there
// stops the program through MemOutOfMemory, any other GL error asserts.
#pragma once

#include "Engine/Gr/Ddi/DdiBuffer.h"
#include "Engine/Gr/Ddi/DdiFvf.h"

struct GlBuffer
{
    uint32_t target; // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER
    uint32_t name;
    uint8_t* memory; // shadow of capacity bytes, null until the first lock
    uint32_t capacity;
    uint32_t dynamic;
};

// The vertex array of one geoset or dynaset.
struct GlGeosetArray
{
    uint32_t array;
    DdiBufferAlloc* boundVertex;
    DdiBufferAlloc* boundIndex;
    DdiBufferAlloc* cachedVertex;
    DdiBufferAlloc* cachedIndex;
    // The line list of the cached triangles (DdiWireframeLines), made with them for the first
    // wireframe draw and released with them.
    DdiBufferAlloc* cachedLines;
    uint32_t fvf;
    uint32_t softwareTransformed;
    uint32_t vertexCount;
};

class CGlBufferDevice final : public IDdiBufferDevice, public IGlAttribSink
{
public:
    void* CreateBuffer(bool isVertex, uint32_t capacity, bool dynamic) override;
    void DestroyBuffer(void* device) override;
    void PlacedInShared(DdiBuffer* buffer) override;
    void DiscardBuffer(DdiBuffer* buffer) override;
    void EnableVertexAttribArray(uint32_t index) override;
    void VertexAttribPointer(uint32_t index, uint32_t size, uint32_t type, uint32_t normalized, uint32_t stride,
                             uintptr_t pointer) override;

    // Binds a vertex array object when it is not the bound one.
    void BindArray(uint32_t array);
    uint32_t ActiveArray() const { return m_activeArray; }
    void ForgetArray() { m_activeArray = 0; }

    uint32_t m_frame = 0; // the allocator's frame, stamped on locks

private:
    uint32_t m_activeArray = 0;
};

// The shadow bytes of an allocation (made on first need).
void* IGlBufferLock(DdiBufferAllocator* allocator, DdiBufferAlloc* alloc);
// Uploads the allocation's bytes; frees the shadow of a static buffer the allocation covers whole.
void IGlBufferUpload(DdiBufferAlloc* alloc);
// Binds the geometry's vertex array and buffers: attributes are pointed (for the allocation's
// vertex format) only when the vertex allocation differs from the one last bound, the element
// buffer only when the index allocation differs. Both allocations must be live.
void IGlBufferBind(CGlBufferDevice* device, DdiBufferAllocator* allocator, GlGeosetArray* array,
                   DdiBufferAlloc* vertexAlloc, DdiBufferAlloc* indexAlloc);
// Empties a geoset's caches, queueing their allocations for release; its vertex array stays.
void IGlBufferFreeGeoset(DdiBufferAllocator* allocator, GlGeosetArray* array);
// Deletes the vertex arrays (the allocator is destroyed separately).
void IGlBufferDeleteArrays(CGlBufferDevice* device, GlGeosetArray* arrays, unsigned count);

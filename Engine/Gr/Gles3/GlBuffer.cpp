/*
 * Backs the shared buffer allocator with GL objects and feeds them to draws. A caller binds a
 * vertex array, takes an allocation, writes through IGlBufferLock, sends the bytes with
 * IGlBufferUpload and binds the result with IGlBufferBind just before drawing. The device's
 * m_activeArray and each array's boundVertex and boundIndex mirror GL state, so a change made
 * behind them leads to skipped binds.
 */
#include "Engine/Gr/Gles3/GlBuffer.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Ddi/DdiState.h"

#include <GLES3/gl3.h>

void* CGlBufferDevice::CreateBuffer(bool isVertex, uint32_t capacity, bool dynamic)
{
    // Binding an index buffer writes into the bound vertex array object, so the creation below
    // alters whichever array is active.
    ASSERT_TEXT(m_activeArray, "context->bufferActiveArray");
    GlBuffer* buffer = (GlBuffer*)ALLOCZERO(sizeof(GlBuffer));
    buffer->target = isVertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
    buffer->capacity = capacity;
    buffer->dynamic = dynamic;
    glGenBuffers(1, &buffer->name);
    glBindBuffer(buffer->target, buffer->name);
    glBufferData(buffer->target, capacity, nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return buffer;
    glDeleteBuffers(1, &buffer->name);
    FREE(buffer);
    if (error == GL_OUT_OF_MEMORY)
        MemOutOfMemory(__FILE__, __LINE__);
    IGlCheckResult(error, __FILE__, __LINE__);
    return nullptr;
}

void CGlBufferDevice::DestroyBuffer(void* device)
{
    GlBuffer* buffer = (GlBuffer*)device;
    glDeleteBuffers(1, &buffer->name);
    FREE(buffer->memory);
    FREE(buffer);
}

void CGlBufferDevice::PlacedInShared(DdiBuffer* buffer)
{
    const GlBuffer* gl = (const GlBuffer*)buffer->device;
    glBindBuffer(gl->target, gl->name);
}

void CGlBufferDevice::DiscardBuffer(DdiBuffer* buffer)
{
    // Only the shadow goes: the GL object keeps its contents, and the next lock allocates a new
    // shadow.
    GlBuffer* gl = (GlBuffer*)buffer->device;
    FREE(gl->memory);
    gl->memory = nullptr;
}

void CGlBufferDevice::EnableVertexAttribArray(uint32_t index) { glEnableVertexAttribArray(index); }

void CGlBufferDevice::VertexAttribPointer(uint32_t index, uint32_t size, uint32_t type, uint32_t normalized,
                                          uint32_t stride, uintptr_t pointer)
{
    glVertexAttribPointer(index, (GLint)size, type, normalized ? GL_TRUE : GL_FALSE, (GLsizei)stride,
                          (const void*)pointer);
}

void CGlBufferDevice::BindArray(uint32_t array)
{
    // Zero counts as already bound after ForgetArray, so BindArray(0) then makes no GL call.
    if (array == m_activeArray)
        return;
    glBindVertexArray(array);
    m_activeArray = array;
}

void* IGlBufferLock(DdiBufferAllocator* allocator, DdiBufferAlloc* alloc)
{
    ASSERT(alloc);
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    DdiBuffer* buffer = alloc->buffer;
    ASSERT(buffer);
    GlBuffer* gl = (GlBuffer*)buffer->device;
    // The shadow spans the whole buffer, not one allocation: with offset 4096 the caller writes
    // from memory + 4096.
    if (!gl->memory)
        gl->memory = (uint8_t*)ALLOC(gl->capacity);
    buffer->lastLockFrame = allocator->frame;
    return gl->memory + alloc->offset;
}

void IGlBufferUpload(DdiBufferAlloc* alloc)
{
    ASSERT(alloc);
    DdiBuffer* buffer = alloc->buffer;
    ASSERT(buffer);
    GlBuffer* gl = (GlBuffer*)buffer->device;
    ASSERT_TEXT(gl->memory, "buffer->memory");
    glBindBuffer(gl->target, gl->name);
    glBufferSubData(gl->target, alloc->offset, alloc->used, gl->memory + alloc->offset);
    // Once the shadow is freed here, the pointer that IGlBufferLock returned is dead.
    if (!gl->dynamic && alloc->offset == 0 && alloc->size == gl->capacity)
    {
        FREE(gl->memory);
        gl->memory = nullptr;
    }
}

void IGlBufferBind(CGlBufferDevice* device, DdiBufferAllocator* allocator, GlGeosetArray* array,
                   DdiBufferAlloc* vertexAlloc, DdiBufferAlloc* indexAlloc)
{
    ASSERT_TEXT(allocator, "context->bufferAllocator");
    ASSERT_TEXT(array->array, "array->array");
    ASSERT_TEXT(vertexAlloc->guardValue == BUFFER_GUARD_VALUE, "vertexAlloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERT(vertexAlloc->buffer);
    IDdiBufferTouch(allocator, vertexAlloc->buffer);
    if (indexAlloc)
    {
        ASSERT_TEXT(indexAlloc->guardValue == BUFFER_GUARD_VALUE, "indexAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERT(indexAlloc->buffer);
        IDdiBufferTouch(allocator, indexAlloc->buffer);
    }
    device->BindArray(array->array);
    // Records are compared by address, so whoever releases one must clear boundVertex and
    // boundIndex, or a reused record would pass for bound.
    if (array->boundVertex != vertexAlloc)
    {
        const GlBuffer* gl = (const GlBuffer*)vertexAlloc->buffer->device;
        // Attribute pointers capture the buffer bound at the time they are set, so this bind must
        // precede IGlFvfSet.
        glBindBuffer(GL_ARRAY_BUFFER, gl->name);
        IGlFvfSet(device, (GrFvf)vertexAlloc->fvf, vertexAlloc->offset);
        array->boundVertex = vertexAlloc;
    }
    // Without an index allocation the old element binding stays, which glDrawArrays ignores.
    if (indexAlloc && array->boundIndex != indexAlloc)
    {
        const GlBuffer* gl = (const GlBuffer*)indexAlloc->buffer->device;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->name);
        array->boundIndex = indexAlloc;
    }
}

void IGlBufferFreeGeoset(DdiBufferAllocator* allocator, GlGeosetArray* array)
{
    for (DdiBufferAlloc** slot : {&array->cachedLines, &array->cachedIndex, &array->cachedVertex})
    {
        if (!*slot)
            continue;
        // Without an allocator the slots are just emptied.
        if (allocator)
            IDdiBufferQueueRelease(allocator, *slot);
        *slot = nullptr;
    }
    array->boundVertex = array->boundIndex = nullptr;
}

void IGlBufferDeleteArrays(CGlBufferDevice* device, GlGeosetArray* arrays, unsigned count)
{
    // An entry without a name belongs to an id that was skipped when the table grew.
    for (unsigned i = 0; i < count; ++i)
        if (arrays[i].array)
            glDeleteVertexArrays(1, &arrays[i].array);
    // The cached name may be one just deleted, and GL may hand that name out again.
    device->ForgetArray();
    glBindVertexArray(0);
}

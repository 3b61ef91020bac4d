// GL buffers under the shared allocator on a real context: what is uploaded is what the buffer
// holds, the shadow of a static dedicated buffer goes after its upload, and binding points the
// attributes at the allocation.
#include "Engine/Gr/Gles3/GlBuffer.h"

#include "Engine/Gr/GrFvf.h"
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

#include <GLES3/gl3.h>
#include <cstring>

namespace
{

std::vector<uint8_t> Pattern(uint32_t bytes, uint8_t seed)
{
    std::vector<uint8_t> out(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        out[i] = (uint8_t)(i * 7 + seed + (i >> 8));
    return out;
}

std::vector<uint8_t> BufferBytes(const DdiBufferAlloc* alloc)
{
    const GlBuffer* gl = (const GlBuffer*)alloc->buffer->device;
    glBindBuffer(GL_COPY_READ_BUFFER, gl->name);
    const void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, alloc->offset, alloc->used, GL_MAP_READ_BIT);
    std::vector<uint8_t> out;
    if (mapped)
        out.assign((const uint8_t*)mapped, (const uint8_t*)mapped + alloc->used);
    glUnmapBuffer(GL_COPY_READ_BUFFER);
    return out;
}

class GlBufferTest : public GlesDeviceTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Open(), DDI_OK);
        glGenVertexArrays(1, &m_array.array);
        m_device.BindArray(m_array.array);
    }
    void TearDown() override
    {
        IDdiBufferDestroyAll(m_allocator, &m_device);
        IGlBufferDeleteArrays(&m_device, &m_array, 1);
        GlesDeviceTest::TearDown();
    }
    DdiBufferAlloc* Upload(bool isVertex, uint32_t stride, uint32_t count, uint8_t seed, bool dynamic = false)
    {
        DdiBufferAlloc* alloc = IDdiBufferAlloc(m_allocator, &m_device, isVertex, stride, count, dynamic);
        const std::vector<uint8_t> bytes = Pattern(stride * count, seed);
        memcpy(IGlBufferLock(m_allocator, alloc), bytes.data(), bytes.size());
        IGlBufferUpload(alloc);
        return alloc;
    }

    CGlBufferDevice m_device;
    DdiBufferAllocator* m_allocator = IDdiBufferCreateAllocator();
    GlGeosetArray m_array = {};
};

} // namespace

TEST_F(GlBufferTest, UploadsLandAndOnlyStaticDedicatedShadowsAreFreed)
{
    struct Case
    {
        const char* name;
        bool isVertex;
        uint32_t stride, count;
        bool dynamic;
        bool shadowKept;
    };
    const Case cases[] = {
        {"static dedicated vertices", true, 20, 10000, false, false},
        {"static shared vertices", true, 12, 100, false, true},
        {"dynamic dedicated vertices", true, 16, 20000, true, true},
        {"static shared indices", false, 2, 300, false, true},
    };
    uint8_t seed = 1;
    for (const Case& c : cases)
    {
        DdiBufferAlloc* alloc = Upload(c.isVertex, c.stride, c.count, seed);
        if (c.dynamic)
        {
            // A dynamic buffer keeps its shadow for the next frame's fill.
            IDdiBufferQueueRelease(m_allocator, alloc);
            alloc = Upload(c.isVertex, c.stride, c.count, seed, true);
        }
        const GlBuffer* gl = (const GlBuffer*)alloc->buffer->device;
        EXPECT_EQ(gl->memory != nullptr, c.shadowKept) << c.name;
        EXPECT_EQ(gl->target, c.isVertex ? (uint32_t)GL_ARRAY_BUFFER : (uint32_t)GL_ELEMENT_ARRAY_BUFFER) << c.name;
        EXPECT_EQ(BufferBytes(alloc), Pattern(c.stride * c.count, seed)) << c.name;
        ++seed;
    }
    // A second allocation in the shared buffer uploads beside the first without disturbing it.
    DdiBufferAlloc* first = Upload(true, 8, 50, 40);
    DdiBufferAlloc* second = Upload(true, 8, 50, 41);
    ASSERT_EQ(first->buffer, second->buffer);
    EXPECT_EQ(BufferBytes(first), Pattern(400, 40));
    EXPECT_EQ(BufferBytes(second), Pattern(400, 41));
    // A later lock of a buffer whose shadow went makes a fresh one.
    DdiBufferAlloc* dedicated = Upload(true, 4, 50000, 9);
    EXPECT_EQ(((const GlBuffer*)dedicated->buffer->device)->memory, nullptr);
    EXPECT_NE(IGlBufferLock(m_allocator, dedicated), nullptr);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlBufferTest, BindPointsAttributesAtTheAllocationOnceAndTheElementsAtItsBuffer)
{
    Upload(true, 12, 3, 0); // something before, so the next vertices sit at an offset
    DdiBufferAlloc* vertices = Upload(true, 16, 3, 5);
    vertices->fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE;
    DdiBufferAlloc* indices = Upload(false, 2, 3, 6);
    ASSERT_NE(vertices->offset, 0u);

    IGlBufferBind(&m_device, m_allocator, &m_array, vertices, indices);
    GLint binding = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &binding);
    EXPECT_EQ((uint32_t)binding, ((const GlBuffer*)vertices->buffer->device)->name);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ((uintptr_t)pointer, vertices->offset);
    GLint stride = 0;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    EXPECT_EQ(stride, 16);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &binding);
    EXPECT_EQ((uint32_t)binding, ((const GlBuffer*)indices->buffer->device)->name);
    EXPECT_EQ(m_array.boundVertex, vertices);
    EXPECT_EQ(m_array.boundIndex, indices);

    // Binding the same geometry again leaves the attributes alone: moving attribute 0 by hand
    // shows whether they were respecified.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, (const void*)4);
    IGlBufferBind(&m_device, m_allocator, &m_array, vertices, indices);
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ((uintptr_t)pointer, 4u);
    EXPECT_EQ(vertices->buffer->lastUsedFrame, m_allocator->frame);
}

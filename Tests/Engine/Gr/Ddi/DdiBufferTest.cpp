// The buffer allocator's placement, release, retirement and rebuild rules over a fake device that
// records the buffers it made.
#include "Engine/Gr/Ddi/DdiBuffer.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

// What the allocator sees as an opaque device pointer. It stores the requested size but no memory
// of that size, so tests can ask for gigabytes.
struct FakeBuffer
{
    bool isVertex;
    uint32_t capacity;
    bool dynamic;
    unsigned discards = 0;
};

class CFakeBufferDevice final : public IDdiBufferDevice
{
public:
    // Buffers made and not yet destroyed; the mapped value carries no meaning, the key's presence
    // does.
    std::map<FakeBuffer*, bool> live;
    unsigned created = 0;
    // While true, CreateBuffer answers null, which is how a device failure is played.
    bool fail = false;

    void* CreateBuffer(bool isVertex, uint32_t capacity, bool dynamic) override
    {
        if (fail)
            return nullptr;
        FakeBuffer* buffer = new FakeBuffer{isVertex, capacity, dynamic};
        live[buffer] = true;
        ++created;
        return buffer;
    }
    void DestroyBuffer(void* device) override
    {
        live.erase((FakeBuffer*)device);
        delete (FakeBuffer*)device;
    }
    void PlacedInShared(DdiBuffer*) override {}
    // Counts discards on the buffer, which lets a test see that a rebuild reused the device buffer
    // and did not make a new one.
    void DiscardBuffer(DdiBuffer* buffer) override { ++((FakeBuffer*)buffer->device)->discards; }
};

class DdiBufferTest : public testing::Test
{
protected:
    // Runs for whichever allocator m_allocator points to at the end, so a test that replaces it
    // must first destroy the buffers of the old one, as the device outlives both.
    void TearDown() override
    {
        IDdiBufferDestroyAll(m_allocator, &m_device);
        EXPECT_TRUE(m_device.live.empty());
    }
    DdiBufferAlloc* Alloc(uint32_t stride, uint32_t count, bool dynamic = false, bool isVertex = true)
    {
        return IDdiBufferAlloc(m_allocator, &m_device, isVertex, stride, count, dynamic);
    }
    // Each call ends one frame. Dynamic allocations, queued releases, retirement and rebuilds take
    // effect there, not at the moment a test asks for them.
    void EndFrames(unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
            IDdiBufferFrameEnd(m_allocator, &m_device);
    }

    CFakeBufferDevice m_device;
    DdiBufferAllocator* m_allocator = IDdiBufferCreateAllocator();
};

} // namespace

// The two requests sit on either side of the limit: 2 * 87,381 = 174,762 bytes gets a buffer of
// exactly its size, one byte less goes into a shared buffer. The second is an index request, so
// the sharing of index buffers is covered too.
TEST_F(DdiBufferTest, LargeRequestsGetTheirOwnBufferFromTwoThirdsOfTheSharedSize)
{
    DdiBufferAlloc* dedicated = Alloc(2, 87381); // 174,762 bytes
    DdiBufferAlloc* shared = Alloc(1, 174761, false, false);
    ASSERT_TRUE(dedicated && shared);
    EXPECT_EQ(dedicated->buffer->capacity, 174762u);
    EXPECT_EQ(dedicated->offset, 0u);
    EXPECT_EQ(shared->buffer->capacity, DDI_BUFFER_SHARED_SIZE);
    EXPECT_EQ(shared->buffer->cursor, 174761u);
    EXPECT_EQ(shared->buffer->isVertex, 0u);
}

// With the cursor at 4, a stride of 6 moves the start up to 6, the next multiple. The allocation
// is charged 2 bytes of padding plus 6 of data, 8 in all, which takes the cursor to 12. Starting
// on a multiple of the stride is what lets the offset be given as a whole element: 6 / 6 = 1.
TEST_F(DdiBufferTest, SharedPlacementPadsToTheStrideAndKeepsUsesApart)
{
    DdiBufferAlloc* first = Alloc(4, 1);
    DdiBufferAlloc* padded = Alloc(6, 1);
    ASSERT_TRUE(first && padded);
    EXPECT_EQ(padded->buffer, first->buffer);
    EXPECT_EQ(padded->offset, 6u);
    EXPECT_EQ(padded->size, 8u);
    EXPECT_EQ(first->buffer->cursor, 12u);
    EXPECT_EQ(first->buffer->used, 12u);
    uint32_t firstElement = 0, count = 0;
    IDdiBufferGetRange(padded, &firstElement, &count);
    EXPECT_EQ(firstElement, 1u);
    EXPECT_EQ(count, 1u);

    // Dynamic, index and vertex requests never share a buffer with static vertices.
    DdiBufferAlloc* dynamic = Alloc(4, 1, true);
    // A type and a usage each have their own shared buffers, so these two small requests open new
    // ones although the first buffer has plenty of room.
    DdiBufferAlloc* indices = Alloc(2, 3, false, false);
    EXPECT_NE(dynamic->buffer, first->buffer);
    EXPECT_NE(indices->buffer, first->buffer);
    EXPECT_NE(indices->buffer, dynamic->buffer);
    // A request that no longer fits opens a new shared buffer, placed first in its list.
    DdiBufferAlloc* big = Alloc(4, 174760 / 4);
    // Each request is 174,760 bytes, just under the limit for a buffer of its own. The first ends
    // at 12 + 174,760 = 174,772; the second would end at 349,532, past the shared size.
    DdiBufferAlloc* overflow = Alloc(4, 174760 / 4);
    EXPECT_EQ(big->buffer, first->buffer);
    EXPECT_NE(overflow->buffer, first->buffer);
    EXPECT_EQ(overflow->offset, 0u);
    EXPECT_EQ(m_allocator->vertexShared.Head(), overflow->buffer);
}

TEST_F(DdiBufferTest, DynamicAllocationsGoAtFrameEndAndTheirBufferRefillsFromZero)
{
    DdiBufferAlloc* dynamic = Alloc(16, 10, true);
    // The pointer is saved because the allocation record does not outlast the frame, while its
    // shared buffer does.
    DdiBuffer* buffer = dynamic->buffer;
    EXPECT_EQ(buffer->cursor, 160u);
    EndFrames(1);
    EXPECT_TRUE(m_allocator->allocList.IsEmpty());
    EXPECT_EQ(buffer->cursor, 0u);
    EXPECT_EQ(buffer->used, 0u);
    EXPECT_EQ(Alloc(16, 1, true)->offset, 0u);

    // A dedicated dynamic buffer goes with its allocation.
    Alloc(4, 50000, true);
    // 50,000 * 4 = 200,000 bytes is above the sharing limit. The count therefore includes a buffer
    // of its own, and exactly that one must go while the shared buffer stays.
    const size_t before = m_device.live.size();
    EndFrames(1);
    EXPECT_EQ(m_device.live.size(), before - 1);
}

TEST_F(DdiBufferTest, BuffersIdleForMoreThan600FramesAreRetired)
{
    struct Case
    {
        unsigned idleFrames; // frames after the one that bound it
        bool survives;
    };
    for (const Case c : {Case{600, true}, Case{601, false}})
    {
        DdiBufferAlloc* alloc = Alloc(4, 4);
        DdiBuffer* buffer = alloc->buffer;
        IDdiBufferTouch(m_allocator, buffer);
        // The first frame end closes the frame that touched the buffer; the idle frames are
        // counted after it. 600 of them leave the buffer alive, the 601st retires it.
        EndFrames(1 + c.idleFrames);
        // The record outlives a retired buffer and merely stops pointing to it, so owners must
        // look at the buffer field before use.
        EXPECT_EQ(alloc->buffer == buffer, c.survives) << c.idleFrames;
        EXPECT_EQ(m_device.live.size(), c.survives ? 1u : 0u) << c.idleFrames;
        // Lets the record go and idles long enough to retire a surviving buffer, so that the
        // second case starts with none.
        IDdiBufferQueueRelease(m_allocator, alloc);
        EndFrames(601);
    }
}

// Both cases fill 200,000 bytes of one buffer and then release the larger part. With 60,000 live
// bytes the buffer is rebuilt, with 65,536 it is kept as it was.
TEST_F(DdiBufferTest, MostlyGarbageStaticBuffersAreRebuilt)
{
    struct Case
    {
        uint32_t live;
        bool rebuilt;
    };
    for (const Case c : {Case{60000, true}, Case{65536, false}})
    {
        DdiBufferAlloc* kept = Alloc(4, c.live / 4);
        DdiBufferAlloc* garbage = Alloc(4, (200000 - c.live) / 4);
        DdiBuffer* buffer = kept->buffer;
        ASSERT_EQ(garbage->buffer, buffer);
        // The release is only queued: the garbage still counts as used until the frame ends.
        IDdiBufferQueueRelease(m_allocator, garbage);
        EndFrames(1);
        // A rebuild cuts the surviving allocation loose with a null buffer; its owner has to
        // allocate and fill again.
        EXPECT_EQ(kept->buffer == nullptr, c.rebuilt) << c.live;
        EXPECT_EQ(((FakeBuffer*)buffer->device)->discards, c.rebuilt ? 1u : 0u) << c.live;
        EXPECT_EQ(buffer->cursor, c.rebuilt ? 0u : 200000u) << c.live;
        EXPECT_EQ(buffer->used, c.rebuilt ? 0u : c.live) << c.live;
        // The orphaned record stays live until its owner lets it go.
        EXPECT_EQ(kept->guardValue, BUFFER_GUARD_VALUE);
        IDdiBufferQueueRelease(m_allocator, kept);
        EndFrames(1);
        // The cursor and used bytes of the first case would spoil the sums of the second, so each
        // case gets a new allocator.
        IDdiBufferDestroyAll(m_allocator, &m_device);
        m_allocator = IDdiBufferCreateAllocator();
    }
}

// 0xFFFFFFFF + 1 wraps to 0, and the counter must then go on to 1. The two failed requests cover
// both paths: 16 bytes asks for a shared buffer, 400,000 bytes for one of its own. Neither may
// leave a record behind.
TEST_F(DdiBufferTest, FrameCounterSkipsZeroAndFailedCreationAnswersNull)
{
    m_allocator->frame = 0xFFFFFFFF;
    EndFrames(1);
    EXPECT_EQ(m_allocator->frame, 1u);
    m_device.fail = true;
    EXPECT_EQ(Alloc(4, 4), nullptr);
    EXPECT_EQ(Alloc(4, 100000), nullptr);
    EXPECT_TRUE(m_allocator->allocList.IsEmpty());
}

TEST_F(DdiBufferTest, SizesBeyond32BitsAreRefusedWithALogLine)
{
    LogQueue* log = LogQueueCreate(0);
    EXPECT_EQ(Alloc(32, 0x8000000), nullptr); // 2^32 bytes would wrap to 0
    // The refusal must come before the device is asked, since a size wrapped to 0 would look like
    // a tiny request.
    EXPECT_EQ(m_device.created, 0u);
    EXPECT_TRUE(m_allocator->allocList.IsEmpty());
    int severity = -1;
    const char16_t* text = LogQueueRead(log, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text),
              u"Buffer allocation of 134217728 elements of 32 bytes refused: larger than 4 GB");
    EXPECT_EQ(severity, LOG_ERROR);
    LogQueueDestroy(log);
    // The largest size that fits is still asked of the device.
    DdiBufferAlloc* largest = Alloc(1, 0xFFFFFFFF);
    // 0xFFFFFFFF elements of 1 byte are 2^32 - 1 bytes, the last size that does not wrap.
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->buffer->capacity, 0xFFFFFFFFu);
}

// Each triangle gets one key from its three vertex depths, and the triangles are reordered with
// the largest key first. The flag selects the key: minimum, sum or maximum.
TEST(DdiBufferSort, TrianglesGoBackToFrontByTheirKey)
{
    // Vertex depths; triangle A (0,1,2), B (3,4,5), C (2,4,6).
    const float depths[] = {1, 9, 2, 5, 5, 5, 0};
    struct Case
    {
        uint32_t flag;
        std::vector<uint16_t> sorted;
    };
    const Case cases[] = {
        {0x20000, {3, 4, 5, 0, 1, 2, 2, 4, 6}},  // minimum: B 5, A 1, C 0
        {0x40000, {3, 4, 5, 0, 1, 2, 2, 4, 6}},  // sum: B 15, A 12, C 7
        {0x80000, {0, 1, 2, 2, 4, 6, 3, 4, 5}},  // maximum: A 9, C 5, B 5 (tie by first index)
        {0xA0000, {3, 4, 5, 0, 1, 2, 2, 4, 6}},  // minimum wins over maximum
    };
    for (const Case& c : cases)
    {
        // The starting order is A, C, B, which differs from the order expected in each case, so a
        // sort that does nothing fails.
        std::vector<uint16_t> indices = {0, 1, 2, 2, 4, 6, 3, 4, 5};
        // 9 is the number of indices, not of triangles; 7 is the number of depths, the bound for
        // reading them.
        IDdiBufferSortTriangles(indices.data(), 9, depths, 7, c.flag);
        EXPECT_EQ(indices, c.sorted) << std::hex << c.flag;
    }
    // A lone triangle comes back as it was, its own vertex order included; turning the order round
    // would flip its winding.
    std::vector<uint16_t> one = {2, 1, 0};
    IDdiBufferSortTriangles(one.data(), 3, depths, 7, 0x80000);
    EXPECT_EQ(one, (std::vector<uint16_t>{2, 1, 0}));
    // An index past the depths reads 0 instead of running off the array.
    std::vector<uint16_t> wild = {0, 1, 2, 900, 901, 902};
    // The first triangle has the key 9 and the second 0, so the order stays.
    IDdiBufferSortTriangles(wild.data(), 6, depths, 7, 0x80000);
    EXPECT_EQ(wild, (std::vector<uint16_t>{0, 1, 2, 900, 901, 902}));
}

// Chunk record streams: headers in the three stages, bounds that are never read past, and the
// writer's placeholder and patch.
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

using ChunkBytes = std::vector<uint8_t>;

// One input for both readers. The expected result is that of the tagged read; the untagged read's
// is worked out in the loop, because it has no tag to mismatch.
struct ReadCase
{
    const char* what;
    unsigned stage;
    ChunkBytes bytes;
    unsigned expectedTag;
    bool result;
    // Also holds when the read fails: a complete header is consumed even if its tag or length is
    // refused.
    size_t advance; // bytes the cursor moved
    uint32_t length;
};

} // namespace

// Raw and bloated headers are a tag byte plus a 32-bit little-endian length, 5 bytes in all; a
// stripped header is the tag alone. A header that is cut short leaves the cursor where it was. The
// length 0xffffffff has to be refused against the single byte left, where a 32-bit addition could
// wrap.
TEST(MsChunk, ReadTagBoundsAndCursor)
{
    const ReadCase cases[] = {
        {"exactly a header, length 0", MAP_STAGE_BLOATED, {7, 0, 0, 0, 0}, 7, true, 5, 0},
        {"data fits", MAP_STAGE_RAW, {7, 2, 0, 0, 0, 9, 9}, 7, true, 5, 2},
        {"length past the end", MAP_STAGE_BLOATED, {7, 3, 0, 0, 0, 9, 9}, 7, false, 5, 3},
        {"huge length", MAP_STAGE_BLOATED, {7, 0xff, 0xff, 0xff, 0xff, 9}, 7, false, 5, 0xffffffff},
        {"mismatched tag", MAP_STAGE_BLOATED, {8, 0, 0, 0, 0}, 7, false, 5, 0},
        {"mismatched tag, stripped", MAP_STAGE_STRIP, {8, 1}, 7, false, 1, 0},
        {"matching tag, stripped", MAP_STAGE_STRIP, {7}, 7, true, 1, 0},
        {"short header", MAP_STAGE_BLOATED, {7, 0, 0, 0}, 7, false, 0, 0},
        {"empty, bloated", MAP_STAGE_BLOATED, {}, 7, false, 0, 0},
        {"empty, raw", MAP_STAGE_RAW, {}, 7, false, 0, 0},
        {"empty, stripped", MAP_STAGE_STRIP, {}, 7, false, 0, 0},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint8_t* start = c.bytes.data();
        const uint8_t* cursor = start;
        uint32_t length = 0;
        const bool stripped = c.stage == MAP_STAGE_STRIP;
        // Stripped records carry no length, and asking for one asserts, so null is passed for that
        // stage.
        EXPECT_EQ(MsChunkReadTag(c.stage, &cursor, start + c.bytes.size(), c.expectedTag, stripped ? nullptr : &length),
                  c.result);
        EXPECT_EQ((size_t)(cursor - start), c.advance);
        // The length is expected even when it runs past the end and the read fails, as with 3
        // declared and 2 present.
        if (!stripped && c.bytes.size() >= 5 && c.bytes[0] == c.expectedTag)
        {
            EXPECT_EQ(length, c.length);
        }

        // The untagged read agrees on the cursor and the bounds.
        cursor = start;
        uint32_t tag = 0;
        // Success needs a whole header and, unless stripped, data that fits. The test on advance
        // comes first because size - 5 would wrap for a shorter input. A mismatched tag such as
        // {8, 0, 0, 0, 0} succeeds here.
        EXPECT_EQ(MsChunkReadNext(c.stage, &cursor, start + c.bytes.size(), &tag, nullptr),
                  c.advance > 0 && (stripped || c.length <= c.bytes.size() - 5));
        EXPECT_EQ((size_t)(cursor - start), c.advance);
    }
}

TEST(MsChunk, SkipStepsOverWholeRecords)
{
    const ChunkBytes bytes = {1, 2, 0, 0, 0, 5, 6, 2, 9, 0, 0, 0, 1};
    const uint8_t* cursor = bytes.data();
    const uint8_t* end = bytes.data() + bytes.size();
    EXPECT_TRUE(MsChunkSkip(MAP_STAGE_BLOATED, &cursor, end));
    // 5 header bytes plus 2 of data.
    EXPECT_EQ(cursor, bytes.data() + 7);
    EXPECT_FALSE(MsChunkSkip(MAP_STAGE_BLOATED, &cursor, end)); // declares 9 bytes, holds 1
    // Three bytes remain from offset 10, too few for a header, so the cursor must stay put.
    const uint8_t* shortCursor = bytes.data() + 10;
    EXPECT_FALSE(MsChunkSkip(MAP_STAGE_RAW, &shortCursor, end));
    EXPECT_EQ(shortCursor, bytes.data() + 10);
}

TEST(MsChunk, WriteAndPatch)
{
    TArray<uint8_t> out;
    out.Add(0xAA);
    uint32_t offset = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, 7, 0, &offset, &out);
    // The offset is that of the length field: 0xAA is at 0, the tag at 1, the length at 2 to 5.
    EXPECT_EQ(offset, 2u);
    for (uint8_t b : {1, 2, 3})
        out.Add(b);
    // The length is taken from the array's end: 9 bytes less the 6 up to the end of the field
    // gives 3. Patch only after all data has been added.
    MsChunkPatchLength(MAP_STAGE_BLOATED, offset, &out);
    EXPECT_EQ(ChunkBytes(out.begin(), out.end()), (ChunkBytes{0xAA, 7, 3, 0, 0, 0, 1, 2, 3}));

    TArray<uint8_t> stripped;
    offset = 99;
    MsChunkWriteTag(MAP_STAGE_STRIP, 7, 0, &offset, &stripped);
    for (uint8_t b : {1, 2, 3})
        stripped.Add(b);
    // With no length field to patch, the caller's offset is left untouched.
    EXPECT_EQ(offset, 99u);
    EXPECT_EQ(ChunkBytes(stripped.begin(), stripped.end()), (ChunkBytes{7, 1, 2, 3}));
}

// A tag must fit one byte, and a stripped record has no length to return, skip by or patch.
TEST(MsChunkDeath, MisuseAsserts)
{
    const uint8_t byte = 7;
    const uint8_t* cursor = &byte;
    uint32_t length;
    TArray<uint8_t> out;
    EXPECT_ASSERT(MsChunkReadTag(MAP_STAGE_BLOATED, &cursor, &byte + 1, 256, nullptr), "tag < 256");
    EXPECT_ASSERT(MsChunkReadTag(MAP_STAGE_STRIP, &cursor, &byte + 1, 7, &length), "bytes == NULL");
    EXPECT_ASSERT(MsChunkSkip(MAP_STAGE_STRIP, &cursor, &byte + 1), "stage != MAP_STAGE_STRIP");
    EXPECT_ASSERT(MsChunkPatchLength(MAP_STAGE_STRIP, 0, &out), "stage != MAP_STAGE_STRIP");
}

// ---- Progress -----------------------------------------------------------------------------------

namespace
{

std::vector<float> s_reports;

// The user value must arrive unchanged, so each MsProgressInit that installs this callback passes
// 77.
void Record(uint32_t zero, uintptr_t user, float value)
{
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(user, 77u);
    s_reports.push_back(value);
}

} // namespace

TEST(MsProgress, NestedSharesReportTheirEnds)
{
    MsProgress p;
    s_reports.clear();
    MsProgressInit(&p, Record, 77);
    MsProgressBeginTask(&p, 0.25f);
    MsProgressEndTask(&p);
    EXPECT_EQ(s_reports, std::vector<float>{0.25f});
    // The bottom range stays on the stack after the last task ends.
    EXPECT_EQ(p.m_tasks.Count(), 1u);

    s_reports.clear();
    MsProgressInit(&p, Record, 77);
    // A nested cost is a share of its parent: 0.5 of 0.5 ends at 0.25, then the outer task ends at
    // 0.5.
    MsProgressBeginTask(&p, 0.5f);
    MsProgressBeginTask(&p, 0.5f);
    MsProgressEndTask(&p);
    MsProgressEndTask(&p);
    EXPECT_EQ(s_reports, (std::vector<float>{0.25f, 0.5f}));

    s_reports.clear();
    MsProgressInit(&p, Record, 77);
    MsProgressBeginTask(&p, 0.5f);
    // Half of a 0.5 task reports 0.25 at once.
    MsProgressSetFraction(&p, 0.5f);
    EXPECT_EQ(p.current, 0.0f);
    MsProgressEndTask(&p);
    EXPECT_EQ(s_reports, (std::vector<float>{0.25f, 0.5f}));

    // n equal shares of 1/n cover the whole range; a cost of exactly 1 is allowed.
    MsProgressInit(&p, nullptr, 0);
    const float share = 1.0f / 19.0f;
    for (int i = 0; i < 19; ++i)
    {
        MsProgressBeginTask(&p, share);
        MsProgressEndTask(&p);
    }
    EXPECT_NEAR(p.value, 1.0f, 1e-5f);
    MsProgressBeginTask(&p, 1.0f);
}

TEST(MsProgressDeath, BottomRangeAndCostAssert)
{
    MsProgress p;
    MsProgressInit(&p, nullptr, 0);
    // Only the bottom range is on the stack here, and that one may not be ended.
    EXPECT_ASSERT(MsProgressEndTask(&p), "m_tasks.Count() > 1");
    EXPECT_ASSERT(MsProgressBeginTask(&p, 1.5f), "cost <= 1.0f");
}

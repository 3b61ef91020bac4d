// The height, shadow and packed-list codecs against streams of the test-side encoder: coefficient
// blocks decode to their direct inverse (DC, escapes, widths), truncated streams fail cleanly,
// shadow runs follow the format's examples and never write past a row, packed lists read and
// refuse a width of 0.
#include "Engine/Map/Terrain/TrnCodec.h"

#include "Base/Rtl/Endian.h"
#include "Tests/Support/TerrainWriter.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using terrainfile::Block;
using terrainfile::ChunkBlocks;

float FloatAt(const TArray<uint8_t>& out, size_t index)
{
    const uint32_t bits = LeLoad32(out.Ptr() + 4 * index);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Chunks of blocks: the format's cases in the first blocks, random small ones after.
std::vector<ChunkBlocks> CaseChunks(unsigned count)
{
    TestRng rng(1038);
    std::vector<ChunkBlocks> chunks(count);
    for (ChunkBlocks& chunk : chunks)
        for (Block& b : chunk)
        {
            b[0] = (int32_t)(rng.Next() % 2000) - 1000;
            for (int k = 1; k < 16; ++k)
                b[k] = (int32_t)(rng.Next() % 41) - 20;
        }
    ChunkBlocks& c = chunks[0];
    c[0] = Block{100};                            // DC alone: 100 everywhere
    c[1] = Block{0, 0, 0, 0, 1};                  // M[1][0] = 1: -1 in rows 0-1, +1 in rows 2-3
    c[2] = Block{0, -512, 510, 511, -513, 3000, -3000, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // edges and escapes
    c[3] = Block{-30000};                         // with c[4] the DC spans 16 bits
    c[4] = Block{30000};
    return chunks;
}

std::vector<uint8_t> Encode(const std::vector<ChunkBlocks>& chunks)
{
    terrainfile::BitWriter w;
    for (const ChunkBlocks& chunk : chunks)
        terrainfile::PutHeightChunk(w, chunk);
    return w.bytes;
}

} // namespace

TEST(TrnCodecHeight, BlocksDecodeToTheirDirectInverse)
{
    // Two chunks side by side: the second's tile follows the first's.
    const std::vector<ChunkBlocks> chunks = CaseChunks(2);
    const std::vector<uint8_t> stream = Encode(chunks);
    const uint8_t* cursor = stream.data();
    TArray<uint8_t> out;
    ASSERT_TRUE(TrnCodecHeightDecode(64, 32, &cursor, stream.data() + stream.size(), &out));
    EXPECT_EQ(cursor, stream.data() + stream.size());
    ASSERT_EQ(out.Count(), 64u * 32 * 4);
    for (unsigned chunk = 0; chunk < 2; ++chunk)
        for (unsigned b = 0; b < 64; ++b)
        {
            const Block samples = terrainfile::InverseBlock(chunks[chunk][b]);
            for (unsigned i = 0; i < 16; ++i)
            {
                const unsigned x = (b % 8) * 4 + i % 4, y = (b / 8) * 4 + i / 4;
                ASSERT_EQ(FloatAt(out, chunk * 1024 + y * 32 + x), (float)samples[i]) << chunk << " " << b << " " << i;
            }
        }
    // The format's own examples, read back from the first chunk's tile.
    EXPECT_EQ(FloatAt(out, 0), 100.0f);
    EXPECT_EQ(FloatAt(out, 3 * 32 + 3), 100.0f);
    EXPECT_EQ(FloatAt(out, 4), -1.0f);      // block 1, row 0
    EXPECT_EQ(FloatAt(out, 32 + 7), -1.0f); // row 1
    EXPECT_EQ(FloatAt(out, 64 + 4), 1.0f);  // row 2
    EXPECT_EQ(FloatAt(out, 96 + 7), 1.0f);  // row 3
}

TEST(TrnCodecHeight, TruncatedStreamsFailWithoutReadingPastThem)
{
    const std::vector<uint8_t> stream = Encode(CaseChunks(1));
    // The format notices a stream that ends before a coefficient starts; the last cut leaves
    // out more bits than the longest coefficient takes (18 + 13).
    for (size_t cut : {(size_t)0, (size_t)3, (size_t)5, (size_t)40, stream.size() / 2, stream.size() - 5})
    {
        SCOPED_TRACE(cut);
        // The cut data lies at the end of its own block, so that a read past it is seen.
        std::vector<uint8_t> data(stream.begin(), stream.begin() + (ptrdiff_t)cut);
        const uint8_t* cursor = data.data();
        TArray<uint8_t> out;
        EXPECT_FALSE(TrnCodecHeightDecode(32, 32, &cursor, data.data() + data.size(), &out));
        EXPECT_LE(cursor, data.data() + data.size());
    }
}

TEST(TrnCodecShadow, RunsFollowTheFormat)
{
    struct Case
    {
        const char* name;
        unsigned bits;
        std::vector<unsigned> ones; // ranges [first, last) of set bits
        std::vector<uint8_t> runs;
    } cases[] = {
        {"0-bits, 1-bits, 0-bits", 8, {3, 6}, {3, 3, 2}},
        {"starting with 1-bits", 8, {0, 4}, {0, 4, 4}},
        {"300 zeros", 300, {}, {255, 46}},
        {"508 zeros", 508, {}, {255, 254}},
        {"254 ones", 254, {0, 254}, {0, 254}},
        {"8 zeros", 8, {}, {8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> row((c.bits + 7) / 8, 0);
        for (size_t i = 0; i < c.ones.size(); i += 2)
            for (unsigned b = c.ones[i]; b < c.ones[i + 1]; ++b)
                row[b / 8] |= (uint8_t)(0x80 >> (b % 8));
        uint8_t encoded[16];
        size_t length = 0;
        ASSERT_TRUE(TrnCodecShadowEncode(row.data(), c.bits, (unsigned)row.size(), 1, encoded, sizeof encoded, &length));
        EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + length), c.runs);
        EXPECT_EQ(terrainfile::EncodeShadowRows(row.data(), c.bits, (unsigned)row.size(), 1), c.runs);

        std::vector<uint8_t> decoded(row.size(), 0xEE);
        const uint8_t* cursor = c.runs.data();
        ASSERT_TRUE(TrnCodecShadowDecode(c.runs.size(), &cursor, decoded.data(), c.bits, (unsigned)decoded.size(), 1));
        EXPECT_EQ(decoded, row);
        EXPECT_EQ(cursor, c.runs.data() + c.runs.size());
    }
}

TEST(TrnCodecShadow, RowsThatDoNotAddUpFailInsideTheirRow)
{
    struct Case
    {
        const char* name;
        unsigned bits;
        std::vector<uint8_t> runs;
    } cases[] = {
        {"one bit too many", 300, {255, 47}},
        {"ends early", 300, {255}},
        // A 255 near the end of the row: the run would write 254 bits past it.
        {"255 past the end", 10, {4, 255, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const unsigned rowBytes = (c.bits + 7) / 8;
        std::vector<uint8_t> output(rowBytes + 40, 0xA5);
        const uint8_t* cursor = c.runs.data();
        EXPECT_FALSE(TrnCodecShadowDecode(c.runs.size(), &cursor, output.data(), c.bits, rowBytes, 1));
        for (size_t i = rowBytes; i < output.size(); ++i)
            ASSERT_EQ(output[i], 0xA5) << "byte " << i << " past the row";
    }
}

TEST(TrnCodecShadow, MasksRoundTripLikeTheTestEncoder)
{
    TestRng rng(6);
    const unsigned bits = 272, stride = 34, rows = 272;
    std::vector<uint8_t> mask(stride * rows);
    // Runs of random length, some longer than a run byte holds.
    unsigned value = 0;
    for (unsigned i = 0; i < bits * rows;)
    {
        const unsigned n = rng.Next() % 3 ? rng.Next() % 20 + 1 : rng.Next() % 700 + 1;
        for (unsigned k = 0; k < n && i < bits * rows; ++k, ++i)
            if (value)
                mask[(i / bits) * stride + (i % bits) / 8] |= (uint8_t)(0x80 >> (i % 8));
        value ^= 1;
    }
    const std::vector<uint8_t> expected = terrainfile::EncodeShadowRows(mask.data(), bits, stride, rows);
    std::vector<uint8_t> encoded(expected.size() + 16);
    size_t length = 0;
    ASSERT_TRUE(TrnCodecShadowEncode(mask.data(), bits, stride, rows, encoded.data(), encoded.size(), &length));
    encoded.resize(length);
    EXPECT_EQ(encoded, expected);
    // Too small an output: false, and nothing written past it.
    std::vector<uint8_t> small(expected.size() / 2 + 4, 0);
    small.back() = 0x77;
    EXPECT_FALSE(TrnCodecShadowEncode(mask.data(), bits, stride, rows, small.data(), small.size() - 1, &length));
    EXPECT_EQ(small.back(), 0x77);

    std::vector<uint8_t> decoded(mask.size());
    const uint8_t* cursor = expected.data();
    ASSERT_TRUE(TrnCodecShadowDecode(expected.size(), &cursor, decoded.data(), bits, stride, rows));
    EXPECT_EQ(decoded, mask);
}

TEST(TrnPackedList, ReadsCountsWidthsAndRefusesWidthZero)
{
    // c = 3, w = 2, values 1, 2, 3: 00000011 010 01 10 11 -> 0x03 0x4D 0x80.
    const std::vector<uint8_t> list = terrainfile::PackedList({1, 2, 3}, 2);
    ASSERT_EQ(list, (std::vector<uint8_t>{0x03, 0x4D, 0x80}));
    uint8_t values[TRN_PACKED_LIST_MAX];
    unsigned count = 0;
    const uint8_t* cursor = list.data();
    ASSERT_TRUE(TrnPackedListRead(&cursor, list.data() + list.size(), values, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::vector<uint8_t>(values, values + 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(cursor, list.data() + 3);

    const uint8_t empty[] = {0, 0xFF};
    cursor = empty;
    ASSERT_TRUE(TrnPackedListRead(&cursor, empty + 2, values, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(cursor, empty + 1) << "a zero count takes its one byte";

    const uint8_t widthZero[] = {0x02, 0x00, 0xFF};
    cursor = widthZero;
    EXPECT_FALSE(TrnPackedListRead(&cursor, widthZero + 3, values, &count));
    cursor = list.data();
    EXPECT_FALSE(TrnPackedListRead(&cursor, list.data() + 2, values, &count)) << "truncated";
}

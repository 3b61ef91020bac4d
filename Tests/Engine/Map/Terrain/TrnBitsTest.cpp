// The bit store and the Huffman coder: reads and alignment on known bytes, the writer against the
// test-side writer on random fields, the canonical code and direct table of a small description,
// and the descriptions refused before any table is built.
#include "Engine/Map/Terrain/TrnBits.h"

#include "Tests/Support/TerrainWriter.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TrnBitReader, ReadsAlignsAndCountsPositions)
{
    const uint8_t data[] = {0xA5, 0x0F};
    TrnBitReader r;
    TrnBitReaderOpen(&r, data, sizeof data);
    EXPECT_EQ(TrnBitRead(&r, 3), 0b101u);
    EXPECT_EQ(TrnBitPosition(&r), 1u);
    EXPECT_EQ(TrnBitRead(&r, 5), 0b00101u);
    EXPECT_EQ(TrnBitPosition(&r), 1u);

    TrnBitReaderOpen(&r, data, sizeof data);
    EXPECT_EQ(TrnBitRead(&r, 3), 0b101u);
    TrnBitAlign(&r);
    EXPECT_EQ(TrnBitRead(&r, 8), 0x0Fu);
    EXPECT_EQ(TrnBitPosition(&r), 2u);
    EXPECT_FALSE(TrnBitHasData(&r));
}

TEST(TrnBitReader, ReadsZerosPastTheEnd)
{
    const uint8_t data[] = {0xFF};
    TrnBitReader r;
    TrnBitReaderOpen(&r, data, sizeof data);
    EXPECT_EQ(TrnBitRead(&r, 4), 0xFu);
    EXPECT_TRUE(TrnBitHasData(&r));
    EXPECT_EQ(TrnBitRead(&r, 12), 0xF00u);
    EXPECT_FALSE(TrnBitHasData(&r));
    EXPECT_EQ(TrnBitRead(&r, 31), 0u);
    EXPECT_EQ(TrnBitPosition(&r), 1u);
}

TEST(TrnBitReader, FollowsTheTestWriterOverRandomFields)
{
    // Long enough for both refill paths (whole words and the last bytes).
    TestRng rng(38);
    std::vector<std::pair<unsigned, uint32_t>> fields;
    terrainfile::BitWriter w;
    for (int i = 0; i < 3000; ++i)
    {
        const unsigned n = 1 + rng.Next() % 31;
        const uint32_t v = rng.Next() & ((1u << n) - 1);
        fields.push_back({n, v});
        w.Put(n, v);
    }
    TrnBitReader r;
    TrnBitReaderOpen(&r, w.bytes.data(), w.bytes.size());
    size_t bits = 0;
    for (const auto& [n, v] : fields)
    {
        ASSERT_EQ(TrnBitPeek(&r, n), v);
        ASSERT_EQ(TrnBitRead(&r, n), v);
        bits += n;
        ASSERT_EQ(TrnBitPosition(&r), (bits + 7) / 8);
    }

    // The program's writer makes the same bytes.
    std::vector<uint8_t> out(w.bytes.size());
    TrnBitWriter tw;
    TrnBitWriterOpen(&tw, out.data(), out.size());
    for (const auto& [n, v] : fields)
        TrnBitWrite(&tw, n, v);
    TrnBitFlush(&tw);
    EXPECT_EQ(out, w.bytes);
}

TEST(TrnBitWriter, DropsWhatTheOutputCannotHold)
{
    uint8_t out[3] = {0, 0, 0};
    uint8_t guard = 0x5A;
    TrnBitWriter w;
    TrnBitWriterOpen(&w, out, 2);
    TrnBitWrite(&w, 20, 0xABCDE);
    TrnBitWrite(&w, 20, 0xFFFFF);
    TrnBitFlush(&w);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(guard, 0x5A);
}

TEST(TrnBitStoreDeathTest, MisuseAsserts)
{
    const uint8_t data[4] = {};
    TrnBitReader r;
    TrnBitReaderOpen(&r, data, sizeof data);
    EXPECT_ASSERT(TrnBitConsume(&r, 32), "bitCount < 8 * sizeof(dword)");
    uint8_t out[4];
    TrnBitWriter w;
    TrnBitWriterOpen(&w, out, sizeof out);
    EXPECT_ASSERT(TrnBitWrite(&w, 3, 8), "!(value & ~((1 << bitCount) - 1))");
}

namespace
{

// A description with counts {1: 0, 2: 3, 3: 2} of symbols 7, 3, 9, 1, 4 over an alphabet of 16.
std::vector<uint8_t> SmallDescription()
{
    terrainfile::BitWriter w;
    w.Put(4, 1);              // counts 2 bits wide
    for (unsigned c : {0, 3, 2})
        w.Put(2, c);
    for (unsigned s : {7, 3, 9, 1, 4})
        w.Put(4, s);
    w.Put(8, 0);
    return w.bytes;
}

} // namespace

TEST(TrnHuffman, BuildsCanonicalCodesAndTheDirectTable)
{
    const std::vector<uint8_t> bytes = SmallDescription();
    TrnBitReader r;
    TrnBitReaderOpen(&r, bytes.data(), bytes.size());
    TrnHuffmanCode code;
    TrnHuffmanDescribe(&code, 16, 3);
    ASSERT_TRUE(TrnHuffmanReadCode(&code, &r, 4));
    EXPECT_EQ(code.total, 5u);
    TrnHuffmanDecoder decoder;
    TrnHuffmanBuild(&decoder, &code);
    // 00, 01, 10 of length 2 cover 0x00-0x3F, 0x40-0x7F, 0x80-0xBF; 110 and 111 the rest.
    const struct
    {
        unsigned first, last, symbol, length;
    } ranges[] = {{0x00, 0x3F, 7, 2}, {0x40, 0x7F, 3, 2}, {0x80, 0xBF, 9, 2}, {0xC0, 0xDF, 1, 3}, {0xE0, 0xFF, 4, 3}};
    for (const auto& range : ranges)
        for (unsigned e = range.first; e <= range.last; ++e)
        {
            ASSERT_EQ(decoder.direct[e].symbol, range.symbol) << e;
            ASSERT_EQ(decoder.direct[e].length, range.length) << e;
        }

    // Decoding the codes in a row: 01 110 10 111 00.
    terrainfile::BitWriter w;
    w.Put(2, 1), w.Put(3, 6), w.Put(2, 2), w.Put(3, 7), w.Put(2, 0);
    TrnBitReaderOpen(&r, w.bytes.data(), w.bytes.size());
    for (unsigned expected : {3, 1, 9, 4, 7})
        EXPECT_EQ(TrnHuffmanDecode(&decoder, &r), expected);
}

TEST(TrnHuffman, LongCodesDecodeBitByBitAndUnknownBitsGiveZero)
{
    // One code of each length 1..11 and a last one of length 11: 0, 10, 110, ..., 11111111110,
    // 11111111111; an incomplete variant leaves the all-ones pattern to no code.
    for (bool complete : {true, false})
    {
        TrnHuffmanCode code;
        TrnHuffmanDescribe(&code, 64, 12);
        for (unsigned len = 1; len <= 11; ++len)
        {
            code.counts[len] = 1;
            code.symbols.Add(10 + len);
        }
        if (complete)
        {
            code.counts[11] = 2;
            code.symbols.Add(40);
        }
        code.total = code.symbols.Count();
        TrnHuffmanDecoder decoder;
        TrnHuffmanBuild(&decoder, &code);
        terrainfile::BitWriter w;
        w.Put(10, 0x3FE); // length 10: 1111111110
        w.Put(11, 0x7FF); // length 11, the second code (or none)
        w.Put(11, 0);
        TrnBitReader r;
        TrnBitReaderOpen(&r, w.bytes.data(), w.bytes.size());
        EXPECT_EQ(TrnHuffmanDecode(&decoder, &r), 20u);
        EXPECT_EQ(TrnHuffmanDecode(&decoder, &r), complete ? 40u : 0u);
    }
}

TEST(TrnHuffman, RefusesDescriptionsThatWouldLeaveItsTables)
{
    struct Case
    {
        const char* name;
        unsigned alphabet, maxLength, countWidth;
        std::vector<unsigned> counts, symbols;
        bool ok;
    } cases[] = {
        {"fits", 16, 3, 2, {0, 3, 2}, {7, 3, 9, 1, 4}, true},
        {"count field of 32 bits", 16, 3, 32, {0, 3, 2}, {7, 3, 9, 1, 4}, false},
        {"over-subscribed", 16, 3, 3, {1, 2, 2}, {1, 2, 3, 4, 5}, false},
        // 300 codes of length 8 would fill entries past the 256 of the direct table.
        {"over-subscribed direct table", 1024, 8, 9, {0, 0, 0, 0, 0, 0, 0, 300}, {}, false},
        {"more codes than symbols", 4, 3, 3, {0, 0, 5}, {0, 1, 2, 3, 0}, false},
        {"symbol outside the alphabet", 5, 3, 2, {0, 3, 2}, {0, 1, 2, 3, 7}, false},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.symbols.empty())
            for (unsigned i = 0; i < 300; ++i)
                c.symbols.push_back(i);
        terrainfile::BitWriter w;
        w.Put(6, c.countWidth - 1);
        // A count field of 32 bits is refused as soon as its width is read.
        if (c.countWidth < 32)
            for (unsigned count : c.counts)
                w.Put(c.countWidth, count);
        const unsigned symbolWidth = terrainfile::BitsFor(c.alphabet - 1);
        for (unsigned s : c.symbols)
            w.Put(symbolWidth, s);
        w.Put(16, 0xFFFF);
        TrnBitReader r;
        TrnBitReaderOpen(&r, w.bytes.data(), w.bytes.size());
        TrnHuffmanCode code;
        TrnHuffmanDescribe(&code, c.alphabet, c.maxLength);
        EXPECT_EQ(TrnHuffmanReadCode(&code, &r, 6), c.ok);
    }
}

TEST(TrnHuffman, FailsWhenTheStreamEndsInsideTheCounts)
{
    const uint8_t data[] = {0x10};
    TrnBitReader r;
    TrnBitReaderOpen(&r, data, sizeof data);
    TrnHuffmanCode code;
    TrnHuffmanDescribe(&code, 1024, 18);
    EXPECT_FALSE(TrnHuffmanReadCode(&code, &r, 8));
}

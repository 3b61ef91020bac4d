// The decoder on hand-assembled streams.
#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Log.h"
#include "Tests/Base/Compress/CmpTestStream.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class CmpDecode : public ::testing::Test
{
protected:
    void SetUp() override { LogResetForTests(); }
    void TearDown() override { LogResetForTests(); }
};

struct Decoded
{
    bool ok;
    Bytes out;
    bool logged; // "CmpDecompress(): corrupt data" at severity Error
};

Decoded Decode(const Bytes& stream, size_t outputBytes, const Bytes& old = {})
{
    if (stream.size() >= outputBytes)
    {
        ADD_FAILURE() << "a stream must be smaller than its output";
        return {false, {}, false};
    }
    LogQueue* reader = LogQueueCreate(0);
    Decoded d{false, Bytes(outputBytes, 0xCD), false};
    d.ok =
        CmpDecompress(d.out.data(), (unsigned)outputBytes, stream.data(), (unsigned)stream.size(),
                      old.empty() ? nullptr : old.data(), (unsigned)old.size());
    int severity;
    while (const char16_t* text = LogQueueRead(reader, &severity))
        d.logged = d.logged || (severity == LOG_ERROR &&
                                std::u16string(text) == u"CmpDecompress(): corrupt data");
    LogQueueDestroy(reader);
    return d;
}

// Literals 'a' to 'h' and 'Z' and the length codes 0-28; all distance codes.
std::vector<uint8_t> LettersAndLengths()
{
    std::vector<uint8_t> lengths(285, 0);
    for (unsigned c = 'a'; c <= 'h'; ++c)
        lengths[c] = 6;
    for (unsigned k = 256; k < 285; ++k)
        lengths[k] = 6;
    lengths['Z'] = 6;
    return lengths;
}
std::vector<uint8_t> SomeDistances()
{
    return std::vector<uint8_t>(32, 5);
}

} // namespace

TEST(CmpPairCode, HasTheDocumentedCodes)
{
    const TestCode& code = TestPairCode();
    struct Case
    {
        unsigned value, bits, code;
    } cases[] = {{8, 3, 0b111}, {9, 3, 0b110}, {10, 3, 0b101}, {0, 4, 0b1001}, {255, 16, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(code.lengths[c.value], c.bits) << c.value;
        EXPECT_EQ(code.values[c.value], c.code) << c.value;
    }
    uint64_t kraft = 0;
    for (unsigned v = 0; v < 256; ++v)
        kraft += (uint64_t)1 << (16 - code.lengths[v]);
    EXPECT_EQ(kraft, 1u << 16) << "the pair code is complete";
}

TEST_F(CmpDecode, LiteralThenOverlappingMatchRepeatsTheByte)
{
    const Bytes stream =
        TestStreamBuilder()
            .Block(TestLengths({{'a', 1}, {256 + 22, 1}}), TestLengths({{0, 1}, {1, 1}}))
            .Literal('a')
            .Match(99, 0)
            .Finish();
    const Decoded d = Decode(stream, 100);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.out, Bytes(100, 'a'));
}

std::string Repeat(const std::string& pattern, size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += pattern;
    s.resize(bytes);
    return s;
}

TEST_F(CmpDecode, MatchesCopyFromWithinTheOutput)
{
    struct Case
    {
        std::string prefix;
        unsigned length;
        uint32_t x; // distance - 1
        size_t outputBytes;
        std::string expect; // empty: corrupt
    } cases[] = {
        {"abc", 120, 2, 123, Repeat("abc", 123)},
        {"ab", 120, 1, 122, Repeat("ab", 122)}, // from the first byte
        {"abcdefgh", 120, 7, 128, Repeat("abcdefgh", 128)},
        {"abcdefgh", 120, 4, 128, "abc" + Repeat("defgh", 125)},
        {"ab", 120, 2, 122, ""},  // reaches before the first byte
        {"ab", 120, 90, 122, ""}, // far before it
        {"ab", 120, 1, 121, ""},  // runs past the end of the output
    };
    for (const Case& c : cases)
    {
        const Bytes stream = TestStreamBuilder()
                                 .Block(LettersAndLengths(), SomeDistances())
                                 .Literals(c.prefix)
                                 .Match(c.length, c.x)
                                 .Finish();
        const Decoded d = Decode(stream, c.outputBytes);
        EXPECT_EQ(d.ok, !c.expect.empty()) << c.prefix << " x " << c.x;
        EXPECT_EQ(d.logged, c.expect.empty()) << c.prefix << " x " << c.x;
        if (!c.expect.empty())
        {
            EXPECT_EQ(d.out, Text(c.expect)) << c.prefix << " x " << c.x;
        }
    }
}

TEST_F(CmpDecode, LengthsAndDistancesWithExtraBits)
{
    // 300 literals, then a match of 3 + 200 bytes from 300 back.
    std::string prefix;
    for (unsigned i = 0; i < 300; ++i)
        prefix += (char)('a' + (i * 7 + i / 8) % 8);
    const Bytes stream = TestStreamBuilder()
                             .Block(LettersAndLengths(), SomeDistances())
                             .Literals(prefix)
                             .Match(203, 299)
                             .Finish();
    const Decoded d = Decode(stream, 503);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.out, Text(prefix + prefix.substr(0, 203)));
}

TEST_F(CmpDecode, TablesOfOneSymbolUseNoBits)
{
    struct Case
    {
        std::vector<uint8_t> lengths;
        uint8_t byte;
    } cases[] = {
        {std::vector<uint8_t>('z' + 1, 0), 'z'}, // all lengths 0: the highest symbol
        {std::vector<uint8_t>(1, 0), 0},         // symbol count 1, length 0: symbol 0
    };
    for (const Case& c : cases)
    {
        // No distance table at all: a block of literals only.
        const Bytes stream = TestStreamBuilder().Block(c.lengths, {}).Finish();
        const Decoded d = Decode(stream, 64);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.out, Bytes(64, c.byte));
    }
}

TEST_F(CmpDecode, LoneSymbolWithALengthHasACodeOfOnes)
{
    // Symbol count 1 with length 3: symbol 0 has the code 111; symbol 'q' alone likewise.
    for (unsigned symbol : {0u, (unsigned)'q'})
    {
        TestStreamBuilder s;
        s.Block(TestLengths({{symbol, 3}}), {});
        for (unsigned i = 0; i < 40; ++i)
            s.Bits(0b111, 3);
        const Decoded d = Decode(s.Finish(), 40);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.out, Bytes(40, (uint8_t)symbol));
    }
}

TEST_F(CmpDecode, LongestCodesAndTheLastPairValue)
{
    // Symbols 0-7 with 31-bit codes, described by one pair value 255 (the 16 zero bits), below
    // symbol 8 with a 1-bit code.
    TestStreamBuilder s;
    s.Block(TestLengths(
                {{0, 31}, {1, 31}, {2, 31}, {3, 31}, {4, 31}, {5, 31}, {6, 31}, {7, 31}, {8, 1}}),
            {});
    Bytes expect;
    for (unsigned i = 0; i < 80; ++i)
    {
        const uint8_t symbol = (uint8_t)(i % 10 == 0 ? i / 10 : 8);
        s.Literal(symbol);
        expect.push_back(symbol);
    }
    const Decoded d = Decode(s.Finish(), 80);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.out, expect);
}

TEST_F(CmpDecode, ModesOtherThanPlainAndDeltaAreCorrupt)
{
    for (unsigned mode = 2; mode < 16; ++mode)
    {
        const Bytes stream = TestStreamBuilder(mode).Block(std::vector<uint8_t>(1, 0), {}).Finish();
        const Decoded d = Decode(stream, 64);
        EXPECT_FALSE(d.ok) << mode;
        EXPECT_TRUE(d.logged) << mode;
    }
}

// Faults of data that used to decode "successfully" into garbage.
TEST_F(CmpDecode, InvalidTablesAreCorrupt)
{
    struct Case
    {
        const char* what;
        Bytes stream;
    } cases[] = {
        // A literal table of 3 symbols described by one pair of 4 symbols with length 1.
        {"run below symbol 0",
         TestStreamBuilder()
             .Bits(3, 16)
             .Bits(TestPairCode().values[3 * 32 + 1], TestPairCode().lengths[3 * 32 + 1])
             .Finish()},
        {"more codes than the code space",
         TestStreamBuilder().Block(TestLengths({{'a', 1}, {'b', 1}, {'c', 1}}), {}).Finish()},
        {"more symbols than the alphabet",
         TestStreamBuilder().Block(std::vector<uint8_t>(286, 0), {}).Finish()},
        {"distance table above its alphabet",
         TestStreamBuilder().Block(TestLengths({{'a', 1}, {'b', 1}}), std::vector<uint8_t>(33, 0)).Finish()},
    };
    for (const Case& c : cases)
    {
        const Decoded d = Decode(c.stream, 64);
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_TRUE(d.logged) << c.what;
    }
}

TEST_F(CmpDecode, BitsThatAreNoCodeAreCorrupt)
{
    // 'a' has the code 1 and 'b' the code 01; 00 is no code.
    const Bytes stream =
        TestStreamBuilder().Block(TestLengths({{'a', 1}, {'b', 2}}), {}).Literals("abab").Bits(0, 2).Finish();
    const Decoded d = Decode(stream, 64);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.logged);
    EXPECT_EQ(Bytes(d.out.begin(), d.out.begin() + 4), Text("abab"));
}

TEST_F(CmpDecode, AMatchWithAnEmptyDistanceTableIsCorrupt)
{
    const Bytes stream = TestStreamBuilder()
                             .Block(LettersAndLengths(), {})
                             .Literals("abc")
                             .Length(20)
                             .Bits(0x5A5A, 16)
                             .Finish();
    const Decoded d = Decode(stream, 64);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.logged);
}

TEST_F(CmpDecode, AStreamNeedingBitsPastItsEndIsCorrupt)
{
    // 16 letters with 4-bit codes: 160 literals fill 20 words after the tables.
    std::vector<uint8_t> lengths(128, 0);
    for (unsigned c = 'a'; c < 'a' + 16; ++c)
        lengths[c] = 4;
    TestStreamBuilder s;
    s.Block(lengths, {}, 0);
    Bytes expect;
    for (unsigned i = 0; i < 160; ++i)
    {
        const uint8_t c = (uint8_t)('a' + (i * 5 + i / 16) % 16);
        s.Literal(c);
        expect.push_back(c);
    }
    const Bytes whole = s.Finish();

    const Decoded full = Decode(whole, expect.size());
    EXPECT_TRUE(full.ok);
    EXPECT_EQ(full.out, expect);

    // Bytes after the last whole word are ignored.
    Bytes extra = whole;
    extra.insert(extra.end(), {0xFF, 0xFF, 0xFF});
    const Decoded ignored = Decode(extra, expect.size());
    EXPECT_TRUE(ignored.ok);
    EXPECT_EQ(ignored.out, expect);

    // Without the last word (or with only part of it) the last literals lie past the end.
    for (size_t cut : {1u, 4u, 8u})
    {
        const Bytes shorter(whole.begin(), whole.end() - cut);
        const Decoded d = Decode(shorter, expect.size());
        EXPECT_FALSE(d.ok) << cut;
        EXPECT_TRUE(d.logged) << cut;
    }
}

namespace
{

Bytes OldData()
{
    Bytes old(1000);
    TestRng(2463534242u).Fill(old.data(), old.size());
    return old;
}

// 'Z', output matches of 5 and 258 bytes, old-data matches of 6, 10 and 12 bytes.
std::vector<uint8_t> DeltaLiteralsAndLengths()
{
    return TestLengths(
        {{'Z', 3}, {256 + 2, 3}, {256 + 28, 3}, {285, 3}, {285 + 4, 3}, {285 + 6, 3}});
}

Bytes Slice(const Bytes& data, size_t at, size_t bytes)
{
    return Bytes(data.begin() + at, data.begin() + at + bytes);
}

} // namespace

TEST_F(CmpDecode, DeltaOffsetsFollowThePrediction)
{
    const Bytes old = OldData();
    // Offsets are taken from the predicted position. After a match, the prediction is the end of
    // that match when it started within 261 bytes of the previous one, else it moves on by the
    // match's length; literals and matches in the output move it by their length.
    const Bytes stream =
        TestStreamBuilder(1)
            .Block(DeltaLiteralsAndLengths(), SomeDistances(), 0, std::vector<uint8_t>(124, 7))
            .OldMatch(10, 100)  // at 100 (predicted 0); near 0: predict 110
            .OldMatch(10, 0)    // at 110; predict 120
            .Literal('Z')       // predict 121
            .OldMatch(10, 400)  // at 521, 411 from 110: predict 131
            .OldMatch(10, -131) // at 0, 521 from 521: predict 141
            .OldMatch(10, 120)  // at 261, exactly 261 from 0: predict 271
            .OldMatch(12, 0)    // at 271; predict 283
            .Match(5, 3)        // "old[279..283)old[279]"; predict 288
            .OldMatch(6, -288)  // at 0
            .Match(258, 0)
            .Finish();
    Bytes expect;
    for (size_t at : {100, 110})
    {
        const Bytes part = Slice(old, at, 10);
        expect.insert(expect.end(), part.begin(), part.end());
    }
    expect.push_back('Z');
    for (auto [at, bytes] : {std::pair<size_t, size_t>{521, 10}, {0, 10}, {261, 10}, {271, 12}})
    {
        const Bytes part = Slice(old, at, bytes);
        expect.insert(expect.end(), part.begin(), part.end());
    }
    for (unsigned k = 0; k < 5; ++k)
        expect.push_back(expect[expect.size() - 4]);
    const Bytes last = Slice(old, 0, 6);
    expect.insert(expect.end(), last.begin(), last.end());
    expect.insert(expect.end(), 258, expect.back());

    const Decoded d = Decode(stream, expect.size(), old);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.out, expect);
}

TEST_F(CmpDecode, DeltaMatchesOutsideTheOldDataAreCorrupt)
{
    const Bytes old = OldData();
    struct Case
    {
        const char* what;
        int32_t offset;
        unsigned length;
        bool ok;
    } cases[] = {
        {"last bytes", 990, 10, true},
        {"past the end", 991, 10, false},
        {"far past the end", 5000, 10, false},
        {"before the start", -1, 10, false},
    };
    for (const Case& c : cases)
    {
        const Bytes stream =
            TestStreamBuilder(1)
                .Block(DeltaLiteralsAndLengths(), SomeDistances(), 0, std::vector<uint8_t>(124, 7))
                .OldMatch(c.length, c.offset)
                .Match(258, 0)
                .Finish();
        const Decoded d = Decode(stream, c.length + 258, old);
        EXPECT_EQ(d.ok, c.ok) << c.what;
        EXPECT_EQ(d.logged, !c.ok) << c.what;
        if (c.ok)
        {
            EXPECT_EQ(Bytes(d.out.begin(), d.out.begin() + 10), Slice(old, 990, 10));
        }
    }
    // Without old data every old-data match is corrupt.
    const Bytes stream =
        TestStreamBuilder(1)
            .Block(DeltaLiteralsAndLengths(), SomeDistances(), 0, std::vector<uint8_t>(124, 7))
            .OldMatch(10, 0)
            .Match(258, 0)
            .Finish();
    const Decoded d = Decode(stream, 268);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.logged);
}

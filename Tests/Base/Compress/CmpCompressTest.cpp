// The compressor: what it chooses, read back with the test-side parser, and round trips of both
// modes over the sample files.
#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Log.h"
#include "Tests/Base/Compress/CmpTestStream.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

Bytes Load(const char* name)
{
    const std::string data = ReadFileBytes(std::string(CMP_CORPUS_DIR) + "/" + name);
    EXPECT_FALSE(data.empty()) << name;
    return Bytes(data.begin(), data.end());
}

Bytes Compress(const Bytes& source, const Bytes& old = {})
{
    Bytes out(source.size() + 1); // one spare byte shows a write past the end
    out.back() = 0xA5;
    unsigned bytes = ~0u;
    CmpCompress(out.data(), &bytes, source.data(), (unsigned)source.size(),
                old.empty() ? nullptr : old.data(), (unsigned)old.size(), 0);
    EXPECT_LE(bytes, source.size());
    EXPECT_EQ(out.back(), 0xA5);
    out.resize(bytes);
    return out;
}

bool Decompress(const Bytes& packed, size_t bytes, Bytes* out, const Bytes& old = {})
{
    out->assign(bytes, 0);
    return CmpDecompress(out->data(), (unsigned)bytes, packed.data(), (unsigned)packed.size(),
                         old.empty() ? nullptr : old.data(), (unsigned)old.size());
}

Bytes Random(size_t bytes, uint8_t mask = 0xFF, uint8_t base = 0, uint32_t seed = 1)
{
    TestRng rng(seed * 2654435761u + 1);
    Bytes out(bytes);
    for (uint8_t& b : out)
        b = (uint8_t)(base | (rng.Next() & mask));
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TestStream Parse(const Bytes& source, const Bytes& old = {})
{
    const Bytes packed = Compress(source, old);
    EXPECT_LT(packed.size(), source.size()) << "expected a stream, not the raw bytes";
    TestStream stream = TestParseStream(packed, source.size());
    EXPECT_EQ(stream.error, "");
    return stream;
}

TestToken L(uint8_t byte)
{
    return {TestToken::LITERAL, byte, 0};
}
TestToken M(unsigned length, int64_t x)
{
    return {TestToken::MATCH, length, x};
}
TestToken O(unsigned length, int64_t offset)
{
    return {TestToken::OLD_MATCH, length, offset};
}

std::vector<TestToken> Tail(const std::vector<TestToken>& tokens, size_t n)
{
    return std::vector<TestToken>(tokens.end() - (ptrdiff_t)n, tokens.end());
}

const char* const s_plainFiles[] = {"text.txt",   "table.bin",    "image.bmp",    "repeat.bin",
                                    "random.bin", "text-old.txt", "table-new.bin"};

} // namespace

TEST(CmpCompress, SmallAndIncompressibleSourcesStayRaw)
{
    for (const Bytes& source :
         {Bytes{}, Text("a"), Text("aaaaaaa"), Text("abcdabc"), Load("random.bin")})
    {
        const Bytes packed = Compress(source);
        EXPECT_EQ(packed, source) << source.size();
        Bytes back;
        EXPECT_TRUE(Decompress(packed, source.size(), &back));
        EXPECT_EQ(back, source);
    }
    // Eight repeated bytes would need a stream of 8 bytes at least: no saving.
    EXPECT_EQ(Compress(Text("aaaaaaaa")), Text("aaaaaaaa"));
}

TEST(CmpCompress, RoundTripsTheSampleFiles)
{
    for (const char* name : s_plainFiles)
    {
        const Bytes source = Load(name);
        const Bytes packed = Compress(source);
        if (std::string(name) != "random.bin")
        {
            EXPECT_LT(packed.size(), source.size() * 9 / 10) << name;
            const TestStream stream = TestParseStream(packed, source.size());
            EXPECT_EQ(stream.error, "") << name;
            EXPECT_EQ(stream.mode, 0u) << name;
        }
        Bytes back;
        EXPECT_TRUE(Decompress(packed, source.size(), &back)) << name;
        EXPECT_EQ(back, source) << name;
    }
}

TEST(CmpCompress, RoundTripsDeltasAgainstOlderVersions)
{
    const std::pair<const char*, const char*> pairs[] = {{"text-old.txt", "text-new.txt"},
                                                         {"text-new.txt", "text-old.txt"},
                                                         {"table-old.bin", "table-new.bin"},
                                                         {"table-new.bin", "table-old.bin"},
                                                         {"image.bmp", "table-new.bin"}};
    for (auto [oldName, newName] : pairs)
    {
        const Bytes old = Load(oldName), source = Load(newName);
        const Bytes packed = Compress(source, old);
        const TestStream stream = TestParseStream(packed, source.size());
        EXPECT_EQ(stream.error, "") << newName;
        EXPECT_EQ(stream.mode, 1u) << newName;
        if (std::string(oldName) != "image.bmp")
        {
            EXPECT_LT(packed.size() * 4, Compress(source).size())
                << newName << " against " << oldName;
        }
        Bytes back;
        EXPECT_TRUE(Decompress(packed, source.size(), &back, old)) << newName;
        EXPECT_EQ(back, source) << newName;
    }
}

TEST(CmpCompress, DeltaOnlyAgainstOldDataWithinAFactorOfTwo)
{
    const Bytes text = Load("text.txt");
    const Bytes source(text.begin(), text.begin() + 20000);
    struct Case
    {
        size_t oldBytes;
        unsigned mode;
    } cases[] = {{10000, 1}, {9999, 0}, {40000, 1}, {40001, 0}};
    for (const Case& c : cases)
    {
        const Bytes old(text.end() - (ptrdiff_t)c.oldBytes, text.end());
        const Bytes packed = Compress(source, old);
        EXPECT_EQ(TestParseStream(packed, source.size()).mode, c.mode) << c.oldBytes;
        Bytes back;
        EXPECT_TRUE(Decompress(packed, source.size(), &back, old));
        EXPECT_EQ(back, source);
    }
}

TEST(CmpCompress, RepeatedByteIsOneLiteralThenLongestMatches)
{
    const Bytes source(1 + 3 * 258 + 10, 'x');
    const std::vector<TestToken> expect = {L('x'), M(258, 0), M(258, 0), M(258, 0), M(10, 0)};
    const TestStream stream = Parse(source);
    EXPECT_EQ(stream.Tokens(), expect);
    // A single distance code is described without lengths.
    ASSERT_EQ(stream.blocks.size(), 1u);
    EXPECT_EQ(stream.blocks[0].tables[1].symbolCount, 1u);
    EXPECT_EQ(stream.blocks[0].tables[1].lengths, std::vector<uint8_t>(1, 0));
    // Likewise distance code 1 alone: symbol count 2, no lengths.
    std::string ab;
    for (int i = 0; i < 600; ++i)
        ab += "ab";
    const TestStream abStream = Parse(Text(ab));
    EXPECT_EQ(abStream.blocks[0].tables[1].lengths, std::vector<uint8_t>(2, 0));
}

TEST(CmpCompress, LazyParseKeepsAnEqualMatchAndTakesALongerOne)
{
    const Bytes run(2000, '.');
    // At "abcdef" the match "abcde" (13 back) waits; at "bcdef" the next position finds 5
    // bytes only, so the waiting match is taken.
    const TestStream equal = Parse(Join({run, Text("abcdeQRbcdefSabcdefT")}));
    EXPECT_EQ(Tail(equal.Tokens(), 3), (std::vector<TestToken>{M(5, 12), L('f'), L('T')}));
    // Here the next position finds "bcdefT", 6 bytes: the first byte becomes a literal.
    const TestStream longer = Parse(Join({run, Text("abcdeQRbcdefTUSabcdefTV")}));
    EXPECT_EQ(Tail(longer.Tokens(), 3), (std::vector<TestToken>{L('a'), M(6, 8), L('V')}));
    // Of two matches of equal length the nearer is taken.
    const TestStream nearest = Parse(Join({run, Text("abcdQabcdRabcdS")}));
    EXPECT_EQ(Tail(nearest.Tokens(), 2), (std::vector<TestToken>{M(4, 4), L('S')}));
}

TEST(CmpCompress, WindowReachesBack32768Bytes)
{
    // 24 bytes from the upper half of the byte values, then filler from the lower half, then the
    // same 24 bytes again.
    const Bytes repeated = Random(24, 0x7F, 0x80);
    for (size_t distance : {32768u, 32769u})
    {
        const Bytes source =
            Join({repeated, Random(distance - repeated.size(), 0x7F, 0, 7), repeated, Text("end")});
        const std::vector<TestToken> tokens = Parse(source).Tokens();
        bool found = false;
        for (const TestToken& t : tokens)
        {
            EXPECT_FALSE(t.kind == TestToken::MATCH && t.distance >= 32768) << t;
            found = found || (t == M(24, (int64_t)distance - 1));
        }
        EXPECT_EQ(found, distance == 32768) << distance;
        Bytes back;
        EXPECT_TRUE(Decompress(Compress(source), source.size(), &back));
        EXPECT_EQ(back, source);
    }
}

TEST(CmpCompress, ThreeByteMatchesOnlyFromNearby)
{
    // "xyz" again 100 bytes on is a 3-byte match; 5000 bytes on, three literals are cheaper.
    for (size_t gap : {100u, 5000u})
    {
        const Bytes source = Join({Text("xyz"), Random(gap, 0x7F, 0x80, 3), Text("xyz")});
        const std::vector<TestToken> tokens = Parse(Join({Bytes(2000, '.'), source})).Tokens();
        const std::vector<TestToken> tail = Tail(tokens, gap < 4096 ? 1 : 3);
        if (gap < 4096)
            EXPECT_EQ(tail, (std::vector<TestToken>{M(3, (int64_t)gap + 2)}));
        else
            EXPECT_EQ(tail, (std::vector<TestToken>{L('x'), L('y'), L('z')}));
    }
}

TEST(CmpCompress, RoundTripsRepeatsEndingAtEveryLength)
{
    // Sources held to their exact size, so that the sanitizers see any read past the end while
    // matches run into it: short periods, a long repeat, and repeats broken every few bytes.
    for (size_t n = 8; n < 700; n += n < 80 ? 1 : 37)
        for (unsigned pattern = 0; pattern < 3; ++pattern)
        {
            Bytes source(n);
            const Bytes noise = Random(n, 0xFF, 0, (uint32_t)n);
            for (size_t i = 0; i < n; ++i)
                source[i] = pattern == 0   ? (uint8_t)("abcab"[i % 5])
                            : pattern == 1 ? noise[i % 300]
                                           : (uint8_t)(i % 7 == 6 ? noise[i] : "xyzw"[i % 4]);
            const Bytes packed = Compress(source);
            Bytes back;
            EXPECT_TRUE(Decompress(packed, n, &back)) << n << " " << pattern;
            EXPECT_EQ(back, source) << n << " " << pattern;
        }
}

TEST(CmpCompress, IdenticalOldDataBecomesOldMatchesAtOffsetZero)
{
    const Bytes source = Random(3000);
    std::vector<TestToken> expect(11, O(261, 0));
    expect.push_back(O(3000 - 11 * 261, 0));
    const TestStream stream = Parse(source, source);
    EXPECT_EQ(stream.mode, 1u);
    EXPECT_EQ(stream.Tokens(), expect);
}

TEST(CmpCompress, BlocksEndAt65536Symbols)
{
    // Random 7-bit bytes: few matches, so only the block limit ends the first block.
    const Bytes source = Random(70000, 0x7F);
    const TestStream stream = Parse(source);
    ASSERT_EQ(stream.blocks.size(), 2u);
    EXPECT_EQ(stream.blocks[0].tokens.size(), 65536u);
    EXPECT_EQ(stream.blocks[0].countField, 15u);
    const size_t rest = stream.blocks[1].tokens.size();
    EXPECT_EQ(stream.blocks[1].countField, (rest + 4095) / 4096 - 1);
}

TEST(CmpCompress, BlocksEndWhereMatchesComeDensely)
{
    // At every multiple of 4096 symbols, with m the matches of the block so far and c their
    // number at the previous multiple, a block ends when 2m - c reaches 5120.
    for (const char* name : {"text.txt", "table.bin"})
    {
        const TestStream stream = Parse(Load(name));
        ASSERT_GT(stream.blocks.size(), 1u) << name;
        for (size_t b = 0; b + 1 < stream.blocks.size(); ++b)
        {
            const std::vector<TestToken>& tokens = stream.blocks[b].tokens;
            ASSERT_EQ(tokens.size() % 4096, 0u) << name << " block " << b;
            unsigned m = 0, c = 0;
            for (size_t i = 0; i < tokens.size(); ++i)
            {
                m += tokens[i].kind != TestToken::LITERAL;
                if ((i + 1) % 4096)
                    continue;
                const bool ends = 2 * m - c >= 5120;
                EXPECT_EQ(ends, i + 1 == tokens.size())
                    << name << " block " << b << " at " << i + 1;
                c = m;
            }
        }
    }
}

// Damaged streams of both modes, with and without old data: the decoder may fail or produce
// garbage, but stays inside its buffers (checked by the sanitizers) and ends.
TEST(CmpDecompress, SurvivesDamagedStreams)
{
    LogResetForTests();
    const Bytes oldText = Load("text-old.txt"), newText = Load("text-new.txt");
    struct Sample
    {
        Bytes source, old, packed;
    };
    std::vector<Sample> samples = {
        {Load("table.bin"), {}, {}}, {Load("repeat.bin"), {}, {}}, {newText, oldText, {}}};
    for (Sample& s : samples)
        s.packed = Compress(s.source, s.old);
    TestRng rng(2463534242u);
    for (unsigned round = 0; round < 300; ++round)
    {
        const Sample& s = samples[round % samples.size()];
        Bytes damaged = s.packed;
        switch (rng.Next() % 3)
        {
            case 0:
                for (unsigned k = 0; k < 1 + rng.Next() % 4; ++k)
                    damaged[rng.Next() % damaged.size()] ^= (uint8_t)(1u << (rng.Next() % 8));
                break;
            case 1:
                damaged.resize(rng.Next() % damaged.size());
                break;
            default:
                for (unsigned k = 0; k < 16; ++k)
                    damaged[rng.Next() % damaged.size()] = (uint8_t)rng.Next();
        }
        Bytes out;
        const Bytes& old = (round / 3) % 2 ? s.old : oldText;
        Decompress(damaged, s.source.size(), &out, old);
        Decompress(damaged, s.source.size(), &out);
    }
    LogResetForTests();
}

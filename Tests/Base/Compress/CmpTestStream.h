// Test-side tools for compressed streams, written from the format description and independent
// of the module's code: a bit writer for hand-assembled streams, the canonical code rule, the
// fixed pair code, and a parser that turns a stream into its blocks, tables and symbols so that
// tests can check what the compressor chose.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The bytes of a string.
inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Fields of n bits go into 32-bit words from bit 31 down; words are stored little-endian and the
// last one is padded with zero bits.
class TestBitWriter
{
public:
    void Put(uint32_t value, unsigned bits);
    Bytes Finish() const;
    size_t Bits() const { return m_bits.size(); }

private:
    std::vector<bool> m_bits;
};

// A prefix code: the length and value of each symbol's code (length 0: no code).
struct TestCode
{
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> values;
};

// Codes by the canonical count-down rule; values are left 0 when the lengths do not fit.
TestCode TestMakeCode(const std::vector<uint8_t>& lengths);
// The fixed code of the pair values (run - 1) * 32 + length.
const TestCode& TestPairCode();

// Writes a table description for these code lengths (the symbol count is lengths.size()),
// as runs of at most 8 equal lengths from the highest symbol down.
void TestWriteTable(TestBitWriter& w, const std::vector<uint8_t>& lengths);
// Writes one pair value with the fixed pair code.
void TestWritePair(TestBitWriter& w, unsigned run, unsigned length);
void TestWriteSymbol(TestBitWriter& w, const TestCode& code, unsigned symbol);

// The code of a length value (length - minimum, 0-255): code k, extra-bit count and extra bits.
void TestLengthCode(unsigned value, unsigned* k, unsigned* extraBits, uint32_t* extra);
// The magnitude code of a distance value or offset magnitude, likewise.
void TestDistCode(uint32_t x, unsigned* c, unsigned* extraBits, uint32_t* extra);

// Lengths for an alphabet with the given symbols at the given lengths; the vector ends at the
// highest symbol listed.
std::vector<uint8_t> TestLengths(std::initializer_list<std::pair<unsigned, unsigned>> symbols);

struct TestToken
{
    enum Kind
    {
        LITERAL,
        MATCH,     // value = length, distance = distance value (distance - 1)
        OLD_MATCH, // value = length, distance = signed offset from the prediction
    } kind;
    unsigned value;
    int64_t distance;

    bool operator==(const TestToken&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TestToken& t);

struct TestTable
{
    unsigned symbolCount;
    std::vector<uint8_t> lengths;
};

struct TestBlock
{
    std::vector<TestTable> tables;
    unsigned countField;
    std::vector<TestToken> tokens;
};

struct TestStream
{
    unsigned mode = 0, minLength = 0, minOldLength = 0;
    std::vector<TestBlock> blocks;
    std::string error; // empty when the stream parsed

    std::vector<TestToken> Tokens() const;
};

// Parses a stream that expands to outputBytes bytes (no data is produced, only the symbols).
TestStream TestParseStream(const Bytes& stream, size_t outputBytes);

// Builds a stream block by block; symbols are written with the current block's codes. The
// header's minimum match lengths (1 to 16) default to what the compressor writes.
class TestStreamBuilder
{
public:
    explicit TestStreamBuilder(unsigned mode = 0, unsigned minLength = 3, unsigned minOldLength = 6)
        : m_delta(mode == 1), m_minLength(minLength), m_minOldLength(minOldLength)
    {
        m_w.Put(mode, 4);
        m_w.Put(minLength - 1, 4);
        if (m_delta)
            m_w.Put(minOldLength - 1, 4);
    }
    TestStreamBuilder& Block(const std::vector<uint8_t>& litLen, const std::vector<uint8_t>& dist,
                             unsigned countField = 0, const std::vector<uint8_t>& delta = {})
    {
        TestWriteTable(m_w, litLen);
        TestWriteTable(m_w, dist);
        if (m_delta)
            TestWriteTable(m_w, delta);
        m_w.Put(countField, 4);
        m_litLen = TestMakeCode(litLen);
        m_dist = TestMakeCode(dist);
        m_deltaCode = TestMakeCode(delta);
        return *this;
    }
    TestStreamBuilder& Literal(uint8_t byte)
    {
        TestWriteSymbol(m_w, m_litLen, byte);
        return *this;
    }
    TestStreamBuilder& Literals(const std::string& bytes)
    {
        for (char c : bytes)
            Literal((uint8_t)c);
        return *this;
    }
    // A match in the output: length, distance value (distance - 1).
    TestStreamBuilder& Match(unsigned length, uint32_t x)
    {
        Length(length);
        unsigned bits, c;
        uint32_t extra;
        TestDistCode(x, &c, &bits, &extra);
        TestWriteSymbol(m_w, m_dist, c);
        m_w.Put(extra, bits);
        return *this;
    }
    // Only the length part of a match in the output.
    TestStreamBuilder& Length(unsigned length)
    {
        unsigned k, bits;
        uint32_t extra;
        TestLengthCode(length - m_minLength, &k, &bits, &extra);
        TestWriteSymbol(m_w, m_litLen, 256 + k);
        m_w.Put(extra, bits);
        return *this;
    }
    // A match in the old data: length, signed offset from the predicted position.
    TestStreamBuilder& OldMatch(unsigned length, int32_t offset)
    {
        unsigned k, bits, c;
        uint32_t extra;
        TestLengthCode(length - m_minOldLength, &k, &bits, &extra);
        TestWriteSymbol(m_w, m_litLen, 285 + k);
        m_w.Put(extra, bits);
        TestDistCode(offset > 0 ? (uint32_t)offset : (uint32_t)-offset, &c, &bits, &extra);
        TestWriteSymbol(m_w, m_deltaCode, offset > 0 ? 2 * c : 2 * c + 1);
        m_w.Put(extra, bits);
        return *this;
    }
    TestStreamBuilder& Bits(uint32_t value, unsigned bits)
    {
        m_w.Put(value, bits);
        return *this;
    }
    Bytes Finish() const { return m_w.Finish(); }

private:
    TestBitWriter m_w;
    bool m_delta;
    unsigned m_minLength, m_minOldLength;
    TestCode m_litLen, m_dist, m_deltaCode;
};

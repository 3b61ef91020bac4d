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

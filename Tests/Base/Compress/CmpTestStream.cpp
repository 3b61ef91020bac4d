/*
 * Writes and reads compressed streams one bit at a time, so that tests can assemble a stream by
 * hand or inspect one. Both directions share the rule that turns code lengths into codes, and the
 * fixed pair code that describes every table. Writing goes from tables and symbols through the bit
 * writer to 32-bit words. Parsing reads the header, then for each block its tables and symbols,
 * and yields tokens without copying any output bytes.
 */
#include "Tests/Base/Compress/CmpTestStream.h"

#include <map>

// Appends the low bits of value, highest first; with 0 bits nothing is written, which is how a
// symbol of length 0 costs no space.
void TestBitWriter::Put(uint32_t value, unsigned bits)
{
    for (unsigned b = bits; b--;)
        m_bits.push_back((value >> b) & 1);
}

// Packs the bits into 32-bit words from the top bit down, pads the last word with zeros and stores
// each word low byte first. A first field of 3 in 16 bits, alone, gives the word 0x00030000 and
// the bytes 00 00 03 00.
Bytes TestBitWriter::Finish() const
{
    Bytes out;
    for (size_t at = 0; at < m_bits.size(); at += 32)
    {
        uint32_t word = 0;
        for (unsigned b = 0; b < 32; ++b)
            word = (word << 1) | (at + b < m_bits.size() && m_bits[at + b] ? 1 : 0);
        for (unsigned k = 0; k < 4; ++k)
            out.push_back((uint8_t)(word >> (8 * k)));
    }
    return out;
}

// Assigns codes from all ones downwards, shorter lengths first and lower symbols first within a
// length. Lengths {1, 2} give the codes 1 and 01, leaving 00 unused.
TestCode TestMakeCode(const std::vector<uint8_t>& lengths)
{
    TestCode code{lengths, std::vector<uint32_t>(lengths.size(), 0)};
    int64_t c = 1;
    for (unsigned length = 1; length <= 31; ++length)
    {
        // c is the highest prefix still free, and appending a 1 gives the highest free code of the
        // next length. Once the code space is used up c is -1, and 2 * -1 + 1 keeps it there.
        if (length > 1)
            c = 2 * c + 1;
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == length)
            {
                // More codes than the space holds: the lengths are kept but all values become 0,
                // so a test can still write such a table.
                if (c < 0)
                    return {lengths, std::vector<uint32_t>(lengths.size(), 0)};
                code.values[s] = (uint32_t)c--;
            }
    }
    return code;
}

// Built once on first use. A pair value is (run - 1) * 32 + length, so 33 means two symbols of
// length 1 and 255 means eight of length 31.
const TestCode& TestPairCode()
{
    // Code lengths by run - 1 (rows) and length; values not listed have 16 bits.
    static const TestCode s_code = []
    {
        const std::vector<std::vector<std::pair<unsigned, unsigned>>> rows = {
            {{0, 4},
             {1, 10},
             {2, 10},
             {3, 7},
             {4, 6},
             {5, 6},
             {6, 5},
             {7, 4},
             {8, 3},
             {9, 3},
             {10, 3},
             {11, 4},
             {12, 4},
             {13, 7},
             {14, 11},
             {15, 15},
             {16, 15},
             {17, 15}},
            {{0, 6},
             {2, 13},
             {3, 9},
             {4, 8},
             {5, 7},
             {6, 7},
             {7, 7},
             {8, 6},
             {9, 5},
             {10, 5},
             {11, 6},
             {12, 6},
             {13, 10},
             {14, 13}},
            {{0, 6},
             {3, 10},
             {4, 10},
             {5, 10},
             {6, 9},
             {7, 8},
             {8, 7},
             {9, 7},
             {10, 6},
             {11, 8},
             {12, 8},
             {13, 11},
             {14, 14}},
            {{0, 9},
             {3, 9},
             {4, 11},
             {5, 10},
             {6, 10},
             {7, 9},
             {8, 9},
             {9, 8},
             {10, 8},
             {11, 11},
             {12, 11},
             {13, 14}},
            {{0, 10},
             {3, 12},
             {4, 11},
             {5, 11},
             {6, 12},
             {7, 10},
             {8, 9},
             {9, 9},
             {10, 10},
             {11, 11},
             {12, 13},
             {13, 15}},
            {{0, 9},
             {4, 11},
             {5, 11},
             {6, 12},
             {7, 12},
             {8, 10},
             {9, 10},
             {10, 11},
             {11, 15},
             {12, 15}},
            {{0, 10}, {4, 13}, {6, 14}, {7, 12}, {8, 11}, {9, 10}, {10, 12}, {12, 15}},
            {{0, 5}, {4, 13}, {5, 11}, {6, 13}, {7, 12}, {8, 9}, {9, 10}, {10, 15}, {12, 14}},
        };
        std::vector<uint8_t> lengths(256, 16);
        for (unsigned run = 0; run < 8; ++run)
            for (auto [length, bits] : rows[run])
                lengths[run * 32 + length] = (uint8_t)bits;
        return TestMakeCode(lengths);
    }();
    return s_code;
}

// Needs run in 1 to 8 and length in 0 to 31; a larger length would spill into the next run's row.
void TestWritePair(TestBitWriter& w, unsigned run, unsigned length)
{
    TestWriteSymbol(w, TestPairCode(), (run - 1) * 32 + length);
}

// Writes the symbol count, then the lengths from the highest symbol down as runs of equal values.
// Lengths {3, 1, 1} become the pairs (run 2, length 1) and (run 1, length 3).
void TestWriteTable(TestBitWriter& w, const std::vector<uint8_t>& lengths)
{
    w.Put((uint32_t)lengths.size(), 16);
    for (size_t s = lengths.size(); s;)
    {
        unsigned run = 1;
        // run < s keeps the index from going below symbol 0, and the limit of 8 is the longest run
        // a pair can express.
        while (run < 8 && run < s && lengths[s - 1 - run] == lengths[s - 1])
            ++run;
        TestWritePair(w, run, lengths[s - 1]);
        s -= run;
    }
}

// at() throws for a symbol outside the table instead of writing stray bits.
void TestWriteSymbol(TestBitWriter& w, const TestCode& code, unsigned symbol)
{
    w.Put(code.values.at(symbol), code.lengths.at(symbol));
}

// The result ends at the highest symbol named; symbols not listed get length 0, and a repeated
// symbol keeps its last length.
std::vector<uint8_t> TestLengths(std::initializer_list<std::pair<unsigned, unsigned>> symbols)
{
    std::vector<uint8_t> lengths;
    for (auto [symbol, length] : symbols)
    {
        if (lengths.size() <= symbol)
            lengths.resize(symbol + 1, 0);
        lengths[symbol] = (uint8_t)length;
    }
    return lengths;
}

std::ostream& operator<<(std::ostream& os, const TestToken& t)
{
    // Indexed by t.kind, so the order must follow the enumerators.
    static const char* kinds[] = {"L", "M", "O"};
    return os << kinds[t.kind] << "(" << t.value << "," << t.distance << ")";
}

std::vector<TestToken> TestStream::Tokens() const
{
    std::vector<TestToken> tokens;
    for (const TestBlock& block : blocks)
        tokens.insert(tokens.end(), block.tokens.begin(), block.tokens.end());
    return tokens;
}

namespace
{

// Holds a reference, so the stream must outlive the reader.
class IReader
{
public:
    explicit IReader(const Bytes& data) : m_data(data) {}
    uint32_t Get(unsigned bits)
    {
        uint32_t value = 0;
        while (bits--)
            value = (value << 1) | Bit();
        return value;
    }
    // Reads one symbol of a code, a bit at a time; -1 when no code matches within 31 bits.
    int Symbol(const std::map<std::pair<unsigned, uint32_t>, unsigned>& code, bool single,
               unsigned singleSymbol)
    {
        // A lone symbol without a length takes no bits from the stream.
        if (single)
            return (int)singleSymbol;
        uint32_t value = 0;
        for (unsigned length = 1; length <= 31; ++length)
        {
            value = (value << 1) | Bit();
            auto found = code.find({length, value});
            if (found != code.end())
                return (int)found->second;
        }
        return -1;
    }
    // Reading exactly to the end is no overrun. Bytes after the last whole word do not count as
    // input.
    bool Overran() const { return m_at > (m_data.size() / 4) * 32; }

private:
    unsigned Bit()
    {
        const size_t word = m_at / 32;
        const unsigned bit = 31 - (unsigned)(m_at % 32);
        // Advances even past the end, where zeros are returned, so that Overran() can tell
        // afterwards.
        ++m_at;
        if (word >= m_data.size() / 4)
            return 0;
        const uint32_t w = m_data[4 * word] | (m_data[4 * word + 1] << 8) |
                           (m_data[4 * word + 2] << 16) | ((uint32_t)m_data[4 * word + 3] << 24);
        return (w >> bit) & 1;
    }
    const Bytes& m_data;
    size_t m_at = 0;
};

struct IParsedCode
{
    std::map<std::pair<unsigned, uint32_t>, unsigned> map;
    bool single = false;
    unsigned singleSymbol = 0;
};

// Reverses TestWriteTable. The code passed in must be freshly constructed, since only the fields
// that apply are set.
bool IReadTable(IReader& r, TestTable* table, IParsedCode* code)
{
    table->symbolCount = r.Get(16);
    table->lengths.assign(table->symbolCount, 0);
    IParsedCode pairs;
    const TestCode& pairCode = TestPairCode();
    for (unsigned v = 0; v < 256; ++v)
        pairs.map[{pairCode.lengths[v], pairCode.values[v]}] = v;
    for (unsigned s = table->symbolCount; s;)
    {
        const int pair = r.Symbol(pairs.map, false, 0);
        const unsigned run = (unsigned)pair / 32 + 1;
        // A run longer than the symbols left would index below symbol 0.
        if (pair < 0 || run > s)
            return false;
        for (unsigned k = 0; k < run; ++k)
            table->lengths[--s] = (uint8_t)(pair % 32);
    }
    bool any = false;
    for (uint8_t length : table->lengths)
        any = any || length;
    // With all lengths 0 the highest symbol stands alone. An empty table sets neither single nor
    // map, so any later lookup in it fails with -1.
    if (!any)
    {
        code->single = table->symbolCount > 0;
        code->singleSymbol = table->symbolCount ? table->symbolCount - 1 : 0;
        return true;
    }
    const TestCode made = TestMakeCode(table->lengths);
    for (unsigned s = 0; s < table->symbolCount; ++s)
        if (made.lengths[s])
            code->map[{made.lengths[s], made.values[s]}] = s;
    return true;
}

// Base and extra-bit count of a magnitude code c (distances and delta offsets).
uint32_t IDistBase(unsigned c, unsigned* extra)
{
    *extra = c < 4 ? 0 : c / 2 - 1;
    // The ranges join without gaps: codes 4 and 5 start at 4 and 6 with one extra bit, code 6 at 8
    // with two.
    return c < 4 ? c : (2u + (c & 1)) << (c / 2 - 1);
}

// Smallest value of each length code, counted from the minimum match length.
const unsigned s_lengthBase[29] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20, 24,
                                   28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255};

// From code 8 on, each group of four codes has one more extra bit; code 28 stands for exactly 255.
unsigned ILengthExtra(unsigned k)
{
    return k < 8 || k == 28 ? 0 : (k - 4) / 4;
}

} // namespace

// Takes the length minus the minimum, at most 255, and picks the highest base not above it. For
// 200 that is code 26 (base 192) with 5 extra bits holding 8; 255 gets code 28 rather than 27 with
// 31.
void TestLengthCode(unsigned value, unsigned* k, unsigned* extraBits, uint32_t* extra)
{
    *k = 28;
    while (s_lengthBase[*k] > value)
        --*k;
    *extraBits = ILengthExtra(*k);
    *extra = value - s_lengthBase[*k];
}

// x is a distance minus 1 or the magnitude of an offset. For 299 the result is code 16 (base 256)
// with 7 extra bits holding 43.
void TestDistCode(uint32_t x, unsigned* c, unsigned* extraBits, uint32_t* extra)
{
    *c = 0;
    for (unsigned next = 1; next < 62 && IDistBase(next, extraBits) <= x; ++next)
        *c = next;
    *extra = x - IDistBase(*c, extraBits);
}

// Stops at the first fault and names it in error; blocks completed before it stay in the result,
// the one in progress does not.
TestStream TestParseStream(const Bytes& stream, size_t outputBytes)
{
    TestStream parsed;
    IReader r(stream);
    parsed.mode = r.Get(4);
    if (parsed.mode > 1)
    {
        parsed.error = "mode";
        return parsed;
    }
    const bool delta = parsed.mode == 1;
    parsed.minLength = r.Get(4) + 1;
    if (delta)
        parsed.minOldLength = r.Get(4) + 1;
    size_t produced = 0;
    while (produced < outputBytes)
    {
        TestBlock block;
        IParsedCode codes[3];
        for (unsigned t = 0; t < (delta ? 3u : 2u); ++t)
        {
            block.tables.emplace_back();
            if (!IReadTable(r, &block.tables.back(), &codes[t]))
            {
                parsed.error = "table";
                return parsed;
            }
        }
        block.countField = r.Get(4);
        // A block holds (countField + 1) * 4096 symbols, but the last may end early once the
        // output is full.
        for (unsigned n = (block.countField + 1) * 4096; n && produced < outputBytes; --n)
        {
            const int symbol = r.Symbol(codes[0].map, codes[0].single, codes[0].singleSymbol);
            if (symbol < 0)
            {
                parsed.error = "symbol";
                return parsed;
            }
            if (symbol < 256)
            {
                block.tokens.push_back({TestToken::LITERAL, (unsigned)symbol, 0});
                ++produced;
                continue;
            }
            // Symbols 256 to 284 are matches in the output and those from 285 on are old-data
            // matches, with the same 29 length codes.
            const bool old = symbol >= 285;
            const unsigned k = (unsigned)symbol - (old ? 285 : 256);
            const unsigned length = s_lengthBase[k] + r.Get(ILengthExtra(k)) +
                                    (old ? parsed.minOldLength : parsed.minLength);
            const int d = r.Symbol(codes[old ? 2 : 1].map, codes[old ? 2 : 1].single,
                                   codes[old ? 2 : 1].singleSymbol);
            if (d < 0)
            {
                parsed.error = "distance";
                return parsed;
            }
            unsigned extra;
            // An offset symbol carries the sign in its low bit and the magnitude code above it: 9
            // is code 4, negative.
            const unsigned c = old ? (unsigned)d / 2 : (unsigned)d;
            const int64_t magnitude = IDistBase(c, &extra) + r.Get(extra);
            const int64_t distance = old && (d & 1) ? -magnitude : magnitude;
            // The token keeps the stored number: distance minus 1 for a match in the output, the
            // signed offset from the prediction for old data.
            block.tokens.push_back(
                {old ? TestToken::OLD_MATCH : TestToken::MATCH, length, distance});
            produced += length;
        }
        parsed.blocks.push_back(block);
    }
    // Checked last, because reads past the end deliver zeros and may still form valid symbols.
    if (r.Overran())
        parsed.error = "overrun";
    return parsed;
}

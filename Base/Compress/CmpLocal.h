// Internals shared by the compression module's files: the constants of the stream format, the
// canonical code rule, the fixed pair code of table descriptions, and the bit writer.
#pragma once

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Types.h"

// Stream format. Each block carries its own Huffman tables; symbols are counted in units of 4096.
enum : unsigned
{
    CMP_MODE_PLAIN = 0,
    CMP_MODE_DELTA = 1,

    CMP_LITERALS = 256,
    CMP_LENGTH_CODES = 29,
    CMP_ALPHABET_PLAIN = CMP_LITERALS + CMP_LENGTH_CODES,       // table A, plain mode
    CMP_ALPHABET_DELTA = CMP_ALPHABET_PLAIN + CMP_LENGTH_CODES, // table A, delta mode
    CMP_ALPHABET_DIST = 32,                                     // table B
    CMP_DIST_CODES_DELTA = 62,                                  // magnitude codes of table C
    CMP_ALPHABET_DELTA_DIST = 2 * CMP_DIST_CODES_DELTA,         // table C
    CMP_ALPHABET_MAX = CMP_ALPHABET_DELTA,

    CMP_MAX_CODE_BITS = 31,
    CMP_PAIR_VALUES = 256,
    CMP_PAIR_RUN_SHIFT = 5, // a pair value is (run - 1) * 32 + code length
    CMP_PAIR_MAX_RUN = 8,

    CMP_BLOCK_UNIT = 4096,
    CMP_BLOCK_MAX_SYMBOLS = 16 * CMP_BLOCK_UNIT,

    // What the compressor writes into the header, and so what it searches for.
    CMP_MIN_MATCH = 3,
    CMP_MIN_MATCH_OLD = 6,
    CMP_MAX_MATCH = CMP_MIN_MATCH + 255,
    CMP_MAX_MATCH_OLD = CMP_MIN_MATCH_OLD + 255,
    CMP_WINDOW = 32768,
    // An old-data match further than this from the previous one does not move the prediction.
    CMP_DELTA_JUMP = CMP_MIN_MATCH_OLD + 255,
};
static_assert(CMP_ALPHABET_DELTA == 314 && CMP_ALPHABET_DELTA_DIST == 124);
static_assert(CMP_BLOCK_MAX_SYMBOLS == 65536);
static_assert(CMP_MAX_MATCH == 258 && CMP_MAX_MATCH_OLD == 261);

// Length codes k = 0..28: the coded value (length - minimum) is base + an extra-bits field.
// Magnitude codes c = 0..61 of distances (0..31 used) and delta offsets (all 62): base c below 4,
// else (2 + (c AND 1)) << (c / 2 - 1), with c / 2 - 1 extra bits.
struct CmpCodeTables
{
    uint8_t lengthBase[CMP_LENGTH_CODES];
    uint8_t lengthExtra[CMP_LENGTH_CODES];
    uint8_t lengthCode[256]; // the largest k whose base is at most the value
    uint32_t distBase[CMP_DIST_CODES_DELTA];
    uint8_t distExtra[CMP_DIST_CODES_DELTA];
};

constexpr CmpCodeTables CmpMakeCodeTables()
{
    CmpCodeTables t{};
    const uint8_t base[CMP_LENGTH_CODES] = {0,  1,  2,  3,   4,   5,   6,   7,   8,  10,
                                            12, 14, 16, 20,  24,  28,  32,  40,  48, 56,
                                            64, 80, 96, 112, 128, 160, 192, 224, 255};
    for (unsigned k = 0; k < CMP_LENGTH_CODES; ++k)
    {
        t.lengthBase[k] = base[k];
        t.lengthExtra[k] = (uint8_t)(k < 8 || k == 28 ? 0 : (k - 4) / 4);
    }
    for (unsigned v = 0, k = 0; v < 256; ++v)
    {
        while (k + 1 < CMP_LENGTH_CODES && base[k + 1] <= v)
            ++k;
        t.lengthCode[v] = (uint8_t)k;
    }
    for (unsigned c = 0; c < CMP_DIST_CODES_DELTA; ++c)
    {
        t.distBase[c] = c < 4 ? c : (2u + (c & 1)) << (c / 2 - 1);
        t.distExtra[c] = (uint8_t)(c < 4 ? 0 : c / 2 - 1);
    }
    return t;
}
inline constexpr CmpCodeTables g_cmpCodes = CmpMakeCodeTables();
static_assert(g_cmpCodes.lengthExtra[8] == 1 && g_cmpCodes.lengthExtra[27] == 5);
static_assert(g_cmpCodes.lengthBase[27] + 31 == 255 && g_cmpCodes.lengthCode[255] == 28);
static_assert(g_cmpCodes.distBase[29] == 24576 && g_cmpCodes.distExtra[29] == 13);
static_assert(g_cmpCodes.distBase[61] + ((1u << g_cmpCodes.distExtra[61]) - 1) == 0x7FFFFFFF);

// Magnitude code of a value: x itself below 4, else 2h + bit h-1 of x, h its highest set bit.
inline unsigned CmpDistCode(uint32_t x)
{
    if (x < 4)
        return x;
    const unsigned h = 31 - (unsigned)__builtin_clz(x);
    return 2 * h + ((x >> (h - 1)) & 1);
}

// Assigns canonical codes to code lengths (0 = unused, at most 31). Going through the lengths 1
// to 31 with a running value that starts at 1, the symbols of each length take the values
// counting down in ascending symbol order; before the next length the value left becomes
// 2 * value + 1. So the shortest codes are all ones and the longest the smallest values. Returns
// false when the lengths need more codes than the code space holds. codes may be null.
constexpr bool CmpAssignCodes(const uint8_t* lengths, unsigned count, uint32_t* codes)
{
    unsigned perLength[CMP_MAX_CODE_BITS + 1] = {};
    for (unsigned s = 0; s < count; ++s)
        ++perLength[lengths[s]];
    int64_t next[CMP_MAX_CODE_BITS + 1] = {};
    int64_t c = 1;
    for (unsigned length = 1; length <= CMP_MAX_CODE_BITS; ++length)
    {
        if (length > 1)
            c = 2 * c + 1;
        next[length] = c;
        c -= perLength[length];
        if (c < -1)
            return false;
    }
    if (codes)
        for (unsigned s = 0; s < count; ++s)
            codes[s] = lengths[s] ? (uint32_t)next[lengths[s]]-- : 0;
    return true;
}

// The fixed code of the pair values that describe a table: lengths, and the canonical codes
// (every one of which fits in 8 bits).
struct CmpPairCode
{
    uint8_t bits[CMP_PAIR_VALUES];
    uint8_t code[CMP_PAIR_VALUES];
};
extern const CmpPairCode g_cmpPairCode;

inline bool CmpDisjoint(const void* a, size_t aBytes, const void* b, size_t bBytes)
{
    const uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
    return !aBytes || !bBytes || x + aBytes <= y || y + bBytes <= x;
}

// Bit writer. Fields go into 32-bit words from the most significant bit down; words are stored
// little-endian. Words beyond the output area are counted but dropped.
class CmpBitWriter
{
public:
    CmpBitWriter(uint8_t* area, unsigned areaWords) : m_area(area), m_areaWords(areaWords) {}

    // Writes the low bitCount bits (at most 31) of value, which must fit them.
    void Write(uint32_t value, unsigned bitCount)
    {
        ASSERT(bitCount < 32 && !(value & ~((1u << bitCount) - 1)));
        m_acc = (m_acc << bitCount) | value;
        m_accBits += bitCount;
        if (m_accBits >= 32)
        {
            m_accBits -= 32;
            StoreWord((uint32_t)(m_acc >> m_accBits));
        }
    }
    // Pads the last partial word with zero bits and stores it.
    void Flush()
    {
        if (m_accBits)
        {
            StoreWord((uint32_t)(m_acc << (32 - m_accBits)));
            m_accBits = 0;
        }
    }
    // Words in the stream so far, stored or dropped, the partial word included.
    uint64_t Words() const { return m_words + (m_accBits ? 1 : 0); }

private:
    void StoreWord(uint32_t word)
    {
        if (m_words < m_areaWords)
        {
            uint8_t* p = m_area + 4 * (size_t)m_words;
            p[0] = (uint8_t)word;
            p[1] = (uint8_t)(word >> 8);
            p[2] = (uint8_t)(word >> 16);
            p[3] = (uint8_t)(word >> 24);
        }
        ++m_words;
    }

    uint8_t* m_area;
    uint64_t m_areaWords;
    uint64_t m_words = 0;
    uint64_t m_acc = 0;
    unsigned m_accBits = 0;
};

// The compressor's symbol stream (after the mode field): writes the header's minimum lengths and
// every block. Returns early, with a partial stream, once the stream has grown past stopWords.
void CmpDictEncode(CmpBitWriter* writer, const uint8_t* source, unsigned sourceBytes,
                   const uint8_t* old, unsigned oldBytes, bool delta, uint64_t stopWords);

// Huffman table of one block for the compressor: per symbol {bitCount, code}.
struct CmpHuffEntry
{
    uint8_t bits;
    uint32_t code;
};
// Builds the code of an alphabet from its symbol frequencies and writes its description.
// Symbols that do not occur, and a single used symbol, get {0, 0}.
void CmpHuffBuildAndWrite(CmpBitWriter* writer, const unsigned* freq, unsigned alphabet,
                          CmpHuffEntry* table);

// The dictionary coder of the compressor: match finding in the window and in the old data, the
// parse with one step of lazy evaluation, and the splitting of the symbols into blocks.
#include "Base/Compress/CmpLocal.h"

#include "Base/Rtl/Mem.h"

#include <cstring>

namespace
{

enum : unsigned
{
    I_WINDOW_HASH_BITS = 15,
    I_OLD_HASH_BITS = 18,
    I_CHAIN_LIMIT = 256,       // stop before this candidate
    I_CHAIN_CHECK = 64,        // ... and before every multiple of this when the match is long
    I_LONG_ENOUGH = 10,        // window matches
    I_LONG_ENOUGH_OLD = 13,    // old-data matches
    I_MATCHES_TO_SPLIT = 5120, // 2 x matches - matches at the previous unit: dense enough
};
static_assert((1u << I_WINDOW_HASH_BITS) == CMP_WINDOW);
static_assert(I_CHAIN_LIMIT % I_CHAIN_CHECK == 0);

constexpr int32_t I_WINDOW_EMPTY = -(int32_t)CMP_WINDOW - 1; // ends every chain at once
constexpr int32_t I_OLD_EMPTY = -1;
constexpr uint32_t I_BEYOND = CMP_WINDOW + 1; // a back distance that ends a chain

// The hash of k bytes is the sum of a fixed random value per byte, masked.
struct IHashTable
{
    uint32_t t[256];
};
constexpr IHashTable IMakeHashTable()
{
    IHashTable table{};
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint32_t& v : table.t)
    {
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        v = (uint32_t)(z ^ (z >> 31));
    }
    return table;
}
constexpr IHashTable s_hash = IMakeHashTable();

inline uint32_t IHash3(const uint8_t* p)
{
    return (s_hash.t[p[0]] + s_hash.t[p[1]] + s_hash.t[p[2]]) & ((1u << I_WINDOW_HASH_BITS) - 1);
}
inline uint32_t IHash6(const uint8_t* p)
{
    return (s_hash.t[p[0]] + s_hash.t[p[1]] + s_hash.t[p[2]] + s_hash.t[p[3]] + s_hash.t[p[4]] +
            s_hash.t[p[5]]) &
           ((1u << I_OLD_HASH_BITS) - 1);
}

// Length of the common run of a and b from `from`, up to limit.
inline unsigned IMatchLength(const uint8_t* a, const uint8_t* b, unsigned from, unsigned limit)
{
    unsigned k = from;
    while (k + 8 <= limit)
    {
        uint64_t x, y;
        memcpy(&x, a + k, 8);
        memcpy(&y, b + k, 8);
        if (x != y)
            return k + ((unsigned)__builtin_ctzll(x ^ y) >> 3);
        k += 8;
    }
    while (k < limit && a[k] == b[k])
        ++k;
    return k;
}

inline bool ICandidateStops(unsigned candidate, unsigned best, unsigned longEnough)
{
    return candidate == I_CHAIN_LIMIT || (candidate % I_CHAIN_CHECK == 0 && best >= longEnough);
}

class IEncoder
{
public:
    IEncoder(CmpBitWriter* writer, const uint8_t* source, unsigned sourceBytes, const uint8_t* old,
             unsigned oldBytes, bool delta, uint64_t stopWords);
    ~IEncoder();
    void Encode();

private:
    void Insert(unsigned pos, uint32_t hash);
    void Insert(unsigned pos);
    unsigned FindWindow(unsigned pos, uint32_t hash, unsigned* distance) const;
    unsigned FindOld(unsigned pos, unsigned* oldPos) const;
    void EmitLiteral(uint8_t byte);
    void EmitWindow(unsigned length, unsigned distance);
    void EmitOld(unsigned length, unsigned oldPos);
    void AfterSymbol();
    void WriteBlock();

    CmpBitWriter* const m_writer;
    const uint8_t* const m_src;
    const unsigned m_n;
    const uint8_t* const m_old;
    const unsigned m_oldN;
    const bool m_delta;
    const uint64_t m_stopWords;
    bool m_stopped = false;

    // The window's chains: the latest position of each hash, and for each position (mod 32768)
    // how far back the previous and the one before that of its hash lie (low and high 16 bits);
    // anything beyond the window ends a chain. Two steps at once let a search follow the odd and
    // the even candidates as two independent walks.
    // Everything below lives in one block allocated per call: repeated calls then reuse the
    // same memory rather than having the heap hand it back and fault it in again.
    void* m_workspace;
    int32_t* m_head;
    uint32_t* m_prev;
    int32_t* m_oldHead = nullptr;
    int32_t* m_oldPrev = nullptr;

    // The block being gathered: symbols (a literal b as b, a window match of length L as
    // 256 + L - 3, an old-data match as 512 + L - 6), window distances - 1, delta offsets. A
    // block holds at most 65536 symbols, and never more than the source has bytes.
    uint16_t* m_symbols;
    uint16_t* m_distances;
    int32_t* m_offsets = nullptr;
    unsigned m_symbolCount = 0, m_distanceCount = 0, m_offsetCount = 0;
    unsigned m_litLenFreq[CMP_ALPHABET_DELTA] = {};
    unsigned m_distWindowFreq[CMP_ALPHABET_DIST] = {};
    unsigned m_distDeltaFreq[CMP_ALPHABET_DELTA_DIST] = {};
    unsigned m_matches = 0;
    unsigned m_matchesAtUnit = 0;

    int64_t m_predicted = 0;
    int64_t m_lastOld = 0;
};

IEncoder::IEncoder(CmpBitWriter* writer, const uint8_t* source, unsigned sourceBytes,
                   const uint8_t* old, unsigned oldBytes, bool delta, uint64_t stopWords)
    : m_writer(writer), m_src(source), m_n(sourceBytes), m_old(old), m_oldN(oldBytes),
      m_delta(delta), m_stopWords(stopWords)
{
    const size_t slots = sourceBytes < CMP_WINDOW ? sourceBytes : CMP_WINDOW;
    const size_t symbols =
        sourceBytes < CMP_BLOCK_MAX_SYMBOLS ? sourceBytes : CMP_BLOCK_MAX_SYMBOLS;
    const size_t oldHeads = delta ? (size_t)1 << I_OLD_HASH_BITS : 0;
    const size_t oldSlots = delta ? (size_t)oldBytes : 0;
    const size_t offsets = delta ? symbols : 0;
    // 4-byte arrays first, then the 2-byte ones.
    uint8_t* p = (uint8_t*)ALLOC((CMP_WINDOW + slots + oldHeads + oldSlots + offsets) * 4 +
                                 2 * symbols * 2 + 4);
    m_workspace = p;
    auto take = [&p](size_t bytes)
    {
        uint8_t* at = p;
        p += bytes;
        return at;
    };
    m_head = (int32_t*)take(CMP_WINDOW * 4);
    m_prev = (uint32_t*)take(slots * 4);
    m_oldHead = (int32_t*)take(oldHeads * 4);
    m_oldPrev = (int32_t*)take(oldSlots * 4);
    m_offsets = (int32_t*)take(offsets * 4);
    m_symbols = (uint16_t*)take(symbols * 2);
    m_distances = (uint16_t*)take(symbols * 2);
    for (unsigned h = 0; h < CMP_WINDOW; ++h)
        m_head[h] = I_WINDOW_EMPTY;
    if (!delta)
        return;
    for (unsigned h = 0; h < (1u << I_OLD_HASH_BITS); ++h)
        m_oldHead[h] = I_OLD_EMPTY;
    // In ascending order, so that chains yield the latest positions first.
    for (unsigned p = 0; p + CMP_MIN_MATCH_OLD < oldBytes; ++p)
    {
        const uint32_t h = IHash6(old + p);
        m_oldPrev[p] = m_oldHead[h];
        m_oldHead[h] = (int32_t)p;
    }
}

IEncoder::~IEncoder()
{
    FREE(m_workspace);
}

// Every position enters the window dictionary, but the last 3 of the source.
inline void IEncoder::Insert(unsigned pos, uint32_t hash)
{
    if (pos + 3 >= m_n)
        return;
    const int64_t back = (int64_t)pos - m_head[hash];
    uint32_t link = I_BEYOND | (I_BEYOND << 16);
    if (back <= CMP_WINDOW)
    {
        // The slot read here may be pos's own (back 32768): read it before writing.
        const unsigned back2 = (unsigned)back + (m_prev[(pos - back) & (CMP_WINDOW - 1)] & 0xFFFF);
        link = (uint32_t)back | ((back2 <= CMP_WINDOW ? back2 : I_BEYOND) << 16);
    }
    m_prev[pos & (CMP_WINDOW - 1)] = link;
    m_head[hash] = (int32_t)pos;
}

inline void IEncoder::Insert(unsigned pos)
{
    if (pos + 3 < m_n)
        Insert(pos, IHash3(m_src + pos));
}

// Longest match (at least 3 bytes) within the last 32768 bytes; the nearest among equals.
// hash is the hash of the 3 bytes at pos.
unsigned IEncoder::FindWindow(unsigned pos, uint32_t hash, unsigned* distance) const
{
    unsigned best = CMP_MIN_MATCH - 1;
    if (pos + best >= m_n)
        return 0;
    const uint8_t* const src = m_src;
    const uint32_t* const prev = m_prev;
    const uint8_t* const here = src + pos;
    const unsigned limit = m_n - pos < CMP_MAX_MATCH ? m_n - pos : CMP_MAX_MATCH;
    const uint32_t first3 = here[0] | (here[1] << 8) | (here[2] << 16);
    uint8_t hereBest = here[best];
    // Examines the candidate `back` bytes back; true when the search is over.
    auto examine = [&](unsigned back)
    {
        const uint8_t* there = here - back;
        if (there[best] != hereBest)
            return false;
        // A candidate lies at least 3 bytes before the last one, so 4 bytes can be read.
        uint32_t head4;
        memcpy(&head4, there, 4);
        if ((head4 & 0xFFFFFF) != first3)
            return false;
        const unsigned length = IMatchLength(there, here, CMP_MIN_MATCH, limit);
        if (length <= best)
            return false;
        best = length;
        *distance = back;
        if (length == CMP_MAX_MATCH || pos + best >= m_n)
            return true;
        hereBest = here[best];
        return false;
    };
    const int64_t first = (int64_t)pos - m_head[hash];
    if (first > CMP_WINDOW)
        return 0;
    unsigned odd = (unsigned)first;
    unsigned even = odd + (prev[(pos - odd) & (CMP_WINDOW - 1)] & 0xFFFF);
    // The odd and the even candidates of the chain are two walks whose loads can overlap; they
    // are still examined in chain order.
    for (unsigned candidate = 1;; candidate += 2)
    {
        if (ICandidateStops(candidate, best, I_LONG_ENOUGH) || examine(odd))
            break;
        const unsigned nextOdd = odd + (prev[(pos - odd) & (CMP_WINDOW - 1)] >> 16);
        if (even > CMP_WINDOW || ICandidateStops(candidate + 1, best, I_LONG_ENOUGH) ||
            examine(even))
            break;
        const unsigned nextEven = even + (prev[(pos - even) & (CMP_WINDOW - 1)] >> 16);
        if (nextOdd > CMP_WINDOW)
            break;
        odd = nextOdd;
        even = nextEven;
    }
    return best >= CMP_MIN_MATCH ? best : 0;
}

// Longest match (at least 6 bytes) in the old data.
unsigned IEncoder::FindOld(unsigned pos, unsigned* oldPos) const
{
    unsigned best = CMP_MIN_MATCH_OLD - 1;
    if (pos + best >= m_n)
        return 0;
    const uint8_t* here = m_src + pos;
    const unsigned bound = m_oldN < m_n ? m_oldN : m_n;
    unsigned maxHere = m_n - pos < CMP_MAX_MATCH_OLD ? m_n - pos : CMP_MAX_MATCH_OLD;
    int32_t c = m_oldHead[IHash6(here)];
    for (unsigned candidate = 1; c != I_OLD_EMPTY; ++candidate)
    {
        if (ICandidateStops(candidate, best, I_LONG_ENOUGH_OLD) || pos + best >= m_n)
            break;
        const uint8_t* there = m_old + c;
        if ((unsigned)c + best < bound && there[best] == here[best] && !memcmp(there, here, 6))
        {
            const unsigned limit = m_oldN - (unsigned)c < maxHere ? m_oldN - (unsigned)c : maxHere;
            const unsigned length = IMatchLength(there, here, CMP_MIN_MATCH_OLD, limit);
            if (length > best)
            {
                best = length;
                *oldPos = (unsigned)c;
                if (length == CMP_MAX_MATCH_OLD)
                    break;
            }
        }
        c = m_oldPrev[c];
    }
    return best >= CMP_MIN_MATCH_OLD ? best : 0;
}

void IEncoder::EmitLiteral(uint8_t byte)
{
    m_symbols[m_symbolCount++] = byte;
    ++m_litLenFreq[byte];
    ++m_predicted;
    AfterSymbol();
}

void IEncoder::EmitWindow(unsigned length, unsigned distance)
{
    const unsigned value = length - CMP_MIN_MATCH;
    const unsigned x = distance - 1;
    m_symbols[m_symbolCount++] = (uint16_t)(CMP_LITERALS + value);
    m_distances[m_distanceCount++] = (uint16_t)x;
    ++m_litLenFreq[CMP_LITERALS + g_cmpCodes.lengthCode[value]];
    ++m_distWindowFreq[CmpDistCode(x)];
    ++m_matches;
    m_predicted += length;
    AfterSymbol();
}

inline unsigned IDeltaSymbol(int32_t offset, uint32_t* magnitude)
{
    if (offset >= 1)
    {
        *magnitude = (uint32_t)offset;
        return 2 * CmpDistCode(*magnitude);
    }
    *magnitude = (uint32_t) - (int64_t)offset;
    return 2 * CmpDistCode(*magnitude) + 1;
}

void IEncoder::EmitOld(unsigned length, unsigned oldPos)
{
    const unsigned value = length - CMP_MIN_MATCH_OLD;
    const int32_t offset = (int32_t)((int64_t)oldPos - m_predicted);
    uint32_t magnitude;
    m_symbols[m_symbolCount++] = (uint16_t)(2 * CMP_LITERALS + value);
    m_offsets[m_offsetCount++] = offset;
    ++m_litLenFreq[CMP_ALPHABET_PLAIN + g_cmpCodes.lengthCode[value]];
    ++m_distDeltaFreq[IDeltaSymbol(offset, &magnitude)];
    ++m_matches;
    const int64_t apart = (int64_t)oldPos - m_lastOld;
    if (apart > CMP_DELTA_JUMP || -apart > CMP_DELTA_JUMP)
        m_predicted += length;
    else
        m_predicted = (int64_t)oldPos + length;
    m_lastOld = oldPos;
    AfterSymbol();
}

// A block ends at 65536 symbols, or earlier, at a multiple of 4096 symbols, once matches come
// densely enough that fresh tables are likely to pay.
void IEncoder::AfterSymbol()
{
    const unsigned count = m_symbolCount;
    if (count % CMP_BLOCK_UNIT)
        return;
    if (count == CMP_BLOCK_MAX_SYMBOLS || 2 * m_matches - m_matchesAtUnit >= I_MATCHES_TO_SPLIT)
        WriteBlock();
    else
        m_matchesAtUnit = m_matches;
}

void IEncoder::WriteBlock()
{
    const unsigned count = m_symbolCount;
    if (!count)
        return;
    CmpHuffEntry litLen[CMP_ALPHABET_DELTA], dist[CMP_ALPHABET_DIST];
    CmpHuffEntry delta[CMP_ALPHABET_DELTA_DIST];
    CmpBitWriter& w = *m_writer;
    CmpHuffBuildAndWrite(&w, m_litLenFreq, m_delta ? CMP_ALPHABET_DELTA : CMP_ALPHABET_PLAIN,
                         litLen);
    CmpHuffBuildAndWrite(&w, m_distWindowFreq, CMP_ALPHABET_DIST, dist);
    if (m_delta)
        CmpHuffBuildAndWrite(&w, m_distDeltaFreq, CMP_ALPHABET_DELTA_DIST, delta);
    const unsigned totalCode = (count + CMP_BLOCK_UNIT - 1) / CMP_BLOCK_UNIT - 1;
    ASSERT(totalCode < 0x10);
    w.Write(totalCode, 4);

    const uint16_t* distances = m_distances;
    const int32_t* offsets = m_offsets;
    for (unsigned i = 0; i < count; ++i)
    {
        const uint16_t symbol = m_symbols[i];
        if (symbol < CMP_LITERALS)
        {
            w.Write(litLen[symbol].code, litLen[symbol].bits);
            continue;
        }
        const bool window = symbol < 2 * CMP_LITERALS;
        const unsigned value = symbol - (window ? CMP_LITERALS : 2 * CMP_LITERALS);
        const unsigned k = g_cmpCodes.lengthCode[value];
        const CmpHuffEntry& code = litLen[(window ? CMP_LITERALS : CMP_ALPHABET_PLAIN) + k];
        w.Write(code.code, code.bits);
        w.Write(value - g_cmpCodes.lengthBase[k], g_cmpCodes.lengthExtra[k]);
        if (window)
        {
            const unsigned x = *distances++;
            const unsigned c = CmpDistCode(x);
            w.Write(dist[c].code, dist[c].bits);
            w.Write(x - g_cmpCodes.distBase[c], g_cmpCodes.distExtra[c]);
        }
        else
        {
            uint32_t magnitude;
            const unsigned s = IDeltaSymbol(*offsets++, &magnitude);
            w.Write(delta[s].code, delta[s].bits);
            w.Write(magnitude - g_cmpCodes.distBase[s / 2], g_cmpCodes.distExtra[s / 2]);
        }
    }

    m_symbolCount = m_distanceCount = m_offsetCount = 0;
    memset(m_litLenFreq, 0, sizeof(m_litLenFreq));
    memset(m_distWindowFreq, 0, sizeof(m_distWindowFreq));
    memset(m_distDeltaFreq, 0, sizeof(m_distDeltaFreq));
    m_matches = m_matchesAtUnit = 0;
    if (w.Words() > m_stopWords)
        m_stopped = true;
}

void IEncoder::Encode()
{
    m_writer->Write(CMP_MIN_MATCH - 1, 4);
    if (m_delta)
        m_writer->Write(CMP_MIN_MATCH_OLD - 1, 4);

    // A match found at pos - 1 waits one position: a longer one at pos replaces it.
    unsigned pendingLength = 0, pendingDistance = 0, pendingOld = 0;
    bool pendingIsOld = false;
    for (unsigned pos = 0; pos < m_n && !m_stopped;)
    {
        // Nothing can beat a pending match of the greatest length: no need to search.
        const bool beaten = pendingLength < (m_delta ? CMP_MAX_MATCH_OLD : CMP_MAX_MATCH);
        unsigned distance = 0, oldPos = 0;
        const uint32_t hash = pos + CMP_MIN_MATCH <= m_n ? IHash3(m_src + pos) : 0;
        const unsigned windowLength = beaten ? FindWindow(pos, hash, &distance) : 0;
        const unsigned oldLength = m_delta && beaten ? FindOld(pos, &oldPos) : 0;
        const unsigned longest = windowLength > oldLength ? windowLength : oldLength;
        if (pendingLength && pendingLength >= longest)
        {
            if (pendingIsOld)
                EmitOld(pendingLength, pendingOld);
            else
                EmitWindow(pendingLength, pendingDistance);
            for (unsigned p = pos; p < pos - 1 + pendingLength; ++p)
                Insert(p);
            pos = pos - 1 + pendingLength;
            pendingLength = 0;
            continue;
        }
        if (pendingLength)
            EmitLiteral(m_src[pos - 1]);
        else if (!longest)
            EmitLiteral(m_src[pos]);
        Insert(pos, hash);
        pendingLength = longest;
        pendingIsOld = windowLength < oldLength;
        pendingDistance = distance;
        pendingOld = oldPos;
        ++pos;
    }
    ASSERT(m_stopped || !pendingLength);
    if (!m_stopped)
        WriteBlock();
}

} // namespace

void CmpDictEncode(CmpBitWriter* writer, const uint8_t* source, unsigned sourceBytes,
                   const uint8_t* old, unsigned oldBytes, bool delta, uint64_t stopWords)
{
    IEncoder encoder(writer, source, sourceBytes, old, oldBytes, delta, stopWords);
    encoder.Encode();
}

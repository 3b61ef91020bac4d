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
    I_CHAIN_DEPTH = 40,        // window candidates examined at most
    I_LAZY_GOOD = 8,           // a waiting match this long quarters the search after it
    I_LAZY_ENOUGH = 32,        // a waiting match this long is taken without a search after it
    I_LAZY_SCORE = 3,          // see Encode
    I_NICE_LENGTH = 96,        // a window match this long ends the search
    I_FAR_3 = 4096,            // a 3-byte match further back costs more than its literals
    I_CHAIN_LIMIT = 256,       // old data: stop before this candidate
    I_CHAIN_CHECK = 64,        // ... and before every multiple of this when the match is long
    I_LONG_ENOUGH_OLD = 13,    // old-data matches
    I_MATCHES_TO_SPLIT = 5120, // 2 x matches - matches at the previous unit: dense enough
};
static_assert((1u << I_WINDOW_HASH_BITS) == CMP_WINDOW);
static_assert(I_CHAIN_LIMIT % I_CHAIN_CHECK == 0);

constexpr int32_t I_WINDOW_EMPTY = -(int32_t)CMP_WINDOW - 1; // ends every chain at once
constexpr int32_t I_OLD_EMPTY = -1;
constexpr uint32_t I_BEYOND = CMP_WINDOW + 1; // a back distance that ends a chain

// The old data's hash of 6 bytes is the sum of a fixed random value per byte, masked.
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

inline uint32_t ILoad32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The window's chains link positions of equal 4-byte hashes; a second table keeps the latest
// position of each 3-byte hash, the one candidate of a 3-byte match. Both multiply the bytes
// (little-endian, first4 the 4 bytes at the position) by a large odd constant and keep the top
// bits; the 3-byte hash shifts the fourth byte out first.
inline uint32_t IHash4(uint32_t first4)
{
    return (first4 * 0x1E35A7BDu) >> (32 - I_WINDOW_HASH_BITS);
}
inline uint32_t IHash3(uint32_t first4)
{
    return ((first4 << 8) * 0x9E3779B1u) >> (32 - I_WINDOW_HASH_BITS);
}
inline uint32_t IHash6(const uint8_t* p)
{
    return (s_hash.t[p[0]] + s_hash.t[p[1]] + s_hash.t[p[2]] + s_hash.t[p[3]] + s_hash.t[p[4]] +
            s_hash.t[p[5]]) &
           ((1u << I_OLD_HASH_BITS) - 1);
}

inline unsigned IBitLength(unsigned x)
{
    return 32 - (unsigned)__builtin_clz(x);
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

inline bool IOldCandidateStops(unsigned candidate, unsigned best)
{
    return candidate == I_CHAIN_LIMIT ||
           (candidate % I_CHAIN_CHECK == 0 && best >= I_LONG_ENOUGH_OLD);
}

class IEncoder
{
public:
    IEncoder(CmpBitWriter* writer, const uint8_t* source, unsigned sourceBytes, const uint8_t* old,
             unsigned oldBytes, bool delta, uint64_t stopWords);
    ~IEncoder();
    void Encode();

private:
    void Insert(unsigned pos);
    unsigned FindWindow(unsigned pos, unsigned atLeast, unsigned depth, unsigned* distance) const;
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

    // The window's chains: the latest position of each 4-byte hash, and for each position (mod
    // 32768) how far back the previous and the one before that of its hash lie (low and high 16
    // bits); anything beyond the window ends a chain. Two steps at once let a search follow the
    // odd and the even candidates as two independent walks. Beside them the latest position of
    // each 3-byte hash.
    // Everything below lives in one block allocated per call: repeated calls then reuse the
    // same memory rather than having the heap hand it back and fault it in again.
    void* m_workspace;
    int32_t* m_head;
    uint16_t* m_head3; // low 16 bits of the position: any position it names is a valid candidate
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
                                 (CMP_WINDOW + 2 * symbols) * 2 + 4);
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
    m_head3 = (uint16_t*)take(CMP_WINDOW * 2);
    m_symbols = (uint16_t*)take(symbols * 2);
    m_distances = (uint16_t*)take(symbols * 2);
    for (unsigned h = 0; h < CMP_WINDOW; ++h)
        m_head[h] = I_WINDOW_EMPTY;
    memset(m_head3, 0, CMP_WINDOW * 2);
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
inline void IEncoder::Insert(unsigned pos)
{
    if (pos + 3 >= m_n)
        return;
    const uint32_t first4 = ILoad32(m_src + pos);
    const uint32_t hash = IHash4(first4);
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
    m_head3[IHash3(first4)] = (uint16_t)pos;
}

// Longest match within the last 32768 bytes longer than atLeast (at least 2), the nearest among
// equals, or 0. Matches of 4 bytes and more come from the chain of the 4-byte hash, depth
// candidates at most; a 3-byte match only from the latest position of the 3-byte hash, and only
// when it lies near enough to pay.
unsigned IEncoder::FindWindow(unsigned pos, unsigned atLeast, unsigned depth,
                              unsigned* distance) const
{
    const unsigned avail = m_n - pos;
    if (avail <= atLeast)
        return 0;
    const uint8_t* const here = m_src + pos;
    const unsigned limit = avail < CMP_MAX_MATCH ? avail : CMP_MAX_MATCH;
    const unsigned nice = limit < I_NICE_LENGTH ? limit : I_NICE_LENGTH;
    unsigned best = atLeast > 3 ? atLeast : 3;
    bool found = false;
    if (avail >= 4)
    {
        const uint32_t* const prev = m_prev;
        const uint32_t first4 = ILoad32(here);
        // Examines the candidate `back` bytes back; true when the search is over. The 4 bytes
        // ending just past the best length are compared first: they reject most candidates.
        auto examine = [&](unsigned back)
        {
            const uint8_t* there = here - back;
            if (ILoad32(there + best - 3) != ILoad32(here + best - 3) || ILoad32(there) != first4)
                return false;
            const unsigned length = IMatchLength(there, here, 4, limit);
            if (length <= best)
                return false;
            best = length;
            found = true;
            *distance = back;
            return length >= nice;
        };
        const int64_t first = (int64_t)pos - m_head[IHash4(first4)];
        if (first <= CMP_WINDOW)
        {
            unsigned odd = (unsigned)first;
            unsigned even = odd + (prev[(pos - odd) & (CMP_WINDOW - 1)] & 0xFFFF);
            // The odd and the even candidates of the chain are two walks whose loads can
            // overlap; they are still examined in chain order.
            for (unsigned candidate = 1;; candidate += 2)
            {
                if (examine(odd) || candidate >= depth)
                    break;
                const unsigned nextOdd = odd + (prev[(pos - odd) & (CMP_WINDOW - 1)] >> 16);
                if (even > CMP_WINDOW || examine(even) || candidate + 1 >= depth)
                    break;
                const unsigned nextEven = even + (prev[(pos - even) & (CMP_WINDOW - 1)] >> 16);
                if (nextOdd > CMP_WINDOW)
                    break;
                odd = nextOdd;
                even = nextEven;
            }
        }
    }
    if (!found && atLeast < CMP_MIN_MATCH)
    {
        const uint32_t first3 = avail >= 4 ? ILoad32(here) : here[0] | here[1] << 8 | here[2] << 16;
        const unsigned back = (pos - m_head3[IHash3(first3)]) & 0xFFFF;
        if (!back || back > I_FAR_3 || back > pos)
            return 0;
        const uint8_t* there = here - back;
        if (there[0] != here[0] || there[1] != here[1] || there[2] != here[2])
            return 0;
        *distance = (unsigned)back;
        return IMatchLength(there, here, 3, limit);
    }
    return found ? best : 0;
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
        if (IOldCandidateStops(candidate, best) || pos + best >= m_n)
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
        // After a waiting match only a longer one counts, and the longer the waiting match the
        // less is searched for it; a long enough one is taken without a search.
        unsigned distance = 0, oldPos = 0, windowLength = 0, oldLength = 0;
        if (pendingLength < I_LAZY_ENOUGH)
        {
            const unsigned atLeast = pendingLength ? pendingLength : CMP_MIN_MATCH - 1;
            const unsigned depth = pendingLength >= I_LAZY_GOOD ? I_CHAIN_DEPTH / 4 : I_CHAIN_DEPTH;
            windowLength = FindWindow(pos, atLeast, depth, &distance);
            oldLength = m_delta ? FindOld(pos, &oldPos) : 0;
        }
        // A window match only a little longer than the waiting one, but further back, costs
        // more than it saves: the distance's extra bits grow by one per doubling.
        if (windowLength && pendingLength && !pendingIsOld &&
            4 * (windowLength - pendingLength) + IBitLength(pendingDistance) <=
                IBitLength(distance) + I_LAZY_SCORE)
            windowLength = 0;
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
        Insert(pos);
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

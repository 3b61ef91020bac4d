// The decoder of both modes.
//
// Corrupt data is any stream that a compressor could not have written and that would make the
// result wrong: an invalid table, a code outside the code space, a match outside the output or
// the old data, and a stream that needs bits beyond its end. Reading ahead of what is consumed
// (for table look-ups) is allowed and reads zero bits.
#include "Base/Compress/Cmp.h"
#include "Base/Compress/CmpLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <cstring>

namespace
{

// Bits are taken from 32-bit little-endian words, most significant bit first. The reader keeps
// up to 64 bits left-aligned in `bits`; words past the end of the data read as zero and are
// counted, so that consuming any of them can be told from only looking at them.
struct IBitReader
{
    uint64_t bits = 0;
    unsigned count = 0;
    unsigned overrun = 0;
    const uint8_t* next;
    const uint8_t* end;
    const uint8_t* const begin;

    IBitReader(const uint8_t* data, unsigned bytes)
        : next(data), end(data + (bytes & ~3u)), begin(data)
    {
    }

    // Makes at least 33 bits available.
    void Refill()
    {
        if (count > 32)
            return;
        uint32_t word;
        if (next < end)
        {
            memcpy(&word, next, 4);
            next += 4;
        }
        else
        {
            word = 0;
            ++overrun;
        }
        bits |= (uint64_t)word << (32 - count);
        count += 32;
    }
    uint32_t Peek32() const { return (uint32_t)(bits >> 32); }
    void Consume(unsigned n)
    {
        bits <<= n;
        count -= n;
    }
    // Reads n <= 32 bits; at least n must be available. (The top word shifted by 32 - n is 0
    // for n = 0 without a branch.)
    uint32_t Read(unsigned n)
    {
        const uint32_t value = (uint32_t)((bits >> 32) >> (32 - n));
        Consume(n);
        return value;
    }
    // True once a consumed bit lay beyond the last whole word of the data.
    bool Overran() const { return overrun * 32 > count; }
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are loaded in host order");

// A decoding entry: bits 0-7 the code length (I_LONG when the code is longer than the root
// table), bits 8-15 the symbol's kind, bits 16-31 its value. The kinds of table A: 0 a literal
// (value = the byte), I_MATCH or I_MATCH_OLD with the extra-bit count in the low bits (value =
// the length base). Table B: the extra-bit count (value = the distance base). Table C and the
// pair code: value = the symbol.
enum : uint32_t
{
    I_LONG = 0x80,
    I_KIND_SHIFT = 8,
    I_VALUE_SHIFT = 16,
    I_MATCH = 0x40,
    I_MATCH_OLD = 0x80,
    I_EXTRA_MASK = 0x3F,
};

constexpr uint32_t IEntry(uint32_t value, uint32_t kind)
{
    return (value << I_VALUE_SHIFT) | (kind << I_KIND_SHIFT);
}

struct IInfoTables
{
    uint32_t litLen[CMP_ALPHABET_DELTA];
    uint32_t dist[CMP_ALPHABET_DIST];
    uint32_t symbol[CMP_ALPHABET_DELTA];
};

constexpr IInfoTables IMakeInfo()
{
    IInfoTables t{};
    for (unsigned s = 0; s < CMP_LITERALS; ++s)
        t.litLen[s] = IEntry(s, 0);
    for (unsigned k = 0; k < CMP_LENGTH_CODES; ++k)
    {
        t.litLen[CMP_LITERALS + k] =
            IEntry(g_cmpCodes.lengthBase[k], I_MATCH | g_cmpCodes.lengthExtra[k]);
        t.litLen[CMP_ALPHABET_PLAIN + k] =
            IEntry(g_cmpCodes.lengthBase[k], I_MATCH_OLD | g_cmpCodes.lengthExtra[k]);
    }
    for (unsigned c = 0; c < CMP_ALPHABET_DIST; ++c)
        t.dist[c] = IEntry(g_cmpCodes.distBase[c], g_cmpCodes.distExtra[c]);
    for (unsigned s = 0; s < CMP_ALPHABET_DELTA; ++s)
        t.symbol[s] = IEntry(s, 0);
    return t;
}
constexpr IInfoTables s_info = IMakeInfo();
static_assert(s_info.dist[31] >> I_VALUE_SHIFT == 49152, "distance bases fit the entry");

// Decoding table of one canonical code. Codes of up to ROOT_BITS bits take one look-up of the
// next ROOT_BITS bits; longer ones are found by length, shortest first: with codes counting down,
// every code of a length lies above all longer codes, so the first length whose lowest code is
// not above the next 32 bits holds the code.
template <unsigned ROOT_BITS, unsigned ALPHABET> class IHuffDecoder
{
public:
    // Builds from a table's code lengths; false when the lengths are invalid. With no symbols the
    // table decodes nothing; with no lengths set, one symbol decodes from no bits.
    bool Build(const uint8_t* lengths, unsigned count, const uint32_t* info)
    {
        m_info = info;
        m_minLong = CMP_MAX_CODE_BITS + 1;
        m_maxLength = 0;
        unsigned used = 0;
        for (unsigned s = 0; s < count; ++s)
            used += lengths[s] != 0;
        if (!count || !used)
        {
            const uint32_t entry = count ? info[count - 1] : I_LONG;
            for (uint32_t& slot : m_root)
                slot = entry;
            return true;
        }
        uint32_t codes[ALPHABET];
        if (!CmpAssignCodes(lengths, count, codes))
            return false;

        for (uint32_t& slot : m_root)
            slot = I_LONG;
        unsigned perLength[CMP_MAX_CODE_BITS + 1] = {};
        for (unsigned s = 0; s < count; ++s)
        {
            const unsigned length = lengths[s];
            if (!length)
                continue;
            ++perLength[length];
            if (length <= ROOT_BITS)
            {
                const unsigned span = 1u << (ROOT_BITS - length);
                uint32_t* slot = m_root + ((size_t)codes[s] << (ROOT_BITS - length));
                const uint32_t entry = info[s] | length;
                for (unsigned k = 0; k < span; ++k)
                    slot[k] = entry;
            }
        }
        unsigned at = 0;
        for (unsigned length = ROOT_BITS + 1; length <= CMP_MAX_CODE_BITS; ++length)
        {
            m_start[length] = (uint16_t)at;
            at += perLength[length];
            m_perLength[length] = (uint16_t)perLength[length];
            if (perLength[length])
            {
                if (m_minLong > CMP_MAX_CODE_BITS)
                    m_minLong = length;
                m_maxLength = length;
            }
        }
        if (m_maxLength)
        {
            uint16_t fill[CMP_MAX_CODE_BITS + 1];
            memcpy(fill, m_start, sizeof(fill));
            for (unsigned s = 0; s < count; ++s)
            {
                const unsigned length = lengths[s];
                if (length <= ROOT_BITS)
                    continue;
                if (fill[length] == m_start[length])
                    m_firstCode[length] = codes[s]; // the lowest symbol has the highest code
                m_sorted[fill[length]++] = (uint16_t)s;
            }
            for (unsigned length = m_minLong; length <= m_maxLength; ++length)
                if (m_perLength[length])
                    m_lowLeft[length] = (m_firstCode[length] - (m_perLength[length] - 1))
                                        << (32 - length);
        }
        return true;
    }

    // Decodes one symbol; at least 32 bits must be available. False for bits that are no code.
    bool Decode(IBitReader& reader, uint32_t* entry) const
    {
        uint32_t e = m_root[reader.bits >> (64 - ROOT_BITS)];
        if (e & I_LONG) [[unlikely]]
        {
            if (!DecodeLong(reader.Peek32(), &e))
                return false;
        }
        reader.Consume(e & 0xFF);
        *entry = e;
        return true;
    }

    uint32_t Root(uint64_t bits) const { return m_root[bits >> (64 - ROOT_BITS)]; }
    // The entry of a code longer than the root table, from the next 32 bits.
    bool DecodeLong(uint32_t next, uint32_t* entry) const
    {
        for (unsigned length = m_minLong; length <= m_maxLength; ++length)
        {
            if (!m_perLength[length] || next < m_lowLeft[length])
                continue;
            const uint32_t offset = m_firstCode[length] - (next >> (32 - length));
            if (offset >= m_perLength[length])
                return false;
            *entry = m_info[m_sorted[m_start[length] + offset]] | length;
            return true;
        }
        return false;
    }

private:
    uint32_t m_root[1u << ROOT_BITS];
    const uint32_t* m_info = nullptr;
    unsigned m_minLong = 0, m_maxLength = 0;
    uint16_t m_perLength[CMP_MAX_CODE_BITS + 1];
    uint16_t m_start[CMP_MAX_CODE_BITS + 1];
    uint32_t m_firstCode[CMP_MAX_CODE_BITS + 1];
    uint32_t m_lowLeft[CMP_MAX_CODE_BITS + 1];
    uint16_t m_sorted[ALPHABET];
};

using IPairDecoder = IHuffDecoder<8, CMP_PAIR_VALUES>;

const IPairDecoder& IGetPairDecoder()
{
    static const IPairDecoder* s_decoder = []
    {
        static IPairDecoder decoder;
        const bool valid = decoder.Build(g_cmpPairCode.bits, CMP_PAIR_VALUES, s_info.symbol);
        ASSERT(valid);
        return &decoder;
    }();
    return *s_decoder;
}

// Reads one table description: 16 bits of symbol count, then pairs from the highest symbol down,
// each giving a code length to a run of 1 to 8 symbols.
template <class Decoder>
bool IReadTable(IBitReader& reader, unsigned alphabet, const uint32_t* info, Decoder* table)
{
    const IPairDecoder& pairs = IGetPairDecoder();
    reader.Refill();
    const unsigned count = reader.Read(16);
    if (count > alphabet)
        return false;
    uint8_t lengths[CMP_ALPHABET_MAX];
    for (unsigned s = count; s;)
    {
        reader.Refill();
        uint32_t entry;
        if (!pairs.Decode(reader, &entry))
            return false;
        const unsigned pair = entry >> I_VALUE_SHIFT;
        unsigned run = (pair >> CMP_PAIR_RUN_SHIFT) + 1;
        if (run > s)
            return false;
        const uint8_t length = (uint8_t)(pair & ((1u << CMP_PAIR_RUN_SHIFT) - 1));
        while (run--)
            lengths[--s] = length;
    }
    return table->Build(lengths, count, info);
}

// Copies a match from dist bytes back, byte by byte in effect, so that an overlapping copy
// repeats a pattern. There must be length bytes of room at out.
inline void ICopyMatch(uint8_t* out, size_t dist, unsigned length, const uint8_t* outEnd)
{
    const uint8_t* from = out - dist;
    if (dist >= 8 && (size_t)(outEnd - out) >= (size_t)length + 7)
    {
        // Whole 8-byte steps; the last may write up to 7 bytes past the match, inside the output.
        for (unsigned k = 0; k < length; k += 8)
        {
            uint64_t chunk;
            memcpy(&chunk, from + k, 8);
            memcpy(out + k, &chunk, 8);
        }
    }
    else if (dist == 1)
        memset(out, *from, length);
    else
        for (unsigned k = 0; k < length; ++k)
            out[k] = from[k];
}

enum : size_t
{
    // The fast loop copies matches in whole chunks that may run this far past a match's end.
    I_FAST_COPY_SLACK = 32,
    // The most one symbol writes: a coded length value (at most 255) plus the header's minimum
    // (at most 16), for matches in the output and in the old data alike. Not the compressor's
    // longest match: a stream may declare larger minimums than the compressor writes.
    I_FAST_MAX_SYMBOL = 255 + 16,
    // It runs while the longest match and its overshoot fit in the output...
    I_FAST_OUT_ROOM = I_FAST_MAX_SYMBOL + I_FAST_COPY_SLACK,
    // ...and every refill of a symbol (at most four, a word each) stays inside the data.
    I_FAST_IN_ROOM = 16,
};

// Copies 16 bytes, both halves loaded before either is stored.
inline void ICopy16(uint8_t* to, const uint8_t* from)
{
    uint64_t first, second;
    memcpy(&first, from, 8);
    memcpy(&second, from + 8, 8);
    memcpy(to, &first, 8);
    memcpy(to + 8, &second, 8);
}

// Copies a match from dist bytes back with whole chunks, writing up to I_FAST_COPY_SLACK bytes
// past its end (there must be room). Every chunk reads only bytes already final. A chunk that
// reads part of a store just made waits until the store is done, so distances of 8 to 15 bytes
// step by the distance and read back exactly the two chunks the step before stored.
inline void ICopyMatchFast(uint8_t* out, size_t dist, unsigned length)
{
    const uint8_t* from = out - dist;
    uint8_t* const end = out + length;
    if (dist >= 8 && dist < 16)
    {
        // The first 16 bytes from the bytes before the match alone: the second chunk is the
        // dist - 8 bytes after the first chunk's source (the rest of `high` lies in the match,
        // not yet written), then the pattern from its start again.
        uint64_t low, high;
        memcpy(&low, from, 8);
        memcpy(&high, from + 8, 8);
        const unsigned tail = 8 * (unsigned)(dist - 8);
        const uint64_t second = (high & ((1ull << tail) - 1)) | (low << tail);
        memcpy(out, &low, 8);
        memcpy(out + 8, &second, 8);
        // The second step whatever the length (matches are mostly at most 16 bytes long).
        ICopy16(out + dist, out);
        for (uint8_t* at = out + 2 * dist; at < end; at += dist)
            ICopy16(at, at - dist);
    }
    else if (dist >= 16)
    {
        // Most matches are at most 32 bytes long: two rounds of 16 whatever the length, so that
        // the length decides no branch for them. A round reads only bytes already final.
        ICopy16(out, from);
        ICopy16(out + 16, from + 16);
        for (out += 32, from += 32; out < end; out += 16, from += 16)
            ICopy16(out, from);
    }
    else if (dist == 1)
    {
        const uint64_t chunk = 0x0101010101010101ull * *from;
        for (unsigned k = 0; k < 32; k += 8)
            memcpy(out + k, &chunk, 8);
        for (out += 32; out < end; out += 16)
        {
            memcpy(out, &chunk, 8);
            memcpy(out + 8, &chunk, 8);
        }
    }
    else
    {
        // The first 16 bytes from the dist bytes before the match, repeated in a register: the
        // first word holds the pattern from its start, the second from 8 bytes on (8 mod dist
        // bytes into the pattern). Then steps of the largest multiple of the distance up to 16
        // read back exactly the two words the step before stored.
        const unsigned bits = 8 * (unsigned)dist;
        uint64_t first;
        memcpy(&first, from, 8); // its bytes past the distance lie in the match: dropped
        first &= (1ull << bits) - 1;
        first |= first << bits;
        if (dist < 4)
            first |= first << (2 * bits);
        const unsigned into = 8 * (8 % (unsigned)dist);
        const uint64_t second = (first >> into) | (first << (bits - into));
        memcpy(out, &first, 8);
        memcpy(out + 8, &second, 8);
        const size_t step = dist * (16 / dist);
        ICopy16(out + step, out);
        for (uint8_t* at = out + 2 * step; at < end; at += step)
            ICopy16(at, at - step);
    }
}

bool s_cmpSlowOnly;

enum : unsigned
{
    I_LITLEN_ROOT = 11,
    I_DIST_ROOT = 10,
};
static_assert(I_DIST_ROOT + 13 <= 32, "one refill serves a distance code and its extra bits");

struct IDecoder
{
    IBitReader reader;
    uint8_t* const outStart;
    uint8_t* out;
    uint8_t* const outEnd;
    const uint8_t* const old;
    const int64_t oldBytes;
    unsigned minLength = 0;
    unsigned minOldLength = 0;
    int64_t predicted = 0; // delta mode: where the next old-data match is expected
    int64_t lastOld = 0;   // delta mode: where the last old-data match started

    IHuffDecoder<I_LITLEN_ROOT, CMP_ALPHABET_DELTA> litLen;
    IHuffDecoder<I_DIST_ROOT, CMP_ALPHABET_DIST> dist;
    IHuffDecoder<9, CMP_ALPHABET_DELTA_DIST> delta;
    // Table A's entries of this stream: a length's value is its base plus the header's minimum.
    uint32_t litLenInfo[CMP_ALPHABET_DELTA];

    IDecoder(uint8_t* output, unsigned outputBytes, const uint8_t* compressed,
             unsigned compressedBytes, const uint8_t* oldData, unsigned oldDataBytes)
        : reader(compressed, compressedBytes), outStart(output), out(output),
          outEnd(output + outputBytes), old(oldData), oldBytes(oldDataBytes)
    {
    }

    template <bool DELTA> bool DecodeFast(unsigned* symbols);
    template <bool DELTA> bool DecodeSymbols(unsigned symbols);
    template <bool DELTA> bool Run();
};

// The bulk of a block, while output and input are far from their ends: the same steps as
// DecodeSymbols without the checks that room guarantees, and matches copied in chunks. Leaves
// the rest of the block to DecodeSymbols.
template <bool DELTA> bool IDecoder::DecodeFast(unsigned* symbolsLeft)
{
    if ((size_t)(outEnd - out) < I_FAST_OUT_ROOM || (size_t)(reader.end - reader.next) < I_FAST_IN_ROOM)
        return true;
    // The reader's state and the output position live in locals, so that they stay in registers.
    uint64_t bits = reader.bits;
    unsigned count = reader.count;
    const uint8_t* next = reader.next;
    const uint8_t* const inLast = reader.end - I_FAST_IN_ROOM;
    uint8_t* o = out;
    uint8_t* const outLast = outEnd - I_FAST_OUT_ROOM;
    unsigned symbols = *symbolsLeft;
    bool sound = true;

    // The refill without branches: afterwards at least 32 bits are available. The next word is
    // put right behind the bits held even when it does not fit whole, since the bits that do fit
    // are the stream's next ones: they are counted when the word is taken, and until then a later
    // refill puts the same bits in the same place. (The count stays below 64, where the shift
    // would take nothing.)
    const auto refill = [&]
    {
        uint32_t word;
        memcpy(&word, next, 4);
        bits |= ((uint64_t)word << 32) >> count;
        const unsigned take = count < 32;
        next += 4 * take;
        count += 32 * take;
    };
    const auto consume = [&](unsigned n)
    {
        bits <<= n;
        count -= n;
    };
    const auto read = [&](unsigned n)
    {
        const uint32_t value = (uint32_t)((bits >> 32) >> (32 - n));
        consume(n);
        return value;
    };

    // At the top of each round at least 32 bits are available and e is the root entry of the
    // next symbol. The rounds run in stretches of as many symbols as the room left guarantees
    // (a symbol writes at most I_FAST_MAX_SYMBOL bytes and refills at most four words), so that
    // a round checks one count instead of the symbols, the output and the input: the last round
    // of a stretch starts at most at outLast, with I_FAST_OUT_ROOM bytes ahead of it.
    if (count < 32)
        refill();
    uint32_t e = litLen.Root(bits);
    unsigned stretch = 0;
    for (;;)
    {
        if (!stretch) [[unlikely]]
        {
            if (!symbols || o > outLast || next > inLast)
                break;
            const size_t outRounds = (size_t)(outLast - o) / I_FAST_MAX_SYMBOL + 1;
            const size_t inRounds = (size_t)(inLast - next) / I_FAST_IN_ROOM + 1;
            stretch = (unsigned)std::min<size_t>({symbols, outRounds, inRounds});
            symbols -= stretch;
        }
        --stretch;
        if (e & I_LONG) [[unlikely]]
        {
            if (!litLen.DecodeLong((uint32_t)(bits >> 32), &e))
            {
                sound = false;
                break;
            }
        }
        consume(e & 0xFF);
        const uint32_t kind = (e >> I_KIND_SHIFT) & 0xFF;
        if (!kind) [[likely]]
        {
            *o++ = (uint8_t)(e >> I_VALUE_SHIFT);
            if constexpr (DELTA)
                ++predicted;
            // The next look-up needs only the bits already there (all but after a long code), so
            // it does not wait for the refill. With twice the root bits left a second literal from the root
            // table leaves the bits that a look-up needs.
            e = litLen.Root(bits);
            if (!(e & (I_LONG | (0xFFu << I_KIND_SHIFT))) && count >= 2 * I_LITLEN_ROOT && stretch)
            {
                --stretch;
                consume(e & 0xFF);
                *o++ = (uint8_t)(e >> I_VALUE_SHIFT);
                if constexpr (DELTA)
                    ++predicted;
                e = litLen.Root(bits);
            }
            const unsigned before = count;
            refill();
            if (before < I_LITLEN_ROOT) [[unlikely]]
                e = litLen.Root(bits);
            continue;
        }
        if (!DELTA || !(kind & I_MATCH_OLD))
        {
            // The bits left after a code from the root table hold the length's extra bits (at
            // most 5) and the look-up of the distance code; the refill then runs beside that
            // look-up and covers the distance code and its extra bits (at most 13).
            if (count < 5 + I_DIST_ROOT) [[unlikely]]
                refill();
            const unsigned length = (e >> I_VALUE_SHIFT) + read(kind & I_EXTRA_MASK);
            uint32_t d = dist.Root(bits);
            refill();
            if (d & I_LONG) [[unlikely]]
            {
                if (!dist.DecodeLong((uint32_t)(bits >> 32), &d))
                {
                    sound = false;
                    break;
                }
                consume(d & 0xFF);
                refill();
            }
            else
                consume(d & 0xFF);
            const size_t x = (d >> I_VALUE_SHIFT) + read((d >> I_KIND_SHIFT) & 0xFF);
            if (x >= (size_t)(o - outStart))
            {
                sound = false;
                break;
            }
            ICopyMatchFast(o, x + 1, length);
            o += length;
            if constexpr (DELTA)
                predicted += length;
        }
        else
        {
            refill();
            const unsigned length = (e >> I_VALUE_SHIFT) + read(kind & I_EXTRA_MASK);
            refill();
            uint32_t s = delta.Root(bits);
            if (s & I_LONG) [[unlikely]]
            {
                if (!delta.DecodeLong((uint32_t)(bits >> 32), &s))
                {
                    sound = false;
                    break;
                }
            }
            consume(s & 0xFF);
            s >>= I_VALUE_SHIFT;
            refill();
            const unsigned code = s >> 1;
            const int64_t magnitude = g_cmpCodes.distBase[code] + read(g_cmpCodes.distExtra[code]);
            const int64_t position = predicted + ((s & 1) ? -magnitude : magnitude);
            if (position < 0 || position + length > oldBytes)
            {
                sound = false;
                break;
            }
            memcpy(o, old + position, length);
            o += length;
            const int64_t apart = position - lastOld;
            if (apart > (int64_t)minOldLength + 255 || -apart > (int64_t)minOldLength + 255)
                predicted += length;
            else
                predicted = position + length;
            lastOld = position;
        }
        const unsigned before = count;
        e = litLen.Root(bits);
        refill();
        if (before < I_LITLEN_ROOT) [[unlikely]]
            e = litLen.Root(bits);
    }
    reader.bits = bits;
    reader.count = count;
    reader.next = next;
    out = o;
    *symbolsLeft = symbols + stretch;
    return sound;
}

template <bool DELTA> bool IDecoder::DecodeSymbols(unsigned symbols)
{
    IBitReader& br = reader;
    if (!s_cmpSlowOnly && !DecodeFast<DELTA>(&symbols))
        return false;
    while (symbols-- && out < outEnd)
    {
        br.Refill();
        uint32_t e;
        if (!litLen.Decode(br, &e))
            return false;
        const uint32_t kind = (e >> I_KIND_SHIFT) & 0xFF;
        if (!kind)
        {
            *out++ = (uint8_t)(e >> I_VALUE_SHIFT);
            if constexpr (DELTA)
                ++predicted;
            continue;
        }
        br.Refill();
        const size_t room = (size_t)(outEnd - out);
        if (!DELTA || !(kind & I_MATCH_OLD))
        {
            const unsigned length = (e >> I_VALUE_SHIFT) + br.Read(kind & I_EXTRA_MASK);
            if (length > room)
                return false;
            br.Refill();
            uint32_t d;
            if (!dist.Decode(br, &d))
                return false;
            br.Refill();
            const size_t x = (d >> I_VALUE_SHIFT) + br.Read((d >> I_KIND_SHIFT) & 0xFF);
            if (x >= (size_t)(out - outStart))
                return false;
            ICopyMatch(out, x + 1, length, outEnd);
            out += length;
            if constexpr (DELTA)
                predicted += length;
            continue;
        }
        const unsigned length = (e >> I_VALUE_SHIFT) + br.Read(kind & I_EXTRA_MASK);
        if (length > room)
            return false;
        br.Refill();
        uint32_t s;
        if (!delta.Decode(br, &s))
            return false;
        s >>= I_VALUE_SHIFT;
        br.Refill();
        const unsigned code = s >> 1;
        const int64_t magnitude = g_cmpCodes.distBase[code] + br.Read(g_cmpCodes.distExtra[code]);
        const int64_t position = predicted + ((s & 1) ? -magnitude : magnitude);
        if (position < 0 || position + length > oldBytes)
            return false;
        memcpy(out, old + position, length);
        out += length;
        const int64_t apart = position - lastOld;
        if (apart > (int64_t)minOldLength + 255 || -apart > (int64_t)minOldLength + 255)
            predicted += length;
        else
            predicted = position + length;
        lastOld = position;
    }
    return true;
}

template <bool DELTA> bool IDecoder::Run()
{
    reader.Refill();
    minLength = reader.Read(4) + 1;
    if constexpr (DELTA)
        minOldLength = reader.Read(4) + 1;
    for (unsigned k = 0; k < CMP_ALPHABET_DELTA; ++k)
    {
        const uint32_t kind = (s_info.litLen[k] >> I_KIND_SHIFT) & 0xFF;
        const unsigned add = !kind ? 0 : (kind & I_MATCH_OLD) ? minOldLength : minLength;
        litLenInfo[k] = s_info.litLen[k] + (add << I_VALUE_SHIFT);
    }
    while (out < outEnd)
    {
        if (!IReadTable(reader, DELTA ? CMP_ALPHABET_DELTA : CMP_ALPHABET_PLAIN, litLenInfo,
                        &litLen))
            return false;
        if (!IReadTable(reader, CMP_ALPHABET_DIST, s_info.dist, &dist))
            return false;
        if (DELTA && !IReadTable(reader, CMP_ALPHABET_DELTA_DIST, s_info.symbol, &delta))
            return false;
        reader.Refill();
        const unsigned symbols = (reader.Read(4) + 1) * CMP_BLOCK_UNIT;
        if (!DecodeSymbols<DELTA>(symbols) || reader.Overran())
            return false;
    }
    return true;
}

} // namespace

bool CmpDecompress(void* outputData, unsigned outputBytes, const void* compressedData,
                   unsigned compressedBytes, const void* oldSourceData, unsigned oldSourceBytes)
{
    ASSERT(compressedBytes <= outputBytes);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(CmpDisjoint(outputData, outputBytes, compressedData, compressedBytes));
    ASSERT(CmpDisjoint(outputData, outputBytes, oldSourceData, oldSourceBytes));
    if (compressedBytes == outputBytes)
    {
        if (outputBytes)
            MemCopy(outputData, compressedData, outputBytes);
        return true;
    }

    // About 14 KiB of tables, rebuilt for every block: on the stack, so decoding allocates
    // nothing.
    IDecoder decoder((uint8_t*)outputData, outputBytes, (const uint8_t*)compressedData,
                     compressedBytes, (const uint8_t*)oldSourceData, oldSourceBytes);
    decoder.reader.Refill();
    const unsigned mode = decoder.reader.Read(4);
    bool decoded = false;
    if (mode == CMP_MODE_PLAIN)
        decoded = decoder.Run<false>();
    else if (mode == CMP_MODE_DELTA)
        decoded = decoder.Run<true>();
    if (!decoded)
        LogMsg(LOG_ERROR, "CmpDecompress(): corrupt data");
    return decoded;
}

void CmpSetSlowDecodeForTests(bool slow)
{
    s_cmpSlowOnly = slow;
}

// Bit reader and writer, Huffman descriptions and canonical decoders.
#include "Engine/Map/Terrain/TrnBits.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"


// Reads and writes bit streams, highest bit first, and decodes canonical Huffman codes from them.
// TrnHuffmanDescribe sets a code's limits, TrnHuffmanReadCode fills it from the stream and
// TrnHuffmanBuild makes the lookup tables; the decoder keeps a pointer to the code, which must
// outlive it unchanged. Codes up to TRN_HUFFMAN_DIRECT_BITS long go into a direct table, and
// TrnHuffmanDecodeLong finishes longer ones bit by bit. A writer needs TrnBitFlush at the end, or
// its last bits stay in the accumulator.
void TrnBitReaderOpen(TrnBitReader* reader, const void* data, size_t bytes)
{
    reader->start = (const uint8_t*)data;
    reader->cur = reader->start;
    reader->end = reader->start + bytes;
    reader->bits = 0;
    reader->count = 0;
    TrnBitRefill(reader);
}

size_t TrnBitPosition(const TrnBitReader* reader)
{
    // Bits loaded less bits still unread, rounded up to bytes: with 4 bytes loaded and 21 bits
    // left, 11 are used and the position is 2.
    return ((size_t)(reader->cur - reader->start) * 8 - reader->count + 7) / 8;
}

void TrnBitAlign(TrnBitReader* reader)
{
    TrnBitConsume(reader, reader->count % 8);
}

void TrnBitWriterOpen(TrnBitWriter* writer, void* output, size_t capacity)
{
    writer->cur = (uint8_t*)output;
    writer->end = writer->cur + capacity;
    writer->acc = 0;
    writer->freeBits = 32;
}

namespace
{

void IBitStore(TrnBitWriter* w, unsigned bytes)
{
    // Bytes beyond the output's capacity are dropped.
    for (unsigned i = 0; i < bytes && w->cur < w->end; ++i)
        *w->cur++ = (uint8_t)(w->acc >> (24 - 8 * i));
}

} // namespace

void TrnBitWrite(TrnBitWriter* writer, unsigned n, uint32_t value)
{
    ASSERT_TEXT(n < 32, "bitCount < 8 * sizeof(dword)");
    ASSERT_TEXT(!(value & ~((1u << n) - 1)), "!(value & ~((1 << bitCount) - 1))");
    // With an empty accumulator freeBits is 32, and the shift below would be undefined for n = 0.
    if (!n)
        return;
    if (n < writer->freeBits)
    {
        writer->freeBits -= n;
        writer->acc |= value << writer->freeBits;
        return;
    }
    // The value straddles two words. With 3 bits free, the 5-bit value 10110 puts 101 into the
    // full word and 10 at the top of the next, leaving 30 free. When nothing is left over,
    // freeBits is 32 and the shift must be skipped.
    const unsigned rest = n - writer->freeBits;
    writer->acc |= value >> rest;
    IBitStore(writer, 4);
    writer->freeBits = 32 - rest;
    writer->acc = rest ? value << writer->freeBits : 0;
}

void TrnBitFlush(TrnBitWriter* writer)
{
    // Rounds the used bits up to bytes: 11 bits store 2 bytes, padded with zeros.
    IBitStore(writer, (32 - writer->freeBits + 7) / 8);
    writer->acc = 0;
    writer->freeBits = 32;
}

// ---- Huffman ---------------------------------------------------------------------------------

void TrnHuffmanDescribe(TrnHuffmanCode* code, uint32_t alphabet, uint32_t maxLength)
{
    ASSERT_TEXT(alphabet >= 2 && alphabet <= 1u << 31, "alphabet >= 2 && alphabet <= 1u << 31");
    ASSERT_TEXT(maxLength && maxLength <= TRN_HUFFMAN_MAX_LENGTH, "maxLength <= TRN_HUFFMAN_MAX_LENGTH");
    code->alphabet = alphabet;
    code->maxLength = maxLength;
    code->total = 0;
    for (uint32_t& count : code->counts)
        count = 0;
    code->symbols.SetCount(0);
}

bool TrnHuffmanReadCode(TrnHuffmanCode* code, TrnBitReader* reader, unsigned firstWidth)
{
    const unsigned countWidth = TrnBitRead(reader, firstWidth) + 1;
    if (countWidth >= 32)
    {
        LogMsg(LOG_ERROR, "Terrain: Huffman count field of %u bits refused", countWidth);
        return false;
    }
    const unsigned L = code->maxLength;
    uint64_t total = 0;
    // Kraft: every code of length i takes 2^(L - i) of the 2^L leaves at depth L.
    uint64_t leaves = 0;
    for (unsigned i = 1; i <= L; ++i)
    {
        code->counts[i] = TrnBitRead(reader, countWidth);
        total += code->counts[i];
        leaves += (uint64_t)code->counts[i] << (L - i);
    }
    if (!TrnBitHasData(reader))
        return false;
    if (total > code->alphabet)
    {
        LogMsg(LOG_ERROR, "Terrain: Huffman code of %llu symbols over an alphabet of %u refused",
               (unsigned long long)total, code->alphabet);
        return false;
    }
    // With L = 3, one code of length 1, one of length 2 and two of length 3 take 4 + 2 + 2 = 8
    // leaves, which just fits; a third of length 3 is refused. Codes that leave leaves unused are
    // accepted.
    if (leaves > (uint64_t)1 << L)
    {
        LogMsg(LOG_ERROR, "Terrain: over-subscribed Huffman code refused");
        return false;
    }
    code->total = (uint32_t)total;
    // The bits of the largest symbol: 8 for an alphabet of 256, 9 for 257. An alphabet of 5 needs
    // 3 bits, so values 5 to 7 can be read and must be refused below.
    const unsigned symbolWidth = MathHighBitPos(code->alphabet - 1) + 1;
    code->symbols.SetCount(code->total);
    for (uint32_t k = 0; k < code->total; ++k)
    {
        const uint32_t symbol = TrnBitRead(reader, symbolWidth);
        if (symbol >= code->alphabet)
        {
            LogMsg(LOG_ERROR, "Terrain: Huffman symbol %u outside the alphabet of %u", symbol, code->alphabet);
            return false;
        }
        code->symbols[k] = symbol;
    }
    return true;
}

void TrnHuffmanBuild(TrnHuffmanDecoder* decoder, const TrnHuffmanCode* code)
{
    const unsigned L = code->maxLength;
    ASSERT_TEXT(code->symbols.Count() == code->total, "symbols == total");
    decoder->code = code;
    for (TrnHuffmanDecoder::Entry& e : decoder->direct)
        e = {0, 0};
    uint64_t next = 0; // the next code of the current length
    uint32_t index = 0;
    for (unsigned i = 1; i <= TRN_HUFFMAN_MAX_LENGTH; ++i)
    {
        const uint32_t count = i <= L ? code->counts[i] : 0;
        decoder->firstIndex[i] = index;
        decoder->firstCode[i] = (uint32_t)next;
        // With -1 no value can match a length that has no codes, which is why the comparison in
        // TrnHuffmanDecodeLong is signed.
        decoder->lastCode[i] = count ? (int64_t)(next + count - 1) : -1;
        ASSERT_TEXT(next + count <= (uint64_t)1 << i, "Kraft");
        if (i <= TRN_HUFFMAN_DIRECT_BITS)
            for (uint32_t k = 0; k < count; ++k)
            {
                const unsigned shift = TRN_HUFFMAN_DIRECT_BITS - i;
                const uint32_t first = (uint32_t)(next + k) << shift;
                // The code fills each entry that begins with its bits, so a lookup works whatever
                // bits follow it.
                for (uint32_t e = first; e < first + (1u << shift); ++e)
                    decoder->direct[e] = {code->symbols[index + k], i};
            }
        index += count;
        // Codes of one length are consecutive, and the next length continues from there with a
        // zero appended. Counts 1, 1, 2 give 0, then 10, then 110 and 111.
        next = (next + count) * 2;
    }
}

uint32_t TrnHuffmanDecodeLong(const TrnHuffmanDecoder* decoder, TrnBitReader* reader)
{
    // These bits must not begin with a short code, since they are consumed without a look at the
    // direct table.
    uint32_t v = TrnBitPeek(reader, TRN_HUFFMAN_DIRECT_BITS);
    TrnBitConsume(reader, TRN_HUFFMAN_DIRECT_BITS);
    const unsigned L = decoder->code->maxLength;
    for (unsigned i = TRN_HUFFMAN_DIRECT_BITS + 1; i <= L; ++i)
    {
        v = v * 2 + TrnBitRead(reader, 1);
        if ((int64_t)v <= decoder->lastCode[i] && v >= decoder->firstCode[i])
            return decoder->code->symbols[decoder->firstIndex[i] + v - decoder->firstCode[i]];
    }
    // No code matched, which an incomplete code allows; the result is symbol 0.
    return 0;
}

// The terrain's bit store and canonical Huffman coder: streams of bits read and written most
// significant bit first, and Huffman codes whose description travels in the stream itself (the
// stripped heights, the packed byte lists and the shadow runs are made of them).
//
// Reader: the next 32 bits are always at hand (peek); past the end of the data it reads zero bits
// and never touches memory beyond it. The count of data bits still unread reaches 0 once every
// data bit is consumed; decoders test it (TrnBitHasData) to notice truncated streams. Position is
// the bytes consumed so far rounded up to a whole byte.
//
// Writer: bits go into a 32-bit accumulator from the top and reach the output four bytes at a
// time, big-endian; bytes beyond the output's capacity are dropped, never written.
//
// Huffman: a description (alphabet size S, maximum length L, the count of codes of each length,
// the symbols in canonical order) is read from the stream and checked before any table is built:
// a count field wider than the reader can read, more codes than the alphabet holds, a symbol
// outside the alphabet or an over-subscribed code (the Kraft sum above 1) is logged and refused.
// A decoder resolves codes of up to 8 bits with one lookup in a 256-entry table and longer ones a
// bit at a time; bits that match no code decode to symbol 0.
//
// Plain data of the caller; no allocation but a description's symbol list; any thread. Misuse (a
// read of 0 or more than 32 bits, a consume of 32, a value wider than its field) is an assertion.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"

struct TrnBitReader
{
    const uint8_t* start;
    const uint8_t* cur; // the next byte to load
    const uint8_t* end;
    uint64_t bits;      // unread bits from the top; zero beyond the data
    unsigned count;     // loaded data bits not yet consumed
};

void TrnBitReaderOpen(TrnBitReader* reader, const void* data, size_t bytes);

// The next n (0..32) bits, without consuming them.
inline uint32_t TrnBitPeek(const TrnBitReader* reader, unsigned n)
{
    return n ? (uint32_t)(reader->bits >> (64 - n)) : 0;
}
// Tops the unread bits up to at least 57 while data remains. A whole 64-bit load may bring the
// first bits of bytes not yet counted as loaded into the low end; they are the same bits the next
// load puts there, so the stream stays consistent and nothing past the data is ever read.
inline void TrnBitRefill(TrnBitReader* r)
{
    if (r->end - r->cur >= 8)
    {
        const uint8_t* p = r->cur;
        const uint64_t v = (uint64_t)p[0] << 56 | (uint64_t)p[1] << 48 | (uint64_t)p[2] << 40 | (uint64_t)p[3] << 32 |
                           (uint64_t)p[4] << 24 | (uint64_t)p[5] << 16 | (uint64_t)p[6] << 8 | (uint64_t)p[7];
        r->bits |= v >> r->count;
        r->cur += (63 - r->count) >> 3;
        r->count |= 56;
        return;
    }
    while (r->count <= 56 && r->cur < r->end)
    {
        r->bits |= (uint64_t)*r->cur++ << (56 - r->count);
        r->count += 8;
    }
}
// Skips n (below 32) bits.
inline void TrnBitConsume(TrnBitReader* reader, unsigned n)
{
    ASSERT_TEXT(n < 32, "bitCount < 8 * sizeof(dword)");
    reader->bits <<= n;
    reader->count = reader->count > n ? reader->count - n : 0;
    if (reader->count < 32)
        TrnBitRefill(reader);
}
// Reads n (1..31) bits.
inline uint32_t TrnBitRead(TrnBitReader* reader, unsigned n)
{
    ASSERT_TEXT(n, "bitCount");
    const uint32_t value = TrnBitPeek(reader, n);
    TrnBitConsume(reader, n);
    return value;
}
// Whether any data bit is still unread.
inline bool TrnBitHasData(const TrnBitReader* reader)
{
    return reader->count != 0;
}
size_t TrnBitPosition(const TrnBitReader* reader);
// Skips to the next byte boundary.
void TrnBitAlign(TrnBitReader* reader);

struct TrnBitWriter
{
    uint8_t* cur;
    uint8_t* end;
    uint32_t acc;      // filled from the top
    unsigned freeBits; // 32 when empty
};

void TrnBitWriterOpen(TrnBitWriter* writer, void* output, size_t capacity);
// Writes the low n (1..31) bits of value; value must fit in them.
void TrnBitWrite(TrnBitWriter* writer, unsigned n, uint32_t value);
// Stores the accumulator's pending bytes (as far as the output holds them); the writer is then
// empty and continues at the next byte boundary.
void TrnBitFlush(TrnBitWriter* writer);

// ---- Huffman ---------------------------------------------------------------------------------

constexpr unsigned TRN_HUFFMAN_MAX_LENGTH = 32;
constexpr unsigned TRN_HUFFMAN_DIRECT_BITS = 8;

struct TrnHuffmanCode
{
    uint32_t alphabet = 0;   // S
    uint32_t total = 0;      // T, codes in all
    uint32_t maxLength = 0;  // L
    uint32_t counts[TRN_HUFFMAN_MAX_LENGTH + 1] = {}; // counts[0] stays 0
    TArray<uint32_t> symbols{64};                     // T symbols, canonical order
};

// An empty description of alphabet S and lengths 1..L (L at most 32).
void TrnHuffmanDescribe(TrnHuffmanCode* code, uint32_t alphabet, uint32_t maxLength);
// Reads a description: a first field of firstWidth bits giving the width f + 1 of the counts, the
// L counts, then T symbols of the alphabet's width. False (logged) when the stream runs out or the
// description is refused (see above).
bool TrnHuffmanReadCode(TrnHuffmanCode* code, TrnBitReader* reader, unsigned firstWidth);

struct TrnHuffmanDecoder
{
    struct Entry
    {
        uint32_t symbol;
        uint32_t length; // 0: a prefix of a longer code
    };
    Entry direct[1u << TRN_HUFFMAN_DIRECT_BITS];
    uint32_t firstIndex[TRN_HUFFMAN_MAX_LENGTH + 1];
    uint32_t firstCode[TRN_HUFFMAN_MAX_LENGTH + 1];
    int64_t lastCode[TRN_HUFFMAN_MAX_LENGTH + 1]; // -1: no code of that length
    const TrnHuffmanCode* code;
};

// Builds the canonical decoder of a description that TrnHuffmanReadCode accepted (or one made by
// hand that obeys the same limits; asserted).
void TrnHuffmanBuild(TrnHuffmanDecoder* decoder, const TrnHuffmanCode* code);
// Codes longer than the direct table, a bit at a time.
uint32_t TrnHuffmanDecodeLong(const TrnHuffmanDecoder* decoder, TrnBitReader* reader);
inline uint32_t TrnHuffmanDecode(const TrnHuffmanDecoder* decoder, TrnBitReader* reader)
{
    const TrnHuffmanDecoder::Entry& e = decoder->direct[TrnBitPeek(reader, TRN_HUFFMAN_DIRECT_BITS)];
    if (e.length)
    {
        TrnBitConsume(reader, e.length);
        return e.symbol;
    }
    return TrnHuffmanDecodeLong(decoder, reader);
}

// Height, shadow and packed-list codecs.
#include "Engine/Map/Terrain/TrnCodec.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Map/Terrain/TrnBits.h"

#include <cstring>

namespace
{

// Turns packed terrain data into plain arrays, and shadow bits also back into run bytes. Height
// decoding goes from the whole terrain to a chunk to a 4 x 4 block, all drawing on one bit reader,
// so fields must be read in stream order and the first failure ends the decode. Shadow rows stand
// alone, with no state carried from one to the next. The decoders move the caller's cursor by what
// they consumed, so that it can serve for whatever follows.
constexpr unsigned HEIGHT_BLOCK = 4;
constexpr unsigned HEIGHT_BLOCKS_PER_ROW = TRN_CHUNK_SAMPLES / HEIGHT_BLOCK;

// One chunk's header, with the bases already sign-extended and the widths already raised by 1, so
// a width is 1 to 16 bits.
struct IHeightHeader
{
    int32_t dcBase;
    unsigned dcWidth;
    int32_t escapeBase;
    unsigned escapeWidth;
};

// The narrowing to 16 bits brings the sign back: 0xFFFE becomes -2.
inline int32_t ISigned16(uint32_t v)
{
    return (int32_t)(int16_t)(uint16_t)v;
}

// One block into the chunk's 32 x 32 floats at `tile`.
bool IHeightBlock(TrnBitReader* r, const IHeightHeader& h, const TrnHuffmanDecoder* decoder, float* tile)
{
    if (!TrnBitHasData(r))
        return false;
    int32_t c[16];
    // The field itself is unsigned and the base supplies the sign: base -100 with width 8 covers
    // -100 to 155.
    c[0] = (int32_t)TrnBitRead(r, h.dcWidth) + h.dcBase;
    for (unsigned k = 1; k < 16; ++k)
    {
        if (!TrnBitHasData(r))
            return false;
        // Plain symbols 0 to 1022 reach only -512 to 510; larger coefficients need the escape
        // field, which must be read right after its symbol.
        const uint32_t s = TrnHuffmanDecode(decoder, r);
        c[k] = s == TRN_HEIGHT_ESCAPE ? (int32_t)TrnBitRead(r, h.escapeWidth) + h.escapeBase
                                      : (int32_t)s - TRN_HEIGHT_SYMBOL_ZERO;
    }
    // Columns, then rows: (a, b, c, d) -> (a - b - c, a - b + c, a + b - d, a + b + d).
    int32_t t[16];
    // A column (10, 2, 1, 3) becomes (7, 9, 9, 15). The results go to t because each output needs
    // several inputs of the same column.
    for (unsigned col = 0; col < 4; ++col)
    {
        const int32_t a = c[col], b = c[4 + col], cc = c[8 + col], d = c[12 + col];
        t[col] = a - b - cc;
        t[4 + col] = a - b + cc;
        t[8 + col] = a + b - d;
        t[12 + col] = a + b + d;
    }
    // Arithmetic stays in integers until the final cast. Output rows are a whole chunk row apart,
    // since the block is written straight into its place in the tile.
    for (unsigned row = 0; row < 4; ++row)
    {
        const int32_t* m = &t[4 * row];
        float* out = tile + row * TRN_CHUNK_SAMPLES;
        out[0] = (float)(m[0] - m[1] - m[2]);
        out[1] = (float)(m[0] - m[1] + m[2]);
        out[2] = (float)(m[0] + m[1] - m[3]);
        out[3] = (float)(m[0] + m[1] + m[3]);
    }
    return true;
}

// Reads one chunk: header, code description, then 64 blocks. On failure the tile may be partly
// overwritten, so the caller must discard it.
bool IHeightChunk(TrnBitReader* r, TrnHuffmanCode* code, TrnHuffmanDecoder* decoder, float* tile)
{
    IHeightHeader h;
    h.dcBase = ISigned16(TrnBitRead(r, 16));
    h.dcWidth = TrnBitRead(r, 4) + 1;
    h.escapeBase = ISigned16(TrnBitRead(r, 16));
    h.escapeWidth = TrnBitRead(r, 4) + 1;
    if (TrnBitHasData(r))
        TrnBitAlign(r);
    // The code object is reused from chunk to chunk, so its alphabet and length limit are set
    // again before each description is read.
    TrnHuffmanDescribe(code, TRN_HEIGHT_ALPHABET, TRN_HEIGHT_MAX_LENGTH);
    if (!TrnHuffmanReadCode(code, r, TRN_HEIGHT_FIRST_WIDTH))
        return false;
    TrnHuffmanBuild(decoder, code);
    for (unsigned b = 0; b < HEIGHT_BLOCKS_PER_ROW * HEIGHT_BLOCKS_PER_ROW; ++b)
    {
        const unsigned bx = b % HEIGHT_BLOCKS_PER_ROW, by = b / HEIGHT_BLOCKS_PER_ROW;
        // Block 9 has bx = 1 and by = 1 and so starts at float 1 x 4 x 32 + 4 = 132.
        if (!IHeightBlock(r, h, decoder, tile + by * HEIGHT_BLOCK * TRN_CHUNK_SAMPLES + bx * HEIGHT_BLOCK))
            return false;
    }
    if (TrnBitHasData(r))
        TrnBitAlign(r);
    return true;
}

} // namespace

bool TrnCodecHeightDecode(uint32_t width, uint32_t height, const uint8_t** cursor, const uint8_t* end,
                          TArray<uint8_t>* out)
{
    ASSERT_TEXT(width % TRN_CHUNK_SAMPLES == 0, "dims.x % CHUNK_SIZE == 0");
    ASSERT_TEXT(height % TRN_CHUNK_SAMPLES == 0, "dims.y % CHUNK_SIZE == 0");
    ASSERT_TEXT(*cursor <= end, "cursor <= end");
    const unsigned chunks = (width / TRN_CHUNK_SAMPLES) * (height / TRN_CHUNK_SAMPLES);
    TrnBitReader r;
    TrnBitReaderOpen(&r, *cursor, (size_t)(end - *cursor));
    TrnHuffmanCode code;
    TrnHuffmanDecoder* decoder = new TrnHuffmanDecoder;
    float tile[TRN_CHUNK_SAMPLES * TRN_CHUNK_SAMPLES];
    bool ok = true;
    out->Reserve(chunks * TRN_HEIGHT_TILE_BYTES);
    // A failure ends the loop instead of returning, so the decoder is still deleted and the cursor
    // still advanced below.
    for (unsigned chunk = 0; chunk < chunks && ok; ++chunk)
    {
        ok = IHeightChunk(&r, &code, decoder, tile);
        if (ok)
        {
            // Space is appended only once the chunk has decoded completely, so out grows by whole
            // tiles.
            uint8_t* dest = out->New(TRN_HEIGHT_TILE_BYTES);
            for (unsigned i = 0; i < TRN_CHUNK_SAMPLES * TRN_CHUNK_SAMPLES; ++i)
            {
                uint32_t bits;
                memcpy(&bits, &tile[i], 4);
                LeStore32(dest + 4 * i, bits);
            }
        }
    }
    delete decoder;
    *cursor += TrnBitPosition(&r);
    if (!ok)
        LogMsg(LOG_ERROR, "Terrain: height data truncated or corrupt");
    return ok;
}

// ---- Shadow masks ----------------------------------------------------------------------------

namespace
{

// Bits run from the top of each byte: bit 0 of a row is 0x80 of its first byte.
inline unsigned IBit(const uint8_t* row, unsigned i)
{
    return row[i >> 3] >> (7 - (i & 7)) & 1;
}

// Bounded writer for run bytes. Once the capacity is reached further bytes are dropped and full
// stays set, while length keeps counting only what was stored.
struct IRunOut
{
    uint8_t* output;
    size_t capacity;
    size_t length;
    bool full;

    void Put(uint8_t b)
    {
        if (length < capacity)
            output[length++] = b;
        else
            full = true;
    }
    // A run of n (> 0) bits: 255 for every 254 while n is 255 or more, then the rest.
    void Run(unsigned n)
    {
        ASSERT_TEXT(n, "run");
        // Taking off 254 leaves at least 1, so the closing byte is 1 to 254 and always flips the
        // colour: 255 bits give 255, 1 and 509 bits give 255, 255, 1.
        while (n >= 255)
        {
            Put(255);
            n -= 254;
        }
        Put((uint8_t)n);
    }
};

// Sets bits [from, from + n) of a row (n > 0): a masked first and last byte, whole bytes between.
inline void ISetBits(uint8_t* row, unsigned from, unsigned n)
{
    const unsigned last = from + n - 1;
    const unsigned b0 = from >> 3, b1 = last >> 3;
    // For from = 3 and n = 7 the last bit is 9, so first is 0x1F and final is 0xC0. Within a
    // single byte the two masks are intersected.
    const uint8_t first = (uint8_t)(0xFFu >> (from & 7)), final = (uint8_t)(0xFF00u >> ((last & 7) + 1));
    if (b0 == b1)
    {
        row[b0] |= first & final;
        return;
    }
    row[b0] |= first;
    for (unsigned b = b0 + 1; b < b1; ++b)
        row[b] = 0xFF;
    row[b1] |= final;
}

} // namespace

bool TrnCodecShadowEncode(const uint8_t* input, unsigned rowBits, unsigned inputStride, unsigned rows,
                          uint8_t* output, size_t capacity, size_t* length)
{
    IRunOut out = {output, capacity, 0, false};
    // Rows of zero bits produce no bytes, which matches the decoder reading none for them. The row
    // 11100 becomes 0, 3, 2.
    for (unsigned y = 0; y < rows && rowBits; ++y)
    {
        const uint8_t* row = input + (size_t)y * inputStride;
        unsigned value = IBit(row, 0);
        if (value)
            out.Put(0); // rows start with a run of 0-bits, here an empty one
        unsigned run = 0;
        for (unsigned i = 0; i < rowBits; ++i)
        {
            if (IBit(row, i) != value)
            {
                out.Run(run);
                value ^= 1;
                run = 0;
            }
            ++run;
        }
        // The row's last run has no change of value to close it, so it is written here.
        out.Run(run);
    }
    *length = out.length;
    return !out.full;
}

bool TrnCodecShadowDecode(size_t encodedBytes, const uint8_t** cursor, uint8_t* output, unsigned rowBits,
                          unsigned outputStride, unsigned rows)
{
    const uint8_t* p = *cursor;
    const uint8_t* end = p + encodedBytes;
    const unsigned rowBytes = (rowBits + 7) / 8;
    bool ok = true;
    // Only 1-runs are written later, so the output must start at zero. Rows without gaps are
    // cleared in one go; otherwise each row is cleared separately and the bytes between rows stay
    // untouched.
    if (outputStride == rowBytes)
        memset(output, 0, (size_t)rows * rowBytes);
    for (unsigned y = 0; y < rows && ok; ++y)
    {
        uint8_t* row = output + (size_t)y * outputStride;
        if (outputStride != rowBytes)
            memset(row, 0, rowBytes);
        unsigned sum = 0, value = 0;
        // Reading stops as soon as the row is full, so the next byte belongs to the next row.
        while (sum < rowBits && p < end)
        {
            const unsigned a = *p++;
            const unsigned n = a == 255 ? 254 : a;
            // The loop condition keeps sum below rowBits, so this subtraction can't wrap. The
            // offending byte has already been consumed when the row fails.
            if (n > rowBits - sum)
            {
                ok = false; // the run would pass the row's end
                break;
            }
            // A zero-length run must not reach ISetBits, whose last-bit computation would wrap for
            // n = 0 at the row's start; such a run merely flips the value.
            if (value && n)
                ISetBits(row, sum, n);
            sum += n;
            if (a != 255)
                value ^= 1;
        }
        // Catches data that ends before the row is full. Bytes left over after the last row are
        // not an error; the cursor shows where reading stopped.
        ok = ok && sum == rowBits;
    }
    *cursor = p;
    return ok;
}

// ---- Packed byte lists -----------------------------------------------------------------------

bool TrnPackedListRead(const uint8_t** cursor, const uint8_t* end, uint8_t* values, unsigned* count)
{
    *count = 0;
    if (*cursor >= end)
        return false;
    TrnBitReader r;
    TrnBitReaderOpen(&r, *cursor, (size_t)(end - *cursor));
    const unsigned c = TrnBitRead(&r, 8);
    if (c)
    {
        const unsigned w = TrnBitRead(&r, 3);
        if (!w)
        {
            LogMsg(LOG_ERROR, "Terrain: packed list of %u values with a width of 0", c);
            return false;
        }
        // The whole list must lie in the data: ceil((11 + c x w) / 8) bytes.
        if ((11 + c * w + 7) / 8 > (size_t)(end - *cursor))
            return false;
        // The size check comes before any value is stored: 5 values of 3 bits need 26 bits, so 4
        // bytes. Up to 255 entries are written, and the caller's array must hold them.
        for (unsigned i = 0; i < c; ++i)
            values[i] = (uint8_t)TrnBitRead(&r, w);
    }
    *count = c;
    *cursor += TrnBitPosition(&r);
    // Reached also for an empty list. The failure returns above leave the cursor where it was and
    // the count at 0.
    return true;
}

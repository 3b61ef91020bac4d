// Terrain chunks written from their layouts, for the terrain's tests, benchmarks, fuzz seeds and
// the local realm's content: a most-significant-bit-first bit writer, canonical Huffman codes
// limited in length, the height codec (coefficient blocks of the two-level integer Haar
// transform, Huffman-coded per chunk with escapes), the run-length shadow codec, packed byte lists,
// the per-chunk shadow records, and the stripped and bloated terrain chunks of a map file (tagged
// records: a tag byte, then, in the bloated stage only, a u32 length). Everything little-endian
// where bytes are fields. Header-only and standard C++ alone (with the map file writer's field
// helpers), so that tools link it without the program or GoogleTest.
#pragma once

#include "Tests/Support/MapFileWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace terrainfile
{

using Bytes = std::vector<uint8_t>;

constexpr uint32_t SIGNATURE = 0x87821134;
constexpr uint32_t VERSION = 17;
constexpr unsigned CHUNK = 32;
constexpr unsigned HEIGHT_ALPHABET = 1024;
constexpr unsigned HEIGHT_MAX_LENGTH = 18;
constexpr unsigned HEIGHT_ESCAPE = 1023;
constexpr unsigned SHADOW_SIDE_BITS = 272; // 34 cells of 8 sub-texels
constexpr unsigned SHADOW_BLOCK_BYTES = 128;

// ---- Bits, most significant first ------------------------------------------------------------

struct BitWriter
{
    Bytes bytes;
    unsigned used = 0; // bits used in the last byte (0: start a new byte)

    void Put(unsigned n, uint32_t value)
    {
        for (unsigned i = n; i-- > 0;)
        {
            if (!used)
                bytes.push_back(0);
            if (value >> i & 1)
                bytes.back() |= (uint8_t)(0x80 >> used);
            used = (used + 1) & 7;
        }
    }
    void Align() { used = 0; }
};

// Bits needed to hold 0..v (at least 1).
inline unsigned BitsFor(uint32_t v)
{
    unsigned n = 1;
    while (n < 32 && (v >> n))
        ++n;
    return n;
}

// ---- Canonical Huffman -----------------------------------------------------------------------

// Code lengths (0 = unused) of a Huffman code for the frequencies, none above maxLength: built
// with a heap, the frequencies halved until the longest code fits. One used symbol gets length 1.
inline std::vector<unsigned> HuffmanLengths(std::vector<uint64_t> freq, unsigned maxLength)
{
    const size_t n = freq.size();
    for (;;)
    {
        std::vector<unsigned> lengths(n, 0);
        struct Node
        {
            uint64_t weight;
            int left, right, symbol;
        };
        std::vector<Node> nodes;
        using Item = std::pair<uint64_t, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        for (size_t s = 0; s < n; ++s)
            if (freq[s])
            {
                nodes.push_back({freq[s], -1, -1, (int)s});
                heap.push({freq[s], (int)nodes.size() - 1});
            }
        if (nodes.empty())
            return lengths;
        if (nodes.size() == 1)
        {
            lengths[nodes[0].symbol] = 1;
            return lengths;
        }
        while (heap.size() > 1)
        {
            const Item a = heap.top();
            heap.pop();
            const Item b = heap.top();
            heap.pop();
            nodes.push_back({a.first + b.first, a.second, b.second, -1});
            heap.push({a.first + b.first, (int)nodes.size() - 1});
        }
        unsigned longest = 0;
        std::vector<std::pair<int, unsigned>> stack = {{heap.top().second, 0}};
        while (!stack.empty())
        {
            const auto [i, depth] = stack.back();
            stack.pop_back();
            if (nodes[i].symbol >= 0)
            {
                lengths[nodes[i].symbol] = depth;
                longest = std::max(longest, depth);
                continue;
            }
            stack.push_back({nodes[i].left, depth + 1});
            stack.push_back({nodes[i].right, depth + 1});
        }
        if (longest <= maxLength)
            return lengths;
        for (uint64_t& f : freq)
            if (f)
                f = (f + 1) / 2;
    }
}

struct HuffmanCode
{
    std::vector<unsigned> lengths;          // per symbol
    std::vector<uint32_t> codes;            // per symbol
    std::vector<uint32_t> counts;           // per length 1..L (index 0 unused)
    std::vector<uint32_t> symbols;          // canonical order: by length, then by symbol
};

// Canonical codes: lengths ascending, symbols ascending within a length, codes counting up and
// doubling from one length to the next.
inline HuffmanCode Canonical(const std::vector<unsigned>& lengths, unsigned maxLength)
{
    HuffmanCode h;
    h.lengths = lengths;
    h.codes.assign(lengths.size(), 0);
    h.counts.assign(maxLength + 1, 0);
    for (unsigned len = 1; len <= maxLength; ++len)
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == len)
            {
                h.symbols.push_back((uint32_t)s);
                ++h.counts[len];
            }
    uint32_t code = 0;
    size_t k = 0;
    for (unsigned len = 1; len <= maxLength; ++len)
    {
        for (uint32_t i = 0; i < h.counts[len]; ++i)
            h.codes[h.symbols[k++]] = code++;
        code <<= 1;
    }
    return h;
}

// The description as the stream carries it: f = count width - 1 in firstWidth bits, the counts
// of lengths 1..L in f + 1 bits each, then every symbol in the alphabet's width.
inline void PutDescription(BitWriter& w, const HuffmanCode& h, unsigned alphabet, unsigned firstWidth)
{
    uint32_t most = 0;
    for (size_t len = 1; len < h.counts.size(); ++len)
        most = std::max(most, h.counts[len]);
    const unsigned countWidth = BitsFor(most);
    w.Put(firstWidth, countWidth - 1);
    for (size_t len = 1; len < h.counts.size(); ++len)
        w.Put(countWidth, h.counts[len]);
    const unsigned symbolWidth = BitsFor(alphabet - 1);
    for (uint32_t s : h.symbols)
        w.Put(symbolWidth, s);
}

// ---- Height codec ----------------------------------------------------------------------------

using Block = std::array<int32_t, 16>; // coefficients M[r][c] = C[4r + c], or samples row by row

// The decoder's inverse, written out: (a, b, c, d) -> (a - b - c, a - b + c, a + b - d, a + b + d)
// down each column, then along each row.
inline Block InverseBlock(const Block& m)
{
    Block t{}, out{};
    for (int c = 0; c < 4; ++c)
    {
        const int32_t a = m[c], b = m[4 + c], cc = m[8 + c], d = m[12 + c];
        t[c] = a - b - cc, t[4 + c] = a - b + cc, t[8 + c] = a + b - d, t[12 + c] = a + b + d;
    }
    for (int r = 0; r < 4; ++r)
    {
        const int32_t a = t[4 * r], b = t[4 * r + 1], cc = t[4 * r + 2], d = t[4 * r + 3];
        out[4 * r] = a - b - cc, out[4 * r + 1] = a - b + cc, out[4 * r + 2] = a + b - d, out[4 * r + 3] = a + b + d;
    }
    return out;
}

// The coefficients nearest to a block of samples: the exact inverse of the transform above in
// floats (along each row, then down each column), rounded.
inline Block ForwardBlock(const float (&samples)[16])
{
    double t[16], m[16];
    auto forward = [](double p, double q, double r, double s, double* o, int step)
    {
        o[0] = (p + q + r + s) / 4, o[step] = (r + s - p - q) / 4, o[2 * step] = (q - p) / 2,
        o[3 * step] = (s - r) / 2;
    };
    for (int r = 0; r < 4; ++r)
        forward(samples[4 * r], samples[4 * r + 1], samples[4 * r + 2], samples[4 * r + 3], &t[4 * r], 1);
    for (int c = 0; c < 4; ++c)
        forward(t[c], t[4 + c], t[8 + c], t[12 + c], &m[c], 4);
    Block out{};
    for (int i = 0; i < 16; ++i)
        out[i] = (int32_t)std::lround(m[i]);
    return out;
}

using ChunkBlocks = std::array<Block, 64>; // 8 rows of 8 blocks, row by row

// One chunk's stream: header, byte boundary, description, the 64 blocks, byte boundary.
inline void PutHeightChunk(BitWriter& w, const ChunkBlocks& blocks)
{
    int32_t dcMin = blocks[0][0], dcMax = blocks[0][0];
    int32_t escMin = 0, escMax = 0;
    bool anyEscape = false;
    std::vector<uint64_t> freq(HEIGHT_ALPHABET, 0);
    for (const Block& b : blocks)
    {
        dcMin = std::min(dcMin, b[0]);
        dcMax = std::max(dcMax, b[0]);
        for (int k = 1; k < 16; ++k)
        {
            const int32_t v = b[k];
            if (v >= -512 && v <= 510)
                ++freq[v + 512];
            else
            {
                ++freq[HEIGHT_ESCAPE];
                escMin = anyEscape ? std::min(escMin, v) : v;
                escMax = anyEscape ? std::max(escMax, v) : v;
                anyEscape = true;
            }
        }
    }
    const unsigned dcWidth = BitsFor((uint32_t)(dcMax - dcMin));
    const unsigned escWidth = BitsFor((uint32_t)(escMax - escMin));
    w.Put(16, (uint16_t)(int16_t)dcMin);
    w.Put(4, dcWidth - 1);
    w.Put(16, (uint16_t)(int16_t)escMin);
    w.Put(4, escWidth - 1);
    w.Align();
    const HuffmanCode h = Canonical(HuffmanLengths(freq, HEIGHT_MAX_LENGTH), HEIGHT_MAX_LENGTH);
    PutDescription(w, h, HEIGHT_ALPHABET, 8);
    for (const Block& b : blocks)
    {
        w.Put(dcWidth, (uint32_t)(b[0] - dcMin));
        for (int k = 1; k < 16; ++k)
        {
            const int32_t v = b[k];
            const unsigned s = v >= -512 && v <= 510 ? (unsigned)(v + 512) : HEIGHT_ESCAPE;
            w.Put(h.lengths[s], h.codes[s]);
            if (s == HEIGHT_ESCAPE)
                w.Put(escWidth, (uint32_t)(v - escMin));
        }
    }
    w.Align();
}

// Heights of a terrain of w x h samples encoded from a height function; `decoded` (w x h, row by
// row) receives what the decoder makes of the stream.
inline Bytes EncodeHeights(unsigned width, unsigned height, const std::function<float(unsigned, unsigned)>& z,
                           std::vector<float>* decoded = nullptr)
{
    BitWriter w;
    if (decoded)
        decoded->assign((size_t)width * height, 0.0f);
    for (unsigned cy = 0; cy < height / CHUNK; ++cy)
        for (unsigned cx = 0; cx < width / CHUNK; ++cx)
        {
            ChunkBlocks blocks;
            for (unsigned b = 0; b < 64; ++b)
            {
                const unsigned x0 = cx * CHUNK + (b % 8) * 4, y0 = cy * CHUNK + (b / 8) * 4;
                float samples[16];
                for (unsigned i = 0; i < 16; ++i)
                    samples[i] = z(x0 + i % 4, y0 + i / 4);
                blocks[b] = ForwardBlock(samples);
                if (decoded)
                {
                    const Block s = InverseBlock(blocks[b]);
                    for (unsigned i = 0; i < 16; ++i)
                        (*decoded)[(size_t)(y0 + i / 4) * width + x0 + i % 4] = (float)s[i];
                }
            }
            PutHeightChunk(w, blocks);
        }
    return w.bytes;
}

// ---- Shadow masks ----------------------------------------------------------------------------

// Rows of bits (rowBits each, stride bytes apart) as run bytes.
inline Bytes EncodeShadowRows(const uint8_t* rows, unsigned rowBits, unsigned stride, unsigned count)
{
    Bytes out;
    auto run = [&](unsigned n)
    {
        while (n >= 255)
        {
            out.push_back(255);
            n -= 254;
        }
        out.push_back((uint8_t)n);
    };
    for (unsigned y = 0; y < count; ++y)
    {
        const uint8_t* row = rows + (size_t)y * stride;
        auto bit = [&](unsigned i) { return row[i / 8] >> (7 - i % 8) & 1u; };
        unsigned value = 0, length = 0;
        for (unsigned i = 0; i < rowBits; ++i)
        {
            if (bit(i) != value)
            {
                if (length || i == 0)
                    run(length);
                value ^= 1;
                length = 0;
            }
            ++length;
        }
        run(length);
    }
    return out;
}

// A chunk's shadow record: the 272 x 272-bit mask of its 34 x 34 cells (one-cell border; a cell is
// 8 x 8 bits) and its 128-byte block of whole-cell bits (32 rows of 4 bytes). shadowed(x, y) is
// asked for every sub-texel of the bordered area, x and y in 0..271.
struct ShadowRecord
{
    Bytes encoded;
    std::array<uint8_t, SHADOW_BLOCK_BYTES> block{};
};

inline ShadowRecord MakeShadowRecord(const std::function<bool(unsigned, unsigned)>& shadowed)
{
    const unsigned stride = SHADOW_SIDE_BITS / 8;
    std::vector<uint8_t> mask((size_t)stride * SHADOW_SIDE_BITS, 0);
    for (unsigned y = 0; y < SHADOW_SIDE_BITS; ++y)
        for (unsigned x = 0; x < SHADOW_SIDE_BITS; ++x)
            if (shadowed(x, y))
                mask[(size_t)y * stride + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    ShadowRecord r;
    r.encoded = EncodeShadowRows(mask.data(), SHADOW_SIDE_BITS, stride, SHADOW_SIDE_BITS);
    // A cell of the chunk (border excluded) whose 64 bits are all set is wholly in shadow.
    for (unsigned cy = 0; cy < CHUNK; ++cy)
        for (unsigned cx = 0; cx < CHUNK; ++cx)
        {
            bool all = true;
            for (unsigned i = 0; i < 64 && all; ++i)
                all = shadowed((cx + 1) * 8 + i % 8, (cy + 1) * 8 + i / 8);
            if (all)
                r.block[cy * 4 + cx / 8] |= (uint8_t)(0x80 >> (cx % 8));
        }
    return r;
}

inline Bytes ShadowRecords(const std::vector<ShadowRecord>& records)
{
    mapfile::Out out;
    for (const ShadowRecord& r : records)
    {
        out.U32((uint32_t)r.encoded.size()).Raw(r.encoded);
        out.Raw(Bytes(r.block.begin(), r.block.end()));
    }
    return out.bytes;
}

// ---- Packed byte lists -----------------------------------------------------------------------

// c values of w bits after an 8-bit count and a 3-bit width; a count of 0 is its one byte.
inline Bytes PackedList(const std::vector<uint8_t>& values, unsigned width)
{
    BitWriter w;
    w.Put(8, (uint32_t)values.size());
    if (!values.empty())
    {
        w.Put(3, width);
        for (uint8_t v : values)
            w.Put(width, v);
    }
    return w.bytes;
}

// ---- Grids -----------------------------------------------------------------------------------

// w x h bytes in 32 x 32 tiles (row-major tile order, each tile row by row).
inline Bytes TiledBytes(unsigned width, unsigned height, const std::function<uint8_t(unsigned, unsigned)>& cell)
{
    Bytes out;
    for (unsigned ty = 0; ty < height / CHUNK; ++ty)
        for (unsigned tx = 0; tx < width / CHUNK; ++tx)
            for (unsigned y = 0; y < CHUNK; ++y)
                for (unsigned x = 0; x < CHUNK; ++x)
                    out.push_back(cell(tx * CHUNK + x, ty * CHUNK + y));
    return out;
}

inline Bytes TiledFloats(unsigned width, unsigned height, const std::function<float(unsigned, unsigned)>& cell)
{
    mapfile::Out out;
    for (unsigned ty = 0; ty < height / CHUNK; ++ty)
        for (unsigned tx = 0; tx < width / CHUNK; ++tx)
            for (unsigned y = 0; y < CHUNK; ++y)
                for (unsigned x = 0; x < CHUNK; ++x)
                    out.F32(cell(tx * CHUNK + x, ty * CHUNK + y));
    return out.bytes;
}

// The 2-bit cell layer, four samples to a byte (lowest bits first), stored block by block: for
// each band of 32 rows, each block of 32 columns holds its 32 rows of 8 bytes.
inline Bytes CellBits(unsigned width, unsigned height, const std::function<uint8_t(unsigned, unsigned)>& value)
{
    Bytes out;
    for (unsigned ty = 0; ty < height / CHUNK; ++ty)
        for (unsigned tx = 0; tx < width / CHUNK; ++tx)
            for (unsigned y = 0; y < CHUNK; ++y)
                for (unsigned b = 0; b < 8; ++b)
                {
                    uint8_t byte = 0;
                    for (unsigned k = 0; k < 4; ++k)
                        byte |= (uint8_t)((value(tx * CHUNK + b * 4 + k, ty * CHUNK + y) & 3) << (2 * k));
                    out.push_back(byte);
                }
    return out;
}

// ---- Terrain chunks ----------------------------------------------------------------------------

// What a terrain is made of; the defaults make a flat, single-tile terrain.
struct Terrain
{
    unsigned width = 64, height = 64;  // samples, multiples of 32
    unsigned viewChunks = 8;           // stripped view distance, in chunks (0..63)
    unsigned sunCode = 127;            // stripped sun elevation code (0..254)
    uint16_t color = 0;                // light colour, 5-6-5
    unsigned lightA = 70, lightB = 89; // stripped light level codes (value = code x 2 / 255)
    std::function<float(unsigned, unsigned)> z = [](unsigned, unsigned) { return -100.0f; };
    std::function<uint8_t(unsigned, unsigned)> tile = [](unsigned, unsigned) { return (uint8_t)0; };
    std::function<uint8_t(unsigned, unsigned)> cellBits = [](unsigned, unsigned) { return (uint8_t)0; };
    std::vector<uint8_t> tileBytes = {0};     // tag 4
    std::vector<uint8_t> tileTable = {0};     // tag 5
    unsigned listWidth = 7;                    // bits per packed list value
    std::vector<ShadowRecord> shadows;        // one per chunk, or none (the optional record left out)
    bool shine = false;                       // the optional 17-byte shine record
    float shineValues[4] = {1.0f, 300.0f, 2.0f, 0.5f}; // normal scale, height, scale, strength
};

inline float SunAngle(unsigned code)
{
    return (float)((double)code * 282.74334716796875 / 45720);
}
inline float LightLevel(unsigned code)
{
    return (float)code * 2 / 255;
}

// The stripped form: tags without lengths.
inline Bytes Stripped(const Terrain& t)
{
    mapfile::Out out;
    out.U32(SIGNATURE).U32(VERSION);
    out.U8(0).U8(0x80 | t.viewChunks).U8(96).U8(t.height / CHUNK - 1).U8(t.width / CHUNK - 1).U8(t.sunCode);
    out.U16(t.color).U8(t.lightA).U8(t.lightB);
    out.U8(1).Raw(EncodeHeights(t.width, t.height, t.z));
    out.U8(2).Raw(TiledBytes(t.width, t.height, t.tile));
    out.U8(4).Raw(PackedList(t.tileBytes, t.listWidth));
    out.U8(5).Raw(PackedList(t.tileTable, t.listWidth));
    out.U8(3).Raw(CellBits(t.width, t.height, t.cellBits));
    if (!t.shadows.empty())
        out.U8(7).Raw(ShadowRecords(t.shadows));
    if (t.shine)
    {
        out.U8(3).U8(0);
        for (float v : t.shineValues)
            out.F32(v);
    }
    out.U8(255);
    return out.bytes;
}

// The bloated form from already decoded parts: heights as given (w x h, row by row), a shade byte
// per sample, and the shadow records (empty ones made when none are given).
inline Bytes Bloated(const Terrain& t, const std::vector<float>& heights, const std::function<uint8_t(unsigned, unsigned)>& shade,
                     float viewDistance = 24576.0f)
{
    mapfile::Out out;
    auto record = [&](unsigned tag, const Bytes& payload) { out.U8(tag).U32((uint32_t)payload.size()).Raw(payload); };
    out.U32(SIGNATURE).U32(VERSION);
    mapfile::Out header;
    header.U32(t.width).U32(t.height).F32(viewDistance).F32(SunAngle(t.sunCode)).U16(t.color);
    header.F32(LightLevel(t.lightA)).F32(LightLevel(t.lightB));
    record(0, header.bytes);
    record(1, TiledFloats(t.width, t.height, [&](unsigned x, unsigned y) { return heights[(size_t)y * t.width + x]; }));
    record(2, TiledBytes(t.width, t.height, t.tile));
    Bytes list = {(uint8_t)t.tileBytes.size()};
    list.insert(list.end(), t.tileBytes.begin(), t.tileBytes.end());
    record(4, list);
    list = {(uint8_t)t.tileTable.size()};
    list.insert(list.end(), t.tileTable.begin(), t.tileTable.end());
    record(5, list);
    record(3, CellBits(t.width, t.height, t.cellBits));
    record(9, TiledBytes(t.width, t.height, shade));
    std::vector<ShadowRecord> shadows = t.shadows;
    if (shadows.empty())
        shadows.assign((t.width / CHUNK) * (t.height / CHUNK),
                       MakeShadowRecord([](unsigned, unsigned) { return false; }));
    record(7, ShadowRecords(shadows));
    if (t.shine)
    {
        mapfile::Out s;
        s.U8(0);
        for (float v : t.shineValues)
            s.F32(v);
        record(3, s.bytes);
    }
    record(255, {});
    return out.bytes;
}

// A DDS file of one DXT3 image with `levels` levels of w x h texels, every 16-byte block `block`.
inline Bytes DdsDxt3(unsigned width, unsigned height, unsigned levels, const std::array<uint8_t, 16>& block)
{
    mapfile::Out out;
    out.U8('D').U8('D').U8('S').U8(' ');
    out.U32(124).U32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000).U32(height).U32(width);
    out.U32(std::max(1u, width / 4) * std::max(1u, height / 4) * 16).U32(0).U32(levels);
    for (int i = 0; i < 11; ++i)
        out.U32(0);
    out.U32(32).U32(0x4).U32(0x33545844).U32(0).U32(0).U32(0).U32(0).U32(0); // "DXT3"
    out.U32(0x1000 | 0x400000 | 0x8).U32(0).U32(0).U32(0).U32(0);
    for (unsigned l = 0; l < levels; ++l)
    {
        const unsigned bw = std::max(1u, (width >> l) / 4), bh = std::max(1u, (height >> l) / 4);
        for (unsigned i = 0; i < bw * bh; ++i)
            out.Raw(Bytes(block.begin(), block.end()));
    }
    return out.bytes;
}

// An opaque DXT3 block of one 5-6-5 colour.
inline std::array<uint8_t, 16> SolidDxt3(uint16_t color, unsigned alpha4 = 15)
{
    std::array<uint8_t, 16> b{};
    const uint8_t a = (uint8_t)(alpha4 | alpha4 << 4);
    for (int i = 0; i < 8; ++i)
        b[i] = a;
    b[8] = (uint8_t)color, b[9] = (uint8_t)(color >> 8), b[10] = (uint8_t)color, b[11] = (uint8_t)(color >> 8);
    return b;
}

} // namespace terrainfile

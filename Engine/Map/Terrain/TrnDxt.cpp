// Composite, downsample and encode kernels on DXT blocks.
#include "Engine/Map/Terrain/TrnDxt.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Mem.h"

namespace
{

// Works on 4 x 4 texel blocks by unpacking them to 5:6:5 channels, changing the colours and
// packing them again. Compositing and downsampling both expand colour halves through the palette
// and end in the same colour encoder, while light intensities go to a separate alpha encoder. Both
// encoders replace division by multiplying with reciprocals from one shared table set, built on
// first use and only read afterwards.
TrnDxtTables* IBuildDxtTables()
{
    TrnDxtTables* t = new TrnDxtTables;
    for (unsigned i = 0; i < TRN_DXT_KEYS; ++i)
    {
        // 0x30000 / i is 3 / i in 16.16 fixed point, capped to fit 16 bits, and the bias adds
        // about half a level for rounding. For i = 30 they are 6553 and 5. Range 0 gets scale 1
        // and bias 0x8000, which puts each texel on level 0.
        const uint32_t scale = i ? (0x30000 / i < 0xFFFF ? 0x30000 / i : 0xFFFF) : 1;
        const uint32_t bias = i ? 0x8000 / scale : 0x8000;
        for (unsigned lane = 0; lane < 4; ++lane)
        {
            t->scale[i][lane] = (uint16_t)scale;
            t->bias[i][lane] = (uint16_t)bias;
            t->key[i][lane] = (uint16_t)i;
        }
    }
    t->recip7[0] = 0;
    // 7 / i in 16.16 fixed point; entry 0 stays 0 so that a flat block needs no special case.
    for (unsigned i = 1; i < 256; ++i)
        t->recip7[i] = 0x70000 / i;
    return t;
}

struct IRgb
{
    unsigned r, g, b;
};

inline IRgb ISplit(unsigned c)
{
    return {c >> 11 & 31, c >> 5 & 63, c & 31};
}

// Channels are not masked, so they must already fit 5, 6 and 5 bits.
inline uint16_t IJoin(IRgb c)
{
    return (uint16_t)(c.r << 11 | c.g << 5 | c.b);
}

// The four palette colours of a colour half.
void IPalette(const uint8_t* colorHalf, IRgb palette[4])
{
    // The order of the two endpoints is not looked at: the palette always has four colours, the
    // middle two at thirds, rounded. Endpoints 31 and 0 give 21 and 10.
    const IRgb a = ISplit(LeLoad16(colorHalf)), b = ISplit(LeLoad16(colorHalf + 2));
    palette[0] = a;
    palette[1] = b;
    palette[2] = {(2 * a.r + b.r + 1) / 3, (2 * a.g + b.g + 1) / 3, (2 * a.b + b.b + 1) / 3};
    palette[3] = {(a.r + 2 * b.r + 1) / 3, (a.g + 2 * b.g + 1) / 3, (a.b + 2 * b.b + 1) / 3};
}

// Each texel's palette colour.
void ITexels(const uint8_t* colorHalf, IRgb texels[16])
{
    IRgb palette[4];
    IPalette(colorHalf, palette);
    // Texel 0 sits in the lowest two bits, and the texels follow row by row.
    const uint32_t indices = LeLoad32(colorHalf + 4);
    for (unsigned t = 0; t < 16; ++t)
        texels[t] = palette[indices >> (2 * t) & 3];
}

inline uint64_t IAlpha(const uint8_t* block)
{
    return LeLoad64(block);
}

// Layer `layer` laid over the working colours by its alpha.
void IBlend(const uint8_t* layer, IRgb work[16])
{
    IRgb c[16];
    ITexels(layer + 8, c);
    const uint64_t alpha = IAlpha(layer);
    for (unsigned t = 0; t < 16; ++t)
    {
        // Times 17 spreads the 4-bit alpha over 0 to 255. Multiplying by 258 and shifting stands
        // in for dividing by 255 and keeps full-weight values exact: 31 stays 31, where 257 would
        // truncate it to 30.
        const unsigned a = (unsigned)(alpha >> (4 * t) & 15) * 17;
        work[t].r = ((a * c[t].r + (255 - a) * work[t].r) * 258) >> 16;
        work[t].g = ((a * c[t].g + (255 - a) * work[t].g) * 258) >> 16;
        work[t].b = ((a * c[t].b + (255 - a) * work[t].b) * 258) >> 16;
    }
}

void IEncodeRgb(const IRgb work[16], uint8_t* out)
{
    uint16_t colors[16];
    for (unsigned t = 0; t < 16; ++t)
        colors[t] = IJoin(work[t]);
    TrnDxtEncode(colors, out);
}

} // namespace

const TrnDxtTables& TrnDxtGetTables()
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const TrnDxtTables* s_tables = IBuildDxtTables(); // lives for the process
    return *s_tables;
}

void TrnDxtEncode(const uint16_t colors[16], uint8_t* out)
{
    const TrnDxtTables& tables = TrnDxtGetTables();
    unsigned keys[16];
    unsigned low = 0, high = 0;
    for (unsigned t = 0; t < 16; ++t)
    {
        const IRgb c = ISplit(colors[t]);
        // Projects the colour onto one axis on which the texels are ranked; the largest key, for
        // white, is 31 + 5 x 63 + 3 x 31 = 439.
        keys[t] = c.b + 5 * c.g + 3 * c.r;
        // Sort values key x 16 + t: equal keys keep the lower texel low, the higher one high.
        if (keys[t] * 16 + t < keys[low] * 16 + low)
            low = t;
        if (keys[t] * 16 + t > keys[high] * 16 + high)
            high = t;
    }
    const uint16_t j = colors[low], k = colors[high];
    unsigned m = keys[low], range = keys[high] - keys[low];
    // Keys outside the tables fall back to range 0, where the small scale sends each texel to
    // level 0.
    if (m >= TRN_DXT_KEYS || range >= TRN_DXT_KEYS)
        m = range = 0;
    const uint32_t scale = tables.scale[range][0], bias = tables.bias[range][0];
    // Levels run from the low to the high colour, but the format stores both endpoints first, so
    // levels 0, 1, 2, 3 become indices 0, 2, 3, 1. With range 30, a key 15 above the low one gives
    // (15 + 5) x 6553 >> 16 = 1.
    static const uint32_t s_levelIndex[4] = {0, 2, 3, 1};
    uint32_t indices = 0;
    for (unsigned t = 0; t < 16; ++t)
    {
        uint32_t q = ((keys[t] - m + bias) * scale) >> 16;
        q = q > 255 ? 255 : q;
        indices |= s_levelIndex[q & 3] << (2 * t);
    }
    // A DXT1 block has four colours only when its first endpoint is the larger number. Swapping
    // the endpoints exchanges indices 0 with 1 and 2 with 3, which is a flip of each low bit.
    if (j < k)
    {
        LeStore16(out, k);
        LeStore16(out + 2, j);
        indices ^= 0x55555555;
    }
    else
    {
        LeStore16(out, j);
        LeStore16(out + 2, k);
    }
    LeStore32(out + 4, indices);
}

// Searches from the top layer down for the lowest one that can still show, so layers beneath an
// opaque one are not blended. Each input is 8 alpha bytes followed by 8 colour bytes; the output
// is a colour half alone.
void TrnDxtComposite(const uint8_t* const layers[3], uint8_t* out)
{
    auto opaque = [](const uint8_t* l) { return IAlpha(l) == ~(uint64_t)0; };
    auto clear = [](const uint8_t* l) { return IAlpha(l) == 0; };
    const uint8_t* l0 = layers[0];
    const uint8_t* l1 = layers[1];
    const uint8_t* l2 = layers[2];
    const uint8_t* copy = nullptr;
    const uint8_t* from = nullptr; // the first layer of a composite
    if (opaque(l2))
        copy = l2;
    else if (!clear(l2))
        from = opaque(l1) ? l1 : l0;
    else if (opaque(l1))
        copy = l1;
    else if (!clear(l1))
        from = l0;
    else
        copy = l0;
    // When a single layer decides the result, its colour bytes are copied, which avoids the loss
    // of encoding them again.
    if (copy)
    {
        MemCopy(out, copy + 8, 8);
        return;
    }
    IRgb work[16];
    ITexels(from + 8, work);
    // The first layer's alpha is not used; clear layers above it add nothing.
    if (from == l0 && !clear(l1))
        IBlend(l1, work);
    if (!clear(l2))
        IBlend(l2, work);
    IEncodeRgb(work, out);
}

// Halves a 2 x 2 group of colour blocks into one. rowStride counts blocks, not bytes.
void TrnDxtDownsample(const uint8_t* first, unsigned rowStride, uint8_t* out)
{
    IRgb src[4][16];
    ITexels(first, src[0]);
    ITexels(first + 8, src[1]);
    ITexels(first + 8 * rowStride, src[2]);
    ITexels(first + 8 * rowStride + 8, src[3]);
    IRgb work[16];
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
        {
            unsigned sr = 0, sg = 0, sb = 0;
            for (unsigned dy = 0; dy < 2; ++dy)
                for (unsigned dx = 0; dx < 2; ++dx)
                {
                    const unsigned y = 2 * r + dy, x = 2 * c + dx; // 0..7 over the four blocks
                    // Output texel r = 2, c = 1 with dy = 0, dx = 1 reads y = 4, x = 3, which is
                    // texel 3 of the lower left block.
                    const IRgb& t = src[(y / 4) * 2 + x / 4][(y % 4) * 4 + x % 4];
                    sr += t.r, sg += t.g, sb += t.b;
                }
            work[r * 4 + c] = {sr / 4, sg / 4, sb / 4};
        }
    IEncodeRgb(work, out);
}

void TrnDxtEncodeLightAlpha(const uint8_t intensities[16], uint8_t* out)
{
    unsigned lo = 255, hi = 0;
    for (unsigned t = 0; t < 16; ++t)
    {
        lo = intensities[t] < lo ? intensities[t] : lo;
        hi = intensities[t] > hi ? intensities[t] : hi;
    }
    // Alpha is stored as the inverse of intensity, so the darkest texel gives the first and larger
    // endpoint. That order selects the eight-value alpha mode.
    out[0] = (uint8_t)(255 - lo);
    out[1] = (uint8_t)(255 - hi);
    const uint32_t recip = TrnDxtGetTables().recip7[hi - lo];
    uint64_t bits = 0;
    for (unsigned t = 0; t < 16; ++t)
    {
        // r is the rounded position from 0 (darkest) to 7 (brightest). The endpoints hold indices
        // 0 and 1, so the steps between shift up by one: with lo = 100 and hi = 170, intensity 130
        // gives r = 3 and index 4.
        const unsigned r = ((intensities[t] - lo) * recip + 0x8000) >> 16;
        const unsigned index = r == 0 ? 0 : r == 7 ? 1 : r + 1;
        bits |= (uint64_t)index << (3 * t);
    }
    // Sixteen 3-bit indices fill 48 bits, stored lowest byte first.
    for (unsigned i = 0; i < 6; ++i)
        out[2 + i] = (uint8_t)(bits >> (8 * i));
}

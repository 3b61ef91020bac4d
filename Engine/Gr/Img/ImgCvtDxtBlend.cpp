#include "Engine/Gr/Img/ImgCvtDxtLocal.h"

namespace
{

// Per-channel sum of two packed colours, each channel capped at 255.
inline uint32_t IImgDxtAddCapped(uint32_t a, uint32_t b)
{
    ASSERT(!(a & ~0xffffff));
    ASSERT(!(b & ~0xffffff));
    uint32_t r = 0;
    for (unsigned shift = 0; shift < 24; shift += 8)
    {
        const uint32_t v = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        r |= (v > 255 ? 255 : v) << shift;
    }
    return r;
}

// The part T[w][c] of every channel of a packed colour.
inline uint32_t IImgDxtWeigh(uint32_t c, uint32_t w)
{
    const uint8_t* t = g_alphaBlendTable[w];
    return (uint32_t)t[(c >> 16) & 0xFF] << 16 | (uint32_t)t[(c >> 8) & 0xFF] << 8 | t[c & 0xFF];
}

} // namespace

void IImgDxtBlendBlock(uint8_t* dest, const uint8_t* source, unsigned destFormat, unsigned sourceFormat,
                       unsigned flags)
{
    const IImgDxtMode dm = IImgDxtModeOf(destFormat), sm = IImgDxtModeOf(sourceFormat);
    const bool preserveAlpha = flags & GR_BLT_PRESERVE_DEST_ALPHA;
    const bool preserveRgb = flags & GR_BLT_PRESERVE_DEST_RGB;
    const bool dxt1Dest = destFormat == GR_FORMAT_DXT1, dxt1Source = sourceFormat == GR_FORMAT_DXT1;

    // Blocks whose source alpha settles the answer are copied or skipped whole.
    bool opaque, transparent;
    if (dxt1Source)
    {
        opaque = IImgDxt1IsOpaque(source);
        transparent = IImgDxt1IsTransparent(source);
    }
    else if (sm.alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
    {
        opaque = IImgDxtExplicitIsOpaque(source);
        transparent = IImgDxtExplicitIsTransparent(source);
    }
    else
    {
        opaque = IImgDxtInterpIsOpaque(source);
        transparent = IImgDxtInterpIsTransparent(source);
    }
    if (transparent)
        return;
    bool shortcut = opaque;
    if (dxt1Dest && dxt1Source && preserveAlpha)
        shortcut = false;
    if (dxt1Dest && sourceFormat == GR_FORMAT_DXT5 && preserveAlpha)
        shortcut = shortcut && IImgDxt1IsOpaque(dest);
    // A colour half read as three colours would turn its index-3 texels transparent in a DXT1
    // block: such a half is blended texel by texel instead of copied.
    if (dxt1Dest && !dxt1Source && shortcut && !IImgDxt1IsOpaque(source + 8))
        shortcut = false;
    // A premultiplied destination that keeps its own alpha stores the source colour multiplied
    // by that alpha, which a copied colour half would not be.
    if (preserveAlpha && dm.colorEnc == IMG_DXT_COLOR_PREMULTIPLIED)
        shortcut = false;
    if (shortcut)
    {
        if (preserveRgb)
            MemCopy(dest, source, 8);
        else if (dxt1Dest)
            MemCopy(dest, dxt1Source ? source : source + 8, 8);
        else if (preserveAlpha)
            MemCopy(dest + 8, source + 8, 8);
        else
            MemCopy(dest, source, 16);
        return;
    }

    uint32_t d[16], s[16];
    ImgDxtDecodeBlock(d, dest, dm.alphaEnc, dm.colorEnc);
    ImgDxtDecodeBlock(s, source, sm.alphaEnc, IMG_DXT_COLOR_PLAIN); // premultiplied as stored
    const bool premultiplied = sm.colorEnc == IMG_DXT_COLOR_PREMULTIPLIED;
    for (unsigned i = 0; i < 16; ++i)
    {
        const uint32_t as = s[i] >> 24, ad = d[i] >> 24;
        uint32_t r;
        if (dxt1Dest && dxt1Source)
            r = as ? s[i] : d[i];
        else if (preserveRgb)
            r = (d[i] & 0xFFFFFF) | (as > ad ? as : ad) << 24;
        else
        {
            const uint32_t w = sm.alphaEnc == IMG_DXT_ALPHA_EXPLICIT ? as / 17 : ImgBlendWeight(as);
            const uint32_t sc = s[i] & 0xFFFFFF, dc = IImgDxtWeigh(d[i] & 0xFFFFFF, 15 - w);
            r = IImgDxtAddCapped(premultiplied ? sc : IImgDxtWeigh(sc, w), dc) | (as > ad ? as : ad) << 24;
        }
        if (preserveAlpha)
            r = (r & 0xFFFFFF) | (d[i] & 0xFF000000u);
        d[i] = r;
    }
    uint32_t words[4];
    unsigned resultCount;
    ImgDxtEncodeBlock(words, &resultCount, d, dm.alphaEnc, dm.colorEnc);
    if (dxt1Dest && sourceFormat == GR_FORMAT_DXT5)
        ASSERT(resultCount == 2);
    MemCopy(dest, words, resultCount * 4);
}

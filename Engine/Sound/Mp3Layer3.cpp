// Layer III audio decoding of one frame: bit reservoir, scale factors, Huffman decoding,
// requantisation, stereo processing, alias reduction, inverse MDCT and polyphase synthesis.
#include "Engine/Sound/Mp3Local.h"

#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>

namespace
{

// Main data is moved down once fill + the new frame's bytes would pass this.
constexpr unsigned kReservoirHigh = 8187;
constexpr unsigned kReservoirShift = 4096;
constexpr float kInvSqrt2 = 0.70710678118654752f;
// Lines of a granule and channel, with room for a quadruple that starts at line 574.
constexpr unsigned kLineRoom = 580;

struct IMainBits
{
    const uint8_t* p;
    unsigned pos;

    // 1 <= n <= 32. Reads eight bytes from the current one: the reservoir's slack keeps them
    // inside the buffer.
    unsigned Peek(unsigned n) const
    {
        uint64_t w;
        memcpy(&w, p + (pos >> 3), sizeof(w));
        w = __builtin_bswap64(w) << (pos & 7);
        return (unsigned)(w >> (64 - n));
    }
    unsigned Get(unsigned n)
    {
        if (!n)
            return 0;
        unsigned v = Peek(n);
        pos += n;
        return v;
    }
};

inline float INegatedIf(float v, unsigned negative)
{
    uint32_t u;
    memcpy(&u, &v, sizeof(u));
    u |= negative << 31;
    memcpy(&v, &u, sizeof(u));
    return v;
}

// The main data read through a register: `w` holds the next bits left-aligned, `n` of them
// valid (at least 56 after a refill, enough for a pair with its linbits and signs); `next` is
// the byte that holds the first bit not yet in `w`. Each refill loads eight bytes, which the
// reservoir's slack keeps inside the buffer.
struct IBitReader
{
    const uint8_t* base;
    const uint8_t* next;
    uint64_t w;
    unsigned n;

    explicit IBitReader(const IMainBits& bits)
        : base(bits.p), next(bits.p + (bits.pos >> 3)), w(0), n(0)
    {
        Refill();
        Skip(bits.pos & 7);
    }
    void Refill()
    {
        uint64_t v;
        memcpy(&v, next, sizeof(v));
        w |= __builtin_bswap64(v) >> n;
        next += (63 - n) >> 3;
        n |= 56;
    }
    // The bit position in the main data.
    unsigned Pos() const
    {
        return (unsigned)(next - base) * 8u - n;
    }
    // 1 <= k <= 32.
    unsigned Peek(unsigned k) const
    {
        return (unsigned)(w >> (64 - k));
    }
    void Skip(unsigned k)
    {
        w <<= k;
        n -= k;
    }
    // The next code word's lookup result in `look`, its bits taken.
    uint32_t Code(const uint32_t* look)
    {
        uint32_t e = look[Peek(MP3_HUFF_ROOT_BITS)];
        if (e & MP3_HUFF_LINK)
        {
            unsigned sub = (e >> 16) & 31;
            e = look[(e & 0xFFFF) + (unsigned)((w << MP3_HUFF_ROOT_BITS) >> (64 - sub))];
        }
        Skip((e >> 8) & 0xFF);
        return e;
    }
    // The line of value `v`, whose power 4/3 is `magnitude`, with its sign bit (present only
    // when `v` is not zero).
    float Signed(float magnitude, unsigned v)
    {
        unsigned nonZero = v != 0;
        unsigned negative = (unsigned)(w >> 63) & nonZero;
        Skip(nonZero);
        return INegatedIf(magnitude, negative);
    }
};

// What the stereo step needs to know about the right channel's scale factors in MPEG-2
// intensity stereo: the illegal (escape) position of each band.
struct IIsLimits
{
    uint8_t longMax[22];
    uint8_t shortMax[13];
};

const uint8_t s_mp3Slen[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

// Scale-factor counts of MPEG-2 by partition table, block kind (long, short, mixed), part.
const uint8_t s_mp3LsfCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

bool IIsShort(const Mp3GranuleInfo& gi)
{
    return gi.windowSwitching && gi.blockType == 2;
}

const Mp3Bands& IBands(const Mp3Decoder* mp)
{
    if (mp->header.mpeg25)
        return s_mp3Bands[6 + mp->header.freqIndex];
    return s_mp3Bands[mp->header.version * 3 + mp->header.freqIndex];
}

void IReadScalefacsMpeg1(Mp3Decoder* mp, IMainBits& bits, unsigned gr, unsigned ch)
{
    const Mp3GranuleInfo& gi = mp->gr[gr][ch];
    unsigned slen1 = s_mp3Slen[0][gi.scalefacCompress];
    unsigned slen2 = s_mp3Slen[1][gi.scalefacCompress];
    uint8_t* l = mp->scalefacL[ch];
    uint8_t(*s)[3] = mp->scalefacS[ch];
    if (IIsShort(gi))
    {
        unsigned sfb = 0;
        if (gi.mixedBlock)
        {
            for (unsigned b = 0; b < 8; ++b)
                l[b] = (uint8_t)bits.Get(slen1);
            sfb = 3;
        }
        for (; sfb < 12; ++sfb)
            for (unsigned w = 0; w < 3; ++w)
                s[sfb][w] = (uint8_t)bits.Get(sfb < 6 ? slen1 : slen2);
        s[12][0] = s[12][1] = s[12][2] = 0;
        return;
    }
    static const uint8_t groups[5] = {0, 6, 11, 16, 21};
    for (unsigned g = 0; g < 4; ++g)
    {
        if (gr == 1 && mp->scfsi[ch][g])
            continue; // kept from granule 0
        unsigned slen = g < 2 ? slen1 : slen2;
        for (unsigned b = groups[g]; b < groups[g + 1]; ++b)
            l[b] = (uint8_t)bits.Get(slen);
    }
    l[21] = 0;
}

void IReadScalefacsMpeg2(Mp3Decoder* mp, IMainBits& bits, unsigned ch, IIsLimits* limits)
{
    Mp3GranuleInfo& gi = mp->gr[0][ch];
    unsigned sfc = gi.scalefacCompress;
    unsigned slen[4];
    unsigned table;
    bool intensityRight = ch == 1 && mp->header.mode == 1 && (mp->header.modeExt & 1);
    if (!intensityRight)
    {
        if (sfc < 400)
        {
            slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2,
            slen[3] = sfc & 3;
            table = 0;
        }
        else if (sfc < 500)
        {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5, slen[1] = (sfc >> 2) % 5, slen[2] = sfc & 3, slen[3] = 0;
            table = 1;
        }
        else
        {
            sfc -= 500;
            slen[0] = sfc / 3, slen[1] = sfc % 3, slen[2] = 0, slen[3] = 0;
            gi.preflag = 1;
            table = 2;
        }
    }
    else
    {
        unsigned isc = sfc >> 1;
        if (isc < 180)
        {
            slen[0] = isc / 36, slen[1] = (isc % 36) / 6, slen[2] = (isc % 36) % 6, slen[3] = 0;
            table = 3;
        }
        else if (isc < 244)
        {
            isc -= 180;
            slen[0] = (isc & 63) >> 4, slen[1] = (isc & 15) >> 2, slen[2] = isc & 3, slen[3] = 0;
            table = 4;
        }
        else
        {
            isc -= 244;
            slen[0] = isc / 3, slen[1] = isc % 3, slen[2] = 0, slen[3] = 0;
            table = 5;
        }
        gi.preflag = 0;
    }
    unsigned kind = IIsShort(gi) ? (gi.mixedBlock ? 2 : 1) : 0;
    const uint8_t* counts = s_mp3LsfCounts[table][kind];

    // The values in reading order, then spread to the bands.
    uint8_t values[40] = {};
    uint8_t maxes[40] = {};
    unsigned n = 0;
    for (unsigned part = 0; part < 4; ++part)
        for (unsigned k = 0; k < counts[part] && n < 40; ++k, ++n)
        {
            values[n] = (uint8_t)bits.Get(slen[part]);
            maxes[n] = (uint8_t)((1u << slen[part]) - 1);
        }
    uint8_t* l = mp->scalefacL[ch];
    uint8_t(*s)[3] = mp->scalefacS[ch];
    memset(l, 0, 22);
    memset(s, 0, 13 * 3);
    if (limits)
        memset(limits, 0, sizeof(*limits));
    unsigned i = 0;
    if (kind == 0)
    {
        for (unsigned b = 0; b < 21; ++b, ++i)
        {
            l[b] = values[i];
            if (limits)
                limits->longMax[b] = maxes[i];
        }
        if (limits)
            limits->longMax[21] = limits->longMax[20];
        return;
    }
    unsigned sfb = 0;
    if (kind == 2)
    {
        for (unsigned b = 0; b < 6; ++b, ++i)
        {
            l[b] = values[i];
            if (limits)
                limits->longMax[b] = maxes[i];
        }
        sfb = 3;
    }
    for (; sfb < 12; ++sfb)
        for (unsigned w = 0; w < 3; ++w, ++i)
        {
            s[sfb][w] = values[i];
            if (limits)
                limits->shortMax[sfb] = maxes[i];
        }
    if (limits)
        limits->shortMax[12] = limits->shortMax[11];
}

// One pair of lines as signed powers 4/3 of the decoded values.
inline void IHuffPair(const Mp3HuffTable& t, IBitReader& in, float* out)
{
    in.Refill();
    uint32_t e = in.Code(t.look);
    unsigned x = e & 15, y = (e >> 4) & 15;
    const float* pow43 = s_mp3.pow43;
    if (e & MP3_HUFF_SIGNED)
    {
        out[0] = INegatedIf(pow43[x], (e >> 16) & 1);
        out[1] = INegatedIf(pow43[y], (e >> 17) & 1);
        return;
    }
    if (t.linbits && x == 15)
    {
        x += in.Peek(t.linbits);
        in.Skip(t.linbits);
    }
    out[0] = in.Signed(pow43[x], x);
    if (t.linbits && y == 15)
    {
        y += in.Peek(t.linbits);
        in.Skip(t.linbits);
    }
    out[1] = in.Signed(pow43[y], y);
}

// One quadruple of lines (each 0 or 1 with its sign).
inline void IHuffQuad(const Mp3HuffTable& t, IBitReader& in, float* out)
{
    in.Refill();
    uint32_t e = in.Code(t.look);
    if (e & MP3_HUFF_SIGNED)
    {
        for (unsigned k = 0; k < 4; ++k)
            out[k] = INegatedIf((float)((e >> (3 - k)) & 1), (e >> (16 + k)) & 1);
        return;
    }
    for (unsigned k = 0; k < 4; ++k)
    {
        unsigned one = (e >> (3 - k)) & 1;
        out[k] = in.Signed((float)one, one);
    }
}

// Decodes the lines of one granule and channel into `xr` (kLineRoom entries) as signed powers
// 4/3, not yet scaled; returns the count of lines decoded (at most 576), after which every line
// is zero.
unsigned IHuffman(const Mp3Decoder* mp, const Mp3GranuleInfo& gi, IMainBits& bits, unsigned end,
                  float* xr)
{
    const Mp3Bands& bands = IBands(mp);
    unsigned big = gi.bigValues * 2u;
    if (big > 576)
        big = 576;
    unsigned r1, r2;
    if (gi.windowSwitching)
    {
        r1 = gi.blockType == 2 && !gi.mixedBlock ? bands.s[3] * 3u : bands.l[8];
        r2 = 576;
    }
    else
    {
        unsigned a = gi.region0Count + 1u;
        unsigned b = gi.region0Count + gi.region1Count + 2u;
        r1 = bands.l[a > 22 ? 22 : a];
        r2 = bands.l[b > 22 ? 22 : b];
    }
    // Region by region; corrupt data whose codes run past this channel's bits ends the pairs.
    unsigned i = 0;
    bool overrun = false;
    IBitReader in(bits);
    for (unsigned region = 0; region < 3 && !overrun; ++region)
    {
        unsigned stop = region == 0 ? r1 : region == 1 ? r2 : big;
        if (stop > big)
            stop = big;
        const Mp3HuffTable& t = s_mp3.huff[gi.tableSelect[region]];
        for (; i < stop; i += 2)
        {
            if (in.Pos() > end)
            {
                overrun = true;
                break;
            }
            if (t.look)
                IHuffPair(t, in, xr + i);
            else
                xr[i] = xr[i + 1] = 0.0f;
        }
    }
    const Mp3HuffTable& q = s_mp3.huff[32 + gi.count1Table];
    for (; i < 576 && in.Pos() < end; i += 4)
        IHuffQuad(q, in, xr + i);
    if (i > 576)
        i = 576;
    memset(xr + i, 0, (576 - i) * sizeof(float));
    bits.pos = end;
    return i;
}

// Lines [lo, hi) times the band's gain.
inline void IScaleLines(float* xr, unsigned lo, unsigned hi, float g)
{
    for (unsigned i = lo; i < hi; ++i)
        xr[i] *= g;
}

// Scales the decoded lines below `count` by the global gain and each band's scale factor.
void IRequantise(const Mp3Decoder* mp, const Mp3GranuleInfo& gi, unsigned ch, unsigned count,
                 float* xr)
{
    const Mp3Bands& bands = IBands(mp);
    float global = exp2f(((float)gi.globalGain - 210.0f) * 0.25f);
    unsigned shift = gi.scalefacScale + 1u;
    const uint8_t* l = mp->scalefacL[ch];
    const uint8_t(*s)[3] = mp->scalefacS[ch];

    unsigned longEnd = 576;
    unsigned shortFrom = 13;
    if (IIsShort(gi))
    {
        longEnd = gi.mixedBlock ? (mp->header.version ? bands.l[8] : bands.l[6]) : 0;
        shortFrom = gi.mixedBlock ? 3 : 0;
    }
    for (unsigned sfb = 0; sfb < 22 && bands.l[sfb] < longEnd && bands.l[sfb] < count; ++sfb)
    {
        unsigned k = shift * (l[sfb] + (gi.preflag ? s_mp3Pretab[sfb] : 0u));
        float g = global * s_mp3.gainHalf[k & 255];
        unsigned hi = bands.l[sfb + 1] < longEnd ? bands.l[sfb + 1] : longEnd;
        if (hi > count)
            hi = count;
        IScaleLines(xr, bands.l[sfb], hi, g);
    }
    if (longEnd == 576)
        return;
    for (unsigned sfb = shortFrom; sfb < 13; ++sfb)
    {
        unsigned width = bands.s[sfb + 1] - bands.s[sfb];
        unsigned start = bands.s[sfb] * 3u;
        if (start >= count)
            break;
        for (unsigned w = 0; w < 3; ++w)
        {
            unsigned k = shift * s[sfb][w];
            float g = global * s_mp3.gainQuad[gi.subblockGain[w]] * s_mp3.gainHalf[k & 255];
            unsigned lo = start + w * width;
            unsigned hi = lo + width;
            if (hi > count)
                hi = count;
            IScaleLines(xr, lo, hi, g);
        }
    }
}

// Intensity factors (left, right) of one position; false for the illegal position.
bool IIntensity(const Mp3Decoder* mp, unsigned pos, unsigned illegal, unsigned sfc, float* kl,
                float* kr)
{
    if (pos == illegal)
        return false;
    if (mp->header.version)
    {
        if (pos == 7)
            return false;
        float ratio = tanf((float)pos * 3.14159265358979f / 12.0f);
        *kl = ratio / (1.0f + ratio);
        *kr = 1.0f / (1.0f + ratio);
        return true;
    }
    float base = (sfc & 1) ? kInvSqrt2 : 0.84089641525371454f; // 2^(-1/4)
    if (pos == 0)
        *kl = *kr = 1.0f;
    else if (pos & 1)
        *kl = powf(base, (float)(pos + 1) / 2), *kr = 1.0f;
    else
        *kl = 1.0f, *kr = powf(base, (float)pos / 2);
    return true;
}

// Lines [lo, hi) from mid/side to left/right.
void IMidSideLines(float* l, float* r, unsigned lo, unsigned hi)
{
    for (unsigned i = lo; i < hi; ++i)
    {
        float m = l[i], s = r[i];
        l[i] = (m + s) * kInvSqrt2;
        r[i] = (m - s) * kInvSqrt2;
    }
}

// Lines [lo, hi) of the left channel spread over both by the intensity ratios.
void IIntensityLines(float* l, float* r, unsigned lo, unsigned hi, float kl, float kr)
{
    for (unsigned i = lo; i < hi; ++i)
    {
        float v = l[i];
        l[i] = v * kl;
        r[i] = v * kr;
    }
}

void IStereo(Mp3Decoder* mp, unsigned gr, float (*xr)[kLineRoom], unsigned* count,
             const IIsLimits& limits)
{
    bool ms = mp->header.mode == 1 && (mp->header.modeExt & 2);
    bool intensity = mp->header.mode == 1 && (mp->header.modeExt & 1);
    unsigned n = count[0] > count[1] ? count[0] : count[1];
    count[0] = count[1] = n;
    // Lines from `isStart` up are intensity-coded (per window for short blocks).
    unsigned msEnd = n;
    const Mp3GranuleInfo& gi = mp->gr[gr][1];
    const Mp3Bands& bands = IBands(mp);
    if (intensity)
    {
        float* l = xr[0];
        float* r = xr[1];
        if (!IIsShort(gi) || gi.mixedBlock)
        {
            // Long blocks: the bands above the right channel's last non-zero line.
            int last = 575;
            while (last >= 0 && r[last] == 0.0f)
                --last;
            unsigned sfb = 0;
            while (sfb < 21 && (int)bands.l[sfb + 1] <= last)
                ++sfb;
            if (last >= 0)
                ++sfb;
            if (IIsShort(gi))
                sfb = 22; // mixed blocks: the long part stays below the boundary
            if (sfb < 22)
                msEnd = bands.l[sfb] < msEnd ? bands.l[sfb] : msEnd;
            for (; sfb < 22; ++sfb)
            {
                unsigned b = sfb == 21 ? 20 : sfb;
                unsigned pos = mp->scalefacL[1][b];
                unsigned illegal = mp->header.version ? 7 : limits.longMax[b];
                float kl, kr;
                bool is = IIntensity(mp, pos, illegal, gi.scalefacCompress, &kl, &kr);
                if (is)
                    IIntensityLines(l, r, bands.l[sfb], bands.l[sfb + 1], kl, kr);
                else if (ms)
                    IMidSideLines(l, r, bands.l[sfb], bands.l[sfb + 1]);
            }
            count[0] = count[1] = 576;
        }
        else
        {
            // Short blocks: per window, the bands above that window's last non-zero band are
            // intensity-coded, those below it mid/side when that is on.
            for (unsigned w = 0; w < 3; ++w)
            {
                int lastBand = -1;
                for (unsigned sfb = 0; sfb < 13; ++sfb)
                {
                    unsigned width = bands.s[sfb + 1] - bands.s[sfb];
                    unsigned lo = bands.s[sfb] * 3u + w * width;
                    for (unsigned i = lo; i < lo + width; ++i)
                        if (r[i] != 0.0f)
                        {
                            lastBand = (int)sfb;
                            break;
                        }
                }
                for (unsigned sfb = 0; sfb < 13; ++sfb)
                {
                    unsigned width = bands.s[sfb + 1] - bands.s[sfb];
                    unsigned lo = bands.s[sfb] * 3u + w * width;
                    float kl = 1, kr = 1;
                    bool is = false;
                    if ((int)sfb > lastBand)
                    {
                        unsigned b = sfb == 12 ? 11 : sfb;
                        unsigned illegal = mp->header.version ? 7 : limits.shortMax[b];
                        is = IIntensity(mp, mp->scalefacS[1][b][w], illegal, gi.scalefacCompress,
                                        &kl, &kr);
                    }
                    if (is)
                        IIntensityLines(l, r, lo, lo + width, kl, kr);
                    else if (ms)
                        IMidSideLines(l, r, lo, lo + width);
                }
            }
            count[0] = count[1] = 576;
            return;
        }
    }
    if (ms)
        IMidSideLines(xr[0], xr[1], 0, msEnd);
}

void IAlias(float* xr, unsigned boundaries)
{
    for (unsigned sb = 1; sb <= boundaries; ++sb)
    {
        float* a = xr + 18 * sb;
        for (unsigned i = 0; i < 8; ++i)
        {
            float lo = a[-1 - (int)i];
            float hi = a[i];
            a[-1 - (int)i] = lo * s_mp3.aliasCs[i] - hi * s_mp3.aliasCa[i];
            a[i] = hi * s_mp3.aliasCs[i] + lo * s_mp3.aliasCa[i];
        }
    }
}

// Three 12-point inverse MDCTs of one subband with overlap-add. `in` holds the three windows'
// six lines each.
void IImdct12(const float (*in)[6], float* overlap, float* out)
{
    float z[36] = {};
    for (unsigned w = 0; w < 3; ++w)
    {
        float u[6];
        for (unsigned r = 0; r < 6; ++r)
        {
            float sum = 0;
            for (unsigned k = 0; k < 6; ++k)
                sum += s_mp3.imdct12[r][k] * in[w][k];
            u[r] = sum;
        }
        float y[12];
        for (unsigned i = 0; i < 3; ++i)
        {
            y[i] = u[i];
            y[5 - i] = -u[i];
            y[6 + i] = u[3 + i];
            y[11 - i] = u[3 + i];
        }
        for (unsigned i = 0; i < 12; ++i)
            z[6 + 6 * w + i] += y[i] * s_mp3.winShort[i];
    }
    for (unsigned i = 0; i < 18; ++i)
    {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
}

// Inverse MDCT of every subband of one channel into `time` [18][32].
void IHybrid(Mp3Decoder* mp, const Mp3GranuleInfo& gi, unsigned ch, float* xr, float (*time)[32])
{
    float(*overlap)[32] = mp->overlap[ch];
    if (!IIsShort(gi))
    {
        s_mp3ImdctLong(xr, gi.windowSwitching ? gi.blockType : 0, overlap, time);
        return;
    }
    const Mp3Bands& bands = IBands(mp);
    unsigned longSb = gi.mixedBlock ? 2 : 0;
    float shortLines[3][192];
    memset(shortLines, 0, sizeof(shortLines));
    unsigned from = gi.mixedBlock ? 3 : 0;
    for (unsigned sfb = from; sfb < 13; ++sfb)
    {
        unsigned width = bands.s[sfb + 1] - bands.s[sfb];
        unsigned start = bands.s[sfb] * 3u;
        for (unsigned w = 0; w < 3; ++w)
            for (unsigned j = 0; j < width; ++j)
                shortLines[w][bands.s[sfb] + j] = xr[start + w * width + j];
    }
    for (unsigned sb = 0; sb < 32; ++sb)
    {
        float prev[18], out[18];
        for (unsigned t = 0; t < 18; ++t)
            prev[t] = overlap[t][sb];
        if (sb < longSb)
        {
            Mp3Imdct36(xr + 18 * sb, s_mp3.win[0], prev, out);
        }
        else
        {
            float in[3][6];
            for (unsigned w = 0; w < 3; ++w)
                for (unsigned k = 0; k < 6; ++k)
                    in[w][k] = shortLines[w][6 * sb + k];
            IImdct12(in, prev, out);
        }
        for (unsigned t = 0; t < 18; ++t)
        {
            overlap[t][sb] = prev[t];
            time[t][sb] = (sb & t & 1) ? -out[t] : out[t];
        }
    }
}

} // namespace

int Mp3DecodeFrameL3(Mp3Decoder* mp)
{
    // Bit reservoir: append this frame's main data.
    unsigned fill = mp->reservoirFill;
    unsigned mainBytes = mp->mainDataBytes;
    if (fill + mainBytes > kReservoirHigh)
    {
        memmove(mp->reservoir, mp->reservoir + kReservoirShift, kReservoirShift);
        fill -= kReservoirShift;
    }
    size_t left = mp->dataBytes - mp->readPos;
    size_t got = mainBytes < left ? mainBytes : left;
    if (got)
        memcpy(mp->reservoir + fill, mp->data + mp->readPos, got);
    mp->readPos += got;
    unsigned newFill = fill + mainBytes;
    memset(mp->reservoir + fill + got, 0, sizeof(mp->reservoir) - fill - got);
    mp->reservoirFill = newFill;

    unsigned nch = mp->channels;
    unsigned samples = 576 * nch;
    int16_t* pcm = mp->pcm + mp->pcmBytes / 2;
    if ((int)fill - (int)mp->mainDataBegin < 0)
    {
        // The frame reaches back before the data seen so far (a stream cut or started inside
        // the reservoir): it plays as silence and decoding goes on.
        memset(pcm, 0, samples * mp->granules * sizeof(int16_t));
        mp->pcmBytes += samples * mp->granules * 2;
        return 1;
    }
    IMainBits bits{mp->reservoir, (fill - mp->mainDataBegin) * 8u};

    alignas(64) float xr[2][kLineRoom];
    alignas(16) float time[18][32];
    for (unsigned gr = 0; gr < mp->granules; ++gr)
    {
        unsigned count[2] = {0, 0};
        IIsLimits limits;
        memset(&limits, 0, sizeof(limits));
        for (unsigned ch = 0; ch < nch; ++ch)
        {
            const Mp3GranuleInfo& gi = mp->gr[gr][ch];
            unsigned end = bits.pos + gi.part23Length;
            if (mp->header.version)
                IReadScalefacsMpeg1(mp, bits, gr, ch);
            else
                IReadScalefacsMpeg2(mp, bits, ch, ch == 1 ? &limits : nullptr);
            count[ch] = IHuffman(mp, gi, bits, end, xr[ch]);
            IRequantise(mp, gi, ch, count[ch], xr[ch]);
        }
        if (nch == 2)
            IStereo(mp, gr, xr, count, limits);

        unsigned limit = 0;
        bool anyShort = false;
        for (unsigned ch = 0; ch < nch; ++ch)
        {
            const Mp3GranuleInfo& gi = mp->gr[gr][ch];
            anyShort |= IIsShort(gi);
            unsigned n = count[ch] ? (count[ch] - 1 + 8) / 18 + 1 : 0;
            if (n > 32)
                n = 32;
            if (n > limit)
                limit = n;
        }
        if (anyShort)
            limit = 32;
        for (unsigned ch = 0; ch < nch; ++ch)
        {
            const Mp3GranuleInfo& gi = mp->gr[gr][ch];
            if (!IIsShort(gi))
            {
                unsigned boundaries = limit > 0 ? limit - 1 : 0;
                if (boundaries > 31)
                    boundaries = 31;
                IAlias(xr[ch], boundaries);
            }
            else if (gi.mixedBlock)
                IAlias(xr[ch], 1);
            IHybrid(mp, gi, ch, xr[ch], time);
            s_mp3Synth(mp->synth[ch], &mp->synthSlot[ch], time, pcm, ch, nch);
        }
        pcm += samples;
        mp->pcmBytes += samples * 2;
    }
    mp->framesDecoded++;
    return 1;
}

// Draws the pictures of the download dialogs and writes them as Vy/Download/DnArtData.cpp:
//   the 16 x 16 folder icon, the 80 x 64 emblem picture and the two banners (460 x 136, and
//   512 x 360 for traditional Chinese) as image records of BC1 blocks packed by the archive
//   compressor; the patch window's splash art (JPEG, 640 x 400, shown scaled), its logo (PNG
//   with alpha, 740 x 250) and the fill of its progress bar (PNG, 256 x 24).
// Everything is drawn here from gradients, value noise and lettering in the serif face named on
// the command line, so the output depends only on this file and that font.
//
// Usage: MakeDnArt <bold serif .ttf> <output .cpp> [preview folder]   (scripts/make-dn-art runs it)
// With a preview folder every picture is also written there as a PNG file.
#include "Base/Compress/Cmp.h"
#include "Engine/Gr/Img/ImgDxt.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

struct Colour
{
    float r, g, b;
};

Colour Hex(uint32_t rgb)
{
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f};
}

Colour Mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

float Smooth(float e0, float e1, float x)
{
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Straight-alpha RGBA canvas of floats.
struct Canvas
{
    int w, h;
    std::vector<float> px;
    Canvas(int width, int height) : w(width), h(height), px((size_t)width * height * 4, 0.0f) {}
    float* At(int x, int y) { return &px[((size_t)y * w + x) * 4]; }
    void Over(int x, int y, Colour c, float a)
    {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0)
            return;
        a = Clamp01(a);
        float* p = At(x, y);
        const float outA = a + p[3] * (1 - a);
        if (outA <= 0)
            return;
        p[0] = (c.r * a + p[0] * p[3] * (1 - a)) / outA;
        p[1] = (c.g * a + p[1] * p[3] * (1 - a)) / outA;
        p[2] = (c.b * a + p[2] * p[3] * (1 - a)) / outA;
        p[3] = outA;
    }
};

// A coverage mask.
struct Mask
{
    int w = 0, h = 0;
    std::vector<float> v;
    Mask() = default;
    Mask(int width, int height) : w(width), h(height), v((size_t)width * height, 0.0f) {}
    float Get(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : v[(size_t)y * w + x]; }
};

uint32_t Hash(int x, uint32_t seed)
{
    uint32_t h = (uint32_t)x * 0x9E3779B1u ^ seed * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float Noise1(float x, uint32_t seed)
{
    const int i = (int)std::floor(x);
    const float f = x - (float)i;
    const float a = (Hash(i, seed) & 0xFFFF) / 65535.0f, b = (Hash(i + 1, seed) & 0xFFFF) / 65535.0f;
    const float t = f * f * (3 - 2 * f);
    return a + (b - a) * t;
}

float Fbm(float x, uint32_t seed, int octaves)
{
    float sum = 0, amp = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amp * Noise1(x, seed + (uint32_t)o * 101);
        total += amp;
        x *= 2.03f;
        amp *= 0.5f;
    }
    return sum / total;
}

struct Rng
{
    uint64_t s;
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)(s >> 16);
    }
    float Unit() { return (Next() & 0xFFFFFF) / 16777216.0f; }
};

// ---- Lettering -----------------------------------------------------------------------------

FT_Face s_face;

// The coverage of a text line at that pixel size, with `pad` empty pixels around it; letters are
// spaced by `tracking` extra pixels.
Mask TextMask(const char* text, int pixels, int pad, int tracking)
{
    FT_Set_Pixel_Sizes(s_face, 0, (FT_UInt)pixels);
    int width = 0, ascent = (int)(s_face->size->metrics.ascender >> 6), descent = (int)(-s_face->size->metrics.descender >> 6);
    for (const char* c = text; *c; ++c)
    {
        FT_Load_Char(s_face, (FT_ULong)(unsigned char)*c, FT_LOAD_DEFAULT);
        width += (int)(s_face->glyph->advance.x >> 6) + (c[1] ? tracking : 0);
    }
    Mask m(width + 2 * pad, ascent + descent + 2 * pad);
    int pen = pad;
    for (const char* c = text; *c; ++c)
    {
        FT_Load_Char(s_face, (FT_ULong)(unsigned char)*c, FT_LOAD_RENDER);
        const FT_GlyphSlot g = s_face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col)
            {
                const int x = pen + g->bitmap_left + (int)col, y = pad + ascent - g->bitmap_top + (int)row;
                if (x >= 0 && y >= 0 && x < m.w && y < m.h)
                    m.v[(size_t)y * m.w + x] =
                        std::max(m.v[(size_t)y * m.w + x], g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f);
            }
        pen += (int)(g->advance.x >> 6) + tracking;
    }
    return m;
}

// The largest lettering up to `pixels` high whose mask is at most `width` wide.
Mask TextFit(const char* text, int pixels, int width, int pad, float tracking)
{
    for (;; pixels -= 2)
    {
        Mask m = TextMask(text, pixels, pad, (int)((float)pixels * tracking));
        if (m.w <= width || pixels <= 8)
            return m;
    }
}

Mask Dilate(const Mask& m, float radius)
{
    Mask out(m.w, m.h);
    const int r = (int)std::ceil(radius);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
        {
            float best = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                {
                    const float d = std::sqrt((float)(dx * dx + dy * dy));
                    if (d > radius + 0.5f)
                        continue;
                    best = std::max(best, m.Get(x + dx, y + dy) * Clamp01(radius + 0.5f - d));
                }
            out.v[(size_t)y * m.w + x] = best;
        }
    return out;
}

Mask Blur(const Mask& m, int radius)
{
    Mask a = m, b(m.w, m.h);
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
            {
                float sum = 0;
                for (int d = -radius; d <= radius; ++d)
                    sum += a.Get(x + d, y);
                b.v[(size_t)y * m.w + x] = sum / (2 * radius + 1);
            }
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
            {
                float sum = 0;
                for (int d = -radius; d <= radius; ++d)
                    sum += b.Get(x, y + d);
                a.v[(size_t)y * m.w + x] = sum / (2 * radius + 1);
            }
    }
    return a;
}

// Lettering at (x, y) (the mask's top-left): a shadow, a dark outline and a fill graded from
// top to bottom over the letters' own height.
void DrawLettering(Canvas& c, const Mask& text, int x, int y, Colour top, Colour bottom, Colour outline,
                   float outlineRadius, float shadowAlpha, int shadowOffset)
{
    const Mask edge = Dilate(text, outlineRadius);
    const Mask shadow = Blur(edge, 3);
    int first = text.h, last = 0;
    for (int j = 0; j < text.h; ++j)
        for (int i = 0; i < text.w; ++i)
            if (text.v[(size_t)j * text.w + i] > 0.5f)
            {
                first = std::min(first, j);
                last = std::max(last, j);
            }
    for (int j = 0; j < text.h; ++j)
        for (int i = 0; i < text.w; ++i)
        {
            c.Over(x + i + shadowOffset, y + j + shadowOffset, Hex(0x000000), shadow.Get(i, j) * shadowAlpha);
        }
    for (int j = 0; j < text.h; ++j)
        for (int i = 0; i < text.w; ++i)
        {
            c.Over(x + i, y + j, outline, edge.Get(i, j));
            const float t = last > first ? Clamp01((float)(j - first) / (float)(last - first)) : 0;
            // A bright band a third of the way down, as on polished metal.
            Colour fill = Mix(top, bottom, t);
            fill = Mix(fill, Hex(0xFFF8E0), 0.35f * std::exp(-std::pow((t - 0.3f) * 6, 2.0f)));
            c.Over(x + i, y + j, fill, text.Get(i, j));
        }
}

// ---- Output ---------------------------------------------------------------------------------

Bytes Rgba8(const Canvas& c, bool opaque)
{
    Bytes out((size_t)c.w * c.h * 4);
    for (size_t i = 0; i < (size_t)c.w * c.h; ++i)
        for (int k = 0; k < 4; ++k)
        {
            const float v = k == 3 && opaque ? 1.0f : c.px[i * 4 + k];
            out[i * 4 + k] = (uint8_t)std::lround(Clamp01(v) * 255.0f);
        }
    return out;
}

void AppendBytes(void* context, void* data, int size)
{
    Bytes* out = (Bytes*)context;
    out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
}

Bytes Png(const Canvas& c, bool opaque)
{
    const Bytes rgba = Rgba8(c, opaque);
    Bytes out;
    stbi_write_png_to_func(AppendBytes, &out, c.w, c.h, 4, rgba.data(), c.w * 4);
    return out;
}

Bytes Jpeg(const Canvas& c, int quality)
{
    const Bytes rgba = Rgba8(c, true);
    Bytes rgb((size_t)c.w * c.h * 3);
    for (size_t i = 0; i < (size_t)c.w * c.h; ++i)
        for (int k = 0; k < 3; ++k)
            rgb[i * 3 + k] = rgba[i * 4 + k];
    Bytes out;
    stbi_write_jpg_to_func(AppendBytes, &out, c.w, c.h, 3, rgb.data(), quality);
    return out;
}

void Put32(Bytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(v >> (8 * i)));
}

// The image record: width, height, packed count, the packed BC1 blocks, unpacked count. Texels
// with alpha below one half are transparent.
Bytes Bc1Record(const Canvas& c)
{
    Bytes blocks;
    for (int by = 0; by < c.h / 4; ++by)
        for (int bx = 0; bx < c.w / 4; ++bx)
        {
            uint32_t texels[16];
            for (int t = 0; t < 16; ++t)
            {
                const float* p = &c.px[((size_t)(by * 4 + t / 4) * c.w + bx * 4 + t % 4) * 4];
                const uint32_t a = p[3] >= 0.5f ? 255u : 0u;
                texels[t] = a << 24 | (uint32_t)std::lround(Clamp01(p[0]) * 255) << 16 |
                            (uint32_t)std::lround(Clamp01(p[1]) * 255) << 8 | (uint32_t)std::lround(Clamp01(p[2]) * 255);
            }
            uint32_t words[4];
            unsigned count = 0;
            ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            for (unsigned i = 0; i < count; ++i)
                Put32(&blocks, words[i]);
        }
    Bytes packed(blocks.size());
    unsigned packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, blocks.data(), (unsigned)blocks.size(), nullptr, 0, 0);
    Bytes record;
    Put32(&record, (uint32_t)c.w);
    Put32(&record, (uint32_t)c.h);
    Put32(&record, packedBytes);
    record.insert(record.end(), packed.begin(), packed.begin() + packedBytes);
    Put32(&record, (uint32_t)blocks.size());
    return record;
}

// ---- The pictures ---------------------------------------------------------------------------

Canvas Icon()
{
    // A folder: a tab, the back and a front flap, outlined.
    Canvas c(16, 16);
    const Colour outline = Hex(0x7A5A12), back = Hex(0xE8B838), front = Hex(0xF8D870);
    for (int y = 2; y <= 13; ++y)
        for (int x = 1; x <= 14; ++x)
        {
            const bool tab = y <= 3 && x <= 6 && !(y == 2 && (x == 1 || x == 6));
            const bool body = y >= 4;
            if (!tab && !body)
                continue;
            const bool edge = (tab && (y == 2 || x == 1 || x == 6)) || (body && (y == 13 || x == 1 || x == 14 || (y == 4 && x > 6)));
            c.Over(x, y, edge ? outline : (y >= 7 ? front : back), 1);
        }
    for (int x = 2; x <= 13; ++x)
        c.Over(x, 6, outline, 1); // the front flap's edge
    return c;
}

Canvas Picture()
{
    // An emblem: a shield of cool greys (which the highlight band brightens) with a raised
    // border, a tower in its field and a soft shade; outside it transparent.
    Canvas c(80, 64);
    const float cx = 40, top = 4, bottom = 60, halfWidth = 26;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 80; ++x)
        {
            const float fx = (float)x + 0.5f, fy = (float)y + 0.5f;
            // Shield outline: straight sides down to 60 %, then a curve to the point.
            const float t = (fy - top) / (bottom - top);
            float half = halfWidth;
            if (t > 0.55f)
                half = halfWidth * std::sqrt(std::max(0.0f, 1 - std::pow((t - 0.55f) / 0.45f, 2.0f)));
            if (t < 0 || t > 1 || std::fabs(fx - cx) > half)
                continue;
            const float inset = std::min(half - std::fabs(fx - cx), fy - top);
            Colour g;
            if (inset < 1.5f)
                g = Hex(0x303438);
            else if (inset < 5)
                g = Mix(Hex(0x646464), Hex(0x4C4C4C), t); // the raised border
            else
                g = Mix(Hex(0x5C5C5C), Hex(0x484848), t);
            // The tower: a body, battlements and a gate.
            const float dx = std::fabs(fx - cx);
            const bool body = dx < 8 && fy > 20 && fy < 48;
            const bool merlon = fy > 15 && fy <= 20 && dx < 10 && ((int)((fx - cx + 10) / 4) % 2 == 0);
            const bool gate = dx < 3 && fy > 40 && fy < 48;
            if (body || merlon)
                g = Mix(Hex(0x626262), Hex(0x555555), (fy - 15) / 33);
            if (gate)
                g = Hex(0x2A2C30);
            c.Over(x, y, g, 1);
        }
    return c;
}

// A dark plaque with rounded corners over (x0, y0)-(x1, y1), lettering in gold and thin rules.
void Plaque(Canvas& c, int x0, int y0, int x1, int y1, int titlePixels, int subtitlePixels)
{
    const int w = x1 - x0, h = y1 - y0;
    const float radius = (float)h * 0.12f;
    const Colour upper = Hex(0x25304A), lower = Hex(0x0F1424), rim = Hex(0xB08A48);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float fx = (float)x + 0.5f, fy = (float)y + 0.5f;
            const float qx = std::max(0.0f, std::max(radius - fx, fx - ((float)w - radius)));
            const float qy = std::max(0.0f, std::max(radius - fy, fy - ((float)h - radius)));
            const float outside = std::sqrt(qx * qx + qy * qy) - radius;
            if (outside > 0)
                continue;
            Colour g = Mix(upper, lower, fy / (float)h);
            g = Mix(g, Hex(0x3A4A70), 0.5f * std::exp(-std::pow((fx - w / 2.0f) / (w * 0.35f), 2.0f) -
                                                 std::pow((fy - h * 0.4f) / (h * 0.5f), 2.0f)));
            if (outside > -2.5f)
                g = rim;
            else if (outside > -4.5f)
                g = Mix(rim, g, 0.6f);
            c.Over(x0 + x, y0 + y, g, 1);
        }
    const Mask title = TextFit("ORRENDEL", titlePixels, w * 86 / 100, 8, 0.06f);
    const Mask subtitle = TextFit("QUENMAR", subtitlePixels, w / 2, 4, 0.3f);
    const int gap = h / 30;
    const int block = title.h - 16 + gap + subtitle.h - 8;
    const int titleY = y0 + (h - block) / 2 - 8;
    DrawLettering(c, title, x0 + (w - title.w) / 2, titleY, Hex(0xF2DC98), Hex(0xA8742A), Hex(0x120C04), 1.5f, 0.6f, 2);
    const int subY = titleY + title.h - 8 + gap - 4;
    DrawLettering(c, subtitle, x0 + (w - subtitle.w) / 2, subY, Hex(0xD8D8E0), Hex(0x9098A8), Hex(0x0A0C14), 1.0f, 0.5f, 1);
    // Rules on both sides of the subtitle.
    const int ruleY = subY + subtitle.h / 2;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < w / 5; ++i)
        {
            const int x = x0 + (side ? (w + subtitle.w) / 2 + 6 + i : (w - subtitle.w) / 2 - 6 - i);
            c.Over(x, ruleY, rim, 1.0f - (float)i / (float)(w / 5));
        }
}

// The banner of the small windows: the plaque, clear of the texts that begin below it.
Canvas Banner()
{
    Canvas c(460, 136);
    Plaque(c, 0, 2, 460, 124, 72, 20);
    return c;
}

// The traditional Chinese banner covers the whole 512 x 360 window: a quiet grey ground with
// the plaque where the small banner stands.
Canvas BannerLarge()
{
    Canvas c(512, 360);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            c.Over(x, y, Mix(Hex(0xA8A6A2), Hex(0x8E8C88), (float)y / (float)c.h), 1);
    Plaque(c, 26, 52, 486, 174, 72, 20);
    return c;
}

Canvas Splash()
{
    // Dusk over mountains: a sky from night blue to an amber horizon, stars, a moon with its
    // glow, four ranges fading into haze, and dark ground under the status line.
    const int w = 640, h = 400;
    Canvas c(w, h);
    const float horizon = 0.62f * h;
    const Colour zenith = Hex(0x070B1E), mid = Hex(0x1E2550), low = Hex(0x6A4A6A), glow = Hex(0xD8905A);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float t = (float)y / horizon;
            Colour sky = t < 0.55f ? Mix(zenith, mid, t / 0.55f) : (t < 0.85f ? Mix(mid, low, (t - 0.55f) / 0.3f) : Mix(low, glow, Clamp01((t - 0.85f) / 0.15f)));
            // The sun has set a little right of centre.
            const float sx = ((float)x - 0.6f * w) / (0.5f * w), sy = ((float)y - horizon) / (0.3f * h);
            sky = Mix(sky, Hex(0xF0B070), 0.45f * std::exp(-(sx * sx + sy * sy) * 2.5f));
            c.Over(x, y, sky, 1);
        }
    Rng rng{0x51A5D0C7ULL};
    for (int i = 0; i < 140; ++i)
    {
        const int x = (int)(rng.Unit() * w), y = (int)(rng.Unit() * rng.Unit() * horizon * 0.7f);
        const float bright = 0.25f + 0.75f * rng.Unit() * (1 - (float)y / (horizon * 0.7f));
        c.Over(x, y, Hex(0xFFF4E0), bright);
        if (bright > 0.8f)
            for (int d = 1; d <= 2; ++d)
            {
                const float a = bright * 0.35f / (float)d;
                c.Over(x + d, y, Hex(0xFFF4E0), a);
                c.Over(x - d, y, Hex(0xFFF4E0), a);
                c.Over(x, y + d, Hex(0xFFF4E0), a);
                c.Over(x, y - d, Hex(0xFFF4E0), a);
            }
    }
    // The moon: a glow, then the disc with a faint shading.
    const float mx = 0.8f * w, my = 0.17f * h, mr = 17;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float d = std::hypot((float)x + 0.5f - mx, (float)y + 0.5f - my);
            c.Over(x, y, Hex(0xC8D0E8), 0.28f * std::exp(-std::max(0.0f, d - mr) / 38.0f));
            const float cover = Clamp01(mr - d + 0.5f);
            if (cover > 0)
            {
                // Lit from the lower left, with two faint seas.
                const float lit = Clamp01(0.75f + 0.25f * (((float)y - my) - ((float)x - mx)) / mr);
                const float sea = 0.12f * std::exp(-(std::pow((float)x - mx + 5, 2.0f) + std::pow((float)y - my + 4, 2.0f)) / 40.0f) +
                                  0.10f * std::exp(-(std::pow((float)x - mx - 6, 2.0f) + std::pow((float)y - my - 5, 2.0f)) / 30.0f);
                const float shade = lit - sea;
                c.Over(x, y, Mix(Hex(0x9098A8), Hex(0xF4F2EA), shade), cover);
            }
        }
    // Ranges, far to near.
    struct Range
    {
        float base, amp, freq;
        uint32_t seed;
        Colour colour;
        float haze;
    };
    const Range ranges[] = {
        {0.50f, 0.16f, 3.0f, 11, Hex(0x3A3C62), 0.55f},
        {0.58f, 0.13f, 4.5f, 23, Hex(0x262845), 0.35f},
        {0.66f, 0.11f, 6.0f, 37, Hex(0x161829), 0.18f},
        {0.76f, 0.08f, 9.0f, 51, Hex(0x0A0B14), 0.0f},
    };
    for (const Range& r : ranges)
        for (int x = 0; x < w; ++x)
        {
            const float u = (float)x / (float)w;
            // Sharp ridges: the noise folded about its middle.
            const float n = Fbm(u * r.freq, r.seed, 5);
            const float ridge = 1 - std::fabs(n * 2 - 1);
            const float crest = (r.base - r.amp * ridge) * h;
            for (int y = std::max(0, (int)crest - 1); y < h; ++y)
            {
                const float cover = Clamp01((float)y + 0.5f - crest);
                // Haze thins with height over the whole range, not per ridge, so no column stands out.
                const float depth = Clamp01(((float)y - (r.base - r.amp) * h) / (0.3f * h));
                Colour col = Mix(Mix(r.colour, Hex(0x8A6A7A), r.haze * (1 - depth)), Hex(0x06070C), depth * 0.5f);
                c.Over(x, y, col, cover);
            }
        }
    // Mist over the valley, then the ground darkens to the bottom, where the status text sits.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float mist = std::exp(-std::pow(((float)y - 0.7f * h) / (0.035f * h), 2.0f)) *
                               (0.7f + 0.3f * std::sin((float)x * 0.011f + 1.3f));
            c.Over(x, y, Hex(0x7A7090), 0.22f * mist);
            c.Over(x, y, Hex(0x04050A), Smooth(0.74f * h, 0.86f * h, (float)y) * 0.85f);
        }
    return c;
}

Canvas Logo()
{
    Canvas c(740, 250);
    const Mask title = TextFit("ORRENDEL", 118, 640, 12, 0.06f);
    const Mask subtitle = TextFit("QUENMAR", 34, 300, 6, 0.35f);
    const int x = (c.w - title.w) / 2;
    DrawLettering(c, title, x, 18, Hex(0xF8E6A8), Hex(0xA0681E), Hex(0x1A1006), 3.0f, 0.7f, 4);
    const int subX = x + (title.w - subtitle.w) / 2;
    const int subY = 18 + title.h - 10;
    DrawLettering(c, subtitle, subX, subY, Hex(0xE8E8F0), Hex(0xA8B0C0), Hex(0x0A0C14), 1.5f, 0.6f, 2);
    // A rule with a diamond at each end of the subtitle.
    const int ruleY = subY + subtitle.h / 2;
    for (int side = 0; side < 2; ++side)
    {
        const int from = side ? subX + subtitle.w + 4 : subX - 4;
        const int length = (title.w - subtitle.w) / 2 - 30;
        for (int i = 0; i < length; ++i)
        {
            const int px = side ? from + i : from - i;
            const float a = 1.0f - (float)i / (float)length;
            c.Over(px, ruleY - 1, Hex(0x1A1006), a * 0.8f);
            c.Over(px, ruleY, Hex(0xD8B060), a);
            c.Over(px, ruleY + 1, Hex(0x1A1006), a * 0.8f);
        }
        const int dx = side ? from + 2 : from - 2;
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i)
                if (std::abs(i) + std::abs(j) <= 4)
                    c.Over(dx + i, ruleY + j, std::abs(i) + std::abs(j) == 4 ? Hex(0x1A1006) : Hex(0xF0D080), 1);
    }
    return c;
}

Canvas ProgressFill()
{
    // A glossy amber bar: a bright upper half, a deeper lower half and a faint grain.
    Canvas c(256, 24);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
        {
            const float t = ((float)y + 0.5f) / (float)c.h;
            Colour g = t < 0.5f ? Mix(Hex(0xFFE9A0), Hex(0xF0B040), t / 0.5f) : Mix(Hex(0xD08A20), Hex(0x8A5010), (t - 0.5f) / 0.5f);
            g = Mix(g, Hex(0xFFFFFF), 0.06f * (Fbm((float)x * 0.15f, 5, 3) - 0.5f));
            c.Over(x, y, g, 1);
        }
    return c;
}

// ---- Source ---------------------------------------------------------------------------------

void WriteArray(FILE* f, const char* name, const Bytes& bytes)
{
    fprintf(f, "extern const uint8_t %s[];\nconst uint8_t %s[] = {", name, name);
    for (size_t i = 0; i < bytes.size(); ++i)
        fprintf(f, "%s%u,", i % 24 ? "" : "\n    ", bytes[i]);
    fprintf(f, "\n};\nextern const unsigned %sBytes;\nconst unsigned %sBytes = %zu;\n\n", name, name, bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        fprintf(stderr, "usage: MakeDnArt <bold serif .ttf> <output .cpp> [preview folder]\n");
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &s_face))
    {
        fprintf(stderr, "cannot load the face %s\n", argv[1]);
        return 1;
    }
    FILE* f = fopen(argv[2], "w");
    if (!f)
    {
        fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    fprintf(f, "// The pictures of the download dialogs, drawn by Tools/DnArt/MakeDnArt.cpp (scripts/make-dn-art):\n"
               "// do not edit. Image records of BC1 blocks for the icon, the emblem picture and the banners; JPEG\n"
               "// and PNG bytes for the patch window's splash, logo and progress fill.\n"
               "#include \"Vy/Download/DnDlgLocal.h\"\n\n");
    const struct
    {
        const char* name;
        Canvas canvas;
        int kind; // 0 BC1 record, 1 JPEG, 2 PNG with alpha, 3 opaque PNG
    } pictures[] = {
        {"g_dnArtIcon", Icon(), 0},
        {"g_dnArtPicture", Picture(), 0},
        {"g_dnArtBanner", Banner(), 0},
        {"g_dnArtBannerLarge", BannerLarge(), 0},
        {"g_dnArtSplash", Splash(), 1},
        {"g_dnArtLogo", Logo(), 2},
        {"g_dnArtProgressFill", ProgressFill(), 3},
    };
    for (const auto& p : pictures)
    {
        const Bytes bytes = p.kind == 0 ? Bc1Record(p.canvas) : (p.kind == 1 ? Jpeg(p.canvas, 90) : Png(p.canvas, p.kind == 3));
        WriteArray(f, p.name, bytes);
        if (argc == 4)
        {
            const Bytes preview = Png(p.canvas, false);
            const std::string path = std::string(argv[3]) + "/" + p.name + ".png";
            if (FILE* out = fopen(path.c_str(), "wb"))
            {
                fwrite(preview.data(), 1, preview.size(), out);
                fclose(out);
            }
        }
    }
    fclose(f);
    FT_Done_Face(s_face);
    FT_Done_FreeType(library);
    return 0;
}

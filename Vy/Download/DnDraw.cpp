// The drawing primitives of the download dialog: base-to-pixel mapping, blended fills, frames,
// bevels, text, and stretched pictures with bilinear sampling.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Vy/Download/DnDlg.h"
#include "Vy/Download/DnDlgLocal.h"

#include <stb_image.h>

#include <cstring>

namespace
{

uint8_t IDnShiftChannel(unsigned value, int delta)
{
    const int v = (int)value + delta;
    return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

uint32_t IDnShiftColour(uint32_t colour, int delta)
{
    return (colour & 0xFF000000u) | (uint32_t)IDnShiftChannel((colour >> 16) & 0xFF, delta) << 16 |
           (uint32_t)IDnShiftChannel((colour >> 8) & 0xFF, delta) << 8 | IDnShiftChannel(colour & 0xFF, delta);
}

void IDnBlendPixel(const DnSurface& s, int32_t x, int32_t y, uint32_t colour)
{
    if (x < 0 || y < 0 || x >= (int32_t)s.width || y >= (int32_t)s.height)
        return;
    IDnBlendRun(s.pixels + ((size_t)y * s.stride + (size_t)x) * 3, 1, colour);
}

// Bilinear sampling positions along one axis: for each destination pixel the first source index,
// the second (clamped) and the weight of the second in 1/256.
struct IDnAxis
{
    int32_t* first;
    int32_t* second;
    uint16_t* weight;
};

void IDnMakeAxis(IDnAxis* axis, int32_t dstStart, int32_t dstLength, int32_t from, int32_t to, int32_t srcLength)
{
    // Source position of destination pixel i: (i + 0.5) x src / dst - 0.5, in 1/65536.
    const int64_t step = ((int64_t)srcLength << 16) / dstLength;
    for (int32_t i = from; i < to; ++i)
    {
        const int64_t pos = (int64_t)(i - dstStart) * step + step / 2 - 0x8000;
        int64_t index = pos >> 16;
        unsigned weight = (unsigned)((pos >> 8) & 0xFF);
        if (index < 0)
        {
            index = 0;
            weight = 0;
        }
        int64_t next = index + 1;
        if (index >= srcLength - 1)
        {
            index = srcLength - 1;
            next = index;
            weight = 0;
        }
        axis->first[i - from] = (int32_t)index;
        axis->second[i - from] = (int32_t)next;
        axis->weight[i - from] = (uint16_t)weight;
    }
}

} // namespace

void IDnBlendRun(uint8_t* p, unsigned count, uint32_t colour)
{
    const unsigned a = colour >> 24;
    const unsigned r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    if (!a)
        return;
    if (a == 255)
    {
        for (unsigned i = 0; i < count; ++i, p += 3)
        {
            p[0] = (uint8_t)b;
            p[1] = (uint8_t)g;
            p[2] = (uint8_t)r;
        }
        return;
    }
    // new x a + 128 is the same for every pixel.
    const unsigned inv = 255 - a, rb = b * a + 128, rg = g * a + 128, rr = r * a + 128;
    for (unsigned i = 0; i < count; ++i, p += 3)
    {
        p[0] = (uint8_t)((p[0] * inv + rb) / 255);
        p[1] = (uint8_t)((p[1] * inv + rg) / 255);
        p[2] = (uint8_t)((p[2] * inv + rr) / 255);
    }
}

void IDnFillPixels(const DnSurface& s, DnPixRect r, uint32_t colour)
{
    if (!IDnClip(s, &r) || !(colour >> 24))
        return;
    for (int32_t y = r.top; y < r.bottom; ++y)
        IDnBlendRun(s.pixels + ((size_t)y * s.stride + (size_t)r.left) * 3, (unsigned)(r.right - r.left), colour);
}

bool IDnClip(const DnSurface& s, DnPixRect* r)
{
    if (r->left < 0)
        r->left = 0;
    if (r->top < 0)
        r->top = 0;
    if (r->right > (int32_t)s.width)
        r->right = (int32_t)s.width;
    if (r->bottom > (int32_t)s.height)
        r->bottom = (int32_t)s.height;
    return r->left < r->right && r->top < r->bottom;
}

DnPixRect DnSurfaceMap(const DnSurface& s, const DnRect& rect)
{
    const int64_t w = s.width, h = s.height, bw = s.baseWidth ? s.baseWidth : 1, bh = s.baseHeight ? s.baseHeight : 1;
    return {(int32_t)(rect.left * w / bw), (int32_t)(rect.top * h / bh), (int32_t)(rect.right * w / bw),
            (int32_t)(rect.bottom * h / bh)};
}

unsigned DnSurfaceScale(const DnSurface& s)
{
    const unsigned sx = s.baseWidth ? s.width / s.baseWidth : 1;
    const unsigned sy = s.baseHeight ? s.height / s.baseHeight : 1;
    const unsigned scale = sx < sy ? sx : sy;
    return scale ? scale : 1;
}

void DnDrawFill(const DnSurface& s, uint32_t colour, const DnRect& rect)
{
    IDnFillPixels(s, DnSurfaceMap(s, rect), colour);
}

void DnDrawFrame(const DnSurface& s, uint32_t colour, const DnRect& rect, unsigned thickness)
{
    const DnPixRect r = DnSurfaceMap(s, rect);
    int32_t t = (int32_t)((uint64_t)thickness * s.width / (s.baseWidth ? s.baseWidth : 1));
    if (t < 1)
        t = 1;
    if (r.right - r.left <= 2 * t || r.bottom - r.top <= 2 * t)
    {
        IDnFillPixels(s, r, colour); // nothing but border
        return;
    }
    IDnFillPixels(s, {r.left, r.top, r.right, r.top + t}, colour);
    IDnFillPixels(s, {r.left, r.bottom - t, r.right, r.bottom}, colour);
    IDnFillPixels(s, {r.left, r.top + t, r.left + t, r.bottom - t}, colour);
    IDnFillPixels(s, {r.right - t, r.top + t, r.right, r.bottom - t}, colour);
}

void DnDrawDottedFrame(const DnSurface& s, uint32_t colour, const DnRect& rect)
{
    const DnPixRect r = DnSurfaceMap(s, rect);
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // Every second pixel of the walk around the edge, clockwise from the top-left corner.
    unsigned step = 0;
    const auto dot = [&](int32_t x, int32_t y) {
        if (!(step++ & 1))
            IDnBlendPixel(s, x, y, colour);
    };
    for (int32_t x = r.left; x < r.right; ++x)
        dot(x, r.top);
    for (int32_t y = r.top + 1; y < r.bottom; ++y)
        dot(r.right - 1, y);
    if (r.bottom - 1 > r.top)
        for (int32_t x = r.right - 2; x >= r.left; --x)
            dot(x, r.bottom - 1);
    if (r.right - 1 > r.left)
        for (int32_t y = r.bottom - 2; y > r.top; --y)
            dot(r.left, y);
}

void DnDrawBevel(const DnSurface& s, uint32_t colour, const DnRect& rect, unsigned lightWidth, unsigned darkWidth,
                 int lightDelta, int darkDelta)
{
    const DnPixRect r = DnSurfaceMap(s, rect);
    const int32_t lw = (int32_t)lightWidth, dw = (int32_t)darkWidth;
    if (r.right - r.left < lw + dw || r.bottom - r.top < lw + dw)
    {
        IDnFillPixels(s, r, colour);
        return;
    }
    const uint32_t light = IDnShiftColour(colour, lightDelta), dark = IDnShiftColour(colour, darkDelta);
    // The light band takes the top and left edges up to where the dark band begins; the dark band
    // takes the whole bottom and right edges.
    IDnFillPixels(s, {r.left + lw, r.top + lw, r.right - dw, r.bottom - dw}, colour);
    IDnFillPixels(s, {r.left, r.top, r.right - dw, r.top + lw}, light);
    IDnFillPixels(s, {r.left, r.top + lw, r.left + lw, r.bottom - dw}, light);
    IDnFillPixels(s, {r.left, r.bottom - dw, r.right, r.bottom}, dark);
    IDnFillPixels(s, {r.right - dw, r.top, r.right, r.bottom - dw}, dark);
}

void DnDrawText(const DnSurface& s, uint32_t colour, const DnRect& rect, uint32_t flags, const char* text)
{
    if (!s.dlg || !text || !*text)
        return;
    DnDlg* dlg = s.dlg;
    const unsigned font = DnDlgGetFont(dlg, flags);
    const uint32_t rgb = colour & 0xFFFFFF;
    if (!(flags & DN_TEXT_LINES))
    {
        OsWindowDrawText(dlg, dlg->m_fonts[font], rgb, rect, flags & (OS_TEXT_CENTER | OS_TEXT_RIGHT | OS_TEXT_VCENTER | OS_TEXT_BOTTOM),
                         text, nullptr);
        return;
    }
    unsigned lineHeight = OsWindowGetLineHeight(dlg, dlg->m_fonts[font]);
    if (!lineHeight)
        lineHeight = OsWindowGetFontHeight(dlg, dlg->m_fonts[font]);
    const int32_t advance = (int32_t)(lineHeight + OsWindowGetLineGap(dlg, dlg->m_fonts[font]));
    const unsigned align = flags & (OS_TEXT_CENTER | OS_TEXT_RIGHT);
    int32_t top = rect.top;
    while (*text && top < rect.bottom)
    {
        const char* before = text;
        OsWindowDrawText(dlg, dlg->m_fonts[font], rgb, {rect.left, top, rect.right, rect.bottom}, align | OS_TEXT_WRAP,
                         text, &text);
        if (text == before)
            break; // nothing fits
        top += advance;
    }
}

uint8_t* IDnDecodePicture(const uint8_t* bytes, unsigned count, int* width, int* height)
{
    int channels = 0;
    return stbi_load_from_memory(bytes, (int)count, width, height, &channels, 4);
}

void IDnFreePicture(uint8_t* image)
{
    stbi_image_free(image);
}

void IDnDrawStretched(const DnSurface& s, const DnPixRect& dst, const DnPixRect& clipIn, const uint8_t* image,
                      int imageWidth, int imageHeight)
{
    DnPixRect clip = clipIn;
    if (clip.left < dst.left)
        clip.left = dst.left;
    if (clip.top < dst.top)
        clip.top = dst.top;
    if (clip.right > dst.right)
        clip.right = dst.right;
    if (clip.bottom > dst.bottom)
        clip.bottom = dst.bottom;
    if (!IDnClip(s, &clip) || imageWidth <= 0 || imageHeight <= 0)
        return;
    const int32_t cols = clip.right - clip.left, rows = clip.bottom - clip.top;
    int32_t* ints = (int32_t*)ALLOC(sizeof(int32_t) * 2 * (size_t)(cols + rows));
    uint16_t* weights = (uint16_t*)ALLOC(sizeof(uint16_t) * (size_t)(cols + rows));
    IDnAxis ax = {ints, ints + cols, weights};
    IDnAxis ay = {ints + 2 * cols, ints + 2 * cols + rows, weights + cols};
    IDnMakeAxis(&ax, dst.left, dst.right - dst.left, clip.left, clip.right, imageWidth);
    IDnMakeAxis(&ay, dst.top, dst.bottom - dst.top, clip.top, clip.bottom, imageHeight);

    // Each row first blends its two source rows, then samples along that blend.
    uint16_t* line = (uint16_t*)ALLOC(sizeof(uint16_t) * 4 * (size_t)imageWidth);
    const size_t pitch = (size_t)imageWidth * 4;
    for (int32_t j = 0; j < rows; ++j)
    {
        const uint8_t* a = image + (size_t)ay.first[j] * pitch;
        const uint8_t* b = image + (size_t)ay.second[j] * pitch;
        const unsigned wy = ay.weight[j], vy = 256 - wy;
        for (size_t k = 0; k < pitch; ++k)
            line[k] = (uint16_t)(a[k] * vy + b[k] * wy); // 16 bits: 255 x 256
        uint8_t* p = s.pixels + ((size_t)(clip.top + j) * s.stride + (size_t)clip.left) * 3;
        for (int32_t i = 0; i < cols; ++i, p += 3)
        {
            const uint16_t* l = line + (size_t)ax.first[i] * 4;
            const uint16_t* r = line + (size_t)ax.second[i] * 4;
            const unsigned wx = ax.weight[i], vx = 256 - wx;
            const unsigned alpha = (l[3] * vx + r[3] * wx + 32768) >> 16;
            if (!alpha)
                continue;
            const unsigned red = (l[0] * vx + r[0] * wx + 32768) >> 16;
            const unsigned green = (l[1] * vx + r[1] * wx + 32768) >> 16;
            const unsigned blue = (l[2] * vx + r[2] * wx + 32768) >> 16;
            if (alpha == 255)
            {
                p[0] = (uint8_t)blue;
                p[1] = (uint8_t)green;
                p[2] = (uint8_t)red;
                continue;
            }
            p[0] = IDnBlendChannel(p[0], blue, alpha);
            p[1] = IDnBlendChannel(p[1], green, alpha);
            p[2] = IDnBlendChannel(p[2], red, alpha);
        }
    }
    MemFree(line);
    MemFree(weights);
    MemFree(ints);
}

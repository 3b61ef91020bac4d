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

// Works in signed numbers so that a result below 0 is seen and clamped: 10 - 20 gives 0, and 250 +
// 20 gives 255.
uint8_t IDnShiftChannel(unsigned value, int delta)
{
    const int v = (int)value + delta;
    return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Shifts the three channels separately, so none carries into its neighbour, and keeps the alpha.
uint32_t IDnShiftColour(uint32_t colour, int delta)
{
    return (colour & 0xFF000000u) | (uint32_t)IDnShiftChannel((colour >> 16) & 0xFF, delta) << 16 |
           (uint32_t)IDnShiftChannel((colour >> 8) & 0xFF, delta) << 8 | IDnShiftChannel(colour & 0xFF, delta);
}

void IDnBlendPixel(const DnSurface& s, int32_t x, int32_t y, uint32_t colour)
{
    // IDnBlendRun doesn't check bounds, so single pixels are checked here.
    if (x < 0 || y < 0 || x >= (int32_t)s.width || y >= (int32_t)s.height)
        return;
    IDnBlendRun(s.pixels + ((size_t)y * s.stride + (size_t)x) * 3, 1, colour);
}

// The sampling of one axis for destination pixels from..to of a destination dstLength long that
// starts at dstStart: source position (i + 0.5) x src / dst - 0.5, in 1/65536.
void IDnMakeAxis(const IDnAxis& axis, int32_t dstStart, int32_t dstLength, int32_t from, int32_t to, int32_t srcLength)
{
    // Source pixels per destination pixel in 16.16 fixed point: 100 source pixels over 200
    // destination pixels give 32768, one half.
    const int64_t step = ((int64_t)srcLength << 16) / dstLength;
    for (int32_t i = from; i < to; ++i)
    {
        // Counted from dstStart and not from the clip, so a clipped picture samples the same
        // positions as a whole one. With step 32768, pixel 0 gives -16384, which is clamped to the
        // first source pixel; pixel 1 gives 16384, which is index 0 with weight 64.
        const int64_t pos = (int64_t)(i - dstStart) * step + step / 2 - 0x8000;
        int64_t index = pos >> 16;
        // The top eight bits of the fraction, 0 to 255.
        unsigned weight = (unsigned)((pos >> 8) & 0xFF);
        if (index < 0)
        {
            index = 0;
            weight = 0;
        }
        int64_t next = index + 1;
        // The last source pixel has no neighbour after it, so both indices name it and nothing is
        // read past the end.
        if (index >= srcLength - 1)
        {
            index = srcLength - 1;
            next = index;
            weight = 0;
        }
        axis.first[i - from] = (int32_t)index;
        axis.second[i - from] = (int32_t)next;
        axis.weight[i - from] = (uint16_t)weight;
        if (axis.weights4)
            for (unsigned c = 0; c < 4; ++c)
                axis.weights4[4 * (i - from) + c] = (uint16_t)weight;
    }
}

} // namespace

// The caller must have clipped the run, and count must be at least 1, since the opaque case writes
// the first pixel unconditionally. Alpha 0 leaves the row alone, 255 overwrites it, and values
// between go to the blending kernel.
void IDnBlendRun(uint8_t* p, unsigned count, uint32_t colour)
{
    const unsigned a = colour >> 24;
    if (!a)
        return;
    if (a == 255)
    {
        // Written: one pixel, then doubling copies.
        p[0] = (uint8_t)colour;
        p[1] = (uint8_t)(colour >> 8);
        p[2] = (uint8_t)(colour >> 16);
        for (unsigned done = 1; done < count;)
        {
            // Never more than what is already written, so source and destination don't overlap, as
            // memcpy requires. For 10 pixels the copies are 1, 2, 4 and 2.
            const unsigned n = done < count - done ? done : count - done;
            memcpy(p + 3 * done, p, 3 * (size_t)n);
            done += n;
        }
        return;
    }
    IDnGetKernels().blendRun(p, count, colour);
}

void IDnFillPixels(const DnSurface& s, DnPixRect r, uint32_t colour)
{
    // A successful clip guarantees a non-empty run inside the surface, which IDnBlendRun needs.
    if (!IDnClip(s, &r) || !(colour >> 24))
        return;
    for (int32_t y = r.top; y < r.bottom; ++y)
        IDnBlendRun(s.pixels + ((size_t)y * s.stride + (size_t)r.left) * 3, (unsigned)(r.right - r.left), colour);
}

// Changes the rectangle in place, even when it returns false. On true, 0 <= left < right <= width
// holds, and likewise for the rows. A rectangle wholly outside ends with its edges crossed or
// equal.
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
    // Edges are mapped one by one, so controls that share an edge in base units share it in pixels
    // too, with no gap or overlap. With base 640 and surface 960, edge 101 maps to 151. A base
    // size of 0 counts as 1, and 64-bit products avoid overflow.
    const int64_t w = s.width, h = s.height, bw = s.baseWidth ? s.baseWidth : 1, bh = s.baseHeight ? s.baseHeight : 1;
    return {(int32_t)(rect.left * w / bw), (int32_t)(rect.top * h / bh), (int32_t)(rect.right * w / bw),
            (int32_t)(rect.bottom * h / bh)};
}

// The largest whole factor that fits both axes, but at least 1: base 400 x 300 on a surface of
// 1200 x 650 gives 3 and 2, so 2.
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
    // The horizontal ratio sets the thickness on all four sides, and a thin frame keeps at least
    // one pixel.
    int32_t t = (int32_t)((uint64_t)thickness * s.width / (s.baseWidth ? s.baseWidth : 1));
    if (t < 1)
        t = 1;
    // Opposite strips would meet or overlap, and an overlap would blend a translucent colour
    // twice; one fill covers the same pixels once.
    if (r.right - r.left <= 2 * t || r.bottom - r.top <= 2 * t)
    {
        IDnFillPixels(s, r, colour); // nothing but border
        return;
    }
    IDnFillPixels(s, {r.left, r.top, r.right, r.top + t}, colour);
    IDnFillPixels(s, {r.left, r.bottom - t, r.right, r.bottom}, colour);
    // The side strips leave out the corners, which the top and bottom strips have already blended.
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
    // The counter runs on from edge to edge, so the pattern continues around the corners: with a
    // top edge of 4 pixels, the dots are at 0 and 2, and the next is the first pixel down the
    // right edge.
    const auto dot = [&](int32_t x, int32_t y) {
        if (!(step++ & 1))
            IDnBlendPixel(s, x, y, colour);
    };
    for (int32_t x = r.left; x < r.right; ++x)
        dot(x, r.top);
    for (int32_t y = r.top + 1; y < r.bottom; ++y)
        dot(r.right - 1, y);
    // A rectangle one pixel high has no separate bottom row; walking it again would fill the gaps
    // of the top row. The left edge is guarded in the same way for a width of one pixel.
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
    // The band widths are used as surface pixels and, unlike the thickness in DnDrawFrame, aren't
    // scaled.
    const int32_t lw = (int32_t)lightWidth, dw = (int32_t)darkWidth;
    // Too small for both bands, the rectangle gets the plain colour.
    if (r.right - r.left < lw + dw || r.bottom - r.top < lw + dw)
    {
        IDnFillPixels(s, r, colour);
        return;
    }
    const uint32_t light = IDnShiftColour(colour, lightDelta), dark = IDnShiftColour(colour, darkDelta);
    // The light band takes the top and left edges up to where the dark band begins; the dark band
    // takes the whole bottom and right edges.
    IDnFillPixels(s, {r.left + lw, r.top + lw, r.right - dw, r.bottom - dw}, colour);
    // The centre and the four bands don't overlap, so a translucent colour is blended once
    // everywhere.
    IDnFillPixels(s, {r.left, r.top, r.right - dw, r.top + lw}, light);
    IDnFillPixels(s, {r.left, r.top + lw, r.left + lw, r.bottom - dw}, light);
    IDnFillPixels(s, {r.left, r.bottom - dw, r.right, r.bottom}, dark);
    IDnFillPixels(s, {r.right - dw, r.top, r.right, r.bottom - dw}, dark);
}

void DnDrawText(const DnSurface& s, uint32_t colour, const DnRect& rect, uint32_t flags, const char* text)
{
    // The window and its fonts are reached through s.dlg, so a surface without a dialog shows no
    // text.
    if (!s.dlg || !text || !*text)
        return;
    DnDlg* dlg = s.dlg;
    const unsigned font = DnDlgGetFont(dlg, flags);
    // The alpha byte is dropped, so it has no effect on text.
    const uint32_t rgb = colour & 0xFFFFFF;
    if (!(flags & DN_TEXT_LINES))
    {
        OsWindowDrawText(dlg, dlg->m_fonts[font], rgb, rect, flags & (OS_TEXT_CENTER | OS_TEXT_RIGHT | OS_TEXT_VCENTER | OS_TEXT_BOTTOM),
                         text, nullptr);
        return;
    }
    unsigned lineHeight = OsWindowGetLineHeight(dlg, dlg->m_fonts[font]);
    // Falls back to the font's height when no line height is reported.
    if (!lineHeight)
        lineHeight = OsWindowGetFontHeight(dlg, dlg->m_fonts[font]);
    const int32_t advance = (int32_t)(lineHeight + OsWindowGetLineGap(dlg, dlg->m_fonts[font]));
    // Vertical alignment is left out, because the lines are stacked from the top of the rectangle.
    const unsigned align = flags & (OS_TEXT_CENTER | OS_TEXT_RIGHT);
    int32_t top = rect.top;
    // Each pass draws from the current top, and the call moves text on to what is still to be
    // drawn. The loop ends when the text is used up or the next line would start at or below the
    // bottom.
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

bool IDnDecodePicture(const uint8_t* bytes, unsigned count, IDnPicture* picture)
{
    int channels = 0;
    // The final 4 asks stb_image for red, green, blue and alpha whatever the picture holds; a JPEG
    // gets alpha 255. The result belongs to the caller until IDnFreePicture.
    uint8_t* rgba = stbi_load_from_memory(bytes, (int)count, &picture->width, &picture->height, &channels, 4);
    picture->pixels = (uint32_t*)rgba;
    picture->opaque = true;
    if (!rgba)
        return false;
    // Red and blue change places, as the surface keeps blue first.
    for (size_t i = 0, n = (size_t)picture->width * picture->height; i < n; ++i)
    {
        uint8_t* p = rgba + i * 4;
        const uint8_t red = p[0];
        p[0] = p[2];
        p[2] = red;
        // One pixel with another alpha makes this false for the whole picture, and the row kernel
        // then blends instead of writing.
        picture->opaque = picture->opaque && p[3] == 255;
    }
    return true;
}

void IDnFreePicture(IDnPicture* picture)
{
    stbi_image_free(picture->pixels);
    picture->pixels = nullptr;
}

void IDnDrawStretched(const DnSurface& s, const DnPixRect& dst, const DnPixRect& clipIn, const IDnPicture& picture)
{
    // The clip is narrowed to dst and then to the surface, so the tables and rows below cover just
    // the pixels that are drawn.
    DnPixRect clip = clipIn;
    if (clip.left < dst.left)
        clip.left = dst.left;
    if (clip.top < dst.top)
        clip.top = dst.top;
    if (clip.right > dst.right)
        clip.right = dst.right;
    if (clip.bottom > dst.bottom)
        clip.bottom = dst.bottom;
    if (!IDnClip(s, &clip) || picture.width <= 0 || picture.height <= 0)
        return;
    const IDnKernels& k = IDnGetKernels();
    const int32_t cols = clip.right - clip.left, rows = clip.bottom - clip.top;
    const int32_t width = picture.width, height = picture.height;
    uint8_t* out = s.pixels + ((size_t)clip.top * s.stride + (size_t)clip.left) * 3;
    const size_t outStride = (size_t)s.stride * 3;

    // At its own size a picture is put row by row as it is.
    if (dst.right - dst.left == width && dst.bottom - dst.top == height)
    {
        for (int32_t j = 0; j < rows; ++j, out += outStride)
        {
            // The offsets skip the clipped part of the picture. The row is passed twice with
            // weight 0, which means that the first alone is used.
            const uint32_t* row = picture.pixels + (size_t)(clip.top - dst.top + j) * width + (clip.left - dst.left);
            k.putRow(row, row, 0, (unsigned)cols, out, picture.opaque);
        }
        return;
    }

    // Holds four index tables in a row: first and second for the columns, then first and second
    // for the rows.
    int32_t* indices = (int32_t*)ALLOC(sizeof(int32_t) * 2 * (size_t)(cols + rows));
    // Column weights, row weights, then four copies of each column weight: cols + rows + 4 * cols
    // entries, which ax and ay divide up below.
    uint16_t* weights = (uint16_t*)ALLOC(sizeof(uint16_t) * (size_t)(5 * cols + rows));
    const IDnAxis ax = {indices, indices + cols, weights, weights + cols + rows};
    const IDnAxis ay = {indices + 2 * cols, indices + 2 * cols + rows, weights + cols, nullptr};
    IDnMakeAxis(ax, dst.left, dst.right - dst.left, clip.left, clip.right, width);
    IDnMakeAxis(ay, dst.top, dst.bottom - dst.top, clip.top, clip.bottom, height);

    // Source rows sampled along x, two kept: consecutive destination rows mostly share them.
    uint32_t* sampled[2] = {(uint32_t*)ALLOC(sizeof(uint32_t) * 2 * (size_t)cols), nullptr};
    // Both row buffers are halves of one allocation, so just sampled[0] is freed.
    sampled[1] = sampled[0] + cols;
    // The source row that each buffer holds; -1 matches no row, so the first request samples.
    int32_t held[2] = {-1, -1};
    // Returns source row y, sampling it only if neither buffer holds it. `keep` names the buffer
    // that must survive, because the caller still uses it; -1 allows either.
    const auto row = [&](int32_t y, int keep) -> const uint32_t* {
        for (int b = 0; b < 2; ++b)
            if (held[b] == y)
                return sampled[b];
        const int b = keep == 0 ? 1 : 0;
        k.lerpRow(picture.pixels + (size_t)y * width, (unsigned)width, ax, (unsigned)cols, sampled[b]);
        held[b] = y;
        return sampled[b];
    };
    for (int32_t j = 0; j < rows; ++j, out += outStride)
    {
        // Going from source rows 0 and 1 to rows 1 and 2, row 1 is found in buffer 1, so keep is 1
        // and row 2 replaces row 0 in buffer 0. Only one new row is sampled.
        const uint32_t* h0 = row(ay.first[j], -1);
        const int keep = h0 == sampled[0] ? 0 : 1;
        // With weight 0 the second row has no influence, so it isn't sampled.
        const uint32_t* h1 = ay.weight[j] ? row(ay.second[j], keep) : h0;
        k.putRow(h0, h1, ay.weight[j], (unsigned)cols, out, picture.opaque);
    }
    MemFree(sampled[0]);
    MemFree(weights);
    MemFree(indices);
}

// Bands: the visible clip of a text line, band rectangles and their places in pages, glyph
// blits into coverage buffers, the band renderer and the band quads.
#include "Engine/Gr/Fnt/FntRender.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <cmath>
#include <vector>

namespace
{

// Doubles p from 1, so 0 and 1 give 1 and 5 gives 8. v must not exceed 2^31, or the shift would
// wrap p to 0.
uint32_t FntPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

unsigned FntLog2(uint32_t v)
{
    unsigned l = 0;
    while (v > 1)
    {
        v >>= 1;
        ++l;
    }
    return l;
}

uint32_t FntMax(uint32_t a, uint32_t b)
{
    return a > b ? a : b;
}

} // namespace

// Maps the part of the line inside clip back to text pixels. With lineHeight 10 and an extent of
// 400 by 20, d is 200, so a clip edge 50 units right of pos.x gives left = 50 * 400 / 200 = 100.
// If nothing is visible the clip stays zero, yet the band is still set up.
void FntBandInit(FntBand* band, float lineHeight, Vec2 pos, const float clip[4], Coord2u extent)
{
    band->m_clip = {0, 0, 0, 0};
    const float width = (float)extent.x, height = (float)extent.y;
    const float d = extent.y ? lineHeight * width / height : 0.0f;
    if (extent.x && extent.y && d != 0.0f && lineHeight != 0.0f)
    {
        FntRect c = {0, 0, (int32_t)extent.x, (int32_t)extent.y};
        if (pos.x < clip[0])
            c.left = (int32_t)std::floor((clip[0] - pos.x) * width / d);
        if (pos.x + d > clip[2])
            c.right = (int32_t)std::ceil(std::fmax(clip[2] - pos.x, 0.0f) * width / d);
        // y grows upwards while rows count downwards, so the lower clip edge trims the bottom rows
        // and the upper edge the top ones.
        if (pos.y < clip[1])
            c.bottom = (int32_t)extent.y - (int32_t)std::floor((clip[1] - pos.y) * height / lineHeight);
        if (pos.y + lineHeight > clip[3])
            c.top = (int32_t)std::floor((pos.y + lineHeight - clip[3]) * height / lineHeight);
        if (c.left < c.right && c.top < c.bottom)
            band->m_clip = c;
    }
    FntBandSetup(band, 1);
}

// The clip gets a spare column on both sides and one spare row. Mipmapped bands are powers of two
// capped at FONT_MAX_CY, so a wide clip spreads over several bands; without mipmaps one band holds
// it whole. A mipmapped clip of 50 by 20 becomes 52 by 21, then 64 by 32 with 7 levels.
void FntBandSetup(FntBand* band, int mipmapped)
{
    uint32_t w = (uint32_t)(band->m_clip.right - band->m_clip.left) + 2;
    uint32_t h = (uint32_t)(band->m_clip.bottom - band->m_clip.top) + 1;
    unsigned levels = 1;
    if (mipmapped)
    {
        w = w > FONT_MAX_CY ? FONT_MAX_CY : FntPow2(w);
        h = h > FONT_MAX_CY ? FONT_MAX_CY : FntPow2(h);
        w = FntMax(w, 4);
        h = FntMax(h, 4);
        levels = (FntLog2(w) > FntLog2(h) ? FntLog2(w) : FntLog2(h)) + 1;
    }
    else
    {
        w = FntMax(w, 4);
        h = FntMax(h, 4);
    }
    band->m_bandDims = {w, h};
    band->m_levelCount = levels;
    size_t total = 0;
    for (unsigned l = 0; l < levels; ++l)
        total += (size_t)FntMax(w >> l, 1) * FntMax(h >> l, 1);
    band->m_buffer.SetCount((unsigned)total);
    size_t at = 0;
    // The level pointers lead into m_buffer, so they are set after SetCount and must be set again
    // whenever it is resized.
    for (unsigned l = 0; l < FNT_BAND_MAX_LEVELS; ++l)
    {
        band->m_levelTable[l] = l < levels ? band->m_buffer.Ptr() + at : nullptr;
        if (l < levels)
            at += (size_t)FntMax(w >> l, 1) * FntMax(h >> l, 1);
    }
}

bool FntBandRect(const FntBand* band, unsigned i, Coord2u* bandDims, FntRect* rect, int32_t* nextLeft)
{
    ASSERT_TEXT(bandDims || rect || nextLeft, "bandDims || bandClip || nextClipLeft");
    const FntRect& clip = band->m_clip;
    const int64_t width = band->m_bandDims.x;
    const int64_t start = clip.left + (width - 1) * i;
    int64_t end = start + width - 1;
    const int64_t left = start - 1;
    if (left >= clip.right)
        return false;
    Coord2u dims = band->m_bandDims;
    // A band reaching too far is cut to one column past the clip. Its width drops to the next
    // power of two, at least 4, so its pitch can differ from its neighbours'.
    if (end > clip.right + 1)
    {
        end = clip.right + 1;
        dims = {FntMax(4, FntPow2((uint32_t)(end - left))), band->m_bandDims.y};
    }
    if (bandDims)
        *bandDims = dims;
    if (rect)
        *rect = {(int32_t)left, clip.top, (int32_t)end, clip.bottom};
    if (nextLeft)
        *nextLeft = (int32_t)end - 1;
    return true;
}

void FntBandPlace(const FntBand* band, unsigned i, unsigned* page, Coord2u* origin)
{
    const uint32_t perPage = FntMax(1, FONT_MAX_CY / band->m_bandDims.y);
    *page = i / perPage;
    *origin = {0, (i % perPage) * band->m_bandDims.y};
}

// Rows are packed with dims.x as the pitch, so a narrower last band clears fewer bytes. Levels
// above 0 keep their old contents.
uint8_t* FntBandClear(FntBand* band, Coord2u dims)
{
    ASSERT_TEXT((size_t)dims.x * dims.y <= band->m_buffer.Count(), "dims.x * dims.y <= buffer");
    MemZero(band->m_levelTable[0], (size_t)dims.x * dims.y);
    return band->m_levelTable[0];
}

// Counts on full bands being 256 columns wide and advancing by 255, as in FntBandRect. A clip 600
// wide gives (600 + 255) / 255 = 3 bands, the last one 602 - 2 * 255 = 92 columns wide.
FntPageLayout FntBandPageLayout(const FntBand* band)
{
    FntPageLayout out = {};
    const uint32_t w = (uint32_t)(band->m_clip.right - band->m_clip.left);
    const uint32_t bands = (w + 255) / 255;
    const uint32_t bandH = band->m_bandDims.y;
    const uint32_t perPage = FONT_MAX_CY / bandH;
    ASSERT_TEXT(perPage * bandH == FONT_MAX_CY, "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    if (!bands)
        return out;
    out.pages = (bands - 1 + perPage) / perPage;
    const uint32_t lastBands = (bands - 1) % perPage + 1;
    const uint32_t lastBandWidth = w + 2 > 256 ? w + 2 - (bands - 1) * 255 : w + 2;
    if (lastBands == 1)
        out.lastDims = {FntMax(FntMax(4, bandH), FntPow2(lastBandWidth)), bandH};
    else
        out.lastDims = {256, FntMax(4, FntPow2(bandH * lastBands))};
    // Keeps the width within 8 times the height: 256 by 16 becomes 256 by 32.
    while (FntLog2(out.lastDims.x) > FntLog2(out.lastDims.y) + 3)
        out.lastDims.y *= 2;
    out.fullDims = out.pages > 1 ? Coord2u{256, 256} : out.lastDims;
    const unsigned lastLog = FntLog2(FntMax(out.lastDims.x, out.lastDims.y)) + 1;
    out.lastLevels = band->m_levelCount < lastLog ? band->m_levelCount : lastLog;
    out.fullLevels = out.pages > 1 ? band->m_levelCount : out.lastLevels;
    return out;
}

// Bounds are in glyph cell coordinates, and dest is the pixel at (x0, y0). With top 3, height 10,
// y0 5 and y1 20, rows 5 to 12 are merged, starting at bitmap row 2. x0 is not clamped, so it must
// not be negative. The larger coverage wins, so overlapping glyphs do not erase each other.
void FntCoverageBlit(const FntCoverage& glyph, uint8_t* dest, uint32_t pitch, int32_t x0, int32_t y0,
                     int32_t x1, int32_t y1)
{
    const int32_t top = (int32_t)glyph.top, w = (int32_t)glyph.width, h = (int32_t)glyph.height;
    const int32_t r0 = y0 > top ? y0 : top;
    const int32_t rEnd = y1 < top + h ? y1 : top + h;
    const int32_t r1 = rEnd > r0 ? rEnd : r0;
    const int32_t cEnd = x1 < w ? x1 : w;
    const int32_t c1 = cEnd > x0 ? cEnd : x0;
    if (r0 == r1 || x0 == c1)
        return;
    uint8_t* row = dest + (size_t)(r0 - y0) * pitch;
    const uint8_t* src = glyph.bits + (size_t)(r0 - top) * w + x0;
    const int32_t n = c1 - x0;
    for (int32_t r = r0; r < r1; ++r, row += pitch, src += w)
        for (int32_t c = 0; c < n; ++c)
            row[c] = src[c] > row[c] ? src[c] : row[c];
}

void FntGlyphBlit(const uint8_t* record, const uint8_t* limit, uint8_t* dest, uint32_t pitch,
                  int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    FntRle rle;
    // Init has to come first: it supplies the count that sizes the buffer and the box of the
    // glyph.
    rle.Init(record, limit);
    std::vector<uint8_t> bits(rle.m_remaining);
    const FntCoverage glyph = {bits.data(), rle.m_top, rle.m_width, rle.m_height};
    FntRleDecode(&rle, bits.data());
    FntCoverageBlit(glyph, dest, pitch, x0, y0, x1, y1);
}

// Draws band i and leaves in textPos and penX the place where the next band resumes, so bands must
// be rendered in ascending order with the same two variables. minTop and maxRows gather extremes
// across calls and need starting values from the caller. bandDims must not be null.
bool GrFontRenderBand(CIGrFont* font, FntBand* band, unsigned i, Coord2u* bandDims,
                      const char16_t* end, const char16_t** textPos, uint32_t* penX, uint32_t flags,
                      int32_t* minTop, int32_t* maxRows)
{
    FntRect rect;
    int32_t nextLeft;
    if (!FntBandRect(band, i, bandDims, &rect, &nextLeft))
        return false;
    if (font->m_dirty)
        GrFontRecalc(font);
    uint8_t* buffer = FntBandClear(band, *bandDims);
    const uint32_t pitch = bandDims->x;
    FntPen pen;
    pen.Reset(*penX);
    const int32_t rows = rect.bottom < (int32_t)font->m_metrics.cellHeight ? rect.bottom : (int32_t)font->m_metrics.cellHeight;
    int32_t markColumn = 0, markWidth = 0;
    bool markRecorded = false;
    bool marking = false, marked = false;
    uint32_t prev = 1;
    const int64_t maxGlyph = font->m_metrics.maxGlyphWidth;
    for (const char16_t* p = *textPos; p < end && *p; ++p)
    {
        // The first '_' is swallowed and marks the next character; a second one right after it is
        // drawn, and is itself the marked character.
        if ((flags & GR_FONT_MNEMONIC) && *p == '_' && !marking)
        {
            marking = marked = true;
            continue;
        }
        marking = false;
        const bool isMarked = marked;
        marked = false;
        const FntGlyph* glyph = GrFontFindGlyph(font, *p);
        if (font->m_dirty)
            GrFontRecalc(font);
        uint32_t extent;
        const uint32_t x = GrFontPlaceGlyph(font, &pen, glyph, flags, &prev, &extent);
        if (glyph && (int64_t)x + maxGlyph > rect.left && (int64_t)x < rect.right)
        {
            // x0 is the number of glyph columns cut off by the left edge. With rect.left 254, a
            // glyph at 250 gives x0 4 and column 0, and one at 260 gives x0 0 and column 6.
            const int32_t x0 = (int64_t)x < rect.left ? (int32_t)(rect.left - (int64_t)x) : 0;
            const int32_t column = x0 + (int32_t)x - rect.left;
            const FntCoverage coverage = GrFontGlyphCoverage(font, glyph);
            FntCoverageBlit(coverage, buffer + column, pitch, x0, rect.top, rect.right - (int32_t)x, rows);
            if (isMarked && !markRecorded)
            {
                markColumn = column;
                markWidth = (int32_t)coverage.width;
                markRecorded = true;
            }
        }
        // Remembers the last character starting at or before the next band's first column, so a
        // glyph that crosses the border is drawn again there.
        if ((int64_t)x <= nextLeft)
        {
            *textPos = p;
            *penX = x;
        }
        if ((int64_t)x >= rect.right)
            break;
    }
    // Lines are drawn within the band buffer only.
    const auto line = [&](int32_t row, int32_t from, int32_t count) {
        if (row < 0 || row >= (int32_t)bandDims->y || from < 0)
            return;
        count = count < (int32_t)pitch - from ? count : (int32_t)pitch - from;
        if (count > 0)
            MemSet(buffer + (size_t)row * pitch + from, 255, (size_t)count);
    };
    const int32_t fullWidth = (int32_t)pitch < rect.right ? (int32_t)pitch : rect.right;
    if (markRecorded && !(flags & GR_FONT_UNDERLINE) && rows > 0)
        line(rows - 1, markColumn, markWidth < rect.right - markColumn ? markWidth : rect.right - markColumn);
    if ((flags & GR_FONT_UNDERLINE) && rows > 0)
        line(rows - 1, 0, fullWidth);
    if (flags & GR_FONT_STRIKE)
        line((rows - rect.top) / 2, 0, fullWidth);
    *minTop = rect.top < *minTop ? rect.top : *minTop;
    *maxRows = rows > *maxRows ? rows : *maxRows;
    return true;
}

void FntGeoBuildQuads(float lineHeight, Vec3 pos, const float clip[4], Coord2u extent,
                      const FntBand* band, unsigned bandCount, TArray<FntVertex>* vertices,
                      TArray<uint16_t>* indices, TArray<uint32_t>* pageStarts)
{
    const FntPageLayout layout = FntBandPageLayout(band);
    vertices->SetCount(4 * bandCount);
    indices->SetCount(6 * bandCount);
    pageStarts->SetCount(layout.pages + 1);
    (*pageStarts)[0] = 0;
    float px = pos.x > clip[0] ? pos.x : clip[0];
    const float py = pos.y > clip[1] ? pos.y : clip[1];
    const float k = extent.y ? lineHeight / (float)extent.y : 0.0f;
    unsigned lastPage = 0;
    uint16_t b = 0;
    for (unsigned i = 0; i < bandCount; ++i)
    {
        FntRect rect = {0, 0, 0, 0};
        FntBandRect(band, i, nullptr, &rect, nullptr);
        // The width leaves out the column shared with the next band, so px moves on by 255 columns
        // for a rectangle of 256.
        const float w = (float)(rect.right - rect.left - 1) * k;
        const float h = (float)(rect.bottom - rect.top) * k;
        FntVertex* v = &(*vertices)[4 * i];
        v[0] = {px, py + h, pos.z, 0, 0};
        v[1] = {px + w, py + h, pos.z, 0, 0};
        v[2] = {px, py, pos.z, 0, 0};
        v[3] = {px + w, py, pos.z, 0, 0};
        unsigned page;
        Coord2u origin;
        FntBandPlace(band, i, &page, &origin);
        ASSERT_TEXT(page >= lastPage, "page >= lastPage");
        // Indices restart at 0 on a new page, so they count from that page's first vertex, which
        // pageStarts gives.
        if (page != lastPage)
            b = 0;
        lastPage = page;
        const Coord2u dims = page + 1 == layout.pages ? layout.lastDims : layout.fullDims;
        const float u0 = (float)origin.x / (float)dims.x;
        const float u1 = (float)(origin.x + (uint32_t)(rect.right - rect.left)) / (float)dims.x;
        const float v0 = (float)origin.y / (float)dims.y;
        const float v1 = (float)(origin.y + (uint32_t)(rect.bottom - rect.top)) / (float)dims.y;
        v[0].u = u0, v[0].v = v0;
        v[1].u = u1, v[1].v = v0;
        v[2].u = u0, v[2].v = v1;
        v[3].u = u1, v[3].v = v1;
        uint16_t* ix = &(*indices)[6 * i];
        const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 3)};
        for (int n = 0; n < 6; ++n)
            ix[n] = quad[n];
        b = (uint16_t)(b + 4);
        // Each band of a page overwrites this entry, so the last one leaves the page's end: 10
        // bands at 8 per page give 0, 32, 40.
        if (page + 1 < pageStarts->Count())
            (*pageStarts)[page + 1] = 4 * (i + 1);
        px += w;
    }
}

// Fonts, inside the graphics core: the font object, ranges, the glyph table, the record cursor,
// coverage histograms and the pen that lays glyphs out with profile kerning.
#pragma once

#include "Engine/Gr/Fnt/GrFont.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"

// Nibble to coverage byte.
extern const uint8_t FONT_RLE_LEVELS[16];

// Reading cursor over one glyph record: a stream of nibbles (low nibble of each byte first)
// holding top, width - 1, height - 1 (numbers), the coding type (0 and 15: alternating runs
// starting transparent or opaque; 1: a level nibble per span, runs only for levels 0 and 15) and
// the spans, row by row. The cursor never reads at or past `limit`; a record that would, an
// unknown type or a span longer than the pixels left sets m_error and ends the record.
class FntRle
{
public:
    void Init(const uint8_t* record, const uint8_t* limit);
    // The next pixel's coverage; false when the record is exhausted.
    bool ReadPixel(uint8_t* coverage);
    // The current span's coverage and pixel count, consumed; false when exhausted.
    bool ReadSpan(uint8_t* coverage, uint32_t* count);
    // n pixels; FNT_RLE_ALL skips the rest.
    void Skip(uint32_t n);
    // n pixels of the current span (at most m_spanCount): m_coverage is theirs.
    void Take(uint32_t n)
    {
        m_spanCount -= n;
        m_remaining -= n;
        if (!m_spanCount)
            NextSpan();
    }
    // Just past the record's last byte (the rest of the record is skipped first).
    const uint8_t* End();

    const uint8_t* m_ptr = nullptr;
    const uint8_t* m_limit = nullptr;
    uint32_t m_half = 0;
    uint32_t m_width = 0, m_height = 0, m_top = 0;
    uint32_t m_remaining = 0;
    uint32_t m_spanCount = 0;
    uint8_t m_coverage = 0;
    uint32_t m_rleType = 0;
    uint32_t m_error = 0;

private:
    unsigned Nibble();
    unsigned Number();
    uint32_t RunLength();
    void NextSpan();
};
constexpr uint32_t FNT_RLE_ALL = 0xFFFFFFFF;

// Checks one record at `record` (ending no later than `limit`): its size in bytes, 0 when corrupt.
size_t FntRleCheck(const uint8_t* record, const uint8_t* limit);

// A glyph's coverage bitmap: width x height bytes, `top` blank rows above it in the cell.
struct FntCoverage
{
    const uint8_t* bits;
    uint32_t top, width, height;
};
// Decodes the pixels left in a record, row by row, into width x height bytes; pixels past a
// record that ends early are 0.
void FntRleDecode(FntRle* rle, uint8_t* out);

struct FntProfile
{
    uint32_t left[4];  // per quarter of the cell height: the first ink column
    uint32_t width[4]; // and the ink width (0: no ink)
    uint32_t analysed;
};

struct FntGlyph
{
    uint32_t offset; // of the record in the range's glyph bytes
    FntProfile profile;
    uint32_t rangeIndex;
};
static_assert(sizeof(FntGlyph) == 44);

struct FntHashSlot
{
    FntGlyph glyph; // first: a glyph's address is its slot's
    char16_t ch; // 0: empty
    uint32_t next; // slot index of the chain's next entry, 0 = end
    uint32_t decoded; // 1 + offset of the glyph's decoded coverage in its range; 0: not yet
    uint16_t top, width, height; // of the decoded coverage
};

struct FntHash
{
    TArray<FntHashSlot> slots{4};
    uint32_t mask = 2047;

    void Insert(char16_t ch, const FntGlyph& glyph);
    FntGlyph* Find(char16_t ch)
    {
        if (!ch || !slots.Count())
            return nullptr;
        FntHashSlot* s = slots.Ptr();
        uint32_t index = ch & mask;
        for (;;)
        {
            FntHashSlot& slot = s[index];
            if (slot.ch == ch)
                return &slot.glyph;
            if (!slot.next)
                return nullptr;
            index = slot.next;
        }
    }
    void Free() { slots.Clear(); }
};

// 256 coverage counters.
struct FntHist
{
    uint32_t count[256];
};
void FntHistBuild(FntHist* hist, const uint8_t* bytes, size_t size);
unsigned FntHistPeak(const FntHist* hist, unsigned first, unsigned last);
unsigned FntHistPercentile(const FntHist* hist, unsigned first, unsigned last, unsigned percent);

// The pen runs once per character of every measurement and every band, so its steps are inline:
// a loop over a text keeps the pen in registers.
struct FntPen
{
    uint32_t x;
    uint32_t edge[4]; // per quarter: the column just right of the ink laid so far

    void Reset(uint32_t v)
    {
        x = v;
        for (uint32_t& e : edge)
            e = v;
    }
    void Clear() { Reset(0); }
};

// A blank of width w after the furthest ink: answers where it starts.
inline uint32_t FntPenBlank(FntPen* pen, uint32_t w)
{
    uint32_t m = pen->x;
    for (uint32_t e : pen->edge)
        m = e > m ? e : m;
    pen->Reset(m + w);
    return m;
}

// Moves the pen to where a glyph of `profile` goes (a: spacing before it; force: place a plain
// glyph against the edges as if analysed) and answers that column.
inline uint32_t FntPenPlace(FntPen* pen, const FntProfile& profile, uint32_t a, uint32_t force)
{
    if (!profile.analysed && !force)
    {
        pen->x = (pen->x > pen->edge[0] ? pen->x : pen->edge[0]) + a;
        return pen->x;
    }
    uint32_t ink = 0;
    for (int k = 0; k < 4; ++k)
    {
        if (!profile.width[k])
            continue;
        const uint32_t c = profile.left[k] <= pen->edge[k] ? pen->edge[k] - profile.left[k] : pen->edge[k];
        pen->x = c > pen->x ? c : pen->x;
        const uint32_t right = profile.left[k] + profile.width[k];
        ink = right > ink ? right : ink;
    }
    pen->x += a;
    // Never tuck under earlier ink by more than a third of this glyph's ink width.
    const uint32_t t = ink / 3;
    for (uint32_t e : pen->edge)
        if (e >= t && e - t > pen->x)
            pen->x = e - t;
    return pen->x;
}

// Lays the glyph placed at pen->x (a: spacing after it) and answers the width laid out so far.
inline uint32_t FntPenCommit(FntPen* pen, const FntProfile& profile, uint32_t a)
{
    pen->x += a;
    if (!profile.analysed)
    {
        const uint32_t e0 = pen->edge[0] + a;
        const uint32_t e1 = pen->x + profile.width[0];
        const uint32_t e = e0 > e1 ? e0 : e1;
        for (uint32_t& edge : pen->edge)
            edge = e;
        return e;
    }
    uint32_t result = pen->x;
    for (int k = 0; k < 4; ++k)
    {
        const uint32_t e = pen->x + (profile.width[k] ? profile.left[k] + profile.width[k] : 0);
        const uint32_t moved = pen->edge[k] + a;
        pen->edge[k] = moved > e ? moved : e;
        result = pen->edge[k] > result ? pen->edge[k] : result;
    }
    return result;
}

enum : uint32_t
{
    GR_FONT_RANGE_LOADED = 0,
    GR_FONT_RANGE_FAILED = 1,
    GR_FONT_RANGE_REGISTERED = 2,
    GR_FONT_RANGE_BUILTIN = 3,
    GR_FONT_RANGE_PURGED = 4,
};
struct GrFontRange
{
    uint32_t state = GR_FONT_RANGE_REGISTERED;
    TArray<char16_t> fileName{16};
    char16_t first = 0;
    uint32_t lastUse = 0;
    char16_t termChar = 0;
    TArray<uint8_t> bytes{64};
    FntHash table;
    // The coverage of the glyphs drawn so far, decoded once from their records (width x height
    // bytes each), so that drawing a glyph again is a copy of rows; FNT_COVERAGE_SLACK bytes
    // past the last one.
    TArray<uint8_t> coverage{256};
};
// Bytes readable past the end of every glyph's coverage: rows are read 16 bytes at a time.
constexpr uint32_t FNT_COVERAGE_SLACK = 16;

struct GrFontSettings
{
    uint32_t flags;
    uint8_t m_transparentLevel, m_opaqueLevel, m_colorLevel, m_brightLevel;
    uint32_t m_spacing;
    uint32_t m_spaceWidth;
    uint32_t m_threshold;
};

class CIGrFont final : public CRefObject
{
public:
    CIGrFont(GrFontMetrics metrics, uint32_t flags);
    ~CIGrFont() override;

    uint32_t m_dirty = 1;
    uint32_t m_serial;
    GrFontRange* m_cache[2] = {nullptr, nullptr};
    // Every range lies within [m_servedFirst, m_servedEnd): a character outside is a blank
    // without a look at the ranges.
    uint32_t m_servedFirst = 0xFFFF;
    uint32_t m_servedEnd = 0;
    GrFontMetrics m_metrics;
    GrFontSettings m_settings;
    TArray<GrFontRange*> m_ranges{4};
    TLink m_link;
};

CIGrFont* IGrFontFromHandle(HGrFont font);

// The font frame clock (milliseconds), the "now" of range use and purging; moved by the frame
// step. Read inline by every glyph lookup.
inline uint32_t g_fntFrameClock = 0;
inline uint32_t IGrFontGetFrameClock()
{
    return g_fntFrameClock;
}
inline void IGrFontSetFrameClock(uint32_t ms)
{
    g_fntFrameClock = ms;
}

// The lookup through the second cached range and the range list, loading a range on first use.
FntGlyph* IGrFontFindGlyphSlow(CIGrFont* font, char16_t ch);
// Character to glyph; null for a space and for characters no range serves (blanks). The range
// found first becomes the first cached one; a lookup marks its range used at the frame clock.
inline FntGlyph* GrFontFindGlyph(CIGrFont* font, char16_t ch)
{
    if (ch == 0x20 || ch < font->m_servedFirst || ch >= font->m_servedEnd)
        return nullptr;
    GrFontRange* range = font->m_cache[0];
    if (range && range->first <= ch && ch < range->termChar &&
        range->state != GR_FONT_RANGE_REGISTERED && range->state != GR_FONT_RANGE_PURGED)
    {
        range->lastUse = g_fntFrameClock;
        return range->table.Find(ch);
    }
    return IGrFontFindGlyphSlow(font, ch);
}
// The range bytes a glyph's record lies in.
const uint8_t* GrFontGlyphRecord(CIGrFont* font, const FntGlyph* glyph, const uint8_t** limit);
// The glyph's decoded coverage (decoded on first use, kept with the range until it is purged);
// the bits stay valid until the next call.
FntCoverage IGrFontDecodeCoverage(CIGrFont* font, FntHashSlot* slot);
inline FntCoverage GrFontGlyphCoverage(CIGrFont* font, const FntGlyph* glyph)
{
    FntHashSlot* slot = (FntHashSlot*)glyph;
    if (!slot->decoded)
        return IGrFontDecodeCoverage(font, slot);
    const GrFontRange* range = font->m_ranges[glyph->rangeIndex];
    return {range->coverage.Ptr() + slot->decoded - 1, slot->top, slot->width, slot->height};
}
void GrFontRecalc(CIGrFont* font);
// Lays out text .. end (or a zero character) up to `limit` pixels: the extent in pixels, and
// the characters that fit when `chars` is given.
// With `prefixes`, the extent after each of the first `capacity` characters that fit is stored
// too, and *refreshed tells whether the font's profiles were refreshed on the way (earlier
// extents may then differ from a measure made afterwards).
uint32_t GrFontTextExtent(CIGrFont* font, const char16_t* text, const char16_t* end,
                          uint32_t limit, uint32_t flags, unsigned* chars,
                          uint32_t* prefixes = nullptr, unsigned capacity = 0,
                          bool* refreshed = nullptr);

// The layout step shared by measurement and rendering: places one glyph (null: a blank) and
// answers its cell position; *extent becomes the laid-out width so far.
inline uint32_t GrFontPlaceGlyph(CIGrFont* font, FntPen* pen, const FntGlyph* glyph, uint32_t flags,
                                 uint32_t* prev, uint32_t* extent)
{
    if (!glyph)
    {
        const uint32_t w = font->m_settings.m_spaceWidth;
        const uint32_t at = FntPenBlank(pen, w);
        *extent = at + w;
        *prev = 1;
        return at;
    }
    const uint32_t bold = (flags & GR_FONT_BOLD) ? 1 : 0;
    const uint32_t s = font->m_settings.m_spacing + bold;
    const FntProfile& profile = glyph->profile;
    uint32_t at;
    if (profile.analysed && !*prev)
    {
        at = FntPenPlace(pen, profile, s, 0);
        *extent = FntPenCommit(pen, profile, s);
    }
    else
    {
        at = FntPenPlace(pen, profile, 0, *prev);
        *extent = FntPenCommit(pen, profile, profile.analysed ? s : bold);
    }
    *prev = profile.analysed;
    return at;
}

// The built-in glyph set (generated source).
extern const uint8_t g_fntBuiltinGlyphs[];
extern const uint32_t g_fntBuiltinBytes;
constexpr char16_t FNT_BUILTIN_FIRST = 33;
constexpr GrFontMetrics FNT_BUILTIN_METRICS = {18, 21};

// The glyph page pool: one for the program while any font lives (each font holds a reference).
void IGrFontPagePoolAcquire();
void IGrFontPagePoolRelease();
unsigned IGrFontPagePoolGetSheetCount(); // 0 without a pool
// Builds accumulated over recent frames (diagnostics and tests).
uint32_t IGrFontGetAccumulatedBuilds();
class CIGrTextureSheet;
CIGrTextureSheet* IGrFontPagePoolGetSheet(unsigned index);

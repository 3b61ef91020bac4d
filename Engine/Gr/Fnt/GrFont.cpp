// Font objects, ranges and their loading and purging, the recalculation of settings and glyph
// profiles, and text measurement.
#include "Engine/Gr/Fnt/FntRender.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>

namespace
{

// Keeps fonts as lists of character ranges, reads a range's glyph file when one of its characters
// is first looked up, and measures text from the glyphs. A lookup goes through a two-entry cache
// to a range, then to that range's table. Loading sets m_dirty, and GrFontRecalc must then run
// before the new profiles are used: it derives the levels and threshold, then profiles the glyphs
// against them. Measuring does so at its start and again when a lookup loads a range midway. Fonts
// hang on one shared list, which the purge walks to drop idle ranges.
constexpr uint32_t GR_FONT_PURGE_MS = 300000;

struct IGrFontState
{
    IGrFontState() : fonts(LinkOffsetOf(&CIGrFont::m_link)) {}

    TList<CIGrFont> fonts;
    uint32_t serial = 0;
};

IGrFontState& IGrFonts()
{
    static IGrFontState s_state;
    return s_state;
}

bool IGrFontRangeServes(const GrFontRange* range, char16_t ch)
{
    return range->first <= ch && ch < range->termChar;
}

// Appends a range whose characters are set, widening the font's served span.
void IGrFontAdd(CIGrFont* font, GrFontRange* range)
{
    // A glyph's rangeIndex is its range's position in m_ranges, so ranges are appended and must
    // not be reordered. An empty range takes a place too but leaves the served span alone.
    font->m_ranges.Add(range);
    if (range->first >= range->termChar)
        return;
    if (range->first < font->m_servedFirst)
        font->m_servedFirst = range->first;
    if (range->termChar > font->m_servedEnd)
        font->m_servedEnd = range->termChar;
}

void IGrFontRangeFree(GrFontRange* range)
{
    range->table.Free();
    range->bytes.Clear();
    range->coverage.Clear();
}

// Parses the glyph bytes into the table: records of first, first + 1, ... back to back. Answers
// one past the last character, or 0 when a record is corrupt or lies at or past `limitChar`.
uint32_t IGrFontParseRange(GrFontRange* range, uint32_t rangeIndex, uint32_t limitChar)
{
    const uint8_t* bytes = range->bytes.Ptr();
    const uint32_t size = range->bytes.Count();
    range->table.Free();
    range->coverage.Clear();
    uint32_t offset = 0;
    uint32_t ch = range->first;
    while (offset != size)
    {
        const size_t recordBytes = FntRleCheck(bytes + offset, bytes + size);
        // Character 0 cannot be stored, since the table uses it for empty slots. Stopping here
        // leaves the table partly filled, and the loader then frees it.
        if (!recordBytes || ch >= limitChar || !ch)
            return 0;
        FntGlyph glyph = {};
        glyph.offset = offset;
        glyph.rangeIndex = rangeIndex;
        range->table.Insert((char16_t)ch, glyph);
        offset += (uint32_t)recordBytes;
        ++ch;
    }
    // 94 records from character 33 answer 127. No bytes at all answer `first`, which may be 0, so
    // the loader tests the byte count before it trusts a 0.
    return ch;
}

void IGrFontLoadRange(CIGrFont* font, GrFontRange* range)
{
    // Stamped on every lookup, loaded or not, because the purge measures idle time from it.
    range->lastUse = IGrFontGetFrameClock();
    // A failed range stays failed, so its file is tried and logged once. A built-in range does not
    // get past this test either.
    if (range->state != GR_FONT_RANGE_REGISTERED && range->state != GR_FONT_RANGE_PURGED)
        return;
    HFile file = FileOpen(range->fileName.Ptr(), FILE_OPEN_READ, nullptr);
    if (!file)
    {
        LogMsg(LOG_ERROR, "Failed to load font range 0x%x - 0x%x", range->first, range->termChar);
        range->state = GR_FONT_RANGE_FAILED;
        return;
    }
    unsigned bytes = 0;
    const void* contents = FileLockData(file, &bytes);
    range->bytes.Clear();
    if (bytes)
        range->bytes.Append((const uint8_t*)contents, bytes);
    FileUnlockData(file, contents);
    HandleClose(file);

    uint32_t index = 0;
    // The range must already be in m_ranges, or this walk runs off the end.
    while (font->m_ranges[index] != range)
        ++index;
    if (bytes && !IGrFontParseRange(range, index, range->termChar))
    {
        LogMsg(LOG_ERROR, "Corrupt font range 0x%x - 0x%x", range->first, range->termChar);
        IGrFontRangeFree(range);
        range->state = GR_FONT_RANGE_FAILED;
        return;
    }
    // The new glyphs have no profiles yet; the flag makes the text code recalculate before it
    // places them.
    font->m_dirty = 1;
    range->state = GR_FONT_RANGE_LOADED;
}

FntGlyph* IGrFontRangeFind(CIGrFont* font, GrFontRange* range, char16_t ch)
{
    IGrFontLoadRange(font, range);
    return range->table.Find(ch);
}

bool IGrFontIsAnalysed(char16_t ch)
{
    // ASCII digits and punctuation, and everything above 0x17F, fall outside and are laid out by
    // their full bitmap width.
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 0xC0 && ch <= 0x17F);
}

void IGrFontProfile(CIGrFont* font, const GrFontRange* range, FntHashSlot* slot)
{
    FntProfile& p = slot->glyph.profile;
    FntRle rle;
    rle.Init(range->bytes.Ptr() + slot->glyph.offset, range->bytes.Ptr() + range->bytes.Count());
    if (!IGrFontIsAnalysed(slot->ch))
    {
        for (int k = 0; k < 4; ++k)
        {
            p.left[k] = 0;
            p.width[k] = rle.m_width;
        }
        p.analysed = 0;
        return;
    }
    uint32_t lo[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t hi[4] = {0, 0, 0, 0};
    const uint32_t cell = font->m_metrics.cellHeight;
    const uint32_t threshold = font->m_settings.m_threshold;
    for (uint32_t r = 0; r < rle.m_height; ++r)
    {
        const uint32_t y = rle.m_top + r;
        // Rows fall into four bands of the cell: with a cell of 21, row 10 gives 40 / 21 = 1 and
        // row 16 gives 64 / 21 = 3. Rows below the cell join band 3, and so does every row when
        // the cell height is 0, which cannot be divided by.
        uint32_t q = cell ? 4 * y / cell : 3;
        q = q < 3 ? q : 3;
        for (uint32_t c = 0; c < rle.m_width; ++c)
        {
            uint8_t coverage;
            if (!rle.ReadPixel(&coverage))
                break;
            if (coverage < threshold)
                continue;
            lo[q] = c < lo[q] ? c : lo[q];
            hi[q] = c > hi[q] ? c : hi[q];
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        p.left[k] = lo[k];
        // Ink in columns 2 to 7 gives left 2 and width 6. A band without ink keeps 0xFFFFFFFF as
        // its left, which is not a position; the pen tests the width before using it.
        p.width[k] = lo[k] == 0xFFFFFFFF ? 0 : hi[k] - lo[k] + 1;
    }
    p.analysed = 1;
}

} // namespace

// ---- Font objects -----------------------------------------------------------------------------

CIGrFont::CIGrFont(GrFontMetrics metrics, uint32_t flags)
    : m_serial(++IGrFonts().serial), m_metrics(metrics)
{
    m_settings = {flags, 0, 255, 255, 255, 0, 0, 0};
    IGrFonts().fonts.Link(this, LIST_LINK_BEFORE);
    IGrFontPagePoolAcquire();
}

CIGrFont::~CIGrFont()
{
    m_link.Unlink();
    for (GrFontRange* range : m_ranges)
        delete range;
    m_ranges.Clear();
    FntColorPurge(1);
    IGrFontPagePoolRelease();
}

CIGrFont* IGrFontFromHandle(HGrFont font)
{
    CIGrFont* fontPtr = static_cast<CIGrFont*>(HandleGetObject(font));
    ASSERT_TEXT(fontPtr, "fontPtr");
    return fontPtr;
}

HGrFont GrFontCreate(uint32_t automatic, GrFontMetrics metrics)
{
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    const uint32_t flags = automatic ? 0xFFFFFFFF : GR_FONT_AUTO_SPACING | GR_FONT_AUTO_SPACE_WIDTH;
    return HandleCreate<HGrFont>(new CIGrFont(metrics, flags));
}

HGrFont GrFontCreateDefault()
{
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    CIGrFont* font = new CIGrFont(FNT_BUILTIN_METRICS, GR_FONT_AUTO_SPACING | GR_FONT_AUTO_SPACE_WIDTH);
    GrFontRange* range = new GrFontRange;
    // The loader does not read a file for this state and the purge passes it by, so the glyphs
    // stay for the font's life.
    range->state = GR_FONT_RANGE_BUILTIN;
    range->first = FNT_BUILTIN_FIRST;
    range->bytes.Append(g_fntBuiltinGlyphs, g_fntBuiltinBytes);
    range->table.mask = 127;
    // Parsed before the range is added, as termChar is known only once the records have been
    // counted. Index 0 is the place the range takes in a new font.
    const uint32_t term = IGrFontParseRange(range, 0, 0x10000);
    ASSERT_TEXT(term, "index <= sourceBytes");
    range->termChar = (char16_t)term;
    IGrFontAdd(font, range);
    font->m_cache[0] = font->m_cache[1] = nullptr;
    font->m_dirty = 1;
    return HandleCreate<HGrFont>(font);
}

void GrFontAddRange(HGrFont fontHandle, char16_t first, char16_t termChar, const char16_t* filename)
{
    CIGrFont* font = IGrFontFromHandle(fontHandle);
    GrFontRange* range = new GrFontRange;
    range->state = GR_FONT_RANGE_REGISTERED;
    range->first = first;
    range->termChar = termChar;
    range->lastUse = IGrFontGetFrameClock();
    for (const char16_t* p = filename; *p; ++p)
        range->fileName.Add(*p);
    range->fileName.Add(0);
    // The mask must be a power of two less one. 0x100 to 0x200 gives a span of 257, hence 512 home
    // slots, and the characters of the range do not share one. An inverted or empty range gets a
    // single slot and serves nothing.
    const uint32_t span = termChar > first ? (uint32_t)(termChar - first) + 1 : 1;
    uint32_t pow2 = 1;
    while (pow2 < span)
        pow2 <<= 1;
    range->table.mask = pow2 - 1;
    IGrFontAdd(font, range);
    font->m_cache[0] = font->m_cache[1] = nullptr;
}

GrFontMetrics GrFontGetMetrics(HGrFont fontHandle)
{
    CIGrFont* font = IGrFontFromHandle(fontHandle);
    return font ? font->m_metrics : GrFontMetrics{0, 0};
}

// ---- Glyph lookup and recalculation -----------------------------------------------------------

FntGlyph* IGrFontFindGlyphSlow(CIGrFont* font, char16_t ch)
{
    GrFontRange** cache = font->m_cache;
    if (cache[0] && IGrFontRangeServes(cache[0], ch))
        return IGrFontRangeFind(font, cache[0], ch);
    // The two entries are kept in order of recent use, so text alternating between two ranges does
    // not search the list.
    if (cache[1] && IGrFontRangeServes(cache[1], ch))
    {
        GrFontRange* range = cache[1];
        cache[1] = cache[0];
        cache[0] = range;
        return IGrFontRangeFind(font, range, ch);
    }
    for (GrFontRange* range : font->m_ranges)
    {
        if (!IGrFontRangeServes(range, ch))
            continue;
        cache[1] = cache[0];
        cache[0] = range;
        // One range decides: when it lacks the glyph or failed to load, no other range is tried.
        return IGrFontRangeFind(font, range, ch);
    }
    return nullptr;
}

const uint8_t* GrFontGlyphRecord(CIGrFont* font, const FntGlyph* glyph, const uint8_t** limit)
{
    const GrFontRange* range = font->m_ranges[glyph->rangeIndex];
    *limit = range->bytes.Ptr() + range->bytes.Count();
    return range->bytes.Ptr() + glyph->offset;
}

FntCoverage IGrFontDecodeCoverage(CIGrFont* font, FntHashSlot* slot)
{
    GrFontRange* range = font->m_ranges[slot->glyph.rangeIndex];
    FntRle rle;
    rle.Init(range->bytes.Ptr() + slot->glyph.offset, range->bytes.Ptr() + range->bytes.Count());
    const uint32_t count = range->coverage.Count();
    // Each new bitmap starts over the slack of the last one: after a first bitmap of 100 pixels
    // the second starts at 100, with new slack behind it.
    const uint32_t offset = count ? count - FNT_COVERAGE_SLACK : 0;
    // Numbers of records are at most 2047; a record whose header fails draws nothing.
    const bool bad = rle.m_remaining == 0;
    slot->top = (uint16_t)rle.m_top;
    slot->width = bad ? 0 : (uint16_t)rle.m_width;
    slot->height = bad ? 0 : (uint16_t)rle.m_height;
    range->coverage.SetCount(offset + rle.m_remaining + FNT_COVERAGE_SLACK);
    FntRleDecode(&rle, range->coverage.Ptr() + offset);
    // An offset is kept rather than a pointer because growing the array can move it, and 1 is
    // added because 0 means not decoded. The returned pointer likewise holds only until the array
    // next changes.
    slot->decoded = offset + 1;
    return {range->coverage.Ptr() + offset, slot->top, slot->width, slot->height};
}

void GrFontRecalc(CIGrFont* font)
{
    ASSERT_TEXT(font->m_dirty, "m_dirty");
    font->m_dirty = 0;
    GrFontSettings& s = font->m_settings;
    if (s.flags & 0x0F)
    {
        // The colour level starts high and takes the lowest value found over the ranges; the
        // opaque and bright levels start low and take the highest.
        if (s.flags & GR_FONT_AUTO_COLOR)
            s.m_colorLevel = 255;
        if (s.flags & GR_FONT_AUTO_OPAQUE)
            s.m_opaqueLevel = 0;
        if (s.flags & GR_FONT_AUTO_BRIGHT)
            s.m_brightLevel = 0;
        for (GrFontRange* range : font->m_ranges)
        {
            FntHist hist;
            FntHistBuild(&hist, range->bytes.Ptr(), range->bytes.Count());
            if (s.flags & GR_FONT_AUTO_COLOR)
            {
                // Starts at the median of the partly covered pixels and takes the most frequent
                // level from there to 254. A median of 151 with the largest count at 198 gives
                // 198.
                const unsigned p = FntHistPercentile(&hist, 1, 254, 50);
                const unsigned peak = FntHistPeak(&hist, p, 254);
                s.m_colorLevel = (uint8_t)(peak < s.m_colorLevel ? peak : s.m_colorLevel);
            }
            // The opaque level is sought below the colour level and the bright level above it: 198
            // gives 197 and 199. The clamps keep first <= last at levels 1 and 255.
            const unsigned lo = s.m_colorLevel > 1 ? s.m_colorLevel - 1u : s.m_colorLevel;
            const unsigned hi = s.m_colorLevel < 255 ? s.m_colorLevel + 1u : 255u;
            if (s.flags & GR_FONT_AUTO_TRANSPARENT)
                s.m_transparentLevel = 0;
            if (s.flags & GR_FONT_AUTO_OPAQUE)
            {
                const unsigned v = FntHistPercentile(&hist, 1, lo, 90);
                s.m_opaqueLevel = (uint8_t)(v > s.m_opaqueLevel ? v : s.m_opaqueLevel);
            }
            if (s.flags & GR_FONT_AUTO_BRIGHT)
            {
                const unsigned v = FntHistPercentile(&hist, hi, 255, 95);
                s.m_brightLevel = (uint8_t)(v > s.m_brightLevel ? v : s.m_brightLevel);
            }
        }
    }
    // Must come before the profiles, which take pixels under the threshold as blank. Levels 0 and
    // 151 give 75.
    s.m_threshold = ((uint32_t)s.m_transparentLevel + s.m_opaqueLevel) / 2;
    s.m_opaqueLevel = s.m_opaqueLevel > s.m_transparentLevel ? s.m_opaqueLevel : s.m_transparentLevel;
    s.m_brightLevel = s.m_brightLevel > s.m_colorLevel ? s.m_brightLevel : s.m_colorLevel;
    // Profiles are rewritten in their slots and nothing is inserted, so glyph pointers already
    // handed out stay good.
    for (GrFontRange* range : font->m_ranges)
        for (FntHashSlot& slot : range->table.slots)
            if (slot.ch)
                IGrFontProfile(font, range, &slot);
    const uint32_t cell = font->m_metrics.cellHeight;
    // Both values round up: a cell of 21 gives a spacing of 1 and a space of 6, a cell of 25 gives
    // 2 and 7.
    if (s.flags & GR_FONT_AUTO_SPACING)
        s.m_spacing = (cell + 23) / 24;
    if (s.flags & GR_FONT_AUTO_SPACE_WIDTH)
        s.m_spaceWidth = (cell + 3) / 4;
}

// ---- Layout and measurement -------------------------------------------------------------------

uint32_t GrFontTextExtent(CIGrFont* font, const char16_t* text, const char16_t* end,
                          uint32_t limit, uint32_t flags, unsigned* chars, uint32_t* prefixes,
                          unsigned capacity, bool* refreshed)
{
    if (font->m_dirty)
        GrFontRecalc(font);
    if (refreshed)
        *refreshed = false;
    if (!prefixes)
        capacity = 0;
    FntPen pen;
    pen.Clear();
    uint32_t extent = 0;
    uint32_t prev = 1;
    unsigned count = 0;
    bool marking = false;
    for (const char16_t* p = text; p < end && *p; ++p)
    {
        // The marker counts as a character but adds no width. Of two '_' in a row, the second is
        // placed as an ordinary glyph.
        if ((flags & GR_FONT_MNEMONIC) && *p == '_' && !marking)
        {
            marking = true;
            if (count < capacity)
                prefixes[count] = extent;
            ++count;
            continue;
        }
        marking = false;
        const FntGlyph* glyph = GrFontFindGlyph(font, *p);
        if (font->m_dirty)
        {
            GrFontRecalc(font); // a range just loaded: profiles are refreshed in place
            if (refreshed)
                *refreshed = true;
        }
        uint32_t next;
        GrFontPlaceGlyph(font, &pen, glyph, flags, &prev, &next);
        // An extent equal to the limit still fits.
        if (next > limit)
            break;
        extent = next;
        if (count < capacity)
            prefixes[count] = extent;
        ++count;
    }
    if (chars)
        *chars = count;
    return extent;
}

namespace
{

uint32_t IGrFontPixelLimit(const CIGrFont* font, float maxWidth, float height)
{
    // Rounds to the nearest pixel: cell 21, width 101 and height 16 give 2121 / 16 = 132.56, so
    // 133.
    const double pixels = (font->m_metrics.cellHeight * (double)maxWidth + height * 0.5) / height;
    // Written as a negation so that NaN also answers 0.
    if (!(pixels > 0))
        return 0;
    // Converting a double this large to 32 bits is undefined, so the limit saturates.
    if (pixels >= 4294967296.0)
        return 0xFFFFFFFF;
    return (uint32_t)pixels;
}

// Font pixels to caller units, for a font whose cells are `cellHeight` pixels high.
float IGrFontUnits(uint32_t cellHeight, uint32_t extent, float height)
{
    const double cell = cellHeight;
    return cell ? (float)(extent * (double)height / cell) : 0.0f;
}

} // namespace

void GrFontMeasureTextPrefixes(HGrFont fontHandle, const char16_t* text, unsigned length,
                               float maxWidth, float height, uint32_t flags, unsigned* chars,
                               float* width, GrFontPrefixes* prefixes)
{
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(height > 0, "height > 0");
    ASSERT_TEXT(chars && width && prefixes, "chars && width && prefixes");
    CIGrFont* font = IGrFontFromHandle(fontHandle);
    bool refreshed = false;
    const uint32_t extent = GrFontTextExtent(font, text, text + length,
                                             IGrFontPixelLimit(font, maxWidth, height), flags,
                                             chars, prefixes->extents, GrFontPrefixes::CAPACITY,
                                             &refreshed);
    *width = IGrFontUnits(font->m_metrics.cellHeight, extent, height);
    // After a midway load the stored extents may mix old and new profiles, so none are offered and
    // the caller has to measure again for prefixes. `*chars` can exceed the capacity, hence the
    // minimum.
    prefixes->count = refreshed ? 0 : std::min(*chars, GrFontPrefixes::CAPACITY);
    prefixes->cellHeight = font->m_metrics.cellHeight;
    prefixes->height = height;
}

float GrFontPrefixWidth(const GrFontPrefixes& prefixes, unsigned chars)
{
    ASSERT_TEXT(chars >= 1 && chars <= prefixes.count, "chars >= 1 && chars <= prefixes.count");
    // The same conversion as a measure's: the width a measure of the prefix gives.
    return IGrFontUnits(prefixes.cellHeight, prefixes.extents[chars - 1], prefixes.height);
}

void GrFontMeasureText(HGrFont fontHandle, const char16_t* text, unsigned length, float maxWidth,
                       float height, uint32_t flags, unsigned* chars, float* width)
{
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(height > 0, "height > 0");
    ASSERT_TEXT(chars || width, "chars || width");
    CIGrFont* font = IGrFontFromHandle(fontHandle);
    const uint32_t extent = GrFontTextExtent(
        font, text, text + length, IGrFontPixelLimit(font, maxWidth, height), flags, chars);
    if (width)
        *width = IGrFontUnits(font->m_metrics.cellHeight, extent, height);
}

void GrFontPurgeRanges()
{
    IGrFontState& state = IGrFonts();
    for (CIGrFont* font = state.fonts.Head(); font; font = state.fonts.Next(font))
        for (GrFontRange* range : font->m_ranges)
            if (range->state == GR_FONT_RANGE_LOADED && g_fntFrameClock - range->lastUse > GR_FONT_PURGE_MS)
            {
                // The range object and its file name stay, so cached range pointers remain valid
                // and the next lookup reads the file again. Glyph pointers into its table do not
                // survive.
                IGrFontRangeFree(range);
                range->state = GR_FONT_RANGE_PURGED;
            }
}

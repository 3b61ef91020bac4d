// Fonts: the glyph record coding read from hand-made records, range files written by a test-side
// encoder and loaded, failed, purged and reloaded, the pen layout with its profile kerning worked
// out by hand, measurement in caller units, and the built-in glyph set.
#include "Tests/Engine/Gr/Fnt/FntTestEncoder.h"

#include "Base/Rtl/Log.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct Decoded
{
    unsigned top, width, height;
    std::vector<uint8_t> px;
    size_t size;
    bool error;
};

Decoded Decode(const std::vector<uint8_t>& bytes)
{
    FntRle rle;
    rle.Init(bytes.data(), bytes.data() + bytes.size());
    Decoded d{rle.m_top, rle.m_width, rle.m_height, {}, 0, false};
    uint8_t c;
    while (rle.ReadPixel(&c))
        d.px.push_back(c);
    d.size = (size_t)(rle.End() - bytes.data());
    d.error = rle.m_error != 0;
    return d;
}

// ---- Fixture ----------------------------------------------------------------------------------

class GrFont : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        IGrFontSetFrameClock(0);
        m_log = LogQueueCreate(0);
    }
    void TearDown() override
    {
        LogQueueDestroy(m_log);
        GrCoreTest::TearDown();
    }
    std::u16string WriteRange(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        WriteFileBytes(m_dir.File(name), bytes);
        return FromUtf8(m_dir.File(name));
    }
    // Cell 24 (spacing 1, space width 6): 'a' a 4-wide block over the whole cell, 'b' 6 wide in
    // the top half, 'c' 6 wide in the bottom half (all analysed); '1' a plain 3-wide block.
    HGrFont BlockFont()
    {
        const HGrFont font = GrFontCreate(0, {8, 24});
        GrFontAddRange(font, u'a', u'd',
                       WriteRange("abc", Cat({BlockGlyph(4, 24, 0, 24), BlockGlyph(6, 24, 0, 12),
                                              BlockGlyph(6, 24, 12, 24)}))
                           .c_str());
        GrFontAddRange(font, u'1', u'2', WriteRange("digits", BlockGlyph(3, 24, 0, 24)).c_str());
        return font;
    }
    uint32_t Extent(HGrFont font, const char16_t* text, uint32_t flags, unsigned* chars = nullptr)
    {
        const std::u16string s(text);
        return GrFontTextExtent(IGrFontFromHandle(font), s.data(), s.data() + s.size(), 0xFFFFFFFF,
                                flags, chars);
    }
    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }

    TempDir m_dir;
    LogQueue* m_log = nullptr;
};

TEST(FntRle, HandMadeRecords)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        unsigned top, width, height;
        std::vector<uint8_t> px;
        size_t size;
    };
    std::vector<uint8_t> twenty(19, 0);
    twenty.push_back(255);
    const Case cases[] = {
        // top 0, width 20 (two-nibble number), height 1, type 0: runs F,3 = 19 then 1.
        {"alternating from transparent", {0xB0, 0x02, 0xF0, 0x03}, 0, 20, 1, twenty, 4},
        // top 130 (four-nibble number), 1 x 2, type 15: one opaque, one transparent pixel; the
        // record ends on a low nibble, so its last byte's high nibble is unused.
        {"alternating from opaque", {0xFA, 0x10, 0x10, 0x0F, 0x00}, 130, 1, 2, {255, 0}, 5},
        // top 3, 4 x 1, type 1: level 7, level 15 for 2 pixels, level 0 for 1.
        {"levels", {0x33, 0x10, 0xF7, 0x01, 0x00}, 3, 4, 1, {189, 255, 255, 0}, 5},
        // F,F,0 is a run of 31.
        {"long runs", {0xF0, 0x03, 0xF0, 0x0F, 0x00}, 0, 32, 1, Cat({std::vector<uint8_t>(31, 0), {255}}), 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.bytes);
        EXPECT_FALSE(d.error);
        EXPECT_EQ(d.top, c.top);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.px, c.px);
        EXPECT_EQ(d.size, c.size);
        EXPECT_EQ(FntRleCheck(c.bytes.data(), c.bytes.data() + c.bytes.size()), c.size);
    }
}

TEST(FntRle, CorruptRecordsAreRefused)
{
    const std::vector<std::vector<uint8_t>> corrupt = {
        {0x00, 0x20},       // coding type 2
        {0x00, 0x00, 0x01}, // 1 x 1 with a run of 2
        {0xF0, 0x03, 0xF0}, // cut inside its runs
        {0x0F},             // cut inside its header
        {},
    };
    for (const auto& bytes : corrupt)
        EXPECT_EQ(FntRleCheck(bytes.data(), bytes.data() + bytes.size()), 0u) << bytes.size();
}

TEST(FntRle, EncoderRoundTrip)
{
    TestRng rng(21);
    for (int n = 0; n < 200; ++n)
    {
        const unsigned w = 1 + rng.Next() % 40, h = 1 + rng.Next() % 30, top = rng.Next() % 300;
        std::vector<uint8_t> px((size_t)w * h);
        const bool twoLevel = n & 1;
        for (uint8_t& p : px)
        {
            const uint32_t r = rng.Next();
            // Long runs of the end levels with some grey between them.
            p = r % 5 < 2 ? 0 : r % 5 < 4 ? 255 : (twoLevel ? 0 : s_levels[1 + (r >> 8) % 14]);
            if (px.size() > 1 && (r >> 16) % 3 && &p != &px[0])
                p = (&p)[-1];
        }
        const std::vector<uint8_t> bytes = EncodeGlyph(top, w, h, px);
        const Decoded d = Decode(bytes);
        ASSERT_FALSE(d.error);
        EXPECT_EQ(d.top, top);
        EXPECT_EQ(d.px, px);
        EXPECT_EQ(d.size, bytes.size());
        EXPECT_EQ(EncodeGlyph(d.top, d.width, d.height, d.px), bytes);
    }
}

TEST(FntHist, PeakAndPercentile)
{
    FntHist h = {};
    h.count[10] = 5;
    h.count[20] = 5;
    h.count[30] = 10;
    EXPECT_EQ(FntHistPeak(&h, 0, 255), 30u);
    EXPECT_EQ(FntHistPeak(&h, 0, 25), 10u); // ties go to the lower level
    EXPECT_EQ(FntHistPeak(&h, 40, 50), 40u);
    // 20 counted: 50% is 10, the walk passes 10 and 20 (5 each, never above what is left).
    EXPECT_EQ(FntHistPercentile(&h, 0, 255, 50), 30u);
    EXPECT_EQ(FntHistPercentile(&h, 0, 255, 10), 10u);
    EXPECT_EQ(FntHistPercentile(&h, 0, 255, 100), 255u);
    EXPECT_EQ(FntHistPercentile(&h, 40, 60, 50), 40u);
}

TEST_F(GrFont, LayoutAndKerning)
{
    const HGrFont font = BlockFont();
    struct Case
    {
        const char16_t* text;
        uint32_t flags;
        uint32_t extent;
        unsigned chars;
    };
    const Case cases[] = {
        {u"a", 0, 5, 1},
        {u"aa", 0, 10, 2},
        {u"1", 0, 3, 1},
        {u"11", 0, 6, 2},         // plain glyphs follow each other without spacing
        {u"1a", 0, 9, 2},         // an analysed glyph after a plain one takes the spacing first
        {u"a a", 0, 16, 3},       // a blank of 6 from the furthest edge
        {u"aa", GR_FONT_BOLD, 12, 2},
        {u"11", GR_FONT_BOLD, 8, 2},
        {u"bc", 0, 12, 2},        // the bottom half tucks under the top half by a third of its ink
        {u"cb", 0, 12, 2},
        {u"a?a", 0, 16, 3},       // no range serves '?': a blank
        {u"a\u4E00a", 0, 16, 3},  // nor a character past every range
        {u"\u0001a", 0, 11, 2},   // or before every range
        {u"a_a", 0, 16, 3},
        {u"a_a", GR_FONT_MNEMONIC, 10, 3},  // the '_' takes no room
        {u"a__a", GR_FONT_MNEMONIC, 16, 4}, // the second '_' is shown (a blank here)
    };
    for (const Case& c : cases)
    {
        const std::u16string text(c.text);
        unsigned chars = 0;
        EXPECT_EQ(GrFontTextExtent(IGrFontFromHandle(font), text.data(), text.data() + text.size(),
                                   0xFFFFFFFF, c.flags, &chars),
                  c.extent)
            << std::string(text.begin(), text.end()) << " flags " << c.flags;
        EXPECT_EQ(chars, c.chars) << std::string(text.begin(), text.end());
    }
    // A zero character ends the text.
    const char16_t stopped[] = u"a\0a";
    unsigned chars = 0;
    EXPECT_EQ(GrFontTextExtent(IGrFontFromHandle(font), stopped, stopped + 3, 0xFFFFFFFF, 0, &chars), 5u);
    EXPECT_EQ(chars, 1u);
    const GrFontSettings& s = IGrFontFromHandle(font)->m_settings;
    EXPECT_EQ(s.m_spacing, 1u);
    EXPECT_EQ(s.m_spaceWidth, 6u);
    EXPECT_EQ(s.m_threshold, 127u);
    HandleClose(font);
}

TEST_F(GrFont, MeasureInCallerUnits)
{
    const HGrFont font = BlockFont();
    struct Case
    {
        float maxWidth;
        unsigned chars;
        float width;
    };
    // Line height 12 on a cell of 24: caller units are half pixels; "aa" is 10 pixels.
    const Case cases[] = {{5.0f, 2, 5.0f}, {4.9f, 2, 5.0f}, {4.7f, 1, 2.5f}, {0.0f, 0, 0.0f}, {-3.0f, 0, 0.0f}};
    for (const Case& c : cases)
    {
        unsigned chars = 99;
        float width = -1;
        GrFontMeasureText(font, u"aa", 2, c.maxWidth, 12.0f, 0, &chars, &width);
        EXPECT_EQ(chars, c.chars) << c.maxWidth;
        EXPECT_FLOAT_EQ(width, c.width) << c.maxWidth;
    }
    float width = 0;
    GrFontMeasureText(font, u"aaaa", 2, 1e30f, 24.0f, 0, nullptr, &width);
    EXPECT_FLOAT_EQ(width, 10.0f);
    EXPECT_EQ(GrFontGetMetrics(font).cellHeight, 24u);
    EXPECT_EQ(GrFontGetMetrics(font).maxGlyphWidth, 8u);
    HandleClose(font);
}

// Each prefix's width is what measuring that prefix gives (the extents of the kerning table above),
// for the characters that fit.
TEST_F(GrFont, PrefixWidthsAreWhatEachPrefixMeasures)
{
    const HGrFont font = BlockFont();
    struct Case
    {
        const char16_t* text;
        uint32_t flags;
        float maxWidth;
        std::vector<float> widths;
    };
    const Case cases[] = {
        {u"a_a", GR_FONT_MNEMONIC, 1e6f, {5, 5, 10}}, // the '_' takes no room
        {u"1a", 0, 1e6f, {3, 9}},
        {u"aaa", 0, 12, {5, 10}}, // only what fits
    };
    GrFontPrefixes prefixes;
    unsigned chars = 0;
    float width = 0;
    // The range loaded on the way refreshes the font's profiles: the prefixes are not kept, the
    // whole is measured.
    GrFontMeasureTextPrefixes(font, u"aa", 2, 1e6f, 24.0f, 0, &chars, &width, &prefixes);
    EXPECT_EQ(prefixes.count, 0u);
    EXPECT_EQ(chars, 2u);
    EXPECT_FLOAT_EQ(width, 10.0f);
    GrFontMeasureText(font, u"1_", 2, 1e6f, 24.0f, 0, &chars, &width); // every range in
    for (const Case& c : cases)
    {
        const std::u16string text(c.text);
        const std::string name(text.begin(), text.end());
        GrFontMeasureTextPrefixes(font, text.data(), (unsigned)text.size(), c.maxWidth, 24.0f,
                                  c.flags, &chars, &width, &prefixes);
        unsigned plainChars = 0;
        float plainWidth = 0;
        GrFontMeasureText(font, text.data(), (unsigned)text.size(), c.maxWidth, 24.0f, c.flags,
                          &plainChars, &plainWidth);
        EXPECT_EQ(chars, plainChars) << name;
        EXPECT_FLOAT_EQ(width, plainWidth) << name;
        ASSERT_EQ(prefixes.count, c.widths.size()) << name;
        for (unsigned i = 0; i < prefixes.count; ++i)
            EXPECT_FLOAT_EQ(GrFontPrefixWidth(prefixes, i + 1), c.widths[i]) << name << " " << i;
    }
    // In caller units: a line 12 high on a cell of 24 halves them.
    GrFontMeasureTextPrefixes(font, u"aa", 2, 1e6f, 12.0f, 0, &chars, &width, &prefixes);
    ASSERT_EQ(prefixes.count, 2u);
    EXPECT_FLOAT_EQ(GrFontPrefixWidth(prefixes, 1), 2.5f);
    HandleClose(font);
}

TEST_F(GrFont, RangesLoadOnUsePurgeAndReload)
{
    const HGrFont font = BlockFont();
    CIGrFont* f = IGrFontFromHandle(font);
    EXPECT_EQ(f->m_ranges[0]->state, (uint32_t)GR_FONT_RANGE_REGISTERED);
    EXPECT_EQ(Extent(font, u"1", 0), 3u);
    EXPECT_EQ(f->m_ranges[0]->state, (uint32_t)GR_FONT_RANGE_REGISTERED); // not needed yet
    EXPECT_EQ(f->m_ranges[1]->state, (uint32_t)GR_FONT_RANGE_LOADED);
    IGrFontSetFrameClock(1000);
    EXPECT_EQ(Extent(font, u"a", 0), 5u);
    EXPECT_EQ(f->m_ranges[0]->state, (uint32_t)GR_FONT_RANGE_LOADED);

    // Every use of a loaded range counts: the letters are used again at 2000.
    IGrFontSetFrameClock(2000);
    EXPECT_EQ(Extent(font, u"a", 0), 5u);

    // The digits were last used at 0, the letters at 2000.
    IGrFontSetFrameClock(300000);
    GrFontPurgeRanges();
    EXPECT_EQ(f->m_ranges[1]->state, (uint32_t)GR_FONT_RANGE_LOADED);
    IGrFontSetFrameClock(300001);
    GrFontPurgeRanges();
    EXPECT_EQ(f->m_ranges[1]->state, (uint32_t)GR_FONT_RANGE_PURGED);
    EXPECT_EQ(f->m_ranges[0]->state, (uint32_t)GR_FONT_RANGE_LOADED);
    IGrFontSetFrameClock(302000);
    GrFontPurgeRanges();
    EXPECT_EQ(f->m_ranges[0]->state, (uint32_t)GR_FONT_RANGE_LOADED);
    IGrFontSetFrameClock(302001);
    GrFontPurgeRanges();
    EXPECT_EQ(f->m_ranges[0]->state, (uint32_t)GR_FONT_RANGE_PURGED);
    EXPECT_EQ(f->m_ranges[1]->bytes.Count(), 0u);
    // Transparently back on the next use, even with the file changed under it.
    WriteRange("digits", BlockGlyph(5, 24, 0, 24));
    EXPECT_EQ(Extent(font, u"11", 0), 10u);
    EXPECT_EQ(f->m_ranges[1]->state, (uint32_t)GR_FONT_RANGE_LOADED);
    HandleClose(font);
}

TEST_F(GrFont, MissingAndCorruptRangesMeasureAsBlanks)
{
    const HGrFont font = GrFontCreate(0, {8, 24});
    GrFontAddRange(font, u'A', u'[', FromUtf8(m_dir.File("missing")).c_str());
    // A good record for 'a', then one with coding type 2.
    GrFontAddRange(font, u'a', u'{', WriteRange("badtype", Cat({BlockGlyph(4, 24, 0, 24), {0x00, 0x20}})).c_str());
    // Three records for a range of two characters.
    GrFontAddRange(font, u'0', u'2',
                   WriteRange("overrun", Cat({BlockGlyph(4, 24, 0, 24), BlockGlyph(4, 24, 0, 24),
                                              BlockGlyph(4, 24, 0, 24)}))
                       .c_str());
    EXPECT_EQ(Extent(font, u"AB", 0), 12u);
    EXPECT_TRUE(Logged(u"Failed to load font range 0x41 - 0x5b"));
    EXPECT_EQ(Extent(font, u"ab", 0), 12u);
    EXPECT_TRUE(Logged(u"Corrupt font range 0x61 - 0x7b"));
    EXPECT_EQ(Extent(font, u"01", 0), 12u);
    EXPECT_TRUE(Logged(u"Corrupt font range 0x30 - 0x32"));
    CIGrFont* f = IGrFontFromHandle(font);
    for (GrFontRange* range : f->m_ranges)
        EXPECT_EQ(range->state, (uint32_t)GR_FONT_RANGE_FAILED);
    // Never retried: no second report.
    EXPECT_EQ(Extent(font, u"A", 0), 6u);
    EXPECT_FALSE(Logged(u"Failed to load font range"));
    HandleClose(font);
}

TEST_F(GrFont, SpacesAndOverlappingRanges)
{
    const HGrFont font = GrFontCreate(0, {8, 24});
    // A range covering the space: its glyph for ' ' is never used.
    GrFontAddRange(font, u' ', u'"', WriteRange("space", Cat({BlockGlyph(9, 24, 0, 24), BlockGlyph(9, 24, 0, 24)})).c_str());
    GrFontAddRange(font, u'0', u'2', WriteRange("wide", Cat({BlockGlyph(7, 24, 0, 24), BlockGlyph(7, 24, 0, 24)})).c_str());
    GrFontAddRange(font, u'1', u'3', WriteRange("narrow", Cat({BlockGlyph(2, 24, 0, 24), BlockGlyph(2, 24, 0, 24)})).c_str());
    EXPECT_EQ(Extent(font, u" ", 0), 6u);
    EXPECT_EQ(Extent(font, u"!", 0), 9u);
    // '1' lies in both: the first range added serves it...
    EXPECT_EQ(Extent(font, u"1", 0), 7u);
    // ...unless the other one is in the cache: '2' puts "narrow" first.
    EXPECT_EQ(Extent(font, u"21", 0), 4u);
    HandleClose(font);
}

TEST_F(GrFont, BuiltInSet)
{
    const HGrFont font = GrFontCreateDefault();
    EXPECT_EQ(GrFontGetMetrics(font).maxGlyphWidth, 18u);
    EXPECT_EQ(GrFontGetMetrics(font).cellHeight, 21u);
    CIGrFont* f = IGrFontFromHandle(font);
    ASSERT_EQ(f->m_ranges.Count(), 1u);
    EXPECT_EQ(f->m_ranges[0]->state, (uint32_t)GR_FONT_RANGE_BUILTIN);
    EXPECT_EQ(f->m_ranges[0]->termChar, 127);
    for (char16_t ch = 33; ch < 127; ++ch)
    {
        const FntGlyph* glyph = GrFontFindGlyph(f, ch);
        ASSERT_TRUE(glyph) << (char)ch;
        const uint8_t* limit;
        const uint8_t* record = GrFontGlyphRecord(f, glyph, &limit);
        FntRle rle;
        rle.Init(record, limit);
        EXPECT_LE(rle.m_width, 18u) << (char)ch;
        EXPECT_LE(rle.m_top + rle.m_height, 21u) << (char)ch;
        EXPECT_FALSE(rle.m_error);
    }
    EXPECT_FALSE(GrFontFindGlyph(f, 32));
    EXPECT_FALSE(GrFontFindGlyph(f, 127));
    unsigned chars = 0;
    float width = 0;
    GrFontMeasureText(font, u"Hello, world", 12, 1e6f, 21.0f, 0, &chars, &width);
    EXPECT_EQ(chars, 12u);
    EXPECT_GT(width, 60.0f);
    EXPECT_LT(width, 12 * 18.0f);
    HandleClose(font);
}

} // namespace

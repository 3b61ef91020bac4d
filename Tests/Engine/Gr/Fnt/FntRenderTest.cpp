// Glyph rendering: colour ramps worked out by hand from the ramp rules, each converter read
// through a ramp whose entries are their own indices (by hand on a small band, then on wide
// sparse random bands against the converter rules written out here), bands of a 255-pixel line
// sharing a column, mnemonic marks, underline and strike, and the band quads.
#include "Engine/Gr/Fnt/FntRender.h"

#include "Base/Rtl/Log.h"
#include "Tests/Engine/Gr/Fnt/FntTestEncoder.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

class FntRender : public GrCoreTest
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
        FntColorPurge(1);
        LogQueueDestroy(m_log);
        GrCoreTest::TearDown();
    }
    // Cell 24: '1' 3 wide with its middle column blank, '2' a 5-wide block, '3' a 2-wide block;
    // all plain, so they follow each other without spacing.
    HGrFont DigitFont()
    {
        std::vector<uint8_t> one(3 * 24, 255);
        for (unsigned y = 0; y < 24; ++y)
            one[y * 3 + 1] = 0;
        WriteFileBytes(m_dir.File("digits"), Cat({EncodeGlyph(0, 3, 24, one), BlockGlyph(5, 24, 0, 24),
                                                  BlockGlyph(2, 24, 0, 24)}));
        const HGrFont font = GrFontCreate(0, {5, 24});
        GrFontAddRange(font, u'1', u'4', FromUtf8(m_dir.File("digits")).c_str());
        return font;
    }

    TempDir m_dir;
    LogQueue* m_log = nullptr;
};

TEST_F(FntRender, RampsFollowTheLevels)
{
    // Levels 10, 100, 150, 200 and the colour a 255, r 0x60, g 0x40, b 0x20: the dark colour is
    // 2/3 of it (0x40, 0x2A, 0x15), the bright one (5c + the largest other) / 3 = (181, 138, 85).
    const uint32_t* ramp = FntColorGetRamp(GR_FORMAT_ARGB8888, 0xFF604020, 10, 100, 150, 200);
    struct Entry
    {
        uint32_t index, value;
    };
    const Entry entries[] = {
        {5, 0x00402A15},   // at or below the transparent level: no alpha, dark
        {55, 0x7F402A15},  // alpha 255 x 45 / 90
        {100, 0xFF402A15},
        {125, 0xFF50351A}, // halfway from dark to the colour
        {150, 0xFF604020},
        {175, 0xFF8A653A}, // halfway from the colour to bright
        {200, 0xFFB58A55},
        {255, 0xFFB58A55},
        // Over a shadow of 16: shadow alpha 17, text alpha 127, together 136; channels x 127 / 136.
        {FONT_RAMP_BLENDED_BLACK + 256 + 55, 0x883B2713},
        // No text over a shadow of 48: black of the shadow's alpha 107.
        {FONT_RAMP_BLENDED_BLACK + 3 * 256 + 5, 0x6B000000},
        {FONT_RAMP_BLENDED_BLACK + 125, 0xFF50351A}, // shadow row 0 is the normal row
    };
    for (const Entry& e : entries)
        EXPECT_EQ(ramp[e.index], e.value) << e.index;

    // Cached by format, colour and levels; aged out after 6000 presents without a request.
    EXPECT_EQ(FntColorGetRamp(GR_FORMAT_ARGB8888, 0xFF604020, 10, 100, 150, 200), ramp);
    EXPECT_NE(FntColorGetRamp(GR_FORMAT_ARGB8888, 0xFF604020, 10, 100, 150, 201), ramp);
    EXPECT_EQ(FntColorGetCount(), 2u);
    for (int i = 0; i < 6000; ++i)
        FntColorPurge(0);
    FntColorGetRamp(GR_FORMAT_ARGB8888, 0xFF604020, 10, 100, 150, 200);
    FntColorPurge(0);
    EXPECT_EQ(FntColorGetCount(), 1u);
    FntColorPurge(1);
    EXPECT_EQ(FntColorGetCount(), 0u);
}

TEST_F(FntRender, ConvertersPickTheirRampEntries)
{
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    for (uint32_t i = 0; i < FONT_RAMP_ENTRIES; ++i)
        ramp[i] = i;
    // A 4 x 4 band: 200 at (1, 1) and 100 at (2, 1).
    std::vector<uint8_t> band(16, 0);
    band[1 * 4 + 1] = 200;
    band[1 * 4 + 2] = 100;
    uint8_t* bandLevels[1] = {band.data()};
    const uint32_t shade6 = FONT_RAMP_BLENDED_BLACK + 256 * 6, shade12 = FONT_RAMP_BLENDED_BLACK + 256 * 12;
    struct Probe
    {
        uint32_t x, y, entry;
    };
    struct Case
    {
        const char* name;
        uint32_t flags;
        unsigned bytesPerPixel;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"plain", 0, 4, {{1, 1, 200}, {0, 0, 0}, {2, 1, 100}}},
        {"plain, bytes", GR_FONT_MNEMONIC | GR_FONT_STRIKE | GR_FONT_UNDERLINE, 1, {{1, 1, 200}, {3, 3, 0}}},
        {"invert", GR_FONT_INVERT, 4, {{0, 0, 255}, {1, 1, 55}}},
        {"bold", GR_FONT_BOLD, 2, {{1, 1, 200}, {2, 1, 200}, {3, 1, 100}, {0, 1, 0}}},
        // Half the 3 x 3 sum picks the shadow row.
        {"outline", GR_FONT_OUTLINE, 2,
         {{0, 0, FONT_RAMP_BLENDED_BLACK + 256 * 6}, {1, 1, FONT_RAMP_BLENDED_BLACK + 256 * 9 + 200}, {3, 3, 0}}},
        {"shadow", GR_FONT_SHADOW, 4, {{2, 2, shade12}, {2, 1, 100}, {3, 2, shade6}, {0, 0, 0}}},
        {"shadow, bytes", GR_FONT_SHADOW, 1, {{2, 2, shade12 & 0xFF}}},
        {"shadow up", GR_FONT_SHADOW_UP, 2, {{0, 0, shade12}, {1, 0, shade6}, {3, 3, 0}}},
        // A twelfth of the 5 x 5 sum (300 / 12 = 25 -> row 1).
        {"glow", GR_FONT_GLOW, 2, {{0, 0, FONT_RAMP_BLENDED_BLACK + 256}, {3, 3, FONT_RAMP_BLENDED_BLACK + 256}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Into a page 8 wide at (4, 0).
        std::vector<uint8_t> page(8 * 4 * c.bytesPerPixel, 0xEE);
        void* pageLevels[1] = {page.data()};
        FontConvert(pageLevels, {4, 0}, 8, bandLevels, {4, 4}, 1, c.flags, ramp.data(), c.bytesPerPixel);
        for (const Probe& p : c.probes)
        {
            uint32_t v = 0;
            for (unsigned b = 0; b < c.bytesPerPixel; ++b)
                v |= (uint32_t)page[(p.y * 8 + 4 + p.x) * c.bytesPerPixel + b] << (8 * b);
            EXPECT_EQ(v, p.entry) << p.x << "," << p.y;
        }
        EXPECT_EQ(page[0], 0xEE); // left of the origin: untouched
    }
    EXPECT_FALSE(ReadLogUntil(m_log, u"No converter available"));
    // No outline converter for 4-byte pixels: logged, then plain.
    std::vector<uint32_t> page(8 * 4, 0);
    void* pageLevels[1] = {page.data()};
    FontConvert(pageLevels, {0, 0}, 8, bandLevels, {4, 4}, 1, GR_FONT_OUTLINE, ramp.data(), 4);
    EXPECT_TRUE(ReadLogUntil(m_log, u"FontConvert(): No converter available for effects 0x8"));
    EXPECT_EQ(page[1 * 8 + 1], 200u);
}

// R(row, v) of the converter rules: the normal row for a shade of 0, else the row over black.
uint32_t RefShadeEntry(uint32_t shade, uint32_t v)
{
    return shade ? FONT_RAMP_BLENDED_BLACK + 256 * ((shade < 255 ? shade : 255) / 16) + v : FONT_RAMP_NORMAL + v;
}

uint32_t RefEntry(uint32_t flags, const std::vector<uint8_t>& band, int w, int h, int x, int y)
{
    const auto at = [&](int px, int py) -> uint32_t {
        return px < 0 || py < 0 || px >= w || py >= h ? 0 : band[(size_t)py * w + px];
    };
    const auto sum = [&](int reach) {
        uint32_t s = 0;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                s += at(x + dx, y + dy);
        return s;
    };
    const uint32_t v = at(x, y);
    switch (flags)
    {
    case GR_FONT_INVERT: return FONT_RAMP_NORMAL + 255 - v;
    case GR_FONT_BOLD: return FONT_RAMP_NORMAL + (at(x - 1, y) > v ? at(x - 1, y) : v);
    case GR_FONT_OUTLINE: return RefShadeEntry(sum(1) / 2, v);
    case GR_FONT_SHADOW: return RefShadeEntry(at(x - 1, y - 1), v);
    case GR_FONT_SHADOW_UP: return RefShadeEntry(at(x + 1, y + 1), v);
    case GR_FONT_GLOW: return RefShadeEntry(sum(2) / 12, v);
    default: return FONT_RAMP_NORMAL + v;
    }
}

TEST_F(FntRender, ConvertersFollowTheirRulesOnWideSparseBands)
{
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    for (uint32_t i = 0; i < FONT_RAMP_ENTRIES; ++i)
        ramp[i] = i;
    const struct
    {
        uint32_t flags;
        unsigned bytesPerPixel;
    } converters[] = {{0, 1}, {0, 2}, {0, 4}, {GR_FONT_BOLD, 2}, {GR_FONT_INVERT, 1}, {GR_FONT_INVERT, 2},
                      {GR_FONT_INVERT, 4}, {GR_FONT_OUTLINE, 2}, {GR_FONT_SHADOW, 1}, {GR_FONT_SHADOW, 2},
                      {GR_FONT_SHADOW, 4}, {GR_FONT_SHADOW_UP, 2}, {GR_FONT_GLOW, 2}};
    const int sizes[2][2] = {{37, 11}, {64, 9}};
    TestRng rng(0xF0E7);
    for (const auto& size : sizes)
    {
        const int w = size[0], h = size[1];
        // Clusters of ink on a blank band, some touching the edges and the ends of 8-pixel runs.
        std::vector<uint8_t> band((size_t)w * h, 0);
        for (int k = 0; k < 12; ++k)
        {
            const int cx = (int)(rng.Next() % (uint32_t)w), cy = (int)(rng.Next() % (uint32_t)h);
            for (int d = 0; d < 3; ++d)
                if (cx + d < w)
                    band[(size_t)cy * w + cx + d] = (uint8_t)(1 + rng.Next() % 255);
        }
        uint8_t* bandLevels[1] = {band.data()};
        for (const auto& c : converters)
        {
            SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.bytesPerPixel << " bytes, " << w);
            std::vector<uint8_t> page((size_t)(w + 3) * h * c.bytesPerPixel, 0xEE);
            void* pageLevels[1] = {page.data()};
            FontConvert(pageLevels, {3, 0}, (uint32_t)(w + 3), bandLevels, {(uint32_t)w, (uint32_t)h}, 1, c.flags,
                        ramp.data(), c.bytesPerPixel);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    uint32_t v = 0;
                    for (unsigned b = 0; b < c.bytesPerPixel; ++b)
                        v |= (uint32_t)page[((size_t)y * (w + 3) + 3 + x) * c.bytesPerPixel + b] << (8 * b);
                    const uint32_t mask = c.bytesPerPixel == 4 ? 0xFFFFFFFFu : (1u << (8 * c.bytesPerPixel)) - 1;
                    ASSERT_EQ(v, RefEntry(c.flags, band, w, h, x, y) & mask) << x << "," << y;
                }
        }
    }
}

TEST_F(FntRender, A255PixelLineTakesTwoBandsSharingAColumn)
{
    const HGrFont font = DigitFont();
    CIGrFont* f = IGrFontFromHandle(font);
    const std::u16string text = u"1" + std::u16string(50, u'2') + u"3";
    ASSERT_EQ(GrFontTextExtent(f, text.data(), text.data() + text.size(), 0xFFFFFFFF, 0, nullptr), 255u);
    FntBand band;
    const float clip[4] = {-1000, -1000, 1000, 1000};
    FntBandInit(&band, 24.0f, {0, 0}, clip, {255, 24});
    EXPECT_EQ(band.m_bandDims.x, 256u);
    EXPECT_EQ(band.m_bandDims.y, 32u);
    EXPECT_EQ(band.m_levelCount, 9u);

    // Text column c of band i sits in buffer column c - rectangle left.
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<FntRect> rects;
    const char16_t* pos = text.data();
    uint32_t penX = 0;
    int32_t minTop = 1000, maxRows = 0;
    Coord2u dims;
    for (unsigned i = 0; GrFontRenderBand(f, &band, i, &dims, text.data() + text.size(), &pos, &penX, 0, &minTop, &maxRows); ++i)
    {
        FntRect r;
        FntBandRect(&band, i, nullptr, &r, nullptr);
        rects.push_back(r);
        buffers.emplace_back(band.m_levelTable[0], band.m_levelTable[0] + dims.x * dims.y);
        if (i == 1)
        {
            EXPECT_EQ(dims.x, 4u);
        }
    }
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].left, -1);
    EXPECT_EQ(rects[0].right, 255);
    EXPECT_EQ(rects[1].left, 254);
    EXPECT_EQ(rects[1].right, 256);
    EXPECT_EQ(minTop, 0);
    EXPECT_EQ(maxRows, 24);
    const auto inked = [](int32_t c) { return c >= 0 && c < 255 && c != 1; };
    for (int32_t row : {0, 11, 23})
    {
        for (int32_t c = -1; c < 255; ++c)
            EXPECT_EQ(buffers[0][row * 256 + (c + 1)], inked(c) ? 255 : 0) << "band 0, column " << c;
        EXPECT_EQ(buffers[1][row * 4 + 0], 255) << "the shared column";
        EXPECT_EQ(buffers[1][row * 4 + 1], 0);
    }
    EXPECT_EQ(buffers[0][24 * 256 + 5], 0); // below the cell

    // The page layout and quads: both bands on one 256 x 64 page, one column less per quad.
    const FntPageLayout layout = FntBandPageLayout(&band);
    EXPECT_EQ(layout.pages, 1u);
    EXPECT_EQ(layout.lastDims.x, 256u);
    EXPECT_EQ(layout.lastDims.y, 64u);
    EXPECT_EQ(layout.lastLevels, 9u);
    TArray<FntVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> starts;
    FntGeoBuildQuads(24.0f, {0, 0, 0.5f}, clip, {255, 24}, &band, 2, &vertices, &indices, &starts);
    const FntVertex expected[8] = {
        {0, 24, 0.5f, 0, 0},          {255, 24, 0.5f, 1, 0},          {0, 0, 0.5f, 0, 0.375f},
        {255, 0, 0.5f, 1, 0.375f},    {255, 24, 0.5f, 0, 0.5f},       {256, 24, 0.5f, 2 / 256.0f, 0.5f},
        {255, 0, 0.5f, 0, 0.875f},    {256, 0, 0.5f, 2 / 256.0f, 0.875f},
    };
    ASSERT_EQ(vertices.Count(), 8u);
    for (unsigned i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(vertices[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(vertices[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(vertices[i].z, expected[i].z) << i;
        EXPECT_FLOAT_EQ(vertices[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(vertices[i].v, expected[i].v) << i;
    }
    const uint16_t expectedIndices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    ASSERT_EQ(indices.Count(), 12u);
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(indices[i], expectedIndices[i]);
    ASSERT_EQ(starts.Count(), 2u);
    EXPECT_EQ(starts[0], 0u);
    EXPECT_EQ(starts[1], 8u);
    HandleClose(font);
}

TEST_F(FntRender, MarksUnderlinesAndStrikes)
{
    const HGrFont font = DigitFont();
    CIGrFont* f = IGrFontFromHandle(font);
    const float clip[4] = {-1000, -1000, 1000, 1000};
    struct Case
    {
        const char16_t* text;
        uint32_t flags;
        int32_t row;          // the line's row
        int32_t from, count;  // its buffer columns
    };
    // "2_12": '2' at text columns 0-4, the marked '1' at 5-7 (buffer columns 6-8).
    const Case cases[] = {
        {u"2_12", GR_FONT_MNEMONIC, 23, 6, 3},
        {u"2_12", GR_FONT_MNEMONIC | GR_FONT_UNDERLINE, 23, 0, 14},
        {u"212", GR_FONT_STRIKE, 12, 0, 14},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((int)c.flags);
        const std::u16string text(c.text);
        FntBand band;
        FntBandInit(&band, 24.0f, {0, 0}, clip, {13, 24});
        const char16_t* pos = text.data();
        uint32_t penX = 0;
        int32_t minTop = 1000, maxRows = 0;
        Coord2u dims;
        ASSERT_TRUE(GrFontRenderBand(f, &band, 0, &dims, text.data() + text.size(), &pos, &penX, c.flags, &minTop, &maxRows));
        ASSERT_EQ(dims.x, 16u);
        const uint8_t* buffer = band.m_levelTable[0];
        for (int32_t col = 0; col < 16; ++col)
        {
            const bool line = col >= c.from && col < c.from + c.count;
            const bool ink = col >= 1 && col <= 13 && col != 7; // the middle of '1' is blank
            EXPECT_EQ(buffer[c.row * 16 + col], line || ink ? 255 : 0) << col;
            if (c.row != 23)
            {
                EXPECT_EQ(buffer[23 * 16 + col], ink ? 255 : 0) << col;
            }
        }
    }
    HandleClose(font);
}

} // namespace

// Text models: a word on one page in a trimmed sheet region, that region written as PNG against
// a golden worked out without the engine (Tools/FntBuiltin/MakeTextGolden.py), a wide line in two
// quads on one page with inset texture coordinates, regions holding the page images their bands
// make (several pages, short last bands, clipped rows) and nothing written outside them, sheet
// space returned with the model, and the build statistics of the per-present step.
#include "Engine/Gr/Fnt/FntRender.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Gr/GrTextureSheet.h"
#include "Engine/Gr/Img/ImgBlt.h"

#include "Base/Rtl/Time.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using FntModel = GrCoreTest;

const float s_noClip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};

uint32_t Extent(HGrFont font, const std::u16string& text)
{
    return GrFontTextExtent(IGrFontFromHandle(font), text.data(), text.data() + text.size(),
                            0xFFFFFFFF, 0, nullptr);
}

const GrGeosetData* PartGeometry(HGrModel model)
{
    return static_cast<CGrGeoset*>(IGrModelGetPartGeometry(IGrModelFromHandle(model), 0))->m_data;
}

uint16_t To4444(uint32_t argb)
{
    uint16_t out = 0;
    void* dest[1] = {&out};
    const void* source[1] = {&argb};
    ImgBltLevels(dest, nullptr, GR_FORMAT_ARGB4444, nullptr, source, nullptr, GR_FORMAT_ARGB8888,
                 nullptr, {1, 1}, 1, 0, nullptr);
    return out;
}

TEST_F(FntModel, AWordTakesOneTrimmedRegion)
{
    const HGrFont font = GrFontCreateDefault();
    const std::u16string text = u"Hello";
    const uint32_t w = Extent(font, text);
    uint32_t pageWidth = 32; // at least the band height (21 rows + a spare, rounded up)
    while (pageWidth < w + 2)
        pageWidth *= 2;
    const uint32_t white = 0xFFFFFFFF;
    const HGrModel model = GrFontBuildModel(font, text.data(), (unsigned)text.size(), 21.0f,
                                            {10, 20, 0.5f}, s_noClip, &white, GR_FONT_SHADOW);
    ASSERT_TRUE(model);
    EXPECT_EQ(IGrModelFromHandle(model)->m_layer, 6);

    // One quad, one column narrower than the band, texture coordinates inset by half a texel.
    const GrGeosetData* g = PartGeometry(model);
    ASSERT_EQ(g->vertexCount, 4u);
    ASSERT_EQ(g->indices.Count(), 6u);
    ASSERT_EQ(g->stride, 20u);
    const FntVertex* v = (const FntVertex*)g->vertices.Ptr();
    const float half = 1.0f / 512;
    const FntVertex expected[4] = {
        {10, 41, 0.5f, half, half},
        {10 + (float)(w + 1), 41, 0.5f, (float)(w + 2) / 256 - half, half},
        {10, 20, 0.5f, half, 21.0f / 256 + half},
        {10 + (float)(w + 1), 20, 0.5f, (float)(w + 2) / 256 - half, 21.0f / 256 + half},
    };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(v[i].z, expected[i].z) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i].v) << i;
    }

    // The region: the page width by the 21 rows used rounded up past a spare row (24).
    ASSERT_EQ(IGrFontPagePoolGetSheetCount(), 1u);
    CIGrTextureSheet* sheet = IGrFontPagePoolGetSheet(0);
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 256u * 256 - pageWidth * 24);
    // Page column c + 1 shows text column c. The 'H' has ink from its top-left pixel (cell row
    // 2); its doubled stem leaves column 2 blank, where the shadow of (1, 2) falls at (2, 3).
    const CIGrTextureData* data = IGrTextureSheetGetTextureObject(sheet)->m_data;
    ASSERT_EQ(data->m_format, GR_FORMAT_ARGB4444);
    const uint16_t* texels = (const uint16_t*)data->m_bits[0];
    EXPECT_EQ(texels[2 * 256 + 1], 0xFFFF);
    EXPECT_EQ(texels[3 * 256 + 3], To4444(0xF0000000)); // alpha of a shadow of 240, no colour
    // Blank pixels keep the colour with no alpha.
    EXPECT_EQ(texels[2 * 256 + 3], To4444(0x00FFFFFF));
    EXPECT_EQ(texels[0 * 256 + 1], To4444(0x00FFFFFF));

    HandleClose(model);
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 256u * 256);
    HandleClose(font);
    EXPECT_EQ(IGrFontPagePoolGetSheetCount(), 0u);
}

TEST_F(FntModel, HelloWithShadowMatchesItsGoldenRegion)
{
    RgbaImage golden;
    const std::string goldenPath = std::string(VY_FNT_TEST_DATA_DIR) + "/HelloShadow.png";
    ASSERT_TRUE(PngReadRgba(goldenPath, &golden)) << goldenPath;
    const HGrFont font = GrFontCreateDefault();
    const uint32_t white = 0xFFFFFFFF;
    const HGrModel model = GrFontBuildModel(font, u"Hello", 5, 21.0f, {10, 20, 0.5f}, s_noClip, &white,
                                            GR_FONT_SHADOW);
    ASSERT_TRUE(model);
    // Where the region sits in its sheet: the quad's first texture coordinate, less the inset.
    const FntVertex* v = (const FntVertex*)PartGeometry(model)->vertices.Ptr();
    const unsigned x0 = (unsigned)std::lround((v[0].u - 1.0f / 512) * 256);
    const unsigned y0 = (unsigned)std::lround((v[0].v - 1.0f / 512) * 256);
    ASSERT_LE(x0 + golden.width, 256u);
    ASSERT_LE(y0 + golden.height, 256u);
    ASSERT_EQ(IGrTextureSheetGetFreeTexels(IGrFontPagePoolGetSheet(0)), 256u * 256 - golden.width * golden.height);

    // The region's ARGB 4444 texels as RGBA, each 4-bit channel times 17, through a PNG file.
    const uint16_t* texels =
        (const uint16_t*)IGrTextureSheetGetTextureObject(IGrFontPagePoolGetSheet(0))->m_data->m_bits[0];
    RgbaImage region;
    region.width = golden.width;
    region.height = golden.height;
    for (unsigned y = 0; y < region.height; ++y)
        for (unsigned x = 0; x < region.width; ++x)
        {
            const uint16_t t = texels[(y0 + y) * 256 + x0 + x];
            for (unsigned shift : {8u, 4u, 0u, 12u})
                region.rgba.push_back((uint8_t)(((t >> shift) & 15) * 17));
        }
    TempDir dir;
    ASSERT_TRUE(PngWriteRgba(dir.File("HelloShadow.png"), region));
    RgbaImage written;
    ASSERT_TRUE(PngReadRgba(dir.File("HelloShadow.png"), &written));
    size_t differing = 0;
    for (size_t i = 0; i < written.rgba.size(); i += 4)
        differing += memcmp(&written.rgba[i], &golden.rgba[i], 4) != 0;
    const std::string shot = TestOutputFile("HelloShadow.png");
    EXPECT_EQ(differing, 0u) << "of " << golden.width * golden.height << " texels; the region is " << shot;
    if (differing)
        PngWriteRgba(shot, written);
    HandleClose(model);
    HandleClose(font);
}

TEST_F(FntModel, AWideLineTakesTwoQuadsOnOnePage)
{
    const HGrFont font = GrFontCreateDefault();
    const std::u16string text = u"The quick brown fox jumps over the lazy dog";
    const uint32_t w = Extent(font, text);
    ASSERT_GT(w, 254u);
    ASSERT_LT(w, 508u);
    const uint32_t color = 0xFF80C0FF;
    const HGrModel model = GrFontBuildModel(font, text.data(), (unsigned)text.size(), 42.0f,
                                            {0, 0, 0}, s_noClip, &color, 0);
    const GrGeosetData* g = PartGeometry(model);
    ASSERT_EQ(g->vertexCount, 8u);
    const FntVertex* v = (const FntVertex*)g->vertices.Ptr();
    const uint16_t expectedIndices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(g->indices[i], expectedIndices[i]);
    // Twice the pixel size; the second quad starts where the first ends, 255 columns on.
    EXPECT_FLOAT_EQ(v[1].x, 2 * 255.0f);
    EXPECT_FLOAT_EQ(v[4].x, v[1].x);
    EXPECT_FLOAT_EQ(v[5].x, 2.0f * (w + 1));
    EXPECT_FLOAT_EQ(v[0].y, 42.0f);
    const float half = 1.0f / 512;
    EXPECT_FLOAT_EQ(v[0].u, half);
    EXPECT_FLOAT_EQ(v[1].u, 1.0f - half);
    EXPECT_FLOAT_EQ(v[4].u, half);
    EXPECT_FLOAT_EQ(v[5].u, (float)(w + 2 - 255) / 256 - half);
    EXPECT_FLOAT_EQ(v[4].v, 32.0f / 256 + half); // the second band sits 32 rows down
    // Both bands on one 256 x 64 page, placed whole.
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(IGrFontPagePoolGetSheet(0)), 256u * 256 - 256 * 64);
    HandleClose(model);
    HandleClose(font);
}

// Every page's region in its sheet holds what the bands converted into a blank page of the page
// layout give (the page images of the layout rules, made here band by band), row for row up to
// the region's height: two pages, a page of three bands with a narrow last one, and one band
// whose top rows are clipped.
TEST_F(FntModel, RegionsHoldThePagesTheirBandsMake)
{
    const HGrFont font = GrFontCreateDefault();
    CIGrFont* f = IGrFontFromHandle(font);
    std::u16string pangram = u"Sphinx of black quartz, judge my vow! ";
    std::u16string twoPages;
    while (twoPages.size() < 260)
        twoPages += pangram;
    struct Case
    {
        const char* name;
        std::u16string text;
        float clip[4];
        uint32_t flags;
        uint32_t pages;
    };
    const Case cases[] = {
        {"two pages", twoPages, {-1e6f, -1e6f, 1e6f, 1e6f}, 0, 2},
        {"three bands, the last narrow", pangram + pangram, {-1e6f, -1e6f, 1e6f, 1e6f}, GR_FONT_SHADOW, 1},
        {"one band, its top rows clipped", u"Wavy", {-1e6f, -1e6f, 1e6f, 13.5f}, GR_FONT_UNDERLINE, 1},
    };
    const uint32_t color = 0xFFC08040;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HGrModel model = GrFontBuildModel(font, c.text.data(), (unsigned)c.text.size(), 21.0f,
                                                {0, 0, 0}, c.clip, &color, c.flags);
        ASSERT_TRUE(model);

        // The pages by the layout rules, blank, each band converted into its place.
        const char16_t* end = c.text.data() + c.text.size();
        const Coord2u extent = {GrFontTextExtent(f, c.text.data(), end, 0xFFFFFFFF, c.flags, nullptr), 21};
        FntBand band;
        FntBandInit(&band, 21.0f, {0, 0}, c.clip, extent);
        const FntPageLayout layout = FntBandPageLayout(&band);
        ASSERT_EQ(layout.pages, c.pages);
        const GrFontSettings& s = f->m_settings;
        const uint32_t* ramp = FntColorGetRamp(GR_FORMAT_ARGB4444, color, s.m_transparentLevel,
                                               s.m_opaqueLevel, s.m_colorLevel, s.m_brightLevel);
        std::vector<std::vector<uint16_t>> pages(layout.pages);
        for (uint32_t p = 0; p < layout.pages; ++p)
        {
            const Coord2u dims = p + 1 == layout.pages ? layout.lastDims : layout.fullDims;
            pages[p].assign((size_t)dims.x * dims.y, 0);
        }
        const char16_t* at = c.text.data();
        uint32_t penX = 0;
        int32_t minTop = 256, maxRows = 0;
        Coord2u bandDims;
        unsigned bands = 0;
        for (; GrFontRenderBand(f, &band, bands, &bandDims, end, &at, &penX, c.flags, &minTop, &maxRows); ++bands)
        {
            unsigned page;
            Coord2u origin;
            FntBandPlace(&band, bands, &page, &origin);
            const Coord2u dims = page + 1 == layout.pages ? layout.lastDims : layout.fullDims;
            void* levels[1] = {pages[page].data()};
            FontConvert(levels, origin, dims.x, band.m_levelTable, bandDims, 1, c.flags, ramp, 2);
        }

        for (uint32_t p = 0; p < layout.pages; ++p)
        {
            SCOPED_TRACE(testing::Message() << "page " << p);
            const Coord2u dims = p + 1 == layout.pages ? layout.lastDims : layout.fullDims;
            // A one-band page keeps the rows used and a spare row, in steps of 4.
            uint32_t regionHeight = dims.y;
            if (bands == 1)
                regionHeight = std::min(dims.y, 4 * ((uint32_t)(maxRows - minTop) / 4) + 4);
            // Each page here takes a sheet of its own (the first page of two fills one).
            CIGrTextureSheet* sheet = IGrFontPagePoolGetSheet(p);
            ASSERT_TRUE(sheet);
            EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 256u * 256 - dims.x * regionHeight);
            const FntVertex* v = (const FntVertex*)static_cast<CGrGeoset*>(
                                     IGrModelGetPartGeometry(IGrModelFromHandle(model), p))
                                     ->m_data->vertices.Ptr();
            const unsigned x0 = (unsigned)std::lround((v[0].u - 1.0f / 512) * 256);
            const unsigned y0 = (unsigned)std::lround((v[0].v - 1.0f / 512) * 256);
            const uint16_t* texels = (const uint16_t*)IGrTextureSheetGetTextureObject(sheet)->m_data->m_bits[0];
            for (uint32_t y = 0; y < regionHeight; ++y)
                for (uint32_t x = 0; x < dims.x; ++x)
                    ASSERT_EQ(texels[(y0 + y) * 256 + x0 + x], pages[p][(size_t)y * dims.x + x])
                        << "texel " << x << "," << y;
        }
        HandleClose(model);
    }
    HandleClose(font);
}

// A one-band page keeps fewer rows than its band has: building it writes no texel of the sheet
// outside its region.
TEST_F(FntModel, ATrimmedRegionIsAllThatIsWritten)
{
    const HGrFont font = GrFontCreateDefault();
    const uint32_t white = 0xFFFFFFFF;
    HandleClose(GrFontBuildModel(font, u"Hello", 5, 21.0f, {0, 0, 0}, s_noClip, &white, GR_FONT_GLOW));
    CIGrTextureSheet* sheet = IGrFontPagePoolGetSheet(0);
    ASSERT_TRUE(sheet);
    uint16_t* texels = (uint16_t*)IGrTextureSheetGetTextureObject(sheet)->m_data->m_bits[0];
    for (uint32_t i = 0; i < 256 * 256; ++i)
        texels[i] = 0xABCD;
    // The same region again (the sheet is empty): 24 of the band's 32 rows, 64 columns.
    const HGrModel model = GrFontBuildModel(font, u"Hello", 5, 21.0f, {0, 0, 0}, s_noClip, &white, GR_FONT_GLOW);
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 256u * 256 - 64 * 24);
    uint32_t outside = 0, inside = 0;
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            (x < 64 && y < 24 ? inside : outside) += texels[y * 256 + x] == 0xABCD;
    EXPECT_EQ(outside, 256u * 256 - 64 * 24);
    EXPECT_EQ(inside, 0u);
    HandleClose(model);
    HandleClose(font);
}

TEST_F(FntModel, EndFrameDampsBursts)
{
    const HGrFont font = GrFontCreateDefault();
    const uint32_t white = 0xFFFFFFFF;
    const auto build = [&](int n) {
        for (int i = 0; i < n; ++i)
            HandleClose(GrFontBuildModel(font, u"a", 1, 21.0f, {0, 0, 0}, s_noClip, &white, 0));
    };
    // Frames far apart clear the accumulation.
    GrFontEndFrame();
    Advance(200);
    GrFontEndFrame();
    EXPECT_EQ(IGrFontGetAccumulatedBuilds(), 0u);
    struct Step
    {
        int builds;
        uint32_t ms;
        uint32_t accumulated;
    };
    const Step steps[] = {
        {60, 16, 0},   // the first busy frame is ignored
        {60, 16, 59},  // the next adds all its builds, less one for the frame
        {10, 16, 68},
        {0, 16, 67},
        {0, 150, 0},   // more than 100 ms after the last frame
    };
    for (const Step& s : steps)
    {
        build(s.builds);
        Advance(s.ms);
        GrFontEndFrame();
        EXPECT_EQ(IGrFontGetAccumulatedBuilds(), s.accumulated) << s.builds << " builds";
    }
    EXPECT_EQ(IGrFontGetFrameClock(), TimeGetMs());
    HandleClose(font);
}

TEST_F(FntModel, PresentRunsTheFontStep)
{
    const HGrFont font = GrFontCreateDefault();
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(device);
    GrDeviceValidate(device);
    Advance(1234);
    const uint32_t black = 0;
    GrDeviceClear(device, 1, &black);
    GrDevicePresent(device);
    EXPECT_EQ(IGrFontGetFrameClock(), TimeGetMs());
    // A ramp requested once ages out after 6000 presents without a request.
    const uint32_t white = 0xFFFFFFFF;
    HandleClose(GrFontBuildModel(font, u"a", 1, 21.0f, {0, 0, 0}, s_noClip, &white, 0));
    EXPECT_EQ(FntColorGetCount(), 1u);
    for (int i = 0; i < 6001; ++i)
    {
        GrDeviceClear(device, 1, &black);
        GrDevicePresent(device);
    }
    EXPECT_EQ(FntColorGetCount(), 0u);
    HandleClose(device);
    HandleClose(font);
}

} // namespace

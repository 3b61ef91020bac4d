// Text models: a word on one page in a trimmed sheet region, that region written as PNG against
// a golden worked out without the engine (Tools/FntBuiltin/MakeTextGolden.py), a wide line in two
// quads on one page with inset texture coordinates, sheet space returned with the model, and the
// build statistics of the per-present step.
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

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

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
    EXPECT_EQ(differing, 0u) << "of " << golden.width * golden.height << " texels";
    if (differing)
        PngWriteRgba("HelloShadow.png", written); // beside the test, to look at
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

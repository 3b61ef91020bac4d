#include "Tests/Engine/Gr/Img/ImgFileTestUtil.h"

#include <stb_image.h>

namespace
{

const TestCodec s_bmp = {"bmp", ImgBmpProbe, ImgBmpRead, ImgBmpWrite};
const TestCodec s_rle = {"rle", ImgBmpProbe, ImgBmpRead, ImgBmpWriteRle};

// The bytes of the RLE8 data of a written P 8 image of one row per entry of `rows`, top first.
std::vector<uint8_t> RleOf(const std::vector<std::vector<uint8_t>>& rows)
{
    const Coord2u dims = {(uint32_t)rows[0].size(), (uint32_t)rows.size()};
    TestImg img(GR_FORMAT_P8, dims, 1, true);
    for (unsigned y = 0; y < dims.y; ++y)
        memcpy(img.Level() + y * dims.x, rows[y].data(), dims.x);
    for (unsigned i = 0; i < 256; ++i)
        img.palette[i] = 0xFF000000u | i;
    TArray<uint8_t> array;
    EXPECT_TRUE(ImgBmpWriteRle(img.bits, img.palette, GR_FORMAT_P8, dims, 1, &array));
    std::vector<uint8_t> file = TestBytes(array);
    if (Le32(file, 30) != 1)
        return {};
    return std::vector<uint8_t>(file.begin() + Le32(file, 10), file.end());
}

// A P 8 BMP file around the given RLE8 data.
std::vector<uint8_t> RleFile(Coord2u dims, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f(1078, 0);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&f[at], &v, 4); };
    f[0] = 'B';
    f[1] = 'M';
    put32(10, 1078);
    put32(14, 40);
    put32(18, dims.x);
    put32(22, dims.y);
    f[26] = 1;
    f[28] = 8;
    put32(30, 1);
    put32(34, (uint32_t)data.size());
    put32(46, 256);
    f.insert(f.end(), data.begin(), data.end());
    put32(2, (uint32_t)f.size());
    return f;
}

} // namespace

TEST(ImgBmp, EveryWrittenFormatReadsBackExactly)
{
    struct Case
    {
        unsigned format;
        Coord2u dims;
        const TestCodec* codec;
    };
    const Case cases[] = {
        {GR_FORMAT_RGB888, {5, 3}, &s_bmp},   {GR_FORMAT_RGB555, {7, 4}, &s_bmp},
        {GR_FORMAT_XRGB8888, {3, 3}, &s_bmp}, {GR_FORMAT_RGB565, {9, 2}, &s_bmp},
        {GR_FORMAT_BGR888, {6, 5}, &s_bmp},   {GR_FORMAT_P8, {13, 7}, &s_bmp},
        {GR_FORMAT_P8, {13, 7}, &s_rle},      {GR_FORMAT_RGB888, {1, 1}, &s_rle},
    };
    for (const Case& c : cases)
    {
        TestImg img(c.format, c.dims, 1, c.format == GR_FORMAT_P8);
        img.FillRandom(c.format * 31 + c.dims.x);
        if (c.format == GR_FORMAT_RGB555) // the top bit is not part of the format
            for (size_t i = 0; i < img.LevelBytes(0); i += 2)
                img.Level()[i + 1] &= 0x7F;
        if (c.format == GR_FORMAT_XRGB8888) // the fourth byte is not kept
            for (size_t i = 3; i < img.LevelBytes(0); i += 4)
                img.Level()[i] = 0;
        TestImg back;
        TestRoundTrip(*c.codec, img, &back);
        SCOPED_TRACE(TestFmtName(c.format));
        if (c.format == GR_FORMAT_XRGB8888)
            for (size_t i = 3; i < back.LevelBytes(0); i += 4)
                back.Level()[i] = 0;
        TestExpectSameLevels(img, back);
        if (img.palette)
        {
            for (unsigned i = 0; i < 256; ++i)
                EXPECT_EQ(back.palette[i], img.palette[i] | 0xFF000000u);
        }
    }
}

TEST(ImgBmp, WrittenFilesDecodeAlikeWithStbImage)
{
    for (unsigned format : {GR_FORMAT_RGB888, GR_FORMAT_RGB555, GR_FORMAT_XRGB8888, GR_FORMAT_RGB565,
                            GR_FORMAT_P8})
    {
        SCOPED_TRACE(TestFmtName(format));
        const Coord2u dims = {11, 6};
        TestImg img(format, dims, 1, format == GR_FORMAT_P8);
        img.FillRandom(format + 5);
        TArray<uint8_t> array;
        ASSERT_TRUE(ImgBmpWrite(img.bits, img.palette, format, dims, 1, &array));
        std::vector<uint8_t> f = TestBytes(array);
        // This stb_image wants the rows of a file without colour table right after the headers:
        // close the alignment gap (the rows themselves are what is compared).
        const size_t headers = format == GR_FORMAT_P8 ? 1078 : Le32(f, 30) == 3 ? 66 : 54;
        if (format != GR_FORMAT_P8)
        {
            f.erase(f.begin() + headers, f.begin() + Le32(f, 10));
            const uint32_t size = (uint32_t)f.size(), offset = (uint32_t)headers;
            memcpy(&f[2], &size, 4);
            memcpy(&f[10], &offset, 4);
        }
        int w, h, n;
        stbi_uc* rgba = stbi_load_from_memory(f.data(), (int)f.size(), &w, &h, &n, 4);
        ASSERT_TRUE(rgba) << stbi_failure_reason();
        ASSERT_EQ(w, 11);
        ASSERT_EQ(h, 6);
        // Ours as ARGB 8888 through the converters, then compared channel by channel.
        TestImg argb(GR_FORMAT_ARGB8888, dims);
        ASSERT_TRUE(ImgBltLevels(argb.bits, nullptr, GR_FORMAT_ARGB8888, nullptr, img.bits, img.palette,
                                 format, nullptr, dims, 1, 0, nullptr));
        const uint32_t* ours = (const uint32_t*)argb.Level();
        for (unsigned i = 0; i < dims.x * dims.y; ++i)
        {
            const uint32_t theirs = (uint32_t)rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
            ASSERT_EQ(ours[i] & 0xFFFFFF, theirs) << "texel " << i;
        }
        stbi_image_free(rgba);
    }
}

TEST(ImgBmp, Plain24BitLayout)
{
    TestImg img(GR_FORMAT_RGB888, {3, 2});
    for (unsigned i = 0; i < 18; ++i)
        img.Level()[i] = (uint8_t)(i + 1);
    TArray<uint8_t> array;
    ASSERT_TRUE(ImgBmpWrite(img.bits, nullptr, GR_FORMAT_RGB888, {3, 2}, 1, &array));
    const std::vector<uint8_t> f = TestBytes(array);
    ASSERT_EQ(f.size(), 80u);
    EXPECT_EQ(Le32(f, 2), 80u);
    EXPECT_EQ(Le32(f, 10), 56u);
    EXPECT_EQ(Le32(f, 34), 24u);
    EXPECT_EQ(Le32(f, 30), 0u);
    // Bottom row first, each padded to 12 bytes.
    const uint8_t expect[24] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0,
                                1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0};
    EXPECT_EQ(0, memcmp(&f[56], expect, 24));
}

TEST(ImgBmp, ThirtyTwoBitRgbLoadsThreeBytesPerTexel)
{
    // 2 x 1, BI_RGB, 32 bits: texels (1,2,3,4) and (5,6,7,8).
    std::vector<uint8_t> f(62, 0);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&f[at], &v, 4); };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, 62);
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 1);
    f[26] = 1;
    f[28] = 32;
    for (unsigned i = 0; i < 8; ++i)
        f[54 + i] = (uint8_t)(i + 1);
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgBmpProbe(f.data(), f.size(), &format, &dims, &levels));
    EXPECT_EQ(format, GR_FORMAT_RGB888);
    TestImg img(format, dims);
    ASSERT_TRUE(ImgBmpRead(f.data(), f.size(), format, dims, 1, img.bits, nullptr));
    const uint8_t expect[6] = {1, 2, 3, 5, 6, 7};
    EXPECT_EQ(0, memcmp(img.Level(), expect, 6));

    put32(2, 63); // bfSize no longer the byte count
    EXPECT_FALSE(ImgBmpProbe(f.data(), f.size(), &format, &dims, &levels));
}

TEST(ImgBmp, Rle8CodesRunsGroupsAndRowEnds)
{
    struct Case
    {
        std::vector<std::vector<uint8_t>> rows;
        std::vector<uint8_t> coded;
    };
    std::vector<uint8_t> wide(300, 7);
    wide[299] = 7;
    const Case cases[] = {
        // 300 equal texels: runs of 255 and 45.
        {{wide}, {255, 7, 45, 7, 0, 1}},
        // Rows go bottom first: four distinct values on the top row make an absolute group before
        // the run, and the end of the bitmap follows.
        {{{1, 2, 3, 4, 9, 9, 9, 9}, std::vector<uint8_t>(8, 7), std::vector<uint8_t>(8, 7)},
         {8, 7, 0, 0, 8, 7, 0, 0, 0, 4, 1, 2, 3, 4, 4, 9, 0, 1}},
        // Two literals before a run of four: runs of one, then the run.
        {{{1, 2, 9, 9, 9, 9}}, {1, 1, 1, 2, 4, 9, 0, 1}},
        // Two rows, bottom row first; an odd group is padded.
        {{{5, 5, 5, 5, 5}, {1, 2, 3, 8, 8}}, {0, 5, 1, 2, 3, 8, 8, 0, 0, 0, 5, 5, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RleOf(c.rows), c.coded);
}

TEST(ImgBmp, RleIsWrittenOnlyWhenSmaller)
{
    // Distinct texels cost more coded than plain.
    TestImg img(GR_FORMAT_P8, {8, 2}, 1, true);
    for (unsigned i = 0; i < 16; ++i)
        img.Level()[i] = (uint8_t)(i * 17);
    TArray<uint8_t> array;
    ASSERT_TRUE(ImgBmpWriteRle(img.bits, img.palette, GR_FORMAT_P8, {8, 2}, 1, &array));
    const std::vector<uint8_t> f = TestBytes(array);
    EXPECT_EQ(Le32(f, 30), 0u);
    EXPECT_EQ(Le32(f, 10), 1080u);
    EXPECT_EQ(f.size(), 1080u + 16);
}

TEST(ImgBmp, Rle8EarlyRowAndBitmapEndsFillWithFF)
{
    const Coord2u dims = {4, 3};
    // Bottom row: 2 texels then end of line; middle row: one texel then end of bitmap.
    const std::vector<uint8_t> f = RleFile(dims, {2, 9, 0, 0, 1, 5, 0, 1});
    unsigned format, levels;
    Coord2u d;
    ASSERT_TRUE(ImgBmpProbe(f.data(), f.size(), &format, &d, &levels));
    TestImg img(GR_FORMAT_P8, dims, 1, true);
    ASSERT_TRUE(ImgBmpRead(f.data(), f.size(), format, d, 1, img.bits, img.palette));
    const uint8_t expect[12] = {0xFF, 0xFF, 0xFF, 0xFF, 5, 0xFF, 0xFF, 0xFF, 9, 9, 0xFF, 0xFF};
    EXPECT_EQ(0, memcmp(img.Level(), expect, 12));

    // A delta writes zeros and drawing goes on where it lands; texels past the end of a row that
    // was not closed by an end-of-line code are dropped until that code.
    const std::vector<uint8_t> g = RleFile(dims, {0, 2, 1, 1, 6, 3, 0, 0, 4, 4, 0, 1});
    ASSERT_TRUE(ImgBmpRead(g.data(), g.size(), format, d, 1, img.bits, img.palette));
    const uint8_t expect2[12] = {4, 4, 4, 4, 0, 3, 3, 3, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(img.Level(), expect2, 12));
}

TEST(ImgBmp, HostileFilesAreRefusedWithoutFault)
{
    // A stream that ends before the image is complete, and dims no file of this size could fill.
    const std::vector<uint8_t> shortStream = RleFile({4, 3}, {2, 9, 0, 0});
    unsigned format, levels;
    Coord2u d;
    ASSERT_TRUE(ImgBmpProbe(shortStream.data(), shortStream.size(), &format, &d, &levels));
    TestImg img(GR_FORMAT_P8, d, 1, true);
    EXPECT_FALSE(ImgBmpRead(shortStream.data(), shortStream.size(), format, d, 1, img.bits, img.palette));
    const std::vector<uint8_t> huge = RleFile({30000, 30000}, {0, 1});
    EXPECT_FALSE(ImgBmpProbe(huge.data(), huge.size(), &format, &d, &levels));
    // An info header that claims more bytes than the file holds after the file header.
    std::vector<uint8_t> cut = RleFile({2, 2}, {});
    cut.resize(44);
    const uint32_t size = 44;
    memcpy(&cut[2], &size, 4);
    uint8_t* exact = (uint8_t*)MemAlloc(cut.size(), 0, __FILE__, __LINE__);
    memcpy(exact, cut.data(), cut.size());
    EXPECT_FALSE(ImgBmpProbe(exact, cut.size(), &format, &d, &levels));
    MemFree(exact);

    for (const TestCodec* codec : {&s_bmp, &s_rle})
        for (unsigned format2 : {GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_P8})
        {
            TestImg src(format2, {9, 5}, 1, format2 == GR_FORMAT_P8);
            src.FillRandom(3);
            if (format2 == GR_FORMAT_P8)
                memset(src.Level(), 4, 20);
            TArray<uint8_t> array;
            ASSERT_TRUE(codec->write(src.bits, src.palette, format2, src.dims, 1, &array));
            TestHostileVariants(*codec, TestBytes(array));
        }
}

TEST(ImgBmp, WriterRefusesAlphaAndMoreLevels)
{
    TestImg img(GR_FORMAT_ARGB8888, {4, 4}, 2);
    TArray<uint8_t> array;
    EXPECT_FALSE(ImgBmpWrite(img.bits, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, &array));
    TestImg rgb(GR_FORMAT_RGB888, {4, 4}, 2);
    EXPECT_FALSE(ImgBmpWrite(rgb.bits, nullptr, GR_FORMAT_RGB888, {4, 4}, 2, &array));
    TestImg dxt(GR_FORMAT_DXT1, {4, 4});
    EXPECT_FALSE(ImgBmpWrite(dxt.bits, nullptr, GR_FORMAT_DXT1, {4, 4}, 1, &array));
}

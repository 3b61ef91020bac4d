#include "Tests/Engine/Gr/Img/ImgFileTestUtil.h"

namespace
{

const TestCodec s_pcx = {"pcx", ImgPcxProbe, ImgPcxRead, ImgPcxWrite};
const TestCodec s_dcx = {"dcx", ImgDcxProbe, ImgDcxRead, ImgDcxWrite};

// The coded scan lines of a written one-row L 8 image.
std::vector<uint8_t> CodedLine(const std::vector<uint8_t>& row)
{
    TestImg img(GR_FORMAT_L8, {(uint32_t)row.size(), 1});
    memcpy(img.Level(), row.data(), row.size());
    TArray<uint8_t> array;
    EXPECT_TRUE(ImgPcxWrite(img.bits, nullptr, GR_FORMAT_L8, img.dims, 1, &array));
    return std::vector<uint8_t>(array.Ptr() + 128, array.Ptr() + array.Count() - 769);
}

} // namespace

TEST(ImgPcx, EveryWrittenFormatReadsBackExactly)
{
    for (unsigned format : {GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8})
    {
        SCOPED_TRACE(TestFmtName(format));
        TestImg img(format, {67, 5}, 1, format == GR_FORMAT_P8);
        img.FillRandom(format);
        memset(img.Level() + 10, 0xC7, 100); // runs, some of bytes that need a run code
        TestImg back;
        std::vector<uint8_t> file;
        TestRoundTrip(s_pcx, img, &back, &file);
        TestExpectSameLevels(img, back);
        if (img.palette)
        {
            for (unsigned i = 0; i < 256; ++i)
                EXPECT_EQ(back.palette[i], img.palette[i] | 0xFF000000u);
        }
        EXPECT_EQ(file[68], format == GR_FORMAT_L8 ? 2 : 1);
    }
}

TEST(ImgPcx, WrittenFilesDecodeAlikeWithImageMagick)
{
    const std::string tool = TestImageMagick();
    if (tool.empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    for (unsigned format : {GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8})
    {
        SCOPED_TRACE(TestFmtName(format));
        const Coord2u dims = {9, 5};
        TestImg img(format, dims, 1, format == GR_FORMAT_P8);
        img.FillRandom(format + 1);
        memset(img.Level(), 0xD0, 12);
        TArray<uint8_t> array;
        ASSERT_TRUE(ImgPcxWrite(img.bits, img.palette, format, dims, 1, &array));
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(TestMagickDecode(tool, TestBytes(array), "pcx", dims.x, dims.y, &rgba));
        for (unsigned i = 0; i < dims.x * dims.y; ++i)
        {
            uint32_t ours;
            if (format == GR_FORMAT_RGB888)
                ours = img.Level()[3 * i + 2] << 16 | img.Level()[3 * i + 1] << 8 | img.Level()[3 * i];
            else if (format == GR_FORMAT_L8)
                ours = img.Level()[i] * 0x010101u;
            else
                ours = img.palette[img.Level()[i]] & 0xFFFFFF;
            const uint32_t theirs = (uint32_t)rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
            ASSERT_EQ(ours, theirs) << "texel " << i;
        }
    }
}

TEST(ImgPcx, RunsStayWithinTheirPlaneLine)
{
    struct Case
    {
        std::vector<uint8_t> row;
        std::vector<uint8_t> coded;
    };
    const Case cases[] = {
        {std::vector<uint8_t>(64, 5), {0xFF, 5, 5}}, // 63, then a single byte below 192
        {{200}, {0xC1, 200}},                        // a single byte of 192 or more
        {{1, 2, 2, 3}, {1, 0xC2, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodedLine(c.row), c.coded);

    // A 3 x 1 RGB 888 image: bytes per line 3 and three plane lines, red, green, blue.
    TestImg rgb(GR_FORMAT_RGB888, {3, 1});
    const uint8_t texels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // blue, green, red each
    memcpy(rgb.Level(), texels, 9);
    TArray<uint8_t> array;
    ASSERT_TRUE(ImgPcxWrite(rgb.bits, nullptr, GR_FORMAT_RGB888, {3, 1}, 1, &array));
    std::vector<uint8_t> f = TestBytes(array);
    EXPECT_EQ(f[66], 3);
    EXPECT_EQ(f[65], 3);
    const std::vector<uint8_t> lines = {3, 6, 9, 2, 5, 8, 1, 4, 7};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.end()), lines);

    // A run code of 5 at the start of a 3-byte line fills it; the next line starts afresh.
    f.resize(128);
    f.insert(f.end(), {0xC5, 0x11, 0xC3, 0x22, 0xC3, 0x33});
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgPcxProbe(f.data(), f.size(), &format, &dims, &levels));
    TestImg img(format, dims);
    ASSERT_TRUE(ImgPcxRead(f.data(), f.size(), format, dims, 1, img.bits, nullptr));
    const uint8_t expect[9] = {0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11};
    EXPECT_EQ(0, memcmp(img.Level(), expect, 9));

    // Bytes per line above the width is refused.
    f[66] = 4;
    EXPECT_FALSE(ImgPcxProbe(f.data(), f.size(), &format, &dims, &levels));
}

TEST(ImgPcx, PaletteFooterDecidesTheFormat)
{
    TestImg grey(GR_FORMAT_L8, {4, 4});
    grey.FillRandom(3);
    TArray<uint8_t> array;
    ASSERT_TRUE(ImgPcxWrite(grey.bits, nullptr, GR_FORMAT_L8, {4, 4}, 1, &array));
    std::vector<uint8_t> f = TestBytes(array);
    const size_t footer = f.size() - 769;
    EXPECT_EQ(f[footer], 12);
    EXPECT_EQ(f[footer + 1 + 3 * 100], 100); // the grey ramp
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgPcxProbe(f.data(), f.size(), &format, &dims, &levels));
    EXPECT_EQ(format, GR_FORMAT_L8);
    // As a 256-colour file it needs the footer marker.
    f[68] = 1;
    ASSERT_TRUE(ImgPcxProbe(f.data(), f.size(), &format, &dims, &levels));
    EXPECT_EQ(format, GR_FORMAT_P8);
    f[footer] = 0;
    EXPECT_FALSE(ImgPcxProbe(f.data(), f.size(), &format, &dims, &levels));
}

TEST(ImgDcx, PagesHoldTheMipChain)
{
    TestImg img(GR_FORMAT_P8, {4, 4}, 3, true);
    img.FillRandom(6);
    TestImg back;
    std::vector<uint8_t> f;
    TestRoundTrip(s_dcx, img, &back, &f);
    TestExpectSameLevels(img, back);
    // Magic, three offsets and the zero entry: 20 bytes before the first page.
    EXPECT_EQ(Le32(f, 0), 987654321u);
    EXPECT_EQ(Le32(f, 4), 20u);
    EXPECT_EQ(Le32(f, 16), 0u);
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgPcxProbe(&f[Le32(f, 12)], f.size() - Le32(f, 12), &format, &dims, &levels));
    EXPECT_EQ(dims.x, 1u);

    // A second page that is not half the first is refused.
    TestImg wrong(GR_FORMAT_P8, {4, 4}, 1, true);
    TArray<uint8_t> page;
    ASSERT_TRUE(ImgPcxWrite(wrong.bits, wrong.palette, GR_FORMAT_P8, {4, 4}, 1, &page));
    std::vector<uint8_t> bad(f.begin(), f.begin() + Le32(f, 8));
    const uint32_t end = (uint32_t)bad.size() + page.Count();
    bad.insert(bad.end(), page.Ptr(), page.Ptr() + page.Count());
    memcpy(&bad[12], &end, 4);
    bad.insert(bad.end(), f.begin() + Le32(f, 12), f.end());
    EXPECT_FALSE(ImgDcxProbe(bad.data(), bad.size(), &format, &dims, &levels));

    // A one-page file whose page starts past the end of the data.
    std::vector<uint8_t> past(f.begin(), f.begin() + 12);
    const uint32_t beyond = 13, zero = 0;
    memcpy(&past[4], &beyond, 4);
    memcpy(&past[8], &zero, 4);
    EXPECT_FALSE(ImgDcxProbe(past.data(), past.size(), &format, &dims, &levels));
}

TEST(ImgDcx, ThousandTwentyFourPagesAtMost)
{
    TestImg img(GR_FORMAT_L8, {1, 1});
    std::vector<void*> table(1025, img.bits[0]);
    TArray<uint8_t> array(0x10000); // the growth chunk the image entry points give
    EXPECT_FALSE(ImgDcxWrite(table.data(), nullptr, GR_FORMAT_L8, {1, 1}, 1025, &array));
    array.SetCount(0);
    ASSERT_TRUE(ImgDcxWrite(table.data(), nullptr, GR_FORMAT_L8, {1, 1}, 1024, &array));
    const std::vector<uint8_t> f = TestBytes(array);
    EXPECT_EQ(Le32(f, 4), 4u + 4 * 1024); // no zero entry after the offsets
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgDcxProbe(f.data(), f.size(), &format, &dims, &levels));
    // Pages past the full chain have no level to go to: a 1 x 1 image has one.
    EXPECT_EQ(levels, 1u);
}

TEST(ImgPcx, HostileFilesAreRefusedWithoutFault)
{
    for (unsigned format : {GR_FORMAT_RGB888, GR_FORMAT_P8})
    {
        TestImg img(format, {13, 6}, 1, format == GR_FORMAT_P8);
        img.FillRandom(5);
        memset(img.Level(), 0xF0, 30);
        TArray<uint8_t> array;
        ASSERT_TRUE(ImgPcxWrite(img.bits, img.palette, format, img.dims, 1, &array));
        TestHostileVariants(s_pcx, TestBytes(array));
    }
    TestImg chain(GR_FORMAT_L8, {8, 8}, 4);
    chain.FillRandom(1);
    TArray<uint8_t> array;
    ASSERT_TRUE(ImgDcxWrite(chain.bits, nullptr, GR_FORMAT_L8, {8, 8}, 4, &array));
    TestHostileVariants(s_dcx, TestBytes(array));
    // A wide image of a few coded bytes could never be filled.
    TestImg one(GR_FORMAT_RGB888, {1, 1});
    ASSERT_TRUE(ImgPcxWrite(one.bits, nullptr, GR_FORMAT_RGB888, {1, 1}, 1, &array));
    std::vector<uint8_t> f = TestBytes(array);
    f[8] = f[9] = 0xFE;  // xmax
    f[66] = 0xFF; // bytes per line: xmax + 1
    f[67] = 0xFE;
    unsigned format, levels;
    Coord2u dims;
    EXPECT_FALSE(ImgPcxProbe(f.data(), f.size(), &format, &dims, &levels));
}

/*
 * Checks the PSD probe, read and write functions from three sides: images written and read back,
 * the same bytes decoded by stb_image, and files assembled byte by byte. RgbFile builds those
 * hand-made files, raw or PackBits, so that tests can patch header bytes at fixed offsets and
 * reach inputs such as a fifth channel. In the direct reading tests ImgPsdProbe runs first,
 * because its format and size are what the target image is made from before ImgPsdRead fills it.
 */
#include "Tests/Engine/Gr/Img/ImgFileTestUtil.h"
#include "Tests/Support/FileBytes.h"

#include <stb_image.h>

namespace
{

// Bundles the functions under test so that the shared round-trip and damaged-file helpers can run
// them.
const TestCodec s_psd = {"psd", ImgPsdProbe, ImgPsdRead, ImgPsdWrite};

// Appends the low 16 bits of v, high byte first, as PSD stores its numbers; 0x0300 becomes 03 00.
void PutBe16(std::vector<uint8_t>* f, unsigned v)
{
    f->push_back((uint8_t)(v >> 8));
    f->push_back((uint8_t)v);
}
// The high half goes first, so 0x00000300 becomes 00 00 03 00.
void PutBe32(std::vector<uint8_t>* f, uint32_t v)
{
    PutBe16(f, v >> 16);
    PutBe16(f, v & 0xFFFF);
}

// A PSD of mode 3 with the given channels; raw planes or PackBits rows of literal runs only.
std::vector<uint8_t> RgbFile(unsigned channels, Coord2u dims, const std::vector<std::vector<uint8_t>>& planes,
                             bool rle)
{
    // The fields written from here to the compression code take 40 bytes whatever the arguments
    // are. Tests rely on that: the low byte of the mode is at 25, that of the compression code at
    // 39, and pixel data starts at 40.
    std::vector<uint8_t> f = {'8', 'B', 'P', 'S'};
    PutBe16(&f, 1);
    f.insert(f.end(), 6, 0);
    PutBe16(&f, channels);
    PutBe32(&f, dims.y);
    PutBe32(&f, dims.x);
    PutBe16(&f, 8);
    PutBe16(&f, 3);
    // Three empty sections, each just a zero length: colour-mode data, image resources, layers and
    // masks.
    PutBe32(&f, 0);
    PutBe32(&f, 0);
    PutBe32(&f, 0);
    PutBe16(&f, rle ? 1 : 0);
    if (!rle)
    {
        for (const auto& p : planes)
            f.insert(f.end(), p.begin(), p.end());
        return f;
    }
    // Each row as literal runs of at most 3 bytes (the code byte is the count less one).
    std::vector<uint8_t> rows;
    // Coded rows gather in a separate buffer while their byte counts go straight into f, because
    // PSD puts the counts for all rows of all channels ahead of the first coded row.
    for (const auto& p : planes)
        for (unsigned y = 0; y < dims.y; ++y)
        {
            unsigned bytes = 0;
            for (unsigned x = 0; x < dims.x; x += 3)
            {
                // The last run takes what is left. A row of 5 texels gives runs of 3 and 2, coded
                // as 2 a b c 1 d e, so its byte count is 4 + 3 = 7.
                const unsigned n = dims.x - x < 3 ? dims.x - x : 3;
                rows.push_back((uint8_t)(n - 1));
                rows.insert(rows.end(), p.begin() + y * dims.x + x, p.begin() + y * dims.x + x + n);
                bytes += n + 1;
            }
            PutBe16(&f, bytes);
        }
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

} // namespace

TEST(ImgPsd, EveryWrittenFormatReadsBackExactly)
{
    for (unsigned format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8})
    {
        SCOPED_TRACE(TestFmtName(format));
        TestImg img(format, {21, 10}, 1, format == GR_FORMAT_P8);
        img.FillRandom(format);
        TestImg back;
        TestRoundTrip(s_psd, img, &back);
        TestExpectSameLevels(img, back);
        if (img.palette)
        {
            // The palette comes back opaque whatever alpha it had, so the expected entry has its
            // alpha forced to 255.
            for (unsigned i = 0; i < 256; ++i)
                EXPECT_EQ(back.palette[i], img.palette[i] | 0xFF000000u);
        }
    }
}

TEST(ImgPsd, WrittenFilesDecodeAlikeWithStbImage)
{
    for (unsigned format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888})
    {
        const Coord2u dims = {9, 4};
        TestImg img(format, dims);
        img.FillRandom(format + 2);
        // stb_image takes the merged image of a file with alpha as matted against white and
        // removes the matte from partly transparent texels: keep alpha to 0 and 255.
        if (format == GR_FORMAT_ARGB8888)
            for (unsigned i = 3; i < img.LevelBytes(0); i += 4)
                img.Level()[i] = (img.Level()[i] & 1) ? 255 : 0;
        TArray<uint8_t> array;
        ASSERT_TRUE(ImgPsdWrite(img.bits, nullptr, format, dims, 1, &array));
        int w, h, n;
        // Asking for 4 components gives RGBA even for a three-channel file, with alpha filled in
        // as 255. The buffer belongs to the caller and goes back through stbi_image_free.
        stbi_uc* rgba = stbi_load_from_memory(array.Ptr(), (int)array.Count(), &w, &h, &n, 4);
        ASSERT_TRUE(rgba) << stbi_failure_reason();
        const unsigned bpp = ImgFmtGetBitCount(format) / 8;
        for (unsigned i = 0; i < dims.x * dims.y; ++i)
        {
            // Our texels lie in memory as blue, green, red and then alpha, while stb_image gives
            // red first, hence t[2] against byte 0.
            const uint8_t* t = img.Level() + i * bpp;
            ASSERT_EQ(rgba[4 * i], t[2]) << i;
            ASSERT_EQ(rgba[4 * i + 1], t[1]) << i;
            ASSERT_EQ(rgba[4 * i + 2], t[0]) << i;
            ASSERT_EQ(rgba[4 * i + 3], bpp == 4 ? t[3] : 255) << i;
        }
        stbi_image_free(rgba);
    }
}

// Files that ImageMagick wrote with `convert ... -depth 8 -compress RLE`: it ends every PackBits
// row with a 0x80 code byte. Alpha is kept to 0 and 255 (see above).
TEST(ImgPsd, PackBitsFilesOfAnotherWriterReadAsStbImageReadsThem)
{
    for (const char* name : {"PackBitsRgb.psd", "PackBitsRgba.psd"})
    {
        SCOPED_TRACE(name);
        const std::string f = ReadFileBytes(std::string(VY_TEST_DATA_DIR) + "/" + name);
        ASSERT_FALSE(f.empty());
        unsigned format, levels;
        Coord2u dims;
        ASSERT_TRUE(ImgPsdProbe(f.data(), f.size(), &format, &dims, &levels));
        TestImg img(format, dims);
        ASSERT_TRUE(ImgPsdRead(f.data(), f.size(), format, dims, 1, img.bits, nullptr));
        int w, h, n;
        stbi_uc* rgba = stbi_load_from_memory((const stbi_uc*)f.data(), (int)f.size(), &w, &h, &n, 4);
        ASSERT_TRUE(rgba) << stbi_failure_reason();
        ASSERT_EQ((unsigned)w, dims.x);
        ASSERT_EQ((unsigned)h, dims.y);
        const unsigned bpp = ImgFmtGetBitCount(format) / 8;
        unsigned clear = 0;
        for (unsigned i = 0; i < dims.x * dims.y; ++i)
        {
            const uint8_t* t = img.Level() + i * bpp;
            ASSERT_EQ(rgba[4 * i], t[2]) << i;
            ASSERT_EQ(rgba[4 * i + 1], t[1]) << i;
            ASSERT_EQ(rgba[4 * i + 2], t[0]) << i;
            ASSERT_EQ(rgba[4 * i + 3], bpp == 4 ? t[3] : 255) << i;
            clear += rgba[4 * i + 3] == 0;
        }
        // Guards the alpha comparison against passing emptily: the file with alpha must hold some
        // fully transparent texels, and the one without must hold none.
        EXPECT_EQ(clear != 0, bpp == 4);
        stbi_image_free(rgba);
    }
}

TEST(ImgPsd, WrittenSizesAndHeaders)
{
    TestImg argb(GR_FORMAT_ARGB8888, {2, 2});
    const uint8_t texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    memcpy(argb.Level(), texels, 16);
    TArray<uint8_t> array;
    ASSERT_TRUE(ImgPsdWrite(argb.bits, nullptr, GR_FORMAT_ARGB8888, {2, 2}, 1, &array));
    // 26 bytes of header, three 4-byte section lengths and a 2-byte compression code make 40; four
    // planes of 4 bytes add 16.
    ASSERT_EQ(array.Count(), 56u);
    EXPECT_EQ(array[13], 4); // channels
    EXPECT_EQ(array[25], 3); // mode
    // Planes red, green, blue, alpha.
    const uint8_t planes[16] = {3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 4, 8, 12, 16};
    EXPECT_EQ(0, memcmp(array.Ptr() + 40, planes, 16));

    TestImg p8(GR_FORMAT_P8, {2, 2}, 1, true);
    p8.FillRandom(1);
    p8.palette[0] = 0x00112233; // the palette's alpha is not stored
    ASSERT_TRUE(ImgPsdWrite(p8.bits, p8.palette, GR_FORMAT_P8, {2, 2}, 1, &array));
    // The same 40 bytes, 768 for 256 palette entries of 3 bytes, and one index byte for each of
    // the 4 texels.
    EXPECT_EQ(array.Count(), 812u);
    EXPECT_EQ(array[25], 2);
    EXPECT_EQ(array[28], 3); // colour-mode length 0x300
    TestImg back;
    TestRoundTrip(s_psd, p8, &back);
    EXPECT_EQ(back.palette[0], 0xFF112233u);

    // The PSD writer refuses this 16-bit format, but the raw writer takes it and stores only
    // texels: 4 * 4 * 2 = 32 bytes. The raw writer in turn refuses a paletted image.
    TestImg rgb565(GR_FORMAT_RGB565, {4, 4});
    EXPECT_FALSE(ImgPsdWrite(rgb565.bits, nullptr, GR_FORMAT_RGB565, {4, 4}, 1, &array));
    ASSERT_TRUE(ImgRawWrite(rgb565.bits, nullptr, GR_FORMAT_RGB565, {4, 4}, 1, &array));
    EXPECT_EQ(array.Count(), 32u);
    EXPECT_FALSE(ImgRawWrite(p8.bits, p8.palette, GR_FORMAT_P8, {2, 2}, 1, &array));
}

TEST(ImgPsd, ChannelCountsAndPackBitsRows)
{
    const Coord2u dims = {5, 3};
    std::vector<std::vector<uint8_t>> planes(5, std::vector<uint8_t>(15));
    // Channel c holds c * 40 to c * 40 + 14, so no value occurs twice and a swapped channel or
    // shifted texel shows up. The fifth plane, 160 to 174, must not appear in the result.
    for (unsigned c = 0; c < 5; ++c)
        for (unsigned i = 0; i < 15; ++i)
            planes[c][i] = (uint8_t)(c * 40 + i);
    unsigned format, levels;
    Coord2u d;
    // Five channels: ARGB 8888 from the first four; raw and coded forms give the same image.
    for (bool rle : {false, true})
    {
        const std::vector<uint8_t> f = RgbFile(5, dims, planes, rle);
        ASSERT_TRUE(ImgPsdProbe(f.data(), f.size(), &format, &d, &levels));
        EXPECT_EQ(format, GR_FORMAT_ARGB8888);
        TestImg img(format, d);
        ASSERT_TRUE(ImgPsdRead(f.data(), f.size(), format, d, 1, img.bits, nullptr));
        for (unsigned i = 0; i < 15; ++i)
        {
            const uint8_t* t = img.Level() + 4 * i;
            EXPECT_EQ(t[2], planes[0][i]);
            EXPECT_EQ(t[1], planes[1][i]);
            EXPECT_EQ(t[0], planes[2][i]);
            EXPECT_EQ(t[3], planes[3][i]);
        }
    }
    // Mode 3 needs at least the three colour channels.
    const std::vector<uint8_t> two = RgbFile(2, dims, {planes[0], planes[1]}, false);
    EXPECT_FALSE(ImgPsdProbe(two.data(), two.size(), &format, &d, &levels));
    std::vector<uint8_t> indexed = RgbFile(3, dims, {planes[0], planes[1], planes[2]}, false);
    // Turns the mode into indexed colour, which does not go with three channels and an empty
    // colour table.
    indexed[25] = 2;
    EXPECT_FALSE(ImgPsdProbe(indexed.data(), indexed.size(), &format, &d, &levels));
}

// A 0x80 code byte repeats the next byte 129 times inside a row and stands for nothing as the
// row's last code byte.
TEST(ImgPsd, PackBitsCode0x80)
{
    const Coord2u dims = {130, 1};
    // With no planes and no coding this is just the 40 header bytes, to which each case appends
    // its own counts and rows.
    const std::vector<uint8_t> header = RgbFile(3, dims, {}, false);
    struct Case
    {
        std::vector<uint8_t> row;
        bool read;
    };
    // A code byte above 0x80 repeats the next byte 257 - code times, and 0x80 treated alike gives
    // 129. The first row is thus 129 sevens and a literal run of one 9, exactly 130 texels.
    const Case cases[] = {
        {{0x80, 7, 0x00, 9}, true},
        {{0x80, 7, 0x00, 9, 0x80}, true},
        {{0x80, 7, 0x80}, false},          // the last 0x80 fills nothing: 129 of 130 texels
        {{0x80, 7, 0x80, 0x00, 9}, false}, // inside the row 0x80 repeats the 0x00 past the row
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.row));
        std::vector<uint8_t> f = header;
        // Switches the compression code from raw to PackBits.
        f[39] = 1;
        // One row in each of three channels: three byte counts, then the same coded row three
        // times.
        for (unsigned ch = 0; ch < 3; ++ch)
            PutBe16(&f, (unsigned)c.row.size());
        for (unsigned ch = 0; ch < 3; ++ch)
            f.insert(f.end(), c.row.begin(), c.row.end());
        unsigned format, levels;
        Coord2u d;
        // The probe accepts the rows that cannot be decoded too; only the read is expected to fail
        // on them.
        ASSERT_TRUE(ImgPsdProbe(f.data(), f.size(), &format, &d, &levels));
        TestImg img(format, d);
        ASSERT_EQ(ImgPsdRead(f.data(), f.size(), format, d, 1, img.bits, nullptr), c.read);
        if (!c.read)
            continue;
        // All channels carry the same row, so checking blue, the first byte of each 3-byte texel,
        // is enough.
        for (unsigned x = 0; x < dims.x; ++x)
            ASSERT_EQ(img.Level()[3 * x], x < 129 ? 7 : 9) << x;
    }
}

TEST(ImgPsd, HostileFilesAreRefusedWithoutFault)
{
    const Coord2u dims = {7, 4};
    std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(28, 9));
    // The two base files take different paths: this one has four channels of PackBits rows, each
    // 7-texel row coded as runs of 3, 3 and 1 in 10 bytes, and the one below has a palette and a
    // single index plane.
    TestHostileVariants(s_psd, RgbFile(4, dims, planes, true));
    TestImg img(GR_FORMAT_P8, dims, 1, true);
    img.FillRandom(2);
    TArray<uint8_t> array;
    ASSERT_TRUE(ImgPsdWrite(img.bits, img.palette, GR_FORMAT_P8, dims, 1, &array));
    TestHostileVariants(s_psd, TestBytes(array));
}

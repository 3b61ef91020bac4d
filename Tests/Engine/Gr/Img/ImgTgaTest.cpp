/*
 * Checks the TGA codec from both sides. Images from ImgTgaWrite are read back through the shared
 * round-trip helper and through stb_image, while small files built by hand pin down the header
 * fields, packets, row order and footer that the reading side goes by. ImgTgaProbe runs first and
 * yields the format and size from which a test allocates the image that ImgTgaRead then fills.
 * Files that make no sense must be refused by one of the two.
 */
#include "Tests/Engine/Gr/Img/ImgFileTestUtil.h"

#include <stb_image.h>

namespace
{

const TestCodec s_tga = {"tga", ImgTgaProbe, ImgTgaRead, ImgTgaWrite};

// A raw TGA of the given header values followed by `pixels` (and the footer when asked).
std::vector<uint8_t> TgaFile(unsigned type, unsigned depth, unsigned descriptor, Coord2u dims,
                             const std::vector<uint8_t>& pixels, bool footer = false)
{
    // Fields not set below stay zero: no image ID and no colour map. A test that wants a colour
    // map patches those bytes afterwards.
    std::vector<uint8_t> f(18, 0);
    f[2] = (uint8_t)type;
    f[12] = (uint8_t)dims.x;
    f[13] = (uint8_t)(dims.x >> 8);
    f[14] = (uint8_t)dims.y;
    f[15] = (uint8_t)(dims.y >> 8);
    f[16] = (uint8_t)depth;
    f[17] = (uint8_t)descriptor;
    f.insert(f.end(), pixels.begin(), pixels.end());
    if (footer)
    {
        f.insert(f.end(), 8, 0);
        // 17 characters and the terminating zero fill the 18 bytes, which makes the footer 26
        // bytes long with the two zero offsets before it.
        const char sig[18] = "TRUEVISION-XFILE.";
        f.insert(f.end(), sig, sig + 18);
    }
    return f;
}

} // namespace

TEST(ImgTga, EveryWrittenFormatReadsBackExactly)
{
    for (unsigned format : {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888, GR_FORMAT_RGB555,
                            GR_FORMAT_L8, GR_FORMAT_A8, GR_FORMAT_P8})
        for (bool runs : {false, true})
        {
            SCOPED_TRACE(TestFmtName(format));
            TestImg img(format, {37, 9}, 1, format == GR_FORMAT_P8);
            img.FillRandom(format * 3 + runs);
            // The top bit of a 555 pixel carries no colour. It is cleared in the high,
            // odd-numbered byte so that the exact comparison does not depend on it.
            if (format == GR_FORMAT_RGB555)
                for (size_t i = 1; i < img.LevelBytes(0); i += 2)
                    img.Level()[i] &= 0x7F;
            // The modulo repeats the first pixel's bytes: at 32 bits a pixel, byte 6 is taken from
            // byte 2. The last quarter stays random.
            if (runs) // long equal stretches across row ends, so the coded form is chosen
                for (size_t i = 0; i < img.LevelBytes(0) * 3 / 4; ++i)
                    img.Level()[i] = img.Level()[i % (ImgFmtGetBitCount(format) / 8)];
            TestImg back;
            std::vector<uint8_t> file;
            TestRoundTrip(s_tga, img, &back, &file);
            // Bit 3 of the image type marks run-length coding, so 2 becomes 10. The writer must
            // choose it for the repeated image and leave the random one plain.
            EXPECT_EQ((file[2] & 8) != 0, runs);
            TestExpectSameLevels(img, back);
            if (img.palette)
            {
                EXPECT_EQ(0, memcmp(img.palette, back.palette, 1024));
            }
        }
}

TEST(ImgTga, WrittenFilesDecodeAlikeWithStbImage)
{
    for (unsigned format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8})
        for (bool runs : {false, true})
        {
            SCOPED_TRACE(TestFmtName(format));
            const Coord2u dims = {13, 7};
            TestImg img(format, dims, 1, format == GR_FORMAT_P8);
            img.FillRandom(format + 9);
            if (img.palette)
                for (unsigned i = 0; i < 256; ++i)
                    img.palette[i] |= 0xFF000000u;
            if (runs)
                for (size_t i = 0; i < img.LevelBytes(0) / 2; ++i)
                    img.Level()[i] = img.Level()[i % (ImgFmtGetBitCount(format) / 8)];
            TArray<uint8_t> array;
            ASSERT_TRUE(ImgTgaWrite(img.bits, img.palette, format, dims, 1, &array));
            int w, h, n;
            stbi_uc* rgba = stbi_load_from_memory(array.Ptr(), (int)array.Count(), &w, &h, &n, 4);
            ASSERT_TRUE(rgba) << stbi_failure_reason();
            ASSERT_EQ(w * h, 13 * 7);
            TestImg argb(GR_FORMAT_ARGB8888, dims);
            // The reference is converted from the source image, not read back with ImgTgaRead, so
            // a mistake shared by writer and reader would still show.
            ASSERT_TRUE(ImgBltLevels(argb.bits, nullptr, GR_FORMAT_ARGB8888, nullptr, img.bits,
                                     img.palette, format, nullptr, dims, 1, 0, nullptr));
            const uint32_t* ours = (const uint32_t*)argb.Level();
            for (unsigned i = 0; i < dims.x * dims.y; ++i)
            {
                // stb_image gives the bytes red, green, blue, alpha; they are packed as 0xAARRGGBB
                // to match. Bytes 1, 2, 3, 255 become 0xFF010203.
                const uint32_t theirs = (uint32_t)rgba[4 * i + 3] << 24 | rgba[4 * i] << 16 |
                                        rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
                ASSERT_EQ(ours[i], theirs) << "texel " << i;
            }
            stbi_image_free(rgba);
        }
}

TEST(ImgTga, RunsAndRawPacketsAsTheWriterChooses)
{
    // 2 x 2 of one colour: one run packet, type 10, 18 + 4 + 26 bytes.
    TestImg one(GR_FORMAT_RGB888, {2, 2});
    for (unsigned i = 0; i < 12; i += 3)
        one.Level()[i] = 1, one.Level()[i + 1] = 2, one.Level()[i + 2] = 3;
    TArray<uint8_t> array;
    ASSERT_TRUE(ImgTgaWrite(one.bits, nullptr, GR_FORMAT_RGB888, {2, 2}, 1, &array));
    std::vector<uint8_t> f = TestBytes(array);
    ASSERT_EQ(f.size(), 48u);
    EXPECT_EQ(f[2], 10);
    // The top bit marks a run and the low seven bits hold the count less one: 0x83 is 3 + 1 = 4
    // pixels, so the run crosses the row end.
    const uint8_t packet[4] = {0x83, 1, 2, 3};
    EXPECT_EQ(0, memcmp(&f[18], packet, 4));
    EXPECT_EQ(0, memcmp(&f[48 - 18], "TRUEVISION-XFILE.", 18));

    // 4 x 1 of four colours: a raw packet would cost one byte more, so the pixels stay plain.
    TestImg four(GR_FORMAT_ARGB8888, {4, 1});
    for (unsigned i = 0; i < 16; ++i)
        four.Level()[i] = (uint8_t)i;
    ASSERT_TRUE(ImgTgaWrite(four.bits, nullptr, GR_FORMAT_ARGB8888, {4, 1}, 1, &array));
    f = TestBytes(array);
    EXPECT_EQ(f.size(), 18u + 16 + 26);
    EXPECT_EQ(f[2], 2);
    EXPECT_EQ(f[17], 8);
}

TEST(ImgTga, ColorMapTakesAlphaOnlyWhenThePaletteHasIt)
{
    TestImg img(GR_FORMAT_P8, {16, 16}, 1, true);
    img.FillRandom(4);
    TArray<uint8_t> array;
    ASSERT_TRUE(ImgTgaWrite(img.bits, img.palette, GR_FORMAT_P8, {16, 16}, 1, &array));
    // Byte 7 is the size of a colour map entry in bits. At 24 the 256 entries take 768 bytes; the
    // 256 random indices follow uncoded.
    EXPECT_EQ(array[7], 24);
    EXPECT_EQ(array.Count(), 18u + 768 + 256 + 26);
    img.palette[77] = 0x80123456;
    ASSERT_TRUE(ImgTgaWrite(img.bits, img.palette, GR_FORMAT_P8, {16, 16}, 1, &array));
    EXPECT_EQ(array[7], 32);
    EXPECT_EQ(array.Count(), 18u + 1024 + 256 + 26);
}

TEST(ImgTga, RowOrderFollowsTheDescriptor)
{
    // Rows a, b, c stored top to bottom, and c, b, a stored bottom to top: the same image. The
    // right-to-left bit reverses each row.
    const std::vector<uint8_t> a = {1, 2}, b = {3, 4}, c = {5, 6};
    auto cat = [](std::initializer_list<std::vector<uint8_t>> rows) {
        std::vector<uint8_t> v;
        for (const auto& r : rows)
            v.insert(v.end(), r.begin(), r.end());
        return v;
    };
    // Type 3 is plain grey. Bit 0x20 of the descriptor puts the top row first and bit 0x10 stores
    // rows from right to left; 0x30 is both.
    const std::vector<uint8_t> down = TgaFile(3, 8, 0x20, {2, 3}, cat({a, b, c}));
    const std::vector<uint8_t> up = TgaFile(3, 8, 0x00, {2, 3}, cat({c, b, a}));
    const std::vector<uint8_t> mirrored = TgaFile(3, 8, 0x30, {2, 3}, cat({{2, 1}, {4, 3}, {6, 5}}));
    for (const auto* f : {&down, &up, &mirrored})
    {
        unsigned format, levels;
        Coord2u dims;
        ASSERT_TRUE(ImgTgaProbe(f->data(), f->size(), &format, &dims, &levels));
        EXPECT_EQ(format, GR_FORMAT_L8);
        TestImg img(format, dims);
        ASSERT_TRUE(ImgTgaRead(f->data(), f->size(), format, dims, 1, img.bits, nullptr));
        const uint8_t expect[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(0, memcmp(img.Level(), expect, 6));
    }
}

TEST(ImgTga, FooterBoundsThePixelData)
{
    // Coded data is read up to the end of the file, or up to the footer when there is one: a
    // packet that would run into the footer is refused.
    const std::vector<uint8_t> pixels = {0x01, 9, 9, 0x00, 0};
    // Type 11 is run-length coded grey. Header 0x01 is a raw packet of two pixels, 9 and 9, and
    // 0x00 one of a single pixel, 0.
    std::vector<uint8_t> plain = TgaFile(11, 8, 0, {3, 1}, pixels);
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgTgaProbe(plain.data(), plain.size(), &format, &dims, &levels));
    TestImg img(format, dims);
    ASSERT_TRUE(ImgTgaRead(plain.data(), plain.size(), format, dims, 1, img.bits, nullptr));
    const uint8_t expect[3] = {9, 9, 0};
    EXPECT_EQ(0, memcmp(img.Level(), expect, 3));

    // The third pixel's packet is left out. The footer begins with zeros, which would pass for the
    // packet 0x00, 0 of the file above, so a reader that ignored the footer would accept this
    // file.
    std::vector<uint8_t> cut = TgaFile(11, 8, 0, {3, 1}, {0x01, 9, 9}, true);
    ASSERT_TRUE(ImgTgaProbe(cut.data(), cut.size(), &format, &dims, &levels));
    EXPECT_FALSE(ImgTgaRead(cut.data(), cut.size(), format, dims, 1, img.bits, nullptr));

    // A colour map that runs past entry 255 is refused.
    std::vector<uint8_t> mapped = TgaFile(1, 8, 0, {1, 1}, std::vector<uint8_t>(31, 0));
    mapped[1] = 1;
    // From entry 250, a count of 10 would reach 260, while 6 ends exactly at 256. The 31 data
    // bytes cover ten 3-byte entries and one index, so the refusal is not for lack of data.
    mapped[3] = 250;
    mapped[5] = 10;
    mapped[7] = 24;
    EXPECT_FALSE(ImgTgaProbe(mapped.data(), mapped.size(), &format, &dims, &levels));
    mapped[5] = 6;
    EXPECT_TRUE(ImgTgaProbe(mapped.data(), mapped.size(), &format, &dims, &levels));
}

TEST(ImgTga, HostileFilesAreRefusedWithoutFault)
{
    for (unsigned format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_P8})
        for (bool runs : {false, true})
        {
            TestImg img(format, {11, 6}, 1, format == GR_FORMAT_P8);
            img.FillRandom(8);
            if (runs)
                memset(img.Level(), 0x33, img.LevelBytes(0) / 2);
            TArray<uint8_t> array;
            ASSERT_TRUE(ImgTgaWrite(img.bits, img.palette, format, img.dims, 1, &array));
            TestHostileVariants(s_tga, TestBytes(array));
        }
    // Dims far beyond what the coded data could fill.
    std::vector<uint8_t> huge = TgaFile(10, 32, 8, {30000, 30000}, {0xFF, 1, 2, 3, 4});
    unsigned format, levels;
    Coord2u dims;
    // A run packet yields 128 pixels at most, and the data holds one, against 900 million claimed.
    // The probe has to refuse, since callers allocate the image from the size it reports.
    EXPECT_FALSE(ImgTgaProbe(huge.data(), huge.size(), &format, &dims, &levels));
}

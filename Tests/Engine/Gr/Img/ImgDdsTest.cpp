/*
 * Checks the DDS probe, readers and writer, mostly on files built in memory. Written encodes an
 * image to bytes, Put32 overwrites single header words, and the probe must accept or refuse the
 * result; texel data starts at byte 128. A load has a fixed order: the probe reports format, dims
 * and levels, these size the image memory, and the reader fills it. s_dds hands the same functions
 * to the shared round-trip and damaged-file helpers.
 */
#include "Tests/Engine/Gr/Img/ImgFileTestUtil.h"

#include "Engine/Gr/Img/ImgDxt.h"

namespace
{

// Fits ImgDdsProbe to the form TestCodec calls by dropping the kind, which the shared helpers have
// no use for.
bool DdsProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    unsigned kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

const TestCodec s_dds = {"dds", DdsProbe, ImgDdsRead, ImgDdsWrite};

// Copies in host byte order, which agrees with Le32 on a little-endian host. The vector must
// already hold at + 4 bytes.
void Put32(std::vector<uint8_t>* f, size_t at, uint32_t v)
{
    memcpy(&(*f)[at], &v, 4);
}

// Uses EXPECT because gtest's ASSERT macros can't stand in a function that returns a value; after
// a failed write the caller still gets the array's bytes.
std::vector<uint8_t> Written(const TestImg& img)
{
    TArray<uint8_t> array;
    EXPECT_TRUE(ImgDdsWrite(img.bits, nullptr, img.format, img.dims, img.levels, &array));
    return TestBytes(array);
}

} // namespace

TEST(ImgDds, EveryFormatReadsBackExactly)
{
    for (unsigned format = 0; format < GR_FORMATS; ++format)
    {
        // P 8 is not written; R 32F, INTZ and UV 88 have no masks the probe maps back.
        if (format == GR_FORMAT_P8 || format == GR_FORMAT_R32F || format == GR_FORMAT_INTZ ||
            format == GR_FORMAT_UV88)
            continue;
        SCOPED_TRACE(TestFmtName(format));
        // The four levels are 16x8, 8x4, 4x2 and 2x1, so block formats are also tried on levels
        // smaller than one 4x4 block.
        TestImg img(format, {16, 8}, 4);
        img.FillRandom(format);
        TestImg back;
        // A fatal failure leaves only the helper. If that happens before back is allocated, the
        // comparison below stops at its 0 levels and touches no bits.
        TestRoundTrip(s_dds, img, &back);
        TestExpectSameLevels(img, back);
    }
}

TEST(ImgDds, HeaderFieldsOfWrittenFiles)
{
    TestImg argb(GR_FORMAT_ARGB8888, {64, 32});
    std::vector<uint8_t> f = Written(argb);
    ASSERT_EQ(f.size(), 128u + 8192);
    EXPECT_EQ(Le32(f, 8), 0x100Fu);
    EXPECT_EQ(Le32(f, 20), 256u);
    EXPECT_EQ(Le32(f, 80), 0x41u);
    EXPECT_EQ(Le32(f, 88), 32u);
    EXPECT_EQ(Le32(f, 92), 0xFF0000u);
    EXPECT_EQ(Le32(f, 96), 0xFF00u);
    EXPECT_EQ(Le32(f, 100), 0xFFu);
    EXPECT_EQ(Le32(f, 104), 0xFF000000u);

    TestImg dxt5(GR_FORMAT_DXT5, {64, 64}, 7);
    f = Written(dxt5);
    EXPECT_EQ(Le32(f, 8), 0xA1007u);
    EXPECT_EQ(Le32(f, 108), 0x401008u);
    EXPECT_EQ(0, memcmp(&f[84], "DXT5", 4));
    // For block formats this word holds the size of the whole top level, not of a row: 16 * 16
    // blocks of 16 bytes are 4096.
    EXPECT_EQ(Le32(f, 20), 4096u);
}

TEST(ImgDds, ProbeMeasuresLevelsAndRefusesBadHeaders)
{
    TestImg img(GR_FORMAT_DXT1, {64, 64}, 3);
    std::vector<uint8_t> f = Written(img);
    unsigned format, levels, kind;
    Coord2u dims;
    // The header claims ten levels; the data holds three.
    Put32(&f, 28, 10);
    // Levels of 2048, 512 and 128 bytes are present; a fourth would need 32 more, so the count
    // stops at 3.
    ASSERT_TRUE(ImgDdsProbe(f.data(), f.size(), &format, &dims, &levels, &kind));
    EXPECT_EQ(levels, 3u);
    // More than the full chain is cut to it.
    TestImg small(GR_FORMAT_ARGB8888, {4, 4}, 3);
    std::vector<uint8_t> g = Written(small);
    Put32(&g, 28, 12);
    ASSERT_TRUE(ImgDdsProbe(g.data(), g.size(), &format, &dims, &levels, &kind));
    EXPECT_EQ(levels, 3u);

    std::vector<uint8_t> noCode = f;
    Put32(&noCode, 84, 0);
    EXPECT_FALSE(ImgDdsProbe(noCode.data(), noCode.size(), &format, &dims, &levels, &kind));
    std::vector<uint8_t> noFlag = f;
    Put32(&noFlag, 80, 0);
    EXPECT_FALSE(ImgDdsProbe(noFlag.data(), noFlag.size(), &format, &dims, &levels, &kind));
}

TEST(ImgDds, CubeMapsNeedAllSixFaces)
{
    TestImg face(GR_FORMAT_ARGB8888, {4, 4}, 1);
    std::vector<uint8_t> f = Written(face);
    // Keeps the header and drops the texels, so that six faces of 4 * 4 * 4 = 64 bytes can follow,
    // each filled with its own number.
    f.resize(128);
    for (unsigned k = 0; k < 6; ++k)
        f.insert(f.end(), 64, (uint8_t)(k + 1));
    // 0x200 marks a cube map and 0xFC00 has one bit per face; the 0xF800 used further down lacks
    // one of the six.
    Put32(&f, 112, 0x200 | 0xFC00);
    unsigned format, levels, kind;
    Coord2u dims;
    ASSERT_TRUE(ImgDdsProbe(f.data(), f.size(), &format, &dims, &levels, &kind));
    EXPECT_EQ(kind, (unsigned)IMG_DDS_CUBE);
    void** cube = ImgMemAllocCube(format, dims, 1);
    ASSERT_TRUE(ImgDdsReadCube(f.data(), f.size(), format, dims, 1, (void* const* const*)cube));
    for (unsigned k = 0; k < 6; ++k)
        EXPECT_EQ(((uint8_t**)((void***)cube)[k])[0][5], k + 1);
    // A face that runs past the data is refused.
    EXPECT_FALSE(ImgDdsReadCube(f.data(), f.size() - 1, format, dims, 1, (void* const* const*)cube));
    MemFree(cube);
    // The two-dimensional load reads the first face.
    TestImg img(format, dims);
    ASSERT_TRUE(ImgDdsRead(f.data(), f.size(), format, dims, 1, img.bits, nullptr));
    EXPECT_EQ(img.Level()[0], 1);

    Put32(&f, 112, 0x200 | 0xF800);
    EXPECT_FALSE(ImgDdsProbe(f.data(), f.size(), &format, &dims, &levels, &kind));

    // Faces of 3-byte texels: each face's level table still lies on a pointer boundary.
    TestImg texel(GR_FORMAT_RGB888, {1, 1});
    std::vector<uint8_t> g = Written(texel);
    for (unsigned k = 0; k < 6; ++k)
        g.insert(g.end(), 3, (uint8_t)(k + 1));
    // The faces were appended behind the original 3-byte texel; cutting bytes 128 to 130 puts the
    // first one right after the header.
    g.erase(g.begin() + 128, g.begin() + 131);
    Put32(&g, 112, 0x200 | 0xFC00);
    ASSERT_TRUE(ImgDdsProbe(g.data(), g.size(), &format, &dims, &levels, &kind));
    void** small = ImgMemAllocCube(format, dims, 1);
    ASSERT_TRUE(ImgDdsReadCube(g.data(), g.size(), format, dims, 1, (void* const* const*)small));
    for (unsigned k = 0; k < 6; ++k)
    {
        void** face = ((void***)small)[k];
        EXPECT_EQ((uintptr_t)face % sizeof(void*), 0u);
        EXPECT_EQ(((uint8_t*)face[0])[2], k + 1);
    }
    EXPECT_TRUE(ImgMemIsValidCube(small, format, dims, 1));
    MemFree(small);
}

TEST(ImgDds, LuminanceAndMaskFormats)
{
    struct Case
    {
        uint32_t flags, bits, red, green, blue, alpha;
        unsigned format;
    };
    // Some rows differ very little: AL 8 and L 8 share bit count and red mask, and only the alpha
    // flag and mask separate them.
    const Case cases[] = {
        {0x20001, 16, 0xFF, 0, 0, 0xFF00, GR_FORMAT_AL88},
        {0x20001, 8, 0xFF, 0, 0, 0xFF, GR_FORMAT_AL8},
        {0x20000, 8, 0xFF, 0, 0, 0, GR_FORMAT_L8},
        {0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, GR_FORMAT_RGB888}, // not XRGB 8888: 24 bits
        {0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0, GR_FORMAT_BGR888},
        {0x2, 8, 0, 0, 0, 0xFF, GR_FORMAT_A8},
        {0x80000, 16, 0xFF, 0xFF00, 0, 0, GR_FORMAT_VU88},
    };
    TestImg img(GR_FORMAT_ARGB8888, {4, 4});
    // The 64 bytes of texels cover the largest case, 16 texels of 3 bytes, so a patched header
    // never asks for more than the file holds.
    const std::vector<uint8_t> base = Written(img);
    for (const Case& c : cases)
    {
        std::vector<uint8_t> f = base;
        Put32(&f, 80, c.flags);
        Put32(&f, 88, c.bits);
        Put32(&f, 92, c.red);
        Put32(&f, 96, c.green);
        Put32(&f, 100, c.blue);
        Put32(&f, 104, c.alpha);
        unsigned format, levels, kind;
        Coord2u dims;
        ASSERT_TRUE(ImgDdsProbe(f.data(), f.size(), &format, &dims, &levels, &kind)) << c.format;
        EXPECT_EQ(format, c.format);
    }
}

TEST(ImgDds, WrittenFilesDecodeAlikeWithImageMagick)
{
    const std::string tool = TestImageMagick();
    if (tool.empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    const Coord2u dims = {16, 8};
    const std::vector<uint32_t> pixels = TestMakeImage(TEST_IMAGE_SHAPES, dims.x, dims.y, true);
    for (unsigned format : {GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5})
    {
        SCOPED_TRACE(TestFmtName(format));
        TestImg argb(GR_FORMAT_ARGB8888, dims);
        memcpy(argb.Level(), pixels.data(), pixels.size() * 4);
        TestImg img(format, dims);
        ASSERT_TRUE(ImgBltLevels(img.bits, nullptr, format, nullptr, argb.bits, nullptr,
                                 GR_FORMAT_ARGB8888, nullptr, dims, 1, 0, nullptr));
        // What our decoder makes of the file's levels is the reference.
        TestImg decoded(GR_FORMAT_ARGB8888, dims);
        ASSERT_TRUE(ImgBltLevels(decoded.bits, nullptr, GR_FORMAT_ARGB8888, nullptr, img.bits, nullptr,
                                 format, nullptr, dims, 1, 0, nullptr));
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(TestMagickDecode(tool, Written(img), "dds", dims.x, dims.y, &rgba));
        const uint32_t* ours = (const uint32_t*)decoded.Level();
        for (unsigned i = 0; i < dims.x * dims.y; ++i)
        {
            // Reorders RGBA bytes to blue, green, red, alpha, so index c matches the channel at
            // bit 8 * c of our texel.
            const int theirs[4] = {rgba[4 * i + 2], rgba[4 * i + 1], rgba[4 * i], rgba[4 * i + 3]};
            // A transparent texel's colour is not defined alike by every decoder.
            for (unsigned c = (ours[i] >> 24) ? 0 : 3; c < 4; ++c)
            {
                const int mine = (int)(ours[i] >> (8 * c) & 0xFF);
                // Block decoders may round the interpolated entries differently by one.
                ASSERT_LE(abs(mine - theirs[c]), format == GR_FORMAT_ARGB8888 ? 0 : 2)
                    << "texel " << i << " channel " << c;
            }
        }
    }
}

TEST(ImgDds, HostileFilesAreRefusedWithoutFault)
{
    TestImg img(GR_FORMAT_DXT5, {16, 16}, 3);
    img.FillRandom(1);
    // The file has 128 + 256 + 64 + 16 = 464 bytes, few enough for the helper to try every shorter
    // length before the 300 corrupted copies. The reader's result is ignored; a crash or assert is
    // the failure.
    TestHostileVariants(s_dds, Written(img), 300);
    TestImg rgb(GR_FORMAT_RGB565, {8, 8}, 2);
    TestHostileVariants(s_dds, Written(rgb), 300);
}

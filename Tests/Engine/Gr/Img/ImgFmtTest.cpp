/*
 * Compares what the format functions report with literal values, one table row per format, then
 * tries the mask search and single-colour conversion on chosen inputs. The last test checks the 4,
 * 5 and 6 bit channel tables against their formulas. The tests share no state, so their order does
 * not matter.
 */
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Img/ImgPrec.h"

#include <gtest/gtest.h>

TEST(ImgFmt, ClassBitsBitCountsAndBlocks)
{
    struct Case
    {
        unsigned format, flags, bits, alphaBits, block;
    };
    // Bits are per pixel for block formats too: 4 for DXT1 makes 4 * 16 / 8 = 8 bytes a block.
    // XRGB 8888 and RGB 888 share the class bits 0x012, yet the first reports 8 alpha bits and the
    // second 0.
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, 0x0B2, 32, 8, 1}, {GR_FORMAT_XRGB8888, 0x012, 32, 8, 1},
        {GR_FORMAT_RGB888, 0x012, 24, 0, 1},   {GR_FORMAT_P8, 0x078, 8, 1, 1},
        {GR_FORMAT_DXT1, 0x071, 4, 1, 4},      {GR_FORMAT_DXTA, 0x0A1, 4, 4, 4},
        {GR_FORMAT_DXT5, 0x0B1, 8, 4, 4},      {GR_FORMAT_DXTN, 0x201, 8, 0, 4},
        {GR_FORMAT_BGR888, 0x812, 24, 0, 1},   {GR_FORMAT_UV88, 0x400, 16, 0, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ImgFmtClassify(c.format), c.flags) << c.format;
        EXPECT_EQ(ImgFmtGetBitCount(c.format), c.bits) << c.format;
        EXPECT_EQ(ImgFmtGetAlphaBits(c.format), c.alphaBits) << c.format;
        EXPECT_EQ(ImgFmtGetBlockSize(c.format).x, c.block) << c.format;
        EXPECT_EQ(ImgFmtGetBlockSize(c.format).y, c.block) << c.format;
    }
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_DXTN)), u"DXTN");
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_ABGR8888)), u"ABGR 8888");
}

TEST(ImgFmt, MasksAndSearch)
{
    ImgChannelMasks m;
    ImgFmtGetMasks(GR_FORMAT_RGB565, &m);
    EXPECT_EQ(m.blue, 0x1Fu);
    EXPECT_EQ(m.green, 0x7E0u);
    EXPECT_EQ(m.red, 0xF800u);
    EXPECT_EQ(m.alpha, 0u);
    ImgFmtGetMasks(GR_FORMAT_ARGB1555, &m);
    EXPECT_EQ(m.green, 0x3E0u);
    EXPECT_EQ(m.alpha, 0x8000u);
    ImgFmtGetMasks(GR_FORMAT_AL88, &m);
    EXPECT_EQ(m.red, 0xFFu);
    EXPECT_EQ(m.alpha, 0xFF00u);
    ImgFmtGetMasks(GR_FORMAT_ABGR8888, &m); // reported at the positions of ARGB 8888
    EXPECT_EQ(m.red, 0xFF0000u);

    EXPECT_EQ(ImgFmtFindByMasks({0xFF, 0xFF00, 0xFF0000, 0xFF000000u}, false), GR_FORMAT_ARGB8888);
    // A luminance mask sits in the red slot and needs the flag: the same mask without it finds
    // nothing, which is reported as GR_FORMATS.
    EXPECT_EQ(ImgFmtFindByMasks({0, 0, 0xFF, 0}, true), GR_FORMAT_L8);
    EXPECT_EQ(ImgFmtFindByMasks({0, 0, 0xFF, 0xFF}, true), GR_FORMAT_AL8);
    EXPECT_EQ(ImgFmtFindByMasks({0, 0, 0xFF, 0}, false), GR_FORMATS);
    EXPECT_EQ(ImgFmtFindByMasks({0x7, 0x38, 0x1C0, 0}, false), GR_FORMATS);
}

TEST(ImgFmtConvertColor, Examples)
{
    // 128 becomes (31 * 128 + 159) >> 8 = 16 in 5 bits and (63 * 128 + 191) >> 8 = 32 in 6 bits,
    // and 16 << 11 | 32 << 5 | 16 is 0x8410.
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF808080), 0x8410u);
    // Luminance is the plain mean of the three colours, 255 / 3 = 85, and the alpha of 0x80 plays
    // no part.
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0x80FF0000), 0x55u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7F000000) >> 15, 0u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000) >> 15, 1u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x40), 0x40404040u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x40), 0xFF404040u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x087F087F), 0x1818u);
}

TEST(ImgFmt, ChannelTablesRoundTripAndMatchTheirRules)
{
    ImgPrecVerify();
    for (uint32_t v = 0; v < 256; ++v)
    {
        EXPECT_EQ(g_reduce4Table[v], (15 * v + 143) >> 8);
        EXPECT_EQ(g_reduce5Table[v], (31 * v + 159) >> 8);
        EXPECT_EQ(g_reduce6Table[v], (63 * v + 191) >> 8);
    }
    for (uint32_t v = 0; v < 64; ++v)
    {
        // 4 and 5 bit codes end at 15 and 31, so the smaller tables are left out once v passes
        // them.
        if (v < 16)
        {
            EXPECT_EQ(g_reduce4Table[g_expand4Table[v]], v);
        }
        if (v < 32)
        {
            EXPECT_EQ(g_reduce5Table[g_expand5Table[v]], v);
        }
        EXPECT_EQ(g_reduce6Table[g_expand6Table[v]], v);
    }
    EXPECT_EQ(g_reduce4Table[8], 1u);
    EXPECT_EQ(g_reduce4Table[127], 8u);
}

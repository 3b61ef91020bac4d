#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstring>
#include <vector>

namespace
{

// Runs the registered converter of a triple over one rectangle.
void Convert(unsigned dest, unsigned source, unsigned flags, void* d, uint32_t dStride, const void* s,
             uint32_t sStride, Coord2u size, const uint32_t* destPalette = nullptr,
             const uint32_t* sourcePalette = nullptr, const uint8_t* inverse = nullptr)
{
    const ImgBlitter* b = ImgBlitterFind(dest, source, flags);
    ASSERT_NE(b, nullptr) << dest << " " << source << " " << flags;
    b->Blt((uint8_t*)d, destPalette, inverse, dStride, (const uint8_t*)s, sourcePalette, sStride, size);
}

uint32_t FromArgb(unsigned dest, uint32_t argb, unsigned flags = 0, uint32_t prior = 0)
{
    uint32_t out = prior;
    Convert(dest, GR_FORMAT_ARGB8888, flags, &out, 4, &argb, 4, {1, 1});
    return out;
}

uint32_t ToArgb(unsigned source, uint32_t value)
{
    uint32_t out = 0;
    Convert(GR_FORMAT_ARGB8888, source, 0, &out, 4, &value, 4, {1, 1});
    return out;
}

} // namespace

TEST(ImgCvtPlain, ChannelRules)
{
    struct Case
    {
        unsigned dest;
        uint32_t argb, expected;
    };
    const Case fromArgb[] = {
        {GR_FORMAT_ARGB4444, 0x087F087F, 0x1818},     // 8 reduces to 1 and 127 to 8
        {GR_FORMAT_ARGB1555, 0x7FFFFFFF, 0x7FFF},     // alpha 127: bit 15 clear
        {GR_FORMAT_ARGB1555, 0x80FFFFFF, 0xFFFF},     // alpha 128: set
        {GR_FORMAT_RGB555, 0xFFFFFFFF, 0x7FFF},       // bit 15 written 0
        {GR_FORMAT_RGB565, 0xFF808080, 0x8410},
        {GR_FORMAT_XRGB8888, 0x12345678, 0x12345678}, // the alpha byte is kept
        {GR_FORMAT_L8, 0xFFFFFFFF, 0xFF},             // luminance of white
        {GR_FORMAT_L8, 0x00575757, 0x57},             // of a grey, its value
        {GR_FORMAT_AL88, 0x40FF0000, 0x4038}, // luminance of red: 14443 * 255 >> 16
        {GR_FORMAT_AL44, 0x80FFFFFF, 0x8F},
        {GR_FORMAT_A8, 0x9A123456, 0x9A},
        {GR_FORMAT_VU88, 0xFF00FF80, 0x7F80},
        {GR_FORMAT_ABGR8888, 0x11223344, 0x11443322},
        {GR_FORMAT_BGR888, 0x11223344, 0x443322},
    };
    for (const Case& c : fromArgb)
        EXPECT_EQ(FromArgb(c.dest, c.argb), c.expected) << c.dest << std::hex << " " << c.argb;

    const Case toArgb[] = {
        {GR_FORMAT_XRGB8888, 0x00102030, 0xFF102030},
        {GR_FORMAT_RGB555, 0xFFFF, 0xFFFFFFFF}, // bit 15 ignored, alpha 255
        {GR_FORMAT_RGB555, 0x7C00, 0xFFFF0000},
        {GR_FORMAT_ARGB1555, 0x7C00, 0x00FF0000},
        {GR_FORMAT_VU88, 0x7F80, 0xFF00FFFF}, // 0x80 is red 0, 0x7F green 255
        {GR_FORMAT_AL8, 0x40, 0x40404040},
        {GR_FORMAT_A8, 0x40, 0x40FFFFFF},
        {GR_FORMAT_AL44, 0x5A, 0x55AAAAAA},
        {GR_FORMAT_ABGR8888, 0x11443322, 0x11223344},
    };
    for (const Case& c : toArgb)
        EXPECT_EQ(ToArgb(c.dest, c.argb), c.expected) << c.dest << std::hex << " " << c.argb;

    const float floats[] = {1.0f, 0.5f, 1.5f, -0.25f};
    const uint32_t greys[] = {0xFFFFFFFF, 0xFF7F7F7F, 0xFF7E7E7E, 0xFF000000};
    for (unsigned i = 0; i < 4; ++i)
    {
        uint32_t bits;
        memcpy(&bits, &floats[i], 4);
        EXPECT_EQ(ToArgb(GR_FORMAT_R32F, bits), greys[i]) << floats[i];
    }
}

TEST(ImgCvtPlain, StridesAndEmptyRectangles)
{
    std::vector<uint8_t> dest(64, 0xEE), source(64);
    for (unsigned i = 0; i < 64; ++i)
        source[i] = (uint8_t)i;
    Convert(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0, dest.data(), 16, source.data(), 16, {0, 4});
    Convert(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0, dest.data(), 16, source.data(), 16, {4, 0});
    EXPECT_EQ(dest, std::vector<uint8_t>(64, 0xEE));
    // A 2x2 sub-rectangle: the bytes between rows stay.
    Convert(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0, dest.data(), 16, source.data(), 16, {2, 2});
    EXPECT_EQ(dest[8], 0xEE);
    EXPECT_EQ(dest[16], 16);
    EXPECT_EQ(dest[24], 0xEE);
}

TEST(ImgCvtPlain, PalettedConversions)
{
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = (i == 7 ? 0 : 0xFF000000u) | i * 0x010101u;
    uint8_t* inverse = ImgPalCreateInverse(palette);
    EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 7);
    uint8_t index = 0;
    const uint32_t half = 0x7FFFFFFF, opaque = 0x80FFFFFF;
    Convert(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0, &index, 1, &half, 4, {1, 1}, palette, nullptr, inverse);
    EXPECT_EQ(index, 7);
    Convert(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0, &index, 1, &opaque, 4, {1, 1}, palette, nullptr, inverse);
    EXPECT_EQ(index, 255);
    uint8_t three[3];
    const uint8_t source = 200;
    Convert(GR_FORMAT_RGB888, GR_FORMAT_P8, 0, three, 3, &source, 1, {1, 1}, nullptr, palette);
    EXPECT_EQ(three[0], 200);
    uint32_t abgr;
    Convert(GR_FORMAT_ABGR8888, GR_FORMAT_P8, 0, &abgr, 4, &source, 1, {1, 1}, nullptr, palette);
    EXPECT_EQ(abgr, 0xFFC8C8C8u);

    // Blending P 8 over P 8 takes whole entries; transparent over transparent stays transparent.
    uint8_t dest = 7, src = 7;
    Convert(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND, &dest, 1, &src, 1, {1, 1}, palette, palette, inverse);
    EXPECT_EQ(dest, 7);
    src = 9; // grey 9 is mapped back at its RGB 565 code, (8, 8, 8): entry 8
    Convert(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND, &dest, 1, &src, 1, {1, 1}, palette, palette, inverse);
    EXPECT_EQ(dest, 8);
    ImgPalFreeInverse(inverse);
}

TEST(ImgCvtBlend, Arithmetic)
{
    const unsigned B = GR_BLT_BLEND;
    EXPECT_EQ(FromArgb(GR_FORMAT_ARGB8888, 0xFF123456, B, 0x00ABCDEF), 0xFF123456u);
    for (uint32_t a = 0; a <= 8; ++a)
        EXPECT_EQ(FromArgb(GR_FORMAT_ARGB8888, a << 24 | 0xFFFFFF, B, 0x04ABCDEF),
                  (a > 4 ? a : 4) << 24 | 0xABCDEFu);
    EXPECT_EQ(FromArgb(GR_FORMAT_ARGB8888, 0x80406080, B, 0xFF406080), 0xFF406080u);
    EXPECT_EQ(FromArgb(GR_FORMAT_ARGB8888, 0x80FFFFFF, B, 0xFF000000), 0xFF888888u); // 136
    EXPECT_EQ(FromArgb(GR_FORMAT_RGB565, 0x00FFFFFF, B, 0x1234), 0x1234u);
    // ARGB 1555 over ARGB 1555: a source without its alpha bit leaves the destination bit for bit.
    uint16_t dest = 0x1234, source = 0x7FFF;
    Convert(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, B, &dest, 2, &source, 2, {1, 1});
    EXPECT_EQ(dest, 0x1234);
    source = 0x8421;
    Convert(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, B, &dest, 2, &source, 2, {1, 1});
    EXPECT_EQ(dest, 0x8421);
    // The destination alpha never decreases.
    EXPECT_EQ(FromArgb(GR_FORMAT_A8, 0x10000000, B, 0xC0), 0xC0u);
    uint8_t al8 = 0, s8 = 0xFF;
    Convert(GR_FORMAT_AL8, GR_FORMAT_AL8, B, &al8, 1, &s8, 1, {1, 1});
    EXPECT_EQ(al8, 0xFF);
}

TEST(ImgCvtDxtDecode, Dxt1ThreeColourTargetsAndClipping)
{
    // c0 = 0x001F (blue) <= c1 = 0xF800 (red): three colours; first row indices 0, 1, 2, 3.
    const uint32_t block[2] = {0x001Fu | 0xF800u << 16, 0xE4u};
    uint16_t rgb565[4];
    Convert(GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0, rgb565, 8, block, 8, {4, 1});
    EXPECT_EQ(rgb565[3], 0x8010); // the midpoint (128, 0, 128)
    uint8_t lum[4], alpha[4];
    Convert(GR_FORMAT_L8, GR_FORMAT_DXT1, 0, lum, 4, block, 8, {4, 1});
    EXPECT_EQ(lum[3], (14443 * 128 + 4701 * 128) >> 16);
    Convert(GR_FORMAT_A8, GR_FORMAT_DXT1, 0, alpha, 4, block, 8, {4, 1});
    EXPECT_EQ(alpha[2], 255);
    EXPECT_EQ(alpha[3], 0);

    // A 6x6 rectangle decodes two rows of two blocks and writes only its 36 pixels.
    std::vector<uint8_t> blocks(4 * 8, 0);
    std::vector<uint32_t> out(8 * 8, 0xDEADBEEF);
    Convert(GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0, out.data(), 32, blocks.data(), 16, {6, 6});
    unsigned written = 0;
    for (uint32_t v : out)
        written += v != 0xDEADBEEF;
    EXPECT_EQ(written, 36u);
}

TEST(ImgCvtDxtDecode, FormatRules)
{
    // DXTL with alpha 0 everywhere decodes to opaque black; DXTN carries red in its alpha half.
    uint8_t block[16] = {0, 0};
    const uint32_t white = 0xFFFF | 0xFFFFu << 16;
    memcpy(block + 8, &white, 4);
    uint32_t px[16];
    Convert(GR_FORMAT_ARGB8888, GR_FORMAT_DXTL, 0, px, 16, block, 16, {4, 4});
    EXPECT_EQ(px[0], 0xFF000000u);
    block[0] = block[1] = 200;
    Convert(GR_FORMAT_ARGB8888, GR_FORMAT_DXTN, 0, px, 16, block, 16, {4, 4});
    EXPECT_EQ(px[5], 0xFFC8FFFFu);
    // DXT2 with alpha nibble 0 keeps its stored colour; a channel above alpha saturates.
    uint8_t dxt2[16] = {};
    const uint32_t grey = 0x8410 | 0x8410u << 16;
    memcpy(dxt2 + 8, &grey, 4);
    dxt2[0] = 0x20; // texel 1: nibble 2, alpha 34
    Convert(GR_FORMAT_ARGB8888, GR_FORMAT_DXT2, 0, px, 16, dxt2, 16, {4, 4});
    EXPECT_EQ(px[0], 0x00848284u);
    EXPECT_EQ(px[1], 0x22FFFFFFu);
}

TEST(ImgCvtDxtEncode, GatheringAndModes)
{
    // A 2x2 rectangle: outer texels repeat the value gathered last (rows 2 and 3 repeat p11).
    const uint32_t black = 0xFF000000, white = 0xFFFFFFFF;
    const uint32_t source[4] = {black, white, white, black}; // 2x2, stride 8
    uint32_t block[2];
    Convert(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0, block, 8, source, 8, {2, 2});
    uint32_t px[16];
    ImgDxtDecodeBlock(px, block, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[3], white);
    EXPECT_EQ(px[7], black);
    EXPECT_EQ(px[8], black);
    EXPECT_EQ(px[15], black);

    // DXTN moves red into alpha: (A, R, G, B) = (10, 200, 50, 60) is coded as (200, 128, 50, 60).
    uint32_t n[16], dxtn[4];
    for (uint32_t& v : n)
        v = 0x0AC8323C;
    Convert(GR_FORMAT_DXTN, GR_FORMAT_ARGB8888, 0, dxtn, 16, n, 16, {4, 4});
    ImgDxtDecodeBlock(px, dxtn, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[0] >> 24, 200u);
    EXPECT_NEAR((px[0] >> 16) & 0xFF, 128, 4);

    // Keeping the colour changes only the alpha half.
    for (unsigned format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5})
    {
        uint8_t dest[16];
        for (unsigned i = 0; i < 16; ++i)
            dest[i] = (uint8_t)(i * 17);
        uint8_t before[16];
        memcpy(before, dest, 16);
        Convert(format, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB, dest, 16, n, 16, {4, 4});
        EXPECT_EQ(0, memcmp(dest + 8, before + 8, 8));
        EXPECT_NE(0, memcmp(dest, before, 8));
    }
    // A blend keeping the destination alpha leaves every DXTA alpha as decoded.
    uint32_t dxta[2] = {0x40 | 0x40u << 8, 0}; // alpha 64 everywhere
    Convert(GR_FORMAT_DXTA, GR_FORMAT_ARGB8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, dxta, 8, n, 16, {4, 4});
    ImgDxtDecodeBlock(px, dxta, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE);
    for (uint32_t v : px)
        EXPECT_EQ(v >> 24, 64u);
}

TEST(ImgCvtDxtBlock, TranscodingsAndCopies)
{
    // DXT3 from a three-colour DXT1 block with indices 0, 1, 2, 3 in its first row.
    const uint32_t dxt1[2] = {0x001Fu | 0xF800u << 16, 0xE4u};
    uint8_t dxt3[16];
    Convert(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, dxt3, 16, dxt1, 8, {4, 4});
    EXPECT_EQ(dxt3[0], 0xFF);
    EXPECT_EQ(dxt3[1], 0x0F); // nibbles 15, 15, 15, 0
    EXPECT_EQ(0, memcmp(dxt3 + 8, dxt1, 8));

    // DXT1 from DXT3: opaque alpha copies the colour half, transparent alpha makes an all
    // index-3 block on colour0.
    uint8_t src[16], out[8];
    memset(src, 0xFF, 8);
    memcpy(src + 8, dxt1, 8);
    Convert(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, out, 8, src, 16, {4, 4});
    EXPECT_EQ(0, memcmp(out, dxt1, 8));
    memset(src, 0, 8);
    Convert(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, out, 8, src, 16, {4, 4});
    const uint32_t expected[2] = {0x001F001Fu, 0xFFFFFFFFu};
    EXPECT_EQ(0, memcmp(out, expected, 8));

    // DXT5 from DXTA decodes to white with the DXTA alpha.
    const uint32_t dxta[2] = {0x90 | 0x90u << 8, 0};
    uint8_t dxt5[16];
    Convert(GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, dxt5, 16, dxta, 8, {4, 4});
    uint32_t px[16];
    ImgDxtDecodeBlock(px, dxt5, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[9], 0x90FFFFFFu);

    // A 5x5 rectangle of a 16-byte format copies two rows of two blocks.
    std::vector<uint8_t> from(3 * 48), to(3 * 48, 0);
    for (unsigned i = 0; i < from.size(); ++i)
        from[i] = (uint8_t)(i + 1);
    Convert(GR_FORMAT_DXT5, GR_FORMAT_DXT5, 0, to.data(), 48, from.data(), 48, {5, 5});
    EXPECT_EQ(0, memcmp(to.data(), from.data(), 32));
    EXPECT_EQ(0, memcmp(to.data() + 48, from.data() + 48, 32));
    EXPECT_EQ(to[32], 0);
    EXPECT_EQ(to[96], 0);
}

TEST(ImgCvtDxtBlend, BlockShortcutsAndArithmetic)
{
    uint8_t dest[16], before[16], src[16];
    for (unsigned i = 0; i < 16; ++i)
        dest[i] = before[i] = (uint8_t)(0x30 + i);
    // Transparent source (alpha0 = 0, indices 0): the destination stays byte for byte.
    memset(src, 0, 16);
    Convert(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND, dest, 16, src, 16, {4, 4});
    EXPECT_EQ(0, memcmp(dest, before, 16));
    // Opaque source (alpha0 = 255, indices 0), four-colour colour half.
    src[0] = 255;
    const uint32_t colour[2] = {0xF800u | 0x001Fu << 16, 0x1B1B1B1B};
    memcpy(src + 8, colour, 8);
    const struct
    {
        unsigned flags, from, to;
    } cases[] = {{GR_BLT_BLEND, 0, 16},
                 {GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, 8, 16},
                 {GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB, 0, 8}};
    for (const auto& c : cases)
    {
        memcpy(dest, before, 16);
        Convert(GR_FORMAT_DXT5, GR_FORMAT_DXT5, c.flags, dest, 16, src, 16, {4, 4});
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(dest[i], i >= c.from && i < c.to ? src[i] : before[i]) << c.flags << " " << i;
    }
    // DXT3 over DXT3: source nibble 8 over destination nibble 15.
    uint8_t d3[16], s3[16];
    memset(d3, 0xFF, 8);
    memset(s3, 0x88, 8);
    const uint32_t dc[2] = {0x0000 | 0x0000u << 16, 0}, sc[2] = {0xFFFF | 0xFFFFu << 16, 0};
    memcpy(d3 + 8, dc, 8);
    memcpy(s3 + 8, sc, 8);
    Convert(GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_BLEND, d3, 16, s3, 16, {4, 4});
    uint32_t px[16];
    ImgDxtDecodeBlock(px, d3, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[0] >> 24, 255u);
    // T[8][255] + T[7][0] = 136 in every channel, within the encoder's step.
    EXPECT_NEAR(px[0] & 0xFF, 136, 4);
    EXPECT_NEAR((px[0] >> 8) & 0xFF, 136, 2);
}

// Noisy opaque and fully transparent images encoded by our own encoder take the block shortcuts of
// a blend: opaque blocks are copied byte for byte, transparent ones leave the destination as it was.
TEST(ImgCvtDxtBlend, BlocksOfOurEncoderTakeTheShortcuts)
{
    const Coord2u dims = {64, 64};
    const uint32_t blocks = dims.x / 4 * dims.y / 4, stride = dims.x / 4 * 16;
    TestRng rng(16);
    std::vector<uint32_t> opaque(dims.x * dims.y), clear(dims.x * dims.y);
    for (size_t i = 0; i < opaque.size(); ++i)
    {
        opaque[i] = rng.Next() | 0xFF000000u;
        clear[i] = rng.Next() & 0xFFFFFF;
    }
    for (unsigned format : {GR_FORMAT_DXT4, GR_FORMAT_DXT5})
    {
        SCOPED_TRACE(format);
        std::vector<uint8_t> source(blocks * 16), transparent(blocks * 16), dest(blocks * 16);
        Convert(format, GR_FORMAT_ARGB8888, 0, source.data(), stride, opaque.data(), dims.x * 4, dims);
        Convert(format, GR_FORMAT_ARGB8888, 0, transparent.data(), stride, clear.data(), dims.x * 4, dims);
        for (uint8_t& b : dest)
            b = (uint8_t)rng.Next();
        const std::vector<uint8_t> before = dest;
        Convert(format, format, GR_BLT_BLEND, dest.data(), stride, transparent.data(), stride, dims);
        EXPECT_TRUE(dest == before);
        Convert(format, format, GR_BLT_BLEND, dest.data(), stride, source.data(), stride, dims);
        for (uint32_t b = 0; b < blocks; ++b)
            ASSERT_EQ(0, memcmp(dest.data() + 16 * b, source.data() + 16 * b, 16)) << "block " << b;
    }
}

TEST(ImgCvtDxtBlend, PremultipliedDestinationKeepingAlphaStoresColourTimesAlpha)
{
    // An opaque grey 100 source over a DXT2 block whose alpha is nibble 8 (136) everywhere.
    uint32_t px[16], words[4];
    unsigned count;
    for (uint32_t& v : px)
        v = 0xFF646464;
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED);
    uint8_t source[16], dest[16];
    memcpy(source, words, 16);
    for (uint32_t& v : px)
        v = 0x88FF0000;
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED);
    memcpy(dest, words, 16);
    Convert(GR_FORMAT_DXT2, GR_FORMAT_DXT2, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, dest, 16, source, 16, {4, 4});
    ImgDxtDecodeBlock(px, dest, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED);
    EXPECT_EQ(px[0] >> 24, 136u);
    EXPECT_NEAR((px[0] >> 16) & 0xFF, 100, 6); // a copied colour half would read 100 * 255 / 136
    EXPECT_NEAR(px[0] & 0xFF, 100, 6);
}

TEST(ImgCvtDxtBlend, OpaqueSourceWithThreeColourHalfStaysOpaqueInDxt1)
{
    // An opaque DXT3 block whose colour half reads as three colours (index 3 is its midpoint, not
    // transparent): blended into DXT1 it must not turn those texels transparent.
    uint8_t source[16], dest[8] = {};
    memset(source, 0xFF, 8);
    const uint32_t colour[2] = {0x001Fu | 0xF800u << 16, 0xFFFFFFFF};
    memcpy(source + 8, colour, 8);
    Convert(GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_BLT_BLEND, dest, 8, source, 16, {4, 4});
    uint32_t px[16];
    ImgDxtDecodeBlock(px, dest, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t v : px)
        EXPECT_EQ(v >> 24, 255u);
}

// ARGB 8888 to RGB 565 on every vector width the processor has against the portable loop, on
// rows of every width around the vector lengths (16 and 32 pixels) starting at every pixel of a
// 64-byte line (the channel rule itself is pinned by ChannelRules).
TEST(ImgCvtPlain, To565VectorPathsMatchThePortableLoop)
{
    const unsigned maxWidth = 100;
    std::vector<uint32_t> source(maxWidth + 16);
    TestRng(0x2545F491).Fill(source.data(), source.size() * 4);

    std::vector<uint16_t> expected(maxWidth), got(maxWidth);
    unsigned tried = ~0u;
    for (unsigned bits : {512u, 256u, 0u})
    {
        const unsigned width = ImgCvtSetWidthForTests(bits);
        if (width == tried)
            continue;
        tried = width;
        for (unsigned offset = 0; offset < 16; ++offset)
            for (unsigned count = 1; count <= maxWidth; ++count)
            {
                ImgCvtSetWidthForTests(0);
                std::fill(expected.begin(), expected.end(), 0xBEEF);
                Convert(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0, expected.data(), 0, source.data() + offset, 0,
                        {count, 1});
                ImgCvtSetWidthForTests(width);
                std::fill(got.begin(), got.end(), 0xBEEF);
                Convert(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0, got.data(), 0, source.data() + offset, 0,
                        {count, 1});
                ASSERT_EQ(got, expected) << "width " << width << " count " << count << " offset " << offset;
            }
    }
    ImgCvtSetWidthForTests(512);
}

// Every registered pixel-by-pixel converter between formats without blocks or palettes, on every
// vector width the processor has against the portable loops: rows of every width up to 100
// pixels (around the 8 to 64 pixels of a vector), starting at every pixel of a 64-byte line.
TEST(ImgCvtPlain, VectorRowLoopsMatchThePortableLoops)
{
    const unsigned maxWidth = 100, maxBytes = 16;
    std::vector<uint8_t> source((maxWidth + 64) * maxBytes);
    TestRng(0x6A09E667).Fill(source.data(), source.size());
    std::vector<uint8_t> expected(maxWidth * maxBytes), got(maxWidth * maxBytes);
    unsigned dest, src, flags;
    unsigned checked = 0;
    for (unsigned index = 0; ImgBlitterGetTriple(index, &dest, &src, &flags); ++index)
    {
        const unsigned skip = IMG_FMT_COMPRESSED | IMG_FMT_PALETTED;
        if (flags || (ImgFmtClassify(dest) & skip) || (ImgFmtClassify(src) & skip) || dest == GR_FORMAT_INTZ ||
            src == GR_FORMAT_INTZ)
            continue;
        const unsigned srcBytes = ImgFmtGetBitCount(src) / 8;
        ++checked;
        unsigned tried = ~0u;
        for (unsigned bits : {512u, 256u})
        {
            const unsigned width = ImgCvtSetWidthForTests(bits);
            if (width == tried || !width)
                continue;
            tried = width;
            for (unsigned offset = 0; offset < 64; offset += 1 + offset / 8)
                for (unsigned count = 1; count <= maxWidth; ++count)
                {
                    const uint8_t* from = source.data() + (size_t)offset * srcBytes;
                    ImgCvtSetWidthForTests(0);
                    std::fill(expected.begin(), expected.end(), 0xA5);
                    Convert(dest, src, 0, expected.data(), 0, from, 0, {count, 1});
                    ImgCvtSetWidthForTests(width);
                    std::fill(got.begin(), got.end(), 0xA5);
                    Convert(dest, src, 0, got.data(), 0, from, 0, {count, 1});
                    ASSERT_EQ(got, expected) << ImgFmtGetBitCount(dest) << "-bit format " << dest << " from " << src
                                             << ", width " << width << " count " << count << " offset " << offset;
                }
        }
    }
    ImgCvtSetWidthForTests(512);
    EXPECT_GT(checked, 20u);
}

// Rows that end exactly where their blocks end, on every vector width: a converter reads no byte
// past its source rows (the sanitizer build sees the block's end) and writes none past its
// destination rows (a guard behind them stays as it was). Three tight rows of every width around
// the vector lengths, every registered converter between formats without blocks or palettes, and
// one image large enough for the streaming stores of the 32-bit conversions.
TEST(ImgCvtPlain, RowsEndingWhereTheirBlocksEndStayInside)
{
    const size_t guard = 64;
    TestRng rng(0x510E527F);
    auto check = [&](unsigned dest, unsigned src, unsigned width, Coord2u size)
    {
        const unsigned srcBytes = ImgFmtGetBitCount(src) / 8, destBytes = ImgFmtGetBitCount(dest) / 8;
        std::vector<uint8_t> source((size_t)size.x * size.y * srcBytes);
        rng.Fill(source.data(), source.size());
        std::vector<uint8_t> out((size_t)size.x * size.y * destBytes + guard, 0xA5);
        Convert(dest, src, 0, out.data(), size.x * destBytes, source.data(), size.x * srcBytes, size);
        const std::vector<uint8_t> behind(out.end() - guard, out.end());
        ASSERT_EQ(behind, std::vector<uint8_t>(guard, 0xA5))
            << ImgFmtGetBitCount(dest) << "-bit format " << dest << " from " << src << ", width " << width
            << ", " << size.x << " x " << size.y;
    };
    unsigned dest, src, flags;
    for (unsigned bits : {512u, 256u, 0u})
    {
        const unsigned width = ImgCvtSetWidthForTests(bits);
        for (unsigned index = 0; ImgBlitterGetTriple(index, &dest, &src, &flags); ++index)
        {
            const unsigned skip = IMG_FMT_COMPRESSED | IMG_FMT_PALETTED;
            if (flags || (ImgFmtClassify(dest) & skip) || (ImgFmtClassify(src) & skip) || dest == GR_FORMAT_INTZ ||
                src == GR_FORMAT_INTZ)
                continue;
            for (unsigned count = 1; count <= 100; ++count)
                check(dest, src, width, {count, 3});
        }
        // 4 MiB and more: written with streaming stores.
        check(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, width, {1027, 1025});
        check(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, width, {1027, 1025});
    }
    ImgCvtSetWidthForTests(512);
}

// The DXT encoders on images whose last block ends where the destination's block ends: partial
// tiles at the right and top edges gather only texels inside the source (which ends exactly at
// its block's end), and nothing is written past the last block (a guard behind it).
TEST(ImgCvtDxtEncode, LevelsEndingWhereTheirBlocksEndStayInside)
{
    const size_t guard = 64;
    TestRng rng(0x9B05688C);
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format)
        for (unsigned h = 1; h <= 9; ++h)
            for (unsigned w : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 17u})
            {
                std::vector<uint32_t> source(w * h);
                rng.Fill(source.data(), source.size() * 4);
                const unsigned blockBytes = format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
                const unsigned rowBytes = (w + 3) / 4 * blockBytes;
                std::vector<uint8_t> out((size_t)rowBytes * ((h + 3) / 4) + guard, 0xA5);
                Convert(format, GR_FORMAT_ARGB8888, 0, out.data(), rowBytes, source.data(), w * 4, {w, h});
                const std::vector<uint8_t> behind(out.end() - guard, out.end());
                ASSERT_EQ(behind, std::vector<uint8_t>(guard, 0xA5)) << "format " << format << ", " << w << " x " << h;
            }
}

// ARGB 8888 and XRGB 8888 into each other against pixman's SRC composite of the same images, on
// every vector width the processor has: rows of every width near the vector lengths starting at
// every word of a 64-byte line, and an image large enough to be written with streaming stores,
// with padded rows that start off any vector boundary.
TEST(ImgCvtPlain, ThirtyTwoBitRgbConversionsMatchPixman)
{
    struct Pair
    {
        unsigned dest, source;
        pixman_format_code_t pixmanDest, pixmanSource;
    };
    const Pair pairs[] = {{GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, PIXMAN_x8r8g8b8, PIXMAN_a8r8g8b8},
                          {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, PIXMAN_a8r8g8b8, PIXMAN_x8r8g8b8}};
    struct Shape
    {
        Coord2u size;
        uint32_t pad; // words after each row of both images
        unsigned offset;
    };
    std::vector<Shape> shapes;
    for (unsigned offset = 0; offset < 16; offset += 3)
        for (unsigned count = 1; count <= 70; ++count)
            shapes.push_back({{count, 2}, 1, offset});
    shapes.push_back({{1111, 1000}, 5, 3}); // 4.2 MiB: streamed
    TestRng rng(0x3C6EF372);
    for (const Pair& pair : pairs)
        for (const Shape& shape : shapes)
        {
            const uint32_t stride = shape.size.x + shape.pad;
            const size_t words = (size_t)stride * shape.size.y + 16;
            std::vector<uint32_t> source(words);
            rng.Fill(source.data(), words * 4);
            uint32_t* from = source.data() + shape.offset;
            std::vector<uint32_t> expected(words, 0xA5A5A5A5);
            pixman_image_t* src = pixman_image_create_bits(pair.pixmanSource, (int)shape.size.x, (int)shape.size.y,
                                                           from, (int)stride * 4);
            pixman_image_t* dst = pixman_image_create_bits(pair.pixmanDest, (int)shape.size.x, (int)shape.size.y,
                                                           expected.data() + shape.offset, (int)stride * 4);
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, (int)shape.size.x,
                                     (int)shape.size.y);
            pixman_image_unref(src);
            pixman_image_unref(dst);
            unsigned tried = ~0u;
            for (unsigned bits : {512u, 256u, 0u})
            {
                const unsigned width = ImgCvtSetWidthForTests(bits);
                if (width == tried)
                    continue;
                tried = width;
                std::vector<uint32_t> got(words, 0xA5A5A5A5);
                Convert(pair.dest, pair.source, 0, got.data() + shape.offset, stride * 4, from, stride * 4,
                        shape.size);
                // Pixman leaves the padding words alone, and so must the converter.
                ASSERT_EQ(got, expected) << pair.dest << " from " << pair.source << ", width " << width << ", "
                                         << shape.size.x << " x " << shape.size.y << " at " << shape.offset;
            }
        }
    ImgCvtSetWidthForTests(512);
}

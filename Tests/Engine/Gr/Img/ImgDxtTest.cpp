#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgPrec.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Reference decoder written from the block format's definition: bits read one field at a time,
// interpolation in floating point rounded to nearest (the format's 1/3, 1/2, 1/7 and 1/5 points).
struct RefBits
{
    const uint8_t* data;
    unsigned Get(unsigned bit, unsigned count) const
    {
        unsigned v = 0;
        for (unsigned i = 0; i < count; ++i)
            v |= ((data[(bit + i) / 8] >> ((bit + i) % 8)) & 1u) << i;
        return v;
    }
};

void RefColour(const uint8_t* half, bool oneBit, uint32_t out[16])
{
    RefBits bits{half};
    const unsigned c[2] = {bits.Get(0, 16), bits.Get(16, 16)};
    double rgb[4][3];
    for (int e = 0; e < 2; ++e)
    {
        const unsigned r = c[e] >> 11, g = (c[e] >> 5) & 63, b = c[e] & 31;
        rgb[e][0] = (r << 3) | (r >> 2);
        rgb[e][1] = (g << 2) | (g >> 4);
        rgb[e][2] = (b << 3) | (b >> 2);
    }
    const bool four = c[0] > c[1];
    for (int k = 0; k < 3; ++k)
    {
        if (four)
        {
            rgb[2][k] = std::floor((2 * rgb[0][k] + rgb[1][k]) / 3 + 0.5);
            rgb[3][k] = std::floor((rgb[0][k] + 2 * rgb[1][k]) / 3 + 0.5);
        }
        else
            rgb[2][k] = rgb[3][k] = std::floor((rgb[0][k] + rgb[1][k]) / 2 + 0.5);
    }
    for (unsigned p = 0; p < 16; ++p)
    {
        const unsigned i = bits.Get(32 + 2 * p, 2);
        uint32_t a = oneBit ? (!four && i == 3 ? 0 : 255) : 0;
        out[p] = a << 24 | (uint32_t)rgb[i][0] << 16 | (uint32_t)rgb[i][1] << 8 | (uint32_t)rgb[i][2];
    }
}

void RefAlpha(const uint8_t* half, bool explicitAlpha, uint32_t out[16])
{
    RefBits bits{half};
    for (unsigned p = 0; p < 16; ++p)
    {
        unsigned a;
        if (explicitAlpha)
            a = bits.Get(4 * p, 4) * 255 / 15;
        else
        {
            const double a0 = bits.Get(0, 8), a1 = bits.Get(8, 8);
            const unsigned i = bits.Get(16 + 3 * p, 3);
            if (i < 2)
                a = (unsigned)(i ? a1 : a0);
            else if (a0 > a1)
                a = (unsigned)std::floor(((8 - i) * a0 + (i - 1) * a1) / 7 + 0.5);
            else if (i >= 6)
                a = i == 6 ? 0 : 255;
            else
                a = (unsigned)std::floor(((6 - i) * a0 + (i - 1) * a1) / 5 + 0.5);
        }
        out[p] = (out[p] & 0xFFFFFF) | a << 24;
    }
}

// Decodes a block of DXT1 (kind 1), DXT3 (kind 2) or DXT5 (kind 3).
void RefDecode(const uint8_t* block, unsigned kind, uint32_t out[16])
{
    if (kind == 1)
    {
        RefColour(block, true, out);
        return;
    }
    RefColour(block + 8, false, out);
    RefAlpha(block, kind == 2, out);
}

void Encode(const std::vector<uint32_t>& image, unsigned w, unsigned h, unsigned alphaEnc,
            std::vector<uint32_t>* decoded)
{
    decoded->assign(w * h, 0);
    for (unsigned by = 0; by < h; by += 4)
        for (unsigned bx = 0; bx < w; bx += 4)
        {
            uint32_t tile[16], words[4];
            for (unsigned i = 0; i < 16; ++i)
                tile[i] = image[(by + i / 4) * w + bx + i % 4];
            unsigned count;
            ImgDxtEncodeBlock(words, &count, tile, alphaEnc, IMG_DXT_COLOR_PLAIN);
            EXPECT_EQ(count, alphaEnc == IMG_DXT_ALPHA_1BIT ? 2u : 4u);
            ImgDxtDecodeBlock(tile, words, alphaEnc, IMG_DXT_COLOR_PLAIN);
            for (unsigned i = 0; i < 16; ++i)
                (*decoded)[(by + i / 4) * w + bx + i % 4] = tile[i];
        }
}

void EncodeSquish(const std::vector<uint32_t>& image, unsigned w, unsigned h, int flags,
                  std::vector<uint32_t>* decoded)
{
    std::vector<uint8_t> rgba(w * h * 4), blocks(squish::GetStorageRequirements(w, h, flags));
    for (unsigned i = 0; i < w * h; ++i)
    {
        rgba[4 * i] = (uint8_t)(image[i] >> 16);
        rgba[4 * i + 1] = (uint8_t)(image[i] >> 8);
        rgba[4 * i + 2] = (uint8_t)image[i];
        rgba[4 * i + 3] = (uint8_t)(image[i] >> 24);
    }
    squish::CompressImage(rgba.data(), w, h, blocks.data(), flags);
    squish::DecompressImage(rgba.data(), w, h, blocks.data(), flags);
    decoded->resize(w * h);
    for (unsigned i = 0; i < w * h; ++i)
        (*decoded)[i] = (uint32_t)rgba[4 * i + 3] << 24 | (uint32_t)rgba[4 * i] << 16 |
                        (uint32_t)rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
}

} // namespace

TEST(ImgDxtDecodeBlock, MatchesReferenceDecoderOnRandomBlocks)
{
    TestRng rng(99);
    for (int n = 0; n < 4000; ++n)
    {
        uint8_t block[16];
        for (uint8_t& b : block)
            b = (uint8_t)rng.Next();
        if (n % 4 == 0) // equal end points and three-colour blocks must come up often
            memcpy(block + 10, block + 8, 2);
        for (unsigned kind = 1; kind <= 3; ++kind)
        {
            uint32_t ours[16], ref[16];
            ImgDxtDecodeBlock(ours, block, kind, IMG_DXT_COLOR_PLAIN);
            RefDecode(block, kind, ref);
            ASSERT_EQ(0, memcmp(ours, ref, sizeof(ours))) << "kind " << kind << " block " << n;
        }
    }
}

TEST(ImgDxtDecodeBlock, ThreeColourIndexThreeIsTransparentMidpointOnlyInDxt1)
{
    // c0 = red 565 (0xF800) <= c1 = blue (0x001F)? No: 0xF800 > 0x1F. Put the smaller first.
    const uint32_t words[4] = {0, 0, 0x001F | 0xF800u << 16, 0xFFFFFFFFu}; // every index 3
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, words + 2, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(texels[0], 0x00800080u); // midpoint of red and blue, alpha 0
    ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(texels[5], 0x00800080u); // the entry equals entry 2; alpha from the (zero) half
}

TEST(ImgDxtDecodeBlock, ColourTreatments)
{
    // Explicit alpha 8 (136) everywhere; colour block solid (200, 100, 50) as c0 = c1.
    const uint32_t c = (25u << 11) | (25u << 5) | 6u; // expands to (206, 101, 49)
    const uint32_t words[4] = {0x88888888u, 0x88888888u, c | c << 16, 0};
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED);
    // min(255, (c * 255 + 68) / 136)
    EXPECT_EQ(texels[3], 0x88FFBD5Cu);
    ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_LUMINANCE);
    EXPECT_EQ(texels[3], 0xFF6E361Au); // (c * 136 + 128) / 255, opaque
    ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE);
    EXPECT_EQ(texels[0] & 0xFFFFFF, 0u);
}

TEST(ImgDxtEncodeBlock, Dxt1AllTransparentKeepsTexelZeroColour)
{
    uint32_t texels[16], words[2];
    for (uint32_t& t : texels)
        t = 0x7F102030u;
    unsigned count;
    ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    ASSERT_EQ(count, 2u);
    const uint32_t c = (2u << 11) | (8u << 5) | 6u;
    EXPECT_EQ(words[0], (c - 1) | c << 16);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
}

TEST(ImgDxtEncodeBlock, SolidOpaqueBlockGivesEndPointsOneApart)
{
    struct Case
    {
        uint32_t colour, c0, c1;
    };
    // Colours whose end points quantise to one value; blue field 31 in the upper end point
    // lowers the other one instead.
    const Case cases[] = {{0xFF000000, 1, 0}, {0xFF0000FF, 0x001F, 0x001E}, {0xFFFFFFFF, 0xFFFF, 0xFFFE}};
    for (const Case& k : cases)
    {
        uint32_t texels[16], words[2];
        for (uint32_t& t : texels)
            t = k.colour;
        unsigned count;
        ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        EXPECT_EQ(words[0] & 0xFFFF, k.c0) << std::hex << k.colour;
        EXPECT_EQ(words[0] >> 16, k.c1) << std::hex << k.colour;
        uint32_t decoded[16];
        ImgDxtDecodeBlock(decoded, words, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        EXPECT_LE(TestRmse(decoded, texels, 16, true, true), 4.0);
    }
}

// The least squared error with which a palette entry of the given kind can hold channel value x:
// kind 0 an end point, 3 the entry a third of the way between the end points, 2 the midpoint.
// Found by trying every pair of end-point values.
int BestChannelError(unsigned x, bool green, int kind)
{
    const int top = green ? 63 : 31;
    auto expand = [&](int v) { return green ? (v << 2) | (v >> 4) : (v << 3) | (v >> 2); };
    int best = 1 << 30;
    for (int a = 0; a <= top; ++a)
        for (int b = 0; b <= top; ++b)
        {
            const int p = kind == 0 ? expand(a) : kind == 3 ? (2 * expand(a) + expand(b) + 1) / 3 : (expand(a) + expand(b) + 1) / 2;
            best = std::min(best, (p - (int)x) * (p - (int)x));
        }
    return best;
}

TEST(ImgDxtEncodeBlock, SolidTilesTakeTheBestPairThereIs)
{
    TestRng rng(17);
    for (int n = 0; n < 300; ++n)
    {
        const uint32_t colour = n < 8 ? (n & 1 ? 0xFF0000 : 0) | (n & 2 ? 0xFF00 : 0) | (n & 4 ? 0xFF : 0) : rng.Next() & 0xFFFFFF;
        int best[3] = {}; // four-colour with an end point, with the third, three-colour midpoint
        for (unsigned c = 0; c < 3; ++c)
        {
            const unsigned x = (colour >> (16 - 8 * c)) & 0xFF;
            best[0] += BestChannelError(x, c == 1, 0);
            best[1] += BestChannelError(x, c == 1, 3);
            best[2] += BestChannelError(x, c == 1, 2);
        }
        const int four = std::min(best[0], best[1]);
        // DXT1 opaque (either mode), DXT5 (four colours), DXT1 with transparent texels (three).
        const struct
        {
            unsigned alphaEnc;
            uint32_t transparent;
            int expected;
        } cases[] = {{IMG_DXT_ALPHA_1BIT, 0, std::min(four, best[2])},
                     {IMG_DXT_ALPHA_INTERPOLATED, 0, four},
                     {IMG_DXT_ALPHA_1BIT, rng.Next() & 0x7FFF, best[2]}};
        for (const auto& k : cases)
        {
            uint32_t texels[16], words[4], decoded[16];
            for (unsigned i = 0; i < 16; ++i)
                texels[i] = colour | (k.transparent >> i & 1 ? 0x40000000u : 0xFF000000u);
            unsigned count;
            ImgDxtEncodeBlock(words, &count, texels, k.alphaEnc, IMG_DXT_COLOR_PLAIN);
            ImgDxtDecodeBlock(decoded, words, k.alphaEnc, IMG_DXT_COLOR_PLAIN);
            const uint32_t* colourHalf = words + count - 2;
            if (k.alphaEnc != IMG_DXT_ALPHA_1BIT)
            {
                EXPECT_GT(colourHalf[0] & 0xFFFF, colourHalf[0] >> 16) << std::hex << colour;
            }
            for (unsigned i = 0; i < 16; ++i)
            {
                int err = 0;
                for (int shift = 0; shift < 24; shift += 8)
                {
                    const int d = (int)((decoded[i] >> shift) & 0xFF) - (int)((colour >> shift) & 0xFF);
                    err += d * d;
                }
                if (k.transparent >> i & 1)
                {
                    EXPECT_EQ(decoded[i] >> 24, 0u) << std::hex << colour;
                }
                else
                {
                    EXPECT_EQ(err, k.expected) << std::hex << colour << " alphaEnc " << k.alphaEnc << " texel " << i;
                }
            }
        }
    }
}

// Without alpha every texel is opaque: the blocks are four-colour blocks (c0 > c1), which the
// block tests read as opaque, whatever the tile: solid colours and noisy tiles alike.
TEST(ImgDxtEncodeBlock, AlphaKindZeroWritesFourColourBlocks)
{
    TestRng rng(33);
    for (int n = 0; n < 2000; ++n)
    {
        uint32_t texels[16], words[2];
        const uint32_t base = rng.Next() & 0xFFFFFF;
        const unsigned spread = n % 4 == 0 ? 0 : 1u << (n % 8);
        for (uint32_t& t : texels)
        {
            uint32_t c = 0;
            for (int shift = 0; shift < 24; shift += 8)
            {
                const int v = (int)((base >> shift) & 0xFF) + (spread ? (int)(rng.Next() % spread) : 0);
                c |= (uint32_t)std::min(v, 255) << shift;
            }
            t = (rng.Next() & 0xFF000000u) | c; // the alpha byte does not matter
        }
        unsigned count;
        ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
        ASSERT_EQ(count, 2u);
        ASSERT_GT(words[0] & 0xFFFF, words[0] >> 16) << n << std::hex << " " << base;
    }
}

TEST(ImgDxtEncodeAlphaBlock, ModesAndExactExtremes)
{
    // Alphas of even and odd texels, and the block expected: a0, a1 and the index of each.
    const struct
    {
        unsigned even, odd, a0, a1, evenIndex, oddIndex;
    } cases[] = {
        {0, 255, 254, 255, 6, 7},  // six-value mode: 0 and 255 exact
        {255, 255, 254, 255, 7, 7}, // opaque: a0 <= a1 with every index 7
        {0, 0, 254, 255, 6, 6},     // transparent: six-value mode's exact 0 everywhere
        {10, 200, 200, 10, 1, 0},   // eight-value mode
        {0, 128, 128, 129, 6, 0},   // six-value mode around the one other alpha
        {128, 255, 128, 129, 0, 7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.even << " " << c.odd);
        uint32_t texels[16], words[2];
        uint64_t indices = 0;
        for (unsigned i = 0; i < 16; ++i)
        {
            texels[i] = ((i & 1) ? c.odd : c.even) << 24 | 0x123456;
            indices |= (uint64_t)((i & 1) ? c.oddIndex : c.evenIndex) << (3 * i);
        }
        ImgDxtEncodeAlphaBlock(words, texels);
        EXPECT_EQ(words[0], c.a0 | c.a1 << 8 | (uint32_t)(indices & 0xFFFF) << 16);
        EXPECT_EQ(words[1], (uint32_t)(indices >> 16));
        uint32_t decoded[16] = {};
        ImgDxtDecodeAlphaBlock(decoded, words);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(decoded[i], texels[i] & 0xFF000000u);
    }
}

TEST(ImgDxtEncodeBlock, LuminanceModeStoresMaxChannel)
{
    uint32_t texels[16], words[4];
    for (unsigned i = 0; i < 16; ++i)
        texels[i] = i < 8 ? 0xFF643219u : 0xFF000000u; // (100, 50, 25) and black
    unsigned count;
    ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE);
    ASSERT_EQ(count, 4u);
    uint32_t decoded[16];
    ImgDxtDecodeBlock(decoded, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE);
    EXPECT_EQ(decoded[15], 0xFF000000u);
    EXPECT_EQ(decoded[0] >> 24, 255u);
    EXPECT_NEAR((decoded[0] >> 16) & 0xFF, 100, 3);
    EXPECT_NEAR((decoded[0] >> 8) & 0xFF, 50, 3);
    EXPECT_NEAR(decoded[0] & 0xFF, 25, 3);
}

TEST(ImgDxtEncodeSolidColor, WhiteWithAndWithoutMidpoint)
{
    uint32_t words[2];
    ImgDxtEncodeSolidColor(words, 0xFFFFFFFF, false);
    EXPECT_EQ(words[0], 0xFFFFu | 0xFFFEu << 16);
    EXPECT_EQ(words[1], 0u);
    ImgDxtEncodeSolidColor(words, 0xFFFFFFFF, true);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[1], 0xAAAAAAAAu);
    // Any colour comes back within one step of its channels' precision.
    TestRng rng(5);
    for (int n = 0; n < 200; ++n)
    {
        const uint32_t colour = rng.Next() | 0xFF000000u;
        uint32_t decoded[16];
        ImgDxtEncodeSolidColor(words, colour, n & 1);
        ImgDxtDecodeBlock(decoded, words, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        EXPECT_EQ(decoded[0] >> 24, 255u);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((decoded[0] >> shift) & 0xFF, (colour >> shift) & 0xFF, 3) << std::hex << colour;
    }
}

TEST(ImgDxtEncodeBlock, ErrorNoWorseThanOutsideEncoder)
{
    const unsigned w = 128, h = 128;
    for (int withAlpha = 0; withAlpha < 2; ++withAlpha)
    {
        double ours = 0, theirs = 0;
        for (int kind = 0; kind < TEST_IMAGE_NOISE; ++kind)
        {
            const std::vector<uint32_t> image = TestMakeImage((TestImageKind)kind, w, h, withAlpha);
            std::vector<uint32_t> a, b;
            Encode(image, w, h, withAlpha ? IMG_DXT_ALPHA_INTERPOLATED : IMG_DXT_ALPHA_1BIT, &a);
            EncodeSquish(image, w, h, withAlpha ? squish::kDxt5 : squish::kDxt1, &b);
            const double e1 = TestRmse(a.data(), image.data(), w * h, true, withAlpha);
            const double e2 = TestRmse(b.data(), image.data(), w * h, true, withAlpha);
            ours += e1;
            theirs += e2;
        }
        EXPECT_LE(ours, theirs) << "alpha " << withAlpha;
    }
}

TEST(ImgDxtEncodeBlock, Dxt1TransparencyExactAndColourNoWorseThanOutsideEncoder)
{
    // Texels with alpha below 128 must decode transparent and all others opaque; the colour error
    // over the opaque ones is measured against the outside encoder's on the same images.
    const unsigned w = 128, h = 128;
    double ours = 0, theirs = 0;
    for (int kind = 0; kind < TEST_IMAGE_NOISE; ++kind)
    {
        const std::vector<uint32_t> image = TestMakeImage((TestImageKind)kind, w, h, true);
        std::vector<uint32_t> a, b;
        Encode(image, w, h, IMG_DXT_ALPHA_1BIT, &a);
        EncodeSquish(image, w, h, squish::kDxt1, &b);
        std::vector<uint32_t> source, mine, outside;
        for (unsigned i = 0; i < w * h; ++i)
        {
            const bool opaque = image[i] >> 24 >= 128;
            ASSERT_EQ(a[i] >> 24, opaque ? 255u : 0u) << "kind " << kind << " texel " << i;
            if (!opaque)
                continue;
            source.push_back(image[i]);
            mine.push_back(a[i]);
            outside.push_back(b[i]);
        }
        ours += TestRmse(mine.data(), source.data(), source.size(), true, false);
        theirs += TestRmse(outside.data(), source.data(), source.size(), true, false);
    }
    EXPECT_LE(ours, theirs);
}

// A block is written in exactly the words it reports (2 for DXT1 and DXTA, 4 otherwise), for every
// alpha and colour mode, into an output that ends right after them: the words behind stay as they
// were.
TEST(ImgDxtEncodeBlock, WritesOnlyTheWordsItReports)
{
    TestRng rng(0x1F83D9AB);
    for (unsigned alphaEnc = IMG_DXT_ALPHA_NONE; alphaEnc <= IMG_DXT_ALPHA_INTERPOLATED; ++alphaEnc)
        for (unsigned colorEnc = IMG_DXT_COLOR_PLAIN; colorEnc <= IMG_DXT_COLOR_NONE; ++colorEnc)
        {
            if (colorEnc == IMG_DXT_COLOR_NONE && alphaEnc != IMG_DXT_ALPHA_INTERPOLATED)
                continue; // an alpha half alone is interpolated
            for (int round = 0; round < 50; ++round)
            {
                uint32_t texels[16];
                rng.Fill(texels, sizeof(texels));
                if (round % 5 == 0)
                    std::fill(texels, texels + 16, texels[0]); // solid tiles take their own path
                uint32_t out[8];
                std::fill(out, out + 8, 0xA5A5A5A5u);
                unsigned words = 0;
                ImgDxtEncodeBlock(out, &words, texels, alphaEnc, colorEnc);
                const bool eight = alphaEnc <= IMG_DXT_ALPHA_1BIT || colorEnc == IMG_DXT_COLOR_NONE;
                ASSERT_EQ(words, eight ? 2u : 4u) << alphaEnc << " " << colorEnc;
                for (unsigned k = words; k < 8; ++k)
                    ASSERT_EQ(out[k], 0xA5A5A5A5u) << alphaEnc << " " << colorEnc << " word " << k;
            }
        }
}

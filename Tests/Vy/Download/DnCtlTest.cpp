// The download dialog's controls drawn on a plain surface: the blend rule, bevelled buttons in
// each state, bars and progress bars, stripes, block-compressed images, the highlight band, and
// scaled pictures against pixman's bilinear compositing.
#include <gtest/gtest.h>

#include "Base/Compress/Cmp.h"
#include "Vy/Download/DnDlg.h"

#include <pixman.h>

#include <cstring>
#include <vector>

namespace
{

// A surface of w x h pixels for a dialog of bw x bh base units.
struct Canvas
{
    unsigned w, h, bw, bh;
    std::vector<uint8_t> px;
    Canvas(unsigned width, unsigned height, unsigned baseWidth, unsigned baseHeight, uint32_t rgb = 0)
        : w(width), h(height), bw(baseWidth), bh(baseHeight), px((size_t)width * height * 3)
    {
        Clear(rgb);
    }
    void Clear(uint32_t rgb)
    {
        for (unsigned i = 0; i < w * h; ++i)
            Set(i % w, i / w, rgb);
    }
    void Set(unsigned x, unsigned y, uint32_t rgb)
    {
        uint8_t* p = &px[((size_t)y * w + x) * 3];
        p[0] = (uint8_t)rgb;
        p[1] = (uint8_t)(rgb >> 8);
        p[2] = (uint8_t)(rgb >> 16);
    }
    uint32_t At(unsigned x, unsigned y) const
    {
        const uint8_t* p = &px[((size_t)y * w + x) * 3];
        return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
    DnSurface Surface() { return {px.data(), w, w, h, bw, bh, nullptr}; }
};

// The blend of one channel as the dialog defines it.
unsigned Blend(unsigned old, unsigned value, unsigned alpha)
{
    return (old * (255 - alpha) + value * alpha + 128) / 255;
}

uint32_t BlendRgb(uint32_t old, uint32_t argb)
{
    const unsigned a = argb >> 24;
    return Blend((old >> 16) & 0xFF, (argb >> 16) & 0xFF, a) << 16 | Blend((old >> 8) & 0xFF, (argb >> 8) & 0xFF, a) << 8 |
           Blend(old & 0xFF, argb & 0xFF, a);
}

// An uncompressed top-down 32-bit TGA file of RGBA pixels, for stb_image to decode.
std::vector<uint8_t> Tga(unsigned width, unsigned height, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = (uint8_t)width;
    file[13] = (uint8_t)(width >> 8);
    file[14] = (uint8_t)height;
    file[15] = (uint8_t)(height >> 8);
    file[16] = 32;
    file[17] = 0x28; // top-left origin, 8 bits of alpha
    for (uint32_t c : argb)
        for (int shift : {0, 8, 16, 24})
            file.push_back((uint8_t)(c >> shift));
    return file;
}

TEST(DnDraw, FillsBlendByTheDialogsRuleAndFramesScaleTheirThickness)
{
    Canvas c(200, 120, 100, 60, 0x102030);
    const DnSurface s = c.Surface();
    DnDrawFill(s, 0x80FF4000, {10, 10, 20, 20});
    EXPECT_EQ(c.At(20, 20), BlendRgb(0x102030, 0x80FF4000));
    EXPECT_EQ(c.At(39, 39), BlendRgb(0x102030, 0x80FF4000));
    EXPECT_EQ(c.At(40, 40), 0x102030u);
    EXPECT_EQ(c.At(19, 19), 0x102030u);

    // Two units at twice the size are four pixels, inside the rectangle.
    DnCtlFrame frame(0, {50, 10, 90, 50}, 0xFF00FF00);
    frame.Draw(s);
    for (unsigned x = 100; x < 104; ++x)
        EXPECT_EQ(c.At(x, 50), 0x00FF00u) << x;
    EXPECT_EQ(c.At(104, 50), 0x102030u);
    EXPECT_EQ(c.At(99, 50), 0x102030u);
    EXPECT_EQ(c.At(150, 99), 0x00FF00u);
    EXPECT_EQ(c.At(150, 100), 0x102030u);
}

TEST(DnCtlButton, BevelsHighlightsAndFocusFollowTheState)
{
    // Face 0x808080: light edges 0xC0C0C0, dark 0x404040; at scale 1 a unit is a pixel.
    constexpr uint32_t F = 0x808080, L = 0xC0C0C0, D = 0x404040, K = 0x000000;
    struct Case
    {
        uint32_t state;
        uint32_t expected[6]; // at (10,10) (11,11) (12,12) (49,29) (48,28) (47,27)
        uint32_t bottomLeft;  // (10,29)
    } cases[] = {
        {0, {L, F, F, D, D, F}, D},
        {DN_STATE_HIGHLIGHTED, {K, L, F, K, D, D}, K},
        {DN_STATE_HIGHLIGHTED | DN_STATE_PRESSED, {K, D, F, K, D, F}, K},
        {DN_STATE_PRESSED, {D, D, F, D, D, F}, D},
    };
    const unsigned points[6][2] = {{10, 10}, {11, 11}, {12, 12}, {49, 29}, {48, 28}, {47, 27}};
    for (const Case& k : cases)
    {
        Canvas c(60, 40, 60, 40, 0xFFFFFF);
        DnCtlButton button(1, {10, 10, 50, 30}, 0xFF808080, 0xFF000000, 0, "OK");
        button.m_state |= k.state;
        button.Draw(c.Surface());
        for (unsigned i = 0; i < 6; ++i)
            EXPECT_EQ(c.At(points[i][0], points[i][1]), k.expected[i]) << "state " << k.state << " point " << i;
        EXPECT_EQ(c.At(10, 29), k.bottomLeft) << "state " << k.state;
        EXPECT_EQ(c.At(9, 9), 0xFFFFFFu);
    }

    // Focus: a dotted black frame four units in.
    Canvas c(60, 40, 60, 40, 0xFFFFFF);
    DnCtlButton button(1, {10, 10, 50, 30}, 0xFF808080, 0xFF000000, 0, "");
    button.m_state |= DN_STATE_FOCUSED | DN_STATE_HIGHLIGHTED;
    button.Draw(c.Surface());
    EXPECT_EQ(c.At(14, 14), K);
    EXPECT_EQ(c.At(15, 14), F);
    EXPECT_EQ(c.At(16, 14), K);
    EXPECT_EQ(c.At(14, 16), K);
    EXPECT_EQ(c.At(13, 13), F);

    // Too small to draw.
    Canvas tiny(20, 20, 20, 20, 0xFFFFFF);
    DnCtlButton small(1, {5, 5, 6, 15}, 0xFF808080, 0xFF000000, 0, "");
    small.Draw(tiny.Surface());
    EXPECT_EQ(tiny.At(5, 10), 0xFFFFFFu);
}

TEST(DnCtlBar, FillsItsValueOutOf4096)
{
    const struct
    {
        uint32_t value;
        unsigned filled;
    } cases[] = {{0, 0}, {1, 0}, {2048, 100}, {4095, 199}, {4096, 200}, {5000, 200}};
    for (const auto& k : cases)
    {
        Canvas c(200, 4, 200, 4, 0xFFFFFF);
        DnCtlBar bar(5, {0, 0, 200, 4}, 0xFF464646);
        DnCtlSetData(&bar, &k.value, sizeof(k.value));
        bar.Draw(c.Surface());
        unsigned filled = 0;
        while (filled < 200 && c.At(filled, 2) == 0x464646)
            ++filled;
        EXPECT_EQ(filled, k.filled) << k.value;
        EXPECT_EQ(c.At(k.filled < 200 ? k.filled : 199, 2), k.filled < 200 ? 0xFFFFFFu : 0x464646u);
    }
}

TEST(DnCtlProgress, TheBarRunsFromTwoInToAtMostTwoFromTheRight)
{
    // Rectangle 10..60 wide 50: the bar runs from 12 to 12 + (percent x 46 + 50) / 100.
    const struct
    {
        uint32_t percent;
        int lastFilled; // -1: none
    } cases[] = {{0, -1}, {1, -1}, {2, 12}, {50, 34}, {98, 56}, {100, 57}, {250, 57}};
    for (const auto& k : cases)
    {
        Canvas c(70, 40, 70, 40, 0xFFFFFF);
        DnCtlProgress progress(1, {10, 10, 60, 30}, 0xFF0000FF, 0xFF000000, k.percent);
        progress.Draw(c.Surface());
        int last = -1;
        for (int x = 12; x < 58; ++x)
            if (c.At((unsigned)x, 20) == 0x0000FF)
                last = x;
        EXPECT_EQ(last, k.lastFilled) << k.percent;
        // The frame: two pixels of bar colour on each side, the inside of the band clear at 0 %.
        EXPECT_EQ(c.At(10, 20), 0x0000FFu);
        EXPECT_EQ(c.At(11, 20), 0x0000FFu);
        EXPECT_EQ(c.At(58, 20), 0x0000FFu);
        EXPECT_EQ(c.At(59, 20), 0x0000FFu);
        EXPECT_EQ(c.At(60, 20), 0xFFFFFFu);
    }
}

TEST(DnCtlPattern, StripesAreWrittenInTurnAtTheSurfacesScale)
{
    const uint32_t colours[] = {0xFF112233, 0x00445566, 0x80778899};
    Canvas c(40, 8, 20, 4, 0xFFFFFF);
    DnCtlPattern pattern(0, {0, 0, 10, 4}, 3, colours);
    pattern.Draw(c.Surface());
    for (unsigned x = 0; x < 20; ++x)
        for (unsigned y : {0u, 7u})
            EXPECT_EQ(c.At(x, y), colours[(x / 2) % 3] & 0xFFFFFF) << x; // alpha plays no part
    EXPECT_EQ(c.At(20, 0), 0xFFFFFFu);
}

// An 8 x 4 image of two BC1 blocks: block 0 in the four-colour mode (red and blue with their two
// thirds), block 1 in the three-colour mode (blue, green, their half and a transparent texel).
std::vector<uint8_t> TwoBlockRecord()
{
    uint8_t blocks[16] = {
        0x00, 0xF8, 0x1F, 0x00, // c0 red 0xF800 > c1 blue 0x001F
        0xE4, 0xE4, 0xE4, 0xE4, // each row: indices 0, 1, 2, 3
        0x1F, 0x00, 0xE0, 0x07, // c0 blue 0x001F < c1 green 0x07E0
        0xE4, 0xE4, 0xE4, 0xE4,
    };
    uint8_t packed[16];
    unsigned packedBytes = 0;
    CmpCompress(packed, &packedBytes, blocks, sizeof(blocks), nullptr, 0, 0);
    std::vector<uint8_t> record;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            record.push_back((uint8_t)(v >> (8 * i)));
    };
    put(8);
    put(4);
    put(packedBytes);
    record.insert(record.end(), packed, packed + packedBytes);
    put(sizeof(blocks));
    return record;
}

// The texel colours of that image by column (the same in every row); ~0 for transparent.
constexpr uint32_t kTexels[8] = {0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA, 0x0000FF, 0x00FF00, 0x008080, ~0u};

TEST(DnCtlTiledImage, DecodesBc1RepeatsItsBlocksAndScalesTexels)
{
    const std::vector<uint8_t> record = TwoBlockRecord();
    unsigned width, height;
    DnCtlGetImageSize(record.data(), &width, &height);
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 4u);

    // Twice its size: the blocks repeat twice in each direction; transparent texels keep the
    // surface.
    Canvas c(20, 12, 20, 12, 0x123456);
    DnCtlTiledImage twice(0, {0, 0, 16, 8}, record.data());
    twice.Draw(c.Surface());
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 16; ++x)
        {
            const uint32_t texel = kTexels[x % 8];
            EXPECT_EQ(c.At(x, y), texel == ~0u ? 0x123456u : texel) << x << "," << y;
        }
    EXPECT_EQ(c.At(16, 0), 0x123456u);
    EXPECT_EQ(c.At(0, 8), 0x123456u);

    // At a scale of two every texel is a 2 x 2 square; a left edge of 1 rounds down to 0.
    Canvas big(40, 24, 20, 12, 0x123456);
    DnCtlTiledImage scaled(0, {1, 1, 9, 5}, record.data());
    scaled.Draw(big.Surface());
    for (unsigned x = 0; x < 16; ++x)
    {
        const uint32_t texel = kTexels[x / 2];
        EXPECT_EQ(big.At(x, 0), texel == ~0u ? 0x123456u : texel) << x;
        EXPECT_EQ(big.At(x, 7), texel == ~0u ? 0x123456u : texel) << x;
    }
    EXPECT_EQ(big.At(16, 0), 0x123456u);
    EXPECT_EQ(big.At(0, 8), 0x123456u);
}

TEST(DnCtlGlint, TheBandRaisesKeyColouredPixelsTowardColourA)
{
    constexpr uint32_t A = 0xFFE0E0E0, LOW = 0xFF404040, B = 0xFF6A6A6A;
    constexpr uint32_t p = 200;
    // The gain at distance d from the middle line: (63 - d) x (A - B) / 63 per channel.
    auto gained = [](unsigned value, unsigned a, unsigned b, unsigned d) { return value + (63 - d) * (a - b) / 63; };
    const struct
    {
        unsigned x, y;
        uint32_t before;
        uint32_t after;
    } cases[] = {
        {100, 36, 0x6A6A6A, 0xE0E0E0},                     // x + y = p - 64: colour B becomes A
        {100, 37, 0x6A6A6A, gained(0x6A, 0xE0, 0x6A, 1) * 0x010101},  // one off the middle
        {100, 99, 0x6A6A6A, 0x6A6A6A},                     // x + y = p - 1: the edge gains nothing
        {100, 100, 0x6A6A6A, 0x6A6A6A},                    // x + y = p
        {50, 22, 0x6A6A6A, 0x6A6A6A},                      // x + y = p - 128
        {50, 23, 0x6A6A6A, 0x6A6A6A},                      // d = 63: no gain
        {60, 76, 0x404040, gained(0x40, 0xE0, 0x6A, 0) * 0x010101}, // the lower key is in range
        {60, 76, 0x6B6A6A, 0x6B6A6A},                      // red above colour B
        {60, 76, 0x6A3F6A, 0x6A3F6A},                      // green below the lower key
        {60, 76, 0x4A6A50, (gained(0x4A, 0xE0, 0x6A, 0) << 16) | (gained(0x6A, 0xE0, 0x6A, 0) << 8) | gained(0x50, 0xE0, 0x6A, 0)},
    };
    for (const auto& k : cases)
    {
        Canvas c(120, 120, 120, 120, 0xFFFFFF);
        c.Set(k.x, k.y, k.before);
        DnCtlGlint glint(1, {0, 0, 120, 120}, A, LOW, B);
        DnCtlSetData(&glint, &p, sizeof(p));
        glint.Draw(c.Surface());
        EXPECT_EQ(c.At(k.x, k.y), k.after) << k.x << "," << k.y << " from " << std::hex << k.before;
        EXPECT_EQ(c.At(0, 0), 0xFFFFFFu); // outside the key range
    }
    // Position 0 draws nothing.
    Canvas c(120, 120, 120, 120, 0x6A6A6A);
    DnCtlGlint idle(1, {0, 0, 120, 120}, A, LOW, B);
    idle.Draw(c.Surface());
    EXPECT_EQ(c.At(0, 0), 0x6A6A6Au);
}

// The same picture scaled by pixman: bilinear, edges padded, composited over the surface.
std::vector<uint32_t> PixmanScaled(const std::vector<uint32_t>& argb, int w, int h, int dw, int dh, uint32_t background)
{
    std::vector<uint32_t> premultiplied(argb.size());
    for (size_t i = 0; i < argb.size(); ++i)
    {
        const uint32_t a = argb[i] >> 24;
        auto mul = [&](int shift) { return (((argb[i] >> shift) & 0xFF) * a + 127) / 255 << shift; };
        premultiplied[i] = a << 24 | mul(16) | mul(8) | mul(0);
    }
    std::vector<uint32_t> out((size_t)dw * dh, 0xFF000000 | background);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, premultiplied.data(), w * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, dw, dh, out.data(), dw * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_int_to_fixed(w) / dw, pixman_int_to_fixed(h) / dh);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dw, dh);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return out;
}

unsigned MaxChannelDifference(uint32_t a, uint32_t b)
{
    unsigned worst = 0;
    for (int shift : {0, 8, 16})
    {
        const int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        worst = std::max(worst, (unsigned)(d < 0 ? -d : d));
    }
    return worst;
}

TEST(DnCtlImage, ScalesToFitCentredAsPixmansBilinearFilterDoes)
{
    // Opaque colours, then one colour at falling alpha (where straight and premultiplied
    // interpolation agree).
    const std::vector<uint32_t> opaque = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                          0xFF000000, 0xFF808000, 0xFF008080, 0xFF203040};
    const std::vector<uint32_t> fading = {0xFF3070B0, 0xC03070B0, 0x803070B0, 0x403070B0,
                                          0x003070B0, 0x203070B0, 0x603070B0, 0xE03070B0};
    for (const std::vector<uint32_t>* picture : {&opaque, &fading})
    {
        const std::vector<uint8_t> file = Tga(4, 2, *picture);
        // A 40 x 40 rectangle: the picture becomes 40 x 20, centred 10 down.
        Canvas c(60, 60, 60, 60, 0x204060);
        DnCtlImage image(0, {10, 5, 50, 45}, file.data(), (unsigned)file.size());
        image.Draw(c.Surface());
        const std::vector<uint32_t> expected = PixmanScaled(*picture, 4, 2, 40, 20, 0x204060);
        unsigned worst = 0;
        for (unsigned y = 0; y < 20; ++y)
            for (unsigned x = 0; x < 40; ++x)
                worst = std::max(worst, MaxChannelDifference(c.At(10 + x, 15 + y), expected[y * 40 + x] & 0xFFFFFF));
        EXPECT_LE(worst, 3u); // pixman weighs with 7 bits, the dialog with 8
        EXPECT_EQ(c.At(10, 14), 0x204060u);
        EXPECT_EQ(c.At(10, 35), 0x204060u);
        EXPECT_NE(c.At(10, 15), 0x204060u);
    }
}

TEST(DnCtlImageProgress, TheFilledWidthRoundsThePercentOfThePixelWidth)
{
    const std::vector<uint8_t> fill = Tga(2, 1, {0xFFFF0000, 0xFFFF0000});
    const struct
    {
        uint32_t percent;
        unsigned filled;
    } cases[] = {{0, 0}, {1, 2}, {33, 66}, {50, 100}, {99, 198}, {100, 200}, {180, 200}};
    for (const auto& k : cases)
    {
        Canvas c(220, 10, 220, 10, 0xFFFFFF);
        DnCtlImageProgress bar(2, {10, 0, 210, 10}, 0xFF1F2433, fill.data(), (unsigned)fill.size(), k.percent);
        bar.Draw(c.Surface());
        unsigned filled = 0;
        while (filled < 200 && c.At(10 + filled, 5) == 0xFF0000)
            ++filled;
        EXPECT_EQ(filled, k.filled) << k.percent;
        EXPECT_EQ(c.At(10 + std::min(k.filled, 199u), 5), k.filled < 200 ? 0x1F2433u : 0xFF0000u) << k.percent;
        EXPECT_EQ(c.At(210, 5), 0xFFFFFFu);
    }
}

TEST(DnCtl, DataOfTheSameSizeIsCopiedOverAndAnotherSizeReplacesIt)
{
    DnCtlText text(3, {0, 0, 10, 10}, 0xFF000000, 0, "abc");
    ASSERT_EQ(text.m_dataBytes, 4u);
    uint8_t* before = text.m_data;
    DnCtlSetData(&text, "xyz", 4);
    EXPECT_EQ(text.m_data, before);
    EXPECT_STREQ((const char*)text.m_data, "xyz");
    DnCtlSetData(&text, "longer", 7);
    EXPECT_EQ(text.m_dataBytes, 7u);
    EXPECT_STREQ((const char*)text.m_data, "longer");
    DnCtlSetData(&text, nullptr, 0);
    EXPECT_EQ(text.m_data, nullptr);
    EXPECT_EQ(text.m_dataBytes, 0u);
}

TEST(DnDlgCenterRect, CentresThenKeepsTheRectangleInsideTheWindow)
{
    const struct
    {
        DnRect area;
        int32_t width, height;
        DnRect expected;
    } cases[] = {
        {{28, 50, 488, 186}, 460, 136, {28, 50, 488, 186}},
        {{28, 50, 488, 186}, 100, 36, {208, 100, 308, 136}},
        {{28, 50, 488, 186}, 512, 360, {2, 0, 512, 360}},   // moved down, clipped on the right
        {{0, 0, 100, 100}, 600, 400, {0, 0, 512, 360}},     // moved right and down, then clipped
    };
    for (const auto& k : cases)
    {
        DnRect r;
        DnDlgCenterRect(&r, k.area, k.width, k.height, 512, 360);
        EXPECT_EQ(r.left, k.expected.left);
        EXPECT_EQ(r.top, k.expected.top);
        EXPECT_EQ(r.right, k.expected.right);
        EXPECT_EQ(r.bottom, k.expected.bottom);
    }
}

} // namespace

namespace
{

// A picture with smooth colours, hard edges and every kind of alpha.
std::vector<uint32_t> TestPicture(unsigned w, unsigned h, bool opaque)
{
    std::vector<uint32_t> argb(w * h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            const uint32_t alpha = opaque ? 255 : ((x * 37 + y * 11) % 5 == 0 ? 0 : ((x + y) % 7 == 0 ? 255 : (x * 13 + y * 29) & 0xFF));
            argb[y * w + x] = alpha << 24 | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | ((x ^ y) * 9 & 0xFF);
        }
    return argb;
}

TEST(DnDrawRows, TheVectorLoopsGiveTheBytesOfThePlainOnes)
{
    // Up and down scaling, widths that leave tails, opaque and translucent pictures, fills,
    // image bars; drawn over a patterned surface once with each set of loops.
    const struct
    {
        unsigned w, h;
        bool opaque;
        DnRect rect;
    } pictures[] = {
        {64, 40, true, {0, 0, 128, 80}},     // doubled
        {64, 40, false, {3, 5, 133, 83}},    // about doubled, odd
        {50, 30, false, {10, 10, 60, 40}},   // its own size
        {300, 200, false, {7, 1, 107, 68}},  // a third
        {9, 7, true, {0, 0, 150, 90}},       // far up
    };
    std::vector<std::vector<uint8_t>> files;
    for (const auto& p : pictures)
        files.push_back(Tga(p.w, p.h, TestPicture(p.w, p.h, p.opaque)));
    const std::vector<uint8_t> fill = Tga(5, 3, TestPicture(5, 3, false));

    std::vector<uint8_t> drawn[2];
    for (unsigned pass = 0; pass < 2; ++pass)
    {
        const unsigned width = DnDrawSetWidthForTests(pass ? 256 : 0);
        if (pass && !width)
            GTEST_SKIP() << "no vector loops on this processor";
        Canvas c(157, 97, 157, 97);
        for (unsigned y = 0; y < c.h; ++y)
            for (unsigned x = 0; x < c.w; ++x)
                c.Set(x, y, (x * 0x010305 + y * 0x070301) & 0xFFFFFF);
        const DnSurface s = c.Surface();
        for (size_t i = 0; i < files.size(); ++i)
        {
            DnCtlImage image(0, pictures[i].rect, files[i].data(), (unsigned)files[i].size());
            image.Draw(s);
        }
        for (uint32_t alpha : {0x00u, 0x01u, 0x7Fu, 0xC0u, 0xFEu, 0xFFu})
            DnDrawFill(s, alpha << 24 | 0x8040C0, {(int32_t)alpha % 13, 20, 150 - (int32_t)alpha % 11, 24});
        DnCtlImageProgress bar(2, {1, 85, 156, 96}, 0xC01F2433, fill.data(), (unsigned)fill.size(), 63);
        bar.Draw(s);
        drawn[pass] = c.px;
    }
    DnDrawSetWidthForTests(256);
    ASSERT_EQ(drawn[0].size(), drawn[1].size());
    size_t differing = 0;
    for (size_t i = 0; i < drawn[0].size(); ++i)
        differing += drawn[0][i] != drawn[1][i];
    EXPECT_EQ(differing, 0u);
}

} // namespace

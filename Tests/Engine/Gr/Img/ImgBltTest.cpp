#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"
#include "Tests/Support/TestSupport.h"

#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <cstring>

#include <set>
#include <tuple>
#include <vector>

namespace
{

using Triple = std::tuple<unsigned, unsigned, unsigned>; // destination, source, flags

enum : unsigned
{
    F0 = GR_FORMAT_ARGB8888, F1 = GR_FORMAT_XRGB8888, F2 = GR_FORMAT_ARGB4444, F3 = GR_FORMAT_ARGB1555,
    F4 = GR_FORMAT_RGB888, F5 = GR_FORMAT_RGB565, F6 = GR_FORMAT_RGB555, F7 = GR_FORMAT_R32F,
    F8 = GR_FORMAT_AL88, F9 = GR_FORMAT_AL44, F10 = GR_FORMAT_AL8, F11 = GR_FORMAT_L8, F12 = GR_FORMAT_A8,
    F13 = GR_FORMAT_P8, F14 = GR_FORMAT_VU88, D1 = GR_FORMAT_DXT1, D2 = GR_FORMAT_DXT2, D3 = GR_FORMAT_DXT3,
    D4 = GR_FORMAT_DXT4, D5 = GR_FORMAT_DXT5, DA = GR_FORMAT_DXTA, DL = GR_FORMAT_DXTL, DN = GR_FORMAT_DXTN,
    F23 = GR_FORMAT_INTZ, F24 = GR_FORMAT_ABGR8888, F25 = GR_FORMAT_BGR888, F26 = GR_FORMAT_UV88,
};

// The registered triples, written out from the table of directly served conversions.
std::set<Triple> ExpectedTriples()
{
    std::set<Triple> set;
    auto add = [&](unsigned flags, std::initializer_list<unsigned> dests, std::initializer_list<unsigned> sources) {
        for (unsigned d : dests)
            for (unsigned s : sources)
                set.insert({d, s == 99 ? d : s, flags});
    };
    constexpr unsigned OWN = 99;
    for (unsigned s = 0; s < GR_FORMATS; ++s)
        if (s != F23 && s != F25 && s != F26)
            add(0, {F0}, {s});
    add(0, {F1}, {F0, F1});
    add(0, {F2}, {F0, F2, F12, D2, D3, D4, D5, DA});
    add(0, {F3}, {F0, F3, D1});
    add(0, {F4}, {F0, F4, F13});
    add(0, {F5}, {F0, F5, F11, D1, DL});
    add(0, {F6, F8, F9, F10, F13, F14}, {F0, OWN});
    add(0, {F7}, {F7});
    add(0, {F11, F12}, {F0, OWN, D1});
    add(0, {D1}, {F0, D1, D3, DL});
    add(0, {D3}, {F0, D1, D3, D5});
    add(0, {D5}, {F0, F2, D1, D5, DA});
    add(0, {D2, D4, DA, DL, DN}, {F0, OWN});
    add(0, {F24}, {F0, F2, F13, D1, D2, D3, D4, D5, DA, DL, DN});
    add(0, {F25}, {F0, F4, D1, D2});
    add(0, {F26}, {F14});
    add(1, {F0}, {F0});
    add(1, {F1, F2, F3, F4, F5, F6, F8, F9, F10, F11, F12, F13, D2, D4, DA, DL}, {F0, OWN});
    add(1, {F14}, {F14});
    add(1, {D1}, {F0, D1, D2, D3});
    add(1, {D3}, {F0, D2, D3});
    add(1, {D5}, {F0, F2, D5});
    add(2, {D1}, {F0});
    add(3, {D1}, {F0, D1, D5});
    add(3, {D2, D4, D5}, {F0, OWN});
    add(3, {D3}, {F0, D2, D3});
    add(3, {DA, DL}, {F0});
    add(4, {F0, D1}, {F0});
    add(4, {D1}, {D1});
    add(4, {D3, D5}, {F0, OWN, DA});
    add(5, {D5}, {D5});
    return set;
}

} // namespace

TEST(ImgBlitter, RegistryHoldsExactlyTheServedTriples)
{
    const std::set<Triple> expected = ExpectedTriples();
    ASSERT_EQ(expected.size(), 172u);
    std::set<Triple> registered;
    unsigned d, s, f, index = 0;
    while (ImgBlitterGetTriple(index, &d, &s, &f))
    {
        EXPECT_TRUE(registered.insert({d, s, f}).second) << "duplicate " << d << " " << s << " " << f;
        ++index;
    }
    EXPECT_EQ(index, 172u);
    EXPECT_EQ(registered, expected);

    // Every other triple takes the route through ARGB 8888 when both legs exist, else is refused.
    for (unsigned dest = 0; dest < GR_FORMATS; ++dest)
        for (unsigned source = 0; source < GR_FORMATS; ++source)
            for (unsigned flags = 0; flags < 8; ++flags)
            {
                const bool direct = expected.count({dest, source, flags});
                EXPECT_EQ(ImgBlitterFind(dest, source, flags) != nullptr, direct);
                if (direct)
                    continue;
                const bool routed = expected.count({F0, source, 0}) && expected.count({dest, F0, flags});
                if (!routed)
                    continue;
                const ImgBlitter *one, *two;
                ImgBltSelect(dest, source, flags, true, &one, &two);
                EXPECT_EQ(one, ImgBlitterFind(F0, source, 0));
                EXPECT_EQ(two, ImgBlitterFind(dest, F0, flags));
            }
}

TEST(ImgBltSelect, RoutesAndRefusals)
{
    const ImgBlitter *one, *two;
    ImgBltSelect(F0, F0, 0, true, &one, &two);
    EXPECT_EQ(two, nullptr);
    ImgBltSelect(D1, F2, 0, true, &one, &two); // ARGB 4444 to DXT1 goes through ARGB 8888
    EXPECT_EQ(one, ImgBlitterFind(F0, F2, 0));
    EXPECT_EQ(two, ImgBlitterFind(D1, F0, 0));
    ImgBltSelect(F13, F13, 0, false, &one, &two); // different palettes: decode and re-encode
    EXPECT_NE(two, nullptr);
    ImgBltSelect(F13, F13, 0, true, &one, &two);
    EXPECT_EQ(two, nullptr);
    ImgBltSelect(F1, D1, GR_BLT_BLEND, true, &one, &two);
    EXPECT_EQ(two, ImgBlitterFind(F1, F0, GR_BLT_BLEND));
    EXPECT_ASSERT(ImgBltSelect(F23, F0, 0, true, &one, &two), "*passTwo");
    EXPECT_ASSERT(ImgBltSelect(F0, F26, 0, true, &one, &two), "*passOne");
    EXPECT_ASSERT(ImgBltSelect(F5, F0, GR_BLT_PRESERVE_DEST_RGB, true, &one, &two), "*passTwo");
}

TEST(ImgBltLevels, PassCountsAndRoundTrips)
{
    // ARGB 4444, ARGB 1555, RGB 565 and RGB 555 through ARGB 8888 and back are exact.
    const unsigned formats[] = {F2, F3, F5, F6};
    for (unsigned format : formats)
    {
        std::vector<uint16_t> source(256), back(256);
        for (unsigned i = 0; i < 256; ++i)
            source[i] = (uint16_t)(i * 257 * 13 + 7);
        if (format == F6)
            for (uint16_t& v : source)
                v &= 0x7FFF;
        std::vector<uint32_t> wide(256);
        void* w[1] = {wide.data()};
        const void* s[1] = {source.data()};
        unsigned passes = 0;
        ASSERT_TRUE(ImgBltLevels(w, nullptr, F0, nullptr, s, nullptr, format, nullptr, {16, 16}, 1, 0, &passes));
        EXPECT_EQ(passes, 1u);
        void* b[1] = {back.data()};
        const void* ws[1] = {wide.data()};
        ASSERT_TRUE(ImgBltLevels(b, nullptr, format, nullptr, ws, nullptr, F0, nullptr, {16, 16}, 1, 0, &passes));
        EXPECT_EQ(source, back) << format;
    }
    // Two passes for a conversion without a direct converter.
    std::vector<uint16_t> src(16, 0xF00F);
    std::vector<uint8_t> dxt(8);
    void* d[1] = {dxt.data()};
    const void* s[1] = {src.data()};
    unsigned passes = 0;
    ASSERT_TRUE(ImgBltLevels(d, nullptr, D1, nullptr, s, nullptr, F2, nullptr, {4, 4}, 1, 0, &passes));
    EXPECT_EQ(passes, 2u);
}

// Keeping the destination's colour takes only the source's alpha (a picture's mask laid into a dyed
// copy).
TEST(ImgBltLevels, PreservingTheColourTakesOnlyTheAlpha)
{
    std::vector<uint32_t> dest(16, 0xFF123456), source(16);
    for (unsigned i = 0; i < 16; ++i)
        source[i] = (uint32_t)(i * 16) << 24 | 0xABCDEF;
    void* d[1] = {dest.data()};
    const void* s[1] = {source.data()};
    unsigned passes = 0;
    ASSERT_TRUE(
        ImgBltLevels(d, nullptr, F0, nullptr, s, nullptr, F0, nullptr, {4, 4}, 1, GR_BLT_PRESERVE_DEST_RGB, &passes));
    EXPECT_EQ(passes, 1u);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(dest[i], (uint32_t)(i * 16) << 24 | 0x123456) << i;
}

TEST(ImgBltLevels, RefusesPitchesTooSmallForTheirRows)
{
    std::vector<uint32_t> a(64), b(64);
    void* d[1] = {a.data()};
    const void* s[1] = {b.data()};
    const uint32_t shortPitch[1] = {16}; // 8 pixels of 4 bytes need 32
    EXPECT_FALSE(ImgBltLevels(d, nullptr, F0, shortPitch, s, nullptr, F0, nullptr, {8, 8}, 1, 0, nullptr));
}

TEST(ImgBltLevels, PalettedCopies)
{
    uint32_t palette[256], other[256];
    for (unsigned i = 0; i < 256; ++i)
    {
        palette[i] = 0xFF000000u | i * 0x010101u;
        other[255 - i] = palette[i];
    }
    uint8_t source[4] = {0, 10, 200, 255}, dest[4] = {};
    void* d[1] = {dest};
    const void* s[1] = {source};
    unsigned passes = 0;
    ImgBltLevels(d, other, F13, nullptr, s, palette, F13, nullptr, {4, 1}, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    // Grey 10 is looked up at its RGB 565 code, which expands to (8, 12, 8): nearest grey 9, at
    // entry 246 of the reversed palette.
    EXPECT_EQ(dest[1], 246);
    ImgBltLevels(d, palette, F13, nullptr, s, palette, F13, nullptr, {4, 1}, 1, 0, &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(0, memcmp(dest, source, 4));
}

TEST(ImgBltRect, SmallerLevelsCopiedWhileAlignedThenRebuilt)
{
    // 16x16 ARGB 8888 images over 3 levels; a 4x4 rectangle at (0, 0) written at (2, 0).
    void** dest = ImgMemAlloc(F0, {16, 16}, 3, nullptr);
    void** source = ImgMemAlloc(F0, {16, 16}, 3, nullptr);
    for (unsigned level = 0; level < 3; ++level)
    {
        const unsigned n = (16 >> level) * (16 >> level);
        for (unsigned i = 0; i < n; ++i)
        {
            ((uint32_t*)dest[level])[i] = 0xFF000000u | level;
            ((uint32_t*)source[level])[i] = 0xFF100000u | (level << 8) | i;
        }
    }
    unsigned passes;
    ASSERT_TRUE(ImgBltRect(dest, nullptr, F0, {2, 0}, {16, 16}, nullptr, source, nullptr, F0, {0, 0, 4, 4},
                           {16, 16}, nullptr, 3, 0, &passes));
    const uint32_t* l0 = (const uint32_t*)dest[0];
    EXPECT_EQ(l0[2], 0xFF100000u);         // source (0, 0)
    EXPECT_EQ(l0[3 * 16 + 5], 0xFF100033u); // source (3, 3)
    EXPECT_EQ(l0[6], 0xFF000000u);         // outside
    const uint32_t* l1 = (const uint32_t*)dest[1];
    EXPECT_EQ(l1[1], 0xFF100100u);        // level 1 from the source's level 1: x [1, 3)
    EXPECT_EQ(l1[8 + 2], 0xFF100109u);
    EXPECT_EQ(l1[3], 0xFF000001u);
    // Level 2, x [0, 2), y [0, 1): rebuilt from the destination's level 1 (means of 2x2 groups).
    const uint32_t* l2 = (const uint32_t*)dest[2];
    EXPECT_EQ(l2[0], 0xFF080103u);
    EXPECT_EQ(l2[1], 0xFF080103u);
    EXPECT_EQ(l2[2], 0xFF000002u);
    EXPECT_EQ(l2[4], 0xFF000002u);
    FREE(dest);
    FREE(source);
}

TEST(ImgBltLevels, FullChainOfTheLargestTextureSide)
{
    // 4096 wide: 13 levels in one blit.
    void** source = ImgMemAlloc(GR_FORMAT_ARGB8888, {4096, 1}, 0, nullptr);
    void** dest = ImgMemAlloc(GR_FORMAT_RGB565, {4096, 1}, 0, nullptr);
    ASSERT_EQ(ImgCalcLevelCount({4096, 1}), 13u);
    for (unsigned level = 0; level < 13; ++level)
        memset(source[level], 0xFF, (size_t)(4096 >> level) * 4);
    unsigned passes = 0;
    EXPECT_TRUE(ImgBltLevels(dest, nullptr, GR_FORMAT_RGB565, nullptr, source, nullptr, GR_FORMAT_ARGB8888,
                             nullptr, {4096, 1}, 13, 0, &passes));
    EXPECT_EQ(((uint16_t*)dest[12])[0], 0xFFFF);
    FREE(source);
    FREE(dest);
}

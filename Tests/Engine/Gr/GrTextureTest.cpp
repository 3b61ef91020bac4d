// Texture handles, creation from bits, copy-on-write, the fallback lists and what back ends read
// through the texture callbacks. Expected texels come from the pictures the tests made and the
// channel layouts of the formats, decoded here on their own.
#include "Tests/Engine/Gr/GrTextureTestUtil.h"

#include "Engine/Gr/Img/ImgBlt.h"

#include <array>
#include <gtest/gtest.h>

namespace
{

using GrTexture = GrTextureCoreTest;
using GrTextureDeathTest = GrTextureCoreTest;

// Channel layout of a packed format: bytes per texel, then bits and shift of a, r, g, b.
struct TestLayout
{
    unsigned format, bytes;
    // A width of 0 marks a channel the format lacks. Its shift is then unused: Channels() answers
    // 255 for it and ExpectSameTexels() skips it.
    unsigned bits[4], shift[4];
};

// Shifts count from the lowest bit of the texel read as a little-endian number, so red at shift 0
// in ABGR8888 is the first byte in memory. A format that a test decodes needs an entry here.
constexpr TestLayout s_layouts[] = {
    {GR_FORMAT_ARGB8888, 4, {8, 8, 8, 8}, {24, 16, 8, 0}},
    {GR_FORMAT_XRGB8888, 4, {0, 8, 8, 8}, {0, 16, 8, 0}},
    {GR_FORMAT_ARGB4444, 2, {4, 4, 4, 4}, {12, 8, 4, 0}},
    {GR_FORMAT_ARGB1555, 2, {1, 5, 5, 5}, {15, 10, 5, 0}},
    {GR_FORMAT_RGB888, 3, {0, 8, 8, 8}, {0, 16, 8, 0}},
    {GR_FORMAT_RGB565, 2, {0, 5, 6, 5}, {0, 11, 5, 0}},
    {GR_FORMAT_RGB555, 2, {0, 5, 5, 5}, {0, 10, 5, 0}},
    {GR_FORMAT_ABGR8888, 4, {8, 8, 8, 8}, {24, 0, 8, 16}},
    {GR_FORMAT_BGR888, 3, {0, 8, 8, 8}, {0, 0, 8, 16}},
};

// ADD_FAILURE marks the test failed but does not leave the function, so a reference must still be
// returned. The first entry stands in, and the comparisons that follow it mean nothing.
const TestLayout& LayoutOf(unsigned format)
{
    for (const TestLayout& l : s_layouts)
        if (l.format == format)
            return l;
    ADD_FAILURE() << "no layout for format " << format;
    return s_layouts[0];
}

// The four channels (a, r, g, b) of texel i, widened to 8 bits by bit replication; a format
// without alpha reads 255.
std::array<unsigned, 4> Channels(const TestLayout& l, const uint8_t* texels, size_t i)
{
    // Bytes are gathered lowest first: the two bytes 0x34, 0x12 of a 16-bit texel give v = 0x1234.
    uint32_t v = 0;
    for (unsigned b = 0; b < l.bytes; ++b)
        v |= (uint32_t)texels[i * l.bytes + b] << (8 * b);
    std::array<unsigned, 4> c;
    for (unsigned k = 0; k < 4; ++k)
    {
        const unsigned n = l.bits[k];
        if (!n)
        {
            c[k] = 255;
            continue;
        }
        const unsigned x = (v >> l.shift[k]) & ((1u << n) - 1);
        unsigned wide = 0;
        // Copies of the n bits are laid down from the top until 8 bits are filled, the last one
        // cut off by a right shift. For n = 5 and x = 22, s = 3 gives 176, s = -2 gives 22 >> 2 =
        // 5, and the result is 181. The next s, -7, ends the loop. The full value 31 becomes 255,
        // as it must for white to stay white.
        for (int s = 8 - (int)n; s > -(int)n; s -= (int)n)
            wide |= s >= 0 ? x << s : x >> -s;
        c[k] = n == 1 ? (x ? 255 : 0) : wide;
    }
    return c;
}

// Every texel of `actual` (dest layout) holds the channels of `expected` (source layout) within
// the destination's precision.
void ExpectSameTexels(const TestLayout& dest, const std::vector<uint8_t>& actual,
                      const TestLayout& source, const uint8_t* expected, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const auto a = Channels(dest, actual.data(), i), e = Channels(source, expected, i);
        for (unsigned k = 0; k < 4; ++k)
        {
            // A channel missing on either side has nothing to compare. RGB565 into ARGB8888, for
            // instance, leaves the alpha that was written unchecked.
            if (!dest.bits[k] || !source.bits[k])
                continue;
            // The narrower of the two widths limits what can survive the conversion, whichever
            // side it is on.
            const unsigned bits = dest.bits[k] < source.bits[k] ? dest.bits[k] : source.bits[k];
            // One step of the narrower width plus one for rounding: 17 for 4 bits, 9 for 5, 5 for
            // 6 and 2 for 8. A 1-bit channel has to match exactly.
            const int tolerance = bits == 1 ? 0 : (256 >> bits) + 1;
            // A fatal assertion returns from this helper only, at the first bad channel. The
            // calling test runs on, so its own checks after the call still take place.
            ASSERT_NEAR((int)a[k], (int)e[k], tolerance)
                << "texel " << i << " channel " << k << " into format " << dest.format;
        }
    }
}

} // namespace

// Attempt 0 answers the format itself and higher attempts walk down its fallbacks. Past the end
// the answer is GR_FORMATS, which callers use as the stop mark.
TEST_F(GrTexture, FallbackListsEndWithNoFormat)
{
    struct Case
    {
        unsigned format, attempt, expected;
    };
    // Several formats appear as a pair around the end of their list, which pins its length: DXT1
    // still answers at attempt 5 and stops at 6, L8 answers at 10 and stops at 11. A format added
    // to or taken out of a list moves these numbers.
    const Case cases[] = {
        {GR_FORMAT_DXT1, 0, GR_FORMAT_DXT1},      {GR_FORMAT_DXT1, 1, GR_FORMAT_DXT3},
        {GR_FORMAT_DXT1, 5, GR_FORMAT_ABGR8888},  {GR_FORMAT_DXT1, 6, GR_FORMATS},
        {GR_FORMAT_VU88, 1, GR_FORMAT_UV88},      {GR_FORMAT_VU88, 2, GR_FORMATS},
        {GR_FORMAT_UV88, 1, GR_FORMATS},          {GR_FORMAT_ARGB8888, 2, GR_FORMAT_ABGR8888},
        {GR_FORMAT_ARGB8888, 3, GR_FORMATS},      {GR_FORMAT_L8, 1, GR_FORMAT_AL88},
        {GR_FORMAT_L8, 10, GR_FORMAT_ABGR8888},   {GR_FORMAT_L8, 11, GR_FORMATS},
        {GR_FORMAT_AL8, 1, GR_FORMAT_AL88},       {GR_FORMAT_DXTA, 1, GR_FORMAT_DXT5},
        {GR_FORMAT_DXTN, 8, GR_FORMAT_ABGR8888},  {GR_FORMAT_DXTN, 9, GR_FORMATS},
        {GR_FORMAT_BGR888, 8, GR_FORMAT_BGR888},  {GR_FORMAT_RGB555, 2, GR_FORMAT_RGB565},
        {GR_FORMAT_P8, 1, GR_FORMAT_ARGB1555},    {GR_FORMAT_XRGB8888, 8, GR_FORMAT_ABGR8888},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IGrTextureGetFallbackFormat(c.format, c.attempt), c.expected)
            << "format " << c.format << " attempt " << c.attempt;
}

// Plays the part of a back end: it asks for device formats until none is left, then reads the
// level in each expected format and compares the channels with the source.
TEST_F(GrTexture, BackEndReadsEveryFallbackFormatOfALevel)
{
    // The sides differ, so that mixing up width and height shows.
    const Coord2u dims = {8, 4};
    struct Case
    {
        unsigned format;
        std::vector<unsigned> targets;
    };
    // Targets stand in the order in which they must be offered, since the two vectors are compared
    // element by element.
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ABGR8888}},
        {GR_FORMAT_RGB565,
         {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
          GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, GR_FORMAT_BGR888, GR_FORMAT_ABGR8888}},
    };
    for (const Case& c : cases)
    {
        const TestLayout& source = LayoutOf(c.format);
        std::vector<uint8_t> texels(dims.x * dims.y * source.bytes);
        TestRng(c.format + 7).Fill(texels.data(), texels.size());
        void* levels[1] = {texels.data()};
        const HGrTexture texture = GrTextureCreate(levels, c.format, dims, 1, GR_TEXTURE_NO_MIPMAP);
        const uint32_t id = Id(texture);
        uint32_t attempt = 0, format = 0, bitCount = 0;
        std::vector<unsigned> offered;
        // The call that ends the loop still writes its outputs, which is why format and bitCount
        // can be checked afterwards for GR_FORMATS and 0.
        while (Callbacks().textureGetDeviceFormat(id, attempt++, &format, &bitCount))
        {
            EXPECT_EQ(bitCount, ImgFmtGetBitCount(format));
            offered.push_back(format);
        }
        EXPECT_EQ(format, (uint32_t)GR_FORMATS);
        EXPECT_EQ(bitCount, 0u);
        EXPECT_EQ(offered, c.targets);
        for (unsigned target : c.targets)
        {
            const TestLayout& dest = LayoutOf(target);
            // The 64 extra bytes keep the 0xCD fill as a guard behind the level. The first of them
            // is checked after the blit.
            std::vector<uint8_t> out(dims.x * dims.y * dest.bytes + 64, 0xCD);
            // Rows are packed without padding, 8 * 3 = 24 bytes for a 3-byte format, which is the
            // layout that Channels() indexes.
            Callbacks().textureBlt(id, out.data(), target, dims.x * dest.bytes, 0);
            ExpectSameTexels(dest, out, source, texels.data(), dims.x * dims.y);
            EXPECT_EQ(out[dims.x * dims.y * dest.bytes], 0xCD) << "wrote past the level";
        }
        HandleClose(texture);
    }
}

// Two ways to have no bits, a file that is not found and a texture created empty, must look alike
// to a back end.
TEST_F(GrTexture, ATextureWithoutBitsReadsAsTheWhiteTransparentPlaceholder)
{
    const HGrTexture texture = GrTextureCreateFromFile(PathOf("missing.tga").c_str(), 0);
    EXPECT_TRUE(Logged(u"file not found"));
    const HGrTexture empty = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {16, 16}, 0, 0);
    struct Case
    {
        unsigned format;
        uint32_t texel; // every texel of a 4 x 4 level
    };
    // Alpha is 0 and the colour bits are all set, so 4444 gives 0x0FFF and 1555 gives 0x7FFF with
    // its top bit clear. Swapping red and blue changes nothing for white, hence the same value for
    // ARGB8888 and ABGR8888.
    const Case cases[] = {{GR_FORMAT_ARGB8888, 0x00FFFFFF}, {GR_FORMAT_ABGR8888, 0x00FFFFFF},
                          {GR_FORMAT_ARGB4444, 0x0FFF},     {GR_FORMAT_ARGB1555, 0x7FFF}};
    for (HGrTexture t : {texture, empty})
    {
        Coord2u dims;
        uint32_t levels, flags;
        Callbacks().textureGetInfo(Id(t), &dims, &levels, &flags);
        // The placeholder's size is reported, not the 16 x 16 that the empty texture was created
        // with.
        EXPECT_EQ(dims.x, 4u);
        EXPECT_EQ(dims.y, 4u);
        uint32_t format, bits;
        Callbacks().textureGetDeviceFormat(Id(t), 0, &format, &bits);
        // DXT1 is offered first for both, although the empty texture was asked for as ARGB8888.
        EXPECT_EQ(format, (uint32_t)GR_FORMAT_DXT1);
        for (const Case& c : cases)
        {
            const unsigned bytes = ImgFmtGetBitCount(c.format) / 8;
            // The buffer starts at 0, which is none of the expected texels, so a blit that writes
            // nothing fails.
            std::vector<uint8_t> out(16 * bytes, 0);
            Callbacks().textureBlt(Id(t), out.data(), c.format, 4 * bytes, 0);
            for (unsigned i = 0; i < 16; ++i)
            {
                // v has to start at 0 because a 16-bit format fills only its two low bytes.
                uint32_t v = 0;
                memcpy(&v, &out[i * bytes], bytes);
                EXPECT_EQ(v, c.texel) << "format " << c.format << " texel " << i;
            }
        }
    }
    // The failed file keeps its three generated levels; the smallest is one transparent texel
    // (white within the 565 rounding of the coded block).
    uint32_t one = 0xFF000000;
    // Level 2 of a 4 x 4 chain is 1 x 1 (4, 2, 1), so one 4-byte texel is enough room. It starts
    // as opaque black, which fails both checks below if nothing is written.
    Callbacks().textureBlt(Id(texture), &one, GR_FORMAT_ARGB8888, 4, 2);
    EXPECT_EQ(one >> 24, 0u);
    EXPECT_GE(one & 0xFF, 0xF0u);
    EXPECT_EQ(Data(texture)->m_levels, 3u);
    HandleClose(texture);
    HandleClose(empty);
}

TEST_F(GrTexture, InstancesShareUnmodifiableObjectsAndCopyModifiableDataOnWrite)
{
    const Coord2u dims = {8, 8};
    std::vector<uint32_t> pixels = TestPixels(dims, 3, true);
    void* levels[1] = {pixels.data()};

    // Without the modification flag an instance is the same object behind a second handle, so
    // closing the first handle must leave it ready for the other.
    const HGrTexture fixed = GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1, 0);
    const HGrTexture fixedCopy = GrTextureCreateInstance(fixed);
    EXPECT_EQ(IGrTextureFromHandle(fixed), IGrTextureFromHandle(fixedCopy));
    HandleClose(fixed);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(fixedCopy)));
    HandleClose(fixedCopy);

    // With the flag the instance is an object of its own that shares the data, and so the id,
    // until one of the two is modified.
    const HGrTexture a = GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture b = GrTextureCreateInstance(a);
    EXPECT_NE(IGrTextureFromHandle(a), IGrTextureFromHandle(b));
    EXPECT_EQ(Id(a), Id(b));
    // The counter is compared with its value here, so copies made earlier do not matter.
    const uint32_t duplicates = IGrTextureGetDuplicateCount();
    GrTextureAdjust(b, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_NE(Id(a), Id(b));
    EXPECT_EQ(IGrTextureGetDuplicateCount(), duplicates + 1);
    // Two data objects are alive, one for a and one for b; the unmodifiable texture above is
    // already gone.
    EXPECT_EQ(IGrTextureGetCount(), 2u);
    EXPECT_EQ(memcmp(Data(a)->m_bits[0], pixels.data(), pixels.size() * 4), 0) << "the other handle changed";
    EXPECT_NE(memcmp(Data(b)->m_bits[0], pixels.data(), pixels.size() * 4), 0);
    // b's data is its own now: a second modification copies nothing.
    GrTextureAdjust(b, 0.1f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(IGrTextureGetDuplicateCount(), duplicates + 1);
    HandleClose(a);
    HandleClose(b);
}

TEST_F(GrTexture, TransferredBlocksAreAdoptedOnlyWhenLaidOutForTheFullChain)
{
    const Coord2u dims = {16, 8};
    // A level count of 0 asks for the full chain: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, the five
    // levels expected below. Just the first is filled here.
    void** full = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    memset(full[0], 0x5A, 16 * 8 * 4);
    // The flag hands the block over whether it is adopted or copied, so the test must not free
    // full or partial itself.
    const HGrTexture adopted = GrTextureCreate(full, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    EXPECT_EQ(Data(adopted)->m_bits, full);
    EXPECT_EQ(Data(adopted)->m_levels, 5u);
    // Levels 1 to 4 were generated from the given one.
    EXPECT_EQ(*(uint32_t*)Data(adopted)->m_bits[4], 0x5A5A5A5Au);

    // This block has room for one level, while a texture with mipmaps needs five, so it cannot be
    // adopted as it is.
    void** partial = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    memset(partial[0], 0x33, 16 * 8 * 4);
    const HGrTexture copied = GrTextureCreate(partial, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    EXPECT_NE(Data(copied)->m_bits, partial); // copied, and the block freed (the sanitizer checks)
    EXPECT_EQ(*(uint32_t*)Data(copied)->m_bits[0], 0x33333333u);
    HandleClose(adopted);
    HandleClose(copied);
}

TEST_F(GrTexture, RenderTargetsHaveOneLevelAndNoBits)
{
    struct Case
    {
        HGrTexture texture;
        unsigned format;
        uint32_t flags;
    };
    // The textures are created while the table is built and stay open through the checks, because
    // the first one is resized afterwards. The last loop closes them.
    const Case cases[] = {
        {GrTextureCreateRenderTarget({64, 32}, 0), GR_FORMAT_XRGB8888, 0x10130},
        {GrTextureCreateRenderTarget({64, 32}, 1), GR_FORMAT_ARGB8888, 0x10130},
        {GrTextureCreateRenderTargetEx({64, 32}, GR_FORMAT_RGB565, 1), GR_FORMAT_RGB565, 0x10330},
    };
    for (const Case& c : cases)
    {
        Coord2u dims;
        uint32_t levels, flags, format, bits;
        Callbacks().textureGetInfo(Id(c.texture), &dims, &levels, &flags);
        Callbacks().textureGetDeviceFormat(Id(c.texture), 0, &format, &bits);
        EXPECT_EQ(dims.x, 64u);
        EXPECT_EQ(dims.y, 32u);
        EXPECT_EQ(levels, 1u);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(format, c.format);
        // The format is known although there are no texels in memory behind it.
        EXPECT_EQ(Data(c.texture)->m_bits, nullptr);
    }
    // The id is looked up again after the resize instead of being kept from before it.
    GrTextureResizeRenderTarget(cases[0].texture, {128, 128}, GR_FORMAT_ARGB8888);
    Coord2u dims;
    uint32_t levels, flags;
    Callbacks().textureGetInfo(Id(cases[0].texture), &dims, &levels, &flags);
    EXPECT_EQ(dims.x, 128u);
    for (const Case& c : cases)
        HandleClose(c.texture);
}

TEST_F(GrTexture, SampledAlphaComesFromDxt5LevelsAndIsOpaqueOtherwise)
{
    // One DXT5 block: alpha end points 200 and 100, every index 1 (the second end point).
    uint8_t block[16] = {200, 100, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0, 0, 0, 0, 0, 0, 0, 0};
    void* levels[1] = {block};
    const HGrTexture dxt5 = GrTextureCreate(levels, GR_FORMAT_DXT5, {4, 4}, 1, 0);
    // The answer must be 100 and not 200, which shows that the indices are read and not just the
    // first end point. With one index throughout, the position within the block does not matter.
    EXPECT_EQ(GrTextureSampleAlpha(dxt5, {0.5f, 0.5f}, 0), 100u);
    EXPECT_EQ(GrTextureSampleAlpha(dxt5, {1.0f, 0.0f}, 9), 100u); // past the last level: the last

    const HGrTexture missing = GrTextureCreateFromFile(PathOf("none.dds").c_str(), 0);
    std::vector<uint32_t> pixels = TestPixels({4, 4}, 5);
    void* argb[1] = {pixels.data()};
    const HGrTexture plain = GrTextureCreate(argb, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
    // Neither texture has DXT5 data: one is the placeholder of a missing file, the other is plain
    // ARGB. Both read as opaque.
    for (HGrTexture t : {missing, plain})
    {
        EXPECT_EQ(GrTextureSampleAlpha(t, {0.0f, 0.0f}, 0), 255u);
        // Logged() must not find a message again once it has reported it; the check after the
        // second sample rests on that. As both textures in the loop log once, the limit is kept
        // per texture and not for the whole program.
        EXPECT_TRUE(Logged(u"no DXT5 level"));
        EXPECT_EQ(GrTextureSampleAlpha(t, {0.0f, 0.0f}, 0), 255u);
        EXPECT_FALSE(Logged(u"no DXT5 level")) << "logged a second time for one texture";
    }
    HandleClose(dxt5);
    HandleClose(missing);
    HandleClose(plain);
}

TEST_F(GrTexture, RectangleReadsOfADestroyedTextureDoNothing)
{
    std::vector<uint32_t> pixels = TestPixels({8, 8}, 9);
    void* levels[1] = {pixels.data()};
    const HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, GR_TEXTURE_NO_MIPMAP);
    const uint32_t id = Id(texture);
    std::vector<uint32_t> out(64, 0);
    void* dest[1] = {out.data()};
    // The 4 x 4 area from 2,2 to 6,6 lands at the same place in the 8 x 8 destination, so index 2
    // * 8 + 2 = 18 holds the same texel on both sides. Texel 0 lies outside and keeps its 0.
    Callbacks().textureBltRect(id, dest, GR_FORMAT_ARGB8888, {2, 2}, {8, 8}, nullptr, {2, 2, 6, 6}, 1);
    EXPECT_EQ(out[2 * 8 + 2], pixels[2 * 8 + 2]);
    EXPECT_EQ(out[0], 0u);
    HandleClose(texture);
    // The id is a plain number and is still at hand after the texture is gone, as it may be in a
    // back end. It must then be reported as not valid, and a read through it must leave the
    // destination alone.
    EXPECT_EQ(Callbacks().textureIsValid(id), 0);
    std::vector<uint32_t> untouched(64, 0x11);
    void* dest2[1] = {untouched.data()};
    Callbacks().textureBltRect(id, dest2, GR_FORMAT_ARGB8888, {0, 0}, {8, 8}, nullptr, {0, 0, 8, 8}, 1);
    EXPECT_EQ(untouched, std::vector<uint32_t>(64, 0x11));
}

// The second argument of each check is the text of the condition that fails, so rewording a
// condition in the engine means changing it here too. The suite's name ends in DeathTest, which
// makes gtest run it ahead of the ordinary suites.
TEST_F(GrTextureDeathTest, MisuseIsAsserted)
{
    std::vector<uint32_t> pixels(64, 0);
    void* levels[1] = {pixels.data()};
    // The height of 6 is what is refused: the same call with 8 x 8 goes through further down.
    EXPECT_ASSERT(GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 6}, 1, 0),
                  "!CIGrTexture2dData::CheckDimsError(dims)");
    // The size is valid here, so it is the paletted format that trips the check.
    EXPECT_ASSERT(GrTextureCreate(levels, GR_FORMAT_P8, {8, 8}, 1, 0),
                  "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    const HGrTexture fixed = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, 0);
    EXPECT_ASSERT(GrTextureAdjust(fixed, 0.1f, 1, 0, 1, 1), "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    // The id belongs to a live 2D texture, so the lookup succeeds and the type check is what
    // fails.
    EXPECT_ASSERT(Callbacks().textureCubeBlt(Id(fixed), 0, pixels.data(), GR_FORMAT_ARGB8888, 32, 0),
                  "data.GetType() == DDI_TEXTURE_CUBE");
    HandleClose(fixed);
}

// The texture modification queue: the per-frame budget, queue order across textures, forced
// processing, records of empty and destroyed textures, blit clipping, level removal and the
// changed rectangles devices receive.
#include "Tests/Engine/Gr/GrTextureTestUtil.h"

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgUnpack.h"

#include "Base/Rtl/Exe/File.h"

#include <gtest/gtest.h>

namespace
{

class GrTextureMod : public GrTextureCoreTest
{
protected:
    // A modifiable ARGB 8888 texture of one level filled with `texel`.
    HGrTexture Filled(Coord2u dims, uint32_t texel, uint32_t flags = GR_TEXTURE_NO_MIPMAP)
    {
        std::vector<uint32_t> pixels((size_t)dims.x * dims.y, texel);
        void* levels[1] = {pixels.data()};
        return GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1, flags | GR_TEXTURE_ENABLE_MODIFICATION);
    }
    static uint32_t Texel(HGrTexture t, uint32_t x, uint32_t y, unsigned level = 0)
    {
        CIGrTexture2dData* d = Data(t);
        const uint32_t w = d->m_dims.x >> level ? d->m_dims.x >> level : 1;
        return ((const uint32_t*)d->m_bits[level])[y * w + x];
    }
    static unsigned Queued(HGrTexture t)
    {
        CIGrTexture2dData* d = Data(t);
        unsigned n = 0;
        for (CIGrTextureMod* m = d->m_modHead; m;
             m = (m->m_linkSource.data == d ? m->m_linkSource : m->m_linkTarget).next)
            ++n;
        return n;
    }
    // A texture whose file is still on its way: its archive file does not exist yet.
    HGrTexture Loading(uint32_t id)
    {
        char16_t name[8];
        FileMakeArchivePath(id, name);
        return GrTextureCreateFromFile(name, GR_TEXTURE_NO_MIPMAP);
    }
    // Brightness 1/256 adds one to each colour channel.
    static void Brighten(HGrTexture t) { GrTextureAdjust(t, 1.0f / 256, 1.0f, 0.0f, 1.0f, 1.0f); }
};

} // namespace

TEST_F(GrTextureMod, SeventyAdjustmentsRunSixtyNowAndTenInTheNextFrame)
{
    const HGrTexture t = Filled({8, 8}, 0xFF000000);
    for (unsigned i = 0; i < 70; ++i)
        Brighten(t);
    EXPECT_EQ(Texel(t, 3, 3), 0xFF3C3C3Cu);
    EXPECT_EQ(Queued(t), 10u);
    Present();
    EXPECT_EQ(Queued(t), 0u);
    EXPECT_EQ(Texel(t, 3, 3), 0xFF464646u);

    // Without the throttle everything runs at once.
    GrTextureSetModifyThrottle(0);
    for (unsigned i = 0; i < 70; ++i)
        Brighten(t);
    EXPECT_EQ(Queued(t), 0u);
    EXPECT_EQ(Texel(t, 3, 3), 0xFF8C8C8Cu);
    GrTextureSetModifyThrottle(1);
    HandleClose(t);
}

TEST_F(GrTextureMod, TheBackEndForcesQueuedRecords)
{
    const HGrTexture t = Filled({8, 8}, 0xFF000000);
    for (unsigned i = 0; i < 65; ++i)
        Brighten(t);
    EXPECT_EQ(Queued(t), 5u);
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(t)));
    Coord2u dims;
    uint32_t levels, flags;
    Callbacks().textureGetInfo(Id(t), &dims, &levels, &flags);
    EXPECT_EQ(Queued(t), 0u);
    EXPECT_EQ(Texel(t, 0, 0), 0xFF414141u);
    HandleClose(t);
}

TEST_F(GrTextureMod, BlitsFromALoadingSourceWaitAndKeepTheirOrder)
{
    std::vector<uint32_t> pixels = TestPixels({8, 8}, 12, true);
    const std::u16string sourceName = Write("a.tga", TestTga32({8, 8}, pixels));
    const HGrTexture t = Filled({8, 8}, 0xFF102030);
    const HGrTexture a = GrTextureCreateFromFile(sourceName.c_str(), GR_TEXTURE_NO_MIPMAP);
    const HGrTexture b = Filled({8, 8}, 0xFF0000FF);
    // From A (maybe still reading), then from B: B's blit waits behind A's, so B wins.
    const bool aReady = IGrTextureIsReady(IGrTextureFromHandle(a));
    GrTextureBlt(t, {0, 0}, a, 0);
    GrTextureBlt(t, {0, 0}, b, 0);
    if (!aReady)
    {
        EXPECT_EQ(Texel(t, 0, 0), 0xFF102030u) << "a blit ran ahead of one queued before it";
        EXPECT_EQ(Queued(t), 2u);
    }
    // The back end asking for T finishes A's read and runs both in order.
    Coord2u dims;
    uint32_t levels, flags;
    Callbacks().textureGetInfo(Id(t), &dims, &levels, &flags);
    EXPECT_EQ(Queued(t), 0u);
    EXPECT_EQ(Texel(t, 5, 5), 0xFF0000FFu);

    // A blit from A alone now runs at once.
    GrTextureBlt(t, {0, 0}, a, 0);
    EXPECT_EQ(Texel(t, 5, 5), pixels[5 * 8 + 5]);
    for (HGrTexture h : {t, a, b})
        HandleClose(h);
}

TEST_F(GrTextureMod, RecordsNobodyCanSeeGoWithTheLastHandle)
{
    const HGrTexture t = Filled({8, 8}, 0xFF000000);
    const HGrTexture source = Loading(31); // no default archive: it never arrives
    GrTextureBlt(t, {0, 0}, source, 0);
    EXPECT_EQ(Queued(t), 1u);
    for (unsigned i = 0; i < 12; ++i)
        Present();
    EXPECT_EQ(Queued(t), 1u);
    // Closing the target drops the record nobody can see; the source goes with its handle.
    HandleClose(t);
    EXPECT_EQ(IGrTextureGetCount(), 1u);
    HandleClose(source);
}

TEST_F(GrTextureMod, RecordsOfAnEmptyTextureWaitForItsFirstBlit)
{
    const HGrTexture empty = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 8}, 0, GR_TEXTURE_NO_MIPMAP);
    Brighten(empty);
    GrTextureRemoveLevel(empty, 1);
    EXPECT_EQ(Data(empty)->m_bits, nullptr);
    EXPECT_EQ(Queued(empty), 2u);
    Present();
    EXPECT_EQ(Queued(empty), 2u) << "ran on a texture without bits";

    // The blit that brings the bits runs ahead; then the waiting records run in their order.
    const HGrTexture source = Filled({8, 8}, 0xFF202020);
    GrTextureBlt(empty, {0, 0}, source, 0);
    EXPECT_EQ(Texel(empty, 7, 7), 0xFF212121u);
    EXPECT_TRUE(Logged(u"ProcessRemoveLevel(): Attempted to remove last level"));
    EXPECT_EQ(Queued(empty), 0u);

    // Records still waiting go with the texture.
    const HGrTexture other = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 8}, 0, 0);
    Brighten(other);
    EXPECT_EQ(Queued(other), 1u);
    EXPECT_EQ(IGrTextureGetCount(), 3u);
    HandleClose(other);
    EXPECT_EQ(IGrTextureGetCount(), 2u);
    HandleClose(empty);
    HandleClose(source);
}

TEST_F(GrTextureMod, TheFirstPartialBlitIntoAnEmptyTextureZeroesTheRest)
{
    const HGrTexture empty = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {16, 16}, 0, 0);
    const HGrTexture source = Filled({8, 8}, 0xFFFFFFFF);
    GrTextureBltRect(empty, {8, 0}, source, {0, 0, 8, 8}, 0, 0);
    EXPECT_EQ(Texel(empty, 8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Texel(empty, 15, 7), 0xFFFFFFFFu);
    EXPECT_EQ(Texel(empty, 7, 0), 0u);
    EXPECT_EQ(Texel(empty, 8, 8), 0u);
    EXPECT_EQ(Data(empty)->m_levels, 5u);
    // The 1 x 1 level: white over a quarter, weighted by alpha.
    EXPECT_EQ(Texel(empty, 0, 0, 4), 0x3FFFFFFFu);
    HandleClose(empty);
    HandleClose(source);
}

TEST_F(GrTextureMod, BlitRectanglesAreClippedToBothTextures)
{
    const HGrTexture source = Filled({8, 8}, 0xFF00FF00);
    struct Case
    {
        Coord2u pos;
        ImgRect rect;
        uint32_t inside[2], outside[2]; // the last texel changed and the first left alone
        bool refused;
    };
    const Case cases[] = {
        {{4, 4}, {0, 0, 8, 8}, {7, 7}, {3, 7}, false},   // ends beyond the target
        {{0, 0}, {6, 6, 20, 20}, {1, 1}, {2, 1}, false}, // ends beyond the source
        {{0, 0}, {8, 0, 12, 4}, {0, 0}, {0, 0}, true},   // starts beyond the source
        {{8, 0}, {0, 0, 4, 4}, {0, 0}, {0, 0}, true},    // starts beyond the target
    };
    for (const Case& c : cases)
    {
        const HGrTexture t = Filled({8, 8}, 0xFF000000);
        GrTextureBltRect(t, c.pos, source, c.rect, 0, 0);
        EXPECT_EQ(Logged(u"ProcessBlt(): Rectangle entirely outside bounds"), c.refused);
        if (!c.refused)
        {
            EXPECT_EQ(Texel(t, c.inside[0], c.inside[1]), 0xFF00FF00u);
            EXPECT_EQ(Texel(t, c.outside[0], c.outside[1]), 0xFF000000u);
        }
        else
        {
            EXPECT_EQ(Texel(t, 0, 0), 0xFF000000u);
        }
        HandleClose(t);
    }
    HandleClose(source);
}

// A source whose format (its file's) has no conversion for the blit asked of it: logged, and
// the target keeps its texels instead of the process ending.
TEST_F(GrTextureMod, ABlitNoConverterServesIsLoggedAndSkipped)
{
    std::vector<uint8_t> blocks(4 * 4 * 16, 0);
    void* levels[1] = {blocks.data()};
    const HGrTexture t =
        GrTextureCreate(levels, GR_FORMAT_DXT5, {16, 16}, 1, GR_TEXTURE_NO_MIPMAP | GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture source = Filled({16, 16}, 0xFFFFFFFF);
    const unsigned flags = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;
    ASSERT_FALSE(ImgBltHasRoute(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, flags));
    ASSERT_TRUE(ImgBltHasRoute(GR_FORMAT_DXT5, GR_FORMAT_DXT5, flags));
    GrTextureBlt(t, {0, 0}, source, flags);
    EXPECT_TRUE(Logged(u"ProcessBlt(): No conversion from format 0 to format 19 with flags 5"));
    EXPECT_EQ(blocks, std::vector<uint8_t>((const uint8_t*)Data(t)->m_bits[0], (const uint8_t*)Data(t)->m_bits[0] + blocks.size()));
    HandleClose(source);
    HandleClose(t);
}

TEST_F(GrTextureMod, UnpackingAFormatNoUnpackerServesIsLoggedAndSkipped)
{
    // A DXT1 picture where two alpha masks were expected (its file's choice, not the program's).
    std::vector<uint8_t> blocks(4 * 4 * 8, 0x5A);
    void* levels[1] = {blocks.data()};
    const HGrTexture t =
        GrTextureCreate(levels, GR_FORMAT_DXT1, {16, 16}, 1, GR_TEXTURE_NO_MIPMAP | GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT_EQ(ImgUnpackerFind(GR_FORMAT_DXT1, 1), nullptr);
    GrTextureUnpack(t, 1);
    EXPECT_TRUE(Logged(u"ProcessUnpack(): No unpacker for format"));
    EXPECT_EQ(blocks, std::vector<uint8_t>((const uint8_t*)Data(t)->m_bits[0], (const uint8_t*)Data(t)->m_bits[0] + blocks.size()));
    // A format with an unpacker still unpacks: alpha 100 of the lower mask becomes 200.
    const HGrTexture argb = Filled({4, 4}, 0x64102030);
    GrTextureUnpack(argb, 1);
    EXPECT_EQ(Texel(argb, 1, 1), 0xC8102030u);
    HandleClose(argb);
    HandleClose(t);
}

TEST_F(GrTextureMod, RemovingLevelsOfADxtTextureStopsAtOneBlock)
{
    std::vector<uint8_t> blocks(16 * 8, 0);
    void* levels[1] = {blocks.data()};
    const HGrTexture t = GrTextureCreate(levels, GR_FORMAT_DXT1, {16, 16}, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    EXPECT_EQ(Data(t)->m_levels, 5u);
    GrTextureRemoveLevel(t, 1);
    GrTextureRemoveLevel(t, 1);
    EXPECT_FALSE(Logged(u"Attempted to remove last level"));
    EXPECT_EQ(Data(t)->m_dims.x, 4u);
    EXPECT_EQ(Data(t)->m_levels, 3u);
    GrTextureRemoveLevel(t, 1);
    EXPECT_TRUE(Logged(u"ProcessRemoveLevel(): Attempted to remove last level"));
    EXPECT_EQ(Data(t)->m_dims.x, 4u);
    // The remaining levels are the old small ones, readable by the back end.
    uint32_t texels[16];
    Callbacks().textureBlt(Id(t), texels, GR_FORMAT_ARGB8888, 16, 0);
    EXPECT_EQ(texels[0], 0xFF000000u);
    HandleClose(t);
}

TEST_F(GrTextureMod, DevicesHoldingATextureHearOfItsChanges)
{
    const HGrTexture t = Filled({16, 16}, 0xFF000000);
    const HGrTexture source = Filled({4, 4}, 0xFFFFFFFF);
    Callbacks().markUsed(1, DDI_ID_TEXTURE, Id(t));
    Coord2u dims;
    uint32_t levels, flags;
    Callbacks().textureGetInfo(Id(t), &dims, &levels, &flags); // the device built its copy
    GrTextureBltRect(t, {4, 8}, source, {0, 0, 4, 4}, 0, 0);
    GrTextureBltRect(t, {0, 0}, source, {0, 0, 2, 2}, 0, 0);
    GrDeviceFlush(m_device);
    EXPECT_NE(m_recorder->TakeDump().find("TEXTURE_DIRTY_RECT 28 texture=" + std::to_string(Id(t)) +
                                          " x0=0 y0=0 x1=8 y1=12"),
              std::string::npos);
    // A queued record invalidates the device's copy as a whole.
    GrTextureSetModifyThrottle(1);
    for (unsigned i = 0; i < 61; ++i)
        Brighten(t);
    GrDeviceFlush(m_device);
    const std::string dump = m_recorder->TakeDump();
    EXPECT_NE(dump.find("DESTROY_OBJECT 16 type=10 id=" + std::to_string(Id(t))), std::string::npos) << dump;
    HandleClose(t);
    HandleClose(source);
}

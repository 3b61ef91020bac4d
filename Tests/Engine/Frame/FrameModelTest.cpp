// Frame models and image lists as the graphics core holds them: vertices, texture coordinates,
// shared art textures, the dashed outline's texels, image placement and page materials.
#include "Tests/Engine/Frame/FrameTestSupport.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/TestSupport.h"

#include <cstring>

namespace
{

using namespace frtest;

struct V
{
    float x, y, u, v;
};

// Reads a model's vertices back from the geoset of its first submodel. It relies on a vertex
// beginning with five floats, x, y, z, u, v, and checks that z is 0 because frames are flat.
std::vector<V> IVertices(HGrModel model)
{
    const GrGeosetData* data = IGrModelFromHandle(model)->m_submodel[0]->geoset->m_data;
    std::vector<V> out;
    for (uint32_t i = 0; i < data->vertexCount; ++i)
    {
        float f[5];
        // Steps by the stride, since a vertex may hold more than the five floats copied here.
        std::memcpy(f, data->vertices.Ptr() + i * data->stride, sizeof(f));
        EXPECT_EQ(f[2], 0.0f);
        out.push_back({f[0], f[1], f[3], f[4]});
    }
    return out;
}

// Hands out the pointer the model holds without adding a reference, so use it before closing the
// model.
const CGrMaterial* IMaterial(HGrModel model)
{
    return IGrModelFromHandle(model)->m_submodel[0]->material;
}

class FrameModel : public ::testing::Test
{
protected:
    // Art textures are shared by file name beyond a single model, so they are flushed to keep one
    // test's textures out of the next.
    void TearDown() override { FrameFlushArtTextures(); }
    InteractivePropScope m_interactive;
};

TEST_F(FrameModel, AnArtRegionIsInsetByHalfATexelWithItsFirstRowAtTheTop)
{
    const HGrModel model =
        FrameModelArt({10, 20, 74, 52}, u"art.tga", {64, 32}, {0, 0}, {64, 32}, 7, 0);
    const std::vector<V> v = IVertices(model);
    ASSERT_EQ(v.size(), 4u);
    // Half a texel in from each side puts the corners on texel centres, so filtering does not
    // reach past the region: 0.5 / 64 to 63.5 / 64 across and 0.5 / 32 to 31.5 / 32 down.
    const float uL = 0.5f / 64, uR = 63.5f / 64, vT = 0.5f / 32, vB = 31.5f / 32;
    // Vertices run bottom left, bottom right, top left, top right. Screen y grows upwards while v
    // grows down the art, so the lower vertices take the larger v.
    const V expected[4] = {{10, 20, uL, vB}, {74, 20, uR, vB}, {10, 52, uL, vT}, {74, 52, uR, vT}};
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i].v) << i;
    }
    // The same file in other letters is the same texture.
    const HGrModel other =
        FrameModelArt({0, 0, 8, 8}, u"ART.TGA", {64, 32}, {0, 0}, {8, 8}, 13, 0);
    // Compares the texture entries and not the materials: the two models differ in rectangle,
    // region and the 7 or 13 argument, yet share the texture.
    EXPECT_EQ(IMaterial(model)->m_textures->m_texture[0], IMaterial(other)->m_textures->m_texture[0]);
    HandleClose(model);
    HandleClose(other);
}

TEST_F(FrameModel, NineGridCornersKeepTheirSizeAndSplitWhenTheyOverlap)
{
    // Art 128 x 64, corners left 10, bottom 20, right 30, top 40 over a 200 x 100 rect.
    const float eu = 0.5f / 128, ev = 0.5f / 64;
    HGrModel model = FrameModelNineGrid({0, 0, 200, 100}, {10, 20, 30, 40}, u"nine.tga",
                                        {128, 64}, 7, 0);
    std::vector<V> v = IVertices(model);
    ASSERT_EQ(v.size(), 16u);
    // The corners keep their size in screen units: the left one ends at 10 and the right one
    // starts at 200 - 30 = 170. In y the same rule gives 20 and 100 - 40 = 60.
    const float xs[4] = {0, 10, 170, 200};
    // Inner columns are first taken as a fraction of the art and then squeezed into the half-texel
    // inset range. For the left one 10 / 128 = 0.0781 becomes 0.0781 * 0.9922 + 0.0039 = 0.0814.
    const float us[4] = {eu, 10.0f / 128 * (1 - 2 * eu) + eu, (1 - 30.0f / 128) * (1 - 2 * eu) + eu,
                         1 - eu};
    const float ys[4] = {0, 20, 60, 100};
    // On screen the bottom border is 20 high, in the art the inner rows are measured crosswise.
    const float vs[4] = {1 - ev, (1 - 40.0f / 64) * (1 - 2 * ev) + ev,
                         20.0f / 64 * (1 - 2 * ev) + ev, ev};
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned col = 0; col < 4; ++col)
        {
            // Sixteen vertices are stored row by row from the bottom, four to a row.
            const V& p = v[row * 4 + col];
            EXPECT_FLOAT_EQ(p.x, xs[col]) << row << "," << col;
            EXPECT_FLOAT_EQ(p.u, us[col]) << row << "," << col;
            EXPECT_FLOAT_EQ(p.y, ys[row]) << row << "," << col;
            EXPECT_FLOAT_EQ(p.v, vs[row]) << row << "," << col;
        }
    // Nine cells of two triangles with three indices each: 9 * 2 * 3 = 54.
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrModelFromHandle(model)->m_submodel[0]->geoset), 54u);
    HandleClose(model);

    // 60 units wide with corners of 40 and 40: both inner columns at 30.
    model = FrameModelNineGrid({0, 0, 60, 100}, {40, 0, 40, 0}, u"nine.tga", {128, 64}, 7, 0);
    v = IVertices(model);
    // The corners ask for 40 + 40 = 80 units where 60 exist, so both stop at the middle, 60 / 2 =
    // 30, and the centre column has no width.
    EXPECT_FLOAT_EQ(v[1].x, 30);
    EXPECT_FLOAT_EQ(v[2].x, 30);
    // The art is cut to the 30 texels that fit; the 40 texels of the corner are not squeezed into
    // 30 units.
    EXPECT_FLOAT_EQ(v[1].u, 30.0f / 128);
    EXPECT_FLOAT_EQ(v[2].u, 1 - 30.0f / 128);
    HandleClose(model);
}

TEST_F(FrameModel, APixelRectIsFourEdgesRepeatingTheDashEvery32Units)
{
    const uint32_t color = 0xFF10E020;
    // The pattern has 32 bits, one for each texel along the dash. In each 0xFC byte the two lowest
    // bits are clear and the other six set, which matches the gaps and dashes checked below.
    const HGrModel model = FrameModelPixelRect({0, 0, 64, 16}, &color, 0xFCFCFCFC);
    const std::vector<V> v = IVertices(model);
    // Two vertices for each of the four edges, so edges do not share corners and each has its own
    // dash coordinate. That coordinate is length over 32: 64 / 32 = 2 and 16 / 32 = 0.5.
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[1].u, 2);    // the bottom edge spans two dash periods
    EXPECT_FLOAT_EQ(v[5].u, 0.5f); // the left edge half of one
    // The dash row: texels 0 and 1 of every 8 empty, 2 to 7 drawn: dashes of 6 and gaps of 2.
    const uint32_t texture = IMaterial(model)->m_textures->m_ids[0];
    std::vector<uint32_t> texels(32 * 32);
    // The destination pitch is in bytes: 32 texels of 4 bytes.
    DdiTextureBlt(texture, texels.data(), GR_FORMAT_ARGB8888, 32 * 4, 0);
    // The first and the last row of the texture are the ones checked for the dash.
    for (unsigned row : {0u, 31u})
        for (unsigned i = 0; i < 32; ++i)
            EXPECT_EQ(texels[row * 32 + i], (i % 8) >= 2 ? color : 0u) << row << "," << i;
    HandleClose(model);
}

class FrameImageList : public ::testing::Test
{
protected:
    InteractivePropScope m_interactive;
};

TEST_F(FrameImageList, ImagesLieOnPagesRowByRow)
{
    // A 256 x 256 page holds 8 x 8 = 64 images of 32 x 32, so 70 images need a second page, which
    // starts with index 64.
    const HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {32, 32},
                                                      {256, 256}, u"icons.tga", 70);
    Coord2u pos;
    // Index 9 is row 1, column 1, since 9 = 1 * 8 + 1. The return value is the page, and pos is
    // the image's corner on it in texels.
    EXPECT_EQ(FrameImageListGetPlacement(list, 9, &pos), 0u);
    EXPECT_EQ(pos.x, 32u);
    EXPECT_EQ(pos.y, 32u);
    EXPECT_EQ(FrameImageListGetPlacement(list, 64, &pos), 1u);
    EXPECT_EQ(pos.x, 0u);
    EXPECT_EQ(pos.y, 0u);
    Vec2 dims, texPos;
    HGrMaterial material = FrameImageListGetImage(list, 9, &dims, &texPos);
    // Texture coordinates run between texel centres: they start at 32 + 0.5 and span 32 - 1 = 31
    // texels, divided by the page size of 256.
    EXPECT_FLOAT_EQ(texPos.x, 32.5f / 256);
    EXPECT_FLOAT_EQ(dims.x, 31.0f / 256);
    // The caller owns the material handle it gets for an image and has to close it.
    HandleClose(material);
    // The list has indices 0 to 69, so 70 is the first one out of range.
    EXPECT_ASSERT(FrameImageListGetImage(list, 70, &dims, &texPos), "index < m_nextIndex");
    HandleClose(list);
}

TEST_F(FrameImageList, AnEmptyListHasAPowerOfTwoPagePerImageAndReusesFreedIndices)
{
    // With no page size given, 24 is rounded up to a 32-texel page.
    const HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {24, 24});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(FrameImageListAllocIndex(list), (unsigned)i);
    Vec2 dims, texPos;
    HGrMaterial material = FrameImageListGetImage(list, 0, &dims, &texPos);
    // Divided by the page size of 32, not the image size of 24, while the span of 23 still covers
    // just the image.
    EXPECT_FLOAT_EQ(texPos.x, 0.5f / 32);
    EXPECT_FLOAT_EQ(texPos.y, 0.5f / 32);
    EXPECT_FLOAT_EQ(dims.x, 23.0f / 32);
    Coord2u pos;
    EXPECT_EQ(FrameImageListGetPlacement(list, 5, &pos), 5u); // one image per page
    HandleClose(material);

    // Freed indices come back last in, first out: 5, then 3. With both used up, allocation goes on
    // with the next new index, 6.
    FrameImageListFreeIndex(list, 3);
    FrameImageListFreeIndex(list, 5);
    // Must run before 3 is allocated again, as the assertion catches an index that is still on the
    // free list.
    EXPECT_ASSERT(FrameImageListFreeIndex(list, 3), "index != *ptr");
    EXPECT_EQ(FrameImageListAllocIndex(list), 5u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 3u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 6u);
    HandleClose(list);
}

TEST_F(FrameImageList, ImagesLargerThanAPageAreRefused)
{
    // Created before the refused call, so that its log line reaches this reader.
    LogQueue* reader = LogQueueCreate(0);
    EXPECT_FALSE(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {600, 32}));
    EXPECT_TRUE(ReadLogUntil(reader, u"Frame image list: images of 600 x 32 do not fit a 512-texel page"));
    LogQueueDestroy(reader);
    // Exactly 512 still fits, so the limit is inclusive.
    const HFrameImageList largest = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {512, 300});
    ASSERT_TRUE(largest);
    FrameImageListAllocIndex(largest);
    Coord2u pos;
    EXPECT_EQ(FrameImageListGetPlacement(largest, 0, &pos), 0u);
    HandleClose(largest);
}

TEST_F(FrameImageList, BlittingASecondLayerRebuildsThePageMaterialWithBoth)
{
    const HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {16, 16});
    // The second layer is added before anything is blitted, so the list has two layers throughout
    // the checks below.
    FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 13, 0);
    const unsigned index = FrameImageListAllocIndex(list);
    const uint32_t red = 0xFFFF0000;
    const HGrTexture source = GrTextureCreateSolidColorEx(&red, GR_TEXTURE_BLIT_SOURCE);
    FrameImageListBlit(list, index, source, {0, 0}, 0, 0);
    Vec2 dims, texPos;
    HGrMaterial first = FrameImageListGetImage(list, index, &dims, &texPos);
    // A layer enters the page material once it has been blitted to: one texture here in spite of
    // two layers, and two after the second blit.
    EXPECT_EQ(IGrMaterialFromHandle(first)->m_textures->m_texture.Count(), 1u);
    FrameImageListBlit(list, index, source, {0, 0}, 0, 0x2);
    HGrMaterial second = FrameImageListGetImage(list, index, &dims, &texPos);
    EXPECT_EQ(IGrMaterialFromHandle(second)->m_textures->m_texture.Count(), 2u);
    // A third request shares the rebuilt material.
    HGrMaterial third = FrameImageListGetImage(list, index, &dims, &texPos);
    // Compares the objects behind the handles, not the handle values themselves.
    EXPECT_EQ(HandleGetObject(third), HandleGetObject(second));

    // The image alone, both layers, on an ARGB 8888 texture of power-of-two size.
    Vec2 extractDims, extractPos;
    const HGrTexture image = FrameImageListExtractImage(list, index, &extractDims, &extractPos);
    // The extracted image has a 16-texel texture to itself, so it starts half a texel in, wherever
    // it lay in the list.
    EXPECT_FLOAT_EQ(extractPos.x, 0.5f / 16);
    EXPECT_FLOAT_EQ(extractDims.x, 15.0f / 16);
    // Three requests gave three handles to close, even though the last two refer to one material.
    for (HGrMaterial m : {first, second, third})
        HandleClose(m);
    HandleClose(image);
    HandleClose(source);
    HandleClose(list);
}

} // namespace

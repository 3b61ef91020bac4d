/*
 * Builds map models through the graphics core and reads back the vertices, indices, materials and
 * texels they hold, comparing them with values worked out by hand. The fade border, the tiled grid
 * and the single rectangle go through the same path: create the model, copy a part's buffers out
 * with PartVertices or PartIndices, compare, then close the handles. Throughout, y grows upwards
 * and a rectangle lists left, lower y, right, upper y. The last test feeds whole image files to
 * the texture loader and checks which ones give a handle.
 */
#include "Vy/Ui/Map/View/MapModels.h"

#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{

struct ModelVertex
{
    // Five floats make 20 bytes, the stride PartVertices expects. The fields must stay in this
    // order and unpadded, because the vertex buffer is copied over them as raw bytes.
    float x, y, z, u, v;
};

// Returns a copy, so the result keeps its values when the model is later updated or closed. A
// changed vertex format shows up first in the stride check.
std::vector<ModelVertex> PartVertices(HGrModel model, unsigned part)
{
    const GrGeosetData* data = IGrModelFromHandle(model)->m_submodel[part]->geoset->m_data;
    EXPECT_EQ(data->stride, 20u);
    std::vector<ModelVertex> out(data->vertexCount);
    memcpy(out.data(), data->vertices.Ptr(), out.size() * sizeof(ModelVertex));
    return out;
}

std::vector<uint16_t> PartIndices(HGrModel model, unsigned part)
{
    const GrGeosetData* data = IGrModelFromHandle(model)->m_submodel[part]->geoset->m_data;
    return std::vector<uint16_t>(data->indices.begin(), data->indices.end());
}

// Here first and count are in triangles, not indices: first 8 and count 8 read indices 24 to 47.
// Each triangle adds its absolute area, so winding does not matter and overlapping triangles are
// counted twice instead of cancelling out.
double TriangleArea(const std::vector<ModelVertex>& v, const std::vector<uint16_t>& idx, unsigned first,
                    unsigned count)
{
    double area = 0;
    for (unsigned t = first; t < first + count; ++t)
    {
        const ModelVertex &a = v[idx[t * 3]], &b = v[idx[t * 3 + 1]], &c = v[idx[t * 3 + 2]];
        // Half the cross product of two edges. The casts widen the floats before subtracting, so
        // whole-number coordinates give exact areas that EXPECT_DOUBLE_EQ can compare.
        area += std::fabs(((double)b.x - a.x) * ((double)c.y - a.y) - ((double)c.x - a.x) * ((double)b.y - a.y)) / 2;
    }
    return area;
}

// The caller owns the returned material and closes it; the texture handle is closed here, once the
// material has been made from it.
HGrMaterial PlainMaterial()
{
    const uint32_t grey = 0xFF808080;
    const HGrTexture texture = GrTextureCreateSolidColor(&grey);
    const int32_t op = 7;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    HandleClose(texture);
    return material;
}

using MapModels = GrCoreTest;

// The border of an inner rectangle 400 x 200 inside an outer one 600 x 400, at both fade widths
// the map uses: positions and the two ramp rows by the vertex table, the opaque band exactly
// covering outer minus inner, and each fade band a strip of the fade width.
TEST_F(MapModels, TheFadeBorderTilesTheBandAndFadesInsideTheInnerEdge)
{
    const MapModelRect inner{100, -300, 500, -100};
    const MapModelRect outer{0, -400, 600, 0};
    // Centres of the first and last texel of the 32-texel ramp: half a texel is 0.5 / 32 = 1 / 64.
    // So o samples the white row and i the black one, without blending across the texture's edge.
    const float o = 1.0f / 64, i = 63.0f / 64;
    for (float e : {16.0f, 48.0f})
    {
        const HGrModel model = MapModelFadeBorderCreate(inner, e, outer);
        ASSERT_TRUE(model);
        const std::vector<ModelVertex> v = PartVertices(model, 0);
        const std::vector<uint16_t> idx = PartIndices(model, 0);
        ASSERT_EQ(v.size(), 16u);
        ASSERT_EQ(idx.size(), 48u);
        // Vertices 0-3 are the left strip, 4-7 the right one, 8-11 the faded edges of the top and
        // bottom strips, 12-15 the outer corners. The top and bottom strips have no opaque
        // vertices of their own and share the inner corners 0, 5, 2 and 7. With e = 16 the left
        // strip runs from x = 100 to 116.
        const ModelVertex expected[16] = {
            {100, -100, 0, o, o},     {100 + e, -100, 0, i, i}, {100, -300, 0, o, o},
            {100 + e, -300, 0, i, i}, {500 - e, -100, 0, i, i}, {500, -100, 0, o, o},
            {500 - e, -300, 0, i, i}, {500, -300, 0, o, o},     {100, -100 - e, 0, i, i},
            {500, -100 - e, 0, i, i}, {100, -300 + e, 0, i, i}, {500, -300 + e, 0, i, i},
            {0, 0, 0, o, o},          {600, 0, 0, o, o},        {0, -400, 0, o, o},
            {600, -400, 0, o, o},
        };
        for (unsigned k = 0; k < 16; ++k)
        {
            EXPECT_FLOAT_EQ(v[k].x, expected[k].x) << e << " vertex " << k;
            EXPECT_FLOAT_EQ(v[k].y, expected[k].y) << e << " vertex " << k;
            EXPECT_EQ(v[k].z, 0.0f);
            EXPECT_FLOAT_EQ(v[k].u, expected[k].u) << e << " vertex " << k;
            EXPECT_FLOAT_EQ(v[k].v, expected[k].v) << e << " vertex " << k;
        }
        // Triangles 8-15 (the outer bands) cover the ring exactly; 0-7 are four strips of width e.
        EXPECT_DOUBLE_EQ(TriangleArea(v, idx, 8, 8), 600.0 * 400 - 400.0 * 200) << e;
        // Left and right strips run the full height of 200, top and bottom ones the full width of
        // 400, so they overlap in the corners. For e = 16 the sums are 6400 and 12800.
        EXPECT_DOUBLE_EQ(TriangleArea(v, idx, 0, 4), 2.0 * e * 200) << e;
        EXPECT_DOUBLE_EQ(TriangleArea(v, idx, 4, 4), 2.0 * e * 400) << e;
        // Every triangle of a band touches the inner rectangle's edge with an opaque vertex.
        for (unsigned t = 0; t < 16; ++t)
        {
            // Comparing floats with == works here because 1 / 64 is exact in binary.
            bool opaque = false;
            for (unsigned c = 0; c < 3; ++c)
                opaque = opaque || v[idx[t * 3 + c]].u == o;
            EXPECT_TRUE(opaque) << "triangle " << t;
        }
        // The first model part starts from the identity.
        const GrMatrix* m = IGrModelGetWorldTransform(IGrModelFromHandle(model), 0);
        ASSERT_TRUE(m);
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 4; ++c)
                EXPECT_EQ(m->m[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
        HandleClose(model);
    }
}

TEST_F(MapModels, TheRampFadesFromWhiteOnTheFirstRowToBlackOnTheLast)
{
    const HGrModel model = MapModelFadeBorderCreate({0, -10, 10, 0}, 2, {-5, -15, 15, 5});
    ASSERT_TRUE(model);
    const CGrMaterial* material = IGrModelFromHandle(model)->m_submodel[0]->material;
    EXPECT_EQ(material->m_flags, 0x20003E0u);
    EXPECT_EQ(material->m_sortOrder, 15u);
    CIGrTexture* ramp = material->m_textures->m_texture[0];
    // The flush comes before the texture's id is used to query and read it. The size is then
    // asserted, not just expected, because the buffer below holds exactly 32 x 32 pixels at 128
    // bytes a row.
    IGrTextureFlush(ramp);
    Coord2u dims{};
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(IGrTextureGetId(ramp), &dims, &levels, &flags);
    ASSERT_EQ(dims.x, 32u);
    ASSERT_EQ(dims.y, 32u);
    EXPECT_EQ(levels, 1u);
    std::vector<uint32_t> texels(32 * 32);
    DdiTextureBlt(IGrTextureGetId(ramp), texels.data(), GR_FORMAT_ARGB8888, 32 * 4, 0);
    // Row r: 255 - floor(r / 31 * 255), the same grey in every pixel.
    const uint8_t rows[] = {255, 247, 239, 231, 223, 214, 206, 198, 190, 181, 173, 165, 157, 149, 140, 132,
                            124, 116, 107, 99,  91,  83,  75,  66,  58,  50,  42,  33,  25,  17,  9,   0};
    // Five columns of each row are sampled (0, 7, 14, 21, 28), and only the low byte, which is
    // blue in ARGB8888. Row 1 gives 255 - floor(8.22) = 247.
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; x += 7)
            EXPECT_EQ(texels[y * 32 + x] & 0xFF, rows[y]) << x << "," << y;
    // An update puts new geometry into the first model part.
    MapModelFadeBorderUpdate(model, {1, -9, 9, -1}, 3, {-5, -15, 15, 5});
    // Vertex 1 is the faded end of the left strip: the new left edge 1 plus the new fade 3. Before
    // the update it was 0 + 2 = 2, so stale geometry would fail.
    EXPECT_FLOAT_EQ(PartVertices(model, 0)[1].x, 4);
    HandleClose(model);
}

TEST_F(MapModels, TiledGridsStepByTheTexelAndOverlapByOneTexelLine)
{
    struct Case
    {
        const char* name;
        float width;
        unsigned cx, cy, texels;
        bool overlap;
        float tile; // units a tile advances
    };
    // Four tiles over 8192 units are 2048 each, or 4 units a texel at 512 texels; giving up one
    // texel to the overlap leaves 2044. Without overlap a tile advances 8192 / 2 = 4096.
    const Case cases[] = {
        {"4 x 8 parchment over 8192 units with overlap", 8192, 4, 8, 512, true, 2044},
        {"2 x 4 tiles without overlap", 8192, 2, 4, 512, false, 4096},
    };
    for (const Case& c : cases)
    {
        const HGrMaterial material = PlainMaterial();
        std::vector<HGrMaterial> materials(c.cx * c.cy, material);
        // The height of 20500 is not a multiple of either tile step. Tiles are square, sized from
        // the width, and hang from the upper edge at y = 500.
        const MapModelRect rect{1000, -20000, 1000 + c.width, 500};
        const HGrModel model = MapModelTiledCreate(rect, c.cx, c.cy, c.texels, c.texels, c.overlap, materials.data());
        ASSERT_TRUE(model) << c.name;
        ASSERT_EQ(IGrModelFromHandle(model)->m_submodel.Count(), c.cx * c.cy);
        // Inset by half a texel on both sides, so a tile shows 511 texel steps. With overlap that
        // is 511 * 4 = 2044 units, exactly the advance, and the texel scale stays at 4.
        const float u0 = 0.5f / 512, u1 = 1 - 0.5f / 512;
        for (unsigned k = 0; k < c.cy; ++k)
            for (unsigned m = 0; m < c.cx; ++m)
            {
                // Parts are stored row by row from the top. In the 4 x 8 grid, k = 1 and m = 2 is
                // part 6, with its left at 1000 + 2 * 2044 = 5088 and its top at 500 - 2044 =
                // -1544.
                const std::vector<ModelVertex> v = PartVertices(model, k * c.cx + m);
                ASSERT_EQ(v.size(), 4u);
                const float left = 1000 + m * c.tile, top = 500 - k * c.tile;
                const ModelVertex expected[4] = {{left, top, 0, u0, u0},
                                                 {left, top - c.tile, 0, u0, u1},
                                                 {left + c.tile, top, 0, u1, u0},
                                                 {left + c.tile, top - c.tile, 0, u1, u1}};
                for (unsigned q = 0; q < 4; ++q)
                {
                    EXPECT_FLOAT_EQ(v[q].x, expected[q].x) << c.name << " tile " << m << "," << k;
                    EXPECT_FLOAT_EQ(v[q].y, expected[q].y) << c.name << " tile " << m << "," << k;
                    EXPECT_FLOAT_EQ(v[q].u, expected[q].u);
                    EXPECT_FLOAT_EQ(v[q].v, expected[q].v);
                }
                // Two triangles share the diagonal from lower left to upper right, and both wind
                // counter-clockwise with y up.
                EXPECT_EQ(PartIndices(model, k * c.cx + m), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
            }
        // The grid's far corner.
        const std::vector<ModelVertex> last = PartVertices(model, c.cx * c.cy - 1);
        // The overlap makes the grid smaller than its nominal size: 4 * 2044 = 8176 across instead
        // of 8192, and 8 * 2044 = 16352 down.
        if (c.overlap)
        {
            EXPECT_FLOAT_EQ(last[3].x - 1000, 8176);
            EXPECT_FLOAT_EQ(500 - last[3].y, 16352);
        }
        HandleClose(model);
        HandleClose(material);
    }
}

TEST_F(MapModels, ARectangleRunsItsTextureFromTheTopLeft)
{
    const HGrMaterial material = PlainMaterial();
    const HGrModel model = MapModelRectCreate({10, -60, 310, -20}, material, 0.75f, 0.5f);
    ASSERT_TRUE(model);
    const std::vector<ModelVertex> v = PartVertices(model, 0);
    ASSERT_EQ(v.size(), 4u);
    // This quad starts at the lower left, unlike a tile, which starts at the upper left. The two
    // last arguments of the create call are the u at the right edge and the v at the lower edge.
    const ModelVertex expected[4] = {{10, -60, 0, 0, 0.5f}, {10, -20, 0, 0, 0}, {310, -60, 0, 0.75f, 0.5f},
                                     {310, -20, 0, 0.75f, 0}};
    for (unsigned q = 0; q < 4; ++q)
    {
        EXPECT_EQ(v[q].x, expected[q].x);
        EXPECT_EQ(v[q].y, expected[q].y);
        EXPECT_EQ(v[q].u, expected[q].u);
        EXPECT_EQ(v[q].v, expected[q].v);
    }
    HandleClose(model);
    HandleClose(material);
}

} // namespace

// A file read as a texture: only images of a texture's shape become one; anything else is refused
// without harm (chunk files come from the download).
TEST_F(MapModels, OnlyImagesOfATexturesShapeBecomeTextures)
{
    // DXT1 stores 8 bytes for each 4 x 4 block, with partial blocks rounded up: 64 x 32 needs 16 *
    // 8 * 8 = 1024 bytes. The 36 x 20 file gets its full 360 bytes, so only its dimensions can get
    // it refused.
    const auto dxt1 = [](unsigned w, unsigned h) {
        return ddsfile::Dxt1(w, h, std::vector<uint8_t>((size_t)(w + 3) / 4 * ((h + 3) / 4) * 8, 0x5A));
    };
    // A valid signature with the header ending after seven bytes.
    const std::vector<uint8_t> garbage = {'D', 'D', 'S', ' ', 1, 2, 3};
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        bool texture;
    } cases[] = {
        {"64 x 32 DXT1", dxt1(64, 32), true},
        {"4 x 4 ARGB", ddsfile::OneColour(0xFF112233), true},
        {"36 x 20 DXT1 (not powers of two)", dxt1(36, 20), false},
        {"2 x 2 ARGB (below 4)", ddsfile::Argb(2, 2, [](unsigned, unsigned) { return 0xFFFFFFFFu; }), false},
        {"a cut-off header", garbage, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A refused file gives an empty handle, which still goes through HandleCloseSafe below.
        HGrTexture t = MapTextureFromMemory(c.file.data(), c.file.size(), 0);
        EXPECT_EQ((bool)t, c.texture);
        HandleCloseSafe(t);
    }
}

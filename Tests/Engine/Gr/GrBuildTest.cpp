/*
 * Checks the builders of simple shapes and solid colours against values worked out by hand. The
 * box, cylinder and rectangle tests fetch their geometry through Read, which goes by object id
 * through the back-end callbacks, while the disc test looks straight into the model's geoset.
 * Colour blocks are decoded by a small decoder of the test's own, so the encoder is not compared
 * with itself. Each test closes the handles it made.
 */
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

#include "Tests/Support/Gr/GrTestCore.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Eight floats, 32 bytes without padding, in the layout Read expects of fvf 0x105, so whole
// buffers can be copied into it and compared bytewise.
struct Vertex
{
    float p[3], n[3], uv[2];
};

class GrBuildTest : public GrCoreTest
{
protected:
    // The geoset's vertices and indices through the back-end callbacks.
    void Read(HGrGeoset geoset, std::vector<Vertex>* vertices, std::vector<uint16_t>* indices)
    {
        const uint32_t id = IGrObjectGetId(IGrGeosetFromHandle(geoset));
        unsigned count, used;
        const uint16_t* list;
        DdiGeosetGetCounts(id, &count, &list, &used);
        indices->assign(list, list + count);
        const void* data;
        GrFvf fvf;
        // count is reused: it held the number of indices and now becomes the number of vertices,
        // so the index list has to be copied out first.
        DdiGeosetGetData(id, &count, &data, &fvf);
        // A failure here returns from Read only and leaves the vertices empty; the caller's check
        // of the vertex count then ends the test.
        ASSERT_EQ(fvf, (GrFvf)0x105);
        vertices->resize(count);
        memcpy(vertices->data(), data, count * sizeof(Vertex));
    }
};

TEST_F(GrBuildTest, BoxRowsAndIndices)
{
    const Vec3 lo = {-1, -2, -3}, hi = {3, 2, 5};
    HGrGeoset box = GrBuildBox(&lo, &hi);
    std::vector<Vertex> v;
    std::vector<uint16_t> i;
    Read(box, &v, &i);
    // Two end faces of a centre and four corners make 10, four sides of four corners 16. With four
    // triangles per end and two per side that is 16 triangles, 48 indices.
    ASSERT_EQ(v.size(), 26u);
    ASSERT_EQ(i.size(), 48u);
    // Rows of the layout table: index, position, normal, uv.
    const struct
    {
        unsigned index;
        Vertex v;
    } rows[] = {
        {0, {{1, 0, -3}, {0, 0, -1}, {0, 0}}},
        {3, {{3, 2, -3}, {0, 0, -1}, {0.5f, 0.25f}}},
        {5, {{1, 0, 5}, {0, 0, 1}, {0, 1}}},
        {13, {{3, -2, 5}, {0, -1, 0}, {0.25f, 0.75f}}},
        {17, {{3, 2, 5}, {1, 0, 0}, {0.5f, 0.75f}}},
        {19, {{-1, 2, -3}, {0, 1, 0}, {0.75f, 0.25f}}},
        {25, {{-1, -2, 5}, {-1, 0, 0}, {1, 0.75f}}},
    };
    // Compares exact bits, which works because the expected values are small integers and
    // quarters; a -0.0 in place of 0 would fail.
    for (const auto& row : rows)
        EXPECT_EQ(memcmp(&v[row.index], &row.v, sizeof(Vertex)), 0) << row.index;
    const uint16_t firstAndLast[6] = {0, 2, 1, 24, 23, 25};
    EXPECT_EQ(memcmp(i.data(), firstAndLast, 6), 0);
    // The last triangle starts at 48 - 3 = 45; the 6 is in bytes, three 16-bit indices.
    EXPECT_EQ(memcmp(i.data() + 45, firstAndLast + 3, 6), 0);
    HandleClose(box);
}

TEST_F(GrBuildTest, CylinderSeamRowsAndCaps)
{
    const Vec2 center = {1, 2};
    const float z[2] = {4, 0}; // upside down: the height is taken absolute
    HGrGeoset cylinder = GrBuildCylinder(&center, 2, z, 3);
    std::vector<Vertex> v;
    std::vector<uint16_t> i;
    Read(cylinder, &v, &i);
    // Each cap has a centre and four ring vertices, the fourth repeating the first at the seam: 2
    // x 5. The side has four pairs, 8 more. Three triangles per cap and six on the side give 36
    // indices.
    ASSERT_EQ(v.size(), 18u);
    ASSERT_EQ(i.size(), 36u);
    // theta is pi / 4, so v is 0.5 + 0.25 = 0.75 on the first cap's ring and 0.25 on the second's,
    // whose ring starts at vertex 6.
    const float theta = std::atan2(2.0f, 2.0f);
    EXPECT_FLOAT_EQ(v[1].uv[1], 0.5f + theta / 3.1415927f);
    EXPECT_FLOAT_EQ(v[3 + 3].uv[1], 0.5f - theta / 3.1415927f);
    // The seam repeats the first ring exactly; u runs 0 to 1.
    for (unsigned base : {1u, 6u})
        EXPECT_EQ(memcmp(v[base].p, v[base + 3].p, 12), 0) << base;
    EXPECT_EQ(v[4].uv[0], 1.0f);
    // Centre x 1 plus radius 2.
    EXPECT_EQ(v[10].p[0], 3.0f) << "side vertex at angle 0";
    EXPECT_EQ(v[10].n[0], 1.0f);
    // The first cap fills indices 0 to 8, the second 9 to 17, and the side starts at 18.
    const uint16_t top[3] = {0, 1, 2}, bottom[3] = {5, 7, 6}, side[6] = {10, 11, 12, 12, 11, 13};
    EXPECT_EQ(memcmp(i.data(), top, 6), 0);
    EXPECT_EQ(memcmp(i.data() + 9, bottom, 6), 0);
    EXPECT_EQ(memcmp(i.data() + 18, side, 12), 0);
    HandleClose(cylinder);
    // Two rings must trip the check. The macro runs the call in a child process, so there is no
    // handle to close here.
    EXPECT_DEATH(GrBuildCylinder(&center, 1, z, 2), "rings >= 3");
}

TEST_F(GrBuildTest, RectTextureModes)
{
    const Rect rect = {1, 2, 3, 4};
    const struct
    {
        int mode;
        float uv[4][2];
    } cases[] = {
        {1, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        {0, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
        {2, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
    };
    // Vertex 1, the corner at y = 4, tells the modes apart: its v is 0 in mode 1 and 1 in modes 0
    // and 2.
    for (const auto& c : cases)
    {
        HGrGeoset geoset = GrBuildRect(&rect, 7, c.mode);
        std::vector<Vertex> v;
        std::vector<uint16_t> i;
        Read(geoset, &v, &i);
        ASSERT_EQ(v.size(), 4u);
        // The triangles share the edge between vertices 1 and 2 and run along it in opposite
        // directions, so both face the same way.
        EXPECT_EQ(i, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        EXPECT_EQ(v[1].p[0], 1.0f);
        EXPECT_EQ(v[1].p[1], 4.0f);
        EXPECT_EQ(v[2].p[2], 7.0f);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(memcmp(v[k].uv, c.uv[k], 8), 0) << c.mode << " " << k;
        HandleClose(geoset);
    }
}

// The four colours of a DXT colour half, decoded from the format's rules.
std::vector<uint32_t> Dxt1Palette(const uint8_t* half)
{
    // Widens 5 or 6 bits to 8 by repeating the top bits at the bottom, so that full scale stays
    // full: 31 gives 248 | 7 = 255, and 63 gives 252 | 3 = 255.
    auto expand = [](uint16_t c) {
        const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        return std::vector<uint32_t>{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
    };
    const uint16_t c0 = (uint16_t)(half[0] | half[1] << 8), c1 = (uint16_t)(half[2] | half[3] << 8);
    const auto a = expand(c0), b = expand(c1);
    std::vector<uint32_t> out;
    auto pack = [](uint32_t r, uint32_t g, uint32_t bl) { return (r << 16) | (g << 8) | bl; };
    out.push_back(pack(a[0], a[1], a[2]));
    out.push_back(pack(b[0], b[1], b[2]));
    // The order of the two colours selects the mode: a larger first one means two blends at
    // thirds, otherwise (equal colours included) one midpoint and a fourth entry of 0.
    if (c0 > c1)
    {
        out.push_back(pack((2 * a[0] + b[0]) / 3, (2 * a[1] + b[1]) / 3, (2 * a[2] + b[2]) / 3));
        out.push_back(pack((a[0] + 2 * b[0]) / 3, (a[1] + 2 * b[1]) / 3, (a[2] + 2 * b[2]) / 3));
    }
    else
    {
        out.push_back(pack((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2));
        out.push_back(0);
    }
    return out;
}

TEST_F(GrBuildTest, SolidColourBlocksTexturesAndMaterials)
{
    // Alpha 0, 255 and 128. Only the opaque colour is expected to load; the other two blend.
    const struct
    {
        uint32_t argb;
        int format;
        int32_t op;
    } cases[] = {{0x00123456, 15, GR_TEXOP_BLEND}, {0xFF20A060, 15, GR_TEXOP_LOAD},
                 {0x80C08040, 19, GR_TEXOP_BLEND}};
    for (const auto& c : cases)
    {
        uint8_t block[16];
        // Filled with a pattern so that a byte left unwritten shows where 0xFF or 0 is expected.
        memset(block, 0xAA, sizeof block);
        int format = -1;
        GrBuildSolidColorBlock(&c.argb, &format, block);
        EXPECT_EQ(format, c.format) << std::hex << c.argb;
        const unsigned alpha = c.argb >> 24;
        // Eight 0xFF bytes mean equal end colours and index 3 for every texel, which is the
        // transparent entry in DXT1; the colour 0x123456 itself is dropped.
        if (alpha == 0)
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(block[i], 0xFF);
        else
        {
            const uint8_t* colour = block;
            if (alpha != 255)
            {
                // Both alpha end points hold the value and the six index bytes are 0, so each
                // texel takes the first: 0x80. The colour half follows at byte 8.
                EXPECT_EQ(block[0], alpha);
                EXPECT_EQ(block[1], alpha);
                for (int i = 2; i < 8; ++i)
                    EXPECT_EQ(block[i], 0) << "every alpha index 0";
                colour = block + 8;
            }
            // Every texel decodes to the colour within the 5-6-5 precision.
            const std::vector<uint32_t> palette = Dxt1Palette(colour);
            for (int t = 0; t < 16; ++t)
            {
                // One byte per row of four texels, two bits each, lowest first: texel 6 is in byte
                // 5, shifted by 4.
                const unsigned index = (colour[4 + t / 4] >> (2 * (t % 4))) & 3;
                const uint32_t got = palette[index];
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR((int)((got >> shift) & 255), (int)((c.argb >> shift) & 255), 8)
                        << std::hex << c.argb << " texel " << t;
            }
        }
        HGrMaterial material = GrMaterialCreateSolidColor(&c.argb);
        EXPECT_EQ(IGrMaterialFromHandle(material)->m_shader->m_data->normal[0].op, c.op);
        HandleClose(material);
        HGrTextureCube cube = GrTextureCubeCreateSolidColor(&c.argb, 0);
        EXPECT_TRUE(cube);
        HandleClose(cube);
    }
}

TEST_F(GrBuildTest, DiscModelOfThreeRings)
{
    const uint32_t white = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreateSolidColor(&white);
    const Vec3 center = {1, 2, 3};
    HGrModel disc = GrBuildDiscModel(&center, 2, 3, 1, material);
    // A plain pointer into the model, so it is used only before disc is closed.
    CGrGeoset* geoset = IGrModelFromHandle(disc)->m_submodel[0]->geoset;
    std::vector<Vertex> v(IGrGeosetGetVertexCount(geoset));
    ASSERT_EQ(v.size(), 4u);
    memcpy(v.data(), geoset->m_data->vertices.Ptr(), v.size() * sizeof(Vertex));
    // The cast to a const reference allows taking the address of a temporary, which lives until
    // the comparison is done.
    EXPECT_EQ(memcmp(&v[0], &(const Vertex&)Vertex{{1, 2, 3}, {0, 0, -1}, {0.5f, 0.5f}}, sizeof(Vertex)), 0);
    EXPECT_FLOAT_EQ(v[1].p[0], 3);
    EXPECT_FLOAT_EQ(v[1].uv[0], 1);
    // Vertex 2 lies a third of a turn round: 2 + 2 sin(120 degrees), about 3.73.
    EXPECT_FLOAT_EQ(v[2].p[1], 2 + 2 * std::sin(6.2831855f / 3));
    // A fan about vertex 0. The last triangle returns to vertex 1, so no seam vertex is repeated
    // as on the cylinder, and 4 vertices are enough.
    const uint16_t expected[9] = {0, 2, 1, 0, 3, 2, 0, 1, 3};
    ASSERT_EQ(IGrGeosetGetIndexCount(geoset), 9u);
    EXPECT_EQ(memcmp(geoset->m_data->indices.Ptr(), expected, sizeof expected), 0);
    HandleClose(disc);
    HandleClose(material);
}

} // namespace

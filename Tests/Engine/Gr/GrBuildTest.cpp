#include "Engine/Gr/GrBuild.h"

#include "Tests/Support/Gr/GrTestCore.h"

#include <cmath>
#include <cstring>

namespace
{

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
        DdiGeosetGetData(id, &count, &data, &fvf);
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
    for (const auto& row : rows)
        EXPECT_EQ(memcmp(&v[row.index], &row.v, sizeof(Vertex)), 0) << row.index;
    const uint16_t firstAndLast[6] = {0, 2, 1, 24, 23, 25};
    EXPECT_EQ(memcmp(i.data(), firstAndLast, 6), 0);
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
    ASSERT_EQ(v.size(), 18u);
    ASSERT_EQ(i.size(), 36u);
    const float theta = std::atan2(2.0f, 2.0f);
    EXPECT_FLOAT_EQ(v[1].uv[1], 0.5f + theta / 3.1415927f);
    EXPECT_FLOAT_EQ(v[3 + 3].uv[1], 0.5f - theta / 3.1415927f);
    // The seam repeats the first ring exactly; u runs 0 to 1.
    for (unsigned base : {1u, 6u})
        EXPECT_EQ(memcmp(v[base].p, v[base + 3].p, 12), 0) << base;
    EXPECT_EQ(v[4].uv[0], 1.0f);
    EXPECT_EQ(v[10].p[0], 3.0f) << "side vertex at angle 0";
    EXPECT_EQ(v[10].n[0], 1.0f);
    const uint16_t top[3] = {0, 1, 2}, bottom[3] = {5, 7, 6}, side[6] = {10, 11, 12, 12, 11, 13};
    EXPECT_EQ(memcmp(i.data(), top, 6), 0);
    EXPECT_EQ(memcmp(i.data() + 9, bottom, 6), 0);
    EXPECT_EQ(memcmp(i.data() + 18, side, 12), 0);
    HandleClose(cylinder);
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
    for (const auto& c : cases)
    {
        HGrGeoset geoset = GrBuildRect(&rect, 7, c.mode);
        std::vector<Vertex> v;
        std::vector<uint16_t> i;
        Read(geoset, &v, &i);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(i, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        EXPECT_EQ(v[1].p[0], 1.0f);
        EXPECT_EQ(v[1].p[1], 4.0f);
        EXPECT_EQ(v[2].p[2], 7.0f);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(memcmp(v[k].uv, c.uv[k], 8), 0) << c.mode << " " << k;
        HandleClose(geoset);
    }
}

} // namespace

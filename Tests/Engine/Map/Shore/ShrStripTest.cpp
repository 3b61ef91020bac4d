#include "Engine/Map/Shore/Shr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr Rect kCell = {0, 0, 3072, 3072};
constexpr uint32_t kTex128[2] = {128, 128};
constexpr uint32_t kEdge = 0x00FFFFFF;

struct Mesh
{
    TArray<ShrVertex> v{64};
    TArray<uint16_t> i{64};
};

void Build(Mesh* m, const std::vector<Vec2>& points, bool loop, const Rect& cell = kCell, float alpha = 1.0f)
{
    ShrStripMesh(cell, (unsigned)points.size(), points.data(), 10, loop, kTex128, alpha, &m->v, &m->i);
}

} // namespace

TEST(ShrStripMesh, VertexAndIndexCounts)
{
    struct Case
    {
        const char* what;
        std::vector<Vec2> points;
        bool loop;
        unsigned vertices, indices;
    };
    const Case cases[] = {
        {"open pair inside", {{100, 100}, {400, 120}}, false, 4, 6},
        {"closed square inside: the closing pair repeats the first point", {{100, 100}, {400, 100}, {400, 400}, {100, 400}}, true, 10, 24},
        {"open run of five inside shares its pairs", {{100, 100}, {300, 150}, {500, 100}, {700, 150}, {900, 100}}, false, 10, 24},
        {"every point outside, segments crossing the cell", {{-100, 1000}, {4000, 1000}, {4000, 2000}}, false, 0, 0},
        // Points 0 and 1 inside, 2 outside, 3 inside: the run breaks where it leaves the cell.
        {"leaves and comes back", {{100, 100}, {500, 100}, {4000, 500}, {600, 900}, {200, 900}}, false, 10, 18},
    };
    for (const Case& c : cases)
    {
        Mesh m;
        Build(&m, c.points, c.loop);
        EXPECT_EQ(c.vertices, m.v.Count()) << c.what;
        EXPECT_EQ(c.indices, m.i.Count()) << c.what;
        for (uint16_t index : m.i)
            EXPECT_LT(index, m.v.Count()) << c.what;
    }
}

TEST(ShrStripMesh, OpenChainFadesAtBothEndsAndLoopDoesNot)
{
    Mesh open;
    Build(&open, {{100, 100}, {400, 100}}, false, kCell, 0.5f);
    ASSERT_EQ(4u, open.v.Count());
    for (const ShrVertex& v : open.v)
        EXPECT_EQ(kEdge, v.color);

    Mesh loop;
    Build(&loop, {{100, 100}, {400, 100}, {400, 400}, {100, 400}}, true, kCell, 0.5f);
    ASSERT_EQ(10u, loop.v.Count());
    // Line vertices are those at z = height - 1; outer ones at (height - 1) / 2.
    const uint32_t line = 127u << 24 | 0xFFFFFF; // floor(0.5 x 255)
    for (const ShrVertex& v : loop.v)
        EXPECT_EQ(v.z == 9.0f ? line : kEdge, v.color) << v.x << "," << v.y;
    // The closing pair lies on the first point with u after the whole perimeter: 1200 units,
    // 112 texels per 96 units of a 128-texel texture.
    const ShrVertex& last = loop.v[9];
    EXPECT_FLOAT_EQ(100, last.x);
    EXPECT_FLOAT_EQ(100, last.y);
    EXPECT_NEAR(1200.0 / 96 * 112 / 128, last.u, 1e-4);
    EXPECT_FLOAT_EQ(0, last.v);
}

TEST(ShrStripMesh, StripWidthFollowsTextureHeightAndSegmentsFaceOneWay)
{
    // A texture 128 texels high makes the strip 128 x 96 / 112 units wide.
    Mesh m;
    Build(&m, {{100, 100}, {400, 100}, {400, 400}, {100, 400}}, true);
    ASSERT_EQ(4.5f, m.v[0].z);
    ASSERT_EQ(9.0f, m.v[1].z);
    EXPECT_NEAR(128.0 * 96 / 112, std::hypot(m.v[0].x - m.v[1].x, m.v[0].y - m.v[1].y), 1e-3);

    // Whichever way a chain runs, each segment's second triangle winds clockwise seen with x
    // right and y up.
    struct Run
    {
        std::vector<Vec2> points;
        bool loop;
    };
    const Run runs[] = {{{{100, 100}, {400, 100}, {400, 400}, {100, 400}}, true},
                        {{{100, 100}, {100, 400}, {400, 400}, {400, 100}}, true},
                        {{{100, 100}, {300, 200}, {500, 100}, {700, 300}}, false}};
    for (const Run& run : runs)
    {
        Mesh r;
        Build(&r, run.points, run.loop);
        for (unsigned t = 3; t < r.i.Count(); t += 6)
        {
            const ShrVertex& a = r.v[r.i[t]];
            const ShrVertex& b = r.v[r.i[t + 1]];
            const ShrVertex& c = r.v[r.i[t + 2]];
            EXPECT_LE((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << "segment " << t / 6;
        }
    }
}

TEST(ShrStripDirection, AveragesNeighbouringSegments)
{
    // A square loop of four points averages one segment on each side: the corner direction is
    // the diagonal. An open chain averages up to two on each side and skips missing ones.
    const Vec2 square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Vec2 d0 = ShrStripDirection(square, 4, true, 0);
    EXPECT_NEAR(std::sqrt(0.5), std::fabs(d0.x), 1e-6);
    EXPECT_NEAR(std::sqrt(0.5), std::fabs(d0.y), 1e-6);

    const Vec2 line[3] = {{0, 0}, {10, 0}, {20, 0}};
    const Vec2 end = ShrStripDirection(line, 3, false, 2);
    EXPECT_FLOAT_EQ(0, end.x);
    EXPECT_FLOAT_EQ(1, end.y);

    const Vec2 same[2] = {{5, 5}, {5, 5}};
    const Vec2 zero = ShrStripDirection(same, 2, false, 0);
    EXPECT_EQ(0.0f, zero.x);
    EXPECT_EQ(0.0f, zero.y);
}

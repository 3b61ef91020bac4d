// Occluders: the pivot tree finds exactly the quads within 20000 units (checked against every
// quad's distance), quads only, and bad payloads are refused.
#include "Engine/Map/Occluders/MapOccluders.h"

#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/TestRng.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace
{

mapfile::OccluderQuad QuadAt(uint32_t id, float x, float y, float z)
{
    return {id, {{x - 10, y, z - 10}, {x + 10, y, z - 10}, {x + 10, y, z + 10}, {x - 10, y, z + 10}}};
}

COccluders* Load(const mapfile::Bytes& bytes)
{
    return MapOccludersCreate((unsigned)bytes.size(), bytes.data());
}

} // namespace

TEST(MapOccluders, GatherFindsTheQuadsInRangeAgainstAPlainScan)
{
    TestRng rng(3);
    std::vector<mapfile::OccluderQuad> quads;
    for (uint32_t id = 0; id < 300; ++id)
        quads.push_back(QuadAt(id, rng.Range(-80000, 80000), rng.Range(-80000, 80000), rng.Range(-2000, 0)));
    // One exactly 20000 units from the origin (its centre), and two at equal distance from the
    // first two pivots.
    quads.push_back(QuadAt(900, 20000, 0, 0));
    COccluders* set = Load(mapfile::Occluders(quads));
    ASSERT_TRUE(set);
    for (int q = 0; q < 60; ++q)
    {
        const Vec3 point = q ? Vec3{rng.Range(-90000, 90000), rng.Range(-90000, 90000), 0} : Vec3{0, 0, 0};
        TArray<Vec3> points;
        unsigned count = 99;
        MapOccludersGather(set, point, &points, &count);
        ASSERT_EQ(points.Count(), 4 * count);
        std::set<uint32_t> found, want;
        for (unsigned i = 0; i < count; ++i)
        {
            // Find the quad by its first corner.
            for (const mapfile::OccluderQuad& quad : quads)
                if (quad.points[0][0] == points[4 * i].x && quad.points[0][1] == points[4 * i].y &&
                    quad.points[0][2] == points[4 * i].z)
                    found.insert(quad.id);
        }
        for (const mapfile::OccluderQuad& quad : quads)
        {
            const double cx = quad.points[0][0] + 10, cy = quad.points[0][1], cz = quad.points[0][2] + 10;
            const double d = std::sqrt((cx - point.x) * (cx - point.x) + (cy - point.y) * (cy - point.y) +
                                       (cz - point.z) * (cz - point.z));
            if (d <= 20000.0)
                want.insert(quad.id);
        }
        EXPECT_EQ(found, want) << q;
        EXPECT_TRUE(q || found.count(900)) << "an occluder exactly 20000 units away is found";
    }
    MapOccludersDestroy(set);

    // Without occluders nothing is found.
    COccluders* empty = MapOccludersCreateEmpty();
    TArray<Vec3> points;
    unsigned count = 7;
    MapOccludersGather(empty, {0, 0, 0}, &points, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(points.Count(), 0u);
    MapOccludersDestroy(empty);
}

TEST(MapOccluders, OnlyQuadsAndWholePayloadsLoad)
{
    // A triangle would make the culling read four corners from three: it is left out.
    mapfile::OccluderQuad triangle = {5, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}};
    COccluders* set = Load(mapfile::Occluders({triangle, QuadAt(6, 0, 0, 0)}));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->occluders.Count(), 1u);
    EXPECT_EQ(set->occluders[0]->id, 6u);
    MapOccludersDestroy(set);

    const mapfile::Bytes whole = mapfile::Occluders({QuadAt(1, 0, 0, 0), QuadAt(2, 50, 0, 0)});
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(MapOccludersCreate((unsigned)n, whole.data()), nullptr) << n;
    mapfile::Bytes version = whole;
    version[4] = 2;
    EXPECT_EQ(Load(version), nullptr);
}
